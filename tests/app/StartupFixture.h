#pragma once

#include "tests/support/Recorder.h"

#include <QMap>
#include <QTemporaryDir>
#include <memory>

// The program started once for the whole suite, as a user would start it, with the
// Desktop and Preferences folders in a temporary place and no network address.
struct StartedProgram {
    static StartedProgram& get();
    QTemporaryDir home;
    QString desktop;
    QString preferences;
    std::unique_ptr<testsupport::Recorder> startupRecorder; // what start-up showed
    // How the controls stood when start-up ended, before any test opened a picture.
    QMap<QString, bool> enabledAtStart;
    QString identifyCaptionAtStart;
};
