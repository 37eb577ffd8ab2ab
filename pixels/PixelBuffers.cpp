#include "pixels/PixelBuffers.h"

#include <cstdint>
#include <iterator>
#include <mutex>
#include <optional>
#include <sys/mman.h>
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
    // Counts the releases: a spare asked for before one is not wanted.
    quint64 releases = 0;
};
Pool& pool() {
    static Pool* const kept = new Pool;
    return *kept;
}

// Large buffers are mappings of their own in huge pages where the kernel offers them: a
// first touch then faults once per 2 MB instead of once per 4 KB page, which on a fresh
// buffer costs several times the filter's own pass.
constexpr size_t kHugePage = size_t(2) << 20;
// In front of the pixels: the pixel bytes and the mapping's length. 64 bytes keep the pixels
// aligned as malloc's own are, and more.
constexpr size_t kHead = 64;

void unmap(void* head) {
    munmap(head, static_cast<size_t*>(head)[1]);
}

void* mapBuffer(qsizetype bytes) {
    const size_t length = (kHead + size_t(bytes) + kHugePage - 1) / kHugePage * kHugePage;
    // Mapped one huge page longer, then trimmed to a huge-page boundary at both ends.
    const size_t padded = length + kHugePage;
    void* mapped = mmap(nullptr, padded, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (mapped == MAP_FAILED)
        return nullptr;
    auto* start = static_cast<char*>(mapped);
    auto* aligned = reinterpret_cast<char*>((reinterpret_cast<uintptr_t>(start) + kHugePage - 1) &
                                            ~uintptr_t(kHugePage - 1));
    if (aligned > start)
        munmap(start, size_t(aligned - start));
    if (char* end = aligned + length; end < start + padded)
        munmap(end, size_t(start + padded - end));
    madvise(aligned, length, MADV_HUGEPAGE);
    auto* head = reinterpret_cast<size_t*>(aligned);
    head[0] = size_t(bytes);
    head[1] = length;
    return aligned;
}

// Keeps `head` idle unless the pool is full, when the buffer that has been idle longest goes
// instead: the newest are the sizes of the pictures in use. With `ticket`, only if the idle
// buffers were not released since it was taken.
void keepIdle(void* head, qsizetype bytes, std::optional<quint64> ticket = {}) {
    void* dropped = nullptr;
    {
        const std::lock_guard hold(pool().lock);
        std::vector<Idle>& idle = pool().idle;
        if (ticket && *ticket != pool().releases) {
            dropped = head;
        } else {
            idle.push_back({head, bytes});
            if (idle.size() > kMostIdle) {
                dropped = idle.front().data;
                idle.erase(idle.begin());
            }
        }
    }
    if (dropped)
        unmap(dropped);
}

void giveBack(void* data) {
    // The size rides in front of the pixels, so that this callback needs nothing else.
    void* head = static_cast<char*>(data) - kHead;
    keepIdle(head, qsizetype(static_cast<size_t*>(head)[0]));
}

bool haveIdle(qsizetype bytes) {
    const std::lock_guard hold(pool().lock);
    for (const Idle& buffer : pool().idle)
        if (buffer.bytes == bytes)
            return true;
    return false;
}

// A buffer of exactly `bytes` pixel bytes: an idle one, else a fresh one.
void* takeBuffer(qsizetype bytes) {
    void* found = nullptr;
    {
        const std::lock_guard hold(pool().lock);
        std::vector<Idle>& idle = pool().idle;
        // The newest first: an older one of the same size may be let go sooner.
        for (auto it = idle.rbegin(); it != idle.rend(); ++it)
            if (it->bytes == bytes) {
                found = it->data;
                idle.erase(std::next(it).base());
                break;
            }
    }
    if (!found)
        found = mapBuffer(bytes);
    return found ? static_cast<char*>(found) + kHead : nullptr;
}

qint64 bytesOf(QSize size, QImage::Format format, qint64* bytesPerLine = nullptr) {
    const int depth = QImage::toPixelFormat(format).bitsPerPixel();
    const qint64 line = ((qint64(size.width()) * depth + 31) / 32) * 4;
    if (bytesPerLine)
        *bytesPerLine = line;
    return line * size.height();
}

bool pooled(qint64 bytes, QImage::Format format) {
    return bytes >= kPooledBytes && format != QImage::Format_Indexed8 && format != QImage::Format_Mono &&
           format != QImage::Format_MonoLSB;
}

} // namespace

QImage recycledImage(QSize size, QImage::Format format) {
    if (size.isEmpty())
        return QImage(size, format);
    qint64 bytesPerLine = 0;
    const qint64 bytes = bytesOf(size, format, &bytesPerLine);
    if (!pooled(bytes, format))
        return QImage(size, format);
    void* data = takeBuffer(qsizetype(bytes));
    if (!data)
        return QImage();
    return QImage(static_cast<uchar*>(data), size.width(), size.height(), qsizetype(bytesPerLine), format,
                  giveBack, data);
}

quint64 spareTicket() {
    const std::lock_guard hold(pool().lock);
    return pool().releases;
}

void prepareSpareBuffer(QSize size, QImage::Format format, quint64 ticket) {
    if (size.isEmpty() || spareTicket() != ticket)
        return;
    const qint64 bytes = bytesOf(size, format);
    if (!pooled(bytes, format) || haveIdle(qsizetype(bytes)))
        return;
    void* head = mapBuffer(qsizetype(bytes));
    if (!head)
        return;
    // One write per small page brings the whole buffer in.
    auto* page = static_cast<volatile char*>(head);
    const size_t length = static_cast<size_t*>(head)[1];
    for (size_t at = 4096; at < length; at += 4096)
        page[at] = 0;
    // The picture may have been closed meanwhile.
    keepIdle(head, qsizetype(bytes), ticket);
}

void releaseIdleBuffers() {
    std::vector<Idle> idle;
    {
        const std::lock_guard hold(pool().lock);
        idle.swap(pool().idle);
        ++pool().releases;
    }
    for (const Idle& buffer : idle)
        unmap(buffer.data);
}

int idleBuffersForTesting() {
    const std::lock_guard hold(pool().lock);
    return int(pool().idle.size());
}

} // namespace platform
