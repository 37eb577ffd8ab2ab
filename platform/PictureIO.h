#pragma once

#include "platform/Picture.h"

#include <QImage>
#include <QString>
#include <functional>
#include <memory>

class QIODevice;
class QMimeData;

namespace platform {

class SelectionTransfer;

// The seven kinds of picture document the program opens.
enum class PictureKind { Unknown, JPEG, PNG, GIF, TIFF, PICT, PSD, PDF };

// Pictures from outside are untrusted: anything larger is refused rather than decoded.
constexpr qint64 kMaxPicturePixels = 100'000'000;

// The limit in force: kMaxPicturePixels, unless a fuzz run lowers it so that each of its
// millions of inputs stays quick (every limit check still runs, only the bound is smaller).
qint64 maxPicturePixels();
void setMaxPicturePixelsForFuzzing(qint64 pixels);

// A PDF is a document rather than a picture: its size says nothing of its pages, which are
// judged when rendered. Scanned books run to a few hundred megabytes; past this a file is far
// likelier broken or hostile, and poppler rebuilds a damaged one's index by reading every byte.
constexpr qint64 kMaxPdfFileBytes = qint64(1) << 30;

// The largest file of a kind that can hold a picture within the pixel limit; a larger one is
// refused before it is read.
qint64 maxFileBytes(PictureKind kind);

// The kind of a file, judged by its content (a misnamed file is still recognised).
PictureKind pictureKindOf(const QString& path);

// True when the file is a picture document of one of the seven kinds.
bool isPictureFile(const QString& path);

// Decodes a picture file; a PDF gives its first page. Null when the file is missing,
// unreadable, no regular file (a pipe, socket or device), corrupt, too large or of another
// kind, or when the worker job it runs in is cancelled (the decode stops at its next read).
// Never throws, never waits on a pipe. decodeJudged says which.
PicturePtr openPicture(const QString& path);

// The program's own pictures (the bundle's), decoded as openPicture does but apart from the
// users' files: a window that paints them never waits on a user's decode.
PicturePtr openOwnPicture(const QString& path);

// Runs `whileHeld` holding the turn that decodes of users' files take, as a long decode on a
// worker would (tests only).
void holdUsersDecodeTurnForTesting(const std::function<void()>& whileHeld);

// Decodes the first `size` bytes of an open file (or another device that can seek) as `kind`:
// what follows them is never read, even when the file grows meanwhile. JPEG, PNG, GIF and TIFF
// are decoded from the file itself, PICT and PSD from one copy of those bytes, read a slice at
// a time (a cancel stops the read), PDF from a copy. Null as openPicture.
PicturePtr decodePictureFile(QIODevice& file, PictureKind kind, qint64 size);

// Decodes picture data held in memory (a download, the clipboard); null when it is not a picture.
PicturePtr pictureFromData(const QByteArray& data);

// Decodes data as the named kind, whatever its signature says (a PICT has none).
PicturePtr pictureFromData(const QByteArray& data, PictureKind kind);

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
// on X11 is only asked for its bytes here; they are read by decodePictureData.
PictureData pictureDataOf(const QMimeData* data, DataRoad road = DataRoad::Memory);

// Why a file, picture data or a PDF page gave no picture.
// Unread: the program that offered the data did not hand it over.
enum class DecodeFailure { None, NotAPicture, TooLarge, Unread };

// A decode's picture and, when there is none, why.
struct Decoded {
    PicturePtr picture;
    DecodeFailure failure = DecodeFailure::None;
};

// Runs one decode on this thread (openPicture, pictureFromData, a PDF page's render) and says
// why it gave no picture: refused for its size or its work, or no picture at all. Files,
// pasted data and PDF pages all learn why by this one road.
Decoded decodeJudged(const std::function<PicturePtr()>& decode);

// Marks the decode running on this thread as refused for its size (a reader outside this
// file, such as a PDF page's render, that judges a size of its own).
void noteRefusedForSize();

// Reads what pictureDataOf found, if it is still to be read, and decodes it under the limits
// of a file. On failure the picture is null and `failure` says why.
PicturePtr decodePictureData(const PictureData& data, DecodeFailure* failure);

} // namespace platform
