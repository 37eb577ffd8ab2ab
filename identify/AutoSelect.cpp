#include "identify/AutoSelect.h"

#include "app/GlobalModule.h"
#include "canvas/SelectionRectangle.h"
#include "identify/CropComposite.h"
#include "identify/LetterPaper.h"
#include "identify/OCRModule.h"
#include "image/ColorDetection.h"
#include "mainwindow/MainWindow.h"
#include "ocr/InkGlyphs.h"
#include "platform/Canvas.h"
#include "platform/Slider.h"
#include "platform/System.h"

#include <QToolButton>
#include <qcoro/qcorofuture.h>
#include <qcoro/qcorotask.h>

#include <algorithm>
#include <array>
#include <limits>

using platform::intOf;

namespace AutoSelect {

namespace {

CropComposite::CropSource sourceOf(const platform::Picture& picture) {
    CropComposite::CropSource src{picture.image(), {}};
    if (const platform::PicturePtr& mask = picture.existingMask())
        src.mask = mask->image();
    return src;
}

// A picture sharing the pixels (and mask) of another: the window's later edits detach.
platform::PicturePtr snapshot(const platform::PicturePtr& pic) {
    if (!pic)
        return nullptr;
    auto copy = std::make_shared<platform::Picture>(pic->image());
    if (const platform::PicturePtr& mask = pic->existingMask())
        copy->setMask(std::make_shared<platform::Picture>(mask->image()));
    copy->transparent = pic->transparent;
    return copy;
}

bool isLetter(const QString& text) {
    const char16_t c = text.isEmpty() ? 0 : text.front().unicode();
    return (c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z');
}

// Colours on the picture, background first: the ink measure reads which side the paper is on.
void measureColours(selectionRectangle& r, const Input& in) {
    const ColorDetection::View view{in.zoom, in.imageOffsetX, in.imageOffsetY};
    const ColorDetection::Background bg = ColorDetection::backgroundColor(
        *in.picture, view, r.selRectX, r.selRectY, r.selRectWidth, r.selRectHeight);
    r.backgroundColor = bg.colour;
    r.foregroundColor =
        ColorDetection::characterColor(*in.picture, view, intOf(r.selRectX), intOf(r.selRectY),
                                       r.selRectWidth, r.selRectHeight, bg.colour, bg.isDark);
}

// The margins on the selection's own crop, which is filled with the background just measured.
// The clean-up moves the paper's grey (grey paper comes out white), so the scans look for what
// it made of the background.
void measureMargins(selectionRectangle& r, const Input& in) {
    std::array<uchar, 256> tones{};
    const QImage crop = CropComposite::cropImage(
        sourceOf(*in.picture),
        CropComposite::selectionCrop(r, in.zoom, in.imageOffsetX, in.imageOffsetY, in.angle), &tones);
    if (crop.isNull())
        return;
    const int grey = tones[size_t(qGray(r.backgroundColor.rgb()))];
    const QColor paper(grey, grey, grey);
    const auto pic = std::make_shared<platform::Picture>(crop);
    r.leftMargin = GlobalModule::getCharLeft(pic, paper);
    r.topMargin = GlobalModule::getCharTop(pic, paper);
    r.rightMargin = crop.width() - GlobalModule::getCharRight(pic, paper);
    r.bottomMargin = crop.height() - GlobalModule::getCharBottom(pic, paper);
}

// What the band shows: its pixels, their ink, and the grey of its paper (the most frequent).
struct BandLooks {
    QImage pixels;
    platform::ink::InkLine line;
    int paper = 255;
};

BandLooks looksOf(const Input& in) {
    BandLooks looks;
    looks.pixels = bandPixels(in);
    if (looks.pixels.isNull())
        return looks;
    looks.line = platform::ink::findGlyphs(looks.pixels);
    std::array<qint64, 256> count{};
    for (int y = 0; y < looks.pixels.height(); ++y) {
        const auto* row = reinterpret_cast<const QRgb*>(looks.pixels.constScanLine(y));
        for (int x = 0; x < looks.pixels.width(); ++x)
            ++count[size_t(ColorDetection::greyOf(QColor(row[x])))];
    }
    looks.paper = int(std::max_element(count.begin(), count.end()) - count.begin());
    return looks;
}

// The grey of a letter's ink: the grey furthest from the paper inside its box.
int inkGreyOf(const BandLooks& looks, const QRect& box) {
    const bool lightPaper = looks.paper >= 128;
    int ink = looks.paper;
    for (int y = box.top(); y <= box.bottom(); ++y) {
        const auto* row = reinterpret_cast<const QRgb*>(looks.pixels.constScanLine(y));
        for (int x = box.left(); x <= box.right(); ++x) {
            const int grey = ColorDetection::greyOf(QColor(row[x]));
            ink = lightPaper ? std::min(ink, grey) : std::max(ink, grey);
        }
    }
    return ink;
}

// Measured colours this close to the paper and the ink together need no further look.
constexpr int kCloseEnough = 6;

// The letter's selection with the pad of paper round its ink whose colours measure nearest to
// the band's paper and the letter's ink, the usual pad first. The measures sample a grid from
// the box's corner and its centre column, so where the pad lies decides what they see.
selectionRectangle letterOnPaper(const platform::OcrSymbol& c, const Input& in, const BandLooks& looks) {
    const QRect area(QPoint(0, 0), looks.pixels.size());
    const QRect ink = c.box & area;
    if (ink.isEmpty()) {
        selectionRectangle r = placeSymbol(c, *in.band, in.zoom);
        measureColours(r, in);
        return r;
    }
    const int inkGrey = inkGreyOf(looks, ink);
    // An edge column that is only the ink's soft edge may stay outside: the centre column of a
    // stem a pixel or two wide can then fall on the stem.
    auto fringeOnly = [&](int x) {
        const int edge = inkGreyOf(looks, QRect(x, ink.top(), 1, ink.height()));
        return ink.width() > 1 && std::abs(edge - inkGrey) > std::abs(edge - looks.paper);
    };
    const QMargins fringe(fringeOnly(ink.left()), 0, fringeOnly(ink.right()), 0);
    const ColorDetection::View view{in.zoom, in.imageOffsetX, in.imageOffsetY};
    selectionRectangle best;
    int bestMiss = std::numeric_limits<int>::max();
    for (const QMargins& pads :
         LetterPaper::padsToTry(LetterPaper::roomAround(ink, looks.line, area), fringe)) {
        platform::OcrSymbol padded = c;
        padded.box = ink.marginsAdded(pads);
        if (padded.box.width() < 1)
            continue;
        selectionRectangle r = placeSymbol(padded, *in.band, in.zoom);
        const ColorDetection::Background bg = ColorDetection::backgroundColor(
            *in.picture, view, r.selRectX, r.selRectY, r.selRectWidth, r.selRectHeight);
        const int paperMiss = std::abs(ColorDetection::greyOf(bg.colour) - looks.paper);
        if (paperMiss >= bestMiss)
            continue;
        r.backgroundColor = bg.colour;
        r.foregroundColor =
            ColorDetection::characterColor(*in.picture, view, intOf(r.selRectX), intOf(r.selRectY),
                                           r.selRectWidth, r.selRectHeight, bg.colour, bg.isDark);
        const int miss = paperMiss + std::abs(ColorDetection::greyOf(r.foregroundColor) - inkGrey);
        if (miss < bestMiss) {
            best = r;
            bestMiss = miss;
        }
        if (miss <= kCloseEnough)
            break;
    }
    return best;
}

// How far round a letter's selection its map reaches, in the band's pixels: enough paper to
// measure beside a thin letter boxed tight between its neighbours.
constexpr int kPaperRound = 6;

// What the ink finder saw over the letter's selection `r` and round it: the reading's ink
// owners (`c`, the `index`-th symbol), the band's pixels mapped onto the selection's crop.
std::shared_ptr<LetterInk> letterInkOf(const platform::OcrSymbol& c, int index, const selectionRectangle& r,
                                       const Input& in) {
    if (c.inkOwners.isNull())
        return nullptr;
    const QRect band = CropComposite::bandCrop(*in.band, in.zoom, in.imageOffsetX, in.imageOffsetY).source;
    const QRect inner =
        CropComposite::selectionCrop(r, in.zoom, in.imageOffsetX, in.imageOffsetY, in.angle).source;
    if (inner.isEmpty() || c.inkOwners.size() != band.size())
        return nullptr;
    auto ink = std::make_shared<LetterInk>();
    ink->margin = kPaperRound;
    ink->zoom = in.zoom;
    const QRect area = ink->around(inner, in.zoom);
    ink->map = QImage(area.size(), QImage::Format_Grayscale8);
    if (ink->map.isNull())
        return nullptr;
    const quint16 own = quint16(platform::OcrSymbol::kFirstLetter + index);
    for (int y = 0; y < area.height(); ++y) {
        uchar* row = ink->map.scanLine(y);
        const int by = area.top() + y - band.top();
        for (int x = 0; x < area.width(); ++x) {
            const int bx = area.left() + x - band.left();
            // Beyond the band nothing is known: neither paper nor any letter's.
            if (bx < 0 || by < 0 || bx >= band.width() || by >= band.height()) {
                row[x] = LetterInk::NobodysInk;
                continue;
            }
            const quint16 v = reinterpret_cast<const quint16*>(c.inkOwners.constScanLine(by))[bx];
            row[x] = v == own                                 ? LetterInk::Own
                     : v >= platform::OcrSymbol::kFirstLetter ? LetterInk::Neighbour
                     : v == platform::OcrSymbol::kNobodysInk  ? LetterInk::NobodysInk
                                                              : LetterInk::Paper;
        }
    }
    ink->placeX = r.selRectX - in.imageOffsetX;
    ink->placeY = r.selRectY - in.imageOffsetY;
    ink->width = r.selRectWidth;
    ink->height = r.selRectHeight;
    ink->angle = in.angle;
    return ink;
}

// The letter's colours from its own ink, where the engine found it.
// Whether it could be.
bool measureOnOwnInk(selectionRectangle& r, const platform::OcrSymbol& c, int index, const Input& in) {
    const std::shared_ptr<LetterInk> ink = letterInkOf(c, index, r, in);
    if (!ink)
        return false;
    const std::optional<ColorDetection::LetterColours> colours =
        ColorDetection::letterColours(*in.picture, {in.zoom, in.imageOffsetX, in.imageOffsetY}, r.selRectX,
                                      r.selRectY, r.selRectWidth, r.selRectHeight, *ink);
    if (!colours)
        return false;
    r.backgroundColor = colours->paper;
    r.foregroundColor = colours->ink;
    r.letterInk = ink;
    return true;
}

// The letter with the usual pad of paper round its ink where there is room; none when its
// box lies outside the band.
std::optional<selectionRectangle> letterWithUsualPad(const platform::OcrSymbol& c, const Input& in,
                                                     const BandLooks& looks) {
    const QRect area(QPoint(0, 0), looks.pixels.size());
    const QRect ink = c.box & area;
    if (ink.isEmpty())
        return std::nullopt;
    platform::OcrSymbol padded = c;
    padded.box =
        ink.marginsAdded(LetterPaper::padsToTry(LetterPaper::roomAround(ink, looks.line, area)).front());
    return placeSymbol(padded, *in.band, in.zoom);
}

} // namespace

Input inputOf(const MainWindow& w) {
    Input in;
    if (w.theRect)
        in.band = std::make_shared<selectionRectangle>(*w.theRect);
    in.shownBand = w.theRect;
    in.picture = snapshot(w.theCurrentImage);
    in.zoom = w.scaleSlider()->value() / 100.0;
    in.imageOffsetX = w.imageOffsetX;
    in.imageOffsetY = w.imageOffsetY;
    in.angle = w.lastRotate;
    in.existing = int(w.selRects.size());
    return in;
}

QImage bandPixels(const Input& in) {
    if (!in.band || !in.picture)
        return {};
    return CropComposite::cropPicture(
        sourceOf(*in.picture), CropComposite::bandCrop(*in.band, in.zoom, in.imageOffsetX, in.imageOffsetY));
}

QFuture<std::vector<platform::OcrSymbol>> readBand(const std::shared_ptr<platform::OcrEngine>& engine,
                                                   const Input& in) {
    QImage pixels = bandPixels(in);
    if (!engine || pixels.isNull())
        return QtFuture::makeReadyFuture(std::vector<platform::OcrSymbol>{});
    return engine->recognizeAsync(std::move(pixels));
}

selectionRectangle placeSymbol(const platform::OcrSymbol& symbol, const selectionRectangle& band, double s) {
    selectionRectangle r;
    const int left = symbol.box.x(), top = symbol.box.y();
    r.selRectX = (band.selRectX + left) / s;
    r.selRectY = (band.selRectY + top) / s;
    r.selRectWidth = intOf(symbol.box.width() / s);
    r.selRectHeight = intOf(symbol.box.height() / s);
    r.selRectStartX = intOf((band.selRectStartX + left) / s);
    r.selRectStartY = intOf((band.selRectStartY + top) / s);
    r.character = symbol.text.left(1);
    r.selected = true;
    r.isAutoSelect = true;
    return r;
}

Outcome makeSelections(const std::vector<platform::OcrSymbol>& symbols, const Input& in) {
    Outcome out;
    // Without a zoom no canvas position can be worked out.
    if (!in.band || !in.picture || !(in.zoom > 0)) {
        out.problem = true;
        return out;
    }
    const BandLooks looks = looksOf(in);
    for (size_t i = 0; i < symbols.size(); ++i) {
        const platform::OcrSymbol& c = symbols[i];
        if (c.text.isEmpty() || c.box.width() <= 0 || c.box.height() <= 0) {
            out.problem = true;
            continue;
        }
        if (!isLetter(c.text))
            continue;
        if (in.existing + int(out.added.size()) >= kMaxSelections) {
            out.limitReached = true;
            break;
        }
        // Measured on its own ink where the engine found it, with the usual pad of paper; else
        // with the pad that lets the ordinary measures see its paper and ink best.
        std::shared_ptr<selectionRectangle> r;
        if (looks.pixels.isNull()) {
            r = std::make_shared<selectionRectangle>(placeSymbol(c, *in.band, in.zoom));
            measureColours(*r, in);
        } else if (std::optional<selectionRectangle> usual = letterWithUsualPad(c, in, looks);
                   usual && measureOnOwnInk(*usual, c, int(i), in)) {
            r = std::make_shared<selectionRectangle>(*usual);
        } else {
            r = std::make_shared<selectionRectangle>(letterOnPaper(c, in, looks));
        }
        measureMargins(*r, in);
        out.added.push_back(std::move(r));
    }
    if (out.added.empty() || out.limitReached)
        out.problem = true;
    return out;
}

namespace {
void dropBand(MainWindow& w, const Input& in) {
    if (w.theRect == in.shownBand)
        w.theRect = nullptr;
}
} // namespace

QCoro::Task<int> run(MainWindow& w, Input in) {
    if (!(in.zoom > 0)) {
        // No canvas position can be worked out at zoom 0: nothing is added.
        dropBand(w, in);
        w.MainCanvas()->update();
        co_return 1;
    }
    // The engine may still be loading on its worker since start-up; without one it is tried again.
    std::shared_ptr<platform::OcrEngine> engine = OCRModule::engine();
    if (!engine) {
        OCRModule::loadOCR();
        engine = OCRModule::gOCR;
    }
    if (!engine || bandPixels(in).isNull())
        co_return 0; // the band stays for the user to see
    w.OCRrect = w.theRect;
    QFuture<std::vector<platform::OcrSymbol>> reading = readBand(engine, in);
    const std::vector<platform::OcrSymbol> symbols = co_await reading;
    const Outcome out = makeSelections(symbols, in);
    for (const auto& r : out.added)
        w.selRects.push_back(r);
    w.theCurrentRect = int(w.selRects.size()) - 1;
    if (!out.added.empty() && !out.limitReached) {
        w.backgroundBevelButton()->setEnabled(true);
        w.foregroundBevelButton()->setEnabled(true);
    }
    dropBand(w, in);
    w.MainCanvas()->update();
    co_return out.problem ? 1 : 0;
}

} // namespace AutoSelect
