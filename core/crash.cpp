/*
 * Turns a fatal signal into a dump file and a message, then lets the signal end the process.
 * Crash_Install runs in normal context and prepares what the handler later relies on: the UTC
 * offset, the display flag, the alternate stack and a loaded unwinder. On a signal,
 * Crash_WriteDump builds the file name from Crash_LocalTime, has Crash_WriteReport fill the file,
 * then calls Crash_ShowMessage and finally Crash_Terminate, which does not return. Text and
 * numbers go through Out, which formats in stack buffers and writes straight to a descriptor.
 */
#include "core/crash.h"

#include <cstdlib>
#include <cstring>
#include <ctime>
#include <execinfo.h>
#include <fcntl.h>
#include <ucontext.h>
#include <unistd.h>

#include "core/cpu_state.h"

// Everything here that runs inside the handler uses only write(2), open(2),
// clock_gettime and plain arithmetic: no stdio, no allocation, no locale.
namespace {
// Taken once at install, so the handler needs no time zone lookup; a later offset change is not
// picked up.
long g_utcOffsetSeconds = 0;
bool g_haveDisplay = false;
CrashMessageBoxFn g_messageBox = nullptr;
// After a stack overflow the normal stack has no room left for a handler, so it runs on this one.
alignas(16) char g_altStack[64 * 1024];

struct Out {
    int fd;
    void Str(const char* s) {
        size_t n = std::strlen(s);
        // write may take only part of the text, so the rest is retried; an error ends the loop
        // instead of spinning on it.
        while (n > 0) {
            ssize_t w = ::write(fd, s, n);
            if (w <= 0) return;
            s += w;
            n -= size_t(w);
        }
    }
    // Prints the lowest digits of v, zero-padded, and drops higher ones: v = 0x1AB with 2 digits
    // gives "AB".
    void Hex(unsigned long long v, int digits) {
        char buf[17];
        if (digits > 16) digits = 16;
        for (int i = digits - 1; i >= 0; --i) {
            buf[i] = "0123456789ABCDEF"[v & 15];
            v >>= 4;
        }
        buf[digits] = 0;
        Str(buf);
    }
    void Dec(long long v) {
        char buf[24];
        int i = 23;
        buf[i] = 0;
        bool neg = v < 0;
        // Negating as unsigned keeps the most negative value from overflowing.
        unsigned long long u = neg ? 0ull - (unsigned long long)v : (unsigned long long)v;
        do {
            buf[--i] = char('0' + u % 10);
            u /= 10;
        } while (u);
        if (neg) buf[--i] = '-';
        Str(buf + i);
    }
};

const char* SignalName(int sig) {
    switch (sig) {
        case SIGSEGV: return "SIGSEGV (segmentation fault)";
        case SIGBUS: return "SIGBUS (bus error)";
        case SIGFPE: return "SIGFPE (floating-point trap)";
        case SIGILL: return "SIGILL (illegal instruction)";
        case SIGABRT: return "SIGABRT (abort)";
        default: return "signal";
    }
}

// Days from the civil date algorithm, inverted (proleptic Gregorian).
void CivilFromDays(long long z, int& y, int& m, int& d) {
    // Counts from 1 March of year 0, so a leap day falls at the end of its year. Day 0 becomes
    // 719468: era 4, doe 135080, yoe 369, doy 306, mp 10, which gives 1 January, and the month
    // test lifts 1969 to 1970.
    z += 719468;
    long long era = (z >= 0 ? z : z - 146096) / 146097;
    long long doe = z - era * 146097;
    long long yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    long long yy = yoe + era * 400;
    long long doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    long long mp = (5 * doy + 2) / 153;
    d = int(doy - (153 * mp + 2) / 5 + 1);
    m = int(mp < 10 ? mp + 3 : mp - 9);
    y = int(yy + (m <= 2 ? 1 : 0));
}

// Writes exactly two digits and no terminator, so it can fill a field inside a longer string.
void Put2(char* p, int v) {
    p[0] = char('0' + (v / 10) % 10);
    p[1] = char('0' + v % 10);
}
}  // namespace

CrashTime Crash_LocalTime() {
    timespec ts{};
    clock_gettime(CLOCK_REALTIME, &ts);
    long long t = (long long)ts.tv_sec + g_utcOffsetSeconds;
    // Rounds down for times before 1970 too, keeping secs in 0..86399: t = -1 gives day -1 and
    // second 86399.
    long long days = t >= 0 ? t / 86400 : (t - 86399) / 86400;
    long long secs = t - days * 86400;
    CrashTime ct{};
    CivilFromDays(days, ct.year, ct.month, ct.day);
    ct.hour = int(secs / 3600);
    ct.minute = int(secs / 60 % 60);
    ct.second = int(secs % 60);
    return ct;
}

