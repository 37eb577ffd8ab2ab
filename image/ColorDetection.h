#pragma once

#include "image/LetterInk.h"
#include "pixels/Picture.h"

#include <QColor>
#include <optional>

// Measuring a selection's background and ink colours on the working picture, in the
// geometry the canvas shows it: zoomed by s and drawn at s times the picture offset.
// Selections are given in unscaled canvas units.
namespace ColorDetection {

// The grey level of a colour: the mean of red, green and blue, truncated.
int greyOf(QColor colour);

struct Background {
    QColor colour;
    bool isDark = false;  // grey level below 128
    bool sampled = false; // false: no grid point lay inside the picture
};

// Where the picture is shown and how large: the zoom and the picture offset.
struct View {
    double s = 1;
    int imageOffsetX = 0;
    int imageOffsetY = 0;
};

// The colour of the most frequent grey level on a grid of every 10 canvas pixels across
// the selection's zoomed area, the first sample of that grey giving the colour (of several
// equally frequent greys, the one sampled first). With no grid point inside the picture
// the result is white, not dark, and unsampled.
Background backgroundColor(const platform::Picture& picture, const View& view, double selX, double selY,
                           int selWidth, int selHeight);

// The ink: down the centre column of the selection's zoomed area, the pixel standing out
// most from the background (more than 90 grey levels on a light background, any level on a
// dark one): the darkest on light, the brightest on dark, the upper one of equals; the
// centre pixel when none stands out; black when the zoomed area is empty. Pixels are read
// as the picture is drawn on white; those beyond the picture read white.
QColor characterColor(const platform::Picture& picture, const View& view, int x, int y, int width, int height,
                      QColor background, bool backgroundIsDark);

// An auto-selected letter's colours from the ink the ink finder gave it (`ink`, while it
// applies to the selection x, y, width x height): the ink is the mean of the darkest tenth of
// its own ink pixels (the lightest on dark paper), so neither grain nor a blurred edge decides;
// the paper is the median of the paper pixels in and round the selection that touch no ink.
// None when the selection's zoomed area is empty or there is none of either.
struct LetterColours {
    QColor ink;
    QColor paper;
};
std::optional<LetterColours> letterColours(const platform::Picture& picture, const View& view, double x,
                                           double y, int width, int height, const LetterInk& ink);

} // namespace ColorDetection
