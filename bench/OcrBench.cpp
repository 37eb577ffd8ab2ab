// OCR auto-select over a word in a 24-megapixel scan: loading the engine, the whole job per
// word (band crop, recognition, new selections with colours and margins), and beside it the
// old road that handed the engine the whole converted scan with a rectangle. Like the program,
// the benchmark starts itself again with one OpenMP thread unless OMP_THREAD_LIMIT is set:
//   bench_ocr --benchmark_filter=BusyMachine                     the limit in force
//   OMP_THREAD_LIMIT=1024 bench_ocr --benchmark_filter=BusyMachine   the engine's own teams
#include "bench/BenchMain.h"
#include "canvas/SelectionRectangle.h"
#include "identify/AutoSelect.h"
#include "platform/OcrEngine.h"
#include "platform/OpenMPThreads.h"
#include "tests/support/RenderedWords.h"

#include <QGuiApplication>
#include <benchmark/benchmark.h>
#include <chrono>
#include <clocale>
#include <csignal>
#include <cstdlib>
#include <ctime>
#include <string>
#include <sys/wait.h>
#include <tesseract/baseapi.h>
#include <unistd.h>
#include <vector>

namespace {

const QString kData = QStringLiteral(GS_BUNDLE_DIR "/tessdata");
constexpr int kScanWidth = 6000, kScanHeight = 4000;

struct Scene {
    QImage scan;
    QRect band; // canvas pixels at 100 %, picture at offset 0
};

// A short word in a 40-pixel font placed in the middle of a white 6000 x 4000 scan.
const Scene& scene() {
    static const Scene s = [] {
        const auto word = testsupport::renderWord(QStringLiteral("Mango"), QStringLiteral("DejaVu Sans"), 40,
                                                  QSize(320, 120), QPoint(30, 80));
        QImage scan(kScanWidth, kScanHeight, QImage::Format_ARGB32);
        scan.fill(Qt::white);
        const QPoint at(2900, 1900);
        QPainter(&scan).drawImage(at, word.image);
        return Scene{scan, word.word.adjusted(-12, -10, 12, 10).translated(at)};
    }();
    return s;
}

std::shared_ptr<platform::OcrEngine> engine() {
    static auto e = platform::OcrEngine::create(kData, QStringLiteral("eng"));
    return e;
}

AutoSelect::Input input() {
    AutoSelect::Input in;
    in.picture = std::make_shared<platform::Picture>(scene().scan);
    in.band = std::make_shared<selectionRectangle>();
    in.band->selRectX = scene().band.x();
    in.band->selRectY = scene().band.y();
    in.band->selRectWidth = scene().band.width();
    in.band->selRectHeight = scene().band.height();
    return in;
}

void BM_EngineLoad(benchmark::State& state) {
    for (auto _ : state)
        benchmark::DoNotOptimize(platform::OcrEngine::create(kData, QStringLiteral("eng")));
}

void BM_AutoSelectWord(benchmark::State& state) {
    const AutoSelect::Input in = input();
    size_t letters = 0;
    for (auto _ : state) {
        const QImage crop = AutoSelect::bandImage(in);
        const AutoSelect::Outcome out =
            AutoSelect::makeSelections(engine()->recognizeAsync(crop).result(), in);
        letters = out.added.size();
    }
    state.counters["letters"] = double(letters);
}

// Every core kept busy by a child process that spins until it is stopped, or for two minutes
// at most should the benchmark itself die first.
class BusyCores {
  public:
    BusyCores() {
        for (long i = sysconf(_SC_NPROCESSORS_ONLN); i > 0; --i) {
            const pid_t pid = fork();
            if (pid == 0) {
                const auto end = std::chrono::steady_clock::now() + std::chrono::minutes(2);
                for (volatile unsigned n = 0; std::chrono::steady_clock::now() < end;)
                    for (int k = 0; k < 100000; ++k)
                        n = n + 1;
                _exit(0);
            }
            if (pid > 0)
                m_children.push_back(pid);
        }
    }
    ~BusyCores() {
        for (const pid_t pid : m_children)
            kill(pid, SIGKILL);
        for (const pid_t pid : m_children)
            waitpid(pid, nullptr, 0);
    }
    BusyCores(const BusyCores&) = delete;
    BusyCores& operator=(const BusyCores&) = delete;

  private:
    std::vector<pid_t> m_children;
};

double processCpuMs() {
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return t.tv_sec * 1e3 + t.tv_nsec / 1e6;
}

// One word's auto-select with every core busy: the wall time, and the CPU time of the whole
// process (the engine's threads included; the busy children are processes of their own).
void BM_AutoSelectWordBusyMachine(benchmark::State& state) {
    const AutoSelect::Input in = input();
    engine()->recognizeAsync(AutoSelect::bandImage(in)).result(); // warm, before the load
    const BusyCores busy;
    double cpu = 0;
    for (auto _ : state) {
        const double before = processCpuMs();
        const QImage crop = AutoSelect::bandImage(in);
        benchmark::DoNotOptimize(AutoSelect::makeSelections(engine()->recognizeAsync(crop).result(), in));
        cpu += processCpuMs() - before;
    }
    state.counters["process_cpu_ms"] = benchmark::Counter(cpu, benchmark::Counter::kAvgIterations);
    const std::string limit = platform::openMPThreadLimitAtStart();
    state.SetLabel("OMP_THREAD_LIMIT=" + (limit.empty() ? std::string("unset") : limit));
}

void BM_RecognizeBandOnly(benchmark::State& state) {
    const QImage crop = AutoSelect::bandImage(input());
    for (auto _ : state)
        benchmark::DoNotOptimize(engine()->recognizeAsync(crop).result());
}

// What recognition cost before: the whole scan converted and handed over, a rectangle set.
void BM_OldRoadWholeScan(benchmark::State& state) {
    std::setlocale(LC_NUMERIC, "C");
    tesseract::TessBaseAPI api;
    api.Init(kData.toLocal8Bit().constData(), "eng", tesseract::OEM_LSTM_ONLY);
    api.SetVariable("tessedit_char_whitelist", "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz");
    api.SetPageSegMode(tesseract::PSM_SINGLE_LINE);
    const QRect r = scene().band;
    for (auto _ : state) {
        const QImage img = scene().scan.convertToFormat(QImage::Format_RGB888);
        api.SetImage(img.constBits(), img.width(), img.height(), 3, int(img.bytesPerLine()));
        api.SetRectangle(r.x(), r.y(), r.width(), r.height());
        api.Recognize(nullptr);
        std::unique_ptr<char[]> text(api.GetUTF8Text());
        benchmark::DoNotOptimize(text.get());
    }
    api.End();
}

} // namespace

BENCHMARK(BM_EngineLoad)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_AutoSelectWord)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_AutoSelectWordBusyMachine)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(10);
BENCHMARK(BM_RecognizeBandOnly)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_OldRoadWholeScan)->Unit(benchmark::kMillisecond)->Iterations(5);

int main(int argc, char** argv) {
    platform::startWithOneOpenMPThread(argv);
    bench::preferOffscreen();
    QGuiApplication app(argc, argv);
    return bench::runBenchmarks(argc, argv);
}
