// The effect pool (128 EffectSlot records, first byte 255 = free) and the
// spell table. The pool is shared with the draw pass and the map change's
// world shift, so every offset and width here is the console's.
#pragma once
#include <cstdint>

constexpr uint32_t EFFECT_POOL = 0x8019ED80;
constexpr uint32_t EFFECT_SLOT_SIZE = 72;
constexpr uint32_t EFFECT_SLOT_COUNT = 128;
constexpr uint32_t SPELL_TABLE = 0x8019E700;
constexpr uint32_t SPELL_RECORD_SIZE = 26;
constexpr uint32_t SPELL_COUNT = 64;

inline uint32_t EffectSlotAddr(uint32_t index) { return EFFECT_POOL + index * EFFECT_SLOT_SIZE; }
inline uint32_t SpellRecordAddr(uint32_t id) { return SPELL_TABLE + id * SPELL_RECORD_SIZE; }

// ---- EffectSlot members ----------------------------------------------------
// u8 flags: 255 free; bits 0-2 the hit class (the contact test's mask), bits
// 4-5 the source class of hits on enemies (0x10 the player's).
constexpr uint32_t EFFECT_KIND = 0;
constexpr uint32_t EFFECT_TYPE = 1;           // u8 effect type, also the SpellTable index of its hits
constexpr uint32_t EFFECT_SPAWN_MODEL = 2;    // u8 the model the set-up gave
constexpr uint32_t EFFECT_MODEL = 3;          // u8 drawn from model-pack slot 40 + model
constexpr uint32_t EFFECT_MODEL_OBJECT = 4;   // u8 <128 animated object, else static object & 127
constexpr uint32_t EFFECT_SPARE_5 = 5;        // u8, 0 at spawn
constexpr uint32_t EFFECT_PARAM = 6;          // u8 the spawner's value; multiplier of hits on the player
constexpr uint32_t EFFECT_STATE = 7;          // u8 sub-state of the type's update
constexpr uint32_t EFFECT_DRAW_CONTROL = 8;   // u8 draw flags: bits 0-1 visibility, 2-3 transform kind
constexpr uint32_t EFFECT_DRAW_BYTE = 9;      // u8 drawer: 255 lit, 254 depth-cued, else a fade level
constexpr uint32_t EFFECT_LAYER_MASK = 10;    // u8 map layers it is drawn in
constexpr uint32_t EFFECT_DELAY = 11;         // u8 contact tests left that report nothing
constexpr uint32_t EFFECT_LIGHT_RECORD = 12;  // u8 255 the cell's light, else a LightRecord
constexpr uint32_t EFFECT_SUBSTEP = 13;       // u8 1: the straight movers test each step's midpoint
constexpr uint32_t EFFECT_LIFE = 14;          // s16 frames left, -1 endless
constexpr uint32_t EFFECT_LIGHT_BLEND = 16;   // s16 Fixed12 share of the light record
constexpr uint32_t EFFECT_FRAME = 18;         // u16 animation frame
constexpr uint32_t EFFECT_X = 20;             // s32 position x, y, z, then the fourth word w
constexpr uint32_t EFFECT_Y = 24;
constexpr uint32_t EFFECT_Z = 28;
constexpr uint32_t EFFECT_W = 32;
constexpr uint32_t EFFECT_ROTATION = 36;      // s16 x, y (heading), z, then a fourth halfword
constexpr uint32_t EFFECT_PITCH = 36;
constexpr uint32_t EFFECT_HEADING = 38;
constexpr uint32_t EFFECT_ROLL = 40;
constexpr uint32_t EFFECT_ROTATION_W = 42;
constexpr uint32_t EFFECT_SCALE_X = 44;       // s16 Fixed12, y and z follow
constexpr uint32_t EFFECT_SCALE_Y = 46;
constexpr uint32_t EFFECT_SCALE_Z = 48;
constexpr uint32_t EFFECT_WORD_50 = 50;       // s16 per type
constexpr uint32_t EFFECT_VELOCITY = 52;      // s16 vx, vy, vz, then a fourth halfword
constexpr uint32_t EFFECT_VX = 52;
constexpr uint32_t EFFECT_VY = 54;
constexpr uint32_t EFFECT_VZ = 56;
constexpr uint32_t EFFECT_VW = 58;
constexpr uint32_t EFFECT_ANIM_OWNER = 60;    // u32 the animation cache's word
constexpr uint32_t EFFECT_WORK = 64;          // 8 bytes per type from here
constexpr uint32_t EFFECT_WORK_64 = 64;
constexpr uint32_t EFFECT_WORK_65 = 65;
constexpr uint32_t EFFECT_WORK_66 = 66;
constexpr uint32_t EFFECT_WORK_68 = 68;
constexpr uint32_t EFFECT_WORK_69 = 69;
constexpr uint32_t EFFECT_WORK_70 = 70;
constexpr uint32_t EFFECT_WORK_SIZE = 8;

