// The rotate and scale panels over the real main window: fields, arrows, keys, buttons, undo,
// and the zoom of 0 that the scale panel takes as its smallest.
#include "identify/MatchThread.h"
#include "platform/UpDownArrows.h"
#include "tests/dialogs/PanelsFixture.h"
#include "tests/support/Patience.h"
#include "tests/support/WorkerJobs.h"

#include <QCheckBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QWindow>

namespace {

using panelstest::Panels;

// Opens through the menu action; existing() then gives the panel, or null if none opened.
RotateWindow* openRotate(MainWindow* w) {
    w->_RotateCustom_Action();
    return RotateWindow::existing();
}

ScaleWindow* openScale(MainWindow* w) {
    w->_ScaleCustom_Action();
    return ScaleWindow::existing();
}

TEST_F(Panels, RotateShowsTheSlidersAngleSelectedAndFiltersTypedKeys) {
    open();
    // Slider 90 shows in the field as 90 + 180 − 360 = 270, with the whole text selected so typing
    // replaces it.
    w->RotateSlider()->setValue(90);
    testsupport::finishWorkerJobs();
    RotateWindow* r = openRotate(w);
    ASSERT_TRUE(r);
    EXPECT_EQ(r->AngleField()->text(), "270");
    EXPECT_EQ(r->AngleField()->selectedText(), "270");
    EXPECT_TRUE(r->SetButton()->isEnabled());

    r->AngleField()->setFocus();
    // Each key is filtered as typed: 1 goes in, a and - beep, the point and 5 go in, space beeps,
    // and the last point is refused.
    QTest::keyClicks(r->AngleField(), "1a-.5 .");
    testsupport::finishWorkerJobs();
    EXPECT_EQ(r->AngleField()->text(), "1.5");
    EXPECT_EQ(recorder->beeps, 3); // a, -, space; the second point is dropped silently
    // An empty field leaves nothing to set, so Set is disabled.
    r->AngleField()->clear();
    EXPECT_FALSE(r->SetButton()->isEnabled());
}

// Command keys are no typing: Ctrl+A selects the whole field, as in any text field, with no beep.
TEST_F(Panels, CtrlASelectsTheWholeFieldOfEitherPanel) {
    open();
    for (bool rotate : {true, false}) {
        SCOPED_TRACE(rotate ? "rotate" : "scale");
        // The cast gives the conditional one type, since the two panel classes differ.
        QWidget* panel = rotate ? static_cast<QWidget*>(openRotate(w)) : openScale(w);
        ASSERT_TRUE(panel);
        // The panel must be the active window for the key sent to its window handle to reach the
        // focused field.
        ASSERT_TRUE(QTest::qWaitForWindowActive(panel, testsupport::kEventBoundMs));
        auto* field = panel->findChild<QLineEdit*>();
        field->setText("12.5");
        field->deselect();
        // Sent to the window handle, the key takes the route a real key press takes, through the
        // window to the focused field.
        QTest::keyClick(panel->windowHandle(), Qt::Key_A, Qt::ControlModifier);
        EXPECT_EQ(field->selectedText(), "12.5");
        EXPECT_EQ(field->text(), "12.5");
        EXPECT_EQ(recorder->beeps, 0);
        QTest::keyClick(panel->windowHandle(), Qt::Key_A);
        EXPECT_EQ(recorder->beeps, 1) << "a typed letter is still refused";
        // The count is reset and the panel closed, so the next pass opens the other panel fresh
        // with no beeps counted.
        recorder->beeps = 0;
        closeAll();
    }
}

TEST_F(Panels, RotateArrowsPreviewThroughTheSliderAndUndoReturnsToTheOpeningAngle) {
    open();
    w->rotateSliderLastValue = 33; // a stale value from an old press must not reach undo
    RotateWindow* r = openRotate(w);
    r->AngleField()->setText("90");
    // Up from 90 gives 91, previewed as slider 91 + 180 = 271, and lastRotate follows the field.
    r->UpDownArrows1()->upButton()->click();
    testsupport::finishWorkerJobs();
    EXPECT_EQ(r->AngleField()->text(), "91");
    EXPECT_EQ(w->RotateSlider()->value(), 271);
    EXPECT_EQ(w->lastRotate, 91);
    // Calling UpDownArrows1_Up directly steps as the button did: 92, slider 272.
    r->UpDownArrows1_Up();
    testsupport::finishWorkerJobs();
    EXPECT_EQ(w->RotateSlider()->value(), 272);
    r->SetButton()->click();
    testsupport::finishWorkerJobs();
    EXPECT_TRUE(gone<RotateWindow>());
    EXPECT_EQ(GlobalModule::gUndoMgr->undoMenuTitle, "Image Rotate");
    // Undo goes back to angle 0 (slider 180), the angle when the panel opened, not the stale 33.
    GlobalModule::gUndoMgr->doUndo();
    testsupport::finishWorkerJobs();
    EXPECT_EQ(w->RotateSlider()->value(), 180);
    EXPECT_EQ(w->lastRotate, 0);
}

TEST_F(Panels, RotatePreviewAbove360AlertsAndLeavesTheSlider) {
    open();
    RotateWindow* r = openRotate(w);
    r->AngleField()->setText("400");
    // Down from 400 is not previewed. The panel shows a stop alert, puts 360 in the field and
    // leaves the slider at 180.
    r->UpDownArrows1_Down();
    testsupport::finishWorkerJobs();
    ASSERT_EQ(recorder->alerts.size(), 1u);
    EXPECT_EQ(recorder->alerts[0].message, "Invalid angle degree");
    EXPECT_EQ(recorder->alerts[0].icon, platform::AlertSpec::Stop);
    EXPECT_EQ(r->AngleField()->text(), "360");
    EXPECT_EQ(w->RotateSlider()->value(), 180);
}

TEST_F(Panels, RotateWithoutPreviewChangesOnlyTheFieldUntilSet) {
    open();
    RotateWindow* r = openRotate(w);
    // With preview off, down from 0 gives 359 in the field only. Return then sets 270, slider 270
    // + 180 − 360 = 90.
    r->previewBtn()->setChecked(false);
    r->UpDownArrows1_Down();
    testsupport::finishWorkerJobs();
    EXPECT_EQ(r->AngleField()->text(), "359");
    EXPECT_EQ(w->RotateSlider()->value(), 180);
    r->AngleField()->setText("270");
    QTest::keyClick(r->AngleField(), Qt::Key_Return);
    testsupport::finishWorkerJobs();
    EXPECT_EQ(w->RotateSlider()->value(), 90);
}

TEST_F(Panels, RotateCancelAfterPreviewsRestoresTheAngleAndTheEarlierUndoRecord) {
    open();
    // The Invert leaves an undo record that cancelled previews must not replace.
    w->_ImageInvert_Action();
    testsupport::finishWorkerJobs();
    ASSERT_EQ(GlobalModule::gUndoMgr->action(), "invertImage");
    RotateWindow* r = openRotate(w);
    r->UpDownArrows1_Up();
    testsupport::finishWorkerJobs();
    r->UpDownArrows1_Up();
    testsupport::finishWorkerJobs();
    EXPECT_EQ(w->RotateSlider()->value(), 182);
    // An out-of-range 500 is left in the field. Escape still cancels without an alert and restores
    // slider 180 and lastRotate 0.
    r->AngleField()->setText("500");
    QTest::keyClick(r->AngleField(), Qt::Key_Escape);
    testsupport::finishWorkerJobs();
    EXPECT_TRUE(gone<RotateWindow>());
    EXPECT_EQ(w->RotateSlider()->value(), 180);
    EXPECT_EQ(w->lastRotate, 0);
    EXPECT_TRUE(recorder->alerts.empty());
    EXPECT_EQ(GlobalModule::gUndoMgr->action(), "invertImage");
}

TEST_F(Panels, RotateSetTurnsByTheFractionTypedAndAZoomKeepsIt) {
    open();
    // 7.5 sets slider 187, the whole 7 plus 180, while lastRotate keeps the exact 7.5.
    openRotate(w)->AngleField()->setText("7.5");
    RotateWindow::existing()->SetButton()->click();
    testsupport::finishWorkerJobs();
    EXPECT_EQ(w->RotateSlider()->value(), 187);
    EXPECT_DOUBLE_EQ(w->lastRotate, 7.5);
    GlobalModule::gUndoMgr->doUndo();
    testsupport::finishWorkerJobs();
    EXPECT_EQ(w->RotateSlider()->value(), 180);
    EXPECT_EQ(w->lastRotate, 0);

    // Posted deletes are run so the panel that Set closed is gone and existing() finds the new
    // one.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    openRotate(w)->AngleField()->setText("7.5");
    RotateWindow::existing()->SetButton()->click();
    testsupport::finishWorkerJobs();
    const QSize turned = w->theCurrentImage->image().size();
    // A zoom to 200 keeps the turn of 7.5 and about doubles the turned width, within 3 pixels.
    w->scaleSlider()->setValue(200);
    testsupport::finishWorkerJobs();
    EXPECT_DOUBLE_EQ(w->lastRotate, 7.5);
    EXPECT_NEAR(w->theCurrentImage->width(), 2 * turned.width(), 3);
}

// Sets through the panel as the user does: opens it, types, presses Set.
void setRotate(MainWindow* w, const QString& angle) {
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    RotateWindow* r = openRotate(w);
    r->AngleField()->setText(angle);
    r->SetButton()->click();
    testsupport::finishWorkerJobs();
}

// Like setRotate, for the scale panel's percentage.
void setScale(MainWindow* w, const QString& percent) {
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    ScaleWindow* s = openScale(w);
    s->PercentField()->setText(percent);
    s->SetButton()->click();
    testsupport::finishWorkerJobs();
}

TEST_F(Panels, UndoReturnsTheExactZoomAndAngleFromBefore) {
    open();
    // The 400 by 300 picture at 150 % is 600 by 450; at 150.5 % it is 400 × 1.505 = 602 wide.
    setScale(w, "150");
    ASSERT_EQ(w->theCurrentImage->image().size(), QSize(600, 450));
    setScale(w, "150.5");
    ASSERT_EQ(w->theCurrentImage->width(), 602);
    EXPECT_EQ(GlobalModule::gUndoMgr->undoMenuTitle, "Image Resize");
    // One undo returns to the 600 by 450 of 150 %, and no second undo is left.
    GlobalModule::gUndoMgr->doUndo();
    testsupport::finishWorkerJobs();
    EXPECT_EQ(w->theCurrentImage->image().size(), QSize(600, 450));
    EXPECT_EQ(w->scaleSlider()->value(), 150);
    EXPECT_FALSE(GlobalModule::gUndoMgr->undoAvailable);

    // Back from a whole zoom to a fraction: the fraction returns.
    setScale(w, "150.5");
    // At 120 % the width is 480. Undo brings back 602, the fraction, though the slider shows 150.
    setScale(w, "120");
    ASSERT_EQ(w->theCurrentImage->width(), 480);
    GlobalModule::gUndoMgr->doUndo();
    testsupport::finishWorkerJobs();
    EXPECT_EQ(w->theCurrentImage->width(), 602);
    EXPECT_EQ(w->scaleSlider()->value(), 150);
    // Back at 100 % before the turns below.
    setScale(w, "100");

    setRotate(w, "7");
    const QSize atSeven = w->theCurrentImage->image().size();
    // Undo after 7.5 returns lastRotate to 7 with the same picture size as at 7, slider 187 both
    // times.
    setRotate(w, "7.5");
    ASSERT_DOUBLE_EQ(w->lastRotate, 7.5);
    EXPECT_EQ(GlobalModule::gUndoMgr->undoMenuTitle, "Image Rotate");
    GlobalModule::gUndoMgr->doUndo();
    testsupport::finishWorkerJobs();
    EXPECT_DOUBLE_EQ(w->lastRotate, 7);
    EXPECT_EQ(w->RotateSlider()->value(), 187);
    EXPECT_EQ(w->theCurrentImage->image().size(), atSeven);

    setRotate(w, "7.5");
    // From 7.5 to 20 and back by undo, the fraction 7.5 returns.
    setRotate(w, "20");
    GlobalModule::gUndoMgr->doUndo();
    testsupport::finishWorkerJobs();
    EXPECT_DOUBLE_EQ(w->lastRotate, 7.5);
    EXPECT_EQ(w->RotateSlider()->value(), 187);
}

TEST_F(Panels, RotateCancelRestoresTheExactAngleOfTheOpening) {
    open();
    setRotate(w, "7.5");
    const QImage turned = w->theCurrentImage->image().copy();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    RotateWindow* r = openRotate(w);
    // The field opens on the whole 7 though the picture is turned 7.5; one up previews 8, slider
    // 188.
    EXPECT_EQ(r->AngleField()->text(), "7");
    r->UpDownArrows1()->upButton()->click();
    testsupport::finishWorkerJobs();
    EXPECT_EQ(w->RotateSlider()->value(), 188) << "previews 8";
    // Cancel brings back the exact 7.5, not the 7 the field showed, and the same pixels.
    r->CancelButton()->click();
    testsupport::finishWorkerJobs();
    EXPECT_TRUE(gone<RotateWindow>());
    EXPECT_DOUBLE_EQ(w->lastRotate, 7.5);
    EXPECT_EQ(w->RotateSlider()->value(), 187);
    EXPECT_EQ(w->theCurrentImage->image(), turned);
}

// The close box keeps what the previews show, and Undo returns to the exact angle the panel
// opened on, as after Set.
TEST_F(Panels, RotateCloseBoxAfterAPreviewUndoesToTheExactAngleOfTheOpening) {
    open();
    setRotate(w, "7.5");
    const QImage turned = w->theCurrentImage->image().copy();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    RotateWindow* r = openRotate(w);
    r->UpDownArrows1()->upButton()->click();
    testsupport::finishWorkerJobs();
    ASSERT_EQ(w->RotateSlider()->value(), 188) << "previews 8";
    ASSERT_TRUE(r->windowHandle());
    // Closing the window handle is what the close box does. Unlike Cancel, it keeps the preview of
    // 8 and records it for undo.
    r->windowHandle()->close(); // the close box
    EXPECT_TRUE(gone<RotateWindow>());
    EXPECT_EQ(w->RotateSlider()->value(), 188) << "the close box keeps the preview";
    EXPECT_EQ(GlobalModule::gUndoMgr->undoMenuTitle, "Image Rotate");
    GlobalModule::gUndoMgr->doUndo();
    testsupport::finishWorkerJobs();
    // Undo returns to 7.5, as after Set, with the pixels of the opening.
    EXPECT_DOUBLE_EQ(w->lastRotate, 7.5);
    EXPECT_EQ(w->RotateSlider()->value(), 187);
    EXPECT_EQ(w->theCurrentImage->image(), turned);

    // Previews that come back to the opening angle leave the earlier record, as Set and Cancel do.
    setRotate(w, "7");
    ASSERT_DOUBLE_EQ(w->lastRotate, 7) << "Set of the whole angle under the fraction turns to it";
    w->_ImageInvert_Action();
    testsupport::finishWorkerJobs();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    r = openRotate(w);
    // Up then down returns to 7, the opening angle, so closing leaves the Invert as the newest
    // record.
    r->UpDownArrows1()->upButton()->click();
    testsupport::finishWorkerJobs();
    r->UpDownArrows1()->downButton()->click();
    testsupport::finishWorkerJobs();
    r->windowHandle()->close();
    EXPECT_TRUE(gone<RotateWindow>());
    EXPECT_EQ(GlobalModule::gUndoMgr->undoMenuTitle, "Invert");
}

// Previews that come back where they began still recorded on the way: the panel leaves the
// store as it found it, by Cancel and by a Set that changes nothing.
TEST_F(Panels, PreviewsThatComeBackLeaveTheEarlierUndoRecord) {
    // Each pass opens the picture and inverts it, then previews up and down back to slider 180
    // before Cancel or Set.
    for (const bool cancel : {true, false}) {
        SCOPED_TRACE(cancel ? "Cancel" : "Set");
        open();
        w->_ImageInvert_Action();
        testsupport::finishWorkerJobs();
        ASSERT_EQ(GlobalModule::gUndoMgr->undoMenuTitle, "Invert");
        RotateWindow* r = openRotate(w);
        r->UpDownArrows1()->upButton()->click();
        testsupport::finishWorkerJobs();
        r->UpDownArrows1()->downButton()->click();
        testsupport::finishWorkerJobs();
        ASSERT_EQ(w->RotateSlider()->value(), 180);
        (cancel ? r->CancelButton() : r->SetButton())->click();
        testsupport::finishWorkerJobs();
        EXPECT_TRUE(gone<RotateWindow>());
        EXPECT_EQ(GlobalModule::gUndoMgr->action(), "invertImage");
        EXPECT_EQ(GlobalModule::gUndoMgr->undoMenuTitle, "Invert");
        // A corner pixel of the inverted picture; undo must change it, showing that the record
        // left on top is the Invert.
        const QRgb inverted = w->theCurrentImage->image().pixel(10, 10);
        GlobalModule::gUndoMgr->doUndo();
        testsupport::finishWorkerJobs();
        EXPECT_NE(w->theCurrentImage->image().pixel(10, 10), inverted) << "the Invert is undone";
    }
}

TEST_F(Panels, RotateSetMapsHugeNumbersOntoTheSliderRange) {
    open();
    RotateWindow* r = openRotate(w);
    // Forty nines end up at the slider's top value, 360, with Set run by calling its handler.
    r->AngleField()->setText(QString(40, u'9'));
    r->SetButton_Action();
    testsupport::finishWorkerJobs();
    EXPECT_EQ(w->RotateSlider()->value(), 360);
}

TEST_F(Panels, ScaleOpensWithTheZoomAndRefusesAbove200) {
    open();
    w->scaleSlider()->setValue(37);
    testsupport::finishWorkerJobs();
    ScaleWindow* s = openScale(w);
    ASSERT_TRUE(s);
    EXPECT_EQ(s->PercentField()->selectedText(), "37");
    // 250 is above 200: the alert comes, the field is set to 200, the panel stays open and the
    // zoom stays 37.
    s->PercentField()->setText("250");
    s->SetButton()->click();
    testsupport::finishWorkerJobs();
    ASSERT_EQ(recorder->alerts.size(), 1u);
    EXPECT_EQ(recorder->alerts[0].message, "Value Out Of Range");
    EXPECT_EQ(s->PercentField()->text(), "200");
    EXPECT_EQ(ScaleWindow::existing(), s);
    EXPECT_EQ(w->scaleSlider()->value(), 37);
    // Minus and x both beep, two beeps, as the field takes only digits and one point.
    QTest::keyClicks(s->PercentField(), "-x");
    testsupport::finishWorkerJobs();
    EXPECT_EQ(recorder->beeps, 2);
}

TEST_F(Panels, ScaleSetsTheExactPercentageAndUndoReturnsToTheOpeningZoom) {
    open();
    w->scaleSliderLastValue = 12; // stale
    ScaleWindow* s = openScale(w);
    // 150.5 sets slider 150, but the picture is 400 × 1.505, about 602 wide. Undo returns to 100
    // %, not the stale 12.
    s->PercentField()->setText("150.5");
    s->SetButton()->click();
    testsupport::finishWorkerJobs();
    EXPECT_TRUE(gone<ScaleWindow>());
    EXPECT_EQ(w->scaleSlider()->value(), 150);
    EXPECT_NEAR(w->theCurrentImage->width(), 400 * 1.505, 1);
    EXPECT_EQ(GlobalModule::gUndoMgr->undoMenuTitle, "Image Resize");
    GlobalModule::gUndoMgr->doUndo();
    testsupport::finishWorkerJobs();
    EXPECT_EQ(w->scaleSlider()->value(), 100);
    EXPECT_EQ(w->theCurrentImage->width(), 400);
}

TEST_F(Panels, ScaleCancelChangesNothing) {
    open();
    ScaleWindow* s = openScale(w);
    s->PercentField()->setText("50");
    // Escape closes without setting, so the zoom stays 100.
    QTest::keyClick(s->PercentField(), Qt::Key_Escape);
    testsupport::finishWorkerJobs();
    EXPECT_TRUE(gone<ScaleWindow>());
    EXPECT_EQ(w->scaleSlider()->value(), 100);
}

// A zoom of 0 would make no picture: typed in the panel ("0", or "." alone) it becomes the
// smallest zoom that makes one, and everything that divides by the zoom goes on working.
TEST_F(Panels, ZoomOfZeroBecomesTheSmallestZoomAndEveryDivisionByItIsGuarded) {
    open();
    // addRect adds a selection and theCurrentRect 0 makes it the current one, whose position is
    // checked after centring.
    auto r = addRect(10, 10, 20, 20, true);
    w->theCurrentRect = 0;
    ScaleWindow* s = openScale(w);
    // A lone point reads 0 by the field rule. Set turns it into the slider's minimum, 1 %, giving
    // a picture 4 pixels wide.
    s->PercentField()->setText(".");
    s->SetButton()->click();
    testsupport::finishWorkerJobs();
    EXPECT_EQ(w->scaleSlider()->value(), w->scaleSlider()->minimum());
    EXPECT_EQ(w->scaleSlider()->value(), 1);
    ASSERT_TRUE(w->theCurrentImage);
    EXPECT_EQ(w->theCurrentImage->width(), 4) << "400 pixels at 1 %";
    EXPECT_FALSE(w->pictureBusy());
    // Centred at that zoom, the selection moving with the picture.
    const int offsetX = w->imageOffsetX;
    const double selectionX = r->selRectX;
    // The picture is already centred at 1 %, so centring again must move neither it nor the
    // selection.
    w->centerCurrentImage();
    EXPECT_EQ(w->imageOffsetX, offsetX) << "centred already";
    EXPECT_EQ(r->selRectX, selectionX);
    // Crops (identify), margins and OCR of a picture that small come to an end.
    for (int mode : {MatchThread::matchModeIdentify, MatchThread::matchModeAutoMargins,
                     MatchThread::matchModeAutoSelect}) {
        // The 40 by 40 selection is larger than the 4-pixel picture. Each match mode must still
        // start, and its thread must end within the bound.
        w->theRect = testsupport::makeSelection(5, 5, 40, 40);
        ASSERT_TRUE(MatchThread::start(*w, mode)) << mode;
        ASSERT_TRUE(QTest::qWaitFor([] { return !MatchThread::isAlive(); }, testsupport::kEventBoundMs))
            << mode;
    }
}

TEST(ZoomGuard, OnlyAPositiveFiniteZoomIsUsable) {
    EXPECT_TRUE(zoomUsable(1.0));
    EXPECT_TRUE(zoomUsable(0.01));
    EXPECT_FALSE(zoomUsable(0.0));
    EXPECT_FALSE(zoomUsable(-1.0));
    EXPECT_FALSE(zoomUsable(std::numeric_limits<double>::infinity()));
    EXPECT_FALSE(zoomUsable(std::numeric_limits<double>::quiet_NaN()));
}

} // namespace
