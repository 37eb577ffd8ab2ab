#include "platform/OpenMPThreads.h"

#include <climits>
#include <cstdlib>
#include <string>
#include <unistd.h>

namespace platform {

namespace {
// Marks the new start, whose runtime has now read the settings: they are taken away again so
// that programs started from here (a browser, a viewer) get the user's own.
constexpr const char* kRestarted = "GLYPHSCOUT_OMP_RESTARTED";
std::string g_limitAtStart;
} // namespace

std::string openMPThreadLimitAtStart() {
    return g_limitAtStart;
}

void startWithOneOpenMPThread(char** argv) {
    if (const char* limit = std::getenv("OMP_THREAD_LIMIT"))
        g_limitAtStart = limit;
    if (const char* restarted = std::getenv(kRestarted)) {
        if (*restarted == '1')
            ::unsetenv("OMP_THREAD_LIMIT");
        if (restarted[0] && restarted[1] == '1')
            ::unsetenv("OMP_WAIT_POLICY");
        ::unsetenv(kRestarted);
        return;
    }
    // The user's own choice stands.
    if (std::getenv("OMP_THREAD_LIMIT"))
        return;
    const bool ownPolicy = std::getenv("OMP_WAIT_POLICY") != nullptr;
    ::setenv("OMP_THREAD_LIMIT", "1", 1);
    if (!ownPolicy)
        ::setenv("OMP_WAIT_POLICY", "PASSIVE", 1);
    ::setenv(kRestarted, ownPolicy ? "10" : "11", 1);
    // The running executable itself, wherever it was started from or however it was named;
    // by its real path, so that the process keeps its own name (ps, killall, task managers).
    char self[PATH_MAX];
    const ssize_t length = ::readlink("/proc/self/exe", self, sizeof self - 1);
    if (length <= 0)
        return;
    self[length] = '\0';
    ::execv(self, argv);
}

} // namespace platform
