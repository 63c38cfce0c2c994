#include "platform/system/zeri_system.h"

#include <SDL.h>
#include <chrono>
#include <condition_variable>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <mutex>
#include <sys/prctl.h>
#include <ucontext.h>
#include <unistd.h>

#include "core/crash.h"
#include "platform/input/pad.h"
#include "platform/render/render_context.h"
#include "platform/render/renderer.h"
#include "platform/render/smooth_motion.h"
#include "platform/sound/spu_platform.h"
#include "platform/system/settings.h"
#include "platform/system/zeri_log.h"
#include "platform/ui/menu.h"

std::atomic<ZerI_HookFn> VSyncHook{nullptr};
SDL_mutex* IntrMutex = nullptr;
std::atomic<uint32_t> VSyncCounter{0};
// The console library starts with no mode chosen (all bits set): the tick
// runs at the 50 Hz rate until the game selects its mode.
std::atomic<uint32_t> VideoMode{0xFFFFFFFFu};
uint8_t* g_ZerI_Memory = nullptr;
bool RightAltHeld = false;

namespace {
constexpr int ZERI_VERSION_MAJOR = 2;
constexpr int ZERI_VERSION_MINOR = 8;

char g_appName[64] = "Duskmoor";
char g_dumpName[80] = "Duskmoor.dmp";
char g_windowTitle[64] = "Duskmoor";
// What the last failed start-up stopped at and why ("" after a good one).
char g_failure[256] = "";

// Set from the first step of start-up until the shutdown: the shutdown then
// also runs after a start-up that failed half way, so the handlers and the
// log are always put back and closed.
bool g_started = false;
bool g_atexitRegistered = false;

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

// The handlers in place before start-up, put back by the shutdown.
struct sigaction g_previousActions[CRASH_SIGNAL_COUNT];
bool g_handlersReplaced = false;

// The signals that ask the program to end: taken by a handler that only
// notes them, acted on by the event pump on the main thread (the shutdown
// closes the sound device and GL, which a signal handler cannot).
constexpr int QUIT_SIGNALS[] = {SIGTERM, SIGINT};
constexpr int QUIT_SIGNAL_COUNT = int(sizeof(QUIT_SIGNALS) / sizeof(QUIT_SIGNALS[0]));
struct sigaction g_previousQuitActions[QUIT_SIGNAL_COUNT];
bool g_quitHandlersReplaced = false;
volatile sig_atomic_t g_quitSignal = 0;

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

// --- Crash handling ---------------------------------------------------------

struct Text {
    char buf[512];
    size_t len = 0;
    void Add(const char* s) {
        while (*s && len + 1 < sizeof buf) buf[len++] = *s++;
        buf[len] = 0;
    }
    void Hex(unsigned long long v) {
        char tmp[17];
        int n = 0;
        do {
            tmp[n++] = "0123456789abcdef"[v & 15];
            v >>= 4;
        } while (v && n < 16);
        Add("0x");
        char out[17];
        for (int i = 0; i < n; ++i) out[i] = tmp[n - 1 - i];
        out[n] = 0;
        Add(out);
    }
};

const char* CrashName(int sig) {
    switch (sig) {
        case SIGSEGV: return "ACCESS VIOLATION";
        case SIGBUS: return "DATATYPE MISALIGNMENT";
        case SIGFPE: return "INT DIVIDE BY ZERO";
        case SIGILL: return "ILLEGAL INSTRUCTION";
        case SIGABRT: return "ABORT";
        default: return "Unknown exception";
    }
}

void ZerI_CrashHandler(int sig, siginfo_t* info, void* context) {
    // The log's tail first: it is what tells what the game was doing.
    ZerI_Log_FlushForCrash();
    Text t;
    t.Add(CrashName(sig));
    t.Add(" (");
    t.Hex(unsigned(sig));
    t.Add(")\nAddress: ");
    void* pc = nullptr;
#if defined(__x86_64__)
    if (context) pc = reinterpret_cast<void*>(static_cast<ucontext_t*>(context)->uc_mcontext.gregs[REG_RIP]);
#endif
    t.Hex((unsigned long long)(uintptr_t)pc);
    t.Add("\n\n\n");
    if (sig == SIGSEGV && info) {
        bool write = false;
#if defined(__x86_64__)
        // Bit 1 of the page-fault error code: the access was a write.
        if (context) write = (static_cast<ucontext_t*>(context)->uc_mcontext.gregs[REG_ERR] & 2) != 0;
#endif
        t.Add(write ? "The thread attempted to write to an inaccessible address "
                    : "The thread attempted to read the inaccessible data at ");
        t.Hex((unsigned long long)(uintptr_t)info->si_addr);
        t.Add("\n");
    }
    t.Add("Minidump '");
    t.Add(g_appName);
    t.Add(".dmp' will be saved.\n");
    ssize_t ignored = ::write(STDERR_FILENO, t.buf, t.len);
    (void)ignored;
    Crash_WriteReport(g_dumpName, sig, info, context);
    Crash_ShowMessage(sig, info, g_dumpName);
    Crash_Terminate(sig);
}

void InstallCrashHandler() {
    struct sigaction sa {};
    sa.sa_sigaction = ZerI_CrashHandler;
    sa.sa_flags = SA_SIGINFO | SA_ONSTACK;
    sigemptyset(&sa.sa_mask);
    for (int i = 0; i < CRASH_SIGNAL_COUNT; ++i) sigaction(CRASH_SIGNALS[i], &sa, &g_previousActions[i]);
    g_handlersReplaced = true;
}

void RestoreCrashHandler() {
    if (!g_handlersReplaced) return;
    for (int i = 0; i < CRASH_SIGNAL_COUNT; ++i) sigaction(CRASH_SIGNALS[i], &g_previousActions[i], nullptr);
    g_handlersReplaced = false;
}

void OnQuitSignal(int sig) {
    // A second request while the first waits (the main thread is stuck, or
    // inside a message box) ends the process at once.
    if (g_quitSignal != 0) {
        signal(sig, SIG_DFL);
        raise(sig);
        return;
    }
    g_quitSignal = sig;
}

void InstallQuitHandlers() {
    g_quitSignal = 0;
    struct sigaction sa {};
    sa.sa_handler = OnQuitSignal;
    sa.sa_flags = SA_RESTART;
    sigemptyset(&sa.sa_mask);
    for (int i = 0; i < QUIT_SIGNAL_COUNT; ++i) {
        sigaction(QUIT_SIGNALS[i], &sa, &g_previousQuitActions[i]);
        // A signal the program was started ignoring (a job in the
        // background of a shell, nohup) stays ignored.
        if (g_previousQuitActions[i].sa_handler == SIG_IGN)
            sigaction(QUIT_SIGNALS[i], &g_previousQuitActions[i], nullptr);
    }
    g_quitHandlersReplaced = true;
}

void RestoreQuitHandlers() {
    if (!g_quitHandlersReplaced) return;
    for (int i = 0; i < QUIT_SIGNAL_COUNT; ++i) sigaction(QUIT_SIGNALS[i], &g_previousQuitActions[i], nullptr);
    g_quitHandlersReplaced = false;
}

// A quit signal taken: the shutdown, then the end the signal asked for, so
// that whoever sent it sees the process ended by it.
[[noreturn]] void EndBySignal(int sig) {
    ZerI_Finalise();
    std::fflush(nullptr);
    signal(sig, SIG_DFL);
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, sig);
    sigprocmask(SIG_UNBLOCK, &set, nullptr);
    raise(sig);
    _exit(128 + sig);
}

