/*
 * Drives the Identify Font button through the fixture's window and checks the pure rules the press
 * relies on: the colour contrast check, where the character dialog opens, and the order in which
 * selections without a character are prompted. Each button test picks a branch by the caption it
 * sets before clicking. Tests that check for a run seed the results of an earlier identification
 * and then read whether the press cleared them, which is how a started run is told apart from a
 * refused one. File and alert hooks are set for one press and reset right after, because their
 * lambdas hold references to the test's locals.
 */
#include "identify/IdentifyChecks.h"
#include "platform/FileDialog.h"
#include "tests/identify/FrontEndFixture.h"

#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTest>
#include <QTreeWidget>

using testsupport::FrontEnd;

namespace {

// Adds the two helpers the button tests share: a press with a chosen caption, and a check of
// whether an identification run began.
class IdentifyButton : public FrontEnd {
  protected:
    // The handler chooses what to do from the caption, so the caption is set first and the click
    // comes second; setting the text alone triggers nothing.
    void press(const QString& caption) {
        w->IdentifyButton()->setText(caption);
        w->IdentifyButton()->click();
    }
    // Rows of an earlier identification, which only a run that starts clears.
    void earlierResults() {
        // Clears first so there is exactly one row, then keeps cellName and cellPic at one entry
        // each in step with it; runStarted can only turn true if a press empties all of them.
        w->Listbox1()->clear();
        new QTreeWidgetItem(w->Listbox1(), QStringList{"Earlier", "Foundry"});
        w->cellName = {"Earlier"};
        w->cellPic = {nullptr};
    }
    // Only meaningful after earlierResults: without that seed, an untouched window would already
    // count as a started run.
    bool runStarted() const { return w->Listbox1()->topLevelItemCount() == 0 && w->cellName.empty(); }
};

} // namespace

// The rows fix the limit at 30 and how it rounds. Grey 100 against (130, 130, 129), whose grey is
// 89 / 3 above 100, is a gap of 29.67; it is cut down to 29 and fails, while a whole gap of 30
// passes whichever colour comes first.
TEST(IdentifyColours, GreyDifferenceBelowThirtyFails) {
    struct Row {
        const char* rule;
        QColor ink, paper;
        bool tooAlike;
    } rows[] = {
        {"29 grey levels apart fails", QColor(100, 100, 100), QColor(129, 129, 129), true},
        {"exactly 30 apart passes", QColor(100, 100, 100), QColor(130, 130, 130), false},
        {"29.67 apart is made 29 and fails", QColor(100, 100, 100), QColor(130, 130, 129), true},
        {"the order does not matter", QColor(130, 130, 130), QColor(100, 100, 100), false},
        {"black on white passes", Qt::black, Qt::white, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.rule);
        EXPECT_EQ(IdentifyChecks::colorsTooAlike(row.ink, row.paper), row.tooAlike);
    }
}

// The selection's centre is (120, 60). At scale 1 the origin plus that centre is (420, 260), and
// the expected x sits 22 to its left. At scale 2 the scaled centre (240, 120) gives (540, 320),
// again with x 22 to the left.
TEST(IdentifyPrompting, DialogPlacedAtTheSelectionCentre) {
    auto r = testsupport::makeSelection(100, 50, 40, 20);
    EXPECT_EQ(IdentifyChecks::idWindowPosition(QPoint(300, 200), 1.0, *r), QPoint(398, 260));
    EXPECT_EQ(IdentifyChecks::idWindowPosition(QPoint(300, 200), 2.0, *r), QPoint(518, 320));
}

