#pragma once

#include "image/ImageFilter.h"
#include "platform/WorkerWait.h"
#include "tests/support/Patience.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QSemaphore>
#include <QThreadPool>
#include <atomic>
#include <functional>

namespace testsupport {

// Lets the program's worker jobs end and the code that awaits them go on, as the event loop
// would between two user actions.
// A job whose result starts another (a newer turn that was waiting) is let end too.
inline void finishWorkerJobs() {
    for (int round = 0; round < 20; ++round) {
        platform::workerPool()->waitForDone();
        QThreadPool::globalInstance()->waitForDone();
        for (int i = 0; i < 3; ++i)
            QCoreApplication::processEvents();
        if (!platform::workerJobsRunning())
            break;
    }
}

// Runs the event loop until `done` holds, or until it is given up for lost; whether it holds.
inline bool settleUntil(const std::function<bool()>& done) {
    QDeadlineTimer deadline(kEventBoundMs);
    while (!done() && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    return done();
}

// Counts the bands of rows that turns draw and holds the first one until released, so that a
// test can act while a turn is under way. Turns draw `rows` rows a band meanwhile.
class TurnBandGate {
  public:
    explicit TurnBandGate(int rows) {
        platform::setTurnBandsForTesting(
            [this] {
                if (m_bands.fetch_add(1) == 0) {
                    m_held = true;
                    m_release.acquire();
                }
            },
            rows);
    }
    ~TurnBandGate() {
        release();
        platform::workerPool()->waitForDone();
        platform::setTurnBandsForTesting({});
    }
    TurnBandGate(const TurnBandGate&) = delete;
    TurnBandGate& operator=(const TurnBandGate&) = delete;

    // A turn waits at its first band.
    bool held() const { return m_held; }
    void release() { m_release.release(1000); }
    int bands() const { return m_bands; }

  private:
    std::atomic<int> m_bands{0};
    std::atomic<bool> m_held{false};
    QSemaphore m_release;
};

} // namespace testsupport
