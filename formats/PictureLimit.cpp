#include "formats/PictureLimit.h"

#include <atomic>

namespace platform {

namespace {
std::atomic<qint64> g_maxPixels = kMaxPicturePixels;

// Set while a decode runs on this thread, so that a caller can say why it gave nothing
// without a second look at the data.
thread_local bool t_refusedForSize = false;
thread_local bool t_unread = false;
thread_local QString t_kindNotRead;
} // namespace

qint64 maxPicturePixels() {
    return g_maxPixels;
}

void setMaxPicturePixelsForFuzzing(qint64 pixels) {
    g_maxPixels = pixels;
}

bool fitsPictureLimit(qint64 width, qint64 height) {
    const bool fits = width > 0 && height > 0 && width <= maxPicturePixels() / height;
    if (!fits && width > 0 && height > 0)
        t_refusedForSize = true;
    return fits;
}

void noteRefusedForSize() {
    t_refusedForSize = true;
}

void noteUnread() {
    t_unread = true;
}

void noteKindNotRead(const QString& kind) {
    t_kindNotRead = kind;
}

Decoded decodeJudged(const std::function<PicturePtr()>& decode) {
    t_refusedForSize = false;
    t_unread = false;
    t_kindNotRead.clear();
    Decoded out;
    out.picture = decode();
    out.failure = out.picture                ? DecodeFailure::None
                  : t_unread                 ? DecodeFailure::Unread
                  : t_refusedForSize         ? DecodeFailure::TooLarge
                  : !t_kindNotRead.isEmpty() ? DecodeFailure::KindNotRead
                                             : DecodeFailure::NotAPicture;
    if (out.failure == DecodeFailure::KindNotRead)
        out.kind = t_kindNotRead;
    return out;
}

} // namespace platform
