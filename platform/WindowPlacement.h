#pragma once

#include <QMargins>
#include <QPoint>
#include <QRect>

class QWidget;

namespace platform {

// Where a window's frame goes so that all of it lies in `room`: moved as little as it must
// be, and made smaller first when it is larger than `room`.
QRect frameWithin(const QRect& frame, const QRect& room);

// Where a frame of `size` goes beside `anchor` (another window's frame) within `room`, covering
// none of it: `gap` pixels to its right, else to its left, its top at `top` as far as `room`
// allows. Where neither side holds the whole width it takes the wider side, narrowed to fit but
// not below `minWidth` (a screen too small for that lets it reach over the anchor).
QRect frameBeside(QSize size, const QRect& anchor, int top, const QRect& room, int gap, int minWidth);

// The frame the window manager puts round `window`: its own once it has one, else that of a
// framed window of ours that is shown (one manager frames them alike). None when frameless.
QMargins frameMarginsOf(const QWidget* window);

// Moves a top-level window so that its frame's top-left lies at `at`, or as near as keeps the
// whole frame, title bar included, within the available area of the screen at `at`; a window
// too large for that area is made smaller.
void placeOnScreen(QWidget* window, QPoint at);

// The same with the frame centred on `over`.
void centreOnScreen(QWidget* window, const QRect& over);

// Moves a top-level window beside another window's frame `anchor` (see frameBeside), its frame's
// top at `top`, on the screen of the anchor.
void placeBeside(QWidget* window, const QRect& anchor, int top, int gap);

} // namespace platform
