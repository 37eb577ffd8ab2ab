// Any other format Qt reads, for what a paste may hold (a BMP, say), under the limits of a file.
#include "formats/Readers.h"

#include "formats/PictureLimit.h"
#include "platform/JobCancel.h"

#include <QImageReader>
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

PicturePtr readWithQt(QIODevice& bytes) {
    QImageReader reader(&bytes);
    return readWithinLimit(reader);
}

} // namespace platform
