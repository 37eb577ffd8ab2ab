/*
 * Applies per-pixel colour effects to pictures: invert, greyscale, brightness, contrast, both
 * combined, and an automatic levels stretch. Most go through mapPixels, which brings the source to
 * 32 bits, writes a new ARGB32 image band by band through forRowBands, mixes each pixel back
 * toward the original where a grey mask says to keep it, and carries over the source's mask and
 * transparent flag. Brightness and contrast become 256-entry lookup tables applied per channel.
 * Alpha passes through every effect unchanged, and AutoLevel alters its picture in place.
 */
#include "platform/ColorEffects.h"

#include "platform/ImageFilter.h"
#include "platform/RowBands.h"

#include <QThread>
#include <algorithm>
#include <atomic>
#include <thread>
#include <vector>

namespace platform {

namespace {

// One row of a grey mask as levels 0 (opaque: change fully) .. 255 (keep).
void maskRow(const QImage& mask, int y, int width, std::vector<std::uint8_t>& out) {
    // Filled with zeros first, so rows below the mask's bottom and columns past its right edge
    // change fully.
    out.assign(width, 0);
    if (y >= mask.height())
        return;
    const int n = std::min(width, mask.width());
    if (mask.format() == QImage::Format_Grayscale8) {
        const uchar* line = mask.constScanLine(y);
        std::copy(line, line + n, out.begin());
    } else {
        // Any other mask format converts just this row's first n pixels and takes qGray of each,
        // so a colour mask works by its brightness.
        const QImage row = mask.copy(0, y, n, 1).convertToFormat(QImage::Format_ARGB32);
        const auto* line = reinterpret_cast<const QRgb*>(row.constScanLine(0));
        for (int x = 0; x < n; ++x)
            out[x] = std::uint8_t(qGray(line[x]));
    }
}

std::uint32_t blend(std::uint32_t before, std::uint32_t after, unsigned keep) {
    const unsigned change = 255 - keep;
    auto mix = [&](int shift) {
        // Each channel is before times keep plus after times change, over 255, rounded: before
        // 200, after 100 and keep 51 give (10200 + 20400 + 127) / 255 = 120. Alpha comes from
        // before.
        return ((((before >> shift) & 0xff) * keep + ((after >> shift) & 0xff) * change + 127) / 255)
               << shift;
    };
    return (before & 0xff000000u) | mix(16) | mix(8) | mix(0);
}

// A new ARGB32 picture from source through a per-pixel function on QRgb values; the source's
// mask limits it and rides along.
template <class PixelFn>
PicturePtr mapPixels(const PicturePtr& source, const PicturePtr& mask, int& errorCode, PixelFn fn) {
    errorCode = filterNoError;
    // errorCode is set on every call, so a value left over from an earlier effect never survives.
    if (!source || source->image().isNull()) {
        errorCode = filterNoSource;
        return nullptr;
    }
    // The loop reads each row as 32-bit QRgb words, so it relies on this call for a 32-bit image.
    const PicturePtr src = EnsurePictureBits(source, 32);
    const QImage& in = src->image();
    QImage out(in.size(), QImage::Format_ARGB32);
    // A null image here means the allocation failed, which is reported as filterTooLarge.
    if (out.isNull()) {
        errorCode = filterTooLarge;
        return nullptr;
    }
    const QImage* maskImage = mask ? &mask->image() : nullptr;
    const int width = in.width();
    // Row addresses from one bits() call: scanLine() on a writable image is not for threads.
    uchar* const outBits = out.bits();
    const qsizetype outStride = out.bytesPerLine();
    forRowBands(in, [&](int y0, int y1) {
        // One keep buffer per band, reused for each of its rows, so bands never share it.
        std::vector<std::uint8_t> keep;
        for (int y = y0; y < y1; ++y) {
            const auto* from = reinterpret_cast<const QRgb*>(in.constScanLine(y));
            auto* to = reinterpret_cast<QRgb*>(outBits + y * outStride);
            for (int x = 0; x < width; ++x)
                to[x] = fn(from[x]);
            if (!maskImage)
                continue;
            maskRow(*maskImage, y, width, keep);
            for (int x = 0; x < width; ++x)
                if (keep[x])
                    to[x] = blend(from[x], to[x], keep[x]);
        }
    });
    auto result = std::make_shared<Picture>(std::move(out));
    result->setMask(source->existingMask());
    result->transparent = source->transparent;
    return result;
}

std::uint8_t clampByte(int v) {
    return std::uint8_t(std::clamp(v, 0, 255));
}

} // namespace

PicturePtr applyTables(const PicturePtr& source, const ChannelTables& t, const PicturePtr& mask,
                       int& errorCode) {
    return mapPixels(source, mask, errorCode, [&t](QRgb p) -> QRgb {
        // Red, green and blue each index their own table, t[0], t[1] and t[2].
        return (p & 0xff000000u) | (QRgb(t[0][(p >> 16) & 0xff]) << 16) | (QRgb(t[1][(p >> 8) & 0xff]) << 8) |
               QRgb(t[2][p & 0xff]);
    });
}

PicturePtr InvertEffect::Apply(const PicturePtr& source, const PicturePtr& mask) {
    // XOR with 0x00ffffff turns each colour byte v into 255 - v and leaves alpha alone.
    return mapPixels(source, mask, ErrorCode, [](QRgb p) -> QRgb { return p ^ 0x00ffffffu; });
}

PicturePtr GrayscaleEffect::Apply(const PicturePtr& source, int grayscaleType, const PicturePtr& mask) {
    // Weights in 256ths, read from three small tables so each pixel costs three loads.
    const bool luminance = grayscaleType == 3;
    std::array<std::array<std::uint32_t, 256>, 3> w;
    for (int v = 0; v < 256; ++v) {
        w[0][v] = luminance ? 77 * v : 85 * v + v / 3;
        w[1][v] = luminance ? 150 * v : 85 * v + v / 3;
        w[2][v] = luminance ? 29 * v : 86 * v - (2 * v) / 3;
    }
    return mapPixels(source, mask, ErrorCode, [&w](QRgb p) -> QRgb {
        const std::uint32_t g = std::min<std::uint32_t>(
            255, (w[0][(p >> 16) & 0xff] + w[1][(p >> 8) & 0xff] + w[2][p & 0xff] + 128) >> 8);
        return (p & 0xff000000u) | (g << 16) | (g << 8) | g;
    });
}

std::array<std::uint8_t, 256> BrightnessEffect::table(int value) {
    std::array<std::uint8_t, 256> t;
    // Adds value to each level and clamps: value 30 maps 240 to 255 and 10 to 40.
    for (int v = 0; v < 256; ++v)
        t[v] = clampByte(v + value);
    return t;
}

PicturePtr BrightnessEffect::Apply(const PicturePtr& source, int value, const PicturePtr& mask) {
    const auto t = table(value);
    return applyTables(source, {t, t, t}, mask, ErrorCode);
}

std::array<std::uint8_t, 256> ContrastEffect::table(int value) {
    // Clamped to -100..100, so factor runs from 0 (every level becomes 128) to 200 (twice the
    // distance from 128).
    const int factor = 100 + std::clamp(value, -100, 100);
    std::array<std::uint8_t, 256> t;
    for (int v = 0; v < 256; ++v) {
        // Rounded half away from mid-grey, so the table is symmetric about 128.
        const int d = (v - 128) * factor;
        // Value 50 gives factor 150: level 200 gets d = 10800 and becomes 128 + 108 = 236, while
        // level 56 becomes 128 - 108 = 20.
        t[v] = clampByte(128 + (d >= 0 ? (d + 50) / 100 : -((-d + 50) / 100)));
    }
    return t;
}

PicturePtr ContrastEffect::Apply(const PicturePtr& source, int value, const PicturePtr& mask) {
    const auto t = table(value);
    return applyTables(source, {t, t, t}, mask, ErrorCode);
}

PicturePtr BrightnessThenContrast(const PicturePtr& source, int brightness, int contrast) {
    const auto b = BrightnessEffect::table(brightness);
    const auto c = ContrastEffect::table(contrast);
    std::array<std::uint8_t, 256> both;
    // Composing the tables gives one lookup per channel, brightness first and contrast on its
    // result. No mask is passed and the error code is dropped, so a null result is the only sign
    // of failure.
    for (int v = 0; v < 256; ++v)
        both[v] = c[b[v]];
    int error = 0;
    return applyTables(source, {both, both, both}, nullptr, error);
}

PicturePtr BrightnessThenContrastInto(const PicturePtr& source, int brightness, int contrast,
                                      PicturePtr target) {
    if (!source || source->image().isNull())
        return nullptr;
    const PicturePtr src = EnsurePictureBits(source, 32);
    const QImage& in = src->image();
    // Falls back to a new picture unless target is a distinct ARGB32 picture of the same size;
    // writing into src itself would change pixels still to be read.
    if (!target || target == src || target->image().size() != in.size() ||
        target->image().format() != QImage::Format_ARGB32)
        return BrightnessThenContrast(source, brightness, contrast);
    const auto b = BrightnessEffect::table(brightness);
    const auto c = ContrastEffect::table(contrast);
    // Held as 32-bit words so each looked-up byte shifts into place directly.
    std::array<std::uint32_t, 256> both;
    for (int v = 0; v < 256; ++v)
        both[v] = c[b[v]];
    QImage& out = target->image();
    uchar* const outBits = out.bits();
    const qsizetype outStride = out.bytesPerLine();
    const int width = in.width();
    forRowBands(in, [&](int y0, int y1) {
        for (int y = y0; y < y1; ++y) {
            const auto* from = reinterpret_cast<const QRgb*>(in.constScanLine(y));
            auto* to = reinterpret_cast<QRgb*>(outBits + y * outStride);
            for (int x = 0; x < width; ++x) {
                const QRgb p = from[x];
                to[x] = (p & 0xff000000u) | (both[(p >> 16) & 0xff] << 16) | (both[(p >> 8) & 0xff] << 8) |
                        both[p & 0xff];
            }
        }
    });
    target->setMask(source->existingMask());
    target->transparent = source->transparent;
    return target;
}

bool AutoLevel(const PicturePtr& picture) {
    if (!picture || picture->image().isNull())
        return false;
    QImage& image = picture->image();
    // The conversion stays on the picture even when no level changes and the call returns false.
    if (image.format() != QImage::Format_ARGB32)
        image = image.convertToFormat(QImage::Format_ARGB32);
    // Histograms per band, summed afterwards.
    const int cores = std::max(1, QThread::idealThreadCount());
    // Each band counts into a local histogram and stores it in the slot picked by the atomic turn
    // counter, capped at the last slot; the slots are summed once forRowBands returns.
    std::vector<std::array<std::array<qint64, 256>, 3>> bandCounts(std::min(cores, 16));
    std::atomic<int> nextBand{0};
    forRowBands(image, [&](int y0, int y1) {
        auto& counts = bandCounts[std::min<int>(nextBand++, int(bandCounts.size()) - 1)];
        std::array<std::array<qint64, 256>, 3> local{};
        for (int y = y0; y < y1; ++y) {
            const auto* line = reinterpret_cast<const QRgb*>(image.constScanLine(y));
            for (int x = 0; x < image.width(); ++x) {
                ++local[0][qRed(line[x])];
                ++local[1][qGreen(line[x])];
                ++local[2][qBlue(line[x])];
            }
        }
        counts = local;
    });
    std::array<std::array<qint64, 256>, 3> counts{};
    for (const auto& band : bandCounts)
        for (int c = 0; c < 3; ++c)
            for (int v = 0; v < 256; ++v)
                counts[c][v] += band[c][v];

    const qint64 total = qint64(image.width()) * image.height();
    // A tenth of a percent of the pixels: for 1000 x 1000, up to 1000 pixels may lie below low and
    // as many above high.
    const qint64 clip = total / 1000;
    ChannelTables tables;
    bool changes = false;
    for (int c = 0; c < 3; ++c) {
        int low = 0, high = 255;
        for (qint64 seen = 0; low < 255 && (seen += counts[c][low]) <= clip;)
            ++low;
        for (qint64 seen = 0; high > 0 && (seen += counts[c][high]) <= clip;)
            --high;
        for (int v = 0; v < 256; ++v)
            tables[c][v] = high <= low ? std::uint8_t(v)
                                       : clampByte(((v - low) * 255 + (high - low) / 2) / (high - low));
        // Stays false when every channel already spans 0..255 or is flat, and then no pixel is
        // rewritten.
        changes = changes || (high > low && (low > 0 || high < 255));
    }
    if (!changes)
        return false;
    uchar* const bits = image.bits(); // detaches once, before the threads start
    const qsizetype stride = image.bytesPerLine();
    forRowBands(image, [&](int y0, int y1) {
        for (int y = y0; y < y1; ++y) {
            auto* line = reinterpret_cast<QRgb*>(bits + y * stride);
            for (int x = 0; x < image.width(); ++x) {
                const QRgb p = line[x];
                line[x] = (p & 0xff000000u) | (QRgb(tables[0][qRed(p)]) << 16) |
                          (QRgb(tables[1][qGreen(p)]) << 8) | QRgb(tables[2][qBlue(p)]);
            }
        }
    });
    return true;
}

} // namespace platform
