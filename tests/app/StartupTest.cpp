/*
 * Defines StartedProgram::get, which starts the program once with a temporary Desktop and
 * Preferences folder, no network address and a fixed version. It records the start-up order
 * through two event filters and keeps a snapshot of the controls once start-up has ended. The
 * tests then check the start-up results, the error log written on an unhandled exception, the
 * support mail link, opening help, the OCR loader with good, missing and empty data, opening
 * documents, the question asked when closing, and the open and close commands. Each test creates a
 * Recorder and reads the alerts, message boxes, opened URLs and beeps captured into it.
 */
#include "tests/app/StartupFixture.h"
#include "tests/support/WorkerJobs.h"

#include "app/App.h"
#include "app/GlobalModule.h"
#include "app/MenuBar1.h"
#include "dialogs/AboutWindow.h"
#include "identify/OCRModule.h"
#include "image/UndoManager.h"
#include "mainwindow/MainWindow.h"
#include "net/HTTPSocket.h"
#include "platform/Desktop.h"
#include "platform/FileDialog.h"
#include "platform/FileTypeRegistry.h"
#include "platform/MenuItem.h"
#include "platform/RuntimeException.h"
#include "platform/System.h"

#include <QCheckBox>
#include <QCoreApplication>
#include <QDir>
#include <QEvent>
#include <QFile>
#include <QImage>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QThreadPool>
#include <QUrlQuery>
#include <QWindow>
#include <cstdlib>
#include <gtest/gtest.h>

using testsupport::Recorder;
namespace gm = GlobalModule;

namespace {
// Facts captured while start-up runs, later checked by ComesUpInOrderWithTheWindowShownLast and
// the splash test.
struct Observed {
    bool fileTypesBeforeWindow = false;
    bool hiddenAfterStartupRoutine = false;
    bool shownAfterEverythingElse = false;
    int shows = 0;
    QString versionBeforeWindow;
    bool mainWindowUpWhenSplashShown = false;
};
// Kept at file scope so both event filters and the fixture's start-up lambda can write to it
// without captures.
Observed g_seen;

// Watches the splash appear: a window manager stacks it above the main window only when that
// window is up first.
class SplashWatcher : public QObject {
  public:
    // Installed on the application, so it sees Show events for every object, then keeps only the
    // splash. Returning false lets each event continue as normal.
    bool eventFilter(QObject* watched, QEvent* e) override {
        if (e->type() == QEvent::Show && watched == AboutWindow::existing())
            g_seen.mainWindowUpWhenSplashShown = MainWindow::instance()->isVisible();
        return false;
    }
};

// Watches the main window appear: it must be the last step of start-up.
class ShowWatcher : public QObject {
  public:
    // Counts every Show event of the main window and recomputes the flag each time, so the flag
    // reflects the last show. The test expects exactly one.
    bool eventFilter(QObject*, QEvent* e) override {
        if (e->type() == QEvent::Show) {
            ++g_seen.shows;
            g_seen.shownAfterEverythingElse = AboutWindow::existing() && !gm::gPREF_URLserver.isEmpty() &&
                                              OCRModule::gOCR && gm::gPREF_doQuickStart;
        }
        return false;
    }
};
} // namespace

