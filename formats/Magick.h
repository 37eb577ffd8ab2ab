#pragma once

#include <Magick++.h>
#include <QByteArray>
#include <QImage>
#include <QSize>
#include <functional>

class QIODevice;

// ImageMagick in this process: the reader of PICT and PSD, in the bundle's picture drawer or,
// where there is none (the program's own pictures, a fuzz run), here.
namespace platform {

// The first `size` bytes of the device, after `lead` zero bytes, read once into a buffer that
// the blob then owns, a slice at a time: a cancel stops the read at the next slice.
bool readIntoBlob(QIODevice& device, qint64 size, qint64 lead, Magick::Blob* blob);

// The blob's bytes, seen without a copy.
QByteArray viewOf(const Magick::Blob& blob);

// Draws the first image of the blob with the named coder (bytes that look like another
// format never reach another coder); null unless it comes out at `size`, and when the job is
// cancelled. A refusal for ImageMagick's limits is noted as one for size.
QImage readWithMagick(const Magick::Blob& blob, const char* format, QSize size);

// True while this thread decodes the program's own pictures, which take no turn and need no
// drawer: trusted, and painted by windows that must never wait on a user's decode.
bool decodingOwnPicture();
void setDecodingOwnPicture(bool own);

// Runs `whileHeld` holding the turn that users' decodes in this process take (tests only).
void holdMagickTurn(const std::function<void()>& whileHeld);

// How many threads wait for that turn now (tests only).
int decodesWaitingForTheirTurn();

} // namespace platform
