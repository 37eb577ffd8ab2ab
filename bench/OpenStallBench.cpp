// An 81-megapixel PNG at half alpha, pasted and opened while the main window is shown: the
// longest the GUI event loop went without turning, from the command until the picture is in
// and painted. The decode, the flattening on white and the opaque test belong on the worker.
#include "app/GlobalModule.h"
#include "bench/BenchMain.h"
#include "bench/LoopHold.h"
#include "bench/QuietProgram.h"
#include "mainwindow/MainWindow.h"
#include "platform/Alert.h"
#include "platform/Desktop.h"
#include "platform/Sound.h"
#include "platform/WorkerWait.h"

#include <QApplication>
#include <QClipboard>
#include <QElapsedTimer>
#include <QFile>
#include <QImageWriter>
#include <QMimeData>
#include <QPainter>
#include <QTemporaryDir>
#include <QTimer>
#include <algorithm>
#include <benchmark/benchmark.h>
#include <functional>
#include <vector>

namespace {

constexpr int kSide = 9000; // 81 megapixels

QTemporaryDir* g_dir = nullptr;
QString g_path;
QByteArray g_bytes;

// Half-transparent red with opaque black blocks, written fast (little compression).
bool writePicture() {
    QImage image(kSide, kSide, QImage::Format_ARGB32);
    image.fill(qRgba(200, 40, 40, 128));
    QPainter p(&image);
    for (int y = 200; y < kSide - 200; y += 300)
        for (int x = 200; x < kSide - 200; x += 150)
            p.fillRect(x, y, 90, 180, Qt::black);
    p.end();
    g_path = g_dir->filePath(QStringLiteral("see-through.png"));
    QImageWriter writer(g_path, "png");
    writer.setQuality(90);
    if (!writer.write(image))
        return false;
    QFile file(g_path);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    g_bytes = file.readAll();
    return true;
}

// Starts a command, then runs the event loop until a new picture is in and a paint has gone
// by; the longest gap between two ticks of a 1 ms timer, in milliseconds.
double longestHoldMs(const std::function<void()>& start) {
    MainWindow* w = MainWindow::instance();
    const platform::PicturePtr before = w->theCurrentImage;
    bench::LoopHold hold;
    hold.start();
    start();
    QElapsedTimer deadline;
    deadline.start();
    while ((w->theCurrentImage == before || platform::workerJobsRunning()) && deadline.elapsed() < 60000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    const qint64 settle = deadline.elapsed();
    while (deadline.elapsed() < settle + 200)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    hold.stop();
    return w->theCurrentImage == before ? -1 : hold.longestMs();
}

void measure(benchmark::State& state, const std::function<void()>& start) {
    MainWindow* w = MainWindow::instance();
    std::vector<double> holds;
    for (auto _ : state) {
        state.PauseTiming();
        w->closeImage();
        QCoreApplication::processEvents();
        state.ResumeTiming();
        const double hold = longestHoldMs(start);
        if (hold < 0) {
            state.SkipWithError("the picture did not open");
            break;
        }
        holds.push_back(hold);
    }
    std::sort(holds.begin(), holds.end());
    state.counters["longestStallMs"] = holds.empty() ? 0 : holds.back();
    state.counters["medianLongestStallMs"] = holds.empty() ? 0 : holds[holds.size() / 2];
}

void pasteSeeThrough(benchmark::State& state) {
    measure(state, [] {
        auto* data = new QMimeData;
        data->setData(QStringLiteral("image/png"), g_bytes);
        QGuiApplication::clipboard()->setMimeData(data);
        MainWindow::instance()->_EditPaste_Action();
    });
}

void openSeeThrough(benchmark::State& state) {
    measure(state, [] { MainWindow::instance()->openImageFile(g_path); });
}

// With "Auto Resize" on, the window also zooms the picture to fit, on its own thread.
void pasteSeeThroughFitted(benchmark::State& state) {
    GlobalModule::gPREF_AutoResize = true;
    pasteSeeThrough(state);
    GlobalModule::gPREF_AutoResize = false;
}

BENCHMARK(pasteSeeThrough)
    ->Name("window/paste_81MP_half_alpha_png")
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(5);
BENCHMARK(openSeeThrough)
    ->Name("window/open_81MP_half_alpha_png")
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(5);
BENCHMARK(pasteSeeThroughFitted)
    ->Name("window/paste_81MP_half_alpha_png_auto_resize")
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(3);

} // namespace

int main(int argc, char** argv) {
    bench::preferOffscreen();
    QApplication app(argc, argv);
    platform::setExecutableFileForTesting(GS_EXECUTABLE);
    QTemporaryDir prefs, pictures;
    bench::quietProgram(prefs.path());
    g_dir = &pictures;
    if (!writePicture()) {
        fprintf(stderr, "could not write the picture\n");
        return 1;
    }
    MainWindow* w = MainWindow::instance();
    w->resize(1200, 900);
    w->show();
    return bench::runBenchmarks(argc, argv);
}