// The static lambda runs on the first call only, so every test shares one started program.
StartedProgram& StartedProgram::get() {
    static StartedProgram* program = [] {
        auto* p = new StartedProgram;
        // The program outlives the suite on purpose; its folder does not.
        static const QString home = p->home.path();
        std::atexit([] { QDir(home).removeRecursively(); });
        p->desktop = p->home.filePath("Desktop");
        p->preferences = p->home.filePath("Preferences");
        QDir().mkpath(p->desktop);
        QDir().mkpath(p->preferences);
        // Start-up, preferences and the error log all go into the temporary folders instead of the
        // user's own.
        platform::setSpecialFolderForTesting(platform::SpecialFolder::Desktop, p->desktop);
        platform::setSpecialFolderForTesting(platform::SpecialFolder::Preferences, p->preferences);
        platform::setExecutableFileForTesting(GS_EXECUTABLE);
        platform::HTTPSocket::setLocalAddressForTesting(QString()); // no network address: nothing is sent
        // This version appears again in the support mail body.
        QCoreApplication::setApplicationVersion("1.2.3");
        p->startupRecorder = std::make_unique<Recorder>();

        // Checks are recorded between startupRoutine and Event_Open, which is what lets the test
        // prove that the window stays hidden until Event_Open.
        startupRoutine();
        g_seen.hiddenAfterStartupRoutine = !MainWindow::instance()->isVisible();
        g_seen.versionBeforeWindow = gm::gSysVersion;
        g_seen.fileTypesBeforeWindow = platform::isFileTypeRegistered("psd");
        // Both filters are installed before Event_Open, so they see the window and the splash
        // appear.
        MainWindow::instance()->installEventFilter(new ShowWatcher);
        qApp->installEventFilter(new SplashWatcher);
        App::instance()->Event_Open();
        // findChildren searches recursively. Unnamed widgets are skipped because the layout tests
        // look controls up by name.
        for (QWidget* child : MainWindow::instance()->centralWidget()->findChildren<QWidget*>())
            if (!child->objectName().isEmpty())
                p->enabledAtStart[child->objectName()] = child->isEnabled();
        // Saved before any test opens a picture and changes the caption.
        p->identifyCaptionAtStart = MainWindow::instance()->IdentifyButton()->text();
        return p;
    }();
    return *program;
}

TEST(Startup, ComesUpInOrderWithTheWindowShownLast) {
    StartedProgram& program = StartedProgram::get();
    EXPECT_TRUE(g_seen.hiddenAfterStartupRoutine) << "the main window is built hidden";
    EXPECT_TRUE(g_seen.fileTypesBeforeWindow);
    // The system version must already be set before the window is shown.
    EXPECT_EQ(g_seen.versionBeforeWindow, "10.6");

    MainWindow* w = MainWindow::instance();
    EXPECT_TRUE(w->isVisible());
    EXPECT_EQ(g_seen.shows, 1);
    EXPECT_EQ(w->windowTitle(), "Glyphscout");
    // Every part of start-up must have run by the time the window's Show event arrives.
    EXPECT_TRUE(g_seen.shownAfterEverythingElse) << "OCR, preferences, splash and requests come first";
    EXPECT_EQ(MainWindow::instance(), w) << "one window for the whole run";

    // The window's own Open event ran while it was built.
    EXPECT_TRUE(w->showGuides);
    EXPECT_EQ(w->eraserSize, 15);
    EXPECT_TRUE(w->menuItem("ViewGuides")->checked());
    // These values are set by the window's Open handler, which runs while the window is built.
    EXPECT_EQ(w->theCurrentRect, -1);
    EXPECT_EQ(w->theCurrentGuide, 0);
    EXPECT_EQ(w->eraserStartX, -1);
    EXPECT_TRUE(gm::gUndoMgr);
    EXPECT_FALSE(gm::gUndoMgr->undoAvailable);

    // On this capability level the help item gives way to the registered help page.
    EXPECT_FALSE(HelpMenu()->child("HelpGlyphscoutHelp")->visible());
    EXPECT_TRUE(program.startupRecorder->messageBoxes.isEmpty());

    // OCR loaded before the preferences were read, so Auto Select is on.
    EXPECT_TRUE(OCRModule::gOCR);
    EXPECT_TRUE(w->autoSelectBtn()->isChecked());
    EXPECT_TRUE(gm::gPREF_doAutoGuess);
    EXPECT_TRUE(program.startupRecorder->alerts.empty());

    // The splash is up with its timer; no request without a network address, but the
    // server-list address is set all the same.
    ASSERT_TRUE(AboutWindow::existing());
    // The splash's timer is still running right after start-up.
    EXPECT_TRUE(AboutWindow::existing()->aboutWinTimer()->isActive());
    EXPECT_FALSE(w->HTTPSocket1()->isBusy());
    EXPECT_FALSE(w->HTTPSocket2()->isBusy());
    // The server-list address is set even though no request is sent.
    EXPECT_TRUE(gm::gPREF_URLserver.endsWith("/gs/glyphscout-servers"));
    EXPECT_FALSE(w->userRequest);
}

