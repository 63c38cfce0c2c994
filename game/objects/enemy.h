// Enemies: 200 EnemySlot records, 40 EnemyType records with their action data
// (EnemyTypeData), the map's placement records, and the update context words
// through which the per-frame enemy code passes the enemy it works on. The
// map contents file, the map code modules, the map-state store and the draw
// pass read and write these records with these offsets and widths.
#pragma once
#include <cstdint>

constexpr uint32_t ENEMY_SLOTS = 0x8016E608;
constexpr uint32_t ENEMY_SLOT_SIZE = 124;
constexpr uint32_t ENEMY_SLOT_COUNT = 200;
// Slots 190-199 are also the dynamic pool that summons take free slots from.
constexpr uint32_t ENEMY_POOL_FIRST = 190;
constexpr uint32_t ENEMY_TYPES = 0x801746E8;
constexpr uint32_t ENEMY_TYPE_SIZE = 120;
constexpr uint32_t ENEMY_TYPE_COUNT = 40;
constexpr uint32_t ENEMY_TYPE_DATA = 0x801759A8;     // 8192 bytes of actions
constexpr uint32_t ENEMY_TYPE_DATA_SIZE = 8192;

// EnemySlot members.
constexpr uint32_t ENEMY_KIND = 0;             // u8 EnemyKind
constexpr uint32_t ENEMY_MODEL = 1;            // u8: model pack 128 + model
constexpr uint32_t ENEMY_TYPE = 2;             // u8 EnemyType index
constexpr uint32_t ENEMY_LAYER = 3;            // u8 draw layer mask: 1 lower, 2 upper, 0 never drawn
constexpr uint32_t ENEMY_PLACED_BYTE = 4;      // u8, 0 when filled or summoned; read by map code only
constexpr uint32_t ENEMY_OPTIONS = 5;          // u8: bit 0 starts facing the home heading
constexpr uint32_t ENEMY_HOME_LAYER = 6;       // u8: 2 upper layer, else lower
constexpr uint32_t ENEMY_HOME_CELL_Z = 7;      // u8 tile row
constexpr uint32_t ENEMY_HOME_CELL_X = 8;      // u8 tile column
constexpr uint32_t ENEMY_ACTIVITY = 9;         // u8 EnemyActivity
constexpr uint32_t ENEMY_SPAWN_CHANCE = 10;    // u8, its use depends on the kind
constexpr uint32_t ENEMY_DROP_ITEM = 11;       // u8 item a kind-1 enemy drops, 255 none
constexpr uint32_t ENEMY_ANIMATION = 12;       // u8 animation shown
constexpr uint32_t ENEMY_VERTICAL_STATE = 13;  // u8 EnemyVerticalState
constexpr uint32_t ENEMY_ACTION = 14;          // u8 current action id, 255 none
constexpr uint32_t ENEMY_PHASE = 15;           // u8 EnemyPhase
constexpr uint32_t ENEMY_PREVIOUS_ACTION = 16; // u8 action id before the last change
constexpr uint32_t ENEMY_START_BYTE = 17;      // u8, 0 when the enemy starts
constexpr uint32_t ENEMY_DRAW_MODE = 19;       // u8 drawer: 255 lit, 254 depth-cued, else faded
constexpr uint32_t ENEMY_DRAW_VALUE = 20;      // u8
constexpr uint32_t ENEMY_DRAW_VALUE2 = 21;     // s8
constexpr uint32_t ENEMY_DRAW_LEVEL = 22;      // s16
constexpr uint32_t ENEMY_FRAME = 24;           // u16 animation position 0-4095
constexpr uint32_t ENEMY_HP = 26;              // u16
constexpr uint32_t ENEMY_RADIUS = 28;          // u16 body radius
constexpr uint32_t ENEMY_HEIGHT = 30;          // u16 body height
constexpr uint32_t ENEMY_HOME_HEADING = 32;    // s16 Angle12
constexpr uint32_t ENEMY_LINK = 34;            // s16: z offset at home; parent slot (0x10); object (0x10000)
constexpr uint32_t ENEMY_X_OFFSET = 36;        // s16: x offset at home; the parent's joint vertex (0x10)
constexpr uint32_t ENEMY_HEIGHT_OFFSET = 38;   // s16: added to the home floor; a child's body offset
constexpr uint32_t ENEMY_FLAGS = 40;           // u32 EnemyFlag bits
constexpr uint32_t ENEMY_X = 44;               // s32 position x, y, z, then one more word
constexpr uint32_t ENEMY_Y = 48;
constexpr uint32_t ENEMY_Z = 52;
constexpr uint32_t ENEMY_W = 56;
constexpr uint32_t ENEMY_ARC_BASE = 60;        // s32 y at the start of a jump arc
constexpr uint32_t ENEMY_ANGLES = 64;          // s16 pitch, heading, roll and a spare halfword
constexpr uint32_t ENEMY_PITCH = 64;
constexpr uint32_t ENEMY_HEADING = 66;
constexpr uint32_t ENEMY_ROLL = 68;
constexpr uint32_t ENEMY_SCALE_X = 72;         // s16 Fixed12, y and z follow
constexpr uint32_t ENEMY_SCALE_Y = 74;
constexpr uint32_t ENEMY_SCALE_Z = 76;
constexpr uint32_t ENEMY_VELOCITY = 80;        // s16 vx, vy, vz and a spare halfword
constexpr uint32_t ENEMY_VX = 80;
constexpr uint32_t ENEMY_VY = 82;              // also the time step of a jump arc
constexpr uint32_t ENEMY_VZ = 84;
constexpr uint32_t ENEMY_TURN_SPEED = 88;      // s16 Angle12 per frame
constexpr uint32_t ENEMY_ANIM_OWNER = 92;      // u32 animation-cache owner word
constexpr uint32_t ENEMY_ACTION_RECORD = 96;   // u32 console address of the EnemyAction, 0 none
constexpr uint32_t ENEMY_TARGET_HEADING = 100; // s16
constexpr uint32_t ENEMY_FRAME_STEP = 102;     // s16 size of the last frame advance
constexpr uint32_t ENEMY_JUMP_SPEED = 104;     // s16 horizontal speed of a jump
constexpr uint32_t ENEMY_JUMP_LIFT = 106;      // s16 upward speed of a jump arc
constexpr uint32_t ENEMY_JUMP_GRAVITY = 108;   // s16
constexpr uint32_t ENEMY_WORK = 112;           // 10 bytes of the running action's state
constexpr uint32_t ENEMY_ANGLE_BLOCK_SIZE = 8;

