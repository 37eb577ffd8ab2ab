/*
 * Gives a widget a see-through background and, optionally, an outline cut from a mask picture,
 * then paints the picture into it. shapeWindow sets the window up and returns the image that
 * paintShapedPicture later draws over the window's area.
 */
#include "platform/ShapedWindow.h"

#include <QBitmap>
#include <QPainter>
#include <QWidget>

namespace platform {

void paintShapedPicture(QPainter& painter, QRect area, const QImage& picture) {
    if (picture.isNull()) {
        painter.fillRect(area, Qt::white);
        return;
    }
    // Source mode overwrites the area with transparency, so nothing from an earlier paint shows
    // through; SourceOver is then restored so the picture blends by its own alpha.
    painter.setCompositionMode(QPainter::CompositionMode_Source);
    painter.fillRect(area, Qt::transparent);
    painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.drawImage(area, picture);
}

QImage shapeWindow(QWidget& window, const PicturePtr& picture, const PicturePtr& mask) {
    if (!picture)
        return {};
    window.setAttribute(Qt::WA_TranslucentBackground);
    if (mask) {
        QImage grey = mask->image().convertToFormat(QImage::Format_Grayscale8);
        // The mask is stretched to the window's current size, ignoring aspect, so the window
        // should already have its final size when this runs.
        if (grey.size() != window.size())
            grey = grey.scaled(window.size(), Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
        // A threshold, not a dither: the edge must stay a clean line.
        window.setMask(QBitmap::fromImage(grey.convertToFormat(QImage::Format_Mono, Qt::ThresholdDither),
                                          Qt::ThresholdDither));
    }
    return picture->composed();
}

} // namespace platform