// A window manager keeps the splash above the main window when the splash belongs to it and
// is shown after it, in the same turn.
TEST(Startup, TheSplashShowsAfterTheMainWindowThatOwnsIt) {
    StartedProgram::get();
    ASSERT_TRUE(AboutWindow::existing());
    // transientParent tells the window manager that the splash belongs to the main window.
    const QWindow* splash = AboutWindow::existing()->windowHandle();
    ASSERT_TRUE(splash);
    EXPECT_TRUE(splash->isVisible());
    EXPECT_EQ(splash->transientParent(), MainWindow::instance()->windowHandle());
    EXPECT_TRUE(g_seen.mainWindowUpWhenSplashShown);
}

// ---- error log -------------------------------------------------------------------------

TEST(ErrorLog, WritesTheVersionsAndTheStackAndReplacesAnEarlierLog) {
    StartedProgram& program = StartedProgram::get();
    Recorder rec;
    const QString path = QDir(program.desktop).filePath("Glyphscout.error");
    {
        QFile old(path);
        ASSERT_TRUE(old.open(QIODevice::WriteOnly));
        // A 5000-byte earlier log is written so the test can show that the new log replaces the
        // old file instead of being appended to it.
        old.write(QByteArray(5000, 'x'));
    }
    const platform::RuntimeException error("boom");
    // The handler returns false.
    EXPECT_FALSE(App::instance()->Event_UnhandledException(&error));

    QFile log(path);
    ASSERT_TRUE(log.open(QIODevice::ReadOnly | QIODevice::Text));
    // The log ends in a newline, so split leaves an empty last element. With a 3-frame stack the
    // list holds 4 + 3 + 1 = 8 elements.
    const QStringList lines = QString::fromUtf8(log.readAll()).split('\n');
    ASSERT_GE(lines.size(), 5);
    EXPECT_EQ(lines[0], App::instance()->ShortVersion());
    EXPECT_EQ(lines[1], App::instance()->LongVersion());
    EXPECT_EQ(lines[2], App::instance()->PackageInfo());
    EXPECT_EQ(lines[3], QString(21, '#'));
    EXPECT_EQ(lines.mid(4, error.stack().size()), error.stack());
    EXPECT_EQ(lines.size(), 4 + error.stack().size() + 1)
        << "nothing but the stack follows (and the last newline)";
    EXPECT_FALSE(lines.join('\n').contains("xxxxx"));
    EXPECT_TRUE(rec.messageBoxes.isEmpty());
}

TEST(ErrorLog, AnyOtherErrorLeavesOnlyFramesAndAMissingDesktopIsMade) {
    StartedProgram& program = StartedProgram::get();
    Recorder rec;
    // This Desktop folder does not exist yet, so the handler has to create it.
    const QString desktop = program.home.filePath("fresh-home/Desktop");
    platform::setSpecialFolderForTesting(platform::SpecialFolder::Desktop, desktop);
    // A plain std::runtime_error, not a RuntimeException, so only the frames are written.
    const std::runtime_error error("private detail of the failure");
    App::instance()->Event_UnhandledException(&error);
    // Restored before any assertion, so a failed ASSERT cannot leave the Desktop redirected for
    // later tests.
    platform::setSpecialFolderForTesting(platform::SpecialFolder::Desktop, program.desktop);
    QFile log(QDir(desktop).filePath("Glyphscout.error"));
    ASSERT_TRUE(log.open(QIODevice::ReadOnly));
    const QString text = QString::fromUtf8(log.readAll());
    EXPECT_TRUE(text.contains(QString(21, '#')));
    EXPECT_FALSE(text.contains("private detail")) << "neither the message nor the kind of the error";
    EXPECT_FALSE(text.contains("runtime_error"));
    EXPECT_TRUE(rec.messageBoxes.isEmpty());
}

