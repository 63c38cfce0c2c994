#include "console/system/vsync.h"

#include <atomic>
#include <chrono>
#include <cstring>

#include "console/sound/seq_tick.h"
#include "core/call.h"
#include "core/console_ram.h"
#include "core/function_map.h"
#include "core/interpreter.h"
#include "core/routine_list.h"
#include "platform/render/smooth_motion.h"
#include "platform/sound/envelope.h"
#include "platform/system/zeri_system.h"

namespace {

constexpr uint64_t FRAME_NS = 50'000'000;  // at most one game frame per 50 ms
constexpr uint64_t SOUND_TICK_NS = 20'000'000;  // the music and envelopes run at 50 steps a second
constexpr uint32_t GPU_READY = 0x1C000000;

// The game's clock: it stands still while the settings menu is open.
uint64_t HostNowNs() { return ZerI_Sys_GameClockNs(); }
void HostDelayMs(uint32_t ms) { ZerI_Sys_Delay(ms); }
void HostWaitForTick() { ZerI_Sys_WaitForTick(); }

VSyncTiming g_timing = {HostNowNs, HostDelayMs, HostWaitForTick};

// Both clocks start at the process start.
uint64_t FrameClock = HostNowNs();
uint64_t TickClock = FrameClock;
// Elapsed time not yet worked off in sound ticks. Whole nanoseconds, so a
// frame of exactly 0.1 s gives exactly five ticks.
uint64_t TickAccumulator = 0;

uint64_t g_soundTicks = 0;

// Ticks the tick thread has counted for the guest callback.
std::atomic<uint32_t> g_pendingGuestTicks{0};

// The hook changes under IntrMutex, so the tick thread never runs a hook
// that is being removed.
void SetHook(ZerI_HookFn hook) {
    ZerI_Sys_LockIntr();
    VSyncHook.store(hook);
    g_pendingGuestTicks.store(0);
    ZerI_Sys_UnlockIntr();
}

// One 20 ms sound tick: the sequencer, then the voices' envelopes.
void SoundTick(uint8_t* ram, CpuState& cpu) {
    ++g_soundTicks;
    Seq_Tick(ram, cpu);

    ZerI_SPUAL_StepEnvelopes(float(SOUND_TICK_NS) / 1e9f);
}

}  // namespace

void VSync_SetTiming(const VSyncTiming& timing) { g_timing = timing; }
void VSync_UseHostTiming() { g_timing = {HostNowNs, HostDelayMs, HostWaitForTick}; }

void VSync_ResetClocks() {
    FrameClock = g_timing.nowNs();
    TickClock = FrameClock;
    TickAccumulator = 0;
    g_pendingGuestTicks.store(0);
}

void VSync_Sleep(uint32_t ms) { g_timing.delayMs(ms); }

uint64_t VSync_SoundTickCount() { return g_soundTicks; }

void VSync_CountGuestTick() { g_pendingGuestTicks.fetch_add(1); }

uint32_t VSync_PendingGuestTicks() { return g_pendingGuestTicks.load(); }

void VSync_RunPendingGuestCallbacks(uint8_t* ram, CpuState& cpu) {
    uint32_t ticks = g_pendingGuestTicks.exchange(0);
    if (ticks > VSYNC_MAX_CALLBACK_RUNS) ticks = VSYNC_MAX_CALLBACK_RUNS;
    for (uint32_t i = 0; i < ticks; ++i) {
        uint32_t target = GuestVSyncCallback;
        if (target == 0 || VSyncHook.load() != VSync_CountGuestTick) return;
        // On the console the callback ran from the interrupt, which kept
        // every register of the interrupted code; so does this call.
        CpuState saved = cpu;
        Core_CallAddress(ram, cpu, target);
        cpu = saved;
    }
}

void WaitVBlank(uint8_t* ram, CpuState& cpu) {
    // 1-2. Pacing: at least 50 ms from the end of the last pacing sleep; a
    // rest of 1 ms or less is not slept.
    // The sleep is the presentation's: with smooth motion it draws the
    // pictures between game frames inside it, sleeping the same time.
    uint64_t now = g_timing.nowNs();
    uint64_t elapsed = now > FrameClock ? now - FrameClock : 0;
    if (elapsed < FRAME_NS) {
        uint32_t ms = uint32_t((FRAME_NS - elapsed) / 1'000'000);
        if (ms > 1) ZerI_Smooth_Sleep(FrameClock, ms, g_timing.nowNs, g_timing.delayMs);
    }
    FrameClock = g_timing.nowNs();

    // 3-5. Sound ticks, once per whole 20 ms, with a0 and ra kept.
    uint32_t savedA0 = cpu[A0];
    uint32_t savedRa = cpu[RA];
    if (FrameClock > TickClock) TickAccumulator += FrameClock - TickClock;
    TickClock = FrameClock;
    int ticks = 0;
    while (TickAccumulator >= SOUND_TICK_NS) {
        TickAccumulator -= SOUND_TICK_NS;
        if (ticks < VSYNC_MAX_CATCHUP_TICKS) {
            SoundTick(ram, cpu);
            ++ticks;
        }
    }
    cpu[A0] = savedA0;
    cpu[RA] = savedRa;

    // 6. The tick wait, then the guest callback for the ticks that passed,
    // here on the main thread between two pieces of translated code.
    if (int32_t(cpu[A0]) >= 0) g_timing.waitForTick();
    // Every frame, the game loop's and those of the screens that map code
    // opens, passes here: the interpreter's runs have made progress.
    Interp_FramePresented();
    VSync_RunPendingGuestCallbacks(ram, cpu);

    // 7.
    cpu[V0] = VSyncCounter.load();
    Ram_Write32(ram, GPU_STATUS_WORD_OFFSET, GPU_READY);
}

void SetVSyncCallback(uint8_t*, CpuState& cpu) {
    GuestVSyncCallback = cpu[A0];
    SetHook(cpu[A0] != 0 ? VSync_CountGuestTick : nullptr);
    cpu[V0] = 0;
}

void TakeVSyncCallback(uint8_t*, CpuState& cpu) {
    // Only whether a hook was set: a host pointer means nothing to the game.
    cpu[V0] = VSyncHook.load() != nullptr ? 1 : 0;
    SetHook(nullptr);
}

void SwapVideoMode(uint8_t*, CpuState& cpu) { cpu[V0] = VideoMode.exchange(cpu[A0]); }

DM_ROUTINES(
    DM_ROUTINE(0x80061B2C, SwapVideoMode),
    DM_ROUTINE(0x80061B54, TakeVSyncCallback),
    DM_ROUTINE(0x80061BE4, SetVSyncCallback),
    DM_ROUTINE(0x8006263C, WaitVBlank));
