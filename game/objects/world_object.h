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
constexpr uint32_t OBJECT_ANIMATION = 1;   // u8 animation selector, 128 at rest
constexpr uint32_t OBJECT_DRAW = 2;        // u8 drawer: 255 or 128 lit, 254 depth-cued, else a fade level
constexpr uint32_t OBJECT_FLAGS = 3;       // u8, from the type's flags
constexpr uint32_t OBJECT_CLASS = 4;       // u8 behaviour class, 255 none
constexpr uint32_t OBJECT_SECOND_LIGHT = 5;  // u8 light record blended in, 255 none
constexpr uint32_t OBJECT_TYPE_ID = 6;     // u16, 255 = free slot
constexpr uint32_t OBJECT_STATE = 8;       // s16 state of the class's machine, 99 finished
constexpr uint32_t OBJECT_ANIM_TIME = 10;  // u16 animation progress 0-4095
constexpr uint32_t OBJECT_HEIGHT = 12;     // u16 body height
constexpr uint32_t OBJECT_DEPTH_BIAS = 14; // s16 added to every polygon's depth
constexpr uint32_t OBJECT_LIGHT_BLEND = 16;  // s16 Fixed12 toward the second light
constexpr uint32_t OBJECT_X = 20;          // s32 position x, y, z, then one more word
constexpr uint32_t OBJECT_Y = 24;
constexpr uint32_t OBJECT_Z = 28;
constexpr uint32_t OBJECT_W = 32;
constexpr uint32_t OBJECT_ROT_X = 36;      // s16 Angle12
constexpr uint32_t OBJECT_HEADING = 38;    // s16 Angle12 about y
constexpr uint32_t OBJECT_ROT_Z = 40;      // s16 Angle12
constexpr uint32_t OBJECT_REST_ANGLE = 42; // s16: bouncing items turn +36 toward it
constexpr uint32_t OBJECT_SCALE_X = 44;    // s16 Fixed12 x, y, z; 0 hides the model
constexpr uint32_t OBJECT_SCALE_Y = 46;
constexpr uint32_t OBJECT_SCALE_Z = 48;
constexpr uint32_t OBJECT_PARAM0 = 56;     // u8 parameter 0 (lock or switch id)
constexpr uint32_t OBJECT_PARAM1 = 57;     // u8 parameter 1
constexpr uint32_t OBJECT_PARAM_WORD = 58; // u16 parameters 2-3 read as one word
constexpr uint32_t OBJECT_PARAM2 = 58;     // u8 parameters 2, 3
constexpr uint32_t OBJECT_PARAM3 = 59;
// Parameters 4-7 are OBJECT_PARAM4 (below) and the three bytes after it.
constexpr uint32_t OBJECT_PARAM5 = 61;
constexpr uint32_t OBJECT_PARAM6 = 62;
constexpr uint32_t OBJECT_PARAM7 = 63;     // also the message the action button shows
constexpr uint32_t OBJECT_SERIAL = 60;     // u16: pooled objects, the pool's serial at the spawn
constexpr uint32_t OBJECT_FALL_SPEED = 62; // s16 vertical speed of the falling item classes
constexpr uint32_t OBJECT_SCRATCH = 64;    // 4 bytes of the class's own (counter, timer, saved layer)
constexpr uint16_t OBJECT_TYPE_NONE = 255;
constexpr int16_t OBJECT_STATE_FINISHED = 99;
constexpr uint8_t OBJECT_ANIMATION_REST = 128;
constexpr uint8_t OBJECT_DRAW_LIT = 255;
constexpr uint8_t OBJECT_DRAW_LIT_FLAGGED = 128;
constexpr uint8_t OBJECT_LIGHT_NONE = 255;
constexpr int16_t OBJECT_SCALE_ONE = 4096;
constexpr uint8_t OBJECT_LOCK_OPENED = 254;  // lock byte: no lock for keys; classes 5, 8, 22 start
constexpr uint8_t OBJECT_LOCK_NONE = 255;
// Bits of the flags byte.
constexpr uint8_t OBJECT_FLAG_ANY_FACING = 0x04;  // reachable from every side
constexpr uint8_t OBJECT_FLAG_DRAW_128 = 0x20;    // placed with draw byte 128
constexpr uint8_t OBJECT_FLAG_DRAWN = 0x80;       // drawn in the last frame
// Classes of spawned item objects, and of a linked object being placed.
constexpr uint8_t OBJECT_CLASS_ITEM_96 = 96;
constexpr uint8_t OBJECT_CLASS_ITEM_97 = 97;
constexpr uint8_t OBJECT_CLASS_ITEM_98 = 98;
constexpr uint8_t OBJECT_CLASS_LINKED = 112;
// ObjectType members.
constexpr uint32_t OBJECT_TYPE_KIND = 0;            // u8 interaction kind
constexpr uint32_t OBJECT_TYPE_CATEGORY = 1;        // u8 item category of item objects (32 coins)
constexpr uint32_t OBJECT_TYPE_FLAGS = 3;           // u8, copied to the object's flags
constexpr uint32_t OBJECT_TYPE_COLLISION_SIZE = 4;  // u16, 0 = no collision
constexpr uint32_t OBJECT_TYPE_REACH = 6;           // u16 radius added in the reach test
constexpr uint32_t OBJECT_TYPE_CONTACT_HEIGHT = 8;  // u16 body height
constexpr uint32_t OBJECT_TYPE_DEPTH_BIAS = 10;     // u16, copied to the object's depth bias
constexpr uint32_t OBJECT_TYPE_HIDDEN_TILE = 12;    // u8 tile shown while a class-5 object hides
constexpr uint32_t OBJECT_TYPE_BLOCK_WIDTH = 13;    // u8 class 3: one template block's width, depth
constexpr uint32_t OBJECT_TYPE_BLOCK_DEPTH = 14;    // u8 (class 84: its footprint table row)
constexpr uint32_t OBJECT_TYPE_SOUND = 15;          // u8 sound of doors, levers and mechanisms
constexpr uint32_t OBJECT_TYPE_TRAP_TILE = 23;      // u8 tile shown while a class-81 trap hides
constexpr uint8_t OBJECT_CATEGORY_COINS = 32;

