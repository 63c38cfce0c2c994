// How effects hurt: a contact hit hands the values of a HitRecord to the
// player's damage or, after the enemy's arc test, to the enemy's; an area
// hit reaches the player and every enemy in a sphere or cylinder; a ring
// grows and hits the band its edge swept over. The values come from the
// current effect and the SpellRecord of its type.
#pragma once
#include <cstdint>

#include "core/cpu_state.h"

// a0 contact, a1 flags, a2 scale, a3 power; stack: multiplier, d0, d1, d2,
// status, d3 .. d7, from (attacker position or 0).
void DeliverHit(uint8_t* ram, CpuState& cpu);
void EffectHitPower(uint8_t* ram, CpuState& cpu);    // v0 the current effect's hit power
void EffectHitFrom(uint8_t* ram, CpuState& cpu);     // a0 contact, a1 scale, a2 from or 0
void EffectContactHit(uint8_t* ram, CpuState& cpu);  // a0 contact
// a0 centre, a1 minimum gap, a2 radius, a3 shape, [sp+16] edge factor,
// [sp+20] multiplier word (bit 15: no source position).
void AreaHit(uint8_t* ram, CpuState& cpu);
// a0 k (area radius / scale, Fixed12), a1 end scale, a2 growth per frame,
// a3 edge factor, [sp+16] shape.
void ExpandEffectRing(uint8_t* ram, CpuState& cpu);

// The power of a hit of an effect that is not the player's.
constexpr uint32_t EFFECT_PLAIN_POWER = 5;
// A contact hit comes from this many steps back along the velocity.
constexpr int32_t EFFECT_HIT_LOOKBACK = 8;
