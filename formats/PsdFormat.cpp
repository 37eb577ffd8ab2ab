// Photoshop documents: ImageMagick draws the merged picture (PictureDrawer.h).
#include "formats/Readers.h"

#include "formats/Magick.h"
#include "formats/PictureDrawer.h"
#include "platform/PictureLimit.h"

#include <QIODevice>

namespace platform {

PicturePtr readPsd(QIODevice& bytes) {
    // The header gives the merged picture's size, judged before ImageMagick reads on: its
    // own refusal of a size past its limits would read as a broken file.
    constexpr int kHeader = 26;
    const QByteArray head = bytes.seek(0) ? bytes.read(kHeader) : QByteArray();
    if (head.size() < kHeader)
        return nullptr;
    const auto u32 = [&](qsizetype i) {
        return qint64(uchar(head[i])) << 24 | uchar(head[i + 1]) << 16 | uchar(head[i + 2]) << 8 |
               uchar(head[i + 3]);
    };
    const qint64 height = u32(14), width = u32(18);
    if (!fitsPictureLimit(width, height))
        return nullptr;
    const QSize size{int(width), int(height)};
    // The drawer reads the file as it goes: no copy of it is held here.
    if (const QString drawer = pictureDrawer(); !drawer.isEmpty())
        return drawElsewhere(drawer, "PSD", bytes, size);
    Magick::Blob blob;
    return readIntoBlob(bytes, bytes.size(), 0, &blob) ? drawWithMagick(blob, "PSD", size) : nullptr;
}

} // namespace platform
