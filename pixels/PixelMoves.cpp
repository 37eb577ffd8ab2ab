#include "pixels/PixelMoves.h"

#include "pixels/PixelBuffers.h"
#include "pixels/RowBands.h"

#include <QColorSpace>
#include <QTransform>
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <optional>
#include <utility>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace platform {

namespace {

// ---- Turns and mirrors

struct Turn {
    bool transposed; // rows become columns
    bool flipX;      // the source read right to left
    bool flipY;      // the source read bottom to top
};

std::optional<Turn> turnOf(int orientation) {
    switch (orientation) {
    case 2:
        return Turn{false, true, false};
    case 3:
        return Turn{false, true, true};
    case 4:
        return Turn{false, false, true};
    case 5:
        return Turn{true, false, false};
    case 6:
        return Turn{true, false, true};
    case 7:
        return Turn{true, true, true};
    case 8:
        return Turn{true, true, false};
    default:
        return std::nullopt;
    }
}

// Qt's own moves, for the pixel sizes the pass below does not take (1-bit, 24-bit).
QImage turnedByQt(const QImage& image, int orientation) {
    switch (orientation) {
    case 2:
        return image.mirrored(true, false);
    case 3:
        return image.mirrored(true, true);
    case 4:
        return image.mirrored(false, true);
    case 5:
        return image.mirrored(false, true).transformed(QTransform().rotate(90));
    case 6:
        return image.transformed(QTransform().rotate(90));
    case 7:
        return image.mirrored(true, false).transformed(QTransform().rotate(90));
    case 8:
        return image.transformed(QTransform().rotate(270));
    default:
        return image;
    }
}

// Rows y0..y1 of the turned image. A turn that makes columns of rows goes in square tiles,
// so that the rows it reads across stay in the cache while it writes down the tile.
template <class Pixel>
void moveRows(const QImage& in, uchar* outBits, qsizetype outLine, int outWidth, Turn turn, int y0, int y1) {
    const int width = in.width(), height = in.height();
    const uchar* const inBits = in.constBits();
    const qsizetype inLine = in.bytesPerLine();
    if (!turn.transposed) {
        for (int y = y0; y < y1; ++y) {
            const auto* from =
                reinterpret_cast<const Pixel*>(inBits + (turn.flipY ? height - 1 - y : y) * inLine);
            auto* to = reinterpret_cast<Pixel*>(outBits + y * outLine);
            if (turn.flipX)
                std::reverse_copy(from, from + width, to);
            else
                std::copy(from, from + width, to);
        }
        return;
    }
    // Row y of the result is column x of the source; its column x' is the source's row x'.
    constexpr int kTile = 64;
    const qsizetype step = turn.flipY ? -inLine : inLine;
    for (int top = y0; top < y1; top += kTile) {
        const int bottom = std::min(y1, top + kTile);
        for (int left = 0; left < outWidth; left += kTile) {
            const int right = std::min(outWidth, left + kTile);
            const uchar* const firstRow = inBits + qsizetype(turn.flipY ? height - 1 - left : left) * inLine;
            for (int y = top; y < bottom; ++y) {
                const int x = turn.flipX ? width - 1 - y : y;
                const uchar* from = firstRow + qsizetype(x) * qsizetype(sizeof(Pixel));
                auto* to = reinterpret_cast<Pixel*>(outBits + y * outLine);
                for (int column = left; column < right; ++column, from += step)
                    to[column] = *reinterpret_cast<const Pixel*>(from);
            }
        }
    }
}

// Rows of a mirror in place (no turn): row y swapped with its mirror row, each read backwards
// when mirrored left to right. y0..y1 count within the rows to visit: the upper half when the
// rows swap, else all.
template <class Pixel>
void mirrorRows(uchar* bits, qsizetype line, int width, int height, Turn turn, int y0, int y1) {
    const auto row = [&](int y) { return reinterpret_cast<Pixel*>(bits + y * line); };
    for (int y = y0; y < y1; ++y) {
        Pixel* const a = row(y);
        if (turn.flipX)
            std::reverse(a, a + width);
        const int other = height - 1 - y;
        if (!turn.flipY || other == y)
            continue;
        Pixel* const b = row(other);
        if (turn.flipX)
            std::reverse(b, b + width);
        std::swap_ranges(a, a + width, b);
    }
}

template <class Pixel> void mirrorInPlace(QImage& image, Turn turn) {
    uchar* const bits = image.bits(); // once, before the threads start
    const qsizetype line = image.bytesPerLine();
    const int width = image.width(), height = image.height();
    const int visited = turn.flipY ? (height + 1) / 2 : height;
    forRowBands(image, [&](int y0, int y1) {
        mirrorRows<Pixel>(bits, line, width, height, turn, int(qint64(y0) * visited / height),
                          int(qint64(y1) * visited / height));
    });
}

// ---- Conversions

bool convertibleInBands(QImage::Format format) {
    return format != QImage::Format_Invalid && format != QImage::Format_Indexed8 &&
           format != QImage::Format_Mono && format != QImage::Format_MonoLSB;
}

// About as many pixels as Qt converts on the calling thread before it hands parts to its pool.
int conversionRows(int width) {
    return std::max(1, (1 << 16) / std::max(1, width));
}

// ---- Smooth scaling

// Each destination pixel of an axis as a weighted sum of source pixels, the weights in
// 1/16384ths adding up to exactly one, so that an even colour stays what it is.
constexpr int kWeightBits = 14;
constexpr int kWeightOne = 1 << kWeightBits;

struct Taps {
    std::vector<int> first;  // the first source pixel of each destination pixel
    std::vector<int> count;  // how many source pixels follow from it
    std::vector<int> offset; // where its weights start in `weights`
    std::vector<std::uint32_t> weights;
};

// Shares of the source pixels that make destination pixel d, on an axis from `from` to `to`
// pixels; `first` gets the first of them.
void sharesOf(int d, int from, int to, int& first, std::vector<double>& shares) {
    shares.clear();
    const double scale = double(from) / to;
    if (from == to) {
        first = d;
        shares.push_back(1);
    } else if (to > from) {
        // Enlarged: between the two source pixels whose centres lie on either side of its own,
        // placed in 16.16 fixed point and weighed in 256ths, as Qt's smooth scale does.
        const qint64 at = qint64(0x8000) * from / to - 0x8000 + d * ((qint64(from) << 16) / to);
        const qint64 i = at >> 16;
        first = int(std::clamp<qint64>(i, 0, from - 1));
        const int f = i < 0 || i >= from - 1 ? 0 : int((at >> 8) & 0xff);
        shares.push_back((256 - f) / 256.0);
        if (f > 0)
            shares.push_back(f / 256.0);
    } else {
        // Shrunk: every source pixel it covers, by the part of it that it covers.
        const double begin = d * scale, end = (d + 1) * scale;
        first = std::min(from - 1, int(std::floor(begin)));
        const int last = std::clamp(int(std::ceil(end)) - 1, first, from - 1);
        for (int s = first; s <= last; ++s)
            shares.push_back(std::max(0.0, std::min(end, s + 1.0) - std::max(begin, double(s))) / scale);
    }
}

Taps tapsFor(int from, int to) {
    Taps taps;
    taps.first.resize(size_t(to));
    taps.count.resize(size_t(to));
    taps.offset.resize(size_t(to));
    std::vector<double> shares;
    for (int d = 0; d < to; ++d) {
        int first = 0;
        sharesOf(d, from, to, first, shares);
        const size_t at = taps.weights.size();
        int sum = 0;
        size_t largest = 0;
        for (size_t k = 0; k < shares.size(); ++k) {
            const int weight = int(std::lround(shares[k] * kWeightOne));
            taps.weights.push_back(std::uint32_t(weight));
            sum += weight;
            if (shares[k] > shares[largest])
                largest = k;
        }
        taps.weights[at + largest] += std::uint32_t(kWeightOne - sum); // rounding, where it weighs least
        taps.first[size_t(d)] = first;
        taps.count[size_t(d)] = int(shares.size());
        taps.offset[size_t(d)] = int(at);
    }
    return taps;
}

// A destination row is made in two steps: the source rows it takes are blended down the
// columns, each channel then kept with 7 bits below the point (at most 32640, so that the
// second step can multiply in signed 16 bits), and that row is blended across. Every byte is
// a channel of its own, whatever the machine's byte order. Taps are taken two at a time, each
// channel's pair multiplied and added in one step (SSE2's pmaddwd where there is SSE2).
constexpr int kBlendBits = 7;
constexpr int kOutShift = kWeightBits + kBlendBits;

// Two taps' weights as the 16-bit pairs the pair multiply takes.
inline std::uint32_t weightPair(std::uint32_t first, std::uint32_t second) {
    return first | second << 16;
}

// sums[i] += a[i] * wa + b[i] * wb over `count` bytes.
void addRowPair(std::int32_t* sums, const std::uint8_t* a, const std::uint8_t* b, std::uint32_t wa,
                std::uint32_t wb, size_t count) {
    size_t i = 0;
#if defined(__SSE2__)
    const __m128i zero = _mm_setzero_si128();
    const __m128i w = _mm_set1_epi32(int(weightPair(wa, wb)));
    for (; i + 16 <= count; i += 16) {
        const __m128i va = _mm_loadu_si128(reinterpret_cast<const __m128i*>(a + i));
        const __m128i vb = _mm_loadu_si128(reinterpret_cast<const __m128i*>(b + i));
        const __m128i aLow = _mm_unpacklo_epi8(va, zero), aHigh = _mm_unpackhi_epi8(va, zero);
        const __m128i bLow = _mm_unpacklo_epi8(vb, zero), bHigh = _mm_unpackhi_epi8(vb, zero);
        __m128i* out = reinterpret_cast<__m128i*>(sums + i);
        const __m128i products[4] = {_mm_madd_epi16(_mm_unpacklo_epi16(aLow, bLow), w),
                                     _mm_madd_epi16(_mm_unpackhi_epi16(aLow, bLow), w),
                                     _mm_madd_epi16(_mm_unpacklo_epi16(aHigh, bHigh), w),
                                     _mm_madd_epi16(_mm_unpackhi_epi16(aHigh, bHigh), w)};
        for (int q = 0; q < 4; ++q)
            _mm_storeu_si128(out + q, _mm_add_epi32(_mm_loadu_si128(out + q), products[q]));
    }
#endif
    for (; i < count; ++i)
        sums[i] += std::int32_t(a[i] * wa + b[i] * wb);
}

// One destination row across: each pixel from the blended source row through its taps.
void blendAcross(const std::int16_t* blended, const Taps& x, std::uint8_t* out, int width) {
    for (int o = 0; o < width; ++o) {
        const std::uint32_t* w = x.weights.data() + x.offset[size_t(o)];
        const std::int16_t* from = blended + size_t(x.first[size_t(o)]) * 4;
        const int count = x.count[size_t(o)];
#if defined(__SSE2__)
        __m128i sum = _mm_setzero_si128();
        int k = 0;
        for (; k + 1 < count; k += 2, from += 8) {
            const __m128i pair =
                _mm_unpacklo_epi16(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(from)),
                                   _mm_loadl_epi64(reinterpret_cast<const __m128i*>(from + 4)));
            sum = _mm_add_epi32(sum, _mm_madd_epi16(pair, _mm_set1_epi32(int(weightPair(w[k], w[k + 1])))));
        }
        if (k < count) {
            const __m128i single = _mm_unpacklo_epi16(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(from)),
                                                      _mm_setzero_si128());
            sum = _mm_add_epi32(sum, _mm_madd_epi16(single, _mm_set1_epi32(int(w[k]))));
        }
        const __m128i values = _mm_srai_epi32(sum, kOutShift);
        const __m128i bytes = _mm_packus_epi16(_mm_packs_epi32(values, values), values);
        const int packed = _mm_cvtsi128_si32(bytes);
        std::memcpy(out + 4 * o, &packed, 4);
#else
        std::int32_t sum[4] = {0, 0, 0, 0};
        for (int k = 0; k < count; ++k, from += 4)
            for (int c = 0; c < 4; ++c)
                sum[c] += from[c] * std::int32_t(w[k]);
        for (int c = 0; c < 4; ++c)
            out[4 * o + c] = std::uint8_t(std::clamp(sum[c] >> kOutShift, 0, 255));
#endif
    }
}

