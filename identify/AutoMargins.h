#pragma once

#include <QImage>

// The four insets of the ink inside a cleaned crop, in crop pixels.
struct CharMargins {
    int top = 0;
    int bottom = 0;
    int left = 0;
    int right = 0;
};

namespace AutoMargins {

// A black-and-white copy at the source's size (threshold at mid grey, no dithering, so ink
// edges stay where they are); null for a null source.
QImage convertToBitmap(const QImage& source);

// The margins of the ink in a black-and-white copy, against the colour at (6, 6). The
// right margin takes 2 off the blank columns' end and the bottom margin none, as users
// have always seen them. A copy narrower or lower than 7 pixels has no (6, 6) to read:
// all four are 0.
CharMargins measureMargins(const QImage& bitmap);

} // namespace AutoMargins
