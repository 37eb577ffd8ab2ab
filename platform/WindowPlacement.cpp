#include "platform/WindowPlacement.h"

#include <QApplication>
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
    return handle && window->isVisible() ? handle->frameMargins() : QMargins();
}

QSize withMargins(QSize size, const QMargins& m) {
    return size.grownBy(m);
}
} // namespace

QRect frameWithin(const QRect& frame, const QRect& room) {
    const QSize size = frame.size().boundedTo(room.size());
    const int x = std::clamp(frame.left(), room.left(), room.left() + room.width() - size.width());
    const int y = std::clamp(frame.top(), room.top(), room.top() + room.height() - size.height());
    return QRect(QPoint(x, y), size);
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
    for (const QWidget* top : QApplication::topLevelWidgets()) {
        if (!margins.isNull())
            break;
        if (top != window && framed(top))
            margins = marginsOfShown(top);
    }
    return margins;
}

void placeOnScreen(QWidget* window, QPoint at) {
    const QScreen* screen = QGuiApplication::screenAt(at);
    if (!screen)
        screen = window->screen() ? window->screen() : QGuiApplication::primaryScreen();
    if (!screen) {
        window->move(at);
        return;
    }
    const QMargins margins = frameMarginsOf(window);
    const QRect frame(at, withMargins(window->size(), margins));
    const QRect placed = frameWithin(frame, screen->availableGeometry());
    if (placed.size() != frame.size())
        window->resize(placed.size().shrunkBy(margins));
    // A window's position is its frame's.
    window->move(placed.topLeft());
}

void centreOnScreen(QWidget* window, const QRect& over) {
    QRect frame(QPoint(), withMargins(window->size(), frameMarginsOf(window)));
    frame.moveCenter(over.center());
    placeOnScreen(window, frame.topLeft());
}

void keepAbove(QWidget* window, QWidget* owner) {
    // Qt names a window's owner only when the owner already has a native window.
    QWidget* top = owner->window();
    top->winId();
    window->winId();
    window->windowHandle()->setTransientParent(top->windowHandle());
}

} // namespace platform
