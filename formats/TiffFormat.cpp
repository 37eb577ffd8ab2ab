// TIFF through Qt's reader (libtiff underneath), and any other format Qt reads for a paste.
#include "formats/Readers.h"

#include "platform/JobCancel.h"
#include "platform/PictureLimit.h"

#include <QColorSpace>
#include <QImageReader>
#include <cstring>
#include <mutex>

namespace platform {

namespace {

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

} // namespace

QImage toArgb32(QImage image) {
    switch (image.format()) {
    case QImage::Format_RGB32:
    case QImage::Format_ARGB32:
    case QImage::Format_ARGB32_Premultiplied:
    case QImage::Format_RGBX8888:
    case QImage::Format_RGBA8888:
    case QImage::Format_RGBA8888_Premultiplied:
    case QImage::Format_RGBX64:
    case QImage::Format_RGBA64_Premultiplied:
        return std::move(image).convertToFormat(QImage::Format_ARGB32);
    default:
        break;
    }
    // Any other format Qt converts into a new buffer, which for 100 megapixels of 16-bit RGBA
    // takes seconds: a band of rows at a time, so that a cancel stops it there.
    QImage out(image.size(), QImage::Format_ARGB32);
    if (out.isNull())
        return out;
    out.setColorSpace(image.colorSpace());
    out.setDotsPerMeterX(image.dotsPerMeterX());
    out.setDotsPerMeterY(image.dotsPerMeterY());
    constexpr int kBandRows = 64;
    const size_t rowBytes = size_t(out.width()) * 4;
    for (int y = 0; y < image.height(); y += kBandRows) {
        if (jobCancelled())
            return QImage();
        const int rows = std::min(kBandRows, image.height() - y);
        QImage band(image.constScanLine(y), image.width(), rows, image.bytesPerLine(), image.format());
        band.setColorTable(image.colorTable());
        const QImage converted = band.convertToFormat(QImage::Format_ARGB32);
        for (int row = 0; row < rows; ++row)
            std::memcpy(out.scanLine(y + row), converted.constScanLine(row), rowBytes);
    }
    return out;
}

PicturePtr readTiff(QIODevice& bytes) {
    QImageReader reader(&bytes, "tiff");
    reader.setDecideFormatFromContent(false);
    reader.setAutoDetectImageFormat(false); // only the named decoder
    reader.setAutoTransform(true);          // scans stored on their side come up the right way
    return readWithinLimit(reader);
}

PicturePtr readWithQt(QIODevice& bytes) {
    QImageReader reader(&bytes);
    return readWithinLimit(reader);
}

} // namespace platform
