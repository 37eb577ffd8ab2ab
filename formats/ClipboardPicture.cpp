/*
 * Builds a clipboard picture, puts it on the clipboard and reads one back, through XClipboard when
 * its instance exists and through Qt's clipboard otherwise. The picture is encoded to PNG once, up
 * front; with X present only those PNG bytes are offered, so the QImage is dropped.
 */
#include "formats/ClipboardPicture.h"

#include "formats/QuickPng.h"
#include "platform/SelectionTransfer.h"
#include "platform/XClipboard.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>

namespace platform {

ClipboardPicture clipboardPictureOf(QImage image) {
    QByteArray png = quickPng(image);
    // A failed encode gives an empty picture rather than one without PNG bytes.
    if (png.isEmpty())
        return {};
    if (XClipboard::instance())
        image = QImage();
    return {std::move(image), std::move(png)};
}

bool putOnClipboard(const ClipboardPicture& picture) {
    if (XClipboard* x = XClipboard::instance())
        return x->own(picture.png);
    // Without X, Qt's clipboard: Qt encodes only the types nobody made ready.
    auto* data = new QMimeData;
    // Both the image and the PNG are set here, so Qt converts neither.
    data->setImageData(picture.image);
    data->setData(QStringLiteral("image/png"), picture.png);
    QGuiApplication::clipboard()->setMimeData(data);
    return true;
}

void watchClipboard() {
    XClipboard::instance();
}

bool clipboardOffersPicture() {
    if (XClipboard* x = XClipboard::instance())
        return x->offersPicture();
    return offersPicture(QGuiApplication::clipboard()->mimeData());
}

PictureData clipboardPictureData() {
    XClipboard* x = XClipboard::instance();
    if (!x)
        return pictureDataOf(QGuiApplication::clipboard()->mimeData(), DataRoad::Clipboard);
    // While this process owns the clipboard, its own PNG bytes are returned as they are.
    if (QByteArray own = x->ownBytes(); !own.isEmpty())
        return PictureData{std::move(own), {}, {}, QStringLiteral("image/png")};
    // Otherwise no bytes are returned, only the selection's name in the last field.
    return PictureData{{}, {}, {}, {}, QByteArrayLiteral("CLIPBOARD")};
}

} // namespace platform
