/*
 * Drives the application's main window through its singleton to check the tool palette, colour
 * chips, busy switch, zoom and rotate sliders, Auto Select advice, hit tests, selection deletion
 * with undo, and colour measurement. Every test reaches the same MainWindow::instance(), so the
 * CanvasWindow fixture resets that shared window to a known state before each one. Tests act
 * through simulated mouse, wheel and key events or direct calls. They drain background rendering
 * with testsupport::finishWorkerJobs after slider moves. Then they read back drawMode, button
 * backdrops, chip icon pixels and the global undo manager's record. The palette tests are
 * parameterised over the kButtons table, so each tool button runs through the same cases.
 */
#include "app/GlobalModule.h"
#include "canvas/SelectionRectangle.h"
#include "image/UndoManager.h"
#include "mainwindow/MainWindow.h"
#include "platform/Canvas.h"
#include "platform/Desktop.h"
#include "platform/Slider.h"
#include "resources/Resources.h"
#include "tests/support/Recorder.h"

#include "tests/support/Selections.h"
#include "tests/support/WorkerJobs.h"

#include <QApplication>
#include <QCheckBox>
#include <QEnterEvent>
#include <QFont>
#include <QLabel>
#include <QPainter>
#include <QTest>
#include <QToolButton>
#include <QTreeWidget>
#include <QWheelEvent>
#include <gtest/gtest.h>

namespace gm = GlobalModule;
using platform::PicturePtr;

namespace {

// The main window with a picture open, no selections, guides or undo record, both sliders
// at their middles and the selection tool chosen.
class CanvasWindow : public ::testing::Test {
  protected:
    // Points the platform layer at the test executable once for the whole suite, before any test's
    // SetUp reaches the window.
    static void SetUpTestSuite() { platform::setExecutableFileForTesting(GS_EXECUTABLE); }

    // Slider values are restored first, while theCurrentImage is null, and worker jobs are drained
    // after each move, so no leftover render lands on the fresh 400x300 picture made afterwards.
    // The remaining fields clear what an earlier test left behind: selections, guides, offsets,
    // the busy flag, chip states, slider enablement, the mouse-control preference and the undo
    // record. Some tests call SetUp() again mid-test to start each case from this state.
    void SetUp() override {
        w = MainWindow::instance();
        w->theCurrentImage = nullptr; // the sliders go back without rendering
        w->scaleSlider()->setValue(100);
        // Drains the render started by the scale change before the rotate slider moves.
        testsupport::finishWorkerJobs();
        w->RotateSlider()->setValue(180);
        testsupport::finishWorkerJobs();
        w->theOriginalImage = platform::Picture::create(400, 300);
        w->theCurrentImage = w->theOriginalImage;
        w->selRects.clear();
        w->guides.clear();
        // -1 means no current selection; hit tests and colour measuring both depend on it.
        w->theCurrentRect = -1;
        w->isWorking = false;
        w->imageOffsetX = w->imageOffsetY = 0;
        w->drawMode = MainWindow::drawModeSelect;
        // selectTool changes the palette pictures, while drawMode is assigned on its own; several
        // tests set the two independently.
        w->selectTool(MainWindow::toolButtonSelect);
        w->foregroundBevelButton()->setChecked(false);
        w->backgroundBevelButton()->setChecked(false);
        w->foregroundBevelButton()->setEnabled(true);
        w->backgroundBevelButton()->setEnabled(true);
        w->scaleSlider()->setEnabled(true);
        w->RotateSlider()->setEnabled(true);
        // The sliders honour wheel input only while this preference is on, as
        // WheelChangesNothingUnlessAllowed checks.
        gm::gPREF_doMouseControl = true;
        // Leaves undoAvailable false, so a test can assert on the first record an action makes.
        gm::gUndoMgr->clearUndo();
    }

    // Builds a selection through the support helper and appends it to selRects, so its index
    // equals the number of earlier addRect calls. The shared pointer is returned so a test can
    // change or inspect the selection after window operations.
    static std::shared_ptr<selectionRectangle> addRect(double x, double y, int width, int height,
                                                       const QString& character = {}, bool selected = false) {
        auto r = testsupport::makeSelection(x, y, width, height, character, selected);
        MainWindow::instance()->selRects.push_back(r);
        return r;
    }

    // Renders the chip's icon at its icon size and samples the centre pixel, which is how tests
    // read the colour a chip shows.
    static QColor chipColour(QToolButton* chip) {
        const QImage icon = chip->icon().pixmap(chip->iconSize()).toImage();
        return icon.pixelColor(icon.width() / 2, icon.height() / 2);
    }

