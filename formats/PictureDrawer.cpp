/*
 * Decodes PICT, PSD and TIFF pictures in a separate helper process when one sits beside the
 * executable, and otherwise in this process. drawWithMagick asks pictureDrawer for the helper and
 * hands the bytes to drawElsewhere. drawElsewhere passes format, width, height and byte count as
 * arguments and takes ARGB32 rows back into a recycled image. servePicture is the helper's side:
 * it checks those four arguments, reads the bytes from standard input, decodes them, and writes
 * pixels only when they come out at the requested size.
 */
#include "formats/PictureDrawer.h"

#include "formats/Magick.h"
#include "formats/PdfPageProcess.h"
#include "formats/PictWalk.h"
#include "formats/Readers.h"
#include "pixels/PixelBuffers.h"
#include "platform/Desktop.h"
#include "platform/JobCancel.h"

#include <QBuffer>
#include <QDir>
#include <QFileInfo>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace platform {

QString pictureDrawer() {
    // When this thread decodes the program's own pictures, no helper is used and the decode stays
    // in this process.
    if (decodingOwnPicture())
        return {};
    const QString drawer = QFileInfo(executableFile()).dir().filePath(QStringLiteral("glyphscout-picture"));
    return QFileInfo(drawer).isExecutable() ? drawer : QString();
}

PicturePtr drawElsewhere(const QString& drawer, const char* format, QIODevice& bytes, QSize size) {
    QImage out = recycledImage(size, QImage::Format_ARGB32);
    const QStringList arguments = {QString::fromLatin1(format), QString::number(size.width()),
                                   QString::number(size.height()), QString::number(bytes.size())};
    if (out.isNull() || !drawInHelper(drawer, arguments, out, &bytes) || jobCancelled())
        return nullptr;
    return std::make_shared<Picture>(std::move(out));
}

PicturePtr drawWithMagick(const Magick::Blob& blob, const char* format, QSize size) {
    const QString drawer = pictureDrawer();
    if (!drawer.isEmpty()) {
        QBuffer bytes; // the blob, without a copy
        bytes.setData(viewOf(blob));
        return bytes.open(QIODevice::ReadOnly) ? drawElsewhere(drawer, format, bytes, size) : nullptr;
    }
    QImage out = readWithMagick(blob, format, size);
    if (out.isNull() || jobCancelled())
        return nullptr;
    return std::make_shared<Picture>(std::move(out));
}

int servePicture(int argc, char** argv) {
    long long width = 0, height = 0, bytes = 0;
    // Exit code 2 means bad arguments and 1 a failed read or decode; a zero or negative count is
    // refused before anything is allocated.
    if (argc != 5 || !readWholeNumber(argv[2], width) || !readWholeNumber(argv[3], height) ||
        !readWholeNumber(argv[4], bytes) || width <= 0 || height <= 0 || bytes <= 0)
        return 2;
    const QByteArray format(argv[1]);
    if (format != "PICT" && format != "PSD" && format != "TIFF")
        return 2;
    char* data = static_cast<char*>(std::malloc(size_t(bytes)));
    if (!data || !readWhole(STDIN_FILENO, data, bytes)) {
        std::free(data);
        return 1;
    }
    Magick::Blob blob;
    // With the malloc allocator the blob takes over the buffer and frees it itself, so only the
    // early failure path above calls free.
    blob.updateNoCopy(data, size_t(bytes), Magick::Blob::MallocAllocator);
    const QByteArray view = viewOf(blob);
    const QSize size{int(width), int(height)};
    QImage out;
    if (format == "TIFF") {
        QBuffer buffer;
        buffer.setData(view);
        buffer.open(QIODevice::ReadOnly);
        const PicturePtr picture = readTiffHere(buffer);
        if (picture)
            out = picture->image();
    } else if (format == "PSD" || (hasPictHeader(view, kPictFileHeader) && size == pictFrameSize(view) &&
                                   walkPict(view, size).whole)) {
        // A PICT is judged again here, as the program judged it: the drawer draws nothing it would refuse.
        out = readWithMagick(blob, format.constData(), size);
    }
    // A failed decode leaves a null image whose size cannot match the positive `size`, so the
    // helper writes nothing and exits 1.
    if (out.size() != size)
        return 1;
    // Larger pipe buffers: fewer wake-ups for the reader of a hundred million pixels.
    ::fcntl(STDOUT_FILENO, F_SETPIPE_SZ, 1 << 20);
    return writeWhole(STDOUT_FILENO, out.constBits(), out.sizeInBytes()) ? 0 : 1;
}

} // namespace platform
