// The sequencer tick: one step of every open score, the step rule that turns
// score time into ticks, the tick-mode set-up and the tick sources.
#pragma once
#include <cstdint>

#include "core/cpu_state.h"

// SeqTickControl words.
constexpr uint32_t SEQ_TICK_WORD_ADDR = 0x8007002C;      // s32
constexpr uint32_t SEQ_NO_INTR_ADDR = 0x80070030;        // s32
constexpr uint32_t SEQ_TICK_ROUTINE_ADDR = 0x80070034;   // u32 console address
constexpr uint32_t SEQ_SAVED_VSYNC_ADDR = 0x80070038;    // u32
constexpr uint32_t SEQ_HOOK_TICK_ADDR = 0x8007003C;      // u8
constexpr uint32_t SEQ_HALF_RATE_ADDR = 0x8007003D;      // u8
constexpr uint32_t SEQ_INTR_KIND_ADDR = 0x8007003E;      // u8
constexpr uint32_t SEQ_HALF_TOGGLE_ADDR = 0x80070040;    // s32

// Events one sep may run within one tick. A score that loops with no time
// passing (zero deltas, a loop body of zero length) would otherwise hold the
// main thread for ever; far more than any real score has due in 20 ms.
constexpr int SEQ_MAX_EVENTS_PER_TICK = 1024;

void Seq_Tick(uint8_t* ram, CpuState& cpu);
void Seq_TickSep(uint8_t* ram, CpuState& cpu);
void Seq_TickOneSep(uint8_t* ram, CpuState& cpu);
void Seq_ApplyPause(uint8_t* ram, CpuState& cpu);
void Seq_ApplyResume(uint8_t* ram, CpuState& cpu);
void DM_SsSetTickMode(uint8_t* ram, CpuState& cpu);
void Seq_StartTickTimer(uint8_t* ram, CpuState& cpu);
void DM_SsStart2(uint8_t* ram, CpuState& cpu);
void DM_SsEnd(uint8_t* ram, CpuState& cpu);
void _SsTrapIntrVSync(uint8_t* ram, CpuState& cpu);
void _SsSeqCalledTbyT_1per2(uint8_t* ram, CpuState& cpu);
void _SsSndTempo(uint8_t* ram, CpuState& cpu);
void Seq_StepVolumeChange(uint8_t* ram, CpuState& cpu);
void Seq_StepVolumeChangeOther(uint8_t* ram, CpuState& cpu);

// The step rule: sets +110 and +112 of the player at console address
// player from its resolution and tempo and the ticks per second. A zero
// divisor is reported with breakAddress, the console address of the caller
// whose copy of the rule divides.
void Seq_ApplyStepRule(uint8_t* ram, uint32_t player, uint32_t breakAddress);

// The hook tick: the console ran the tick routine from the vertical-blank
// interrupt. Here the tick thread's hook only counts the tick (as for the
// game's own vertical-blank callback) and WaitVBlank runs the routine on the
// main thread, so it never runs on the register file at the same time as
// the game.
