// Opens a 24-megapixel picture of each raster type, then turns it by 7 degrees and zooms it
// to 150 %, each step timed beside what QImage alone takes for the same work on the same
// pixels, so that the cost of the program's own layer shows. The pictures are written to a
// temporary folder at start. `open_beside_reader/...` opens baseline, progressive and
// arithmetic-coded JPEG, PNG and TIFF files of 6 and 24 megapixels (JPEG and PNG also of 81)
// turn about with QImageReader::read of the same file and, for JPEG and PNG, with the format's
// library alone decoding it into a fresh huge-page buffer (bench/LibraryDecodes.h); it gives
// the fastest open against the fastest of each (x_reader, x_floor) and the peak memory over the
// picture's w*h*4 bytes.
// `open_png_16bit_adam7/...` opens a 16-bit RGBA PNG interlaced (Adam7) beside the same picture
// not interlaced, written alike by libpng, at 24 and 64 megapixels: time (x_plain) and peak
// (peak_x_pixels, plain_peak_x_pixels) over the picture's w*h*4 bytes.
// `refuse/...` and `cancel/...` (PictureRefusalBench.cpp): damaged and hostile files, and the
// cancel of heavy ones.
// `open_padded/...` opens a 64x48 PSD padded in its image resources to 1.2 GB and a PICT padded
// with zeros to 450 MB, beside a plain read of the file, and times how long a decode goes on after
// its cancel.
// `open_psd_alpha/64MP` opens an 8000x8000 Photoshop document of a photo with alpha (PackBits, as
// ImageMagick writes it) beside an 8-bit RGBA PNG of the same picture, and beside the road it took
// before (ImageMagick in the picture drawer): time (x_png, x_drawer) and the peak of the program
// and its drawers together over the picture's w*h*4 bytes (peak_x_pixels, png_peak_x_pixels,
// drawer_peak_x_pixels).
// `bench_picture --cancel-cycles` prints instead what five File > Open / Cancel cycles of a
// 99-megapixel 16-bit PNG hold in the main window, beside one whole open.
// `bench_picture --pdf-cancel-cycles` does the same for a 3300-point PDF page at High resolution
// (98 megapixels), with the program's memory and its page drawers' counted together, and
// cancels a page whose one image is 40000x40000; each both with the bundle's page drawer and
// drawn in the program's own process, as before the drawer.
#include "bench/BenchMain.h"
#include "bench/BenchScan.h"
#include "bench/LibraryDecodes.h"
#include "bench/PictureRefusalBench.h"
#include "bench/ProcessMemory.h"
#include "dialogs/ChoosePDFpageWindow.h"
#include "formats/PdfPageProcess.h"
#include "formats/PictureDrawer.h"
#include "formats/PictureIO.h"
#include "image/ImageFilter.h"
#include "image/PictureTransforms.h"
#include "mainwindow/MainWindow.h"
#include "pixels/PixelBuffers.h"
#include "platform/Desktop.h"
#include "platform/JobCancel.h"
#include "platform/WorkerWait.h"
#include "tests/support/HostilePdf.h"
#include "tests/support/SamplePictures.h"

#include <Magick++.h>
#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QImageReader>
#include <QImageWriter>
#include <QPainter>
#include <QPushButton>
#include <QRadioButton>
#include <QSysInfo>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>
#include <QTransform>
#include <atomic>
#include <benchmark/benchmark.h>
#include <chrono>
#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <malloc.h>
#include <map>
#include <png.h>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

constexpr int kWidth = bench::kScanWidth, kHeight = bench::kScanHeight;
constexpr double kAngle = 7;
constexpr double kPercent = 150;

using bench::makeScan;

bool writeWithQt(const QImage& scan, const QString& path, const char* format) {
    QImageWriter writer(path, format);
    if (QByteArray(format) == "tiff")
        writer.setCompression(1); // LZW
    return writer.write(scan);
}

bool writeWithMagick(const QImage& scan, const QString& path, const char* format) {
    try {
        const QImage rgb = scan.convertToFormat(QImage::Format_RGB888);
        QByteArray packed;
        packed.reserve(qsizetype(kWidth) * kHeight * 3);
        for (int y = 0; y < kHeight; ++y)
            packed.append(reinterpret_cast<const char*>(rgb.constScanLine(y)), kWidth * 3);
        Magick::Image image(kWidth, kHeight, "RGB", Magick::CharPixel, packed.constData());
        image.magick(format);
        image.write(path.toStdString());
        return true;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "%s: %s\n", format, e.what());
        return false;
    }
}

struct Type {
    const char* name;
    const char* file;
    const char* format;
    bool qtWrites;
};
constexpr Type kTypes[] = {{"jpeg", "scan.jpg", "jpeg", true},   {"png", "scan.png", "png", true},
                           {"gif", "scan.gif", "GIF", false},    {"tiff", "scan.tif", "tiff", true},
                           {"pict", "scan.pict", "PICT", false}, {"psd", "scan.psd", "PSD", false}};

struct Fixtures {
    QTemporaryDir dir;
    std::map<std::string, QString> files;
    std::map<std::string, platform::PicturePtr> decoded;
};

