#include "platform/Slider.h"

#include <QMouseEvent>
#include <QWheelEvent>

namespace platform {

void Slider::mousePressEvent(QMouseEvent* e) {
    if (onMouseDown && onMouseDown()) {
        e->accept();
        return;
    }
    QSlider::mousePressEvent(e);
}

void Slider::wheelEvent(QWheelEvent* e) {
    // Smooth wheels and touchpads send fractions of a notch: keep them until a notch is full.
    m_wheelRemainder += e->angleDelta().y();
    const int steps = m_wheelRemainder / 120;
    m_wheelRemainder -= steps * 120;
    if (steps && onMouseWheel && onMouseWheel(steps))
        e->accept();
    else
        e->ignore();
}

} // namespace platform
