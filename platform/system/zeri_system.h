// Zer-I, the platform layer that stands for the console's hardware: start-up
// and shutdown, the tick thread that stands for the vertical-blank
// interrupt, the event pump, and the layer's own crash handler.
#pragma once
#include <atomic>
#include <cstdint>

struct SDL_mutex;

// Starts the layer: log file "<name>.log", SDL, the window and GL context,
// the tick thread, the renderer's resources, the pads. Returns true when
// everything came up; on a failure it has logged the step, shut itself down
// and returns false (the window is then null).
bool ZerI_Initialise(const char* name);
// After a failed ZerI_Initialise: the step that failed and SDL's reason
// ("SDL video (No available video device)", "window or OpenGL context
// (...)"); null after a successful start. A failed start has shut the layer
// down, so ZerI_Initialise can be tried again.
const char* ZerI_StartupFailure();
// Shutdown. Safe to call twice: the second call finds no window and returns.
void ZerI_Finalise();
// True between a successful ZerI_Initialise and ZerI_Finalise.
bool ZerI_IsRunning();

// Drains the SDL event queue (quit, window close, resize, Right Alt + Return,
// controller hot-plug). A SIGTERM or SIGINT taken while the layer runs is
// acted on here: the layer's shutdown, then the process ends by that signal
// (a second one before that ends it at once).
void ZerI_Sys_PumpEvents();
// Blocks until the tick thread has ticked since the last call; a caller that
// comes back after several ticks returns at once and skips the missed ones.
void ZerI_Sys_WaitForTick();
// The game's clock, in nanoseconds (monotonic): the host's, standing still
// while the layer is paused, so the time spent in the settings menu is no
// time of the game's (its frame pacing and music do not run it off in a
// burst afterwards).
uint64_t ZerI_Sys_GameClockNs();
// Paused or running on (the settings menu): the game's clock stops, and the
// tick thread counts its ticks without calling VSyncHook, so no guest
// callbacks pile up meanwhile.
void ZerI_Sys_SetPaused(bool paused);
bool ZerI_Sys_Paused();
// Sleeps ms milliseconds.
void ZerI_Sys_Delay(uint32_t ms);
// Takes and gives back IntrMutex (nothing while the layer has none), so that
// a hook changes only between two ticks of the tick thread.
void ZerI_Sys_LockIntr();
void ZerI_Sys_UnlockIntr();
// An error message box over the window (or alone); returns once it is
// closed. Without a display it shows nothing and returns at once. Used for
// the crash message (where it is the one unsafe step and runs last) and for
// the program's failure reports.
// The text is wrapped to the box's width (ZerI_Sys_WrapBoxText).
void ZerI_Sys_ShowErrorBox(const char* title, const char* text);
// The error box's width in characters. SDL's box on X11 draws its text in a
// proportional 12-point font and never wraps it: a line of 159 characters
// made a box 1317 px wide, wider than a 1280 px screen (8.3 px a character,
// the margins included). 100 characters give a box of about 830 px, inside
// a 1024 px screen with room for a wider font.
constexpr int ZERI_ERROR_BOX_COLUMNS = 100;
// The text as the box shows it: every line longer than the box's width
// broken at the last blank within it; a word longer than a line (a folder's
// path) after its last '/' within it, else at the width. Widths count
// characters (UTF-8), not bytes. Written into `out`, cut to fit and always
// ended; returns its length. Needs no heap (the crash box uses it).
size_t ZerI_Sys_WrapBoxText(const char* text, char* out, size_t size);
// What ZerI_Sys_ShowErrorBox shows the box with: a test puts a recorder in
// here, so that a box asked for is seen and none waits for a click; null
// puts SDL's box back.
using ZerI_ErrorBoxFn = void (*)(const char* title, const char* text);
void ZerI_Sys_SetErrorBox(ZerI_ErrorBoxFn show);
// Ends the process: the layer's shutdown (sound device, GL, window, SDL,
// log), standard output flushed, then exit with the code (the window's close
// and a quit event end with 0).
[[noreturn]] void ZerI_Sys_Exit(int code = 0);

// The host routine the tick thread calls on every tick (under IntrMutex),
// null for none.
using ZerI_HookFn = void (*)();
extern std::atomic<ZerI_HookFn> VSyncHook;
// Held by the tick thread around the hook call.
extern SDL_mutex* IntrMutex;
// Ticks so far; written by the tick thread only.
extern std::atomic<uint32_t> VSyncCounter;
// The video standard: non-zero = 50 Hz (0.02 s tick), 0 = 60 Hz. The game
// selects 1.
extern std::atomic<uint32_t> VideoMode;
// Host base of the console RAM, handed over by main.
extern uint8_t* g_ZerI_Memory;
// Right Alt is down: the pads keep their last values meanwhile.
extern bool RightAltHeld;

// The tick period for a video mode, in seconds.
double ZerI_Sys_TickPeriod(uint32_t videoMode);

// The schedule of the tick being served, by the tick thread's own clock
// (CLOCK_MONOTONIC, ns): the previous tick's end (after its hook and its
// count), the lateness taken off this period for it (the previous tick came
// that much after its due time; at most a few ms, else none), the time this
// tick was due (previous end - credit + the period of the video mode) and
// the time the thread saw it due. Valid inside VSyncHook, which the tick
// thread calls; for measurements of the schedule that the machine's load
// cannot change.
struct ZerI_TickTimes {
    uint64_t previousEnd, credit, due, seen;
};
ZerI_TickTimes ZerI_Sys_CurrentTick();