TEST(ErrorLog, UnwritableDesktopShowsTheStackRunTogether) {
    StartedProgram& program = StartedProgram::get();
    Recorder rec;
    // A Desktop path below a plain file cannot be created, not even by root.
    const QString blocker = program.home.filePath("not-a-folder");
    // Creating a plain file here means no folder can be made below it.
    QFile(blocker).open(QIODevice::WriteOnly);
    platform::setSpecialFolderForTesting(platform::SpecialFolder::Desktop, blocker + "/Desktop");
    const platform::RuntimeException error("boom");
    App::instance()->Event_UnhandledException(&error);
    platform::setSpecialFolderForTesting(platform::SpecialFolder::Desktop, program.desktop);
    ASSERT_EQ(rec.messageBoxes.size(), 1);
    // With no log file possible, the stack frames are shown joined with nothing between them.
    EXPECT_EQ(rec.messageBoxes[0], error.stack().join(QString()));
}

// ---- support mail ----------------------------------------------------------------------

TEST(SupportMail, DecodesToTheSubjectAndBodyLineByLine) {
    StartedProgram::get();
    Recorder rec;
    App::instance()->_HelpEMailTechnicalSupport_Action();
    // Exactly one URL must be opened, and it is read back as a mailto link.
    ASSERT_EQ(rec.opened.size(), 1u);
    const QUrl url = rec.opened[0];
    EXPECT_EQ(url.scheme(), "mailto");
    EXPECT_TRUE(url.path().contains('@'));
    const QUrlQuery query(url);
    EXPECT_EQ(query.queryItemValue("subject", QUrl::FullyDecoded), "Glyphscout Technical Support");
    const QStringList body = query.queryItemValue("body", QUrl::FullyDecoded).split('\n');
    // Seven lines: date, platform, version, system description, rule, blank line and prompt.
    ASSERT_EQ(body.size(), 7);
    EXPECT_EQ(body[0], QLocale().toString(QDate::currentDate(), QLocale::LongFormat));
    EXPECT_EQ(body[1], "Glyphscout for Linux");
    EXPECT_EQ(body[2], "Version: 1.2.3");
    EXPECT_EQ(body[3], platform::systemDescription());
    EXPECT_EQ(body[4], "--------");
    EXPECT_EQ(body[5], "");
    EXPECT_EQ(body[6], "Please describe exaclty when and how the problem occurs: ");
}

// ---- help ------------------------------------------------------------------------------

TEST(Help, OpensTheBundlePageOrSaysItIsMissing) {
    StartedProgram::get();
    {
        Recorder rec;
        // The first block uses the real executable, so the page inside the bundle is found and
        // opened.
        App::instance()->_HelpGlyphscoutHelp_Action();
        ASSERT_EQ(rec.opened.size(), 1u);
        EXPECT_TRUE(rec.opened[0].isLocalFile());
        EXPECT_TRUE(rec.opened[0].toLocalFile().endsWith("Resources/GlyphscoutHelpBook/GlyphscoutHelp.html"));
        EXPECT_TRUE(QFile::exists(rec.opened[0].toLocalFile()));
    }
    {
        QTemporaryDir nowhere;
        // Points the executable into an empty folder so the bundle's help page cannot be found.
        platform::setExecutableFileForTesting(nowhere.filePath("bin/glyphscout"));
        Recorder rec;
        App::instance()->doHelp();
        gm::registerHelpBook();
        // Restored before any assertion so a failure cannot leave the program looking in the wrong
        // place.
        platform::setExecutableFileForTesting(GS_EXECUTABLE);
        ASSERT_EQ(rec.alerts.size(), 1u);
        EXPECT_EQ(rec.alerts[0].message, "Help File Missing");
        EXPECT_EQ(
            rec.alerts[0].explanation,
            "Sorry, the file named \"Glyphscout Help\" could not be opened because it could not be found.");
        EXPECT_EQ(rec.alerts[0].icon, platform::AlertSpec::Stop);
        EXPECT_TRUE(rec.opened.empty());
        // Besides the alert, the registration attempt shows its own message box.
        EXPECT_EQ(rec.messageBoxes, QStringList({"Error Loading Help files: -43"}));
    }
}

