// Keeping the player's feet on the floor: small steps followed smoothly,
// climbs onto ledges, drops and falls with gravity, the landing with its
// sound, fall damage, squash and dip of the view, and the walking bob.
#pragma once
#include <cstdint>

#include "core/cpu_state.h"

// A floor further below than this while falling is a bottomless pit.
constexpr int32_t PIT_DEPTH = 32000;
constexpr uint32_t SOUND_LANDING = 12;
// Landings from this speed on hurt: ((v x v) >> 12)^3 / 118000.
constexpr int32_t FALL_DAMAGE_SPEED = 480;
constexpr int64_t FALL_DAMAGE_DIVISOR = 118000;

void CheckPitFall(uint8_t* ram, CpuState& cpu);
void PlayLandingSound(uint8_t* ram, CpuState& cpu);  // a0 fall speed
void MovePlayerVertical(uint8_t* ram, CpuState& cpu);

// The fall damage of a landing at speed v (0 below FALL_DAMAGE_SPEED).
int32_t Player_FallDamage(int32_t v);
