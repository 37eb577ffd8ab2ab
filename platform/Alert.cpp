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

AlertButton runAlert(const AlertSpec& spec) {
    if (g_alertResponder)
        return g_alertResponder(spec);
    // Parented to the front window so that windows opening meanwhile do not cover it.
    QMessageBox box(qtIcon(spec.icon), QApplication::applicationDisplayName(), spec.message, QMessageBox::NoButton,
                    QApplication::activeWindow());
    box.setWindowModality(Qt::ApplicationModal);
    box.setInformativeText(spec.explanation);
    QPushButton* action = box.addButton(spec.actionCaption, QMessageBox::AcceptRole);
    QPushButton* alternate = nullptr;
    QPushButton* cancel = nullptr;
    if (spec.alternateVisible)
        alternate = box.addButton(spec.alternateCaption, QMessageBox::DestructiveRole);
    if (spec.cancelVisible) {
        cancel = box.addButton(spec.cancelCaption, QMessageBox::RejectRole);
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
void setBeepResponder(std::function<void()> responder) { g_beepResponder = std::move(responder); }

} // namespace platform