void scaleRows(const QImage& in, bool premultiply, const Taps& x, const Taps& y, uchar* outBits,
               qsizetype outLine, int outWidth, bool opaque, int y0, int y1) {
    const size_t values = size_t(in.width()) * 4;
    std::vector<std::int32_t> sums(values);
    std::vector<std::int16_t> blended(values);
    std::vector<QRgb> premultiplied(premultiply ? 2 * size_t(in.width()) : 0);
    // A row as bytes; premultiplied into one of two spare rows where the picture is not.
    const auto sourceRow = [&](int row, int spare) {
        const auto* line = reinterpret_cast<const QRgb*>(in.constScanLine(row));
        if (!premultiply)
            return reinterpret_cast<const std::uint8_t*>(line);
        QRgb* to = premultiplied.data() + size_t(spare) * size_t(in.width());
        for (int i = 0; i < in.width(); ++i)
            to[i] = qPremultiply(line[i]);
        return reinterpret_cast<const std::uint8_t*>(to);
    };
    // Where both axes are enlarged the blend down is cut to whole levels, else rounded to its
    // 7 bits, as Qt's smooth scale keeps them.
    const bool enlarged = y.count.size() > size_t(in.height()) && x.count.size() >= size_t(in.width());
    const std::int32_t start = enlarged ? 0 : 1 << (kWeightBits - kBlendBits - 1);
    for (int d = y0; d < y1; ++d) {
        const int first = y.first[size_t(d)], count = y.count[size_t(d)];
        const std::uint32_t* w = y.weights.data() + y.offset[size_t(d)];
        std::fill(sums.begin(), sums.end(), start);
        for (int k = 0; k < count; k += 2) {
            const std::uint8_t* a = sourceRow(first + k, 0);
            const bool two = k + 1 < count;
            addRowPair(sums.data(), a, two ? sourceRow(first + k + 1, 1) : a, w[k], two ? w[k + 1] : 0,
                       values);
        }
        if (enlarged)
            for (size_t i = 0; i < values; ++i)
                blended[i] = std::int16_t((sums[i] >> kWeightBits) << kBlendBits);
        else
            for (size_t i = 0; i < values; ++i)
                blended[i] = std::int16_t(sums[i] >> (kWeightBits - kBlendBits));
        uchar* const out = outBits + d * outLine;
        blendAcross(blended.data(), x, out, outWidth);
        if (opaque)
            for (int o = 0; o < outWidth; ++o)
                reinterpret_cast<QRgb*>(out)[o] |= 0xff000000u;
    }
}

} // namespace

