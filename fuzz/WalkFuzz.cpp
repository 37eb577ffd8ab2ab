// The walks that check a picture file before its decoder sees it, alone: each is plain code
// over untrusted bytes (GS_FUZZ_WALK names which).
#include "platform/ByteWindow.h"
#include "platform/GifWalk.h"
#include "platform/PngWalk.h"

#include <QBuffer>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    QBuffer buffer;
    buffer.setData(reinterpret_cast<const char*>(data), qsizetype(size));
    buffer.open(QIODevice::ReadOnly);
    platform::ByteWindow bytes(buffer);
#if GS_FUZZ_WALK_PNG
    (void)platform::pngChunksFit(bytes);
#else
    (void)platform::gifIsComplete(bytes);
    (void)platform::gifCanvas(bytes);
#endif
    return 0;
}
