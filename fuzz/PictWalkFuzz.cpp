// The walk of a PICT's opcodes that judges it before ImageMagick draws it, alone: plain code
// over untrusted bytes, with or without the 512-byte file header.
#include "formats/PictWalk.h"

#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    if (platform::hasPictHeader(bytes, 0))
        bytes.prepend(QByteArray(platform::kPictFileHeader, '\0'));
    if (!platform::hasPictHeader(bytes, platform::kPictFileHeader))
        return 0;
    (void)platform::walkPict(bytes, platform::pictFrameSize(bytes));
    return 0;
}
