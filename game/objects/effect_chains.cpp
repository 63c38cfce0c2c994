// The effects that work as chains: one effect spawns others, follows them
// through their shared indices and reacts when they arrive, land or run
// out. The drain, the binding trail, the flame burst, the spirit orb, the
// homing beam, the held fireball and the fused bomb. Children know their
// parent by its pool index, kept in one of their work bytes. Host helpers
// of UpdateParticleEffect's type switch.
#include "console/geometry/fixed_math.h"
#include "core/arith.h"
#include "core/call.h"
#include "core/console_ram.h"
#include "game/core/body_collision.h"
#include "game/core/game_math.h"
#include "game/core/map_grid.h"
#include "game/objects/effect.h"
#include "game/objects/effect_emitters.h"
#include "game/objects/effect_hits.h"
#include "game/objects/effect_motion.h"
#include "game/objects/effect_spawn.h"
#include "game/objects/effect_update.h"
#include "game/objects/effect_update_parts.h"
#include "game/objects/enemy.h"
#include "game/objects/enemy_damage.h"
#include "game/objects/enemy_query.h"
#include "game/objects/missile_aim.h"
#include "game/player/player_record.h"
#include "game/render/anim_cache.h"
#include "game/render/map_lighting.h"

using namespace fx;

namespace {

constexpr uint32_t ENEMY_PACK_BASE = 128;  // model-pack slot of enemy model 0

int32_t CurrentIndex(const uint8_t* ram) { return S32At(ram, CURRENT_EFFECT_INDEX); }

// A parent's count of the children it waits for, one less (never below 0).
void ChildDone(uint8_t* ram, uint32_t parent, uint32_t counter, bool wide) {
    if (parent == 0) return;
    if (wide) {
        if (S16At(ram, parent + counter) != 0) AddS16(ram, parent + counter, -1);
    } else {
        const uint32_t n = Ram_Read8(ram, parent + counter);
        if (n != 0) Put8(ram, parent + counter, n - 1);
    }
}

// The point a drain particle or a held fireball is bound to: the enemy's
// hit centre plus the offset of one joint of its model. `joint` receives
// the offset, `t` the point (four words each).
void JointPoint(uint8_t* ram, CpuState& cpu, uint32_t enemy, uint32_t vertex, uint32_t joint, uint32_t t) {
    Core_StackFrame frame(cpu, 16);
    const uint32_t centre = Core_Call(ram, cpu, GetEnemyHitCentre, {enemy, frame.Base()});
    Core_Call(ram, cpu, GetEnemyJointPosition, {enemy, vertex, joint});
    for (uint32_t i = 0; i < 3; ++i) PutS32(ram, t + 4 * i, AddWrap(S32At(ram, centre + 4 * i), S32At(ram, joint + 4 * i)));
    PutS32(ram, t + 12, 0);
}

// ---- The binding trail's buffer ----------------------------------------------

// The trail buffer the trail's +64 names, 0 when it names none of the four
// (the word is the slot's own, and only a type-6 set-up writes it).
uint32_t TrailBuffer(const uint8_t* ram, uint32_t trail) {
    const uint32_t b = Ram_Read32(ram, trail + EFFECT_WORK_64);
    if (b < TRAIL_BUFFERS || b >= TRAIL_BUFFERS + TRAIL_BUFFER_COUNT * TRAIL_BUFFER_SIZE) return 0;
    if ((b - TRAIL_BUFFERS) % TRAIL_BUFFER_SIZE != 0) return 0;
    return b;
}

uint32_t NextHead(uint8_t* ram, uint32_t e) {
    const uint32_t head = (Ram_Read8(ram, e + EFFECT_WORK_68) + 1u) % TRAIL_BUFFER_ENTRIES;
    Put8(ram, e + EFFECT_WORK_68, head);
    return head;
}

void WriteTrailEntry(uint8_t* ram, uint32_t e, uint32_t head, const int32_t p[4], const int32_t r[4]) {
    const uint32_t buffer = TrailBuffer(ram, e);
    if (buffer == 0) return;
    const uint32_t entry = buffer + TRAIL_ENTRY_SIZE * head;
    for (uint32_t i = 0; i < 4; ++i) PutS32(ram, entry + 4 * i, p[i]);
    for (uint32_t i = 0; i < 4; ++i) PutS16(ram, entry + 16 + 2 * i, r[i]);
}

// The enemy a trail's head met (+70, 255 none) lets go of the hold.
void ReleaseTrail(uint8_t* ram, uint32_t e) {
    const uint32_t index = Ram_Read8(ram, e + EFFECT_WORK_70);
    const uint32_t enemy = index == 255 ? 0 : EnemySlotOf(int32_t(index));
    if (enemy != 0) Ram_Write32(ram, enemy + ENEMY_FLAGS, Ram_Read32(ram, enemy + ENEMY_FLAGS) & ~ENEMY_FLAG_HIT_HOLD);
}

void FadeTrail(uint8_t* ram, uint32_t e) {
    Put8(ram, e + EFFECT_STATE, 3);
    PutS16(ram, e + EFFECT_LIFE, EFFECT_ENDLESS);
    Put8(ram, e + EFFECT_WORK_69, TRAIL_BUFFER_ENTRIES);
}

void CoilTrail(uint8_t* ram, CpuState& cpu, uint32_t e) {
    const uint32_t index = Ram_Read8(ram, e + EFFECT_WORK_70);
    const uint32_t enemy = index == 255 ? 0 : EnemySlotOf(int32_t(index));
    if (enemy == 0) {
        FadeTrail(ram, e);
        return;
    }
    Ram_Write32(ram, enemy + ENEMY_FLAGS, Ram_Read32(ram, enemy + ENEMY_FLAGS) | ENEMY_FLAG_HIT_HOLD);
    const uint32_t head = NextHead(ram, e);
    const int32_t s = Ram_Read16(ram, enemy + ENEMY_RADIUS), height = Ram_Read16(ram, enemy + ENEMY_HEIGHT);
    {
        Core_StackFrame frame(cpu, 16);
        const uint32_t centre = Core_Call(ram, cpu, GetEnemyHitCentre, {enemy, frame.Base()});
        PutS32(ram, e + EFFECT_X, S32At(ram, centre));
        PutS32(ram, e + EFFECT_Y, SubWrap(S32At(ram, centre + 4), height >> 1));
        PutS32(ram, e + EFFECT_Z, S32At(ram, centre + 8));
    }
    const uint32_t n = Ram_Read8(ram, e + EFFECT_WORK_69);
    if (n <= 16) {
        const int32_t across = S32(Core_Call(ram, cpu, Lerp12, {0, U32(s), n * 512}));
        PutS16(ram, e + EFFECT_SCALE_X, across);
        PutS16(ram, e + EFFECT_SCALE_Z, across);
        PutS16(ram, e + EFFECT_SCALE_Y, S32(Core_Call(ram, cpu, Lerp12, {0, U32(height), n * 350})));
    }
    if (n >= 60) {
        Put8(ram, e + EFFECT_STATE, 4);
        return;
    }
    // Round and round, faster round small enemies. An enemy of radius 0
    // once divided by zero here; it is wound round without turning.
    const int32_t a = S16At(ram, e + EFFECT_ROTATION_W);
    PutS16(ram, e + EFFECT_ROTATION_W, AddWrap(a, DivS32NoTrap(100000, s)));
    const int32_t rho = Sra(MulWrap(s, 6400), 12);
    Put8(ram, e + EFFECT_WORK_69, n + 1);
    const int32_t x = S32At(ram, e + EFFECT_X), y = S32At(ram, e + EFFECT_Y), z = S32At(ram, e + EFFECT_Z);
    const int32_t p[4] = {AddWrap(x, Sra(MulWrap(rho, Sin(ram, a)), 12)), AddWrap(y, Sra(Sin(ram, 2 * a), 4)),
                          AddWrap(z, Sra(MulWrap(Cos(ram, a), rho), 12)), S32At(ram, e + EFFECT_W)};
    const int32_t r[4] = {Sra(Cos(ram, 2 * a), 4), -1024 - a, 0, 0};
    WriteTrailEntry(ram, e, head, p, r);
}

void FlyTrail(uint8_t* ram, CpuState& cpu, uint32_t e) {
    if (S16At(ram, e + EFFECT_LIFE) <= 2) {
        FadeTrail(ram, e);
        return;
    }
    if (Home(ram, cpu, 250, 25, 32, 200, 0, 1024, 100, 2048) != -1) {
        // The head writes a wavy path for the segments to follow.
        const uint32_t head = NextHead(ram, e);
        const uint32_t phase = Ram_Read8(ram, e + EFFECT_WORK_69);
        const int32_t wave = int32_t(phase) * 16;
        const int32_t p[4] = {S32At(ram, e + EFFECT_X), AddWrap(S32At(ram, e + EFFECT_Y), Sra(Sin(ram, wave), 3)),
                              S32At(ram, e + EFFECT_Z), S32At(ram, e + EFFECT_W)};
        const int32_t r[4] = {S16At(ram, e + EFFECT_PITCH) + Sra(Cos(ram, wave), 4), S16At(ram, e + EFFECT_HEADING),
                              S16At(ram, e + EFFECT_ROLL), S16At(ram, e + EFFECT_ROTATION_W)};
        WriteTrailEntry(ram, e, head, p, r);
        Put8(ram, e + EFFECT_WORK_69, phase + 8);
        return;
    }
    PutS16(ram, e + EFFECT_LIFE, EFFECT_ENDLESS);
    if (ContactWord(ram) == CONTACT_ENEMY) {
        // The enemy the test met, read before the hit's own work can leave
        // another test's answer there.
        const int32_t index = S32At(ram, COLLISION_ENEMY);
        const uint32_t enemy = EnemySlotOf(index);
        Core_Call(ram, cpu, EffectHitFrom, {HIT_MARK_ENEMY | CONTACT_ENEMY, EFFECT_CONTACT_SCALE, 0});
        if (enemy != 0) {
            Put8(ram, e + EFFECT_WORK_70, U32(index));
            const uint32_t action = Ram_Read8(ram, enemy + ENEMY_ACTION);
            if (action == 2 || action == 3) {
                // Caught in its reaction or its death: the trail winds round it.
                Put8(ram, e + EFFECT_DRAW_CONTROL, EFFECT_DRAWN);
                Put8(ram, e + EFFECT_MODEL, 22);
                Put8(ram, e + EFFECT_STATE, 2);
                Put8(ram, e + EFFECT_WORK_69, 0);
                PutS16(ram, e + EFFECT_PITCH, 0);
                PutS16(ram, e + EFFECT_ROLL, 0);
                PutS16(ram, e + EFFECT_ROTATION_W,
                       NegWrap(Math_Atan2Angle(ram, cpu, SubWrap(S32At(ram, e + EFFECT_X), S32At(ram, enemy + ENEMY_X)),
                                               SubWrap(S32At(ram, e + EFFECT_Z), S32At(ram, enemy + ENEMY_Z)))));
                CoilTrail(ram, cpu, e);
                return;
            }
        }
    }
    FadeTrail(ram, e);
}

void StartTrail(uint8_t* ram, CpuState& cpu, uint32_t e) {
    // No enemy met yet: the work byte is the slot's previous occupant's
    // until the head meets one.
    Put8(ram, e + EFFECT_WORK_70, 255);
    const uint32_t self = U32(CurrentIndex(ram));
    for (uint32_t i = 0; i < 8; ++i) {
        const uint32_t s = Spawn(ram, cpu, {10, 0, 107, e + EFFECT_X, e + EFFECT_VELOCITY, e + EFFECT_ROTATION});
        if (s == 0) continue;
        if (i == 0) Put8(ram, s + EFFECT_MODEL, 23);
        if (i == 7) Put8(ram, s + EFFECT_MODEL, 24);
        Put8(ram, s + EFFECT_WORK_65, i);
        Put8(ram, s + EFFECT_WORK_64, self);
    }
    Put8(ram, e + EFFECT_STATE, 1);
}

// ---- The spirit orb and the homing beam ------------------------------------

void OrbRingStep(uint8_t* ram, CpuState& cpu, uint32_t e) { Ring(ram, cpu, e, 0x4000, 2048, 75, 1024, true); }

void OrbRingSetUp(uint8_t* ram, CpuState& cpu, uint32_t e) {
    Put8(ram, e + EFFECT_STATE, 1);
    Put8(ram, e + EFFECT_MODEL, 11);
    Put8(ram, e + EFFECT_LIGHT_RECORD, EFFECT_VIEW_LIGHT);
    SetScale(ram, e, 0);
    PutS16(ram, e + EFFECT_LIFE, EFFECT_ENDLESS);
    Put8(ram, e + EFFECT_KIND, BothSides(ram, e));
    OrbRingStep(ram, cpu, e);
}

uint32_t FindTarget(uint8_t* ram, CpuState& cpu, uint32_t e, int32_t range) {
    Core_StackFrame frame(cpu, 8);
    return Core_Call(ram, cpu, FindEnemyTarget,
                     {e + EFFECT_X, U32(S16At(ram, e + EFFECT_HEADING)), U32(S16At(ram, e + EFFECT_PITCH)), U32(range),
                      800, 800, frame.Base(), 512});
}

void BeamRingStep(uint8_t* ram, CpuState& cpu, uint32_t e) { Ring(ram, cpu, e, 0x3800, 799, 70, 1024, true); }

void BeamToRing(uint8_t* ram, CpuState& cpu, uint32_t e) {
    Put8(ram, e + EFFECT_MODEL, 17);
    SetScale(ram, e, 0);
    Put8(ram, e + EFFECT_STATE, 110);
    Put8(ram, e + EFFECT_KIND, BothSides(ram, e));
    BeamRingStep(ram, cpu, e);
}

void BeamBurst(uint8_t* ram, CpuState& cpu, uint32_t e) {
    // A second head that rings out two frames later. Its set-up takes the
    // beam's values and life from the spawn's arguments: none of them
    // steer a ring, and the life is endless so the ring ends it.
    const uint32_t head = Spawn(ram, cpu, {10, BothSides(ram, e), 12, e + EFFECT_X, 0, e + EFFECT_ROTATION, 0, 0, 0, 0,
                                           uint16_t(EFFECT_ENDLESS)});
    if (head != 0) Put8(ram, head + EFFECT_STATE, 101);
    BeamToRing(ram, cpu, e);
}

// ---- The fused bomb ---------------------------------------------------------

constexpr int32_t BOMB_BLAST_HEIGHT = 7000;

// The level the bomb blows up over: the floor or the water, the higher.
int32_t BombSurface(const uint8_t* ram) {
    const int32_t floor = S32At(ram, COLLISION_FLOOR), level = S32At(ram, COLLISION_SURFACE);
    return floor < level ? floor : level;
}

}  // namespace

