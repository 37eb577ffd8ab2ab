#include "image/PictureCommands.h"

#include "image/ColorEffects.h"
#include "image/ImageFilter.h"

using platform::Picture;
using platform::PicturePtr;

namespace PictureCommands {

namespace {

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

// Runs `edit` (an in-place effect) on new picture objects that share the given ones' pixels.
// Pixels someone else still holds (the window, an undo record) are read into one new buffer;
// pixels only this pair holds are changed in place. Where the two share pixels, one pass
// serves both and they go on sharing. Empty when the effect found no room.
template <class Edit> Pair editBoth(Pair p, bool maskLimits, Edit edit) {
    const bool shared = onePassServesBoth(*p.working, *p.base, maskLimits);
    p.working = p.working->copy();
    p.base = p.base->copy();
    if (shared) {
        // The base lets go of the pixels during the pass, so that it does not count as a sharer.
        p.base->image() = QImage();
        if (!edit(*p.working))
            return {};
        p.base->image() = p.working->image();
        return p;
    }
    if (!edit(*p.working) || !edit(*p.base))
        return {};
    return p;
}

} // namespace

Pair inverted(Pair pictures) {
    return editBoth(std::move(pictures), true, [](Picture& p) { return platform::InvertInPlace(p); });
}

Pair grayscaled(Pair pictures) {
    return editBoth(std::move(pictures), false, [](Picture& p) { return platform::GrayscaleInPlace(p, 3); });
}

Pair autoAdjusted(Pair pictures) {
    // Only the grey conversion needs new pixels. Levels, brightness/contrast and, where the
    // result would be mostly dark, the inversion are then one pass of tables in place. Each
    // picture is levelled by its own histogram (one and the same where they share pixels);
    // darkness is judged on the working picture.
    Pair grey = grayscaled(std::move(pictures));
    if (!grey)
        return {};
    const QImage& shown = grey.working->image();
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
    const bool foldInversion = dark && !grey.working->existingMask() && !grey.base->existingMask();
    const uchar* const shownPixels = shown.constBits();
    Pair levelled = editBoth(std::move(grey), false, [&](Picture& p) {
        platform::ChannelTables curve = p.image().constBits() == shownPixels
                                            ? shownCurve
                                            : curveFor(p.image(), platform::histogramOf(p.image()));
        if (foldInversion)
            curve = platform::invertedTables(curve);
        // A table pass never fails for room; only an unusable picture stops it.
        platform::applyTablesInPlace(p, curve);
        return true;
    });
    if (levelled && dark && !foldInversion)
        return inverted(std::move(levelled));
    return levelled;
}

Pair brightenedThenContrasted(Pair pictures, int brightness, int contrast) {
    return editBoth(std::move(pictures), false, [&](Picture& p) {
        return platform::BrightnessThenContrastInPlace(p, brightness, contrast);
    });
}

Pair turnedAndZoomed(PicturePtr base, bool turnFirst, double angle, double percent) {
    base = platform::EnsurePictureBits(base, 32);
    if (!base)
        return {};
    const QSize size = turnFirst
                           ? PictureTransforms::rotateThenScaleSize(base->image().size(), angle, percent)
                           : PictureTransforms::scaleThenRotateSize(base->image().size(), percent, angle);
    if (!PictureTransforms::fitsEffects(size))
        return {};
    PicturePtr working = turnFirst ? PictureTransforms::rotateThenScale(base, angle, percent)
                                   : PictureTransforms::scaleThenRotate(base, percent, angle);
    return {std::move(working), std::move(base)};
}

Opening opened(PictureTransforms::FlatPicture flat, int canvasHeight, bool autoResize, bool autoAdjust) {
    Opening out;
    out.flat = std::move(flat);
    if (!out.flat || !(autoResize || autoAdjust))
        return out;
    const PicturePtr& picture = out.flat.picture();
    out.unadjusted = {picture, picture};
    const int zoom = PictureTransforms::fitZoom(canvasHeight, picture->height());
    if (zoom != 100) {
        out.fitZoom = zoom;
        // Made as a zoom from the unturned picture; one too large leaves the picture at 100 %.
        if (Pair zoomed = turnedAndZoomed(picture, false, 0, zoom); zoomed.working)
            out.unadjusted = {zoomed.working, picture};
        else
            out.fitZoom = 0;
    }
    if (autoAdjust)
        out.adjusted = autoAdjusted(out.unadjusted);
    return out;
}

} // namespace PictureCommands
