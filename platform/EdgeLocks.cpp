/*
 * Moves or stretches each locked control by the change in its container's size since the previous
 * resize, which a filter on the container catches; the design size is the first baseline.
 */
#include "platform/EdgeLocks.h"

#include <QEvent>
#include <QWidget>

namespace platform {

EdgeLocks::EdgeLocks(QWidget* container, QSize designSize)
    : QObject(container), m_container(container), m_lastSize(designSize) {
    container->installEventFilter(this);
}

void EdgeLocks::lock(QWidget* control, int edges) {
    m_entries.push_back({control, edges});
}

bool EdgeLocks::eventFilter(QObject* watched, QEvent* event) {
    if (watched == m_container && event->type() == QEvent::Resize) {
        const QSize now = m_container->size();
        // A container 400 wide growing to 450 gives dx 50: a control locked Left|Right widens by
        // 50, and one locked Right alone shifts 50 to the right.
        const int dx = now.width() - m_lastSize.width();
        const int dy = now.height() - m_lastSize.height();
        m_lastSize = now;
        for (const Entry& e : m_entries) {
            if (!e.control)
                continue;
            QRect g = e.control->geometry();
            if ((e.edges & Left) && (e.edges & Right))
                g.setWidth(g.width() + dx);
            else if (e.edges & Right)
                g.translate(dx, 0);
            if ((e.edges & Top) && (e.edges & Bottom))
                g.setHeight(g.height() + dy);
            else if (e.edges & Bottom)
                g.translate(0, dy);
            e.control->setGeometry(g);
        }
    }
    // The event is never consumed, so the container still handles its own resize.
    return false;
}

} // namespace platform
