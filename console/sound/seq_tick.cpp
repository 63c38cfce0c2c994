/*
 * Moves every open score on by one tick and sets up the source of those ticks. Seq_Tick walks the
 * open seqs and their seps, lets TickSep run the events that are due, then acts on flag bits that
 * ask for a fade, tempo change, pause, resume or stop. Code such as sequencer.cpp sets those bits,
 * and the tick clears them when the work is done. DM_SsSetTickMode stores the tick word that
 * Seq_StartTickTimer turns into a tick source, so it has to run first; DM_SsEnd removes the
 * source.
 */
#include "console/sound/seq_tick.h"

#include <initializer_list>

#include "console/sound/seq_score.h"
#include "console/sound/sequencer.h"
#include "console/sound/voice_flush.h"
#include "console/sound/voice_manager.h"
#include "console/system/c_library.h"
#include "console/system/interrupts.h"
#include "console/system/vsync.h"
#include "core/arith.h"
#include "core/call.h"
#include "core/console_ram.h"
#include "core/core_log.h"
#include "core/function_map.h"
#include "core/routine_list.h"
#include "platform/system/zeri_system.h"

namespace {

// The console addresses of the two interrupt traps, as the tick set-up
// hands them to the interrupt library.
constexpr uint32_t VSYNC_TRAP = 0x80053EC0;
constexpr uint32_t HALF_RATE_TRAP = 0x80053F00;

// Packs seq into the low byte and sep into the next one: seq 3 with sep 2 gives 0x0203.
inline uint32_t Id(int seq, int sep) { return (uint32_t(seq) & 0xFF) | ((uint32_t(sep) & 0xFF) << 8); }
inline int16_t RS16(const uint8_t* ram, uint32_t a) { return int16_t(Ram_Read16(ram, a)); }
inline uint32_t Flags(const uint8_t* ram, uint32_t p) { return Ram_Read32(ram, p + SP_FLAGS); }
inline void ClearFlags(uint8_t* ram, uint32_t p, uint32_t f) { Ram_Write32(ram, p + SP_FLAGS, Flags(ram, p) & ~f); }

void TickSep(uint8_t* ram, CpuState& cpu, int seq, int sep) {
    uint32_t p = Seq_PlayerAddr(ram, seq, sep);
    int32_t c = S32(Ram_Read32(ram, p + SP_NEXT_TIME));
    int32_t step = RS16(ram, p + SP_STEP);
    if (c > step) {
        // The sign of SP_SLOW_COUNT tells which rule Seq_ApplyStepRule chose. A negative count
        // takes a whole step off the wait on each tick. Otherwise the count runs down to 0, and
        // only then does one unit come off and the count reload from the step.
        int16_t w = RS16(ram, p + SP_SLOW_COUNT);
        if (w > 0) {
            Ram_Write16(ram, p + SP_SLOW_COUNT, uint16_t(w - 1));
        } else if (w < 0) {
            Ram_Write32(ram, p + SP_NEXT_TIME, uint32_t(SubWrap(c, step)));
        } else {
            Ram_Write16(ram, p + SP_SLOW_COUNT, uint16_t(step));
            Ram_Write32(ram, p + SP_NEXT_TIME, uint32_t(SubWrap(c, 1)));
        }
        return;
    }
    // Events due in this tick. The count is bounded: a score that loops
    // without time passing would otherwise never let the tick end. What is
    // left runs on the next tick.
    int32_t a = c;
    int events = 0;
    auto stillPlaying = [&] { return (Flags(ram, p) & SEQ_FLAG_PLAYING) != 0; };
    // The inner loop runs events that follow with a delta of 0, the outer one goes on while the
    // next event still falls inside the step. With 3 left and a step of 10, an event followed by a
    // delta of 4 makes 7, so another runs; a delta of 8 then makes 15 and ends the loop.
    do {
        do {
            Core_Call(ram, cpu, Seq_InterpretEvent, {uint32_t(seq), uint32_t(sep)});
            ++events;
        } while (S32(Ram_Read32(ram, p + SP_NEXT_TIME)) == 0 && events < SEQ_MAX_EVENTS_PER_TICK && stillPlaying());
        a = AddWrap(a, S32(Ram_Read32(ram, p + SP_NEXT_TIME)));
    } while (a < RS16(ram, p + SP_STEP) && events < SEQ_MAX_EVENTS_PER_TICK && stillPlaying());
    // The overshoot becomes the new wait, so 15 against a step of 10 leaves 5. The step is read
    // again in case an event changed it.
    Ram_Write32(ram, p + SP_NEXT_TIME, uint32_t(SubWrap(a, RS16(ram, p + SP_STEP))));
}

// Silences the voices after a pause request from Seq_PauseSep or from Seq_StartSep in mode 0.
// Clearing the flag makes this happen once and not on every tick.
void ApplyPause(uint8_t* ram, CpuState& cpu, int seq, int sep) {
    uint32_t p = Seq_PlayerAddr(ram, seq, sep);
    Core_Call(ram, cpu, g_SeqVoiceCalls.keyOffSeq, {Id(seq, sep)});
    Ram_Write8(ram, p + SP_SOUNDING, 0);
    ClearFlags(ram, p, SEQ_FLAG_PAUSE);
}

void ApplyResume(uint8_t* ram, int seq, int sep) {
    uint32_t p = Seq_PlayerAddr(ram, seq, sep);
    Ram_Write8(ram, p + SP_SOUNDING, 1);
    ClearFlags(ram, p, SEQ_FLAG_RESUME);
}

// Sets the sep's volume (both sides) and keeps the saved copy in step.
void SetBothVolumes(uint8_t* ram, CpuState& cpu, int seq, int sep, int32_t vol) {
    uint32_t p = Seq_PlayerAddr(ram, seq, sep);
    Core_Call(ram, cpu, Voice_UpdateSeqVolume, {Id(seq, sep), uint32_t(vol), uint32_t(vol), 0});
    Core_Call(ram, cpu, Seq_GetVolume, {Id(seq, sep), p + SP_SAVED_VOL_L, p + SP_SAVED_VOL_R});
}

// One tick of a fade. It ends when the ticks in SP_VOLCHG_LEFT or the amount in SP_VOLCHG_COUNTER
// run out, whichever comes first.
void StepVolume(uint8_t* ram, CpuState& cpu, bool up) {
    int seq = S16(cpu[A0]), sep = S16(cpu[A1]);
    uint32_t p = Seq_PlayerAddr(ram, seq, sep);
    uint32_t flag = up ? SEQ_FLAG_VOL_UP : SEQ_FLAG_VOL_DOWN;
    uint32_t left = Ram_Read32(ram, p + SP_VOLCHG_LEFT) - 1;
    Ram_Write32(ram, p + SP_VOLCHG_LEFT, left);
    int32_t rate = RS16(ram, p + SP_VOLCHG_RATE);
    int32_t counter = RS16(ram, p + SP_VOLCHG_COUNTER);
    int32_t move = 0;
    // A negative rate moves that many units on every tick, so -3 moves 3. A positive rate moves
    // one unit whenever the ticks left divide by it, so 4 moves at 8, 4 and 0 left.
    if (rate < 0) {
        move = -rate;
        counter += rate;
    } else if (rate > 0 && left % uint32_t(rate) == 0) {
        move = 1;
        counter -= 1;
    }
    int32_t limit = RS16(ram, p + SP_VOLCHG_LIMIT);
    int32_t elapsed = int32_t(Ram_Read32(ram, p + SP_VOLCHG_LENGTH) - left);
    // With a limit of 20 and a move of 3, the sixth tick (18) still moves and the seventh (21)
    // does not. The counter was lowered before this test, so the fade still runs out.
    if (limit > 0 && elapsed * (move > 0 ? move : 1) > limit) move = 0;
    int32_t l = RS16(ram, p + SP_VOL_L), r = RS16(ram, p + SP_VOL_R);
    // Both sides are set from the louder one, so a fade removes any difference between left and
    // right. A moved volume stays within 1 to 127, so fading down never reaches 0.
    int32_t vol = l > r ? l : r;
    if (move > 0) {
        vol = up ? vol + move : vol - move;
        if (vol < 1) vol = 1;
        if (vol > 127) vol = 127;
    }
    Ram_Write16(ram, p + SP_VOLCHG_COUNTER, uint16_t(counter < 0 ? 0 : counter));
    SetBothVolumes(ram, cpu, seq, sep, vol);
    if (counter <= 0 || left == 0) ClearFlags(ram, p, flag);
}

}  // namespace

