// The vertical-blank wait that paces the game, the guest vertical-blank
// callback setters and the video-mode switch.
#pragma once
#include <cstdint>

#include "core/cpu_state.h"

// a0 >= 0 waits for the next tick, a0 < 0 does not; v0 := the
// tick count. Paces to at most one frame per 50 ms, runs the sound ticks once
// per whole 20 ms, then runs the guest vertical-blank callback once for each
// tick that passed, on this (the main) thread.
void WaitVBlank(uint8_t* ram, CpuState& cpu);
// a0 = console address of the callback (0 removes it); v0 := 0.
void SetVSyncCallback(uint8_t* ram, CpuState& cpu);
// v0 := 1 when a hook was installed, else 0; removes it.
void TakeVSyncCallback(uint8_t* ram, CpuState& cpu);
// VideoMode := a0; v0 := the previous mode.
void SwapVideoMode(uint8_t* ram, CpuState& cpu);

// The pacing's clock and sleep, and the wait for the tick thread. Tests put
// their own in; VSync_UseHostTiming puts the steady clock and the platform's
// sleep and tick wait back.
struct VSyncTiming {
    uint64_t (*nowNs)();         // steady clock, nanoseconds
    void (*delayMs)(uint32_t);   // sleep
    void (*waitForTick)();       // wait for the next tick of the tick thread
};
void VSync_SetTiming(const VSyncTiming& timing);
void VSync_UseHostTiming();
// A short sleep through the pacing's own sleep, for the game's wait loops
// that poll the pads without drawing a frame: a poll a millisecond instead
// of a busy loop on one core (a test's timing sleeps as it paces).
void VSync_Sleep(uint32_t ms);
// Sound ticks run since the start (for tests and the frame statistics).
uint64_t VSync_SoundTickCount();

// FrameClock and TickClock := now, TickAccumulator := 0, no pending ticks.
void VSync_ResetClocks();

// Most sound ticks one WaitVBlank works off after a stall: 8 ticks are
// 160 ms, so a slow frame (the game's frames take 50 ms, a hitch 100 ms)
// still gets its music in full, while a long stall (a map load, a dragged
// window) does not fire seconds of queued notes in one burst; the whole
// ticks past the bound are dropped and the part of a tick kept.
constexpr int VSYNC_MAX_CATCHUP_TICKS = 8;
// Most guest callback runs one WaitVBlank makes for ticks that passed
// (bounded as the sound ticks are, for the same reason).
constexpr uint32_t VSYNC_MAX_CALLBACK_RUNS = 8;

// The tick thread's hook while a guest callback is installed: it only counts
// the tick; WaitVBlank runs the guest routine on the main thread.
void VSync_CountGuestTick();
// Ticks counted for the guest callback and not yet run.
uint32_t VSync_PendingGuestTicks();
// Runs the guest callback for the counted ticks (at most
// VSYNC_MAX_CALLBACK_RUNS; the rest are dropped). Main thread only.
void VSync_RunPendingGuestCallbacks(uint8_t* ram, CpuState& cpu);
