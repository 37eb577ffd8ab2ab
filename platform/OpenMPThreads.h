#pragma once

namespace platform {

// The OCR engine and ImageMagick split their work into OpenMP teams. On a busy machine a team's
// idle threads spin on every core and cost a hundred times the CPU of one thread, while one
// short word or one picture gains nothing from them. Makes every parallel region the calling
// thread starts from now on run with a team of one, whatever the user's OpenMP variables say
// (`num_threads` clauses included). The runtime keeps this per thread: call it on the thread
// that calls the library. Cheap to call again; the environment is left as the user gave it.
void oneOpenMPTeamOnThisThread();

} // namespace platform