    MainWindow* w = nullptr;
};

// ---- tool palette ----

struct ToolButton {
    // Used in failure messages and as the parameterised test's name suffix.
    const char* name;
    // Member-function pointer to the window accessor that returns this button's canvas.
    platform::Canvas* (MainWindow::*control)() const;
    // Getters for the bundle pictures of the four looks: idle, hovered, pressed and disabled.
    PicturePtr (*normal)();
    PicturePtr (*over)();
    PicturePtr (*down)();
    PicturePtr (*disabled)();
    // Code passed to selectTool to show this button pressed.
    int code;
    // drawMode the window should have after this button is pressed.
    int mode;
};

// Order matters: shown() reads the palette as Hand, Select, Eraser, and every expected-picture
// vector follows this order.
const ToolButton kButtons[] = {
    {"Hand", &MainWindow::HandToolCanvas, Resources::handnormal, Resources::handover, Resources::handdown,
     Resources::handdisabled, MainWindow::toolButtonHand, MainWindow::drawModeHand},
    {"Select", &MainWindow::SelectToolCanvas, Resources::selectnormal, Resources::selectover,
     Resources::selectdown, Resources::selectdisabled, MainWindow::toolButtonSelect,
     MainWindow::drawModeSelect},
    {"Eraser", &MainWindow::EraserToolCanvas, Resources::erasernormal, Resources::eraserover,
     Resources::eraserdown, Resources::eraserdisabled, MainWindow::toolButtonEraser,
     MainWindow::drawModeEraser},
};

// Returns each button's current backdrop in kButtons order, so one comparison against a vector of
// three pictures checks the whole palette.
std::vector<PicturePtr> shown(MainWindow* w) {
    std::vector<PicturePtr> pictures;
    for (const ToolButton& b : kButtons)
        pictures.push_back((w->*b.control)()->backdrop());
    return pictures;
}

// Left click at (18,11), the same point enter() uses.
void press(platform::Canvas* button) {
    QTest::mouseClick(button, Qt::LeftButton, {}, QPoint(18, 11));
}

// Sends an enter event directly instead of moving the cursor, so hovering can be tested without a
// real pointer.
void enter(platform::Canvas* button) {
    QEnterEvent e(QPointF(18, 11), QPointF(18, 11), QPointF(18, 11));
    QApplication::sendEvent(button, &e);
}

// Plain Leave event paired with enter(); the backdrop should fall back to what the button showed
// before hovering.
void leave(platform::Canvas* button) {
    QEvent e(QEvent::Leave);
    QApplication::sendEvent(button, &e);
}

// Combines the window fixture with a ToolButton parameter; it is instantiated once per kButtons
// entry below.
class ToolPalette : public CanvasWindow, public ::testing::WithParamInterface<ToolButton> {};

} // namespace

// Each table row gives the three backdrops one palette code should show. Codes 5 and -1 match no
// row and are applied after each row. They must leave that palette unchanged, so selectTool
// ignores unknown codes rather than resetting the buttons.
TEST_F(CanvasWindow, SelectToolShowsEachCodesPictures) {
    for (const ToolButton& b : kButtons)
        ASSERT_TRUE(b.normal() && b.over() && b.down() && b.disabled()) << b.name << ": bundle pictures";
    using P = std::vector<PicturePtr>;
    // toolButtonsDisabled shows all three disabled, toolButtonsUp shows all three idle, and each
    // single tool code presses only its own button.
    const struct {
        int code;
        P pictures;
    } table[] = {
        {MainWindow::toolButtonsDisabled,
         P{Resources::handdisabled(), Resources::selectdisabled(), Resources::eraserdisabled()}},
        {MainWindow::toolButtonHand,
         P{Resources::handdown(), Resources::selectnormal(), Resources::erasernormal()}},
        {MainWindow::toolButtonSelect,
         P{Resources::handnormal(), Resources::selectdown(), Resources::erasernormal()}},
        {MainWindow::toolButtonEraser,
         P{Resources::handnormal(), Resources::selectnormal(), Resources::eraserdown()}},
        {MainWindow::toolButtonsUp,
         P{Resources::handnormal(), Resources::selectnormal(), Resources::erasernormal()}},
    };
    for (const auto& row : table) {
        w->selectTool(row.code);
        EXPECT_EQ(shown(w), row.pictures) << "code " << row.code;
        for (int other : {5, -1}) {
            w->selectTool(other);
            EXPECT_EQ(shown(w), row.pictures) << "code " << other << " changes nothing";
        }
    }
}

// Starts from a different tool with a matching drawMode and eraserSize 33. The press must then
// change drawMode to the button's mode and the backdrop to pressed. eraserSize becomes 10 only
// when the Eraser is pressed.
TEST_P(ToolPalette, PressChoosesTheToolOfANormalButton) {
    const ToolButton& b = GetParam();
    // Start from another tool.
    const int other =
        b.code == MainWindow::toolButtonHand ? MainWindow::toolButtonSelect : MainWindow::toolButtonHand;
    // Hand, unless the parameter is Hand itself, in which case Select, so the press never lands on
    // an already pressed button.
    w->selectTool(other);
    w->drawMode = other;
    w->eraserSize = 33;
    press((w->*b.control)());
    EXPECT_EQ(w->drawMode, b.mode);
    EXPECT_EQ((w->*b.control)()->backdrop(), b.down());
    EXPECT_EQ(w->eraserSize, b.code == MainWindow::toolButtonEraser ? 10 : 33);
}

