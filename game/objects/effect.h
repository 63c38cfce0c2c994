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
constexpr uint8_t EFFECT_FREE = 255;
