// What a paste or a drop hands over, found without decoding anything.
#include "platform/PictureData.h"

#include "platform/SelectionTransfer.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>

namespace platform {

namespace {

// Formats a paste or drop may carry, in the order they are taken: the kinds decoded with
// every check of a file first.
const char* const kPreferredMimeTypes[] = {"image/png", "image/jpeg", "image/gif", "image/tiff"};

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

} // namespace

QString pictureMimeType(const QStringList& formats) {
    for (const char* type : kPreferredMimeTypes)
        if (formats.contains(QLatin1String(type)))
            return QLatin1String(type);
    for (const QString& format : formats)
        if (format.startsWith(QLatin1String("image/")))
            return format;
    return {};
}

bool offersPicture(const QMimeData* data) {
    return data && (data->hasImage() || !pictureMimeType(data->formats()).isEmpty());
}

PictureData pictureDataOf(const QMimeData* data, DataRoad road) {
    PictureData out;
    if (!data)
        return out;
    // File bytes first: asking another program's data for an image would decode it here, on
    // the window's thread, with no limit.
    const QString type = pictureMimeType(data->formats());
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

} // namespace platform
