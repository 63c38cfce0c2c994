#include "platform/host/zeri_host.h"

#include <SDL.h>
#include <csignal>
#include <cstdio>
#include <cstdlib>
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
#include "platform/system/zeri_system.h"
#include "platform/ui/menu.h"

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
    Crash_Terminate(sig);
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

bool ZerI_Initialise(const char* name) {
    if (g_started) return true;
    g_failure[0] = 0;
    SDL_ClearError();
    if (!name) name = "Duskmoor";
    std::snprintf(g_appName, sizeof g_appName, "%s", name);
    std::snprintf(g_dumpName, sizeof g_dumpName, "%s.dmp", g_appName);
    g_started = true;
    // The layer's parts drain the events through this pump from now on.
    ZerI_Sys_SetEventPump(ZerI_Host_PumpEvents);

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
    if (!ZerI_Sys_StartTicks()) {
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
    if (ZerI_Settings.widescreen) ZerI_Settings_SetWidescreen(true);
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
    ZerI_Sys_StopTicks();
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

void ZerI_Sys_Exit(int code) {
    ZerI_Finalise();
    std::exit(code);
}

void ZerI_Host_PumpEvents() {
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
