// Effects that leave other effects behind them: a glow at a vertex of the
// effect's own model, a splash where something meets the water, a generic
// particle with one of four velocity rules, a ring of splashes, and a ring
// of flames thrown out by a burst. Every child is spawned through
// SpawnParticleEntity; a full pool loses it silently.
#pragma once
#include <cstdint>

#include "core/cpu_state.h"

void EmitFromEffectVertex(uint8_t* ram, CpuState& cpu);  // a0 slot, a1 vertex
// a0 position (three s32), a1 size across, a2 height, a3 depth below the
// level; v0 1 when the position was at the level (a splash asked for).
void SpawnImpactEffect(uint8_t* ram, CpuState& cpu);
// a0 slot, a1 vertex or -1, a2 velocity mode, a3 scale; stack: growth,
// life, model, gravity, then the mode's six values m1-m6.
void EmitEffectParticle(uint8_t* ram, CpuState& cpu);
// a0 position, a1 count, a2 spread, a3 size across; stack: height, size
// jitter; v0 1 when the position was at the level (also for count 0).
void SpawnSplashRing(uint8_t* ram, CpuState& cpu);
// a0 count, a1 speed, a2 vertical speed, a3 the flames' gravity; on the
// current effect.
void SpawnBurstRing(uint8_t* ram, CpuState& cpu);

// The splashes are made at the surface level the last map test left
// (COLLISION_SURFACE, y negative upward).
// The four s16 of the game's data that a vertex glow starts moving with.
constexpr uint32_t EFFECT_VERTEX_GLOW_VELOCITY = 0x800763A4;

// The children's effect types.
constexpr uint32_t EFFECT_TYPE_BURST_FLAME = 8;
constexpr uint32_t EFFECT_TYPE_VERTEX_GLOW = 100;
constexpr uint32_t EFFECT_TYPE_PARTICLE = 101;
constexpr uint32_t EFFECT_TYPE_SPLASH = 102;

// The velocity modes of EmitEffectParticle besides a factor on the
// effect's velocity with a drift backward.
constexpr int32_t PARTICLE_FROM_VERTEX = -1;  // m2's vertex offset, plus m1 x the velocity
constexpr int32_t PARTICLE_RANDOM_BOX = -2;   // m2 + rand x m1, m4 + rand x m3, m6 + rand x m5 (>> 15)
constexpr int32_t PARTICLE_WITH_EFFECT = -3;  // m1 x the velocity
constexpr int32_t PARTICLE_NO_VERTEX = -1;

// A splash ring is made this deep below the level at most.
constexpr int32_t SPLASH_RING_DEPTH = 500;
// The backward drift of the plain velocity mode, in units per frame.
constexpr int32_t PARTICLE_DRIFT = 30;
