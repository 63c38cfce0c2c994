/*
 * Opens, starts, pauses, stops and closes scores by editing their player records in console RAM.
 * DM_SsSetTableSize has to lay out the records first; Seq_Open then hands out a number by setting
 * its bit in the open mask, and the other routines find the record through Seq_PlayerAddr. Much of
 * the control goes through the flag word: bits set here are acted on by Seq_Tick in seq_tick.cpp.
 * The DM_ play, stop, pause and replay routines pass sep 0 to the general ones.
 */
#include "console/sound/sequencer.h"

#include <initializer_list>

#include "console/sound/seq_score.h"
#include "console/sound/seq_tick.h"
#include "console/sound/spu_library.h"
#include "console/sound/voice_manager.h"
#include "console/system/c_library.h"
#include "core/arith.h"
#include "core/call.h"
#include "core/console_ram.h"
#include "core/core_log.h"
#include "core/function_map.h"
#include "core/routine_list.h"
#include "platform/sound/spu_platform.h"
#include "platform/system/zeri_system.h"

// Set by DM_SsSeqPause and cleared by DM_SsSeqPlay and DM_SsSeqReplay. The routines that take a
// sep leave it alone.
uint8_t SoundPausedFlag = 0;

namespace {

inline uint32_t Id(int seq, int sep) { return (uint32_t(seq) & 0xFF) | ((uint32_t(sep) & 0xFF) << 8); }

inline uint32_t Flags(const uint8_t* ram, uint32_t p) { return Ram_Read32(ram, p + SP_FLAGS); }
inline void SetFlags(uint8_t* ram, uint32_t p, uint32_t f) { Ram_Write32(ram, p + SP_FLAGS, f); }

// The reset shared by the table set-up and the close.
void ResetPlayer(uint8_t* ram, uint32_t p, bool savedToo) {
    SetFlags(ram, p, 0);
    Ram_Write8(ram, p + SP_NEXT_SEQ, 255);
    Ram_Write8(ram, p + SP_NEXT_SEP, 0);
    for (uint32_t o : {SP_VOLCHG_LIMIT, SP_VOLCHG_COUNTER, SP_VOLCHG_RATE, SP_TEMPOCHG_RATE}) Ram_Write16(ram, p + o, 0);
    for (uint32_t o : {SP_VOLCHG_LENGTH, SP_VOLCHG_LEFT, SP_TEMPOCHG_RESET, SP_TEMPOCHG_LEFT, SP_TEMPOCHG_TARGET})
        Ram_Write32(ram, p + o, 0);
    Ram_Write16(ram, p + SP_VOL_L, 127);
    Ram_Write16(ram, p + SP_VOL_R, 127);
    // The table set-up also resets the saved volumes; a close leaves them as they were.
    if (savedToo) {
        Ram_Write16(ram, p + SP_SAVED_VOL_L, 127);
        Ram_Write16(ram, p + SP_SAVED_VOL_R, 127);
    }
}

}  // namespace

// The records of one seq lie side by side, so sep is a plain offset from the seq's table word. The
// mask keeps the index inside the 32 words (33 reads word 1), but sep is not checked.
uint32_t Seq_PlayerAddr(const uint8_t* ram, int seq, int sep) {
    return Ram_Read32(ram, SEQ_TABLE_ADDR + 4u * (uint32_t(seq) & 31u)) + uint32_t(sep) * SEQ_PLAYER_SIZE;
}

void Sound_Init(uint8_t* ram, CpuState& cpu) {
    uint32_t mode = cpu[A0];
    // The hook goes first, so that no new vertical-blank tick is counted while the sound state is
    // being reset.
    VSyncHook.store(nullptr);
    Core_Call(ram, cpu, _SpuInit, {mode != 0 ? 1u : 0u});
    // Default voice and common register values into the console's sound
    // registers (low RAM through the address mask; the platform never reads
    // them).
    for (uint32_t i = 0; i < 24 * 8; ++i) Ram_Write16(ram, 0x1F801C00 + 2 * i, Ram_Read16(ram, 0x8006FFF0 + 2 * i));
    for (uint32_t i = 0; i < 16; ++i) Ram_Write16(ram, 0x1F801D80 + 2 * i, Ram_Read16(ram, 0x80070000 + 2 * i));
    cpu[A0] = 24;
    Voice_InitManager(ram, cpu);
    Ram_Fill(ram, SEQ_CALLBACK_TABLE_ADDR, 0, 32 * 64);
    Ram_Write32(ram, SEQ_TICKS_PER_SECOND_ADDR, 60);
    Ram_Write32(ram, SEQ_OPEN_MASK_ADDR, 0);
    // A flag left at 1 would make every Seq_Tick return at once.
    Ram_Write32(ram, SOUND_BUSY_FLAG_ADDR, 0);
}

