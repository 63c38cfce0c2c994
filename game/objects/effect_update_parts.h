// Host helpers of UpdateParticleEffect: the pieces many effect types share
// (the straight step, the contact hit, the splash, sparks, rings, the
// explosion frames) and the bodies of the type switch's rows, split over
// effect_update_*.cpp and effect_chains.cpp. Every body works on the effect
// slot it is given, which is CurrentEffect.
#pragma once
#include <cstdint>
#include <initializer_list>

#include "core/arith.h"
#include "core/console_ram.h"
#include "core/cpu_state.h"
#include "game/objects/effect.h"

namespace fx {

inline int32_t S16At(const uint8_t* ram, uint32_t a) { return S16(Ram_Read16(ram, a)); }
inline int32_t S32At(const uint8_t* ram, uint32_t a) { return S32(Ram_Read32(ram, a)); }
inline void Put8(uint8_t* ram, uint32_t a, uint32_t v) { Ram_Write8(ram, a, uint8_t(v)); }
inline void PutS16(uint8_t* ram, uint32_t a, int32_t v) { Ram_Write16(ram, a, uint16_t(U32(v))); }
inline void PutS32(uint8_t* ram, uint32_t a, int32_t v) { Ram_Write32(ram, a, U32(v)); }
inline void AddS16(uint8_t* ram, uint32_t a, int32_t v) { PutS16(ram, a, AddWrap(S16At(ram, a), v)); }
inline void AddS32(uint8_t* ram, uint32_t a, int32_t v) { PutS32(ram, a, AddWrap(S32At(ram, a), v)); }

// Scale x, y and z := s.
inline void SetScale(uint8_t* ram, uint32_t e, int32_t s) {
    for (uint32_t i = 0; i < 3; ++i) PutS16(ram, e + EFFECT_SCALE_X + 2 * i, s);
}
// Each of scale x, y and z += d.
inline void AddScale(uint8_t* ram, uint32_t e, int32_t d) {
    for (uint32_t i = 0; i < 3; ++i) AddS16(ram, e + EFFECT_SCALE_X + 2 * i, d);
}
// Scale x += d, y and z := scale x.
inline void GrowScale(uint8_t* ram, uint32_t e, int32_t d) { SetScale(ram, e, AddWrap(S16At(ram, e + EFFECT_SCALE_X), d)); }
inline void Free(uint8_t* ram, uint32_t e) { Ram_Write8(ram, e + EFFECT_KIND, EFFECT_FREE); }
inline bool IsFree(const uint8_t* ram, uint32_t e) { return Ram_Read8(ram, e + EFFECT_KIND) == EFFECT_FREE; }

// The effect's flags with both hit classes: its children hurt the player
// and the enemies.
inline uint32_t BothSides(const uint8_t* ram, uint32_t e) {
    return uint32_t(Ram_Read8(ram, e + EFFECT_KIND)) | EFFECT_HITS_PLAYER | EFFECT_HITS_ENEMIES;
}

// Contact bits: any of the map test's four, or a floor or a wall.
constexpr uint32_t MAP_BITS = 0x0F;
constexpr uint32_t FLOOR_OR_WALL = 0x05;
inline bool MapContact(uint32_t c) { return (c & MAP_BITS) != 0; }
inline bool FloorOrWall(uint32_t c) { return (c & FLOOR_OR_WALL) != 0; }
// The contact word the last collision test left.
uint32_t ContactWord(const uint8_t* ram);

// BiosStub_Rand: 0 to 32767.
int32_t Rand(uint8_t* ram, CpuState& cpu);
int32_t Sin(const uint8_t* ram, int32_t angle);
int32_t Cos(const uint8_t* ram, int32_t angle);

// MS(r, h, s): the straight step; its contact bits.
uint32_t Move(uint8_t* ram, CpuState& cpu, uint32_t radius, uint32_t height, int32_t spin);
// CH(c): the contact hit of the current effect.
void Hit(uint8_t* ram, CpuState& cpu, uint32_t contact);
void BackOff(uint8_t* ram, CpuState& cpu);
// SpawnImpactEffect at the effect: the splash where it meets the water.
void Impact(uint8_t* ram, CpuState& cpu, uint32_t e, uint32_t across, uint32_t height, uint32_t depth);
inline void Splash(uint8_t* ram, CpuState& cpu, uint32_t e) { Impact(ram, cpu, e, 8192, 8192, 500); }
void SplashRing(uint8_t* ram, CpuState& cpu, uint32_t e, int32_t count, int32_t spread, int32_t across, int32_t height,
                int32_t jitter);
// EmitEffectParticle(e, vertex, mode, scale, growth, life, model, gravity,
// m1 .. m6), the m's not given 0.
void Particle(uint8_t* ram, CpuState& cpu, uint32_t e, int32_t vertex, int32_t mode, int32_t scale, int32_t growth,
              int32_t life, int32_t model, int32_t gravity, std::initializer_list<int32_t> m = {});
// Sparks(n, m): n particles of model m thrown out in a box of -256..255 a
// frame, shrinking over 16 frames under a gravity of 5.
void Sparks(uint8_t* ram, CpuState& cpu, uint32_t e, int32_t n, int32_t model);
// Ring(k, end, growth, edge) over a sphere, the heading then turned by 64
// when asked.
void Ring(uint8_t* ram, CpuState& cpu, uint32_t e, int32_t k, int32_t end, int32_t growth, int32_t edge,
          bool turn = false);
// The explosion frames: the hit frame (static object 0, scale + 2048,
// sub-state 2), then each later frame (static object 2 and scale + 2048,
// then the end).
void ExplosionStart(uint8_t* ram, uint32_t e);
void ExplosionStep(uint8_t* ram, uint32_t e);
// Rings of three: type-42 rings starting 0, 1 and 2 frames later.
void RingsOfThree(uint8_t* ram, CpuState& cpu, uint32_t e);
// PlayEffectSound at the effect.
void Sound(uint8_t* ram, CpuState& cpu, uint32_t e, uint32_t id);
// SpawnParticleEntity with its arguments in order; the new slot or 0.
uint32_t Spawn(uint8_t* ram, CpuState& cpu, std::initializer_list<uint32_t> args);
// The player's position with y lifted to the eye (y - 1600), as a point of
// four words at `at`.
void PlayerAim(uint8_t* ram, uint32_t at);
// SeekEffectPoint / HomeEffect with their arguments in order.
int32_t Seek(uint8_t* ram, CpuState& cpu, uint32_t target, int32_t cap, int32_t thrust, int32_t brake, int32_t arrive,
             int32_t radius, int32_t height);
int32_t Home(uint8_t* ram, CpuState& cpu, int32_t cap, int32_t thrust, int32_t step, int32_t radius, int32_t height,
             int32_t nearRange, int32_t nearThrust, int32_t deviation);
// The layer the last test met: the draw layer mask of the movers.
void SetLayerFromCollision(uint8_t* ram, uint32_t e);

// Console addresses of the effect slot and enemy slot of an index, 0 when
// the index lies past its table (a work byte of the effect holds it).
uint32_t EffectSlotOf(int32_t index);
uint32_t EnemySlotOf(int32_t index);

}  // namespace fx

