#pragma once

#include <QImage>
#include <QThread>
#include <algorithm>
#include <thread>
#include <vector>

namespace platform {

// Below this many pixels a second thread costs more than it saves.
inline constexpr qint64 kParallelPixels = 1 << 18;

// How many bands forRowBands cuts the image into; band b starts at row height * b / bands.
inline int rowBandCount(const QImage& image) {
    const int height = image.height();
    const qint64 pixels = qint64(image.width()) * height;
    const int cores = std::max(1, QThread::idealThreadCount());
    return pixels < kParallelPixels ? 1 : std::min({cores, 16, height});
}

// Runs fn(firstRow, endRow) over bands of rows, one band per core for large pictures.
template <class Fn> void forRowBands(const QImage& image, Fn fn) {
    const int height = image.height();
    const int bands = rowBandCount(image);
    if (bands <= 1) {
        fn(0, height);
        return;
    }
    std::vector<std::thread> workers;
    workers.reserve(bands - 1);
    for (int b = 1; b < bands; ++b)
        workers.emplace_back(fn, int(qint64(height) * b / bands), int(qint64(height) * (b + 1) / bands));
    fn(0, int(height / bands));
    for (std::thread& t : workers)
        t.join();
}

} // namespace platform
