// How a run ends: closing the window while an upload is being deleted, servers that keep back
// an answer that changes nothing, and keys held down while a run works or reports.
#include "app/PreferencesFile.h"
#include "tests/engine/IdentifyRunFixture.h"
#include "tests/support/Patience.h"
#include "tests/support/ProgramEnd.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QKeyEvent>
#include <QMessageBox>
#include <QTimer>

namespace {

using namespace enginetest;
using testsupport::kEventBoundMs;
using testsupport::ScriptedFtp;

QString prefsFile(const QTemporaryDir& folder) {
    return QDir(QDir(folder.path()).filePath(PreferencesFile::kDataFolderName))
        .filePath(PreferencesFile::kFileName);
}

// ---- closing the window while the upload is being deleted ----

struct ClosingCase {
    const char* rule;
    bool deletionAnswers; // the server ends the deletion a moment after the close
    int waitMs;           // how long the program lets the deletion go on
    friend void PrintTo(const ClosingCase& c, std::ostream* os) { *os << c.rule; }
};

// Longer than any test runs: only the deletion's end can end the program.
constexpr int kForEverMs = 24 * 3600 * 1000;

const int kClosingWaitMs = MainWindow::closingDeletionWaitMs;

class ClosingWhileDeleting : public IdentifyRun, public ::testing::WithParamInterface<ClosingCase> {
  protected:
    void TearDown() override {
        MainWindow::closingDeletionWaitMs = kClosingWaitMs;
        IdentifyRun::TearDown();
    }
};

// Cancelled at a silent STOR, the run leaves a deletion that the server does not answer.
TEST_P(ClosingWhileDeleting, TheWindowsGoAtOnceAndTheProgramWhenTheDeletionEndsOrItsWaitIsOver) {
    const ClosingCase& c = GetParam();
    MainWindow::closingDeletionWaitMs = c.waitMs;
    ScriptedFtp ftp({"STOR", "DELE"});
    gm::gPREF_FTPaddress = ftp.folder();
    Recorder rec;
    w->show();
    w->IdentifyButton()->click();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !ftp.heard.filter("STOR ").isEmpty(); }, kEventBoundMs));
    w->IdentifyButton()->click(); // reads "Cancel"
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return !MatchThread::isAlive() && ftp.connections == 2; }, kEventBoundMs));
    ASSERT_TRUE(MatchThread::deletionsPending());
    QFile::remove(prefsFile(*prefs));

    w->close();
    EXPECT_FALSE(w->isVisible()) << "nothing is left to see: the window goes at once";
    EXPECT_TRUE(QFile::exists(prefsFile(*prefs))) << "the preferences are saved as at any close";
    if (c.deletionAnswers)
        QTimer::singleShot(300, &ftp, [&ftp] { ftp.hangUp(); });
    // What ended the program shows: the deletion (over) or the program's wait (still pending).
    EXPECT_TRUE(testsupport::programEnds(kEventBoundMs));
    EXPECT_EQ(MatchThread::deletionsPending(), !c.deletionAnswers);
    EXPECT_EQ(rec.alerts.size(), 1u) << "the cancel's alert only";
}

INSTANTIATE_TEST_SUITE_P(
    Rules, ClosingWhileDeleting,
    ::testing::Values(ClosingCase{"a_deletion_that_ends_ends_the_program", true, kForEverMs},
                      ClosingCase{"a_deletion_that_never_ends_holds_the_program_only_a_while", false, 300}),
    [](const auto& info) { return std::string(info.param.rule); });

