#pragma once

#include "platform/Alert.h"
#include "platform/Desktop.h"
#include "platform/Sound.h"

#include <QString>

namespace bench {

// A program that a benchmark drives without a person: preferences in `prefsFolder`, no
// sounds, and every alert answered with its action button.
inline void quietProgram(const QString& prefsFolder) {
    platform::setSpecialFolderForTesting(platform::SpecialFolder::Preferences, prefsFolder);
    platform::setSoundPlayRecorder([](const platform::Sound&) {});
    platform::setAlertResponder([](const platform::AlertSpec&) { return platform::AlertButton::Action; });
}

} // namespace bench
