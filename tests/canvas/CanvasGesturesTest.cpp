/*
 * Drives the main window's canvas with real mouse, hover and context-menu events and checks what
 * each gesture leaves in the window's shared state: selections drawn by a band, moved and resized,
 * guides pulled from the rulers, warning-icon presses, panning, the eraser, colour picking and
 * hover cursors. Every test starts from the same reset window made by the Gestures fixture, and
 * the parameterised suites reuse its press, drag and release helpers with tables of zooms and
 * expected rectangles. Undo records are checked through the global undo manager, and work the
 * window hands to worker jobs is waited for with finishWorkerJobs before results are read.
 */
#include "canvas/CanvasGestures.h"
#include "app/GlobalModule.h"
#include "canvas/SelectionRectangle.h"
#include "canvas/SelectionSet.h"
#include "identify/MatchThread.h"
#include "image/UndoManager.h"
#include "mainwindow/MainWindow.h"
#include "pixels/PixelBuffers.h"
#include "platform/Canvas.h"
#include "platform/Desktop.h"
#include "platform/ResourceCursors.h"
#include "platform/Slider.h"
#include "platform/WorkerWait.h"
#include "resources/Resources.h"
#include "tests/paint/RuleName.h"
#include "tests/support/IdleBuffers.h"
#include "tests/support/Patience.h"
#include "tests/support/Recorder.h"
#include "tests/support/Selections.h"
#include "tests/support/WorkerJobs.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QEnterEvent>
#include <QSemaphore>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <gtest/gtest.h>

namespace gm = GlobalModule;

namespace {

// Fill colour of every opened picture; the eraser tests expect erased pixels to leave this colour.
const QColor kInk(10, 10, 10);
// Set as the window's background colour in SetUp, so erased squares are expected to turn this
// colour.
const QColor kPaper(255, 255, 255);

// The main window with a 400 x 300 black picture open at offset (0, 0), no selections, guides
// or undo record, the selection tool chosen and Auto Select off. Gestures go through the real
// canvas as mouse events.
class Gestures : public ::testing::Test {
  protected:
    // Runs once before the suite, so the platform layer has its executable file before any SetUp
    // reaches MainWindow::instance().
    static void SetUpTestSuite() { platform::setExecutableFileForTesting(GS_EXECUTABLE); }

    // The window is one shared instance, so every field a test may touch is set back here; without
    // that, selections, guides, offsets or modes left by one test would change the next.
    void SetUp() override {
        w = MainWindow::instance();
        w->theCurrentImage = nullptr; // the sliders go back without rendering
        w->scaleSlider()->setValue(100);
        testsupport::finishWorkerJobs();
        // 180 is the slider's unturned position: ErasingATurnedZoomedPictureSurvivesMakingItAgain
        // sets 180 + 30 and reads back lastRotate 30.
        w->RotateSlider()->setValue(180);
        testsupport::finishWorkerJobs();
        w->scaleSlider()->setEnabled(true);
        w->RotateSlider()->setEnabled(true);
        // Opened after the sliders are back, so the new pictures are not remade at an old zoom or
        // turn.
        open(400, 300, kInk);
        w->selRects.clear();
        w->guides.clear();
        w->theRect = nullptr;
        w->theCurrentRect = -1;
        w->isWorking = false;
        w->imageOffsetX = w->imageOffsetY = w->imageOffsetLastX = w->imageOffsetLastY = 0;
        w->drawMode = MainWindow::drawModeSelect;
        w->selectTool(MainWindow::toolButtonSelect);
        w->showGuides = true;
        w->snapGrid = false;
        w->eraserSize = 15;
        w->eraserStartX = w->eraserStartY = -1;
        w->imageBackgroundColor = kPaper;
        w->foregroundBevelButton()->setChecked(false);
        w->backgroundBevelButton()->setChecked(false);
        gm::gPREF_doAutoGuess = false;
        gm::gPREF_showChips = true;
        // Cleared last, so no record left by the resets above or an earlier test makes undoTitle
        // non-empty.
        gm::gUndoMgr->clearUndo();
    }

    // The working picture starts as a copy of the base; AStrokeIntoPixelsOfTheirOwnCopiesNothing
    // expects the two still to share pixels afterwards.
    void open(int width, int height, QColor colour) {
        auto base = platform::Picture::create(width, height);
        base->image().fill(colour);
        w->theOriginalImage = base;
        w->theCurrentImage = base->copy();
    }

    // Sets the zoom without making the working picture again.
    void zoomTo(int percent) {
        // The working picture is hidden while the slider changes and put back unchanged, so its
        // size stays that of the base and tests at 200 % can set their own.
        const platform::PicturePtr shown = w->theCurrentImage;
        w->theCurrentImage = nullptr;
        w->scaleSlider()->setValue(percent);
        testsupport::finishWorkerJobs();
        w->theCurrentImage = shown;
    }

    // Appended at the end, so the returned selection's index equals the number of selections
    // already added; tests set theCurrentRect by that index.
    std::shared_ptr<selectionRectangle> addRect(double x, double y, int width, int height,
                                                bool selected = false, const QString& character = {}) {
        auto r = testsupport::makeSelection(x, y, width, height, character, selected);
        w->selRects.push_back(r);
        return r;
    }

    platform::Canvas* canvas() const { return w->MainCanvas(); }
    // Always the left button; modifiers apply to the press only, since release sends none.
    void press(int x, int y, Qt::KeyboardModifiers m = {}) {
        QTest::mousePress(canvas(), Qt::LeftButton, m, QPoint(x, y));
    }
    void drag(int x, int y) { QTest::mouseMove(canvas(), QPoint(x, y)); }
    void release(int x, int y) { QTest::mouseRelease(canvas(), Qt::LeftButton, {}, QPoint(x, y)); }
    // A single move between press and release, so the canvas sees one drag step to the end point.
    void gesture(QPoint from, QPoint to, Qt::KeyboardModifiers m = {}) {
        press(from.x(), from.y(), m);
        drag(to.x(), to.y());
        release(to.x(), to.y());
    }
    // Sent straight to the canvas with no button held, so the window's hover handling runs with
    // the given modifiers and sets the cursor a press there would use.
    void hover(int x, int y, Qt::KeyboardModifiers m = {}) {
        QMouseEvent e(QEvent::MouseMove, QPointF(x, y), canvas()->mapToGlobal(QPointF(x, y)), Qt::NoButton,
                      Qt::NoButton, m);
        QApplication::sendEvent(canvas(), &e);
    }

    // Empty when nothing can be undone, so tests compare against QString() to mean "no record".
    QString undoTitle() const {
        return gm::gUndoMgr->undoAvailable ? gm::gUndoMgr->undoMenuTitle : QString();
    }