// ---- OCR loader ------------------------------------------------------------------------

namespace {
// A bundle of our own whose executable lies three levels below its top.
struct FakeBundle {
    // The directory is deleted when the bundle goes out of scope.
    QTemporaryDir dir;
    FakeBundle() {
        QDir(dir.path()).mkpath("Glyphscout/Contents/bin");
        // Three levels up from the executable (bin, Contents, Glyphscout) is where the loader
        // looks for tessdata.
        platform::setExecutableFileForTesting(dir.filePath("Glyphscout/Contents/bin/glyphscout"));
    }
    // Restores the real executable even when an ASSERT leaves the test early.
    ~FakeBundle() { platform::setExecutableFileForTesting(GS_EXECUTABLE); }
    QString tessdata() const { return dir.filePath("Glyphscout/tessdata"); }
};
} // namespace

TEST(OcrLoader, OpensTheEngineOnTheBundleData) {
    StartedProgram::get();
    FakeBundle bundle;
    // Links the real data into the fake bundle, so loading must succeed there.
    ASSERT_TRUE(QFile::link(QString(GS_BUNDLE_DIR) + "/tessdata", bundle.tessdata()));
    // Runs twice: once with loadOCR alone, once after startLoadingOCR has already started the
    // work.
    for (bool startedEarly : {false, true}) {
        SCOPED_TRACE(startedEarly ? "loading started on a worker at the start" : "loaded on the spot");
        Recorder rec;
        if (startedEarly)
            OCRModule::startLoadingOCR();
        OCRModule::loadOCR();
        EXPECT_TRUE(OCRModule::isAvailable());
        ASSERT_TRUE(OCRModule::engine());
        EXPECT_EQ(OCRModule::gOCR->language(), "eng");
        EXPECT_TRUE(rec.alerts.empty());
    }
}

TEST(OcrLoader, MissingOrUnusableDataSwitchesAutoSelectOffWithOneAlert) {
    StartedProgram::get();
    MainWindow* w = MainWindow::instance();
    // run % 2 chooses an empty folder instead of none, and run / 2 chooses starting early. Runs 0
    // to 3 cover none/now, empty/now, none/early and empty/early.
    for (int run = 0; run < 4; ++run) {
        const bool makeEmptyFolder = run % 2, startedEarly = run / 2;
        SCOPED_TRACE(makeEmptyFolder ? "empty tessdata folder" : "no tessdata folder");
        SCOPED_TRACE(startedEarly ? "loading started on a worker at the start" : "loaded on the spot");
        FakeBundle bundle;
        if (makeEmptyFolder)
            QDir().mkpath(bundle.tessdata());
        // Earlier runs switched Auto Select off, so the state is set back on before each run.
        w->autoSelectBtn()->setEnabled(true);
        w->autoSelectBtn()->setChecked(true);
        w->showAutoSelectDisableMsg = false;
        gm::gPREF_doAutoGuess = true;
        Recorder rec;
        // Keeps only the OCR alerts among everything the recorder captured.
        const auto ocrAlerts = [&rec] {
            std::vector<platform::AlertSpec> found;
            for (const platform::AlertSpec& a : rec.alerts)
                if (a.message == "Could Not Load OCR Module")
                    found.push_back(a);
            return found;
        };
        if (startedEarly) {
            OCRModule::startLoadingOCR();
            // Waits for the worker to finish, then delivers its queued results, and still no alert
            // may have been shown.
            QThreadPool::globalInstance()->waitForDone();
            QCoreApplication::processEvents();
            EXPECT_TRUE(ocrAlerts().empty()) << "the alert waits for its place in the start-up";
        }
        OCRModule::loadOCR();
        // A missing folder is reported inside loadOCR itself. An empty folder is reported only
        // when engine() is called below.
        if (!makeEmptyFolder) {
            EXPECT_EQ(ocrAlerts().size(), 1u) << "a missing folder is told at once";
        }
        // An engine that will not start is told where the engine is first read.
        EXPECT_FALSE(OCRModule::engine());
        const auto alerts = ocrAlerts();
        ASSERT_EQ(alerts.size(), 1u);
        EXPECT_EQ(alerts[0].explanation, "An error occured while trying to load the OCR module. The Auto "
                                         "Select function will be disabled.");
        EXPECT_EQ(alerts[0].icon, platform::AlertSpec::Stop);
        EXPECT_FALSE(alerts[0].cancelVisible);
        EXPECT_FALSE(gm::gPREF_doAutoGuess);
        EXPECT_FALSE(w->autoSelectBtn()->isChecked());
        EXPECT_FALSE(w->autoSelectBtn()->isEnabled());
    }
    // Each FakeBundle has already restored the real executable, so this load uses the real data.
    OCRModule::loadOCR(); // the real bundle again
    EXPECT_TRUE(OCRModule::gOCR);
}

