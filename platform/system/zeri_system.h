// Zer-I's system services, under every other part of the layer: the tick
// thread that stands for the vertical-blank interrupt, the game's clock and
// its pause, the error box, and the seam through which the layer's parts
// drain the window's events (the event pump itself is the start's,
// platform/host/zeri_host.h, which sits over them all).
#pragma once
#include <atomic>
#include <cstdint>

struct SDL_mutex;

// Drains the window's events through the event pump the platform's start
// set (ZerI_Host_PumpEvents: quit, window, hot-plug, the settings menu, the
// pads); nothing before one is set.
void ZerI_Sys_PumpEvents();
using ZerI_PumpFn = void (*)();
void ZerI_Sys_SetEventPump(ZerI_PumpFn pump);
// The tick thread and IntrMutex, started and stopped by the platform's
// start and shutdown. Start logs its failure and returns false.
bool ZerI_Sys_StartTicks();
void ZerI_Sys_StopTicks();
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