// Two phases: first the button is already pressed, then the whole palette is disabled. In both,
// clicks, enter and leave must leave drawMode, eraserSize and the backdrop exactly as they were.
TEST_P(ToolPalette, PressedAndDisabledButtonsIgnorePressesAndHovering) {
    const ToolButton& b = GetParam();
    platform::Canvas* button = (w->*b.control)();

    w->selectTool(b.code);
    w->drawMode = 77; // any change would show
    w->eraserSize = 25;
    press(button);
    enter(button);
    EXPECT_EQ(w->drawMode, 77) << "the pressed button";
    EXPECT_EQ(w->eraserSize, 25);
    EXPECT_EQ(button->backdrop(), b.down());
    leave(button);
    EXPECT_EQ(button->backdrop(), b.down());

    w->selectTool(MainWindow::toolButtonsDisabled);
    press(button);
    enter(button);
    EXPECT_EQ(w->drawMode, 77) << "a disabled button";
    EXPECT_EQ(button->backdrop(), b.disabled());
    leave(button);
    EXPECT_EQ(button->backdrop(), b.disabled());
}

// With every button up, entering shows the hover picture and leaving restores the idle one.
TEST_P(ToolPalette, HoveringANormalButton) {
    const ToolButton& b = GetParam();
    platform::Canvas* button = (w->*b.control)();
    w->selectTool(MainWindow::toolButtonsUp);
    enter(button);
    EXPECT_EQ(button->backdrop(), b.over());
    leave(button);
    EXPECT_EQ(button->backdrop(), b.normal());
}

// Clicking the foreground chip enters colour-pick mode. Any tool button then still switches
// drawMode and shows pressed, while the chip stays checked.
TEST_P(ToolPalette, DuringAColourPickEveryButtonAnswersAndTheChipStaysDown) {
    const ToolButton& b = GetParam();
    w->foregroundBevelButton()->click();
    ASSERT_EQ(w->drawMode, MainWindow::drawModeColorPick);
    press((w->*b.control)());
    EXPECT_EQ(w->drawMode, b.mode);
    EXPECT_EQ((w->*b.control)()->backdrop(), b.down());
    EXPECT_TRUE(w->foregroundBevelButton()->isChecked());
}

// The lambda names each instance after its button, for example
// Buttons/ToolPalette.HoveringANormalButton/Hand.
INSTANTIATE_TEST_SUITE_P(Buttons, ToolPalette, ::testing::ValuesIn(kButtons),
                         [](const auto& info) { return std::string(info.param.name); });

// ---- colour chips ----

// ---- busy switch ----

// What the busy switch turns off shows it: each control is drawn otherwise while busy.
TEST_F(CanvasWindow, EveryControlTheBusySwitchTurnsOffLooksOff) {
    addRect(10, 10, 40, 30);
    w->theCurrentRect = 0; // the chips are on while idle
    // The interface is turned on and each control grabbed, so the busy look is compared against
    // that same control's idle look.
    w->setInterface(true);
    QWidget* const controls[] = {
        w->Listbox1(),         w->scaleSlider(),           w->RotateSlider(),         w->StaticText1(),
        w->StaticText2(),      w->autoSelectBtn(),         w->HandToolCanvas(),       w->SelectToolCanvas(),
        w->EraserToolCanvas(), w->foregroundBevelButton(), w->backgroundBevelButton()};
    std::vector<QImage> idle;
    for (QWidget* control : controls) {
        ASSERT_TRUE(control->isEnabled()) << control->objectName().toStdString();
        idle.push_back(control->grab().toImage());
    }
    w->isWorking = true;
    w->setInterface(false);
    // Each control must be disabled, and its grabbed pixels must differ from its idle grab. A
    // control that is disabled but drawn unchanged fails.
    for (size_t i = 0; i < std::size(controls); ++i) {
        QWidget* control = controls[i];
        EXPECT_FALSE(control->isEnabled()) << control->objectName().toStdString();
        EXPECT_NE(control->grab().toImage(), idle[i])
            << control->objectName().toStdString() << " looks the same while busy";
    }
    // The window is shared with later tests, and SetUp does not re-enable the list box, labels,
    // Auto Select button or tool canvases, so the interface is turned back on here.
    w->isWorking = false;
    w->setInterface(true);
}

