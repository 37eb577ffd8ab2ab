// PICT: the opcodes are walked first, then ImageMagick draws the picture (PictureDrawer.h).
#include "formats/Readers.h"

#include "formats/Magick.h"
#include "formats/PictWalk.h"
#include "formats/PictureDrawer.h"
#include "platform/PictureLimit.h"

#include <QIODevice>

namespace platform {

namespace {

// ImageMagick makes an image of every pixel map, bit map, pattern and JPEG a PICT draws and
// lays each on the canvas. A drawing in a few bands, or with a few layers over one another,
// stays within this many times its frame; a 4 MB file can draw the frame two thousand times.
constexpr qint64 kMaxDrawnFrames = 16;
// Small frames may draw more often: ImageMagick's own work stays small.
constexpr qint64 kMinDrawnPixels = qint64(4) << 20;

} // namespace

bool isPict(const QByteArray& data) {
    return hasPictHeader(data, kPictFileHeader) || hasPictHeader(data, 0);
}

PicturePtr readPict(QIODevice& bytes) {
    const qint64 size = bytes.size();
    const QByteArray head = bytes.seek(0) ? bytes.read(kPictFileHeader + 14) : QByteArray();
    // Data without the file header, as a pasted picture is stored, gets an empty one.
    const qint64 lead = hasPictHeader(head, kPictFileHeader) ? 0
                        : hasPictHeader(head, 0)             ? kPictFileHeader
                                                             : -1;
    if (lead < 0)
        return nullptr;
    // The frame in the header is the picture's size: ImageMagick's ping would draw the pixel
    // maps as a full read does, so the header alone is judged.
    const QSize frame = pictFrameSize(QByteArray(int(lead), '\0') + head);
    Magick::Blob blob;
    if (!fitsPictureLimit(frame.width(), frame.height()) || !readIntoBlob(bytes, size, lead, &blob))
        return nullptr;
    const PictDrawing drawing = walkPict(viewOf(blob), frame);
    if (!drawing.whole)
        return nullptr;
    const qint64 area = qint64(frame.width()) * frame.height();
    if (drawing.drawnPixels > std::max(kMaxDrawnFrames * area, kMinDrawnPixels)) {
        noteRefusedForSize(); // far more work than its picture
        return nullptr;
    }
    return drawWithMagick(blob, "PICT", frame);
}

} // namespace platform
