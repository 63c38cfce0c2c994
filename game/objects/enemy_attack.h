// Enemy attacks: one attack of the enemy being updated, launched from a
// point of its model (a joint, an offset turned with the enemy, or a joint
// aimed along the line of two): aimed and lobbed missiles, a homing beam,
// missiles rained from above, held and fused fireballs, and summons of a
// further enemy into the dynamic slots. The attack id is the effect type it
// spawns (with few exceptions). The attack script of enemy action 25 calls
// it once per attack of a burst.
#pragma once
#include <cstdint>

#include "core/cpu_state.h"

// On CurrentEnemy. a0 attack id 1-123, a1 parameter (its low byte is every
// spawned effect's param), a2 mode: a joint number, -1 (offset) or -2 (two
// joints); then by mode:
//   joint: a3 extra 1, [sp+16] extra 2;
//   -1: a3, [sp+16], [sp+20] offset x, y, z (s16), [sp+24] extra 1;
//   -2: a3 joint A, [sp+16] joint B, [sp+20] blend t (Fixed12).
// Extra 1 is the address of the caller's script words (the summons and the
// held fireball read the word at extra 1 + 4), extra 2 the caller's burst
// counter (0 in the first burst). No result.
void EnemyAttack(uint8_t* ram, CpuState& cpu);

constexpr int32_t ENEMY_ATTACK_OFFSET = -1;
constexpr int32_t ENEMY_ATTACK_TWO_JOINTS = -2;
// Every effect of an enemy attack: contact class 3 (the map, objects, the
// enemies and the player) from the source class 0x20.
constexpr uint32_t ENEMY_ATTACK_EFFECT_FLAGS = 0x23;
// The summoned enemies' actions: rising from below, spinning (attack 110),
// and a thrown body (attack 112).
constexpr uint8_t ENEMY_ACT_SUMMON_RISE = 29;
constexpr uint8_t ENEMY_ACT_THROWN_BODY = 30;
