// One brightness/contrast preview step of the panel on a 6000 x 4000 picture, beside the
// least a step can cost (one memory pass into a reused buffer) and the old step (new
// pictures for both the working and the base picture at every slider value).
#include "bench/BenchMain.h"
#include "bench/BenchScan.h"
#include "dialogs/BrightContrastWindow.h"
#include "image/ColorEffects.h"
#include "mainwindow/MainWindow.h"
#include "pixels/RowBands.h"
#include "platform/Desktop.h"

#include <QApplication>
#include <QSlider>
#include <benchmark/benchmark.h>
#include <cstring>

namespace {

using platform::PicturePtr;

MainWindow* windowWithScan() {
    static MainWindow* w = [] {
        platform::setExecutableFileForTesting(QStringLiteral(GS_EXECUTABLE));
        MainWindow* m = MainWindow::instance();
        m->loadImage(std::make_shared<platform::Picture>(bench::makeScan()));
        return m;
    }();
    return w;
}

void perPixel(benchmark::State& state) {
    state.counters["Mpx/s"] = benchmark::Counter(double(bench::kScanWidth) * bench::kScanHeight / 1e6,
                                                 benchmark::Counter::kIsIterationInvariantRate);
}

// The floor: every pixel read and written into a buffer that already exists.
void memoryPassReused(benchmark::State& state) {
    const QImage& in = windowWithScan()->theCurrentImage->image();
    QImage out(in.size(), QImage::Format_ARGB32);
    out.fill(0);
    for (auto _ : state) {
        bench::bandedCopy(in, out);
        benchmark::DoNotOptimize(out.constBits());
    }
    perPixel(state);
}

// A step through the panel: slider value, preview, selections measured, canvas asked to paint.
void panelPreviewStep(benchmark::State& state) {
    MainWindow* w = windowWithScan();
    w->_ImageAdjustBrightnessContrast_Action();
    BrightContrastWindow* panel = BrightContrastWindow::existing();
    int value = 256;
    for (auto _ : state) {
        panel->BrightnessSlider()->setValue(value);
        panel->previewNow();
        value = value >= 400 ? 256 : value + 1;
    }
    panel->CancelButton_Action();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    perPixel(state);
}

// What each slider value cost before: a new working picture and a new base picture.
void oldStepTwoNewPictures(benchmark::State& state) {
    MainWindow* w = windowWithScan();
    int value = 1;
    for (auto _ : state) {
        benchmark::DoNotOptimize(platform::BrightnessThenContrast(w->theCurrentImage, value, 10));
        benchmark::DoNotOptimize(platform::BrightnessThenContrast(w->theOriginalImage, value, 10));
        value = value % 100 + 1;
    }
    perPixel(state);
}

} // namespace

BENCHMARK(memoryPassReused)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(panelPreviewStep)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(oldStepTwoNewPictures)->Unit(benchmark::kMillisecond)->UseRealTime();

int main(int argc, char** argv) {
    bench::preferOffscreen();
    QApplication app(argc, argv);
    return bench::runBenchmarks(argc, argv);
}
