#pragma once

#include "pixels/Picture.h"

#include <QString>
#include <QtGlobal>
#include <functional>

namespace platform {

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

// True when a picture of that size is within the limit, and within that of a PixelLimitScope on
// this thread; otherwise the decode running on this thread is marked as refused for its size.
bool fitsPictureLimit(qint64 width, qint64 height);

// Lowers the pixel limit of the decodes run on this thread while it lives: a picture that is
// only shown small (a preview) has no use for a user's picture's size.
class PixelLimitScope {
  public:
    explicit PixelLimitScope(qint64 pixels);
    ~PixelLimitScope();
    PixelLimitScope(const PixelLimitScope&) = delete;
    PixelLimitScope& operator=(const PixelLimitScope&) = delete;

  private:
    qint64 m_outer;
};

// Why a file, picture data or a PDF page gave no picture.
// Unread: the program that offered the data did not hand it over.
// KindNotRead: a whole picture of a kind the program does not read (signed samples, say).
enum class DecodeFailure { None, NotAPicture, TooLarge, Unread, KindNotRead };

// A decode's picture and, when there is none, why.
struct Decoded {
    PicturePtr picture;
    DecodeFailure failure = DecodeFailure::None;
    QString kind; // with KindNotRead, what the refusal names: "TIFF pictures of 8-bit signed grey, ..."
};

// Runs one decode on this thread (a file, pasted data, a PDF page's render) and says why it
// gave no picture: refused for its size or its work, or no picture at all. Files, pasted data
// and PDF pages all learn why by this one road.
Decoded decodeJudged(const std::function<PicturePtr()>& decode);

// Marks the decode running on this thread as refused for its size or its work.
void noteRefusedForSize();
// Marks the decode running on this thread as given no data by the program that offered it.
void noteUnread();
// Marks the decode running on this thread as refused for its kind, `kind` naming it in the
// plural: "TIFF pictures of 64-bit floating-point grey, 1 sample a pixel".
void noteKindNotRead(const QString& kind);

} // namespace platform