// The normal step counts tenths of a score tick. Resolution 480 at tempo 120 with 60 ticks per
// second gives rt 57600, and 576000 / 3600 makes a step of 160, or 16 score ticks.
void Seq_ApplyStepRule(uint8_t* ram, uint32_t p, uint32_t breakAddress) {
    uint32_t r = Ram_Read16(ram, p + SP_RESOLUTION);
    uint32_t t = Ram_Read32(ram, p + SP_TEMPO);
    uint32_t s = Ram_Read32(ram, SEQ_TICKS_PER_SECOND_ADDR);
    uint32_t rt = r * t;
    if (rt * 10u < s * 60u) {
        // Slow: fewer than one tenth of a score tick per sequencer tick. A
        // resolution or tempo of 0 lands here and is reported, not divided.
        uint32_t w = Core_DivU32(s * 600u, rt, breakAddress);
        // TickSep reloads its count-down from the step, so both fields get the same number. An rt
        // of 300 at 60 ticks per second gives 36000 / 300 = 120.
        Ram_Write16(ram, p + SP_SLOW_COUNT, uint16_t(w));
        Ram_Write16(ram, p + SP_STEP, uint16_t(w));
    } else {
        uint32_t d = s * 60u;
        uint32_t q = Core_DivU32(rt * 10u, d, breakAddress);
        // Rounds to the nearest step, an exact half going down. An rt of 12480 at 60 ticks per
        // second gives 34 with 2400 over, which is more than 1800, so 35. The 0xFFFF stored next
        // reads back as -1 and selects the whole-step rule in TickSep.
        if (d != 0 && Core_RemU32(rt * 10u, d, breakAddress) > s * 30u) q += 1;
        Ram_Write16(ram, p + SP_SLOW_COUNT, 0xFFFF);
        Ram_Write16(ram, p + SP_STEP, uint16_t(q));
    }
}

