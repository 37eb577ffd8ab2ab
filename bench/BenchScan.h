#pragma once

#include <QImage>
#include <QPainter>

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

} // namespace bench