// ---- The drain ----------------------------------------------------------------

void EffectChain_Drain(uint8_t* ram, CpuState& cpu, uint32_t e) {
    const uint32_t target = Ram_Read8(ram, e + EFFECT_WORK_65);
    const uint32_t enemy = target == 255 ? 0 : EnemySlotOf(int32_t(target));
    switch (Ram_Read8(ram, e + EFFECT_STATE)) {
        case 0: {
            // One particle per vertex of the enemy's model, at most 32.
            uint32_t v = 0;
            if (enemy != 0)
                v = Core_Call(ram, cpu, GetModelVertexCount,
                              {ENEMY_PACK_BASE + Ram_Read8(ram, enemy + ENEMY_MODEL), Ram_Read8(ram, enemy + ENEMY_ANIMATION)});
            uint32_t n;
            int64_t step;
            if (v == 0) {
                // Nothing to drain: sixteen particles that fly off at once.
                // The console left the step to chance here; they all head
                // for vertex 0.
                n = 16;
                step = 0;
                PutS16(ram, e + EFFECT_LIFE, 1);
            } else if (v <= 32) {
                n = v;
                step = 4096;
            } else {
                n = 32;
                step = int64_t(v) * 4096 / 32;
            }
            PutS16(ram, e + EFFECT_WORK_66, int32_t(n));
            Put8(ram, e + EFFECT_WORK_64, n);
            const uint32_t self = U32(CurrentIndex(ram));
            for (uint32_t i = 0; i < n; ++i)
                Spawn(ram, cpu,
                      {10, Ram_Read8(ram, e + EFFECT_KIND), 105, e + EFFECT_X, e + EFFECT_VELOCITY, self, target,
                       uint32_t((int64_t(i) * step) >> 12)});
            Put8(ram, e + EFFECT_STATE, 1);
            break;
        }
        case 1: {
            if (S16At(ram, e + EFFECT_LIFE) >= 2 && S16At(ram, e + EFFECT_WORK_66) != 0) return;
            // Every particle arrived or was lost: those attached give up
            // their share, the rest let go.
            const uint32_t self = U32(CurrentIndex(ram));
            uint32_t k = 0;
            for (uint32_t i = 0; i < EFFECT_SLOT_COUNT; ++i) {
                const uint32_t s = EffectSlotAddr(i);
                if (IsFree(ram, s) || Ram_Read8(ram, s + EFFECT_TYPE) != 105 || Ram_Read8(ram, s + EFFECT_WORK_64) != (self & 0xFF))
                    continue;
                if (Ram_Read8(ram, s + EFFECT_STATE) == 1) {
                    PutS16(ram, s + EFFECT_LIFE, 1);
                    ++k;
                } else {
                    Put8(ram, s + EFFECT_STATE, 2);
                }
            }
            const uint32_t n = Ram_Read8(ram, e + EFFECT_WORK_64);
            if (enemy != 0 && n != 0) {
                const uint32_t r = Ram_Read32(ram, CURRENT_SPELL);
                auto d = [&](uint32_t off) { return uint32_t(Ram_Read16(ram, r + off)); };
                const uint32_t power = Core_Call(ram, cpu, EffectHitPower);
                const uint32_t mode = (Ram_Read8(ram, e + EFFECT_KIND) & EFFECT_SOURCE_MASK) | HIT_KIND_MAGIC;
                Core_Call(ram, cpu, DamageEnemy,
                          {target, power, d(SPELL_DAMAGE_0), d(SPELL_DAMAGE_0 + 2), d(SPELL_DAMAGE_0 + 4),
                           d(SPELL_DAMAGE_3), d(SPELL_DAMAGE_3 + 2), d(SPELL_DAMAGE_3 + 4), d(SPELL_DAMAGE_3 + 6),
                           d(SPELL_DAMAGE_3 + 8), (k * 4096) / n, mode, enemy + ENEMY_X});
            }
            Free(ram, e);
            break;
        }
        default:
            break;
    }
}

