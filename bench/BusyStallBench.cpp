// The longest the window's event loop went without turning on a busy machine: three spinning
// processes per core run beside it (GS_BUSY_LOOPS_PER_CORE changes that; 0 for a quiet
// machine) while it opens an 81-megapixel JPEG, turns it by a knob drag and by 7 degrees in the
// Rotate panel, scales it to 150 % in the Scale panel and pastes an 81-megapixel PNG with
// see-through pixels. The `idle` row is the window doing nothing under the same load: what the
// machine alone costs it. GS_TRACE_GAPS=1 prints every hold over 40 ms.
#include "app/GlobalModule.h"
#include "bench/BenchMain.h"
#include "bench/BenchScan.h"
#include "bench/QuietProgram.h"
#include "bench/WindowDrive.h"
#include "platform/Desktop.h"

#include <QBuffer>
#include <QClipboard>
#include <QGuiApplication>
#include <QImageWriter>
#include <QMimeData>
#include <QTemporaryDir>
#include <algorithm>
#include <benchmark/benchmark.h>
#include <csignal>
#include <functional>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

using namespace bench;

constexpr int kSide = 9000; // 81 megapixels

platform::PicturePtr g_photo;
QString g_jpeg;
QByteArray g_png; // with see-through pixels

// Other programs keeping every core busy: shell loops, as a user's builds or renders would.
class BusyLoops {
  public:
    BusyLoops() {
        const QByteArray asked = qgetenv("GS_BUSY_LOOPS_PER_CORE");
        const int perCore = asked.isEmpty() ? 3 : asked.toInt();
        const int count = perCore * int(std::max(1u, std::thread::hardware_concurrency()));
        for (int i = 0; i < count; ++i) {
            const pid_t pid = fork();
            if (pid == 0) {
                prctl(PR_SET_PDEATHSIG, SIGKILL); // never outlives the bench
                execl("/bin/sh", "sh", "-c", "while :; do :; done", static_cast<char*>(nullptr));
                _exit(127);
            }
            if (pid > 0)
                m_pids.push_back(pid);
        }
    }
    ~BusyLoops() {
        for (pid_t pid : m_pids)
            kill(pid, SIGKILL);
        for (pid_t pid : m_pids)
            waitpid(pid, nullptr, 0);
    }
    int count() const { return int(m_pids.size()); }

  private:
    std::vector<pid_t> m_pids;
};

void freshPicture() {
    closePanels();
    win()->closeImage();
    win()->loadImage(g_photo);
    runUntilIdle(50);
}

void noPicture() {
    closePanels();
    win()->closeImage();
    runUntilIdle(50);
}

struct Command {
    const char* name;
    std::function<void()> prepare; // not measured
    std::function<void()> start;   // measured, until the picture is in and the window idle
};

const std::vector<Command>& commands() {
    static const std::vector<Command> list = {
        {"idle", freshPicture, [] { runFor(3000); }},
        {"open_jpeg_81MP", noPicture, [] { win()->openImageFile(g_jpeg); }},
        {"rotate_knob_drag_28", freshPicture, [] { drag(win()->RotateSlider(), 28); }},
        {"rotate_custom_7_set",
         [] {
             freshPicture();
             win()->_RotateCustom_Action();
         },
         [] { panelSet(RotateWindow::existing(), QStringLiteral("7")); }},
        {"scale_custom_150_set",
         [] {
             freshPicture();
             win()->_ScaleCustom_Action();
         },
         [] { panelSet(ScaleWindow::existing(), QStringLiteral("150")); }},
        {"paste_png_alpha_81MP",
         [] {
             noPicture();
             auto* data = new QMimeData;
             data->setData(QStringLiteral("image/png"), g_png);
             QGuiApplication::clipboard()->setMimeData(data);
         },
         [] { win()->_EditPaste_Action(); }},
    };
    return list;
}

void measure(benchmark::State& state, const Command& command, int loops) {
    std::vector<double> holds, pictureIn;
    for (auto _ : state) {
        state.PauseTiming();
        command.prepare();
        state.ResumeTiming();
        const Held held = timedCommand(command.name, command.start);
        holds.push_back(held.longestMs);
        pictureIn.push_back(held.pictureInMs);
    }
    std::sort(holds.begin(), holds.end());
    std::sort(pictureIn.begin(), pictureIn.end());
    state.counters["longestHoldMs"] = holds.empty() ? 0 : holds.back();
    state.counters["medianHoldMs"] = holds.empty() ? 0 : holds[holds.size() / 2];
    state.counters["pictureInMs"] = pictureIn.empty() ? 0 : pictureIn[pictureIn.size() / 2];
    state.counters["busyLoops"] = loops;
}

QByteArray pngWithSeeThrough(const QImage& photo) {
    QImage alpha = photo.convertToFormat(QImage::Format_ARGB32);
    for (int y = 0; y < alpha.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(alpha.scanLine(y));
        for (int x = 0; x < alpha.width(); ++x)
            line[x] = (line[x] & 0x00ffffffu) | (QRgb((x + y) % 256) << 24);
    }
    QByteArray png;
    QBuffer out(&png);
    out.open(QIODevice::WriteOnly);
    QImageWriter writer(&out, "png");
    writer.setCompression(1);
    return writer.write(alpha) ? png : QByteArray();
}

} // namespace

int main(int argc, char** argv) {
    preferOffscreen();
    QApplication app(argc, argv);
    platform::setExecutableFileForTesting(GS_EXECUTABLE);
    QTemporaryDir prefs, pictures;
    quietProgram(prefs.path());
    const QImage photo = makePhoto(kSide, kSide);
    g_photo = std::make_shared<platform::Picture>(photo);
    g_jpeg = pictures.filePath(QStringLiteral("photo.jpg"));
    QImageWriter jpeg(g_jpeg, "jpeg");
    jpeg.setQuality(90);
    g_png = pngWithSeeThrough(photo);
    if (!jpeg.write(photo) || g_png.isEmpty()) {
        fprintf(stderr, "could not write the pictures\n");
        return 1;
    }
    MainWindow* w = win();
    w->resize(1200, 900);
    w->show();
    const BusyLoops busy;
    return runBenchmarks(argc, argv, [&busy] {
        for (const Command& c : commands())
            benchmark::RegisterBenchmark((std::string("busy/") + c.name).c_str(),
                                         [&c, &busy](benchmark::State& s) { measure(s, c, busy.count()); })
                ->Unit(benchmark::kMillisecond)
                ->UseRealTime()
                ->Iterations(3);
    });
}
