/*
 * Asks for a file to open through the file dialog, unless a replacement chooser has been set, in
 * which case that function answers instead.
 */
#include "platform/FileDialog.h"

#include <QFileDialog>

namespace platform {

namespace {
std::function<QString(const QString&, const QString&)> g_chooser;
}

QString chooseFileToOpen(QWidget* parent, const QString& title, const QString& filter) {
    if (g_chooser)
        return g_chooser(title, filter);
    return QFileDialog::getOpenFileName(parent, title, QString(), filter);
}

void setOpenFileChooser(std::function<QString(const QString&, const QString&)> chooser) {
    g_chooser = std::move(chooser);
}

} // namespace platform
