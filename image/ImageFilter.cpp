#include "image/ImageFilter.h"

#include "pixels/PixelBuffers.h"
#include "pixels/PixelMoves.h"
#include "pixels/RowBands.h"
#include "platform/JobCancel.h"

#include <QPainter>
#include <QRegion>
#include <QTransform>
#include <algorithm>
#include <atomic>
#include <cmath>

namespace platform {

namespace {

// An opaque ARGB32 picture seen as RGB32 without copying it: Qt's scaling and painting take
// their fast paths for RGB32 and need no premultiplied copy. Valid while `image` lives.
QImage fastView(const QImage& image) {
    if (image.format() != QImage::Format_ARGB32 || !everyPixelOpaque(image))
        return image;
    return QImage(image.constBits(), image.width(), image.height(), image.bytesPerLine(),
                  QImage::Format_RGB32);
}

// Back to the pictures' own format; RGB32 already holds opaque ARGB32 pixels.
QImage toArgb32(QImage image) {
    if (image.format() == QImage::Format_RGB32 && image.reinterpretAsFormat(QImage::Format_ARGB32))
        return image;
    return convertedImage(std::move(image), QImage::Format_ARGB32);
}

qint64 g_maxEffectPixels = kMaxEffectPixels;

bool tooLarge(QSize size) {
    return qint64(size.width()) * size.height() > g_maxEffectPixels;
}

// The angle in [0, 360).
double normalised(double angle) {
    double a = std::fmod(angle, 360.0);
    return a < 0 ? a + 360.0 : a;
}

// A side of the bounding box: whole pixels, without growing by one for rounding noise.
int boxSide(double length) {
    const double nearest = std::round(length);
    return int(std::abs(length - nearest) < 1e-6 ? nearest : std::ceil(length));
}

std::function<void()> g_beforeBand;
int g_bandRows = 0;

// Rows drawn between two looks at the job's cancel: about four megapixels, a tenth of a second
// of a turn. Each band is a drawing of its own, whose span jobs Qt's pool must end before the
// next: smaller bands cost a busy machine more than they gain.
int bandRows(int width) {
    return g_bandRows > 0 ? g_bandRows : std::max(1, (1 << 22) / std::max(1, width));
}

// `image` drawn through `transform` into `out`, over `fill` (a pixel of out's format), one band
// of rows at a time, so that a cancelled job stops within a band. The band is filled just
// before it is drawn: the fresh memory's page faults cost more than the drawing, and they too
// stop at a cancel. Each pixel comes out as one drawing of the whole makes it: Qt's rasterizer
// walks the edges from the top of the clip's bounds, so every band's clip keeps the bounds of
// the whole picture with a pixel in each of two corners, which are then put back as they were
// unless the band is their own. False when cancelled.
// A sharp turn is drawn whole: Qt's fast road for it takes no such clip, and no command turns
// that way.
bool drawInBands(QImage& out, QRgb fill, const QTransform& transform, const QImage& image, bool smooth) {
    const int width = out.width(), height = out.height(), step = smooth ? bandRows(width) : height;
    uchar* const bits = out.bits();
    const qsizetype stride = out.bytesPerLine();
    auto row = [&](int y) { return reinterpret_cast<QRgb*>(bits + y * stride); };
    QRgb* const topCorner = row(0);
    QRgb* const bottomCorner = row(height - 1);
    *topCorner = *bottomCorner = fill;
    QPainter p(&out);
    p.setRenderHint(QPainter::SmoothPixmapTransform, smooth);
    p.setRenderHint(QPainter::Antialiasing, smooth);
    for (int y = 0; y < height; y += step) {
        if (jobCancelled())
            return false;
        if (g_beforeBand)
            g_beforeBand();
        const int end = std::min(height, y + step);
        for (int r = y; r < end; ++r)
            std::fill_n(row(r), width, fill);
        if (y > 0 || end < height) {
            QRegion band(0, y, width, end - y);
            band += QRect(0, 0, 1, 1);
            band += QRect(0, height - 1, 1, 1);
            p.resetTransform(); // the clip is in the result's pixels
            p.setClipRegion(band);
        }
        const QRgb top = *topCorner, bottom = *bottomCorner;
        p.setTransform(transform);
        p.drawImage(0, 0, image);
        if (y > 0)
            *topCorner = top;
        if (end < height)
            *bottomCorner = bottom;
    }
    return !jobCancelled();
}

// `colour` as a pixel of `format`, as QImage::fill stores it.
QRgb pixelOf(QColor colour, QImage::Format format) {
    QImage one(1, 1, format);
    one.fill(colour);
    return *reinterpret_cast<const QRgb*>(one.constBits());
}

} // namespace

bool everyPixelOpaque(const QImage& image) {
    if (!image.hasAlphaChannel())
        return true;
    if (image.format() != QImage::Format_ARGB32)
        return false;
    // Across cores, a row at a time, with no early exit inside a row, so that it vectorises
    // (each turn and zoom asks it of the whole picture).
    const int width = image.width();
    std::atomic<bool> seeThrough{false};
    forRowBands(image, [&](int y0, int y1) {
        for (int y = y0; y < y1 && !seeThrough.load(std::memory_order_relaxed); ++y) {
            const auto* line = reinterpret_cast<const QRgb*>(image.constScanLine(y));
            QRgb all = 0xff000000u;
            for (int x = 0; x < width; ++x)
                all &= line[x];
            if ((all & 0xff000000u) != 0xff000000u)
                seeThrough = true;
        }
    });
    return !seeThrough;
}

QSize RotateEffect::rotatedSize(QSize size, double angle) {
    const double a = normalised(angle);
    if (a == 0 || a == 180)
        return size;
    if (a == 90 || a == 270)
        return size.transposed();
    const double r = a * M_PI / 180.0;
    const double c = std::abs(std::cos(r)), s = std::abs(std::sin(r));
    return QSize(boxSide(size.width() * c + size.height() * s),
                 boxSide(size.width() * s + size.height() * c));
}

PicturePtr RotateEffect::Apply(const PicturePtr& source, double angle, QColor backColor, int method) {
    ErrorCode = filterNoError;
    if (!source || source->image().isNull()) {
        ErrorCode = filterNoSource;
        return nullptr;
    }
    if (!std::isfinite(angle)) {
        ErrorCode = filterBadSize;
        return nullptr;
    }
    const QImage& src = source->image();
    const QSize box = rotatedSize(src.size(), angle);
    if (tooLarge(box)) {
        ErrorCode = filterTooLarge;
        return nullptr;
    }
    if (jobCancelled()) {
        ErrorCode = filterCancelled;
        return nullptr;
    }
    const double a = normalised(angle);
    const QImage view = fastView(src);
    QImage result;
    if (a == 0) {
        result = recycledCopy(view);
    } else if (a == 90 || a == 180 || a == 270) {
        // Whole quarter turns move pixels exactly and leave no corner uncovered: as Exif's
        // orientations 6, 3 and 8 turn a photo.
        result = orientedImage(view, a == 90 ? 6 : a == 180 ? 3 : 8);
    } else {
        const bool opaqueBack = backColor.alpha() == 255;
        result = recycledImage(box, opaqueBack ? QImage::Format_RGB32 : QImage::Format_ARGB32_Premultiplied);
        if (!result.isNull()) {
            // Built as a painter's translate, rotate, translate would build it, to the last bit.
            QTransform turn;
            turn.translate(box.width() / 2.0, box.height() / 2.0);
            turn.rotate(a);
            turn.translate(-src.width() / 2.0, -src.height() / 2.0);
            if (!drawInBands(result, pixelOf(backColor, result.format()), turn, view,
                             method != nearestNeighbour)) {
                ErrorCode = filterCancelled;
                return nullptr;
            }
        }
    }
    if (result.isNull()) {
        ErrorCode = filterTooLarge;
        return nullptr;
    }
    return std::make_shared<Picture>(toArgb32(std::move(result)));
}

PicturePtr ScaleEffect::BilinearScale(const PicturePtr& source, int dstWidth, int dstHeight) {
    ErrorCode = filterNoError;
    if (!source || source->image().isNull()) {
        ErrorCode = filterNoSource;
        return nullptr;
    }
    const QSize size(dstWidth, dstHeight);
    if (dstWidth < 1 || dstHeight < 1) {
        ErrorCode = filterBadSize;
        return nullptr;
    }
    if (tooLarge(size)) {
        ErrorCode = filterTooLarge;
        return nullptr;
    }
    // The scale is one pass (spread over cores): it does not stop midway.
    if (jobCancelled()) {
        ErrorCode = filterCancelled;
        return nullptr;
    }
    const QImage view = fastView(source->image());
    QImage result = view.size() == size ? recycledCopy(view) : smoothScaledImage(view, size);
    if (result.isNull()) {
        ErrorCode = filterTooLarge;
        return nullptr;
    }
    return std::make_shared<Picture>(toArgb32(std::move(result)));
}

qint64 maxEffectPixels() {
    return g_maxEffectPixels;
}

PicturePtr transformWithCoverage(const QImage& source, const QTransform& transform, QSize box, QColor fill,
                                 int& errorCode) {
    errorCode = filterNoError;
    if (source.isNull()) {
        errorCode = filterNoSource;
        return nullptr;
    }
    if (box.isEmpty() || tooLarge(box)) {
        errorCode = box.isEmpty() ? filterBadSize : filterTooLarge;
        return nullptr;
    }
    QImage out = recycledImage(box, QImage::Format_ARGB32_Premultiplied);
    if (out.isNull()) {
        errorCode = filterTooLarge;
        return nullptr;
    }
    if (!drawInBands(out, 0, transform, fastView(source), true)) {
        errorCode = filterCancelled;
        return nullptr;
    }
    // The uncovered part of each pixel takes the fill colour, and its opacity is what a mask of
    // the fill's grey would leave. The covered area is convex and fully opaque inside, so each
    // row is visited from both ends only until its first opaque pixel: the corners, not the whole.
    const unsigned fr = fill.red(), fg = fill.green(), fb = fill.blue(), clear = unsigned(qGray(fill.rgb()));
    auto settle = [&](QRgb& c) {
        const unsigned gap = 255 - qAlpha(c);
        c = qRgba(int(qRed(c) + (gap * fr + 127) / 255), int(qGreen(c) + (gap * fg + 127) / 255),
                  int(qBlue(c) + (gap * fb + 127) / 255), int(255 - (gap * clear + 127) / 255));
    };
    uchar* const bits = out.bits();
    const qsizetype stride = out.bytesPerLine();
    const int width = box.width();
    forRowBands(out, [&](int y0, int y1) {
        for (int y = y0; y < y1; ++y) {
            auto* line = reinterpret_cast<QRgb*>(bits + y * stride);
            int left = 0;
            for (; left < width && qAlpha(line[left]) != 255; ++left)
                settle(line[left]);
            for (int x = width - 1; x > left && qAlpha(line[x]) != 255; --x)
                settle(line[x]);
        }
    });
    // The colours are now whole (composed over the fill), not premultiplied.
    out.reinterpretAsFormat(QImage::Format_ARGB32);
    return std::make_shared<Picture>(std::move(out));
}

PicturePtr EnsurePictureBits(const PicturePtr& src, int depth) {
    if (!src || depth != 32 || src->image().format() == QImage::Format_ARGB32)
        return src;
    auto converted = std::make_shared<Picture>(convertedImage(src->image(), QImage::Format_ARGB32));
    converted->setMask(src->mask(false));
    converted->transparent = src->transparent;
    return converted;
}

void setTurnBandsForTesting(std::function<void()> beforeBand, int rows) {
    g_beforeBand = std::move(beforeBand);
    g_bandRows = std::max(0, rows);
}

void setMaxEffectPixelsForTesting(qint64 pixels) {
    g_maxEffectPixels = pixels > 0 ? pixels : kMaxEffectPixels;
}

} // namespace platform
