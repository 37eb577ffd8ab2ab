#include "platform/OpenMPThreads.h"

#ifdef GS_HAVE_OPENMP
#include <omp.h>
#endif

namespace platform {

void oneOpenMPTeamOnThisThread() {
#ifdef GS_HAVE_OPENMP
    // No active level at all: a region this thread starts is inactive, its team this thread
    // alone. omp_set_num_threads would not do, since the libraries name their own counts.
    thread_local const bool bounded = [] {
        omp_set_max_active_levels(0);
        return true;
    }();
    (void)bounded;
#endif
}

} // namespace platform
