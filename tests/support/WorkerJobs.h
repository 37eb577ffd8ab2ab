#pragma once

#include "platform/WorkerWait.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QThreadPool>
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

// Runs the event loop until `done` holds or 20 s have passed; whether it holds.
inline bool settleUntil(const std::function<bool()>& done) {
    QDeadlineTimer deadline(20000);
    while (!done() && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    return done();
}

} // namespace testsupport
