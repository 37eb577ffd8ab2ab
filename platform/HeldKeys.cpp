#include "platform/HeldKeys.h"

#include <QAbstractButton>
#include <QAbstractNativeEventFilter>
#include <QApplication>
#include <QElapsedTimer>
#include <QHash>
#include <QKeyEvent>
#include <QPointer>
#include <QWidget>
#include <array>
#include <cstdlib>
// The extension's header names a field "explicit", which C++ reserves.
#define explicit explicit_field
#include <xcb/xkb.h>
#undef explicit

namespace platform {

namespace {

// A key down this long since its last press without a release seen is pressed afresh: its
// release went where the program could not see it. Longer than any keyboard waits before
// it repeats a held key.
constexpr quint64 kLostReleaseMs = 2000;

bool pressesButtons(int key) {
    switch (key) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_Escape:
    case Qt::Key_Space:
    case Qt::Key_Select:
        return true;
    default:
        return false;
    }
}

// Space and Select press a focused button; to anything else they are keys like any other.
bool pressesOnlyButtons(int key) {
    return key == Qt::Key_Space || key == Qt::Key_Select;
}

// Key releases as the X server sends them. Qt drops a release meant for a window that a modal
// dialog blocks (an alert that came up while the key was down) before any filter of the
// program sees it; the key would then seem held at its next press.
class ServerReleases : public QAbstractNativeEventFilter {
  public:
    bool nativeEventFilter(const QByteArray& type, void* message, qintptr*) override {
        if (type != "xcb_generic_event_t")
            return false;
        const auto* event = static_cast<const xcb_generic_event_t*>(message);
        if ((event->response_type & 0x7f) == XCB_KEY_RELEASE) {
            const auto* release = static_cast<const xcb_key_release_event_t*>(message);
            m_releasedAt[release->detail] = release->time;
        }
        return false;
    }
    // The server's moment of the last release of that key code; 0 for none seen.
    quint64 releasedAt(quint32 keyCode) const {
        return keyCode < m_releasedAt.size() ? m_releasedAt[keyCode] : 0;
    }

  private:
    std::array<quint32, 256> m_releasedAt{};
};

class HeldKeys : public QObject {
  public:
    const ServerReleases* serverReleases = nullptr;

    bool eventFilter(QObject* receiver, QEvent* event) override {
        if (event->type() == QEvent::KeyRelease)
            noteRelease(static_cast<const QKeyEvent*>(event));
        else if (event->type() == QEvent::KeyPress)
            return dropsPress(receiver, static_cast<QKeyEvent*>(event));
        return false;
    }

    // Nothing is known of keys while another program has the keyboard.
    void forgetKeysDown() {
        for (Key& key : m_keys)
            key.down = false;
    }

  private:
    struct Key {
        bool down = false;
        quint64 releasedAt = 0;     // the window system's moment of the last release
        quint64 pressedAt = 0;      // and of the last press, repeats included
        QElapsedTimer pressedClock; // for presses that carry no moment
    };

    void noteRelease(const QKeyEvent* event) {
        m_event = nullptr; // a press that comes next is a new one, wherever it lies
        if (!pressesButtons(event->key()))
            return;
        Key& key = m_keys[event->key()];
        key.releasedAt = event->timestamp();
        if (!event->isAutoRepeat())
            key.down = false;
    }

    bool dropsPress(QObject* receiver, QKeyEvent* event) {
        auto* widget = qobject_cast<QWidget*>(receiver);
        if (!widget || !pressesButtons(event->key()))
            return false; // a window passes its keys to its focus widget, judged there
        // A press that a widget left unused goes on to its parents: judged once, at the first.
        const bool passedOn =
            event == m_event && m_receiver && widget != m_receiver && widget->isAncestorOf(m_receiver);
        if (!passedOn) {
            m_event = event;
            m_repeat = isRepeat(event);
        }
        m_receiver = widget;
        if (!m_repeat || (pressesOnlyButtons(event->key()) && !qobject_cast<QAbstractButton*>(widget)))
            return false;
        event->accept(); // and goes no further
        return true;
    }

    bool isRepeat(const QKeyEvent* event) {
        Key& key = m_keys[event->key()];
        const quint64 at = event->timestamp();
        if (key.down && serverReleases) {
            const quint64 released = serverReleases->releasedAt(event->nativeScanCode());
            if (released != 0 && released >= key.pressedAt) { // released where the program did not look
                key.down = false;
                key.releasedAt = released;
            }
        }
        // Events made up by a program carry no moment.
        const quint64 sinceLastPress =
            at != 0 && key.pressedAt != 0 ? at - key.pressedAt : quint64(key.pressedClock.elapsed());
        const bool repeat = event->isAutoRepeat() || (at != 0 && at == key.releasedAt) ||
                            (key.down && sinceLastPress < kLostReleaseMs);
        key.down = true;
        key.pressedAt = at;
        key.pressedClock.start();
        return repeat;
    }

    QHash<int, Key> m_keys;
    const QKeyEvent* m_event = nullptr; // the press judged last
    QPointer<QWidget> m_receiver;       // where it was last delivered
    bool m_repeat = false;
};

// Under X a held key repeats as a release and a press, and a focused button clicks on Space's
// release; Qt flags such a pair only when the press is already queued at the release. Asked
// here, the server repeats it as presses only, for Qt's own connection to it.
// True under X.
bool askForRepeatsAsPresses() {
    auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    xcb_connection_t* connection = x11 ? x11->connection() : nullptr;
    if (!connection)
        return false; // not under X
    const xcb_query_extension_reply_t* xkb = xcb_get_extension_data(connection, &xcb_xkb_id);
    if (!xkb || !xkb->present)
        return true;
    auto* use = xcb_xkb_use_extension_reply(
        connection, xcb_xkb_use_extension(connection, XCB_XKB_MAJOR_VERSION, XCB_XKB_MINOR_VERSION), nullptr);
    const bool usable = use && use->supported;
    std::free(use);
    if (!usable)
        return true;
    const uint32_t flag = XCB_XKB_PER_CLIENT_FLAG_DETECTABLE_AUTO_REPEAT;
    std::free(xcb_xkb_per_client_flags_reply(
        connection, xcb_xkb_per_client_flags(connection, XCB_XKB_ID_USE_CORE_KBD, flag, flag, 0, 0, 0),
        nullptr));
    return true;
}

} // namespace

void pressHeldKeysOnce() {
    static HeldKeys* keys = nullptr;
    if (keys || !qApp)
        return;
    keys = new HeldKeys;
    keys->setParent(qApp);
    qApp->installEventFilter(keys);
    QObject::connect(qApp, &QGuiApplication::applicationStateChanged, keys, [](Qt::ApplicationState state) {
        if (state != Qt::ApplicationActive)
            keys->forgetKeysDown();
    });
    if (askForRepeatsAsPresses()) {
        static ServerReleases releases;
        qApp->installNativeEventFilter(&releases);
        keys->serverReleases = &releases;
    }
}

} // namespace platform