void Sound_InitDefault(uint8_t* ram, CpuState& cpu) {
    cpu[A0] = 0;
    Sound_Init(ram, cpu);
}

// The caller's area must hold count * seps records of SEQ_PLAYER_SIZE bytes, counted after the
// clamps below. With 2 seps, seq 3 starts 6 records into the area.
void DM_SsSetTableSize(uint8_t* ram, CpuState& cpu) {
    uint32_t area = cpu[A0];
    int32_t count = S16(cpu[A1]);
    int32_t seps = S16(cpu[A2]);
    Core_Log("DM_SsSetTableSize\n");
    // The table has 32 words; a larger count would write past it.
    if (count > int32_t(SEQ_MAX_SEQUENCES)) count = int32_t(SEQ_MAX_SEQUENCES);
    if (count < 0) count = 0;
    if (seps < 0) seps = 0;
    Ram_Write16(ram, SEQ_COUNT_ADDR, uint16_t(count));
    Ram_Write16(ram, SEQ_SEPS_ADDR, uint16_t(seps));
    for (int32_t i = 0; i < count; ++i)
        Ram_Write32(ram, SEQ_TABLE_ADDR + 4u * uint32_t(i), area + uint32_t(i * seps) * SEQ_PLAYER_SIZE);
    // Seq_PlayerAddr reads the table words, so they are filled in before the records are reset.
    for (int32_t i = 0; i < count; ++i)
        for (int32_t j = 0; j < seps; ++j) ResetPlayer(ram, Seq_PlayerAddr(ram, i, j), true);
}

void Seq_Open(uint8_t* ram, CpuState& cpu) {
    uint32_t score = cpu[A0];
    uint32_t vab = cpu[A1] & 0xFFFF;
    uint32_t mask = Ram_Read32(ram, SEQ_OPEN_MASK_ADDR);
    // A full mask has to be refused here, because the search below ends only at a clear bit. It
    // takes the lowest one: with bits 0, 1 and 3 set, the new score gets number 2.
    if (mask == 0xFFFFFFFFu) {
        Core_Call(ram, cpu, GamePrintf, {SEQ_MSG_NO_FREE_ADDR});
        cpu[V0] = uint32_t(-1);
        return;
    }
    int seq = 0;
    while (mask & (1u << seq)) ++seq;
    // A free bit is not enough; the number must also have a record in the table.
    if (seq >= S16(Ram_Read16(ram, SEQ_COUNT_ADDR))) {
        cpu[V0] = uint32_t(-1);
        return;
    }
    Ram_Write32(ram, SEQ_OPEN_MASK_ADDR, mask | (1u << seq));
    if (S32(Core_Call(ram, cpu, Seq_InitFromData, {uint32_t(seq), vab, score})) == -1) {
        // A refused score gives its number back (the console kept it taken
        // until a close that no caller made for a failed open).
        Ram_Write32(ram, SEQ_OPEN_MASK_ADDR, Ram_Read32(ram, SEQ_OPEN_MASK_ADDR) & ~(1u << seq));
        cpu[V0] = uint32_t(-1);
        return;
    }
    cpu[V0] = uint32_t(seq);
}

// The voices are turned down and keyed off before the records are reset, as the reset puts the
// volume back to 127. Clearing the mask bit makes Seq_Tick skip the seq and lets Seq_Open give the
// number out again.
void Seq_CloseCore(uint8_t* ram, CpuState& cpu) {
    int seq = S16(cpu[A0]);
    Core_Call(ram, cpu, Voice_UpdateSeqVolume, {uint32_t(seq) & 0xFFFF, 0, 0, 1});
    Core_Call(ram, cpu, g_SeqVoiceCalls.keyOffSeq, {uint32_t(seq) & 0xFFFF});
    Ram_Write32(ram, SEQ_OPEN_MASK_ADDR, Ram_Read32(ram, SEQ_OPEN_MASK_ADDR) & ~(1u << (uint32_t(seq) & 31)));
    int seps = S16(Ram_Read16(ram, SEQ_SEPS_ADDR));
    for (int j = 0; j < seps; ++j) ResetPlayer(ram, Seq_PlayerAddr(ram, seq, j), false);
}

void DM_SsSeqClose(uint8_t* ram, CpuState& cpu) {
    Core_Log("DM_SsSeqClose\n");
    Seq_CloseCore(ram, cpu);
}