// ---- The rows of the type switch (effect_update_moving.cpp) --------------
void EffectUpdate_Tumble(uint8_t* ram, CpuState& cpu, uint32_t e);                 // 0
void EffectUpdate_Ball(uint8_t* ram, CpuState& cpu, uint32_t e, int32_t radius);   // 1, 28
void EffectUpdate_Spinner(uint8_t* ram, CpuState& cpu, uint32_t e);                // 4
void EffectUpdate_Bolt(uint8_t* ram, CpuState& cpu, uint32_t e);                   // 7, 49
void EffectUpdate_Seeker(uint8_t* ram, CpuState& cpu, uint32_t e);                 // 9
void EffectUpdate_Blast(uint8_t* ram, CpuState& cpu, uint32_t e);                  // 13, 32
void EffectUpdate_Dart(uint8_t* ram, CpuState& cpu, uint32_t e);                   // 22
void EffectUpdate_Wisp(uint8_t* ram, CpuState& cpu, uint32_t e);                   // 24
void EffectUpdate_Skimmer(uint8_t* ram, CpuState& cpu, uint32_t e, int32_t spin);  // 25, 34, 35
void EffectUpdate_Sweep(uint8_t* ram, CpuState& cpu, uint32_t e);                  // 26, 27
void EffectUpdate_Ballistic(uint8_t* ram, CpuState& cpu, uint32_t e, int32_t g);   // 29-31, 47, 48
void EffectUpdate_HomingSpark(uint8_t* ram, CpuState& cpu, uint32_t e, int32_t s); // 33, 53
void EffectUpdate_Shard(uint8_t* ram, CpuState& cpu, uint32_t e, bool homing);     // 38, 39
void EffectUpdate_Pellet(uint8_t* ram, CpuState& cpu, uint32_t e);                 // 40
void EffectUpdate_Pillar(uint8_t* ram, CpuState& cpu, uint32_t e);                 // 46
void EffectUpdate_WeaponOrb(uint8_t* ram, CpuState& cpu, uint32_t e);              // 50
void EffectUpdate_VertexGlow(uint8_t* ram, CpuState& cpu, uint32_t e);             // 100
void EffectUpdate_Particle(uint8_t* ram, uint32_t e);                              // 101
void EffectUpdate_Follower(uint8_t* ram, CpuState& cpu, uint32_t e);               // 109
void EffectUpdate_Burster(uint8_t* ram, CpuState& cpu, uint32_t e, bool homing);   // 113, 115
void EffectUpdate_Meteor(uint8_t* ram, CpuState& cpu, uint32_t e);                 // 114
void EffectUpdate_Wave(uint8_t* ram, CpuState& cpu, uint32_t e);                   // 116
void EffectUpdate_Strike(uint8_t* ram, CpuState& cpu, uint32_t e);                 // 117
void EffectUpdate_Thrower(uint8_t* ram, CpuState& cpu, uint32_t e, uint32_t ring); // 118, 119
void EffectUpdate_Ember(uint8_t* ram, CpuState& cpu, uint32_t e);                  // 120

