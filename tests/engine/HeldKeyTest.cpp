// A key held down presses once, whatever has the focus: the Identify button, a dialog's default
// button, a panel, the busy dialog's Cancel. Two quick presses of a hand press twice.
#include "dialogs/RotateWindow.h"
#include "identify/idWindow.h"
#include "platform/HeldKeys.h"
#include "platform/WorkerWait.h"
#include "tests/engine/IdentifyRunFixture.h"
#include "tests/support/WorkerJobs.h"

#include <QApplication>
#include <QDialog>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPointer>
#include <QSignalSpy>
#include <QThread>
#include <atomic>
#include <optional>

namespace {

using namespace enginetest;

// How the window system delivers a key held down (or two presses of a hand): under X a
// repeat is a release and a press of one moment, flagged by Qt only when the press was
// already queued; asked for it, the server sends presses only.
enum class Hold { Flagged, SameMoment, PressesOnly, TwoQuickPresses };

// What the key reaches, and what counts as one press of it.
enum class Target {
    IdentifyButton,         // Return on the focused button: a run starts, a second press cancels it
    CharacterDialogSet,     // Return in the empty field presses Set, which asks for a character
    PanelSet,               // Return in the angle field presses Set, which closes the panel
    PanelEscape,            // Escape closes the panel
    CharacterDialogEscape,  // Escape closes the character dialog
    BusyDialogEscape,       // Escape cancels the job
    BusyDialogCancelButton, // Space on the focused Cancel button cancels the job
};

struct KeyHeldDownCase {
    Target target;
    Hold hold;
};

std::string caseName(const KeyHeldDownCase& c) {
    static const char* const targets[] = {"Identify_button",
                                          "character_dialog_Set",
                                          "panel_Set",
                                          "panel_Escape",
                                          "character_dialog_Escape",
                                          "busy_dialog_Escape",
                                          "busy_dialog_Cancel_button_Space"};
    static const char* const holds[] = {"held_flagged", "held_as_pairs_of_one_moment", "held_as_presses_only",
                                        "two_quick_presses"};
    return std::string(holds[int(c.hold)]) + "_on_" + targets[int(c.target)];
}

std::atomic<bool> g_holdJobs = false;

class KeyHeldDown : public IdentifyRun, public ::testing::WithParamInterface<KeyHeldDownCase> {
  protected:
    void SetUp() override {
        IdentifyRun::SetUp();
        rec = std::make_unique<Recorder>();
        platform::pressHeldKeysOnce();
        hides.count = &presses;
        w->show();
        w->activateWindow();
        identifyClicks.emplace(w->IdentifyButton(), &QAbstractButton::clicked);
    }
    void TearDown() override {
        g_holdJobs = false;
        testsupport::finishWorkerJobs();
        platform::setWorkerGateForTesting({});
        for (QCoro::Task<>& opening : openings)
            QCoro::waitFor(std::move(opening));
        if (auto* panel = RotateWindow::existing())
            panel->close();
        delete idWindow::existing();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        identifyClicks.reset();
        rec.reset();
        IdentifyRun::TearDown();
    }

    Qt::Key keyOf(Target target) const {
        switch (target) {
        case Target::IdentifyButton:
        case Target::CharacterDialogSet:
        case Target::PanelSet:
            return Qt::Key_Return;
        case Target::BusyDialogCancelButton:
            return Qt::Key_Space;
        default:
            return Qt::Key_Escape;
        }
    }

    // The target up and in front, as the user brings it up again after a press took it away.
    void ready(Target target) {
        switch (target) {
        case Target::IdentifyButton:
            if (!w->IdentifyButton()->hasFocus())
                w->IdentifyButton()->setFocus();
            break;
        case Target::CharacterDialogSet:
        case Target::CharacterDialogEscape:
            if (!dialog || !dialog->isVisible()) {
                dialog = idWindow::instance();
                dialog->TextField1()->clear();
                countPresses(dialog, target == Target::CharacterDialogSet ? dialog->OKbtn() : nullptr);
                dialog->show();
                dialog->activateWindow();
                dialog->TextField1()->setFocus();
            }
            break;
        case Target::PanelSet:
        case Target::PanelEscape:
            if (!panel || !panel->isVisible()) {
                QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete); // a closed one
                w->_RotateCustom_Action();
                panel = RotateWindow::existing();
                countPresses(panel, target == Target::PanelSet ? panel->SetButton() : nullptr);
                panel->activateWindow();
                panel->AngleField()->setFocus();
            }
            break;
        case Target::BusyDialogEscape:
        case Target::BusyDialogCancelButton:
            if (!busy || !busy->isVisible()) {
                openings.push_back(w->openImageFile(QStringLiteral(GS_FIXTURES_DIR "/pictures/rgb.png")));
                ASSERT_TRUE(testsupport::settleUntil([this] {
                    busy = w->findChild<QDialog*>("workerBusyDialog");
                    return busy && busy->isVisible();
                }));
                countPresses(busy, nullptr);
                busy->activateWindow();
                busy->findChild<QPushButton*>()->setFocus();
            }
            break;
        }
        settle();
    }

    // Counts the presses the target takes: its button's clicks, or the times the dialog goes.
    // The mark is the dialog's own: a closed panel's successor may be built at its address.
    void countPresses(QDialog* to, QAbstractButton* button) {
        if (to->property("pressesCounted").toBool())
            return;
        to->setProperty("pressesCounted", true);
        if (button)
            QObject::connect(button, &QAbstractButton::clicked, [this] { ++presses; });
        else
            to->installEventFilter(&hides);
    }

