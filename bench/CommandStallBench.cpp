// The longest the GUI event loop went without turning while each whole-picture command works
// on an 81-megapixel picture, from the command until its picture is in and the window is idle
// again. With GS_BENCH_BUSY=1 every core is kept busy by spinning threads meanwhile. Run on an
// X server (QT_QPA_PLATFORM=xcb) for the read of a copy by another program. GS_TRACE_GAPS=1
// prints every hold over 40 ms with the time it ended, from the command's start.
#include "app/GlobalModule.h"
#include "bench/BenchMain.h"
#include "bench/BenchScan.h"
#include "bench/ProcessMemory.h"
#include "bench/QuietProgram.h"
#include "bench/WindowDrive.h"
#include "dialogs/BrightContrastWindow.h"
#include "dialogs/RotateWindow.h"
#include "dialogs/ScaleWindow.h"
#include "mainwindow/MainWindow.h"
#include "platform/Alert.h"
#include "platform/Canvas.h"
#include "platform/Desktop.h"
#include "platform/SelectionTransfer.h"
#include "platform/Slider.h"
#include "platform/Sound.h"
#include "platform/WorkerWait.h"

#include <QApplication>
#include <QFile>
#include <QImageWriter>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QSlider>
#include <QTemporaryDir>
#include <algorithm>
#include <atomic>
#include <benchmark/benchmark.h>
#include <cstring>
#include <functional>
#include <malloc.h>
#include <thread>
#include <vector>

namespace {

using namespace bench;

constexpr int kSide = 9000; // 81 megapixels

platform::PicturePtr g_picture;
QString g_path;

platform::PicturePtr makePicture() {
    auto pic = platform::Picture::create(kSide, kSide);
    QPainter p(&pic->image());
    for (int y = 200; y < kSide - 200; y += 300)
        for (int x = 200; x < kSide - 200; x += 150)
            p.fillRect(x, y, 90, 180, QColor(30, 60, 200));
    return pic;
}

// A fresh window state with the big picture open, unturned and at 100 %.
void freshPicture() {
    MainWindow* w = MainWindow::instance();
    closePanels();
    w->closeImage();
    w->loadImage(g_picture);
    runUntilIdle(50);
}

// A drag whose knob rests midway, long enough for the picture of that value to be started,
// then moves on: the newer value overtakes the job under way.
void dragWithRest(QSlider* slider, int steps) {
    slider->setSliderDown(true);
    for (int i = 0; i < std::abs(steps); ++i) {
        slider->setValue(slider->value() + (steps > 0 ? 1 : -1));
        runFor(i == std::abs(steps) / 2 ? 300 : 35);
    }
    slider->setSliderDown(false);
}

// Copies are made of a photo, whose PNG is large: the read goes in many pieces.
void openPhoto() {
    static const platform::PicturePtr photo =
        std::make_shared<platform::Picture>(bench::makePhoto(kSide, kSide));
    MainWindow::instance()->closeImage();
    MainWindow::instance()->loadImage(photo);
    runUntilIdle(50);
}

// Another program reading the copy on the clipboard as PNG, over a connection of its own,
// while the window's loop turns.
void readCopyElsewhere() {
    std::atomic<bool> done = false;
    std::thread reader([&done] {
        QByteArray png;
        if (const auto transfer = platform::SelectionTransfer::request("CLIPBOARD", "image/png", 0))
            transfer->read(&png, qint64(1) << 31);
        if (png.isEmpty())
            fprintf(stderr, "the copy could not be read\n");
        done = true;
    });
    while (!done)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 2);
    reader.join();
}

void mouse(QEvent::Type type, QPoint at, Qt::MouseButtons held) {
    QWidget* canvas = win()->MainCanvas();
    QMouseEvent e(type, QPointF(at), canvas->mapToGlobal(QPointF(at)),
                  type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton, held, Qt::NoModifier);
    QApplication::sendEvent(canvas, &e);
}

// An eraser stroke by hand: a press, a drag of 40 px in steps of 4 px every 15 ms, a release.
void eraserStroke() {
    win()->drawMode = MainWindow::drawModeEraser;
    win()->selectTool(MainWindow::toolButtonEraser);
    QPoint at(300, 300);
    mouse(QEvent::MouseButtonPress, at, Qt::LeftButton);
    for (int i = 0; i < 10; ++i) {
        at += QPoint(4, 1);
        mouse(QEvent::MouseMove, at, Qt::LeftButton);
        runFor(15);
    }
    mouse(QEvent::MouseButtonRelease, at, Qt::NoButton);
}

struct Command {
    const char* name;
    std::function<void()> prepare; // not measured
    std::function<void()> start;   // measured, until the window is idle again
};