enum EnemyKind : uint8_t {
    ENEMY_KIND_ONCE = 0,        // starts at most once per approach, by its chance out of 256
    ENEMY_KIND_REMEMBERED = 1,  // its death is kept in the map state
    ENEMY_KIND_RESPAWNING = 2,  // starts again after death, by its chance out of 2048
    ENEMY_KIND_HIT_ZONE = 3,    // attached, never drawn, its damage goes to the parent
    ENEMY_KIND_CHILD = 4,       // attached, drawn, takes its own damage
    ENEMY_KIND_SUMMONED = 5,    // taken from the dynamic pool at run time
    ENEMY_KIND_FREE = 255,
};

enum EnemyActivity : uint8_t {
    ENEMY_ACTIVITY_DORMANT = 0,
    ENEMY_ACTIVITY_ACTIVE = 1,
    ENEMY_ACTIVITY_HELD = 2,
    ENEMY_ACTIVITY_DEAD = 3,
};

enum EnemyPhase : uint8_t {
    ENEMY_PHASE_SET = 0,        // set, not yet started
    ENEMY_PHASE_RUNNING = 240,  // running, not to be interrupted
    ENEMY_PHASE_OPEN = 241,     // running, may be replaced
    ENEMY_PHASE_NONE = 255,     // no action, or it has ended
};

enum EnemyVerticalState : uint8_t {
    ENEMY_ON_FLOOR = 0,
    ENEMY_FALLING = 16,
    ENEMY_RISING = 32,
    ENEMY_JUMPING = 48,
    ENEMY_HOVERING = 96,
};

