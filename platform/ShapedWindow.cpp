#include "platform/ShapedWindow.h"

#include <QPainter>

namespace platform {

void paintShapedPicture(QPainter& painter, QRect area, const QImage& picture) {
    if (picture.isNull()) {
        painter.fillRect(area, Qt::white);
        return;
    }
    painter.setCompositionMode(QPainter::CompositionMode_Source);
    painter.fillRect(area, Qt::transparent);
    painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.drawImage(area, picture);
}

} // namespace platform
