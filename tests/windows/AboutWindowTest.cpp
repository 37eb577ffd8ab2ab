/*
 * Drives the About window both as the start-up splash, which counts down, and as the box opened
 * from the menu, and checks how each way of ending it goes: with or without the fade, whether
 * exactly one Getting Started window follows, and what the window shows. Each test gets its window
 * from the fixture's showSplash or from the App's About action and holds it in a QPointer, so that
 * its deletion shows as the pointer turning null. Getting Started windows are counted only after
 * settleUntil has seen that happen. A parameterised suite runs one Dismissal for each way and
 * names each run after its rule.
 */
#include "tests/windows/WindowsFixture.h"

#include "app/App.h"
#include "app/GlobalModule.h"
#include "dialogs/AboutWindow.h"
#include "dialogs/StartWindow.h"
#include "platform/MenuItem.h"
#include "tests/support/Patience.h"

#include <QDeadlineTimer>
#include <QDialog>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QPointer>
#include <QScreen>
#include <QSysInfo>
#include <QTest>
#include <cctype>
#include <string>

namespace gm = GlobalModule;

namespace {

class AboutWindowTest : public WindowsFixture {};

// ---- the ways the window goes ---------------------------------------------------------

struct Dismissal {
    // Plain description of the way, printed with each failure and turned into the run's name by
    // testName.
    const char* rule;
    // Acts on the shown splash to end it; an ASSERT inside returns only from this function, so the
    // test goes on to its own checks.
    std::function<void(AboutWindow*)> dismiss;
    bool fades; // false: gone at once
};

// Key events and menu commands go to the active window, so the splash must have the keys first;
// being a void function, its ASSERT ends only this call on failure.
void activate(AboutWindow* w) {
    w->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(w, testsupport::kEventBoundMs));
}

// Five ways to end the splash: the first three start the fade, the last two close it at once.
const Dismissal kDismissals[] = {
    {"the splash timer runs out",
     [](AboutWindow* w) {
         // The test has just set a minute; one millisecond lets the timer fire on the next passes
         // of the event loop.
         w->aboutWinTimer()->setInterval(1);
         w->aboutWinTimer()->start();
         // Until it fires: the fade has begun then.
         QDeadlineTimer deadline(testsupport::kEventBoundMs);
         // Polls in 1 ms steps and gives up at the event bound, so a timer that never fires cannot
         // hang the test.
         while (w->aboutWinTimer()->isActive() && !deadline.hasExpired())
             QTest::qWait(1);
     },
     true},
    {"a click into the window",
     [](AboutWindow* w) { QTest::mouseClick(w, Qt::LeftButton, {}, QPoint(277, 178)); }, true},
    {"a key typed in the window",
     [](AboutWindow* w) {
         // Without the keys the space would land in whatever window is active, not in the splash.
         activate(w);
         QTest::keyClick(w, Qt::Key_Space);
     },
     true},
    {"File > Close with the window in front",
     [](AboutWindow* w) {
         activate(w);
         // Sends the menu command by its name, as the menu would; false means nothing handled it.
         ASSERT_TRUE(platform::dispatchMenuCommand("FileClose"));
     },
     false},
    {"its shortcut Ctrl+W typed in the window",
     [](AboutWindow* w) {
         activate(w);
         // Same close as File > Close, reached through the shortcut, so it too skips the fade.
         QTest::keyClick(w, Qt::Key_W, Qt::ControlModifier);
     },
     false},
};

// Runs the test below once for every entry in kDismissals.
class DismissAbout : public AboutWindowTest, public ::testing::WithParamInterface<Dismissal> {};

TEST_P(DismissAbout, ClosesOnceAndOneGettingStartedFollows) {
    const Dismissal& d = GetParam();
    // The QPointer turns null once the window is deleted, which is how the end of the close is
    // detected.
    QPointer<AboutWindow> about = showSplash();
    about->aboutWinTimer()->setInterval(60000); // only the case under test may end it
    about->aboutWinTimer()->start();
    d.dismiss(about);
    // A fading close leaves the window alive and marked closing; an immediate close hides it while
    // it still exists, hence the ASSERT before isVisible.
    if (d.fades) {
        EXPECT_TRUE(about && about->isClosing()) << d.rule << ": fading";
    } else {
        ASSERT_TRUE(about) << d.rule;
        EXPECT_FALSE(about->isVisible()) << d.rule << ": gone at once, without the fade";
    }
    // Deletion comes only after the fade or deferred cleanup, so the event loop runs until the
    // pointer clears.
    ASSERT_TRUE(settleUntil([&] { return about.isNull(); })) << d.rule;
    EXPECT_EQ(AboutWindow::existing(), nullptr);
    // One, not zero or two, whichever way the splash went.
    ASSERT_EQ(startWindowCount(), 1) << d.rule;
    EXPECT_TRUE(StartWindow::existing()->isVisible());
}

// Builds a name gtest accepts: each character that is not a letter or digit becomes an underscore,
// so "File > Close with the window in front" gives "File___Close_with_the_window_in_front". The
// unsigned char cast keeps isalnum defined for bytes above 127.
std::string testName(const char* rule) {
    std::string name;
    for (const char* c = rule; *c; ++c)
        name += std::isalnum(static_cast<unsigned char>(*c)) ? *c : '_';
    return name;
}

