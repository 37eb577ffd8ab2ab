#include "identify/CropComposite.h"

#include "canvas/SelectionRectangle.h"
#include "image/ImageFilter.h"
#include "pixels/PixelBuffers.h"
#include "pixels/PixelMoves.h"
#include "platform/System.h"

#include <QBuffer>
#include <QImageWriter>
#include <QPainter>
#include <algorithm>
#include <array>
#include <cmath>

namespace CropComposite {

namespace {

// The largest crop or composite a run makes; the same bound as the picture effects.
bool canMake(int width, int height) {
    return width >= 1 && height >= 1 && qint64(width) * height <= platform::kMaxEffectPixels;
}

QRgb blend(QRgb pixel, QRgb fill, int alpha) {
    const auto mix = [alpha](int a, int b) { return (a * alpha + b * (255 - alpha) + 127) / 255; };
    return qRgb(mix(qRed(pixel), qRed(fill)), mix(qGreen(pixel), qGreen(fill)),
                mix(qBlue(pixel), qBlue(fill)));
}

// One row of the picture into the crop; masked pixels let the fill show through.
void copyRow(const QImage& image, const QImage& mask, int y, int fromX, int count, QRgb fill, QRgb* out) {
    const auto* in = reinterpret_cast<const QRgb*>(image.constScanLine(y)) + fromX;
    const bool masked = !mask.isNull() && y < mask.height();
    if (!masked) {
        for (int i = 0; i < count; ++i)
            out[i] = in[i] | 0xff000000u;
        return;
    }
    const auto* m = reinterpret_cast<const QRgb*>(mask.constScanLine(y)) + fromX;
    const int maskedCount = std::clamp(mask.width() - fromX, 0, count);
    for (int i = 0; i < count; ++i) {
        const int alpha = i < maskedCount ? 255 - qGray(m[i]) : 255;
        out[i] = alpha == 255 ? (in[i] | 0xff000000u) : blend(in[i], fill, alpha);
    }
}

// A neighbour's ink in a letter's map, with the soft edge beside it that touches none of the
// letter's own ink; null when there is none.
QImage neighboursOf(const QImage& map) {
    if (map.isNull())
        return {};
    QImage cover(map.size(), QImage::Format_Grayscale8);
    if (cover.isNull())
        return {};
    cover.fill(0);
    bool any = false;
    const uchar* kinds = map.constBits();
    const qsizetype stride = map.bytesPerLine();
    const int width = map.width(), height = map.height();
    auto kindAt = [&](int x, int y) -> int {
        return x < 0 || y < 0 || x >= width || y >= height ? -1 : kinds[y * stride + x];
    };
    for (int y = 0; y < map.height(); ++y)
        for (int x = 0; x < map.width(); ++x) {
            const int kind = kindAt(x, y);
            bool neighbour = kind == LetterInk::Neighbour, own = kind == LetterInk::Own;
            if (kind == LetterInk::Paper)
                for (int dy = -1; dy <= 1; ++dy)
                    for (int dx = -1; dx <= 1; ++dx) {
                        neighbour = neighbour || kindAt(x + dx, y + dy) == LetterInk::Neighbour;
                        own = own || kindAt(x + dx, y + dy) == LetterInk::Own;
                    }
            if (neighbour && !own) {
                cover.scanLine(y)[x] = 255;
                any = true;
            }
        }
    return any ? cover : QImage();
}

} // namespace

CropRequest selectionCrop(const selectionRectangle& r, double zoom, int offsetX, int offsetY, double angle) {
    using platform::intOf;
    const int x = intOf(zoom * r.selRectX) - intOf(zoom * offsetX);
    const int y = intOf(zoom * r.selRectY) - intOf(zoom * offsetY);
    CropRequest out(QRect(x, y, intOf(zoom * r.selRectWidth), intOf(zoom * r.selRectHeight)),
                    r.backgroundColor);
    if (r.letterInk && r.letterInk->appliesTo(r.selRectX, r.selRectY, r.selRectWidth, r.selRectHeight,
                                              offsetX, offsetY, angle))
        out.cover = neighboursOf(r.letterInk->mapFor(out.source, zoom));
    return out;
}

CropRequest bandCrop(const selectionRectangle& band, double zoom, int offsetX, int offsetY) {
    using platform::intOf;
    const int x = intOf(band.selRectX) - intOf(zoom * offsetX);
    const int y = intOf(band.selRectY) - intOf(zoom * offsetY);
    return {QRect(x, y, band.selRectWidth, band.selRectHeight), QColor(Qt::white)};
}

QImage cropPicture(const CropSource& src, const CropRequest& request) {
    const QRect& rect = request.source;
    if (!canMake(rect.width(), rect.height()))
        return {};
    QImage out = platform::recycledImage(rect.size(), QImage::Format_RGB32);
    if (out.isNull())
        return {};
    const QRgb fill = request.fill.rgb();
    out.fill(fill);
    const QImage image =
        src.image.format() == QImage::Format_ARGB32 || src.image.format() == QImage::Format_RGB32
            ? src.image
            : platform::convertedImage(src.image, QImage::Format_ARGB32);
    const QImage mask = src.mask.isNull() || src.mask.format() == QImage::Format_ARGB32 ||
                                src.mask.format() == QImage::Format_RGB32
                            ? src.mask
                            : platform::convertedImage(src.mask, QImage::Format_RGB32);
    const QRect covered = rect.intersected(image.rect());
    for (int y = covered.top(); y <= covered.bottom(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(out.scanLine(y - rect.top())) + (covered.left() - rect.left());
        copyRow(image, mask, y, covered.left(), covered.width(), fill, line);
    }
    if (request.cover.size() == out.size())
        for (int y = 0; y < out.height(); ++y) {
            auto* line = reinterpret_cast<QRgb*>(out.scanLine(y));
            const uchar* cover = request.cover.constScanLine(y);
            for (int x = 0; x < out.width(); ++x)
                if (cover[x])
                    line[x] = fill;
        }
    return out;
}

namespace {

using Histogram = std::array<qint64, 256>;

// The grey below which a fraction q of the pixels with greys from..to lie.
int quantileOf(const Histogram& counts, int from, int to, double q) {
    qint64 total = 0;
    for (int g = from; g <= to; ++g)
        total += counts[size_t(g)];
    const qint64 wanted = std::max<qint64>(1, qint64(std::ceil(q * double(total))));
    qint64 seen = 0;
    for (int g = from; g <= to; ++g) {
        seen += counts[size_t(g)];
        if (seen >= wanted)
            return g;
    }
    return to;
}

// Otsu's split of the greys into a darker and a lighter class: the last grey of the darker.
int otsuSplit(const Histogram& counts) {
    double total = 0, sum = 0;
    for (int g = 0; g < 256; ++g) {
        total += double(counts[size_t(g)]);
        sum += g * double(counts[size_t(g)]);
    }
    double below = 0, belowSum = 0, best = -1;
    int split = 127;
    for (int g = 0; g < 255; ++g) {
        below += double(counts[size_t(g)]);
        belowSum += g * double(counts[size_t(g)]);
        const double above = total - below;
        if (below == 0 || above == 0)
            continue;
        const double gap = belowSum / below - (sum - belowSum) / above;
        const double between = below * above * gap * gap;
        if (between > best) {
            best = between;
            split = g;
        }
    }
    return split;
}

// The spread of the lighter class's grain, from the half of it above its median: the half
// below holds the soft edges of the other class.
double upperSpread(const Histogram& counts, int median) {
    Histogram off{};
    for (int g = median; g < 256; ++g)
        off[size_t(g - median)] += counts[size_t(g)];
    return 1.4826 * quantileOf(off, 0, 255, 0.5);
}

// Two classes this close are one grey with grain: nothing to tell apart.
constexpr int kLeastSeparation = 20;
// Grain this many spreads below the lighter class's median still comes out as its tone.
constexpr double kGrainSpreads = 3.0;

// What the clean-up makes of each grey of a crop whose greys count as `counts`.
std::array<uchar, 256> cleanupTones(const Histogram& counts) {
    std::array<uchar, 256> tones{};
    const int split = otsuSplit(counts);
    qint64 darker = 0, lighter = 0;
    for (int g = 0; g < 256; ++g)
        (g <= split ? darker : lighter) += counts[size_t(g)];
    const int lightMedian = lighter ? quantileOf(counts, split + 1, 255, 0.5) : 255;
    if (darker == 0 || lighter == 0 || lightMedian - quantileOf(counts, 0, split, 0.5) < kLeastSeparation) {
        // One grey: paper if light, ink if dark.
        for (int g = 0; g < 256; ++g)
            tones[size_t(g)] = g >= 128 ? 255 : 0;
        return tones;
    }
    // The ink's grey and the paper's lowest grain: what lies past them is ink or paper alike.
    const int dark = quantileOf(counts, 0, split, 0.1);
    const int light =
        std::max(split + 1, int(std::lround(lightMedian - kGrainSpreads * upperSpread(counts, lightMedian))));
    // Brightness down by 0.6 of the range and contrast up by 0.7, on the range from the ink's
    // grey to the paper's: on the absolute scale every paper darker than about 206 ends black.
    std::array<int, 256> toned{};
    for (int g = 0; g < 256; ++g) {
        const int relative = std::clamp(int(std::lround((g - dark) * 255.0 / (light - dark))), 0, 255);
        const int lowered = std::max(0, relative - 153);
        toned[size_t(g)] = std::clamp(int((lowered - 128) * 1.7 + 128.5), 0, 255);
    }
    // Levels: the darkest grey present becomes black and the lightest white.
    int low = 255, high = 0;
    for (int g = 0; g < 256; ++g)
        if (counts[size_t(g)]) {
            low = std::min(low, toned[size_t(g)]);
            high = std::max(high, toned[size_t(g)]);
        }
    for (int g = 0; g < 256; ++g) {
        const int v = toned[size_t(g)];
        tones[size_t(g)] = uchar(high > low ? std::clamp((v - low) * 255 / (high - low), 0, 255) : v);
    }
    return tones;
}

} // namespace

std::array<uchar, 256> cropCleanup(QImage& picture) {
    if (picture.isNull())
        return {};
    if (picture.format() != QImage::Format_RGB32)
        picture = platform::convertedImage(std::move(picture), QImage::Format_RGB32);
    Histogram counts{};
    for (int y = 0; y < picture.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(picture.scanLine(y));
        for (int x = 0; x < picture.width(); ++x) {
            const int grey = qGray(line[x]);
            ++counts[size_t(grey)];
            line[x] = QRgb(grey);
        }
    }
    const std::array<uchar, 256> tones = cleanupTones(counts);
    std::array<QRgb, 256> shade{};
    for (int g = 0; g < 256; ++g)
        shade[size_t(g)] = qRgb(tones[size_t(g)], tones[size_t(g)], tones[size_t(g)]);
    for (int y = 0; y < picture.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(picture.scanLine(y));
        for (int x = 0; x < picture.width(); ++x)
            line[x] = shade[line[x] & 0xff];
    }
    return tones;
}

QImage cropImage(const CropSource& src, const CropRequest& request, std::array<uchar, 256>* tones) {
    QImage crop = cropPicture(src, request);
    const std::array<uchar, 256> made = cropCleanup(crop);
    if (tones)
        *tones = made;
    return crop;
}

QSize compositeSize(const std::vector<CropRequest>& crops) {
    qint64 width = 0;
    int height = 0;
    for (const CropRequest& c : crops) {
        width += std::max(0, c.source.width()) + kCompositeGap;
        height = std::max(height, c.source.height());
    }
    return {int(std::min<qint64>(width, INT_MAX)), height};
}

QImage makeCompositeImage(const CropSource& src, const std::vector<CropRequest>& crops) {
    const QSize size = compositeSize(crops);
    if (crops.empty() || !canMake(size.width(), size.height()))
        return {};
    QImage composite = platform::recycledImage(size, QImage::Format_RGB32);
    if (composite.isNull())
        return {};
    // A new picture holds whatever memory held: the gaps must be white.
    composite.fill(Qt::white);
    QPainter p(&composite);
    int x = 0;
    for (const CropRequest& c : crops) {
        const QImage crop = cropImage(src, c);
        if (!crop.isNull())
            p.drawImage(x, size.height() - crop.height(), crop);
        x += std::max(0, c.source.width()) + kCompositeGap;
    }
    return composite;
}

QByteArray encodeJpeg(const QImage& picture) {
    if (picture.isNull())
        return {};
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, "jpeg");
    if (!writer.write(picture))
        return {};
    return bytes;
}

} // namespace CropComposite
