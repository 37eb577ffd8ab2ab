#include "app/GlobalModule.h"
#include "app/ResultsRowHeight.h"
#include "canvas/SelectionRectangle.h"
#include "identify/MatchThread.h"
#include "mainwindow/MainWindow.h"
#include "platform/Alert.h"

#include <QPushButton>
#include <QTreeWidget>
#include <algorithm>

void MainWindow::Listbox1_Open() {
    Listbox1()->setHeaderLabels({QStringLiteral(" Font"), QStringLiteral(" Foundry"), QString()});
    // Row height follows the samples preference (64 with samples, 22 without).
    const int rowHeight = GlobalModule::gPREF_doListSamples ? 64 : 22;
    setDefaultRowHeight(Listbox1(), rowHeight);
    // Previews show at their own size up to the row's height.
    Listbox1()->setIconSize(QSize(400, 56));
}

namespace {
// The least an identification needs: a picture and a selection that says what it shows.
bool readyToIdentify(const MainWindow& w) {
    if (!w.theCurrentImage)
        return false;
    return std::any_of(w.selRects.begin(), w.selRects.end(),
                       [](const selectionRectanglePtr& r) { return r && !r->character.isEmpty(); });
}

void startIdentification(MainWindow& w) {
    if (!readyToIdentify(w) || MatchThread::isAlive()) {
        platform::beep();
        return;
    }
    w.Listbox1()->clear();
    w.cellPic.clear();
    w.cellName.clear();
    GlobalModule::gKillThread = false;
    MatchThread::start(w, MatchThread::matchModeIdentify);
}
} // namespace

void MainWindow::IdentifyButton_Action() {
    GlobalModule::gKillThread = false;
    const QString caption = IdentifyButton()->text();
    if (caption.compare(QLatin1String("Identify Font"), Qt::CaseInsensitive) == 0) {
        startIdentification(*this);
    } else if (caption.compare(QLatin1String("Open Picture"), Qt::CaseInsensitive) == 0) {
        openImageFile();
    } else if (caption.compare(QLatin1String("Cancel"), Qt::CaseInsensitive) == 0) {
        GlobalModule::gKillThread = true;
        IdentifyButton()->setText(QStringLiteral("Identify Font"));
        IdentifyButton()->setProperty("cancel", false);
    }
}

void MainWindow::showIDwindow(int) {
    // The character dialog comes with the identification front end.
}
