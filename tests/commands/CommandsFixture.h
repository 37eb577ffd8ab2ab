#pragma once

#include "app/GlobalModule.h"
#include "canvas/SelectionRectangle.h"
#include "dialogs/BrightContrastWindow.h"
#include "dialogs/RotateWindow.h"
#include "dialogs/ScaleWindow.h"
#include "image/UndoManager.h"
#include "mainwindow/MainWindow.h"
#include "platform/Desktop.h"
#include "platform/MenuItem.h"
#include "platform/Slider.h"
#include "tests/support/Recorder.h"
#include "tests/support/Selections.h"
#include "tests/support/WorkerJobs.h"

#include <QApplication>
#include <QClipboard>
#include <QMimeData>
#include <QPainter>
#include <QSemaphore>
#include <QToolButton>
#include <gtest/gtest.h>

namespace commandstest {

// The main window with a 400 x 300 picture open (a black block on white at the top-left
// quarter), at 100 % and unturned, idle, with no selections, guides or undo record.
class Window : public ::testing::Test {
  protected:
    static void SetUpTestSuite() { platform::setExecutableFileForTesting(GS_EXECUTABLE); }

    void SetUp() override {
        w = MainWindow::instance();
        w->isWorking = false;
        w->closeImage();
        w->imageOffsetX = w->imageOffsetY = w->imageOffsetLastX = w->imageOffsetLastY = 0;
        GlobalModule::gPREF_doAutoAdjust = false;
        GlobalModule::gPREF_AutoResize = false;
        QGuiApplication::clipboard()->clear();
        recorder = std::make_unique<testsupport::Recorder>();
    }

    void TearDown() override {
        w->isWorking = false;
        recorder.reset();
    }

    static platform::PicturePtr blockPicture(int width = 400, int height = 300) {
        const platform::PicturePtr pic = platform::Picture::create(width, height);
        QPainter p(&pic->image());
        p.fillRect(0, 0, width / 2, height / 2, Qt::black);
        return pic;
    }

    void open(platform::PicturePtr pic = blockPicture()) { w->loadImage(std::move(pic)); }

    // Lets the whole-picture jobs that commands started end and their pictures come in, as the
    // event loop would before the user's next action.
    static void settle() {
        for (int i = 0; i < 50 && (MainWindow::pictureJobRunning() || platform::workerJobsRunning()); ++i)
            testsupport::finishWorkerJobs();
        testsupport::finishWorkerJobs();
    }

    std::shared_ptr<selectionRectangle> addRect(double x, double y, int width, int height,
                                                bool selected = false) {
        auto r = testsupport::makeSelection(x, y, width, height, {}, selected);
        w->selRects.push_back(r);
        return r;
    }

    platform::MenuItem* item(const char* name) const { return w->menuItem(QLatin1String(name)); }

    static QColor chipColour(QToolButton* chip) {
        const QImage icon = chip->icon().pixmap(chip->iconSize()).toImage();
        return icon.pixelColor(icon.width() / 2, icon.height() / 2);
    }

    MainWindow* w = nullptr;
    std::unique_ptr<testsupport::Recorder> recorder;
};

// The window above, whose worker jobs a test may hold at their start; every job is let go and
// every panel closed after the test.
class JobWindow : public Window {
  protected:
    void TearDown() override {
        platform::setWorkerGateForTesting({});
        m_gate.release(100);
        settle();
        for (QWidget* panel : std::initializer_list<QWidget*>{
                 RotateWindow::existing(), ScaleWindow::existing(), BrightContrastWindow::existing()})
            if (panel)
                panel->close();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        Window::TearDown();
    }

    // Jobs wait at the gate until released.
    void holdJobs() {
        platform::setWorkerGateForTesting([this] { m_gate.acquire(); });
    }

    QSemaphore m_gate;
};

} // namespace commandstest