// Eraser is the tool. The first chip click saves it in lastMode, switches to colour pick and shows
// all three tool buttons idle. The second click restores Eraser with its pressed picture.
TEST_F(CanvasWindow, ChipDownStartsAColourPickAndUpReturnsToTheTool) {
    w->selectTool(MainWindow::toolButtonEraser);
    w->drawMode = MainWindow::drawModeEraser;
    w->foregroundBevelButton()->click();
    EXPECT_EQ(w->drawMode, MainWindow::drawModeColorPick);
    EXPECT_EQ(w->lastMode, MainWindow::drawModeEraser);
    EXPECT_EQ(shown(w), (std::vector<PicturePtr>{Resources::handnormal(), Resources::selectnormal(),
                                                 Resources::erasernormal()}));
    w->foregroundBevelButton()->click();
    EXPECT_EQ(w->drawMode, MainWindow::drawModeEraser);
    EXPECT_EQ(w->EraserToolCanvas()->backdrop(), Resources::eraserdown());
}

// Hand is current. The background chip starts a pick, then the foreground chip takes it over and
// unchecks the background chip. lastMode stays Hand rather than becoming colour pick, so closing
// the foreground chip returns to Hand.
TEST_F(CanvasWindow, SecondChipTakesOverTheColourPick) {
    w->selectTool(MainWindow::toolButtonHand);
    w->drawMode = MainWindow::drawModeHand;
    w->backgroundBevelButton()->click();
    w->foregroundBevelButton()->click();
    EXPECT_FALSE(w->backgroundBevelButton()->isChecked());
    EXPECT_TRUE(w->foregroundBevelButton()->isChecked());
    EXPECT_EQ(w->drawMode, MainWindow::drawModeColorPick);
    EXPECT_EQ(w->lastMode, MainWindow::drawModeHand);
    w->foregroundBevelButton()->click();
    EXPECT_EQ(w->drawMode, MainWindow::drawModeHand) << "back to the tool before the first chip";
    EXPECT_EQ(w->HandToolCanvas()->backdrop(), Resources::handdown());
}

// setChecked emits no clicked signal, so drawMode stays Select; only user clicks start a pick.
TEST_F(CanvasWindow, ChipsSetFromCodeRunNoHandler) {
    w->foregroundBevelButton()->setChecked(true);
    EXPECT_EQ(w->drawMode, MainWindow::drawModeSelect);
}

// ---- sliders ----