// Mode 1 plays at once, and mode 0 sets the pause flag for the next tick to act on. Other modes
// change only the play count and clear the two flags. The position is not touched, so the score
// starts from wherever the last stop or pause left it.
void Seq_StartSep(uint8_t* ram, CpuState& cpu) {
    int seq = S16(cpu[A0]), sep = S16(cpu[A1]);
    int32_t mode = S16(cpu[A2]);
    uint32_t count = cpu[A3];
    uint32_t p = Seq_PlayerAddr(ram, seq, sep);
    SetFlags(ram, p, Flags(ram, p) & ~(SEQ_FLAG_COUNT_DONE | SEQ_FLAG_STOP));
    Ram_Write16(ram, p + SP_PLAY_COUNT, uint16_t(count));
    if (mode == 1) {
        SetFlags(ram, p, Flags(ram, p) | SEQ_FLAG_PLAYING);
        Ram_Write16(ram, p + SP_PLAYS_DONE, 0);
        Ram_Write8(ram, p + SP_SOUNDING, 1);
        Core_Call(ram, cpu, Voice_UpdateSeqVolume,
                  {Id(seq, sep), Ram_Read16(ram, p + SP_VOL_L), Ram_Read16(ram, p + SP_VOL_R), 0});
    } else if (mode == 0) {
        SetFlags(ram, p, Flags(ram, p) | SEQ_FLAG_PAUSE);
    }
}

void DM_SsSeqPlay(uint8_t* ram, CpuState& cpu) {
    uint32_t seq = cpu[A0], mode = cpu[A1] & 0xFF, count = cpu[A2];
    SoundPausedFlag = 0;
    Core_Log("DM_SsSeqPlay\n");
    // The arguments were read before this point because they move up a register: mode goes from A1
    // to A2 and count from A2 to A3.
    cpu[A0] = seq;
    cpu[A1] = 0;
    cpu[A2] = mode;
    cpu[A3] = count;
    Seq_StartSep(ram, cpu);
}

// Goes back to the first event for a single play. Unlike Seq_StopSep, it leaves the tempo, the
// step, the wait and the channel settings as they are.
void Seq_RestartSep(uint8_t* ram, CpuState& cpu) {
    uint32_t p = Seq_PlayerAddr(ram, S16(cpu[A0]), S16(cpu[A1]));
    Ram_Write16(ram, p + SP_PLAY_COUNT, 1);
    Ram_Write16(ram, p + SP_PLAYS_DONE, 0);
    SetFlags(ram, p, Flags(ram, p) & ~(SEQ_FLAG_REFUSE | SEQ_FLAG_RESUME | SEQ_FLAG_PAUSE | SEQ_FLAG_STOP |
                                        SEQ_FLAG_COUNT_DONE));
    Ram_Write32(ram, p + SP_POS, Ram_Read32(ram, p + SP_FIRST_EVENT));
    Ram_Write8(ram, p + SP_SOUNDING, 1);
    SetFlags(ram, p, Flags(ram, p) | SEQ_FLAG_PLAYING);
}

// Stops the sep and rewinds it fully, so the next start begins with the score's own tempo, step
// and first delta. The stop flag stays set until Seq_Tick sees it, repeats this call and clears
// all flags.
void Seq_StopSep(uint8_t* ram, CpuState& cpu) {
    int seq = S16(cpu[A0]), sep = S16(cpu[A1]);
    uint32_t p = Seq_PlayerAddr(ram, seq, sep);
    SetFlags(ram, p, (Flags(ram, p) & ~(SEQ_FLAG_PLAYING | SEQ_FLAG_PAUSE | SEQ_FLAG_RESUME)) | SEQ_FLAG_STOP);
    Core_Call(ram, cpu, g_SeqVoiceCalls.keyOffSeq, {Id(seq, sep)});
    Ram_Write8(ram, p + SP_SOUNDING, 0);
    Ram_Write32(ram, p + SP_TIME, 0);
    for (uint32_t o : {SP_LOOP_TAKEN, SP_RUNNING, SP_RPN_LSB, SP_RPN_MSB, SP_NRPN_LSB, SP_NRPN_MSB, SP_LOOP_ACTIVE,
                       SP_LOOP_COUNT, SP_RPN_BYTES, SP_NRPN_BYTES})
        Ram_Write8(ram, p + o, 0);
    Ram_Write16(ram, p + SP_PLAYS_DONE, 0);
    Ram_Write32(ram, p + SP_NEXT_TIME, Ram_Read32(ram, p + SP_FIRST_DELTA));
    Ram_Write32(ram, p + SP_TEMPO, Ram_Read32(ram, p + SP_TEMPO_OWN));
    Ram_Write16(ram, p + SP_STEP, Ram_Read16(ram, p + SP_STEP_OWN));
    Ram_Write32(ram, p + SP_POS, Ram_Read32(ram, p + SP_FIRST_EVENT));
    Ram_Write32(ram, p + SP_LOOP_START, Ram_Read32(ram, p + SP_FIRST_EVENT));
    // Each channel goes back to the program with its own number, pan 64 and volume 127.
    for (uint32_t c = 0; c < 16; ++c) {
        Ram_Write8(ram, p + SP_CH_PROGRAM + c, uint8_t(c));
        Ram_Write8(ram, p + SP_CH_PAN + c, 64);
        Ram_Write16(ram, p + SP_CH_VOLUME + 2 * c, 127);
    }
    Ram_Write16(ram, p + SP_SAVED_VOL_L, 127);
    Ram_Write16(ram, p + SP_SAVED_VOL_R, 127);
}

