#pragma once

#include "platform/Alert.h"

#include <QStringList>
#include <QUrl>
#include <deque>
#include <functional>
#include <vector>

class idWindow;

namespace testsupport {

// Answers alerts in place of the user and records everything the program shows,
// opens, plays or beeps while it is alive.
class Recorder {
  public:
    Recorder();
    ~Recorder();
    Recorder(const Recorder&) = delete;
    Recorder& operator=(const Recorder&) = delete;

    // Answers given in order to the next alerts; Action once they run out.
    void answer(platform::AlertButton button) { m_answers.push_back(button); }
    // The first answer whose caption matches pressed; for readable tests.
    void press(const QString& caption) { m_captions.push_back(caption); }

    std::vector<platform::AlertSpec> alerts;
    QStringList messageBoxes;
    std::vector<QUrl> opened;
    QStringList soundsPlayed;
    int beeps = 0;
    // The character dialog: how often it was shown, and what answers it (closed unanswered
    // when unset). The dialog is shown when this runs; whatever leaves it open is closed.
    int characterDialogs = 0;
    std::function<void(idWindow&)> characterDialog;

  private:
    std::deque<platform::AlertButton> m_answers;
    std::deque<QString> m_captions;
};

} // namespace testsupport
