// The player record and the inventory: one global block each in console RAM.
// Field offsets are relative to PLAYER_RECORD; the modules that own a field
// add it here, so every address of the player has one name.
#pragma once
#include <cstdint>

#include "core/cpu_state.h"

constexpr uint32_t PLAYER_RECORD = 0x8019B4C4;       // 89 words
constexpr uint32_t PLAYER_RECORD_SIZE = 89 * 4;
constexpr uint32_t INVENTORY = 0x8009DE70;           // one count byte per item id
constexpr uint32_t INVENTORY_ITEMS = 120;
constexpr uint8_t INVENTORY_COUNT_MAX = 99;          // no item is carried more often


// The player's body in the world: position words and the word after them.
constexpr uint32_t PLAYER_X = 0xD8;  // s32 at 0x8019B59C
constexpr uint32_t PLAYER_Y = 0xDC;  // s32 at 0x8019B5A0
constexpr uint32_t PLAYER_Z = 0xE0;  // s32 at 0x8019B5A4
constexpr uint32_t PLAYER_W = 0xE4;  // word at 0x8019B5A8
constexpr int32_t PLAYER_BODY_RADIUS = 800;
constexpr int32_t PLAYER_BODY_HEIGHT = 1700;

// Members the save image carries (offsets from PLAYER_RECORD; the
// position and the word after it are PLAYER_X .. PLAYER_W).
constexpr uint32_t PLAYER_EXP = 0x000;               // s32
constexpr uint32_t PLAYER_EXP_NEXT = 0x004;          // s32, experience for the next level
constexpr uint32_t PLAYER_LEVEL = 0x008;             // u8
constexpr uint32_t PLAYER_SAVED_BYTE_09 = 0x009;     // u8, carried in the save only
constexpr uint32_t PLAYER_MAX_HP = 0x012;            // u16; HP, max MP, MP follow
constexpr uint32_t PLAYER_HP = 0x014;
constexpr uint32_t PLAYER_MAX_MP = 0x016;
constexpr uint32_t PLAYER_MP = 0x018;
constexpr uint32_t PLAYER_STR_USES = 0x020;          // u16
constexpr uint32_t PLAYER_MAG_USES = 0x022;          // u16
constexpr uint32_t PLAYER_BASE_STR = 0x024;          // u16
constexpr uint32_t PLAYER_BASE_MAG = 0x026;          // u16
constexpr uint32_t PLAYER_GOLD = 0x02C;              // s32
constexpr uint32_t PLAYER_TIMERS = 0x054;            // 14 s16 status and buff timers
constexpr uint32_t PLAYER_TIMER_COUNT = 14;
constexpr uint32_t PLAYER_MAGIC_SPELL = 0x097;       // u8; quick spell and quick item follow
constexpr uint32_t PLAYER_WEAPON = 0x09B;            // u8
constexpr uint32_t PLAYER_EQUIPMENT = 0x0C0;         // 7 u8 item ids
constexpr uint32_t PLAYER_EQUIPMENT_COUNT = 7;
constexpr uint32_t PLAYER_OPTION_SOUND = 0x0C7;      // u8; music, the two HUD switches, item view, view bob follow
constexpr uint32_t PLAYER_OPTION_MUSIC = 0x0C8;
constexpr uint32_t PLAYER_OPTION_HUD_BARS = 0x0C9;
constexpr uint32_t PLAYER_OPTION_HUD_COMPASS = 0x0CA;
constexpr uint32_t PLAYER_OPTION_ITEM_VIEW = 0x0CB;
constexpr uint32_t PLAYER_OPTION_VIEW_BOB = 0x0CC;
constexpr uint32_t PLAYER_LANGUAGE = 0x0D6;          // s16, 0-2
constexpr uint32_t PLAYER_VIEW_ANGLES = 0x0F8;       // 3 s16 pitch, yaw, roll and a spare halfword
constexpr uint32_t PLAYER_LAYER_OFFSET = 0x128;      // s16, 0 lower layer, 5 upper

