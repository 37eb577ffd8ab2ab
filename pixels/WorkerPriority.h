#pragma once

namespace platform {

// Makes the calling thread a worker that gives way to the window's thread: on a busy machine
// the work then waits, not the window. Linux keeps the nice value per thread, and threads a
// worker starts (row bands) take it on. Cheap to call again.
void workerPriorityOnThisThread();

} // namespace platform
