#pragma once

#include "pixels/Picture.h"

#include <QImage>
#include <QRect>

class QPainter;
class QWidget;

namespace platform {

// Paints a see-through window's picture over its whole area: what the picture leaves clear stays
// clear. A window without its picture is painted white.
void paintShapedPicture(QPainter& painter, QRect area, const QImage& picture);

// Gives the window the outline of `mask` (white is outside) and a see-through background, and
// returns the picture to paint. Without a picture the window stays plain and the result is null.
QImage shapeWindow(QWidget& window, const PicturePtr& picture, const PicturePtr& mask);

} // namespace platform
