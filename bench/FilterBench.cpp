// The colour filters on a 24-megapixel picture, each beside a plain memory pass over the same
// buffer (a copy into a new buffer, as every filter makes one); the colour commands in the main
// window at 24 and 81 megapixels beside a pass in place over the same pixels; and the working
// picture's memory and turning cost in the main window: open, zoom to 200 %, turn by 7 degrees.
// `bench_filters --memory` prints the window figures instead of running the timings.
#include "app/GlobalModule.h"
#include "bench/BenchMain.h"
#include "bench/BenchScan.h"
#include "bench/ProcessMemory.h"
#include "dialogs/RotateWindow.h"
#include "formats/PictureIO.h"
#include "image/ColorEffects.h"
#include "image/ImageFilter.h"
#include "image/PictureCommands.h"
#include "image/PictureTransforms.h"
#include "image/UndoManager.h"
#include "mainwindow/MainWindow.h"
#include "pixels/PixelBuffers.h"
#include "pixels/RowBands.h"
#include "platform/Desktop.h"
#include "platform/Slider.h"
#include "platform/WorkerWait.h"
#include "tests/support/HeldPictures.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QImageReader>
#include <QImageWriter>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QThread>
#include <QTransform>
#include <benchmark/benchmark.h>
#include <cstdio>
#include <cstring>
#include <malloc.h>
#include <vector>

