#pragma once

#include <QImage>
#include <QPainter>
#include <QRandomGenerator>
#include <cmath>

namespace bench {

// A page-like 24-megapixel scan: a grey ramp behind rows of black blocks the size of letters,
// in fewer than 256 colours so that GIF keeps every pixel.
constexpr int kScanWidth = 6000, kScanHeight = 4000;

// The same page at another size.
inline QImage makeScan(int width, int height) {
    QImage scan(width, height, QImage::Format_RGB32);
    for (int y = 0; y < height; ++y) {
        auto* line = reinterpret_cast<QRgb*>(scan.scanLine(y));
        for (int x = 0; x < width; ++x) {
            const int g = 160 + (x * 95) / width;
            line[x] = qRgb(g, g, g);
        }
    }
    QPainter p(&scan);
    for (int y = 200; y < height - 200; y += 160)
        for (int x = 200; x < width - 200; x += 90)
            p.fillRect(x, y, 60 + (x / 90) % 20, 100, Qt::black);
    return scan;
}

inline QImage makeScan() {
    return makeScan(kScanWidth, kScanHeight);
}

// A photo-like picture: smooth colour fields with a little grain, as a camera gives, in which
// deflate finds few long runs.
inline QImage makePhoto(int width, int height) {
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

} // namespace bench
