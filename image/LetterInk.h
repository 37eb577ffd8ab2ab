#pragma once

#include <QImage>
#include <QRect>
#include <QSize>
#include <cmath>

// What the ink finder saw over an auto-selected letter's selection as it was made: each pixel
// the letter's own ink, a neighbour's, ink of no letter, or paper; and where the selection lay
// on the picture then. While the selection keeps that place on the picture, at that turn, the
// letter's colours and its crop go by it, at any zoom; once it is moved or resized or the
// picture turned, the ordinary measures apply again.
struct LetterInk {
    enum Kind : uchar { Paper = 0, NobodysInk = 1, Neighbour = 2, Own = 3 };

    QImage map;                    // Grayscale8 kinds over the selection's crop at `zoom`, grown by `margin`
    int margin = 0;                // pixels round the crop, at `zoom`, for the paper round the letter
    double zoom = 1;               // the zoom the map was made at
    double placeX = 0, placeY = 0; // the selection's corner less the picture's offset (unscaled)
    int width = 0, height = 0;     // the selection's size (unscaled)
    double angle = 0;              // the picture's turn

    // Whether a selection at x, y of w x h (unscaled), over a picture at offset offsetX,
    // offsetY turned by `turn`, still lies where this was seen.
    bool appliesTo(double x, double y, int w, int h, int offsetX, int offsetY, double turn) const {
        return x - offsetX == placeX && y - offsetY == placeY && w == width && h == height && turn == angle &&
               !map.isNull();
    }
    // The area the map covers round the selection's crop `inner` taken at zoom s.
    QRect around(const QRect& inner, double s) const {
        const int m = int(std::lround(margin * s / zoom));
        return inner.adjusted(-m, -m, m, m);
    }
    // The kinds over `around(inner, s)`, nearest pixel; null when there is nothing to show.
    QImage mapAround(const QRect& inner, double s) const {
        const QSize size = around(inner, s).size();
        if (map.isNull() || size.isEmpty())
            return {};
        return size == map.size() ? map : map.scaled(size, Qt::IgnoreAspectRatio, Qt::FastTransformation);
    }
    // The kinds over the crop `inner` itself.
    QImage mapFor(const QRect& inner, double s) const {
        const QImage all = mapAround(inner, s);
        return all.isNull() ? all : all.copy(inner.translated(-around(inner, s).topLeft()));
    }
};
