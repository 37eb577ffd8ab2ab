// Damaged and hostile pictures, and the cancel of heavy ones, for bench_picture.
// `refuse/...`: the time each damaged or hostile file takes to be refused (or, for a bomb
// that is a valid picture, opened), with the peak it raises the resident set by (peak_MB, and
// peak_x_picture for one that opens). `cancel/...`: a heavy file of each kind opened on a
// worker and cancelled 300 ms in; how long the decode goes on after the cancel (after_ms),
// and the CPU seconds the process and its helpers use in the second after it returned; with
// the whole open's time as the program opens it (whole_open_ms) and all in this process, with
// no drawer (in_process_ms).
#include "bench/PictureRefusalBench.h"

#include "bench/ProcessMemory.h"
#include "formats/PictureIO.h"
#include "platform/Desktop.h"
#include "platform/JobCancel.h"
#include "tests/support/SamplePictures.h"

#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QThread>
#include <atomic>
#include <benchmark/benchmark.h>
#include <functional>
#include <malloc.h>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

using namespace testsupport;

// One damaged or hostile file: the benchmark's name suffix, a builder that makes its bytes only
// when its benchmark runs, and the kind handed to the decoder, so the decoder is chosen by this
// field and not by the bytes.
struct Hostile {
    const char* name;
    std::function<QByteArray()> make;
    platform::PictureKind kind;
};

// The 64x48 PNG that the zTXt bomb adds its chunks to.
QByteArray smallPng() {
    return qtWriter(photoLike(64, 48), "png");
}

// A function-local static, so each entry keeps one address for the life of the program;
// registerPictureRefusals hands &file to the benchmark, and that pointer is read when the
// benchmark runs.
const std::vector<Hostile>& hostileFiles() {
    static const std::vector<Hostile> files = {
        {"tiny_progressive_jpeg_whose_frame_says_10000_square",
         [] { return withFrameSize(cjpeg(photoLike(16, 16), {"-progressive"}), QSize(10000, 10000)); },
         platform::PictureKind::JPEG},
        {"sequential_jpeg_cut_at_a_third_with_an_end_marker",
         [] { return cutJpeg(cjpeg(photoLike(4000, 3000), {}), 1 / 3.0, true); },
         platform::PictureKind::JPEG},
        {"progressive_jpeg_cut_at_a_third_with_an_end_marker",
         [] { return cutJpeg(cjpeg(photoLike(4000, 3000), {"-progressive"}), 1 / 3.0, true); },
         platform::PictureKind::JPEG},
        {"arithmetic_jpeg_cut_at_a_third",
         [] { return cutJpeg(cjpeg(photoLike(4000, 3000), {"-arithmetic"}), 1 / 3.0, false); },
         platform::PictureKind::JPEG},
        {"arithmetic_jpeg_cut_at_a_third_with_an_end_marker",
         [] { return cutJpeg(cjpeg(photoLike(4000, 3000), {"-arithmetic"}), 1 / 3.0, true); },
         platform::PictureKind::JPEG},
        {"sequential_jpeg_with_4_KB_of_noise_in_its_scan",
         [] { return withNoiseInScan(cjpeg(photoLike(4000, 3000), {}), 4096); }, platform::PictureKind::JPEG},
        {"png_with_60_ztxt_chunks_of_7.9_MB", [] { return zTxtBomb(smallPng(), 60, 7'900'000); },
         platform::PictureKind::PNG},
        {"gif_screen_of_10000_square_with_5000_frames",
         [] { return gifScreenBomb(QSize(10000, 10000), 5000); }, platform::PictureKind::GIF},
        {"pict_drawing_its_frame_2000_times", [] { return pictOfBitmaps(QSize(1000, 1000), 2000); },
         platform::PictureKind::PICT},
        {"gif_100x100_whose_data_is_20_MB_of_clear_codes",
         [] { return gifOfClearCodes(QSize(100, 100), 20 << 20); }, platform::PictureKind::GIF},
        {"png_1x1_whose_data_inflates_to_4_GiB", [] { return pngOfZeros(qint64(4) << 30); },
         platform::PictureKind::PNG},
        {"gif_3000_square_after_20_MB_of_clear_codes",
         [] { return gifOfClearCodes(QSize(3000, 3000), 20 << 20, 254); }, platform::PictureKind::GIF},
        {"png_of_1000_bytes_claiming_100_megapixels",
         [] { return pngClaiming(QSize(10000, 10000), 8, 6, false, 1000); }, platform::PictureKind::PNG},
        {"tiff_of_130_bytes_claiming_100_megapixels", [] { return tiffClaiming(QSize(10000, 10000), 8); },
         platform::PictureKind::TIFF},
    };
    return files;
}

