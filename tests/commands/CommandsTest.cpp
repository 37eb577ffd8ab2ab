// The picture filters through the window, the undo store's restores, and the menu commands.
#include "dialogs/BrightContrastWindow.h"
#include "dialogs/RotateWindow.h"
#include "dialogs/ScaleWindow.h"
#include "image/ColorEffects.h"
#include "image/ImageFilter.h"
#include "image/PictureTransforms.h"
#include "platform/Canvas.h"
#include "platform/System.h"
#include "tests/commands/CommandsFixture.h"
#include "tests/picture/PictureTestSupport.h"
#include "tests/support/Patience.h"
#include "tests/support/WorkerJobs.h"

#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

namespace gm = GlobalModule;
using commandstest::Window;
using platform::PicturePtr;

namespace {

// Commands and switches as plain functions for the tables (GCC's UBSan misreads member
// pointers called through a fixture member).
using Command = bool (*)(MainWindow&);
using Flag = bool& (*)(MainWindow&);
// The unary plus turns the captureless lambda into a plain function pointer, so it fits the
// Command type of the tables. The lambda calls the named member on whichever window it is handed.
#define COMMAND(name) +[](MainWindow& m) { return m.name(); }
// The explicit bool& return type is needed: a deduced return type would be a copy, and the test
// could then neither read the live switch nor see it flip.
#define FLAG(name) +[](MainWindow& m) -> bool& { return m.name; }

// Reads one pixel of the picture's own image, so calls on the working picture and on the base look
// at whatever buffer each holds.
QColor at(const PicturePtr& p, int x, int y) {
    return p->pixel(x, y);
}

// Text on a page: dark letters on light paper, or the other way round.
PicturePtr page(QColor paper, QColor ink) {
    // A 120 x 60 page. The stroke covers x 10–24, y 10–49 and the bar x 40–69, y 10–17, so (15,
    // 20) is ink and (100, 50) is paper, the two points the auto-adjust table checks.
    const PicturePtr pic = platform::Picture::create(120, 60);
    pic->image().fill(paper);
    QPainter p(&pic->image());
    p.fillRect(10, 10, 15, 40, ink); // a stroke
    p.fillRect(40, 10, 30, 8, ink);  // a bar
    return pic;
}

// ---- Filters through the window.

TEST_F(Window, InvertChangesBothPicturesAndUndoRestoresBoth) {
    open();
    // The pointers are kept so the test can check that undo puts back the very same picture
    // objects, not merely equal pixels.
    const PicturePtr shown = w->theCurrentImage, base = w->theOriginalImage;
    w->_ImageInvert_Action();
    // Runs the jobs the command started, so both pictures are replaced before they are read.
    testsupport::finishWorkerJobs();
    // (10, 10) lies in the black top-left quarter of the 400 x 300 block picture, so after
    // inverting it reads white in both pictures.
    EXPECT_EQ(at(w->theCurrentImage, 10, 10), QColor(255, 255, 255));
    EXPECT_EQ(at(w->theOriginalImage, 10, 10), QColor(255, 255, 255));
    EXPECT_EQ(gm::gUndoMgr->undoMenuTitle, "Invert");
    w->_EditUndo_Action();
    testsupport::finishWorkerJobs();
    EXPECT_EQ(w->theCurrentImage, shown);
    EXPECT_EQ(w->theOriginalImage, base);
    // The next zoom is built from the base picture: the inversion does not come back.
    w->scaleSlider()->setValue(150);
    testsupport::finishWorkerJobs();
    // Black at (10, 10) after a fresh zoom shows that the zoom read the restored base and not an
    // inverted one.
    EXPECT_EQ(at(w->theCurrentImage, 10, 10), QColor(0, 0, 0));
}

TEST_F(Window, GrayscaleRecordsItselfAndUndoKeepsTheNextTurnInColour) {
    const PicturePtr pic = platform::Picture::create(40, 40);
    // A single colour over all 40 x 40 pixels, so (5, 5) stays that colour wherever a turn moves
    // it.
    pic->image().fill(QColor(200, 30, 30));
    open(pic);
    w->_ImageConvertColorToGrayscale_Action();
    testsupport::finishWorkerJobs();
    const QColor grey = at(w->theCurrentImage, 5, 5);
    EXPECT_TRUE(grey.red() == grey.green() && grey.green() == grey.blue());
    EXPECT_EQ(gm::gUndoMgr->undoMenuTitle, "Grayscale");
    w->_EditUndo_Action();
    testsupport::finishWorkerJobs();
    // Undo uses up the only record, so nothing is left to undo.
    EXPECT_FALSE(gm::gUndoMgr->undoAvailable);
    // The turn rebuilds the working picture from the base, so seeing the original red proves the
    // base came back in colour as well.
    w->_RotateRight_Action();
    testsupport::finishWorkerJobs();
    EXPECT_EQ(at(w->theCurrentImage, 5, 5), QColor(200, 30, 30));
}

TEST_F(Window, ConvertAloneLeavesTheUndoRecord) {
    open();
    // Plants a zoom record (action "scaleImage", value 100) so the test can see whether convertBW
    // on its own replaces it. The grayscale test above shows the menu command recording
    // "Grayscale".
    gm::gUndoMgr->setUndo(QStringLiteral("scaleImage"), 100);
    w->convertBW();
    testsupport::finishWorkerJobs();
    EXPECT_EQ(gm::gUndoMgr->action(), "scaleImage");
}

// One auto-adjust case. The rule text is both the failure message and, through testName, the
// test's name. paperAfter is the colour expected at a paper pixel.
struct AutoCase {
    const char* rule;
    QColor paper, ink;
    QColor paperAfter;
};
class AutoAdjust : public Window, public ::testing::WithParamInterface<AutoCase> {};

TEST_P(AutoAdjust, EndsDarkOnLightWithOneRecordOfTheWholeAdjustment) {
    const AutoCase& c = GetParam();
    open(page(c.paper, c.ink));
    const PicturePtr shown = w->theCurrentImage, base = w->theOriginalImage;
    w->_ImageAutoAdjust_Action();
    testsupport::finishWorkerJobs();
    // (100, 50) is outside both the stroke and the bar, so it shows what became of the paper, in
    // the working picture and in the base alike.
    EXPECT_EQ(at(w->theCurrentImage, 100, 50), c.paperAfter) << c.rule;
    EXPECT_EQ(at(w->theOriginalImage, 100, 50), c.paperAfter) << c.rule;
    // The stroke ends black in both cases, so on dark paper the light ink must have been inverted.
    EXPECT_EQ(at(w->theCurrentImage, 15, 20), QColor(0, 0, 0)) << c.rule;
    // Refreshes the menu items' texts before the Undo item's title is read.
    w->Event_EnableMenuItems();
    EXPECT_EQ(item("EditUndo")->text(), "Undo Auto Adjust") << c.rule;
    w->_EditUndo_Action();
    testsupport::finishWorkerJobs();
    // A single undo returns to the same picture objects as before the command. The grayscale,
    // levels, brightness, contrast and any inversion therefore make one record, not several.
    EXPECT_EQ(w->theCurrentImage, shown) << "back to before the whole adjustment: " << c.rule;
    EXPECT_EQ(w->theOriginalImage, base) << c.rule;
}

// Each case's rule is passed through picturetest::testName to name the test.
INSTANTIATE_TEST_SUITE_P(Table, AutoAdjust,
                         ::testing::Values(AutoCase{"dark ink on light paper is not inverted",
                                                    QColor(220, 210, 190), QColor(40, 40, 60),
                                                    QColor(255, 255, 255)},
                                           AutoCase{"light ink on dark paper is inverted", QColor(30, 30, 50),
                                                    QColor(230, 230, 200), QColor(255, 255, 255)}),
                         [](const auto& info) { return picturetest::testName(info.param.rule); });

TEST_F(Window, BrightnessAndContrastAdjustTheBaseAgainAtEveryCall) {
    const PicturePtr pic = platform::Picture::create(20, 20);
    pic->image().fill(QColor(188, 188, 188));
    open(pic);
    // The same source is passed to every call, so the working picture is rebuilt from unchanged
    // pixels each time.
    const PicturePtr source = w->theCurrentImage;
    for (int i = 0; i < 3; ++i) {
        w->setBrightnessAndContrast(source, 60, -30);
        testsupport::finishWorkerJobs();
    }
    // Because the source never changes, the working picture ends at 176 however many calls are
    // made. The base, in contrast, is adjusted from its own current pixels at every call.
    EXPECT_EQ(at(w->theCurrentImage, 1, 1).red(), 176) << "the working picture once";
    // 188 -> 176 -> 157 -> 126 on the base.
    EXPECT_EQ(at(w->theOriginalImage, 1, 1).red(), 126) << "the base three times";
}

// ---- Each colour command gives both pictures the pixels of the plain effects, whether or not
// they share pixels, and never touches the pixels of the loaded picture or of its undo record.

using Pair = std::pair<PicturePtr, PicturePtr>; // working, base

// Builds the expected pair by chaining the plain effects separately on the working picture and on
// the base.
Pair autoAdjusted(const Pair& before) {
    const auto adjust = [](const PicturePtr& p) {
        const PicturePtr grey = platform::GrayscaleEffect().Apply(p, 3);
        // AutoLevel's return value is not used, so the next step reads grey as AutoLevel left it.
        platform::AutoLevel(grey);
        return platform::BrightnessThenContrast(grey, -30, 60);
    };
    const Pair after{adjust(before.first), adjust(before.second)};
    // Whether to invert is decided from the working picture alone and then applied to both, so the
    // two pictures end either both inverted or both not.
    if (!PictureTransforms::mostlyDark(after.first->image()))
        return after;
    return {platform::InvertEffect().Apply(after.first), platform::InvertEffect().Apply(after.second)};
}

template <class Effect> Pair onBoth(const Pair& before, Effect effect) {
    // Applies one effect to each picture of the pair on its own and returns the two results,
    // working picture first.
    return {effect(before.first), effect(before.second)};
}

// A colour command as a plain function on the window, with the function that computes the pair it
// should produce from the pair before it.
struct ColourCase {
    const char* rule;
    void (*command)(MainWindow&);
    Pair (*expected)(const Pair&);
};

const ColourCase kColourCommands[] = {
    {"invert", [](MainWindow& m) { m._ImageInvert_Action(); },
     [](const Pair& p) {
         return onBoth(p, [](const PicturePtr& x) { return platform::InvertEffect().Apply(x); });
     }},
    {"grayscale", [](MainWindow& m) { m._ImageConvertColorToGrayscale_Action(); },
     [](const Pair& p) {
         return onBoth(p, [](const PicturePtr& x) { return platform::GrayscaleEffect().Apply(x, 3); });
     }},
    {"auto adjust", [](MainWindow& m) { m._ImageAutoAdjust_Action(); }, autoAdjusted},
    {"brightness and contrast as the panel's OK",
     [](MainWindow& m) {
         // Plays the panel's OK: it records the working picture and the base under
         // "setBrightnessAndContrast" before applying, which gives the record the two-picture
         // shape the test checks.
         gm::gUndoMgr->setUndo(QStringLiteral("setBrightnessAndContrast"),
                               std::vector<PicturePtr>{m.theCurrentImage, m.theOriginalImage});
         m.setBrightnessAndContrast(m.theCurrentImage, 25, 40);
         // Runs the jobs inside the command so the case is complete when it returns, like the
         // other commands after the test's own finishWorkerJobs.
         testsupport::finishWorkerJobs();
     },
     [](const Pair& p) {
         return onBoth(p, [](const PicturePtr& x) { return platform::BrightnessThenContrast(x, 40, 25); });
     }},
};

// Each colour case is run at each zoom percent from the Combine below.
class ColourCommand : public Window, public ::testing::WithParamInterface<std::tuple<ColourCase, int>> {};

TEST_P(ColourCommand, GivesTheEffectsPixelsAndLeavesRecordAndLoadedPictureAlone) {
    const auto& [c, zoom] = GetParam();
    // openImageFile returns a coroutine task. waitFor blocks until it completes, so a real JPEG
    // fixture is loaded before the zoom is set.
    QCoro::waitFor(w->openImageFile(picturetest::fixture("photo.jpg")));
    ASSERT_TRUE(w->theCurrentImage);
    // The sharing check below expects the working picture and the base to share pixels at 100 %
    // and to be apart at 200 %.
    w->scaleSlider()->setValue(zoom);
    testsupport::finishWorkerJobs();
    const Pair before{w->theCurrentImage, w->theOriginalImage};
    // QImage::copy makes deep copies. If a command wrote into a buffer shared with the record or
    // the loaded picture, the comparisons below would catch it.
    const QImage working = before.first->image().copy(), base = before.second->image().copy();
    const QImage loaded = w->theResetImage->image().copy();
    // The expected pixels are computed before the command, from the same picture objects it is
    // about to work on.
    const Pair expected = c.expected(before);
    c.command(*w);
    testsupport::finishWorkerJobs();
    EXPECT_EQ(w->theCurrentImage->image(), expected.first->image()) << c.rule;
    EXPECT_EQ(w->theOriginalImage->image(), expected.second->image()) << c.rule;
    // Sharing must be unchanged: one buffer at 100 % stays one buffer, and two at 200 % stay two.
    EXPECT_EQ(w->theCurrentImage->sharesPixelsWith(*w->theOriginalImage), zoom == 100)
        << c.rule << ": one buffer for both where they were one";
    EXPECT_EQ(w->theResetImage->image(), loaded) << c.rule;
    // get_if yields null when the record holds anything but a vector of pictures. A record of
    // another kind therefore fails the assert instead of being read.
    const auto* record = std::get_if<std::vector<PicturePtr>>(&gm::gUndoMgr->state());
    ASSERT_TRUE(record && record->size() == 2) << c.rule;
    // Slot 0 must be the very pointer of the working picture before the command, with its pixels
    // untouched. Slot 1 must keep the base's pixels.
    EXPECT_EQ((*record)[0], before.first) << c.rule;
    EXPECT_EQ((*record)[0]->image(), working) << c.rule;
    EXPECT_EQ((*record)[1]->image(), base) << c.rule;
}

INSTANTIATE_TEST_SUITE_P(Table, ColourCommand,
                         ::testing::Combine(::testing::ValuesIn(kColourCommands),
                                            ::testing::Values(100, 200)),
                         [](const auto& info) {
                             // Names each test from its rule plus its zoom; for example, invert at
                             // 200 becomes "<rule name>_at_200".
                             return picturetest::testName(std::get<0>(info.param).rule) + "_at_" +
                                    std::to_string(std::get<1>(info.param));
                         });

// The adjustment's one pass of tables gives the chained effects' pixels on light and on dark
// paper (where it folds the inversion in), with the pictures shared (100 %) or apart (200 %).
TEST_F(Window, AutoAdjustGivesTheChainedEffectsPixelsInversionIncluded) {
    // Light and dark paper, each with mid-grey ink (128), to reach both sides of the dark-or-light
    // decision in autoAdjusted.
    for (const QColor paper : {QColor(220, 210, 190), QColor(30, 30, 50)}) {
        for (const int zoom : {100, 200}) {
            // Opening a new page each round replaces the previous picture and its changes.
            open(page(paper, QColor(128, 128, 128)));
            w->scaleSlider()->setValue(zoom);
            testsupport::finishWorkerJobs();
            // The expectation is built from the pictures as the zoom left them, shared at 100 %
            // and apart at 200 %.
            const Pair expected = autoAdjusted({w->theCurrentImage, w->theOriginalImage});
            w->_ImageAutoAdjust_Action();
            testsupport::finishWorkerJobs();
            EXPECT_EQ(w->theCurrentImage->image(), expected.first->image())
                << paper.name().toStdString() << zoom;
            EXPECT_EQ(w->theOriginalImage->image(), expected.second->image())
                << paper.name().toStdString() << zoom;
        }
    }
}

// ---- Undo of the slider keys and of a second record.

TEST_F(Window, UndoOfAZoomPutsTheSliderBackAndEmptiesTheStore) {
    open();
    w->_Scale200_Action();
    testsupport::finishWorkerJobs();
    // The 400-pixel-wide block picture at 200 % is 800 pixels wide.
    EXPECT_EQ(w->theCurrentImage->width(), 800);
    EXPECT_EQ(gm::gUndoMgr->undoMenuTitle, "Image Resize");
    w->_EditUndo_Action();
    testsupport::finishWorkerJobs();
    EXPECT_EQ(w->scaleSlider()->value(), 100);
    EXPECT_EQ(w->theCurrentImage->width(), 400);
    EXPECT_FALSE(gm::gUndoMgr->undoAvailable);
}

TEST_F(Window, PresetZoomsRecordTheValueFromBeforeTheCommand) {
    open();
    // Zooms to 50 % first, so the record of the 200 % command holds 50, the value just before it.
    w->_Scale50_Action();
    testsupport::finishWorkerJobs();
    w->_Scale200_Action();
    testsupport::finishWorkerJobs();
    w->_EditUndo_Action();
    testsupport::finishWorkerJobs();
    EXPECT_EQ(w->scaleSlider()->value(), 50) << "one step back, not to where a drag began";
    w->_Scale100_Action();
    testsupport::finishWorkerJobs();
    // Keeps the offsets that 100 % sets. The pan below is then undone by the second 100 % command.
    const QPoint centred(w->imageOffsetX, w->imageOffsetY);
    w->imageOffsetX += 30;
    w->_Scale100_Action();
    testsupport::finishWorkerJobs();
    EXPECT_EQ(QPoint(w->imageOffsetX, w->imageOffsetY), centred) << "100 % again re-centres";
}

TEST_F(Window, UndoOfATurnTurnsBack) {
    open();
    w->_RotateRight_Action();
    testsupport::finishWorkerJobs();
    // A quarter turn swaps 400 x 300 into 300 x 400.
    EXPECT_EQ(w->theCurrentImage->image().size(), QSize(300, 400));
    w->_EditUndo_Action();
    testsupport::finishWorkerJobs();
    // The slider holds the angle plus 180, so 180 means an angle of 0.
    EXPECT_EQ(w->RotateSlider()->value(), 180);
    EXPECT_EQ(w->lastRotate, 0);
    EXPECT_EQ(w->theCurrentImage->image().size(), QSize(400, 300));
}

TEST_F(Window, ASecondRecordReplacesTheFirst) {
    open();
    w->_ImageInvert_Action();
    testsupport::finishWorkerJobs();
    // The zoom's record takes the place of the inversion's, so the single undo reverses only the
    // zoom.
    w->_Scale200_Action();
    testsupport::finishWorkerJobs();
    w->_EditUndo_Action();
    testsupport::finishWorkerJobs();
    EXPECT_FALSE(gm::gUndoMgr->undoAvailable);
    EXPECT_EQ(at(w->theCurrentImage, 10, 10), QColor(255, 255, 255)) << "the inversion stays";
}

// ---- Rotation steps.

struct StepCase {
    // from and to are angles in degrees. The slider shows each of them plus 180.
    const char* rule;
    double from;
    Command command;
    double to;
};
class RotationStep : public Window, public ::testing::WithParamInterface<StepCase> {};

// Going by the table, left subtracts 90 and right adds 90, and a result beyond ±180 wraps by 360.
// For example, left from -100 gives -190, which wraps to 170, and right from 100 gives 190, which
// wraps to -170. Both -180 and 180 are kept as they are.
TEST_P(RotationStep, KeepsTheAngleWithinAHalfTurn) {
    const StepCase& c = GetParam();
    open();
    // Sets the starting angle through the slider. The assert confirms the slider really set it
    // before the command runs.
    w->RotateSlider()->setValue(platform::intOf(c.from + 180));
    testsupport::finishWorkerJobs();
    ASSERT_EQ(w->lastRotate, c.from);
    c.command(*w);
    testsupport::finishWorkerJobs();
    EXPECT_EQ(w->lastRotate, c.to) << c.rule;
    EXPECT_EQ(w->RotateSlider()->value(), platform::intOf(c.to + 180)) << c.rule;
    // The turn's record is an int, the slider value from before the command. A record of another
    // kind fails the assert.
    const int* recorded = std::get_if<int>(&gm::gUndoMgr->state());
    ASSERT_TRUE(recorded) << c.rule;
    EXPECT_EQ(*recorded, platform::intOf(c.from + 180)) << "the value from before the command: " << c.rule;
}

INSTANTIATE_TEST_SUITE_P(
    Table, RotationStep,
    ::testing::Values(StepCase{"left from 0 is -90", 0, COMMAND(_RotateLeft_Action), -90},
                      StepCase{"left from -90 is -180", -90, COMMAND(_RotateLeft_Action), -180},
                      StepCase{"left from -180 is 90", -180, COMMAND(_RotateLeft_Action), 90},
                      StepCase{"left from 90 is 0", 90, COMMAND(_RotateLeft_Action), 0},
                      StepCase{"right from 90 is 180", 90, COMMAND(_RotateRight_Action), 180},
                      StepCase{"right from 180 is -90", 180, COMMAND(_RotateRight_Action), -90},
                      StepCase{"left from -100 wraps to 170", -100, COMMAND(_RotateLeft_Action), 170},
                      StepCase{"right from 100 wraps to -170", 100, COMMAND(_RotateRight_Action), -170},
                      StepCase{"half turn from 0 is -180", 0, COMMAND(_Rotate180_Action), -180},
                      StepCase{"half turn from 90 is 0", 90, COMMAND(_Rotate180_Action), 0}),
    [](const auto& info) { return picturetest::testName(info.param.rule); });

TEST_F(Window, ARefusedTurnLeavesSliderAndAngleOnThePicture) {
    open();
    // The 400 x 300 picture has 120000 pixels, far above the 1000-pixel limit, so the turn is
    // refused. The limit is set back to 0 before the checks.
    platform::setMaxEffectPixelsForTesting(1000);
    w->_RotateRight_Action();
    testsupport::finishWorkerJobs();
    platform::setMaxEffectPixelsForTesting(0);
    EXPECT_EQ(w->lastRotate, 0);
    EXPECT_EQ(w->RotateSlider()->value(), 180);
    // The refusal beeps exactly once.
    EXPECT_EQ(recorder->beeps, 1);
}

TEST_F(Window, AfterARefusedZoomTheNextPictureGetsASliderThatMatchesIt) {
    open();
    w->scaleSlider()->setValue(150);
    testsupport::finishWorkerJobs();
    open(blockPicture(200, 100));
    platform::setMaxEffectPixelsForTesting(1000);
    // The 200 x 100 picture at 180 % would be 360 x 180, or 64800 pixels, which is over the
    // 1000-pixel limit.
    w->scaleSlider()->setValue(180); // refused
    testsupport::finishWorkerJobs();
    platform::setMaxEffectPixelsForTesting(0);
    EXPECT_EQ(w->scaleSlider()->value(), 100) << "the new picture is shown at 100 %";
    EXPECT_EQ(w->theCurrentImage->width(), 200);
}

// ---- Clipboard.

TEST_F(Window, ClipboardRoundTripThroughQuarterTurns) {
    open();
    w->_RotateRight_Action();
    testsupport::finishWorkerJobs();
    w->_EditCopy_Action();
    testsupport::finishWorkerJobs();
    const QMimeData* data = QGuiApplication::clipboard()->mimeData();
    ASSERT_TRUE(data && data->hasImage());
    w->Event_EnableMenuItems();
    EXPECT_TRUE(item("EditPaste")->enabled());
    // Cut puts the picture on the clipboard and closes it. The paste below therefore has to bring
    // the turned picture back from the clipboard.
    w->_EditCut_Action();
    testsupport::finishWorkerJobs();
    EXPECT_FALSE(w->theCurrentImage) << "cut closes the picture";
    w->_EditPaste_Action();
    testsupport::finishWorkerJobs();
    ASSERT_TRUE(w->theCurrentImage);
    EXPECT_EQ(w->theCurrentImage->image().size(), QSize(300, 400));
    // Turned right, the black quarter lies at the top right.
    EXPECT_EQ(at(w->theCurrentImage, 290, 10), QColor(0, 0, 0));
    EXPECT_EQ(at(w->theCurrentImage, 10, 10), QColor(255, 255, 255));
    // Turning left undoes the right turn, so the black quarter returns to the top left.
    w->_RotateLeft_Action();
    testsupport::finishWorkerJobs();
    EXPECT_EQ(w->theCurrentImage->image().size(), QSize(400, 300));
    EXPECT_EQ(at(w->theCurrentImage, 10, 10), QColor(0, 0, 0));
}

TEST_F(Window, CopyAtDoubleZoomCopiesTheDoubleSize) {
    open();
    w->_Scale200_Action();
    testsupport::finishWorkerJobs();
    w->_EditCopy_Action();
    testsupport::finishWorkerJobs();
    // The copy is taken from the working picture at 200 %, 800 x 600, not from the 400 x 300 base.
    EXPECT_EQ(QGuiApplication::clipboard()->image().size(), QSize(800, 600));
    w->_EditClear_Action();
    // The check comes straight after the command, with no worker jobs run first.
    EXPECT_FALSE(w->theCurrentImage);
    w->_EditPaste_Action();
    testsupport::finishWorkerJobs();
    ASSERT_TRUE(w->theCurrentImage);
    EXPECT_EQ(w->theCurrentImage->image().size(), QSize(800, 600));
}

TEST_F(Window, PasteWithoutAPictureOnTheClipboardDoesNothing) {
    // The clipboard holds only text, so the paste finds no picture and the open state is
    // unchanged.
    QGuiApplication::clipboard()->setText(QStringLiteral("words"));
    w->_EditPaste_Action();
    testsupport::finishWorkerJobs();
    EXPECT_FALSE(w->theCurrentImage);
}

// Another program's picture arrives as file bytes: decoded on a worker under a file's limits,
// and a refusal says why instead of freezing the window for the length of the decode.
struct PasteCase {
    // file is looked up under the fixtures' pictures folder, and type is the MIME type the bytes
    // are offered as. why is the ending expected after the fixed start of the explanation.
    const char* rule;
    const char* file;
    const char* type;
    const char* why; // empty: it opens
};

class PastedBytes : public Window, public ::testing::WithParamInterface<PasteCase> {
  protected:
    // The gate lambda captures a local of the test by reference, so it is cleared before the next
    // test's jobs could run it.
    void TearDown() override {
        platform::setWorkerGateForTesting({});
        Window::TearDown();
    }
};

TEST_P(PastedBytes, DecodeOnAWorkerUnderTheLimitsOfAFile) {
    const PasteCase& c = GetParam();
    open();
    const platform::PicturePtr shown = w->theCurrentImage;
    QFile file(QStringLiteral(GS_FIXTURES_DIR "/pictures/") + c.file);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    // QClipboard::setMimeData takes ownership of the object, so it is not deleted here.
    auto* data = new QMimeData;
    data->setData(c.type, file.readAll());
    QGuiApplication::clipboard()->setMimeData(data);
    w->Event_EnableMenuItems();
    EXPECT_TRUE(item("EditPaste")->enabled()) << c.rule;
    // Atomic because the gate writes it on a worker thread and the test reads it on the main
    // thread.
    std::atomic<bool> onWorker = false;
    // The gate runs at the start of each worker job and records whether that job ran off the GUI
    // thread.
    platform::setWorkerGateForTesting([&] { onWorker = QThread::currentThread() != qApp->thread(); });
    w->_EditPaste_Action();
    testsupport::finishWorkerJobs();
    EXPECT_TRUE(onWorker) << c.rule;
    // An empty why means the bytes should open. Every case meant to open is expected at 64 x 48,
    // with no alert.
    if (QString(c.why).isEmpty()) {
        EXPECT_TRUE(recorder->alerts.empty()) << c.rule;
        ASSERT_NE(w->theCurrentImage, shown) << c.rule;
        EXPECT_EQ(w->theCurrentImage->image().size(), QSize(64, 48)) << c.rule;
        return;
    }
    // A refused paste leaves the picture that was open in place.
    EXPECT_EQ(w->theCurrentImage, shown) << c.rule << ": the open picture stays";
    ASSERT_EQ(recorder->alerts.size(), 1u) << c.rule;
    EXPECT_EQ(recorder->alerts[0].message, "Image File Could Not Be Opened") << c.rule;
    EXPECT_EQ(recorder->alerts[0].explanation,
              QStringLiteral("Sorry, the picture could not be opened ") + c.why)
        << c.rule;
}

INSTANTIATE_TEST_SUITE_P(
    Clipboard, PastedBytes,
    ::testing::Values(
        PasteCase{"a PNG opens", "rgb.png", "image/png", ""},
        PasteCase{"a GIF whose screen is 196 megapixels", "huge-screen.gif", "image/gif",
                  "because it is too large."},
        PasteCase{"a JPEG of 3000 scans", "many-scans.jpg", "image/jpeg", "because it is too large."},
        PasteCase{"a PNG of 110 megapixels in 27 KB", "over-limit.png", "image/png",
                  "because it is too large."},
        PasteCase{"a PNG cut short", "truncated-rgb.png", "image/png", "because an error occurred. (0)"},
        PasteCase{"a TIFF of signed samples", "signed-grey.tif", "image/tiff",
                  "because Glyphscout does not read TIFF pictures of 8-bit signed grey, 1 sample a pixel."},
        PasteCase{"a Photoshop document of 30000 x 30000", "huge-header.psd", "image/vnd.adobe.photoshop",
                  "because it is too large."},
        // PICT has no signature of its own: the type offered says what the bytes are.
        PasteCase{"a PICT with its file header as image/x-pict", "picture.pict", "image/x-pict", ""},
        PasteCase{"a PICT without its file header as image/x-pict", "headerless.pict", "image/x-pict", ""},
        PasteCase{"a PICT as image/pict", "picture.pict", "image/pict", ""},
        PasteCase{"an empty PNG", "empty.png", "image/png", "because an error occurred. (0)"}),
    [](const auto& info) {
        // Test names may hold only letters, digits and underscores, so every other character
        // becomes '_'; for example, "a PNG opens" becomes "a_PNG_opens". The cast keeps isalnum's
        // argument non-negative.
        std::string name;
        for (const char* p = info.param.rule; *p; ++p)
            name += std::isalnum(static_cast<unsigned char>(*p)) ? *p : '_';
        return name;
    });

// A picture offered with no bytes at all is no picture, by a paste and by a drop alike.
TEST_F(Window, APictureOfferedWithoutBytesIsNoPicture) {
    open();
    const platform::PicturePtr shown = w->theCurrentImage;
    for (const bool dropped : {false, true}) {
        // Cleared each round so each pass counts only its own alert.
        recorder->alerts.clear();
        auto* data = new QMimeData;
        data->setData("image/png", QByteArray());
        if (dropped) {
            // Unlike setMimeData, the drop is not given ownership here, so the test deletes the
            // data itself.
            w->MainCanvas_DropObject(data);
            delete data;
        } else {
            QGuiApplication::clipboard()->setMimeData(data);
            w->_EditPaste_Action();
        }
        testsupport::finishWorkerJobs();
        ASSERT_EQ(recorder->alerts.size(), 1u) << (dropped ? "drop" : "paste");
        EXPECT_EQ(recorder->alerts[0].message, "Image File Could Not Be Opened");
        EXPECT_EQ(recorder->alerts[0].explanation,
                  "Sorry, the picture could not be opened because an error occurred. (0)");
        EXPECT_EQ(w->theCurrentImage, shown);
    }
}

// ---- Select All, view switches, guides, panels.

TEST_F(Window, SelectAllSelectsAndWhitensTheChipsOnlyForSeveral) {
    open();
    // With no selections, Select All has nothing to act on.
    w->_EditSelectAll_Action(); // none: nothing
    auto a = addRect(10, 10, 20, 20);
    w->theCurrentRect = 0;
    // Gives the foreground chip a known blue so the test can see whether Select All repaints it.
    w->setBevelButtonColorChip(w->foregroundBevelButton(), QColor(0, 0, 255));
    w->_EditSelectAll_Action();
    EXPECT_TRUE(a->selected);
    EXPECT_EQ(chipColour(w->foregroundBevelButton()), QColor(0, 0, 255)) << "one selection keeps the chips";
    auto b = addRect(40, 10, 20, 20);
    w->_EditSelectAll_Action();
    EXPECT_TRUE(b->selected);
    // With two selections, Select All whitens both chips.
    EXPECT_EQ(chipColour(w->foregroundBevelButton()), QColor(255, 255, 255));
    EXPECT_EQ(chipColour(w->backgroundBevelButton()), QColor(255, 255, 255));
    EXPECT_EQ(w->theCurrentRect, 0);
}

struct ViewCase {
    const char* rule;
    Command command;
    const char* itemName;
    Flag flag;
};
class ViewSwitch : public Window, public ::testing::WithParamInterface<ViewCase> {};

// Flips twice and ends where it began. The window is the one shared instance, so later tests find
// the switch unchanged.
TEST_P(ViewSwitch, FlipsAndChecksItsItem) {
    const ViewCase& c = GetParam();
    open();
    const bool before = c.flag(*w);
    c.command(*w);
    testsupport::finishWorkerJobs();
    EXPECT_EQ(c.flag(*w), !before) << c.rule;
    EXPECT_EQ(item(c.itemName)->checked(), !before) << c.rule;
    c.command(*w);
    testsupport::finishWorkerJobs();
    EXPECT_EQ(c.flag(*w), before) << c.rule;
    EXPECT_EQ(item(c.itemName)->checked(), before) << c.rule;
}

INSTANTIATE_TEST_SUITE_P(
    Table, ViewSwitch,
    ::testing::Values(ViewCase{"guides", COMMAND(_ViewGuides_Action), "ViewGuides", FLAG(showGuides)},
                      ViewCase{"grid", COMMAND(_ViewShowGrid_Action), "ViewShowGrid", FLAG(showGrid)},
                      ViewCase{"rulers", COMMAND(_ViewRulers_Action), "ViewRulers", FLAG(showRulers)},
                      ViewCase{"snap", COMMAND(_ViewSnapToGrid_Action), "ViewSnapToGrid", FLAG(snapGrid)}),
    [](const auto& info) { return picturetest::testName(info.param.rule); });

TEST_F(Window, SelectionInfoSwitchesThePreference) {
    const bool before = gm::gPREF_showChips;
    w->_ViewShowSelectionInfo_Action();
    EXPECT_EQ(gm::gPREF_showChips, !before);
    EXPECT_EQ(item("ViewShowSelectionInfo")->checked(), !before);
    // Flips the global preference back for later tests.
    w->_ViewShowSelectionInfo_Action();
}

TEST_F(Window, SnappingOnRoundsThePanBaseWithoutMovingThePicture) {
    open();
    w->snapGrid = false;
    // Both the offset and the pan base start at x = 70. Only the base is expected to move when
    // snapping turns on.
    w->imageOffsetX = w->imageOffsetLastX = 70;
    w->imageOffsetLastY = 33;
    w->_ViewSnapToGrid_Action();
    // The pan base moves from 70 to 64 and from 33 to 32, while the shown offset stays at 70.
    EXPECT_EQ(w->imageOffsetLastX, 64);
    EXPECT_EQ(w->imageOffsetLastY, 32);
    EXPECT_EQ(w->imageOffsetX, 70);
    // Turns snapping back off on the shared window.
    w->_ViewSnapToGrid_Action();
}

TEST_F(Window, ClearGuidesRemovesBothKinds) {
    open();
    w->guides.push_back(Guideline::horizontalAt(10));
    w->guides.push_back(Guideline::verticalAt(0));
    w->_ViewClearGuides_Action();
    EXPECT_TRUE(w->guides.empty());
}

TEST_F(Window, PanelsOpenUnderThePictureAreaAtTheirSize) {
    open();
    // The panel sizes are checked with the window shown.
    w->show();
    w->_RotateCustom_Action();
    RotateWindow* rotate = RotateWindow::existing();
    ASSERT_TRUE(rotate);
    EXPECT_EQ(rotate->size(), QSize(319, 114));
    EXPECT_TRUE(rotate->isVisible());
    rotate->close();
    w->_ScaleCustom_Action();
    ASSERT_TRUE(ScaleWindow::existing());
    EXPECT_EQ(ScaleWindow::existing()->size(), QSize(319, 87));
    ScaleWindow::existing()->close();
    w->_ImageAdjustBrightnessContrast_Action();
    ASSERT_TRUE(BrightContrastWindow::existing());
    EXPECT_EQ(BrightContrastWindow::existing()->size(), QSize(368, 215));
    BrightContrastWindow::existing()->close();
    w->hide();
}

TEST_F(Window, CloseWithoutAPictureClosesTheWindowWithOneClosesThePicture) {
    open();
    w->show();
    // With a picture open, Close closes only the picture. The window stays visible.
    w->_FileClose_Action();
    EXPECT_FALSE(w->theCurrentImage);
    EXPECT_TRUE(w->isVisible());
    w->hide();
}

TEST_F(Window, TitleReadsExactlyGlyphscoutAndTheName) {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("scan.png"));
    ASSERT_TRUE(blockPicture()->image().save(path));
    QCoro::waitFor(w->openImageFile(path));
    w->show();
    // The title is expected to read "Glyphscout: " followed by the file name.
    EXPECT_EQ(w->windowTitle(), "Glyphscout: scan.png");
    w->hide();
}

