/*
 * Two auto-repeating arrow buttons split the widget's height and forward their clicks to onUp and
 * onDown, which may be left empty.
 */
#include "platform/UpDownArrows.h"

#include <QToolButton>

namespace platform {

namespace {
QToolButton* makeArrow(QWidget* parent, Qt::ArrowType arrow) {
    auto* b = new QToolButton(parent);
    b->setArrowType(arrow);
    b->setAutoRepeat(true);
    b->setFocusPolicy(Qt::NoFocus);
    return b;
}
} // namespace

UpDownArrows::UpDownArrows(QWidget* parent)
    : QWidget(parent), m_up(makeArrow(this, Qt::UpArrow)), m_down(makeArrow(this, Qt::DownArrow)) {
    // Neither the widget nor its buttons take focus, so clicking them leaves focus where it was.
    setFocusPolicy(Qt::NoFocus);
    connect(m_up, &QToolButton::clicked, this, [this] {
        if (onUp)
            onUp();
    });
    connect(m_down, &QToolButton::clicked, this, [this] {
        if (onDown)
            onDown();
    });
}

void UpDownArrows::resizeEvent(QResizeEvent*) {
    // With an odd height the lower button gets the extra pixel: a height of 21 gives 10 for up and
    // 11 for down.
    const int half = height() / 2;
    m_up->setGeometry(0, 0, width(), half);
    m_down->setGeometry(0, half, width(), height() - half);
}

} // namespace platform