constexpr uint8_t EFFECT_FREE = 255;
constexpr int16_t EFFECT_ENDLESS = -1;

// Flags byte: the hit class and the source class.
constexpr uint8_t EFFECT_HIT_CLASS_MASK = 0x07;
constexpr uint8_t EFFECT_HITS_PLAYER = 0x01;   // area hits reach the player
constexpr uint8_t EFFECT_HITS_ENEMIES = 0x02;  // area hits reach the enemies
constexpr uint8_t EFFECT_SOURCE_MASK = 0x30;
constexpr uint8_t EFFECT_SOURCE_PLAYER = 0x10;

// Draw flags values the effect code stores.
constexpr uint8_t EFFECT_NOT_DRAWN = 0;
constexpr uint8_t EFFECT_DRAWN = 1;

// Draw control: bits 0-1 the visibility (EFFECT_NOT_DRAWN never drawn, 2
// always, 1 and 3 tested against the visible tiles), bits 2-3 the placement.
constexpr uint8_t EFFECT_VISIBILITY_MASK = 0x03;
constexpr uint8_t EFFECT_ALWAYS_DRAWN = 2;
constexpr uint8_t EFFECT_PLACEMENT_MASK = 0x0C;
constexpr uint8_t EFFECT_IN_WORLD = 0;       // turned through the camera
constexpr uint8_t EFFECT_VIEW_ATTACHED = 4;  // its own angles, the view-attached matrix
constexpr uint8_t EFFECT_PITCH_ONLY = 8;     // its own angles, the camera's pitch matrix
constexpr uint8_t EFFECT_VIEW_SPACE = 12;    // its own angles, no view matrix

// Model packs of effects: slot 40 + model.
constexpr uint32_t EFFECT_MODEL_PACK_BASE = 40;

// ---- Globals of the effect code --------------------------------------------
constexpr uint32_t CURRENT_SPELL = 0x801A1180;         // u32 SpellRecord of the current effect's type
constexpr uint32_t CURRENT_EFFECT = 0x801A1184;        // u32 EffectSlot being updated
constexpr uint32_t CURRENT_EFFECT_INDEX = 0x801A1188;  // s32 slot index UpdateEffects visits
// Four buffers of 24 entries of 24 bytes (position x, y, z, w and rotation
// x, y, z, w) that type-6 effects leave trails in, handed out in turn.
constexpr uint32_t TRAIL_BUFFERS = 0x801DE654;
constexpr uint32_t TRAIL_BUFFER_COUNT = 4;
constexpr uint32_t TRAIL_BUFFER_ENTRIES = 24;
constexpr uint32_t TRAIL_ENTRY_SIZE = 24;
constexpr uint32_t TRAIL_BUFFER_SIZE = TRAIL_BUFFER_ENTRIES * TRAIL_ENTRY_SIZE;  // 576
constexpr uint32_t TRAIL_BUFFER_INDEX = 0x800763A0;    // s32 next buffer, 0-3
constexpr uint32_t EFFECT_SOUND_NEXT_TICK = 0x80076444; // s32 TotalTicks before which type 102 is silent
// Three s16: the part of the last straight step BackOffEffect takes back.
constexpr uint32_t EFFECT_HALF_STEP = 0x80076468;

// ---- SpellRecord members the effect code reads (hits); the player's are in
// game/player/player_record.h ----------------------------------------------
constexpr uint32_t SPELL_STATUS = 4;        // u8 status word of a hit on the player
constexpr uint32_t SPELL_DAMAGE_0 = 6;      // s16 d0, d1, d2 at +6, +8, +10
constexpr uint32_t SPELL_DAMAGE_3 = 12;     // s16 d3 .. d7 at +12 .. +20

// HitRecord contact marks (bits 16-19 of the contact word).
constexpr uint32_t HIT_MARKS_MASK = 0xF0000;
constexpr uint32_t HIT_MARK_ENEMY = 0x10000;  // sets the hit enemy's flag 0x800
constexpr uint32_t HIT_WEAPON = 0x20000;      // a weapon hit (kind 1) instead of magic (kind 2)
constexpr uint32_t HIT_KIND_WEAPON = 1;
constexpr uint32_t HIT_KIND_MAGIC = 2;
// The scale of every contact hit of the pool (DamageEnemy takes 5000 as once).
constexpr uint32_t EFFECT_CONTACT_SCALE = 5000;
