#pragma once

#include <QString>
#include <functional>

namespace platform {

// A modal message dialog as the program describes one.
struct AlertSpec {
    enum Icon { NoIcon = -1, Note = 0, Caution = 1, Stop = 2, Question = 3 };
    int icon = NoIcon;
    QString message;     // the bold first line
    QString explanation; // the smaller text below
    QString actionCaption = QStringLiteral("OK");
    QString alternateCaption;
    QString cancelCaption;
    bool alternateVisible = false;
    bool cancelVisible = false;
};

enum class AlertButton { Action, Alternate, Cancel };

// Shows the dialog application-modal and returns the button pressed.
AlertButton runAlert(const AlertSpec& request);
// A plain message box with one OK button.
void messageBox(const QString& text);
void beep();

// Test seams: a responder answers in place of the user; an empty function restores the real dialog.
void setAlertResponder(std::function<AlertButton(const AlertSpec&)> responder);
void setMessageBoxResponder(std::function<void(const QString&)> responder);
void setBeepResponder(std::function<void()> responder);

} // namespace platform