// ---- documents handed to the program ---------------------------------------------------

TEST(OpenDocument, APictureReachesTheWindowAndOtherFilesAreIgnored) {
    StartedProgram& program = StartedProgram::get();
    MainWindow* w = MainWindow::instance();
    Recorder rec;
    const QString text = program.home.filePath("notes.txt");
    {
        QFile f(text);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("not a picture\n");
    }
    const platform::PicturePtr before = w->theCurrentImage;
    // QCoro::waitFor drives the open coroutine until it finishes.
    QCoro::waitFor(App::instance()->Event_OpenDocument(text));
    // A file that is not a picture type leaves the picture unchanged and raises no alert.
    EXPECT_EQ(w->theCurrentImage, before);
    EXPECT_TRUE(rec.alerts.empty());

    const QString png = program.home.filePath("sample.png");
    QImage img(40, 30, QImage::Format_RGB32);
    img.fill(Qt::red);
    ASSERT_TRUE(img.save(png));
    QCoro::waitFor(App::instance()->Event_OpenDocument(png));
    ASSERT_TRUE(w->theCurrentImage);
    EXPECT_TRUE(w->theOriginalImage);
    EXPECT_TRUE(rec.alerts.empty());

    // A picture that fails to decode is reported and the open one stays.
    const platform::PicturePtr open = w->theCurrentImage;
    QCoro::waitFor(
        App::instance()->Event_OpenDocument(QString(GS_FIXTURES_DIR) + "/pictures/truncated-rgb.png"));
    ASSERT_EQ(rec.alerts.size(), 1u);
    EXPECT_EQ(rec.alerts[0].message, "Image File Could Not Be Opened");
    EXPECT_EQ(w->theCurrentImage, open);

    // While an identification runs the picture does not change under it.
    w->isWorking = true;
    // While isWorking is set, opening a document only beeps: there is no alert and no new picture.
    QCoro::waitFor(App::instance()->Event_OpenDocument(QString(GS_FIXTURES_DIR) + "/pictures/rgb.png"));
    w->isWorking = false;
    EXPECT_EQ(w->theCurrentImage, open);
    EXPECT_EQ(rec.beeps, 1);
    EXPECT_EQ(rec.alerts.size(), 1u);
}

TEST(OpenDocument, AFileNamedAsAPictureIsReportedWhateverItHolds) {
    StartedProgram& program = StartedProgram::get();
    MainWindow* w = MainWindow::instance();
    const QString empty = program.home.filePath("empty.jpg");
    {
        QFile f(empty);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    }
    const QString folder = program.home.filePath("Scans.pict");
    ASSERT_TRUE(QDir().mkpath(folder));
    for (const QString& path :
         {empty, folder, QString(GS_FIXTURES_DIR) + "/pictures/cut-before-pixels.pict"}) {
        Recorder rec;
        const platform::PicturePtr before = w->theCurrentImage;
        QCoro::waitFor(App::instance()->Event_OpenDocument(path));
        ASSERT_EQ(rec.alerts.size(), 1u) << path.toStdString();
        EXPECT_EQ(rec.alerts[0].message, "Image File Could Not Be Opened");
        EXPECT_EQ(w->theCurrentImage, before);
    }
}