void EffectChain_DrainParticle(uint8_t* ram, CpuState& cpu, uint32_t e) {
    AddS16(ram, e + EFFECT_ROLL, 800);
    uint32_t state = Ram_Read8(ram, e + EFFECT_STATE);
    if (state == 2) {
        // Let go: it shrinks and falls away.
        AddS16(ram, e + EFFECT_SCALE_X, -128);
        PutS16(ram, e + EFFECT_SCALE_Y, S16At(ram, e + EFFECT_SCALE_X));
        AddS16(ram, e + EFFECT_VY, 5);
        if (MapContact(Move(ram, cpu, 100, 0, 0))) Free(ram, e);
        return;
    }
    const uint32_t target = Ram_Read8(ram, e + EFFECT_WORK_65);
    const uint32_t enemy = target == 255 ? 0 : EnemySlotOf(int32_t(target));
    if (enemy == 0) {
        if (MapContact(Move(ram, cpu, 100, 0, 0))) Free(ram, e);
        return;
    }
    // It steers for its joint of the enemy in the slot, whoever is there now.
    Core_StackFrame frame(cpu, 32);
    const uint32_t joint = frame.Base(), t = joint + 16;
    JointPoint(ram, cpu, enemy, Ram_Read16(ram, e + EFFECT_WORK_66), joint, t);
    const uint32_t parent = EffectSlotOf(Ram_Read8(ram, e + EFFECT_WORK_64));
    if (state == 0) {
        const int32_t r = Seek(ram, cpu, t, 300, 50, 500, 150, 10, 0);
        if (r == EFFECT_ARRIVED) {
            ChildDone(ram, parent, EFFECT_WORK_66, true);
            Put8(ram, e + EFFECT_STATE, 1);
            state = 1;
        } else if (r == -1 && MapContact(ContactWord(ram))) {
            ChildDone(ram, parent, EFFECT_WORK_66, true);
            Free(ram, e);
            return;
        }
    }
    if (state != 1) return;
    for (uint32_t i = 0; i < 3; ++i) PutS32(ram, e + EFFECT_X + 4 * i, S32At(ram, t + 4 * i));
    if (S16At(ram, e + EFFECT_LIFE) < 2) {
        // Its time is up: it flies off outward from the joint.
        Put8(ram, e + EFFECT_STATE, 2);
        PutS16(ram, e + EFFECT_LIFE, Sra(Rand(ram, cpu), 12) + 16);
        for (uint32_t i = 0; i < 3; ++i) PutS16(ram, e + EFFECT_VX + 2 * i, Sra(S32At(ram, joint + 4 * i), 1));
    }
}