// EnemySlot flags (+40); the type's flags (+52) are their start value.
constexpr uint32_t ENEMY_FLAG_CENTRE_MODE = 0x3;        // GetEnemyHitCentre's mode
constexpr uint32_t ENEMY_FLAG_MAP_ONLY = 0x4;           // moves collide with the map and objects only
constexpr uint32_t ENEMY_FLAG_HOPS_PLAYER = 0x8;        // touching it makes the player hop
constexpr uint32_t ENEMY_FLAG_ATTACHED = 0x10;          // +34 is the parent's slot index
constexpr uint32_t ENEMY_FLAG_NO_ANGLES = 0x20;         // drawn under the fixed matrix
constexpr uint32_t ENEMY_FLAG_DRAW_MODE_1 = 0x80;       // draw mode starts at 1
constexpr uint32_t ENEMY_FLAG_NO_APPROACH = 0x100;      // chooses no approach or strike
constexpr uint32_t ENEMY_FLAG_DIES_ON_LANDING = 0x200;
constexpr uint32_t ENEMY_FLAG_BASE_FLOOR = 0x400;       // stands on the layer's base floor
constexpr uint32_t ENEMY_FLAG_HIT_HOLD = 0x800;
constexpr uint32_t ENEMY_FLAG_LAYER_BIT = 0x2000;
constexpr uint32_t ENEMY_FLAG_WALL_OPTION = 0x4000;     // also changes the horizontal move's walls
constexpr uint32_t ENEMY_FLAG_COLLISION_OPTIONS = 0xFFFFC000;  // << 16 into the height word
constexpr uint32_t ENEMY_FLAG_RIDES_OBJECT = 0x10000;   // +34 is a WorldObject index
constexpr uint32_t ENEMY_FLAG_FAR_TARGET = 0x20000;     // targeted at twice the range
constexpr uint32_t ENEMY_FLAG_MAGIC_PROOF = 0x40000;
constexpr uint32_t ENEMY_FLAG_SECOND_VISIBILITY = 0x80000;
constexpr uint32_t ENEMY_FLAG_SOURCE_PROOF = 0x100000;

// EnemyType members.
constexpr uint32_t ENEMY_TYPE_END = 0;             // u8 model number; 255 ends the type list
constexpr uint32_t ENEMY_TYPE_MODEL = 0;
constexpr uint32_t ENEMY_TYPE_WEIGHT = 2;          // u8 against knock-back, 240+ never pushed
constexpr uint32_t ENEMY_TYPE_ACCELERATION = 3;    // u8, also the friction of a slide
constexpr uint32_t ENEMY_TYPE_TURN_ACCELERATION = 4;
constexpr uint32_t ENEMY_TYPE_GRAVITY = 5;         // u8 added to the fall speed per step
constexpr uint32_t ENEMY_TYPE_LANDING_DAMAGE = 6;  // u8 dealt when it falls onto the player
constexpr uint32_t ENEMY_TYPE_SOUND_BANK_A = 7;    // u8 sound banks 0-63 (bank table entry 2 + n)
constexpr uint32_t ENEMY_TYPE_SOUND_BANK_B = 8;
constexpr uint32_t ENEMY_TYPE_DRAW_VALUE2 = 9;     // u8 start value of the slot's +21
constexpr uint32_t ENEMY_TYPE_SPAWN_RADIUS = 10;   // u8 tiles
constexpr uint32_t ENEMY_TYPE_DESPAWN_RADIUS = 11; // u8 tiles
constexpr uint32_t ENEMY_TYPE_CENTRE = 12;         // s16 x, y, z hit-centre offset
constexpr uint32_t ENEMY_TYPE_RADIUS = 18;         // u16
constexpr uint32_t ENEMY_TYPE_HEIGHT = 20;         // u16
constexpr uint32_t ENEMY_TYPE_AIM_ARC = 22;        // s16 half-arc about the swing a weapon hit must lie in
constexpr uint32_t ENEMY_TYPE_HIT_ARC = 24;        // s16 half-arc from which hits are taken
constexpr uint32_t ENEMY_TYPE_HP = 26;             // u16; a kind-3 child's default joint
constexpr uint32_t ENEMY_TYPE_CHILD_OFFSET = 28;   // u16 a kind-3 child's default height offset
constexpr uint32_t ENEMY_TYPE_EXP = 30;            // s16
constexpr uint32_t ENEMY_TYPE_DEFENCE = 32;        // 8 u16
constexpr uint32_t ENEMY_TYPE_DEATH_AMOUNT = 48;   // u16
constexpr uint32_t ENEMY_TYPE_SCALE = 50;          // s16 Fixed12
constexpr uint32_t ENEMY_TYPE_FLAGS = 52;          // u32
constexpr uint32_t ENEMY_TYPE_FIRST_ACTION = 56;   // 16 u32 EnemyAction addresses, 0 ends the list
// In the map contents file the type's sixteen words from
// ENEMY_TYPE_FIRST_ACTION are offsets into EnemyTypeData (-1 none); map
// loading turns them into console addresses.
constexpr uint32_t ENEMY_TYPE_ACTION_COUNT = 16;
constexpr uint8_t ENEMY_TYPE_LIST_END = 255;

