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
