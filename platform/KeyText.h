#pragma once

#include <QString>

class QKeyEvent;

namespace platform {

// Key codes of the special keys as key handlers see them: the first character of the key text.
enum KeyCode {
    keyHome = 1,
    keyEnter = 3,
    keyEnd = 4,
    keyBackspace = 8,
    keyTab = 9,
    keyPageUp = 11,
    keyPageDown = 12,
    keyReturn = 13,
    keyEscape = 27,
    keyLeft = 28,
    keyRight = 29,
    keyUp = 30,
    keyDown = 31,
    keyDelete = 127
};

// The key of a key press as text: the typed characters, or one character holding the code of a
// special key. Empty for a key that has neither (a function key, a modifier on its own).
QString keyText(const QKeyEvent* event);

// True for a press of Shift, Control, Alt or Meta on its own.
bool isModifierOnly(const QKeyEvent* event);

} // namespace platform
