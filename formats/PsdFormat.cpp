// Photoshop documents: the merged picture is read here, row by row into the picture's buffer
// (PsdMergedImage.h); Lab and multichannel documents, checked the same way, are drawn by
// ImageMagick (PictureDrawer.h).
#include "formats/Readers.h"

#include "formats/Magick.h"
#include "formats/PictureDrawer.h"
#include "formats/PictureLimit.h"
#include "formats/PsdMergedImage.h"
#include "pixels/PixelBuffers.h"
#include "platform/JobCancel.h"

#include <QIODevice>

namespace platform {

namespace {

constexpr int kHeader = 26;

// The big-endian number of `size` bytes (at most 8) at `at`; -1 when the file ends first.
qint64 numberAt(QIODevice& bytes, qint64 at, int size) {
    if (at < 0 || at > bytes.size() - size || !bytes.seek(at))
        return -1;
    const QByteArray field = bytes.read(size);
    if (field.size() != size)
        return -1;
    quint64 value = 0;
    for (const char c : field)
        value = value << 8 | uchar(c);
    return value > quint64(bytes.size()) ? bytes.size() + 1 : qint64(value);
}

// False when the bytes after the document's sections (colour mode data, image resources, layers
// and masks) could not hold its merged picture at its compression's largest ratio: damaged or
// cut short, as ImageMagick would find only once a buffer of the picture's size is made.
bool fileCanHoldPicture(QIODevice& bytes, qint64 width, qint64 height) {
    const qint64 version = numberAt(bytes, 4, 2), channels = numberAt(bytes, 12, 2),
                 depth = numberAt(bytes, 22, 2);
    // Beyond these ImageMagick reads no document either.
    if ((version != 1 && version != 2) || channels < 1 || channels > 56 ||
        (depth != 1 && depth != 8 && depth != 16 && depth != 32))
        return false;
    const bool large = version == 2; // PSB: longer lengths of layers and of compressed rows
    qint64 at = kHeader;
    for (const int field : {4, 4, large ? 8 : 4}) {
        const qint64 length = numberAt(bytes, at, field);
        if (length < 0 || length > bytes.size())
            return false;
        at += field + length;
    }
    const qint64 compression = numberAt(bytes, at, 2);
    if (compression < 0)
        return false;
    const qint64 data = bytes.size() - at - 2;
    const qint64 rows = channels * height;
    const qint64 stored = rows * ((width * depth + 7) / 8);
    switch (compression) {
    case 0: // raw
        return stored <= data;
    case 1: { // PackBits, after the length of every row: a run of 128 bytes in two
        const qint64 lengths = rows * (large ? 4 : 2);
        return lengths <= data && stored <= (data - lengths) * 64;
    }
    case 2: // deflate, with or without prediction
    case 3:
        return stored <= data * 1032;
    default:
        return true;
    }
}

} // namespace

PicturePtr readPsd(QIODevice& bytes) {
    // The header gives the merged picture's size, judged before any buffer of that size is made.
    const QByteArray head = bytes.seek(0) ? bytes.read(kHeader) : QByteArray();
    if (head.size() < kHeader)
        return nullptr;
    const auto u32 = [&](qsizetype i) {
        return qint64(uchar(head[i])) << 24 | uchar(head[i + 1]) << 16 | uchar(head[i + 2]) << 8 |
               uchar(head[i + 3]);
    };
    const qint64 height = u32(14), width = u32(18);
    if (!fitsPictureLimit(width, height) || !fileCanHoldPicture(bytes, width, height))
        return nullptr;
    const std::optional<PsdDocument> doc = walkPsd(bytes);
    if (!doc || doc->width != width || doc->height != height)
        return nullptr;
    const QSize size{int(width), int(height)};
    if (psdColoursReadHere(*doc)) {
        QImage out = recycledImage(size, QImage::Format_ARGB32);
        if (out.isNull() || !readPsdMergedImage(bytes, *doc, &out) || jobCancelled())
            return nullptr;
        return std::make_shared<Picture>(std::move(out));
    }
    // ImageMagick draws the layers where the merged data is damaged: it gets none such.
    if (!readPsdMergedImage(bytes, *doc, nullptr))
        return nullptr;
    // The drawer reads the file as it goes: no copy of it is held here.
    if (const QString drawer = pictureDrawer(); !drawer.isEmpty())
        return drawElsewhere(drawer, "PSD", bytes, size);
    Magick::Blob blob;
    return readIntoBlob(bytes, bytes.size(), 0, &blob) ? drawWithMagick(blob, "PSD", size) : nullptr;
}

} // namespace platform
