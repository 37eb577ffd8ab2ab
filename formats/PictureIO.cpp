// The one place that judges a picture file: its kind by its content, its size against what a
// picture of that kind within the pixel limit can take, and then the reader of its format.
#include "formats/PictureIO.h"

#include "formats/JudgedBytes.h"
#include "formats/Magick.h"
#include "formats/Readers.h"
#include "platform/RegularFile.h"

#include <QBuffer>
#include <QFile>
#include <QFileInfo>

namespace platform {

namespace {

// "%PDF" may follow some junk; readers look this far for it.
constexpr int kHeadBytes = 1024;

bool hasPictName(const QString& path) {
    const QString suffix = QFileInfo(path).suffix().toLower();
    return suffix == "pict" || suffix == "pct" || suffix == "pic";
}

// The kind by the first bytes of a file; a PICT, which has no signature, also by its name.
PictureKind kindOf(const QByteArray& head, const QString& path) {
    if (head.isEmpty())
        return PictureKind::Unknown;
    const PictureKind kind = kindFromSignature(head);
    if (kind != PictureKind::Unknown)
        return kind;
    if (hasPictName(path) && isPict(head))
        return PictureKind::PICT;
    return PictureKind::Unknown;
}

// The reader of the kind, over the bytes as judged.
PicturePtr readAs(PictureKind kind, JudgedBytes& bytes) {
    switch (kind) {
    case PictureKind::JPEG:
        return readJpeg(bytes);
    case PictureKind::PNG:
        return readPng(bytes);
    case PictureKind::GIF:
        return readGif(bytes);
    case PictureKind::TIFF:
        return readTiff(bytes);
    case PictureKind::PICT:
        return readPict(bytes);
    case PictureKind::PSD:
        return readPsd(bytes);
    case PictureKind::PDF:
        return readPdf({}, &bytes);
    case PictureKind::Unknown:
        break;
    }
    return nullptr;
}

} // namespace

PictureKind kindFromSignature(const QByteArray& head) {
    if (head.startsWith("\xFF\xD8\xFF"))
        return PictureKind::JPEG;
    if (head.startsWith("\x89PNG\r\n\x1A\n"))
        return PictureKind::PNG;
    if (head.startsWith("GIF87a") || head.startsWith("GIF89a"))
        return PictureKind::GIF;
    if (head.startsWith(QByteArray("II*\0", 4)) || head.startsWith(QByteArray("MM\0*", 4)) ||
        head.startsWith(QByteArray("II+\0", 4)) || head.startsWith(QByteArray("MM\0+", 4)))
        return PictureKind::TIFF;
    if (head.startsWith("8BPS"))
        return PictureKind::PSD;
    if (head.left(kHeadBytes).contains("%PDF"))
        return PictureKind::PDF;
    return PictureKind::Unknown;
}

qint64 maxFileBytes(PictureKind kind) {
    // Bytes a pixel takes at the deepest the kind stores it, uncompressed; a quarter more
    // covers what a file holds besides its pixels (tags, colour profiles, a thumbnail).
    qint64 bytesPerPixel = 0;
    switch (kind) {
    case PictureKind::JPEG:
        bytesPerPixel = 8; // CMYK at 8 bits, twice over: coded noise at top quality outgrows its pixels
        break;
    case PictureKind::PNG:
        bytesPerPixel = 8; // RGBA at 16 bits
        break;
    case PictureKind::GIF:
        bytesPerPixel = 2; // one byte a pixel, in LZW codes of up to 12 bits
        break;
    case PictureKind::TIFF:
    case PictureKind::PSD:
        bytesPerPixel = 10; // CMYK and alpha at 16 bits
        break;
    case PictureKind::PICT:
        bytesPerPixel = 4; // 32-bit direct pixels are the deepest it has
        break;
    case PictureKind::PDF:
        return kMaxPdfFileBytes;
    case PictureKind::Unknown:
        return 0;
    }
    return maxPicturePixels() * bytesPerPixel / 4 * 5;
}

PictureKind pictureKindOf(const QString& path) {
    QFile file;
    if (!openRegularFile(file, path))
        return PictureKind::Unknown;
    return kindOf(file.read(kHeadBytes), path);
}

bool isPictureFile(const QString& path) {
    return pictureKindOf(path) != PictureKind::Unknown;
}

PicturePtr openPicture(const QString& path) {
    QFile file;
    if (!openRegularFile(file, path))
        return nullptr;
    // Judged by its head and its size before anything more is read.
    const PictureKind kind = kindOf(file.read(kHeadBytes), path);
    const qint64 size = file.size();
    if (kind == PictureKind::Unknown)
        return nullptr;
    if (size > maxFileBytes(kind)) {
        noteRefusedForSize();
        return nullptr;
    }
    if (kind == PictureKind::PDF) {
        file.close();
        return readPdf(path, nullptr); // poppler opens the file itself
    }
    return decodePictureFile(file, kind, size);
}

PicturePtr openOwnPicture(const QString& path) {
    setDecodingOwnPicture(true);
    PicturePtr picture = openPicture(path);
    setDecodingOwnPicture(false);
    return picture;
}

void holdUsersDecodeTurnForTesting(const std::function<void()>& whileHeld) {
    holdMagickTurn(whileHeld);
}

bool usersDecodeTurnAwaitedForTesting() {
    return decodesWaitingForTheirTurn() > 0;
}

PicturePtr decodePictureFile(QIODevice& file, PictureKind kind, qint64 size) {
    // Read as judged: no further than `size`, and not at all past a cancel.
    JudgedBytes bytes(file, size);
    return readAs(kind, bytes);
}

PicturePtr pictureFromData(const QByteArray& data) {
    return pictureFromData(data, kindFromSignature(data));
}

PicturePtr pictureFromData(const QByteArray& data, PictureKind kind) {
    QBuffer buffer;
    buffer.setData(data);
    buffer.open(QIODevice::ReadOnly);
    return decodePictureFile(buffer, kind, data.size());
}

} // namespace platform
