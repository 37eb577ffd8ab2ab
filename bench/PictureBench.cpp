// Opens a 24-megapixel picture of each raster type, then turns it by 7 degrees and zooms it
// to 150 %, each step timed beside what QImage alone takes for the same work on the same
// pixels, so that the cost of the program's own layer shows. The pictures are written to a
// temporary folder at start.
#include "bench/BenchMain.h"
#include "bench/BenchScan.h"
#include "image/PictureTransforms.h"
#include "platform/ImageFilter.h"
#include "platform/PictureIO.h"

#include <Magick++.h>
#include <QGuiApplication>
#include <QImageWriter>
#include <QPainter>
#include <QTemporaryDir>
#include <QTransform>
#include <benchmark/benchmark.h>
#include <cstdio>
#include <map>
#include <string>

namespace {

constexpr int kWidth = bench::kScanWidth, kHeight = bench::kScanHeight;
constexpr double kAngle = 7;
constexpr double kPercent = 150;

using bench::makeScan;

bool writeWithQt(const QImage& scan, const QString& path, const char* format) {
    QImageWriter writer(path, format);
    if (QByteArray(format) == "tiff")
        writer.setCompression(1); // LZW
    return writer.write(scan);
}

bool writeWithMagick(const QImage& scan, const QString& path, const char* format) {
    try {
        const QImage rgb = scan.convertToFormat(QImage::Format_RGB888);
        QByteArray packed;
        packed.reserve(qsizetype(kWidth) * kHeight * 3);
        for (int y = 0; y < kHeight; ++y)
            packed.append(reinterpret_cast<const char*>(rgb.constScanLine(y)), kWidth * 3);
        Magick::Image image(kWidth, kHeight, "RGB", Magick::CharPixel, packed.constData());
        image.magick(format);
        image.write(path.toStdString());
        return true;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "%s: %s\n", format, e.what());
        return false;
    }
}

struct Type {
    const char* name;
    const char* file;
    const char* format;
    bool qtWrites;
};
constexpr Type kTypes[] = {{"jpeg", "scan.jpg", "jpeg", true},   {"png", "scan.png", "png", true},
                           {"gif", "scan.gif", "GIF", false},    {"tiff", "scan.tif", "tiff", true},
                           {"pict", "scan.pict", "PICT", false}, {"psd", "scan.psd", "PSD", false}};

struct Fixtures {
    QTemporaryDir dir;
    std::map<std::string, QString> files;
    std::map<std::string, platform::PicturePtr> decoded;
};

Fixtures& fixtures() {
    static Fixtures* made = [] {
        auto* f = new Fixtures;
        Magick::InitializeMagick(nullptr);
        const QImage scan = makeScan();
        for (const Type& t : kTypes) {
            const QString path = f->dir.filePath(t.file);
            const bool ok =
                t.qtWrites ? writeWithQt(scan, path, t.format) : writeWithMagick(scan, path, t.format);
            if (!ok)
                continue;
            f->files[t.name] = path;
            if (platform::PicturePtr pic = platform::openPicture(path))
                f->decoded[t.name] = pic;
            else
                std::fprintf(stderr, "%s: the program could not open its own %s file\n", t.name, t.file);
        }
        return f;
    }();
    return *made;
}

platform::PicturePtr decoded(benchmark::State& state, const std::string& type) {
    auto it = fixtures().decoded.find(type);
    if (it == fixtures().decoded.end()) {
        state.SkipWithError("no picture of this type");
        return nullptr;
    }
    return it->second;
}

void pixelsPerSecond(benchmark::State& state, qint64 pixels) {
    state.counters["Mpx/s"] =
        benchmark::Counter(double(pixels) / 1e6, benchmark::Counter::kIsIterationInvariantRate);
}

void open(benchmark::State& state, std::string type) {
    const QString path = fixtures().files[type];
    for (auto _ : state)
        benchmark::DoNotOptimize(platform::openPicture(path));
    pixelsPerSecond(state, qint64(kWidth) * kHeight);
}

