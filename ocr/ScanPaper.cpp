#include "ocr/ScanPaper.h"

#include <algorithm>
#include <array>
#include <leptonica/allheaders.h>
#include <memory>
#include <vector>

namespace platform {

namespace {

// Paper drawn or shown on a screen is flat: neighbours differ by nothing, and one part of the
// band is as light as another. A scan's grain of a few grey levels, or a shadow across the
// band, is past these.
constexpr int kGrainyPaper = 2;
constexpr int kUnevenLight = 12;
// Below this distance between the two sides' mean greys the band shows no ink, only paper and its
// grain (whose two halves lie about 10 grey levels apart).
constexpr float kMinContrast = 24;
// Fewer paper pixels than this clear of the ink measure nothing.
constexpr int kMinPaper = 64;
// Leptonica's own tile for the background map, smaller in a small band: the map needs five
// tiles each way. The grey the paper is levelled to.
constexpr int kTileWidth = 10, kTileHeight = 15, kSmallestTile = 4, kMapTiles = 5, kLevelledPaper = 200;

struct PixDeleter {
    void operator()(PIX* p) const { pixDestroy(&p); }
};
using PixPtr = std::unique_ptr<PIX, PixDeleter>;
struct NumaDeleter {
    void operator()(NUMA* n) const { numaDestroy(&n); }
};

// The grey that parts ink from paper, by Leptonica's Otsu split of the band's greys; -1 when
// the two sides lie too close to be ink on paper.
int splitOf(const QImage& grey) {
    std::array<int, 256> count{};
    for (int y = 0; y < grey.height(); ++y) {
        const uchar* row = grey.constScanLine(y);
        for (int x = 0; x < grey.width(); ++x)
            ++count[row[x]];
    }
    std::unique_ptr<NUMA, NumaDeleter> histogram(numaCreate(256));
    for (const int c : count)
        numaAddNumber(histogram.get(), float(c));
    l_int32 split = -1;
    l_float32 dark = 0, light = 0;
    if (numaSplitDistribution(histogram.get(), 0.1f, &split, &dark, &light, nullptr, nullptr, nullptr) != 0 ||
        light - dark < kMinContrast)
        return -1;
    return split;
}

// The median of a histogram of `total` values.
int medianOf(const std::array<int, 256>& count, int total) {
    int seen = 0;
    for (int v = 0; v < 256; ++v)
        if ((seen += count[size_t(v)]) * 2 >= total)
            return v;
    return 255;
}

PixPtr pixOf(const QImage& grey, bool inverted) {
    PixPtr pix(pixCreate(grey.width(), grey.height(), 8));
    if (!pix)
        return pix;
    l_uint32* data = pixGetData(pix.get());
    const int wpl = pixGetWpl(pix.get());
    for (int y = 0; y < grey.height(); ++y) {
        const uchar* from = grey.constScanLine(y);
        l_uint32* row = data + size_t(y) * size_t(wpl);
        for (int x = 0; x < grey.width(); ++x)
            SET_DATA_BYTE(row, x, inverted ? 255 - from[x] : from[x]);
    }
    return pix;
}

QImage imageOf(PIX* pix) {
    QImage out(int(pixGetWidth(pix)), int(pixGetHeight(pix)), QImage::Format_Grayscale8);
    if (out.isNull())
        return out;
    const l_uint32* data = pixGetData(pix);
    const int wpl = pixGetWpl(pix);
    for (int y = 0; y < out.height(); ++y) {
        const l_uint32* row = data + size_t(y) * size_t(wpl);
        uchar* to = out.scanLine(y);
        for (int x = 0; x < out.width(); ++x)
            to[x] = uchar(GET_DATA_BYTE(row, x));
    }
    return out;
}

} // namespace

bool PaperLooks::clean() const {
    return split < 0 || (grain < kGrainyPaper && unevenLight < kUnevenLight);
}

PaperLooks paperLooksOf(const QImage& grey) {
    PaperLooks looks;
    const int w = grey.width(), h = grey.height();
    if (grey.format() != QImage::Format_Grayscale8 || w < 3 || h < 3)
        return looks;
    looks.split = splitOf(grey);
    if (looks.split < 0)
        return looks;
    // A band is drawn round its letters: the side its border mostly lies on is the paper.
    qint64 border = 0, light = 0;
    auto count = [&](int x, int y) {
        ++border;
        light += grey.constScanLine(y)[x] >= looks.split;
    };
    for (int x = 0; x < w; ++x) {
        count(x, 0);
        count(x, h - 1);
    }
    for (int y = 1; y + 1 < h; ++y) {
        count(0, y);
        count(w - 1, y);
    }
    looks.darkPaper = light * 2 < border;
    auto onPaper = [&](uchar v) { return looks.darkPaper ? v < looks.split : v >= looks.split; };
    // Paper clear of the ink: the pixel and all eight neighbours on the paper's side, so that
    // the ink's soft edge is not taken for grain.
    std::vector<uchar> side(size_t(w) * size_t(h));
    for (int y = 0; y < h; ++y) {
        const uchar* row = grey.constScanLine(y);
        for (int x = 0; x < w; ++x)
            side[size_t(y) * size_t(w) + size_t(x)] = onPaper(row[x]);
    }
    // Three across, then three of those down.
    std::vector<uchar> across(side.size(), 0), clear(side.size(), 0);
    for (size_t at = 1; at + 1 < side.size(); ++at)
        across[at] = side[at - 1] & side[at] & side[at + 1];
    for (size_t at = size_t(w); at + size_t(w) < side.size(); ++at)
        clear[at] = across[at - size_t(w)] & across[at] & across[at + size_t(w)];
    // Row ends wrap onto the next row: the band's first and last columns are never clear.
    for (int y = 0; y < h; ++y)
        clear[size_t(y) * size_t(w)] = clear[size_t(y) * size_t(w) + size_t(w - 1)] = 0;
    auto isClear = [&](int x, int y) { return clear[size_t(y) * size_t(w) + size_t(x)] != 0; };
    // Grain: how much neighbours differ, which a slow change of light across the band hardly moves.
    std::array<int, 256> differences{};
    int pairs = 0;
    for (int y = 1; y + 1 < h; ++y) {
        const uchar* row = grey.constScanLine(y);
        const uchar* below = grey.constScanLine(y + 1);
        for (int x = 1; x + 1 < w; ++x) {
            if (!isClear(x, y))
                continue;
            if (isClear(x + 1, y)) {
                ++differences[size_t(std::abs(row[x] - row[x + 1]))];
                ++pairs;
            }
            if (isClear(x, y + 1)) {
                ++differences[size_t(std::abs(row[x] - below[x]))];
                ++pairs;
            }
        }
    }
    if (pairs < kMinPaper)
        return looks;
    looks.grain = medianOf(differences, pairs);
    // Uneven light: the paper's median grey part by part, squares of half the band's height.
    const int part = std::max(kTileHeight, std::min(w, h) / 2);
    int lightest = -1, darkest = 256;
    for (int top = 0; top < h; top += part)
        for (int left = 0; left < w; left += part) {
            std::array<int, 256> greys{};
            int n = 0;
            for (int y = top; y < std::min(h, top + part); ++y) {
                const uchar* row = grey.constScanLine(y);
                for (int x = left; x < std::min(w, left + part); ++x)
                    if (isClear(x, y)) {
                        ++greys[row[x]];
                        ++n;
                    }
            }
            if (n < kMinPaper)
                continue;
            const int median = medianOf(greys, n);
            lightest = std::max(lightest, median);
            darkest = std::min(darkest, median);
        }
    looks.unevenLight = lightest >= darkest ? lightest - darkest : 0;
    return looks;
}

QImage levelledScan(const QImage& grey) {
    if (grey.format() != QImage::Format_Grayscale8 || grey.width() < kMapTiles * kSmallestTile ||
        grey.height() < kMapTiles * kSmallestTile)
        return {};
    const PaperLooks looks = paperLooksOf(grey);
    if (looks.clean())
        return {};
    // Ink dark on light paper, as the normalisation expects; the split, turned with the greys,
    // keeps the ink out of the paper's level.
    const PixPtr pix = pixOf(grey, looks.darkPaper);
    if (!pix)
        return {};
    const int inkBelow = looks.darkPaper ? 256 - looks.split : looks.split;
    const int tileWidth = std::min(kTileWidth, grey.width() / kMapTiles);
    const int tileHeight = std::min(kTileHeight, grey.height() / kMapTiles);
    // A tile counts when a third of it is paper, as Leptonica advises.
    const PixPtr level(pixBackgroundNorm(pix.get(), nullptr, nullptr, tileWidth, tileHeight, inkBelow,
                                         tileWidth * tileHeight / 3, kLevelledPaper, 2, 1));
    return level ? imageOf(level.get()) : QImage();
}

} // namespace platform
