#include "mainwindow/MainWindow.h"

#include "app/MenuBar1.h"
#include "platform/MenuItem.h"

void MainWindow::AddMenuHandlers() {
    platform::setMenuEnablingHook(this, [this] { Event_EnableMenuItems(); });
    platform::addMenuHandler(
        QStringLiteral("FileOpen"), [this] { return _FileOpen_Action(); }, this);
    platform::addMenuHandler(
        QStringLiteral("FileClose"), [this] { return _FileClose_Action(); }, this);
}

bool MainWindow::_FileOpen_Action() {
    openImageFile();
    return true;
}

// With a picture open Close closes the picture; without one it closes the window and so quits.
bool MainWindow::_FileClose_Action() {
    if (theCurrentImage)
        closeImage();
    else
        close();
    return true;
}

void MainWindow::Event_EnableMenuItems() {
    // File > Close is always available; the other commands come with their handlers.
    if (platform::MenuItem* item = menuItem(QStringLiteral("FileClose")))
        item->setEnabled(true);
}