// ---- (effect_update_still.cpp) --------------------------------------------
void EffectUpdate_GroundRing(uint8_t* ram, CpuState& cpu, uint32_t e);             // 2
void EffectUpdate_SmokeRing(uint8_t* ram, CpuState& cpu, uint32_t e);              // 11, 54
void EffectUpdate_Cure(uint8_t* ram, CpuState& cpu, uint32_t e, bool heal);        // 14, 19
void EffectUpdate_Aura(uint8_t* ram, uint32_t e, int32_t turn, uint32_t timer);    // 15, 17
void EffectUpdate_Heal(uint8_t* ram, CpuState& cpu, uint32_t e);                   // 16
void EffectUpdate_DelayedRing(uint8_t* ram, CpuState& cpu, uint32_t e);            // 42
void EffectUpdate_Splash(uint8_t* ram, uint32_t e);                                // 102
void EffectUpdate_FireRain(uint8_t* ram, CpuState& cpu, uint32_t e);               // 111

// ---- The chains (effect_chains.cpp) ---------------------------------------
void EffectChain_Drain(uint8_t* ram, CpuState& cpu, uint32_t e);          // 5
void EffectChain_DrainParticle(uint8_t* ram, CpuState& cpu, uint32_t e);  // 105
void EffectChain_BindingTrail(uint8_t* ram, CpuState& cpu, uint32_t e);   // 6
void EffectChain_TrailSegment(uint8_t* ram, uint32_t e);                  // 107
void EffectChain_FlameBurst(uint8_t* ram, CpuState& cpu, uint32_t e);     // 106
void EffectChain_BurstFlame(uint8_t* ram, CpuState& cpu, uint32_t e);     // 8
void EffectChain_SpiritOrb(uint8_t* ram, CpuState& cpu, uint32_t e);      // 10
void EffectChain_HomingBeam(uint8_t* ram, CpuState& cpu, uint32_t e);     // 12
void EffectChain_HeldFireball(uint8_t* ram, CpuState& cpu, uint32_t e);   // 23
void EffectChain_FusedBomb(uint8_t* ram, CpuState& cpu, uint32_t e, uint32_t column);  // 103, 121
void EffectChain_BlastColumn(uint8_t* ram, CpuState& cpu, uint32_t e, uint32_t ring);  // 104, 122