const std::vector<Command>& commands() {
    static const std::vector<Command> list = {
        {"rotate_custom_7.5_set", [] { win()->_RotateCustom_Action(); },
         [] { panelSet(RotateWindow::existing(), QStringLiteral("7.5")); }},
        {"rotate_slider_drag_28", {}, [] { drag(win()->RotateSlider(), 28); }},
        {"zoom_slider_drag_out_30", {}, [] { drag(win()->scaleSlider(), -30); }},
        {"rotate_slider_drag_28_rest", {}, [] { dragWithRest(win()->RotateSlider(), 28); }},
        {"zoom_slider_drag_out_30_rest", {}, [] { dragWithRest(win()->scaleSlider(), -30); }},
        {"zoom_slider_drag_undo",
         [] {
             drag(win()->scaleSlider(), -30);
             runUntilIdle(400);
         },
         [] { win()->_EditUndo_Action(); }},
        {"zoom_slider_drag_to_end", {}, [] { drag(win()->scaleSlider(), -100); }},
        {"scale_50_undo",
         [] {
             win()->_Scale50_Action();
             runUntilIdle(400);
         },
         [] { win()->_EditUndo_Action(); }},
        {"scale_custom_50_set", [] { win()->_ScaleCustom_Action(); },
         [] { panelSet(ScaleWindow::existing(), QStringLiteral("50")); }},
        {"rotate_left", {}, [] { win()->_RotateLeft_Action(); }},
        {"grayscale", {}, [] { win()->_ImageConvertColorToGrayscale_Action(); }},
        {"invert", {}, [] { win()->_ImageInvert_Action(); }},
        {"auto_adjust", {}, [] { win()->_ImageAutoAdjust_Action(); }},
        {"brightness_contrast_ok",
         [] {
             win()->_ImageAdjustBrightnessContrast_Action();
             auto* panel = BrightContrastWindow::existing();
             panel->findChildren<QSlider*>().first()->setValue(300);
             runUntilIdle(50);
         },
         [] { child<QPushButton>(BrightContrastWindow::existing(), QStringLiteral("OK"))->click(); }},
        {"eraser_first_stroke_after_open", {}, eraserStroke},
        {"eraser_first_stroke_after_grayscale",
         [] {
             win()->_ImageConvertColorToGrayscale_Action();
             runUntilIdle(400);
         },
         eraserStroke},
        {"eraser_stroke_undo",
         [] {
             win()->_ImageConvertColorToGrayscale_Action();
             runUntilIdle(400);
             eraserStroke();
         },
         [] { win()->_EditUndo_Action(); }},
        {"open_with_auto_adjust", [] { GlobalModule::gPREF_doAutoAdjust = true; },
         [] { win()->openImageFile(g_path); }},
        {"copy_photo", openPhoto, [] { win()->_EditCopy_Action(); }},
        {"copy_photo_read_by_another_program",
         [] {
             openPhoto();
             win()->_EditCopy_Action();
             runUntilIdle(400);
         },
         readCopyElsewhere},
    };
    return list;
}

void measure(benchmark::State& state, const Command& command) {
    if (std::strstr(command.name, "read_by_another_program") && !platform::onX11()) {
        state.SkipWithError("another program reads the clipboard only on X (QT_QPA_PLATFORM=xcb)");
        return;
    }
    std::vector<double> holds, pictureIn, peaks;
    for (auto _ : state) {
        state.PauseTiming();
        freshPicture();
        if (command.prepare)
            command.prepare();
        runUntilIdle(50);
        malloc_trim(0);
        const double resident = bench::statusMB("VmRSS:");
        bench::resetPeak();
        state.ResumeTiming();
        const Held held = timedCommand(command.name, command.start);
        holds.push_back(held.longestMs);
        pictureIn.push_back(held.pictureInMs);
        peaks.push_back(bench::statusMB("VmHWM:") - resident);
        GlobalModule::gPREF_doAutoAdjust = false;
    }
    std::sort(holds.begin(), holds.end());
    state.counters["longestHoldMs"] = holds.empty() ? 0 : holds.back();
    state.counters["medianHoldMs"] = holds.empty() ? 0 : holds[holds.size() / 2];
    std::sort(pictureIn.begin(), pictureIn.end());
    state.counters["pictureInMs"] = pictureIn.empty() ? 0 : pictureIn[pictureIn.size() / 2];
    // How far the resident set rose above what the window held before the command.
    state.counters["peakAboveMB"] = peaks.empty() ? 0 : *std::max_element(peaks.begin(), peaks.end());
}

// Spinning threads, one a core, while the benchmarks run.
class BusyCores {
  public:
    BusyCores() {
        if (qEnvironmentVariableIntValue("GS_BENCH_BUSY") == 0)
            return;
        for (unsigned i = 0; i < std::max(1u, std::thread::hardware_concurrency()); ++i)
            m_threads.emplace_back([this] {
                volatile unsigned long n = 0;
                while (!m_stop.load(std::memory_order_relaxed))
                    n = n + 1;
            });
    }
    ~BusyCores() {
        m_stop = true;
        for (std::thread& t : m_threads)
            t.join();
    }

  private:
    std::atomic<bool> m_stop{false};
    std::vector<std::thread> m_threads;
};

} // namespace

int main(int argc, char** argv) {
    bench::preferOffscreen();
    QApplication app(argc, argv);
    platform::setExecutableFileForTesting(GS_EXECUTABLE);
    QTemporaryDir prefs, pictures;
    bench::quietProgram(prefs.path());
    g_picture = makePicture();
    g_path = pictures.filePath(QStringLiteral("big.png"));
    QImageWriter writer(g_path, "png");
    writer.setQuality(90);
    if (!writer.write(g_picture->image())) {
        fprintf(stderr, "could not write the picture\n");
        return 1;
    }
    MainWindow* w = MainWindow::instance();
    w->resize(1200, 900);
    w->show();
    const BusyCores busy;
    return bench::runBenchmarks(argc, argv, [] {
        for (const Command& c : commands())
            benchmark::RegisterBenchmark((std::string("window/") + c.name).c_str(),
                                         [&c](benchmark::State& s) { measure(s, c); })
                ->Unit(benchmark::kMillisecond)
                ->UseRealTime()
                ->Iterations(3);
    });
}
