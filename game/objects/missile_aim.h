// Missile aiming: the launch velocity of a missile an enemy fires at a
// point, normally the player, aimed 1600 above it (the player's eyes; y grows
// downward). Repeated passes lead the player's movement by the predicted
// flight time, and a soft cone round the shooter's facing keeps it from
// firing sideways or behind itself.
#pragma once
#include <cstdint>

#include "core/cpu_state.h"

// a0 shooter EnemySlot (its pitch +64 and yaw +66), a1 target position (three
// s32), a2 speed, a3 launch position (three s32); [sp+16] output velocity
// (three s16), [sp+20] fixed pitch or -1 (as s16) to aim the pitch too,
// [sp+24] cone width of the yaw (s16), [sp+28] passes (1 = no lead).
// v0 the aimed yaw (s16).
void AimMissileAtPlayer(uint8_t* ram, CpuState& cpu);

// The aim point stands this far above the target's feet.
constexpr int32_t MISSILE_AIM_LIFT = 1600;
// The cone the enemy attacks aim their missiles in.
constexpr int32_t MISSILE_CONE = 1024;
