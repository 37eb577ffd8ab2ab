#include "identify/AutoSelect.h"

#include "app/GlobalModule.h"
#include "canvas/SelectionRectangle.h"
#include "identify/CropComposite.h"
#include "identify/OCRModule.h"
#include "image/ColorDetection.h"
#include "mainwindow/MainWindow.h"
#include "platform/Canvas.h"
#include "platform/Slider.h"
#include "platform/System.h"

#include <QToolButton>
#include <qcoro/qcorofuture.h>
#include <qcoro/qcorotask.h>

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

// Colours on the picture, then the margins on the selection's own crop, which is filled
// with the background just measured.
void measure(selectionRectangle& r, const Input& in) {
    const ColorDetection::View view{in.zoom, in.imageOffsetX, in.imageOffsetY};
    const ColorDetection::Background bg = ColorDetection::backgroundColor(
        *in.picture, view, r.selRectX, r.selRectY, r.selRectWidth, r.selRectHeight);
    r.backgroundColor = bg.colour;
    r.foregroundColor =
        ColorDetection::characterColor(*in.picture, view, intOf(r.selRectX), intOf(r.selRectY),
                                       r.selRectWidth, r.selRectHeight, bg.colour, bg.isDark);
    const QImage crop = CropComposite::cropImage(
        sourceOf(*in.picture), CropComposite::selectionCrop(r, in.zoom, in.imageOffsetX, in.imageOffsetY));
    if (crop.isNull())
        return;
    const auto pic = std::make_shared<platform::Picture>(crop);
    r.leftMargin = GlobalModule::getCharLeft(pic, r.backgroundColor);
    r.topMargin = GlobalModule::getCharTop(pic, r.backgroundColor);
    r.rightMargin = crop.width() - GlobalModule::getCharRight(pic, r.backgroundColor);
    r.bottomMargin = crop.height() - GlobalModule::getCharBottom(pic, r.backgroundColor);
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
    in.existing = int(w.selRects.size());
    return in;
}

QImage bandImage(const Input& in) {
    if (!in.band || !in.picture)
        return {};
    return CropComposite::cropImage(
        sourceOf(*in.picture), CropComposite::bandCrop(*in.band, in.zoom, in.imageOffsetX, in.imageOffsetY));
}

QImage bandPixels(const Input& in) {
    if (!in.band || !in.picture)
        return {};
    return CropComposite::cropPicture(
        sourceOf(*in.picture), CropComposite::bandCrop(*in.band, in.zoom, in.imageOffsetX, in.imageOffsetY));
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
    for (const platform::OcrSymbol& c : symbols) {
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
        auto r = std::make_shared<selectionRectangle>(placeSymbol(c, *in.band, in.zoom));
        measure(*r, in);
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
    const QImage crop = bandImage(in);
    if (!engine || crop.isNull())
        co_return 0; // the band stays for the user to see
    w.OCRrect = w.theRect;
    QImage pixels = bandPixels(in);
    QFuture<std::vector<platform::OcrSymbol>> reading = engine->recognizeAsync(crop, std::move(pixels));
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
