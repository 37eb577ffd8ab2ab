// Picture data handed over by a paste or a drop (platform/PictureData.h), read and decoded on a
// worker under the limits of a file.
#include "formats/PictureIO.h"

#include "formats/JudgedBytes.h"
#include "formats/Readers.h"
#include "platform/SelectionTransfer.h"

#include <QBuffer>

namespace platform {

namespace {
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

// Another program's X selection, asked for its types and then for its picture's bytes, both
// over connections of our own. False, with the reason noted, when no picture came.
bool readSelection(const QByteArray& selection, QString* type, QByteArray* bytes) {
    const std::shared_ptr<SelectionTransfer> asking = SelectionTransfer::request(selection, "TARGETS", 0);
    QList<QByteArray> types;
    const SelectionTransfer::Status told =
        asking ? asking->readTypes(&types) : SelectionTransfer::Status::Failed;
    if (told != SelectionTransfer::Status::Done) {
        if (told == SelectionTransfer::Status::Failed)
            noteUnread();
        return false;
    }
    QStringList formats;
    for (const QByteArray& name : types)
        formats.push_back(QString::fromLatin1(name));
    *type = pictureMimeType(formats);
    if (type->isEmpty())
        return false; // no picture offered (any more)
    const std::shared_ptr<SelectionTransfer> transfer =
        SelectionTransfer::request(selection, type->toLatin1(), 0);
    if (!transfer) {
        noteUnread();
        return false;
    }
    return readTransfer(*transfer, kindOfMimeType(*type), bytes);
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

PicturePtr decodePictureData(const PictureData& data, DecodeFailure* failure) {
    const Decoded decoded = decodeJudged([&]() -> PicturePtr {
        if (!data.image.isNull())
            return fitsPictureLimit(data.image.width(), data.image.height())
                       ? std::make_shared<Picture>(data.image)
                       : nullptr;
        QString mimeType = data.mimeType;
        QByteArray bytes = data.bytes;
        if (!data.selection.isEmpty() && !readSelection(data.selection, &mimeType, &bytes))
            return nullptr;
        const PictureKind offeredAs = kindOfMimeType(mimeType);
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
