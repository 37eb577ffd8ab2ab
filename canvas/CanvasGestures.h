#pragma once

#include "canvas/SelectionRectangle.h"

#include <QPolygonF>
#include <QSize>
#include <QTransform>

// The geometry of the canvas gestures over plain data; the main window's press, drag and
// release handlers call these. s is the zoom; selections are in unscaled canvas units, the
// band and the pointer in canvas pixels.
namespace CanvasGestures {

// The grid line spacing in canvas pixels.
constexpr int kGridStep = 32;

// v (unscaled) moved to the nearest grid line at zoom s: Round(v * s / 32) * (32 / s), an exact
// half rounding away from zero. v itself when the zoom is not positive.
double snapped(double v, double s);

// Stretches the band between its anchor (selRectStartX/Y) and the pointer. A pointer on the
// anchor's column (row) keeps the previous width and left edge (height and top).
void stretchBand(selectionRectangle& band, int x, int y);

// Resizes a selection against its anchor by a corner; u, w are the pointer in unscaled units.
// Crossing the anchor flips it: the anchor becomes its left (top) edge.
void resizeAgainstAnchor(selectionRectangle& r, double u, double w);

// Maps base-picture pixels to working-picture pixels: the base turned by `angle` degrees about
// its centre into its bounding box, then stretched to the working picture's size.
QTransform baseToWorking(QSize base, QSize working, double angle);

// The base-picture area under a stroke of the working picture: a square of side `side` whose
// top-left corner sweeps from `from` to `to` (working pixels), mapped back through `toWorking`.
QPolygonF sweptSquareInBase(const QTransform& toWorking, QPointF from, QPointF to, double side);

} // namespace CanvasGestures
