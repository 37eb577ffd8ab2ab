// The menu-enabling pass, the window's contextual menu, its keys, and commands reaching the
// main window from the windows in front of it.
#include "app/MenuBar1.h"
#include "app/PreferencesFile.h"
#include "dialogs/StartWindow.h"
#include "identify/MatchThread.h"
#include "platform/FileDialog.h"
#include "tests/commands/CommandsFixture.h"
#include "tests/picture/PictureTestSupport.h"
#include "tests/support/ProgramEnd.h"
#include "tests/support/WorkerJobs.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

namespace gm = GlobalModule;
using commandstest::Window;

namespace {

// The items whose state the pass sets, in the order of the table below.
const char* const kGated[] = {"FileOpen",        "FileGrabScreenPicture",
                              "EditCut",         "EditCopy",
                              "EditPaste",       "EditClear",
                              "EditUndo",        "EditSelectAll",
                              "ImageRotate",     "ImageScale",
                              "ImageAutoAdjust", "ImageAdjustBrightnessContrast",
                              "ImageInvert",     "ImageConvertColorToGrayscale",
                              "ImageResetImage", "ViewShowGrid",
                              "ViewFitOnScreen", "ViewFitinWindow",
                              "ViewSnapToGrid",  "ViewGuides",
                              "ViewRulers",      "ViewShowSelectionInfo",
                              "ViewClearGuides", "ViewPreferences"};

// Each flag sets one piece of window state before the enabling pass runs. `enabled` must list the
// names in kGated order, because enabledItems builds its string in that order and the test
// compares the two strings exactly.
struct EnablingCase {
    const char* rule;
    bool picture, undoRecord, clipboardPicture, guide, working;
    const char* enabled; // the gated items that are on, by first letters of the table above
};

// Which of kGated are enabled, as a string of their names.
std::string enabledItems(MainWindow* w) {
    // The names are joined by single spaces, and a space is added only once `out` already holds a
    // name. With nothing enabled the result is "", which the last table row expects.
    std::string out;
    // The loop walks kGated in table order, so each expected string in the table must keep that
    // same order.
    for (const char* name : kGated)
        if (w->menuItem(QLatin1String(name))->enabled())
            out += std::string(out.empty() ? "" : " ") + name;
    return out;
}

// This is the Window fixture, run once per EnablingCase row.
class Enabling : public Window, public ::testing::WithParamInterface<EnablingCase> {};

const std::string kAllReady =
    "FileOpen FileGrabScreenPicture EditCut EditCopy EditClear EditSelectAll ImageRotate ImageScale "
    "ImageAutoAdjust ImageAdjustBrightnessContrast ImageInvert ImageConvertColorToGrayscale ImageResetImage "
    "ViewShowGrid ViewFitOnScreen ViewFitinWindow ViewSnapToGrid ViewGuides ViewRulers ViewShowSelectionInfo";

// The test sets the requested state, calls Event_EnableMenuItems directly and checks two things:
// the enabled gated items, and the Undo caption. The caption follows undoRecord alone, so it still
// reads "Undo Invert" in the running row, where every gated item is off.
TEST_P(Enabling, FollowsTheWindowsState) {
    const EnablingCase& c = GetParam();
    if (c.picture)
        open();
    // In the row with an undo record but no picture, this record is the only cause of EditUndo
    // being enabled.
    if (c.undoRecord)
        gm::gUndoMgr->setUndo(QStringLiteral("invertImage"), w->theCurrentImage);
    // This writes a 10×10 image to the real application clipboard. EditPaste then follows the
    // clipboard's contents, not whether a picture is open.
    if (c.clipboardPicture)
        QGuiApplication::clipboard()->setImage(QImage(10, 10, QImage::Format_RGB32));
    // A single horizontal guide at 20 is what turns on ViewClearGuides.
    if (c.guide)
        w->guides.push_back(Guideline::horizontalAt(20));
    // The flag is set directly on the window rather than by starting a job, so the pass sees it at
    // once.
    w->isWorking = c.working;
    w->Event_EnableMenuItems();
    EXPECT_EQ(enabledItems(w), std::string(c.enabled)) << c.rule;
    EXPECT_EQ(item("EditUndo")->text(), c.undoRecord ? "Undo Invert" : "Can't Undo") << c.rule;
}

// The rows run from an empty window up to a full set of state, and each row is named from its rule
// through picturetest::testName.
INSTANTIATE_TEST_SUITE_P(
    Table, Enabling,
    ::testing::Values(
        EnablingCase{"no picture: open, grab and preferences", false, false, false, false, false,
                     "FileOpen FileGrabScreenPicture ViewPreferences"},
        EnablingCase{"a picture on the clipboard enables paste without an open picture", false, false, true,
                     false, false, "FileOpen FileGrabScreenPicture EditPaste ViewPreferences"},
        EnablingCase{"an undo record enables undo", false, true, false, false, false,
                     "FileOpen FileGrabScreenPicture EditUndo ViewPreferences"},
        EnablingCase{
            "a picture enables every picture command but clear guides", true, false, false, false, false,
            "FileOpen FileGrabScreenPicture EditCut EditCopy EditClear EditSelectAll ImageRotate ImageScale "
            "ImageAutoAdjust ImageAdjustBrightnessContrast ImageInvert ImageConvertColorToGrayscale "
            "ImageResetImage ViewShowGrid ViewFitOnScreen ViewFitinWindow ViewSnapToGrid ViewGuides "
            "ViewRulers ViewShowSelectionInfo ViewPreferences"},
        EnablingCase{
            "a guide enables clear guides", true, true, true, true, false,
            "FileOpen FileGrabScreenPicture EditCut EditCopy EditPaste EditClear EditUndo EditSelectAll "
            "ImageRotate ImageScale ImageAutoAdjust ImageAdjustBrightnessContrast ImageInvert "
            "ImageConvertColorToGrayscale ImageResetImage ViewShowGrid ViewFitOnScreen ViewFitinWindow "
            "ViewSnapToGrid ViewGuides ViewRulers ViewShowSelectionInfo ViewClearGuides ViewPreferences"},
        EnablingCase{"a run disables every gated item, the undo caption stays", true, true, true, true, true,
                     ""}),
    [](const auto& info) { return picturetest::testName(info.param.rule); });

// While a run works, the menu's Close item stays enabled, but the commands that would close or
// replace the picture refuse to act.
TEST_F(Window, CloseStaysEnabledButRefusesToClosePictureUnderARun) {
    open();
    w->isWorking = true;
    // This goes through the menu bar's full enabling pass, not the window's own handler, to show
    // that Close is left enabled under a run.
    platform::runMenuEnablingPass(MenuBar1::instance());
    EXPECT_TRUE(item("FileClose")->enabled());
    w->_FileClose_Action();
    w->_EditClear_Action();
    w->_EditCut_Action();
    w->_EditPaste_Action();
    w->_FileOpen_Action();
    EXPECT_TRUE(w->theCurrentImage) << "nothing closed or replaced the picture under the run";
    // One beep is expected for each of the five refused commands above: close, clear, cut, paste
    // and open.
    EXPECT_EQ(recorder->beeps, 5);
    // The contextual menu's Close Image is refused as well and reports false, so the picture is
    // still there afterwards.
    EXPECT_TRUE(w->Event_ContextualMenuAction(QStringLiteral("Close Image")) == false);
    EXPECT_TRUE(w->theCurrentImage);
}

// Without a picture the contextual menu offers Open; once a picture is open it offers Close; while
// a run works it offers nothing. "-" entries are separators.
TEST_F(Window, ContextualMenuOffersCloseOrOpenAndNothingWhileBusy) {
    using L = QStringList;
    EXPECT_EQ(w->Event_ConstructContextualMenu(),
              (L{"About Glyphscout", "-", "Open Image File...", "-", "Preferences"}));
    open();
    EXPECT_EQ(w->Event_ConstructContextualMenu(),
              (L{"About Glyphscout", "-", "Close Image", "-", "Preferences"}));
    w->Event_ContextualMenuAction(QStringLiteral("Close Image"));
    EXPECT_FALSE(w->theCurrentImage);
    int chooserCalls = 0;
    // The stub counts calls and returns an empty name, so no file is opened. It is reset to the
    // default with `{}` straight after use.
    platform::setOpenFileChooser([&](const QString&, const QString&) {
        ++chooserCalls;
        return QString();
    });
    w->Event_ContextualMenuAction(QStringLiteral("Open Image File..."));
    platform::setOpenFileChooser({});
    EXPECT_EQ(chooserCalls, 1);
    // This is set after the picture is closed, so the empty menu comes from the busy flag alone.
    w->isWorking = true;
    EXPECT_TRUE(w->Event_ConstructContextualMenu().isEmpty());
}

// ---- Keys.

TEST_F(Window, KeysAreIgnoredWhileBusyBackspaceIncluded) {
    // While busy, both Backspace (character 8) and the hand tool's key are ignored: the selection
    // and the tool stay as they were.
    open();
    addRect(10, 10, 20, 20, true);
    w->theCurrentRect = 0;
    w->isWorking = true;
    w->Event_KeyDown(QString(QChar(8)));
    w->Event_KeyDown(QStringLiteral("h"));
    EXPECT_EQ(w->selRects.size(), 1u);
    EXPECT_EQ(w->drawMode, MainWindow::drawModeSelect);
}

// No picture is opened here. Backspace removes only the selected one, keeps the unselected one and
// records "Delete Selection" for Undo. Character 127 (forward delete) changes nothing.
TEST_F(Window, BackspaceDeletesTheSelectedOnesEvenWithoutAPicture) {
    addRect(10, 10, 20, 20, true);
    addRect(40, 10, 20, 20, false);
    w->theCurrentRect = 1;
    EXPECT_FALSE(w->Event_KeyDown(QString(QChar(8))));
    EXPECT_EQ(w->selRects.size(), 1u);
    EXPECT_EQ(gm::gUndoMgr->undoMenuTitle, "Delete Selection");
    EXPECT_FALSE(w->Event_KeyDown(QString(QChar(127))));
    EXPECT_EQ(w->selRects.size(), 1u) << "forward delete has no command";
}

// The pairs alternate between the two tools, so each key has to change the mode. A key that did
// nothing would leave the previous mode and fail the check.
TEST_F(Window, ToolKeysInEitherCase) {
    open();
    for (const auto& [key, mode] :
         {std::pair{"h", MainWindow::drawModeHand}, std::pair{"S", MainWindow::drawModeSelect},
          std::pair{"H", MainWindow::drawModeHand}, std::pair{"s", MainWindow::drawModeSelect}}) {
        w->Event_KeyDown(QLatin1String(key));
        EXPECT_EQ(w->drawMode, mode) << key;
    }
}

// X swaps the foreground and background of each selected one and clears its colour lock. The
// unselected one keeps its colours, and the background chip shows the current one's new
// background. A second press, in upper case, swaps them back.
TEST_F(Window, XSwapsTheSelectedOnesColoursAndShowsTheCurrentOnChips) {
    open();
    auto a = addRect(10, 10, 20, 20, true);
    auto b = addRect(40, 10, 20, 20, false);
    a->backgroundColor = QColor(250, 250, 250);
    a->foregroundColor = QColor(10, 20, 30);
    a->colorsLocked = true;
    b->backgroundColor = QColor(1, 2, 3);
    w->theCurrentRect = 0;
    w->Event_KeyDown(QStringLiteral("x"));
    EXPECT_EQ(a->backgroundColor, QColor(10, 20, 30));
    EXPECT_EQ(a->foregroundColor, QColor(250, 250, 250));
    EXPECT_FALSE(a->colorsLocked);
    EXPECT_EQ(b->backgroundColor, QColor(1, 2, 3)) << "unselected ones keep theirs";
    EXPECT_EQ(chipColour(w->backgroundBevelButton()), QColor(10, 20, 30));
    w->Event_KeyDown(QStringLiteral("X"));
    EXPECT_EQ(a->backgroundColor, QColor(250, 250, 250));
    EXPECT_FALSE(a->colorsLocked);
}

// Characters 29 and 31 are the right and down arrows. Each moves every selected one by 1 pixel and
// measures its background again where it lands. For example, the rect at x0+20 ends at x0+21,
// still inside the black block, so it measures black; the one at x0+300 measures white.
TEST_F(Window, ArrowsNudgeEverySelectedOneAndMeasureItWhereItLands) {
    open(); // black block over the top-left quarter, centred in the canvas
    const double x0 = w->imageOffsetX, y0 = w->imageOffsetY;
    // One inside the black block, one on white; both selected.
    auto onBlack = addRect(x0 + 20, y0 + 20, 30, 30, true);
    auto onWhite = addRect(x0 + 300, y0 + 200, 30, 30, true);
    auto untouched = addRect(x0 + 300, y0 + 20, 30, 30, false);
    w->theCurrentRect = 0;
    w->Event_KeyDown(QString(QChar(29))); // right
    w->Event_KeyDown(QString(QChar(31))); // down
    EXPECT_DOUBLE_EQ(onBlack->selRectX, x0 + 21);
    EXPECT_DOUBLE_EQ(onBlack->selRectY, y0 + 21);
    EXPECT_DOUBLE_EQ(onWhite->selRectX, x0 + 301);
    EXPECT_DOUBLE_EQ(untouched->selRectX, x0 + 300);
    EXPECT_EQ(onBlack->backgroundColor, QColor(0, 0, 0));
    EXPECT_EQ(onWhite->backgroundColor, QColor(255, 255, 255));
    EXPECT_EQ(chipColour(w->backgroundBevelButton()), QColor(0, 0, 0));
}

// These keys are sent through QTest to the shown widget, not through Event_KeyDown, so they take
// the path that typed input takes.
TEST_F(Window, TypedKeysReachTheCommands) {
    open();
    addRect(10, 10, 20, 20, true);
    w->show();
    QTest::keyClick(w, Qt::Key_H);
    EXPECT_EQ(w->drawMode, MainWindow::drawModeHand);
    QTest::keyClick(w, Qt::Key_Backspace);
    EXPECT_TRUE(w->selRects.empty());
    w->hide();
}

// ---- Commands from the windows in front of the main window.

TEST_F(Window, CommandsTypedInGettingStartedReachTheMainWindow) {
    int chooserCalls = 0;
    platform::setOpenFileChooser([&](const QString&, const QString&) {
        ++chooserCalls;
        return QString();
    });
    w->show();
    StartWindow* start = StartWindow::instance();
    start->show();
    start->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(start, testsupport::kEventBoundMs));
    QTest::keyClick(start, Qt::Key_O, Qt::ControlModifier);
    EXPECT_EQ(chooserCalls, 1) << "Ctrl+O opens the file chooser of the main window";
    open();
    start->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(start, testsupport::kEventBoundMs));
    QTest::keyClick(start, Qt::Key_I, Qt::ControlModifier);
    testsupport::finishWorkerJobs();
    EXPECT_EQ(w->theCurrentImage->pixel(10, 10), QColor(255, 255, 255)) << "Ctrl+I inverts the main picture";
    // The enabling pass of the main window also runs for them.
    w->isWorking = true;
    platform::runMenuEnablingPass(MenuBar1::instance());
    EXPECT_FALSE(item("FileOpen")->enabled());
    w->isWorking = false;
    // Close belongs to the window in front: it closes Getting Started, not the picture.
    QPointer<StartWindow> alive(start);
    QTest::keyClick(start, Qt::Key_W, Qt::ControlModifier);
    // The wait succeeds when the window is either destroyed, which nulls the QPointer, or only
    // hidden.
    EXPECT_TRUE(QTest::qWaitFor([&] { return !alive || !alive->isVisible(); }, testsupport::kEventBoundMs));
    EXPECT_TRUE(w->theCurrentImage);
    // If the window survived, it is closed here so that it is not left open for later tests.
    if (alive)
        alive->close();
    w->hide();
    platform::setOpenFileChooser({});
}

