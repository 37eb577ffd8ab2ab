#pragma once

#include <QObject>

// Listens for changes of the held modifier keys, application-wide. Option (Alt) pressed alone,
// and released again, toggles between the hand and select tools while the pointer is over the
// main window.
class CarbonEvents : public QObject {
  public:
    // The modifier masks the listener reports.
    enum { shiftKeyBit = 512, optionKeyBit = 2048, cmdKeyBit = 256, controlKeyBit = 4096 };

    CarbonEvents();
    ~CarbonEvents() override;
    void Listen();

    // The mask of the previous change; 0 in a new listener.
    int LastKey = 0;

    // One change of the held modifiers; always handled.
    bool Event_KeyboardRawKeyModifiersChanged(int modifiers);

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    bool m_listening = false;
};

// Whether a change to `modifiers` after `lastKey` toggles the tool: Option pressed alone, or
// everything released right after Option alone.
bool isOptionToggle(int modifiers, int lastKey);
