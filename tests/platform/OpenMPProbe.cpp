// Starts as the program does and prints the thread limit its OpenMP runtime read, the
// variable as programs started from it would see it, and the limit recorded at start.
#include "platform/OpenMPThreads.h"

#include <cstdio>
#include <cstdlib>
#include <omp.h>

int main(int, char** argv) {
    platform::startWithOneOpenMPThread(argv);
    const char* inherited = std::getenv("OMP_THREAD_LIMIT");
    const char* policy = std::getenv("OMP_WAIT_POLICY");
    std::printf("%d %s %s %s\n", omp_get_thread_limit(), inherited ? inherited : "-", policy ? policy : "-",
                platform::openMPThreadLimitAtStart().c_str());
    return 0;
}
