#pragma once

#include <QByteArray>
#include <atomic>
#include <memory>

namespace platform {

// The X clipboard as this program sees it, over an X connection and a thread of its own: it
// keeps the last known answer to "does the clipboard hold a picture?" current through XFixes
// owner events (each new owner is asked for its types there, never on the window's thread),
// and it serves this program's copies to other programs there, in pieces when they are large.
// Qt would do both on the window's thread, where a silent owner or a large read holds it.
// When the event loop ends, a copy still on the clipboard is handed to the clipboard manager.
class XClipboard {
  public:
    // Null when the program's windows are not on an X server (Wayland, offscreen).
    static XClipboard* instance();
    ~XClipboard();
    XClipboard(const XClipboard&) = delete;
    XClipboard& operator=(const XClipboard&) = delete;

    // The last known answer; never waits. False until the owner has answered.
    bool offersPicture() const { return m_offersPicture.load(); }
    // Takes the clipboard for `png`, served as image/png. False when the X server gave the
    // clipboard to nobody or to another program meanwhile.
    bool own(const QByteArray& png);
    // The bytes this program serves, while the clipboard is still this program's; else empty.
    QByteArray ownBytes() const;
    // Asks the clipboard manager, if there is one, to keep the copy this program still serves,
    // and serves the manager until it has it, stops answering or a few seconds have gone by.
    // Returns at once when there is no manager or no copy. Made for the program's quit.
    void handToManager();

    struct State;

  private:
    explicit XClipboard(std::unique_ptr<State> state);
    void run();

    std::unique_ptr<State> m_state;
    std::atomic<bool> m_offersPicture{false};
};

} // namespace platform
