#pragma once

#include <QImage>
#include <QRect>

class QPainter;

namespace platform {

// Paints a see-through window's picture over its whole area: what the picture leaves clear stays
// clear. A window without its picture is painted white.
void paintShapedPicture(QPainter& painter, QRect area, const QImage& picture);

} // namespace platform
