// Picture data handed over by a paste or a drop: found without decoding anything, then read
// and decoded on a worker under the limits of a file.
#include "formats/PictureIO.h"

#include "formats/JudgedBytes.h"
#include "formats/Readers.h"
#include "platform/SelectionTransfer.h"

#include <QBuffer>
#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>

namespace platform {

namespace {
// Formats a paste or drop may carry, in the order they are taken: the kinds decoded with
// every check of a file first.
const char* const kPreferredMimeTypes[] = {"image/png", "image/jpeg", "image/gif", "image/tiff"};

QString pictureMimeType(const QMimeData* data) {
    const QStringList formats = data->formats();
    for (const char* type : kPreferredMimeTypes)
        if (formats.contains(QLatin1String(type)))
            return QLatin1String(type);
    for (const QString& format : formats)
        if (format.startsWith(QLatin1String("image/")))
            return format;
    return {};
}

// The most bytes a picture within the limits takes, of whichever kind.
qint64 maxPictureBytes() {
    qint64 most = 0;
    for (PictureKind kind : {PictureKind::JPEG, PictureKind::PNG, PictureKind::GIF, PictureKind::TIFF,
                             PictureKind::PICT, PictureKind::PSD})
        most = std::max(most, maxFileBytes(kind));
    return most;
}

// The kind a MIME type names; Unknown for other picture formats.
PictureKind kindOfMimeType(const QString& type) {
    static const std::pair<const char*, PictureKind> kinds[] = {
        {"image/png", PictureKind::PNG},
        {"image/jpeg", PictureKind::JPEG},
        {"image/gif", PictureKind::GIF},
        {"image/tiff", PictureKind::TIFF},
        {"image/x-pict", PictureKind::PICT},
        {"image/pict", PictureKind::PICT},
        {"image/vnd.adobe.photoshop", PictureKind::PSD}};
    for (const auto& [name, kind] : kinds)
        if (type.compare(QLatin1String(name), Qt::CaseInsensitive) == 0)
            return kind;
    return PictureKind::Unknown;
}

// Another program's clipboard or drop on X11, asked for its bytes over a connection of our
// own: Qt would read them here, on the window's thread, in a wait that holds it until the
// last byte or the owner's failure. Null for data already in this program.
std::shared_ptr<SelectionTransfer> transferFromElsewhere(DataRoad road, const QString& type) {
    if (!onX11())
        return nullptr;
    if (road == DataRoad::Clipboard && !QGuiApplication::clipboard()->ownsClipboard())
        return SelectionTransfer::request("CLIPBOARD", type.toLatin1(), 0);
    if (road == DataRoad::Drop)
        if (const std::optional<quint32> time = takeForeignDropTime())
            return SelectionTransfer::request("XdndSelection", type.toLatin1(), *time);
    return nullptr;
}

// Reads a transfer's bytes, no more than a picture of the offered kind can take. False, with
// the reason noted, when they did not all come.
bool readTransfer(SelectionTransfer& transfer, PictureKind offeredAs, QByteArray* bytes) {
    const qint64 limit = offeredAs != PictureKind::Unknown ? maxFileBytes(offeredAs) : maxPictureBytes();
    switch (transfer.read(bytes, limit)) {
    case SelectionTransfer::Status::Done:
        return true;
    case SelectionTransfer::Status::TooLarge:
        noteRefusedForSize();
        return false;
    case SelectionTransfer::Status::Failed:
        noteUnread();
        return false;
    case SelectionTransfer::Status::Cancelled:
        break;
    }
    return false;
}

// Another format Qt reads (BMP, say), under the same limits.
PicturePtr decodeOtherWithQt(const QByteArray& data) {
    QBuffer buffer;
    buffer.setData(data);
    buffer.open(QIODevice::ReadOnly);
    JudgedBytes bytes(buffer, data.size()); // stops at a cancel as a file's decode does
    return readWithQt(bytes);
}
} // namespace

bool offersPicture(const QMimeData* data) {
    return data && (data->hasImage() || !pictureMimeType(data).isEmpty());
}

PictureData pictureDataOf(const QMimeData* data, DataRoad road) {
    PictureData out;
    if (!data)
        return out;
    // File bytes first: asking another program's data for an image would decode it here, on
    // the window's thread, with no limit.
    const QString type = pictureMimeType(data);
    if (!type.isEmpty()) {
        out.mimeType = type;
        out.transfer = transferFromElsewhere(road, type);
        if (!out.transfer)
            out.bytes = data->data(type);
        return out;
    }
    if (data->hasImage())
        out.image = qvariant_cast<QImage>(data->imageData());
    return out;
}

PicturePtr decodePictureData(const PictureData& data, DecodeFailure* failure) {
    const Decoded decoded = decodeJudged([&]() -> PicturePtr {
        if (!data.image.isNull())
            return fitsPictureLimit(data.image.width(), data.image.height())
                       ? std::make_shared<Picture>(data.image)
                       : nullptr;
        const PictureKind offeredAs = kindOfMimeType(data.mimeType);
        QByteArray bytes = data.bytes;
        if (data.transfer && !readTransfer(*data.transfer, offeredAs, &bytes))
            return nullptr;
        if (bytes.isEmpty())
            return nullptr;
        PictureKind kind = kindFromSignature(bytes);
        if (kind == PictureKind::Unknown && offeredAs == PictureKind::PICT)
            kind = PictureKind::PICT; // the only kind without a signature: known by its type
        // More bytes than any picture within the limits takes, as for a file.
        if (bytes.size() > (kind != PictureKind::Unknown ? maxFileBytes(kind) : maxPictureBytes())) {
            noteRefusedForSize();
            return nullptr;
        }
        return kind != PictureKind::Unknown ? pictureFromData(bytes, kind) : decodeOtherWithQt(bytes);
    });
    if (failure)
        *failure = decoded.failure;
    return decoded.picture;
}

} // namespace platform
