#include "platform/PictureIO.h"

#include "platform/PdfDocument.h"

#include <Magick++.h>
#include <QBuffer>
#include <QFile>
#include <QFileInfo>
#include <QImageReader>
#include <mutex>
#include <vector>

namespace platform {

namespace {

// "%PDF" may follow some junk; readers look this far for it.
constexpr int kHeadBytes = 1024;
// A PICT file starts with 512 bytes that belong to the Mac file system, not to the picture.
constexpr int kPictFileHeader = 512;

bool fitsLimit(qint64 width, qint64 height) {
    return width > 0 && height > 0 && width <= kMaxPicturePixels / height;
}

QByteArray readHead(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return file.read(kHeadBytes);
}

// Every kind but PICT, which has no signature of its own.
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

bool hasPictName(const QString& path) {
    const QString suffix = QFileInfo(path).suffix().toLower();
    return suffix == "pict" || suffix == "pct" || suffix == "pic";
}

// A JPEG cut short still decodes (libjpeg pads it with grey); the end-of-image marker after
// the last scan tells a whole file from a cut one. Entropy-coded data never holds 0xFF 0xD9.
bool jpegIsComplete(const QByteArray& data) {
    const qsizetype lastScan = data.lastIndexOf("\xFF\xDA");
    return lastScan >= 0 && data.indexOf("\xFF\xD9", lastScan) > lastScan;
}

// A GIF cut short also decodes as far as it goes; a whole one closes the data of its first
// image with an empty sub-block.
bool gifIsComplete(const QByteArray& data) {
    const auto byteAt = [&](qsizetype i) { return i < data.size() ? int(uchar(data[i])) : -1; };
    const auto colourTableSize = [](int flags) {
        return flags >= 0 && (flags & 0x80) ? 3 * (2 << (flags & 7)) : 0;
    };
    // Past a chain of sub-blocks; false when the data ends inside it.
    const auto skipSubBlocks = [&](qsizetype& pos) {
        for (int length = byteAt(pos); length > 0; length = byteAt(pos))
            pos += 1 + length;
        ++pos;
        return byteAt(pos - 1) == 0;
    };
    qsizetype pos = 13 + colourTableSize(byteAt(10)); // header, screen descriptor, global colours
    while (pos < data.size()) {
        if (byteAt(pos) == 0x21) { // extension: label, then sub-blocks
            pos += 2;
            if (!skipSubBlocks(pos))
                return false;
        } else if (byteAt(pos) == 0x2C) { // image: descriptor, local colours, code size, data
            pos += 10 + colourTableSize(byteAt(pos + 9)) + 1;
            return skipSubBlocks(pos);
        } else {
            return false;
        }
    }
    return false;
}

// ---- Qt: JPEG, PNG, GIF, TIFF

const char* qtFormat(PictureKind kind) {
    switch (kind) {
    case PictureKind::JPEG:
        return "jpeg";
    case PictureKind::PNG:
        return "png";
    case PictureKind::GIF:
        return "gif";
    case PictureKind::TIFF:
        return "tiff";
    default:
        return "";
    }
}

void raiseAllocationLimit() {
    static std::once_flag once;
    std::call_once(once, [] {
        // Room for the largest accepted picture at 16 bits a channel; our own pixel limit,
        // checked before decoding, is the real bound.
        QImageReader::setAllocationLimit(int(kMaxPicturePixels * 8 / (1024 * 1024)) + 1);
    });
}

PicturePtr decodeWithQt(QIODevice* device, PictureKind kind) {
    raiseAllocationLimit();
    QImageReader reader(device, qtFormat(kind));
    reader.setDecideFormatFromContent(false);
    reader.setAutoTransform(true); // photos taken on their side come up the right way
    const QSize size = reader.size();
    if (!size.isValid() || !fitsLimit(size.width(), size.height()))
        return nullptr;
    QImage image;
    if (!reader.read(&image) || image.isNull())
        return nullptr;
    return std::make_shared<Picture>(image);
}

// ---- ImageMagick: PICT, PSD

void initMagick() {
    static std::once_flag once;
    std::call_once(once, [] { Magick::InitializeMagick(nullptr); });
}

// Runs one Magick++ call. Warnings are not failures, except the one that says the data is
// broken (a cut file); a failed call may leave an empty image behind, which callers check.
template <class Call> bool magickCall(Call&& call) {
    try {
        call();
        return true;
    } catch (const Magick::WarningCorruptImage&) {
        return false;
    } catch (const Magick::Warning&) {
        return true;
    } catch (const std::exception&) { // Magick::Error, std::bad_alloc
        return false;
    }
}

// The coder is named, so bytes that look like another format never reach another coder.
bool pingAs(const Magick::Blob& blob, const char* format, QSize* size) {
    initMagick();
    Magick::Image image;
    const bool ok = magickCall([&] {
        image.magick(format);
        image.subImage(0);
        image.subRange(1);
        image.ping(blob);
    });
    if (!ok || !fitsLimit(qint64(image.columns()), qint64(image.rows())))
        return false;
    *size = QSize(int(image.columns()), int(image.rows()));
    return true;
}

QImage exportPixels(Magick::Image& image) {
    const int width = int(image.columns()), height = int(image.rows());
    QImage out;
    const bool ok = magickCall([&] {
        image.colorSpace(Magick::sRGBColorspace); // CMYK and grey documents
        if (image.matte()) {
            out = QImage(width, height, QImage::Format_RGBA8888);
            if (!out.isNull())
                image.write(0, 0, width, height, "RGBA", Magick::CharPixel, out.bits());
        } else {
            // Rows of a QImage are padded; take a packed copy and let Qt lay it out.
            std::vector<uchar> rgb(size_t(width) * size_t(height) * 3);
            image.write(0, 0, width, height, "RGB", Magick::CharPixel, rgb.data());
            out = QImage(rgb.data(), width, height, width * 3, QImage::Format_RGB888).copy();
        }
    });
    return ok ? out : QImage();
}

PicturePtr decodeBlobWithMagick(const Magick::Blob& blob, const char* format) {
    QSize size;
    if (!pingAs(blob, format, &size))
        return nullptr;
    Magick::Image image;
    const bool ok = magickCall([&] {
        image.magick(format);
        image.subImage(0); // the merged picture of a PSD, not its layers
        image.subRange(1);
        image.read(blob);
    });
    // The full read must agree with what the ping promised.
    if (!ok || qint64(image.columns()) != size.width() || qint64(image.rows()) != size.height())
        return nullptr;
    const QImage pixels = exportPixels(image);
    if (pixels.isNull())
        return nullptr;
    return std::make_shared<Picture>(pixels);
}

Magick::Blob blobOf(const QByteArray& data) {
    return Magick::Blob(data.constData(), size_t(data.size()));
}

// PICT data with or without its 512-byte file header.
PicturePtr decodePict(const QByteArray& data) {
    if (auto picture = decodeBlobWithMagick(blobOf(data), "PICT"))
        return picture;
    return decodeBlobWithMagick(blobOf(QByteArray(kPictFileHeader, '\0') + data), "PICT");
}

bool isPict(const QByteArray& data) {
    QSize size;
    return pingAs(blobOf(data), "PICT", &size) ||
           pingAs(blobOf(QByteArray(kPictFileHeader, '\0') + data), "PICT", &size);
}

QByteArray readAll(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return file.readAll();
}

PicturePtr decodeData(const QByteArray& data, PictureKind kind) {
    switch (kind) {
    case PictureKind::JPEG:
    case PictureKind::PNG:
    case PictureKind::GIF:
    case PictureKind::TIFF: {
        // libpng and libtiff fail on cut data by themselves.
        if ((kind == PictureKind::JPEG && !jpegIsComplete(data)) ||
            (kind == PictureKind::GIF && !gifIsComplete(data)))
            return nullptr;
        QBuffer buffer;
        buffer.setData(data);
        buffer.open(QIODevice::ReadOnly);
        return decodeWithQt(&buffer, kind);
    }
    case PictureKind::PICT:
        return decodePict(data);
    case PictureKind::PSD:
        return decodeBlobWithMagick(blobOf(data), "PSD");
    case PictureKind::PDF: {
        const auto doc = PdfDocument::fromData(data);
        return doc ? doc->render(0, 1.0) : nullptr;
    }
    case PictureKind::Unknown:
        break;
    }
    return nullptr;
}

} // namespace

PictureKind pictureKindOf(const QString& path) {
    const QByteArray head = readHead(path);
    if (head.isEmpty())
        return PictureKind::Unknown;
    const PictureKind kind = kindFromSignature(head);
    if (kind != PictureKind::Unknown)
        return kind;
    if (hasPictName(path) && isPict(readAll(path)))
        return PictureKind::PICT;
    return PictureKind::Unknown;
}

bool isPictureFile(const QString& path) {
    return pictureKindOf(path) != PictureKind::Unknown;
}

PicturePtr openPicture(const QString& path) {
    const PictureKind kind = pictureKindOf(path);
    if (kind == PictureKind::PDF) {
        const auto doc = PdfDocument::open(path);
        return doc ? doc->render(0, 1.0) : nullptr;
    }
    if (kind == PictureKind::Unknown)
        return nullptr;
    return decodeData(readAll(path), kind);
}

PicturePtr pictureFromData(const QByteArray& data) {
    return decodeData(data, kindFromSignature(data.left(kHeadBytes)));
}

} // namespace platform
