#include "identify/MatchThread.h"

#include "app/GlobalModule.h"
#include "canvas/SelectionRectangle.h"
#include "identify/AutoSelect.h"
#include "mainwindow/MainWindow.h"
#include "platform/Alert.h"
#include "platform/Slider.h"

#include <qcoro/qcorotask.h>

namespace {
std::shared_ptr<MatchThread> gRunning;
} // namespace

bool MatchThread::isAlive() {
    return gRunning != nullptr;
}

std::shared_ptr<MatchThread> MatchThread::current() {
    return gRunning;
}

bool MatchThread::start(MainWindow& w, int mode) {
    if (gRunning) {
        platform::beep();
        return false;
    }
    auto run = std::make_shared<MatchThread>();
    run->mode = mode;
    run->zoom = w.scaleSlider()->value() / 100.0;
    if (w.theCurrentRect >= 0 && w.theCurrentRect < int(w.selRects.size()))
        run->target = w.selRects[size_t(w.theCurrentRect)];
    if (w.theRect)
        run->band = std::make_shared<selectionRectangle>(*w.theRect);
    gRunning = run;
    run->Event_Run(w);
    return true;
}

void MatchThread::finished() {
    if (gRunning.get() == this)
        gRunning.reset();
}

namespace {
QCoro::Task<> autoSelectRun(std::shared_ptr<MatchThread> self, MainWindow& w) {
    AutoSelect::Input in = AutoSelect::inputOf(w);
    in.band = self->band;
    in.zoom = self->zoom;
    self->result = co_await AutoSelect::run(w, std::move(in));
    if (self->result == 1) {
        platform::beep();
        GlobalModule::doAlert(
            GlobalModule::alertStop, QStringLiteral("Auto Select Problem"),
            QStringLiteral("Glyphscout could not identify a character in the selection using Auto Select.\r\r"
                           "You may want to uncheck the \"Auto Select\" option in the main window and try "
                           "selecting individual characters or a word using the selection tool, or use the "
                           "Image tools to adjust the picture before proceeding."),
            false, {}, false, {}, true, QStringLiteral("OK"));
        w.showAutoSelectDisableMsg = false;
    }
    self->finished();
}
} // namespace

void MatchThread::Event_Run(MainWindow& w) {
    if (mode == matchModeAutoSelect) {
        autoSelectRun(shared_from_this(), w);
        return;
    }
    // The work of the other modes comes with the identification engine.
    finished();
}
