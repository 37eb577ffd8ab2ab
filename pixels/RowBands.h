#pragma once

#include <QImage>
#include <QThread>
#include <algorithm>
#include <thread>
#include <vector>

namespace platform {

// Below this many pixels a second thread costs more than it saves.
inline constexpr qint64 kParallelPixels = 1 << 18;

// How many bands forRowBands cuts `height` rows into when the work is `pixels` pixels; band b
// starts at row height * b / bands.
inline int rowBandCount(int height, qint64 pixels) {
    const int cores = std::max(1, QThread::idealThreadCount());
    return pixels < kParallelPixels ? 1 : std::max(1, std::min({cores, 16, height}));
}

inline int rowBandCount(const QImage& image) {
    return rowBandCount(image.height(), qint64(image.width()) * image.height());
}

// Runs fn(firstRow, endRow) over bands of `height` rows, one band per core when the work is
// large (`pixels`: what it passes over, not always the rows' own pixels).
template <class Fn> void forRowBands(int height, qint64 pixels, Fn fn) {
    const int bands = rowBandCount(height, pixels);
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

// Runs fn(firstRow, endRow) over bands of the image's rows, one band per core for large pictures.
template <class Fn> void forRowBands(const QImage& image, Fn fn) {
    forRowBands(image.height(), qint64(image.width()) * image.height(), fn);
}

} // namespace platform