// Members the life cycle and map loading touch.
constexpr uint32_t PLAYER_ALL_AI = 0x00A;        // u8: the enemy-activation flag: 1 after a spawn, cleared by the game loop each frame
constexpr uint32_t PLAYER_OPTION_COUNT = 6;      // option bytes 0xC7..0xCC, all set at start-up
constexpr uint32_t PLAYER_LANGUAGE_COUNT = 3;

// The other members, by the use the player code makes of them.
// Character values.
constexpr uint32_t PLAYER_WEAPON_RECOVERY = 0x00B;   // u8: frames before the gauge refills and a swing may start
constexpr uint32_t PLAYER_RUN_FLAG = 0x00D;          // u8: 0 while the run button is held
constexpr uint32_t PLAYER_SPEED_FACTOR = 0x00E;      // s16 Fixed12 added to the walking speed
constexpr uint32_t PLAYER_STRENGTH_WEIGHT = 0x010;   // s16, 4096 at rest
constexpr uint32_t PLAYER_WEAPON_GAUGE = 0x01A;      // u16 0..5000
constexpr uint32_t PLAYER_GAUGE_AT_SWING = 0x01C;    // u16
constexpr uint32_t PLAYER_MAGIC_GAUGE = 0x01E;       // u16 0..5000; the HUD's gauge-limit bar
constexpr uint32_t PLAYER_STR = 0x028;               // u16 effective STR (derived)
constexpr uint32_t PLAYER_MAG = 0x02A;               // u16 effective MAG (derived)
constexpr uint32_t PLAYER_ATTACK = 0x030;            // 8 s16 attack values (derived)
constexpr uint32_t PLAYER_ATTACK_COUNT = 8;
constexpr uint32_t PLAYER_DEFENCE = 0x042;           // 9 s16 defence values (derived)
constexpr uint32_t PLAYER_DEFENCE_COUNT = 9;
// Status and buff timers (s16 frames), the first of them PLAYER_TIMERS.
constexpr uint32_t PLAYER_POISON = 0x054;
constexpr uint32_t PLAYER_WEAKNESS = 0x056;          // level, ramps toward its target
constexpr uint32_t PLAYER_WEAKNESS_TARGET = 0x058;
constexpr uint32_t PLAYER_DARKNESS = 0x05A;
constexpr uint32_t PLAYER_DARKNESS_TARGET = 0x05C;
constexpr uint32_t PLAYER_SLOW = 0x05E;
constexpr uint32_t PLAYER_PARALYSIS = 0x060;
constexpr uint32_t PLAYER_GUARD_BUFF = 0x062;        // defence 5 +50
constexpr uint32_t PLAYER_ARMOUR_BUFF = 0x064;       // defences 0, 1, 2 +30
constexpr uint32_t PLAYER_LIGHT = 0x066;
constexpr uint32_t PLAYER_LIGHT_TARGET = 0x068;
constexpr uint32_t PLAYER_MP_FULL = 0x06C;
constexpr uint32_t PLAYER_MAGIC_BUFF = 0x06E;        // effective MAG +30
// Combat and equipment.
constexpr uint32_t PLAYER_FRAME_COUNTER = 0x074;     // u32, 0 at a spawn
constexpr uint32_t PLAYER_SPECIAL_MOVE_STEP = 0x078; // u32 address in the special-move button list
constexpr uint32_t PLAYER_LAST_SPELL = 0x07C;        // u32 SpellRecord address of the last cast, 0 none
constexpr uint32_t PLAYER_WEAPON_MODEL = 0x084;      // u32 address of the weapon model buffer, set at start-up
constexpr uint32_t PLAYER_NOCKED_ARROW = 0x08C;      // u32 EffectSlot address, 0 none
constexpr uint32_t PLAYER_HIT_WINDOW = 0x092;        // s16
constexpr uint32_t PLAYER_SWING_SOUND_FRAME = 0x094; // s16
constexpr uint32_t PLAYER_SPECIAL_MOVE_WINDOW = 0x096;  // u8 frames
constexpr uint32_t PLAYER_QUICK_SPELL = 0x098;       // u8, 255 none
constexpr uint32_t PLAYER_QUICK_ITEM = 0x099;        // u8, 255 none
constexpr uint32_t PLAYER_GUARD = 0x0A0;             // u8: hits ignored, walking and turning halved
constexpr uint32_t PLAYER_ITEM_RECORDS = 0x0A4;      // 7 u32 ItemRecord addresses, by equipment byte
constexpr uint32_t PLAYER_MOVE_STATE = 0x0CD;        // u8 movement state
constexpr uint32_t PLAYER_VERTICAL_STATE = 0x0D0;    // u8
constexpr uint32_t PLAYER_SPELL_FIRING = 0x0D1;      // u8, 255 none
constexpr uint32_t PLAYER_SPELL_SHOTS = 0x0D2;       // u8 shots of it still to fire
constexpr uint32_t PLAYER_SPELL_INTERVAL = 0x0D3;    // u8 frames between shots
constexpr uint32_t PLAYER_SPELL_COUNTDOWN = 0x0D4;   // u8 frames to the next shot
constexpr uint32_t PLAYER_FELL_TO_DEATH = 0x0D5;     // u8
// Position, view and motion.
constexpr uint32_t PLAYER_MOVE_DX = 0x0E8;           // s16 movement of the last frame, dy and dz follow
constexpr uint32_t PLAYER_MOVE_DY = 0x0EA;
constexpr uint32_t PLAYER_MOVE_DZ = 0x0EC;
constexpr uint32_t PLAYER_DRAWN_ANGLES = 0x0F0;      // 3 s16 pitch, yaw, roll as drawn
constexpr uint32_t PLAYER_PITCH = 0x0F8;             // s16 base view angles (PLAYER_VIEW_ANGLES)
constexpr uint32_t PLAYER_YAW = 0x0FA;
constexpr uint32_t PLAYER_ROLL = 0x0FC;
constexpr uint32_t PLAYER_OFFSETS_A = 0x100;         // 3 s16: tilt of a hit or of dying
constexpr uint32_t PLAYER_DYING_COUNT = 0x106;       // s16
constexpr uint32_t PLAYER_OFFSETS_B = 0x108;         // 3 s16: riding, boarding, the hop's roll
constexpr uint32_t PLAYER_OFFSETS_C = 0x110;         // 3 s16: the pitch of a fall and landing
constexpr uint32_t PLAYER_SPELL_LAUNCH = 0x118;      // 3 s16 launch offset of the next spell
constexpr uint32_t PLAYER_HEADROOM_A = 0x120;        // s32; also the row of band overlay 1 (240 or more: none)
constexpr uint32_t PLAYER_HEADROOM_B = 0x124;        // s32; also the row of band overlay 2
constexpr uint32_t PLAYER_STRAFE_VELOCITY = 0x12A;   // s16, then forward, frame speed, turn, pitch velocity
constexpr uint32_t PLAYER_FORWARD_VELOCITY = 0x12C;
constexpr uint32_t PLAYER_FRAME_SPEED = 0x12E;       // s16 walking speed of the frame, the bob's step
constexpr uint32_t PLAYER_TURN_VELOCITY = 0x130;
constexpr uint32_t PLAYER_PITCH_VELOCITY = 0x132;
constexpr uint32_t PLAYER_EYE_DROP = 0x134;          // s16, then bob phase, squash, vertical speed
constexpr uint32_t PLAYER_BOB_PHASE = 0x136;
constexpr uint32_t PLAYER_SQUASH = 0x138;
constexpr uint32_t PLAYER_VERTICAL_SPEED = 0x13A;    // s16, positive downward
constexpr uint32_t PLAYER_HIT_FLASH = 0x13C;         // s16, then its u16 decrement
constexpr uint32_t PLAYER_HIT_FLASH_STEP = 0x13E;
constexpr uint32_t PLAYER_HELD = 0x142;              // u16 buttons held (1 = held)
constexpr uint32_t PLAYER_HELD_BEFORE = 0x144;       // u16 the frame before
constexpr uint32_t PLAYER_WALK_SPEED = 0x148;        // s32
constexpr uint32_t PLAYER_TURN_RATE = 0x14C;         // s32
constexpr uint32_t PLAYER_STATE_PARAMS = 0x150;      // 16 bytes, laid out by movement state
constexpr uint32_t PLAYER_STATE_PARAMS_SIZE = 16;

