/*
 * Works out where a top-level window's frame goes within a screen's available area and moves the
 * window there. frameWithin and frameBeside work only on rectangles. placeOnScreen, placeBeside
 * and centreOnScreen add the margins from frameMarginsOf to the window's size, place that frame,
 * and pass it to putFrame, which resizes by client size and moves by the frame's top-left. A
 * window not framed yet borrows margins from another shown window, and a FramedCheck fits it again
 * once its real frame appears.
 */
#include "platform/WindowPlacement.h"

#include <QApplication>
#include <QEvent>
#include <QScreen>
#include <QWidget>
#include <QWindow>
#include <algorithm>

namespace platform {

namespace {
bool framed(const QWidget* window) {
    return !(window->windowFlags() & Qt::FramelessWindowHint) && window->windowType() != Qt::Popup &&
           window->windowType() != Qt::ToolTip && window->windowType() != Qt::SplashScreen;
}

QMargins marginsOfShown(const QWidget* window) {
    const QWindow* handle = window->windowHandle();
    // Margins are read only from a shown native window; otherwise they are null, which callers
    // take as not framed yet.
    return handle && window->isVisible() ? handle->frameMargins() : QMargins();
}

QSize withMargins(QSize size, const QMargins& m) {
    return size.grownBy(m);
}

void moveFrameWithin(QWidget* window, const QRect& room) {
    const QRect frame = window->frameGeometry();
    const QRect placed = frameWithin(frame, room);
    if (placed.size() != frame.size())
        window->resize(placed.size().shrunkBy(marginsOfShown(window)));
    if (placed.topLeft() != frame.topLeft())
        window->move(placed.topLeft());
}

// A window placed before it was framed guessed its frame from another window's; once the
// window manager has framed it, the real frame is kept within the room too (a resizable window
// may have a deeper frame than a fixed one). Goes after that first look.
class FramedCheck : public QObject {
  public:
    FramedCheck(QWidget* window, const QRect& room) : QObject(window), m_room(room) {
        window->installEventFilter(this);
    }
    // Only the first Move or Resize that comes with real margins acts. The filter is removed
    // before the window is moved, so the resize and move made here don't trigger it again;
    // returning false passes every event on to the window.
    bool eventFilter(QObject* watched, QEvent* event) override {
        auto* window = static_cast<QWidget*>(watched);
        if ((event->type() == QEvent::Move || event->type() == QEvent::Resize) &&
            !marginsOfShown(window).isNull()) {
            window->removeEventFilter(this);
            deleteLater();
            moveFrameWithin(window, m_room);
        }
        return false;
    }

  private:
    QRect m_room;
};
} // namespace

QRect frameWithin(const QRect& frame, const QRect& room) {
    // Bounding the size first keeps each clamp's upper limit at or above its lower one. Example:
    // room at x 0 with width 1920, frame at x 1800 with width 300: x clamps to 1620.
    const QSize size = frame.size().boundedTo(room.size());
    const int x = std::clamp(frame.left(), room.left(), room.left() + room.width() - size.width());
    const int y = std::clamp(frame.top(), room.top(), room.top() + room.height() - size.height());
    return QRect(QPoint(x, y), size);
}

QRect frameBeside(QSize size, const QRect& anchor, int top, const QRect& room, int gap, int minWidth) {
    const int rightRoom = room.right() - anchor.right() - gap;
    const int leftRoom = anchor.left() - gap - room.left();
    // The right side wins when the whole width fits there, or when neither side fits and the right
    // has at least as much room. Example: room right edge 1919, anchor 400..999, gap 10, width
    // 600: rightRoom is 910, so the frame starts at x 1010.
    const bool atRight = size.width() <= rightRoom || (size.width() > leftRoom && rightRoom >= leftRoom);
    // A side narrower than the minimum still gets the minimum width, and frameWithin then shifts
    // the frame, which may cover the anchor.
    const int width =
        std::clamp(atRight ? rightRoom : leftRoom, std::min(minWidth, size.width()), size.width());
    const QRect frame(QPoint(atRight ? anchor.right() + 1 + gap : anchor.left() - gap - width, top),
                      QSize(width, size.height()));
    return frameWithin(frame, room);
}

QMargins frameMarginsOf(const QWidget* window) {
    if (!framed(window))
        return {};
    QMargins margins = marginsOfShown(window);
    if (!margins.isNull())
        return margins;
    // Not framed yet: the window it belongs to first, then any other of ours.
    if (const QWidget* parent = window->parentWidget())
        if (framed(parent->window()))
            margins = marginsOfShown(parent->window());
    // Stops at the first other framed top-level window with non-null margins; if none has any,
    // null margins are returned.
    for (const QWidget* top : QApplication::topLevelWidgets()) {
        if (!margins.isNull())
            break;
        if (top != window && framed(top))
            margins = marginsOfShown(top);
    }
    return margins;
}

namespace {
const QScreen* screenOf(QWidget* window, QPoint at) {
    const QScreen* screen = QGuiApplication::screenAt(at);
    // A point on no screen falls back to the window's screen, then the primary one, which may
    // still be null.
    if (!screen)
        screen = window->screen() ? window->screen() : QGuiApplication::primaryScreen();
    return screen;
}

// Gives the window the frame `placed` in `room`, a frame worked out with `margins`.
void putFrame(QWidget* window, const QRect& placed, const QMargins& margins, const QRect& room) {
    if (placed.size() != withMargins(window->size(), margins))
        window->resize(placed.size().shrunkBy(margins));
    // A window's position is its frame's.
    window->move(placed.topLeft());
    // Margins borrowed from another window are only a guess, so the fit is redone once the real
    // frame shows.
    if (marginsOfShown(window).isNull() && framed(window))
        new FramedCheck(window, room);
}
} // namespace

void placeOnScreen(QWidget* window, QPoint at) {
    const QScreen* screen = screenOf(window, at);
    if (!screen) {
        window->move(at);
        return;
    }
    const QMargins margins = frameMarginsOf(window);
    const QRect room = screen->availableGeometry();
    putFrame(window, frameWithin(QRect(at, withMargins(window->size(), margins)), room), margins, room);
}

void placeBeside(QWidget* window, const QRect& anchor, int top, int gap) {
    const QScreen* screen = screenOf(window, anchor.center());
    if (!screen) {
        window->move(anchor.right() + 1 + gap, top);
        return;
    }
    const QMargins margins = frameMarginsOf(window);
    const QRect room = screen->availableGeometry();
    const int minWidth =
        withMargins(window->minimumSizeHint().expandedTo(window->minimumSize()), margins).width();
    putFrame(window, frameBeside(withMargins(window->size(), margins), anchor, top, room, gap, minWidth),
             margins, room);
}

void centreOnScreen(QWidget* window, const QRect& over) {
    // The frame is centred, not the client area, and placeOnScreen then keeps it on the screen.
    QRect frame(QPoint(), withMargins(window->size(), frameMarginsOf(window)));
    frame.moveCenter(over.center());
    placeOnScreen(window, frame.topLeft());
}

} // namespace platform
