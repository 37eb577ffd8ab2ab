// The PNG a Copy puts on the clipboard, made from a photo-like picture and a page-like scan of
// 24 and 81 megapixels: the quick encoder beside Qt's PNG writer (what Copy used before) and
// beside a plain memory pass over the same pixels. GS_BENCH_OLD=0 leaves Qt's writer out.
#include "bench/BenchMain.h"
#include "bench/BenchScan.h"
#include "formats/QuickPng.h"

#include <QBuffer>
#include <QGuiApplication>
#include <QImageWriter>
#include <benchmark/benchmark.h>
#include <map>

namespace {

const QImage& picture(const std::string& kind, int megapixels) {
    static std::map<std::pair<std::string, int>, QImage> made;
    QImage& image = made[{kind, megapixels}];
    if (image.isNull()) {
        const QSize size = megapixels == 24 ? QSize(6000, 4000) : QSize(9000, 9000);
        image = kind == "photo"
                    ? bench::makePhoto(size.width(), size.height())
                    : bench::makeScan(size.width(), size.height()).convertToFormat(QImage::Format_ARGB32);
    }
    return image;
}

void reportSize(benchmark::State& state, qint64 bytes, const QImage& image) {
    state.counters["MB"] = bytes / 1e6;
    state.counters["ofPixels"] = double(bytes) / double(image.sizeInBytes());
}

void quick(benchmark::State& state, std::string kind, int megapixels) {
    const QImage& image = picture(kind, megapixels);
    qint64 size = 0;
    for (auto _ : state)
        size = platform::quickPng(image).size();
    reportSize(state, size, image);
}

void qtWriter(benchmark::State& state, std::string kind, int megapixels) {
    const QImage& image = picture(kind, megapixels);
    qint64 size = 0;
    for (auto _ : state) {
        QByteArray png;
        QBuffer out(&png);
        out.open(QIODevice::WriteOnly);
        QImageWriter(&out, "png").write(image);
        size = png.size();
    }
    reportSize(state, size, image);
}

// The yardstick: the pixels copied into fresh memory, as the encoder's output is written.
void memoryPass(benchmark::State& state, std::string kind, int megapixels) {
    const QImage& image = picture(kind, megapixels);
    for (auto _ : state) {
        QImage copy(image.size(), image.format());
        bench::bandedCopy(image, copy);
        benchmark::DoNotOptimize(copy.bits());
    }
}

} // namespace

int main(int argc, char** argv) {
    bench::preferOffscreen();
    QGuiApplication app(argc, argv);
    const bool old = qEnvironmentVariable("GS_BENCH_OLD") != QLatin1String("0");
    return bench::runBenchmarks(argc, argv, [old] {
        for (const char* kind : {"photo", "scan"})
            for (const int mp : {24, 81}) {
                const std::string at = std::string(kind) + "/" + std::to_string(mp) + "MP";
                benchmark::RegisterBenchmark(("copy_png/quick/" + at).c_str(), quick, kind, mp)
                    ->Unit(benchmark::kMillisecond)
                    ->UseRealTime()
                    ->Iterations(3);
                if (old)
                    benchmark::RegisterBenchmark(("copy_png/qt_writer/" + at).c_str(), qtWriter, kind, mp)
                        ->Unit(benchmark::kMillisecond)
                        ->UseRealTime()
                        ->Iterations(1);
                benchmark::RegisterBenchmark(("copy_png/memory_pass/" + at).c_str(), memoryPass, kind, mp)
                    ->Unit(benchmark::kMillisecond)
                    ->UseRealTime()
                    ->Iterations(3);
            }
    });
}
