#pragma once

#include "platform/PictureData.h"

#include <QByteArray>
#include <QImage>

namespace platform {

// A picture made ready for the system clipboard off the window's thread: another program
// that pastes it asks for PNG, which Qt would otherwise encode on the window's thread at the
// moment of the paste (seconds for a large picture).
struct ClipboardPicture {
    QImage image; // kept only where Qt's clipboard serves the copy
    QByteArray png;
    explicit operator bool() const { return !png.isEmpty(); }
};

// Encodes `image` as PNG, quickly; empty when the job is cancelled or there is no room. On X11
// the image is let go here, on the worker: a composed picture of 81 megapixels takes a tenth of
// a second to free.
ClipboardPicture clipboardPictureOf(QImage image);

// Puts the picture on the clipboard, where this program and others find it as PNG. On X11 it
// is served from a thread of its own, never the window's. False when another program took the
// clipboard at that very moment.
bool putOnClipboard(const ClipboardPicture& picture);

// Starts keeping the clipboard's answer current, so that the first menu already has it.
void watchClipboard();
// Whether the clipboard holds a picture, as last known: never waits for the clipboard's owner.
bool clipboardOffersPicture();

// What a paste reads: this program's own copy, another program's clipboard to be asked on the
// worker (X11), or Qt's clipboard where there is no X server.
PictureData clipboardPictureData();

} // namespace platform
