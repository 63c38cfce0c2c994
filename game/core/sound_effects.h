// Sound effects by number: the effect table from the game database, the ten
// tracked effect slots with their give-way rule, positional effects (falling
// with distance, halved across floor layers, panned by bearing) and the
// listener the main loop refreshes once per frame.
#pragma once
#include <cstdint>

#include "core/cpu_state.h"

// ---- SoundEffectTable: 256 SoundEffectDef records by effect id ----------
constexpr uint32_t SOUND_EFFECT_TABLE = 0x8019AA8C;
constexpr uint32_t SOUND_EFFECT_DEF_SIZE = 10;
constexpr uint32_t SOUND_EFFECT_COUNT = 256;
constexpr uint32_t SOUND_EFFECT_TABLE_SIZE = SOUND_EFFECT_DEF_SIZE * SOUND_EFFECT_COUNT;  // 2560
enum : uint32_t {
    SED_BANK = 0,      // s16 SoundBankTable index, -1 none
    SED_PROGRAM = 2,   // s16
    SED_TONE = 4,      // s16
    SED_NOTE = 6,      // s16 base note
    SED_PRIORITY = 8,  // u16, the lowest gives way first
};
constexpr uint32_t SOUND_EFFECT_NONE = 255;
inline uint32_t SoundEffectDefAddr(uint32_t id) { return SOUND_EFFECT_TABLE + SOUND_EFFECT_DEF_SIZE * (id & 0xFF); }

// ---- SoundEffectVoices: the ten tracked effects --------------------------
constexpr uint32_t SOUND_EFFECT_VOICES = 0x8019AA64;
constexpr uint32_t SOUND_EFFECT_SLOT_SIZE = 4;
constexpr uint32_t SOUND_EFFECT_SLOTS = 10;
enum : uint32_t {
    SEV_VOICE = 0,   // s16 voice of the voice manager, -1 free
    SEV_EFFECT = 2,  // s16 effect id
};
inline uint32_t SoundEffectSlotAddr(uint32_t slot) { return SOUND_EFFECT_VOICES + SOUND_EFFECT_SLOT_SIZE * slot; }

// ---- Listener (part of the sound state) ----------------------------------
constexpr uint32_t LISTENER_POSITION = 0x8019A638;  // s32 x, y, z and a fourth word
constexpr uint32_t LISTENER_X = 0x8019A638;
constexpr uint32_t LISTENER_Y = 0x8019A63C;
constexpr uint32_t LISTENER_Z = 0x8019A640;
constexpr uint32_t LISTENER_LAYER = 0x8019A648;     // u16 floor layer offset: 0 lower, 5 upper
constexpr uint32_t LISTENER_ANGLES = 0x8019A64A;    // s16 x, y (heading), z and a fourth halfword
constexpr uint32_t LISTENER_HEADING = 0x8019A64C;

// Flag of PlaySoundEffect3D's id: keep the full pan of near sounds.
constexpr uint32_t SOUND_EFFECT_FULL_PAN = 0x8000;
// The near default of PlaySoundEffectNear.
constexpr int32_t SOUND_NEAR_RADIUS = 0x4800;
constexpr int32_t SOUND_NEAR_RANGE = 0x6000;

// ---- Routines (HostFunction) ---------------------------------------------
void PlaySoundEffect(uint8_t* ram, CpuState& cpu);        // a0 id, a1 left, a2 right, a3 note offset
void PlaySoundEffect3D(uint8_t* ram, CpuState& cpu);      // a0 id|flags, a1 position, a2 base, a3 radius, sp+16 range, sp+20 offset
void PlaySoundEffectNear(uint8_t* ram, CpuState& cpu);    // a0 id, a1 position, a2 volume, a3 note offset
void PlaySoundEffectAt(uint8_t* ram, CpuState& cpu);      // a0 id, a1 position, a2 volume, a3 radius, sp+16 range, sp+20 offset
void UpdateSoundListener(uint8_t* ram, CpuState& cpu);    // a0 position record or 0, a1 angle record or 0
void StopSoundEffectVoice(uint8_t* ram, CpuState& cpu);   // a0 slot address
void PlaySoundEffectVolume(uint8_t* ram, CpuState& cpu);  // a0 id, a1 volume
void RefreshSoundEffectVoices(uint8_t* ram, CpuState& cpu);
void AllocSoundEffectVoice(uint8_t* ram, CpuState& cpu);  // a0 id; v0 slot address