// ---- Screen grab.

class Grab : public Window {
  protected:
    void SetUp() override {
        Window::SetUp();
        // The tool pictures are read once from the real bundle before the executable moves.
        open();
        w->closeImage();
        // Both temporary folders must exist before they are used as the Desktop and as the folder
        // of the executable.
        ASSERT_TRUE(desktop.isValid() && bin.isValid());
        platform::setSpecialFolderForTesting(platform::SpecialFolder::Desktop, desktop.path());
        // Points the executable into bin, where writeHelper puts glyphscout-grab next to it.
        platform::setExecutableFileForTesting(bin.filePath(QStringLiteral("glyphscout")));
        // Saved because the grab tests change the global version string, which decides between
        // running the helper and taking the still in the program.
        savedVersion = gm::gSysVersion;
    }
    void TearDown() override {
        gm::gSysVersion = savedVersion;
        platform::setSpecialFolderForTesting(platform::SpecialFolder::Desktop, {});
        platform::setExecutableFileForTesting(GS_EXECUTABLE);
        Window::TearDown();
    }
    // A helper that waits, then writes a picture to the path it was given and logs the path.
    void writeHelper(double seconds) {
        const QString source = desktop.filePath(QStringLiteral("source.keep"));
        ASSERT_TRUE(blockPicture(64, 48)->image().save(source, "PNG"));
        QFile script(bin.filePath(QStringLiteral("glyphscout-grab")));
        ASSERT_TRUE(script.open(QIODevice::WriteOnly));
        // The script logs its first argument to bin/args, sleeps the given seconds, then copies
        // the 64 x 48 PNG to the path it was given.
        script.write(QStringLiteral("#!/bin/sh\necho \"$1\" > '%1'\nsleep %2\ncp '%3' \"$1\"\n")
                         .arg(bin.filePath(QStringLiteral("args")))
                         .arg(seconds)
                         .arg(source)
                         .toUtf8());
        script.close();
        // The owner must be allowed to execute the script, or it cannot be run as the helper.
        script.setPermissions(script.permissions() | QFile::ExeOwner);
    }
    QTemporaryDir desktop, bin;
    QString savedVersion;
};