Fixtures& fixtures() {
    static Fixtures* made = [] {
        auto* f = new Fixtures;
        Magick::InitializeMagick(nullptr);
        const QImage scan = makeScan();
        for (const Type& t : kTypes) {
            const QString path = f->dir.filePath(t.file);
            const bool ok =
                t.qtWrites ? writeWithQt(scan, path, t.format) : writeWithMagick(scan, path, t.format);
            if (!ok)
                continue;
            f->files[t.name] = path;
            if (platform::PicturePtr pic = platform::openPicture(path))
                f->decoded[t.name] = pic;
            else
                std::fprintf(stderr, "%s: the program could not open its own %s file\n", t.name, t.file);
        }
        return f;
    }();
    return *made;
}

platform::PicturePtr decoded(benchmark::State& state, const std::string& type) {
    auto it = fixtures().decoded.find(type);
    if (it == fixtures().decoded.end()) {
        state.SkipWithError("no picture of this type");
        return nullptr;
    }
    return it->second;
}

void pixelsPerSecond(benchmark::State& state, qint64 pixels) {
    state.counters["Mpx/s"] =
        benchmark::Counter(double(pixels) / 1e6, benchmark::Counter::kIsIterationInvariantRate);
}

void open(benchmark::State& state, std::string type) {
    const QString path = fixtures().files[type];
    for (auto _ : state)
        benchmark::DoNotOptimize(platform::openPicture(path));
    pixelsPerSecond(state, qint64(kWidth) * kHeight);
}

void rotateEffect(benchmark::State& state, std::string type) {
    const platform::PicturePtr pic = decoded(state, type);
    platform::RotateEffect effect;
    for (auto _ : state)
        if (pic)
            benchmark::DoNotOptimize(effect.Apply(pic, kAngle, PictureTransforms::kRotateFill));
    pixelsPerSecond(state, qint64(kWidth) * kHeight);
}

void qtTransformed(benchmark::State& state, std::string type) {
    const platform::PicturePtr pic = decoded(state, type);
    const QTransform turn = QTransform().rotate(kAngle);
    for (auto _ : state)
        if (pic)
            benchmark::DoNotOptimize(pic->image().transformed(turn, Qt::SmoothTransformation));
    pixelsPerSecond(state, qint64(kWidth) * kHeight);
}

void scaleEffect(benchmark::State& state, std::string type) {
    const platform::PicturePtr pic = decoded(state, type);
    platform::ScaleEffect effect;
    for (auto _ : state)
        if (pic)
            benchmark::DoNotOptimize(effect.BilinearScale(pic, PictureTransforms::zoomed(kWidth, kPercent),
                                                          PictureTransforms::zoomed(kHeight, kPercent)));
    pixelsPerSecond(state, qint64(kWidth) * kHeight);
}

void qtScaled(benchmark::State& state, std::string type) {
    const platform::PicturePtr pic = decoded(state, type);
    const QSize size(PictureTransforms::zoomed(kWidth, kPercent),
                     PictureTransforms::zoomed(kHeight, kPercent));
    for (auto _ : state)
        if (pic)
            benchmark::DoNotOptimize(
                pic->image().scaled(size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation));
    pixelsPerSecond(state, qint64(kWidth) * kHeight);
}

// What a move of the rotate slider costs the window: the base picture and its mask turned.
void rotatePicStep(benchmark::State& state, std::string type) {
    const platform::PicturePtr pic = decoded(state, type);
    const platform::PicturePtr base = pic ? pic->copy() : nullptr;
    for (auto _ : state)
        if (base)
            benchmark::DoNotOptimize(PictureTransforms::rotateThenScale(base, kAngle, 100));
    pixelsPerSecond(state, qint64(kWidth) * kHeight);
}

// ---- Opening beside Qt's own reader, with the peak memory of each.

struct ReadCase {
    const char* name;
    const char* suffix;
    int bitsPerChannel;
    bool progressive = false;
    bool lzw = false;
    bool arithmetic = false;
};
// Baseline and progressive JPEG and 8-bit RGB PNG as Qt writes them, arithmetic-coded JPEG as
// cjpeg does; TIFFs RGB, uncompressed or LZW, written by ImageMagick.
constexpr ReadCase kReadCases[] = {{"jpeg", "jpg", 8},
                                   {"jpeg_progressive", "jpg", 8, true},
                                   {"jpeg_arithmetic", "jpg", 8, false, false, true},
                                   {"png", "png", 8},
                                   {"tiff_8bit", "tif", 8},
                                   {"tiff_16bit", "tif", 16},
                                   {"tiff_8bit_lzw", "tif", 8, false, true}};

struct ReadSize {
    const char* name;
    int width, height;
};
constexpr ReadSize kReadSizes[] = {{"6MP", 3000, 2000}, {"24MP", kWidth, kHeight}, {"81MP", 10800, 7500}};

bool writeTiff(const QImage& scan, const QString& path, int bitsPerChannel, bool lzw) {
    try {
        const QImage rgb = scan.convertToFormat(QImage::Format_RGB888);
        QByteArray packed;
        packed.reserve(qsizetype(rgb.width()) * rgb.height() * 3);
        for (int y = 0; y < rgb.height(); ++y)
            packed.append(reinterpret_cast<const char*>(rgb.constScanLine(y)), rgb.width() * 3);
        Magick::Image image(size_t(rgb.width()), size_t(rgb.height()), "RGB", Magick::CharPixel,
                            packed.constData());
        image.type(Magick::TrueColorType); // a grey page stays three channels
        image.depth(size_t(bitsPerChannel));
        image.compressType(lzw ? Magick::LZWCompression : Magick::NoCompression);
        image.magick("TIFF");
        image.write(path.toStdString());
        return true;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "tiff: %s\n", e.what());
        return false;
    }
}

