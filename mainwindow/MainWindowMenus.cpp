/*
 * Binds the window's named menu commands to its handler methods and decides, item by item, when
 * each one is enabled. AddMenuHandlers registers every entry of kBindings and installs
 * Event_EnableMenuItems as the enabling hook. That hook walks kEnabling and turns each When rule
 * into an on or off state from the window's busy flag, the open picture, a live match thread, the
 * clipboard, the undo manager and the guides. The right-click menu is a list of captions, with "-"
 * standing for a separator, and the chosen caption is routed back to a command.
 */
#include "formats/PictureIO.h"
#include "mainwindow/MainWindow.h"

#include "app/GlobalModule.h"
#include "app/MenuBar1.h"
#include "formats/ClipboardPicture.h"
#include "identify/MatchThread.h"
#include "image/UndoManager.h"
#include "platform/MenuItem.h"

#include <QContextMenuEvent>
#include <QMenu>

namespace {

using Handler = bool (MainWindow::*)();

// The window's commands, bound by item name in this order.
const std::pair<const char*, Handler> kBindings[] = {
    {"FileOpen", &MainWindow::_FileOpen_Action},
    {"FileClose", &MainWindow::_FileClose_Action},
    {"FileQuit", &MainWindow::_FileQuit_Action},
    {"ImageResetImage", &MainWindow::_ImageResetImage_Action},
    {"RotateLeft", &MainWindow::_RotateLeft_Action},
    {"RotateRight", &MainWindow::_RotateRight_Action},
    {"Rotate180", &MainWindow::_Rotate180_Action},
    {"RotateCustom", &MainWindow::_RotateCustom_Action},
    {"ScaleCustom", &MainWindow::_ScaleCustom_Action},
    {"Scale100", &MainWindow::_Scale100_Action},
    {"Scale50", &MainWindow::_Scale50_Action},
    {"Scale200", &MainWindow::_Scale200_Action},
    {"ViewShowGrid", &MainWindow::_ViewShowGrid_Action},
    {"ViewSnapToGrid", &MainWindow::_ViewSnapToGrid_Action},
    {"ViewFitOnScreen", &MainWindow::_ViewFitOnScreen_Action},
    {"ImageAdjustBrightnessContrast", &MainWindow::_ImageAdjustBrightnessContrast_Action},
    {"FileGrabScreenPicture", &MainWindow::_FileGrabScreenPicture_Action},
    {"EditClear", &MainWindow::_EditClear_Action},
    {"EditCopy", &MainWindow::_EditCopy_Action},
    {"EditCut", &MainWindow::_EditCut_Action},
    {"EditPaste", &MainWindow::_EditPaste_Action},
    {"ImageInvert", &MainWindow::_ImageInvert_Action},
    {"ImageConvertColorToGrayscale", &MainWindow::_ImageConvertColorToGrayscale_Action},
    {"ImageAutoAdjust", &MainWindow::_ImageAutoAdjust_Action},
    {"EditUndo", &MainWindow::_EditUndo_Action},
    {"ViewShowSelectionInfo", &MainWindow::_ViewShowSelectionInfo_Action},
    {"EditSelectAll", &MainWindow::_EditSelectAll_Action},
    {"ViewGuides", &MainWindow::_ViewGuides_Action},
    {"ViewClearGuides", &MainWindow::_ViewClearGuides_Action},
    {"ViewFitinWindow", &MainWindow::_ViewFitinWindow_Action},
    {"ViewRulers", &MainWindow::_ViewRulers_Action},
};

// The enabling rules: an item and when it is enabled.
enum class When { idle, ready, idleNoRun, readyNoRun, paste, undo, clearGuides };
// These names need not match kBindings. Any name menuItem cannot find is skipped in
// Event_EnableMenuItems.
const std::pair<const char*, When> kEnabling[] = {
    {"FileOpen", When::idleNoRun},
    {"FileGrabScreenPicture", When::idleNoRun},
    {"EditCut", When::readyNoRun},
    {"EditCopy", When::ready},
    {"EditPaste", When::paste},
    {"EditClear", When::readyNoRun},
    {"EditUndo", When::undo},
    {"EditSelectAll", When::ready},
    {"ImageRotate", When::ready},
    {"ImageScale", When::ready},
    {"ImageAutoAdjust", When::ready},
    {"ImageAdjustBrightnessContrast", When::ready},
    {"ImageInvert", When::ready},
    {"ImageConvertColorToGrayscale", When::ready},
    {"ImageResetImage", When::ready},
    {"ViewShowGrid", When::ready},
    {"ViewFitOnScreen", When::ready},
    {"ViewFitinWindow", When::ready},
    {"ViewSnapToGrid", When::ready},
    {"ViewGuides", When::ready},
    {"ViewRulers", When::ready},
    {"ViewShowSelectionInfo", When::ready},
    {"ViewClearGuides", When::clearGuides},
    {"ViewPreferences", When::idle},
};

} // namespace

