#include "formats/PictureLimit.h"

#include <algorithm>
#include <atomic>

namespace platform {

namespace {
std::atomic<qint64> g_maxPixels = kMaxPicturePixels;

// Set while a decode runs on this thread, so that a caller can say why it gave nothing
// without a second look at the data.
thread_local bool t_refusedForSize = false;
thread_local bool t_unread = false;
thread_local QString t_kindNotRead;
// The limit of a PixelLimitScope on this thread; 0 when none.
thread_local qint64 t_scopedPixels = 0;

qint64 limitHere() {
    const qint64 process = g_maxPixels;
    return t_scopedPixels > 0 ? std::min(process, t_scopedPixels) : process;
}
} // namespace

qint64 maxPicturePixels() {
    return g_maxPixels;
}

void setMaxPicturePixelsForFuzzing(qint64 pixels) {
    g_maxPixels = pixels;
}

bool fitsPictureLimit(qint64 width, qint64 height) {
    const bool fits = width > 0 && height > 0 && width <= limitHere() / height;
    if (!fits && width > 0 && height > 0)
        t_refusedForSize = true;
    return fits;
}

PixelLimitScope::PixelLimitScope(qint64 pixels) : m_outer(t_scopedPixels) {
    t_scopedPixels = m_outer > 0 ? std::min(m_outer, pixels) : pixels;
}

PixelLimitScope::~PixelLimitScope() {
    t_scopedPixels = m_outer;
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
