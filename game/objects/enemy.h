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

// EnemySlot members.
constexpr uint32_t ENEMY_RADIUS = 28;  // u16 collision radius
constexpr uint32_t ENEMY_HEIGHT = 30;  // u16 collision height
constexpr uint32_t ENEMY_X = 44;       // s32 position x, y, z, then one more word
constexpr uint32_t ENEMY_Y = 48;
constexpr uint32_t ENEMY_Z = 52;
constexpr uint32_t ENEMY_W = 56;

inline uint32_t EnemySlotAddr(uint32_t index) { return ENEMY_SLOTS + index * ENEMY_SLOT_SIZE; }
inline uint32_t EnemyTypeAddr(uint32_t type) { return ENEMY_TYPES + type * ENEMY_TYPE_SIZE; }
