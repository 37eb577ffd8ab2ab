#include "platform/KeyText.h"

#include <QCoreApplication>
#include <QHash>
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
        return event->text();
    }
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

namespace {
// The moment each key was last let go, as the window system stamped it.
class KeyReleases : public QObject {
  public:
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::KeyRelease) {
            const auto* key = static_cast<const QKeyEvent*>(event);
            released.insert(key->key(), key->timestamp());
        }
        return false;
    }
    QHash<int, quint64> released;
};

KeyReleases* keyReleases() {
    static KeyReleases* watcher = [] {
        auto* w = new KeyReleases;
        if (QCoreApplication* app = QCoreApplication::instance()) {
            w->setParent(app);
            app->installEventFilter(w);
        }
        return w;
    }();
    return watcher;
}
} // namespace

void watchKeyRepeats() {
    keyReleases();
}

bool isKeyRepeat(const QKeyEvent* event) {
    if (event->isAutoRepeat())
        return true;
    // A key that is held down is let go and pressed again at the very same moment; a hand
    // cannot do that. Events made up by the program carry no moment.
    const quint64 at = event->timestamp();
    return at != 0 && keyReleases()->released.value(event->key(), 0) == at;
}

} // namespace platform
