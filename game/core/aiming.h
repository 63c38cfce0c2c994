// Projectile aiming: the launch that makes a thrown or fired object land on
// a target under gravity, solved in fixed point for a flight time and a
// launch angle, and turned into horizontal and vertical speeds.
#pragma once
#include <cstdint>

#include "core/cpu_state.h"

void SolveBallistic(uint8_t* ram, CpuState& cpu);
void AimProjectile(uint8_t* ram, CpuState& cpu);
