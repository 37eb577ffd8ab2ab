#pragma once

#include "platform/ByteWindow.h"

#include <QSize>

namespace platform {

// A GIF cut short, or whose first image's data ends before its frame is filled, still decodes
// (the rest comes out black): it is whole when the LZW code size is one the format allows
// (2 to 8), the codes give every pixel of the frame, and an empty sub-block closes the data.
bool gifIsComplete(ByteWindow& bytes);

// Qt's GIF reader reports the first frame's size but decodes onto the whole logical screen
// (and a frame past its edge widens that): the size it will allocate.
QSize gifCanvas(ByteWindow& bytes);

} // namespace platform
