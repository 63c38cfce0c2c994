// The effect pool: 128 EffectSlot records that every projectile, explosion,
// trail, spark and spell lives in. A spawn takes the lowest free slot, gives
// it the set-up common to every effect and then its type's own
// (effect_spawn.h); once per frame UpdateEffects counts the lives down and
// hands every live slot to its type's update.
#pragma once
#include <cstdint>

#include "core/cpu_state.h"

void FindFreeEffectSlot(uint8_t* ram, CpuState& cpu);  // v0 the first free slot's address, 0 none
void ClearEffects(uint8_t* ram, CpuState& cpu);
void UpdateEffects(uint8_t* ram, CpuState& cpu);
// a0 param, a1 flags, a2 type, a3 position (four s32) or 0; [sp+16]
// velocity (four s16, any alignment) or 0; [sp+20] on the type's values.
// v0 the new slot's address, 0 when the pool is full or the type cannot be
// spawned.
void SpawnParticleEntity(uint8_t* ram, CpuState& cpu);

// A velocity whose squared length is above this (900 units a frame) gets
// the midpoint test of the straight movers.
constexpr int64_t EFFECT_FAST_SQUARED = 810000;
// The contact-test delay of a player's effect spawned while riding.
constexpr uint8_t EFFECT_RIDING_DELAY = 8;

// Host helper: true for the types SpawnParticleEntity sets up (0-54 and
// 100-122, less 18, 21, 36, 37, 41, 43, 44, 108, 110 and 112).
bool Effect_TypeCanSpawn(uint32_t type);