    // Whether every pixel of the area has the colour, and the pixels just outside it do not.
    static bool squareAt(const QImage& image, QRect area, QColor colour) {
        // Walks the area grown by one pixel on each side: the inner pixels must have the colour
        // and the ring around them must not, so a square too large or too small fails.
        for (int y = area.top() - 1; y <= area.bottom() + 1; ++y)
            for (int x = area.left() - 1; x <= area.right() + 1; ++x) {
                // Pixels of the ring that fall outside the picture are not checked, so a square at
                // the picture's edge can still match.
                if (!image.rect().contains(x, y))
                    continue;
                const bool inside = area.contains(x, y);
                // Compares rgb() only, so alpha does not count; a pixel fails when having the
                // colour disagrees with lying inside.
                if ((image.pixelColor(x, y).rgb() == colour.rgb()) != inside)
                    return false;
            }
        return true;
    }

    // Set in each SetUp from MainWindow::instance().
    MainWindow* w = nullptr;
    // Gives tests the alerts and beeps counted during the test; WarningSpot and the first-stroke
    // test read them.
    testsupport::Recorder recorder;
};

// ---- band to selection ----

struct BandCase {
    // Name shown for the case by painttest::ruleName.
    const char* rule;
    int zoom;
    // Canvas points of the press and the release.
    QPoint from, to;
    // Expected selection in picture units: canvas points divided by the zoom.
    double x, y;
    int width, height;
};

// Runs the band test once for each kBands row.
class BandToSelection : public Gestures, public ::testing::WithParamInterface<BandCase> {};

TEST_P(BandToSelection, MakesOneSelectedCurrentSelectionOfTheBandsSizeOnScreen) {
    const BandCase& c = GetParam();
    // For "at200": press (100, 80) and release (141, 111) give (50, 40); the 41 x 31 canvas band
    // halves to 20.5 x 15.5 and becomes 20 x 15, so sizes are cut to whole units.
    zoomTo(c.zoom);
    press(c.from.x(), c.from.y());
    drag(c.to.x(), c.to.y());
    // Checked before the release: while the button is held the band lives in theRect, and the
    // release turns it into a selection and clears it.
    ASSERT_TRUE(w->theRect) << "the band is drawn while the button is held";
    release(c.to.x(), c.to.y());
    ASSERT_EQ(w->selRects.size(), 1u);
    const selectionRectangle& r = *w->selRects[0];
    EXPECT_DOUBLE_EQ(r.selRectX, c.x);
    EXPECT_DOUBLE_EQ(r.selRectY, c.y);
    EXPECT_EQ(r.selRectWidth, c.width);
    EXPECT_EQ(r.selRectHeight, c.height);
    // A band-made selection is expected to get margins of 6 on the left and bottom, whatever the
    // zoom.
    EXPECT_EQ(r.leftMargin, 6);
    EXPECT_EQ(r.bottomMargin, 6);
    EXPECT_TRUE(r.selected);
    EXPECT_EQ(w->theCurrentRect, 0);
    EXPECT_FALSE(w->theRect);
    // A selected current selection is expected to enable the foreground colour button.
    EXPECT_TRUE(w->foregroundBevelButton()->isEnabled());
}

// "dragged up and left" gives the same rectangle as "at100": the band is ordered by its corners,
// not by drag direction. At 50 % the same drag doubles to 80 x 60 at (200, 160).
const BandCase kBands[] = {
    {"at100", 100, {100, 80}, {140, 110}, 100, 80, 40, 30},
    {"dragged up and left", 100, {140, 110}, {100, 80}, 100, 80, 40, 30},
    {"at200", 200, {100, 80}, {141, 111}, 50, 40, 20, 15},
    {"at50", 50, {100, 80}, {140, 110}, 200, 160, 80, 60},
};
INSTANTIATE_TEST_SUITE_P(Zooms, BandToSelection, ::testing::ValuesIn(kBands), painttest::ruleName<BandCase>);

// Press (50, 60) then drag to (30, 80) gives 20 x 20 from x 30. The next drag ends on the anchor's
// column x 50, where width 0 would follow; the band keeps width 20 and only its height grows to
// 30.
TEST_F(Gestures, BandKeepsThePreviousWidthOnTheAnchorsColumn) {
    press(50, 60);
    drag(30, 80);
    EXPECT_EQ(QRectF(w->theRect->selRectX, w->theRect->selRectY, w->theRect->selRectWidth,
                     w->theRect->selRectHeight),
              QRectF(30, 60, 20, 20));
    drag(50, 90);
    EXPECT_EQ(QRectF(w->theRect->selRectX, w->theRect->selRectY, w->theRect->selRectWidth,
                     w->theRect->selRectHeight),
              QRectF(30, 60, 20, 30));
}

TEST_F(Gestures, BandTooSmallForOneUnitMakesNothingAndKeepsTheUndoRecord) {
    // At 200 % a drag one canvas pixel wide is half a unit, which rounds to width 0.
    zoomTo(200);
    // A record set before the gesture: a band that makes nothing must not replace it. "scaleImage"
    // shows as "Image Resize".
    gm::gUndoMgr->setUndo(QStringLiteral("scaleImage"), 100);
    gesture({100, 100}, {101, 120});
    EXPECT_TRUE(w->selRects.empty());
    EXPECT_FALSE(w->theRect);
    EXPECT_EQ(undoTitle(), QStringLiteral("Image Resize"));
}

// Only the first selection overlaps the band from (90, 90) to (110, 130); it is selected and the
// band adds no selection of its own.
TEST_F(Gestures, BandCrossingSelectionsSelectsThemAndMakesNone) {
    addRect(100, 100, 20, 20);
    addRect(200, 100, 20, 20);
    gesture({90, 90}, {110, 130});
    ASSERT_EQ(w->selRects.size(), 2u);
    EXPECT_TRUE(w->selRects[0]->selected);
    EXPECT_FALSE(w->selRects[1]->selected);
}

TEST_F(Gestures, DrawingStopsAtOneHundredAndOneSelections) {
    // Tiny 1 x 1 selections at x 300 and up, far from the bands below, so only their count
    // matters.
    for (int i = 0; i < 100; ++i)
        addRect(300 + i * 0.01, 250, 1, 1);
    gesture({20, 20}, {40, 40});
    EXPECT_EQ(w->selRects.size(), 101u) << "with 100 a band makes the 101st";
    gesture({60, 20}, {80, 40});
    EXPECT_EQ(w->selRects.size(), 101u) << "with 101 a band makes nothing";
    EXPECT_FALSE(w->theRect);
}

// The selection starts selected and current, so any press that got through would deselect it or
// start a band.
TEST_F(Gestures, RefusedPressesChangeNothing) {
    addRect(100, 100, 20, 20, true);
    w->theCurrentRect = 0;
    // Presses on free canvas: a press that is let through would deselect the selection and start a
    // band.
    const auto refused = [&](const char* why) {
        press(150, 150);
        drag(180, 180);
        release(180, 180);
        EXPECT_EQ(w->selRects.size(), 1u) << why;
        EXPECT_TRUE(w->selRects[0]->selected) << why;
        EXPECT_FALSE(w->theRect) << why;
    };
    // Qt maps the Control key on macOS to MetaModifier; such a press is the contextual click and
    // must not deselect.
    press(150, 150, Qt::MetaModifier);
    drag(180, 180);
    release(180, 180);
    EXPECT_TRUE(w->selRects[0]->selected) << "the Control key is the contextual click";
    w->isWorking = true;
    refused("busy");
    w->isWorking = false;
    // With no working picture a press is refused as when busy.
    w->theCurrentImage = nullptr;
    refused("no picture");
}

// A band handed to an OCR run stays the run's; a band the user starts while it reads is the
// user's, and the run's end leaves it alone.
TEST_F(Gestures, AnOcrRunNeverTakesAwayABandBegunWhileItWorks) {
    // With Auto Select on, a finished band is handed to an OCR run on MatchThread.
    gm::gPREF_doAutoGuess = true;
    gesture({100, 100}, {160, 140});
    ASSERT_TRUE(MatchThread::isAlive());
    // The band the run now holds; a new press must make a different one.
    const auto first = w->theRect;
    press(200, 150);
    drag(240, 180);
    const auto mine = w->theRect;
    ASSERT_TRUE(mine);
    EXPECT_NE(mine, first);
    // Waits at most kEventBoundMs for the run to end; its end must not clear the band drawn
    // meanwhile.
    ASSERT_TRUE(QTest::qWaitFor([] { return !MatchThread::isAlive(); }, testsupport::kEventBoundMs));
    EXPECT_EQ(w->theRect, mine) << "the run dropped only its own band";
    drag(250, 190);
    // The band still follows drags after the run: 200 to 250 is width 50.
    EXPECT_EQ(w->theRect->selRectWidth, 50);
    // Turned off before the release, so this band becomes a selection and is not handed to another
    // run.
    gm::gPREF_doAutoGuess = false;
    release(250, 190);
    ASSERT_FALSE(w->selRects.empty());
    EXPECT_DOUBLE_EQ(w->selRects.back()->selRectX, 200) << "the band became the selection it shows";
}

// ---- move ----

TEST_F(Gestures, MovingOneSelectionAt200FollowsThePointerAndUndoes) {
    // At 200 % the selection at (100, 50) covers canvas 200 to 240; the press at (210, 110) is
    // inside it, and the 20-pixel drag is 10 units, so x goes from 100 to 120.
    zoomTo(200);
    addRect(100, 50, 20, 20);
    addRect(10, 10, 20, 20, true);
    w->theCurrentRect = 1;
    gesture({210, 110}, {230, 110});
    EXPECT_DOUBLE_EQ(w->selRects[0]->selRectX, 120);
    EXPECT_TRUE(w->selRects[0]->selected);
    EXPECT_FALSE(w->selRects[1]->selected) << "the press selected only the pressed one";
    EXPECT_EQ(w->theCurrentRect, 0);
    EXPECT_EQ(undoTitle(), QStringLiteral("Move Selection"));
    // Undo may hand work to a worker, so its jobs are finished before the position is read.
    gm::gUndoMgr->doUndo();
    testsupport::finishWorkerJobs();
    EXPECT_DOUBLE_EQ(w->selRects[0]->selRectX, 100);
}

// The press is on the first of two selected selections, so both move and the unselected middle one
// stays.
TEST_F(Gestures, MovingSelectedSelectionsRecordsEveryPositionAndMovesOnlyTheSelected) {
    addRect(100, 100, 20, 20, true);
    addRect(150, 100, 20, 20);
    addRect(200, 100, 20, 20, true);
    w->theCurrentRect = 0;
    press(110, 110);
    // The record is taken at the press, before any move, so it holds the starting positions.
    const auto* record = std::get_if<UndoManager::SelectionPositions>(&gm::gUndoMgr->state());
    ASSERT_TRUE(record);
    // A leading 2, then each selection's x and y in order, the unselected one included.
    EXPECT_EQ(record->numbers, (std::vector<int>{2, 100, 100, 150, 100, 200, 100}));
    // The drag is (+10, +20): selections 0 and 2 go to x 110 and 210, y 120.
    drag(120, 130);
    release(120, 130);
    EXPECT_DOUBLE_EQ(w->selRects[0]->selRectX, 110);
    EXPECT_DOUBLE_EQ(w->selRects[1]->selRectX, 150);
    EXPECT_DOUBLE_EQ(w->selRects[2]->selRectX, 210);
    EXPECT_DOUBLE_EQ(w->selRects[2]->selRectY, 120);
    EXPECT_EQ(undoTitle(), QStringLiteral("Move Selections"));
}

// Checks that undo with a record naming more selections than are left moves the survivor back and
// leaves the removed one where it was.
TEST_F(Gestures, UndoingAMoveLeavesOthersAloneWhenAMovedSelectionIsGone) {
    auto a = addRect(100, 100, 20, 20, true);
    auto b = addRect(200, 100, 20, 20, true);
    w->theCurrentRect = 0;
    gesture({110, 110}, {120, 110});
    // Copied before the erase so it can be set again as the undo record under the same name.
    const UndoManager::State record = gm::gUndoMgr->state();
    // The moved selection a is at 110 and b at 210 at this point.
    w->selRects.erase(w->selRects.begin()); // the first is deleted meanwhile
    w->theCurrentRect = 0;
    // "moveMultipleRects" is the record's name; it shows as "Move Selections" in
    // MovingSelectedSelectionsRecordsEveryPositionAndMovesOnlyTheSelected.
    gm::gUndoMgr->setUndo(QStringLiteral("moveMultipleRects"), record);
    gm::gUndoMgr->doUndo();
    testsupport::finishWorkerJobs();
    ASSERT_EQ(w->selRects.size(), 1u);
    EXPECT_DOUBLE_EQ(b->selRectX, 200) << "the survivor goes back to its own place";
    EXPECT_DOUBLE_EQ(a->selRectX, 110) << "the deleted one is not brought back";
}

// A Shift-press on a selected selection deselects it; the other selected one still moves by the
// whole drag (+5, +10), to (205, 110), with no jump from the press.
TEST_F(Gestures, ShiftPressOnASelectedOneDeselectsItAndTheRestMoveWithoutAJump) {
    addRect(100, 100, 20, 20, true);
    addRect(200, 100, 20, 20, true);
    w->theCurrentRect = 1;
    gesture({110, 110}, {115, 120}, Qt::ShiftModifier);
    EXPECT_FALSE(w->selRects[0]->selected);
    EXPECT_DOUBLE_EQ(w->selRects[0]->selRectX, 100);
    EXPECT_DOUBLE_EQ(w->selRects[1]->selRectX, 205);
    EXPECT_DOUBLE_EQ(w->selRects[1]->selRectY, 110);
}

// A Shift-press on an unselected selection adds it to the selection and makes it current;
// undoTitle stays empty, so no record is made.
TEST_F(Gestures, ShiftPressAddsASelectionWithoutAnUndoRecord) {
    addRect(100, 100, 20, 20, true);
    addRect(200, 100, 20, 20);
    w->theCurrentRect = 0;
    press(210, 110, Qt::ShiftModifier);
    release(210, 110);
    EXPECT_TRUE(w->selRects[0]->selected);
    EXPECT_TRUE(w->selRects[1]->selected);
    EXPECT_EQ(w->theCurrentRect, 1);
    EXPECT_EQ(undoTitle(), QString());
}

// ---- corner resize ----

struct ResizeCase {
    const char* rule;
    int zoom;
    // Canvas point of the corner handle pressed and of the drag's end.
    QPoint handle, pointer;
    // Expected rectangle in picture units after the drag, before the release.
    QRectF result;
};

class CornerResize : public Gestures, public ::testing::WithParamInterface<ResizeCase> {};

// The opposite corner of the pressed handle stays put; a drag past it flips which corners the
// rectangle spans.
TEST_P(CornerResize, ResizesAgainstTheOppositeCorner) {
    const ResizeCase& c = GetParam();
    zoomTo(c.zoom);
    // At 200 % this spans canvas 200 to 280 across and 200 to 240 down.
    addRect(100, 100, 40, 20, true);
    w->theCurrentRect = 0;
    press(c.handle.x(), c.handle.y());
    drag(c.pointer.x(), c.pointer.y());
    const selectionRectangle& r = *w->selRects[0];
    // Read while the button is held: the resize shows during the drag.
    EXPECT_EQ(QRectF(r.selRectX, r.selRectY, r.selRectWidth, r.selRectHeight), c.result);
    release(c.pointer.x(), c.pointer.y());
}

// The selection lies at (100, 100), 40 x 20: at 200 % its corners are at canvas 200/280 and 200/240.
const ResizeCase kResizes[] = {
    {"bottom right grows", 200, {280, 240}, {300, 260}, {100, 100, 50, 30}},
    {"bottom right flips past the anchor", 200, {280, 240}, {150, 150}, {75, 75, 25, 25}},
    {"top left grows", 200, {200, 200}, {180, 190}, {90, 95, 50, 25}},
    {"top left flips past the anchor", 200, {200, 200}, {300, 260}, {140, 120, 10, 10}},
    {"top right", 200, {280, 200}, {290, 180}, {100, 90, 45, 30}},
    {"bottom left flips", 200, {200, 239}, {300, 190}, {140, 95, 10, 5}},
    {"at 50 percent", 50, {70, 60}, {90, 80}, {100, 100, 80, 60}},
};
// "top left flips": the pointer (300, 260) is (150, 130) in units, past the anchor (140, 120),
// giving 10 x 10 from the anchor. "bottom left flips" presses at y 239, one pixel inside the
// corner, and (300, 190) is (150, 95) against anchor (140, 100), giving (140, 95) 10 x 5.
INSTANTIATE_TEST_SUITE_P(Corners, CornerResize, ::testing::ValuesIn(kResizes),
                         painttest::ruleName<ResizeCase>);

// A resize to width 0 removes the resized selection; the other selected one stays.
TEST_F(Gestures, CollapsingASelectionRemovesOnlyThatOne) {
    zoomTo(200);
    addRect(100, 100, 40, 20, true);
    addRect(200, 100, 40, 20, true);
    w->theCurrentRect = 0;
    // The bottom-right handle dragged to half a unit right of the anchor: width 0.
    gesture({280, 240}, {201, 260});
    ASSERT_EQ(w->selRects.size(), 1u);
    EXPECT_DOUBLE_EQ(w->selRects[0]->selRectX, 200);
    EXPECT_TRUE(w->selRects[0]->selected) << "the other selected one stays, still selected";
    // Removal by collapse is recorded as "Delete Selection", and its undo brings the removed one
    // back.
    EXPECT_EQ(undoTitle(), QStringLiteral("Delete Selection"));
    gm::gUndoMgr->doUndo();
    testsupport::finishWorkerJobs();
    EXPECT_EQ(w->selRects.size(), 2u);
}

// ---- guides ----

TEST_F(Gestures, GuidesAreDraggedOutOfTheRulersAndBackIntoThem) {
    // (5, 5) lies in both ruler bands; the press makes one guide at once, vertical at x 5.
    press(5, 5);
    ASSERT_EQ(w->guides.size(), 1u);
    EXPECT_TRUE(w->guides[0]->vertical) << "the left band wins in the corner";
    EXPECT_EQ(w->guides[0]->x, 5);
    EXPECT_EQ(w->guides[0]->strokeColor, QColor(0, 200, 200));
    drag(120, 50);
    release(120, 50);
    // At the release a vertical guide keeps only the pointer's x; y stays 0.
    EXPECT_EQ(w->guides[0]->x, 120);
    EXPECT_EQ(w->guides[0]->y, 0);

    // A press in the top band away from the left one makes a horizontal guide, dragged down to y
    // 90.
    gesture({50, 4}, {60, 90});
    ASSERT_EQ(w->guides.size(), 2u);
    EXPECT_TRUE(w->guides[1]->isHorizontal());
    EXPECT_EQ(w->guides[1]->y, 90);

    press(120, 200); // exactly on the vertical guide
    // x -1 is past the canvas's left edge, so the guide is removed there; the later drag to 40
    // finds no guide to move.
    drag(-1, 200);
    drag(40, 200);
    release(40, 200);
    ASSERT_EQ(w->guides.size(), 1u) << "dragged off the left edge it is gone; later drags do nothing";
    EXPECT_TRUE(w->guides[0]->isHorizontal());
    EXPECT_EQ(w->guides[0]->y, 90);
}

// Column 0 is still on the canvas, so the guide ends there vertical at x 0 and is not removed;
// removal needs -1 or less.
TEST_F(Gestures, GuideDraggedToColumnZeroStaysVertical) {
    gesture({5, 100}, {0, 100});
    ASSERT_EQ(w->guides.size(), 1u);
    EXPECT_TRUE(w->guides[0]->vertical);
    EXPECT_EQ(w->guides[0]->x, 0);
}

// Control maps to Command on macOS; with it, a press in the top band removes every horizontal
// guide and keeps the vertical ones.
TEST_F(Gestures, CommandInATopBandRemovesTheHorizontalGuidesOnly) {
    w->guides.push_back(Guideline::verticalAt(30));
    w->guides.push_back(Guideline::horizontalAt(40));
    w->guides.push_back(Guideline::horizontalAt(70));
    gesture({50, 5}, {80, 80}, Qt::ControlModifier);
    ASSERT_EQ(w->guides.size(), 1u);
    EXPECT_TRUE(w->guides[0]->vertical);
    EXPECT_EQ(w->guides[0]->x, 30);
}

// With guides hidden the ruler bands and a hidden guide's column take presses but do nothing.
TEST_F(Gestures, HiddenGuidesAreNeitherMadeNorMoved) {
    w->showGuides = false;
    w->guides.push_back(Guideline::verticalAt(100));
    gesture({5, 50}, {60, 60});
    gesture({100, 50}, {160, 60});
    ASSERT_EQ(w->guides.size(), 1u);
    EXPECT_EQ(w->guides[0]->x, 100);
    EXPECT_TRUE(w->selRects.empty()) << "a press in a band or on a hidden guide draws no band";
    // x 101 is beside the guide at 100, so this press is on free canvas.
    gesture({101, 50}, {160, 90});
    EXPECT_EQ(w->selRects.size(), 1u) << "one pixel beside it starts a band";
}

// ---- warning spot ----

TEST_F(Gestures, WarningSpotAnswersOnlyWhereTheIconIsDrawn) {
    // A selection smaller than the icon, so the icon reaches outside it.
    auto r = addRect(100, 100, 4, 4, true, QStringLiteral("a"));
    // Equal colours with colorProblem set make the selection show the warning icon.
    r->foregroundColor = r->backgroundColor = QColor(128, 128, 128);
    r->colorProblem = true;
    w->theCurrentRect = 0;
    // (102, 95) is above the 4 x 4 selection but on the icon reaching beyond it; the press shows
    // one alert, and the rest of the gesture does nothing.
    gesture({102, 95}, {150, 150});
    EXPECT_EQ(recorder.alerts.size(), 1u);
    EXPECT_DOUBLE_EQ(r->selRectX, 100) << "the drag after the alert does nothing";
    EXPECT_TRUE(w->selRects.size() == 1);

    // The press at the same spot hits no icon now, so no second alert.
    gm::gPREF_showChips = false; // no icon drawn: the spot is free canvas
    gesture({102, 95}, {102, 95});
    EXPECT_EQ(recorder.alerts.size(), 1u);
}

// The icon sits over the middle of any selection larger than itself: there its spot, not the
// inside, decides the press and the hover; elsewhere inside, the selection still moves.
struct WarningSpotCase {
    // Printed as the case's name by PrintTo, which GoogleTest uses for parameter values.
    const char* rule;
    int zoom;
    // Position and size in picture units; the test scales it by the zoom.
    QRect selection; // unscaled
    // GoogleTest finds this PrintTo by argument-dependent lookup when printing a case.
    friend void PrintTo(const WarningSpotCase& c, std::ostream* os) { *os << c.rule; }
};

class WarningSpot : public Gestures, public ::testing::WithParamInterface<WarningSpotCase> {};

// The icon is placed by warningIconRect from the selection, the zoom as a scale and the question
// icon's size; its centre must also lie inside the selection, so the spot decides over the inside.
TEST_P(WarningSpot, TheIconsSpotAnswersBeforeTheInsideOfTheSelection) {
    const WarningSpotCase& c = GetParam();
    zoomTo(c.zoom);
    const QRect sel = c.selection;
    auto r = addRect(sel.x(), sel.y(), sel.width(), sel.height(), true, QStringLiteral("Hamburg"));
    r->foregroundColor = r->backgroundColor = QColor(128, 128, 128);
    r->colorProblem = true;
    w->theCurrentRect = 0;
    const QRect icon =
        SelectionSet::warningIconRect(*r, c.zoom / 100.0, Resources::question_icon()->image().size());
    ASSERT_FALSE(icon.isEmpty());
    const QPoint spot = icon.center();
    // Checked first so the case tests the overlap: a spot outside the selection would pass for
    // another reason.
    ASSERT_NE(w->inWhichRect(spot.x(), spot.y()), -1) << "the spot lies inside the selection";

    // Over the icon the hover shows the arrow; the move cursor would mean the inside answered.
    hover(spot.x(), spot.y());
    EXPECT_EQ(canvas()->cursor().shape(), Qt::ArrowCursor) << "not the move cursor";
    gesture(spot, spot + QPoint(30, 20));
    ASSERT_EQ(recorder.alerts.size(), 1u);
    EXPECT_EQ(recorder.alerts[0].message, QStringLiteral("Color Processing Problem"));
    EXPECT_EQ(QPointF(r->selRectX, r->selRectY), QPointF(sel.topLeft())) << "no move started";

    // Inside, away from the icon, the selection moves as ever.
    const int s = c.zoom / 100;
    const QPoint inside((sel.x() + 3) * s, (sel.y() + 3) * s);
    hover(inside.x(), inside.y());
    EXPECT_EQ(canvas()->cursor().shape(), Qt::SizeAllCursor);
    gesture(inside, inside + QPoint(10, 0));
    EXPECT_EQ(recorder.alerts.size(), 1u);
    // The move is checked only as a change, not as an exact distance.
    EXPECT_NE(r->selRectX, sel.x());

    // Without a colour problem the middle is only inside.
    r->colorProblem = false;
    // Put back so the next hover finds the selection where the icon spot was worked out.
    r->selRectX = sel.x();
    hover(spot.x(), spot.y());
    EXPECT_EQ(canvas()->cursor().shape(), Qt::SizeAllCursor);
}

const WarningSpotCase kWarningSpots[] = {
    {"word at100", 100, {60, 60, 160, 60}},
    {"word at200", 200, {40, 40, 90, 50}},
    {"just larger than the icon", 100, {100, 100, 40, 40}},
};
INSTANTIATE_TEST_SUITE_P(Sizes, WarningSpot, ::testing::ValuesIn(kWarningSpots),
                         painttest::ruleName<WarningSpotCase>);

// ---- other buttons ----

// Only the left button drives a gesture: the middle one starts nothing (the eraser paints no
// square), and a contextual click in the middle of a drag opens no menu and loses no release.
TEST_F(Gestures, OnlyTheLeftButtonDrivesAGesture) {
    // Builds events with an explicit button and held buttons, which the helpers cannot send: a
    // middle press, or a right press while the left is held.
    const auto send = [this](QEvent::Type type, Qt::MouseButton button, Qt::MouseButtons held, QPoint at) {
        QMouseEvent e(type, QPointF(at), canvas()->mapToGlobal(QPointF(at)), button, held, {});
        QApplication::sendEvent(canvas(), &e);
    };
    w->drawMode = MainWindow::drawModeEraser;
    // Copied before the middle-button stroke so any erase would show as a difference.
    const QImage before = w->theCurrentImage->image().copy();
    send(QEvent::MouseButtonPress, Qt::MiddleButton, Qt::MiddleButton, {100, 100});
    send(QEvent::MouseMove, Qt::NoButton, Qt::MiddleButton, {120, 100});
    send(QEvent::MouseButtonRelease, Qt::MiddleButton, Qt::NoButton, {120, 100});
    // The canvas must not think a gesture is held after a middle press, or the next left press
    // would be read as its continuation.
    EXPECT_FALSE(canvas()->gestureHeld());
    EXPECT_EQ(w->theCurrentImage->image(), before) << "the middle button erases nothing";

    w->drawMode = MainWindow::drawModeSelect;
    send(QEvent::MouseButtonPress, Qt::MiddleButton, Qt::MiddleButton, {50, 50});
    EXPECT_FALSE(w->theRect) << "no band from the middle button";
    send(QEvent::MouseButtonRelease, Qt::MiddleButton, Qt::NoButton, {50, 50});

    // A right click while the band is drawn: no menu, and the left release still makes the
    // selection.
    bool menuShown = false;
    press(50, 50);
    drag(120, 100);
    ASSERT_TRUE(w->theRect);
    // Runs on the next event loop pass: if a popup menu opened, it is noted and closed so the test
    // cannot block on it.
    QTimer::singleShot(0, [&menuShown] {
        if (QWidget* popup = QApplication::activePopupWidget()) {
            menuShown = true;
            popup->close();
        }
    });
    // The left button stays in the held set throughout: this right click comes in the middle of
    // the band's drag.
    send(QEvent::MouseButtonPress, Qt::RightButton, Qt::LeftButton | Qt::RightButton, {120, 100});
    QContextMenuEvent menu(QContextMenuEvent::Mouse, QPoint(120, 100),
                           canvas()->mapToGlobal(QPoint(120, 100)));
    QApplication::sendEvent(canvas(), &menu);
    send(QEvent::MouseButtonRelease, Qt::RightButton, Qt::LeftButton, {120, 100});
    // Lets the single-shot timer run after the events above.
    QCoreApplication::processEvents();
    EXPECT_FALSE(menuShown);
    release(120, 100);
    EXPECT_FALSE(w->theRect) << "the band is gone with the release";
    ASSERT_EQ(w->selRects.size(), 1u);
    // The band from x 50 to 120 becomes a 70-wide selection at the left release.
    EXPECT_EQ(w->selRects[0]->selRectWidth, 70);
    EXPECT_FALSE(canvas()->gestureHeld());
}

// ---- pan ----

struct PanCase {
    const char* rule;
    int zoom;
    // Turns on snapGrid for the case.
    bool snap;
    // Expected picture offset after the drag, in canvas pixels.
    QPoint offset;
};

class Pan : public Gestures, public ::testing::WithParamInterface<PanCase> {};

// The drag (100, 100) to (110, 95) adds (+10, -5) to the offset (20, 30), giving (30, 25) at
// either zoom; with snap on, each becomes 32.
TEST_P(Pan, MovesThePictureAndEverySelectionByTheSameDelta) {
    const PanCase& c = GetParam();
    zoomTo(c.zoom);
    w->snapGrid = c.snap;
    w->drawMode = MainWindow::drawModeHand;
    w->imageOffsetX = w->imageOffsetLastX = 20;
    w->imageOffsetY = w->imageOffsetLastY = 30;
    // A half-unit x checks that selections move by exactly the offset's change, fractions kept.
    auto a = addRect(50.5, 60, 10, 10);
    auto b = addRect(80, 90, 10, 10, true);
    gesture({100, 100}, {110, 95});
    EXPECT_EQ(QPoint(w->imageOffsetX, w->imageOffsetY), c.offset);
    const QPointF delta = c.offset - QPoint(20, 30);
    EXPECT_EQ(QPointF(a->selRectX, a->selRectY), QPointF(50.5, 60) + delta);
    EXPECT_EQ(QPointF(b->selRectX, b->selRectY), QPointF(80, 90) + delta);
    // The last offset is set equal to the new one at the release.
    EXPECT_EQ(QPoint(w->imageOffsetLastX, w->imageOffsetLastY), c.offset);
    EXPECT_EQ(undoTitle(), QStringLiteral("Move Picture"));
    gm::gUndoMgr->doUndo();
    testsupport::finishWorkerJobs();
    EXPECT_EQ(QPoint(w->imageOffsetX, w->imageOffsetY), QPoint(20, 30));
    // Undo puts back the offset and every selection's place together.
    EXPECT_EQ(QPointF(a->selRectX, a->selRectY), QPointF(50.5, 60)) << "the selections go back with it";
}

const PanCase kPans[] = {
    {"at100", 100, false, {30, 25}},
    {"at100 snapped", 100, true, {32, 32}},
    {"at200", 200, false, {30, 25}},
    {"at200 snapped", 200, true, {32, 32}},
};
INSTANTIATE_TEST_SUITE_P(Offsets, Pan, ::testing::ValuesIn(kPans), painttest::ruleName<PanCase>);

TEST_F(Gestures, SnapAt50GoesToTheNearestGridLine) {
    EXPECT_DOUBLE_EQ(CanvasGestures::snapped(40, 0.5), 64);
    EXPECT_DOUBLE_EQ(CanvasGestures::snapped(30, 0.5), 0);
    EXPECT_DOUBLE_EQ(CanvasGestures::snapped(17, 1.0), 32);
}

// A hand press and release with no move must not add a "Move Picture" record over the earlier one.
TEST_F(Gestures, HandClickThatMovesNothingKeepsTheEarlierUndoRecord) {
    w->drawMode = MainWindow::drawModeHand;
    gm::gUndoMgr->setUndo(QStringLiteral("scaleImage"), 100);
    gesture({100, 100}, {100, 100});
    EXPECT_EQ(undoTitle(), QStringLiteral("Image Resize"));
    EXPECT_EQ(canvas()->cursor().shape(), Qt::OpenHandCursor);
}

// ---- eraser ----

TEST_F(Gestures, EraserSquareAt100GoesIntoBothPictures) {
    // The press at (100, 100) minus the offset (20, 30) is picture point (80, 70); a 10-pixel
    // square centred there spans (75, 65) to (84, 74).
    w->drawMode = MainWindow::drawModeEraser;
    w->eraserSize = 10;
    w->imageOffsetX = 20;
    w->imageOffsetY = 30;
    press(100, 100);
    drag(100, 100);
    release(100, 100);
    EXPECT_TRUE(squareAt(w->theCurrentImage->image(), QRect(75, 65, 10, 10), kPaper));
    EXPECT_TRUE(squareAt(w->theOriginalImage->image(), QRect(75, 65, 10, 10), kPaper));
}

TEST_F(Gestures, EraserSquareAt200IsHalfAsLargeInTheBasePicture) {
    // The 400 x 300 base is opened again and an 800 x 600 working picture set by hand, as a 200 %
    // picture without remaking it.
    zoomTo(200);
    open(400, 300, kInk);
    w->theCurrentImage = platform::Picture::create(800, 600);
    w->theCurrentImage->image().fill(kInk);
    w->drawMode = MainWindow::drawModeEraser;
    w->eraserSize = 16;
    w->imageOffsetX = 20;
    w->imageOffsetY = 30;
    // The offset counts in base units, doubled to (40, 60) at 200 %: the press is working point
    // (60, 40), the 16-pixel square starts at (52, 32), and in the base the point halves to (30,
    // 20) with an 8-pixel square from (26, 16).
    press(100, 100);
    drag(100, 100);
    EXPECT_TRUE(squareAt(w->theCurrentImage->image(), QRect(52, 32, 16, 16), kPaper));
    EXPECT_TRUE(squareAt(w->theOriginalImage->image(), QRect(26, 16, 8, 8), kPaper));
}

// A plain click erases but does not set the line start, which stays (-1, -1).
TEST_F(Gestures, ShiftPressesDrawALineFromTheLastShiftPress) {
    w->drawMode = MainWindow::drawModeEraser;
    w->eraserSize = 10;
    press(50, 50);
    release(50, 50);
    EXPECT_EQ(QPoint(w->eraserStartX, w->eraserStartY), QPoint(-1, -1));
    EXPECT_TRUE(squareAt(w->theOriginalImage->image(), QRect(45, 45, 10, 10), kPaper)) << "a click erases";
    press(50, 50, Qt::ShiftModifier);
    release(50, 50);
    // A Shift-press keeps the top-left of its square, (45, 45), as the start of the next line.
    EXPECT_EQ(QPoint(w->eraserStartX, w->eraserStartY), QPoint(45, 45));
    EXPECT_TRUE(squareAt(w->theOriginalImage->image(), QRect(45, 45, 10, 10), kPaper))
        << "a first Shift-press draws no line";
    press(150, 50, Qt::ShiftModifier);
    release(150, 50);
    // The line from the square at (45, 45) to the one at (145, 45) fills one band 110 x 10, in
    // both the working and the base picture.
    for (const QImage& image : {w->theCurrentImage->image(), w->theOriginalImage->image()}) {
        EXPECT_TRUE(squareAt(image, QRect(45, 45, 110, 10), kPaper));
    }
}

// The working picture is always made again from the base picture: what was erased on a turned
// and zoomed picture must be erased at the same place of the remade picture.
TEST_F(Gestures, ErasingATurnedZoomedPictureSurvivesMakingItAgain) {
    // 150 % with a 30-degree turn: the working picture is made from the base by zooming and
    // turning.
    w->scaleSlider()->setValue(150);
    testsupport::finishWorkerJobs();
    w->RotateSlider()->setValue(180 + 30);
    testsupport::finishWorkerJobs();
    ASSERT_EQ(w->lastRotate, 30);
    w->drawMode = MainWindow::drawModeEraser;
    w->eraserSize = 12;
    w->imageOffsetX = w->imageOffsetY = 0;
    const QSize working = w->theCurrentImage->image().size();
    // The centre of the working picture, the point expected to come from the base's centre (200,
    // 150).
    const QPoint centre(working.width() / 2, working.height() / 2);
    press(centre.x(), centre.y());
    drag(centre.x(), centre.y());
    release(centre.x(), centre.y());
    // The base centre, where the working centre comes from, is now paper.
    EXPECT_EQ(w->theOriginalImage->pixel(200, 150).rgb(), kPaper.rgb());
    // A corner pixel stays ink, so the stroke did not reach the whole base.
    EXPECT_EQ(w->theOriginalImage->pixel(10, 10).rgb(), kInk.rgb()) << "nothing else of the base changed";
    // Makes the working picture again from the base; the erased spot must come back where it was
    // erased.
    w->rotatePic(30);
    testsupport::finishWorkerJobs();
    const QColor remade = w->theCurrentImage->pixel(centre.x(), centre.y());
    EXPECT_GT(remade.red(), 200) << "the remade picture shows the erased spot where it was erased";
    // 20 pixels right of the centre is outside the 12-pixel stroke, so it stays dark.
    EXPECT_LT(w->theCurrentImage->pixel(centre.x() + 20, centre.y()).red(), 60);
}

// ---- the eraser's first strokes ----

// Holds the program's worker jobs at their start until released.
class HeldWorkers {
  public:
    // Every worker job runs the gate at its start and waits there for a permit of the semaphore.
    HeldWorkers() {
        platform::setWorkerGateForTesting([this] { m_open.acquire(); });
    }
    // Lets held jobs run even when the test ends early.
    ~HeldWorkers() { release(); }
    void release() {
        // exchange makes the release happen only once; a second call does nothing.
        if (std::exchange(m_held, false)) {
            // Enough permits for all jobs held so far and any started before the gate is removed.
            m_open.release(1000);
            platform::setWorkerGateForTesting({});
        }
    }

