/*
 * Colour effects on pictures: invert, grey, brightness, contrast, auto level and arbitrary
 * per-channel tables. Every effect becomes a per-pixel function that mapImage runs over row bands
 * from forRowBands, with mapRows applying it and, when a grey mask is given, blending it with the
 * old colour. mapPixels writes into a new ARGB32 picture that carries the source's mask and
 * transparency, while mapOwnPixels rewrites a picture's own pixels, in place only when its buffer
 * is unshared. Brightness and contrast tables compose into one lookup, and auto level builds its
 * tables from a histogram of the picture.
 */
#include "image/ColorEffects.h"

#include "image/ImageFilter.h"
#include "pixels/PixelBuffers.h"
#include "pixels/PixelMoves.h"
#include "pixels/RowBands.h"

#include <QThread>
#include <algorithm>
#include <atomic>
#include <thread>
#include <vector>

namespace platform {

namespace {

// One row of a grey mask as levels 0 (opaque: change fully) .. 255 (keep).
void maskRow(const QImage& mask, int y, int width, std::vector<std::uint8_t>& out) {
    // Level 0 means change fully, so rows below the mask and columns past its width leave their
    // pixels fully changed.
    out.assign(width, 0);
    if (y >= mask.height())
        return;
    const int n = std::min(width, mask.width());
    // Grayscale8 bytes are used as they are; any other format is converted one row at a time and
    // read through qGray.
    if (mask.format() == QImage::Format_Grayscale8) {
        const uchar* line = mask.constScanLine(y);
        std::copy(line, line + n, out.begin());
    } else {
        const QImage row = mask.copy(0, y, n, 1).convertToFormat(QImage::Format_ARGB32);
        const auto* line = reinterpret_cast<const QRgb*>(row.constScanLine(0));
        for (int x = 0; x < n; ++x)
            out[x] = std::uint8_t(qGray(line[x]));
    }
}

// keep is the share of the old colour in 255ths, and +127 rounds to nearest. For example, before
// 200, after 100 and keep 128 give (200*128 + 100*127 + 127) / 255 = 150.
std::uint32_t blend(std::uint32_t before, std::uint32_t after, unsigned keep) {
    const unsigned change = 255 - keep;
    auto mix = [&](int shift) {
        return ((((before >> shift) & 0xff) * keep + ((after >> shift) & 0xff) * change + 127) / 255)
               << shift;
    };
    // Alpha always comes from the old pixel; only red, green and blue are mixed.
    return (before & 0xff000000u) | mix(16) | mix(8) | mix(0);
}

// Rows y0..y1 of `in` through fn into `out`, which may be `in` itself (each pixel is read
// before it is written). A grey mask limits the change: the kept share of the old colour.
template <class PixelFn>
void mapRows(const uchar* inBits, qsizetype inStride, uchar* outBits, qsizetype outStride, int width,
             const QImage* mask, int y0, int y1, PixelFn fn) {
    std::vector<std::uint8_t> keep;
    for (int y = y0; y < y1; ++y) {
        const auto* from = reinterpret_cast<const QRgb*>(inBits + y * inStride);
        auto* to = reinterpret_cast<QRgb*>(outBits + y * outStride);
        // With no mask every pixel takes fn's result directly.
        if (!mask) {
            for (int x = 0; x < width; ++x)
                to[x] = fn(from[x]);
            continue;
        }
        maskRow(*mask, y, width, keep);
        for (int x = 0; x < width; ++x) {
            const QRgb before = from[x];
            // A keep of 0 skips blend, which would give fn(before) unchanged anyway: (after*255 +
            // 127) / 255 is after.
            to[x] = keep[x] ? blend(before, fn(before), keep[x]) : fn(before);
        }
    }
}

// `in` through fn into `out` (same size, 32 bits; may be `in`), in row bands across cores.
template <class PixelFn>
void mapImage(const QImage& in, uchar* outBits, qsizetype outStride, const QImage* mask, PixelFn fn) {
    const uchar* const inBits = in.constBits();
    const qsizetype inStride = in.bytesPerLine();
    // Each band covers rows y0..y1-1, and bands write disjoint rows of out.
    forRowBands(in, [&](int y0, int y1) {
        mapRows(inBits, inStride, outBits, outStride, in.width(), mask, y0, y1, fn);
    });
}

// A new ARGB32 picture from source through a per-pixel function on QRgb values; the source's
// mask limits it and rides along.
template <class PixelFn>
PicturePtr mapPixels(const PicturePtr& source, const PicturePtr& mask, int& errorCode, PixelFn fn) {
    errorCode = filterNoError;
    if (!source || source->image().isNull()) {
        errorCode = filterNoSource;
        return nullptr;
    }
    // The pixels are read from the 32-bit form, while mask and transparency are taken from the
    // original source below.
    const PicturePtr src = EnsurePictureBits(source, 32);
    const QImage& in = src->image();
    QImage out = recycledImage(in.size(), QImage::Format_ARGB32, FirstWriter::Bands);
    // A null buffer is reported as filterTooLarge, with nothing returned.
    if (out.isNull()) {
        errorCode = filterTooLarge;
        return nullptr;
    }
    // Row addresses from one bits() call: scanLine() on a writable image is not for threads.
    mapImage(in, out.bits(), out.bytesPerLine(), mask ? &mask->image() : nullptr, fn);
    auto result = std::make_shared<Picture>(std::move(out));
    // The mask is shared rather than reapplied: mapRows has already limited the change with it.
    result->setMask(source->existingMask());
    result->transparent = source->transparent;
    return result;
}

// The picture's own pixels through fn: in place when no other image shares them, otherwise
// read from the shared buffer straight into one new buffer (no copy first, then a pass), so
// whoever shares them keeps theirs. False, with the picture unchanged, when there is no room.
template <class PixelFn> bool mapOwnPixels(Picture& picture, const QImage* mask, PixelFn fn) {
    QImage& image = picture.image();
    if (image.isNull())
        return false;
    // If conversion fails the picture keeps its old image and false is returned.
    if (image.format() != QImage::Format_ARGB32) {
        QImage converted = convertedImage(image, QImage::Format_ARGB32);
        if (converted.isNull())
            return false;
        image = std::move(converted);
    }
    // With the buffer unshared, writing in place affects no other holder, and mapRows reads each
    // pixel before writing it.
    if (image.isDetached()) {
        uchar* const bits = image.bits(); // once, before the threads start
        mapImage(image, bits, image.bytesPerLine(), mask, fn);
        return true;
    }
    // When the buffer is shared, the other holders keep the old pixels and the picture takes the
    // new buffer only after the whole pass.
    QImage out = recycledImage(image.size(), QImage::Format_ARGB32, FirstWriter::Bands);
    if (out.isNull())
        return false;
    mapImage(image, out.bits(), out.bytesPerLine(), mask, fn);
    image = std::move(out);
    return true;
}

// Tables 0, 1 and 2 map red, green and blue; alpha passes through.
QRgb throughTables(QRgb p, const ChannelTables& t) {
    return (p & 0xff000000u) | (QRgb(t[0][(p >> 16) & 0xff]) << 16) | (QRgb(t[1][(p >> 8) & 0xff]) << 8) |
           QRgb(t[2][p & 0xff]);
}

// A lambda, not a function: passed as a pointer it would be called, not inlined, per pixel.
constexpr auto inverted = [](QRgb p) { return p ^ 0x00ffffffu; };

// Weights in 256ths, read from three small tables so each pixel costs three loads.
using GreyWeights = std::array<std::array<std::uint32_t, 256>, 3>;

// Type 3 uses luminance weights 77/150/29, which sum to 256; any other type uses equal thirds. At
// 255 the thirds come to 21760 each, 65280 in all, so white still rounds to 255.
GreyWeights greyWeights(int grayscaleType) {
    const bool luminance = grayscaleType == 3;
    GreyWeights w;
    for (int v = 0; v < 256; ++v) {
        w[0][v] = luminance ? 77 * v : 85 * v + v / 3;
        w[1][v] = luminance ? 150 * v : 85 * v + v / 3;
        w[2][v] = luminance ? 29 * v : 86 * v - (2 * v) / 3;
    }
    return w;
}

QRgb greyOf(QRgb p, const GreyWeights& w) {
    // The min guards the rounded sum against exceeding 255; the grey is written to all three
    // channels and alpha is kept.
    const std::uint32_t g = std::min<std::uint32_t>(
        255, (w[0][(p >> 16) & 0xff] + w[1][(p >> 8) & 0xff] + w[2][p & 0xff] + 128) >> 8);
    return (p & 0xff000000u) | (g << 16) | (g << 8) | g;
}

// Brightness is applied first, then contrast on its result.
std::array<std::uint8_t, 256> brightnessThenContrastTable(int brightness, int contrast) {
    const auto b = BrightnessEffect::table(brightness);
    const auto c = ContrastEffect::table(contrast);
    std::array<std::uint8_t, 256> both;
    for (int v = 0; v < 256; ++v)
        both[v] = c[b[v]];
    return both;
}

std::uint8_t clampByte(int v) {
    return std::uint8_t(std::clamp(v, 0, 255));
}

} // namespace

PicturePtr applyTables(const PicturePtr& source, const ChannelTables& t, const PicturePtr& mask,
                       int& errorCode) {
    return mapPixels(source, mask, errorCode, [&t](QRgb p) { return throughTables(p, t); });
}

PicturePtr InvertEffect::Apply(const PicturePtr& source, const PicturePtr& mask) {
    return mapPixels(source, mask, ErrorCode, inverted);
}

PicturePtr GrayscaleEffect::Apply(const PicturePtr& source, int grayscaleType, const PicturePtr& mask) {
    const GreyWeights w = greyWeights(grayscaleType);
    return mapPixels(source, mask, ErrorCode, [&w](QRgb p) { return greyOf(p, w); });
}

bool InvertInPlace(Picture& picture) {
    const PicturePtr& mask = picture.existingMask();
    return mapOwnPixels(picture, mask ? &mask->image() : nullptr, inverted);
}

bool GrayscaleInPlace(Picture& picture, int grayscaleType) {
    const GreyWeights w = greyWeights(grayscaleType);
    return mapOwnPixels(picture, nullptr, [&w](QRgb p) { return greyOf(p, w); });
}

bool BrightnessThenContrastInPlace(Picture& picture, int brightness, int contrast) {
    return applyTablesInPlace(picture, brightnessThenContrastTables(brightness, contrast));
}

std::array<std::uint8_t, 256> BrightnessEffect::table(int value) {
    std::array<std::uint8_t, 256> t;
    // The result saturates: with value 50, level 230 becomes 255, and with value -50, level 30
    // becomes 0.
    for (int v = 0; v < 256; ++v)
        t[v] = clampByte(v + value);
    return t;
}

PicturePtr BrightnessEffect::Apply(const PicturePtr& source, int value, const PicturePtr& mask) {
    const auto t = table(value);
    return applyTables(source, {t, t, t}, mask, ErrorCode);
}

std::array<std::uint8_t, 256> ContrastEffect::table(int value) {
    // The factor runs from 0 to 200 percent: -100 flattens every level to 128, and 100 doubles
    // each level's distance from 128.
    const int factor = 100 + std::clamp(value, -100, 100);
    std::array<std::uint8_t, 256> t;
    for (int v = 0; v < 256; ++v) {
        // Rounded half away from mid-grey, so the table is symmetric about 128.
        const int d = (v - 128) * factor;
        // With value 50 (factor 150), level 200 gives d = 10800 and becomes 128 + 108 = 236; level
        // 56 mirrors it at 128 - 108 = 20.
        t[v] = clampByte(128 + (d >= 0 ? (d + 50) / 100 : -((-d + 50) / 100)));
    }
    return t;
}

PicturePtr ContrastEffect::Apply(const PicturePtr& source, int value, const PicturePtr& mask) {
    const auto t = table(value);
    return applyTables(source, {t, t, t}, mask, ErrorCode);
}

PicturePtr BrightnessThenContrast(const PicturePtr& source, int brightness, int contrast) {
    const auto both = brightnessThenContrastTable(brightness, contrast);
    // No mask is used and the error code is discarded; a null result is the only sign of failure.
    int error = 0;
    return applyTables(source, {both, both, both}, nullptr, error);
}

PicturePtr BrightnessThenContrastInto(const PicturePtr& source, int brightness, int contrast,
                                      PicturePtr target) {
    if (!source || source->image().isNull())
        return nullptr;
    const PicturePtr src = EnsurePictureBits(source, 32);
    const QImage& in = src->image();
    // Without a usable target (missing, the source's own 32-bit picture, wrong size or not
    // ARGB32), a new picture is made instead.
    if (!target || target == src || target->image().size() != in.size() ||
        target->image().format() != QImage::Format_ARGB32)
        return BrightnessThenContrast(source, brightness, contrast);
    const auto b = BrightnessEffect::table(brightness);
    const auto c = ContrastEffect::table(contrast);
    // The entries are 32 bits wide so they shift into place without widening.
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
    // The target's mask and transparency are replaced by the source's.
    target->setMask(source->existingMask());
    target->transparent = source->transparent;
    return target;
}

bool AutoLevel(const PicturePtr& picture) {
    return picture && AutoLevel(*picture);
}

ChannelHistogram histogramOf(const QImage& image) {
    // Histograms per band, summed afterwards.
    const int cores = std::max(1, QThread::idealThreadCount());
    // There are at most 16 band slots, and each band claims the next one through nextBand.
    std::vector<std::array<std::array<qint64, 256>, 3>> bandCounts(std::min(cores, 16));
    std::atomic<int> nextBand{0};
    forRowBands(image, [&](int y0, int y1) {
        auto& counts = bandCounts[std::min<int>(nextBand++, int(bandCounts.size()) - 1)];
        // Counts accumulate in a local array and are added to the slot once per band.
        std::array<std::array<qint64, 256>, 3> local{};
        for (int y = y0; y < y1; ++y) {
            const auto* line = reinterpret_cast<const QRgb*>(image.constScanLine(y));
            for (int x = 0; x < image.width(); ++x) {
                ++local[0][qRed(line[x])];
                ++local[1][qGreen(line[x])];
                ++local[2][qBlue(line[x])];
            }
        }
        for (int c = 0; c < 3; ++c)
            for (int v = 0; v < 256; ++v)
                counts[c][v] += local[c][v];
    });
    ChannelHistogram h;
    for (const auto& band : bandCounts)
        for (int c = 0; c < 3; ++c)
            for (int v = 0; v < 256; ++v)
                h.counts[c][v] += band[c][v];
    // Red levels of column 0 are counted apart so mostlyDarkThrough can leave that column out.
    if (image.width() > 0)
        for (int y = 0; y < image.height(); ++y)
            ++h.firstColumnRed[qRed(reinterpret_cast<const QRgb*>(image.constScanLine(y))[0])];
    return h;
}

ChannelTables autoLevelTables(const ChannelHistogram& histogram, qint64 pixels, bool* changes) {
    // One part in a thousand of the pixels may be clipped at each end; for example, a 1000x1000
    // picture allows 1000 pixels.
    const qint64 clip = pixels / 1000;
    ChannelTables tables;
    bool changed = false;
    for (int c = 0; c < 3; ++c) {
        const auto& counts = histogram.counts[c];
        int low = 0, high = 255;
        // low climbs while the running count from level 0 stays within clip, stopping at the first
        // level that pushes it past; high does the same from 255 down.
        for (qint64 seen = 0; low < 255 && (seen += counts[low]) <= clip;)
            ++low;
        for (qint64 seen = 0; high > 0 && (seen += counts[high]) <= clip;)
            --high;
        // When high <= low the channel is left as it is. Otherwise low maps to 0 and high to 255,
        // rounded; for example, with low 20 and high 220, level 120 gives (100*255 + 100) / 200 =
        // 128.
        for (int v = 0; v < 256; ++v)
            tables[c][v] = high <= low ? std::uint8_t(v)
                                       : clampByte(((v - low) * 255 + (high - low) / 2) / (high - low));
        // A channel counts as a change only when it is actually stretched.
        changed = changed || (high > low && (low > 0 || high < 255));
    }
    if (changes)
        *changes = changed;
    return tables;
}

ChannelTables brightnessThenContrastTables(int brightness, int contrast) {
    const auto both = brightnessThenContrastTable(brightness, contrast);
    return {both, both, both};
}

// Each output entry is then applied to first's result, per channel.
ChannelTables composed(const ChannelTables& first, const ChannelTables& then) {
    ChannelTables out;
    for (int c = 0; c < 3; ++c)
        for (int v = 0; v < 256; ++v)
            out[c][v] = then[c][first[c][v]];
    return out;
}

ChannelTables invertedTables(const ChannelTables& tables) {
    ChannelTables out;
    for (int c = 0; c < 3; ++c)
        for (int v = 0; v < 256; ++v)
            out[c][v] = std::uint8_t(255 - tables[c][v]);
    return out;
}

// Only the red table and red counts decide: pixels whose red maps below 120 are dark, column 0 is
// excluded, and the result is true when dark pixels outnumber light ones.
bool mostlyDarkThrough(const ChannelHistogram& histogram, const ChannelTables& tables) {
    qint64 dark = 0, light = 0;
    for (int v = 0; v < 256; ++v)
        (tables[0][v] < 120 ? dark : light) += histogram.counts[0][v] - histogram.firstColumnRed[v];
    return light < dark;
}

bool applyTablesInPlace(Picture& picture, const ChannelTables& tables) {
    return mapOwnPixels(picture, nullptr, [&tables](QRgb p) { return throughTables(p, tables); });
}

bool AutoLevel(Picture& picture) {
    if (picture.image().isNull())
        return false;
    QImage& image = picture.image();
    // The conversion stays even when no change follows and false is returned.
    if (image.format() != QImage::Format_ARGB32) {
        QImage converted = convertedImage(image, QImage::Format_ARGB32);
        if (converted.isNull())
            return false;
        image = std::move(converted);
    }
    bool changes = false;
    const ChannelTables tables =
        autoLevelTables(histogramOf(image), qint64(image.width()) * image.height(), &changes);
    // No channel stretches, so the pixels keep their values.
    if (!changes)
        return false;
    // Pixels shared with another picture (an undo record) are read into a new buffer in the
    // same pass, never copied first.
    return applyTablesInPlace(picture, tables);
}

} // namespace platform