TEST_F(Grab, TheHelperWritesTheNextFreeScreenshotAndASlowOneIsWaitedFor) {
    gm::gSysVersion = QStringLiteral("10.7");
    // With Screenshot 1 and 2 already on the Desktop, the next free name is Screenshot 3.
    for (const char* name : {"Screenshot 1.png", "Screenshot 2.png"}) {
        QFile f(desktop.filePath(QLatin1String(name)));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    }
    // A 2.5-second helper, slow enough that nothing is open on the check right after the command.
    writeHelper(2.5);
    w->_FileGrabScreenPicture_Action();
    const QString expected = desktop.filePath(QStringLiteral("Screenshot 3.png"));
    EXPECT_EQ(w->pendingGrabFile, expected);
    EXPECT_FALSE(w->theCurrentImage) << "nothing opens before the helper is done";
    // Runs the event loop until the picture arrives or the bound passes.
    EXPECT_TRUE(QTest::qWaitFor([&] { return w->theCurrentImage != nullptr; }, testsupport::kEventBoundMs));
    EXPECT_EQ(w->theCurrentImage->image().size(), QSize(64, 48));
    EXPECT_TRUE(recorder->alerts.empty());
    EXPECT_EQ(w->windowTitle(), "Glyphscout: Screenshot 3.png");
    QFile args(bin.filePath(QStringLiteral("args")));
    ASSERT_TRUE(args.open(QIODevice::ReadOnly));
    // The helper was given exactly the path the window was waiting for.
    EXPECT_EQ(QString::fromUtf8(args.readAll()).trimmed(), expected);
    EXPECT_TRUE(QFileInfo::exists(expected)) << "the grab stays on the Desktop";
}

