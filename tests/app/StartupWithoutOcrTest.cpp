#include "app/App.h"
#include "app/GlobalModule.h"
#include "identify/OCRModule.h"
#include "mainwindow/MainWindow.h"
#include "net/HTTPSocket.h"
#include "platform/Desktop.h"
#include "tests/support/Recorder.h"

#include <QCheckBox>
#include <QDir>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace gm = GlobalModule;

// A whole start-up from a bundle that ships no OCR data: the user is told once and Auto
// Select stays off after the preferences are read.
TEST(StartupWithoutOcr, OneAlertAndAutoSelectStaysOffAndDisabled) {
    QTemporaryDir home;
    QDir(home.path()).mkpath("Glyphscout/Contents/bin");
    QDir(home.path()).mkpath("Desktop");
    QDir(home.path()).mkpath("Preferences");
    // The pictures and help page of the real bundle, but no tessdata beside Contents.
    ASSERT_TRUE(QFile::link(QString(GS_RESOURCES_DIR), home.filePath("Glyphscout/Contents/Resources")));
    platform::setExecutableFileForTesting(home.filePath("Glyphscout/Contents/bin/glyphscout"));
    platform::setSpecialFolderForTesting(platform::SpecialFolder::Desktop, home.filePath("Desktop"));
    platform::setSpecialFolderForTesting(platform::SpecialFolder::Preferences, home.filePath("Preferences"));
    platform::HTTPSocket::setLocalAddressForTesting(QString());

    testsupport::Recorder rec;
    startupRoutine();
    App::instance()->Event_Open();

    MainWindow* w = MainWindow::instance();
    EXPECT_TRUE(w->isVisible());
    EXPECT_FALSE(OCRModule::gOCR);
    ASSERT_EQ(rec.alerts.size(), 1u);
    EXPECT_EQ(rec.alerts[0].message, "Could Not Load OCR Module");
    EXPECT_FALSE(gm::gPREF_doAutoGuess);
    EXPECT_FALSE(w->autoSelectBtn()->isChecked());
    EXPECT_FALSE(w->autoSelectBtn()->isEnabled());
    EXPECT_TRUE(gm::gPREF_doAutoUpdate) << "the other settings were read as usual";
}