// ---- The binding trail ------------------------------------------------------

void EffectChain_BindingTrail(uint8_t* ram, CpuState& cpu, uint32_t e) {
    uint32_t state = Ram_Read8(ram, e + EFFECT_STATE);
    if (state > 4) {
        UpdateParticleEffect_SwitchError(TRAIL_STATE_JUMP, TRAIL_STATE_TABLE);
        state = 0;
    }
    switch (state) {
        case 0:
            StartTrail(ram, cpu, e);
            FlyTrail(ram, cpu, e);
            break;
        case 1:
            FlyTrail(ram, cpu, e);
            break;
        case 2:
            CoilTrail(ram, cpu, e);
            break;
        case 3: {
            NextHead(ram, e);
            uint32_t left = Ram_Read8(ram, e + EFFECT_WORK_69);
            if (left != 0) Put8(ram, e + EFFECT_WORK_69, --left);
            if (left == 0) {
                ReleaseTrail(ram, e);
                Free(ram, e);
            }
            break;
        }
        default:
            Sparks(ram, cpu, e, 32, 14);
            ReleaseTrail(ram, e);
            Free(ram, e);
            break;
    }
}

void EffectChain_TrailSegment(uint8_t* ram, uint32_t e) {
    const uint32_t trail = EffectSlotOf(Ram_Read8(ram, e + EFFECT_WORK_64));
    if (trail == 0) {
        Free(ram, e);
        return;
    }
    const int32_t i = Ram_Read8(ram, e + EFFECT_WORK_65);
    const uint32_t trailState = Ram_Read8(ram, trail + EFFECT_STATE);
    // Once the head fades they vanish one after another.
    if (Ram_Read8(ram, e + EFFECT_STATE) == 0 && trailState > 2) {
        Put8(ram, e + EFFECT_STATE, 1);
        PutS16(ram, e + EFFECT_LIFE, 3 * i);
    }
    if (trailState == 4) {
        Free(ram, e);
        return;
    }
    // Segment i is where the head was 3 i entries ago.
    int32_t k = int32_t(Ram_Read8(ram, trail + EFFECT_WORK_68)) - 3 * i;
    if (k < 0) k += int32_t(TRAIL_BUFFER_ENTRIES);
    const uint32_t buffer = TrailBuffer(ram, trail);
    if (buffer == 0 || k < 0 || k >= int32_t(TRAIL_BUFFER_ENTRIES)) return;
    const uint32_t entry = buffer + TRAIL_ENTRY_SIZE * uint32_t(k);
    for (uint32_t w = 0; w < 4; ++w) Ram_Write32(ram, e + EFFECT_X + 4 * w, Ram_Read32(ram, entry + 4 * w));
    for (uint32_t h = 0; h < 4; ++h) Ram_Write16(ram, e + EFFECT_ROTATION + 2 * h, Ram_Read16(ram, entry + 16 + 2 * h));
}

