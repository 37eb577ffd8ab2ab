// Draws the bundle's pictures and makes its sounds into one folder:
//   make_bundle_art <output folder>
// Every file is read back after writing; the build fails when one is not what its name says.

#include "ArtFiles.h"
#include "ArtKit.h"
#include "BundleArt.h"

#include <Magick++.h>
#include <QDir>
#include <QGuiApplication>
#include <QImageReader>
#include <QTextStream>
#include <functional>

namespace {

using art::ButtonState;
using art::ShadowPiece;
using art::Tool;

// A shaped drawing's colours, opaque everywhere: its coverage goes into the mask file.
// An edge pixel takes the colour of its most solid neighbour, since the colour of a faint
// antialiased pixel is too coarse to trust once its alpha is gone.
QImage opaque(const QImage& shaped) {
    // Converting first makes every pixel read as straight ARGB32, not premultiplied.
    const QImage src = shaped.convertToFormat(QImage::Format_ARGB32);
    QImage out(src.size(), QImage::Format_ARGB32);
    for (int y = 0; y < src.height(); ++y) {
        for (int x = 0; x < src.width(); ++x) {
            QRgb best = src.pixel(x, y);
            // A fully transparent pixel carries no colour of its own, so it gets white.
            if (qAlpha(best) == 0) {
                out.setPixel(x, y, qRgb(255, 255, 255));
                continue;
            }
            // The 3 by 3 neighbourhood includes the pixel itself, and valid() skips neighbours off
            // the image. The test is strictly greater, so ties keep the pixel's own colour. An
            // edge pixel at alpha 40 beside one at 255 takes that one's colour.
            for (int dy = -1; dy <= 1; ++dy)
                for (int dx = -1; dx <= 1; ++dx)
                    if (src.valid(x + dx, y + dy) && qAlpha(src.pixel(x + dx, y + dy)) > qAlpha(best))
                        best = src.pixel(x + dx, y + dy);
            // The OR sets the alpha byte to 255 and leaves the colour bytes as found.
            out.setPixel(x, y, best | 0xff000000u);
        }
    }
    return out;
}

// The drawer is called only when its file is written, so each picture is drawn fresh in main's
// loop.
struct PictureFile {
    const char* name;
    std::function<QImage()> draw;
};

std::vector<PictureFile> pictureFiles() {
    // These helpers capture their arguments by value and return a drawer with no arguments:
    // button(Tool::Hand, ButtonState::Down) draws that one button when called.
    auto button = [](Tool t, ButtonState s) { return [t, s] { return art::toolButton(t, s); }; };
    auto shadow = [](ShadowPiece piece) { return [piece] { return art::shadow(piece); }; };
    // The name's suffix picks the format in writePicture: .pct goes through writePict and anything
    // else is written as PNG. Each shaped picture appears twice: maskOf its coverage, and opaque
    // its colours.
    return {
        {"general_mask.pct", [] { return art::maskOf(art::generalIcon()); }},
        {"general.pct", [] { return opaque(art::generalIcon()); }},
        {"splash_mask.pct", [] { return art::maskOf(art::splash()); }},
        {"splash.pct", [] { return opaque(art::splash()); }},
        {"search_options_mask.pct", [] { return art::maskOf(art::searchOptionsIcon()); }},
        {"search_options.pct", [] { return opaque(art::searchOptionsIcon()); }},
        {"macbackground.pct", art::macBackground},
        {"id-window-mask.pct", [] { return art::maskOf(art::idWindow()); }},
        {"id-window.pct", [] { return opaque(art::idWindow()); }},
        {"cancel.pct", [] { return art::cancelBox(false); }},
        {"cancelover.pct", [] { return art::cancelBox(true); }},
        {"left-shadow.pct", shadow(ShadowPiece::Left)},
        {"bottom-left-shadow.pct", shadow(ShadowPiece::BottomLeft)},
        {"bottom-shadow.pct", shadow(ShadowPiece::Bottom)},
        {"top-right-shadow.pct", shadow(ShadowPiece::TopRight)},
        {"right-shadow.pct", shadow(ShadowPiece::Right)},
        {"top-left-shadow.pct", shadow(ShadowPiece::TopLeft)},
        {"top-shadow.pct", shadow(ShadowPiece::Top)},
        {"bottom-right-shadow.pct", shadow(ShadowPiece::BottomRight)},
        {"eraser-disabled.png", button(Tool::Eraser, ButtonState::Disabled)},
        {"eraser-over.pct", button(Tool::Eraser, ButtonState::Over)},
        {"eraser-down.png", button(Tool::Eraser, ButtonState::Down)},
        {"eraser-normal.png", button(Tool::Eraser, ButtonState::Normal)},
        {"select-disabled.pct", button(Tool::Select, ButtonState::Disabled)},
        {"select-down.png", button(Tool::Select, ButtonState::Down)},
        {"select-over.png", button(Tool::Select, ButtonState::Over)},
        {"select-normal.png", button(Tool::Select, ButtonState::Normal)},
        {"hand-disabled.pct", button(Tool::Hand, ButtonState::Disabled)},
        {"hand-down.pct", button(Tool::Hand, ButtonState::Down)},
        {"hand-over.png", button(Tool::Hand, ButtonState::Over)},
        {"hand-normal.png", button(Tool::Hand, ButtonState::Normal)},
        {"question_icon.png", art::questionIcon},
        {"tips-guide.png", art::tipsGuide},
        {"startPic.png", art::startPic},
        {"help_viewer.png", art::helpViewer},
    };
}

struct SoundFile {
    const char* name;
    std::function<std::vector<float>(int)> make;
};

// Each generator takes the sample rate and returns samples that writeAiff stores.
const SoundFile kSounds[] = {
    {"photoShutter.aiff", art::shutterSound},
    {"Tink.aiff", art::tinkSound},
};

// The one rate is given to each generator and to writeAiff, and checked again when the file is
// read back.
constexpr int kRate = 44100;

// Returns true only when the file is written and reads back at the image's size; otherwise it
// fills error.
bool writePicture(const QImage& image, const QString& path, QString* error) {
    if (path.endsWith(".pct")) {
        if (!art::writePict(image, path, error))
            return false;
        const QSize back = art::pictSize(path, error);
        // pictSize may report its own error. The generic message is set only when it did not, so a
        // reader's own message is kept.
        if (back != image.size()) {
            if (error->isEmpty())
                *error = QStringLiteral("reads back at the wrong size");
            return false;
        }
        return true;
    }
    // A limit of 0 turns off QImageReader's allocation limit for the whole process.
    QImageReader::setAllocationLimit(0);
    if (!image.save(path, "PNG")) {
        *error = QStringLiteral("cannot write PNG");
        return false;
    }
    QImageReader reader(path);
    // format() is detected from the file's contents, so this checks that a PNG was written at all,
    // and at the right size.
    if (reader.format() != "png" || reader.size() != image.size()) {
        *error = QStringLiteral("does not read back as the PNG written");
        return false;
    }
    return true;
}

} // namespace