// The order of the prompts, with an Auto Select that replaces the selection in the middle.
TEST(IdentifyPrompting, AutoSelectInTheMiddleSkipsNoSelection) {
    // Only the first selection starts with a character, so prompting begins at index 1. The
    // callback plays the dialog and edits the same vector that promptForCharacters walks.
    std::vector<std::shared_ptr<selectionRectangle>> list = {
        testsupport::makeSelection(0, 0, 5, 5, "x"), testsupport::makeSelection(10, 0, 5, 5),
        testsupport::makeSelection(20, 0, 5, 5), testsupport::makeSelection(30, 0, 5, 5)};
    // Copies of the pointers are kept because the erase below shifts every later index; the checks
    // compare identity, not position.
    const auto second = list[1], third = list[2], fourth = list[3];
    std::vector<std::shared_ptr<selectionRectangle>> asked;
    const bool ok = IdentifyChecks::promptForCharacters(list, [&](int i) {
        asked.push_back(list[size_t(i)]);
        if (list[size_t(i)] == second) { // Auto Select: gone, two letters at the end
            list.erase(list.begin() + i);
            list.push_back(testsupport::makeSelection(10, 0, 2, 5, "a"));
            list.push_back(testsupport::makeSelection(12, 0, 2, 5, "b"));
        } else {
            // Setting a character is what counts as an answer; a selection left empty after the
            // callback ends the prompts, as the next test shows.
            list[size_t(i)]->character = "k";
        }
    });
    EXPECT_TRUE(ok);
    // After the erase, the third selection sits at index 1, the index just asked, yet it is still
    // asked next. The appended a and b are never asked because they already carry characters.
    EXPECT_EQ(asked, (std::vector{second, third, fourth}));
    for (const auto& r : list)
        EXPECT_FALSE(r->character.isEmpty());
}

TEST(IdentifyPrompting, ClosingWithoutAnswerStops) {
    std::vector<std::shared_ptr<selectionRectangle>> list = {testsupport::makeSelection(0, 0, 5, 5),
                                                             testsupport::makeSelection(10, 0, 5, 5)};
    int asked = 0;
    // The callback answers nothing, so the first selection stays empty; prompting stops after one
    // call and returns false.
    EXPECT_FALSE(IdentifyChecks::promptForCharacters(list, [&](int) { ++asked; }));
    EXPECT_EQ(asked, 1);
    // An Auto Select that removed the last selection and added none ends the prompts too.
    list = {testsupport::makeSelection(0, 0, 5, 5)};
    EXPECT_TRUE(IdentifyChecks::promptForCharacters(list, [&](int i) { list.erase(list.begin() + i); }));
}

TEST_F(IdentifyButton, OpenPictureAsksForAFileAndStartsNothing) {
    int asked = 0;
    // Returning an empty name acts as cancelling the file dialog.
    platform::setOpenFileChooser([&](const QString&, const QString&) {
        ++asked;
        return QString();
    });
    // Seeded so the final check shows that choosing a picture did not clear earlier results.
    earlierResults();
    press("Open Picture");
    // Reset before asked goes out of scope, since the chooser lambda holds it by reference.
    platform::setOpenFileChooser({});
    EXPECT_EQ(asked, 1);
    EXPECT_FALSE(runStarted());
}

TEST_F(IdentifyButton, CancelSetsTheStopFlagAndTheCaptionAtOnce) {
    // Puts the button in its cancel state; the lower-case caption still reaches the cancel branch.
    w->IdentifyButton()->setProperty("cancel", true);
    press("cancel"); // captions compare without case
    // The stop flag, the caption and the property are all settled within the click itself, without
    // waiting for any worker to end.
    EXPECT_TRUE(GlobalModule::gKillThread);
    EXPECT_EQ(w->IdentifyButton()->text(), "Identify Font");
    EXPECT_FALSE(w->IdentifyButton()->property("cancel").toBool());
}

TEST_F(IdentifyButton, NoSelectionAlertsAndChoosesTheSelectionTool) {
    // Starting from the hand tool makes the switch to the selection tool visible.
    w->drawMode = MainWindow::drawModeHand;
    earlierResults();
    press("Identify Font");
    ASSERT_EQ(rec->alerts.size(), 1u);
    EXPECT_EQ(rec->alerts[0].message, "Missing Selection");
    EXPECT_EQ(w->drawMode, MainWindow::drawModeSelect);
    // An empty progress text and a maximum of 100 mean the refused press left no busy bar behind;
    // a QProgressBar only shows busy when its range is 0 to 0.
    EXPECT_EQ(w->ProgressText()->text(), "");
    EXPECT_EQ(w->ProgressBar1()->maximum(), 100);
    EXPECT_FALSE(runStarted());
}

