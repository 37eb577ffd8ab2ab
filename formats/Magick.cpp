#include "formats/Magick.h"

#include "formats/PictureLimit.h"
#include "pixels/PixelBuffers.h"
#include "platform/JobCancel.h"
#include "platform/OpenMPThreads.h"

#include <QIODevice>
#include <QSysInfo>
#include <atomic>
#include <cstdlib>
#include <cstring>
#include <mutex>

namespace platform {

namespace {

// The widest side of any document ImageMagick reads for us (Photoshop's large format).
constexpr MagickCore::MagickSizeType kMaxMagickSide = 300'000;

// ImageMagick's limits are the process's own, set before its first decode (its OpenMP bound is
// the calling thread's, so it is set on every thread that decodes): no image it makes
// may have more pixels than a picture may, nor its pixels take more memory, mapped memory or
// disk than one such picture would. Its time limit is left alone: ImageMagick 6 counts it
// from the process's first decode and then ends the whole process.
void initMagick() {
    static std::once_flag once;
    std::call_once(once, [] {
        Magick::InitializeMagick(nullptr);
        const auto pixels = MagickCore::MagickSizeType(maxPicturePixels());
        const auto bytes = pixels * (sizeof(MagickCore::PixelPacket) + sizeof(MagickCore::IndexPacket));
        Magick::ResourceLimits::area(pixels);
        Magick::ResourceLimits::memory(bytes);
        Magick::ResourceLimits::map(bytes);
        Magick::ResourceLimits::disk(bytes);
        Magick::ResourceLimits::width(kMaxMagickSide);
        Magick::ResourceLimits::height(kMaxMagickSide);
        // One picture at a time gains nothing from a team of threads spinning on a busy machine.
        Magick::ResourceLimits::thread(1);
    });
    oneOpenMPTeamOnThisThread();
}

// A user's ImageMagick decodes take turns, so that each has the process's limits to itself.
// The program's own pictures take none: no window ever waits on a user's file.
std::mutex g_magickTurn;
std::atomic<int> g_waitingForTurn{0}; // seen by tests
thread_local bool t_ownPicture = false;

std::unique_lock<std::mutex> magickTurn() {
    std::unique_lock<std::mutex> turn(g_magickTurn, std::defer_lock);
    if (!t_ownPicture && !turn.try_lock()) {
        ++g_waitingForTurn;
        turn.lock();
        --g_waitingForTurn;
    }
    return turn;
}

// Runs one Magick++ call. Warnings are not failures, except the one that says the data is
// broken (a cut file); a failed call may leave an empty image behind, which callers check.
template <class Call> bool magickCall(Call&& call) {
    try {
        call();
        return true;
    } catch (const Magick::WarningCorruptImage&) {
        return false;
    } catch (const Magick::Warning&) {
        return true;
    } catch (const Magick::ErrorResourceLimit&) { // past the memory, area or disk it may take
        noteRefusedForSize();
        return false;
    } catch (const std::exception&) { // Magick::Error, std::bad_alloc
        return false;
    }
}

// ImageMagick's coders report their progress now and then and stop when told to: a cancelled
// job's decode ends at the next report (PICT's before it composes the picture; PSD's only
// once its pixels are read). Called on whichever thread the coder runs, hence the flag itself.
MagickCore::MagickBooleanType goOnUnlessCancelled(const char*, MagickCore::MagickOffsetType,
                                                  MagickCore::MagickSizeType, void* flag) {
    const auto* cancel = static_cast<const std::atomic<bool>*>(flag);
    return cancel && cancel->load(std::memory_order_relaxed) ? MagickCore::MagickFalse
                                                             : MagickCore::MagickTrue;
}

void stopWhenCancelled(Magick::Image& image) {
    if (const std::atomic<bool>* cancel = jobCancelFlag())
        MagickCore::SetImageInfoProgressMonitor(image.imageInfo(), goOnUnlessCancelled,
                                                const_cast<std::atomic<bool>*>(cancel));
}

QImage exportPixels(Magick::Image& image) {
    const int width = int(image.columns()), height = int(image.rows());
    QImage out;
    const bool ok = magickCall([&] {
        image.colorSpace(Magick::sRGBColorspace); // CMYK and grey documents
        // Straight into the picture's own format (bytes B, G, R, A in memory on little-endian
        // machines; rows of four-byte pixels have no padding), so no copy or conversion follows.
        // Without an alpha channel ImageMagick writes it opaque.
        out = recycledImage(QSize(width, height), QImage::Format_ARGB32);
        const char* order = QSysInfo::ByteOrder == QSysInfo::LittleEndian ? "BGRA" : "ARGB";
        if (!out.isNull())
            image.write(0, 0, width, height, order, Magick::CharPixel, out.bits());
    });
    return ok ? out : QImage();
}

} // namespace

bool readIntoBlob(QIODevice& device, qint64 size, qint64 lead, Magick::Blob* blob) {
    constexpr qint64 kSlice = qint64(4) << 20;
    if (size < 0 || !device.seek(0))
        return false;
    char* buffer = static_cast<char*>(std::malloc(size_t(lead + size)));
    if (!buffer)
        return false;
    std::memset(buffer, 0, size_t(lead));
    for (qint64 done = 0; done < size;) {
        const qint64 got =
            jobCancelled() ? -1 : device.read(buffer + lead + done, std::min(kSlice, size - done));
        if (got <= 0) {
            std::free(buffer);
            return false;
        }
        done += got;
    }
    blob->updateNoCopy(buffer, size_t(lead + size), Magick::Blob::MallocAllocator);
    return true;
}

QByteArray viewOf(const Magick::Blob& blob) {
    return QByteArray::fromRawData(static_cast<const char*>(blob.data()), qsizetype(blob.length()));
}

QImage readWithMagick(const Magick::Blob& blob, const char* format, QSize size) {
    initMagick();
    // Held until the pixels are out: converting them may make ImageMagick open a new cache.
    const auto turn = magickTurn();
    if (jobCancelled()) // while it waited for its turn
        return {};
    Magick::Image image;
    stopWhenCancelled(image);
    const bool ok = magickCall([&] {
        image.magick(format);
        image.subImage(0); // the merged picture of a PSD, not its layers
        image.subRange(1);
        image.read(blob);
    });
    // A decode stopped by its cancel may still give an image of the promised size, half drawn.
    if (!ok || qint64(image.columns()) != size.width() || qint64(image.rows()) != size.height() ||
        jobCancelled())
        return {};
    return exportPixels(image);
}

bool decodingOwnPicture() {
    return t_ownPicture;
}

void setDecodingOwnPicture(bool own) {
    t_ownPicture = own;
}

void holdMagickTurn(const std::function<void()>& whileHeld) {
    const std::lock_guard turn(g_magickTurn);
    whileHeld();
}

int decodesWaitingForTheirTurn() {
    return g_waitingForTurn.load();
}

} // namespace platform
