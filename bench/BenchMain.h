#pragma once

#include "pixels/RowBands.h"

#include <QByteArray>
#include <QImage>
#include <QtGlobal>
#include <benchmark/benchmark.h>
#include <cstring>
#include <functional>

namespace bench {

// Benchmarks draw nothing on a screen unless a platform is named.
inline void preferOffscreen() {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
}

// Runs the benchmarks asked for on the command line (after `beforeRun`, which may register
// more); 1 for an argument the library does not know.
inline int runBenchmarks(int& argc, char** argv, const std::function<void()>& beforeRun = {}) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    if (beforeRun)
        beforeRun();
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}

// The yardstick of the filters: `in` copied into `out` (same size, 32 bits), in the same row
// bands across cores as the filters use.
inline void bandedCopy(const QImage& in, QImage& out) {
    uchar* const to = out.bits();
    platform::forRowBands(in, [&](int y0, int y1) {
        std::memcpy(to + y0 * out.bytesPerLine(), in.constScanLine(y0), size_t(y1 - y0) * out.bytesPerLine());
    });
}

} // namespace bench
