#include "identify/MatchThread.h"

#include "canvas/SelectionRectangle.h"
#include "mainwindow/MainWindow.h"
#include "platform/Alert.h"
#include "platform/Slider.h"

#include <cmath>

namespace {
std::shared_ptr<MatchThread> gRunning;
} // namespace

bool zoomUsable(double zoom) {
    return zoom > 0 && std::isfinite(zoom);
}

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
    if (!zoomUsable(run->zoom)) {
        run->result = 1;
        run->finished();
        return true;
    }
    run->Event_Run(w);
    return true;
}

void MatchThread::finished() {
    if (gRunning.get() == this)
        gRunning.reset();
}

void MatchThread::Event_Run(MainWindow&) {
    // The work of each mode comes with the identification engine.
    finished();
}
