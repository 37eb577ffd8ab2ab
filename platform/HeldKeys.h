#pragma once

namespace platform {

// A key held down presses a button once. Qt's own buttons and dialogs act on every press of
// Return, Enter, Escape, Space and Select, repeats included, before any window sees them: held
// over Identify the repeats cancel the run it started, held over a dialog they press whatever
// comes up next. From the first call on, the repeated presses of those keys go nowhere, whatever
// widget has the focus: Qt's repeat flag, a press stamped with the moment its key was let go
// (X's repeats as a release and a press), and a press of a key that is already down. Space and
// Select are kept from buttons only: elsewhere they type or turn pages as any key. Under X the
// server is asked to repeat a held key as presses only, so that no repeated release clicks a
// focused button either. Later calls do nothing.
void pressHeldKeysOnce();

} // namespace platform