// The name generator gets each parameter's info and names the run after its rule.
INSTANTIATE_TEST_SUITE_P(Ways, DismissAbout, ::testing::ValuesIn(kDismissals),
                         [](const auto& info) { return testName(info.param.rule); });

TEST_F(AboutWindowTest, WithGettingStartedSwitchedOffNothingFollows) {
    // With the preference off, the same click that ends the splash must open no Getting Started
    // window.
    gm::gPREF_doQuickStart = false;
    QPointer<AboutWindow> about = showSplash();
    QTest::mouseClick(about, Qt::LeftButton, {}, QPoint(100, 100));
    ASSERT_TRUE(settleUntil([&] { return about.isNull(); }));
    EXPECT_EQ(startWindowCount(), 0);
}

// A start-up alert may stay for minutes: the splash still goes after its three seconds, and
// Getting Started, which takes the keys, waits until the alert is answered, or until the busy
// dialog of a picture still opening has gone (the keys then go back to the main window).
TEST_F(AboutWindowTest, TheSplashClosesOnTimeOverAModalDialogAndGettingStartedWaitsForIt) {
    // Two passes that differ only in the modal dialog's object name; SCOPED_TRACE tags any failure
    // with the pass it came from.
    for (const char* dialogName : {"an alert", "workerBusyDialog"}) {
        SCOPED_TRACE(dialogName);
        QPointer<AboutWindow> about = showSplash();
        QDialog modal;
        modal.setObjectName(QLatin1String(dialogName));
        modal.setModal(true);
        modal.show();
        // Waits until Qt reports the dialog as the active modal widget, so that the splash closes
        // while it holds the keys.
        ASSERT_TRUE(settleUntil([] { return QApplication::activeModalWidget() != nullptr; }));
        about->aboutWinTimer()->setInterval(1); // the rest of the three seconds
        about->aboutWinTimer()->start();
        ASSERT_TRUE(settleUntil([&] { return about.isNull(); })) << "the splash closes over the dialog";
        // The 200 ms and the settle give a Getting Started window that was wrongly held back time
        // to appear before the count of zero is checked.
        QTest::qWait(200);
        settle();
        EXPECT_EQ(startWindowCount(), 0) << "nothing opens while the dialog holds the keys";
        // Hiding the dialog frees the keys, and only then may Getting Started open.
        modal.hide();
        ASSERT_TRUE(settleUntil([] { return startWindowCount() == 1; }));
        EXPECT_TRUE(StartWindow::existing()->isVisible());
        // Closed and settled so the next pass starts with no Getting Started window.
        StartWindow::existing()->close();
        settle();
    }
}

TEST_F(AboutWindowTest, AClickAndTheTimerTogetherCloseItOnceWithOneGettingStarted) {
    QPointer<AboutWindow> about = showSplash();
    QTest::mouseClick(about, Qt::LeftButton, {}, QPoint(277, 178));
    // The click stops the countdown, so the timer cannot fire later by itself.
    EXPECT_FALSE(about->aboutWinTimer()->isActive()) << "a click ends the countdown";
    // While it fades the timer's action, another click and a key arrive all the same.
    about->aboutWinTimer_Action();
    QTest::mouseClick(about, Qt::LeftButton, {}, QPoint(40, 40));
    QTest::keyClick(about, Qt::Key_Escape);
    ASSERT_TRUE(settleUntil([&] { return about.isNull(); }));
    ASSERT_EQ(startWindowCount(), 1);
    QPointer<StartWindow> first = StartWindow::existing();
    // Waiting past the fade lets any second path of the close run out; the count must stay at one
    // and the window must be the same object, not a replacement.
    QTest::qWait(AboutWindow::kFadeMs + 50);
    settle();
    EXPECT_EQ(startWindowCount(), 1);
    EXPECT_EQ(StartWindow::existing(), first.data());
}

TEST_F(AboutWindowTest, AKeyClosesItWithoutConsumingTheKey) {
    QPointer<AboutWindow> about = showSplash();
    // Sent directly rather than through QTest so the event can be inspected afterwards; a QEvent
    // starts accepted, so isAccepted being false shows the window ignored it and left the key for
    // others.
    QKeyEvent key(QEvent::KeyPress, Qt::Key_A, Qt::NoModifier, "a");
    QCoreApplication::sendEvent(about, &key);
    EXPECT_FALSE(key.isAccepted());
    EXPECT_TRUE(about->isClosing());
}

// ---- About from the menu ------------------------------------------------------------------

