#include "platform/system/zeri_log.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <mutex>
#include <unistd.h>

namespace {
// The one line buffer every message is formatted into.
char g_line[ZERI_LOG_LINE_SIZE];

// The file copy is kept in a buffer of our own and written with write(2):
// not flushed per message, and the crash handler can write the tail without
// stdio.
int g_logFd = -1;
constexpr size_t FILE_BUFFER_SIZE = 64 * 1024;
char g_fileBuffer[FILE_BUFFER_SIZE];
volatile size_t g_fileUsed = 0;

// Serialises console writes, the line buffer and the file buffer: both the
// main thread and the tick thread log.
std::recursive_mutex g_logMutex;

int g_colours = -1;  // -1: not decided yet

bool ColoursOn() {
    if (g_colours < 0) g_colours = isatty(STDOUT_FILENO) ? 1 : 0;
    return g_colours == 1;
}

void WriteAll(int fd, const char* p, size_t n) {
    while (n > 0) {
        ssize_t w = ::write(fd, p, n);
        if (w < 0 && errno == EINTR) continue;
        if (w <= 0) return;
        p += w;
        n -= size_t(w);
    }
}

void FileFlushLocked() {
    if (g_logFd >= 0 && g_fileUsed > 0) WriteAll(g_logFd, g_fileBuffer, g_fileUsed);
    g_fileUsed = 0;
}

void FileAppendLocked(const char* text, size_t n) {
    if (g_logFd < 0) return;
    if (g_fileUsed + n > FILE_BUFFER_SIZE) FileFlushLocked();
    if (n > FILE_BUFFER_SIZE) {
        WriteAll(g_logFd, text, n);
        return;
    }
    std::memcpy(g_fileBuffer + g_fileUsed, text, n);
    g_fileUsed = g_fileUsed + n;
}
}  // namespace

const char* ZerI_Log_LevelColour(int level) {
    switch (level) {
        case 0: return "\033[37m";  // grey
        case 1: return "\033[96m";  // light cyan
        case 2: return "\033[93m";  // yellow
        case 3: return "\033[91m";  // light red
        case 4: return "\033[92m";  // light green
        default: return "\033[97m"; // white
    }
}

void ZerI_Log_SetColours(bool on) {
    std::lock_guard<std::recursive_mutex> lock(g_logMutex);
    g_colours = on ? 1 : 0;
}

void ZerI_Log_WriteConsole(int level, const char* text) {
    std::lock_guard<std::recursive_mutex> lock(g_logMutex);
    // A terminal's background colour cannot be read back, so the console's
    // "same as background" fallback has nothing to compare against; the
    // reset after the text restores the terminal's own colours.
    if (ColoursOn()) {
        std::fputs(ZerI_Log_LevelColour(level), stdout);
        std::fputs(text, stdout);
        std::fputs("\033[0m", stdout);
    } else {
        std::fputs(text, stdout);
    }
    std::fflush(stdout);
}

void ZerI_Log_PrintV(int level, const char* fmt, va_list ap) {
    std::lock_guard<std::recursive_mutex> lock(g_logMutex);
    int n = std::vsnprintf(g_line, sizeof g_line, fmt, ap);
    if (n < 0) return;
    size_t len = std::strlen(g_line);
    ZerI_Log_WriteConsole(level, g_line);
    FileAppendLocked(g_line, len);
}

void ZerI_Log_Error(const char* where, const char* fmt, ...) {
    std::lock_guard<std::recursive_mutex> lock(g_logMutex);
    int prefix = std::snprintf(g_line, sizeof g_line, "[Zer-I] [%s] - ", where);
    if (prefix < 0) return;
    if (size_t(prefix) < sizeof g_line - 1) {
        va_list ap;
        va_start(ap, fmt);
        int n = std::vsnprintf(g_line + prefix, sizeof g_line - size_t(prefix), fmt, ap);
        va_end(ap);
        if (n < 0) return;
    }
    ZerI_Log_WriteConsole(3, g_line);
    FileAppendLocked(g_line, std::strlen(g_line));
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

bool ZerI_Log_Initialise(const char* name) {
    char path[512];
    std::snprintf(path, sizeof path, "%s.log", name);
    {
        std::lock_guard<std::recursive_mutex> lock(g_logMutex);
        if (g_logFd >= 0) {
            FileFlushLocked();
            ::close(g_logFd);
        }
        g_fileUsed = 0;
        g_logFd = ::open(path, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    }
    if (g_logFd < 0) {
        ZerI_Log_Error("ZerI_Log_Initialise", "Error - cannot create log file '%s'\n", path);
        return false;
    }
    return true;
}

void ZerI_Log_Close() {
    std::lock_guard<std::recursive_mutex> lock(g_logMutex);
    if (g_logFd < 0) return;
    ZerI_Log_Warn("---- LOG CLOSED ----\n");
    FileFlushLocked();
    ::close(g_logFd);
    g_logFd = -1;
}

bool ZerI_Log_IsOpen() { return g_logFd >= 0; }

void ZerI_Log_FlushForCrash() {
    // No lock: the crash may have struck while the lock was held.
    int fd = g_logFd;
    size_t used = g_fileUsed;
    if (fd < 0 || used == 0 || used > FILE_BUFFER_SIZE) return;
    WriteAll(fd, g_fileBuffer, used);
    g_fileUsed = 0;
}