namespace {

using platform::PicturePtr;

const PicturePtr& scan() {
    static const PicturePtr pic = std::make_shared<platform::Picture>(bench::makeScan());
    return pic;
}

void perPixel(benchmark::State& state) {
    state.counters["Mpx/s"] = benchmark::Counter(double(scan()->width()) * scan()->height() / 1e6,
                                                 benchmark::Counter::kIsIterationInvariantRate);
}

// The least a filter can do: read every pixel and write it into a new buffer, split into the
// same row bands across cores as the filters are.
void memoryPass(benchmark::State& state) {
    const QImage& in = scan()->image();
    for (auto _ : state) {
        QImage out(in.size(), QImage::Format_ARGB32);
        bench::bandedCopy(in, out);
        benchmark::DoNotOptimize(out.constBits());
    }
    perPixel(state);
}

void invert(benchmark::State& state) {
    platform::InvertEffect effect;
    for (auto _ : state)
        benchmark::DoNotOptimize(effect.Apply(scan()));
    perPixel(state);
}

void grayscale(benchmark::State& state) {
    platform::GrayscaleEffect effect;
    for (auto _ : state)
        benchmark::DoNotOptimize(effect.Apply(scan(), 3));
    perPixel(state);
}

void brightness(benchmark::State& state) {
    platform::BrightnessEffect effect;
    for (auto _ : state)
        benchmark::DoNotOptimize(effect.Apply(scan(), -30));
    perPixel(state);
}

void contrast(benchmark::State& state) {
    platform::ContrastEffect effect;
    for (auto _ : state)
        benchmark::DoNotOptimize(effect.Apply(scan(), 60));
    perPixel(state);
}

void autoLevels(benchmark::State& state) {
    for (auto _ : state) {
        state.PauseTiming();
        const PicturePtr copy = std::make_shared<platform::Picture>(scan()->image().copy());
        copy->image().bits();
        state.ResumeTiming();
        platform::AutoLevel(copy);
    }
    perPixel(state);
}

// Two passes over a buffer that already exists, in the same bands: what AutoLevel (a histogram
// pass, then a table pass in place) is held to.
void memoryPassInPlace(benchmark::State& state) {
    QImage buffer = scan()->image().copy();
    uchar* const bits = buffer.bits();
    const qsizetype stride = buffer.bytesPerLine();
    for (auto _ : state) {
        for (int pass = 0; pass < 2; ++pass)
            platform::forRowBands(buffer, [&](int y0, int y1) {
                for (int y = y0; y < y1; ++y) {
                    auto* p = reinterpret_cast<quint32*>(bits + y * stride);
                    for (int x = 0; x < buffer.width(); ++x)
                        p[x] ^= 0x00ffffffu;
                }
            });
        benchmark::DoNotOptimize(buffer.constBits());
    }
    perPixel(state);
}

void rotateStep(benchmark::State& state) {
    for (auto _ : state)
        benchmark::DoNotOptimize(PictureTransforms::rotateThenScale(scan(), 7, 100));
    perPixel(state);
}

void qtTransformed(benchmark::State& state) {
    for (auto _ : state)
        benchmark::DoNotOptimize(
            scan()->image().transformed(QTransform().rotate(7), Qt::SmoothTransformation));
    perPixel(state);
}

// ---- The window: opening a 24-megapixel JPEG and the colour commands at 100 %, each beside
// its floor measured in the same run. Peaks are the resident high-water mark above what the
// program held just before, over the picture's own w * h * 4 bytes.

// The resident set now and its high-water mark in MB; the mark starts again at resetPeak().
double peakMB();
double currentMB();
void resetPeak();

double pictureMB() {
    return double(bench::kScanWidth) * bench::kScanHeight * 4 / 1048576.0;
}

const QString& scanJpeg() {
    static QTemporaryDir dir;
    static const QString path = [] {
        const QString file = dir.filePath(QStringLiteral("scan.jpg"));
        QImageWriter(file, "jpeg").write(bench::makeScan());
        return file;
    }();
    return path;
}

MainWindow* window() {
    static MainWindow* w = [] {
        platform::setExecutableFileForTesting(QStringLiteral(GS_EXECUTABLE));
        return MainWindow::instance();
    }();
    return w;
}

// Runs `step` once per iteration after an untimed `setup`; reports the largest peak over the
// picture's size and, when `floorMs` is given, the time per step over that floor.
// The first step is also reported on its own (first_x_floor): it is the one a user meets; and
// the steps from the second on (later_x_floor).
// `after`, untimed, runs before the peak is read: what a step leaves to a worker counts in it.
template <class Setup, class Step, class After = void (*)()>
void measured(
    benchmark::State& state, Setup setup, Step step, double floorMs = 0, double megabytes = pictureMB(),
    After after = [] {}) {
    double worstPeak = 0, firstMs = -1, laterMs = 0;
    int steps = 0;
    for (auto _ : state) {
        state.PauseTiming();
        setup();
        const double before = currentMB();
        resetPeak();
        QElapsedTimer took;
        took.start();
        state.ResumeTiming();
        step();
        state.PauseTiming();
        const double ms = took.nsecsElapsed() / 1e6;
        if (firstMs < 0)
            firstMs = ms;
        if (++steps > 1)
            laterMs += ms;
        after();
        worstPeak = std::max(worstPeak, peakMB() - before);
        state.ResumeTiming();
    }
    state.counters["peak_x_pixels"] = worstPeak / megabytes;
    if (floorMs > 0) {
        state.counters["x_floor"] =
            benchmark::Counter(double(state.iterations()) * floorMs / 1e3,
                               benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
        state.counters["first_x_floor"] = firstMs / floorMs;
        if (steps > 1)
            state.counters["later_x_floor"] = laterMs / (steps - 1) / floorMs;
    }
}

void nothing() {}

// The least opening can do: Qt's reader alone, straight from the file.
QImage readerAlone() {
    QImageReader::setAllocationLimit(1024);
    QImageReader reader(scanJpeg(), "jpeg");
    QImage image;
    reader.read(&image);
    return image;
}

// The floors are timed once, as the fastest of a few runs, before the steps that use them.
template <class Fn> double fastestMs(Fn fn) {
    double best = 1e12;
    for (int i = 0; i < 5; ++i) {
        QElapsedTimer t;
        t.start();
        fn();
        best = std::min(best, t.nsecsElapsed() / 1e6);
    }
    return best;
}

double readerMs() {
    static const double ms = fastestMs([] { benchmark::DoNotOptimize(readerAlone()); });
    return ms;
}

void openReaderAlone(benchmark::State& state) {
    measured(state, nothing, [] { benchmark::DoNotOptimize(readerAlone()); });
}

// What File > Open does once the worker has the path: decode, then load into the window.
void openInWindow(benchmark::State& state) {
    MainWindow* w = window();
    measured(
        state, [w] { w->closeImage(); }, [w] { w->loadImage(platform::openPicture(scanJpeg())); },
        readerMs());
    w->closeImage();
}

// One pass in place over a warm buffer: what a colour command's arithmetic needs at least.
void passInPlace(QImage& buffer) {
    uchar* const bits = buffer.bits();
    const qsizetype stride = buffer.bytesPerLine();
    platform::forRowBands(buffer, [&](int y0, int y1) {
        for (int y = y0; y < y1; ++y) {
            auto* p = reinterpret_cast<quint32*>(bits + y * stride);
            for (int x = 0; x < buffer.width(); ++x)
                p[x] ^= 0x00ffffffu;
        }
    });
}

// The same pass plus one copy of the pixels into new memory, which an undo record needs.
void floorPassAndCopy(benchmark::State& state) {
    QImage warm = scan()->image().copy();
    passInPlace(warm);
    measured(state, nothing, [&warm] {
        QImage kept(warm.size(), QImage::Format_ARGB32);
        bench::bandedCopy(warm, kept);
        passInPlace(warm);
        benchmark::DoNotOptimize(kept.constBits());
    });
}

// A scan of 24 or 81 megapixels.
QImage scanOf(qint64 megapixels) {
    return megapixels == 81 ? bench::makeScan(10800, 7500) : bench::makeScan();
}

void floorPassInPlace(benchmark::State& state) {
    QImage warm = scanOf(state.range(0));
    passInPlace(warm);
    measured(
        state, nothing, [&warm] { passInPlace(warm); }, 0, warm.sizeInBytes() / 1048576.0);
}

// Turns the event loop until the window's picture job has ended and its pictures are in.
void untilPictureIn() {
    QCoreApplication::processEvents(QEventLoop::AllEvents);
    while (MainWindow::pictureJobRunning())
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    QCoreApplication::processEvents(QEventLoop::AllEvents);
}

// Steps between two opens. The first after an open takes a fresh buffer, and so do the next
// two while the picture as loaded, the undo record and the picture are three buffers; from the
// fourth on, the buffers let go are reused.
constexpr int kStepsPerOpen = 4;

// A command on the window with a scan of range(0) megapixels open at 100 % (working and base
// one buffer), from the command until its pictures are in, beside the command's own pass in
// place (`effect` on pictures that nothing else holds, over warm pixels of the same size),
// timed after each step. The picture is opened afresh every few steps, with no buffer idle, as
// a user opens one; the undo record keeps the pictures from before each step, as it does for a
// user. The first step after an open (first_x_floor) and the others (later_x_floor) are each
// the fastest of their kind, over the fastest pass in place (floor_ms); xor_floor_ms is the
// plainest pass in place, for scale.
template <class Command, class Effect>
void windowCommand(benchmark::State& state, Command command, Effect effect) {
    MainWindow* w = window();
    const QImage scan = scanOf(state.range(0));
    QImage warm = scan.copy();
    passInPlace(warm);
    PictureCommands::Pair inPlace;
    {
        const auto own = std::make_shared<platform::Picture>(scan.copy());
        inPlace = {own, own->copy()}; // one buffer, which only the pair holds
    }
    inPlace = effect(std::move(inPlace)); // warm
    double xorFloor = 1e30;
    // Between commands the worker finishes what the last one left it (frees), as it does while
    // a user looks at the result; the peak includes it.
    const auto workersDone = [] {
        while (platform::workerJobsRunning())
            QThread::msleep(1);
        QCoreApplication::processEvents(QEventLoop::AllEvents);
    };
    double worstPeak = 0, first = 1e30, later = 1e30, floor = 1e30;
    int step = 0;
    for (auto _ : state) {
        state.PauseTiming();
        const bool opens = step++ % kStepsPerOpen == 0;
        if (opens) {
            w->closeImage();
            GlobalModule::gUndoMgr->clearUndo();
            workersDone();
            platform::releaseIdleBuffers();
            w->loadImage(std::make_shared<platform::Picture>(scan));
        }
        workersDone();
        const double before = currentMB();
        resetPeak();
        QElapsedTimer took;
        took.start();
        state.ResumeTiming();
        command(*w);
        untilPictureIn();
        state.PauseTiming();
        const double ms = took.nsecsElapsed() / 1e6;
        (opens ? first : later) = std::min(opens ? first : later, ms);
        workersDone();
        worstPeak = std::max(worstPeak, peakMB() - before);
        took.start();
        inPlace = effect(std::move(inPlace));
        floor = std::min(floor, took.nsecsElapsed() / 1e6);
        took.start();
        passInPlace(warm);
        xorFloor = std::min(xorFloor, took.nsecsElapsed() / 1e6);
        state.ResumeTiming();
    }
    state.counters["peak_x_pixels"] = worstPeak / (scan.sizeInBytes() / 1048576.0);
    state.counters["floor_ms"] = floor;
    state.counters["xor_floor_ms"] = xorFloor;
    state.counters["first_x_floor"] = first / floor;
    if (later < 1e30)
        state.counters["later_x_floor"] = later / floor;
    w->closeImage();
    GlobalModule::gUndoMgr->clearUndo();
}

void invertCommand(benchmark::State& state) {
    windowCommand(
        state, [](MainWindow& w) { w._ImageInvert_Action(); }, PictureCommands::inverted);
}

void grayscaleCommand(benchmark::State& state) {
    windowCommand(
        state, [](MainWindow& w) { w._ImageConvertColorToGrayscale_Action(); }, PictureCommands::grayscaled);
}

// As the panel's OK.
void brightnessContrastCommand(benchmark::State& state) {
    windowCommand(
        state, [](MainWindow& w) { w.setBrightnessAndContrast(w.theCurrentImage, 10, 5); },
        [](PictureCommands::Pair p) {
            return PictureCommands::brightenedThenContrasted(std::move(p), 5, 10);
        });
}

void autoAdjustCommand(benchmark::State& state) {
    windowCommand(
        state, [](MainWindow& w) { w._ImageAutoAdjust_Action(); }, PictureCommands::autoAdjusted);
}

// ---- Memory at rest: what the window holds ten seconds after a burst of commands on an
// 81-megapixel picture (four colour commands, then a 7.5 degree turn set in the Rotate panel,
// which leaves an undo record of the angle), at the zoom range(0): 100 %, and 10 %, about where
// such a picture fits a window. Over one picture's pixels; beside it the pixel
// buffers the window holds then, each counted once: the working picture with its mask, its
// base, the picture as loaded and the undo record's pictures.

void runEventsFor(int ms) {
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < ms) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        QThread::msleep(20);
    }
}

