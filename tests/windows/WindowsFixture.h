#pragma once

#include "tests/support/Recorder.h"

#include <QTemporaryDir>
#include <functional>
#include <gtest/gtest.h>
#include <memory>

class AboutWindow;
class StartWindow;

// The program as installed: the bundle's executable, its pictures and its guides, the
// Getting Started preference on, version 2.4.1. Alerts are answered and recorded, and
// whatever the program opens is recorded instead of reaching the desktop.
class WindowsFixture : public ::testing::Test {
  protected:
    void SetUp() override;
    void TearDown() override;

    // Lets timers, animations and deferred deletions run until `done` holds; false once the bound
    // for an event has passed.
    static bool settleUntil(const std::function<bool()>& done);
    // Runs pending events and deletes closed windows.
    static void settle();
    // Every Getting Started window that exists, shown or not.
    static int startWindowCount();
    // The splash as start-up shows it: shown, its timer on.
    static AboutWindow* showSplash();
    // Points the program at a folder of its own without the bundle's files.
    void useEmptyBundle();
    // A bundle layout without guides and pictures: <tmp>/Glyphscout/Contents/bin/glyphscout.
    QString emptyBundleTop() const { return m_tmp.filePath("Glyphscout"); }

    std::unique_ptr<testsupport::Recorder> recorder;

  private:
    QTemporaryDir m_tmp;
    bool m_emptyBundle = false;
};