// ---- The flame burst ------------------------------------------------------------

void EffectChain_FlameBurst(uint8_t* ram, CpuState& cpu, uint32_t e) {
    switch (Ram_Read8(ram, e + EFFECT_STATE)) {
        case 0: {
            AddS16(ram, e + EFFECT_VY, 20);
            if (Move(ram, cpu, 140, EFFECT_HEIGHT_FLAT, -300) == 0) {
                Particle(ram, cpu, e, PARTICLE_NO_VERTEX, PARTICLE_WITH_EFFECT, 6000, -800, 6, 8, 0, {-1024});
                return;
            }
            // It bursts from where it was: three rings of flames, fifteen in all.
            for (uint32_t i = 0; i < 3; ++i)
                AddS32(ram, e + EFFECT_X + 4 * i, NegWrap(S16At(ram, e + EFFECT_VX + 2 * i)));
            Core_Call(ram, cpu, SpawnBurstRing, {1, 0, U32(-400), 60});
            Core_Call(ram, cpu, SpawnBurstRing, {6, 60, U32(-330), 56});
            Core_Call(ram, cpu, SpawnBurstRing, {8, 140, U32(-170), 40});
            Sound(ram, cpu, e, 37);
            Put8(ram, e + EFFECT_WORK_64, 15);
            Put8(ram, e + EFFECT_STATE, 1);
            Put8(ram, e + EFFECT_DRAW_CONTROL, EFFECT_NOT_DRAWN);
            break;
        }
        case 1:
            // Until the last of its flames is out (or its life).
            if (Ram_Read8(ram, e + EFFECT_WORK_64) == 0) Free(ram, e);
            break;
        default:
            break;
    }
}

