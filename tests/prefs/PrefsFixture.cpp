/*
 * Gives each preferences test a home of its own in a temporary folder, with the platform's
 * Preferences folder, Desktop folder and executable path pointed inside it. SetUp also fixes the
 * running version, resets the preference globals and moves the main window to kHomeBounds. The
 * recorder that collects alerts is created last in SetUp and released first in TearDown, which
 * also clears the folder and executable overrides. The remaining helpers read and write files,
 * list alert messages, build non-default preference fields, and read or set the window's content
 * bounds once its layout is current.
 */
#include "tests/prefs/PrefsFixture.h"

#include "app/GlobalModule.h"
#include "identify/OCRModule.h"
#include "mainwindow/MainWindow.h"
#include "platform/Desktop.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QLayout>

// Inside the offscreen screen (800 x 600) and unlike the window's designed place.
const QRect PrefsFixture::kHomeBounds(30, 20, 700, 520);

void PrefsFixture::SetUp() {
    // Every path below lies in m_home, so a failed temporary folder stops SetUp here and gtest
    // skips the test body.
    ASSERT_TRUE(m_home.isValid());
    QDir().mkpath(prefsFolder());
    QDir().mkpath(programFolder());
    platform::setSpecialFolderForTesting(platform::SpecialFolder::Preferences, prefsFolder());
    platform::setSpecialFolderForTesting(platform::SpecialFolder::Desktop, m_home.filePath("Desktop"));
    // Putting the executable in programFolder() makes besideProgramFile() name the file next to
    // the program.
    platform::setExecutableFileForTesting(programFolder() + "/glyphscout");
    QCoreApplication::setApplicationVersion("2.0.0");
    OCRModule::gOCR.reset();
    resetGlobals();
    // kHomeBounds (30, 20, 700, 520) differs from customFields' 60, 30, 690, 540, so a test can
    // tell restored bounds from the starting ones.
    setWindowBounds(kHomeBounds);
    // Created last, so only alerts raised by the test itself are recorded.
    recorder = std::make_unique<testsupport::Recorder>();
}

void PrefsFixture::TearDown() {
    recorder.reset();
    platform::setSpecialFolderForTesting(platform::SpecialFolder::Preferences, {});
    platform::setSpecialFolderForTesting(platform::SpecialFolder::Desktop, {});
    platform::setExecutableFileForTesting({});
}

QByteArray PrefsFixture::readFile(const QString& path) {
    QFile f(path);
    // A missing or unreadable file gives the same empty array as an empty file.
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return f.readAll();
}

void PrefsFixture::writeFile(const QString& path, const QByteArray& bytes) {
    QFile f(path);
    // A failed ASSERT returns only from this helper; the calling test goes on unless it checks for
    // a fatal failure.
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate)) << path.toStdString();
    f.write(bytes);
}

QStringList PrefsFixture::alertMessages() const {
    QStringList messages;
    // Needs SetUp to have run, since recorder is null before it.
    for (const platform::AlertSpec& a : recorder->alerts)
        messages << a.message;
    return messages;
}

// The version matches the one set in SetUp, and every flag and string differs from what
// resetGlobals leaves.
PreferencesFile::Fields PrefsFixture::customFields() {
    PreferencesFile::Fields f;
    f.version = "2.0.0";
    f.doAutoUpdate = false;
    f.left = 60;
    f.top = 30;
    f.width = 690;
    f.height = 540;
    f.doListSamples = false;
    f.showPercent = false;
    f.DontShowClassWindow = true;
    f.searchDomain = "bing";
    f.showChips = false;
    f.doMouseControl = true;
    f.doAutoAdjust = true;
    f.AutoResize = true;
    f.doQuickStart = false;
    return f;
}

void PrefsFixture::resetGlobals() {
    using namespace GlobalModule;
    // Chained assignment sets each of these globals to false.
    gPREF_doAutoUpdate = gPREF_doListSamples = gPREF_showPercent = gPREF_DontShowClassWindow = false;
    gPREF_showChips = gPREF_doMouseControl = gPREF_doAutoAdjust = gPREF_AutoResize = false;
    gPREF_doQuickStart = gPREF_doAutoGuess = false;
    gPREF_searchDomain.clear();
}

namespace {
// The window stays hidden in these tests, and a hidden window lays itself out only on demand.
void settle() {
    // Assumes the main window has a layout; invalidate followed by activate recomputes its
    // geometry immediately.
    QLayout* layout = MainWindow::instance()->layout();
    layout->invalidate();
    layout->activate();
}
} // namespace

QRect PrefsFixture::windowBounds() {
    settle();
    return MainWindow::instance()->contentBounds();
}

void PrefsFixture::setWindowBounds(const QRect& bounds) {
    // Settling before applies the bounds to a current layout, and settling after makes a following
    // windowBounds read the new geometry.
    settle();
    MainWindow::instance()->setContentBounds(bounds);
    settle();
}