void MainWindow::AddMenuHandlers() {
    // Enabling is computed fresh each time the hook runs, so it always reflects the window's state
    // at that moment.
    platform::setMenuEnablingHook(this, [this] { Event_EnableMenuItems(); });
    // Commands chosen or typed while the splash or Getting Started window is in front still
    // reach this window.
    platform::setCommandWindow(this);
    platform::watchClipboard();
    // Structured bindings cannot be captured directly before C++20, so the member pointer is
    // copied into an init-capture. The lambda calls the handler on this window and returns its
    // bool.
    for (const auto& [name, handler] : kBindings)
        platform::addMenuHandler(
            QLatin1String(name), [this, handler = handler] { return (this->*handler)(); }, this);
}

bool MainWindow::runIsAlive() const {
    // A match run makes this true even when isWorking is false.
    return isWorking || MatchThread::isAlive();
}

void MainWindow::Event_EnableMenuItems() {
    const bool idle = !isWorking;
    // Every rule below includes idle, so every listed item is disabled while isWorking is set.
    const bool ready = theCurrentImage && idle;
    // Commands that close or replace the picture also wait for a margins or OCR run, which
    // works on the picture without making the window busy.
    const bool noRun = !runIsAlive();
    // gUndoMgr may be null. The undo rule and the Undo title both test it before reading its
    // fields.
    const std::shared_ptr<UndoManager>& undo = GlobalModule::gUndoMgr;
    for (const auto& [name, when] : kEnabling) {
        platform::MenuItem* item = menuItem(QLatin1String(name));
        if (!item)
            continue;
        // An item stays disabled unless its rule sets it on.
        bool on = false;
        switch (when) {
        case When::idle:
            on = idle;
            break;
        case When::ready:
            on = ready;
            break;
        case When::idleNoRun:
            on = idle && noRun;
            break;
        case When::readyNoRun:
            // For example, with a picture open, the window idle and a MatchThread alive, EditCopy
            // is enabled while EditCut, EditClear, FileOpen and EditPaste are disabled.
            on = ready && noRun;
            break;
        case When::paste:
            on = idle && noRun && platform::clipboardOffersPicture();
            break;
        case When::undo:
            on = undo && undo->undoAvailable && idle;
            break;
        case When::clearGuides:
            on = ready && !guides.empty();
            break;
        }
        item->setEnabled(on);
    }
    // The title is set after the loop, whatever EditUndo's enabled state is. It shows "Undo "
    // followed by undoMenuTitle when an undo is available, and "Can't Undo" otherwise.
    if (platform::MenuItem* item = menuItem(QStringLiteral("EditUndo")))
        item->setText(undo && undo->undoAvailable ? QStringLiteral("Undo ") + undo->undoMenuTitle
                                                  : QStringLiteral("Can't Undo"));
}

QStringList MainWindow::Event_ConstructContextualMenu() {
    // An empty list tells contextMenuEvent to show no menu at all.
    if (isWorking)
        return {};
    return {QStringLiteral("About Glyphscout"), QStringLiteral("-"),
            theCurrentImage ? QStringLiteral("Close Image") : QStringLiteral("Open Image File..."),
            QStringLiteral("-"), QStringLiteral("Preferences")};
}

bool MainWindow::Event_ContextualMenuAction(const QString& caption) {
    // Captions are compared by their exact text, so they must match the strings built in
    // Event_ConstructContextualMenu. An unknown caption does nothing.
    if (caption == QLatin1String("About Glyphscout"))
        platform::dispatchMenuCommand(QStringLiteral("ViewAboutGlyphscuot"));
    else if (caption == QLatin1String("Preferences"))
        platform::dispatchMenuCommand(QStringLiteral("ViewPreferences"));
    else if (caption == QLatin1String("Open Image File..."))
        _FileOpen_Action();
    else if (caption == QLatin1String("Close Image"))
        _EditClear_Action();
    return false;
}

void MainWindow::contextMenuEvent(QContextMenuEvent* event) {
    const QStringList captions = Event_ConstructContextualMenu();
    if (captions.isEmpty())
        return;
    QMenu menu(this);
    for (const QString& caption : captions) {
        // "-" becomes a separator and is never offered as an action.
        if (caption == QLatin1String("-"))
            menu.addSeparator();
        else
            menu.addAction(caption);
    }
    // exec returns null when the menu is dismissed, and then no command runs. The chosen action's
    // text is passed back as the caption.
    if (QAction* chosen = menu.exec(event->globalPos()))
        Event_ContextualMenuAction(chosen->text());
}
