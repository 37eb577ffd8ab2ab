#include "platform/PixelBuffers.h"

#include <cstdlib>
#include <mutex>
#include <vector>

namespace platform {

namespace {

// Below this a buffer is cheap enough to take fresh.
constexpr qsizetype kPooledBytes = qsizetype(8) << 20;
// Idle buffers kept: a command on a picture lets one go (the undo record it replaces) and
// takes one; the working picture and its base at another zoom are a second size.
constexpr size_t kMostIdle = 2;

struct Idle {
    void* data;
    qsizetype bytes;
};

// Never destroyed: the last images may go after static destructors have run.
struct Pool {
    std::mutex lock;
    std::vector<Idle> idle;
};
Pool& pool() {
    static Pool* const kept = new Pool;
    return *kept;
}

void giveBack(void* data) {
    // The size rides in front of the pixels, so that this callback needs nothing else.
    auto* head = static_cast<qsizetype*>(data) - 8;
    const qsizetype bytes = head[0];
    {
        const std::lock_guard hold(pool().lock);
        if (pool().idle.size() < kMostIdle) {
            pool().idle.push_back({head, bytes});
            return;
        }
    }
    std::free(head);
}

// A buffer of exactly `bytes` pixel bytes: an idle one, else a fresh one. Idle buffers of
// other sizes are freed: the pictures of that size are gone, or going.
void* takeBuffer(qsizetype bytes) {
    std::vector<void*> stale;
    void* found = nullptr;
    {
        const std::lock_guard hold(pool().lock);
        std::vector<Idle>& idle = pool().idle;
        for (auto it = idle.begin(); it != idle.end();) {
            if (!found && it->bytes == bytes) {
                found = it->data;
                it = idle.erase(it);
            } else if (it->bytes != bytes) {
                stale.push_back(it->data);
                it = idle.erase(it);
            } else {
                ++it;
            }
        }
    }
    for (void* data : stale)
        std::free(data);
    if (!found) {
        // 64 bytes of head keep the pixels aligned as malloc's own are, and more.
        found = std::aligned_alloc(64, (size_t(bytes) + 127) / 64 * 64);
        if (!found)
            return nullptr;
        static_cast<qsizetype*>(found)[0] = bytes;
    }
    return static_cast<qsizetype*>(found) + 8;
}

} // namespace

QImage recycledImage(QSize size, QImage::Format format) {
    if (size.isEmpty())
        return QImage(size, format);
    const int depth = QImage::toPixelFormat(format).bitsPerPixel();
    const qint64 bytesPerLine = ((qint64(size.width()) * depth + 31) / 32) * 4;
    const qint64 bytes = bytesPerLine * size.height();
    if (bytes < kPooledBytes || format == QImage::Format_Indexed8 || format == QImage::Format_Mono ||
        format == QImage::Format_MonoLSB)
        return QImage(size, format);
    void* data = takeBuffer(qsizetype(bytes));
    if (!data)
        return QImage();
    return QImage(static_cast<uchar*>(data), size.width(), size.height(), qsizetype(bytesPerLine), format,
                  giveBack, data);
}

void releaseIdleBuffers() {
    std::vector<Idle> idle;
    {
        const std::lock_guard hold(pool().lock);
        idle.swap(pool().idle);
    }
    for (const Idle& buffer : idle)
        std::free(buffer.data);
}

} // namespace platform
