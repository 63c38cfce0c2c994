/*
 * Hands its variadic arguments to vfprintf, then flushes standard output.
 */
#include "core/core_log.h"

#include <cstdarg>
#include <cstdio>

void Core_Log(const char* fmt, ...) {
    va_list ap;
    va_start(ap, fmt);
    std::vfprintf(stdout, fmt, ap);
    va_end(ap);
    std::fflush(stdout);
}
