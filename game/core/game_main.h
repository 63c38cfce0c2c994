// The game's main and its life cycle: console libraries up, every game
// subsystem started, the title menu, the first map, then the per-frame loop
// until the exit code is set.
#pragma once
#include <cstdint>

#include "core/cpu_state.h"

void GameMain(uint8_t* ram, CpuState& cpu);
void GameLoop(uint8_t* ram, CpuState& cpu);
// One frame of the loop before its scene pass (the updates, the map load's
// step, the view, the sound listener, the disc queue and the sound bank),
// on the loop's view pair (eye, angles): the loop's own steps, for the
// loop and the frame bench alike.
void GameLoop_UpdateFrame(uint8_t* ram, CpuState& cpu, uint32_t eye, uint32_t angles);

// Life-cycle tables GameLoop clears at its start (start, word count).
struct ClearedArea {
    uint32_t start;
    uint32_t words;
};
constexpr ClearedArea LIFE_CYCLE_CLEARED_AREAS[] = {
    {0x80180138, 24380},  // packet buffers, ordering tables and the scene state after them
    {0x8019B4C4, 89},     // PlayerRecord
    {0x801B5198, 3654},   // the progress area
    {0x801CBD74, 17937},  // MapGrid and the areas after it
    {0x801779F0, 8657},   // the object-type table and WorldObjects
    {0x8016E608, 9459},   // EnemySlots and the enemy type tables
    {0x8019E700, 2723},   // SpellTable and EffectPool
    {0x8019A628, 935},    // the sound-control state
};

// Tests' seam: a routine run at the start of every frame of the loop with
// the number of frames run so far. Returning false ends the loop there, as
// if the exit code had been set, without writing the exit record. Null (the
// program's setting) runs no hook.
using GameFrameHook = bool (*)(uint8_t* ram, CpuState& cpu, uint32_t frame, void* context);
void GameLoop_SetFrameHook(GameFrameHook hook, void* context);
