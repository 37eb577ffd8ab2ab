#include "BundleArt.h"

#include <cmath>

namespace art {

namespace {

constexpr int kDepth = 8;

// How much darker than the grey field the shadow is next to each side: light falls from
// above, so the shadow is faint on top and deepest below.
constexpr qreal kTop = 22, kSide = 38, kBottom = 58;

// Falloff with the distance from the picture's edge, 1 at the edge and 0 at kDepth.
qreal falloff(qreal d) {
    const qreal t = qBound(0.0, d / kDepth, 1.0);
    return (1 - t) * (1 - t);
}

QRgb shade(qreal darkness) {
    const int g = qRound(kCanvasGrey.red() - darkness);
    return qRgb(g, g, g);
}

// dx, dy: distances from the picture's edges (0 on the edge's own axis for side pieces).
// Corners are quarter circles whose strength turns from one side's to the other's, so
// they meet the stretched edge pieces without a seam.
QRgb shadowAt(qreal dx, qreal dy, qreal horizontalStrength, qreal verticalStrength) {
    const qreal r = std::hypot(dx, dy);
    if (r == 0)
        return shade(horizontalStrength);
    const qreal c = dx / r, s = dy / r;
    return shade((horizontalStrength * c * c + verticalStrength * s * s) * falloff(r));
}

} // namespace

QImage shadow(ShadowPiece piece) {
    QImage img(kDepth, kDepth, QImage::Format_ARGB32);
    for (int y = 0; y < kDepth; ++y) {
        for (int x = 0; x < kDepth; ++x) {
            // Pixel centres, measured away from the picture.
            const qreal out = x + 0.5, down = y + 0.5;
            const qreal in = kDepth - x - 0.5, up = kDepth - y - 0.5;
            QRgb v = 0;
            switch (piece) {
            case ShadowPiece::Left:
                v = shadowAt(in, 0, kSide, kSide);
                break;
            case ShadowPiece::Right:
                v = shadowAt(out, 0, kSide, kSide);
                break;
            case ShadowPiece::Top:
                v = shadowAt(0, up, kTop, kTop);
                break;
            case ShadowPiece::Bottom:
                v = shadowAt(0, down, kBottom, kBottom);
                break;
            case ShadowPiece::TopLeft:
                v = shadowAt(in, up, kSide, kTop);
                break;
            case ShadowPiece::TopRight:
                v = shadowAt(out, up, kSide, kTop);
                break;
            case ShadowPiece::BottomLeft:
                v = shadowAt(in, down, kSide, kBottom);
                break;
            case ShadowPiece::BottomRight:
                v = shadowAt(out, down, kSide, kBottom);
                break;
            }
            img.setPixel(x, y, v);
        }
    }
    return img;
}

} // namespace art