// The case's file, written on first use; empty when it could not be.
QString readCaseFile(const ReadCase& c, const ReadSize& size) {
    static QTemporaryDir dir;
    static std::map<std::string, QString> made;
    const std::string key = std::string(c.name) + "/" + size.name;
    if (auto it = made.find(key); it != made.end())
        return it->second;
    const QString path =
        dir.filePath(QString::fromStdString(std::string(c.name) + "_" + size.name + "." + c.suffix));
    const QImage scan = bench::makeScan(size.width, size.height);
    QImageWriter writer(path);
    writer.setProgressiveScanWrite(c.progressive);
    const auto writeArithmetic = [&] {
        const QByteArray jpeg = testsupport::cjpeg(scan, {QStringLiteral("-arithmetic")});
        QFile file(path);
        return !jpeg.isEmpty() && file.open(QIODevice::WriteOnly) && file.write(jpeg) == jpeg.size();
    };
    const bool ok = std::string(c.suffix) == "tif" ? writeTiff(scan, path, c.bitsPerChannel, c.lzw)
                    : c.arithmetic                 ? writeArithmetic()
                                                   : writer.write(scan);
    return made[key] = ok ? path : QString();
}

// Runs `read` once; its time in ns, and the peak it raised the resident set by, in MB.
// Memory freed by the last read is handed back first (glibc keeps freed heap resident for
// reuse, the pixel pool keeps idle buffers a while), so that every read, as a first open
// does, takes fresh memory and shows its peak.
template <class Read> std::pair<double, double> timedWithPeak(Read read) {
    platform::releaseIdleBuffers();
    malloc_trim(0);
    const double before = bench::statusMB("VmRSS:");
    bench::resetPeak();
    QElapsedTimer timer;
    timer.start();
    const auto result = read();
    const double ns = double(timer.nsecsElapsed());
    const double peak = bench::statusMB("VmHWM:") - before;
    if (result.isNull())
        return {-1, 0};
    return {ns, peak};
}

struct Held { // a picture as a result that says whether there is one
    platform::PicturePtr pic;
    bool isNull() const { return !pic; }
};

struct Decoded { // a decode that keeps nothing
    bool ok;
    bool isNull() const { return !ok; }
};

// The format's library alone, into huge pages; null for a format without one here.
using Floor = bool (*)(const QString&);
Floor floorOf(const ReadCase& c) {
    const std::string name = c.name;
    if (name.rfind("jpeg", 0) == 0)
        return bench::jpegIntoHugePages;
    return name == "png" ? bench::pngIntoHugePages : nullptr;
}

void openBesideReader(benchmark::State& state, ReadCase c, ReadSize size) {
    const QString path = readCaseFile(c, size);
    if (path.isEmpty()) {
        state.SkipWithError("the file could not be written");
        return;
    }
    // Qt's reader may take the largest picture the program opens.
    QImageReader::setAllocationLimit(int(platform::kMaxPicturePixels * 8 / (1024 * 1024)) + 1);
    const Floor floor = floorOf(c);
    double ours = 1e30, reader = 1e30, floorNs = 1e30, ourPeak = 0, readerPeak = 0;
    for (auto _ : state) {
        const auto [readerNs, readerMB] = timedWithPeak([&] {
            QImage image;
            QImageReader(path).read(&image);
            return image;
        });
        if (floor) {
            const auto [ns, mb] = timedWithPeak([&] { return Decoded{floor(path)}; });
            floorNs = std::min(floorNs, ns < 0 ? 1e30 : ns);
        }
        const auto [ns, mb] = timedWithPeak([&] { return Held{platform::openPicture(path)}; });
        if (ns < 0 || readerNs < 0) {
            state.SkipWithError("a reader gave no picture");
            return;
        }
        state.SetIterationTime(ns / 1e9);
        ours = std::min(ours, ns);
        reader = std::min(reader, readerNs);
        ourPeak = std::max(ourPeak, mb);
        readerPeak = std::max(readerPeak, readerMB);
    }
    const double pictureMB = double(size.width) * size.height * 4 / 1048576.0;
    state.counters["x_reader"] = ours / reader;
    state.counters["reader_ms"] = reader / 1e6;
    if (floor) {
        state.counters["x_floor"] = ours / floorNs;
        state.counters["floor_ms"] = floorNs / 1e6;
    }
    state.counters["peak_x_pixels"] = ourPeak / pictureMB;
    state.counters["reader_peak_x_pixels"] = readerPeak / pictureMB;
}

// ---- A 16-bit PNG, interlaced and not.