// Builds the bytes once, outside the timed loop, and times only pictureFromData. The reported time
// is set by hand, so trimming and the /proc reads are not counted. The peak kept is the largest
// rise in the resident set over all iterations.
void refuse(benchmark::State& state, const Hostile* file) {
    const QByteArray bytes = file->make();
    // An empty result means the builder failed, and timing the refusal of nothing would be
    // meaningless.
    if (bytes.isEmpty()) {
        state.SkipWithError("the file could not be made");
        return;
    }
    double ns = 0, peak = 0;
    QSize opened;
    for (auto _ : state) {
        // Gives freed heap back to the system first, so pages kept from the previous iteration are
        // not reused without raising the resident set, which would hide this open's peak.
        malloc_trim(0);
        const double before = bench::statusMB("VmRSS:");
        // The high-water mark is reset after `before` is read, so both start from the same
        // resident set.
        bench::resetPeak();
        QElapsedTimer timer;
        timer.start();
        const platform::PicturePtr picture = platform::pictureFromData(bytes, file->kind);
        const double took = double(timer.nsecsElapsed());
        state.SetIterationTime(took / 1e9);
        ns += took;
        // For example, with 120 MB resident before and a VmHWM of 520 MB, the peak is 400 MB.
        peak = std::max(peak, bench::statusMB("VmHWM:") - before);
        // Only the last iteration's result is kept; the picture itself is released at the end of
        // each iteration.
        opened = picture ? picture->image().size() : QSize();
    }
    state.counters["peak_MB"] = peak;
    state.counters["opened"] = opened.isEmpty() ? 0 : 1;
    // The peak is divided by the size of a 4-byte-per-pixel image of the opened size. A
    // 10000x10000 picture is about 381.5 MB, so a 400 MB peak gives about 1.05.
    if (!opened.isEmpty())
        state.counters["peak_x_picture"] = peak / (double(opened.width()) * opened.height() * 4 / 1048576.0);
}

// openPicture takes a path, so each heavy file is written out under a name that ends in this
// suffix.
struct Heavy {
    const char* name;
    std::function<QByteArray()> make;
    const char* suffix; // a PICT is known by its name
};

// Static for the same reason as hostileFiles: registration keeps pointers to these entries.
const std::vector<Heavy>& heavyFiles() {
    static const std::vector<Heavy> files = {
        {"jpeg_progressive_24MP", [] { return cjpeg(photoLike(6000, 4000), {"-progressive"}); }, "jpg"},
        {"jpeg_baseline_24MP", [] { return cjpeg(photoLike(6000, 4000), {}); }, "jpg"},
        {"png_24MP", [] { return qtWriter(photoLike(6000, 4000), "png"); }, "png"},
        {"gif_12MP", [] { return pillow(photoLike(4000, 3000), "L", "format='GIF'"); }, "gif"},
        {"tiff_lzw_24MP", [] { return magick(photoLike(6000, 4000), "TIFF", "-compress LZW"); }, "tif"},
        {"tiff_one_strip_24MP",
         [] {
             return magick(photoLike(6000, 4000), "TIFF", "-compress Zip -define tiff:rows-per-strip=4000");
         },
         "tif"},
        {"psd_24MP", [] { return magick(photoLike(6000, 4000), "PSD", "-compress RLE"); }, "psd"},
        {"pict_1600_square_drawn_12_times", [] { return pictOfBitmaps(QSize(1600, 1600), 12); }, "pict"},
    };
    return files;
}

// CPU ticks of this process, its threads and the helpers it has waited for.
long long processTicks() {
    // Returns 0 when the file cannot be read or has too few fields.
    QFile stat(QStringLiteral("/proc/self/stat"));
    if (!stat.open(QIODevice::ReadOnly))
        return 0;
    const QByteArray line = stat.readAll();
    // The command name sits in parentheses and may hold spaces, so the split starts two characters
    // past the last ')'. f[0] is then the state field (field 3), and f[11] to f[14] are utime,
    // stime, cutime and cstime (fields 14 to 17).
    const QList<QByteArray> f = line.mid(line.lastIndexOf(')') + 2).split(' ');
    return f.size() > 14 ? f[11].toLongLong() + f[12].toLongLong() + f[13].toLongLong() + f[14].toLongLong()
                         : 0;
}

