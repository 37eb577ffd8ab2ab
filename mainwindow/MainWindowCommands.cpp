#include "app/GlobalModule.h"
#include "canvas/SelectionRectangle.h"
#include "dialogs/BrightContrastWindow.h"
#include "dialogs/RotateWindow.h"
#include "dialogs/ScaleWindow.h"
#include "formats/ClipboardPicture.h"
#include "image/UndoManager.h"
#include "mainwindow/MainWindow.h"
#include "platform/Alert.h"
#include "platform/Canvas.h"
#include "platform/Desktop.h"
#include "platform/MenuItem.h"
#include "platform/Slider.h"
#include "platform/System.h"

#include <QDir>
#include <QFileInfo>
#include <QPointer>
#include <QToolButton>

namespace {

const QColor kWhite(255, 255, 255);

// Commands that close or replace the picture wait while a run works on it, and every command
// that touches the picture waits for a whole-picture job (an open, a turn, a filter): refused
// with a beep.
bool refusedWhileRunning(MainWindow& w) {
    if (w.refusedWhilePictureBusy())
        return true;
    if (!w.runIsAlive())
        return false;
    platform::beep();
    return true;
}

bool refusedWhileBusy(MainWindow& w) {
    return w.refusedWhilePictureBusy();
}

} // namespace

bool MainWindow::_FileOpen_Action() {
    if (!refusedWhileRunning(*this))
        openImageFile();
    return true;
}

// With a picture open Close closes the picture; without one it closes the window and so quits.
bool MainWindow::_FileClose_Action() {
    if (!theCurrentImage)
        close();
    else if (!refusedWhileRunning(*this))
        closeImage();
    return true;
}

// Quit goes the way of the close box: it asks while a run works and saves the preferences.
bool MainWindow::_FileQuit_Action() {
    close();
    return true;
}

// Above the program's own grab level the bundle's helper writes "Screenshot n.png" on the
// Desktop; the picture opens when the helper has finished, however long the user takes.
bool MainWindow::_FileGrabScreenPicture_Action() {
    if (refusedWhileRunning(*this))
        return true;
    if (GlobalModule::gSysVersion.toDouble() <= 10.6) {
        takePicture();
        return true;
    }
    const QDir desktop(platform::specialFolder(platform::SpecialFolder::Desktop));
    if (!desktop.exists())
        return true;
    int n = 1;
    while (QFileInfo::exists(desktop.filePath(QStringLiteral("Screenshot %1.png").arg(n))))
        ++n;
    const QString file = desktop.filePath(QStringLiteral("Screenshot %1.png").arg(n));
    pendingGrabFile = file;
    QPointer<MainWindow> self(this);
    GlobalModule::LaunchGrab({file}, [self, file] {
        if (!self)
            return;
        self->pendingGrabFile.clear();
        if (!refusedWhileRunning(*self))
            self->openImageFile(file);
    });
    return true;
}

bool MainWindow::_EditUndo_Action() {
    if (refusedWhileBusy(*this))
        return true;
    if (GlobalModule::gUndoMgr && GlobalModule::gUndoMgr->undoAvailable)
        GlobalModule::gUndoMgr->doUndo();
    return true;
}

// The picture as shown (turned, zoomed, its mask as transparency) on the system clipboard,
// where other programs find it as PNG among other types.
bool MainWindow::_EditCopy_Action() {
    // Eraser strokes still waiting for their pixels are not in the picture yet.
    if (m_eraserStrokes.waiting())
        platform::beep();
    else if (theCurrentImage)
        copyPicture({});
    return true;
}

// The picture closes once it is on the clipboard; a cancelled copy leaves it open.
bool MainWindow::_EditCut_Action() {
    if (!theCurrentImage || refusedWhileRunning(*this))
        return true;
    QPointer<MainWindow> self(this);
    copyPicture([self](bool copied) {
        if (copied && self)
            self->closeImage();
    });
    return true;
}

bool MainWindow::_EditPaste_Action() {
    if (refusedWhileRunning(*this))
        return true;
    // The clipboard's bytes are read and decoded on a worker with a file's limits, never here.
    openPictureData(platform::clipboardPictureData());
    return true;
}

bool MainWindow::_EditClear_Action() {
    if (theCurrentImage && !refusedWhileRunning(*this))
        closeImage();
    return true;
}

bool MainWindow::_EditSelectAll_Action() {
    if (selRects.empty())
        return true;
    for (size_t i = 0; i < selRects.size(); ++i)
        selRects[i]->selected = true;
    if (selRects.size() > 1) {
        setBevelButtonColorChip(foregroundBevelButton(), kWhite);
        setBevelButtonColorChip(backgroundBevelButton(), kWhite);
    }
    MainCanvas()->update();
    return true;
}

void MainWindow::setSliderFromCommand(platform::Slider* slider, int value, AfterJob then) {
    // The undo record holds the value from before this command, not an older one.
    if (slider == RotateSlider())
        rotateSliderLastValue = slider->value();
    else
        scaleSliderLastValue = slider->value();
    moveSlider(slider, value, std::move(then));
}

namespace {
// An angle brought into -180..180, where the rotate slider can show it.
double withinHalfTurn(double angle) {
    while (angle > 180)
        angle -= 360;
    while (angle < -180)
        angle += 360;
    return angle;
}
} // namespace

