/*
 * Runs one frame of the current effect: UpdateParticleEffect takes the slot address from
 * CURRENT_EFFECT, reads the type byte there and calls the row for that type. The pieces in
 * namespace fx are what the rows are built from; they turn plain arguments into the 32-bit words a
 * console routine is called with and pass its result back. State lives in console RAM, in the
 * effect's slot and in the words left by the latest collision test, so a row must read those words
 * before it starts another test. A row may free its own slot, and the dispatch does not touch the
 * slot once the row returns.
 */
#include "game/objects/effect_update.h"

#include "console/geometry/fixed_math.h"
#include "console/system/bios_stubs.h"
#include "core/arith.h"
#include "core/call.h"
#include "core/console_ram.h"
#include "core/core_log.h"
#include "core/routine_list.h"
#include "game/core/map_grid.h"
#include "game/objects/effect.h"
#include "game/objects/effect_emitters.h"
#include "game/objects/effect_hits.h"
#include "game/objects/effect_motion.h"
#include "game/objects/effect_pool.h"
#include "game/objects/effect_spawn.h"
#include "game/objects/effect_update_parts.h"
#include "game/objects/enemy.h"
#include "game/player/player_damage.h"
#include "game/player/player_record.h"

// ---- The shared pieces ------------------------------------------------------

