#include "formats/PictureDrawer.h"

#include "formats/Magick.h"
#include "formats/PictWalk.h"
#include "platform/Desktop.h"
#include "platform/JobCancel.h"
#include "platform/PdfPageProcess.h"

#include <QDir>
#include <QFileInfo>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace platform {

namespace {

QString pictureDrawer() {
    const QString drawer = QFileInfo(executableFile()).dir().filePath(QStringLiteral("glyphscout-picture"));
    return QFileInfo(drawer).isExecutable() ? drawer : QString();
}

bool readAll(int fd, char* data, qint64 size) {
    while (size > 0) {
        const ssize_t n = ::read(fd, data, size_t(std::min<qint64>(size, qint64(1) << 20)));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        data += n;
        size -= n;
    }
    return true;
}

} // namespace

PicturePtr drawWithMagick(const Magick::Blob& blob, const char* format, QSize size) {
    const QString drawer = decodingOwnPicture() ? QString() : pictureDrawer();
    QImage out;
    if (drawer.isEmpty()) {
        out = readWithMagick(blob, format, size);
    } else {
        out = QImage(size, QImage::Format_ARGB32);
        const QStringList arguments = {QString::fromLatin1(format), QString::number(size.width()),
                                       QString::number(size.height()), QString::number(blob.length())};
        if (!out.isNull() && !drawInHelper(drawer, arguments, out, viewOf(blob)))
            out = QImage();
    }
    if (out.isNull() || jobCancelled())
        return nullptr;
    return std::make_shared<Picture>(std::move(out));
}

int servePicture(int argc, char** argv) {
    long long width = 0, height = 0, bytes = 0;
    if (argc != 5 || !readWholeNumber(argv[2], width) || !readWholeNumber(argv[3], height) ||
        !readWholeNumber(argv[4], bytes) || width <= 0 || height <= 0 || bytes <= 0)
        return 2;
    const QByteArray format(argv[1]);
    if (format != "PICT" && format != "PSD")
        return 2;
    char* data = static_cast<char*>(std::malloc(size_t(bytes)));
    if (!data || !readAll(STDIN_FILENO, data, bytes)) {
        std::free(data);
        return 1;
    }
    Magick::Blob blob;
    blob.updateNoCopy(data, size_t(bytes), Magick::Blob::MallocAllocator);
    const QSize size{int(width), int(height)};
    // Judged again here, as the program judged it: the drawer draws nothing it would refuse.
    const QByteArray view = viewOf(blob);
    if (format == "PICT" &&
        (!hasPictHeader(view, kPictFileHeader) || size != pictFrameSize(view) || !walkPict(view, size).whole))
        return 1;
    const QImage out = readWithMagick(blob, format.constData(), size);
    if (out.isNull())
        return 1;
    // Larger pipe buffers: fewer wake-ups for the reader of a hundred million pixels.
    ::fcntl(STDOUT_FILENO, F_SETPIPE_SZ, 1 << 20);
    return writeWhole(STDOUT_FILENO, out.constBits(), out.sizeInBytes()) ? 0 : 1;
}

} // namespace platform
