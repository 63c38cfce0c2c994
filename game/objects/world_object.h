// Map objects and their types: 396 WorldObject records (0-349 placed from the
// map, the rest spawn pools) and the 24-byte ObjectType records they name.
// The modules that own a member add its offset here.
#pragma once
#include <cstdint>

constexpr uint32_t WORLD_OBJECTS = 0x801797F0;
constexpr uint32_t WORLD_OBJECT_SIZE = 68;
constexpr uint32_t WORLD_OBJECT_COUNT = 396;
constexpr uint32_t OBJECT_TYPES = 0x801779F0;
constexpr uint32_t OBJECT_TYPE_SIZE = 24;
constexpr uint32_t OBJECT_TYPE_COUNT = 320;  // the database section's room (7680 bytes)

// WorldObject members.
constexpr uint32_t OBJECT_TYPE_ID = 6;  // u16, 255 = free slot
constexpr uint32_t OBJECT_X = 20;       // s32 position x, y, z, then one more word
constexpr uint32_t OBJECT_Y = 24;
constexpr uint32_t OBJECT_Z = 28;
constexpr uint32_t OBJECT_W = 32;
// ObjectType members.
constexpr uint32_t OBJECT_TYPE_COLLISION_SIZE = 4;  // u16, 0 = no collision
constexpr uint32_t OBJECT_TYPE_CONTACT_HEIGHT = 8;  // u16

inline uint32_t WorldObjectAddr(uint32_t index) { return WORLD_OBJECTS + index * WORLD_OBJECT_SIZE; }
inline uint32_t ObjectTypeAddr(uint32_t type) { return OBJECT_TYPES + type * OBJECT_TYPE_SIZE; }
