#include "app/GlobalModule.h"
#include "app/MenuBar1.h"
#include "canvas/CarbonEvents.h"
#include "canvas/SelectionRectangle.h"
#include "image/UndoManager.h"
#include "mainwindow/MainWindow.h"
#include "platform/Alert.h"
#include "platform/Canvas.h"
#include "platform/MenuItem.h"
#include "platform/Slider.h"
#include "resources/Resources.h"

#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QToolButton>
#include <QTreeWidget>

void MainWindow::selectTool(int code) {
    using namespace Resources;
    switch (code) {
    case 0:
        HandToolCanvas()->setBackdrop(handdisabled());
        SelectToolCanvas()->setBackdrop(selectdisabled());
        EraserToolCanvas()->setBackdrop(eraserdisabled());
        break;
    case 1:
        HandToolCanvas()->setBackdrop(handdown());
        SelectToolCanvas()->setBackdrop(selectnormal());
        EraserToolCanvas()->setBackdrop(erasernormal());
        break;
    case 2:
        HandToolCanvas()->setBackdrop(handnormal());
        SelectToolCanvas()->setBackdrop(selectdown());
        EraserToolCanvas()->setBackdrop(erasernormal());
        break;
    case 3:
        HandToolCanvas()->setBackdrop(handnormal());
        SelectToolCanvas()->setBackdrop(selectnormal());
        EraserToolCanvas()->setBackdrop(eraserdown());
        break;
    case 4:
        HandToolCanvas()->setBackdrop(handnormal());
        SelectToolCanvas()->setBackdrop(selectnormal());
        EraserToolCanvas()->setBackdrop(erasernormal());
        break;
    default:
        break;
    }
}

namespace {
// A tool button answers presses and hovering unless it shows its disabled or its pressed
// picture; the pictures are shared objects, so identity tells the state.
bool isLive(const platform::Canvas* button, const platform::PicturePtr& disabled,
            const platform::PicturePtr& down) {
    const platform::PicturePtr shown = button->backdrop();
    return shown != disabled && shown != down;
}

// The tool button that shows a tool.
int toolButtonOf(int mode) {
    switch (mode) {
    case MainWindow::drawModeHand:
        return MainWindow::toolButtonHand;
    case MainWindow::drawModeEraser:
        return MainWindow::toolButtonEraser;
    case MainWindow::drawModeColorPick:
        return MainWindow::toolButtonsUp;
    default:
        return MainWindow::toolButtonSelect;
    }
}
} // namespace

bool MainWindow::HandToolCanvas_MouseDown(int, int) {
    if (isLive(HandToolCanvas(), Resources::handdisabled(), Resources::handdown())) {
        selectTool(toolButtonHand);
        drawMode = drawModeHand;
    }
    return false;
}

void MainWindow::HandToolCanvas_MouseEnter() {
    if (isLive(HandToolCanvas(), Resources::handdisabled(), Resources::handdown()))
        HandToolCanvas()->setBackdrop(Resources::handover());
}

void MainWindow::HandToolCanvas_MouseExit() {
    if (isLive(HandToolCanvas(), Resources::handdisabled(), Resources::handdown()))
        HandToolCanvas()->setBackdrop(Resources::handnormal());
}

bool MainWindow::SelectToolCanvas_MouseDown(int, int) {
    if (isLive(SelectToolCanvas(), Resources::selectdisabled(), Resources::selectdown())) {
        selectTool(toolButtonSelect);
        drawMode = drawModeSelect;
    }
    return false;
}

void MainWindow::SelectToolCanvas_MouseEnter() {
    if (isLive(SelectToolCanvas(), Resources::selectdisabled(), Resources::selectdown()))
        SelectToolCanvas()->setBackdrop(Resources::selectover());
}

void MainWindow::SelectToolCanvas_MouseExit() {
    if (isLive(SelectToolCanvas(), Resources::selectdisabled(), Resources::selectdown()))
        SelectToolCanvas()->setBackdrop(Resources::selectnormal());
}

bool MainWindow::EraserToolCanvas_MouseDown(int, int) {
    if (isLive(EraserToolCanvas(), Resources::eraserdisabled(), Resources::eraserdown())) {
        selectTool(toolButtonEraser);
        drawMode = drawModeEraser;
        eraserSize = 10;
    }
    return false;
}

void MainWindow::EraserToolCanvas_MouseEnter() {
    if (isLive(EraserToolCanvas(), Resources::eraserdisabled(), Resources::eraserdown()))
        EraserToolCanvas()->setBackdrop(Resources::eraserover());
}

void MainWindow::EraserToolCanvas_MouseExit() {
    if (isLive(EraserToolCanvas(), Resources::eraserdisabled(), Resources::eraserdown()))
        EraserToolCanvas()->setBackdrop(Resources::erasernormal());
}