// The eye stands this far above the feet, less the eye drop and the squash.
constexpr int32_t PLAYER_EYE_HEIGHT = 1600;
constexpr uint8_t PLAYER_NONE = 255;  // no weapon, spell, item or equipment

// Movement states.
enum PlayerMoveState : uint8_t {
    MOVE_NORMAL = 0,
    MOVE_RIDING = 1,
    MOVE_BOARDING = 2,
    MOVE_PUSHED = 3,
    MOVE_HOP = 4,
    MOVE_STEPPING_OFF = 5,
    MOVE_RECOIL = 16,
    MOVE_DYING = 17,
    MOVE_STAGGER = 18,
};
// Vertical states.
enum PlayerVerticalState : uint8_t {
    VERTICAL_ON_FLOOR = 0,
    VERTICAL_DROP = 16,
    VERTICAL_CLIMB = 32,
    VERTICAL_FALL = 64,
    VERTICAL_LANDING = 80,
};

// The game database's records the player reads.
constexpr uint32_t WEAPON_RECORDS = 0x801CB8AC;
constexpr uint32_t WEAPON_RECORD_SIZE = 68;
// Weapons are the items 0-20, the weapon id is the item id. The records of
// 18, 19 and 20 lie on the map grid's first cells: the database puts them
// there at start-up and every map's grid then takes their place, as on the
// console.
constexpr uint32_t WEAPON_COUNT = 21;
constexpr uint32_t WEAPON_ATTACK = 6;         // 8 u16 attack components
constexpr uint32_t WEAPON_HP_REGEN = 22;      // u16 period in frames, 0 none
constexpr uint32_t WEAPON_MP_REGEN = 24;      // u16
constexpr uint32_t ITEM_RECORDS = 0x801DD318;
constexpr uint32_t ITEM_RECORD_SIZE = 32;
constexpr uint32_t FIRST_EQUIPMENT_ITEM = 21; // the database fills records from this id
constexpr uint32_t ITEM_DEFENCE = 2;          // 9 u16 defence bonuses
constexpr uint32_t ITEM_HP_REGEN = 20;        // u16 period, 0 none
constexpr uint32_t ITEM_HP_DRAIN = 22;        // u16 period, 0 none
constexpr uint32_t LEVEL_TABLE = 0x80079194;
constexpr uint32_t LEVEL_ROW_SIZE = 12;
constexpr uint32_t LEVEL_ROWS = 100;
constexpr uint32_t LEVEL_MAX_HP = 0, LEVEL_MAX_MP = 2, LEVEL_STR_STEP = 4, LEVEL_MAG_STEP = 6, LEVEL_EXP = 8;
// SpellRecord (SPELL_TABLE, game/objects/effect.h).
constexpr uint32_t SPELL_LEARNED = 0;         // u8
constexpr uint32_t SPELL_GAUGE_DIVISOR = 1;   // u8 the magic gauge refills slower while this was the last cast
constexpr uint32_t SPELL_MP_COST = 22;        // u16

