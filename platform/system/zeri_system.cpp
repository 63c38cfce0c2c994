#include "platform/system/zeri_system.h"

#include <SDL.h>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <ctime>
#include <mutex>
#include <sys/prctl.h>

#include "platform/system/zeri_log.h"

std::atomic<ZerI_HookFn> VSyncHook{nullptr};
SDL_mutex* IntrMutex = nullptr;
std::atomic<uint32_t> VSyncCounter{0};
// The console library starts with no mode chosen (all bits set): the tick
// runs at the 50 Hz rate until the game selects its mode.
std::atomic<uint32_t> VideoMode{0xFFFFFFFFu};
uint8_t* g_ZerI_Memory = nullptr;
bool RightAltHeld = false;

namespace {
SDL_Thread* g_intrThread = nullptr;
std::atomic<bool> g_intrQuit{false};
std::atomic<bool> g_intrRunning{false};
std::atomic<uint32_t> LastTickSeen{0};

// The settings menu's pause: read by the tick thread.
std::atomic<bool> g_paused{false};
// The game's clock's lag behind the host's: every pause's length so far,
// and when the pause under way began (main thread).
uint64_t g_pausedTotalNs = 0;
uint64_t g_pausedSinceNs = 0;

// The tick thread wakes waiters through this instead of their spinning.
std::mutex g_tickWaitMutex;
std::condition_variable g_tickWait;

ZerI_ErrorBoxFn g_errorBox = nullptr;

uint64_t NowNs() {
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return uint64_t(ts.tv_sec) * 1000000000ull + uint64_t(ts.tv_nsec);
}

void SleepUntilNs(uint64_t deadline) {
    timespec ts{};
    ts.tv_sec = time_t(deadline / 1000000000ull);
    ts.tv_nsec = long(deadline % 1000000000ull);
    while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &ts, nullptr) == EINTR) {
    }
}

// The console's vertical blank: the hook under IntrMutex, then the count. The
// period runs from the end of the hook, as on the console library's timer.
// The thread sleeps until shortly before each tick and polls only the last
// stretch, so it does not burn a core. How late the host woke it (not the
// hook's time) is taken off the next period, up to a bound, so wake-up
// latency does not add up into a slow clock; a longer stall is not caught
// up, the missed ticks are dropped.
constexpr uint64_t SPIN_MARGIN_NS = 300000;    // the part of a period spent polling
constexpr uint64_t MAX_LATE_CREDIT_NS = 4000000;

// The tick being served, for its hook (written and read on the tick
// thread).
ZerI_TickTimes g_tickTimes{};

int ZerI_Sys_IntrThread(void*) {
    // Wake-ups as close to the asked time as the kernel allows.
    prctl(PR_SET_TIMERSLACK, 1UL, 0, 0, 0);
    // Ahead of the game's own threads when the machine is busy, where the
    // system allows it.
    SDL_SetThreadPriority(SDL_THREAD_PRIORITY_HIGH);
    uint64_t lastTick = NowNs();
    uint64_t lastEnd = lastTick, credit = 0;
    while (!g_intrQuit.load(std::memory_order_acquire)) {
        uint64_t period = uint64_t(ZerI_Sys_TickPeriod(VideoMode.load()) * 1e9);
        uint64_t now = NowNs();
        if (now - lastTick >= period) {
            g_tickTimes = ZerI_TickTimes{lastEnd, credit, lastTick + period, now};
            uint64_t late = now - lastTick - period;
            if (late > MAX_LATE_CREDIT_NS) late = 0;
            if (IntrMutex) SDL_LockMutex(IntrMutex);
            ZerI_HookFn hook = VSyncHook.load();
            if (hook && !g_paused.load(std::memory_order_acquire)) hook();
            if (IntrMutex) SDL_UnlockMutex(IntrMutex);
            {
                std::lock_guard<std::mutex> lock(g_tickWaitMutex);
                VSyncCounter.fetch_add(1);
            }
            g_tickWait.notify_all();
            lastEnd = NowNs();
            credit = late;
            lastTick = lastEnd - late;
            continue;
        }
        uint64_t deadline = lastTick + period;
        if (deadline - now > SPIN_MARGIN_NS) {
            // Short sleeps, so a shutdown or a change of video mode is seen
            // within a few milliseconds.
            uint64_t wake = deadline - SPIN_MARGIN_NS;
            if (wake - now > 5000000) wake = now + 5000000;
            SleepUntilNs(wake);
        } else {
            sched_yield();
        }
    }
    return 0;
}

ZerI_PumpFn g_pump = nullptr;

}  // namespace

bool ZerI_Sys_StartTicks() {
    // The mutex exists before the thread runs, so the first tick already
    // holds it around the hook.
    IntrMutex = SDL_CreateMutex();
    if (!IntrMutex) {
        ZerI_Log_Error("ZerI_Sys_InitialiseCore", "SDL_CreateMutex failed: %s\n", SDL_GetError());
        return false;
    }
    g_intrQuit.store(false);
    g_intrThread = SDL_CreateThread(ZerI_Sys_IntrThread, "zerI_intr", nullptr);
    if (!g_intrThread) {
        ZerI_Log_Error("ZerI_Sys_InitialiseCore", "SDL_CreateThread failed: %s\n", SDL_GetError());
        return false;
    }
    g_intrRunning.store(true);
    return true;
}

