#pragma once

#include <QByteArray>
#include <QImage>

namespace platform {

// A picture made ready for the system clipboard off the window's thread: another program
// that pastes it asks for PNG, which Qt would otherwise encode on the window's thread at the
// moment of the paste (seconds for a large picture).
struct ClipboardPicture {
    QImage image;
    QByteArray png;
    explicit operator bool() const { return !image.isNull() && !png.isEmpty(); }
};

// Encodes `image` as PNG; empty when the job is cancelled or there is no room.
ClipboardPicture clipboardPictureOf(QImage image);

// Puts the picture on the clipboard, where this program finds it as an image and others as
// PNG among Qt's other image types.
void putOnClipboard(const ClipboardPicture& picture);

} // namespace platform
