#pragma once

#include <QString>
#include <functional>

class QWidget;

namespace platform {

// Asks the user for one existing file, modal within `parent`; empty when cancelled.
// `filter` is a file dialog filter such as fileDialogFilter() makes.
QString chooseFileToOpen(QWidget* parent, const QString& title, const QString& filter);

// Test seam: answers in place of the dialog; an empty function restores the dialog.
void setOpenFileChooser(std::function<QString(const QString& title, const QString& filter)> chooser);

} // namespace platform
