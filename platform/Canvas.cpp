#include "platform/Canvas.h"

#include "platform/SelectionTransfer.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QKeyEvent>
#include <QMimeData>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QWheelEvent>
#include <QWindow>

namespace platform {

namespace {
// Watches, while a press handler runs, for what takes that press's release away from the
// canvas: a modal dialog (its own loop gets the release, or Qt drops it while this window is
// blocked) or a release delivered during the handler.
class ReleaseWatch : public QObject {
  public:
    explicit ReleaseWatch(QWidget* canvas) : m_window(canvas->window()) { qApp->installEventFilter(this); }
    ~ReleaseWatch() override { qApp->removeEventFilter(this); }
    bool lost() const { return m_lost; }

  protected:
    bool eventFilter(QObject* receiver, QEvent* event) override {
        switch (event->type()) {
        case QEvent::MouseButtonRelease:
            m_lost = m_lost || static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton;
            break;
        case QEvent::WindowBlocked:
            m_lost = m_lost || receiver == m_window || receiver == m_window->windowHandle();
            break;
        case QEvent::Show:
            if (receiver->isWidgetType()) {
                const auto* widget = static_cast<QWidget*>(receiver);
                m_lost = m_lost || (widget->isWindow() && widget->isModal());
            }
            break;
        default:
            break;
        }
        return false;
    }

  private:
    QWidget* m_window;
    bool m_lost = false;
};
} // namespace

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
    if (!onPaint)
        return;
    // Areas far apart (a selection moved across the canvas) are painted one by one rather than
    // the whole box around them.
    const QRegion& region = e->region();
    qint64 area = 0;
    for (const QRect& r : region)
        area += qint64(r.width()) * r.height();
    const QRect box = e->rect();
    const bool apart = region.rectCount() > 1 && region.rectCount() <= kMostParts &&
                       2 * area < qint64(box.width()) * box.height();
    if (!apart) {
        m_exposed = box;
        onPaint(p);
    } else {
        for (const QRect& r : region) {
            m_exposed = r;
            p.save();
            p.setClipRect(r);
            onPaint(p);
            p.restore();
        }
    }
    m_exposed = QRect();
}

void Canvas::mousePressEvent(QMouseEvent* e) {
    m_modifiers = e->modifiers();
    if (e->button() != Qt::LeftButton) {
        // The right button's context menu event follows; the others drive nothing, and a
        // gesture under way goes on.
        endLostGesture(e);
        e->ignore();
        return;
    }
    // A press whose release the canvas will never see leaves no gesture behind; otherwise the
    // canvas would go on believing the button held (no contextual menu, no Alt).
    const ReleaseWatch watch(this);
    const bool taken = onMouseDown && onMouseDown(e->position().toPoint(), e->button(), e->modifiers());
    m_tracking = taken && !watch.lost();
}

void Canvas::mouseMoveEvent(QMouseEvent* e) {
    m_modifiers = e->modifiers();
    const QPoint pos = e->position().toPoint();
    if (e->buttons() & Qt::LeftButton) {
        if (m_tracking && onMouseDrag)
            onMouseDrag(pos);
        return;
    }
    endLostGesture(e);
    if (onMouseMove)
        onMouseMove(pos);
}

void Canvas::endLostGesture(const QMouseEvent* e) {
    // The left button is up, yet no release came (it went to another window or a grab): the
    // gesture ends here, as its release would have ended it.
    if (!m_tracking || (e->buttons() & Qt::LeftButton))
        return;
    m_tracking = false;
    if (onMouseUp)
        onMouseUp(e->position().toPoint());
}

void Canvas::mouseReleaseEvent(QMouseEvent* e) {
    m_modifiers = e->modifiers();
    if (e->button() != Qt::LeftButton)
        return;
    if (m_tracking) {
        m_tracking = false;
        if (onMouseUp)
            onMouseUp(e->position().toPoint());
    }
    // The second click is a press and a release like any other; the double-click comes after
    // them, so a dialog it opens never holds a gesture half-way.
    if (m_doubleClickPending) {
        m_doubleClickPending = false;
        if (onDoubleClick)
            onDoubleClick(e->position().toPoint());
    }
}

void Canvas::mouseDoubleClickEvent(QMouseEvent* e) {
    mousePressEvent(e);
    m_doubleClickPending = e->button() == Qt::LeftButton;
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
    // A menu opened in the middle of a drag would swallow its release.
    if (m_tracking) {
        e->accept();
        return;
    }
    if (onContextMenu)
        onContextMenu(e->globalPos());
    else
        e->ignore();
}

void Canvas::dragEnterEvent(QDragEnterEvent* e) {
    watchForeignDrops(); // before the first drop, whose timestamp it keeps
    if (onDragEnter && onDragEnter(e->mimeData()))
        e->acceptProposedAction();
    else
        e->ignore();
}

void Canvas::dragMoveEvent(QDragMoveEvent* e) {
    if (onDragEnter && onDragEnter(e->mimeData()))
        e->acceptProposedAction();
    else
        e->ignore();
}

void Canvas::dropEvent(QDropEvent* e) {
    if (!onDrop) {
        e->ignore();
        return;
    }
    e->acceptProposedAction();
    if (e->source()) // dragged within this program: its data is here, not with another program
        takeForeignDropTime();
    onDrop(e->mimeData());
}

} // namespace platform
