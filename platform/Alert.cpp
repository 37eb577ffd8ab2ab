#include "platform/Alert.h"

#include <QApplication>
#include <QMessageBox>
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
} // namespace

AlertButton runAlert(const AlertSpec& request) {
    if (g_alertResponder)
        return g_alertResponder(request);
    // Parented to the front window so that windows opening meanwhile do not cover it.
    QMessageBox box(qtIcon(request.icon), QApplication::applicationDisplayName(), request.message,
                    QMessageBox::NoButton, QApplication::activeWindow());
    box.setWindowModality(Qt::ApplicationModal);
    box.setInformativeText(request.explanation);
    QPushButton* action = box.addButton(request.actionCaption, QMessageBox::AcceptRole);
    QPushButton* alternate = nullptr;
    QPushButton* cancel = nullptr;
    if (request.alternateVisible)
        alternate = box.addButton(request.alternateCaption, QMessageBox::DestructiveRole);
    if (request.cancelVisible) {
        cancel = box.addButton(request.cancelCaption, QMessageBox::RejectRole);
        box.setEscapeButton(cancel);
    }
    box.setDefaultButton(action);
    box.exec();
    if (box.clickedButton() == action || (!cancel && box.clickedButton() == nullptr))
        return AlertButton::Action;
    if (alternate && box.clickedButton() == alternate)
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