// The scan at 16 bits a sample, RGBA, its low bytes grain, written by libpng at its quickest
// level (inflate takes as long whatever the level); false when it could not be written.
bool write16BitPng(const QString& path, int width, int height, bool interlaced) {
    const QImage scan = bench::makeScan(width, height);
    FILE* file = std::fopen(QFile::encodeName(path).constData(), "wb");
    png_structp png =
        file ? png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr) : nullptr;
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    std::vector<png_uint_16> row(size_t(width) * 4);
    if (!info || setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        if (file)
            std::fclose(file);
        return false;
    }
    png_init_io(png, file);
    png_set_compression_level(png, 1);
    png_set_IHDR(png, info, png_uint_32(width), png_uint_32(height), 16, PNG_COLOR_TYPE_RGB_ALPHA,
                 interlaced ? PNG_INTERLACE_ADAM7 : PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                 PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    if (QSysInfo::ByteOrder == QSysInfo::LittleEndian)
        png_set_swap(png);
    const int passes = png_set_interlace_handling(png);
    for (int pass = 0; pass < passes; ++pass)
        for (int y = 0; y < height; ++y) {
            const auto* line = reinterpret_cast<const QRgb*>(scan.constScanLine(y));
            for (int x = 0; x < width; ++x) {
                const auto grain = png_uint_16((x * 7 + y * 13) % 97);
                row[size_t(x) * 4] = png_uint_16(qRed(line[x]) * 256 + grain);
                row[size_t(x) * 4 + 1] = png_uint_16(qGreen(line[x]) * 256 + grain);
                row[size_t(x) * 4 + 2] = png_uint_16(qBlue(line[x]) * 256 + grain);
                row[size_t(x) * 4 + 3] = 0xFFFF;
            }
            png_write_row(png, reinterpret_cast<png_const_bytep>(row.data()));
        }
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    return std::fclose(file) == 0;
}

void openAdam7BesidePlain(benchmark::State& state, ReadSize size) {
    static QTemporaryDir dir;
    const QString name = QString::fromLatin1(size.name);
    const QString adam7 = dir.filePath(name + QStringLiteral("-adam7.png")),
                  plain = dir.filePath(name + QStringLiteral("-plain.png"));
    if ((!QFile::exists(adam7) && !write16BitPng(adam7, size.width, size.height, true)) ||
        (!QFile::exists(plain) && !write16BitPng(plain, size.width, size.height, false))) {
        state.SkipWithError("the files could not be written");
        return;
    }
    double ours = 1e30, plainNs = 1e30, peak = 0, plainPeak = 0;
    for (auto _ : state) {
        const auto [pns, pmb] = timedWithPeak([&] { return Held{platform::openPicture(plain)}; });
        const auto [ns, mb] = timedWithPeak([&] { return Held{platform::openPicture(adam7)}; });
        if (ns < 0 || pns < 0) {
            state.SkipWithError("the program gave no picture");
            return;
        }
        state.SetIterationTime(ns / 1e9);
        ours = std::min(ours, ns);
        plainNs = std::min(plainNs, pns);
        peak = std::max(peak, mb);
        plainPeak = std::max(plainPeak, pmb);
    }
    const double pictureMB = double(size.width) * size.height * 4 / 1048576.0;
    state.counters["x_plain"] = ours / plainNs;
    state.counters["plain_ms"] = plainNs / 1e6;
    state.counters["peak_MB"] = peak;
    state.counters["peak_x_pixels"] = peak / pictureMB;
    state.counters["plain_peak_x_pixels"] = plainPeak / pictureMB;
}

// The splash picture and its mask are decoded at every start, before the first window.
void openBundlePicture(benchmark::State& state, std::string file) {
    const QString path = QStringLiteral(GS_RESOURCES_DIR "/") + QString::fromStdString(file);
    for (auto _ : state)
        if (!platform::openPicture(path)) {
            state.SkipWithError("the bundle's picture is missing or unreadable");
            break;
        }
}

// ---- A small PSD or PICT padded to the size limit, as a hostile file may be.

// 64x48 written by ImageMagick, then zeros up to `bytes` (sparse: nothing is written for them).
QString paddedFile(const char* format, qint64 bytes) {
    static QTemporaryDir dir;
    const QString path = dir.filePath(
        QStringLiteral("padded-%1-%2.%3").arg(bytes).arg(format).arg(QString::fromLatin1(format).toLower()));
    if (QFile::exists(path))
        return path;
    Magick::InitializeMagick(nullptr);
    Magick::Image image(Magick::Geometry(64, 48), Magick::Color("white"));
    image.magick(format);
    if (QByteArray(format) == "PSD") { // padded inside its image resources: bytes after its data are damage
        Magick::Blob blob;
        image.write(&blob);
        const QByteArray psd(static_cast<const char*>(blob.data()), qsizetype(blob.length()));
        return testsupport::writePaddedPsd(path, psd, bytes) ? path : QString();
    }
    image.write(path.toStdString());
    QFile file(path);
    return file.resize(bytes) ? path : QString();
}