void DM_SsSeqStop(uint8_t* ram, CpuState& cpu) {
    Core_Log("DM_SsSeqStop\n");
    cpu[A1] = 0;
    Seq_StopSep(ram, cpu);
}

// Clearing the playing flag stops the events from the next tick on. The voices are keyed off by
// that tick, when it handles the pause flag. A resume that was still waiting is dropped.
void Seq_PauseSep(uint8_t* ram, CpuState& cpu) {
    int seq = S16(cpu[A0]), sep = S16(cpu[A1]);
    uint32_t p = Seq_PlayerAddr(ram, seq, sep);
    Core_Call(ram, cpu, Seq_GetVolume, {Id(seq, sep), p + SP_SAVED_VOL_L, p + SP_SAVED_VOL_R});
    SetFlags(ram, p, (Flags(ram, p) & ~(SEQ_FLAG_PLAYING | SEQ_FLAG_RESUME)) | SEQ_FLAG_PAUSE);
}

void DM_SsSeqPause(uint8_t* ram, CpuState& cpu) {
    Core_Log("DM_SsSeqPause\n\n");
    // Silences every platform source at once, not just those of this score, without waiting for
    // the tick to key off the voices.
    ZerI_SPUAL_StopAllSources();
    SoundPausedFlag = 1;
    cpu[A1] = 0;
    Seq_PauseSep(ram, cpu);
}

void Seq_ReplaySep(uint8_t* ram, CpuState& cpu) {
    uint32_t p = Seq_PlayerAddr(ram, S16(cpu[A0]), S16(cpu[A1]));
    uint32_t f = Flags(ram, p);
    // A stopped, finished or refused sep cannot be resumed. Otherwise a pause still waiting is
    // cancelled and the score goes on from its current position.
    if (f & (SEQ_FLAG_STOP | SEQ_FLAG_COUNT_DONE | SEQ_FLAG_REFUSE)) return;
    SetFlags(ram, p, (f & ~SEQ_FLAG_PAUSE) | SEQ_FLAG_RESUME | SEQ_FLAG_PLAYING);
}

void DM_SsSeqReplay(uint8_t* ram, CpuState& cpu) {
    Core_Log("DM_SsSeqReplay\n");
    SoundPausedFlag = 0;
    cpu[A1] = 0;
    Seq_ReplaySep(ram, cpu);
}

void Seq_SetSepVolume(uint8_t* ram, CpuState& cpu) {
    int seq = S16(cpu[A0]), sep = S16(cpu[A1]);
    Core_Call(ram, cpu, Voice_UpdateSeqVolume, {Id(seq, sep), cpu[A2], cpu[A3], 0});
}

// Sets the volume of sep 0 only, with left and right taken from A1 and A2.
void Seq_SetVolume(uint8_t* ram, CpuState& cpu) {
    int seq = S16(cpu[A0]);
    Core_Call(ram, cpu, Voice_UpdateSeqVolume, {Id(seq, 0), cpu[A1], cpu[A2], 0});
}

DM_ROUTINES(
    DM_ROUTINE(0x80052154, Seq_SetSepVolume),
    DM_ROUTINE(0x80052198, Seq_SetVolume),
    DM_ROUTINE(0x80052244, Sound_Init),
    DM_ROUTINE(0x80052358, Sound_InitDefault),
    DM_ROUTINE(0x800523D8, Seq_ReplaySep),
    DM_ROUTINE(0x8005247C, DM_SsSeqReplay),
    DM_ROUTINE(0x80059920, DM_SsSetTableSize),
    DM_ROUTINE(0x80059E38, Seq_Open),
    DM_ROUTINE(0x8005C10C, Seq_RestartSep),
    DM_ROUTINE(0x8005C32C, Seq_StartSep),
    DM_ROUTINE(0x8005C42C, DM_SsSeqPlay),
    DM_ROUTINE(0x8005C564, ReturnOne),
    DM_ROUTINE(0x8005C634, Seq_StopSep),
    DM_ROUTINE(0x8005C7A4, DM_SsSeqStop),
    DM_ROUTINE(0x8005D378, Seq_CloseCore),
    DM_ROUTINE(0x8005D4F0, DM_SsSeqClose),
    DM_ROUTINE(0x8005D854, Seq_PauseSep),
    DM_ROUTINE(0x8005D924, DM_SsSeqPause));