namespace fx {

// Seek and Home answer with a status, -1 for a contact, so their callers come here for the flags
// of what was met. The word belongs to the latest collision test.
uint32_t ContactWord(const uint8_t* ram) { return Ram_Read32(ram, COLLISION_CONTACT_FLAGS); }

// The result runs from 0 to 32767, so rows write odds as parts of 32768: a test of < 8192 passes
// one time in four. A call added or moved shifts the draws that come after it.
int32_t Rand(uint8_t* ram, CpuState& cpu) { return S32(Core_Call(ram, cpu, BiosStub_Rand)); }
int32_t Sin(const uint8_t* ram, int32_t angle) { return Geo_SinFixed(ram, angle); }
int32_t Cos(const uint8_t* ram, int32_t angle) { return Geo_CosFixed(ram, angle); }

// Returns the contact flags, 0 when nothing was met. No slot is passed: it acts on the current
// effect. A negative spin goes through as its 32-bit pattern.
uint32_t Move(uint8_t* ram, CpuState& cpu, uint32_t radius, uint32_t height, int32_t spin) {
    return Core_Call(ram, cpu, MoveEffectStraight, {radius, height, U32(spin)});
}

// Like Move and BackOff this names no slot, so a row that mixes them with the helpers taking e
// relies on e being the current effect.
void Hit(uint8_t* ram, CpuState& cpu, uint32_t contact) { Core_Call(ram, cpu, EffectContactHit, {contact}); }

void BackOff(uint8_t* ram, CpuState& cpu) { Core_Call(ram, cpu, BackOffEffect); }

void Impact(uint8_t* ram, CpuState& cpu, uint32_t e, uint32_t across, uint32_t height, uint32_t depth) {
    Core_Call(ram, cpu, SpawnImpactEffect, {e + EFFECT_X, across, height, depth});
}

void SplashRing(uint8_t* ram, CpuState& cpu, uint32_t e, int32_t count, int32_t spread, int32_t across, int32_t height,
                int32_t jitter) {
    Core_Call(ram, cpu, SpawnSplashRing, {e + EFFECT_X, U32(count), U32(spread), U32(across), U32(height), U32(jitter)});
}

// The list m may be shorter than six words: those left out go as 0, so {1024} sends 1024 and five
// zeros. Words past the sixth are dropped.
void Particle(uint8_t* ram, CpuState& cpu, uint32_t e, int32_t vertex, int32_t mode, int32_t scale, int32_t growth,
              int32_t life, int32_t model, int32_t gravity, std::initializer_list<int32_t> m) {
    uint32_t v[6] = {0, 0, 0, 0, 0, 0};
    uint32_t i = 0;
    for (int32_t x : m) {
        if (i == 6) break;
        v[i++] = U32(x);
    }
    Core_Call(ram, cpu, EmitEffectParticle,
              {e, U32(vertex), U32(mode), U32(scale), U32(growth), U32(life), U32(model), U32(gravity), v[0], v[1], v[2],
               v[3], v[4], v[5]});
}

void Sparks(uint8_t* ram, CpuState& cpu, uint32_t e, int32_t n, int32_t model) {
    for (int32_t i = 0; i < n; ++i)
        Particle(ram, cpu, e, PARTICLE_NO_VERTEX, PARTICLE_RANDOM_BOX, 3072, -90, 16, model, 5,
                 {512, -256, 512, -256, 512, -256});
}

// The ring routine works on the current effect, while the turn is written to e, so the two must be
// the same slot. Type 20 is the one that turns, by 64 a frame.
void Ring(uint8_t* ram, CpuState& cpu, uint32_t e, int32_t k, int32_t end, int32_t growth, int32_t edge, bool turn) {
    Core_Call(ram, cpu, ExpandEffectRing, {U32(k), U32(end), U32(growth), U32(edge), AREA_SPHERE});
    if (turn) AddS16(ram, e + EFFECT_HEADING, 64);
}

// Called on the frame of the contact. It goes to state 2, which ExplosionStep expects: with the
// contact on frame N, model object 128 is set on N, 130 on N+1, and the slot is freed on N+2.
void ExplosionStart(uint8_t* ram, uint32_t e) {
    Put8(ram, e + EFFECT_MODEL_OBJECT, 128);
    GrowScale(ram, e, 2048);
    Put8(ram, e + EFFECT_STATE, 2);
}

// Does nothing in other states, so a row must call ExplosionStart first and must leave its flying
// code once the state is no longer 0.
void ExplosionStep(uint8_t* ram, uint32_t e) {
    switch (Ram_Read8(ram, e + EFFECT_STATE)) {
        case 2:
            Put8(ram, e + EFFECT_MODEL_OBJECT, 130);
            GrowScale(ram, e, 2048);
            Put8(ram, e + EFFECT_STATE, 3);
            break;
        case 3:
            Free(ram, e);
            break;
        default:
            break;
    }
}

// The sides are worked out once for all three rings, which share a position and differ in their
// last word, the delay: 0, 1 and 2. Call it before the slot is freed, while the position still
// belongs to this effect.
void RingsOfThree(uint8_t* ram, CpuState& cpu, uint32_t e) {
    const uint32_t flags = BothSides(ram, e);
    for (uint32_t delay = 0; delay < 3; ++delay) Spawn(ram, cpu, {10, flags, 42, e + EFFECT_X, 0, delay});
}

void Sound(uint8_t* ram, CpuState& cpu, uint32_t e, uint32_t id) { Core_Call(ram, cpu, PlayEffectSound, {e, id}); }

// The rows here pass 10, the side flags, the type, the address of a position, the address of a
// velocity or 0, and then the words that are special to the type.
uint32_t Spawn(uint8_t* ram, CpuState& cpu, std::initializer_list<uint32_t> args) {
    return Core_Call(ram, cpu, SpawnParticleEntity, args);
}

// Writes four words, so the address needs 16 bytes of room in console RAM. Y grows downward, so
// taking the lift away aims above the player's recorded position. Rows call it again each frame to
// follow the player.
void PlayerAim(uint8_t* ram, uint32_t at) {
    PutS32(ram, at, S32At(ram, PLAYER_RECORD + PLAYER_X));
    PutS32(ram, at + 4, SubWrap(S32At(ram, PLAYER_RECORD + PLAYER_Y), EFFECT_HOMING_PLAYER_LIFT));
    PutS32(ram, at + 8, S32At(ram, PLAYER_RECORD + PLAYER_Z));
    PutS32(ram, at + 12, 0);
}

// The target is a console address and not a host pointer, which is why callers build it in a
// Core_StackFrame. The rows take -1 as a contact.
int32_t Seek(uint8_t* ram, CpuState& cpu, uint32_t target, int32_t cap, int32_t thrust, int32_t brake, int32_t arrive,
             int32_t radius, int32_t height) {
    return S32(Core_Call(ram, cpu, SeekEffectPoint,
                         {target, U32(cap), U32(thrust), U32(brake), U32(arrive), U32(radius), U32(height)}));
}

// Unlike Seek it is given no target point; -1 is again read as a contact.
int32_t Home(uint8_t* ram, CpuState& cpu, int32_t cap, int32_t thrust, int32_t step, int32_t radius, int32_t height,
             int32_t nearRange, int32_t nearThrust, int32_t deviation) {
    return S32(Core_Call(ram, cpu, HomeEffect,
                         {U32(cap), U32(thrust), U32(step), U32(radius), U32(height), U32(nearRange), U32(nearThrust),
                          U32(deviation)}));
}

// Reads what the latest collision test left, so it must follow the test for the place the effect
// now stands. An offset of 0 gives mask 1, and any other gives 2.
void SetLayerFromCollision(uint8_t* ram, uint32_t e) {
    Put8(ram, e + EFFECT_LAYER_MASK, S16At(ram, COLLISION_LAYER_OFFSET) != 0 ? 2 : 1);
}

// Answers 0 for an index outside the pool, and callers must test for that before adding a field
// offset. The index stays signed so that a negative one is refused before the cast.
uint32_t EffectSlotOf(int32_t index) {
    return index >= 0 && index < int32_t(EFFECT_SLOT_COUNT) ? EffectSlotAddr(uint32_t(index)) : 0;
}
uint32_t EnemySlotOf(int32_t index) {
    return index >= 0 && index < int32_t(ENEMY_SLOT_COUNT) ? EnemySlotAddr(uint32_t(index)) : 0;
}

}  // namespace fx