// The busy flag keeps one tick from starting inside another. Once it is set, every path has to
// reach the last line, or later ticks would return at once.
void Seq_Tick(uint8_t* ram, CpuState& cpu) {
    if (S32(Ram_Read32(ram, SOUND_BUSY_FLAG_ADDR)) == 1) return;
    Ram_Write32(ram, SOUND_BUSY_FLAG_ADDR, 1);
    Voice_FlushToPlatform(ram, cpu);
    int count = S16(Ram_Read16(ram, SEQ_COUNT_ADDR));
    if (count > int(SEQ_MAX_SEQUENCES)) count = int(SEQ_MAX_SEQUENCES);
    int seps = S16(Ram_Read16(ram, SEQ_SEPS_ADDR));
    for (int seq = 0; seq < count; ++seq) {
        if (!(Ram_Read32(ram, SEQ_OPEN_MASK_ADDR) & (1u << seq))) continue;
        for (int sep = 0; sep < seps; ++sep) {
            uint32_t p = Seq_PlayerAddr(ram, seq, sep);
            if (Flags(ram, p) & SEQ_FLAG_PLAYING) {
                TickSep(ram, cpu, seq, sep);
                uint32_t f = Flags(ram, p);
                // The step routines read seq and sep from these registers. Flags are read again
                // between steps because a step may clear them.
                cpu[A0] = uint32_t(seq);
                cpu[A1] = uint32_t(sep);
                if (f & SEQ_FLAG_VOL_UP) Seq_StepVolumeChangeOther(ram, cpu);
                if (Flags(ram, p) & SEQ_FLAG_VOL_DOWN) Seq_StepVolumeChange(ram, cpu);
                if (Flags(ram, p) & SEQ_FLAG_TEMPO_A) _SsSndTempo(ram, cpu);
                if (Flags(ram, p) & SEQ_FLAG_TEMPO_B) _SsSndTempo(ram, cpu);
            }
            // These requests are handled outside the playing test because Seq_PauseSep and
            // Seq_StopSep clear the playing flag when they make them.
            if (Flags(ram, p) & SEQ_FLAG_PAUSE) ApplyPause(ram, cpu, seq, sep);
            if (Flags(ram, p) & SEQ_FLAG_RESUME) ApplyResume(ram, seq, sep);
            if (Flags(ram, p) & SEQ_FLAG_STOP) {
                Core_Call(ram, cpu, Seq_StopSep, {uint32_t(seq), uint32_t(sep)});
                // Seq_StopSep sets the stop flag itself, so the word is cleared after the call;
                // otherwise the stop would repeat on every tick.
                Ram_Write32(ram, p + SP_FLAGS, 0);
            }
        }
    }
    Ram_Write32(ram, SOUND_BUSY_FLAG_ADDR, 0);
}