inline uint32_t WeaponRecordAddr(uint32_t id) { return WEAPON_RECORDS + WEAPON_RECORD_SIZE * id; }
inline uint32_t ItemRecordAddr(uint32_t id) { return ITEM_RECORDS + ITEM_RECORD_SIZE * id; }
inline uint32_t LevelRowAddr(uint32_t row) { return LEVEL_TABLE + LEVEL_ROW_SIZE * row; }
inline constexpr uint32_t PlayerAddr(uint32_t member) { return PLAYER_RECORD + member; }

// Inventory and button assignments.
void AddItem(uint8_t* ram, CpuState& cpu);           // a0 item id; v0 0 added, 1 full
void RemoveItem(uint8_t* ram, CpuState& cpu);        // a0 item id; v0 0 taken, 1 none left
void SelectSpell(uint8_t* ram, CpuState& cpu);       // a0 spell id or 255: the magic button
void AssignQuickSpell(uint8_t* ram, CpuState& cpu);  // a0 spell id or 255; v0 a0
void AssignQuickItem(uint8_t* ram, CpuState& cpu);   // a0 item id or 255; v0 a0
// The first-person weapon as the weapon drawer reads it.
constexpr uint32_t PLAYER_WEAPON_RECORD_PTR = 0x080;  // u32 console address of the WeaponRecord in use
constexpr uint32_t PLAYER_WEAPON_ANIM_OWNER = 0x088;  // the weapon model's animation-cache owner word
constexpr uint32_t PLAYER_SWING_FRAME = 0x090;        // s16, -1 no swing: no weapon drawn
constexpr uint32_t PLAYER_SWING_KIND = 0x09A;         // u8, the weapon pack's animation
constexpr int16_t PLAYER_NO_SWING = -1;
// Members of the weapon swing.
constexpr uint32_t PLAYER_SWING_START_BYTE = 0x09C;     // u8, cleared at each swing start; no other use
constexpr uint32_t PLAYER_WEAPON_MAGIC_CHARGES = 0x09E; // u8 weapon-magic releases left in the swing
constexpr uint32_t PLAYER_POWER_SWING = 0x09F;          // u8 1: both gauges were full at the start
// WeaponRecord members of the swing (u16 unless marked).
constexpr uint32_t WEAPON_SOUND = 0;                   // u8 sound effect of the swing
constexpr uint32_t WEAPON_GAUGE_DIVISOR = 1;           // u8 of the gauge refill
constexpr uint32_t WEAPON_MAGIC = 3;                   // u8 spell a power swing releases, 255 none
constexpr uint32_t WEAPON_SPECIAL_SPELL = 4;           // u8 spell of the special move, 255 none
constexpr uint32_t WEAPON_MAGIC_CHARGES = 5;           // u8 releases of one power swing
constexpr uint32_t WEAPON_REACH = 26;                  // the probe's length (the bows' draw limit)
constexpr uint32_t WEAPON_STEP = 28;                   // swing frames per frame, normal swing
constexpr uint32_t WEAPON_WINDOW = 30;                 // its one hit window
constexpr uint32_t WEAPON_MAGIC_FIRST = 32;            // frames in which a power swing releases magic
constexpr uint32_t WEAPON_MAGIC_LAST = 34;
constexpr uint32_t WEAPON_SPECIAL_STEP = 36;           // special move: step (0 none), first window,
constexpr uint32_t WEAPON_SPECIAL_WINDOW = 38;         // last frame opening a window, frames between
constexpr uint32_t WEAPON_SPECIAL_LAST_WINDOW = 40;
constexpr uint32_t WEAPON_SPECIAL_REPEAT = 42;
constexpr uint32_t WEAPON_SOUND_FRAME = 44;            // normal swing's sound frame
constexpr uint32_t WEAPON_SPECIAL_SOUND_FRAME = 46;    // special move: first and last sound, interval
constexpr uint32_t WEAPON_SPECIAL_LAST_SOUND = 48;
constexpr uint32_t WEAPON_SPECIAL_SOUND_REPEAT = 50;
constexpr uint32_t WEAPON_POINT_VERTEX = 58;           // s16 model vertex of the point
constexpr uint32_t WEAPON_AIM_VERTEX = 66;             // s16 second vertex (bows: the arrow's aim)
// WeaponRecord members the weapon drawer reads.
constexpr uint32_t WEAPON_VIEW_OFFSET = 52;  // 3 s16: the model's place in view space
constexpr uint32_t WEAPON_VIEW_ANGLES = 60;  // 3 s16

// Members the map objects read.
constexpr uint32_t PLAYER_REVEAL = 0x06A;  // s16 timer of the reveal effect: hidden objects show while it runs
