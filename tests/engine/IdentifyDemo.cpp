// For a person at a screen (or xdotool under Xvfb): the main window with the stand-in FTP
// server and web host on 127.0.0.1, the scan named on the command line opened, and the
// selections of its first three letters set in code, characters included. Press Identify.
//   identify_demo SCAN "x,y,w,h,char" ...   (rectangles in picture pixels)
#include "app/GlobalModule.h"
#include "canvas/SelectionRectangle.h"
#include "mainwindow/MainWindow.h"
#include "platform/Desktop.h"
#include "tests/support/PeerServer.h"

#include <QApplication>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>
#include <cstdio>

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    if (argc < 3) {
        std::fprintf(stderr, "usage: identify_demo SCAN x,y,w,h,char ...\n");
        return 2;
    }
    platform::setExecutableFileForTesting(GS_EXECUTABLE);
    QTemporaryDir prefs;
    platform::setSpecialFolderForTesting(platform::SpecialFolder::Preferences, prefs.path());
    testsupport::PeerServer peer;
    if (!peer.isRunning()) {
        std::fprintf(stderr, "stand-in services: %s\n", qPrintable(peer.error()));
        return 1;
    }
    // GS_DEMO_FTP_RATE=2000: a slow upload folder, to watch the progress.
    if (const int rate = qEnvironmentVariableIntValue("GS_DEMO_FTP_RATE"); rate > 0) {
        peer.set(QStringLiteral("ftpRate"), rate);
        peer.setFtpMode(QStringLiteral("slow"));
    }
    GlobalModule::gPREF_FTPaddress = peer.ftpFolderAddress();
    GlobalModule::gPREF_MATCHaddress = peer.matchAddress();
    GlobalModule::gPREF_doListSamples = true;

    MainWindow* w = MainWindow::instance();
    w->Event_Open();
    w->show();
    QCoro::waitFor(w->openImageFile(QString::fromLocal8Bit(argv[1])));
    for (int i = 2; i < argc; ++i) {
        const QStringList f = QString::fromLocal8Bit(argv[i]).split(',');
        if (f.size() != 5)
            continue;
        auto r = std::make_shared<selectionRectangle>();
        r->selRectX = f[0].toInt() + w->imageOffsetX;
        r->selRectY = f[1].toInt() + w->imageOffsetY;
        r->selRectWidth = f[2].toInt();
        r->selRectHeight = f[3].toInt();
        r->character = f[4];
        r->leftMargin = r->topMargin = r->rightMargin = r->bottomMargin = 6;
        w->selRects.push_back(r);
    }
    w->theCurrentRect = int(w->selRects.size()) - 1;
    w->setSelectionColors();
    w->update();
    // Where to click, for xdotool.
    QTimer::singleShot(1000, [w] {
        const QPoint c = w->IdentifyButton()->mapToGlobal(w->IdentifyButton()->rect().center());
        std::printf("identify button at %d %d\n", c.x(), c.y());
        std::fflush(stdout);
    });
    const int rc = app.exec();
    std::printf("peer saw:\n%s\n", qPrintable(peer.ftpCommands().join('\n')));
    return rc;
}
