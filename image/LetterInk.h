#pragma once

#include <QImage>
#include <QSize>

// What the ink finder saw over an auto-selected letter's selection as it was made: each pixel
// the letter's own ink, a neighbour's, ink of no letter, or paper; and where the selection lay
// on the picture then. While the selection keeps that place on the picture, at that turn, the
// letter's colours and its crop go by it, at any zoom; once it is moved or resized or the
// picture turned, the ordinary measures apply again.
struct LetterInk {
    enum Kind : uchar { Paper = 0, NobodysInk = 1, Neighbour = 2, Own = 3 };

    QImage map;                    // Grayscale8 kinds over the selection's crop when it was made
    double placeX = 0, placeY = 0; // the selection's corner less the picture's offset (unscaled)
    int width = 0, height = 0;     // the selection's size (unscaled)
    double angle = 0;              // the picture's turn

    // Whether a selection at x, y of w x h (unscaled), over a picture at offset offsetX,
    // offsetY turned by `turn`, still lies where this was seen.
    bool appliesTo(double x, double y, int w, int h, int offsetX, int offsetY, double turn) const {
        return x - offsetX == placeX && y - offsetY == placeY && w == width && h == height && turn == angle &&
               !map.isNull();
    }
    // The kinds over a crop of `size` (the selection at the zoom in force), nearest pixel.
    QImage mapFor(QSize size) const {
        if (size == map.size() || map.isNull() || size.isEmpty())
            return size == map.size() ? map : QImage();
        return map.scaled(size, Qt::IgnoreAspectRatio, Qt::FastTransformation);
    }
};