void restAfterCommands(benchmark::State& state) {
    MainWindow* w = window();
    const QImage scan = scanOf(81);
    const double picture = scan.sizeInBytes() / 1048576.0;
    double rest = 0, held = 0;
    for (auto _ : state) {
        w->closeImage();
        GlobalModule::gUndoMgr->clearUndo();
        runEventsFor(500);
        malloc_trim(0);
        // Anonymous pages only: the pages of the program's code come and go with the machine's load.
        const double before = bench::statusMB("RssAnon:");
        // The decoded picture is the program's own, as an open makes it.
        w->loadImage(std::make_shared<platform::Picture>(scan.copy()));
        if (state.range(0) != 100) {
            w->scaleSlider()->setValue(int(state.range(0)));
            untilPictureIn();
        }
        w->_ImageConvertColorToGrayscale_Action();
        untilPictureIn();
        w->_ImageInvert_Action();
        untilPictureIn();
        w->_ImageAutoAdjust_Action();
        untilPictureIn();
        w->setBrightnessAndContrast(w->theCurrentImage, 10, 5);
        untilPictureIn();
        // As the Rotate panel's Set, which records the angle it turned from.
        w->_RotateCustom_Action();
        RotateWindow* panel = RotateWindow::existing();
        panel->findChild<QLineEdit*>()->setText(QStringLiteral("7.5"));
        for (QPushButton* button : panel->findChildren<QPushButton*>())
            if (button->text() == QLatin1String("Set"))
                button->click();
        untilPictureIn();
        runEventsFor(10000);
        rest = bench::statusMB("RssAnon:") - before;
        held = testsupport::heldPixelBytes(*w) / 1048576.0;
    }
    w->closeImage();
    GlobalModule::gUndoMgr->clearUndo();
    state.counters["rest_x_picture"] = rest / picture;
    state.counters["held_x_picture"] = held / picture;
    state.counters["rest_x_held"] = rest / held;
}

