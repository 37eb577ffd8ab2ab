#pragma once

#include <QByteArray>
#include <QSize>

// ImageMagick reads a PICT's drawing from start to end without a look at a cancel and without
// a word when the drawing is cut short: the opcodes are walked first, bounds-checked (the
// data is untrusted), to judge the drawing and the work ImageMagick would take with it.
namespace platform {

// A PICT file starts with 512 bytes that belong to the Mac file system, not to the picture.
constexpr int kPictFileHeader = 512;

// A PICT's own header at `at`: size word, frame, then the version opcode of version 1 or 2.
// It is the only mark the format has; the frame itself is judged when decoding, so that a
// picture with an absurd frame is reported rather than taken for a foreign file.
bool hasPictHeader(const QByteArray& data, qsizetype at);

// The frame of a PICT that carries its file header.
QSize pictFrameSize(const QByteArray& data);

struct PictDrawing {
    // The opcodes reach the end of the picture within the data, having drawn pixels (the only
    // drawing ImageMagick shows) on the way, and ImageMagick would read each of them as the
    // walk does, onto a canvas the size of the frame.
    bool whole = false;
    // The pixels of every pixel map, bit map, pattern and JPEG drawn, each of which ImageMagick
    // makes as an image of its own and lays on the canvas.
    qint64 drawnPixels = 0;
};

// Walks the opcodes of `data`, which carries the file header and whose picture header has been
// recognised, drawn on `frame`.
PictDrawing walkPict(const QByteArray& data, QSize frame);

} // namespace platform
