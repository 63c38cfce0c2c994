// The per-frame scene pass: RenderGameFrame draws one whole game frame in a
// fixed order (camera, texture and HUD-message animation, visible tiles, the
// frame's open, weapon, HUD, map, world entities, overlays, the frame's
// close), and DrawWorldEntities is its world part: enemies, objects, effects
// and decorations tested against the visible-tile grid and drawn when their
// model pack is in memory. The pass also marks which packs and sound banks
// the visible entities need and loads or lets go of them, so that model and
// sound data follow the player through the map; ambient sound emitters play
// from here.
#pragma once
#include <climits>
#include <cstdint>

#include "core/cpu_state.h"

// Enemies: the models of the enemy pack slots (128 + model), the area
// test's radius in cells.
constexpr uint32_t ENEMY_PACK_MODELS = 128;
constexpr int32_t ENEMY_AREA_RADIUS = 3;
constexpr int32_t AMBIENT_MIN_VOLUME = 20;
// Effects: the depth offset of models in the world and of models placed in
// view space.
constexpr int32_t EFFECT_DEPTH_OFFSET = -60, EFFECT_VIEW_SPACE_DEPTH = 20;

// Demand: banks the pass marks are 64 per range; the sound bank table's
// ranges of enemy and object banks, their files in the sound archive.
constexpr uint32_t DEMAND_BANKS = 64;
constexpr uint32_t ENEMY_BANK_ENTRY = 2, OBJECT_BANK_ENTRY = 66, BANK_ENTRY_END = 130;
constexpr uint32_t ENEMY_BANK_FIRST = 32, OBJECT_BANK_FIRST = 96;
constexpr uint32_t OBJECT_PACK_FIRST_FILE = 128;
// Decorations: lit with record 70, blend mode 1.
constexpr uint32_t DECORATION_LIGHT = 70;
constexpr uint8_t DECORATION_DRAW_BYTE = 1;
// Two drawn models turn a half turn about y from their record's heading.
constexpr int32_t HALF_TURN = 2048;

// a0 eye position (four s32), a1 view angles (three s16 and a spare).
void RenderGameFrame(uint8_t* ram, CpuState& cpu);
// RenderGameFrame's three stretches around the platform's frame begin and
// end, for the frame bench that times them apart: the view and the tiles
// in view, the frame's drawing, the frame's disc ticks and unused
// animations after the end.
void Scene_Prepare(uint8_t* ram, CpuState& cpu, uint32_t eye, uint32_t angles);
void Scene_Draw(uint8_t* ram, CpuState& cpu);
void Scene_Finish(uint8_t* ram, CpuState& cpu);
void DrawWorldEntities(uint8_t* ram, CpuState& cpu);
// a0 position (three s32): v0 the visible-tile byte of its cell, 0 outside
// the window.
void IsPositionVisible(uint8_t* ram, CpuState& cpu);
// a0 position, a1 radius in cells: v0 the OR of the bytes of the square.
void IsAreaVisible(uint8_t* ram, CpuState& cpu);
// a0 position, a1 half width, a2 half depth in cells: v0 1 when the
// camera's cell lies in the rectangle round the position's cell.
void IsCameraInArea(uint8_t* ram, CpuState& cpu);
// a0 archive, a1 first file, a2 first slot, a3 count, [sp+16] demand array.
void EnsureModelPacks(uint8_t* ram, CpuState& cpu);
// a0 archive, a1 first bank, a2 first table entry, a3 count, [sp+16]
// demand array.
void EnsureSoundBanks(uint8_t* ram, CpuState& cpu);

// Host forms.
// An ambient emitter's volume for the player where it stands: its own
// volume, less toward the edges of its area (linearly over its fade cells),
// less with the height between them when its flag asks; AMBIENT_SKIPPED
// when it has no fade and the player is outside the area.
constexpr int32_t AMBIENT_SKIPPED = INT32_MIN;
int32_t ScenePass_AmbientVolume(const uint8_t* ram, uint32_t object);
uint8_t ScenePass_PositionVisibility(const uint8_t* ram, int32_t x, int32_t z);
// The square's radius is cut to the window: a larger one covers the same
// cells.
uint8_t ScenePass_AreaVisibility(const uint8_t* ram, int32_t x, int32_t z, int32_t radius);

