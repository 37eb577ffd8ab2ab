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

void cropCleanup(QImage& picture) {
    if (picture.isNull())
        return;
    if (picture.format() != QImage::Format_RGB32)
        picture = platform::convertedImage(std::move(picture), QImage::Format_RGB32);
    // Grey, brightness lowered by 0.6 of the range, contrast raised by 0.7: one table.
    std::array<uchar, 256> tone{};
    for (int g = 0; g < 256; ++g) {
        const int darker = std::max(0, g - 153);
        tone[size_t(g)] = uchar(std::clamp(int((darker - 128) * 1.7 + 128.5), 0, 255));
    }
    int low = 255, high = 0;
    for (int y = 0; y < picture.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(picture.scanLine(y));
        for (int x = 0; x < picture.width(); ++x) {
            const uchar v = tone[size_t(qGray(line[x]))];
            low = std::min<int>(low, v);
            high = std::max<int>(high, v);
            line[x] = v;
        }
    }
    // Levels: the darkest grey becomes black and the lightest white.
    std::array<QRgb, 256> level{};
    for (int v = 0; v < 256; ++v) {
        const int out = high > low ? std::clamp((v - low) * 255 / (high - low), 0, 255) : v;
        level[size_t(v)] = qRgb(out, out, out);
    }
    for (int y = 0; y < picture.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(picture.scanLine(y));
        for (int x = 0; x < picture.width(); ++x)
            line[x] = level[line[x] & 0xff];
    }
}

QImage cropImage(const CropSource& src, const CropRequest& request) {
    QImage crop = cropPicture(src, request);
    cropCleanup(crop);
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
