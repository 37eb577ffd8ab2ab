#pragma once

#include <QDeadlineTimer>
#include <QThread>
#include <functional>

namespace testsupport {

// How long a test waits for an event before it calls it lost. The wait ends as soon as the
// event comes; the bound only turns a hang into a failure, so it lies far beyond any need: a
// slow or loaded machine (2 cores, or 3 busy loops per core) makes the wait longer, never a
// failure. The suite's own limit bounds the whole.
constexpr int kEventBoundMs = 120'000;

// Sleeps until `done` holds, on a thread with no events of its own to handle (a worker held at
// its gate, a test watching another thread); false when the bound passed first.
inline bool sleepUntil(const std::function<bool()>& done, int pollMs = 1) {
    const QDeadlineTimer deadline(kEventBoundMs);
    while (!done()) {
        if (deadline.hasExpired())
            return false;
        QThread::msleep(pollMs);
    }
    return true;
}

} // namespace testsupport
