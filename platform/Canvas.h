#pragma once

#include "pixels/Picture.h"

#include <QWidget>
#include <functional>

class QPainter;
class QMimeData;

namespace platform {

// A drawing surface whose events go to handlers set by its window, the way the window
// binds a control's events to its own methods. Unset handlers do nothing.
class Canvas : public QWidget {
    Q_OBJECT
  public:
    explicit Canvas(QWidget* parent = nullptr);

    // Drawn stretched-free at (0, 0) before the paint handler runs.
    void setBackdrop(PicturePtr picture);
    PicturePtr backdrop() const { return m_backdrop; }
    // The modifier keys of the last mouse event.
    Qt::KeyboardModifiers lastModifiers() const { return m_modifiers; }
    // A press was taken and its release has not come yet.
    bool gestureHeld() const { return m_tracking; }

    // The area being painted while a paint handler runs (a repaint of areas far apart runs the
    // handler once for each); the whole canvas otherwise.
    QRect exposedRect() const { return m_exposed.isEmpty() ? rect() : m_exposed; }

    std::function<void(QPainter&)> onPaint;
    // Left presses only; returns true to receive the drag and the release of this press.
    std::function<bool(QPoint, Qt::MouseButton, Qt::KeyboardModifiers)> onMouseDown;
    std::function<void(QPoint)> onMouseDrag;
    std::function<void(QPoint)> onMouseUp;
    std::function<void(QPoint)> onMouseMove;
    // After the release of the second press of a double-click.
    std::function<void(QPoint)> onDoubleClick;
    std::function<void()> onMouseEnter;
    std::function<void()> onMouseExit;
    // Returns true when it took the wheel turn; steps are in notches.
    std::function<bool(QPoint, int dx, int dy)> onMouseWheel;
    std::function<bool(QKeyEvent*)> onKeyDown;
    std::function<void(QPoint globalPos)> onContextMenu;
    // Drops: whether the dragged data may be dropped here, and the drop itself.
    std::function<bool(const QMimeData*)> onDragEnter;
    std::function<void(const QMimeData*)> onDrop;

  protected:
    void paintEvent(QPaintEvent*) override;
    void mousePressEvent(QMouseEvent*) override;
    void mouseMoveEvent(QMouseEvent*) override;
    void mouseReleaseEvent(QMouseEvent*) override;
    void mouseDoubleClickEvent(QMouseEvent*) override;
    void enterEvent(QEnterEvent*) override;
    void leaveEvent(QEvent*) override;
    void wheelEvent(QWheelEvent*) override;
    void keyPressEvent(QKeyEvent*) override;
    void contextMenuEvent(QContextMenuEvent*) override;
    void dragEnterEvent(QDragEnterEvent*) override;
    void dragMoveEvent(QDragMoveEvent*) override;
    void dropEvent(QDropEvent*) override;

  private:
    void endLostGesture(const QMouseEvent* e);
    // A repaint of scattered areas paints each by itself up to this many.
    static constexpr int kMostParts = 8;
    PicturePtr m_backdrop;
    bool m_tracking = false;
    QPoint m_wheelRemainder;
    QRect m_exposed;
    Qt::KeyboardModifiers m_modifiers;
    bool m_doubleClickPending = false;
};

} // namespace platform
