// The sound sequencer's tables and the calls a game makes on a score: start
// the sound library, size the sequence table, open, close, play, stop,
// pause, resume and volume.
#pragma once
#include <cstdint>

#include "core/cpu_state.h"

constexpr uint32_t SEQ_COUNT_ADDR = 0x801DE638;         // s16
constexpr uint32_t SEQ_SEPS_ADDR = 0x801DE640;          // s16
constexpr uint32_t SEQ_OPEN_MASK_ADDR = 0x8019E6C8;     // u32
constexpr uint32_t SEQ_CALLBACK_TABLE_ADDR = 0x801DDE38;  // 32 x 64 bytes
constexpr uint32_t SEQ_TICKS_PER_SECOND_ADDR = 0x801BA2D0;  // s32
constexpr uint32_t SEQ_MAX_SEQUENCES = 32;
constexpr uint32_t SEQ_MSG_NO_FREE_ADDR = 0x800132D8;

// SeqPlayer (172 bytes) member offsets.
enum : uint32_t {
    SP_NEXT_SEP = 0, SP_POS = 4, SP_FIRST_EVENT = 8, SP_LOOP_START = 12, SP_LOOP_TAKEN = 16,
    SP_RUNNING = 17, SP_CHANNEL = 18, SP_RPN_LSB = 19, SP_RPN_MSB = 20, SP_NRPN_LSB = 21,
    SP_NRPN_MSB = 22, SP_CH_PAN = 23, SP_LOOP_ACTIVE = 39, SP_LOOP_COUNT = 40, SP_RPN_BYTES = 41,
    SP_NRPN_BYTES = 42, SP_SOUNDING = 43, SP_CH_PROGRAM = 44, SP_NEXT_SEQ = 60,
    SP_VOLCHG_LIMIT = 62, SP_VOLCHG_COUNTER = 64, SP_VOLCHG_RATE = 66, SP_TEMPOCHG_RATE = 68,
    SP_PLAY_COUNT = 70, SP_PLAYS_DONE = 72, SP_RESOLUTION = 74, SP_VAB = 76, SP_CH_VOLUME = 78,
    SP_SLOW_COUNT = 110, SP_STEP = 112, SP_STEP_OWN = 114, SP_VOL_L = 116, SP_VOL_R = 118,
    SP_SAVED_VOL_L = 120, SP_SAVED_VOL_R = 122, SP_FIRST_DELTA = 124, SP_TIME = 128,
    SP_TEMPO_OWN = 132, SP_NEXT_TIME = 136, SP_TEMPO = 140, SP_FLAGS = 144,
    SP_VOLCHG_LENGTH = 148, SP_VOLCHG_LEFT = 152, SP_TEMPOCHG_RESET = 156,
    SP_TEMPOCHG_LEFT = 160, SP_TEMPOCHG_TARGET = 164, SP_LAST_VELOCITY = 168, SP_MUTE = 170,
};

// SeqPlayer flags (+144).
enum : uint32_t {
    SEQ_FLAG_PLAYING = 0x1, SEQ_FLAG_PAUSE = 0x2, SEQ_FLAG_STOP = 0x4, SEQ_FLAG_RESUME = 0x8,
    SEQ_FLAG_VOL_UP = 0x10, SEQ_FLAG_VOL_DOWN = 0x20, SEQ_FLAG_TEMPO_A = 0x40, SEQ_FLAG_TEMPO_B = 0x80,
    SEQ_FLAG_REFUSE = 0x100, SEQ_FLAG_COUNT_DONE = 0x200,
};

// 1 after DM_SsSeqPause, 0 after DM_SsSeqPlay and DM_SsSeqReplay.
extern uint8_t SoundPausedFlag;

// Console address of the SeqPlayer of (seq, sep), from SeqTable.
uint32_t Seq_PlayerAddr(const uint8_t* ram, int seq, int sep);

void Sound_Init(uint8_t* ram, CpuState& cpu);
void Sound_InitDefault(uint8_t* ram, CpuState& cpu);
void DM_SsSetTableSize(uint8_t* ram, CpuState& cpu);
void Seq_Open(uint8_t* ram, CpuState& cpu);
void Seq_CloseCore(uint8_t* ram, CpuState& cpu);
void DM_SsSeqClose(uint8_t* ram, CpuState& cpu);
void Seq_StartSep(uint8_t* ram, CpuState& cpu);
void DM_SsSeqPlay(uint8_t* ram, CpuState& cpu);
void Seq_RestartSep(uint8_t* ram, CpuState& cpu);
void Seq_StopSep(uint8_t* ram, CpuState& cpu);
void DM_SsSeqStop(uint8_t* ram, CpuState& cpu);
void Seq_PauseSep(uint8_t* ram, CpuState& cpu);
void DM_SsSeqPause(uint8_t* ram, CpuState& cpu);
void Seq_ReplaySep(uint8_t* ram, CpuState& cpu);
void DM_SsSeqReplay(uint8_t* ram, CpuState& cpu);
void Seq_SetSepVolume(uint8_t* ram, CpuState& cpu);
void Seq_SetVolume(uint8_t* ram, CpuState& cpu);
