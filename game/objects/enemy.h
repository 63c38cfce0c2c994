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
constexpr uint32_t ENEMY_KIND = 0;      // u8: 255 free, 1 remembered across visits
constexpr uint32_t ENEMY_ACTIVITY = 9;  // u8: 1 active, 3 dead
constexpr uint32_t ENEMY_RADIUS = 28;  // u16 collision radius
constexpr uint32_t ENEMY_HEIGHT = 30;  // u16 collision height
constexpr uint32_t ENEMY_X = 44;       // s32 position x, y, z, then one more word
constexpr uint32_t ENEMY_Y = 48;
constexpr uint32_t ENEMY_Z = 52;
constexpr uint32_t ENEMY_W = 56;
constexpr uint8_t ENEMY_KIND_REMEMBERED = 1;
constexpr uint8_t ENEMY_ACTIVITY_DEAD = 3;
// EnemyType members.
constexpr uint32_t ENEMY_TYPE_END = 0;            // u8: 255 ends the type list
constexpr uint32_t ENEMY_TYPE_FIRST_ACTION = 56;  // u32 console address of the first EnemyAction, 0 none
// EnemyAction members.
constexpr uint32_t ENEMY_ACTION_ID = 0;           // u8: 112 is a talk script
constexpr uint32_t ENEMY_ACTION_TALK_STEP = 16;   // u8: talk progress kept per map
constexpr uint32_t ENEMY_ACTION_TALK_FLAG = 19;   // u8
constexpr uint8_t ENEMY_ACTION_ID_TALK = 112;

inline uint32_t EnemySlotAddr(uint32_t index) { return ENEMY_SLOTS + index * ENEMY_SLOT_SIZE; }
inline uint32_t EnemyTypeAddr(uint32_t type) { return ENEMY_TYPES + type * ENEMY_TYPE_SIZE; }

// Members the life cycle and map loading touch.
constexpr uint32_t ENEMY_ANIM_OWNER = 92;  // animation-cache owner word
constexpr uint8_t ENEMY_KIND_FREE = 255;
// In the map contents file the type's sixteen words from
// ENEMY_TYPE_FIRST_ACTION are offsets into EnemyTypeData (-1 none); map
// loading turns them into console addresses.
constexpr uint32_t ENEMY_TYPE_ACTION_COUNT = 16;
// Update context the life cycle clears.
constexpr uint32_t ENEMY_COLLISION_MASK = 0x801779A8;  // byte
constexpr uint32_t ENEMY_CONTEXT_WORD_CC = 0x801779CC;

// Members the scene pass reads.
constexpr uint32_t ENEMY_MODEL = 1;          // u8 0-127: model-pack slot 128 + model
constexpr uint32_t ENEMY_TYPE = 2;           // u8 EnemyType
constexpr uint32_t ENEMY_LAYER_MASK = 3;     // u8
constexpr uint32_t ENEMY_ANIMATION = 12;     // u8
constexpr uint32_t ENEMY_DRAW = 19;          // u8 drawer byte
constexpr uint32_t ENEMY_SECOND_LIGHT = 20;  // u8 light record blended in, 255 none
constexpr uint32_t ENEMY_DEPTH_BIAS = 21;    // s8
constexpr uint32_t ENEMY_LIGHT_BLEND = 22;   // s16 Fixed12
constexpr uint32_t ENEMY_ANIM_FRAME = 24;    // u16
constexpr uint32_t ENEMY_FLAGS = 40;         // u32
constexpr uint32_t ENEMY_ROTATION = 64;      // 3 s16
constexpr uint32_t ENEMY_SCALE = 72;         // 3 s16 Fixed12
constexpr uint8_t ENEMY_ACTIVITY_ACTIVE = 1;
constexpr uint32_t ENEMY_FLAG_VIEW_ATTACHED = 0x20;      // drawn attached to the view
constexpr uint32_t ENEMY_FLAG_FOOTPRINT_LAYER = 0x2000;  // any cell of the view's footprint counts
constexpr uint32_t ENEMY_FLAG_AREA_TEST = 0x80000;       // visible when a cell near it is
constexpr uint32_t ENEMY_MODEL_COUNT = 128;
// EnemyType members: the enemy's two sound banks, 0-63 from the enemies'
// bank range.
constexpr uint32_t ENEMY_TYPE_BANK1 = 7;
constexpr uint32_t ENEMY_TYPE_BANK2 = 8;
