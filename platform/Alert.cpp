#include "platform/Alert.h"

#include "platform/WorkerWait.h"

#include <QApplication>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>

namespace platform {

namespace {
std::function<AlertButton(const AlertSpec&)> g_alertResponder;
std::function<void(const QString&)> g_messageBoxResponder;
std::function<void()> g_beepResponder;

QMessageBox::Icon qtIcon(int icon) {
    switch (icon) {
    case AlertSpec::Note:
        return QMessageBox::Information;
    case AlertSpec::Caution:
        return QMessageBox::Warning;
    case AlertSpec::Stop:
        return QMessageBox::Critical;
    case AlertSpec::Question:
        return QMessageBox::Question;
    default:
        return QMessageBox::NoIcon;
    }
}

// Windows that go by themselves take their children along: one deleted when it closes (the
// splash closes itself) and a busy dialog, which goes when its job ends.
bool goesByItself(const QWidget* window) {
    return window->testAttribute(Qt::WA_DeleteOnClose) || isBusyDialog(window);
}

// The window an alert is parented to, so that windows opening meanwhile do not cover it: the
// one in front, or the first under it that stays while the alert is up.
QWidget* lastingFrontWindow() {
    QWidget* window = QApplication::activeWindow();
    while (window && goesByItself(window))
        window = window->parentWidget() ? window->parentWidget()->window() : nullptr;
    return window;
}

// An answered alert leaves the keys with whatever window the window system picks next: the one
// it was parented to (the main window, past Getting Started or About), where Ctrl+W closes the
// user's picture. They go back to the window that had them, or else to the alert's parent.
void giveKeysBack(QWidget* hadKeys, QWidget* parent) {
    QWidget* to = hadKeys && hadKeys->isVisible() ? hadKeys
                  : parent && parent->isVisible() ? parent
                                                  : nullptr;
    if (!to)
        return;
    to->raise();
    to->activateWindow();
}

struct AlertBox {
    QPointer<QMessageBox> box;
    QPushButton* action = nullptr;
    QPushButton* alternate = nullptr;
    QPushButton* cancel = nullptr;
};

AlertBox makeAlertBox(const AlertSpec& request) {
    // Texts break lines with carriage returns, which a plain-text label shows as blanks.
    auto shown = [](QString text) {
        return text.replace(QLatin1String("\r\n"), QLatin1String("\n")).replace('\r', '\n');
    };
    AlertBox made;
    made.box = new QMessageBox(qtIcon(request.icon), QApplication::applicationDisplayName(),
                               shown(request.message), QMessageBox::NoButton, lastingFrontWindow());
    QMessageBox* box = made.box;
    box->setAttribute(Qt::WA_DeleteOnClose, false);
    box->setWindowModality(Qt::ApplicationModal);
    box->setInformativeText(shown(request.explanation));
    made.action = box->addButton(request.actionCaption, QMessageBox::AcceptRole);
    if (request.alternateVisible)
        made.alternate = box->addButton(request.alternateCaption, QMessageBox::DestructiveRole);
    if (request.cancelVisible) {
        made.cancel = box->addButton(request.cancelCaption, QMessageBox::RejectRole);
        box->setEscapeButton(made.cancel);
    }
    box->setDefaultButton(made.action);
    return made;
}
} // namespace

AlertButton runAlert(const AlertSpec& request) {
    if (g_alertResponder)
        return g_alertResponder(request);
    const QPointer<QWidget> hadKeys = QApplication::activeWindow();
    // Only the user answers an alert: one destroyed with a window while it was up comes back.
    AlertBox shown;
    do {
        shown = makeAlertBox(request);
        shown.box->exec();
    } while (!shown.box);
    const QAbstractButton* pressed = shown.box->clickedButton();
    const QPointer<QWidget> parent = shown.box->parentWidget();
    delete shown.box.data();
    giveKeysBack(hadKeys, parent);
    if (pressed == shown.action || (!shown.cancel && pressed == nullptr))
        return AlertButton::Action;
    if (shown.alternate && pressed == shown.alternate)
        return AlertButton::Alternate;
    return AlertButton::Cancel;
}

void messageBox(const QString& text) {
    if (g_messageBoxResponder) {
        g_messageBoxResponder(text);
        return;
    }
    const QPointer<QWidget> hadKeys = QApplication::activeWindow();
    {
        QMessageBox box(QMessageBox::NoIcon, QApplication::applicationDisplayName(), text, QMessageBox::Ok);
        box.setWindowModality(Qt::ApplicationModal);
        box.exec();
    }
    giveKeysBack(hadKeys, nullptr);
}

void beep() {
    if (g_beepResponder)
        g_beepResponder();
    else
        QApplication::beep();
}

void setAlertResponder(std::function<AlertButton(const AlertSpec&)> responder) {
    g_alertResponder = std::move(responder);
}
void setMessageBoxResponder(std::function<void(const QString&)> responder) {
    g_messageBoxResponder = std::move(responder);
}
void setBeepResponder(std::function<void()> responder) {
    g_beepResponder = std::move(responder);
}

} // namespace platform