QImage orientedImage(QImage&& image, int orientation) {
    const std::optional<Turn> turn = turnOf(orientation);
    const int depth = image.depth();
    if (turn && !turn->transposed && image.isDetached() &&
        (depth == 8 || depth == 16 || depth == 32 || depth == 64)) {
        switch (depth) {
        case 8:
            mirrorInPlace<std::uint8_t>(image, *turn);
            break;
        case 16:
            mirrorInPlace<std::uint16_t>(image, *turn);
            break;
        case 32:
            mirrorInPlace<std::uint32_t>(image, *turn);
            break;
        default:
            mirrorInPlace<std::uint64_t>(image, *turn);
            break;
        }
        return std::move(image);
    }
    return orientedImage(std::as_const(image), orientation);
}

QImage orientedImage(const QImage& image, int orientation) {
    const std::optional<Turn> turn = turnOf(orientation);
    if (!turn || image.isNull())
        return image;
    const int depth = image.depth();
    if (depth != 8 && depth != 16 && depth != 32 && depth != 64)
        return turnedByQt(image, orientation);
    const QSize size = turn->transposed ? image.size().transposed() : image.size();
    QImage out = recycledImage(size, image.format(), FirstWriter::Bands);
    if (out.isNull())
        return out;
    if (image.format() == QImage::Format_Indexed8)
        out.setColorTable(image.colorTable());
    uchar* const bits = out.bits(); // once, before the threads start
    const qsizetype line = out.bytesPerLine();
    forRowBands(out, [&](int y0, int y1) {
        switch (depth) {
        case 8:
            return moveRows<std::uint8_t>(image, bits, line, size.width(), *turn, y0, y1);
        case 16:
            return moveRows<std::uint16_t>(image, bits, line, size.width(), *turn, y0, y1);
        case 32:
            return moveRows<std::uint32_t>(image, bits, line, size.width(), *turn, y0, y1);
        default:
            return moveRows<std::uint64_t>(image, bits, line, size.width(), *turn, y0, y1);
        }
    });
    copyDescription(out, image);
    if (turn->transposed) {
        out.setDotsPerMeterX(image.dotsPerMeterY());
        out.setDotsPerMeterY(image.dotsPerMeterX());
    }
    return out;
}