// ---- closing -------------------------------------------------------------------------

TEST(Closing, DuringAnIdentificationAsksFirst) {
    StartedProgram::get();
    MainWindow* w = MainWindow::instance();
    w->isWorking = true;
    {
        Recorder rec;
        // The recorder answers the next alert with this button.
        rec.press("Don't Quit");
        // Returning true cancels the close.
        EXPECT_TRUE(w->Event_CancelClose());
        ASSERT_EQ(rec.alerts.size(), 1u);
        EXPECT_EQ(rec.alerts[0].message, "Are you sure you want to quit?");
        EXPECT_EQ(rec.alerts[0].explanation,
                  "Glyphscout is currently working with fonts. Do you want to quit?");
        EXPECT_EQ(rec.alerts[0].icon, platform::AlertSpec::Question);
        EXPECT_EQ(rec.alerts[0].actionCaption, "Quit");
        EXPECT_EQ(rec.alerts[0].cancelCaption, "Don't Quit");
        EXPECT_FALSE(rec.alerts[0].alternateVisible);
    }
    {
        Recorder rec;
        rec.press("Quit");
        // Choosing Quit lets the close go ahead.
        EXPECT_FALSE(w->Event_CancelClose());
    }
    w->isWorking = false;
    Recorder rec;
    EXPECT_FALSE(w->Event_CancelClose());
    EXPECT_TRUE(rec.alerts.empty()) << "no question while nothing runs";
}

// ---- opening from the button and the menu ----------------------------------------------

TEST(OpenCommands, TheButtonAndFileOpenAskForAPictureAndFileCloseClosesIt) {
    StartedProgram& program = StartedProgram::get();
    MainWindow* w = MainWindow::instance();
    const QString png = program.home.filePath("open-me.png");
    QImage img(30, 20, QImage::Format_RGB32);
    img.fill(Qt::blue);
    ASSERT_TRUE(img.save(png));
    int asked = 0;
    // Replaces the open dialog: the lambda counts the calls, checks the filter and returns the
    // saved picture.
    platform::setOpenFileChooser([&](const QString&, const QString& filter) {
        ++asked;
        EXPECT_TRUE(filter.contains("*.psd"));
        return png;
    });
    Recorder rec;
    // With no picture open, the button's caption is "Open Picture", so clicking it opens one.
    w->closeImage();
    ASSERT_EQ(w->IdentifyButton()->text(), "Open Picture");
    w->IdentifyButton()->click();
    // The picture loads on worker jobs, which must finish before anything is checked.
    testsupport::finishWorkerJobs();
    EXPECT_EQ(asked, 1);
    ASSERT_TRUE(w->theCurrentImage);
    EXPECT_EQ(w->IdentifyButton()->text(), "Identify Font");

    EXPECT_TRUE(w->_FileClose_Action());
    EXPECT_FALSE(w->theCurrentImage) << "Close closes the picture, not the window";
    EXPECT_TRUE(w->isVisible());

    EXPECT_TRUE(w->_FileOpen_Action());
    testsupport::finishWorkerJobs();
    EXPECT_EQ(asked, 2);
    EXPECT_TRUE(w->theCurrentImage);

    // Return that no control takes presses the default button.
    w->closeImage();
    // Return goes to the default button, IdentifyButton, which opens a picture again.
    QTest::keyClick(w, Qt::Key_Return);
    testsupport::finishWorkerJobs();
    EXPECT_EQ(asked, 3);
    EXPECT_TRUE(w->theCurrentImage);
    // Clears the replacement chooser so later tests use the normal one.
    platform::setOpenFileChooser({});
    EXPECT_TRUE(rec.alerts.empty());
}
