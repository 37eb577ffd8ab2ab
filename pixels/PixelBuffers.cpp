#include "pixels/PixelBuffers.h"

#include "pixels/RowBands.h"
#include "pixels/WorkerPriority.h"

#include <QColorSpace>
#include <QCoreApplication>
#include <QThread>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <memory>
#include <mutex>
#include <sys/mman.h>
#include <thread>
#include <utility>
#include <vector>

namespace platform {

namespace {

using Clock = std::chrono::steady_clock;

// Below this a buffer is cheap enough to take fresh.
constexpr qsizetype kPooledBytes = qsizetype(8) << 20;
// Idle buffers kept: a command on a picture lets one go (the undo record it replaces) and
// takes one; the working picture and its base at another zoom are a second size.
constexpr size_t kMostIdle = 2;

struct Idle {
    void* data;
    qsizetype bytes;
    Clock::time_point since;
};

// The threads faulting in a fresh buffer's pages, by the buffer's head. Their touches keep
// every byte as it is, so the buffer may serve images meanwhile; only its unmap waits for them.
struct Populating {
    void* head;
    std::shared_ptr<std::atomic<bool>> stop; // raised when the buffer's first image goes
    int running;
};

// Never destroyed: the last images may go after static destructors have run, and the thread
// that frees idle buffers waits on it to the end.
struct Pool {
    std::mutex lock;
    std::condition_variable changed;
    std::vector<Idle> idle; // oldest first
    Clock::duration lifetime = std::chrono::milliseconds(kIdleBufferMs);
    bool reaping = false;
    int unmapping = 0;          // taken out of `idle` and not yet given back
    std::vector<void*> toUnmap; // let go on the window's thread, unmapped by the reaper
    std::vector<Populating> populating;
};
Pool& pool() {
    static Pool* const kept = new Pool;
    return *kept;
}

// Large buffers are mappings of their own in huge pages where the kernel offers them: a
// first touch then faults once per 2 MB instead of once per 4 KB page, which on a fresh
// buffer costs several times the filter's own pass. A mapping starts on a huge page and
// ends at the 4 KB page its bytes end in: the huge pages it covers whole are huge, the rest of
// the last 2 MB plain pages, so that it holds no more than its bytes.
constexpr size_t kHugePage = size_t(2) << 20;
constexpr size_t kPage = 4096;
// In front of the pixels: the pixel bytes and the mapping's length. 64 bytes keep the pixels
// aligned as malloc's own are, and more.
constexpr size_t kHead = 64;
struct Head {
    size_t bytes;
    size_t length;
};
static_assert(sizeof(Head) <= kHead);
Head& headOf(void* head) {
    return *static_cast<Head*>(head);
}

// An unmap holds the process's map lock, which every mmap (any large malloc, on the window's
// thread too) waits for, while it frees all it covers: a large buffer goes in steps, each a
// short hold, from its end, the odd part first so that every step ends on a huge page.
constexpr size_t kUnmapStep = size_t(4) << 20;

std::vector<Populating>::iterator populatingOf(void* head) {
    std::vector<Populating>& all = pool().populating;
    return std::find_if(all.begin(), all.end(), [head](const Populating& p) { return p.head == head; });
}

void unmap(void* head) {
    {
        // The threads still faulting its pages in were told to stop when it was let go.
        std::unique_lock hold(pool().lock);
        pool().changed.wait(hold, [head] { return populatingOf(head) == pool().populating.end(); });
    }
    size_t left = headOf(head).length;
    for (size_t step = (left - 1) % kUnmapStep + 1; left > 0; step = kUnmapStep) {
        left -= step;
        munmap(static_cast<char*>(head) + left, step);
    }
}

// Huge pages for as much of a new mapping as the kernel has free ones for, keeping a few for
// everyone else: where it has none free, a first touch waits while the kernel compacts memory
// to make one (THP's defrag at "madvise" does so for madvised memory). Measured with memory
// full of file cache: hundreds of compaction stalls in a run of commands, and the first command
// after an open twice as slow as on small pages.
constexpr qint64 kHugePagesLeftFree = 16;

void adviseHugePages(char* start, size_t length) {
    const qint64 wanted = qint64(length / kHugePage);
    const qint64 free = freeHugePages();
    const qint64 given = free < 0 ? wanted : std::clamp<qint64>(free - kHugePagesLeftFree, 0, wanted);
    if (given > 0)
        madvise(start, size_t(given) * kHugePage, MADV_HUGEPAGE);
}

// A fresh mapping's pages are faulted in by threads of their own, slice by slice, while a
// first writer on one thread (a decoder) starts on its rows: each first touch clears its page,
// a whole huge page at a time, and one thread would otherwise clear them all, in turn, as it
// met them. A few threads keep ahead of any writer; more only take the writer's core and
// memory bandwidth. Writers in bands fault their pages in themselves, in parallel, and write
// them while the cleared lines are still in their caches.
constexpr size_t kPopulatedSlice = size_t(8) << 20;
constexpr int kMostPopulatingThreads = 4;

// Faults the pages in by touching them, each with an atomic add of zero: the writer may meet
// a page at any moment, and the add keeps whatever it wrote. A touch's fault takes only its
// own mapping's lock (Linux 6.4 on; before, the map lock for that one fault). The kernel's
// populate (MADV_POPULATE_WRITE) holds the process's map lock over all it covers, and every
// mmap (any large malloc, the window's too) waited for it while the thread that held it was
// not running, which on a busy machine is often: seconds.
// An add beside a writer's plain stores is a race by the language's rules, never on the
// hardware: ThreadSanitizer is told not to watch it, so that a real race stands out.
__attribute__((no_sanitize("thread"))) void populate(char* at, size_t bytes, const std::atomic<bool>& stop) {
    for (size_t done = 0; done < bytes && !stop.load(std::memory_order_relaxed); done += kHugePage) {
        const size_t end = std::min(bytes, done + kHugePage);
        for (size_t page = done; page < end; page += kPage)
            __atomic_fetch_add(reinterpret_cast<int*>(at + page), 0, __ATOMIC_RELAXED);
    }
}

// One thread less faulting in the buffer's pages.
void endPopulating(void* head) {
    {
        const std::lock_guard hold(pool().lock);
        const auto it = populatingOf(head);
        if (it != pool().populating.end() && --it->running == 0)
            pool().populating.erase(it);
    }
    pool().changed.notify_all();
}

void startPopulating(char* head, size_t length) {
    const size_t pages = length / kHugePage; // whole ones; the last slice takes the rest
    const size_t slices =
        std::clamp<size_t>(length / kPopulatedSlice, 1,
                           size_t(std::clamp(QThread::idealThreadCount() / 2, 1, kMostPopulatingThreads)));
    const auto stop = std::make_shared<std::atomic<bool>>(false);
    {
        const std::lock_guard hold(pool().lock);
        pool().populating.push_back({head, stop, int(slices)});
    }
    for (size_t i = 0; i < slices; ++i) {
        const size_t from = pages * i / slices * kHugePage;
        const size_t to = i + 1 == slices ? length : pages * (i + 1) / slices * kHugePage;
        std::thread([head, stop, from, to] {
            workerPriorityOnThisThread();
            populate(head + from, to - from, *stop);
            endPopulating(head);
        }).detach();
    }
}

void* mapBuffer(qsizetype bytes, FirstWriter writer) {
    const size_t length = (kHead + size_t(bytes) + kPage - 1) / kPage * kPage;
    // Mapped one huge page longer, then trimmed to start on a huge-page boundary.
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
    adviseHugePages(aligned, length);
    headOf(aligned) = Head{size_t(bytes), length};
    if (writer == FirstWriter::OneThread)
        startPopulating(aligned, length);
    return aligned;
}

// Frees each buffer once it has been idle for the pool's lifetime, and those let go on the
// window's thread at once. Runs for the rest of the process, asleep while nothing is idle.
void reap() {
    workerPriorityOnThisThread();
    Pool& p = pool();
    std::unique_lock hold(p.lock);
    for (;;) {
        const Clock::time_point now = Clock::now();
        std::vector<void*> expired = std::exchange(p.toUnmap, {});
        const int handed = int(expired.size());
        while (!p.idle.empty() && p.idle.front().since + p.lifetime <= now) {
            expired.push_back(p.idle.front().data);
            p.idle.erase(p.idle.begin());
        }
        if (expired.empty()) {
            if (p.idle.empty())
                p.changed.wait(hold);
            else
                p.changed.wait_until(hold, p.idle.front().since + p.lifetime);
            continue;
        }
        p.unmapping += int(expired.size()) - handed; // the handed ones were counted when handed
        hold.unlock();
        for (void* head : expired)
            unmap(head);
        hold.lock();
        p.unmapping -= int(expired.size());
    }
}

// Wakes the reaper, starting it first if need be. With the pool's lock held.
void wakeReaper() {
    if (!std::exchange(pool().reaping, true))
        std::thread(reap).detach();
    pool().changed.notify_all();
}

bool onWindowThread() {
    const QCoreApplication* app = QCoreApplication::instance();
    return app && QThread::currentThread() == app->thread();
}

// Unmaps the buffer here, or on the reaper's thread when this is the window's: an unmap waits
// for the map lock as long as the slowest thread that holds it.
void unmapOffTheWindow(void* head) {
    if (!onWindowThread()) {
        unmap(head);
        return;
    }
    const std::lock_guard hold(pool().lock);
    pool().toUnmap.push_back(head);
    ++pool().unmapping;
    wakeReaper();
}

// Keeps `head` idle unless the pool is full, when the buffer that has been idle longest goes
// instead: the newest are the sizes of the pictures in use.
void keepIdle(void* head, qsizetype bytes) {
    void* dropped = nullptr;
    {
        const std::lock_guard hold(pool().lock);
        std::vector<Idle>& idle = pool().idle;
        idle.push_back({head, bytes, Clock::now()});
        if (idle.size() > kMostIdle) {
            dropped = idle.front().data;
            idle.erase(idle.begin());
        }
        wakeReaper();
    }
    if (dropped)
        unmapOffTheWindow(dropped);
}

void giveBack(void* data) {
    // The head rides in front of the pixels, so that this callback needs nothing else.
    void* head = static_cast<char*>(data) - kHead;
    {
        const std::lock_guard hold(pool().lock);
        if (const auto it = populatingOf(head); it != pool().populating.end())
            it->stop->store(true, std::memory_order_relaxed); // its first writer is done
    }
    keepIdle(head, qsizetype(headOf(head).bytes));
}

// A buffer of exactly `bytes` pixel bytes: an idle one, else a fresh one.
void* takeBuffer(qsizetype bytes, FirstWriter writer) {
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
        found = mapBuffer(bytes, writer);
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

QImage recycledImage(QSize size, QImage::Format format, FirstWriter writer) {
    if (size.isEmpty())
        return QImage(size, format);
    qint64 bytesPerLine = 0;
    const qint64 bytes = bytesOf(size, format, &bytesPerLine);
    if (!pooled(bytes, format))
        return QImage(size, format);
    void* data = takeBuffer(qsizetype(bytes), writer);
    if (!data)
        return QImage();
    return QImage(static_cast<uchar*>(data), size.width(), size.height(), qsizetype(bytesPerLine), format,
                  giveBack, data);
}

QImage recycledCopy(const QImage& image) {
    if (image.isNull() || !pooled(bytesOf(image.size(), image.format()), image.format()))
        return image.copy();
    QImage out = recycledImage(image.size(), image.format(), FirstWriter::Bands);
    if (out.isNull())
        return out;
    const uchar* const from = image.constBits();
    uchar* const to = out.bits(); // once, before the threads start
    const qsizetype inLine = image.bytesPerLine(), outLine = out.bytesPerLine();
    const size_t row = size_t(std::min(inLine, outLine));
    forRowBands(image, [&](int y0, int y1) {
        for (int y = y0; y < y1; ++y)
            std::memcpy(to + y * outLine, from + y * inLine, row);
    });
    copyDescription(out, image);
    return out;
}

void copyDescription(QImage& out, const QImage& image) {
    out.setColorSpace(image.colorSpace());
    out.setDotsPerMeterX(image.dotsPerMeterX());
    out.setDotsPerMeterY(image.dotsPerMeterY());
    out.setOffset(image.offset());
    for (const QString& key : image.textKeys())
        out.setText(key, image.text(key));
}

// From /proc/buddyinfo: "Node 0, zone Normal" and a count of free blocks per order; the small
// DMA zone serves no one's pages.
qint64 freeHugePages() {
    constexpr int kHugeOrder = 9; // 2 MB in 4 KB pages
    std::FILE* info = std::fopen("/proc/buddyinfo", "re");
    if (!info)
        return -1;
    qint64 pages = 0;
    char line[512];
    while (std::fgets(line, sizeof line, info)) {
        const char* zone = std::strstr(line, "zone");
        if (!zone)
            continue;
        char name[32] = {};
        int read = 0;
        if (std::sscanf(zone, "zone %31s%n", name, &read) != 1 || std::strcmp(name, "DMA") == 0)
            continue;
        const char* counts = zone + read;
        for (int order = 0;; ++order) {
            char* end = nullptr;
            const long long count = std::strtoll(counts, &end, 10);
            if (end == counts)
                break;
            if (order >= kHugeOrder)
                pages += count << (order - kHugeOrder);
            counts = end;
        }
    }
    std::fclose(info);
    return pages;
}

void releaseIdleBuffers() {
    std::vector<Idle> idle;
    {
        const std::lock_guard hold(pool().lock);
        idle.swap(pool().idle);
    }
    for (const Idle& buffer : idle)
        unmap(buffer.data);
}

void setIdleBufferMsForTesting(int ms) {
    {
        const std::lock_guard hold(pool().lock);
        pool().lifetime = std::chrono::milliseconds(ms);
    }
    pool().changed.notify_all();
}

qint64 mappedBytesForTesting(const QImage& image) {
    if (image.isNull() || !pooled(image.sizeInBytes(), image.format()))
        return 0;
    return qint64(reinterpret_cast<const Head*>(image.constBits() - kHead)->length);
}

int idleBuffersForTesting() {
    const std::lock_guard hold(pool().lock);
    return int(pool().idle.size()) + pool().unmapping;
}

} // namespace platform