void EffectChain_BurstFlame(uint8_t* ram, CpuState& cpu, uint32_t e) {
    const uint32_t parent = EffectSlotOf(Ram_Read8(ram, e + EFFECT_WORK_64));
    // The burst's point; a flame without a parent burns round its own.
    const uint32_t centre = parent != 0 ? parent + EFFECT_X : e + EFFECT_X;
    switch (Ram_Read8(ram, e + EFFECT_STATE)) {
        case 0: {
            AddS16(ram, e + EFFECT_VY, S16At(ram, e + EFFECT_WORK_66));
            Core_StackFrame frame(cpu, 32);
            const uint32_t n = frame.Base(), vertical = n + 16;
            for (uint32_t i = 0; i < 3; ++i)
                PutS32(ram, n + 4 * i, AddWrap(S32At(ram, e + EFFECT_X + 4 * i), S16At(ram, e + EFFECT_VX + 2 * i)));
            PutS32(ram, n + 12, S32At(ram, e + EFFECT_W));
            const uint32_t c = Core_Call(ram, cpu, EffectContactTest, {n, 140, EFFECT_HEIGHT_FLAT});
            if (MapContact(c)) {
                // Only the vertical step: does it meet the floor (or a
                // ceiling), or was it a wall?
                PutS32(ram, vertical, S32At(ram, e + EFFECT_X));
                PutS32(ram, vertical + 4, S32At(ram, n + 4));
                PutS32(ram, vertical + 8, S32At(ram, e + EFFECT_Z));
                PutS32(ram, vertical + 12, 0);
                const uint32_t c2 = Core_Call(ram, cpu, EffectContactTest, {vertical, 140, EFFECT_HEIGHT_FLAT}) & MAP_BITS;
                if (c2 == 0) {
                    PutS16(ram, e + EFFECT_VX, 0);
                    PutS16(ram, e + EFFECT_VZ, 0);
                } else if (S16At(ram, e + EFFECT_VY) >= 0) {
                    if (Core_Call(ram, cpu, SpawnImpactEffect, {n, 8192, 8192, 500}) != 0) {
                        // Into the water: out.
                        ChildDone(ram, parent, EFFECT_WORK_64, false);
                        Free(ram, e);
                        return;
                    }
                    // It lands, and burns in toward the burst's point: vx
                    // its bearing from there, vy and vz its distance.
                    const int32_t dx = SubWrap(S32At(ram, e + EFFECT_X), S32At(ram, centre));
                    const int32_t dz = SubWrap(S32At(ram, e + EFFECT_Z), S32At(ram, centre + 8));
                    Put8(ram, e + EFFECT_STATE, 1);
                    Put8(ram, e + EFFECT_DRAW_CONTROL, 9);
                    Put8(ram, e + EFFECT_MODEL, 20);
                    PutS16(ram, e + EFFECT_ROLL, 0);
                    PutS16(ram, e + EFFECT_VX, Math_Atan2Angle(ram, cpu, dx, dz));
                    const int32_t distance = Math_Distance2D(dx, dz);
                    PutS16(ram, e + EFFECT_VY, distance);
                    PutS16(ram, e + EFFECT_VZ, distance);
                    PutS16(ram, e + EFFECT_SCALE_X, 1024);
                    PutS16(ram, e + EFFECT_SCALE_Y, 0);
                    PutS16(ram, e + EFFECT_SCALE_Z, 0);
                    PutS16(ram, e + EFFECT_WORD_50, int32_t((int64_t(Rand(ram, cpu)) * 1500) >> 15) + 256);
                    PutS16(ram, e + EFFECT_LIFE, 100);
                    return;
                } else {
                    // Up into a ceiling: it stops rising.
                    PutS32(ram, n + 4, S32At(ram, e + EFFECT_Y));
                    PutS16(ram, e + EFFECT_VY, 0);
                }
            }
            for (uint32_t i = 0; i < 4; ++i) Ram_Write32(ram, e + EFFECT_X + 4 * i, Ram_Read32(ram, n + 4 * i));
            SetLayerFromCollision(ram, e);
            PutS16(ram, e + EFFECT_ROLL, AddWrap(S16At(ram, e + EFFECT_ROLL), 300) & 0xFFF);
            Particle(ram, cpu, e, PARTICLE_NO_VERTEX, 1024, 4096, -500, 2, 8, 0);
            break;
        }
        case 1: {
            // Burning: scale z counts 0 to 4096 while it closes in.
            Core_StackFrame frame(cpu, 8);
            const uint32_t dir = frame.Base();
            Core_Call(ram, cpu, DirectionFromAngle, {U32(S16At(ram, e + EFFECT_VX)), dir});
            const int32_t radius = S16At(ram, e + EFFECT_VZ);
            PutS32(ram, e + EFFECT_X, AddWrap(S32At(ram, centre), Sra(MulWrap(S32At(ram, dir), radius), 12)));
            PutS32(ram, e + EFFECT_Z, AddWrap(S32At(ram, centre + 8), Sra(MulWrap(S32At(ram, dir + 4), radius), 12)));
            const int32_t t = S16At(ram, e + EFFECT_SCALE_Z);
            PutS16(ram, e + EFFECT_VZ, S32(Core_Call(ram, cpu, Lerp12, {U32(S16At(ram, e + EFFECT_VY)), 0, U32(t)})));
            PutS16(ram, e + EFFECT_SCALE_Y, Sra(MulWrap(Sin(ram, Sra(t, 1)), 25), 5));
            AddS16(ram, e + EFFECT_SCALE_Z, 64);
            const int32_t z = S16At(ram, e + EFFECT_SCALE_Z);
            if (z >= S16At(ram, e + EFFECT_WORD_50)) {
                AddS16(ram, e + EFFECT_WORD_50, 2048);
                const uint32_t c = Core_Call(ram, cpu, MoveWithCollision,
                                             {Ram_Read32(ram, e + EFFECT_X), Ram_Read32(ram, e + EFFECT_Y),
                                              Ram_Read32(ram, e + EFFECT_Z), 256, U32(S16At(ram, e + EFFECT_SCALE_Y)),
                                              COLLIDE_ENEMIES | COLLIDE_PLAYER});
                Core_Call(ram, cpu, EffectHitFrom, {c, EFFECT_CONTACT_SCALE, 0});
            }
            if (z < 4096) {
                if (Rand(ram, cpu) < 2048)
                    Particle(ram, cpu, e, PARTICLE_NO_VERTEX, PARTICLE_RANDOM_BOX, 6144, -96, 12, 39, -17,
                             {128, -64, 64, -100, 128, -64});
            } else {
                Free(ram, e);
                ChildDone(ram, parent, EFFECT_WORK_64, false);
            }
            break;
        }
        default:
            break;
    }
}

// ---- The spirit orb -------------------------------------------------------------

void EffectChain_SpiritOrb(uint8_t* ram, CpuState& cpu, uint32_t e) {
    const uint32_t state = Ram_Read8(ram, e + EFFECT_STATE);
    if (state == 1) {
        OrbRingStep(ram, cpu, e);
        return;
    }
    if (state >= 2 && state <= 4) {
        // The second orb waits three frames.
        Put8(ram, e + EFFECT_STATE, state + 1);
        return;
    }
    if (state == 5) {
        OrbRingSetUp(ram, cpu, e);
        return;
    }
    if (state != 0) return;
    const uint32_t c = Move(ram, cpu, 250, EFFECT_HEIGHT_FLAT, 0);
    if (c != 0 || S16At(ram, e + EFFECT_LIFE) < 2) {
        SplashRing(ram, cpu, e, 8, 400, 8192, 32768, 1024);
        const uint32_t second = Spawn(ram, cpu, {10, BothSides(ram, e), 10, e + EFFECT_X, 0, e + EFFECT_ROTATION});
        if (second != 0) Put8(ram, second + EFFECT_STATE, 2);
        Sound(ram, cpu, e, 23);
        OrbRingSetUp(ram, cpu, e);
        return;
    }
    PutS16(ram, e + EFFECT_FRAME, (Ram_Read16(ram, e + EFFECT_FRAME) + 128) & 0xFFF);
    if (Ram_Read8(ram, e + EFFECT_WORK_65) == 0 && Rand(ram, cpu) < 2048) {
        const uint32_t found = FindTarget(ram, cpu, e, 25000);
        if (found != 0) {
            Put8(ram, e + EFFECT_WORK_64, (found - ENEMY_SLOTS) / ENEMY_SLOT_SIZE);
            Put8(ram, e + EFFECT_WORK_65, 5);
        }
    }
    const uint32_t shots = Ram_Read8(ram, e + EFFECT_WORK_65);
    if (shots != 0) {
        // One bolt a frame at the target, from vertex 0 of the orb.
        const uint32_t target = EnemySlotOf(Ram_Read8(ram, e + EFFECT_WORK_64));
        if (target != 0) {
            Core_StackFrame frame(cpu, 40);
            const uint32_t p = frame.Base(), t = p + 16, v = p + 32;
            PutS32(ram, p + 12, 0);
            Core_Call(ram, cpu, GetEffectVertexPosition, {e, 0, p, e + EFFECT_SCALE_X});
            PutS32(ram, t, S32At(ram, target + ENEMY_X));
            PutS32(ram, t + 4, SubWrap(S32At(ram, target + ENEMY_Y), Ram_Read16(ram, target + ENEMY_HEIGHT) / 2));
            PutS32(ram, t + 8, S32At(ram, target + ENEMY_Z));
            PutS32(ram, t + 12, 0);
            PutS16(ram, v + 6, 0);
            Core_Call(ram, cpu, DirectionWithLength, {p, t, 800, v});
            Spawn(ram, cpu, {10, Ram_Read8(ram, e + EFFECT_KIND), 7, p, v});
        }
        Put8(ram, e + EFFECT_WORK_65, shots - 1);
    }
    if (Rand(ram, cpu) < 1024 && FindTarget(ram, cpu, e, 30000) != 0) {
        Core_Call(ram, cpu, EmitFromEffectVertex, {e, 47});
        Core_Call(ram, cpu, EmitFromEffectVertex, {e, 50});
    }
}