namespace {
// Builds a vertical wheel event at (10,8) inside the target, with angleDelta y equal to delta
// times notches and no pixel delta. 120 is one standard notch, so 3 notches at the default delta
// give 360.
void wheel(QWidget* target, int notches, int delta = 120) {
    const QPointF at(10, 8);
    QWheelEvent e(at, target->mapToGlobal(at), QPoint(), QPoint(0, delta * notches), Qt::NoButton,
                  Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(target, &e);
}
} // namespace

// Three notches turn the rotate slider from 180 to 183, and the rotateImage record keeps the
// earlier value 180. lastRotate reads 3.0, the offset from the middle. Then two notches down move
// zoom from 100 to 98 and record 100, and the 400-wide picture renders at 400 × 0.98 = 392.
TEST_F(CanvasWindow, WheelOverRotateSliderTurnsItAndRecordsTheValueBefore) {
    wheel(w->RotateSlider(), 3);
    testsupport::finishWorkerJobs();
    EXPECT_EQ(w->RotateSlider()->value(), 183);
    EXPECT_EQ(gm::gUndoMgr->action(), "rotateImage");
    EXPECT_EQ(std::get<int>(gm::gUndoMgr->state()), 180);
    EXPECT_EQ(gm::gUndoMgr->undoMenuTitle, "Image Rotate");
    EXPECT_EQ(w->lastRotate, 3.0) << "the picture is turned";
    // Returns the rotation to its middle before the zoom part begins.
    w->RotateSlider()->setValue(180);
    testsupport::finishWorkerJobs();
    wheel(w->scaleSlider(), -2);
    testsupport::finishWorkerJobs();
    EXPECT_EQ(w->scaleSlider()->value(), 98);
    EXPECT_EQ(gm::gUndoMgr->action(), "scaleImage");
    EXPECT_EQ(std::get<int>(gm::gUndoMgr->state()), 100);
    EXPECT_EQ(w->theCurrentImage->width(), 392) << "the picture is zoomed";
}

// Each event carries 40, a third of a notch. After two events the slider is still at 180, and the
// third completes 120 and steps it to 181. The fractions must add up across events rather than
// each round to zero.
TEST_F(CanvasWindow, SmoothWheelFractionsAddUpToWholeSteps) {
    wheel(w->RotateSlider(), 1, 40);
    wheel(w->RotateSlider(), 1, 40);
    EXPECT_EQ(w->RotateSlider()->value(), 180) << "two thirds of a notch turn nothing yet";
    wheel(w->RotateSlider(), 1, 40);
    EXPECT_EQ(w->RotateSlider()->value(), 181);
    w->RotateSlider()->setValue(180);
    testsupport::finishWorkerJobs();
}

// Each case re-runs SetUp and breaks exactly one condition of wheel handling, then sends two
// notches to both sliders. Neither value may move and no undo record may appear.
TEST_F(CanvasWindow, WheelChangesNothingUnlessAllowed) {
    const struct {
        const char* rule;
        void (*arrange)(MainWindow*);
    } cases[] = {
        {"mouse control off", [](MainWindow*) { gm::gPREF_doMouseControl = false; }},
        {"no picture", [](MainWindow* w) { w->theCurrentImage = nullptr; }},
        {"identifying", [](MainWindow* w) { w->isWorking = true; }},
        {"slider disabled",
         [](MainWindow* w) {
             w->RotateSlider()->setEnabled(false);
             w->scaleSlider()->setEnabled(false);
         }},
    };
    for (const auto& c : cases) {
        SetUp();
        c.arrange(w);
        wheel(w->RotateSlider(), 2);
        wheel(w->scaleSlider(), 2);
        EXPECT_EQ(w->RotateSlider()->value(), 180) << c.rule;
        EXPECT_EQ(w->scaleSlider()->value(), 100) << c.rule;
        EXPECT_FALSE(gm::gUndoMgr->undoAvailable) << c.rule;
    }
}

// The scale goes to 150 while there is no picture, so nothing renders or records. Both saved
// values are zeroed, so the assertions prove onMouseDown copies the current values 150 and 180.
TEST_F(CanvasWindow, SliderPressKeepsTheValueToUndoTo) {
    w->theCurrentImage = nullptr;
    w->scaleSlider()->setValue(150);
    testsupport::finishWorkerJobs();
    w->theCurrentImage = platform::Picture::create(400, 300);
    w->scaleSliderLastValue = 0;
    w->rotateSliderLastValue = 0;
    w->scaleSlider()->onMouseDown();
    w->RotateSlider()->onMouseDown();
    EXPECT_EQ(w->scaleSliderLastValue, 150);
    EXPECT_EQ(w->rotateSliderLastValue, 180);
    EXPECT_FALSE(w->scaleSlider_MouseDown(0, 0)) << "the slider goes on tracking";
}

// onMouseDown saves 100, and setSliderDown(true) marks a drag in progress. Each step waits for a
// record, then drains renders.
TEST_F(CanvasWindow, OneUndoUndoesADragAndTheChangeAfterItStartsAtItsEnd) {
    w->scaleSlider()->onMouseDown();
    w->scaleSlider()->setSliderDown(true);
    // The picture is made, and the record made, once the knob rests: from the drag's start.
    for (int v : {110, 130, 150}) {
        w->scaleSlider()->setValue(v);
        testsupport::settleUntil([&] { return gm::gUndoMgr->undoAvailable; });
        testsupport::finishWorkerJobs();
        EXPECT_EQ(std::get<int>(gm::gUndoMgr->state()), 100) << "every step of the drag";
    }
    w->scaleSlider()->setSliderDown(false);
    testsupport::finishWorkerJobs();
    // After release, the saved value is the drag's end, 150, which this next change records.
    w->scaleSlider()->setValue(200); // a zoom command after the drag
    testsupport::finishWorkerJobs();
    EXPECT_EQ(std::get<int>(gm::gUndoMgr->state()), 150);
    // Zoom 0 still records, keeping the previous value 200.
    w->scaleSlider()->setValue(0);
    testsupport::finishWorkerJobs();
    EXPECT_EQ(gm::gUndoMgr->action(), "scaleImage") << "zoom 0 still records";
    EXPECT_EQ(std::get<int>(gm::gUndoMgr->state()), 200);
}

// With no picture there is no record, but the range still maps. Value 0 minus half the maximum is
// −180, so the maximum is 360 and the middle 180 means no turn; 360 maps to +180.
TEST_F(CanvasWindow, RotateSliderEndsMapToPlusMinus180) {
    // Without a picture the handlers record nothing.
    w->theCurrentImage = nullptr;
    w->RotateSlider()->setValue(0);
    testsupport::finishWorkerJobs();
    EXPECT_FALSE(gm::gUndoMgr->undoAvailable);
    EXPECT_EQ(w->RotateSlider()->value() - w->RotateSlider()->maximum() / 2.0, -180.0);
    w->RotateSlider()->setValue(360);
    testsupport::finishWorkerJobs();
    EXPECT_EQ(w->RotateSlider()->value() - w->RotateSlider()->maximum() / 2.0, 180.0);
}

// ---- Auto Select ----

TEST_F(CanvasWindow, AutoSelectAdviceShownOnceAndNeverWithOption) {
    // The first case switches off with no modifier and expects one advice alert. The second holds
    // Alt during that first switch-off and expects none. Either way showAutoSelectDisableMsg ends
    // false, so the later on/off toggle shows no second alert.
    const struct {
        const char* rule;
        bool option;
        int adviceShown;
    } cases[] = {{"first time off", false, 1}, {"with Option held", true, 0}};
    for (const auto& c : cases) {
        w->showAutoSelectDisableMsg = true;
        // Turning the button on also sets gPREF_doAutoGuess, which is checked next.
        w->autoSelectBtn()->setChecked(true);
        EXPECT_TRUE(gm::gPREF_doAutoGuess) << c.rule;
        // Captures alerts from here on, so only this case's alerts are counted.
        testsupport::Recorder recorder;
        if (c.option) {
            // The window is shown so that its windowHandle exists for the key events.
            w->show();
            QTest::keyPress(w->windowHandle(), Qt::Key_Alt, Qt::AltModifier);
        }
        w->autoSelectBtn()->setChecked(false);
        if (c.option)
            QTest::keyRelease(w->windowHandle(), Qt::Key_Alt, Qt::NoModifier);
        w->autoSelectBtn()->setChecked(true);
        w->autoSelectBtn()->setChecked(false);
        EXPECT_FALSE(gm::gPREF_doAutoGuess) << c.rule;
        EXPECT_FALSE(w->showAutoSelectDisableMsg) << c.rule;
        ASSERT_EQ(int(recorder.alerts.size()), c.adviceShown) << c.rule;
        if (c.adviceShown) {
            const platform::AlertSpec& a = recorder.alerts.front();
            EXPECT_EQ(a.message, "Disable Auto Select");
            EXPECT_EQ(
                a.explanation,
                "When Auto Select is disabled you can use the selection tool to select individual characters "
                "or an entire word in the picture.\r\rFor best results, pay close attention to the automatic "
                "margins, character color, and background color.");
            EXPECT_EQ(a.actionCaption, "OK");
            EXPECT_FALSE(a.alternateVisible || a.cancelVisible);
        }
    }
}

// ---- hit tests through the window ----

TEST_F(CanvasWindow, HitTestsFollowTheZoomSlider) {
    // Two overlapping selections, a vertical guide at 0 and a horizontal guide at 40. While
    // theCurrentRect is -1, no handle is hit even near a corner.
    addRect(100, 100, 50, 40);
    addRect(120, 110, 50, 40);
    w->guides.push_back(Guideline::verticalAt(0));
    w->guides.push_back(Guideline::horizontalAt(40));
    EXPECT_EQ(w->inHandle(98, 98), MainWindow::handleNone) << "no current selection";
    w->theCurrentRect = 0;
    // For each zoom the row gives four points. Two hit the first selection's top-left handle and
    // its warning icon. One lies inside both selections, where inWhichRect answers 0. One lies
    // inside only the second, which answers 1. The inside points double at 200, for example
    // (130,120) becomes (260,240).
    const struct {
        int zoom;
        QPoint topLeft, warning, inFirst, inSecondOnly;
    } table[] = {{100, {97, 97}, {117, 112}, {130, 120}, {160, 120}},
                 {200, {197, 197}, {242, 232}, {260, 240}, {320, 240}}};
    for (const auto& row : table) {
        w->scaleSlider()->setValue(row.zoom);
        testsupport::finishWorkerJobs();
        EXPECT_EQ(w->inHandle(row.topLeft.x(), row.topLeft.y()), MainWindow::handleTopLeft) << row.zoom;
        EXPECT_EQ(w->inHandle(row.warning.x(), row.warning.y()), MainWindow::handleWarningIcon) << row.zoom;
        EXPECT_EQ(w->inWhichRect(row.inFirst.x(), row.inFirst.y()), 0) << row.zoom;
        EXPECT_EQ(w->inWhichRect(row.inSecondOnly.x(), row.inSecondOnly.y()), 1) << row.zoom;
    }
    // A point on the left edge x=0 of a box at 0,0 sized 10 by 10 counts as outside; (5,5) counts
    // as inside.
    EXPECT_TRUE(w->inRect(5, 5, 0, 0, 10, 10));
    EXPECT_FALSE(w->inRect(0, 5, 0, 0, 10, 10));
    // inGuide takes a vertical flag and a position and returns the guide's index in guides, or -1
    // when none matches.
    EXPECT_EQ(w->inGuide(true, 0), 0);
    EXPECT_EQ(w->inGuide(false, 0), -1);
    EXPECT_EQ(w->inGuide(false, 40), 1);
}

// selectWithinRect over 290..330 catches only the second selection and returns true. It also
// clears the first selection's flag even though that one is current. It leaves theCurrentRect at
// 0, and so does deselectAll.
TEST_F(CanvasWindow, SelectionFlagsThroughTheWindow) {
    addRect(100, 100, 50, 40, {}, true);
    addRect(300, 300, 20, 20);
    w->theCurrentRect = 0;
    EXPECT_TRUE(w->hasSelections());
    EXPECT_TRUE(w->selectWithinRect(290, 290, 40, 40));
    EXPECT_FALSE(w->selRects[0]->selected) << "the current selection is deselected too";
    EXPECT_TRUE(w->selRects[1]->selected);
    EXPECT_EQ(w->theCurrentRect, 0);
    w->deselectAll();
    EXPECT_FALSE(w->hasSelections());
    EXPECT_EQ(w->theCurrentRect, 0);
}

// ---- deleting selections and undoing it ----

TEST_F(CanvasWindow, DeletingSeveralSelectionsAndUndoingBringsThemAllBack) {
    // Five selections at x 10, 70, 130, 190 and 250; indices 1 ("Word") and 3 (empty text) are
    // selected. The red component grows by 10 per index, so restored colours can be told apart.
    const QStringList characters{"a", "Word", "c", "", "e"};
    for (int i = 0; i < 5; ++i) {
        auto r = addRect(10 + 60 * i, 20, 40, 50, characters[i], i == 1 || i == 3);
        r->backgroundColor = QColor(240, 240, 240);
        r->foregroundColor = QColor(i * 10, 0, 0);
    }
    // The chip colour is set here so the test can check that deletion leaves it alone.
    w->theCurrentRect = 1;
    w->setBevelButtonColorChip(w->foregroundBevelButton(), QColor(0, 0, 200));
    const auto survivors = std::vector{w->selRects[0], w->selRects[2], w->selRects[4]};

    // Removes the two selected ones; current moves to 2, the last survivor, which becomes
    // selected.
    w->deleteSelectionRect();
    EXPECT_EQ(w->selRects, survivors);
    EXPECT_EQ(w->theCurrentRect, 2);
    EXPECT_TRUE(w->selRects[2]->selected);
    EXPECT_EQ(chipColour(w->foregroundBevelButton()), QColor(0, 0, 200)) << "the chips are left as they are";
    EXPECT_TRUE(w->foregroundBevelButton()->isEnabled());
    ASSERT_TRUE(gm::gUndoMgr->undoAvailable);
    EXPECT_EQ(gm::gUndoMgr->action(), "deleteRect");
    EXPECT_EQ(gm::gUndoMgr->undoMenuTitle, "Delete Selection");
    // 40 numbers in two groups of 20. Index 4 holds selection 3's x, 190, and index 24 holds
    // selection 1's x, 70, so the record is written from the higher index down.
    const auto& record = std::get<UndoManager::NumbersAndTexts>(gm::gUndoMgr->state());
    ASSERT_EQ(record.numbers.size(), 40u);
    EXPECT_EQ(record.numbers[4], 190) << "selection 3's group first";
    EXPECT_EQ(record.numbers[24], 70);

    // Undo appends the deleted selections after the survivors in record order. x 190 lands at 3
    // and x 70 at 4 with its text and colour, both selected, and current is the last one appended.
    gm::gUndoMgr->doUndo();
    testsupport::finishWorkerJobs();
    ASSERT_EQ(w->selRects.size(), 5u);
    EXPECT_EQ(w->selRects[3]->selRectX, 190.0);
    EXPECT_EQ(w->selRects[3]->character, "");
    EXPECT_EQ(w->selRects[4]->selRectX, 70.0);
    EXPECT_EQ(w->selRects[4]->character, "Word");
    EXPECT_EQ(w->selRects[4]->foregroundColor, QColor(10, 0, 0));
    EXPECT_TRUE(w->selRects[3]->selected && w->selRects[4]->selected);
    EXPECT_EQ(w->theCurrentRect, 4);
    EXPECT_FALSE(gm::gUndoMgr->undoAvailable);
    EXPECT_EQ(gm::gUndoMgr->undoMenuTitle, "Delete Selection")
        << "the title stays; the menu reads Can't Undo";
}

// Nothing is selected, so nothing is deleted and the earlier moveImage record survives. Current
// still moves to the last selection, index 1, and selects it.
TEST_F(CanvasWindow, DeletingWithNothingSelectedKeepsTheUndoRecordAndSelectsTheLast) {
    addRect(10, 10, 20, 20);
    addRect(50, 10, 20, 20);
    w->theCurrentRect = 0;
    gm::gUndoMgr->setUndo("moveImage", std::vector<int>{3, 4});
    w->deleteSelectionRect();
    EXPECT_EQ(w->selRects.size(), 2u);
    EXPECT_EQ(w->theCurrentRect, 1);
    EXPECT_TRUE(w->selRects[1]->selected);
    EXPECT_EQ(gm::gUndoMgr->action(), "moveImage");
}

// Removing the only selection leaves current at -1. It resets the chips to a black foreground and
// a white background, both disabled, and leaves the canvas cursor set beforehand unchanged.
TEST_F(CanvasWindow, DeletingTheLastSelectionResetsTheChips) {
    addRect(10, 10, 20, 20, "x", true);
    w->theCurrentRect = 0;
    w->setBevelButtonColorChip(w->foregroundBevelButton(), QColor(0, 200, 0));
    w->setBevelButtonColorChip(w->backgroundBevelButton(), QColor(0, 0, 200));
    w->MainCanvas()->setCursor(Qt::CrossCursor);
    w->deleteSelectionRect();
    EXPECT_TRUE(w->selRects.empty());
    EXPECT_EQ(w->theCurrentRect, -1);
    EXPECT_EQ(chipColour(w->foregroundBevelButton()), QColor(0, 0, 0));
    EXPECT_EQ(chipColour(w->backgroundBevelButton()), QColor(255, 255, 255));
    EXPECT_FALSE(w->foregroundBevelButton()->isEnabled());
    EXPECT_FALSE(w->backgroundBevelButton()->isEnabled());
    EXPECT_EQ(w->MainCanvas()->cursor().shape(), Qt::CrossCursor);
}

// The undo manager keeps one record. The later setUndo replaces deleteRect, so undoing runs the
// rotate record and the deleted selection stays gone.
TEST_F(CanvasWindow, OnlyTheLastActionCanBeUndone) {
    addRect(10, 10, 20, 20, "x", true);
    w->theCurrentRect = 0;
    w->deleteSelectionRect();
    gm::gUndoMgr->setUndo("rotateImage", 180);
    gm::gUndoMgr->doUndo();
    testsupport::finishWorkerJobs();
    EXPECT_TRUE(w->selRects.empty()) << "the deletion was replaced";
    EXPECT_FALSE(gm::gUndoMgr->undoAvailable);
}

// ---- measuring every selection ----

namespace {
// Draws two 64-pixel bold H glyphs on a cream 400x300 picture, navy at x 40 and black at x 200,
// both on baseline 120. Each test rectangle at x 30 or 190, sized 70, then holds one letter on a
// known background.
PicturePtr renderedWord() {
    QImage image(400, 300, QImage::Format_ARGB32);
    image.fill(QColor(250, 240, 200));
    QFont font(QStringLiteral("DejaVu Sans"));
    font.setBold(true);
    font.setPixelSize(64);
    QPainter p(&image);
    p.setFont(font);
    p.setPen(QColor(20, 40, 160));
    p.drawText(QPoint(40, 120), QStringLiteral("H"));
    p.setPen(QColor(0, 0, 0));
    p.drawText(QPoint(200, 120), QStringLiteral("H"));
    p.end();
    return std::make_shared<platform::Picture>(image);
}
} // namespace

// Current is 1, the black letter. A lock and a made-up foreground are set on it, so the test shows
// that measuring overwrites the colour but keeps the lock.
TEST_F(CanvasWindow, SetSelectionColorsMeasuresEverySelectionAndShowsTheCurrent) {
    w->theCurrentImage = renderedWord();
    auto navy = addRect(30, 60, 70, 70, "H");
    auto black = addRect(190, 60, 70, 70, "H");
    black->colorsLocked = true;
    black->foregroundColor = QColor(1, 2, 3);
    w->theCurrentRect = 1;
    // Every selection is measured, not only the current one. The chips then show the current
    // selection's black and cream, and the light background leaves gBackgroundIsDark false.
    w->setSelectionColors();
    EXPECT_EQ(navy->backgroundColor, QColor(250, 240, 200));
    EXPECT_EQ(navy->foregroundColor, QColor(20, 40, 160));
    EXPECT_EQ(black->foregroundColor, QColor(0, 0, 0)) << "hand-picked colours are measured again";
    EXPECT_TRUE(black->colorsLocked);
    EXPECT_EQ(chipColour(w->foregroundBevelButton()), QColor(0, 0, 0));
    EXPECT_EQ(chipColour(w->backgroundBevelButton()), QColor(250, 240, 200));
    EXPECT_FALSE(gm::gBackgroundIsDark);
}

// theCurrentRect is -1 from SetUp, so the selection keeps its starting colours, both black, and
// the green chip is left as it is.
TEST_F(CanvasWindow, SetSelectionColorsWithoutACurrentSelectionMeasuresNothing) {
    w->theCurrentImage = renderedWord();
    auto r = addRect(30, 60, 70, 70, "H");
    w->setBevelButtonColorChip(w->foregroundBevelButton(), QColor(0, 200, 0));
    w->setSelectionColors();
    EXPECT_EQ(r->foregroundColor, QColor(0, 0, 0));
    EXPECT_EQ(r->backgroundColor, QColor(0, 0, 0));
    EXPECT_EQ(chipColour(w->foregroundBevelButton()), QColor(0, 200, 0));
}

// A selection wholly outside the 400x300 picture measures as a white background, and its character
// colour falls back to the white passed in. A zero-size selection inside the picture yields black.
TEST_F(CanvasWindow, MeasuringASelectionOutsideThePictureGivesDefinedColours) {
    addRect(1000, 1000, 30, 30);
    EXPECT_EQ(w->getBackgroundColor(0), QColor(255, 255, 255));
    EXPECT_EQ(w->getCharacterColor(nullptr, 1000, 1000, 30, 30, QColor(255, 255, 255), {}),
              QColor(255, 255, 255));
    addRect(10, 10, 0, 0);
    EXPECT_EQ(w->getCharacterColor(nullptr, 10, 10, 0, 0, w->getBackgroundColor(1), {}), QColor(0, 0, 0));
}
