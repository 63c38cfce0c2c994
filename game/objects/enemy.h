// Enemies: 200 EnemySlot records, 40 EnemyType records with their action data
// (EnemyTypeData), and the update context words. The modules that own a member
// add its offset here.
#pragma once
#include <cstdint>

constexpr uint32_t ENEMY_SLOTS = 0x8016E608;
constexpr uint32_t ENEMY_SLOT_SIZE = 124;
constexpr uint32_t ENEMY_SLOT_COUNT = 200;
constexpr uint32_t ENEMY_TYPES = 0x801746E8;
constexpr uint32_t ENEMY_TYPE_SIZE = 120;
constexpr uint32_t ENEMY_TYPE_COUNT = 40;
constexpr uint32_t ENEMY_TYPE_DATA = 0x801759A8;     // 8192 bytes of actions
constexpr uint32_t ENEMY_TYPE_DATA_SIZE = 8192;

inline uint32_t EnemySlotAddr(uint32_t index) { return ENEMY_SLOTS + index * ENEMY_SLOT_SIZE; }
inline uint32_t EnemyTypeAddr(uint32_t type) { return ENEMY_TYPES + type * ENEMY_TYPE_SIZE; }

// Members the life cycle and map loading touch.
constexpr uint32_t ENEMY_SLOT_KIND = 0;         // byte: 255 free
constexpr uint32_t ENEMY_SLOT_ACTIVITY = 9;     // byte
constexpr uint32_t ENEMY_SLOT_POSITION = 44;    // s32 x, y, z
constexpr uint32_t ENEMY_SLOT_ANIM_OWNER = 92;  // animation-cache owner word
constexpr uint8_t ENEMY_KIND_FREE = 255;
constexpr uint32_t ENEMY_TYPE_END = 0;          // byte: 255 ends the list
constexpr uint32_t ENEMY_TYPE_ACTIONS = 56;     // 16 words: offsets into EnemyTypeData (-1 none)
constexpr uint32_t ENEMY_TYPE_ACTION_COUNT = 16;
// Update context bytes the life cycle clears.
constexpr uint32_t ENEMY_COLLISION_MASK = 0x801779A8;
constexpr uint32_t ENEMY_CONTEXT_WORD_CC = 0x801779CC;