bool StartTickThread() {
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

void StopTickThread() {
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

// The step that failed, with SDL's own reason when it gave one; then the
// shutdown, so that a later start begins from nothing.
void Fail(const char* what) {
    const char* why = SDL_GetError();
    if (why && *why) std::snprintf(g_failure, sizeof g_failure, "%s (%s)", what, why);
    else std::snprintf(g_failure, sizeof g_failure, "%s", what);
    ZerI_Finalise();
}

// A setting changed in play, put in force where the record alone does not
// do it (the pads read their bindings and the mouse's speed from it at
// every update).
void ApplySetting(std::string_view name) {
    const ZerI_SettingsRecord& s = ZerI_Settings;
    if (name == "window.fullscreen") {
        GR_SetFullscreen(s.fullscreen);
        SDL_GL_SetSwapInterval(0);
    } else if (name == "window.widescreen") {
        ZerI_Pad_SetWidescreen(s.widescreen, false);
    } else if (name == "window.smooth_motion") {
        ZerI_Smooth_SetEnabled(s.smoothMotion);
    } else if (name == "window.width" || name == "window.height") {
        GR_SetWindowSize(s.windowWidth, s.windowHeight);
    } else if (name.substr(0, 6) == "sound.") {
        ZerI_SPUAL_ApplyVolumes();
    } else if (name == "controller.player_one") {
        ZerI_Pad_ChoosePortOne();
    }
}

}  // namespace

double ZerI_Sys_TickPeriod(uint32_t videoMode) { return videoMode ? 0.02 : 1.0 / 60.0; }

ZerI_TickTimes ZerI_Sys_CurrentTick() { return g_tickTimes; }

bool ZerI_Initialise(const char* name) {
    if (g_started) return true;
    g_failure[0] = 0;
    SDL_ClearError();
    if (!name) name = "Duskmoor";
    std::snprintf(g_appName, sizeof g_appName, "%s", name);
    std::snprintf(g_dumpName, sizeof g_dumpName, "%s.dmp", g_appName);
    g_started = true;

    // 1. Our crash handler, keeping the one in place; and the handlers of the
    // signals that ask the program to end (SDL's own are not wanted: they
    // would turn them into a quit event that ends the process by exit).
    InstallCrashHandler();
    InstallQuitHandlers();
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");

    // 2. The log file.
    ZerI_Log_Initialise(g_appName);

    // 3. The window title.
    std::snprintf(g_windowTitle, sizeof g_windowTitle, "%s", g_appName);

    // 4. Banner.
    ZerI_Log_Notice("[Zer-I] Initialising Zer-I %d.%d\n", ZERI_VERSION_MAJOR, ZERI_VERSION_MINOR);
    ZerI_Log_Notice("[Zer-I] Build date: %s:%s\n", __DATE__, __TIME__);

    // The player's settings, when the program chose a file: read before the
    // window is made, their complaints in the log after the banner.
    ZerI_Settings_LoadChosen();

    // 5. SDL.
    if (SDL_Init(SDL_INIT_VIDEO) != 0) {
        ZerI_Log_Error("ZerI_Initialise", "Failed to initialise SDL\n");
        Fail("SDL video");
        return false;
    }

    // 6. Window and OpenGL context.
    SDL_ClearError();  // a failure's reason is this step's own
    if (!GR_InitialiseRender(g_windowTitle)) {
        ZerI_Log_Error("ZerI_Initialise", "Failed to Intialise Window\n");
        Fail("window or OpenGL context");
        return false;
    }

    // 7, 8. The tick thread and its mutex.
    SDL_ClearError();
    if (!StartTickThread()) {
        ZerI_Log_Error("ZerI_Initialise", "Failed to Intialise Zer-I Core.\n");
        Fail("tick thread");
        return false;
    }

    // 9. Renderer resources.
    SDL_ClearError();
    if (!GR_InitialiseResources()) {
        ZerI_Log_Error("ZerI_Initialise", "Failed to Intialise PSX.\n");
        Fail("renderer resources");
        return false;
    }

    // The settings menu over the renderer; without it the game still runs.
    ZerI_Menu_Initialise();

    // 10. Pads, and the presentation the player's settings start with; a
    // setting changed in play is put in force by ApplySetting.
    ZerI_Pad_InitSystem();
    ZerI_Settings_SetApplier(ApplySetting);
    if (ZerI_Settings.widescreen) ZerI_Pad_SetWidescreen(true, false);
    ZerI_Smooth_SetEnabled(ZerI_Settings.smoothMotion);
    if (ZerI_Settings.mouseCaptureAtStart) ZerI_Pad_SetMouseCapture(true);

    // 11. Shutdown at exit too: the layer's own ways out shut down first,
    // but the game's BIOS exit call ends the process through exit.
    if (!g_atexitRegistered) {
        std::atexit(ZerI_Finalise);
        g_atexitRegistered = true;
    }
    return true;
}

const char* ZerI_StartupFailure() { return g_failure[0] ? g_failure : nullptr; }

bool ZerI_IsRunning() { return g_started && GR_Window != nullptr; }

void ZerI_Finalise() {
    if (!g_started) return;
    g_started = false;
    // The window's size as the player left it, for the next start.
    ZerI_Settings_Flush();
    ZerI_Settings_SetApplier(nullptr);
    ZerI_Settings_Forget();
    StopTickThread();
    // The sound device is closed here too, not left to the process's end:
    // a device still open at exit is never finished (OpenAL Soft's wave
    // writer completes its file at the close).
    ZerI_SPUAL_Finalise();
    ZerI_Menu_Finalise();
    GR_FinaliseResources();
    GR_FinaliseRender();
    ZerI_Pad_CloseAll();
    PadKeyboardState = nullptr;
    if (SDL_WasInit(0)) {
        SDL_QuitSubSystem(SDL_INIT_GAMECONTROLLER);
        SDL_Quit();
    }
    RightAltHeld = false;
    RestoreCrashHandler();
    RestoreQuitHandlers();
    ZerI_Log_Close();
    // The core's and the game's lines go to standard output: out before the
    // process ends, whichever way it ends.
    std::fflush(stdout);
}

void ZerI_Sys_WaitForTick() {
    std::unique_lock<std::mutex> lock(g_tickWaitMutex);
    // Without a running tick thread no tick will come: return rather than
    // hang.
    while (VSyncCounter.load() - LastTickSeen.load() < 1 && g_intrRunning.load()) {
        g_tickWait.wait_for(lock, std::chrono::milliseconds(100));
    }
    LastTickSeen.store(VSyncCounter.load());
}

void ZerI_Sys_Exit(int code) {
    ZerI_Finalise();
    std::exit(code);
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
            o.Put("\n", "\n" + 1);
        }
        if (!eol) break;
        o.Put("\n", "\n" + 1);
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

void ZerI_Sys_PumpEvents() {
    if (g_quitSignal != 0 && g_started) EndBySignal(int(g_quitSignal));
    if (!SDL_WasInit(SDL_INIT_EVENTS)) return;
    SDL_Event e;
    while (SDL_PollEvent(&e)) {
        // Right Alt's state first: the menu takes keys too.
        if ((e.type == SDL_KEYDOWN || e.type == SDL_KEYUP) && e.key.keysym.scancode == SDL_SCANCODE_RALT)
            RightAltHeld = (e.type == SDL_KEYDOWN);
        // The settings menu's key and chord, and while it is open every
        // press: none of them reaches the pads.
        if (ZerI_Menu_TakeEvent(e)) continue;
        switch (e.type) {
            case SDL_QUIT:
                ZerI_Sys_Exit();
            case SDL_WINDOWEVENT:
                if (e.window.event == SDL_WINDOWEVENT_RESIZED || e.window.event == SDL_WINDOWEVENT_SIZE_CHANGED) {
                    RenderWidth = e.window.data1;
                    RenderHeight = e.window.data2;
                    // The event may tell the size asked for before the
                    // window has it: the next frame takes the drawable's.
                    GR_NoteWindowSizeChange();
                    SDL_GL_SetSwapInterval(0);
                    if (GR_Window && !GR_IsFullscreen())
                        ZerI_Settings_NoteWindowSize(e.window.data1, e.window.data2);
                } else if (e.window.event == SDL_WINDOWEVENT_CLOSE) {
                    ZerI_Sys_Exit();
                }
                break;
            case SDL_KEYDOWN:
            case SDL_KEYUP:
                // After Right Alt's own state: a key pressed while it is
                // held is no press for the pads.
                ZerI_Pad_NoteEvent(e);
                // A held Return repeats; only the press toggles.
                if (e.type == SDL_KEYDOWN && !e.key.repeat && RightAltHeld &&
                    e.key.keysym.scancode == SDL_SCANCODE_RETURN && GR_Window) {
                    const bool full = GR_IsFullscreen();
                    GR_SetFullscreen(!full);
                    SDL_GL_SetSwapInterval(0);
                    // Kept for the next start.
                    ZerI_Settings_Change("window.fullscreen", !full ? "true" : "false");
                }
                break;
            case SDL_MOUSEMOTION:
            case SDL_MOUSEBUTTONDOWN:
            case SDL_CONTROLLERBUTTONDOWN:
            case SDL_CONTROLLERAXISMOTION:
                ZerI_Pad_NoteEvent(e);
                break;
            case SDL_CONTROLLERDEVICEADDED:
                ZerI_Pad_ControllerAdded(e.cdevice.which);
                break;
            case SDL_CONTROLLERDEVICEREMOVED:
                ZerI_Pad_ControllerRemoved(e.cdevice.which);
                break;
            default:
                break;
        }
    }
    // Between two frames, once the picture it goes over is up.
    ZerI_Menu_RunIfAsked();
}