TEST_F(AboutWindowTest, AboutFromTheMenuStaysUntilDismissed) {
    // The menu action returns whether it handled the command.
    ASSERT_TRUE(App::instance()->_ViewAboutGlyphscuot_Action());
    QPointer<AboutWindow> about = AboutWindow::existing();
    ASSERT_TRUE(about);
    EXPECT_TRUE(about->isVisible());
    EXPECT_FALSE(about->aboutWinTimer()->isActive()) << "only the start-up splash counts down";
    // 50 ms with the timer idle shows that the box opened from the menu does not close by itself.
    QTest::qWait(50);
    EXPECT_TRUE(about && about->isVisible() && !about->isClosing());
    EXPECT_EQ(startWindowCount(), 0);

    QTest::mouseClick(about, Qt::LeftButton, {}, QPoint(300, 300));
    ASSERT_TRUE(settleUntil([&] { return about.isNull(); }));
    EXPECT_EQ(startWindowCount(), 1) << "the About box leads to Getting Started as the splash does";
}

TEST_F(AboutWindowTest, AboutWhileTheSplashIsUpShowsTheSameWindowWhoseTimerStillRuns) {
    QPointer<AboutWindow> splash = showSplash();
    // Opening About while the splash is up must reuse that window, not build a second one.
    App::instance()->_ViewAboutGlyphscuot_Action();
    EXPECT_EQ(AboutWindow::existing(), splash.data());
    EXPECT_TRUE(splash->aboutWinTimer()->isActive());
    // Setting the interval of a running QTimer restarts it, so it fires about a millisecond later.
    splash->aboutWinTimer()->setInterval(1); // the rest of the three seconds
    ASSERT_TRUE(settleUntil([&] { return splash.isNull(); }));
    EXPECT_EQ(startWindowCount(), 1);
}

// ---- what it shows ------------------------------------------------------------------------

TEST_F(AboutWindowTest, ShowsTheSplashThroughItsMaskCentredWithTheVersion) {
    AboutWindow* about = showSplash();
    // 555 by 357, so the centre pixel is (277, 178), the point the click tests use.
    EXPECT_EQ(about->size(), QSize(555, 357));
    EXPECT_TRUE(about->windowFlags() & Qt::FramelessWindowHint);
    EXPECT_EQ(about->windowTitle(), "About Glyphscout");
    const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
    // Within two pixels of the available area's centre, which allows for rounding with odd sizes.
    EXPECT_LE((about->geometry().center() - screen.center()).manhattanLength(), 2);

    ASSERT_FALSE(about->cgImage().isNull());
    // The corner pixel lies outside the rounding and is fully transparent, while the centre is
    // opaque.
    EXPECT_EQ(qAlpha(about->cgImage().pixel(0, 0)), 0) << "the rounded corner is see-through";
    EXPECT_EQ(qAlpha(about->cgImage().pixel(277, 178)), 255);
    // The mask follows the picture's outline: both corners (0, 0) and (554, 356), the last pixel,
    // are out, while the centre and the middle of the left edge are in.
    const QRegion shape = about->mask();
    EXPECT_FALSE(shape.contains(QPoint(0, 0)));
    EXPECT_FALSE(shape.contains(QPoint(554, 356)));
    EXPECT_TRUE(shape.contains(QPoint(277, 178)));
    EXPECT_TRUE(shape.contains(QPoint(0, 178))) << "the straight edges are whole";

    // The application version, then the build CPU architecture in brackets.
    EXPECT_EQ(about->StaticText2()->text(), "2.4.1 (" + QSysInfo::buildCpuArchitecture() + ")");
    EXPECT_FALSE(about->StaticText1()->text().isEmpty());
}

TEST_F(AboutWindowTest, IsBuiltAfreshAfterItClosed) {
    // instance() builds the window when none exists.
    QPointer<AboutWindow> first = AboutWindow::instance();
    first->show();
    first->_FileClose_Action();
    ASSERT_TRUE(settleUntil([&] { return first.isNull(); }));
    // A new version set before reopening shows that the rebuilt window reads the version when it
    // is built.
    QCoreApplication::setApplicationVersion("2.5");
    App::instance()->_ViewAboutGlyphscuot_Action();
    AboutWindow* again = AboutWindow::existing();
    ASSERT_TRUE(again);
    EXPECT_TRUE(again->isVisible());
    EXPECT_TRUE(again->StaticText2()->text().startsWith("2.5 ("));
    EXPECT_FALSE(again->mask().isEmpty());
    // Built from the menu, the fresh window runs no countdown.
    EXPECT_FALSE(again->aboutWinTimer()->isActive());
}

TEST_F(AboutWindowTest, WithoutItsPictureTheWindowShowsPlainAndStillCloses) {
    // An empty bundle holds no splash picture.
    useEmptyBundle();
    QPointer<AboutWindow> about = showSplash();
    EXPECT_TRUE(about->cgImage().isNull());
    EXPECT_TRUE(about->mask().isEmpty()) << "no outline to cut without a picture";
    const QImage look = about->grab().toImage();
    // With neither picture nor mask, a plain white background shows even near the corner.
    EXPECT_EQ(look.pixelColor(5, 5), QColor(Qt::white));
    EXPECT_TRUE(about->StaticText2()->text().startsWith("2.4.1"));

    // The running countdown restarts at one millisecond; the plain window still closes and Getting
    // Started still follows.
    about->aboutWinTimer()->setInterval(1);
    ASSERT_TRUE(settleUntil([&] { return about.isNull(); }));
    EXPECT_EQ(startWindowCount(), 1);
}

} // namespace