namespace {
// The frames of the style's animations (a busy bar) while it is installed.
struct AnimationTicks : QObject {
    int count = 0;
    // StyleAnimationUpdate is posted for each frame of a style animation, such as a busy progress
    // bar. Returning false lets every event go on to its target unchanged.
    bool eventFilter(QObject*, QEvent* e) override {
        if (e->type() == QEvent::StyleAnimationUpdate)
            ++count;
        return false;
    }
};

int animationTicksOver(int ms) {
    AnimationTicks ticks;
    QTest::qWait(100); // the repaint that shows the bar at rest
    // Installed on qApp, the filter sees events for every object, so any animated widget counts,
    // not only the progress bar.
    qApp->installEventFilter(&ticks);
    QTest::qWait(ms);
    qApp->removeEventFilter(&ticks);
    return ticks.count;
}
} // namespace

// The bar is busy only while the press checks: once it is refused, nothing animates on.
TEST_F(IdentifyButton, RefusedPressLeavesNothingAnimating) {
    // With no selections at all, the press is refused with Missing Selection.
    press("Identify Font");
    ASSERT_EQ(rec->alerts.size(), 1u);
    // Over 300 ms a running animation would post frames; zero means none ran after the refusal.
    EXPECT_EQ(animationTicksOver(300), 0);
}

// An alert of the checks waits for the user as long as he likes: nothing animates behind it.
TEST_F(IdentifyButton, NothingAnimatesWhileAnAlertOfTheChecksIsUp) {
    // One case per alert the checks raise. No selections give Missing Selection; one selection
    // whose colours are 29 apart gives Color Processing Problem.
    const struct {
        const char* message;
        bool alikeColours;
    } cases[] = {{"Missing Selection", false}, {"Color Processing Problem", true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.message);
        w->selRects.clear();
        if (c.alikeColours)
            add(40, 10, 20, 20, "b", QColor(100, 100, 100), QColor(129, 129, 129));
        QString shown;
        // Starts at -1 so that a responder never called fails the comparison with 0.
        int ticks = -1;
        platform::setAlertResponder([&](const platform::AlertSpec& alert) {
            shown = alert.message;
            // Measured inside the responder, that is while the alert is still up and the press has
            // not returned.
            ticks = animationTicksOver(300);
            return platform::AlertButton::Action;
        });
        press("Identify Font");
        // Reset at once, because the responder captures shown and ticks by reference.
        platform::setAlertResponder({});
        EXPECT_EQ(shown, c.message);
        EXPECT_EQ(ticks, 0);
    }
}

TEST_F(IdentifyButton, ColourProblemReportsOnlyTheFirstAndMakesItCurrent) {
    // The third selection is also too alike, with a gap of 10, yet only the second, which is the
    // first to fail, is reported.
    add(10, 10, 20, 20, "a");
    auto bad = add(40, 10, 20, 20, "b", QColor(100, 100, 100), QColor(129, 129, 129));
    add(70, 10, 20, 20, "c", QColor(200, 200, 200), QColor(210, 210, 210));
    // Preselecting the first selection shows that the failing one replaces the selection rather
    // than joining it.
    w->selRects[0]->selected = true;
    earlierResults();
    press("Identify Font");
    ASSERT_EQ(rec->alerts.size(), 1u);
    EXPECT_EQ(rec->alerts[0].message, "Color Processing Problem");
    // The explanation separates its paragraphs with two carriage returns.
    EXPECT_TRUE(rec->alerts[0].explanation.contains("\r\rTry selecting the font color"));
    EXPECT_EQ(w->theCurrentRect, 1);
    EXPECT_FALSE(w->selRects[0]->selected);
    EXPECT_TRUE(bad->selected);
    EXPECT_FALSE(w->selRects[2]->selected);
    EXPECT_FALSE(runStarted());
}

