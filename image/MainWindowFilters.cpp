#include "app/GlobalModule.h"
#include "image/PictureTransforms.h"
#include "image/UndoManager.h"
#include "mainwindow/MainWindow.h"
#include "platform/Canvas.h"
#include "platform/ColorEffects.h"
#include "platform/ImageFilter.h"

using platform::Picture;
using platform::PicturePtr;

namespace {

// The working and the base picture as they are now, for an undo record that restores both:
// a later zoom or turn rebuilds the working picture from the base, so restoring only the
// working picture would bring the change back.
std::vector<PicturePtr> bothPictures(const MainWindow& w) {
    return {w.theCurrentImage, w.theOriginalImage};
}

// Whether one pass can serve both pictures: the same pixels, and for an effect that a mask
// limits, the same mask (or none).
bool onePassServesBoth(const Picture& working, const Picture& base, bool maskLimits) {
    if (!working.sharesPixelsWith(base))
        return false;
    if (!maskLimits)
        return true;
    const PicturePtr &a = working.existingMask(), &b = base.existingMask();
    return (!a && !b) || (a && b && a->sharesPixelsWith(*b));
}

struct Edited {
    bool working = false;
    bool base = false;
};

// Runs `edit` (an in-place effect) on new working and base picture objects that share the
// old ones' pixels. The old objects live on only where someone keeps them (an undo record),
// and then keep their pixels: the effect reads those into one new buffer. Pixels no one else
// holds are changed in place. Where the two pictures share pixels, one pass serves both and
// they go on sharing.
template <class Edit> Edited editBoth(MainWindow& w, bool maskLimits, Edit edit) {
    const bool shared = onePassServesBoth(*w.theCurrentImage, *w.theOriginalImage, maskLimits);
    w.theCurrentImage = w.theCurrentImage->copy();
    w.theOriginalImage = w.theOriginalImage->copy();
    Edited done;
    if (shared) {
        // The base lets go of the pixels during the pass, so that it does not count as a sharer.
        w.theOriginalImage->image() = QImage();
        done.working = done.base = edit(*w.theCurrentImage);
        w.theOriginalImage->image() = w.theCurrentImage->image();
        return done;
    }
    done.working = edit(*w.theCurrentImage);
    done.base = edit(*w.theOriginalImage);
    return done;
}

} // namespace

void MainWindow::pictureChanged() {
    MainCanvas()->update();
    setSelectionColors();
}

void MainWindow::invertImage() {
    GlobalModule::gUndoMgr->setUndo(QStringLiteral("invertImage"), bothPictures(*this));
    invertPictures();
}

// Each picture is limited by its own mask; a picture without one is opaque all over and
// changes fully.
void MainWindow::invertPictures() {
    if (editBoth(*this, true, [](Picture& p) { return platform::InvertInPlace(p); }).working)
        pictureChanged();
}

void MainWindow::convertBW() {
    if (editBoth(*this, false, [](Picture& p) { return platform::GrayscaleInPlace(p, 3); }).working)
        pictureChanged();
}

void MainWindow::autoAdjustImage() {
    if (!theCurrentImage || !theOriginalImage)
        return;
    // One record for the whole adjustment, the inversion included, so that Undo goes back to
    // the picture from before it rather than to a grey, levelled, darkened middle state.
    GlobalModule::gUndoMgr->setUndo(QStringLiteral("autoAdjustImage"), bothPictures(*this));
    // Only the grey conversion needs new pixels (the record keeps the old ones). Levels,
    // brightness/contrast and, where the result would be mostly dark, the inversion are then one
    // pass of tables in place. Each picture is levelled by its own histogram (one and the same
    // where they share pixels); darkness is judged on the working picture.
    convertBW();
    const QImage& shown = theCurrentImage->image();
    const platform::ChannelTables toneCurve = platform::brightnessThenContrastTables(-30, 60);
    const auto curveFor = [&](const QImage& image, const platform::ChannelHistogram& histogram) {
        return platform::composed(
            platform::autoLevelTables(histogram, qint64(image.width()) * image.height()), toneCurve);
    };
    const platform::ChannelHistogram shownHistogram = platform::histogramOf(shown);
    const platform::ChannelTables shownCurve = curveFor(shown, shownHistogram);
    const bool dark =
        shown.width() > 10 && shown.height() > 10 && platform::mostlyDarkThrough(shownHistogram, shownCurve);
    // A mask limits the inversion: such a picture is inverted in a pass of its own.
    const bool foldInversion = dark && !theCurrentImage->existingMask() && !theOriginalImage->existingMask();
    const uchar* const shownPixels = shown.constBits();
    editBoth(*this, false, [&](Picture& p) {
        platform::ChannelTables curve = p.image().constBits() == shownPixels
                                            ? shownCurve
                                            : curveFor(p.image(), platform::histogramOf(p.image()));
        if (foldInversion)
            curve = platform::invertedTables(curve);
        return platform::applyTablesInPlace(p, curve);
    });
    if (dark && !foldInversion)
        invertPictures();
    pictureChanged();
}

// Brightness before contrast, on both pictures; the working picture is made from `pic`.
void MainWindow::setBrightnessAndContrast(platform::PicturePtr pic, int contrast, int brightness) {
    if (!pic || !theOriginalImage)
        return;
    // Made from `pic`, whatever the working picture held. Another working picture is kept
    // should the effect find no room; `pic` itself is let go, so that pixels no one else holds
    // are changed in place.
    const PicturePtr before = pic != theCurrentImage ? theCurrentImage : nullptr;
    theCurrentImage = std::move(pic);
    const Edited done = editBoth(*this, false, [&](Picture& p) {
        return platform::BrightnessThenContrastInPlace(p, brightness, contrast);
    });
    if (done.working)
        pictureChanged();
    else if (before)
        theCurrentImage = before;
}
