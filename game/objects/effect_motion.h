// How effects move: the contact test that turns an effect's hit class into
// a collision mask, the straight mover with its midpoint test for fast
// effects and the step back after a hit, steering under a speed cap, homing
// on the player or an enemy, seeking a point with braking, and the places
// of the vertices of an effect's own model. All work on the current effect
// and leave the test's details in the collision result.
#pragma once
#include <cstdint>

#include "core/cpu_state.h"

void EffectContactTest(uint8_t* ram, CpuState& cpu);   // a0 position, a1 radius, a2 height; v0 contact bits
void MoveEffectStraight(uint8_t* ram, CpuState& cpu);  // a0 radius, a1 height, a2 spin; v0 contact bits
void BackOffEffect(uint8_t* ram, CpuState& cpu);
// a0 thrust (Fixed12), a1 speed cap, a2 radius, a3 height (-1 no test),
// [sp+16] direction (three s16, scaled in place); v0 -1 on a contact, else 0.
void SteerEffect(uint8_t* ram, CpuState& cpu);
// a0 speed cap, a1 thrust, a2 turn step, a3 radius; stack: height, near
// range, near thrust, largest deviation of an enemy target; v0 as SteerEffect.
void HomeEffect(uint8_t* ram, CpuState& cpu);
// a0 target point, a1 speed cap, a2 thrust, a3 brake distance; stack:
// arrival distance, radius, height; v0 -2 when arrived, else as SteerEffect.
void SeekEffectPoint(uint8_t* ram, CpuState& cpu);
// a0 slot, a1 vertex, a2 output, a3 scale (three s16).
void GetEffectVertexOffset(uint8_t* ram, CpuState& cpu);    // three s32 from the origin
void GetEffectVertexPosition(uint8_t* ram, CpuState& cpu);  // three s32 in the world

// Collision masks of the hit classes 1-4 (map, enemies, objects, player).
constexpr uint32_t EFFECT_MASK_PLAYER_SIDE = 0xA1;  // class 1: map, objects, the player
constexpr uint32_t EFFECT_MASK_ENEMY_SIDE = 0x31;   // class 2: map, objects, enemies
constexpr uint32_t EFFECT_MASK_BOTH_SIDES = 0xB1;   // class 3
constexpr uint32_t EFFECT_MASK_MAP_ONLY = 0x01;     // class 4
// What a test of class 0 and of classes 5-7 reports without testing.
constexpr uint32_t EFFECT_CLASS0_CONTACT = 1;
constexpr uint32_t EFFECT_CLASS5_CONTACT = 4;
// A height word that adds nothing to the tested y.
constexpr uint32_t EFFECT_HEIGHT_FLAT = 0x80000000;
// SteerEffect's height that skips the test.
constexpr int32_t EFFECT_NO_TEST = -1;
constexpr int32_t EFFECT_ARRIVED = -2;
// The homing effects' reach and their aim at the player's body.
constexpr int32_t EFFECT_HOMING_RANGE = 24000;
constexpr int32_t EFFECT_HOMING_PLAYER_LIFT = 1600;
