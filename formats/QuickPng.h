#pragma once

#include <QByteArray>
#include <QImage>

namespace platform {

// A PNG of `image` made for speed rather than size: rows filtered with Up, deflated at zlib's
// lightest level in bands of rows on several cores, the bands joined as one zlib stream and
// framed by libpng. RGB when every pixel is opaque, RGBA otherwise. Empty when the image is
// null, there is no room, or the worker job that asked is cancelled.
QByteArray quickPng(const QImage& image);

} // namespace platform
