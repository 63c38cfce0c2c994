// The model instance drawers: each loads the geometry coprocessor with a
// model's matrices and the lighting of a map light record, picks the model's
// TMD object (static, or decoded through the vertex animation cache), runs
// one vertex pass and one polygon drawer. World entities (enemies, objects,
// effects, decorations), models centred on the camera (objects of class
// 240) and the first-person weapon.
#pragma once
#include <cstdint>

#include "core/cpu_state.h"

// The matrix of models drawn attached to the view rather than through the
// camera (game data).
constexpr uint32_t VIEW_ATTACHED_MATRIX = 0x800679F4;

// Draw bytes.
constexpr uint8_t DRAW_LIT = 255;
constexpr uint8_t DRAW_DEPTH_CUED = 254;
constexpr uint8_t DRAW_LIT_NO_RAISE = 128;  // lit, without the depth raise of models at or above the eye
constexpr uint8_t NO_SECOND_LIGHT = 255;
// Added to the depth offset of a model whose relative y is 0 or less.
constexpr int32_t ENTITY_DEPTH_RAISE = 240;
// The weapon's ordering-table offset.
constexpr uint32_t WEAPON_OT_OFFSET = 100;

// a0 layer (1 lower, else upper), a1 pack slot, a2 &position (3 s32), a3
// &angles (3 s16); [sp+16] &scale (3 s16, 0 none), [sp+20] &owner word,
// [sp+24] &view matrix (0 none), [sp+28] model number, [sp+32] frame,
// [sp+36] second light record (255 none), [sp+40] blend factor toward it,
// [sp+44] draw byte, [sp+48] depth offset.
void DrawEntityModel(uint8_t* ram, CpuState& cpu);
// a0 pack slot, a1 &angles, a2 &owner word, a3 model number; [sp+16] frame,
// [sp+20] blend mode, [sp+24] light (bits 0-6 the record, bit 7 negate its
// light matrix), [sp+28] ordering-table index.
void DrawEnemyModel(uint8_t* ram, CpuState& cpu);
void DrawWeaponModel(uint8_t* ram, CpuState& cpu);