// EnemyAction members (the header every reader takes; parameters from +12).
constexpr uint32_t ENEMY_ACTION_ID = 0;           // u8: 112 is a talk script
constexpr uint32_t ENEMY_ACTION_ANIMATION = 1;    // u8
constexpr uint32_t ENEMY_ACTION_WEIGHT = 2;       // u8 choice weight when not the current action
constexpr uint32_t ENEMY_ACTION_WEIGHT_KEPT = 3;  // u8 choice weight when it is
constexpr uint32_t ENEMY_ACTION_SOUND = 4;        // u8, 255 none
constexpr uint32_t ENEMY_ACTION_FALLS = 7;        // u8, read by action 25
constexpr uint32_t ENEMY_ACTION_STEP = 8;         // s16 animation step per frame
constexpr uint32_t ENEMY_ACTION_SOUND_TRIGGER = 10;  // u16
constexpr uint32_t ENEMY_ACTION_PARAMS = 12;
constexpr uint32_t ENEMY_ACTION_TALK_STEP = 16;   // u8: talk progress kept per map
constexpr uint32_t ENEMY_ACTION_TALK_FLAG = 19;   // u8
constexpr uint8_t ENEMY_ACTION_ID_TALK = 112;
constexpr uint8_t ENEMY_ACTION_NONE = 255;

// Action ids the routines of the enemy records, spawning and choice name.
enum EnemyActionId : uint8_t {
    ENEMY_ACT_IDLE = 0,
    ENEMY_ACT_WANDER = 1,
    ENEMY_ACT_REACTION = 2,
    ENEMY_ACT_DEATH = 3,
    ENEMY_ACT_APPROACH = 4,
    ENEMY_ACT_STEP_BACK = 5,
    ENEMY_ACT_9 = 9,
    ENEMY_ACT_11 = 11,
    ENEMY_ACT_STEP_BACK_13 = 13,
    ENEMY_ACT_STRIKE_18 = 18,
    ENEMY_ACT_SWING_REACTION_19 = 19,
    ENEMY_ACT_SWING_REACTION_20 = 20,
    ENEMY_ACT_START_21 = 21,
    ENEMY_ACT_22 = 22,
    ENEMY_ACT_STRIKE_23 = 23,
    ENEMY_ACT_STRIKE_24 = 24,
    ENEMY_ACT_25 = 25,
    ENEMY_ACT_START_26 = 26,
    ENEMY_ACT_27 = 27,
    ENEMY_ACT_STRIKE_132 = 132,
};

// EnemyPlacement: 16 bytes, record n for slot n, 200 in the map's enemy
// section.
constexpr uint32_t ENEMY_PLACEMENT_SIZE = 16;
constexpr uint32_t EP_KIND = 0, EP_TYPE = 1, EP_OPTIONS = 2, EP_CELL_Z = 3, EP_CELL_X = 4, EP_CHANCE = 5,
                   EP_DROP_ITEM = 6, EP_LAYER = 7, EP_HEADING = 8, EP_LINK = 10, EP_X_OFFSET = 12,
                   EP_HEIGHT_OFFSET = 14;

// The enemy context block, 0x801779A8-0x801779CC.
constexpr uint32_t ENEMY_COLLISION_MASK = 0x801779A8;  // u8 EnemyIgnoreMask: flags the searches pass over
constexpr uint32_t ENEMY_MOVE_MASK = 0x801779AC;       // u32 collision mask of the current enemy's moves
constexpr uint32_t CURRENT_ENEMY_TYPE = 0x801779B0;    // u32 EnemyType address
constexpr uint32_t CURRENT_ENEMY = 0x801779B4;         // u32 EnemySlot address, 0 outside the loop
constexpr uint32_t PARENT_ENEMY_TYPE = 0x801779B8;     // u32
constexpr uint32_t PARENT_ENEMY = 0x801779BC;          // u32
constexpr uint32_t ENEMY_LOOP_INDEX = 0x801779C0;      // s32, 200 after the loop
constexpr uint32_t CURRENT_ENEMY_TYPE_INDEX = 0x801779C4;  // u32
constexpr uint32_t ACTIVE_ENEMY_COUNT = 0x801779C8;    // s32 active enemies updated this frame
constexpr uint32_t ENEMY_FRAME_COUNTER = 0x801779CC;   // s32 frames of the enemy loop
constexpr uint32_t ENEMY_CONTEXT_BLOCK = 0x801779A8;
constexpr uint32_t ENEMY_CONTEXT_BYTES = 0x801779D0 - 0x801779A8;

inline uint32_t EnemySlotAddr(uint32_t index) { return ENEMY_SLOTS + index * ENEMY_SLOT_SIZE; }
inline uint32_t EnemyTypeAddr(uint32_t type) { return ENEMY_TYPES + type * ENEMY_TYPE_SIZE; }
// The index of a slot address (no check).
inline uint32_t EnemySlotIndex(uint32_t slot) { return (slot - ENEMY_SLOTS) / ENEMY_SLOT_SIZE; }
