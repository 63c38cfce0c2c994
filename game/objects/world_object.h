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

inline uint32_t WorldObjectAddr(uint32_t index) { return WORLD_OBJECTS + index * WORLD_OBJECT_SIZE; }
inline uint32_t ObjectTypeAddr(uint32_t type) { return OBJECT_TYPES + type * OBJECT_TYPE_SIZE; }

// Members the life cycle and map loading touch.
constexpr uint32_t WORLD_OBJECT_CLASS = 4;        // byte: behaviour class, 255 none
constexpr uint32_t WORLD_OBJECT_TYPE = 6;         // u16: type id, 255 free slot
constexpr uint32_t WORLD_OBJECT_POSITION = 20;    // s32 x, y, z
constexpr uint32_t WORLD_OBJECT_ANIM_OWNER = 52;  // animation-cache owner word
constexpr uint32_t WORLD_OBJECT_WORD56 = 56;
constexpr uint32_t WORLD_OBJECT_WORD60 = 60;
constexpr uint32_t WORLD_OBJECT_HEAP_BLOCK = 64;  // class 32: its game-heap block
constexpr uint8_t WORLD_OBJECT_CLASS_NONE = 255;
constexpr uint8_t WORLD_OBJECT_CLASS_HEAP_OWNER = 32;
constexpr uint16_t WORLD_OBJECT_FREE_TYPE = 255;
// Spawn serials, zeroed at the start of the life cycle.
constexpr uint32_t OBJECT_SPAWN_SERIAL16 = 0x8018012E;
constexpr uint32_t OBJECT_SPAWN_SERIAL32 = 0x80180130;