namespace {

// `in` converted band by band into `out` (same size), which may be `in` itself when both
// formats take the same bits a pixel.
void convertBands(const QImage& in, QImage& out, QImage::Format format) {
    const QImage::Format from = in.format();
    const QList<QRgb> table = in.colorTable();
    // Row addresses from one bits() call: scanLine() on a writable image is not for threads.
    uchar* const outBits = out.bits();
    const qsizetype outLine = out.bytesPerLine();
    const bool same = &in == &out;
    const uchar* const inBits = same ? outBits : in.constBits();
    const qsizetype inLine = same ? outLine : in.bytesPerLine();
    const int width = out.width(), step = conversionRows(width);
    forRowBands(out, [&](int y0, int y1) {
        for (int y = y0; y < y1; y += step) {
            const int rows = std::min(step, y1 - y);
            QImage band(inBits + y * inLine, width, rows, inLine, from);
            if (!table.isEmpty())
                band.setColorTable(table);
            const QImage converted = band.convertToFormat(format);
            const size_t bytes = size_t(std::min(converted.bytesPerLine(), outLine));
            for (int row = 0; row < rows; ++row)
                std::memcpy(outBits + (y + row) * outLine, converted.constScanLine(row), bytes);
        }
    });
}

} // namespace

QImage convertedImage(const QImage& image, QImage::Format format) {
    if (image.isNull() || image.format() == format)
        return image;
    if (!convertibleInBands(format) || image.format() == QImage::Format_Invalid)
        return image.convertToFormat(format);
    QImage out = recycledImage(image.size(), format, FirstWriter::Bands);
    if (out.isNull())
        return out;
    convertBands(image, out, format);
    copyDescription(out, image);
    return out;
}

