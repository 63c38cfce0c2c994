// Enemy queries: which enemy occupies a place (for bodies, and with dying
// ones for movement), the best target in front of a viewpoint, where a joint
// of an enemy's model and its hit centre are, and the enemies' plainest
// attack, a reach and arc test against the player.
#pragma once
#include <cstdint>

#include "core/cpu_state.h"

void FindEnemyAt(uint8_t* ram, CpuState& cpu);            // a0-a2 x, y, z, a3 radius, [sp+16] height; v0 index or -1
void FindEnemyCollision(uint8_t* ram, CpuState& cpu);     // as FindEnemyAt, dying enemies counted
void FindEnemyTarget(uint8_t* ram, CpuState& cpu);        // a0 from, a1 yaw, a2 pitch, a3 range, [sp+16..28]; v0 slot or 0
void EnemyContactAttack(uint8_t* ram, CpuState& cpu);     // on CurrentEnemy; v0 1 when the player was hit
void GetEnemyJointPosition(uint8_t* ram, CpuState& cpu);  // a0 slot, a1 vertex, a2 &s32 x, y, z; v0 1
void GetEnemyHitCentre(uint8_t* ram, CpuState& cpu);      // a0 slot, a1 &s32 x, y, z; v0 address of the centre

// The player's body height as the enemy attacks measure it.
constexpr int32_t ENEMY_TARGET_BODY_HEIGHT = 1700;
