// The brightness/contrast panel: previews touch only the working picture and always start
// from the opening pictures; Cancel restores them exactly; OK adjusts once, undoably.
#include "image/ColorEffects.h"
#include "platform/WorkerWait.h"
#include "tests/dialogs/PanelsFixture.h"
#include "tests/support/WorkerJobs.h"

#include <QCheckBox>
#include <QPushButton>
#include <QSemaphore>
#include <QSlider>
#include <QTest>

namespace {

using panelstest::Panels;

// Grey 100 all over with a black block top-left: one adjustment of +50 reads 150, two 200.
platform::PicturePtr greyPicture() {
    // The black block covers x 0 to 199 and y 0 to 149, so the pixel (300, 225) that centreGrey
    // reads lies in the grey part.
    const platform::PicturePtr pic = platform::Picture::create(400, 300);
    QPainter p(&pic->image());
    p.fillRect(0, 0, 400, 300, QColor(100, 100, 100));
    p.fillRect(0, 0, 200, 150, Qt::black);
    return pic;
}

// Each test starts with the picture open and the panel showing. Every check compares against the
// pointers and pixel copies taken before the panel opened.
class BrightContrast : public Panels {
  protected:
    void SetUp() override {
        Panels::SetUp();
        open(greyPicture());
        // Both the picture pointers and deep copies of their pixels are kept. A pointer check
        // catches a replaced picture; a pixel check catches one changed in place, which a shared
        // QImage would hide without copy().
        workingBefore = w->theCurrentImage;
        baseBefore = w->theOriginalImage;
        workingPixels = workingBefore->image().copy();
        basePixels = baseBefore->image().copy();
        // The panel is opened through the menu action, as the user does. existing() then gives the
        // open panel, and the assertion stops the test if none opened.
        w->_ImageAdjustBrightnessContrast_Action();
        panel = BrightContrastWindow::existing();
        ASSERT_TRUE(panel);
    }

    // Drags the brightness slider through several values, each shown.
    void previewSeveral() {
        // Slider values 265, 285 and 305 read as brightness 10, 30 and 50. Previews that built on
        // each other would reach 190 at the centre instead of 150.
        for (int v : {265, 285, 305}) {
            panel->BrightnessSlider()->setValue(v);
            // previewNow makes the step without waiting for the event loop, and finishWorkerJobs
            // lets it be shown before the next value, so each value is a separate step.
            panel->previewNow();
            testsupport::finishWorkerJobs();
        }
    }

    // The grey has equal channels, so red alone gives its level.
    int centreGrey() const { return qRed(w->theCurrentImage->image().pixel(300, 225)); }

