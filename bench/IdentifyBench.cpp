#include "bench/BenchScan.h"
#include "identify/CropComposite.h"

#include <benchmark/benchmark.h>

using namespace CropComposite;

namespace {

// Twenty letter-sized selections spread over the scan, at 100 % zoom on white.
std::vector<CropRequest> twentySelections() {
    std::vector<CropRequest> crops;
    for (int i = 0; i < 20; ++i)
        crops.push_back({QRect(190 + (i % 5) * 1100, 190 + (i / 5) * 900, 90, 130), Qt::white});
    return crops;
}

const QImage& scan() {
    static const QImage s = bench::makeScan().convertToFormat(QImage::Format_ARGB32);
    return s;
}

// Crops, clean-up, composite and JPEG: the pixel work of one identification, on its worker.
void BM_CompositeJpeg20(benchmark::State& state) {
    const CropSource source{scan(), {}};
    const auto crops = twentySelections();
    qint64 bytes = 0;
    for (auto _ : state) {
        const QByteArray jpeg = encodeJpeg(makeCompositeImage(source, crops));
        bytes = jpeg.size();
        benchmark::DoNotOptimize(jpeg.data());
    }
    state.counters["jpegBytes"] = double(bytes);
}
BENCHMARK(BM_CompositeJpeg20)->Unit(benchmark::kMillisecond);

// The same without the encoder, to see where the time goes.
void BM_Composite20(benchmark::State& state) {
    const CropSource source{scan(), {}};
    const auto crops = twentySelections();
    for (auto _ : state)
        benchmark::DoNotOptimize(makeCompositeImage(source, crops).constBits());
}
BENCHMARK(BM_Composite20)->Unit(benchmark::kMillisecond);

// The clean-up of one large crop of grey, grainy paper beside a plain pass over the same pixels
// (grey written back): the clean-up is one such pass and a table, so the ratio stays near 2.
QImage grainyCrop() {
    QImage crop(1024, 1024, QImage::Format_RGB32);
    quint32 seed = 12345;
    for (int y = 0; y < crop.height(); ++y) {
        auto* row = reinterpret_cast<QRgb*>(crop.scanLine(y));
        for (int x = 0; x < crop.width(); ++x) {
            seed = seed * 1664525u + 1013904223u;
            const int g = ((x / 40 + y / 60) % 3 == 0 ? 110 : 200) + int(seed >> 28) - 8;
            row[x] = qRgb(g, g, g);
        }
    }
    return crop;
}

void BM_CropCleanup(benchmark::State& state) {
    const QImage crop = grainyCrop();
    for (auto _ : state) {
        QImage work = crop.copy();
        cropCleanup(work);
        benchmark::DoNotOptimize(work.constBits());
    }
}
BENCHMARK(BM_CropCleanup)->Unit(benchmark::kMillisecond);

void BM_PlainGreyPass(benchmark::State& state) {
    const QImage crop = grainyCrop();
    for (auto _ : state) {
        QImage work = crop.copy();
        for (int y = 0; y < work.height(); ++y) {
            auto* row = reinterpret_cast<QRgb*>(work.scanLine(y));
            for (int x = 0; x < work.width(); ++x) {
                const int g = qGray(row[x]);
                row[x] = qRgb(g, g, g);
            }
        }
        benchmark::DoNotOptimize(work.constBits());
    }
}
BENCHMARK(BM_PlainGreyPass)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
