#include "platform/OpenMPThreads.h"

#include <cstdlib>
#include <unistd.h>

namespace platform {

void startWithOneOpenMPThread(char** argv) {
    // Set: either the user's own choice, or this process is the new start.
    if (std::getenv("OMP_THREAD_LIMIT"))
        return;
    ::setenv("OMP_THREAD_LIMIT", "1", 1);
    ::setenv("OMP_WAIT_POLICY", "PASSIVE", 0);
    // The running executable itself, wherever it was started from or however it was named.
    ::execv("/proc/self/exe", argv);
}

} // namespace platform
