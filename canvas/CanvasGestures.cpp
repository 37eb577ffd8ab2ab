/*
 * Provides the geometry behind canvas gestures: snapping a coordinate to the grid at a zoom,
 * stretching a rubber band or resizing a selection between an anchor and the pointer, and mapping
 * between the base picture and the rotated, scaled working picture. The mapping from baseToWorking
 * feeds sweptSquareInBase, which maps a brush square's sweep back into base-picture pixels as a
 * convex polygon. Nothing is kept between calls; only the rectangle passed in is changed.
 */
#include "canvas/CanvasGestures.h"

#include "image/ImageFilter.h"
#include "platform/System.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace CanvasGestures {

// For example, v = 10 at s = 2 gives round(0.625) = 1, then 1 * 16 = 16.
double snapped(double v, double s) {
    // The negated test also sends a NaN zoom back unchanged.
    if (!(s > 0))
        return v;
    const double k = std::round(v * s / kGridStep);
    return k * (kGridStep / s);
}

void stretchBand(selectionRectangle& band, int x, int y) {
    if (x < band.selRectStartX) {
        band.selRectWidth = band.selRectStartX - x;
        band.selRectX = x;
    } else if (x > band.selRectStartX) {
        band.selRectWidth = x - band.selRectStartX;
        band.selRectX = band.selRectStartX;
    }
    // For example, anchor row 50 and pointer y = 30 give height 20 and top 30.
    if (y < band.selRectStartY) {
        band.selRectHeight = band.selRectStartY - y;
        band.selRectY = y;
    } else if (y > band.selRectStartY) {
        band.selRectHeight = y - band.selRectStartY;
        band.selRectY = band.selRectStartY;
    }
}

// For example, anchor column 40 and u = 25.5 set the width from intOf(14.5), and the left edge
// takes 25.5 itself.
void resizeAgainstAnchor(selectionRectangle& r, double u, double w) {
    using platform::intOf;
    if (u < r.selRectStartX) {
        r.selRectWidth = intOf(r.selRectStartX - u);
        r.selRectX = u;
    } else if (u > r.selRectStartX) {
        r.selRectWidth = intOf(u - r.selRectStartX);
        r.selRectX = r.selRectStartX;
    }
    if (w < r.selRectStartY) {
        r.selRectHeight = intOf(r.selRectStartY - w);
        r.selRectY = w;
    } else if (w > r.selRectStartY) {
        r.selRectHeight = intOf(w - r.selRectStartY);
        r.selRectY = r.selRectStartY;
    }
}

// Later QTransform calls act on points first, so a point is centred on the origin, rotated, moved
// to the box centre and then scaled. An empty box keeps a factor of 1 rather than dividing by
// zero.
QTransform baseToWorking(QSize base, QSize working, double angle) {
    const QSize box = platform::RotateEffect::rotatedSize(base, angle);
    QTransform t;
    t.scale(box.width() > 0 ? double(working.width()) / box.width() : 1.0,
            box.height() > 0 ? double(working.height()) / box.height() : 1.0);
    t.translate(box.width() / 2.0, box.height() / 2.0);
    t.rotate(angle);
    t.translate(-base.width() / 2.0, -base.height() / 2.0);
    return t;
}

namespace {
// Positive, negative or zero as b lies on one side of the line o→a, on the other side, or on it.
double cross(QPointF o, QPointF a, QPointF b) {
    return (a.x() - o.x()) * (b.y() - o.y()) - (a.y() - o.y()) * (b.x() - o.x());
}

// Andrew's monotone chain.
QPolygonF convexHull(std::vector<QPointF> points) {
    std::sort(points.begin(), points.end(),
              [](QPointF a, QPointF b) { return a.x() < b.x() || (a.x() == b.x() && a.y() < b.y()); });
    if (points.size() < 3)
        return QPolygonF(QList<QPointF>(points.begin(), points.end()));
    std::vector<QPointF> hull(2 * points.size());
    size_t k = 0;
    for (const QPointF& p : points) {
        // The test uses <= 0, so collinear points are dropped from the hull.
        while (k >= 2 && cross(hull[k - 2], hull[k - 1], p) <= 0)
            --k;
        hull[k++] = p;
    }
    // The lower bound stops the upper chain from popping points of the lower chain.
    for (size_t i = points.size() - 1, lower = k + 1; i > 0; --i) {
        while (k >= lower && cross(hull[k - 2], hull[k - 1], points[i - 1]) <= 0)
            --k;
        hull[k++] = points[i - 1];
    }
    // Each chain ends on the point where the other chain starts, so the repeated last point is
    // dropped.
    hull.resize(k - 1);
    return QPolygonF(QList<QPointF>(hull.begin(), hull.end()));
}
} // namespace

// For an affine map, the hull of the eight mapped corners equals the mapped hull of both squares.
// For example, side 4 swept from (0,0) to (10,0) covers 0..14 by 0..4 in working pixels.
QPolygonF sweptSquareInBase(const QTransform& toWorking, QPointF from, QPointF to, double side) {
    bool invertible = false;
    const QTransform back = toWorking.inverted(&invertible);
    // A map that cannot be inverted yields an empty polygon.
    if (!invertible)
        return {};
    std::vector<QPointF> corners;
    for (const QPointF& p : {from, to})
        for (const QPointF& d : {QPointF(0, 0), QPointF(side, 0), QPointF(side, side), QPointF(0, side)})
            corners.push_back(back.map(p + d));
    return convexHull(std::move(corners));
}

} // namespace CanvasGestures