    platform::PicturePtr workingBefore, baseBefore;
    QImage workingPixels, basePixels;
    BrightContrastWindow* panel = nullptr;
};

TEST_F(BrightContrast, PreviewsChangeOnlyTheWorkingPictureFromTheOpeningOne) {
    previewSeveral();
    EXPECT_EQ(panel->brightness(), 50);
    EXPECT_EQ(centreGrey(), 150); // not 100 + 10 + 30 + 50
    // The base must be the same object with the same pixels, and the opening working picture
    // untouched, since previews go only to the working picture shown.
    EXPECT_EQ(w->theOriginalImage, baseBefore);
    EXPECT_EQ(w->theOriginalImage->image(), basePixels);
    EXPECT_EQ(workingBefore->image(), workingPixels);
    const platform::PicturePtr expected = platform::BrightnessThenContrast(workingBefore, 50, 0);
    EXPECT_EQ(w->theCurrentImage->image(), expected->image());
}

TEST_F(BrightContrast, StepsFasterThanTheyCanBeShownAreMerged) {
    // Fifty slider changes, then a contrast change, come with no event processed between them, so
    // no step is made yet.
    for (int v = 256; v <= 305; ++v)
        panel->BrightnessSlider()->setValue(v);
    panel->ContrastSlider()->setValue(120);
    EXPECT_EQ(panel->previewSteps(), 0);
    // Once events run, all the pending values make a single step, of the newest brightness 50 and
    // contrast 20 (slider 120).
    QCoreApplication::processEvents();
    testsupport::finishWorkerJobs();
    EXPECT_EQ(panel->previewSteps(), 1);
    const platform::PicturePtr expected = platform::BrightnessThenContrast(workingBefore, 50, 20);
    EXPECT_EQ(w->theCurrentImage->image(), expected->image());
}

// A step is made on a worker while the last one stays on screen; values that come meanwhile
// make one more step, of the newest values; a step still being made when the panel is answered
// never shows.
TEST_F(BrightContrast, StepsAreMadeOffTheWindowAndTheNewestComesLast) {
    QSemaphore gate;
    // The gate starts with no permits, so each worker job waits in it until the test releases one.
    // The first step is held while newer values arrive.
    platform::setWorkerGateForTesting([&gate] { gate.acquire(); });
    panel->BrightnessSlider()->setValue(265);
    panel->previewNow();
    for (int v : {285, 295, 305}) {
        panel->BrightnessSlider()->setValue(v);
        panel->previewNow();
    }
    QCoreApplication::processEvents();
    EXPECT_EQ(w->theCurrentImage, workingBefore) << "the window went on while the step was made";
    // Two permits: one for the held step of brightness 10, and one for the single step made of the
    // three values that came meanwhile, the newest being 50.
    gate.release(2);
    testsupport::finishWorkerJobs();
    EXPECT_EQ(panel->previewSteps(), 2);
    EXPECT_EQ(centreGrey(), 150);

    // Brightness 100 goes to a worker that blocks on the gate, whose permits are used up, and the
    // panel is cancelled while it waits.
    panel->BrightnessSlider()->setValue(355);
    panel->previewNow();
    panel->CancelButton()->click();
    // The gate is cleared before the last permit so later worker jobs do not block. Then the held
    // step is let through to finish after Cancel.
    platform::setWorkerGateForTesting({});
    gate.release(1);
    testsupport::finishWorkerJobs();
    EXPECT_EQ(w->theCurrentImage->image(), workingPixels) << "a step made after Cancel is not shown";
}

TEST_F(BrightContrast, CancelRestoresBothPicturesPixelForPixelAndKeepsTheUndoRecord) {
    const QString undoBefore = GlobalModule::gUndoMgr->action();
    previewSeveral();
    panel->ContrastSlider()->setValue(180);
    panel->previewNow();
    // Escape is the Cancel key here; the last step may still be on a worker when it is pressed.
    QTest::keyClick(panel, Qt::Key_Escape);
    testsupport::finishWorkerJobs();
    EXPECT_TRUE(gone<BrightContrastWindow>());
    EXPECT_EQ(w->theCurrentImage->image(), workingPixels);
    EXPECT_EQ(w->theOriginalImage->image(), basePixels);
    EXPECT_EQ(GlobalModule::gUndoMgr->action(), undoBefore);
}

TEST_F(BrightContrast, TheCloseBoxActsAsCancel) {
    const QString undoBefore = GlobalModule::gUndoMgr->action();
    previewSeveral();
    ASSERT_EQ(centreGrey(), 150);
    panel->close(); // as the window's close box does, past OK and Cancel
    EXPECT_TRUE(gone<BrightContrastWindow>());
    EXPECT_EQ(w->theCurrentImage->image(), workingPixels);
    EXPECT_EQ(w->theOriginalImage->image(), basePixels);
    EXPECT_EQ(GlobalModule::gUndoMgr->action(), undoBefore);
    // A zoom there and back shows the same picture: both pictures are in step.
    w->scaleSlider()->setValue(200);
    testsupport::finishWorkerJobs();
    w->scaleSlider()->setValue(100);
    testsupport::finishWorkerJobs();
    EXPECT_EQ(w->theCurrentImage->image(), workingPixels);
}

TEST_F(BrightContrast, UncheckingPreviewShowsTheOpeningPicture) {
    previewSeveral();
    panel->PreviewCheckBox()->setChecked(false);
    // Unchecking shows the opening picture at once, with no worker job to wait for, and later
    // slider moves make no step.
    EXPECT_EQ(w->theCurrentImage->image(), workingPixels);
    panel->BrightnessSlider()->setValue(400);
    QCoreApplication::processEvents();
    EXPECT_EQ(w->theCurrentImage->image(), workingPixels);
    EXPECT_EQ(w->theOriginalImage->image(), basePixels);
}

TEST_F(BrightContrast, OkAdjustsOnceAndUndoRestoresBothOpeningPictures) {
    previewSeveral();
    panel->OKButton()->click();
    testsupport::finishWorkerJobs();
    EXPECT_TRUE(gone<BrightContrastWindow>());
    // Both pictures hold one adjustment of +50; with two the centre would read 200.
    EXPECT_EQ(centreGrey(), 150);
    EXPECT_EQ(qRed(w->theOriginalImage->image().pixel(300, 225)), 150);
    EXPECT_EQ(GlobalModule::gUndoMgr->undoMenuTitle, "Brightness/Contrast");
    GlobalModule::gUndoMgr->doUndo();
    testsupport::finishWorkerJobs();
    EXPECT_EQ(w->theCurrentImage->image(), workingPixels);
    EXPECT_EQ(w->theOriginalImage->image(), basePixels);
}

TEST_F(BrightContrast, OkThenATurnShowsExactlyOneAdjustment) {
    previewSeveral();
    panel->OKButton()->click();
    testsupport::finishWorkerJobs();
    // A turn after OK still reads 150 at the turned centre. A base holding the adjustment twice or
    // not at all would read 200 or 100.
    w->_RotateRight_Action();
    testsupport::finishWorkerJobs();
    ASSERT_EQ(w->theCurrentImage->width(), 300);
    EXPECT_EQ(qRed(w->theCurrentImage->image().pixel(150, 200)), 150);
    const platform::PicturePtr once = platform::BrightnessThenContrast(baseBefore, 50, 0);
    // The base stays unturned and equals exactly one adjustment of the opening base.
    EXPECT_EQ(w->theOriginalImage->image(), once->image());
}

TEST_F(BrightContrast, OkWithPreviewOffStillAppliesTheValuesOnce) {
    panel->PreviewCheckBox()->setChecked(false);
    // With the preview off no step runs, yet Return applies the values once: contrast slider 0
    // brings both pictures' centre to 128.
    panel->ContrastSlider()->setValue(0);
    QTest::keyClick(panel, Qt::Key_Return);
    testsupport::finishWorkerJobs();
    EXPECT_EQ(centreGrey(), 128);
    EXPECT_EQ(qRed(w->theOriginalImage->image().pixel(300, 225)), 128);
}

} // namespace
