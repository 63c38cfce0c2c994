// The console sound library's voice manager: 24 voice records in RAM, voice
// choice by priority and age, key on and off, note to pitch, volumes with
// their pan stages, and the RAM image of the sound processor's voice
// registers that the flush (voice_flush.h) hands to the platform.
#pragma once
#include <cstdint>

#include "console/sound/spu_library.h"
#include "console/sound/vab.h"
#include "core/cpu_state.h"

// ---- RAM records --------------------------------------------------------
constexpr uint32_t VOICE_RECORD_ADDR = 0x80078A50;   // VoiceRecord[24], 52 bytes each
constexpr uint32_t VOICE_RECORD_SIZE = 52;
constexpr int VOICE_MAX = 24;

// VoiceRecord member offsets.
enum : uint32_t {
    VR_VAG = 0, VR_AGE = 2, VR_PITCH = 4, VR_USED = 6, VR_VELOCITY = 8, VR_PAN = 10,
    VR_NOTE = 12, VR_OWNER = 14, VR_TONE_BLOCK = 16, VR_PROGRAM = 18, VR_TONE = 20,
    VR_VAB = 22, VR_PRIORITY = 24, VR_STATE = 27,
    VR_AUTOVOL = 28,  // six s16: active, step, interval, countdown, current, target
    VR_AUTOPAN = 40,  // the same six for the pan
};

constexpr uint32_t KEY_ON_PARAMS_ADDR = 0x8019E6D0;  // KeyOnParams, 32 bytes
enum : uint32_t {
    KP_TONE_COUNT = 0, KP_VAB = 1, KP_NOTE = 2, KP_FINE = 3, KP_VOLUME = 4, KP_PAN = 5,
    KP_PROGRAM = 6, KP_TONE_BLOCK = 7, KP_PROG_VOLUME = 10, KP_PROG_PAN = 11, KP_TONE = 12,
    KP_TONE_VOLUME = 13, KP_TONE_PAN = 14, KP_PRIORITY = 15, KP_CENTER = 16, KP_CENTER_FINE = 17,
    KP_MIN_NOTE = 18, KP_MAX_NOTE = 19, KP_MODE = 20, KP_OWNER = 22, KP_VAG = 24, KP_VOICE = 26,
    KP_VOICE_X8 = 28, KP_TONE_NUMBER = 30,
};

// The current bank, as Vab_SelectProgram leaves it.

constexpr uint32_t VOICE_REGISTER_IMAGE_ADDR = 0x800788B8;  // 24 x 16 bytes
constexpr uint32_t VOICE_DIRTY_FLAGS_ADDR = 0x80078A38;     // 24 bytes
constexpr uint32_t KEY_ON_MASK_ADDR = 0x80079160;           // two words, +0 and +8
constexpr uint32_t KEY_OFF_MASK_ADDR = 0x801DF028;          // two words, +0 and +8
constexpr uint32_t VOICE_COUNT_ADDR = 0x8019B628;           // byte
constexpr uint32_t SOUND_BUSY_FLAG_ADDR = 0x8016DA90;       // s32
constexpr uint32_t SOUND_MONO_FLAG_ADDR = 0x80130A88;       // s16
constexpr uint32_t ADSR2_OFFSET_ADDR = 0x8009E0CC;          // u16
constexpr uint32_t NOTE_PITCH_TABLE_ADDR = 0x80070048;      // 192 u16
constexpr uint32_t REVERB_VOICE_MASK_ADDR = 0x80079170;     // two words, +0 and +8
constexpr uint32_t CHANNEL_VOICE_MASKS_ADDR = 0x80078F38;   // 16 words
constexpr uint32_t SEQ_TABLE_ADDR = 0x801DDDB8;             // 32 words
constexpr uint32_t SPU_REGISTER_BLOCK_PTR_ADDR = 0x80070044;  // word: console voice registers
constexpr uint32_t SPU_ALLOC_TABLE_ADDR = 0x80078F80;