void cancelHeavy(benchmark::State& state, const Heavy* file) {
    // One folder shared by every cancel benchmark. Each file is made once and reused by later
    // iterations and runs, and the folder is removed when the program exits.
    static QTemporaryDir dir;
    const QString path = dir.filePath(QString::fromLatin1(file->name) + '.' + QLatin1String(file->suffix));
    if (!QFile::exists(path)) {
        QFile out(path);
        const QByteArray bytes = file->make();
        // A short write counts as a failure, the same as an empty builder result.
        if (bytes.isEmpty() || !out.open(QIODevice::WriteOnly) || out.write(bytes) != bytes.size()) {
            state.SkipWithError("the file could not be made");
            return;
        }
    }
    double afterMs = 0, cpuAfter = 0, wholeMs = 0, hereMs = 0;
    for (auto _ : state) {
        QElapsedTimer whole;
        whole.start();
        // The open as the program does it, with the helper executable set; the slowest of the
        // iterations is kept.
        platform::openPicture(path);
        wholeMs = std::max(wholeMs, double(whole.elapsed()));
        platform::setExecutableFileForTesting({}); // no drawer: everything in this process
        whole.start();
        platform::openPicture(path);
        hereMs = std::max(hereMs, double(whole.elapsed()));
        // Restored before the cancelled open, so that open takes the same route as whole_open_ms,
        // and later benchmarks keep the setting made at registration.
        platform::setExecutableFileForTesting(QStringLiteral(GS_EXECUTABLE));
        // The flag is shared with JobCancelScope. The thread captures `cancel` and `ended` by
        // reference, which holds only because the thread is joined before they go out of scope.
        auto cancel = std::make_shared<std::atomic<bool>>(false);
        std::atomic<bool> ended = false;
        std::thread open([&] {
            const platform::JobCancelScope job(cancel);
            platform::openPicture(path);
            ended = true;
        });
        // If the open ends within these 300 ms, `ended` is already true and after_ms comes out
        // near zero.
        QThread::msleep(300);
        QElapsedTimer since;
        since.start();
        *cancel = true;
        // Polls every 0.5 ms, so after_ms is measured to about that step and ends when openPicture
        // returns, not when the thread is torn down.
        while (!ended)
            QThread::usleep(500);
        const double took = double(since.nsecsElapsed()) / 1e6;
        open.join();
        // The iteration time reported is the time from the cancel until the open returned.
        state.SetIterationTime(took / 1e3);
        afterMs = std::max(afterMs, took);
        // Catches workers or helpers still burning CPU after the return. Waited-for children count
        // through cutime and cstime. For example, 250 ticks in the second with 100 ticks a second
        // is 2.5 CPU seconds.
        const long long from = processTicks();
        QThread::msleep(1000);
        cpuAfter = std::max(cpuAfter, double(processTicks() - from) / double(::sysconf(_SC_CLK_TCK)));
    }
    state.counters["after_ms"] = afterMs;
    state.counters["cpu_next_s"] = cpuAfter;
    state.counters["whole_open_ms"] = wholeMs;
    state.counters["in_process_ms"] = hereMs;
}

} // namespace

namespace bench {

// Sets the helper executable before any benchmark runs, so every refuse run decodes with the
// helpers available. Each benchmark has a fixed iteration count because its files are slow to
// open.
void registerPictureRefusals() {
    platform::setExecutableFileForTesting(QStringLiteral(GS_EXECUTABLE)); // the bundle's helpers
    for (const Hostile& file : hostileFiles())
        benchmark::RegisterBenchmark((std::string("refuse/") + file.name).c_str(), refuse, &file)
            ->Unit(benchmark::kMillisecond)
            ->UseManualTime()
            ->Iterations(3);
    for (const Heavy& file : heavyFiles())
        benchmark::RegisterBenchmark((std::string("cancel/") + file.name).c_str(), cancelHeavy, &file)
            ->Unit(benchmark::kMillisecond)
            ->UseManualTime()
            ->Iterations(2);
}

} // namespace bench
