/*
 * Wires the main canvas's callbacks to MainWindow handlers, then answers them: it builds and acts
 * on the context menu, turns wheel steps into zoom or rotation slider moves, resizes the eraser
 * from the comma and period keys, opens the identification dialog on a double-clicked selection
 * and opens dropped files or picture data. Most handlers do nothing while isWorking is set, so a
 * running job is not disturbed. The menu's captions are the only link between building the menu
 * and acting on it.
 */
#include "app/FileTypes.h"
#include "app/GlobalModule.h"
#include "app/PrefsDialog.h"
#include "canvas/CanvasDrops.h"
#include "canvas/SelectionRectangle.h"
#include "dialogs/AboutWindow.h"
#include "identify/MatchThread.h"
#include "identify/idWindow.h"
#include "mainwindow/MainWindow.h"
#include "platform/Alert.h"
#include "platform/Canvas.h"
#include "platform/MenuItem.h"
#include "platform/Slider.h"

#include <QAction>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMenu>
#include <QMimeData>

namespace {
// The eraser's side stays within these.
constexpr int kEraserMin = 1;
// The comma and period keys step eraserSize within this range; a step past either end beeps
// instead.
constexpr int kEraserMax = 50;
} // namespace

// A current rect of -1 means none is chosen, and an eraser start of -1 means no shift-anchored
// stroke is pending, so the first shift-click only sets the anchor.
void MainWindow::MainCanvas_Open() {
    theCurrentRect = -1;
    eraserStartX = -1;
    eraserStartY = -1;
    platform::Canvas* canvas = MainCanvas();
    canvas->setAcceptDrops(true);
    // Drags are refused while a job runs, even if they carry an accepted file type.
    canvas->onDragEnter = [this](const QMimeData* data) {
        return !isWorking && CanvasDrops::accepts(data, FileTypes::acceptedFileTypes);
    };
    canvas->onDrop = [this](const QMimeData* data) { MainCanvas_DropObject(data); };
    // The menu is built at the press position mapped into canvas coordinates; when building
    // refuses, no menu appears at all.
    canvas->onContextMenu = [this, canvas](QPoint globalPos) {
        QMenu menu(canvas);
        const QPoint at = canvas->mapFromGlobal(globalPos);
        if (!MainCanvas_ConstructContextualMenu(&menu, at.x(), at.y()))
            return;
        if (QAction* chosen = menu.exec(globalPos))
            MainCanvas_ContextualMenuAction(chosen);
    };
    canvas->onMouseWheel = [this](QPoint p, int dx, int dy) {
        return MainCanvas_MouseWheel(p.x(), p.y(), dx, dy);
    };
    canvas->onKeyDown = [this](QKeyEvent* e) { return MainCanvas_KeyDown(e->text()); };
    canvas->onDoubleClick = [this](QPoint p) { MainCanvas_DoubleClick(p.x(), p.y()); };
}

// Returns false while working so no menu shows. With a picture open, the file item closes it and
// the view and tool items appear; without one, only opening is offered.
bool MainWindow::MainCanvas_ConstructContextualMenu(QMenu* base, int, int) {
    if (isWorking)
        return false;
    const bool picture = theCurrentImage != nullptr;
    auto add = [base](const QString& caption) { return base->addAction(caption); };
    add(QStringLiteral("About Glyphscout"));
    base->addSeparator();
    add(picture ? QStringLiteral("Close Image") : QStringLiteral("Open Image File..."));
    base->addSeparator();
    if (picture) {
        add(QStringLiteral("Center in Window"));
        add(QStringLiteral("Fit in Window"));
    }
    QAction* grid = add(QStringLiteral("Grid"));
    grid->setCheckable(true);
    grid->setChecked(showGrid);
    QAction* snap = add(QStringLiteral("Snap to Grid"));
    snap->setCheckable(true);
    snap->setChecked(snapGrid);
    base->addSeparator();
    if (picture) {
        add(QStringLiteral("Hand Tool"));
        add(QStringLiteral("Selection Tool"));
        base->addSeparator();
    }
    add(QStringLiteral("Preferences"));
    return true;
}