// Beside a plain read of the whole file into one buffer: time (x_read) and the peak over the
// file's size (peak_x_file); `cancel_ms`: how long a decode goes on after its job's cancel,
// raised 100 ms in.
void openPadded(benchmark::State& state, const char* format, qint64 bytes) {
    const QString path = paddedFile(format, bytes);
    if (path.isEmpty() || !platform::openPicture(path)) {
        state.SkipWithError("the padded file could not be made or opened");
        return;
    }
    double ours = 0, plain = 0, peak = 0, plainPeak = 0, cancelMs = 0;
    for (auto _ : state) {
        const auto [readNs, readMB] = timedWithPeak([&] {
            QFile file(path);
            return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
        });
        const auto [ns, mb] = timedWithPeak([&] { return Held{platform::openPicture(path)}; });
        state.SetIterationTime(ns / 1e9);
        ours += ns;
        plain += readNs;
        peak = std::max(peak, mb);
        plainPeak = std::max(plainPeak, readMB);
        auto flag = std::make_shared<std::atomic<bool>>(false);
        QElapsedTimer sinceCancel;
        std::thread decode([&] {
            const platform::JobCancelScope job(flag);
            platform::openPicture(path);
        });
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        *flag = true;
        sinceCancel.start();
        decode.join();
        cancelMs = std::max(cancelMs, double(sinceCancel.elapsed()));
    }
    const double fileMB = double(bytes) / 1048576.0;
    state.counters["x_read"] = ours / plain;
    state.counters["peak_x_file"] = peak / fileMB;
    state.counters["read_peak_x_file"] = plainPeak / fileMB;
    state.counters["cancel_ms"] = cancelMs;
}

void registerPsdCost();

void registerAll() {
    registerPsdCost();
    for (const ReadSize& size : kReadSizes)
        for (const ReadCase& c : kReadCases) {
            if (size.width * size.height > kWidth * kHeight && !floorOf(c))
                continue; // the largest size for the formats with a floor only
            benchmark::RegisterBenchmark(
                (std::string("open_beside_reader/") + c.name + "/" + size.name).c_str(), openBesideReader, c,
                size)
                ->Unit(benchmark::kMillisecond)
                ->UseManualTime()
                ->Iterations(6);
        }
    for (const ReadSize& size : {ReadSize{"24MP", kWidth, kHeight}, ReadSize{"64MP", 8000, 8000}})
        benchmark::RegisterBenchmark((std::string("open_png_16bit_adam7/") + size.name).c_str(),
                                     openAdam7BesidePlain, size)
            ->Unit(benchmark::kMillisecond)
            ->UseManualTime()
            ->Iterations(3);
    // As large as each kind may be: a PICT's limit is 500 MB, a PSD's 1.25 GB.
    for (const auto& [format, bytes] : {std::pair<const char*, qint64>{"PSD", 1'200'000'000},
                                        std::pair<const char*, qint64>{"PICT", 450'000'000}})
        benchmark::RegisterBenchmark(
            (std::string("open_padded/") + format + "/" + std::to_string(bytes / 1'000'000) + "MB").c_str(),
            openPadded, format, bytes)
            ->Unit(benchmark::kMillisecond)
            ->UseManualTime()
            ->Iterations(2);
    for (const char* file : {"splash.pct", "splash_mask.pct"})
        benchmark::RegisterBenchmark((std::string("bundle/open/") + file).c_str(), openBundlePicture,
                                     std::string(file))
            ->Unit(benchmark::kMillisecond)
            ->UseRealTime();
    using Step = void (*)(benchmark::State&, std::string);
    const std::pair<const char*, Step> steps[] = {
        {"open", open},
        {"rotate_7deg/RotateEffect", rotateEffect},
        {"rotate_7deg/QImage::transformed", qtTransformed},
        {"rotate_7deg/rotatePic_with_mask", rotatePicStep},
        {"scale_150pct/ScaleEffect", scaleEffect},
        {"scale_150pct/QImage::scaled", qtScaled},
    };
    for (const Type& t : kTypes)
        for (const auto& [name, step] : steps)
            benchmark::RegisterBenchmark((std::string(t.name) + "/" + name).c_str(), step,
                                         std::string(t.name))
                ->Unit(benchmark::kMillisecond)
                ->UseRealTime();
}

// ---- Open and Cancel, again and again, through the main window.

// A 16-bit RGBA PNG near the pixel limit, half see-through, that compresses to little.
QString makeBomb(const QTemporaryDir& dir) {
    const QString path = dir.filePath(QStringLiteral("bomb.png"));
    QImage deep(9000, 11000, QImage::Format_RGBA64);
    deep.fill(QColor(40, 80, 160, 128));
    return QImageWriter(path, "png").write(deep) ? path : QString();
}

void settleFor(int ms) {
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < ms)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
}

// Opens `path` in the window and presses the busy dialog's Cancel `cancelAtMs` after the open
// began, then returns at once, as a user who opens the next file would; false when the open
// ended by itself first.
bool openAndCancel(MainWindow* w, const QString& path, int cancelAtMs) {
    QElapsedTimer since;
    since.start();
    QCoro::Task<> opening = w->openImageFile(path);
    QDialog* busy = nullptr;
    while (!opening.isReady() && (!busy || !busy->isVisible() || since.elapsed() < cancelAtMs)) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
        busy = w->findChild<QDialog*>(QStringLiteral("workerBusyDialog"));
    }
    if (opening.isReady())
        return false;
    busy->findChild<QPushButton*>()->click();
    QCoro::waitFor(std::move(opening));
    return true;
}

