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

} // namespace

BENCHMARK_MAIN();
