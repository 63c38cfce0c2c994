// The platform layer's log: four levels, each message to the console (in the
// level's colour), to the debugger output and to the log file.
#pragma once
#include <cstdarg>

#include "core/core_log.h"  // DM_PRINTF_LIKE

// Formats into the shared line buffer (cut at 4095 characters) and writes it.
void ZerI_Log_Print(int level, const char* fmt, ...) DM_PRINTF_LIKE(2, 3);
void ZerI_Log_PrintV(int level, const char* fmt, va_list ap);
void ZerI_Log_Plain(const char* fmt, ...) DM_PRINTF_LIKE(1, 2);   // level 0, grey
void ZerI_Log_Notice(const char* fmt, ...) DM_PRINTF_LIKE(1, 2);  // level 1, light cyan
void ZerI_Log_Warn(const char* fmt, ...) DM_PRINTF_LIKE(1, 2);    // level 2, yellow
void ZerI_Log_Fail(const char* fmt, ...) DM_PRINTF_LIKE(1, 2);    // level 3, light red
void ZerI_Log_WriteConsole(int level, const char* text);