// ---- The homing beam ------------------------------------------------------------

void EffectChain_HomingBeam(uint8_t* ram, CpuState& cpu, uint32_t e) {
    const uint32_t state = Ram_Read8(ram, e + EFFECT_STATE);
    if (state < 100) {
        if (state == 0) Sound(ram, cpu, e, 41);
        Put8(ram, e + EFFECT_STATE, state + 1);
        const int32_t r = Home(ram, cpu, Ram_Read16(ram, e + EFFECT_WORK_64), Ram_Read16(ram, e + EFFECT_WORK_66),
                               Ram_Read16(ram, e + EFFECT_WORK_68), 160, 0, 6000, Ram_Read16(ram, e + EFFECT_WORK_70), 2048);
        if (r != -1) {
            Splash(ram, cpu, e);
            AddS16(ram, e + EFFECT_ROLL, 128);
            Particle(ram, cpu, e, 2, 1024, 3072, -300, 5, 33, 0);
            return;
        }
        Sound(ram, cpu, e, 24);
        BeamBurst(ram, cpu, e);
        return;
    }
    switch (state) {
        case 100:
            BeamBurst(ram, cpu, e);
            break;
        case 101:
            Put8(ram, e + EFFECT_STATE, 102);
            break;
        case 102:
            BeamToRing(ram, cpu, e);
            break;
        case 110:
            BeamRingStep(ram, cpu, e);
            break;
        default:
            break;
    }
}

// ---- The held fireball ----------------------------------------------------------

void EffectChain_HeldFireball(uint8_t* ram, CpuState& cpu, uint32_t e) {
    if (Ram_Read8(ram, e + EFFECT_STATE) != 9) {
        // Released: a bolt with sparks.
        Particle(ram, cpu, e, PARTICLE_NO_VERTEX, 256, S16At(ram, e + EFFECT_SCALE_X), -300, 2, 8, 0);
        EffectUpdate_Bolt(ram, cpu, e);
        return;
    }
    // Held at the caster's joint while it casts (action 25); gone when it
    // stops.
    const uint32_t enemy = EnemySlotOf(Ram_Read16(ram, e + EFFECT_WORK_64));
    if (enemy == 0 || Ram_Read8(ram, enemy + ENEMY_ACTIVITY) != ENEMY_ACTIVITY_ACTIVE ||
        Ram_Read8(ram, enemy + ENEMY_ACTION) != 25) {
        Free(ram, e);
        return;
    }
    int32_t o[3];
    for (uint32_t i = 0; i < 3; ++i) o[i] = S32At(ram, e + EFFECT_X + 4 * i);
    {
        Core_StackFrame frame(cpu, 32);
        const uint32_t joint = frame.Base(), t = joint + 16;
        JointPoint(ram, cpu, enemy, Ram_Read16(ram, e + EFFECT_WORK_66), joint, t);
        for (uint32_t i = 0; i < 3; ++i) PutS32(ram, e + EFFECT_X + 4 * i, S32At(ram, t + 4 * i));
    }
    int32_t s = AddWrap(S16At(ram, e + EFFECT_SCALE_X), 512);
    if (s > 6144) s = 6144;
    SetScale(ram, e, s);
    for (uint32_t i = 0; i < 3; ++i) PutS16(ram, e + EFFECT_VX + 2 * i, SubWrap(S32At(ram, e + EFFECT_X + 4 * i), o[i]));
    Particle(ram, cpu, e, PARTICLE_NO_VERTEX, -700, s, -300, 3, 8, 0);
    if (Ram_Read16(ram, enemy + ENEMY_FRAME) >= Ram_Read16(ram, e + EFFECT_WORK_68)) {
        // Thrown at the player on the release frame.
        Core_Call(ram, cpu, AimMissileAtPlayer,
                  {enemy, PLAYER_RECORD + PLAYER_X, 650, e + EFFECT_X, e + EFFECT_VELOCITY, U32(-1), 1024, 5});
        Put8(ram, e + EFFECT_STATE, 0);
        PutS16(ram, e + EFFECT_LIFE, 50);
    }
}

// ---- The fused bomb and its blast ------------------------------------------------