    struct HideCount : QObject {
        int* count = nullptr;
        bool eventFilter(QObject*, QEvent* event) override {
            if (event->type() == QEvent::Hide)
                ++*count;
            return false;
        }
    } hides;

    // Where the keyboard sends a key now.
    QWidget* focus() const {
        if (QWidget* widget = QApplication::focusWidget())
            return widget;
        return QApplication::activeWindow() ? QApplication::activeWindow() : w;
    }

    void send(QEvent::Type type, Qt::Key key, bool flagged, quint64 at) {
        const QString text = key == Qt::Key_Space ? " " : key == Qt::Key_Return ? "\r" : "\x1b";
        QKeyEvent event(type, key, Qt::NoModifier, text, flagged);
        event.setTimestamp(at);
        QApplication::sendEvent(focus(), &event);
    }

    static void settle() {
        for (int i = 0; i < 5; ++i)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }

    // The key as the keyboard gives it, each event to whatever has the focus then.
    void play(Target target, Hold hold) {
        static quint64 moment = 1000000;
        moment += 100000;
        quint64 at = moment;
        const Qt::Key key = keyOf(target);
        ready(target);
        send(QEvent::KeyPress, key, false, at);
        settle();
        if (hold == Hold::TwoQuickPresses) {
            send(QEvent::KeyRelease, key, false, at += 80);
            settle();
            ready(target);
            send(QEvent::KeyPress, key, false, at += 80);
            settle();
            send(QEvent::KeyRelease, key, false, at += 80);
            settle();
            return;
        }
        at += 600; // the keyboard's delay before it repeats
        for (int repeat = 0; repeat < 6; ++repeat, at += 40) {
            ready(target);
            if (hold != Hold::PressesOnly)
                send(QEvent::KeyRelease, key, hold == Hold::Flagged, at);
            send(QEvent::KeyPress, key, hold == Hold::Flagged, at);
            settle();
        }
        send(QEvent::KeyRelease, key, false, at);
        settle();
    }

    std::unique_ptr<Recorder> rec;
    std::optional<QSignalSpy> identifyClicks;
    std::vector<QCoro::Task<>> openings;
    QPointer<idWindow> dialog;
    QPointer<RotateWindow> panel;
    QPointer<QDialog> busy;
    int presses = 0;
};

TEST_P(KeyHeldDown, PressesOnceAndTwoQuickPressesPressTwice) {
    const KeyHeldDownCase& c = GetParam();
    const int expected = c.hold == Hold::TwoQuickPresses ? 2 : 1;
    if (c.target == Target::IdentifyButton) {
        peer->setMatchMode("slow"); // the run is still working at the second press
        ASSERT_TRUE(peer->holdAnswers());
    }
    if (c.target == Target::BusyDialogEscape || c.target == Target::BusyDialogCancelButton) {
        // The decodes wait until the test ends: each busy dialog stays until it is cancelled.
        g_holdJobs = true;
        platform::setWorkerGateForTesting([] { testsupport::sleepUntil([&] { return !g_holdJobs; }); });
    }

    play(c.target, c.hold);

    if (c.target == Target::IdentifyButton) {
        presses = int(identifyClicks->size());
        ASSERT_TRUE(peer->release()); // the reply, once every key is in
        ASSERT_TRUE(testsupport::settleUntil([] { return !MatchThread::isAlive(); }));
        if (expected == 1) {
            EXPECT_TRUE(rec->alerts.empty()) << "the repeats neither cancelled the run nor started another";
            EXPECT_EQ(w->Listbox1()->topLevelItemCount(), 3) << "the run went on to its results";
            EXPECT_EQ(peer->count("/match"), 1);
        }
    } else {
        EXPECT_EQ(identifyClicks->size(), 0) << "nothing reached the window behind";
    }
    EXPECT_EQ(presses, expected);
    if (c.target == Target::CharacterDialogSet) {
        EXPECT_EQ(int(rec->alerts.size()), expected) << "Set asks for a character at each press";
    }
}

std::vector<KeyHeldDownCase> allCases() {
    std::vector<KeyHeldDownCase> cases;
    for (Target target :
         {Target::IdentifyButton, Target::CharacterDialogSet, Target::PanelSet, Target::PanelEscape,
          Target::CharacterDialogEscape, Target::BusyDialogEscape, Target::BusyDialogCancelButton})
        for (Hold hold : {Hold::Flagged, Hold::SameMoment, Hold::PressesOnly, Hold::TwoQuickPresses})
            cases.push_back({target, hold});
    return cases;
}

INSTANTIATE_TEST_SUITE_P(Keys, KeyHeldDown, ::testing::ValuesIn(allCases()),
                         [](const auto& info) { return caseName(info.param); });

// Space and Select press buttons only: elsewhere a held one repeats as any key does.
TEST_F(IdentifyRun, AHeldSpaceStillRepeatsInATextField) {
    Recorder rec;
    platform::pressHeldKeysOnce();
    QLineEdit field;
    field.show();
    field.setFocus();
    for (quint64 at = 500000; at < 500000 + 6 * 40; at += 40) {
        QKeyEvent press(QEvent::KeyPress, Qt::Key_Space, Qt::NoModifier, " ", at > 500000);
        press.setTimestamp(at);
        QApplication::sendEvent(&field, &press);
    }
    QKeyEvent release(QEvent::KeyRelease, Qt::Key_Space, Qt::NoModifier, " ");
    release.setTimestamp(500000 + 6 * 40);
    QApplication::sendEvent(&field, &release);
    EXPECT_EQ(field.text(), QString(6, ' '));
}

} // namespace
