#pragma once

#include "platform/ByteWindow.h"

namespace platform {

// Past this an ancillary chunk (text, a colour profile, Exif) is no honest file's: libpng
// would allocate whatever the length field says before reading a byte of it.
constexpr qint64 kMaxPngAncillaryChunk = qint64(16) << 20;

// Walks a PNG's chunks by their length fields, from after the signature to the end chunk.
// False when a chunk claims more bytes than the file holds, or an ancillary one more than
// kMaxPngAncillaryChunk: the file is damaged and no decoder should see it.
bool pngChunksFit(ByteWindow& bytes);

} // namespace platform
