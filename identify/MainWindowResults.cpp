#include "app/GlobalModule.h"
#include "mainwindow/MainWindow.h"

#include <QTreeWidget>

void MainWindow::Listbox1_Open() {
    Listbox1()->setHeaderLabels({QStringLiteral(" Font"), QStringLiteral(" Foundry"), QString()});
    // Row height follows the samples preference (64 with samples, 22 without).
    const int rowHeight = GlobalModule::gPREF_doListSamples ? 64 : 22;
    Listbox1()->setProperty("defaultRowHeight", rowHeight);
}

void MainWindow::IdentifyButton_Action() {
    // The identification front end comes with the identification issue.
}
