#include "app/GlobalModule.h"
#include "app/ResultsRowHeight.h"
#include "mainwindow/MainWindow.h"

#include <QPushButton>
#include <QTreeWidget>

void MainWindow::Listbox1_Open() {
    Listbox1()->setHeaderLabels({QStringLiteral(" Font"), QStringLiteral(" Foundry"), QString()});
    // Row height follows the samples preference (64 with samples, 22 without).
    const int rowHeight = GlobalModule::gPREF_doListSamples ? 64 : 22;
    setDefaultRowHeight(Listbox1(), rowHeight);
}

void MainWindow::IdentifyButton_Action() {
    GlobalModule::gKillThread = false;
    const QString caption = IdentifyButton()->text();
    if (caption.compare(QLatin1String("Identify Font"), Qt::CaseInsensitive) == 0) {
        // Starting an identification comes with the identification engine.
    } else if (caption.compare(QLatin1String("Open Picture"), Qt::CaseInsensitive) == 0) {
        openImageFile();
    } else if (caption.compare(QLatin1String("Cancel"), Qt::CaseInsensitive) == 0) {
        GlobalModule::gKillThread = true;
        IdentifyButton()->setText(QStringLiteral("Identify Font"));
    }
}

void MainWindow::showIDwindow(int) {
    // The character dialog comes with the identification front end.
}