bool Crash_WriteReport(const char* path, int sig, const siginfo_t* info, const void* context) {
    int fd = ::open(path, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) return false;
    Out o{fd};
    o.Str("Duskmoor crash report\n");
    o.Str("Signal: ");
    o.Dec(sig);
    o.Str(" ");
    o.Str(SignalName(sig));
    o.Str("\nCode: ");
    o.Dec(info ? info->si_code : 0);
    o.Str("\nFault address: 0x");
    o.Hex(info ? (unsigned long long)(uintptr_t)info->si_addr : 0, 16);
    o.Str("\nProcess: ");
    o.Dec((long long)getpid());
    o.Str("\n");
#if defined(__x86_64__)
    if (context) {
        const ucontext_t* uc = static_cast<const ucontext_t*>(context);
        // The order must match the gregs indices of the x86-64 ucontext, since the loop uses one
        // index for both.
        static const char* const names[] = {"R8", "R9", "R10", "R11", "R12", "R13", "R14", "R15", "RDI",
                                            "RSI", "RBP", "RBX", "RDX", "RAX", "RCX", "RSP", "RIP"};
        o.Str("\nHost registers:\n");
        for (int i = 0; i < 17; ++i) {
            o.Str(names[i]);
            o.Str("=0x");
            o.Hex((unsigned long long)uc->uc_mcontext.gregs[i], 16);
            o.Str((i % 4 == 3) ? "\n" : "  ");
        }
        o.Str("\n");
    }
#endif
    o.Str("\nBacktrace:\n");
    void* frames[64];
    int n = backtrace(frames, 64);
    // Writes straight to the descriptor, whereas backtrace_symbols would allocate its result.
    backtrace_symbols_fd(frames, n, fd);

    o.Str("\nConsole registers:\n");
    if (g_CpuState) {
        for (int i = 0; i < int(CPU_STATE_WORDS); ++i) {
            o.Str("[");
            o.Dec(i);
            o.Str("]=");
            o.Hex(g_CpuState->r[i], 8);
            o.Str((i % 8 == 7) ? "\n" : " ");
        }
        o.Str("\n");
    } else {
        o.Str("(none)\n");
    }
    ::close(fd);
    return true;
}

void Crash_ShowMessage(int sig, const siginfo_t* info, const char* dumpName) {
    // The console's message text, with the signal in place of the exception
    // code.
    char text[512];
    size_t len = 0;
    // Cuts the text at 511 characters, so the terminator always fits.
    auto add = [&](const char* s) {
        while (*s && len + 1 < sizeof(text)) text[len++] = *s++;
        text[len] = 0;
    };
    auto addHex = [&](unsigned long long v, int digits) {
        char buf[17];
        for (int i = digits - 1; i >= 0; --i) {
            buf[i] = "0123456789ABCDEF"[v & 15];
            v >>= 4;
        }
        buf[digits] = 0;
        add(buf);
    };
    add("The game has crashed!\n\nException: 0x");
    addHex((unsigned)sig, 8);
    add("\nAddress: 0x");
    addHex(info ? (unsigned long long)(uintptr_t)info->si_addr : 0, 16);
    add("\n\nCrash dump saved to:\n");
    add(dumpName);
    add("\n\nPlease send this file to the developer.\n");
    Out err{STDERR_FILENO};
    err.Str(text);
    // Last, because it is the one step that is not safe in a handler: the
    // dump and the lines above are already out if it fails.
    if (g_haveDisplay && g_messageBox) g_messageBox("Duskmoor - Crash", text);
}

void Crash_Terminate(int sig) {
    // The signal is normally blocked while its handler runs, so a raise alone would stay pending.
    // Restoring the default action and then unblocking lets it end the process; _exit is the
    // fallback.
    signal(sig, SIG_DFL);
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, sig);
    sigprocmask(SIG_UNBLOCK, &set, nullptr);
    raise(sig);
    _exit(128 + sig);
}

void Crash_WriteDump(int sig, siginfo_t* info, void* context) {
    CrashTime t = Crash_LocalTime();
    char name[] = "crash_00000000_000000.dmp";
    // Overwrites the zeros in place: the date starts at offset 6, the time at 15, after the
    // underscore. Year 2024 is written as 20 and 24.
    Put2(name + 6, t.year / 100);
    Put2(name + 8, t.year % 100);
    Put2(name + 10, t.month);
    Put2(name + 12, t.day);
    Put2(name + 15, t.hour);
    Put2(name + 17, t.minute);
    Put2(name + 19, t.second);
    if (Crash_WriteReport(name, sig, info, context)) {
        Out o{STDOUT_FILENO};
        o.Str("\n=== CRASH ===\nDump saved: ");
        o.Str(name);
        o.Str("\n");
    }
    Crash_ShowMessage(sig, info, name);
    Crash_Terminate(sig);
}

void Crash_SetMessageBox(CrashMessageBoxFn show) { g_messageBox = show; }

void Crash_Install() {
    time_t now = time(nullptr);
    tm local{};
    localtime_r(&now, &local);
    g_utcOffsetSeconds = local.tm_gmtoff;
    const char* display = std::getenv("DISPLAY");
    const char* wayland = std::getenv("WAYLAND_DISPLAY");
    g_haveDisplay = (display && *display) || (wayland && *wayland);
    // backtrace() loads its unwinder on first use; do that now, not in the
    // handler.
    void* frames[4];
    backtrace(frames, 4);

    stack_t ss{};
    ss.ss_sp = g_altStack;
    ss.ss_size = sizeof(g_altStack);
    sigaltstack(&ss, nullptr);

    struct sigaction sa {};
    sa.sa_sigaction = Crash_WriteDump;
    // SA_SIGINFO selects the three-argument handler; without SA_ONSTACK the alternate stack would
    // not be used.
    sa.sa_flags = SA_SIGINFO | SA_ONSTACK;
    sigemptyset(&sa.sa_mask);
    for (int sig : CRASH_SIGNALS) sigaction(sig, &sa, nullptr);
}
