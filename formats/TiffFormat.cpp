// TIFF through Qt's reader (libtiff underneath), and any other format Qt reads for a paste. A
// TIFF whose strips or tiles are large is read by Qt's reader in the picture drawer.
#include "formats/Readers.h"

#include "formats/PictureDrawer.h"
#include "formats/PictureLimit.h"
#include "platform/JobCancel.h"

#include <QImageReader>
#include <mutex>
#include <tiffio.h>

namespace platform {

namespace {

// A strip or tile libtiff decodes whole, in this process, without a look at a cancel: a few
// hundredths of a second of work.
constexpr qint64 kMaxPieceHere = qint64(16) << 20;

void raiseAllocationLimit() {
    static std::once_flag once;
    std::call_once(once, [] {
        // Room for the largest accepted picture at 16 bits a channel; our own pixel limit,
        // checked before decoding, is the real bound.
        QImageReader::setAllocationLimit(int(kMaxPicturePixels * 8 / (1024 * 1024)) + 1);
    });
}

// The reader's picture, its size judged before any pixel is allocated.
PicturePtr readWithinLimit(QImageReader& reader) {
    raiseAllocationLimit();
    const QSize size = reader.size();
    if (!size.isValid() || !fitsPictureLimit(size.width(), size.height()))
        return nullptr;
    QImage image;
    // A cancelled decode stops at its next read; what it made so far goes nowhere.
    if (!reader.read(&image) || image.isNull() || !fitsPictureLimit(image.width(), image.height()) ||
        jobCancelled())
        return nullptr;
    // Handed over, so that RGB32 becomes ARGB32 in its own buffer.
    QImage argb = toArgb32(std::move(image));
    if (argb.isNull())
        return nullptr;
    return std::make_shared<Picture>(std::move(argb));
}

// libtiff's read of the judged bytes, for a look at the first picture's layout.
tmsize_t readTiffBytes(thandle_t device, void* data, tmsize_t size) {
    return std::max<qint64>(0, static_cast<QIODevice*>(device)->read(static_cast<char*>(data), size));
}
tmsize_t writeNothing(thandle_t, void*, tmsize_t) {
    return 0;
}
toff_t seekTiffBytes(thandle_t device, toff_t offset, int whence) {
    auto* bytes = static_cast<QIODevice*>(device);
    const qint64 to = whence == SEEK_SET   ? qint64(offset)
                      : whence == SEEK_CUR ? bytes->pos() + qint64(offset)
                                           : bytes->size() + qint64(offset);
    return bytes->seek(to) ? toff_t(to) : toff_t(-1);
}
int closeNothing(thandle_t) {
    return 0;
}
toff_t sizeOfTiffBytes(thandle_t device) {
    return toff_t(static_cast<QIODevice*>(device)->size());
}
int mapNothing(thandle_t, void**, toff_t*) {
    return 0;
}
void unmapNothing(thandle_t, void*, toff_t) {}
int quietly(TIFF*, void*, const char*, const char*, va_list) {
    return 1;
}

// True when libtiff would decode a compressed strip or tile of the first picture larger than
// kMaxPieceHere at once: it looks at no cancel while it does, and in this process that could
// hold a core for seconds after a Cancel.
bool hasLargePieces(QIODevice& bytes) {
    TIFFOpenOptions* options = TIFFOpenOptionsAlloc();
    TIFFOpenOptionsSetErrorHandlerExtR(options, quietly, nullptr);
    TIFFOpenOptionsSetWarningHandlerExtR(options, quietly, nullptr);
    TIFF* tiff = TIFFClientOpenExt("tiff", "rm", &bytes, readTiffBytes, writeNothing, seekTiffBytes,
                                   closeNothing, sizeOfTiffBytes, mapNothing, unmapNothing, options);
    TIFFOpenOptionsFree(options);
    if (!tiff) {
        bytes.seek(0);
        return false;
    }
    uint16_t compression = COMPRESSION_NONE;
    TIFFGetFieldDefaulted(tiff, TIFFTAG_COMPRESSION, &compression);
    const uint64_t piece = TIFFIsTiled(tiff) ? TIFFTileSize64(tiff) : TIFFStripSize64(tiff);
    TIFFClose(tiff);
    bytes.seek(0);
    return compression != COMPRESSION_NONE && piece > uint64_t(kMaxPieceHere);
}

} // namespace

PicturePtr readTiffHere(QIODevice& bytes) {
    QImageReader reader(&bytes, "tiff");
    reader.setDecideFormatFromContent(false);
    reader.setAutoDetectImageFormat(false); // only the named decoder
    reader.setAutoTransform(true);          // scans stored on their side come up the right way
    return readWithinLimit(reader);
}

PicturePtr readTiff(QIODevice& bytes) {
    const QString drawer = pictureDrawer();
    if (drawer.isEmpty() || !hasLargePieces(bytes))
        return readTiffHere(bytes);
    // The picture's size as Qt's reader will give it, turned as the file says.
    QImageReader reader(&bytes, "tiff");
    reader.setDecideFormatFromContent(false);
    reader.setAutoDetectImageFormat(false);
    QSize size = reader.size();
    if (reader.transformation() & QImageIOHandler::TransformationRotate90)
        size.transpose();
    if (!size.isValid() || !fitsPictureLimit(size.width(), size.height()))
        return nullptr;
    return drawElsewhere(drawer, "TIFF", bytes, size);
}

PicturePtr readWithQt(QIODevice& bytes) {
    QImageReader reader(&bytes);
    return readWithinLimit(reader);
}

} // namespace platform
