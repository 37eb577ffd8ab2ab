#include "platform/Canvas.h"

#include <QContextMenuEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QWheelEvent>

namespace platform {

Canvas::Canvas(QWidget* parent) : QWidget(parent) {
    setMouseTracking(true);
}

void Canvas::setBackdrop(PicturePtr picture) {
    m_backdrop = std::move(picture);
    update();
}

void Canvas::paintEvent(QPaintEvent* e) {
    QPainter p(this);
    if (m_backdrop)
        p.drawImage(0, 0, m_backdrop->composed());
    m_exposed = e->rect();
    if (onPaint)
        onPaint(p);
    m_exposed = QRect();
}

void Canvas::mousePressEvent(QMouseEvent* e) {
    m_modifiers = e->modifiers();
    if (e->button() == Qt::RightButton) {
        e->ignore(); // the context menu event follows
        return;
    }
    m_tracking = onMouseDown && onMouseDown(e->position().toPoint(), e->button(), e->modifiers());
}

void Canvas::mouseMoveEvent(QMouseEvent* e) {
    m_modifiers = e->modifiers();
    const QPoint pos = e->position().toPoint();
    if (e->buttons() & Qt::LeftButton) {
        if (m_tracking && onMouseDrag)
            onMouseDrag(pos);
    } else if (onMouseMove) {
        onMouseMove(pos);
    }
}

void Canvas::mouseReleaseEvent(QMouseEvent* e) {
    m_modifiers = e->modifiers();
    if (m_tracking && e->button() == Qt::LeftButton) {
        m_tracking = false;
        if (onMouseUp)
            onMouseUp(e->position().toPoint());
    }
}

void Canvas::mouseDoubleClickEvent(QMouseEvent* e) {
    if (onDoubleClick)
        onDoubleClick(e->position().toPoint());
    else
        mousePressEvent(e);
}

void Canvas::enterEvent(QEnterEvent*) {
    if (onMouseEnter)
        onMouseEnter();
}

void Canvas::leaveEvent(QEvent*) {
    if (onMouseExit)
        onMouseExit();
}

void Canvas::wheelEvent(QWheelEvent* e) {
    m_wheelRemainder += e->angleDelta();
    const int dx = m_wheelRemainder.x() / 120;
    const int dy = m_wheelRemainder.y() / 120;
    m_wheelRemainder -= QPoint(dx * 120, dy * 120);
    if ((dx || dy) && onMouseWheel && onMouseWheel(e->position().toPoint(), dx, dy))
        e->accept();
    else
        e->ignore();
}

void Canvas::keyPressEvent(QKeyEvent* e) {
    if (!(onKeyDown && onKeyDown(e)))
        QWidget::keyPressEvent(e);
}

void Canvas::contextMenuEvent(QContextMenuEvent* e) {
    if (onContextMenu)
        onContextMenu(e->globalPos());
    else
        e->ignore();
}

} // namespace platform
