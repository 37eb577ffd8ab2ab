#include "pixels/WorkerPriority.h"

#include <sched.h>

namespace platform {

// SCHED_BATCH: the kernel takes the thread for one that wants the processor for long and
// disfavours it a little where threads wake, so the window's thread, waking for an event,
// goes first. Its share of the processor stays whole: a nice value would also make the work
// itself, which the user waits for, several times slower on a busy machine. (The window stays
// on time without one since no worker holds the map lock for long.)
void workerPriorityOnThisThread() {
    thread_local bool lowered = false;
    if (lowered)
        return;
    lowered = true;
    sched_param none{};
    sched_setscheduler(0, SCHED_BATCH, &none);
}

} // namespace platform
