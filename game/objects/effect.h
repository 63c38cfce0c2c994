// The effect pool (128 EffectSlot records, first byte 255 = free) and the
// spell table. The modules that own a member add its offset here.
#pragma once
#include <cstdint>

constexpr uint32_t EFFECT_POOL = 0x8019ED80;
constexpr uint32_t EFFECT_SLOT_SIZE = 72;
constexpr uint32_t EFFECT_SLOT_COUNT = 128;
constexpr uint32_t SPELL_TABLE = 0x8019E700;
constexpr uint32_t SPELL_RECORD_SIZE = 26;
constexpr uint32_t SPELL_COUNT = 64;

inline uint32_t EffectSlotAddr(uint32_t index) { return EFFECT_POOL + index * EFFECT_SLOT_SIZE; }
inline uint32_t SpellRecordAddr(uint32_t id) { return SPELL_TABLE + id * SPELL_RECORD_SIZE; }

// Members the life cycle and map loading touch.
constexpr uint32_t EFFECT_KIND = 0;          // u8: 255 free
constexpr uint32_t EFFECT_DRAW_CONTROL = 8;  // u8: bits 2 and 3 both set: not moved by a world shift
constexpr uint32_t EFFECT_X = 20;            // s32 position x, y, z
// Members a bow's arrow is held and loosed by.
constexpr uint32_t EFFECT_STATE = 7;          // u8 sub-state of the type's update
constexpr uint32_t EFFECT_LIFE = 14;          // s16 frames left, -1 endless
constexpr uint32_t EFFECT_Y = 24;
constexpr uint32_t EFFECT_ROTATION = 36;      // s16 x, y (heading), z, then a fourth halfword
constexpr uint32_t EFFECT_VELOCITY = 52;      // s16 vx, vy, vz, then a fourth halfword
constexpr uint32_t EFFECT_WORK = 64;          // 8 bytes per type from here
constexpr uint8_t EFFECT_FREE = 255;
