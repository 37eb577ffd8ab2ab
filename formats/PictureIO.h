#pragma once

#include "formats/PictureData.h"
#include "formats/PictureLimit.h"
#include "pixels/Picture.h"

#include <QImage>
#include <QString>
#include <functional>
#include <memory>

class QIODevice;

namespace platform {

// The seven kinds of picture document the program opens.
enum class PictureKind { Unknown, JPEG, PNG, GIF, TIFF, PICT, PSD, PDF };

// The largest file of a kind that can hold a picture within the pixel limit; a larger one is
// refused before it is read.
qint64 maxFileBytes(PictureKind kind);

// The kind of a file, judged by its content (a misnamed file is still recognised).
PictureKind pictureKindOf(const QString& path);

// True when the file is a picture document of one of the seven kinds.
bool isPictureFile(const QString& path);

// Decodes a picture file; a PDF gives its first page. Null when the file is missing,
// unreadable, no regular file (a pipe, socket or device), damaged, too large or of another
// kind, or when the worker job it runs in is cancelled (the decode stops at its next row or
// read). Never throws, never waits on a pipe. decodeJudged says which.
PicturePtr openPicture(const QString& path);

// The program's own pictures (the bundle's), decoded as openPicture does but apart from the
// users' files: a window that paints them never waits on a user's decode.
PicturePtr openOwnPicture(const QString& path);

// Runs `whileHeld` holding the turn that in-process ImageMagick decodes of users' files take,
// as a long decode on a worker would (tests only).
void holdUsersDecodeTurnForTesting(const std::function<void()>& whileHeld);

// True while any thread waits for that turn (tests only).
bool usersDecodeTurnAwaitedForTesting();

// Decodes the first `size` bytes of an open file (or another device that can seek) as `kind`:
// what follows them is never read, even when the file grows meanwhile. Null as openPicture.
PicturePtr decodePictureFile(QIODevice& file, PictureKind kind, qint64 size);

// Decodes picture data held in memory (a download, the clipboard); null when it is not a picture.
PicturePtr pictureFromData(const QByteArray& data);

// Decodes data as the named kind, whatever its signature says (a PICT has none).
PicturePtr pictureFromData(const QByteArray& data, PictureKind kind);

// Reads what pictureDataOf found, if it is still to be read, and decodes it under the limits
// of a file. On failure the picture is null and `failure` says why.
PicturePtr decodePictureData(const PictureData& data, DecodeFailure* failure);

} // namespace platform