// Items are told apart only by caption, so each string here must match the one added when
// building; a null item gives an empty caption and matches nothing.
bool MainWindow::MainCanvas_ContextualMenuAction(QAction* item) {
    const QString caption = item ? item->text() : QString();
    if (caption == QLatin1String("About Glyphscout")) {
        AboutWindow* about = AboutWindow::instance();
        about->show();
        about->raise();
    } else if (caption == QLatin1String("Preferences")) {
        PrefsDialog::instance()->ShowModal();
    } else if (caption == QLatin1String("Center in Window")) {
        centerCurrentImage();
    } else if (caption == QLatin1String("Fit in Window")) {
        _ViewFitinWindow_Action();
    } else if (caption == QLatin1String("Grid")) {
        // The flag and the View menu's check are flipped together so both menus stay in step; only
        // the grid change repaints the canvas.
        showGrid = !showGrid;
        if (platform::MenuItem* view = ViewShowGrid())
            view->setChecked(showGrid);
        MainCanvas()->update();
    } else if (caption == QLatin1String("Snap to Grid")) {
        snapGrid = !snapGrid;
        if (platform::MenuItem* view = ViewSnapToGrid())
            view->setChecked(snapGrid);
    } else if (caption == QLatin1String("Hand Tool")) {
        selectTool(toolButtonHand);
        drawMode = drawModeHand;
    } else if (caption == QLatin1String("Selection Tool")) {
        selectTool(toolButtonSelect);
        drawMode = drawModeSelect;
    } else if (caption == QLatin1String("Open Image File...")) {
        _FileOpen_Action(); // refused while a run or a job works on the picture
    } else if (caption == QLatin1String("Close Image")) {
        _EditClear_Action();
    }
    return true;
}

// A vertical step changes the zoom slider by deltaY (e.g. 100 plus 5 gives 105); otherwise the
// rotation slider moves by deltaX. The value before the change is kept in the matching last-value
// field first. Ignored without mouse control, without a picture or while working.
bool MainWindow::MainCanvas_MouseWheel(int, int, int deltaX, int deltaY) {
    if (!GlobalModule::gPREF_doMouseControl || !theCurrentImage || isWorking)
        return false;
    if (deltaY != 0) {
        scaleSliderLastValue = scaleSlider()->value();
        scaleSlider()->setValue(scaleSlider()->value() + deltaY);
    } else {
        rotateSliderLastValue = RotateSlider()->value();
        RotateSlider()->setValue(RotateSlider()->value() + deltaX);
    }
    return false;
}

// Only in eraser mode: at size 50 a period beeps, at size 1 a comma beeps, and other keys are
// ignored.
bool MainWindow::MainCanvas_KeyDown(const QString& key) {
    if (drawMode != drawModeEraser)
        return false;
    if (key == QLatin1String(".") && eraserSize < kEraserMax)
        ++eraserSize;
    else if (key == QLatin1String(",") && eraserSize > kEraserMin)
        --eraserSize;
    else if (key == QLatin1String(".") || key == QLatin1String(","))
        platform::beep();
    return false;
}

void MainWindow::MainCanvas_DoubleClick(int x, int y) {
    // The dialog would change selections an identification is reading, and its Auto Select
    // would read a picture about to be remade (the clicks were refused with a beep already).
    if (isWorking || pictureBusy())
        return;
    // Only a selection that is already selected opens the dialog; a click outside every selection
    // gives a negative index.
    const int i = inWhichRect(x, y);
    if (i < 0 || i >= int(selRects.size()) || !selRects[size_t(i)]->selected)
        return;
    if (selRects[size_t(i)]->colorProblem) {
        GlobalModule::doAlert(
            GlobalModule::alertStop, QStringLiteral("Color Problem"),
            QStringLiteral("The character color could not be separated from the background "
                           "color. Use the color selection tool to choose the character color "
                           "and the background color, or select the Auto Adjust menu to "
                           "correct the colors."));
        return;
    }
    idWindow* dialog = idWindow::instance();
    // The dialog opens with the selection's current character, selected so typing replaces it.
    dialog->TextField1()->setText(selRects[size_t(i)]->character);
    dialog->TextField1()->selectAll();
    theCurrentRect = i;
    showIDwindow(i);
}

void MainWindow::MainCanvas_DropObject(const QMimeData* data) {
    if (isWorking || !data)
        return;
    // A margins or OCR run is reading the picture that a drop would replace.
    if (MatchThread::isAlive()) {
        platform::beep();
        return;
    }
    // A file is opened only when no picture data came with it; otherwise the picture data is
    // opened, even when empty.
    const CanvasDrops::Item item = CanvasDrops::firstItem(data, FileTypes::acceptedFileTypes);
    if (item.picture.isEmpty() && !item.file.isEmpty())
        openImageFile(item.file);
    else
        openPictureData(item.picture); // a picture offered but never handed over says so
}
