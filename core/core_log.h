// The execution core's log path: tagged printf-style lines on standard
// output ("[CORE] ...", "[CD] ...", the replacement routines' traces).
#pragma once

#if defined(__GNUC__)
#define DM_PRINTF_LIKE(f, a) __attribute__((format(printf, f, a)))
#else
#define DM_PRINTF_LIKE(f, a)
#endif

// Formats one line onto standard output and flushes it, so a crash or a
// test's capture never loses the tail.
void Core_Log(const char* fmt, ...) DM_PRINTF_LIKE(1, 2);