void Seq_TickSep(uint8_t* ram, CpuState& cpu) { TickSep(ram, cpu, S16(cpu[A0]), S16(cpu[A1])); }
void Seq_TickOneSep(uint8_t* ram, CpuState& cpu) { TickSep(ram, cpu, S16(cpu[A0]), S16(cpu[A1])); }
void Seq_ApplyPause(uint8_t* ram, CpuState& cpu) { ApplyPause(ram, cpu, S16(cpu[A0]), S16(cpu[A1])); }
void Seq_ApplyResume(uint8_t* ram, CpuState& cpu) { ApplyResume(ram, S16(cpu[A0]), S16(cpu[A1])); }

// A mode above 5 is itself the rate, so 100 means 100 ticks per second. Bit 0x1000 is stored
// separately and removed before the mode is compared.
void DM_SsSetTickMode(uint8_t* ram, CpuState& cpu) {
    int32_t mode = S32(cpu[A0]);
    Core_Log("DM_SsSetTickMode <%d>\n", mode);
    int32_t video = S32(Ram_Read32(ram, LIBRARY_VIDEO_MODE_WORD));
    if (mode & 0x1000) {
        Ram_Write32(ram, SEQ_NO_INTR_ADDR, 1);
        mode &= 0xFFF;
    } else {
        Ram_Write32(ram, SEQ_NO_INTR_ADDR, 0);
    }
    Ram_Write32(ram, SEQ_TICK_WORD_ADDR, uint32_t(mode));
    if (mode > 5) {
        Ram_Write32(ram, SEQ_TICKS_PER_SECOND_ADDR, uint32_t(mode));
        return;
    }
    // Word 5 selects the vertical-blank tick, which modes 1 and 4 get only when the video mode
    // matches. Mode 1 gives word 5 with video 0, but word 60, a timer rate, with video 1.
    int32_t tps = 60, word = mode;
    switch (mode) {
        case 0: tps = video == 1 ? 50 : 60; break;
        case 1: tps = 60; word = video == 0 ? 5 : 60; break;
        case 2: tps = 240; break;
        case 3: tps = 120; break;
        case 4: tps = 50; word = video == 1 ? 5 : 50; break;
        case 5: tps = video == 1 ? 50 : 60; break;
        default:
            // A negative mode: ticks per second stay as they were.
            tps = S32(Ram_Read32(ram, SEQ_TICKS_PER_SECOND_ADDR));
            break;
    }
    Ram_Write32(ram, SEQ_TICKS_PER_SECOND_ADDR, uint32_t(tps));
    Ram_Write32(ram, SEQ_TICK_WORD_ADDR, uint32_t(word));
}

