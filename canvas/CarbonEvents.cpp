#include "canvas/CarbonEvents.h"

#include "mainwindow/MainWindow.h"
#include "platform/Canvas.h"
#include "platform/ResourceCursors.h"

#include <QApplication>
#include <QCursor>
#include <QKeyEvent>

namespace {
int maskOf(Qt::KeyboardModifiers m) {
    int mask = 0;
    if (m & Qt::ShiftModifier)
        mask |= CarbonEvents::shiftKeyBit;
    if (m & Qt::AltModifier)
        mask |= CarbonEvents::optionKeyBit;
    if (m & Qt::ControlModifier)
        mask |= CarbonEvents::cmdKeyBit;
    if (m & Qt::MetaModifier)
        mask |= CarbonEvents::controlKeyBit;
    return mask;
}

// The bit of a modifier key itself; 0 for other keys.
int bitOfKey(int key) {
    switch (key) {
    case Qt::Key_Shift:
        return CarbonEvents::shiftKeyBit;
    case Qt::Key_Alt:
    case Qt::Key_AltGr:
        return CarbonEvents::optionKeyBit;
    case Qt::Key_Control:
        return CarbonEvents::cmdKeyBit;
    case Qt::Key_Meta:
        return CarbonEvents::controlKeyBit;
    default:
        return 0;
    }
}
} // namespace

bool isOptionToggle(int modifiers, int lastKey) {
    return modifiers == CarbonEvents::optionKeyBit ||
           (modifiers == 0 && lastKey == CarbonEvents::optionKeyBit);
}

CarbonEvents::CarbonEvents() = default;

CarbonEvents::~CarbonEvents() {
    if (m_listening)
        qApp->removeEventFilter(this);
}

void CarbonEvents::Listen() {
    if (!m_listening) {
        qApp->installEventFilter(this);
        m_listening = true;
    }
}

bool CarbonEvents::Event_KeyboardRawKeyModifiersChanged(int modifiers) {
    MainWindow* w = MainWindow::existing();
    // Mid-gesture the tool stays: the press and the release of Option both go unseen, so
    // letting go of it afterwards does not switch either.
    if (w && w->MainCanvas()->gestureHeld()) {
        LastKey = modifiers & ~optionKeyBit;
        return true;
    }
    if (w && isOptionToggle(modifiers, LastKey) && w->theCurrentImage && !w->isWorking) {
        // Strictly inside the window's content area.
        const QRect area(w->mapToGlobal(QPoint(0, 0)), w->size());
        const QPoint at = QCursor::pos();
        if (area.left() < at.x() && at.x() < area.left() + area.width() && area.top() < at.y() &&
            at.y() < area.top() + area.height()) {
            if (w->drawMode == MainWindow::drawModeSelect) {
                w->drawMode = MainWindow::drawModeHand;
                w->selectTool(MainWindow::toolButtonHand);
                w->setCanvasCursor(Qt::OpenHandCursor);
            } else {
                w->drawMode = MainWindow::drawModeSelect;
                w->selectTool(MainWindow::toolButtonSelect);
                w->setCanvasCursor(platform::resourceCursor(platform::crosshairCursorId).value_or(QCursor()));
            }
        }
    }
    LastKey = modifiers;
    return true;
}

// Key events of modifier keys carry the modifiers from before the key on some systems and from
// after it on others, so the key's own bit is set or cleared here; one change reaches the handler
// once, however many widgets the event passes through.
bool CarbonEvents::eventFilter(QObject*, QEvent* event) {
    if (event->type() != QEvent::KeyPress && event->type() != QEvent::KeyRelease)
        return false;
    const auto* key = static_cast<QKeyEvent*>(event);
    const int bit = bitOfKey(key->key());
    if (key->isAutoRepeat() || bit == 0)
        return false;
    int mask = maskOf(key->modifiers());
    mask = event->type() == QEvent::KeyPress ? (mask | bit) : (mask & ~bit);
    if (mask != LastKey)
        Event_KeyboardRawKeyModifiersChanged(mask);
    return false;
}
