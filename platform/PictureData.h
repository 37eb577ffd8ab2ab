#pragma once

#include <QByteArray>
#include <QImage>
#include <QString>
#include <QStringList>
#include <memory>

class QMimeData;

namespace platform {

class SelectionTransfer;

// What a paste or a drop hands over: the bytes of a picture file, to be decoded on a worker
// with the same limits as a file, or a picture this program already holds in memory, or a
// transfer from another program still to be read (on the worker, before decoding).
struct PictureData {
    QByteArray bytes;
    QImage image = {};
    std::shared_ptr<SelectionTransfer> transfer = {};
    // The MIME type the bytes were offered as: it names the kind of data that has no
    // signature of its own (PICT).
    QString mimeType = {};
    // An X selection whose owner is still to be asked for its types and then its picture's
    // bytes (on the worker, before decoding).
    QByteArray selection = {};
    bool isEmpty() const {
        return bytes.isEmpty() && image.isNull() && !transfer && mimeType.isEmpty() && selection.isEmpty();
    }
};

// Where picture data comes from: data in memory, the clipboard, or a drop on a window.
enum class DataRoad { Memory, Clipboard, Drop };

// True when the data offers a picture, in a file format or in memory. Decodes nothing.
bool offersPicture(const QMimeData* data);
// The picture the data offers, undecoded: one of the seven kinds first, then any other
// picture format Qt reads. Empty when it offers none. Another program's clipboard or drop
// on X11 is only asked for its bytes here; they are read by decodePictureData
// (formats/PictureIO.h).
PictureData pictureDataOf(const QMimeData* data, DataRoad road = DataRoad::Memory);

// The first of `formats` that is a picture's MIME type: one of the seven kinds first, in the
// order a paste takes them; empty when there is none.
QString pictureMimeType(const QStringList& formats);

} // namespace platform
