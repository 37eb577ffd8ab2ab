/*
 * Installs hooks into the platform layer and the character dialog when constructed and clears them
 * all when destroyed. A Recorder must therefore live across the code it watches. A second Recorder
 * replaces the first's hooks, and either one's destructor clears them for both.
 */
#include "tests/support/Recorder.h"

#include "identify/idWindow.h"
#include "platform/Desktop.h"
#include "platform/Sound.h"

#include <QFileInfo>

namespace testsupport {

Recorder::Recorder() {
    // Captions queued by press() come before buttons queued by answer(), one per alert. A caption
    // matching neither visible button gives Cancel, and the alternate button matches only when it
    // is visible.
    platform::setAlertResponder([this](const platform::AlertSpec& request) {
        alerts.push_back(request);
        if (!m_captions.empty()) {
            const QString caption = m_captions.front();
            m_captions.pop_front();
            if (caption == request.actionCaption)
                return platform::AlertButton::Action;
            if (request.alternateVisible && caption == request.alternateCaption)
                return platform::AlertButton::Alternate;
            return platform::AlertButton::Cancel;
        }
        // With both queues empty, every alert gets Action.
        if (m_answers.empty())
            return platform::AlertButton::Action;
        const auto a = m_answers.front();
        m_answers.pop_front();
        return a;
    });
    platform::setMessageBoxResponder([this](const QString& text) { messageBoxes << text; });
    platform::setBeepResponder([this] { ++beeps; });
    platform::setUrlOpener([this](const QUrl& url) { opened.push_back(url); });
    platform::setSoundPlayRecorder(
        [this](const platform::Sound& s) { soundsPlayed << QFileInfo(s.path()).fileName(); });
    // The count rises before the callback runs, so it includes dialogs that no callback answers.
    idWindow::setModalResponder([this](idWindow& d) {
        ++characterDialogs;
        if (characterDialog)
            characterDialog(d);
    });
}

// Empty functions take the hooks out, so later alerts and sounds reach no freed Recorder.
Recorder::~Recorder() {
    platform::setAlertResponder({});
    platform::setMessageBoxResponder({});
    platform::setBeepResponder({});
    platform::setUrlOpener({});
    platform::setSoundPlayRecorder({});
    idWindow::setModalResponder({});
}

} // namespace testsupport
