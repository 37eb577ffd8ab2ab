#pragma once

// Driving the main window as a person would, for the benchmarks that time how long its event
// loop is held.
#include "bench/LoopHold.h"
#include "dialogs/BrightContrastWindow.h"
#include "dialogs/RotateWindow.h"
#include "dialogs/ScaleWindow.h"
#include "mainwindow/MainWindow.h"
#include "platform/Slider.h"
#include "platform/WorkerWait.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QPushButton>
#include <QSlider>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <type_traits>

namespace bench {

inline MainWindow* win() {
    return MainWindow::instance();
}

inline void runFor(int ms) {
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < ms)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 2);
}

// Runs the loop until no worker job has run for `quietMs` (a drag's last value is made a
// moment after the knob rests) or a minute has passed.
inline void runUntilIdle(int quietMs) {
    QElapsedTimer total, quiet;
    total.start();
    quiet.start();
    while (quiet.elapsed() < quietMs && total.elapsed() < 60000) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 2);
        if (platform::workerJobsRunning())
            quiet.restart();
    }
}

// Runs the loop until the window's picture is in (none is being made), or a minute has passed.
inline void runUntilPictureIn() {
    QElapsedTimer since;
    since.start();
    while (win()->pictureBusy() && since.elapsed() < 60000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 2);
}

inline void closePanels() {
    if (auto* p = RotateWindow::existing())
        p->close();
    if (auto* p = ScaleWindow::existing())
        p->close();
    if (auto* p = BrightContrastWindow::existing())
        p->close();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

// A drag of `slider` by hand over `steps` values, one every 35 ms (about 28 px a second).
inline void drag(QSlider* slider, int steps) {
    slider->setSliderDown(true);
    for (int i = 0; i < std::abs(steps); ++i) {
        slider->setValue(slider->value() + (steps > 0 ? 1 : -1));
        runFor(35);
    }
    slider->setSliderDown(false);
}

// The first child of that type; for a button, the one with that caption.
template <class T> T* child(QWidget* parent, const QString& text = {}) {
    for (T* c : parent->findChildren<T*>()) {
        if constexpr (std::is_same_v<T, QPushButton>) {
            if (c->text() == text)
                return c;
        } else {
            return c;
        }
    }
    return nullptr;
}

// A value typed into a panel's field, then its Set button.
inline void panelSet(QWidget* panel, const QString& value) {
    child<QLineEdit>(panel)->setText(value);
    child<QPushButton>(panel, QStringLiteral("Set"))->click();
}

// How long `start` and what it set going held the window's loop: from the command until its
// picture is in and no worker has run for 400 ms. GS_TRACE_GAPS=1 prints every hold over 40 ms.
struct Held {
    double longestMs;   // the longest the loop went without turning
    double pictureInMs; // from the last value given (a drag's release) until the picture is in
};
inline Held timedCommand(const char* name, const std::function<void()>& start) {
    QElapsedTimer since;
    since.start();
    LoopHold hold([&](qint64 gap) {
        if (qEnvironmentVariableIsSet("GS_TRACE_GAPS") && gap > 40000000)
            fprintf(stderr, "%s: gap %.0f ms ending at %lld ms\n", name, gap / 1e6, since.elapsed());
    });
    hold.start();
    start();
    hold.tick();
    QElapsedTimer sinceLast;
    sinceLast.start();
    runUntilPictureIn();
    const double pictureIn = sinceLast.nsecsElapsed() / 1e6;
    runUntilIdle(400);
    hold.stop();
    return {hold.longestMs(), pictureIn};
}

} // namespace bench