BENCHMARK(openReaderAlone)
    ->Name("window/open_jpeg/QImageReader::read")
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK(openInWindow)
    ->Name("window/open_jpeg/openPicture+loadImage")
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK(floorPassAndCopy)
    ->Name("window/floor/pass_in_place+copy")
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK(floorPassInPlace)
    ->Name("window/floor/pass_in_place")
    ->ArgName("Mpx")
    ->Arg(24)
    ->Arg(81)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK(invertCommand)
    ->Name("window/command/invert")
    ->ArgName("Mpx")
    ->Arg(24)
    ->Arg(81)
    ->Iterations(3 * kStepsPerOpen)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK(grayscaleCommand)
    ->Name("window/command/grayscale")
    ->ArgName("Mpx")
    ->Arg(24)
    ->Arg(81)
    ->Iterations(3 * kStepsPerOpen)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK(brightnessContrastCommand)
    ->Name("window/command/brightness_contrast")
    ->ArgName("Mpx")
    ->Arg(24)
    ->Arg(81)
    ->Iterations(3 * kStepsPerOpen)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK(autoAdjustCommand)
    ->Name("window/command/auto_adjust")
    ->ArgName("Mpx")
    ->Arg(24)
    ->Iterations(3 * kStepsPerOpen)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK(restAfterCommands)
    ->Name("window/rest_10s_after_commands_81Mpx")
    ->ArgName("zoom")
    ->Arg(100)
    ->Arg(10)
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