void rotateEffect(benchmark::State& state, std::string type) {
    const platform::PicturePtr pic = decoded(state, type);
    platform::RotateEffect effect;
    for (auto _ : state)
        if (pic)
            benchmark::DoNotOptimize(effect.Apply(pic, kAngle, PictureTransforms::kRotateFill));
    pixelsPerSecond(state, qint64(kWidth) * kHeight);
}

void qtTransformed(benchmark::State& state, std::string type) {
    const platform::PicturePtr pic = decoded(state, type);
    const QTransform turn = QTransform().rotate(kAngle);
    for (auto _ : state)
        if (pic)
            benchmark::DoNotOptimize(pic->image().transformed(turn, Qt::SmoothTransformation));
    pixelsPerSecond(state, qint64(kWidth) * kHeight);
}

void scaleEffect(benchmark::State& state, std::string type) {
    const platform::PicturePtr pic = decoded(state, type);
    platform::ScaleEffect effect;
    for (auto _ : state)
        if (pic)
            benchmark::DoNotOptimize(effect.BilinearScale(pic, PictureTransforms::zoomed(kWidth, kPercent),
                                                          PictureTransforms::zoomed(kHeight, kPercent)));
    pixelsPerSecond(state, qint64(kWidth) * kHeight);
}

void qtScaled(benchmark::State& state, std::string type) {
    const platform::PicturePtr pic = decoded(state, type);
    const QSize size(PictureTransforms::zoomed(kWidth, kPercent),
                     PictureTransforms::zoomed(kHeight, kPercent));
    for (auto _ : state)
        if (pic)
            benchmark::DoNotOptimize(
                pic->image().scaled(size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation));
    pixelsPerSecond(state, qint64(kWidth) * kHeight);
}

// What a move of the rotate slider costs the window: the base picture and its mask turned.
void rotatePicStep(benchmark::State& state, std::string type) {
    const platform::PicturePtr pic = decoded(state, type);
    const platform::PicturePtr base = pic ? pic->copy() : nullptr;
    for (auto _ : state)
        if (base)
            benchmark::DoNotOptimize(PictureTransforms::rotateThenScale(base, kAngle, 100));
    pixelsPerSecond(state, qint64(kWidth) * kHeight);
}

// The splash picture and its mask are decoded at every start, before the first window.
void openBundlePicture(benchmark::State& state, std::string file) {
    const QString path = QStringLiteral(GS_RESOURCES_DIR "/") + QString::fromStdString(file);
    for (auto _ : state)
        if (!platform::openPicture(path)) {
            state.SkipWithError("the bundle's picture is missing or unreadable");
            break;
        }
}

void registerAll() {
    for (const char* file : {"splash.pct", "splash_mask.pct"})
        benchmark::RegisterBenchmark((std::string("bundle/open/") + file).c_str(), openBundlePicture,
                                     std::string(file))
            ->Unit(benchmark::kMillisecond)
            ->UseRealTime();
    using Step = void (*)(benchmark::State&, std::string);
    const std::pair<const char*, Step> steps[] = {
        {"open", open},
        {"rotate_7deg/RotateEffect", rotateEffect},
        {"rotate_7deg/QImage::transformed", qtTransformed},
        {"rotate_7deg/rotatePic_with_mask", rotatePicStep},
        {"scale_150pct/ScaleEffect", scaleEffect},
        {"scale_150pct/QImage::scaled", qtScaled},
    };
    for (const Type& t : kTypes)
        for (const auto& [name, step] : steps)
            benchmark::RegisterBenchmark((std::string(t.name) + "/" + name).c_str(), step,
                                         std::string(t.name))
                ->Unit(benchmark::kMillisecond)
                ->UseRealTime();
}

} // namespace

int main(int argc, char** argv) {
    bench::preferOffscreen();
    QGuiApplication app(argc, argv);
    return bench::runBenchmarks(argc, argv, registerAll);
}