// Pools of the slots after the placed ones: a spawn takes a slot of its
// pool with TakeObjectSlot and the pool's serial, so that a full pool gives
// up its oldest object.
constexpr uint32_t OBJECT_PLACED_COUNT = 350;     // slots 0-349 come from the map
constexpr uint32_t OBJECT_POOL_EFFECT = 350;      // coin drops, close-up views
constexpr uint32_t OBJECT_POOL_DROP = 360;        // items enemies drop
constexpr uint32_t OBJECT_POOL_PROJECTILE = 370;  // the other spawned items
constexpr uint32_t OBJECT_POOL_LINKED = 380;      // items on stands and sockets
constexpr uint32_t OBJECT_POOL_SIZE = 10;
constexpr uint32_t OBJECT_POOL_LINKED_SIZE = 16;
constexpr uint32_t OBJECT_SERIAL_NONE = 0xFFFFFFFFu;  // no serial: a full pool gives no slot
// The pools' serials (u16 each), zeroed at the start of the life cycle.
constexpr uint32_t OBJECT_SERIAL_POOL_EFFECT = 0x8018012E;
constexpr uint32_t OBJECT_SERIAL_POOL_DROP = 0x80180130;
constexpr uint32_t OBJECT_SERIAL_POOL_PROJECTILE = 0x80180132;
// The object UpdateObjects is updating and its ObjectType (console
// addresses; 0 outside the loop).
constexpr uint32_t CURRENT_OBJECT = 0x80180128;
constexpr uint32_t CURRENT_OBJECT_TYPE = 0x80180124;

inline uint32_t WorldObjectAddr(uint32_t index) { return WORLD_OBJECTS + index * WORLD_OBJECT_SIZE; }
inline uint32_t ObjectTypeAddr(uint32_t type) { return OBJECT_TYPES + type * OBJECT_TYPE_SIZE; }

// Members the life cycle and map loading touch.
constexpr uint32_t OBJECT_ANIM_OWNER = 52;  // animation-cache owner word
constexpr uint32_t OBJECT_PARAM4 = 60;      // u8 parameters 4-7
constexpr uint32_t OBJECT_HEAP_BLOCK = 64;  // class 32: the game-heap block it owns
constexpr uint8_t OBJECT_CLASS_NONE = 255;
constexpr uint8_t OBJECT_CLASS_HEAP_OWNER = 32;

// Members the scene pass reads and marks.
constexpr uint8_t OBJECT_FLAG_DEPTH_CUED = 0x01;  // drawn depth-cued next to the camera
constexpr uint8_t OBJECT_FLAG_AREA_TEST = 0x02;   // visible when a cell within its type's radius is
// Ambient sound emitters (class 31): an area of cells from the position's
// cell, the effect and its volume, the fade toward the area's edges, the
// repeat period (units of 6 ticks) and the tick of the next play.
constexpr uint8_t OBJECT_CLASS_AMBIENT = 31;
constexpr uint32_t AMBIENT_WIDTH = OBJECT_PARAM0;   // u8 cells
constexpr uint32_t AMBIENT_DEPTH = OBJECT_PARAM1;   // u8 cells
constexpr uint32_t AMBIENT_EFFECT = OBJECT_PARAM2;  // u8
constexpr uint32_t AMBIENT_VOLUME = OBJECT_PARAM3;  // u8
constexpr uint32_t AMBIENT_FADE = OBJECT_PARAM4;    // u8 cells
constexpr uint32_t AMBIENT_FLAGS = OBJECT_PARAM5;   // u8, bit 0: quieter with height difference
constexpr uint32_t AMBIENT_PERIOD = OBJECT_PARAM6;  // u16
constexpr uint32_t AMBIENT_NEXT = OBJECT_SCRATCH;   // s32
constexpr uint8_t AMBIENT_HEIGHT_ATTENUATION = 0x01;
// Models centred on the camera (class 240): shown while the camera's cell
// lies within the half extents round the object's cell.
constexpr uint8_t OBJECT_CLASS_CAMERA_CENTRED = 240;
constexpr uint32_t CENTRED_HALF_WIDTH = OBJECT_PARAM0;  // u8 cells
constexpr uint32_t CENTRED_HALF_DEPTH = OBJECT_PARAM1;  // u8 cells
constexpr uint32_t CENTRED_DEPTH = OBJECT_PARAM2;       // u8, the ordering-table index 8191 - depth
constexpr uint32_t CENTRED_LIGHT = OBJECT_PARAM3;       // u8 light record, bit 7 negates its light matrix
constexpr uint32_t CENTRED_BLEND = OBJECT_PARAM4;       // u8 blend mode
// ObjectType members the scene pass reads: the sound bank (0-63 from the
// objects' bank range) and, for the area visibility test, the byte the
// hidden objects take their tile from, read as a radius in cells.
constexpr uint32_t OBJECT_TYPE_BANK = 2;
constexpr uint32_t OBJECT_TYPE_VISIBLE_RADIUS = OBJECT_TYPE_HIDDEN_TILE;
