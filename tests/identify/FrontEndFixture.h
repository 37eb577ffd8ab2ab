/*
 * Gives the window tests one shared MainWindow brought back to a known state before each test, and
 * leaves it idle afterwards. SetUp resets the zoom and rotation sliders, the picture, the
 * selections, the offsets, Auto Select and two preferences, then shows the window. TearDown waits
 * for any match still running, then deletes the identify window if one exists and drops the
 * recorder. Tests then build their case through openPicture, zoomTo and add.
 */
#pragma once

#include "app/GlobalModule.h"
#include "canvas/SelectionRectangle.h"
#include "identify/MatchThread.h"
#include "identify/OCRModule.h"
#include "identify/idWindow.h"
#include "image/UndoManager.h"
#include "mainwindow/MainWindow.h"
#include "pixels/Picture.h"
#include "platform/Desktop.h"
#include "platform/Slider.h"
#include "tests/support/Patience.h"
#include "tests/support/Recorder.h"
#include "tests/support/RenderedWords.h"
#include "tests/support/Selections.h"

#include <QApplication>
#include <QCheckBox>
#include <QElapsedTimer>
#include <QTimer>
#include <gtest/gtest.h>

namespace testsupport {

// The main window with a white 600 x 300 picture open at offset 0, zoom 100 %, no
// selections, no run; alerts answered and recorded.
class FrontEnd : public ::testing::Test {
  protected:
    static void SetUpTestSuite() { platform::setExecutableFileForTesting(GS_EXECUTABLE); }

    void SetUp() override {
        rec = std::make_unique<Recorder>();
        w = MainWindow::instance();
        // Cleared before the sliders move, as zoomTo does, so their changes find no working
        // picture to remake; openPicture sets a new one afterwards.
        w->theCurrentImage = nullptr;
        w->scaleSlider()->setValue(100);
        w->RotateSlider()->setValue(180);
        openPicture(QImage());
        w->selRects.clear();
        w->theRect = nullptr;
        w->OCRrect = nullptr;
        w->theCurrentRect = -1;
        w->isWorking = false;
        w->imageOffsetX = w->imageOffsetY = w->imageOffsetLastX = w->imageOffsetLastY = 0;
        w->autoSelectBtn()->setEnabled(true);
        w->autoSelectBtn()->setChecked(false);
        GlobalModule::gPREF_doAutoGuess = false;
        GlobalModule::gKillThread = false;
        w->move(100, 80);
        w->show();
    }

    void TearDown() override {
        waitIdle();
        if (auto* d = idWindow::existing())
            delete d;
        rec.reset();
    }

    // A white picture, or the given one, as the working picture at offset 0.
    void openPicture(const QImage& image) {
        QImage shown = image;
        if (shown.isNull()) {
            shown = QImage(600, 300, QImage::Format_ARGB32);
            shown.fill(Qt::white);
        }
        // Every picture, given or made, is converted to ARGB32. The working picture is the
        // original's copy(), not the same object.
        auto pic = std::make_shared<platform::Picture>(shown.convertToFormat(QImage::Format_ARGB32));
        w->theOriginalImage = pic;
        w->theCurrentImage = pic->copy();
    }

    // Sets the zoom without making the working picture again.
    void zoomTo(int percent) {
        // Holds the working picture, clears it while the slider moves, then puts it back, so the
        // picture stays the one the test opened.
        const platform::PicturePtr shown = w->theCurrentImage;
        w->theCurrentImage = nullptr;
        w->scaleSlider()->setValue(percent);
        w->theCurrentImage = shown;
    }

    std::shared_ptr<selectionRectangle> add(double x, double y, int width, int height,
                                            const QString& character = {}, QColor ink = Qt::black,
                                            QColor paper = Qt::white) {
        // The selection gets its ink and paper colours as given, not measured, and goes at the end
        // of selRects.
        auto r = makeSelection(x, y, width, height, character);
        r->foregroundColor = ink;
        r->backgroundColor = paper;
        w->selRects.push_back(r);
        return r;
    }

    // Polls in 10 ms event-loop slices until no MatchThread is alive. Once ms runs out it returns
    // with no failure, even if the thread still runs.
    static void waitIdle(int ms = kEventBoundMs) {
        QElapsedTimer t;
        t.start();
        while (MatchThread::isAlive() && t.elapsed() < ms)
            QApplication::processEvents(QEventLoop::AllEvents, 10);
    }

    MainWindow* w = nullptr;
    std::unique_ptr<Recorder> rec;
};

} // namespace testsupport
