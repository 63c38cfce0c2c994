// Enemy motion and steering: the horizontal move that resolves collisions
// with the map, bodies and ledges and slides along what blocks it; braking
// and acceleration; turning with a limited, accelerating turn rate;
// steering toward a heading or a point; flight; the launch of a jump; and
// the vertical motion that keeps an enemy on its floor, lets it fall, climb
// or fly its jump arc. All work on CurrentEnemy.
#pragma once
#include <cstdint>

#include "core/cpu_state.h"

void MoveEnemyHorizontally(uint8_t* ram, CpuState& cpu);  // a0 &s16 step x, y, z; a1 options; v0 result bits
void MoveEnemyByVelocity(uint8_t* ram, CpuState& cpu);    // a0 &s16 velocity; v0 0 moved, else the bits
void LaunchEnemyJump(uint8_t* ram, CpuState& cpu);        // a0 arc, a1-a3 target, [sp+16] gravity, [sp+20] speed; v0 time or -1
void SlideEnemy(uint8_t* ram, CpuState& cpu);             // a0 friction, a1 options
void AccelerateEnemy(uint8_t* ram, CpuState& cpu);        // a0 heading, a1 speed, a2 acceleration, a3 options
void TurnEnemyToward(uint8_t* ram, CpuState& cpu);        // a0 slot, a1 heading, a2 largest rate, a3 turn acceleration
void SteerEnemy(uint8_t* ram, CpuState& cpu);             // a0 heading, a1 speed, a2 rate, a3 acceleration, [sp+16..20]
void SteerEnemyToPoint(uint8_t* ram, CpuState& cpu);      // a0 x, a1 z, a2 speed, a3 rate, [sp+16..28]; v0 heading or -1
void FlyEnemy(uint8_t* ram, CpuState& cpu);               // a0 &angles, a1 speed, a2 acceleration, a3 options
void SteerFlyingEnemy(uint8_t* ram, CpuState& cpu);       // a0 &target angles, a1 speed, a2 rate, a3 acceleration, [sp+16..20]
void ChooseFlyingAnimation(uint8_t* ram, CpuState& cpu);  // a0 straight, a1 left, a2 right, a3 sink, [sp+16] rise, [sp+20] step
void EnemyVerticalMotion(uint8_t* ram, CpuState& cpu);

// Options of the horizontal move.
constexpr uint32_t MOVE_SLIDE_FULL = 0x01;    // a slide gives the step's whole length to the other axis
constexpr uint32_t MOVE_SLIDE = 0x02;         // slides (with or without 0x01)
constexpr uint32_t MOVE_NO_DROP = 0x04;       // a drop of more than 1100 ahead is a wall
constexpr uint32_t MOVE_WRITE_BACK = 0x08;    // the last step tried back into the step vector
constexpr uint32_t MOVE_NO_CLIMB = 0x10;      // no climbing onto a low step
constexpr uint32_t MOVE_REPORT_DROP = 0x20;   // report a drop ahead without stopping
constexpr uint32_t MOVE_DROP_AHEAD = 0x100;   // result bit
constexpr int32_t ENEMY_STEP_CLIMB = 800;     // a floor this far above the feet is stepped onto
constexpr int32_t ENEMY_DROP_LIMIT = 1100;