TEST_F(IdentifyRun, ClosingDuringARunAsksThenTheWindowGoesAndTheRunDeletesItsUpload) {
    peer->setMatchMode("slow");
    ASSERT_TRUE(peer->holdAnswers());
    Recorder rec;
    rec.press("Quit");
    w->show();
    w->IdentifyButton()->click();
    ASSERT_TRUE(QTest::qWaitFor([] { return peer->count("/match") == 1; }, kEventBoundMs));
    bool hiddenAtOnce = false;
    QTimer::singleShot(0, w, [&] {
        w->close();
        hiddenAtOnce = !w->isVisible();
    });
    EXPECT_TRUE(testsupport::programEnds(kEventBoundMs));
    ASSERT_EQ(rec.alerts.size(), 1u) << "no error alert while quitting";
    EXPECT_EQ(rec.alerts[0].message, "Are you sure you want to quit?");
    EXPECT_TRUE(hiddenAtOnce) << "the run ends behind a closed window";
    EXPECT_FALSE(MatchThread::isAlive());
    EXPECT_EQ(ftpVerbs("DELE").size(), 1);
    EXPECT_TRUE(peer->uploadedFiles().isEmpty());
}

// ---- answers that change nothing ----

// The server stores the file and takes the deletion, but never answers QUIT: the query goes out
// as soon as the file is there, and the run ends as soon as the deletion is taken.
TEST_F(IdentifyRun, AServerThatNeverSaysGoodbyeHoldsNeitherTheResultsNorTheTools) {
    ScriptedFtp ftp({"QUIT"});
    gm::gPREF_FTPaddress = ftp.folder();
    Recorder rec;
    w->IdentifyButton()->click();
    ASSERT_TRUE(QTest::qWaitFor([] { return peer->count("/match") == 1; }, kEventBoundMs));
    EXPECT_EQ(ftp.hungUp, 0) << "the query went out while the upload was still saying goodbye";
    ASSERT_TRUE(QTest::qWaitFor([] { return !MatchThread::isAlive(); }, kEventBoundMs));
    EXPECT_TRUE(rec.alerts.empty());
    EXPECT_EQ(w->Listbox1()->topLevelItemCount(), 3);
    const QStringList stored = ftp.heard.filter("STOR ");
    ASSERT_EQ(stored.size(), 1);
    EXPECT_EQ(ftp.heard.filter("DELE "), QStringList{"DELE " + stored[0].mid(5)});
    EXPECT_TRUE(ftp.files.isEmpty()) << "the upload was deleted";
    expectIdle();
    // Neither goodbye was answered; both connections end on their workers all the same.
    EXPECT_TRUE(QTest::qWaitFor([&] { return ftp.hungUp == 2; }, kEventBoundMs));
}

// The server slows down once the file is there: the deletion's login is answered 12 s late, later
// than 10 s but well within what the upload would have waited for it.
TEST_F(IdentifyRun, AServerSlowToLogTheDeletionInStillGetsItsDele) {
    ScriptedFtp ftp({}, {12000, 2, {"PASS"}});
    gm::gPREF_FTPaddress = ftp.folder();
    Recorder rec;
    w->IdentifyButton()->click();
    ASSERT_TRUE(QTest::qWaitFor([] { return !MatchThread::isAlive(); }, kEventBoundMs));
    EXPECT_TRUE(rec.alerts.empty());
    EXPECT_EQ(w->Listbox1()->topLevelItemCount(), 3);
    const QStringList stored = ftp.heard.filter("STOR ");
    ASSERT_EQ(stored.size(), 1);
    EXPECT_EQ(ftp.heard.filter("DELE "), QStringList{"DELE " + stored[0].mid(5)})
        << ftp.heard.join(" | ").toStdString();
    EXPECT_TRUE(ftp.files.isEmpty()) << "the upload was deleted";
    expectIdle();
}

// ---- a key held down ----

// A key left down (held, or stuck when its release was lost) sends its repeats to whatever is in
// front: the window while a run works, the alert a run shows. Qt flags most of them; under X the
// others arrive as a release and a press stamped with the same moment.
struct HeldKeyCase {
    const char* rule;
    Qt::Key key;
    bool atTheAlert; // the repeats reach the run's alert, else the window while the run works
    bool flagged;    // Qt marked the repeats as such
    friend void PrintTo(const HeldKeyCase& c, std::ostream* os) { *os << c.rule; }
};

class HeldKey : public IdentifyRun, public ::testing::WithParamInterface<HeldKeyCase> {};