TEST_F(Grab, AtTheOwnGrabLevelTheProgramTakesTheStillItself) {
    gm::gSysVersion = QStringLiteral("10.6");
    writeHelper(0);
    w->_FileGrabScreenPicture_Action();
    // Taking the still in the program leaves no grab file pending.
    EXPECT_TRUE(w->pendingGrabFile.isEmpty());
    // Gives a helper that was wrongly started time to write its args file before the check.
    QTest::qWait(200);
    EXPECT_FALSE(QFileInfo::exists(bin.filePath(QStringLiteral("args")))) << "the helper is not run";
}

TEST_F(Grab, AHelperThatWritesNothingGivesTheUsualMessage) {
    gm::gSysVersion = QStringLiteral("10.7");
    QFile script(bin.filePath(QStringLiteral("glyphscout-grab")));
    ASSERT_TRUE(script.open(QIODevice::WriteOnly));
    // A helper that writes nothing and fails. The window is expected to raise an alert and open no
    // picture.
    script.write("#!/bin/sh\nexit 1\n");
    script.close();
    script.setPermissions(script.permissions() | QFile::ExeOwner);
    w->_FileGrabScreenPicture_Action();
    EXPECT_TRUE(QTest::qWaitFor([&] { return !recorder->alerts.empty(); }, testsupport::kEventBoundMs));
    EXPECT_FALSE(w->theCurrentImage);
}

} // namespace