BENCHMARK(memoryPass)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(invert)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(grayscale)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(brightness)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(contrast)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(memoryPassInPlace)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(autoLevels)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(rotateStep)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(qtTransformed)->Unit(benchmark::kMillisecond)->UseRealTime();

double peakMB() {
    return bench::statusMB("VmHWM:");
}

double currentMB() {
    return bench::statusMB("VmRSS:");
}

void resetPeak() {
    bench::resetPeak();
}

int memoryReport() {
    platform::setExecutableFileForTesting(QStringLiteral(GS_EXECUTABLE));
    MainWindow* w = MainWindow::instance();
    const double before = currentMB();
    QImage raw = bench::makeScan(); // stands for the decoded file
    resetPeak();
    w->loadImage(std::make_shared<platform::Picture>(std::move(raw)));
    raw = QImage();
    const double pictureMB = double(bench::kScanWidth) * bench::kScanHeight * 4 / 1048576.0;
    // Floor: the base picture and the working picture at 200 %, nothing else.
    const double floor = pictureMB + 4 * pictureMB;
    w->scaleSlider()->setValue(200);
    const double restPeak = peakMB() - before;
    const double rest = currentMB() - before;
    resetPeak();
    QElapsedTimer t;
    t.start();
    w->RotateSlider()->setValue(187);
    const qint64 turnMs = t.elapsed();
    const double turnPeak = peakMB() - before;
    std::printf("picture %.0f MB; floor (base + working at 200 %%) %.0f MB\n", pictureMB, floor);
    std::printf("open + zoom 200 %%: resident %.0f MB, peak %.0f MB (%.2fx floor)\n", rest, restPeak,
                restPeak / floor);
    std::printf("turn 7 degrees at 200 %%: peak %.0f MB (%.2fx floor), %lld ms\n", turnPeak, turnPeak / floor,
                static_cast<long long>(turnMs));
    // One slider step at 100 % beside Qt's own turn of the same picture.
    w->scaleSlider()->setValue(100);
    const PicturePtr base = w->theOriginalImage;
    double step = 1e9, qt = 1e9;
    for (int i = 0; i < 3; ++i) {
        t.start();
        benchmark::DoNotOptimize(PictureTransforms::rotateThenScale(base, 7, 100));
        step = std::min(step, double(t.nsecsElapsed()) / 1e6);
        t.start();
        benchmark::DoNotOptimize(base->image().transformed(QTransform().rotate(7), Qt::SmoothTransformation));
        qt = std::min(qt, double(t.nsecsElapsed()) / 1e6);
    }
    std::printf("rotate step %.0f ms, QImage::transformed %.0f ms (%.2fx)\n", step, qt, step / qt);
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    bench::preferOffscreen();
    QApplication app(argc, argv);
    for (int i = 1; i < argc; ++i)
        if (std::strcmp(argv[i], "--memory") == 0)
            return memoryReport();
    return bench::runBenchmarks(argc, argv);
}