// A0 matters only for word 5, where 0 selects the counting hook and other values the interrupt
// trap. The stored kind is 0 for vertical blank, 6 for the timer and 255 for no source.
void Seq_StartTickTimer(uint8_t* ram, CpuState& cpu) {
    uint32_t a0 = cpu[A0];
    Ram_Write8(ram, SEQ_HOOK_TICK_ADDR, 0);
    Ram_Write8(ram, SEQ_HALF_RATE_ADDR, 0);
    Ram_Write32(ram, SEQ_SAVED_VSYNC_ADDR, 0);
    Ram_Write8(ram, SEQ_INTR_KIND_ADDR, 6);
    int32_t w = S32(Ram_Read32(ram, SEQ_TICK_WORD_ADDR));
    uint32_t target = 0;
    bool hook = false;
    if (w == 0) {
        Ram_Write8(ram, SEQ_INTR_KIND_ADDR, 255);
        return;
    } else if (w == 2) {
        target = 17640;
    } else if (w == 3) {
        target = 35280;
    } else if (w == 5) {
        Ram_Write8(ram, SEQ_INTR_KIND_ADDR, 0);
        if (a0 == 0) {
            Ram_Write8(ram, SEQ_HOOK_TICK_ADDR, 1);
            hook = true;
        } else {
            target = 1;
        }
    } else {
        if (S32(Ram_Read32(ram, SEQ_NO_INTR_ADDR)) != 0) return;
        // Slow rates use a target for twice the rate, and the trap drops every second interrupt.
        // Word 60 gives 35280, the same target as the 120 ticks of word 3.
        if (w > 0 && w < 70) {
            target = 2116800u / uint32_t(w);
            Ram_Write8(ram, SEQ_HALF_RATE_ADDR, 1);
        } else {
            target = Core_DivU32(4233600u, uint32_t(w), 0x80053F50);
        }
    }
    if (hook) {
        // The tick thread only counts the tick; WaitVBlank runs the routine
        // on the main thread (see seq_tick.h).
        uint32_t routine = Ram_Read32(ram, SEQ_TICK_ROUTINE_ADDR);
        GuestVSyncCallback = routine;
        VSyncHook.store(routine != 0 ? &VSync_CountGuestTick : nullptr);
        return;
    }
    (void)target;  // the root-counter target register has no effect here
    uint32_t kind = Ram_Read8(ram, SEQ_INTR_KIND_ADDR);
    if (kind == 0) {
        // The old callback is saved before the trap goes in, because the trap calls it first and
        // DM_SsEnd puts it back.
        uint32_t saved = Core_Call(ram, cpu, SetInterruptCallback, {0, 0});
        Ram_Write32(ram, SEQ_SAVED_VSYNC_ADDR, saved);
        Core_Call(ram, cpu, SetInterruptCallback, {0, VSYNC_TRAP});
    } else if (kind == 6) {
        uint32_t routine = Ram_Read8(ram, SEQ_HALF_RATE_ADDR) ? HALF_RATE_TRAP
                                                               : Ram_Read32(ram, SEQ_TICK_ROUTINE_ADDR);
        Core_Call(ram, cpu, SetInterruptCallback, {6, routine});
    }
}

void DM_SsStart2(uint8_t* ram, CpuState& cpu) {
    Core_Log("DM_SsStart2\n");
    cpu[A0] = 0;
    Seq_StartTickTimer(ram, cpu);
}

// The hook has to be tested before the kind, since a hook tick also has kind 0. Taken for the
// trap, it would replace the vertical-blank callback with the saved word, which is 0 in that case.
void DM_SsEnd(uint8_t* ram, CpuState& cpu) {
    Core_Log("DM_SsEnd\n");
    if (S32(Ram_Read32(ram, SEQ_NO_INTR_ADDR)) == 0) {
        Ram_Write8(ram, SEQ_HALF_RATE_ADDR, 0);
        if (Ram_Read8(ram, SEQ_HOOK_TICK_ADDR)) {
            GuestVSyncCallback = 0;
            VSyncHook.store(nullptr);
            Ram_Write8(ram, SEQ_HOOK_TICK_ADDR, 0);
        } else if (Ram_Read8(ram, SEQ_INTR_KIND_ADDR) == 0) {
            Core_Call(ram, cpu, SetInterruptCallback, {0, Ram_Read32(ram, SEQ_SAVED_VSYNC_ADDR)});
            Ram_Write32(ram, SEQ_SAVED_VSYNC_ADDR, 0);
        } else {
            Core_Call(ram, cpu, SetInterruptCallback, {6, 0});
        }
    }
    Ram_Write8(ram, SEQ_INTR_KIND_ADDR, 255);
}

void _SsTrapIntrVSync(uint8_t* ram, CpuState& cpu) {
    Core_Log("_SsTrapIntrVSync\n");
    uint32_t saved = Ram_Read32(ram, SEQ_SAVED_VSYNC_ADDR);
    if (saved != 0) Core_CallAddress(ram, cpu, saved);
    Core_CallAddress(ram, cpu, Ram_Read32(ram, SEQ_TICK_ROUTINE_ADDR));
}

