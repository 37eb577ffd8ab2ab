/*
 * Prepares a predictable program state for each window test and takes it down again afterwards.
 * SetUp points the program at its executable, sets the version and preferences, and creates a
 * fresh recorder. TearDown closes any splash or Getting Started window, runs events until the
 * closed windows are deleted, and only then drops the recorder and the executable override. settle
 * and settleUntil drive the Qt event loop so that timers and deferred deletions finish before a
 * test checks anything. useEmptyBundle moves the executable into the temporary folder, and
 * TearDown resets the resources only when that happened.
 */
#include "tests/windows/WindowsFixture.h"

#include "app/GlobalModule.h"
#include "dialogs/AboutWindow.h"
#include "dialogs/StartWindow.h"
#include "platform/Desktop.h"
#include "resources/Resources.h"
#include "tests/support/Patience.h"

#include <QApplication>
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QTest>

void WindowsFixture::SetUp() {
    // useEmptyBundle builds its bundle inside this temporary folder, so a test cannot go on
    // without it.
    ASSERT_TRUE(m_tmp.isValid());
    // The bundle's pictures stay loaded from one test to the next; only a test that
    // hides them makes the next one load them again.
    platform::setExecutableFileForTesting(GS_EXECUTABLE);
    QCoreApplication::setApplicationVersion("2.4.1");
    GlobalModule::gPREF_doQuickStart = true;
    GlobalModule::gSysVersion = "10.6";
    recorder = std::make_unique<testsupport::Recorder>();
}

void WindowsFixture::TearDown() {
    if (AboutWindow* about = AboutWindow::existing())
        about->_FileClose_Action();
    GlobalModule::gPREF_doQuickStart = false; // closing the rest opens nothing more
    if (StartWindow* start = StartWindow::existing())
        start->close();
    // Closed windows are deleted here, while the recorder they may still report to exists.
    settle();
    recorder.reset();
    platform::setExecutableFileForTesting({});
    // Set only by useEmptyBundle, so later tests load the real bundle's resources again.
    if (m_emptyBundle)
        Resources::resetForTesting();
}

bool WindowsFixture::settleUntil(const std::function<bool()>& done) {
    // Waits in 10 ms steps, letting qWait process events between checks, up to kEventBoundMs.
    QDeadlineTimer deadline(testsupport::kEventBoundMs);
    while (!done() && !deadline.hasExpired())
        QTest::qWait(10);
    // The final settle runs even when `done` already holds. The condition is checked again
    // afterwards, so a change made during that settle is what gets reported.
    settle();
    return done();
}

void WindowsFixture::settle() {
    QCoreApplication::processEvents();
    // processEvents alone does not deliver DeferredDelete events, so deleteLater objects are
    // flushed explicitly. The second pass then handles anything that their destruction posted.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QCoreApplication::processEvents();
}

int WindowsFixture::startWindowCount() {
    int count = 0;
    // topLevelWidgets includes hidden windows, so a window that has been closed but not yet
    // deleted is still counted.
    for (QWidget* w : QApplication::topLevelWidgets())
        if (qobject_cast<StartWindow*>(w))
            ++count;
    return count;
}

AboutWindow* WindowsFixture::showSplash() {
    AboutWindow* splash = AboutWindow::instance();
    splash->show();
    splash->aboutWinTimer()->start();
    return splash;
}

void WindowsFixture::useEmptyBundle() {
    const QString bin = emptyBundleTop() + "/Contents/bin";
    ASSERT_TRUE(QDir().mkpath(bin));
    platform::setExecutableFileForTesting(bin + "/glyphscout");
    // Clears the resources already found so that later lookups start from the new, empty location.
    Resources::resetForTesting();
    m_emptyBundle = true;
}
