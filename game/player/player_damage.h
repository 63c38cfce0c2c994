// Everything that hurts the player: a hit's eight element components met by
// the player's defences and strength, its status word starting one of seven
// status effects, the loss of HP with knockback, a tilt of the view and the
// hit flash, or the start of dying; the range tests enemies and effects
// decide hits with; and the cures of the status effects.
#pragma once
#include <cstdint>

#include "core/cpu_state.h"

// a0-a2 components 0-2, a3 status word; stack: components 3-7, multiplier 1
// (of 65536), multiplier 2 (tenths), attacker position address or 0.
void ApplyStatusEffect(uint8_t* ram, CpuState& cpu);
void ComputeElementDamage(uint8_t* ram, CpuState& cpu);  // a0 strength, a1 defence, a2 attack; v0 damage
void PlayerTakeDamage(uint8_t* ram, CpuState& cpu);      // a0 attacker position or 0, a1 damage, a2 status word
void AddPlayerHp(uint8_t* ram, CpuState& cpu);           // a0 signed change, no upper limit
void CurePlayerStatus(uint8_t* ram, CpuState& cpu);      // a0 mask
void ClearPlayerStatus(uint8_t* ram, CpuState& cpu);
void ClearDarkness(uint8_t* ram, CpuState& cpu);
void ClearWeakness(uint8_t* ram, CpuState& cpu);
void TestPlayerInRange(uint8_t* ram, CpuState& cpu);     // a0-a2 point, a3 radius, [sp+16] height above; v0 distance or -1
void TestPlayerInArc(uint8_t* ram, CpuState& cpu);       // a0 point, a1 heading, a2 radius, a3 half-arc; v0 distance or -1
// a0 centre, a1 least distance, a2 radius, a3 shape; stack: falloff,
// components 0-2, status word, components 3-7, flags (bit 15 no attacker,
// bits 0-14 multiplier 1), multiplier 2.
void HitPlayerInArea(uint8_t* ram, CpuState& cpu);

// The status kinds of a hit's status word (bits 0-3).
enum PlayerStatusKind : uint32_t {
    STATUS_NONE = 0,
    STATUS_WEAKNESS = 1,
    STATUS_DARKNESS = 2,
    STATUS_POISON = 3,
    STATUS_PARALYSIS = 4,
    STATUS_SLOW = 5,
    STATUS_MP_DRAIN = 6,
    STATUS_CURE_POISON = 7,
};
constexpr uint32_t STATUS_KIND_MASK = 0xF;
constexpr uint32_t STATUS_STRONG_KNOCKBACK = 0x40;
constexpr uint32_t STATUS_SIDEWAYS = 0x80;

// The rings the hit reads in either ring byte (equipment bytes 5 and 6).
constexpr uint8_t RING_HALF_POISON = 53;
constexpr uint8_t RING_HALF_STATUS = 54;
constexpr uint8_t RING_SHORT_STATUS = 58;
constexpr uint32_t PLAYER_RING_BYTE_A = 5, PLAYER_RING_BYTE_B = 6;

// Area shapes of HitPlayerInArea besides a height above the centre.
constexpr uint32_t AREA_SPHERE = 0x8000;
constexpr uint32_t AREA_SPHERE_BELOW = 0x8001;
constexpr int32_t AREA_OUTSIDE = -9999999;

// A level capped at this runs out over at most as many frames.
constexpr int16_t STATUS_FADE_LEVEL = 64;

// Host helper: true when either ring byte holds the ring.
bool Player_WearsRing(const uint8_t* ram, uint8_t ring);
