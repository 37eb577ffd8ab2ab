// The PNG a Copy puts on the clipboard, made from a photo-like picture and a page-like scan of
// 24 and 81 megapixels: the quick encoder beside Qt's PNG writer (what Copy used before) and
// beside a plain memory pass over the same pixels. GS_BENCH_OLD=0 leaves Qt's writer out.
#include "bench/BenchMain.h"
#include "bench/BenchScan.h"
#include "platform/QuickPng.h"

#include <QBuffer>
#include <QGuiApplication>
#include <QImageWriter>
#include <QRandomGenerator>
#include <benchmark/benchmark.h>
#include <cmath>
#include <map>

namespace {

// Smooth colour fields with a little grain, as a camera gives: deflate finds few long runs.
QImage makePhoto(int width, int height) {
    QImage photo(width, height, QImage::Format_ARGB32);
    QRandomGenerator grain(11);
    for (int y = 0; y < height; ++y) {
        auto* line = reinterpret_cast<QRgb*>(photo.scanLine(y));
        for (int x = 0; x < width; ++x) {
            const double u = double(x) / width, v = double(y) / height;
            const int n = int(grain.bounded(9u)) - 4;
            line[x] = qRgb(qBound(0, int(120 + 90 * std::sin(6 * u + 2 * v)) + n, 255),
                           qBound(0, int(110 + 80 * std::cos(5 * v - 3 * u)) + n, 255),
                           qBound(0, int(100 + 70 * std::sin(4 * (u + v))) + n, 255));
        }
    }
    return photo;
}

const QImage& picture(const std::string& kind, int megapixels) {
    static std::map<std::pair<std::string, int>, QImage> made;
    QImage& image = made[{kind, megapixels}];
    if (image.isNull()) {
        const QSize size = megapixels == 24 ? QSize(6000, 4000) : QSize(9000, 9000);
        image = kind == "photo"
                    ? makePhoto(size.width(), size.height())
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
