#include "image/PictureTransforms.h"

#include "platform/ImageFilter.h"
#include "platform/System.h"

#include <QPainter>
#include <algorithm>

using platform::Picture;
using platform::PicturePtr;

namespace PictureTransforms {

PicturePtr flattenOnWhite(const Picture& pic) {
    if (pic.width() < 1 || pic.height() < 1)
        return nullptr;
    PicturePtr flat = Picture::create(pic.width(), pic.height());
    if (flat->image().isNull())
        return nullptr;
    QPainter p(&flat->image());
    p.drawImage(0, 0, pic.composed());
    return flat;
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

PicturePtr rotateThenScale(const PicturePtr& base, double angle, double percent) {
    if (!base)
        return nullptr;
    platform::RotateEffect rotate;
    PicturePtr rotated = rotate.Apply(base, angle, kRotateFill, platform::RotateEffect::bilinear);
    PicturePtr rotatedMask =
        rotate.Apply(base->mask(true), angle, kRotateFill, platform::RotateEffect::bilinear);
    if (!rotated || !rotatedMask)
        return nullptr;
    if (percent != 100) {
        if (!(percent > 0))
            return nullptr;
        platform::ScaleEffect scale;
        rotated = scale.BilinearScale(rotated, zoomed(rotated->width(), percent),
                                      zoomed(rotated->height(), percent));
        rotatedMask = scale.BilinearScale(rotatedMask, zoomed(rotatedMask->width(), percent),
                                          zoomed(rotatedMask->height(), percent));
        if (!rotated || !rotatedMask)
            return nullptr;
    }
    rotated->setMask(rotatedMask);
    return rotated;
}

PicturePtr scaleThenRotate(const PicturePtr& base, double percent, double angle) {
    if (!base || !(percent > 0))
        return nullptr;
    const int width = zoomed(base->width(), percent), height = zoomed(base->height(), percent);
    platform::ScaleEffect scale;
    PicturePtr scaled = scale.BilinearScale(base, width, height);
    PicturePtr scaledMask = scale.BilinearScale(base->mask(true), width, height);
    if (!scaled || !scaledMask)
        return nullptr;
    if (angle != 0) {
        platform::RotateEffect rotate;
        scaled = rotate.Apply(scaled, angle, kRotateFill, platform::RotateEffect::bilinear);
        scaledMask = rotate.Apply(scaledMask, angle, kRotateFill, platform::RotateEffect::bilinear);
        if (!scaled || !scaledMask)
            return nullptr;
    }
    scaled->setMask(scaledMask);
    return scaled;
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
                            : image.convertToFormat(QImage::Format_ARGB32);
    qint64 dark = 0, light = 0;
    for (int y = 0; y < argb.height(); ++y) {
        const auto* line = reinterpret_cast<const QRgb*>(argb.constScanLine(y));
        for (int x = 1; x < argb.width(); ++x)
            ++(qRed(line[x]) < 120 ? dark : light);
    }
    return light < dark;
}

} // namespace PictureTransforms
