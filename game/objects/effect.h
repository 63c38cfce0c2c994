// The effect pool (128 EffectSlot records, first byte 255 = free) and the
// spell table. The modules that own a member add its offset here.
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

// Members the life cycle and map loading touch.
constexpr uint32_t EFFECT_KIND = 0;          // u8: 255 free
constexpr uint32_t EFFECT_DRAW_CONTROL = 8;  // u8: bits 2 and 3 both set: not moved by a world shift
constexpr uint32_t EFFECT_X = 20;            // s32 position x, y, z
constexpr uint8_t EFFECT_FREE = 255;

// Members the scene pass reads.
constexpr uint32_t EFFECT_MODEL = 3;          // u8: model-pack slot 40 + model
constexpr uint32_t EFFECT_MODEL_NUMBER = 4;   // u8, as a world object's
constexpr uint32_t EFFECT_DRAW = 9;           // u8 drawer byte
constexpr uint32_t EFFECT_LAYER_MASK = 10;    // u8
constexpr uint32_t EFFECT_SECOND_LIGHT = 12;  // u8
constexpr uint32_t EFFECT_LIGHT_BLEND = 16;   // s16 Fixed12
constexpr uint32_t EFFECT_ANIM_FRAME = 18;    // u16
constexpr uint32_t EFFECT_ROTATION = 36;      // 3 s16
constexpr uint32_t EFFECT_SCALE = 44;         // 3 s16
constexpr uint32_t EFFECT_ANIM_OWNER = 60;    // animation-cache owner word
// Draw control: bits 0-1 the visibility (0 never drawn, 2 always, 1 and 3
// tested), bits 2-3 the placement.
constexpr uint8_t EFFECT_VISIBILITY_MASK = 0x03;
constexpr uint8_t EFFECT_NEVER_DRAWN = 0, EFFECT_ALWAYS_DRAWN = 2;
constexpr uint8_t EFFECT_PLACEMENT_MASK = 0x0C;
constexpr uint8_t EFFECT_IN_WORLD = 0;       // turned through the camera
constexpr uint8_t EFFECT_VIEW_ATTACHED = 4;  // its own angles, the view-attached matrix
constexpr uint8_t EFFECT_PITCH_ONLY = 8;     // its own angles, the camera's pitch matrix
constexpr uint8_t EFFECT_VIEW_SPACE = 12;    // its own angles, no view matrix