int cancelCycles() {
    platform::setExecutableFileForTesting(QStringLiteral(GS_EXECUTABLE));
    MainWindow* w = MainWindow::instance();
    QTemporaryDir dir;
    const QString bomb = makeBomb(dir);
    if (bomb.isEmpty()) {
        std::fprintf(stderr, "could not write the picture\n");
        return 1;
    }
    malloc_trim(0);
    const double before = bench::statusMB("VmRSS:");
    bench::resetPeak();
    QElapsedTimer whole;
    whole.start();
    QCoro::waitFor(w->openImageFile(bomb));
    const double openMs = double(whole.elapsed());
    const double oneOpen = bench::statusMB("VmHWM:") - before;
    if (!w->theCurrentImage) {
        std::fprintf(stderr, "the picture did not open\n");
        return 1;
    }
    w->closeImage();
    settleFor(200);
    malloc_trim(0);
    // The decode alone, as the worker does it: the cancels below land within it.
    whole.start();
    platform::openPicture(bomb);
    const double decodeMs = double(whole.elapsed());
    malloc_trim(0);
    platform::releaseIdleBuffers();
    std::printf("one whole open: %.0f ms (decode %.0f ms), peak %.0f MB above the idle window (%.0f MB)\n",
                openMs, decodeMs, oneOpen, before);
    const double idle = bench::statusMB("VmRSS:");
    bench::resetPeak();
    for (int i = 0; i < 5; ++i) {
        // Each cancel lands at another moment of the decode, from early on to near its end.
        const int at = int(decodeMs * (i + 0.5) / 5);
        const bool cancelled = openAndCancel(w, bomb, at);
        std::printf("cycle %d: %s at %d ms; workers busy %d, resident %.0f MB above idle\n", i + 1,
                    cancelled ? "Cancel" : "opened before the Cancel", at,
                    platform::workerPool()->activeThreadCount(), bench::statusMB("VmRSS:") - before);
    }
    QElapsedTimer stop;
    stop.start();
    while (platform::workerJobsRunning())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
    std::printf("the last worker ended %lld ms after the last Cancel\n",
                static_cast<long long>(stop.elapsed()));
    const double cycles = bench::statusMB("VmHWM:") - before;
    const double justAfter = bench::statusMB("VmRSS:") - before;
    settleFor(250);
    const double quarter = bench::statusMB("VmRSS:") - before;
    settleFor(750);
    const double second = bench::statusMB("VmRSS:") - before;
    // The pixel pool keeps a buffer let go idle for a few seconds, for a next command to reuse.
    settleFor(platform::kIdleBufferMs);
    const double rested = bench::statusMB("VmRSS:") - before;
    std::printf(
        "five open/Cancel cycles: peak %.0f MB (%.2fx one open); resident above idle %.0f MB once "
        "the workers ended, %.0f MB after 0.25 s, %.0f MB after 1 s, %.0f MB once the pool's idle buffers "
        "have gone (idle after the whole open: %+.0f MB)\n",
        cycles, cycles / oneOpen, justAfter, quarter, second, rested, idle - before);
    return 0;
}

// ---- PDF pages: Cancel during a render, with the page drawer in a process of its own.

// Resident megabytes and CPU ticks of this process and of the processes it started.
struct TreeUse {
    double residentMB = 0;
    long long ticks = 0;
    int children = 0;
};

TreeUse treeUse() {
    TreeUse use;
    const QByteArray self = QByteArray::number(::getpid());
    const double pageMB = double(::sysconf(_SC_PAGESIZE)) / (1024.0 * 1024.0);
    auto add = [&](const QByteArray& pid) {
        QFile stat(QStringLiteral("/proc/") + QString::fromLatin1(pid) + QStringLiteral("/stat"));
        if (!stat.open(QIODevice::ReadOnly))
            return false;
        const QByteArray line = stat.readAll();
        const QList<QByteArray> f = line.mid(line.lastIndexOf(')') + 2).split(' ');
        if (f.size() < 22)
            return false;
        if (pid != self && f[1] != self)
            return false;
        use.ticks += f[11].toLongLong() + f[12].toLongLong(); // utime, stime
        if (pid == self)                                      // and what the ended page drawers used
            use.ticks += f[13].toLongLong() + f[14].toLongLong();
        use.residentMB += f[21].toDouble() * pageMB; // rss in pages
        return true;
    };
    add(self);
    for (const QString& pid : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs))
        if (pid.front().isDigit() && pid.toLatin1() != self && add(pid.toLatin1()))
            ++use.children;
    return use;
}

// The highest resident memory of the process tree while it lives, sampled every 5 ms.
class TreePeak {
  public:
    TreePeak()
        : m_thread([this] {
              while (!m_stop) {
                  const double now = treeUse().residentMB;
                  if (now > m_peak)
                      m_peak = now;
                  std::this_thread::sleep_for(std::chrono::milliseconds(5));
              }
          }) {}
    ~TreePeak() {
        m_stop = true;
        m_thread.join();
    }
    double peak() const { return m_peak; }
    void reset() { m_peak = 0; }

  private:
    std::atomic<bool> m_stop = false;
    std::atomic<double> m_peak = 0;
    std::thread m_thread;
};

// Answers the page chooser at once: page 1 at the resolution asked.
std::unique_ptr<QTimer> answerChooser(bool high) {
    auto timer = std::make_unique<QTimer>();
    QObject::connect(timer.get(), &QTimer::timeout, [high] {
        ChoosePDFpageWindow* chooser = ChoosePDFpageWindow::existing();
        if (!chooser || !chooser->isVisible())
            return;
        (high ? chooser->RadioButton1() : chooser->NormalBtn())->click();
        chooser->PushButton1()->click();
    });
    timer->start(5);
    return timer;
}

