// The platform layer's log: four levels, each message to standard output (in
// the level's colour when it is a terminal) and to the log file.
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
// The layer's error line, at level 3: "[Zer-I] [<where>] - " and the
// message, where naming the routine that failed.
void ZerI_Log_Error(const char* where, const char* fmt, ...) DM_PRINTF_LIKE(2, 3);

// The line buffer's size; a longer message is cut to one less.
constexpr int ZERI_LOG_LINE_SIZE = 4096;

// Creates "<name>.log" anew; on failure logs the error and goes on without a
// file. Returns true when the file is open.
bool ZerI_Log_Initialise(const char* name);
// Writes "---- LOG CLOSED ----" and closes the file. Nothing when none is open.
void ZerI_Log_Close();
bool ZerI_Log_IsOpen();
// Writes what the file copy holds back so far. Safe inside a signal handler
// (write(2) only, no lock), so a crash does not lose the log's tail.
void ZerI_Log_FlushForCrash();

// The ANSI colour sequence of a level (grey, light cyan, yellow, light red,
// light green, white for any other).
const char* ZerI_Log_LevelColour(int level);
// Colours on standard output: on by default when it is a terminal. Tests
// switch them on to see the sequences.
void ZerI_Log_SetColours(bool on);
