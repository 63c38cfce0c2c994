// Every hit on an enemy: eight element attack values met by the type's
// eight defences become one damage number; the map module sees the hit; the
// hit points fall, a hit reaction or the death starts, a kill gives the
// player its experience, the player's strength and magic grow by use, and
// the enemy is knocked back. Area hits reach every active enemy within an
// area, weaker toward its edge.
#pragma once
#include <cstdint>

#include "core/cpu_state.h"

// a0 slot index, a1 power, a2 a3 [sp+16..36] the eight attack values,
// [sp+40] multiplier (5000 = the formula's value once), [sp+44] hit mode,
// [sp+48] source position address or 0 (all but the last two taken as u16).
void DamageEnemy(uint8_t* ram, CpuState& cpu);
void ElementDamageTerm(uint8_t* ram, CpuState& cpu);  // a0 power, a1 attack, a2 defence; v0 term
// a0 centre, a1 least gap, a2 radius, a3 shape; [sp+16] edge factor,
// [sp+20] power, [sp+24..52] the eight attack values, [sp+56] base
// multiplier (bit 15: no source position), [sp+60] hit mode.
void DamageEnemiesInArea(uint8_t* ram, CpuState& cpu);

// The hit mode: bits 0-1 the kind of hit, bits 4-5 the class of its source.
constexpr uint32_t HIT_MODE_KIND_MASK = 0x3;
constexpr uint32_t HIT_MODE_WEAPON = 1;
constexpr uint32_t HIT_MODE_MAGIC = 2;
constexpr uint32_t HIT_MODE_SOURCE_MASK = 0x30;
constexpr uint32_t HIT_MODE_SOURCE_PLAYER = 0x10;
constexpr uint32_t HIT_MODE_SOURCE_HARMLESS = 0x20;  // harms no enemy with flag 0x100000
constexpr uint32_t HIT_MODE_PLAYER_WEAPON = HIT_MODE_SOURCE_PLAYER | HIT_MODE_WEAPON;
// The damage formula's divisor, the sum's cap, and the weight from which an
// enemy is no longer pushed.
constexpr int32_t DAMAGE_MULTIPLIER_ONE = 5000;
constexpr int32_t DAMAGE_SUM_MAX = 429495;
constexpr uint32_t KNOCKBACK_WEIGHT_LIMIT = 240;
// A weapon hit counts toward strength from this multiplier on.
constexpr uint32_t STRENGTH_GROWTH_MULTIPLIER = 2500;
// The area shapes are the player's area hits' (AREA_SPHERE, AREA_SPHERE_BELOW
// in game/player/player_damage.h: for enemies the second reaches only those
// whose top is level with the centre or above it).
constexpr uint32_t AREA_NO_SOURCE = 0x8000;  // bit of the base multiplier word

// Host form of the damage of a hit: the eight terms summed (in 64 bits),
// capped, scaled by the multiplier and rounded to the hit points lost.
int32_t Enemy_HitDamage(uint32_t power, const uint32_t attack[8], const uint32_t defence[8], uint32_t multiplier);
