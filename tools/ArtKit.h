#pragma once

#include <QColor>
#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QString>

// Shared colours and drawing helpers of the bundle's artwork.
namespace art {

// The palette: a deep ink, one blue accent, an amber for warnings, cool greys.
inline const QColor kInk{0x1f, 0x2a, 0x44};
inline const QColor kInkSoft{0x4b, 0x55, 0x63};
inline const QColor kAccent{0x2f, 0x6f, 0xed};
inline const QColor kAccentDeep{0x1d, 0x4e, 0xd8};
inline const QColor kAccentNight{0x17, 0x2b, 0x5e};
inline const QColor kAmber{0xf5, 0xa5, 0x24};
inline const QColor kHairline{0xc5, 0xcd, 0xd8};

enum class Face { Sans, SansBold, Serif, SerifBold, Mono };

// Registers the DejaVu faces; false when one of them is missing.
bool loadFaces(QString* missing);

// The outline of a line of text with its baseline starting at origin (glyph paths, so the
// result does not depend on the machine's font configuration).
QPainterPath textPath(Face face, qreal pixelSize, const QString& text, QPointF origin, qreal tracking = 0);
qreal textWidth(Face face, qreal pixelSize, const QString& text, qreal tracking = 0);

// A transparent 32-bit picture ready for drawing.
QImage blank(int width, int height);
// An antialiased painter on an image.
void prepare(QPainter& p);

// A rectangle with some corners rounded (others square).
QPainterPath roundedRect(const QRectF& r, qreal radius, bool topLeft, bool topRight, bool bottomRight,
                         bool bottomLeft);

// The image laid on an opaque backdrop of one colour.
QImage flatten(const QImage& image, QColor backdrop = Qt::white);
// A mask picture of an image's coverage: black where it is opaque, white where it is clear.
QImage maskOf(const QImage& image);

// A magnifying glass: ring centred at centre with outer radius, handle toward the bottom right.
// The lens is left to the caller (clip to lensPath to draw inside it).
QPainterPath lensPath(QPointF centre, qreal radius, qreal ring);
void drawLoupe(QPainter& p, QPointF centre, qreal radius, qreal ring, qreal handleLength, QColor rim,
               QColor handle);

} // namespace art
