#include "mainwindow/MainWindow.h"

#include "app/MenuBar1.h"
#include "platform/MenuItem.h"

void MainWindow::AddMenuHandlers() {
    platform::setMenuEnablingHook(this, [this] { Event_EnableMenuItems(); });
    platform::addMenuHandler(
        QStringLiteral("FileClose"),
        [this] {
            close();
            return true;
        },
        this);
}

void MainWindow::Event_EnableMenuItems() {
    // File > Close is always available; the other commands come with their handlers.
    if (platform::MenuItem* item = menuItem(QStringLiteral("FileClose")))
        item->setEnabled(true);
}
