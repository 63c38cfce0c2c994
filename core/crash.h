// Crash reporting: the process's handler for fatal signals from the first
// step of main until the platform layer installs its own, and again after
// the platform layer's shutdown puts it back.
#pragma once
#include <csignal>

// The fatal signals both crash handlers catch.
constexpr int CRASH_SIGNALS[] = {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT};
constexpr int CRASH_SIGNAL_COUNT = int(sizeof(CRASH_SIGNALS) / sizeof(CRASH_SIGNALS[0]));

// Prepares everything the handler needs (alternate stack, time zone, the
// backtrace machinery, whether a display exists) and installs Crash_WriteDump
// for every fatal signal.
void Crash_Install();

// The window the crash message is also shown in when a display exists: the
// platform layer's message box, handed over by the program's entry (the core
// itself draws no windows). Null, the start value, shows none.
using CrashMessageBoxFn = void (*)(const char* title, const char* text);
void Crash_SetMessageBox(CrashMessageBoxFn show);

// The first handler: writes "crash_%04d%02d%02d_%02d%02d%02d.dmp", prints
// "\n=== CRASH ===\nDump saved: %s\n", shows the crash message and lets the
// signal end the process.
void Crash_WriteDump(int sig, siginfo_t* info, void* context);

// Async-signal-safe pieces both handlers share.
// Writes the dump (signal, fault address, host registers, backtrace, the
// console register file) to path; false when the file cannot be created.
bool Crash_WriteReport(const char* path, int sig, const siginfo_t* info, const void* context);
// Local time of now as the dump name's fields, without locale or allocation.
struct CrashTime {
    int year, month, day, hour, minute, second;
};
CrashTime Crash_LocalTime();
// Shows "The game has crashed!..." with the signal, address and dump name:
// on standard error always, and in the message box of Crash_SetMessageBox
// when a display exists.
void Crash_ShowMessage(int sig, const siginfo_t* info, const char* dumpName);
// Ends the process by the signal's default action (the console's handler
// ended the process after its message box).
[[noreturn]] void Crash_Terminate(int sig);
