#include "platform/PngWalk.h"

namespace platform {

bool pngChunksFit(ByteWindow& bytes) {
    constexpr qint64 kSignature = 8, kLengthTypeAndCrc = 12, kMaxLength = 0x7FFFFFFF;
    for (qint64 pos = kSignature; pos < bytes.size();) {
        const qint64 length = bytes.longWord(pos);
        const int type = bytes.at(pos + 4); // its case bit says ancillary or critical
        if (length < 0 || type < 0 || length > kMaxLength || length > bytes.size() - pos - kLengthTypeAndCrc)
            return false;
        if ((type & 0x20) && length > kMaxPngAncillaryChunk)
            return false;
        if (bytes.longWord(pos + 4) == 0x49454E44) // "IEND": what follows is no concern of the picture
            return true;
        pos += kLengthTypeAndCrc + length;
    }
    return true;
}

} // namespace platform