void ZerI_Sys_StopTicks() {
    if (g_intrThread) {
        g_intrQuit.store(true, std::memory_order_release);
        SDL_WaitThread(g_intrThread, nullptr);
        g_intrThread = nullptr;
    }
    g_intrRunning.store(false);
    {
        std::lock_guard<std::mutex> lock(g_tickWaitMutex);
    }
    g_tickWait.notify_all();
    if (IntrMutex) {
        SDL_DestroyMutex(IntrMutex);
        IntrMutex = nullptr;
    }
}

double ZerI_Sys_TickPeriod(uint32_t videoMode) { return videoMode ? 0.02 : 1.0 / 60.0; }

ZerI_TickTimes ZerI_Sys_CurrentTick() { return g_tickTimes; }

void ZerI_Sys_WaitForTick() {
    std::unique_lock<std::mutex> lock(g_tickWaitMutex);
    // Without a running tick thread no tick will come: return rather than
    // hang.
    while (VSyncCounter.load() - LastTickSeen.load() < 1 && g_intrRunning.load()) {
        g_tickWait.wait_for(lock, std::chrono::milliseconds(100));
    }
    LastTickSeen.store(VSyncCounter.load());
}

void ZerI_Sys_Delay(uint32_t ms) { SDL_Delay(ms); }

uint64_t ZerI_Sys_GameClockNs() {
    const uint64_t now = g_paused.load() ? g_pausedSinceNs : NowNs();
    return now - g_pausedTotalNs;
}

void ZerI_Sys_SetPaused(bool paused) {
    if (paused == g_paused.load()) return;
    if (paused) {
        g_pausedSinceNs = NowNs();
        g_paused.store(true, std::memory_order_release);
        return;
    }
    g_pausedTotalNs += NowNs() - g_pausedSinceNs;
    g_paused.store(false, std::memory_order_release);
    // The ticks counted meanwhile are passed over: the next wait waits for
    // a tick of its own.
    LastTickSeen.store(VSyncCounter.load());
}

bool ZerI_Sys_Paused() { return g_paused.load(); }

void ZerI_Sys_LockIntr() {
    if (IntrMutex) SDL_LockMutex(IntrMutex);
}

void ZerI_Sys_UnlockIntr() {
    if (IntrMutex) SDL_UnlockMutex(IntrMutex);
}

namespace {
bool Continuation(char c) { return (static_cast<unsigned char>(c) & 0xC0) == 0x80; }

// The byte after n characters from p, or end.
const char* Advance(const char* p, const char* end, int n) {
    while (p < end && n > 0) {
        ++p;
        while (p < end && Continuation(*p)) ++p;
        --n;
    }
    return p;
}

struct BoxOut {
    char* buf;
    size_t size;
    size_t len = 0;
    void Put(const char* from, const char* to) {
        while (from < to && len + 1 < size) buf[len++] = *from++;
        buf[len] = 0;
    }
};
}  // namespace

size_t ZerI_Sys_WrapBoxText(const char* text, char* out, size_t size) {
    if (!out || size == 0) return 0;
    BoxOut o{out, size};
    o.Put(nullptr, nullptr);
    const char* p = text ? text : "";
    for (;;) {
        const char* eol = std::strchr(p, '\n');
        const char* end = eol ? eol : p + std::strlen(p);
        const char* s = p;
        for (;;) {
            const char* limit = Advance(s, end, ZERI_ERROR_BOX_COLUMNS);
            if (limit == end) {
                o.Put(s, end);
                break;
            }
            // A blank right after the width's last character ends a full
            // line too.
            const char* cut = nullptr;
            for (const char* q = limit; q > s && !cut; --q)
                if (*q == ' ') cut = q;
            const char* next = cut;
            if (!cut)
                for (const char* q = limit - 1; q > s && !cut; --q)
                    if (*q == '/') cut = next = q + 1;
            if (!cut) cut = next = limit;
            while (cut > s && cut[-1] == ' ') --cut;
            o.Put(s, cut);
            s = next;
            while (s < end && *s == ' ') ++s;
            if (s == end) break;
            o.Put(&"\n"[0], &"\n"[1]);
        }
        if (!eol) break;
        o.Put(&"\n"[0], &"\n"[1]);
        p = eol + 1;
    }
    return o.len;
}

void ZerI_Sys_ShowErrorBox(const char* title, const char* text) {
    // Static, not on the stack: the crash box runs on the signal stack.
    static char boxText[8192];
    ZerI_Sys_WrapBoxText(text, boxText, sizeof boxText);
    if (g_errorBox) {
        g_errorBox(title, boxText);
        return;
    }
    SDL_ShowSimpleMessageBox(SDL_MESSAGEBOX_ERROR, title, boxText, nullptr);
}

void ZerI_Sys_SetErrorBox(ZerI_ErrorBoxFn show) { g_errorBox = show; }


void ZerI_Sys_SetEventPump(ZerI_PumpFn pump) { g_pump = pump; }

void ZerI_Sys_PumpEvents() {
    if (g_pump) g_pump();
}