// The dialog opens once, over the selection without a character; Set goes on to the run.
TEST_F(IdentifyButton, MissingCharacterAskedThenRunStarts) {
    // The middle selection (100, 50, 40, 20) is the only one without a character, so the dialog
    // opens once, with index 1 current.
    add(10, 10, 20, 20, "a");
    auto second = add(100, 50, 40, 20);
    add(200, 10, 20, 20, "c");
    earlierResults();
    std::vector<QPoint> shownAt;
    std::vector<int> current;
    rec->characterDialog = [&](idWindow& dialog) {
        idWindow* d = &dialog;
        // Stored relative to the window's top-left. (98, 60) is the selection centre (120, 60)
        // moved 22 to the left, as in the position test at scale 1.
        shownAt.push_back(d->pos() - w->geometry().topLeft());
        current.push_back(w->theCurrentRect);
        // Typing R and pressing Return stands for pressing Set.
        QTest::keyClicks(d->TextField1(), "R");
        QTest::keyClick(d->TextField1(), Qt::Key_Return);
    };
    press("Identify Font");
    EXPECT_EQ(shownAt, std::vector<QPoint>{QPoint(98, 60)});
    EXPECT_EQ(current, std::vector<int>{1});
    EXPECT_EQ(second->character, "R");
    EXPECT_TRUE(rec->alerts.empty());
    EXPECT_TRUE(runStarted());
}

TEST_F(IdentifyButton, ClosingTheDialogStartsNothingAndSaysNothing) {
    add(10, 10, 20, 20, "a");
    add(100, 50, 40, 20);
    earlierResults();
    int shown = 0;
    rec->characterDialog = [&](idWindow& dialog) {
        idWindow* d = &dialog;
        ++shown;
        // Escape closes the dialog without a character, which ends the prompts with no alert and
        // no run.
        QTest::keyClick(d->TextField1(), Qt::Key_Escape);
    };
    press("Identify Font");
    EXPECT_EQ(shown, 1);
    EXPECT_TRUE(rec->alerts.empty());
    EXPECT_FALSE(runStarted());
    EXPECT_EQ(w->IdentifyButton()->text(), "Identify Font");
}

// A real Auto Select in the dialog during the prompts: the scan starts again from the first
// selection and asks for the one behind the replaced selection.
TEST_F(IdentifyButton, AutoSelectDuringThePromptsThenTheNextSelection) {
    // Renders Mango so that Auto Select finds real glyphs; the blank selection is the word's box
    // grown by 10 on each side and 8 above and below.
    const auto word = testsupport::renderWord("Mango", "DejaVu Sans", 40, QSize(600, 300), QPoint(100, 120));
    openPicture(word.image);
    const QRect around = word.word.adjusted(-10, -8, 10, 8);
    add(5, 5, 20, 20, "x");
    auto blank = add(around.x(), around.y(), around.width(), around.height());
    auto next = add(400, 200, 30, 30);
    earlierResults();
    std::vector<std::shared_ptr<selectionRectangle>> asked;
    rec->characterDialog = [&](idWindow& dialog) {
        idWindow* d = &dialog;
        // Records which selection is current each time the dialog opens.
        asked.push_back(w->selRects[size_t(w->theCurrentRect)]);
        if (asked.size() == 1) {
            // The first dialog, over the blank selection, runs Auto Select, which replaces that
            // selection with one per letter found, each with its character set.
            d->AutoSelectBtn()->click();
        } else {
            QTest::keyClicks(d->TextField1(), "k");
            QTest::keyClick(d->TextField1(), Qt::Key_Return);
        }
    };
    press("Identify Font");
    EXPECT_EQ(asked, (std::vector{blank, next}));
    QString characters;
    for (const auto& r : w->selRects)
        characters += r->character + " ";
    // The blank selection is gone and the found letters are appended after the last selection, so
    // they follow the k given to the next one.
    EXPECT_EQ(characters, "x k M a n g o ");
    EXPECT_TRUE(runStarted());
}

// One run at a time: Identify is refused with a beep while an OCR run works.
TEST_F(IdentifyButton, RefusedWhileARunIsAlive) {
    add(10, 10, 20, 20, "a");
    earlierResults();
    // theRect is the area the OCR run works on; the press below happens while that run is still
    // alive.
    w->theRect = testsupport::makeSelection(100, 100, 200, 60);
    ASSERT_TRUE(MatchThread::start(*w, MatchThread::matchModeAutoSelect));
    ASSERT_TRUE(MatchThread::isAlive());
    press("Identify Font");
    // The refusal is one beep, before any progress text is shown or the earlier rows are cleared.
    EXPECT_EQ(rec->beeps, 1);
    EXPECT_FALSE(runStarted());
    EXPECT_EQ(w->ProgressText()->text(), "");
}