QString writePdf(const QTemporaryDir& dir, const char* name, const QByteArray& bytes) {
    const QString path = dir.filePath(QString::fromLatin1(name));
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size() ? path : QString();
}

// Waits until no worker runs and no page drawer lives; the milliseconds that took.
long long untilAllEnded() {
    QElapsedTimer t;
    t.start();
    while (platform::workerJobsRunning() || treeUse().children > 0)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
    return t.elapsed();
}

// CPU seconds the process tree uses in the next `ms`, the window thread asleep meanwhile
// (a turning event loop would count its own spinning).
double cpuOver(int ms) {
    const long long from = treeUse().ticks;
    QThread::msleep(ms);
    return double(treeUse().ticks - from) / double(::sysconf(_SC_CLK_TCK));
}

// The share of one core that the process tree used from 1 s to 2 s after now.
double busyOneSecondOn() {
    settleFor(1000);
    return cpuOver(1000);
}

void pdfCycles(MainWindow* w, const QString& page, const char* road) {
    const auto chooser = answerChooser(true);
    auto sampling = std::make_unique<TreePeak>();
    TreePeak& sampler = *sampling;
    malloc_trim(0);
    const double before = treeUse().residentMB;
    sampler.reset();
    QElapsedTimer whole;
    whole.start();
    QCoro::waitFor(w->openImageFile(page));
    const double openMs = double(whole.elapsed());
    const double oneOpen = sampler.peak() - before;
    if (!w->theCurrentImage) {
        std::printf("%s: the page did not open\n", road);
        return;
    }
    w->closeImage();
    settleFor(300);
    malloc_trim(0);
    sampler.reset();
    const double idle = treeUse().residentMB;
    for (int i = 0; i < 5; ++i) {
        // Within the render, which the busy dialog's delay and the chooser precede.
        const int at = int(400 + (openMs - 400) * (i + 0.5) / 6);
        const bool cancelled = openAndCancel(w, page, at);
        std::printf("%s cycle %d: %s at %d ms; workers busy %d, page drawers %d\n", road, i + 1,
                    cancelled ? "Cancel" : "opened before the Cancel", at,
                    platform::workerPool()->activeThreadCount(), treeUse().children);
    }
    const double cycles = sampler.peak() - before;
    const long long ended = untilAllEnded();
    sampling.reset(); // its own reading of /proc is no work of the program's
    const double busy = busyOneSecondOn();
    std::printf(
        "%s: one whole open %.0f ms, peak %.0f MB above idle (%.0f MB); five open/Cancel cycles: peak "
        "%.0f MB (%.2fx one open); all work ended %lld ms after the last Cancel; CPU from 1 s to 2 s "
        "after it: %.2f s; resident then %+.0f MB from idle\n",
        road, openMs, oneOpen, before, cycles, cycles / oneOpen, ended, busy, treeUse().residentMB - idle);
}

void pdfHugeImage(MainWindow* w, const QString& page, const char* road) {
    const auto chooser = answerChooser(false);
    const bool cancelled = openAndCancel(w, page, 1500);
    const double justAfter = cpuOver(1000);
    const long long ended = untilAllEnded();
    const double busy = cpuOver(1000);
    std::printf(
        "%s: 40000x40000 image %s at 1.5 s; CPU in the second after it %.2f s; all work ended %lld ms "
        "after that; CPU in the next second %.2f s\n",
        road, cancelled ? "cancelled" : "opened before the Cancel", justAfter, ended, busy);
}

int pdfCancelCycles() {
    MainWindow* w = MainWindow::instance();
    QTemporaryDir dir, noDrawer;
    const QString large = writePdf(dir, "large-page.pdf", testsupport::hostilePdf(QSizeF(3300, 3300)));
    const QString huge =
        writePdf(dir, "huge-image.pdf", testsupport::hostilePdf(QSizeF(200, 100), QSize(40000, 40000)));
    if (large.isEmpty() || huge.isEmpty()) {
        std::fprintf(stderr, "could not write the documents\n");
        return 1;
    }
    const std::pair<const char*, QString> roads[] = {
        {"page drawer", QStringLiteral(GS_EXECUTABLE)},
        {"in process", noDrawer.filePath(QStringLiteral("glyphscout"))},
    };
    for (const auto& [road, executable] : roads) {
        platform::setExecutableFileForTesting(executable);
        pdfCycles(w, large, road);
    }
    for (const auto& [road, executable] : roads) {
        platform::setExecutableFileForTesting(executable);
        pdfHugeImage(w, huge, road);
    }
    return 0;
}

// ---- A large Photoshop document with alpha: the program's and its drawers' memory together.

