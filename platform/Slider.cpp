#include "platform/Slider.h"

#include <QWheelEvent>

namespace platform {

void Slider::wheelEvent(QWheelEvent* e) {
    const int steps = e->angleDelta().y() / 120;
    if (steps && onMouseWheel && onMouseWheel(steps))
        e->accept();
    else
        e->ignore();
}

} // namespace platform
