/*
 * Makes a threshold black-and-white copy of a picture and measures its ink's four insets with
 * GlobalModule's edge scans, taking the colour at (6, 6) as the background.
 */
#include "identify/AutoMargins.h"

#include "app/GlobalModule.h"
#include "pixels/Picture.h"

namespace AutoMargins {

QImage convertToBitmap(const QImage& source) {
    if (source.isNull())
        return {};
    return source.convertToFormat(QImage::Format_Mono, Qt::ThresholdDither | Qt::AvoidDither);
}

CharMargins measureMargins(const QImage& bitmap) {
    CharMargins m;
    const int w = bitmap.width(), h = bitmap.height();
    if (w < 7 || h < 7)
        return m;
    const auto copy = std::make_shared<platform::Picture>(bitmap);
    const QColor bg = copy->pixel(6, 6);
    m.top = GlobalModule::getCharTop(copy, bg);
    m.bottom = h - GlobalModule::getCharBottom(copy, bg);
    m.left = GlobalModule::getCharLeft(copy, bg);
    // With width 40 and getCharRight returning 30, the right margin is 8.
    m.right = w - 2 - GlobalModule::getCharRight(copy, bg);
    return m;
}

} // namespace AutoMargins