// Turns to `angle` through the slider, whose change handler records the undo and turns the
// picture; lastRotate follows only a turn that was made, so a refused one leaves the slider
// and lastRotate on the angle the picture shows.
void MainWindow::rotateByCommand(double angle) {
    const int value = platform::intOf(angle + RotateSlider()->maximum() / 2.0);
    if (value != RotateSlider()->value())
        setSliderFromCommand(RotateSlider(), value);
    else if (lastRotate != angle)
        rotatePic(angle);
}

bool MainWindow::_RotateLeft_Action() {
    if (refusedWhileBusy(*this))
        return true;
    const double half = RotateSlider()->maximum() / 2.0;
    rotateByCommand(lastRotate == -half ? 90 : withinHalfTurn(lastRotate - 90));
    return true;
}

bool MainWindow::_RotateRight_Action() {
    if (refusedWhileBusy(*this))
        return true;
    const double half = RotateSlider()->maximum() / 2.0;
    rotateByCommand(lastRotate == half ? -90 : withinHalfTurn(lastRotate + 90));
    return true;
}

bool MainWindow::_Rotate180_Action() {
    if (refusedWhileBusy(*this))
        return true;
    rotateByCommand(lastRotate == 0 ? -180 : 0);
    return true;
}

bool MainWindow::_Scale50_Action() {
    zoomByCommand(50);
    return true;
}

bool MainWindow::_Scale100_Action() {
    zoomByCommand(100);
    return true;
}

bool MainWindow::_Scale200_Action() {
    zoomByCommand(200);
    return true;
}

void MainWindow::zoomByCommand(int percent) {
    if (refusedWhileBusy(*this))
        return;
    // Centred once the zoomed picture is in.
    setSliderFromCommand(scaleSlider(), percent, [this](bool done) {
        if (done)
            centerCurrentImage();
    });
}

bool MainWindow::_RotateCustom_Action() {
    if (refusedWhileBusy(*this))
        return true;
    slideOpenPanel(RotateWindow::instance());
    return true;
}

bool MainWindow::_ScaleCustom_Action() {
    if (refusedWhileBusy(*this))
        return true;
    slideOpenPanel(ScaleWindow::instance());
    return true;
}

bool MainWindow::_ImageAdjustBrightnessContrast_Action() {
    if (refusedWhileBusy(*this))
        return true;
    slideOpenPanel(BrightContrastWindow::instance());
    return true;
}

// The panel's top edge at the bottom of the picture area, centred on the window; it opens at
// its full height (this desktop has no slide transition).
void MainWindow::slideOpenPanel(QWidget* panel) {
    const int height = panel->height();
    const QPoint canvasBottom = MainCanvas()->mapToGlobal(QPoint(0, MainCanvas()->height()));
    const QRect frame = geometry();
    const int left = platform::intOf(frame.left() + frame.width() / 2.0 - panel->width() / 2.0);
    panel->move(left, canvasBottom.y());
    panel->resize(panel->width(), height);
    panel->show();
    panel->update();
}

bool MainWindow::_ImageAutoAdjust_Action() {
    if (theCurrentImage)
        autoAdjustImage();
    return true;
}

// Both pictures are recorded: undoing must not leave a grey base that the next zoom would
// bring back.
bool MainWindow::_ImageConvertColorToGrayscale_Action() {
    if (theCurrentImage)
        filterPictures(QStringLiteral("convertBW"), {theCurrentImage, theOriginalImage},
                       PictureCommands::grayscaled, {});
    return true;
}

bool MainWindow::_ImageInvert_Action() {
    if (theCurrentImage)
        invertImage();
    return true;
}

bool MainWindow::_ImageResetImage_Action() {
    if (refusedWhileBusy(*this))
        return true;
    resetImage();
    return true;
}

bool MainWindow::_ViewFitOnScreen_Action() {
    centerCurrentImage();
    return true;
}

bool MainWindow::_ViewFitinWindow_Action() {
    if (refusedWhileBusy(*this))
        return true;
    fitCurrentImage();
    return true;
}

bool MainWindow::toggleView(bool& flag, const QString& itemName) {
    flag = !flag;
    if (platform::MenuItem* item = menuItem(itemName))
        item->setChecked(flag);
    MainCanvas()->update();
    return true;
}

bool MainWindow::_ViewGuides_Action() {
    return toggleView(showGuides, QStringLiteral("ViewGuides"));
}

bool MainWindow::_ViewShowGrid_Action() {
    return toggleView(showGrid, QStringLiteral("ViewShowGrid"));
}

bool MainWindow::_ViewRulers_Action() {
    return toggleView(showRulers, QStringLiteral("ViewRulers"));
}

bool MainWindow::_ViewShowSelectionInfo_Action() {
    return toggleView(GlobalModule::gPREF_showChips, QStringLiteral("ViewShowSelectionInfo"));
}

bool MainWindow::_ViewClearGuides_Action() {
    guides.clear();
    MainCanvas()->update();
    return true;
}

// Switching snapping on rounds the pan base to the 32-pixel grid; the picture stays put
// until the next pan.
bool MainWindow::_ViewSnapToGrid_Action() {
    snapGrid = !snapGrid;
    if (platform::MenuItem* item = ViewSnapToGrid())
        item->setChecked(snapGrid);
    if (snapGrid) {
        imageOffsetLastX = imageOffsetLastX / 32 * 32;
        imageOffsetLastY = imageOffsetLastY / 32 * 32;
    }
    return true;
}
