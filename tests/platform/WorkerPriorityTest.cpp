#include "pixels/WorkerPriority.h"
#include "pixels/RowBands.h"
#include "platform/WorkerWait.h"

#include <QImage>
#include <atomic>
#include <gtest/gtest.h>
#include <mutex>
#include <qcoro/qcorotask.h>
#include <sched.h>
#include <set>
#include <thread>

namespace {

// The scheduling policies of the threads that ran the bands.
std::set<int> bandPolicies() {
    std::mutex lock;
    std::set<int> seen;
    platform::forRowBands(4000, qint64(4000) * 4000, [&](int, int) {
        const std::lock_guard hold(lock);
        seen.insert(sched_getscheduler(0));
    });
    return seen;
}

} // namespace

// Work the user waits for runs as batch work, which the kernel puts behind the window's thread
// where both wake; the window's thread, and the bands it starts for its own painting, stay as
// they were.
TEST(WorkerPriority, WorkersGiveWayToTheWindowAndTheWindowKeepsItsPlace) {
    auto task = platform::runOnWorker<std::set<int>>(nullptr, QStringLiteral("Working..."), [] {
        std::set<int> seen = bandPolicies();
        seen.insert(sched_getscheduler(0));
        return seen;
    });
    const std::optional<std::set<int>> onWorker = QCoro::waitFor(task);
    ASSERT_TRUE(onWorker.has_value());
    EXPECT_EQ(*onWorker, std::set<int>{SCHED_BATCH}) << "the job and every band it started";

    EXPECT_EQ(sched_getscheduler(0), SCHED_OTHER);
    EXPECT_EQ(bandPolicies(), std::set<int>{SCHED_OTHER});
}
