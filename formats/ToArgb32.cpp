// Qt's readers' pictures made ARGB32, a band of rows at a time so that a cancel stops it.
#include "formats/Readers.h"

#include "pixels/PixelBuffers.h"
#include "pixels/PixelMoves.h"
#include "platform/JobCancel.h"

#include <QColorSpace>
#include <algorithm>
#include <cstring>

namespace platform {

QImage toArgb32(QImage image) {
    switch (image.format()) {
    case QImage::Format_RGB32:
    case QImage::Format_ARGB32:
    case QImage::Format_ARGB32_Premultiplied:
    case QImage::Format_RGBX8888:
    case QImage::Format_RGBA8888:
    case QImage::Format_RGBA8888_Premultiplied:
        return convertedImage(std::move(image), QImage::Format_ARGB32);
    case QImage::Format_RGBX64:
    case QImage::Format_RGBA64_Premultiplied:
        // Qt narrows its own buffer in place, which a pooled one cannot be.
        return std::move(image).convertToFormat(QImage::Format_ARGB32);
    default:
        break;
    }
    // Any other format Qt converts into a new buffer, which for 100 megapixels of 16-bit RGBA
    // takes seconds: a band of rows at a time, so that a cancel stops it there.
    QImage out = recycledImage(image.size(), QImage::Format_ARGB32);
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

} // namespace platform