// The highest resident memory of this process's children while `work` runs, sampled every 5 ms,
// and this process's own peak over it: their sum bounds what the two held at once.
template <class Work> std::pair<double, double> timedTreePeak(Work work) {
    platform::releaseIdleBuffers();
    malloc_trim(0);
    const double before = bench::statusMB("VmRSS:");
    bench::resetPeak();
    std::atomic<bool> stop = false;
    std::atomic<double> children = 0;
    std::thread sampler([&] {
        while (!stop) {
            const double now = treeUse().residentMB - bench::statusMB("VmRSS:");
            if (now > children)
                children = now;
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
    });
    QElapsedTimer timer;
    timer.start();
    const bool ok = work();
    const double ns = double(timer.nsecsElapsed());
    stop = true;
    sampler.join();
    const double self = bench::statusMB("VmHWM:") - before;
    return {ok ? ns : -1, self + children};
}

struct PsdFiles {
    QTemporaryDir dir;
    QString psd, png;
    QSize size;
};

// The photo with a round clearing: transparent outside, half see-through at its edge.
const PsdFiles& psdFiles() {
    static PsdFiles* made = [] {
        auto* f = new PsdFiles;
        f->size = QSize(8000, 8000);
        QImage photo = bench::makePhoto(f->size.width(), f->size.height());
        const double r = f->size.width() * 0.45, c = f->size.width() / 2.0;
        std::vector<QByteArray> planes(4, QByteArray(qsizetype(f->size.width()) * f->size.height(), '\0'));
        for (int y = 0; y < photo.height(); ++y) {
            auto* line = reinterpret_cast<QRgb*>(photo.scanLine(y));
            for (int x = 0; x < photo.width(); ++x) {
                const double d = std::hypot(x - c, y - c);
                const int alpha = d < r ? 255 : d < r + 40 ? 128 : 0;
                line[x] = (line[x] & 0x00FFFFFFu) | quint32(alpha) << 24;
                const qsizetype at = qsizetype(y) * photo.width() + x;
                planes[0][at] = char(qRed(line[x]));
                planes[1][at] = char(qGreen(line[x]));
                planes[2][at] = char(qBlue(line[x]));
                planes[3][at] = char(alpha);
            }
        }
        testsupport::PsdLayout layout;
        layout.layerCount = -1; // the fourth channel is the merged picture's transparency
        const QByteArray psd = testsupport::psdOfPlanes(f->size, planes, layout);
        planes.clear();
        f->psd = f->dir.filePath(QStringLiteral("photo.psd"));
        f->png = f->dir.filePath(QStringLiteral("photo.png"));
        QFile file(f->psd);
        if (!file.open(QIODevice::WriteOnly) || file.write(psd) != psd.size() ||
            !QImageWriter(f->png, "png").write(photo))
            f->psd.clear();
        return f;
    }();
    return *made;
}

void openPsdBesidePng(benchmark::State& state) {
    const PsdFiles& files = psdFiles();
    platform::setExecutableFileForTesting(QStringLiteral(GS_EXECUTABLE));
    const QString drawer = platform::pictureDrawer();
    if (files.psd.isEmpty() || drawer.isEmpty()) {
        state.SkipWithError("the files could not be written, or there is no drawer");
        return;
    }
    // The road before: ImageMagick in the picture drawer, into the program's buffer.
    const auto byDrawer = [&] {
        QImage out = platform::recycledImage(files.size, QImage::Format_ARGB32);
        QFile file(files.psd);
        return file.open(QIODevice::ReadOnly) &&
               platform::drawInHelper(drawer,
                                      {QStringLiteral("PSD"), QString::number(files.size.width()),
                                       QString::number(files.size.height()), QString::number(file.size())},
                                      out, &file);
    };
    double ours = 1e30, png = 1e30, before = 1e30, peak = 0, pngPeak = 0, beforePeak = 0;
    for (auto _ : state) {
        const auto [pngNs, pngMB] =
            timedTreePeak([&] { return platform::openPicture(files.png) != nullptr; });
        const auto [beforeNs, beforeMB] = timedTreePeak(byDrawer);
        const auto [ns, mb] = timedTreePeak([&] { return platform::openPicture(files.psd) != nullptr; });
        if (ns < 0 || pngNs < 0 || beforeNs < 0) {
            state.SkipWithError("a road gave no picture");
            return;
        }
        state.SetIterationTime(ns / 1e9);
        ours = std::min(ours, ns);
        png = std::min(png, pngNs);
        before = std::min(before, beforeNs);
        peak = std::max(peak, mb);
        pngPeak = std::max(pngPeak, pngMB);
        beforePeak = std::max(beforePeak, beforeMB);
    }
    platform::setExecutableFileForTesting({});
    const double pictureMB = double(files.size.width()) * files.size.height() * 4 / 1048576.0;
    state.counters["x_png"] = ours / png;
    state.counters["x_drawer"] = ours / before;
    state.counters["png_ms"] = png / 1e6;
    state.counters["drawer_ms"] = before / 1e6;
    state.counters["peak_x_pixels"] = peak / pictureMB;
    state.counters["png_peak_x_pixels"] = pngPeak / pictureMB;
    state.counters["drawer_peak_x_pixels"] = beforePeak / pictureMB;
}

void registerPsdCost() {
    benchmark::RegisterBenchmark("open_psd_alpha/64MP", openPsdBesidePng)
        ->Unit(benchmark::kMillisecond)
        ->UseManualTime()
        ->Iterations(2);
}

} // namespace

int main(int argc, char** argv) {
    bench::preferOffscreen();
    QApplication app(argc, argv);
    Magick::InitializeMagick(nullptr);
    for (int i = 1; i < argc; ++i)
        if (std::strcmp(argv[i], "--cancel-cycles") == 0)
            return cancelCycles();
        else if (std::strcmp(argv[i], "--pdf-cancel-cycles") == 0)
            return pdfCancelCycles();
    return bench::runBenchmarks(argc, argv, [] {
        registerAll();
        bench::registerPictureRefusals();
    });
}