void EffectChain_FusedBomb(uint8_t* ram, CpuState& cpu, uint32_t e, uint32_t column) {
    const uint32_t state = Ram_Read8(ram, e + EFFECT_STATE);
    if (state == 2) {
        // Spent: it shrinks away, without smoke.
        AddS16(ram, e + EFFECT_SCALE_X, -128);
        PutS16(ram, e + EFFECT_SCALE_Y, S16At(ram, e + EFFECT_SCALE_X));
        if (S16At(ram, e + EFFECT_SCALE_X) < 1) Free(ram, e);
        return;
    }
    const uint32_t c = Move(ram, cpu, 50, EFFECT_HEIGHT_FLAT, -300);
    bool rising = false, explode = false;
    int32_t f = 0;
    if (c == 0) {
        if (state == 0) {
            const int32_t fuse = S16At(ram, e + EFFECT_WORK_64);
            PutS16(ram, e + EFFECT_WORK_64, fuse - 1);
            if (fuse <= 0) Put8(ram, e + EFFECT_STATE, 1);
        } else if (state == 1) {
            rising = true;
        }
    } else if (!MapContact(c)) {
        // A body: it takes off.
        Put8(ram, e + EFFECT_STATE, 1);
        rising = true;
    } else if (state == 0) {
        // Landed: it stands, then rises.
        BackOff(ram, cpu);
        PutS16(ram, e + EFFECT_VX, 0);
        PutS16(ram, e + EFFECT_VZ, 0);
        Put8(ram, e + EFFECT_STATE, 1);
        rising = true;
    } else if (state == 1) {
        // It meets the map while rising: it goes off there.
        BackOff(ram, cpu);
        Core_Call(ram, cpu, MapCollide,
                  {Ram_Read32(ram, e + EFFECT_X), Ram_Read32(ram, e + EFFECT_Y), Ram_Read32(ram, e + EFFECT_Z), 50, 0});
        f = BombSurface(ram);
        explode = true;
    }
    if (rising) {
        AddS16(ram, e + EFFECT_VY, -70);
        PutS16(ram, e + EFFECT_VX, Sra(MulWrap(S16At(ram, e + EFFECT_VX), 3000), 12));
        PutS16(ram, e + EFFECT_VZ, Sra(MulWrap(S16At(ram, e + EFFECT_VZ), 3000), 12));
        f = BombSurface(ram);
        if (SubWrap(f, S32At(ram, e + EFFECT_Y)) >= BOMB_BLAST_HEIGHT) explode = true;
    }
    if (explode) {
        // A blast column as high as the bomb was over the surface, and a
        // ring on the ground.
        const int32_t d = SubWrap(f, S32At(ram, e + EFFECT_Y));
        Put8(ram, e + EFFECT_STATE, 2);
        Core_StackFrame frame(cpu, 16);
        const uint32_t p = frame.Base();
        PutS32(ram, p, S32At(ram, e + EFFECT_X));
        PutS32(ram, p + 4, f);
        PutS32(ram, p + 8, S32At(ram, e + EFFECT_Z));
        PutS32(ram, p + 12, 0);
        Spawn(ram, cpu, {10, BothSides(ram, e), column, p, 0, U32(d)});
        Spawn(ram, cpu, {10, Ram_Read8(ram, e + EFFECT_KIND), 2, p, 0, U32(Sra(d, 1)), U32(Sra(d, 4)), 2048});
        Sound(ram, cpu, e, 23);
    }
    Core_StackFrame frame(cpu, 8);
    const uint32_t v = frame.Base();
    for (int i = 0; i < 4; ++i) {
        for (uint32_t k = 0; k < 3; ++k) PutS16(ram, v + 2 * k, Sra(Rand(ram, cpu), 7) - 128);
        PutS16(ram, v + 6, 0);
        Spawn(ram, cpu, {10, 0, 101, e + EFFECT_X, v, 2048, U32(-128), 5, 18, 0});
    }
}

void EffectChain_BlastColumn(uint8_t* ram, CpuState& cpu, uint32_t e, uint32_t ring) {
    const uint32_t state = Ram_Read8(ram, e + EFFECT_STATE);
    if (state < 3) {
        // A ring a frame whose size grows with the column as h^(3/4). The
        // product is taken in 64 bits: a column above some 20000 units
        // wrapped in 32 and gave a ring of nothing.
        const int64_t h = S16At(ram, e + EFFECT_SCALE_Y);
        int64_t v = ((h * h) >> 12) * h;
        if (v > INT32_MAX) v = INT32_MAX;
        if (v < INT32_MIN) v = INT32_MIN;
        const uint32_t root = Core_Call(ram, cpu, SqrtFixed, {U32(int32_t(v))});
        const int32_t rho = Sra(S32(Core_Call(ram, cpu, SqrtFixed, {root})), 3);
        Spawn(ram, cpu, {10, BothSides(ram, e), ring, e + EFFECT_X, 0, U32(rho)});
    }
    // It flickers between static objects 0 and 1.
    Put8(ram, e + EFFECT_MODEL_OBJECT, MODEL_STATIC + (state & 1));
    if (state < 9) {
        // A flash of the map's light, fading with the player's distance.
        const int32_t d = Math_Distance3D(SubWrap(S32At(ram, PLAYER_RECORD + PLAYER_X), S32At(ram, e + EFFECT_X)),
                                          SubWrap(S32At(ram, PLAYER_RECORD + PLAYER_Y), S32At(ram, e + EFFECT_Y)),
                                          SubWrap(S32At(ram, PLAYER_RECORD + PLAYER_Z), S32At(ram, e + EFFECT_Z)));
        if (d <= 32000) {
            const int32_t level = Sra(Sin(ram, int32_t(state) * 256), 1) + 1024;
            const int32_t factor = S16(U32(DivS32NoTrap(MulWrap(level, 32000 - d), 32000)));
            Core_Call(ram, cpu, FadeMapLighting, {200, 180, 160, 32000, U32(factor)});
        }
    }
    Put8(ram, e + EFFECT_STATE, state + 1);
}