// Exits 2 on wrong arguments, 1 when setup fails or any file fails, and 0 when every file checks
// out.
int main(int argc, char** argv) {
    // Drawing needs no display.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    Magick::InitializeMagick(argv[0]);
    QTextStream err(stderr);
    if (argc != 2) {
        err << "usage: make_bundle_art <output folder>\n";
        return 2;
    }
    QString missing;
    // On failure loadFaces names the face it could not load.
    if (!art::loadFaces(&missing)) {
        err << "make_bundle_art: missing font " << missing << " (install fonts-dejavu-core)\n";
        return 1;
    }
    const QDir out(QString::fromLocal8Bit(argv[1]));
    // mkpath(".") also succeeds when the folder already exists.
    if (!out.mkpath(".")) {
        err << "make_bundle_art: cannot create " << out.path() << "\n";
        return 1;
    }
    // Failures are counted rather than stopping the run, so one run reports every bad file.
    int failures = 0;
    for (const PictureFile& f : pictureFiles()) {
        QString error;
        if (!writePicture(f.draw(), out.filePath(f.name), &error)) {
            err << "make_bundle_art: " << f.name << ": " << error << "\n";
            ++failures;
        }
    }
    for (const SoundFile& s : kSounds) {
        const QString path = out.filePath(s.name);
        const std::vector<float> samples = s.make(kRate);
        QString error;
        long long frames = 0;
        int rate = 0;
        // The checks run in order: the file is read back only if it was written. When both calls
        // succeed but the frame count or rate differs, error stays empty and the generic message
        // is shown.
        if (!art::writeAiff(samples, kRate, path, &error) || !art::aiffInfo(path, &frames, &rate, &error) ||
            frames != (long long)samples.size() || rate != kRate) {
            err << "make_bundle_art: " << s.name << ": " << (error.isEmpty() ? "reads back wrong" : error)
                << "\n";
            ++failures;
        }
    }
    return failures == 0 ? 0 : 1;
}
