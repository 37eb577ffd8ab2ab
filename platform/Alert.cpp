#include "platform/Alert.h"

#include "platform/KeyText.h"

#include <QApplication>
#include <QKeyEvent>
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

// An alert is answered by a key pressed for it: the repeats of a key that was already down
// when it came up (or that stays down) would answer it before anyone saw it.
class FreshKeysOnly : public QObject {
  public:
    explicit FreshKeysOnly(QWidget* box) : m_box(box) { qApp->installEventFilter(this); }
    ~FreshKeysOnly() override { qApp->removeEventFilter(this); }
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() != QEvent::KeyPress)
            return false;
        auto* widget = qobject_cast<QWidget*>(watched);
        return m_box && widget && (widget == m_box || m_box->isAncestorOf(widget)) &&
               isKeyRepeat(static_cast<QKeyEvent*>(event));
    }

  private:
    QPointer<QWidget> m_box;
};
} // namespace

AlertButton runAlert(const AlertSpec& request) {
    if (g_alertResponder)
        return g_alertResponder(request);
    // Parented to the front window so that windows opening meanwhile do not cover it, unless
    // that window may close itself (the splash) and take the dialog with it.
    QWidget* front = QApplication::activeWindow();
    if (front && front->testAttribute(Qt::WA_DeleteOnClose))
        front = nullptr;
    // Texts break lines with carriage returns, which a plain-text label shows as blanks.
    auto shown = [](QString text) {
        return text.replace(QLatin1String("\r\n"), QLatin1String("\n")).replace('\r', '\n');
    };
    QPointer<QMessageBox> box = new QMessageBox(qtIcon(request.icon), QApplication::applicationDisplayName(),
                                                shown(request.message), QMessageBox::NoButton, front);
    box->setAttribute(Qt::WA_DeleteOnClose, false);
    box->setWindowModality(Qt::ApplicationModal);
    box->setInformativeText(shown(request.explanation));
    QPushButton* action = box->addButton(request.actionCaption, QMessageBox::AcceptRole);
    QPushButton* alternate = nullptr;
    QPushButton* cancel = nullptr;
    if (request.alternateVisible)
        alternate = box->addButton(request.alternateCaption, QMessageBox::DestructiveRole);
    if (request.cancelVisible) {
        cancel = box->addButton(request.cancelCaption, QMessageBox::RejectRole);
        box->setEscapeButton(cancel);
    }
    box->setDefaultButton(action);
    {
        const FreshKeysOnly freshKeys(box);
        box->exec();
    }
    if (!box)
        return AlertButton::Cancel; // destroyed with its parent while it was up
    const QAbstractButton* pressed = box->clickedButton();
    delete box.data();
    if (pressed == action || (!cancel && pressed == nullptr))
        return AlertButton::Action;
    if (alternate && pressed == alternate)
        return AlertButton::Alternate;
    return AlertButton::Cancel;
}

void messageBox(const QString& text) {
    if (g_messageBoxResponder) {
        g_messageBoxResponder(text);
        return;
    }
    QMessageBox box(QMessageBox::NoIcon, QApplication::applicationDisplayName(), text, QMessageBox::Ok);
    box.setWindowModality(Qt::ApplicationModal);
    box.exec();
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
