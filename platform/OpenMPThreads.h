#pragma once

#include <string>

namespace platform {

// The OCR engine's OpenMP runtime reads its thread limit and wait policy once, when it is
// loaded, before main: no call made later bounds the teams the engine asks for by number, and
// on a busy machine their spinning threads cost a hundred times the CPU of one. Call first
// thing in main: unless the limit is already set (by the user, or by this very call), sets one
// thread that sleeps when idle and starts the program again in place with the same arguments.
// Returns only when no new start was needed or it failed (then the run goes on as it is).
void startWithOneOpenMPThread(char** argv);
// The limit the runtime read at this start ("" when none was set).
std::string openMPThreadLimitAtStart();

} // namespace platform
