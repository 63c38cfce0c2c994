// Moving the player in the horizontal plane and turning the view: the pad's
// turn and look velocities, the walking velocities with their diagonal
// limit, a move that slides along walls and round bodies, a push with its
// friction, and the spring of a hit's tilt back to rest.
#pragma once
#include <cstdint>

#include "core/cpu_state.h"

// Every collision test of the player: a cylinder of the player's radius and
// height against the map, enemies and objects.
constexpr uint32_t PLAYER_COLLIDE_MASK = 0x31;
// The pitch stays within -700..700.
constexpr int32_t PITCH_LIMIT = 700;
// A floor at most this far above the feet is stepped onto while walking.
constexpr int32_t STEP_UP_LIMIT = 1280;

void TurnPlayer(uint8_t* ram, CpuState& cpu);
void WalkPlayer(uint8_t* ram, CpuState& cpu);
void MovePlayer(uint8_t* ram, CpuState& cpu);          // a0 angle, a1 distance; v0 1 placed, 0 gave up
void MovePlayerPushed(uint8_t* ram, CpuState& cpu);    // v0 1 when the push is over
void TurnPlayerToTarget(uint8_t* ram, CpuState& cpu);

// MoveWithCollision of the player's body at a place; the contact bits.
uint32_t Player_Collide(uint8_t* ram, CpuState& cpu, int32_t x, int32_t y, int32_t z);
// The offset of a move by d at angle a: x by -((d x sin a) >> 12), z by
// (d x cos a) >> 12.
int32_t Player_MoveDx(const uint8_t* ram, int32_t angle, int32_t d);
int32_t Player_MoveDz(const uint8_t* ram, int32_t angle, int32_t d);
