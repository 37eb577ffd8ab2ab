#pragma once

#include "app/GlobalModule.h"
#include "canvas/SelectionRectangle.h"
#include "identify/CropComposite.h"
#include "identify/MatchThread.h"
#include "mainwindow/MainWindow.h"
#include "platform/Canvas.h"
#include "platform/Desktop.h"
#include "platform/Services.h"
#include "platform/Slider.h"
#include "tests/support/Patience.h"
#include "tests/support/PeerServer.h"
#include "tests/support/Recorder.h"
#include "tests/support/ScriptedFtp.h"
#include "tests/support/Selections.h"

#include <QCheckBox>
#include <QFont>
#include <QLabel>
#include <QPainter>
#include <QProgressBar>
#include <QPushButton>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>
#include <QTreeWidget>
#include <QUrlQuery>
#include <gtest/gtest.h>
#include <map>

namespace enginetest {

namespace gm = GlobalModule;
using testsupport::PeerServer;
using testsupport::Recorder;

// Everything Qt logs during a test, to prove that no credential reaches it.
inline QStringList gLogged;
inline void recordMessage(QtMsgType, const QMessageLogContext&, const QString& text) {
    gLogged << text;
}

// A scan of three words in black on white paper.
inline QImage scanPage() {
    QImage page(600, 300, QImage::Format_RGB32);
    page.fill(Qt::white);
    QPainter p(&page);
    QFont font(QStringLiteral("DejaVu Sans"));
    font.setPixelSize(60);
    p.setFont(font);
    p.setPen(Qt::black);
    p.drawText(QPoint(40, 120), QStringLiteral("A"));
    p.drawText(QPoint(160, 120), QStringLiteral("bc"));
    p.drawText(QPoint(360, 220), QStringLiteral("d"));
    return page;
}

// Whole identifications against the stand-in services: a real FTP server and web host on
// 127.0.0.1, the main window with a scan and three selections set up in code.
class IdentifyRun : public ::testing::Test {
  protected:
    static void SetUpTestSuite() {
        platform::setExecutableFileForTesting(GS_EXECUTABLE);
        prefs = new QTemporaryDir;
        platform::setSpecialFolderForTesting(platform::SpecialFolder::Preferences, prefs->path());
        peer = new PeerServer;
        ASSERT_TRUE(peer->isRunning()) << peer->error().toStdString();
    }
    static void TearDownTestSuite() {
        delete peer;
        delete prefs;
    }

    void SetUp() override {
        ASSERT_TRUE(peer->reset());
        gm::gPREF_FTPaddress = peer->ftpFolderAddress();
        gm::gPREF_MATCHaddress = peer->matchAddress();
        gm::gPREF_doListSamples = true;
        gm::gKillThread = false;
        w = MainWindow::instance();
        w->loadImage(std::make_shared<platform::Picture>(scanPage()));
        w->scaleSlider()->setValue(100);
        w->drawMode = MainWindow::drawModeSelect;
        w->selRects.clear();
        for (auto [rect, text] : std::vector<std::pair<QRect, QString>>{
                 {{30, 60, 60, 80}, "A"}, {{150, 60, 110, 80}, "bc"}, {{350, 150, 60, 90}, "d"}}) {
            auto r = testsupport::makeSelection(rect.x(), rect.y(), rect.width(), rect.height(), text);
            r->backgroundColor = Qt::white;
            w->selRects.push_back(r);
        }
        w->theCurrentRect = 0;
        gLogged.clear();
        previous = qInstallMessageHandler(recordMessage);
    }
    void TearDown() override {
        qInstallMessageHandler(previous);
        Recorder late; // a run a failed test left behind still ends with its alert
        gm::gKillThread = true;
        // A cancelled run's deletion goes on after it: it must not land in the next test's log.
        ASSERT_TRUE(
            QTest::qWaitFor([] { return !MatchThread::isAlive() && !MatchThread::deletionsPending(); },
                            testsupport::kEventBoundMs));
    }

    // Presses Identify and waits for the run to end; false when it never did.
    bool identify() {
        EXPECT_EQ(w->IdentifyButton()->text(), "Identify Font");
        w->IdentifyButton()->click();
        return QTest::qWaitFor([] { return !MatchThread::isAlive(); }, testsupport::kEventBoundMs);
    }

    // The composite the selections make, as the program builds it.
    QImage expectedComposite() const {
        std::vector<CropComposite::CropRequest> crops;
        for (const auto& r : w->selRects)
            crops.push_back(
                CropComposite::selectionCrop(*r, 1.0, w->imageOffsetX, w->imageOffsetY, w->lastRotate));
        const auto& pic = w->theCurrentImage;
        return CropComposite::makeCompositeImage(
            {pic->image(), pic->existingMask() ? pic->existingMask()->image() : QImage()}, crops);
    }

    QStringList ftpVerbs(const QString& verb) const {
        return peer->ftpCommands().filter(QRegularExpression("^" + verb + " "));
    }

    // The window is idle again: nothing busy, the controls back, the button for a new run.
    void expectIdle() const {
        EXPECT_FALSE(w->isWorking);
        EXPECT_EQ(w->IdentifyButton()->text(), "Identify Font");
        EXPECT_FALSE(w->IdentifyButton()->property("cancel").toBool());
        EXPECT_TRUE(w->Listbox1()->isEnabled());
        EXPECT_TRUE(w->scaleSlider()->isEnabled());
        EXPECT_TRUE(w->autoSelectBtn()->isEnabled());
        EXPECT_TRUE(w->SelectToolCanvas()->isEnabled());
        EXPECT_TRUE(w->foregroundBevelButton()->isEnabled()) << "a current selection: chips on";
        EXPECT_EQ(w->ProgressText()->text(), "");
        EXPECT_EQ(w->ProgressBar1()->value(), 0);
    }

    void expectNoCredential(const Recorder& rec) const {
        const QString password = platform::uploadPassword();
        ASSERT_FALSE(password.isEmpty());
        for (const auto& a : rec.alerts)
            EXPECT_FALSE(a.explanation.contains(password) || a.message.contains(password));
        for (const QString& line : gLogged)
            EXPECT_FALSE(line.contains(password)) << line.toStdString();
        EXPECT_FALSE(peer->logText().contains(password.toUtf8()));
    }

    static inline PeerServer* peer = nullptr;
    static inline QTemporaryDir* prefs = nullptr;
    MainWindow* w = nullptr;
    QtMessageHandler previous = nullptr;
};

} // namespace enginetest
