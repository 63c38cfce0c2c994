// Enemy actions and animation: looking an action up in the type's list,
// setting and ending it, the weighted choice of the next action by distance,
// height and facing toward the player, and the frame routines the actions
// play their animations with.
#pragma once
#include <cstdint>

#include "core/cpu_state.h"

void FindEnemyAction(uint8_t* ram, CpuState& cpu);       // a0 type address, a1 id; v0 action or 0
void SetEnemyActionRecord(uint8_t* ram, CpuState& cpu);  // a0 slot, a1 action address or 0
void SetEnemyAction(uint8_t* ram, CpuState& cpu);        // a0 slot, a1 id
void ChooseEnemyAction(uint8_t* ram, CpuState& cpu);     // a0 distance to the player
void ScoreEnemyAction(uint8_t* ram, CpuState& cpu);      // a0 action, a1 distance; v0 score
void EndEnemyAction(uint8_t* ram, CpuState& cpu);
void StartEnemyAnimation(uint8_t* ram, CpuState& cpu);   // a0 animation, 255 none
void SetEnemyAnimation(uint8_t* ram, CpuState& cpu);     // a0 animation, 255 none
void LoopEnemyAnimation(uint8_t* ram, CpuState& cpu);    // a0 slot, a1 step
void PlayEnemyAnimation(uint8_t* ram, CpuState& cpu);    // a0 slot, a1 step
void EnemyFramePassed(uint8_t* ram, CpuState& cpu);      // a0 slot, a1 key frame; v0 0 or 1
void SetEnemyHovering(uint8_t* ram, CpuState& cpu);

// The score of an action that may not be chosen: below the choice's
// starting best of -2, so it never wins.
constexpr int32_t ENEMY_ACTION_INELIGIBLE = -3;
