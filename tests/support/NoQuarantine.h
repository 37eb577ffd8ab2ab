#pragma once

// For suites that weigh the program's memory: the sanitizer's quarantine keeps freed memory
// resident where the program gives it back. Included by one file of a suite only.
#if defined(__SANITIZE_ADDRESS__)
extern "C" const char* __asan_default_options() {
    return "quarantine_size_mb=0";
}
#endif
