/*
 * Tests the Getting Started window: its layout, the "Don't show again" box and the preference it
 * drives, the two guide buttons, the help button, and the guide documents installed beside the
 * program. Windows are opened through the main window's showStartWindow and watched through a
 * QPointer until they are deleted. The fixture's recorder lists the alerts raised and the URLs
 * handed to the desktop, and press gives it the button to answer the next alert with. The Guides
 * suite needs no fixture, because it only opens the installed PDFs and reads their text with
 * Poppler.
 */
#include "tests/windows/WindowsFixture.h"

#include "app/App.h"
#include "app/GlobalModule.h"
#include "dialogs/AboutWindow.h"
#include "dialogs/StartWindow.h"
#include "formats/PdfDocument.h"
#include "mainwindow/MainWindow.h"
#include "platform/Desktop.h"

#include <QCheckBox>
#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QPointer>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>
#include <QUrl>
#include <poppler-qt6.h>

using platform::AlertSpec;
namespace gm = GlobalModule;

namespace {

class StartWindowTest : public WindowsFixture {
  protected:
    // Opens the window as the program does, then returns the window that exists afterwards, or
    // null if there is none.
    static StartWindow* open() {
        MainWindow::instance()->showStartWindow();
        return StartWindow::existing();
    }
    // Takes the QPointer by value so the lambda sees it turn null on deletion; a failing ASSERT
    // ends only this helper, not the calling test.
    static void closeAndSettle(QPointer<StartWindow> w) {
        w->close();
        ASSERT_TRUE(settleUntil([&] { return w.isNull(); }));
    }
};

// Names of the two guides as they lie in the bundle; the download URLs further down drop their
// blanks.
const QString kQuickStart = "Glyphscout Quick Start Guide.pdf";
const QString kBestPractices = "Glyphscout Best Practices Guide.pdf";

// ---- the window ---------------------------------------------------------------------------

TEST_F(StartWindowTest, OffersTheTwoGuidesAndTheHelpWithTheBoxUnticked) {
    StartWindow* w = open();
    ASSERT_TRUE(w);
    EXPECT_TRUE(w->isVisible());
    EXPECT_EQ(w->windowTitle(), "Getting Started");
    EXPECT_EQ(w->size(), QSize(559, 341));
    EXPECT_EQ(w->windowFlags() & Qt::WindowType_Mask, Qt::Tool) << "floats above the main window";
    EXPECT_EQ(w->Label1()->text(), "Quick Start Guide");
    EXPECT_EQ(w->Label2()->text(), "Use this guide to get right to work using Glyphscout");
    EXPECT_EQ(w->Label3()->text(), "Best Practices Guide");
    EXPECT_EQ(w->Label4()->text(), "Use this guide to use Glyphscout more effectively");
    EXPECT_EQ(w->Label5()->text(), "Built in Help accessible through the Help menu");
    EXPECT_EQ(w->Label6()->text(), "Online Help");
    EXPECT_EQ(w->QuickStartBtn()->text(), "Don't show again");
    // A freshly built window starts with the box unticked.
    EXPECT_FALSE(w->QuickStartBtn()->isChecked());
    // All three big buttons are square, carry an icon from the bundle and never take keyboard
    // focus, so a click leaves the keys where they were.
    for (QToolButton* b : {w->BevelButton1(), w->BevelButton2(), w->BevelButton3()}) {
        EXPECT_EQ(b->size(), QSize(85, 85));
        EXPECT_FALSE(b->icon().isNull()) << "the bundle's icon";
        EXPECT_EQ(b->focusPolicy(), Qt::NoFocus);
    }
}

TEST_F(StartWindowTest, ShowingItAgainBringsTheSameWindowForwardWithItsTick) {
    StartWindow* w = open();
    w->QuickStartBtn()->setChecked(true);
    // Asking again reuses the one window and keeps the tick set on it.
    MainWindow::instance()->showStartWindow();
    EXPECT_EQ(StartWindow::existing(), w);
    EXPECT_EQ(startWindowCount(), 1);
    EXPECT_TRUE(w->QuickStartBtn()->isChecked());
}

// ---- "Don't show again" ------------------------------------------------------------------

struct PreferenceCase {
    const char* rule;
    // Whether the box is ticked before the close.
    bool tick;
    // Preference forced just before the close, overriding whatever the tick stored.
    bool before;
    // Expected preference after the close, always the opposite of tick.
    bool after;
};

class DontShowAgain : public StartWindowTest, public ::testing::WithParamInterface<PreferenceCase> {};

TEST_P(DontShowAgain, TheClosingWindowLeavesThePreferenceTheInverseOfTheBox) {
    const PreferenceCase& c = GetParam();
    QPointer<StartWindow> w = open();
    w->QuickStartBtn()->setChecked(c.tick);
    // Set after ticking, because ticking already writes the preference (see the next test); the
    // close must write it again from the box.
    gm::gPREF_doQuickStart = c.before;
    closeAndSettle(w);
    EXPECT_EQ(gm::gPREF_doQuickStart, c.after) << c.rule;
}

INSTANTIATE_TEST_SUITE_P(
    Rules, DontShowAgain,
    ::testing::Values(PreferenceCase{"ticked turns Getting Started off", true, true, false},
                      PreferenceCase{"unticked leaves it on", false, true, true},
                      PreferenceCase{"unticked turns it on whatever it was", false, false, true}));

// setChecked flips the preference at once, without any close.
TEST_F(StartWindowTest, TheTickCountsAtOnceSoQuittingWithTheWindowOpenKeepsIt) {
    StartWindow* w = open();
    w->QuickStartBtn()->setChecked(true);
    EXPECT_FALSE(gm::gPREF_doQuickStart) << "the preferences are saved before this window would close";
    w->QuickStartBtn()->setChecked(false);
    EXPECT_TRUE(gm::gPREF_doQuickStart);
}

// Ticking and closing turns Getting Started off, so closing the About box opens none; once the
// preference is back on, a new window is built unticked instead of the old one being reused.
TEST_F(StartWindowTest, AfterTickingNextClosingOfTheAboutWindowOpensNothingAndANewWindowIsUnticked) {
    QPointer<StartWindow> w = open();
    w->QuickStartBtn()->setChecked(true);
    closeAndSettle(w);

    QPointer<AboutWindow> about = AboutWindow::instance();
    about->show();
    about->_FileClose_Action();
    ASSERT_TRUE(settleUntil([&] { return about.isNull(); }));
    EXPECT_EQ(startWindowCount(), 0);

    gm::gPREF_doQuickStart = true;
    StartWindow* fresh = open();
    EXPECT_FALSE(fresh->QuickStartBtn()->isChecked()) << "built afresh";
}

// Points the preferences folder at a temporary directory, so that saving and reading do not touch
// the real preferences.
TEST_F(StartWindowTest, DontShowAgainHoldsAcrossARestart) {
    QTemporaryDir prefs;
    ASSERT_TRUE(prefs.isValid());
    platform::setSpecialFolderForTesting(platform::SpecialFolder::Preferences, prefs.path());
    QPointer<StartWindow> w = open();
    w->QuickStartBtn()->setChecked(true);
    closeAndSettle(w);
    gm::savePrefs(); // as the main window does when the program quits

    gm::gPREF_doQuickStart = true; // a new process starts with nothing read
    gm::openPrefs();
    // Drops the override before checking, so that later tests do not use the temporary folder.
    platform::setSpecialFolderForTesting(platform::SpecialFolder::Preferences, {});
    EXPECT_FALSE(gm::gPREF_doQuickStart);

    // Once the splash ends, no Getting Started window opens, because the preference that was read
    // back is off.
    QPointer<AboutWindow> splash = showSplash();
    splash->aboutWinTimer()->setInterval(1);
    ASSERT_TRUE(settleUntil([&] { return splash.isNull(); }));
    EXPECT_EQ(startWindowCount(), 0);
}

// ---- the guides -------------------------------------------------------------------------

struct GuideCase {
    const char* rule;
    // Accessor of the button under test, called as (w->*c.button)().
    QToolButton* (StartWindow::*button)() const;
    QString fileName;
};

class GuideButton : public StartWindowTest, public ::testing::WithParamInterface<GuideCase> {};

// The click hands the desktop one local file URL and raises no alert; comparing canonical paths
// makes links and relative parts in the bundle path not matter.
TEST_P(GuideButton, OpensTheGuideBesideTheApplication) {
    const GuideCase& c = GetParam();
    StartWindow* w = open();
    QTest::mouseClick((w->*c.button)(), Qt::LeftButton);
    EXPECT_TRUE(recorder->alerts.empty()) << c.rule;
    ASSERT_EQ(recorder->opened.size(), 1u) << c.rule;
    const QString path = recorder->opened[0].toLocalFile();
    EXPECT_EQ(QFileInfo(path).canonicalFilePath(),
              QFileInfo(GS_BUNDLE_DIR "/" + c.fileName).canonicalFilePath());
    // Opened with the program's own PDF reader, to show the path leads to a document and not just
    // a name.
    EXPECT_TRUE(platform::PdfDocument::open(path)) << "a real document";
    EXPECT_TRUE(w->isVisible()) << "the window stays";
}

INSTANTIATE_TEST_SUITE_P(Buttons, GuideButton,
                         ::testing::Values(GuideCase{"first button", &StartWindow::BevelButton1, kQuickStart},
                                           GuideCase{"second button", &StartWindow::BevelButton2,
                                                     kBestPractices}));

struct MissingGuideCase {
    const char* rule;
    bool bundleFolder; // false: the program lies where no folder holds it
    QString fileName;
    // The alert button the recorder is told to press.
    QString answer;
    QString url; // empty: nothing opens
};

class MissingGuide : public StartWindowTest, public ::testing::WithParamInterface<MissingGuideCase> {};

TEST_P(MissingGuide, OffersTheDownloadFromTheMakersSite) {
    const MissingGuideCase& c = GetParam();
    // Two ways for the guide to be missing: an empty bundle, or a program at the filesystem root
    // with no folder above it.
    if (c.bundleFolder)
        useEmptyBundle();
    else
        platform::setExecutableFileForTesting("/glyphscout");
    // The answer is set before getGuide raises the alert.
    recorder->press(c.answer);
    open()->getGuide(c.fileName);

    ASSERT_EQ(recorder->alerts.size(), 1u) << c.rule;
    const AlertSpec& a = recorder->alerts[0];
    EXPECT_EQ(a.message, "File Not Found");
    // The explanation quotes the file name and separates its two paragraphs with two carriage
    // returns.
    EXPECT_EQ(a.explanation, "The file \"" + c.fileName +
                                 "\" could not be found in the Glyphscout folder and could not be opened.\r\r"
                                 "Do you want to download it now from the Kernhaus website?");
    EXPECT_EQ(a.actionCaption, "Download");
    EXPECT_TRUE(a.cancelVisible);
    EXPECT_EQ(a.cancelCaption, "Cancel");
    EXPECT_FALSE(a.alternateVisible);
    // An empty url means nothing may be opened, as with Cancel.
    if (c.url.isEmpty()) {
        EXPECT_TRUE(recorder->opened.empty()) << c.rule;
    } else {
        ASSERT_EQ(recorder->opened.size(), 1u) << c.rule;
        EXPECT_EQ(recorder->opened[0], QUrl(c.url)) << c.rule;
    }
}

// Each Download case expects the file name with every blank removed, on the host given: the Quick
// Start name loses its three blanks.
INSTANTIATE_TEST_SUITE_P(
    Rules, MissingGuide,
    ::testing::Values(MissingGuideCase{"Download opens the file's name without blanks on the maker's host",
                                       true, kQuickStart, "Download",
                                       "http://127.0.0.1:9/GlyphscoutQuickStartGuide.pdf"},
                      MissingGuideCase{"the other guide by its own name", true, kBestPractices, "Download",
                                       "http://127.0.0.1:9/GlyphscoutBestPracticesGuide.pdf"},
                      MissingGuideCase{"Cancel opens nothing", true, kQuickStart, "Cancel", ""},
                      MissingGuideCase{"no folder above the program is a missing guide too", false,
                                       kQuickStart, "Download",
                                       "http://127.0.0.1:9/GlyphscoutQuickStartGuide.pdf"}));

// A directory with the guide's exact name must not count as the guide: the alert still comes and
// nothing opens.
TEST_F(StartWindowTest, AFolderNamedLikeTheGuideIsNoGuide) {
    useEmptyBundle();
    // Creates that directory at the top of the empty bundle, where the guide would lie.
    ASSERT_TRUE(QDir().mkpath(emptyBundleTop() + "/" + kQuickStart));
    recorder->press("Cancel");
    open()->getGuide(kQuickStart);
    EXPECT_EQ(recorder->alerts.size(), 1u);
    EXPECT_TRUE(recorder->opened.empty());
}

// The guides as the build installs them: documents with pages that teach the program.
struct InstalledGuide {
    QString fileName;
    QStringList teaches;
};

// A plain parameterised test without the windows fixture, since it reads only files on disk.
class Guides : public ::testing::TestWithParam<InstalledGuide> {};

TEST_P(Guides, AreRealDocumentsThatTeachTheProgram) {
    const QString path = GS_BUNDLE_DIR "/" + GetParam().fileName;
    const platform::PdfDocumentPtr doc = platform::PdfDocument::open(path);
    ASSERT_TRUE(doc) << path.toStdString();
    EXPECT_GE(doc->pageCount(), 2);
    // 595 by 842 points is A4; the two-point tolerance allows for rounding in the page box.
    const QSizeF a4(595, 842);
    EXPECT_NEAR(doc->pageSize(0).width(), a4.width(), 2);
    EXPECT_NEAR(doc->pageSize(0).height(), a4.height(), 2);

    const std::unique_ptr<Poppler::Document> text = Poppler::Document::load(path);
    ASSERT_TRUE(text);
    // The document title must equal the file name without its .pdf extension.
    EXPECT_EQ(text->info("Title"), QFileInfo(path).completeBaseName());
    QString all;
    for (int i = 0; i < text->numPages(); ++i)
        all += text->page(i)->text(QRectF()) + '\n';
    all.replace('\n', ' ');
    for (const QString& phrase : GetParam().teaches)
        EXPECT_TRUE(all.contains(phrase, Qt::CaseInsensitive)) << phrase.toStdString();
}

INSTANTIATE_TEST_SUITE_P(Installed, Guides,
                         ::testing::Values(InstalledGuide{kQuickStart,
                                                          {"Open a picture", "Clean it up",
                                                           "Select characters", "Identify Font",
                                                           "Read the results", "Auto Select", "Eraser"}},
                                           InstalledGuide{kBestPractices,
                                                          {"good picture", "distinctive", "Invert", "snug",
                                                           "Show Font Samples in List", "No match"}}));

// ---- help -----------------------------------------------------------------------------

struct HelpCase {
    const char* rule;
    // Written into the global system version before the click; both values must end the same way,
    // with the page opened when it exists and the alert when it does not.
    const char* sysVersion;
    // Whether the bundle holds the help page; false switches to the empty bundle.
    bool page;
};

class HelpButton : public StartWindowTest, public ::testing::WithParamInterface<HelpCase> {};

TEST_P(HelpButton, OpensTheHelpPageOrSaysItIsMissing) {
    const HelpCase& c = GetParam();
    if (!c.page)
        useEmptyBundle();
    gm::gSysVersion = c.sysVersion;
    QTest::mouseClick(open()->BevelButton3(), Qt::LeftButton);
    if (c.page) {
        ASSERT_EQ(recorder->opened.size(), 1u) << c.rule;
        // The opened file must be the path App reports and lie in the help book's folder.
        EXPECT_EQ(recorder->opened[0].toLocalFile(), App::helpPagePath());
        EXPECT_TRUE(recorder->opened[0].toLocalFile().endsWith("GlyphscoutHelpBook/GlyphscoutHelp.html"));
        EXPECT_TRUE(recorder->alerts.empty());
    } else {
        EXPECT_TRUE(recorder->opened.empty()) << c.rule;
        ASSERT_EQ(recorder->alerts.size(), 1u) << c.rule;
        EXPECT_EQ(recorder->alerts[0].message, "Help File Missing");
    }
}

INSTANTIATE_TEST_SUITE_P(Rules, HelpButton,
                         ::testing::Values(HelpCase{"10.5 opens the bundle's page itself", "10.5", true},
                                           HelpCase{"10.6 opens the registered book's page", "10.6", true},
                                           HelpCase{"10.6 without the page says so", "10.6", false},
                                           HelpCase{"10.5 without the page says so", "10.5", false}));

} // namespace