  private:
    QSemaphore m_open;
    bool m_held = true;
};

// Just after an open, the window, its base and the picture as loaded are one buffer: the stroke
// may not change it for the other two. Its copy is made on a worker; the window shows the stroke
// at once, takes further strokes meanwhile, and puts them all in when the copy is there.
TEST_F(Gestures, TheFirstStrokeAfterAnOpenLeavesTheCopyToAWorker) {
    // Large enough for its pixels to come from the buffers that pictures let go of.
    const QSize size(2000, 1500);
    // Kept for the whole test, so buffers let go are still there when the held worker starts.
    const testsupport::IdleBuffersKept kept; // however long the worker takes to start
    auto opened = platform::Picture::create(size.width(), size.height());
    opened->image().fill(kInk);
    w->loadImage(std::move(opened));
    w->imageOffsetX = w->imageOffsetY = w->imageOffsetLastX = w->imageOffsetLastY = 0;
    w->drawMode = MainWindow::drawModeEraser;
    w->eraserSize = 10;
    // Right after loadImage the working picture and the picture as loaded share pixels.
    ASSERT_TRUE(w->theCurrentImage->sharesPixelsWith(*w->theResetImage));
    HeldWorkers held;
    press(100, 100);
    drag(110, 100);
    release(110, 100);
    EXPECT_TRUE(w->theCurrentImage->sharesPixelsWith(*w->theResetImage))
        << "nothing of the picture was copied on the window's thread";
    const QImage shown = canvas()->grab().toImage();
    EXPECT_EQ(shown.pixelColor(100, 100).rgb(), kPaper.rgb()) << "the stroke shows at once";
    // (100, 120) lies outside the 10-pixel squares, so it must still be ink.
    EXPECT_EQ(shown.pixelColor(100, 120).rgb(), kInk.rgb());
    press(200, 100);
    release(200, 100);
    EXPECT_EQ(recorder.beeps, 0) << "strokes go on while the copy is made";
    w->_ImageInvert_Action();
    w->_EditCopy_Action();
    // Each of the two commands beeps because the copy is not there yet.
    EXPECT_EQ(recorder.beeps, 2) << "commands that read the pixels wait for the copy";
    // The copy is made over a buffer let go just now.
    const uchar* const ready = platform::recycledImage(size, QImage::Format_ARGB32).constBits();
    held.release();
    testsupport::finishWorkerJobs();
    // Compares buffer addresses, so a second copy made on this thread would fail.
    EXPECT_EQ(w->theCurrentImage->image().constBits(), ready)
        << "the copy made on the worker is the picture's own, not copied again here";
    for (const QImage& image : {w->theCurrentImage->image(), w->theOriginalImage->image()}) {
        // The press at 100 and the drag to 110 join into one band from (95, 95), 20 x 10.
        EXPECT_TRUE(squareAt(image, QRect(95, 95, 20, 10), kPaper)) << "the press's and the drag's squares";
        EXPECT_TRUE(squareAt(image, QRect(195, 95, 10, 10), kPaper)) << "the second stroke's";
    }
    EXPECT_EQ(w->theResetImage->pixel(100, 100).rgb(), kInk.rgb())
        << "the picture as loaded keeps its pixels";
    EXPECT_TRUE(w->theCurrentImage->sharesPixelsWith(*w->theOriginalImage))
        << "at 100 % the working picture and its base stay one buffer";
    EXPECT_EQ(canvas()->grab().toImage().pixelColor(200, 100).rgb(), kPaper.rgb());
}

// After a command the window's pictures are one buffer of their own: strokes change it in place.
TEST_F(Gestures, AStrokeIntoPixelsOfTheirOwnCopiesNothing) {
    // Setup leaves the working picture and its base sharing one buffer; a stroke must change it in
    // place, keeping both buffer addresses.
    w->drawMode = MainWindow::drawModeEraser;
    w->eraserSize = 10;
    const uchar* const pixels = w->theCurrentImage->image().constBits();
    ASSERT_TRUE(w->theCurrentImage->sharesPixelsWith(*w->theOriginalImage));
    press(100, 100);
    drag(120, 100);
    release(120, 100);
    EXPECT_EQ(w->theCurrentImage->image().constBits(), pixels);
    EXPECT_EQ(w->theOriginalImage->image().constBits(), pixels);
    EXPECT_TRUE(squareAt(w->theOriginalImage->image(), QRect(115, 95, 10, 10), kPaper));
}

// ---- colour pick ----

TEST_F(Gestures, ColourPickColoursTheSelectedSelectionsAndTheChip) {
    // Every pixel has the colour to be picked, so the point of the click does not matter.
    w->theCurrentImage->image().fill(QColor(200, 30, 40));
    auto a = addRect(10, 10, 20, 20, true);
    auto b = addRect(50, 10, 20, 20, true);
    auto c = addRect(90, 10, 20, 20);
    w->theCurrentRect = 0;
    // The mode the window is expected to go back to after the pick.
    w->lastMode = MainWindow::drawModeEraser;
    w->drawMode = MainWindow::drawModeColorPick;
    w->foregroundBevelButton()->setChecked(true);
    gesture({150, 150}, {150, 150});
    // Selected selections take the colour and are locked; the unselected one is left unlocked.
    EXPECT_EQ(a->foregroundColor, QColor(200, 30, 40));
    EXPECT_TRUE(a->colorsLocked);
    EXPECT_EQ(b->foregroundColor, QColor(200, 30, 40));
    EXPECT_FALSE(c->colorsLocked);
    EXPECT_FALSE(w->foregroundBevelButton()->isChecked()) << "the release ends the pick";
    EXPECT_EQ(w->drawMode, MainWindow::drawModeEraser);
}

// (500, 250) lies right of the 400-pixel picture, so there is no colour to take.
TEST_F(Gestures, ColourPickOutsideThePictureChangesNothing) {
    auto a = addRect(10, 10, 20, 20, true);
    a->foregroundColor = QColor(1, 2, 3);
    w->theCurrentRect = 0;
    w->lastMode = MainWindow::drawModeSelect;
    w->drawMode = MainWindow::drawModeColorPick;
    w->foregroundBevelButton()->setChecked(true);
    gesture({500, 250}, {500, 250});
    EXPECT_EQ(a->foregroundColor, QColor(1, 2, 3));
    EXPECT_FALSE(a->colorsLocked);
}

// ---- hover ----

struct HoverCase {
    const char* rule;
    QPoint at;
    Qt::KeyboardModifiers modifiers;
    // Expected cursor code in theCurrentCursor.
    int code;
};

class Hover : public Gestures, public ::testing::WithParamInterface<HoverCase> {};

// The first selection is current and selected, the second neither; a vertical and a horizontal
// guide lie at 200.
TEST_P(Hover, ShowsTheCursorOfWhatAPressWouldDo) {
    const HoverCase& c = GetParam();
    addRect(100, 100, 40, 20, true);
    addRect(300, 100, 40, 20);
    w->theCurrentRect = 0;
    w->guides.push_back(Guideline::verticalAt(200));
    w->guides.push_back(Guideline::horizontalAt(200));
    // Set to 0 so the test sees the code the hover writes, not one left over.
    w->theCurrentCursor = 0;
    hover(c.at.x(), c.at.y(), c.modifiers);
    EXPECT_EQ(w->theCurrentCursor, c.code);
}

// The selection spans x 100 to 140 and y 100 to 120: handles answer up to 2 pixels outside its
// corners, and x 100 on its border is free canvas. Where the bands meet, the left band wins.
const HoverCase kHovers[] = {
    {"inside the current selection", {110, 110}, {}, MainWindow::cursorCodeMove},
    {"on its border is not inside", {100, 110}, {}, MainWindow::cursorCodeCrosshair},
    {"top left handle", {98, 98}, {}, MainWindow::cursorCodeResizeNWSE},
    {"bottom right handle", {141, 121}, {}, MainWindow::cursorCodeResizeNWSE},
    {"top right handle", {141, 98}, {}, MainWindow::cursorCodeResizeNESW},
    {"another selection", {310, 110}, {}, MainWindow::cursorCodeArrow},
    {"free canvas", {250, 150}, {}, MainWindow::cursorCodeCrosshair},
    {"left band", {5, 150}, {}, MainWindow::cursorCodeSplitEW},
    {"both bands meet", {5, 5}, {}, MainWindow::cursorCodeSplitEW},
    {"top band", {250, 5}, {}, MainWindow::cursorCodeSplitNS},
    {"vertical guide", {200, 150}, {}, MainWindow::cursorCodeSplitEW},
    {"horizontal guide", {250, 200}, {}, MainWindow::cursorCodeSplitNS},
    {"beside a guide", {201, 150}, {}, MainWindow::cursorCodeCrosshair},
    {"command over a band", {5, 150}, Qt::ControlModifier, MainWindow::cursorCodeArrow},
};
INSTANTIATE_TEST_SUITE_P(Places, Hover, ::testing::ValuesIn(kHovers), painttest::ruleName<HoverCase>);

// A press and an enter event in hand mode set the canvas cursor elsewhere; the next hover must set
// the crosshair again even though theCurrentCursor already holds its code.
TEST_F(Gestures, HoverSetsItsCursorAgainAfterAnotherHandlerSetOne) {
    hover(250, 150);
    ASSERT_EQ(w->theCurrentCursor, MainWindow::cursorCodeCrosshair);
    press(250, 150);
    release(250, 150);
    w->drawMode = MainWindow::drawModeHand;
    QEnterEvent enter(QPointF(250, 150), QPointF(250, 150), QPointF(250, 150));
    QApplication::sendEvent(canvas(), &enter);
    EXPECT_EQ(canvas()->cursor().shape(), Qt::OpenHandCursor);
    w->drawMode = MainWindow::drawModeSelect;
    hover(250, 150);
    EXPECT_EQ(w->theCurrentCursor, MainWindow::cursorCodeCrosshair);
    // The crosshair is a bitmap cursor, so its shape is BitmapCursor.
    EXPECT_EQ(canvas()->cursor().shape(), Qt::BitmapCursor) << "the crosshair shows again, not the hand";
}

// Busy gives the arrow; the eraser sets its own code; in hand mode a hover keeps the code already
// set.
TEST_F(Gestures, HoverWhileBusyOrInOtherToolsIsTheArrowOrLeftAlone) {
    w->isWorking = true;
    hover(250, 150);
    EXPECT_EQ(w->theCurrentCursor, MainWindow::cursorCodeArrow);
    w->isWorking = false;
    w->drawMode = MainWindow::drawModeEraser;
    hover(250, 150);
    EXPECT_EQ(w->theCurrentCursor, MainWindow::cursorCodeEraser);
    w->drawMode = MainWindow::drawModeHand;
    hover(250, 160);
    EXPECT_EQ(w->theCurrentCursor, MainWindow::cursorCodeEraser) << "the hand tool keeps the cursor it has";
}

} // namespace
