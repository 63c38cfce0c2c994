// Interim: console output only; the log file and colours are being written.
#include "platform/system/zeri_log.h"

#include <cstdio>

namespace {
char g_line[4096];
}

void ZerI_Log_WriteConsole(int, const char* text) {
    std::fputs(text, stdout);
    std::fflush(stdout);
}

void ZerI_Log_PrintV(int level, const char* fmt, va_list ap) {
    std::vsnprintf(g_line, sizeof g_line, fmt, ap);
    ZerI_Log_WriteConsole(level, g_line);
}

void ZerI_Log_Print(int level, const char* fmt, ...) {
    va_list ap;
    va_start(ap, fmt);
    ZerI_Log_PrintV(level, fmt, ap);
    va_end(ap);
}

#define DM_LOG_LEVEL_FN(name, level)     \
    void name(const char* fmt, ...) {    \
        va_list ap;                      \
        va_start(ap, fmt);               \
        ZerI_Log_PrintV(level, fmt, ap); \
        va_end(ap);                      \
    }
DM_LOG_LEVEL_FN(ZerI_Log_Plain, 0)
DM_LOG_LEVEL_FN(ZerI_Log_Notice, 1)
DM_LOG_LEVEL_FN(ZerI_Log_Warn, 2)
DM_LOG_LEVEL_FN(ZerI_Log_Fail, 3)
