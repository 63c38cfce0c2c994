// Enemy spawning and the per-frame enemy loop: the slots filled from the
// map's placements, each enemy started at its home when the player comes
// into its ring, held back or put to sleep at home by the activation rules,
// the active ones handed to the AI (every fourth frame first to the choice
// of their next action), and enemies that ride map objects kept on them.
#pragma once
#include <cstdint>

#include "core/cpu_state.h"

void SpawnMapEnemies(uint8_t* ram, CpuState& cpu);        // a0 the map's 200 EnemyPlacement records
void InitEnemyFromType(uint8_t* ram, CpuState& cpu);      // a0 slot
void PlaceEnemyAtHome(uint8_t* ram, CpuState& cpu);       // a0 slot
void StartEnemy(uint8_t* ram, CpuState& cpu);             // a0 slot
void RespawnEnemy(uint8_t* ram, CpuState& cpu);           // a0 slot
void MarkEnemyDead(uint8_t* ram, CpuState& cpu);          // a0 slot
void FinishDyingEnemies(uint8_t* ram, CpuState& cpu);
void UpdateEnemies(uint8_t* ram, CpuState& cpu);
void UpdateEnemyActivation(uint8_t* ram, CpuState& cpu);  // on CurrentEnemy
void ReconsiderEnemyAction(uint8_t* ram, CpuState& cpu);  // on CurrentEnemy

// SpawnMapEnemies over placements of which `size` bytes are the map's: a
// record past them leaves its slot free. The map loader gives the bytes up
// to its contents file's end.
void Enemies_SpawnPlacements(uint8_t* ram, CpuState& cpu, uint32_t placements, uint32_t size);

// One tile of the spawn and despawn radii.
constexpr int32_t ENEMY_RADIUS_TILE = 2048;
// A rider of a map object stands this far above the object's position.
constexpr int32_t ENEMY_RIDE_LIFT = 500;
