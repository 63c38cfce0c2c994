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
constexpr uint32_t OBJECT_LAYER = 0;       // u8: 0 hidden, 1 lower layer, other upper
constexpr uint32_t OBJECT_CLASS = 4;       // u8 behaviour class, 255 none
constexpr uint32_t OBJECT_TYPE_ID = 6;     // u16, 255 = free slot
constexpr uint32_t OBJECT_STATE = 8;       // s16 state of the class's machine, 99 finished
constexpr uint32_t OBJECT_X = 20;          // s32 position x, y, z, then one more word
constexpr uint32_t OBJECT_Y = 24;
constexpr uint32_t OBJECT_Z = 28;
constexpr uint32_t OBJECT_W = 32;
constexpr uint32_t OBJECT_ROT_X = 36;      // s16 Angle12
constexpr uint32_t OBJECT_HEADING = 38;    // s16 Angle12 about y
constexpr uint32_t OBJECT_ROT_Z = 40;      // s16 Angle12
constexpr uint32_t OBJECT_PARAM0 = 56;     // u8 parameter 0 (lock or switch id)
constexpr uint32_t OBJECT_PARAM1 = 57;     // u8 parameter 1
constexpr uint32_t OBJECT_PARAM_WORD = 58; // u16 parameters 2-3 read as one word
constexpr uint16_t OBJECT_TYPE_NONE = 255;
constexpr int16_t OBJECT_STATE_FINISHED = 99;
// Classes of spawned item objects, and of a linked object being placed.
constexpr uint8_t OBJECT_CLASS_ITEM_96 = 96;
constexpr uint8_t OBJECT_CLASS_ITEM_97 = 97;
constexpr uint8_t OBJECT_CLASS_ITEM_98 = 98;
constexpr uint8_t OBJECT_CLASS_LINKED = 112;
// ObjectType members.
constexpr uint32_t OBJECT_TYPE_KIND = 0;            // u8 interaction kind
constexpr uint32_t OBJECT_TYPE_COLLISION_SIZE = 4;  // u16, 0 = no collision
constexpr uint32_t OBJECT_TYPE_CONTACT_HEIGHT = 8;  // u16

inline uint32_t WorldObjectAddr(uint32_t index) { return WORLD_OBJECTS + index * WORLD_OBJECT_SIZE; }
inline uint32_t ObjectTypeAddr(uint32_t type) { return OBJECT_TYPES + type * OBJECT_TYPE_SIZE; }

// Members the life cycle and map loading touch.
constexpr uint32_t OBJECT_ANIM_OWNER = 52;  // animation-cache owner word
constexpr uint32_t OBJECT_PARAM4 = 60;      // u8 parameters 4-7
constexpr uint32_t OBJECT_HEAP_BLOCK = 64;  // class 32: the game-heap block it owns
constexpr uint8_t OBJECT_CLASS_NONE = 255;
constexpr uint8_t OBJECT_CLASS_HEAP_OWNER = 32;
// Spawn serials, zeroed at the start of the life cycle.
constexpr uint32_t OBJECT_SPAWN_SERIAL16 = 0x8018012E;
constexpr uint32_t OBJECT_SPAWN_SERIAL32 = 0x80180130;

// Members the scene pass reads and marks.
constexpr uint32_t OBJECT_ANIMATION = 1;     // u8: below 128 an animation of the pack, else static object & 0x7F
constexpr uint32_t OBJECT_DRAW = 2;          // u8 drawer: 255 or 128 lit, 254 depth-cued, else a fade level
constexpr uint32_t OBJECT_FLAGS = 3;         // u8 draw flags
constexpr uint32_t OBJECT_SECOND_LIGHT = 5;  // u8 light record blended in, 255 none
constexpr uint32_t OBJECT_ANIM_TIME = 10;    // u16 animation frame
constexpr uint32_t OBJECT_DEPTH_BIAS = 14;   // s16 added to every polygon's depth
constexpr uint32_t OBJECT_LIGHT_BLEND = 16;  // s16 Fixed12 toward the second light
constexpr uint32_t OBJECT_SCALE_X = 44;      // s16 Fixed12 x, y, z
constexpr uint8_t OBJECT_FLAG_DEPTH_CUED = 0x01;  // drawn depth-cued next to the camera
constexpr uint8_t OBJECT_FLAG_AREA_TEST = 0x02;   // visible when a cell within its type's radius is
constexpr uint8_t OBJECT_FLAG_DRAWN = 0x80;       // drawn in the last frame
// Ambient sound emitters (class 31): an area of cells from the position's
// cell, the effect and its volume, the fade toward the area's edges, the
// repeat period (units of 6 ticks) and the tick of the next play.
constexpr uint8_t OBJECT_CLASS_AMBIENT = 31;
constexpr uint32_t AMBIENT_WIDTH = OBJECT_PARAM0;   // u8 cells
constexpr uint32_t AMBIENT_DEPTH = OBJECT_PARAM1;   // u8 cells
constexpr uint32_t AMBIENT_EFFECT = 58;             // u8
constexpr uint32_t AMBIENT_VOLUME = 59;             // u8
constexpr uint32_t AMBIENT_FADE = 60;               // u8 cells
constexpr uint32_t AMBIENT_FLAGS = 61;              // u8, bit 0: quieter with height difference
constexpr uint32_t AMBIENT_PERIOD = 62;             // u16
constexpr uint32_t AMBIENT_NEXT = OBJECT_HEAP_BLOCK;  // s32
constexpr uint8_t AMBIENT_HEIGHT_ATTENUATION = 0x01;
// Models centred on the camera (class 240): shown while the camera's cell
// lies within the half extents round the object's cell.
constexpr uint8_t OBJECT_CLASS_CAMERA_CENTRED = 240;
constexpr uint32_t CENTRED_HALF_WIDTH = OBJECT_PARAM0;  // u8 cells
constexpr uint32_t CENTRED_HALF_DEPTH = OBJECT_PARAM1;  // u8 cells
constexpr uint32_t CENTRED_DEPTH = 58;                  // u8, the ordering-table index 8191 - depth
constexpr uint32_t CENTRED_LIGHT = 59;                  // u8 light record, bit 7 negates its light matrix
constexpr uint32_t CENTRED_BLEND = 60;                  // u8 blend mode
// ObjectType members.
constexpr uint32_t OBJECT_TYPE_BANK = 2;             // u8 sound bank, 0-63 from the objects' bank range
constexpr uint32_t OBJECT_TYPE_VISIBLE_RADIUS = 12;  // u8 cells of the area visibility test
