#pragma once

#include <QMargins>
#include <QPoint>
#include <QRect>

class QWidget;

namespace platform {

// Where a window's frame goes so that all of it lies in `room`: moved as little as it must
// be, and made smaller first when it is larger than `room`.
QRect frameWithin(const QRect& frame, const QRect& room);

// The frame the window manager puts round `window`: its own once it has one, else that of a
// framed window of ours that is shown (one manager frames them alike). None when frameless.
QMargins frameMarginsOf(const QWidget* window);

// Moves a top-level window so that its frame's top-left lies at `at`, or as near as keeps the
// whole frame, title bar included, within the available area of the screen at `at`; a window
// too large for that area is made smaller.
void placeOnScreen(QWidget* window, QPoint at);

// The same with the frame centred on `over`.
void centreOnScreen(QWidget* window, const QRect& over);

} // namespace platform
