#pragma once

#include "app/PreferencesFile.h"
#include "tests/support/Recorder.h"

#include <QByteArray>
#include <QRect>
#include <QString>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <memory>

// A user's home in a temporary folder: the Preferences folder, the folder of the program,
// the running version 2.0.0, the preference globals as at process start and the main
// window at a known place. Alerts are answered and recorded.
class PrefsFixture : public ::testing::Test {
  public:
    void SetUp() override;
    void TearDown() override;

    QString prefsFolder() const { return m_home.filePath("Preferences"); }
    QString dataFolder() const { return prefsFolder() + "/com.Kernhaus.data"; }
    QString programFolder() const { return m_home.filePath("bin"); }
    QString dataFile() const { return dataFolder() + "/Glyphscout Preferences"; }
    QString prefsFolderFile() const { return prefsFolder() + "/Glyphscout Preferences"; }
    QString besideProgramFile() const { return programFolder() + "/Glyphscout Preferences"; }

    static QByteArray readFile(const QString& path);
    static void writeFile(const QString& path, const QByteArray& bytes);
    // The alerts shown so far, by their message.
    QStringList alertMessages() const;

    // A file of the running version with settings unlike the defaults.
    static PreferencesFile::Fields customFields();
    // The preference globals, all false and empty, as when the process starts.
    static void resetGlobals();

    // The main window's content area, read and set with its layout up to date.
    static QRect windowBounds();
    static void setWindowBounds(const QRect& bounds);

    static const QRect kHomeBounds;
    std::unique_ptr<testsupport::Recorder> recorder;

  private:
    QTemporaryDir m_home;
};
