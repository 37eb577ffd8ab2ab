#pragma once

#include "platform/Picture.h"

#include <QString>

namespace platform {

// The seven kinds of picture document the program opens.
enum class PictureKind { Unknown, JPEG, PNG, GIF, TIFF, PICT, PSD, PDF };

// Pictures from outside are untrusted: anything larger is refused rather than decoded.
constexpr qint64 kMaxPicturePixels = 100'000'000;

// The kind of a file, judged by its content (a misnamed file is still recognised).
PictureKind pictureKindOf(const QString& path);

// True when the file is a picture document of one of the seven kinds.
bool isPictureFile(const QString& path);

// Decodes a picture file; a PDF gives its first page. Null when the file is missing,
// unreadable, corrupt, too large or of another kind. Never throws.
PicturePtr openPicture(const QString& path);

// Decodes picture data held in memory (a download, the clipboard); null when it is not a picture.
PicturePtr pictureFromData(const QByteArray& data);

} // namespace platform
