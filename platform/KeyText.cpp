/*
 * Turns a key press into the text that key handlers read: each listed special key becomes one
 * control character from KeyCode, and every other key keeps Qt's own text.
 */
#include "platform/KeyText.h"

#include <QKeyEvent>

namespace platform {

QString keyText(const QKeyEvent* event) {
    int code = 0;
    switch (event->key()) {
    case Qt::Key_Home:
        code = keyHome;
        break;
    case Qt::Key_Enter:
        code = keyEnter;
        break;
    case Qt::Key_End:
        code = keyEnd;
        break;
    case Qt::Key_Backspace:
        code = keyBackspace;
        break;
    case Qt::Key_Tab:
    // Shift+Tab arrives as Backtab and gives the same code as Tab, so the text alone cannot tell
    // the two apart.
    case Qt::Key_Backtab:
        code = keyTab;
        break;
    case Qt::Key_PageUp:
        code = keyPageUp;
        break;
    case Qt::Key_PageDown:
        code = keyPageDown;
        break;
    case Qt::Key_Return:
        code = keyReturn;
        break;
    case Qt::Key_Escape:
        code = keyEscape;
        break;
    case Qt::Key_Left:
        code = keyLeft;
        break;
    case Qt::Key_Right:
        code = keyRight;
        break;
    case Qt::Key_Up:
        code = keyUp;
        break;
    case Qt::Key_Down:
        code = keyDown;
        break;
    case Qt::Key_Delete:
        code = keyDelete;
        break;
    default:
        // Any other key, including function keys and modifiers, gives Qt's text, which may be
        // empty.
        return event->text();
    }
    // For example, Left gives the single character with code 28.
    return QString(QChar(code));
}

bool isModifierOnly(const QKeyEvent* event) {
    switch (event->key()) {
    case Qt::Key_Shift:
    case Qt::Key_Control:
    case Qt::Key_Alt:
    case Qt::Key_Meta:
    case Qt::Key_AltGr:
    case Qt::Key_CapsLock:
        return true;
    default:
        return false;
    }
}

} // namespace platform