namespace {
// A click toggled the chip. With the partner up it starts or ends a colour pick; with the
// partner down it puts the partner up, handing the running pick over to this chip.
void colourChipClicked(MainWindow& w, QToolButton* chip, QToolButton* partner) {
    if (chip->isEnabled() && !partner->isChecked()) {
        if (chip->isChecked()) {
            w.lastMode = w.drawMode;
            w.drawMode = MainWindow::drawModeColorPick;
            w.selectTool(MainWindow::toolButtonsUp);
        } else {
            w.drawMode = w.lastMode;
            w.selectTool(toolButtonOf(w.lastMode));
        }
    } else if (partner->isChecked()) {
        partner->setChecked(false); // the chips answer clicks only, so no handler runs
    }
}
} // namespace

void MainWindow::backgroundBevelButton_Action() {
    colourChipClicked(*this, backgroundBevelButton(), foregroundBevelButton());
}

void MainWindow::foregroundBevelButton_Action() {
    colourChipClicked(*this, foregroundBevelButton(), backgroundBevelButton());
}

void MainWindow::autoSelectBtn_Action() {
    GlobalModule::gPREF_doAutoGuess = autoSelectBtn()->isChecked();
    if (!autoSelectBtn()->isChecked() && showAutoSelectDisableMsg) {
        if (!(QApplication::queryKeyboardModifiers() & Qt::AltModifier))
            GlobalModule::doAlert(
                GlobalModule::alertNote, QStringLiteral("Disable Auto Select"),
                QStringLiteral(
                    "When Auto Select is disabled you can use the selection tool to select individual "
                    "characters or an entire word in the picture.\r\rFor best results, pay close "
                    "attention to the automatic margins, character color, and background color."));
        showAutoSelectDisableMsg = false;
    }
    MainCanvas()->update();
}

// A drag by hand shows the picture turned or zoomed at once and makes it once the knob rests;
// any other change (a key, the wheel, a command) makes it at once.
void MainWindow::RotateSlider_ValueChanged() {
    if (refuseSliderChange(RotateSlider()))
        return;
    if (theCurrentImage && RotateSlider()->isSliderDown())
        followKnob(RotateSlider());
    else
        sliderMoved(RotateSlider(), {});
}

void MainWindow::scaleSlider_ValueChanged() {
    if (refuseSliderChange(scaleSlider()))
        return;
    if (theCurrentImage && scaleSlider()->isSliderDown())
        followKnob(scaleSlider());
    else
        sliderMoved(scaleSlider(), {});
}

// A press while a job works on the picture is taken here, with a beep: the knob stays put.
bool MainWindow::RotateSlider_MouseDown(int, int) {
    if (theCurrentImage && sliderRefused()) {
        platform::beep();
        return true;
    }
    rotateSliderLastValue = RotateSlider()->value();
    return false;
}

bool MainWindow::scaleSlider_MouseDown(int, int) {
    if (theCurrentImage && sliderRefused()) {
        platform::beep();
        return true;
    }
    scaleSliderLastValue = scaleSlider()->value();
    return false;
}

namespace {
// The wheel turns a slider only when the mouse-control preference asks for it, with a
// picture open, no identification running and the slider enabled.
bool wheelMayTurn(const MainWindow& w, const QSlider* slider) {
    return GlobalModule::gPREF_doMouseControl && w.theCurrentImage && !w.isWorking && slider->isEnabled();
}
} // namespace

bool MainWindow::RotateSlider_MouseWheel(int, int, int, int deltaY) {
    if (wheelMayTurn(*this, RotateSlider())) {
        rotateSliderLastValue = RotateSlider()->value();
        RotateSlider()->setValue(RotateSlider()->value() + deltaY);
    }
    return false;
}

bool MainWindow::scaleSlider_MouseWheel(int, int, int, int deltaY) {
    if (wheelMayTurn(*this, scaleSlider())) {
        scaleSliderLastValue = scaleSlider()->value();
        scaleSlider()->setValue(scaleSlider()->value() + deltaY);
    }
    return false;
}

void MainWindow::setInterface(bool enabled) {
    Listbox1()->setEnabled(enabled);
    scaleSlider()->setEnabled(enabled);
    RotateSlider()->setEnabled(enabled);
    selectTool(enabled ? toolButtonOf(drawMode) : toolButtonsDisabled);
    const bool chips = enabled && theCurrentRect >= 0;
    foregroundBevelButton()->setEnabled(chips);
    backgroundBevelButton()->setEnabled(chips);
    // While busy the Identify button is the window's cancel button (Escape presses it).
    IdentifyButton()->setProperty("cancel", !enabled);
    if (enabled) {
        IdentifyButton()->setText(theCurrentImage ? QStringLiteral("Identify Font")
                                                  : QStringLiteral("Open Picture"));
        // A fresh listener: an Option press held across the switch toggles nothing.
        myEvents1 = std::make_unique<CarbonEvents>();
        myEvents1->Listen();
    } else {
        IdentifyButton()->setText(QStringLiteral("Cancel"));
        myEvents1.reset();
    }
    for (QWidget* control :
         std::initializer_list<QWidget*>{StaticText1(), StaticText2(), autoSelectBtn(), HandToolCanvas(),
                                         SelectToolCanvas(), EraserToolCanvas()})
        control->setEnabled(enabled);
    platform::runMenuEnablingPass(MenuBar1::instance());
}