// The held key let go. Made up here, it carries no moment.
void releaseKey(QWidget* to, Qt::Key key) {
    QKeyEvent release(QEvent::KeyRelease, key, Qt::NoModifier);
    QApplication::sendEvent(to, &release);
}

// The held key let go, then a press of its own.
void pressKey(QWidget* to, Qt::Key key) {
    releaseKey(to, key);
    QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier);
    QApplication::sendEvent(to, &press);
    releaseKey(to, key);
}

// One repeat of a key held down since long before.
void repeatKey(QWidget* to, Qt::Key key, bool flagged) {
    static quint64 moment = 5000;
    moment += 40;
    QKeyEvent release(QEvent::KeyRelease, key, Qt::NoModifier, QString(), flagged);
    release.setTimestamp(moment);
    QApplication::sendEvent(to, &release);
    QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier, QString(), flagged);
    press.setTimestamp(moment);
    QApplication::sendEvent(to, &press);
}

TEST_P(HeldKey, PressesOnceAndNeitherCancelsTheRunNorAnswersItsAlert) {
    const HeldKeyCase& c = GetParam();
    Recorder rec;
    QString shown; // the alert's message, read after the repeats
    bool stayedUp = false;
    int repeats = 0;
    QTimer poke;
    if (c.atTheAlert) {
        peer->setMatchMode("nomatch");
        platform::setAlertResponder({}); // the real alert
        poke.setInterval(20);
        QObject::connect(&poke, &QTimer::timeout, [&] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            if (!box)
                return;
            QWidget* focus = box->focusWidget() ? box->focusWidget() : box;
            if (repeats < 5) {
                ++repeats;
                repeatKey(focus, c.key, c.flagged);
                return;
            }
            stayedUp = box->isVisible();
            shown = box->text();
            poke.stop();
            pressKey(focus, c.key); // a press of its own answers it
        });
        poke.start();
    } else {
        peer->setMatchMode("slow");
        ASSERT_TRUE(peer->holdAnswers()); // the reply comes after the repeats
    }
    w->IdentifyButton()->click();
    if (!c.atTheAlert) {
        ASSERT_TRUE(QTest::qWaitFor([] { return peer->count("/match") == 1; }, kEventBoundMs));
        for (; repeats < 5; ++repeats) {
            repeatKey(w, c.key, c.flagged);
            QTest::qWait(20);
        }
        releaseKey(w, c.key);
        ASSERT_TRUE(peer->release());
    }
    ASSERT_TRUE(QTest::qWaitFor([] { return !MatchThread::isAlive(); }, kEventBoundMs));
    if (c.atTheAlert) {
        EXPECT_TRUE(stayedUp) << "the repeats did not answer the alert";
        EXPECT_EQ(shown, "No Matches Found");
    } else {
        EXPECT_TRUE(rec.alerts.empty()) << rec.alerts[0].explanation.toStdString();
        EXPECT_EQ(w->Listbox1()->topLevelItemCount(), 3) << "the run went on to its results";
    }
    EXPECT_EQ(repeats, 5);
    expectIdle();
}

INSTANTIATE_TEST_SUITE_P(
    Rules, HeldKey,
    ::testing::Values(
        HeldKeyCase{"a_held_Escape_does_not_cancel_the_run", Qt::Key_Escape, false, true},
        HeldKeyCase{"a_held_Escape_does_not_cancel_the_run_unflagged", Qt::Key_Escape, false, false},
        HeldKeyCase{"a_held_Return_does_not_cancel_the_run_it_started_unflagged", Qt::Key_Return, false,
                    false},
        HeldKeyCase{"a_held_Escape_does_not_answer_the_alert", Qt::Key_Escape, true, true},
        HeldKeyCase{"a_held_Escape_does_not_answer_the_alert_unflagged", Qt::Key_Escape, true, false},
        HeldKeyCase{"a_held_Return_does_not_answer_the_alert_unflagged", Qt::Key_Return, true, false}),
    [](const auto& info) { return std::string(info.param.rule); });

} // namespace
