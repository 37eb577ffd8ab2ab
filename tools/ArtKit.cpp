/*
 * Drawing helpers for the bundle's artwork. Fonts come from fixed DejaVu files and are cached per
 * face and pixel size, so text is drawn as glyph outlines that do not depend on the machine's font
 * setup. Pictures start from blank and a painter set up by prepare. Shapes come from roundedRect,
 * lensPath and drawLoupe. flatten and maskOf turn a transparent picture into an opaque one and a
 * black-and-white coverage mask.
 */
#include "ArtKit.h"

#include <QFileInfo>
#include <QLinearGradient>
#include <QRawFont>
#include <QTransform>
#include <cmath>
#include <map>

namespace art {

namespace {

QString fileOf(Face face) {
    static const std::map<Face, QString> files = {
        {Face::Sans, "DejaVuSans.ttf"},     {Face::SansBold, "DejaVuSans-Bold.ttf"},
        {Face::Serif, "DejaVuSerif.ttf"},   {Face::SerifBold, "DejaVuSerif-Bold.ttf"},
        {Face::Mono, "DejaVuSansMono.ttf"},
    };
    // at() throws for a face that is not in the table; all five Face values are listed.
    return QStringLiteral("/usr/share/fonts/truetype/dejavu/") + files.at(face);
}

// QRawFont is cheap to copy; keep one per face and size.
QRawFont rawFont(Face face, qreal pixelSize) {
    // Never cleared. The key uses the exact pixel size, so 12 and 12.5 are separate entries. A
    // font whose file failed to load is cached as an invalid QRawFont.
    static std::map<std::pair<Face, qreal>, QRawFont> cache;
    auto key = std::make_pair(face, pixelSize);
    auto it = cache.find(key);
    if (it == cache.end())
        it = cache.emplace(key, QRawFont(fileOf(face), pixelSize)).first;
    return it->second;
}

} // namespace

bool loadFaces(QString* missing) {
    for (Face f : {Face::Sans, Face::SansBold, Face::Serif, Face::SerifBold, Face::Mono}) {
        // Stops at the first face whose file is absent or will not load at 12 px, and reports that
        // face's full path.
        if (!QFileInfo::exists(fileOf(f)) || !rawFont(f, 12).isValid()) {
            if (missing)
                *missing = fileOf(f);
            return false;
        }
    }
    return true;
}

QPainterPath textPath(Face face, qreal pixelSize, const QString& text, QPointF origin, qreal tracking) {
    const QRawFont font = rawFont(face, pixelSize);
    const QList<quint32> glyphs = font.glyphIndexesForString(text);
    const QList<QPointF> advances = font.advancesForGlyphIndexes(glyphs, QRawFont::KernedAdvances);
    QPainterPath out;
    QPointF pen = origin;
    for (qsizetype i = 0; i < glyphs.size(); ++i) {
        out.addPath(font.pathForGlyph(glyphs[i]).translated(pen));
        // Tracking is added after every glyph, including the last; textWidth subtracts that final
        // step.
        pen += advances[i] + QPointF(tracking, 0);
    }
    // With winding fill, glyphs whose outlines overlap stay filled instead of cancelling each
    // other out.
    out.setFillRule(Qt::WindingFill);
    return out;
}

qreal textWidth(Face face, qreal pixelSize, const QString& text, qreal tracking) {
    const QRawFont font = rawFont(face, pixelSize);
    const QList<quint32> glyphs = font.glyphIndexesForString(text);
    qreal w = 0;
    for (const QPointF& a : font.advancesForGlyphIndexes(glyphs, QRawFont::KernedAdvances))
        w += a.x() + tracking;
    // Example: advances 10 and 12 with tracking 1 give 11 + 13 − 1 = 23, so tracking counts only
    // between glyphs. Empty text gives 0 rather than −tracking.
    return glyphs.isEmpty() ? 0 : w - tracking;
}

QImage blank(int width, int height) {
    QImage img(width, height, QImage::Format_ARGB32_Premultiplied);
    img.fill(Qt::transparent);
    return img;
}

void prepare(QPainter& p) {
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    p.setPen(Qt::NoPen);
}

// Traces clockwise from the top edge. Each rounded corner is an arc inside a d × d square, and
// each square corner is a straight line to that corner. Example: radius 4 on (0,0,20,10) with the
// top right rounded: line to (16,0), then an arc in (12,0,8,8) from 90° sweeping −90° to (20,4).
QPainterPath roundedRect(const QRectF& r, qreal radius, bool topLeft, bool topRight, bool bottomRight,
                         bool bottomLeft) {
    const qreal d = radius * 2;
    QPainterPath path;
    path.moveTo(r.left() + (topLeft ? radius : 0), r.top());
    if (topRight) {
        path.lineTo(r.right() - radius, r.top());
        path.arcTo(QRectF(r.right() - d, r.top(), d, d), 90, -90);
    } else {
        path.lineTo(r.topRight());
    }
    if (bottomRight) {
        path.lineTo(r.right(), r.bottom() - radius);
        path.arcTo(QRectF(r.right() - d, r.bottom() - d, d, d), 0, -90);
    } else {
        path.lineTo(r.bottomRight());
    }
    if (bottomLeft) {
        path.lineTo(r.left() + radius, r.bottom());
        path.arcTo(QRectF(r.left(), r.bottom() - d, d, d), 270, -90);
    } else {
        path.lineTo(r.bottomLeft());
    }
    if (topLeft) {
        path.lineTo(r.left(), r.top() + radius);
        path.arcTo(QRectF(r.left(), r.top(), d, d), 180, -90);
    }
    // When the top left is square, the path ends at the bottom left and this closing segment runs
    // to the top-left corner.
    path.closeSubpath();
    return path;
}

QImage flatten(const QImage& image, QColor backdrop) {
    QImage out(image.size(), QImage::Format_ARGB32);
    // The image is drawn source-over on the filled backdrop, so clear pixels take the backdrop
    // colour and partly clear ones blend with it.
    out.fill(backdrop);
    QPainter p(&out);
    p.drawImage(0, 0, image);
    p.end();
    return out;
}

QImage maskOf(const QImage& image) {
    const QImage src = image.convertToFormat(QImage::Format_ARGB32);
    QImage out(src.size(), QImage::Format_ARGB32);
    for (int y = 0; y < src.height(); ++y) {
        const auto* in = reinterpret_cast<const QRgb*>(src.constScanLine(y));
        auto* line = reinterpret_cast<QRgb*>(out.scanLine(y));
        for (int x = 0; x < src.width(); ++x) {
            // Alpha is inverted: 255 becomes black, 0 becomes white, 64 becomes grey 191. The mask
            // itself is fully opaque.
            const int v = 255 - qAlpha(in[x]);
            line[x] = qRgb(v, v, v);
        }
    }
    return out;
}

QPainterPath lensPath(QPointF centre, qreal radius, qreal ring) {
    QPainterPath lens;
    // The inner edge of the ring. Passing a smaller ring makes the lens reach under the ring.
    lens.addEllipse(centre, radius - ring, radius - ring);
    return lens;
}

void drawLoupe(QPainter& p, QPointF centre, qreal radius, qreal ring, qreal handleLength, QColor rim,
               QColor handle) {
    p.save();
    p.setPen(Qt::NoPen);
    // The handle first, so the ring sits over its end.
    const qreal width = ring * 1.55;
    QPainterPath grip;
    grip.addRoundedRect(QRectF(radius - ring * 0.5, -width / 2, handleLength, width), width / 2, width / 2);
    QTransform t;
    t.translate(centre.x(), centre.y());
    t.rotate(45);
    // The gradient endpoints go through the same transform, so the shading runs across the
    // handle's width and not along it.
    QLinearGradient hg(t.map(QPointF(radius, -width / 2)), t.map(QPointF(radius, width / 2)));
    hg.setColorAt(0, handle.lighter(135));
    hg.setColorAt(1, handle.darker(115));
    p.setBrush(hg);
    p.drawPath(t.map(grip));

    QPainterPath annulus;
    annulus.addEllipse(centre, radius, radius);
    annulus.addEllipse(centre, radius - ring, radius - ring);
    // Odd-even fill turns the inner circle into a hole, so only the ring is painted and the lens
    // keeps whatever the caller drew there.
    annulus.setFillRule(Qt::OddEvenFill);
    QLinearGradient rg(centre - QPointF(radius, radius), centre + QPointF(radius, radius));
    rg.setColorAt(0, rim.lighter(150));
    rg.setColorAt(0.55, rim);
    rg.setColorAt(1, rim.darker(130));
    p.setBrush(rg);
    p.drawPath(annulus);
    p.restore();
}

} // namespace art
