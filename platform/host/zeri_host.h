// Zer-I, the platform layer that stands for the console's hardware, as the
// program starts and ends it: start-up and shutdown of every part (the log,
// the settings, the window, the tick thread, the renderer, the settings
// menu, the pads, the sound), the event pump, and the layer's own crash and
// quit-signal handlers. It sits over the layer's other parts and calls into
// them; none of them calls it back but through the pump's seam
// (ZerI_Sys_PumpEvents, platform/system/zeri_system.h).
#pragma once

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

// The event pump (set as ZerI_Sys_PumpEvents's at the start): drains the
// SDL event queue (quit, window close, resize, Right Alt + Return,
// controller hot-plug, the settings menu's key, chord and presses, the
// pads' presses). A SIGTERM or SIGINT taken while the layer runs is acted on
// here: the layer's shutdown, then the process ends by that signal (a
// second one before that ends it at once). Opens the settings menu, once
// asked for, after its events.
void ZerI_Host_PumpEvents();
// Ends the process: the layer's shutdown (sound device, GL, window, SDL,
// log), standard output flushed, then exit with the code (the window's close
// and a quit event end with 0).
[[noreturn]] void ZerI_Sys_Exit(int code = 0);