// ---- Quit

struct QuitCase {
    const char* rule;
    std::function<void(MainWindow*)> quit;
    friend void PrintTo(const QuitCase& c, std::ostream* os) { *os << c.rule; }
};

// The Preferences folder is pointed at a temporary directory, so the saved file can be checked and
// disappears afterwards. TearDown closes any Getting Started window that one of the cases opened,
// then restores the folder.
class Quitting : public Window, public ::testing::WithParamInterface<QuitCase> {
  protected:
    void SetUp() override {
        Window::SetUp();
        platform::setSpecialFolderForTesting(platform::SpecialFolder::Preferences, prefs.path());
    }
    void TearDown() override {
        if (StartWindow* start = StartWindow::existing())
            start->close();
        platform::setSpecialFolderForTesting(platform::SpecialFolder::Preferences, {});
        Window::TearDown();
    }
    QTemporaryDir prefs;
};

// Quit takes the close box's way: it asks while a run works, and saves the preferences.
TEST_P(Quitting, GoesTheWayOfTheCloseBox) {
    // This is the expected save location: the data folder inside the temporary Preferences folder,
    // then the preferences file inside that.
    const QString saved =
        QDir(prefs.filePath(PreferencesFile::kDataFolderName)).filePath(PreferencesFile::kFileName);
    w->show();
    w->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(w, testsupport::kEventBoundMs));
    w->isWorking = true;
    // This sets up the answer for the alert, so the first quit, made while busy, is turned down.
    recorder->press("Don't Quit");
    GetParam().quit(w);
    ASSERT_EQ(recorder->alerts.size(), 1u);
    EXPECT_EQ(recorder->alerts[0].message, "Are you sure you want to quit?");
    EXPECT_TRUE(w->isVisible()) << "Don't Quit leaves everything as it was";
    EXPECT_FALSE(QFile::exists(saved));

    w->isWorking = false;
    // The idle quit is queued to run from the event loop rather than called here, because it ends
    // the program and programEnds is what waits for that, up to kEventBoundMs.
    QTimer::singleShot(0, w, [this] { GetParam().quit(w); });
    EXPECT_TRUE(testsupport::programEnds(testsupport::kEventBoundMs));
    EXPECT_EQ(recorder->alerts.size(), 1u) << "nothing to ask while idle";
    EXPECT_TRUE(QFile::exists(saved)) << "the preferences are saved";
    EXPECT_FALSE(w->isVisible());
}

// This fires the FileQuit action directly. ASSERT_TRUE inside a void helper only returns from the
// helper, and the test then fails on the missing alert.
void quitFromTheMenu(MainWindow*) {
    platform::MenuItem* quit = MenuBar1::instance()->find(QStringLiteral("FileQuit"));
    ASSERT_TRUE(quit);
    quit->action()->trigger();
}
// The target is shown and activated first, so the shortcut is delivered to an active window.
void typeCtrlQ(QWidget* to) {
    to->show();
    to->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(to, testsupport::kEventBoundMs));
    QTest::keyClick(to, Qt::Key_Q, Qt::ControlModifier);
}

// The rule strings are already letters and underscores, so they are used unchanged as test names.
INSTANTIATE_TEST_SUITE_P(Rules, Quitting,
                         ::testing::Values(QuitCase{"file_menu_quit", quitFromTheMenu},
                                           QuitCase{"ctrl_q_in_the_main_window",
                                                    [](MainWindow* w) { typeCtrlQ(w); }},
                                           QuitCase{"ctrl_q_in_getting_started",
                                                    [](MainWindow*) { typeCtrlQ(StartWindow::instance()); }}),
                         [](const auto& info) { return std::string(info.param.rule); });

} // namespace
