#include "image/PictureTransforms.h"

#include "image/ColorEffects.h"
#include "image/ImageFilter.h"
#include "pixels/PixelBuffers.h"
#include "pixels/PixelMoves.h"
#include "pixels/RowBands.h"
#include "platform/System.h"

#include <QPainter>
#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>

using platform::Picture;
using platform::PicturePtr;

namespace PictureTransforms {

namespace {

// A band at a time across cores: each is filled white just before rowsOf(y, rows) is drawn over
// it, so that only a band of the picture is composed at once; without rowsOf, the band's own
// rows are drawn back, copied aside first into one scratch band per core. Each pixel comes out
// as one drawing of the whole makes it.
void drawOnWhite(QImage& into, const std::function<QImage(int, int)>& rowsOf) {
    uchar* const bits = into.bits(); // once, before the threads start
    const qsizetype line = into.bytesPerLine();
    // Drawn back from its own rows, a band is copied aside a quarter as much at a time: the
    // scratch of every core stays small beside the picture.
    const int width = into.width(), step = std::max(1, (rowsOf ? 1 << 16 : 1 << 14) / width);
    platform::forRowBands(into, [&](int y0, int y1) {
        QImage aside = rowsOf ? QImage() : QImage(width, std::min(step, y1 - y0), QImage::Format_ARGB32);
        for (int y = y0; y < y1; y += step) {
            const int rows = std::min(step, y1 - y);
            QImage band(bits + y * line, width, rows, line, QImage::Format_ARGB32);
            QImage source;
            if (rowsOf) {
                source = rowsOf(y, rows);
            } else {
                for (int r = 0; r < rows; ++r)
                    std::memcpy(aside.scanLine(r), band.constScanLine(r), size_t(width) * 4);
                source = QImage(aside.constBits(), width, rows, aside.bytesPerLine(), QImage::Format_ARGB32);
            }
            band.fill(Qt::white);
            QPainter(&band).drawImage(0, 0, source);
        }
    });
}

} // namespace

PicturePtr flattenOnWhite(const Picture& pic) {
    if (pic.width() < 1 || pic.height() < 1)
        return nullptr;
    // Nothing to flatten: a new picture that shares the pixels (a decoded photo is not
    // drawn into a second full-size buffer).
    if (!pic.hasMask() && pic.transparent == 0 && pic.image().format() == QImage::Format_ARGB32 &&
        platform::everyPixelOpaque(pic.image()))
        return pic.copy();
    QImage flat =
        platform::recycledImage(pic.image().size(), QImage::Format_ARGB32, platform::FirstWriter::Bands);
    if (flat.isNull())
        return nullptr;
    const QImage& image = pic.image();
    const bool drawnAsItIs =
        !pic.hasMask() && pic.transparent == 0 &&
        (image.format() == QImage::Format_ARGB32 || image.format() == QImage::Format_RGB32 ||
         image.format() == QImage::Format_ARGB32_Premultiplied);
    drawOnWhite(flat, [&](int y, int rows) {
        return drawnAsItIs ? QImage(image.constScanLine(y), image.width(), rows, image.bytesPerLine(),
                                    image.format())
                           : pic.composedRows(y, rows);
    });
    return std::make_shared<Picture>(std::move(flat));
}

FlatPicture FlatPicture::of(const PicturePtr& pic) {
    return FlatPicture(pic ? flattenOnWhite(*pic) : nullptr);
}

FlatPicture FlatPicture::taken(PicturePtr pic) {
    if (!pic || pic->width() < 1 || pic->height() < 1)
        return {};
    QImage& image = pic->image();
    const bool ownPixels = pic.use_count() == 1 && image.isDetached() && !pic->hasMask() &&
                           pic->transparent == 0 && image.format() == QImage::Format_ARGB32;
    if (!ownPixels)
        return of(pic);
    if (!platform::everyPixelOpaque(image))
        drawOnWhite(image, nullptr);
    return FlatPicture(std::move(pic));
}

PicturePtr checkerboard(int width, int height) {
    PicturePtr board = Picture::create(width, height);
    QPainter p(&board->image());
    const QColor grey(215, 215, 215);
    for (int x = 0; x <= width - 1; x += 16)
        for (int y = 0; y <= height - 1; y += 16) {
            p.fillRect(x, y, 8, 8, grey);
            p.fillRect(x + 8, y + 8, 8, 8, grey);
        }
    return board;
}

int zoomed(int length, double percent) {
    // length * percent / 100 rather than length * (percent / 100): exact for whole percentages.
    return std::max(1, platform::intOf(length * percent / 100.0));
}

namespace {

bool quarterTurn(double angle) {
    return std::fmod(angle, 90.0) == 0;
}

// A mask through the same effect as its picture, kept 8-bit.
PicturePtr greyOf(const PicturePtr& turned) {
    return turned ? Picture::greyMask(turned->image()) : nullptr;
}

// Bases with a mask of their own: picture and mask each go through the effects.
PicturePtr rotateThenScaleMasked(const PicturePtr& base, double angle, double percent) {
    platform::RotateEffect rotate;
    PicturePtr rotated = rotate.Apply(base, angle, kRotateFill, platform::RotateEffect::bilinear);
    PicturePtr rotatedMask =
        greyOf(rotate.Apply(base->existingMask(), angle, kRotateFill, platform::RotateEffect::bilinear));
    if (!rotated || !rotatedMask)
        return nullptr;
    if (percent != 100) {
        platform::ScaleEffect scale;
        rotated = scale.BilinearScale(rotated, zoomed(rotated->width(), percent),
                                      zoomed(rotated->height(), percent));
        rotatedMask = greyOf(scale.BilinearScale(rotatedMask, zoomed(rotatedMask->width(), percent),
                                                 zoomed(rotatedMask->height(), percent)));
        if (!rotated || !rotatedMask)
            return nullptr;
    }
    rotated->setMask(rotatedMask);
    return rotated;
}

PicturePtr scaleThenRotateMasked(const PicturePtr& base, double percent, double angle) {
    const int width = zoomed(base->width(), percent), height = zoomed(base->height(), percent);
    platform::ScaleEffect scale;
    PicturePtr scaled = scale.BilinearScale(base, width, height);
    PicturePtr scaledMask = greyOf(scale.BilinearScale(base->existingMask(), width, height));
    if (!scaled || !scaledMask)
        return nullptr;
    if (angle != 0) {
        platform::RotateEffect rotate;
        scaled = rotate.Apply(scaled, angle, kRotateFill, platform::RotateEffect::bilinear);
        scaledMask = greyOf(rotate.Apply(scaledMask, angle, kRotateFill, platform::RotateEffect::bilinear));
        if (!scaled || !scaledMask)
            return nullptr;
    }
    scaled->setMask(scaledMask);
    return scaled;
}

// An opaque base drawn once through `toBox` (base coordinates to the result's) into `box`.
// Shrinking is done first by averaging, so that a turned picture below 100 % does not alias.
PicturePtr drawTurned(const PicturePtr& base, QTransform toBox, QSize box, double percent) {
    QImage source = base->image();
    if (percent < 100) {
        platform::ScaleEffect scale;
        const PicturePtr small =
            scale.BilinearScale(base, zoomed(base->width(), percent), zoomed(base->height(), percent));
        if (!small)
            return nullptr;
        toBox = QTransform::fromScale(double(base->width()) / small->width(),
                                      double(base->height()) / small->height()) *
                toBox;
        source = small->image();
    }
    int error = 0;
    return platform::transformWithCoverage(source, toBox, box, kRotateFill, error);
}

// Unturned and unzoomed, an opaque 32-bit base is its own working picture: the two share
// pixels (one buffer, not two) until one of them is changed.
bool unchanged(const Picture& base, double angle, double percent) {
    return percent == 100 && std::fmod(angle, 360.0) == 0 && !base.hasMask() &&
           base.image().format() == QImage::Format_ARGB32;
}

PicturePtr sharedWorking(const Picture& base) {
    PicturePtr working = base.copy();
    working->transparent = 0; // as a turned or zoomed picture starts
    return working;
}

QTransform centred(QSize base) {
    return QTransform::fromTranslate(-base.width() / 2.0, -base.height() / 2.0);
}

} // namespace

QSize rotateThenScaleSize(QSize base, double angle, double percent) {
    const QSize turned = platform::RotateEffect::rotatedSize(base, angle);
    return percent == 100 ? turned : QSize(zoomed(turned.width(), percent), zoomed(turned.height(), percent));
}

QSize scaleThenRotateSize(QSize base, double percent, double angle) {
    const QSize scaled(zoomed(base.width(), percent), zoomed(base.height(), percent));
    return angle == 0 ? scaled : platform::RotateEffect::rotatedSize(scaled, angle);
}

bool fitsEffects(QSize size) {
    return qint64(size.width()) * size.height() <= platform::maxEffectPixels();
}

PicturePtr rotateThenScale(const PicturePtr& base, double angle, double percent) {
    if (!base || !(percent > 0))
        return nullptr;
    if (unchanged(*base, angle, percent))
        return sharedWorking(*base);
    if (base->hasMask())
        return rotateThenScaleMasked(base, angle, percent);
    // Quarter turns move pixels exactly and stay opaque: no mask at all.
    if (quarterTurn(angle)) {
        platform::ScaleEffect scale;
        // Unturned: zoomed straight from the base, without a full-size copy of it between.
        if (std::fmod(angle, 360.0) == 0 && percent != 100)
            return scale.BilinearScale(base, zoomed(base->width(), percent), zoomed(base->height(), percent));
        platform::RotateEffect rotate;
        PicturePtr rotated = rotate.Apply(base, angle, kRotateFill, platform::RotateEffect::bilinear);
        if (rotated && percent != 100)
            rotated = scale.BilinearScale(rotated, zoomed(rotated->width(), percent),
                                          zoomed(rotated->height(), percent));
        return rotated;
    }
    // Turned, then stretched to the zoomed box: one drawing, no turned copy at 100 % between.
    const QSize turned = platform::RotateEffect::rotatedSize(base->image().size(), angle);
    const QSize box = rotateThenScaleSize(base->image().size(), angle, percent);
    const QTransform toBox =
        centred(base->image().size()) * QTransform().rotate(angle) *
        QTransform::fromScale(double(box.width()) / turned.width(), double(box.height()) / turned.height()) *
        QTransform::fromTranslate(box.width() / 2.0, box.height() / 2.0);
    return drawTurned(base, toBox, box, percent);
}

PicturePtr scaleThenRotate(const PicturePtr& base, double percent, double angle) {
    if (!base || !(percent > 0))
        return nullptr;
    if (unchanged(*base, angle, percent))
        return sharedWorking(*base);
    if (base->hasMask())
        return scaleThenRotateMasked(base, percent, angle);
    const int width = zoomed(base->width(), percent), height = zoomed(base->height(), percent);
    if (quarterTurn(angle)) {
        platform::ScaleEffect scale;
        PicturePtr scaled = scale.BilinearScale(base, width, height);
        if (scaled && angle != 0) {
            platform::RotateEffect rotate;
            scaled = rotate.Apply(scaled, angle, kRotateFill, platform::RotateEffect::bilinear);
        }
        return scaled;
    }
    const QSize box = scaleThenRotateSize(base->image().size(), percent, angle);
    const QTransform toBox =
        centred(base->image().size()) *
        QTransform::fromScale(double(width) / base->width(), double(height) / base->height()) *
        QTransform().rotate(angle) * QTransform::fromTranslate(box.width() / 2.0, box.height() / 2.0);
    return drawTurned(base, toBox, box, percent);
}

std::optional<QPoint> centredOffset(QSize canvas, QSize picture, double percent) {
    const double s = percent / 100.0;
    if (!(s > 0))
        return std::nullopt;
    return QPoint(platform::intOf((canvas.width() / 2.0 - picture.width() / 2.0) / s),
                  platform::intOf((canvas.height() / 2.0 - picture.height() / 2.0) / s));
}

int fitZoom(int canvasHeight, int baseHeight) {
    if (baseHeight < 1)
        return 100;
    const double z = std::min(200.0, double(canvasHeight) / baseHeight * 100.0);
    return std::max(1, platform::intOf(z));
}

} // namespace PictureTransforms

namespace PictureTransforms {

bool mostlyDark(const QImage& image) {
    const QImage argb = image.format() == QImage::Format_ARGB32 || image.format() == QImage::Format_RGB32
                            ? image
                            : platform::convertedImage(image, QImage::Format_ARGB32);
    platform::ChannelTables asTheyAre;
    for (auto& table : asTheyAre)
        for (int v = 0; v < 256; ++v)
            table[v] = std::uint8_t(v);
    return platform::mostlyDarkThrough(platform::histogramOf(argb), asTheyAre);
}

} // namespace PictureTransforms