// The toggle goes from 0 to 1 without a tick and from 1 to 0 with one, so two calls make one tick.
void _SsSeqCalledTbyT_1per2(uint8_t* ram, CpuState& cpu) {
    Core_Log("_SsSeqCalledTbyT_1per2\n");
    if (Ram_Read32(ram, SEQ_HALF_TOGGLE_ADDR) == 0) {
        Ram_Write32(ram, SEQ_HALF_TOGGLE_ADDR, 1);
    } else {
        Ram_Write32(ram, SEQ_HALF_TOGGLE_ADDR, 0);
        Core_CallAddress(ram, cpu, Ram_Read32(ram, SEQ_TICK_ROUTINE_ADDR));
    }
}

void _SsSndTempo(uint8_t* ram, CpuState& cpu) {
    Core_Log("_SsSndTempo\n");
    uint32_t p = Seq_PlayerAddr(ram, S16(cpu[A0]), S16(cpu[A1]));
    uint32_t left = Ram_Read32(ram, p + SP_TEMPOCHG_LEFT) - 1;
    Ram_Write32(ram, p + SP_TEMPOCHG_LEFT, left);
    int32_t q = RS16(ram, p + SP_TEMPOCHG_RATE);
    uint32_t tempo = Ram_Read32(ram, p + SP_TEMPO);
    uint32_t target = Ram_Read32(ram, p + SP_TEMPOCHG_TARGET);
    uint32_t move = 0;
    if (q <= 0) move = uint32_t(-q);
    else if (left % uint32_t(q) == 0) move = 1;
    // The move never passes the target: from 120 to 127 at rate -3 the tempo goes 123, 126, 127.
    if (tempo > target) tempo = tempo - target > move ? tempo - move : target;
    else if (tempo < target) tempo = target - tempo > move ? tempo + move : target;
    Ram_Write32(ram, p + SP_TEMPO, tempo);
    uint32_t r = Ram_Read16(ram, p + SP_RESOLUTION);
    uint32_t s = Ram_Read32(ram, SEQ_TICKS_PER_SECOND_ADDR);
    // Unlike Seq_ApplyStepRule this rounds down, and it keeps the step at 1 or more, since 0 would
    // take nothing off the wait.
    uint32_t step = Core_DivU32(r * tempo * 10u, s * 60u, 0x8005CB30);
    Ram_Write16(ram, p + SP_STEP, uint16_t(step < 1 ? 1 : step));
    // Running out of ticks ends the change even when the target has not been reached.
    if (left == 0 || tempo == target) ClearFlags(ram, p, SEQ_FLAG_TEMPO_A | SEQ_FLAG_TEMPO_B);
}

void Seq_StepVolumeChange(uint8_t* ram, CpuState& cpu) { StepVolume(ram, cpu, false); }
void Seq_StepVolumeChangeOther(uint8_t* ram, CpuState& cpu) { StepVolume(ram, cpu, true); }

DM_ROUTINES(
    DM_ROUTINE(0x80053EC0, _SsTrapIntrVSync),
    DM_ROUTINE(0x80053F00, _SsSeqCalledTbyT_1per2),
    DM_ROUTINE(0x80053F50, Seq_StartTickTimer),
    DM_ROUTINE(0x800541F4, DM_SsStart2),
    DM_ROUTINE(0x80054214, DM_SsSetTickMode),
    DM_ROUTINE(0x800543D8, DoNothing),
    DM_ROUTINE(0x80059EFC, Seq_TickSep),
    DM_ROUTINE(0x8005C7F8, Seq_Tick),
    DM_ROUTINE(0x8005CA30, Seq_ApplyPause),
    DM_ROUTINE(0x8005CB30, _SsSndTempo),
    DM_ROUTINE(0x8005CD18, Seq_StepVolumeChange),
    DM_ROUTINE(0x8005CFA8, Seq_ApplyResume),
    DM_ROUTINE(0x8005D29C, DM_SsEnd),
    DM_ROUTINE(0x8005D34C, Seq_TickOneSep),
    DM_ROUTINE(0x8005D538, Seq_StepVolumeChangeOther));