QImage convertedImage(QImage&& image, QImage::Format format) {
    if (image.isNull() || image.format() == format || !convertibleInBands(format) ||
        image.format() == QImage::Format_Invalid || !image.isDetached() ||
        image.depth() != QImage::toPixelFormat(format).bitsPerPixel())
        return convertedImage(std::as_const(image), format);
    convertBands(image, image, format);
    image.reinterpretAsFormat(format);
    return std::move(image);
}

QImage smoothScaledImage(const QImage& image, QSize size) {
    if (image.isNull() || size.isEmpty())
        return {};
    const QImage::Format format = image.format();
    if (format != QImage::Format_RGB32 && format != QImage::Format_ARGB32 &&
        format != QImage::Format_ARGB32_Premultiplied) {
        const QImage wide = convertedImage(
            image, image.hasAlphaChannel() ? QImage::Format_ARGB32_Premultiplied : QImage::Format_RGB32);
        return wide.isNull() ? wide : smoothScaledImage(wide, size);
    }
    const bool opaque = format == QImage::Format_RGB32;
    QImage out = recycledImage(size, opaque ? QImage::Format_RGB32 : QImage::Format_ARGB32_Premultiplied,
                               FirstWriter::Bands);
    if (out.isNull())
        return out;
    const Taps x = tapsFor(image.width(), size.width()), y = tapsFor(image.height(), size.height());
    uchar* const bits = out.bits();
    const qsizetype line = out.bytesPerLine();
    // Shrinking, the work is the source's pixels more than the result's.
    const qint64 work =
        std::max(qint64(image.width()) * image.height(), qint64(size.width()) * size.height());
    forRowBands(size.height(), work, [&](int y0, int y1) {
        scaleRows(image, format == QImage::Format_ARGB32, x, y, bits, line, size.width(), opaque, y0, y1);
    });
    copyDescription(out, image);
    return out;
}

} // namespace platform