// Register image member offsets and dirty bits.
enum : uint32_t { VI_LEFT = 0, VI_RIGHT = 2, VI_PITCH = 4, VI_START = 6, VI_ADSR1 = 8, VI_ADSR2 = 10 };
enum : uint8_t {
    DIRTY_VOL_L = 0x01, DIRTY_VOL_R = 0x02, DIRTY_PITCH = 0x04, DIRTY_START = 0x08,
    DIRTY_ADSR1 = 0x10, DIRTY_ADSR2 = 0x20,
};

// SeqPlayer members the voice manager reads (the whole record: sequencer.h).
constexpr uint32_t SEQ_PLAYER_SIZE = 172;

// Owner id of sound effects.
constexpr int16_t VOICE_OWNER_SFX = 33;

// ---- Routines (HostFunction; arguments a0-a3 and sp+16 on) ---------------
void Voice_InitManager(uint8_t* ram, CpuState& cpu);
void Voice_Allocate(uint8_t* ram, CpuState& cpu);
void Voice_ComputeKeyOnVolume(uint8_t* ram, CpuState& cpu);
void Voice_KeyOff(uint8_t* ram, CpuState& cpu);
void Voice_FindTonesForNote(uint8_t* ram, CpuState& cpu);
void Voice_SetupFromTone(uint8_t* ram, CpuState& cpu);
void Voice_KeyOnWithVolume(uint8_t* ram, CpuState& cpu);
void Voice_NoteToPitch(uint8_t* ram, CpuState& cpu);
void Voice_ToneNoteToPitch(uint8_t* ram, CpuState& cpu);
void Voice_SetupAutoVolumeRamp(uint8_t* ram, CpuState& cpu);
void Voice_StepAutoVolumeRamp(uint8_t* ram, CpuState& cpu);
void Voice_SetupAutoPanRamp(uint8_t* ram, CpuState& cpu);
void Voice_StepAutoPanRamp(uint8_t* ram, CpuState& cpu);
void Voice_AllocateAndKeyOn(uint8_t* ram, CpuState& cpu);
void Voice_PitchBendOne(uint8_t* ram, CpuState& cpu);
void Voice_PitchBendChannel(uint8_t* ram, CpuState& cpu);
void Voice_SeqNoteOn(uint8_t* ram, CpuState& cpu);
void Voice_SeqNoteOff(uint8_t* ram, CpuState& cpu);
void Voice_UpdateSeqVolume(uint8_t* ram, CpuState& cpu);
void Seq_GetVolume(uint8_t* ram, CpuState& cpu);
void Voice_KeyOffSeq(uint8_t* ram, CpuState& cpu);
void Voice_UpdateChannelVolume(uint8_t* ram, CpuState& cpu);
void Voice_KeyOnTone(uint8_t* ram, CpuState& cpu);
void Voice_KeyOffTone(uint8_t* ram, CpuState& cpu);
void Voice_GetVolume(uint8_t* ram, CpuState& cpu);
void Voice_SetVolume(uint8_t* ram, CpuState& cpu);
void Voice_StartAutoVolume(uint8_t* ram, CpuState& cpu);
void Voice_StartAutoPan(uint8_t* ram, CpuState& cpu);
void Voice_PopFrame(uint8_t* ram, CpuState& cpu);
void Voice_StoreResultPair(uint8_t* ram, CpuState& cpu);
void Voice_KeyOffAll(uint8_t* ram, CpuState& cpu);
void Voice_SetAdsr2OffsetOn(uint8_t* ram, CpuState& cpu);
void Voice_ClearAdsr2Offset(uint8_t* ram, CpuState& cpu);

// Host helpers over the records (tests and the flush read them).
inline uint32_t VoiceRecordAddr(int v) { return VOICE_RECORD_ADDR + VOICE_RECORD_SIZE * uint32_t(v); }
inline uint32_t VoiceImageAddr(int v) { return VOICE_REGISTER_IMAGE_ADDR + 16u * uint32_t(v); }