// ---- The dispatch -------------------------------------------------------------

void UpdateParticleEffect_SwitchError(uint32_t jumpAddress, uint32_t tableAddress) {
    Core_Log("Switch error in %s at %08X, target %08X\n", "UpdateParticleEffect", jumpAddress, tableAddress);
}

namespace {

// The types with no row: they cannot be spawned either.
bool HasNoUpdate(uint32_t type) {
    // These are the types up to 122 that have no case in UpdateParticleEffect. Keep the two lists
    // in step: a type taken out of the switch and not added here logs a switch error on every
    // frame it is updated.
    switch (type) {
        case 18: case 21: case 36: case 37: case 41: case 43: case 44: case 108: case 110: case 112:
            return true;
        default:
            return type >= 55 && type <= 99;
    }
}

}  // namespace

void UpdateParticleEffect(uint8_t* ram, CpuState& cpu) {
    const uint32_t e = Ram_Read32(ram, CURRENT_EFFECT);
    const uint32_t type = Ram_Read8(ram, e + EFFECT_TYPE);
    // A type past the last one is dropped without a report, while a gap below it reaches the
    // default case.
    if (type > EFFECT_LAST_TYPE) return;
    switch (type) {
        case 0: EffectUpdate_Tumble(ram, cpu, e); break;
        case 1: EffectUpdate_Ball(ram, cpu, e, 500); break;
        case 28: EffectUpdate_Ball(ram, cpu, e, 250); break;
        case 2: EffectUpdate_GroundRing(ram, cpu, e); break;
        case 3: fx::Ring(ram, cpu, e, 0x4000, 512, 64, 3072); break;
        case 4: EffectUpdate_Spinner(ram, cpu, e); break;
        case 5: EffectChain_Drain(ram, cpu, e); break;
        case 6: EffectChain_BindingTrail(ram, cpu, e); break;
        case 7: case 49: EffectUpdate_Bolt(ram, cpu, e); break;
        case 8: EffectChain_BurstFlame(ram, cpu, e); break;
        case 9: EffectUpdate_Seeker(ram, cpu, e); break;
        case 10: EffectChain_SpiritOrb(ram, cpu, e); break;
        case 11: case 54: EffectUpdate_SmokeRing(ram, cpu, e); break;
        case 12: EffectChain_HomingBeam(ram, cpu, e); break;
        case 13: case 32: EffectUpdate_Blast(ram, cpu, e); break;
        case 14: EffectUpdate_Cure(ram, cpu, e, false); break;
        case 19: EffectUpdate_Cure(ram, cpu, e, true); break;
        case 15: EffectUpdate_Aura(ram, e, 128, PLAYER_GUARD_BUFF); break;
        case 17: EffectUpdate_Aura(ram, e, -128, PLAYER_ARMOUR_BUFF); break;
        case 16: EffectUpdate_Heal(ram, cpu, e); break;
        case 20: fx::Ring(ram, cpu, e, 0x4000, 256, 32, 1024, true); break;
        case 22: EffectUpdate_Dart(ram, cpu, e); break;
        case 23: EffectChain_HeldFireball(ram, cpu, e); break;
        case 24: EffectUpdate_Wisp(ram, cpu, e); break;
        case 25: EffectUpdate_Skimmer(ram, cpu, e, -30); break;
        case 34: case 35: EffectUpdate_Skimmer(ram, cpu, e, 0); break;
        case 26: case 27: EffectUpdate_Sweep(ram, cpu, e); break;
        case 29: case 31: case 48: EffectUpdate_Ballistic(ram, cpu, e, 10); break;
        case 30: case 47: EffectUpdate_Ballistic(ram, cpu, e, 5); break;
        case 33: EffectUpdate_HomingSpark(ram, cpu, e, 3800); break;
        case 53: EffectUpdate_HomingSpark(ram, cpu, e, 7600); break;
        case 38: EffectUpdate_Shard(ram, cpu, e, false); break;
        case 39: EffectUpdate_Shard(ram, cpu, e, true); break;
        case 40: EffectUpdate_Pellet(ram, cpu, e); break;
        case 42: EffectUpdate_DelayedRing(ram, cpu, e); break;
        // The end size comes from the slot's work word, so it can differ from one ring to the
        // next; the other rings have theirs fixed here.
        case 45: fx::Ring(ram, cpu, e, 0x4000, fx::S16At(ram, e + EFFECT_WORK_64), 70, 2048); break;
        case 46: EffectUpdate_Pillar(ram, cpu, e); break;
        case 50: EffectUpdate_WeaponOrb(ram, cpu, e); break;
        case 51: fx::Ring(ram, cpu, e, 0x1000, 1024, 128, 2048); break;
        case 52: fx::Ring(ram, cpu, e, 0x1000, 2048, 256, 2048); break;
        case 100: EffectUpdate_VertexGlow(ram, cpu, e); break;
        case 101: EffectUpdate_Particle(ram, e); break;
        case 102: EffectUpdate_Splash(ram, e); break;
        case 103: EffectChain_FusedBomb(ram, cpu, e, 104); break;
        case 121: EffectChain_FusedBomb(ram, cpu, e, 122); break;
        case 104: EffectChain_BlastColumn(ram, cpu, e, 11); break;
        case 122: EffectChain_BlastColumn(ram, cpu, e, 54); break;
        case 105: EffectChain_DrainParticle(ram, cpu, e); break;
        case 106: EffectChain_FlameBurst(ram, cpu, e); break;
        case 107: EffectChain_TrailSegment(ram, e); break;
        case 109: EffectUpdate_Follower(ram, cpu, e); break;
        case 111: EffectUpdate_FireRain(ram, cpu, e); break;
        case 113: EffectUpdate_Burster(ram, cpu, e, false); break;
        case 115: EffectUpdate_Burster(ram, cpu, e, true); break;
        case 114: EffectUpdate_Meteor(ram, cpu, e); break;
        case 116: EffectUpdate_Wave(ram, cpu, e); break;
        case 117: EffectUpdate_Strike(ram, cpu, e); break;
        // The last number is the type of ring the effect turns into on contact, and both of those
        // types have their rows above.
        case 118: EffectUpdate_Thrower(ram, cpu, e, 51); break;
        case 119: EffectUpdate_Thrower(ram, cpu, e, 52); break;
        case 120: EffectUpdate_Ember(ram, cpu, e); break;
        default:
            // Every type from 0 to 122 has its entry in the console's table;
            // those without a row jump straight to the end.
            if (!HasNoUpdate(type)) UpdateParticleEffect_SwitchError(EFFECT_TYPE_JUMP, EFFECT_TYPE_TABLE);
            break;
    }
}

DM_ROUTINES(DM_ROUTINE(0x80045018, UpdateParticleEffect));
