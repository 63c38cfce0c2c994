// The rows of the effects that move: thrown and bouncing balls, bolts and
// darts, seekers and homers, the ballistic flights, falling and sweeping
// effects. Host helpers of UpdateParticleEffect's type switch.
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
#include "game/objects/effect_update_parts.h"
#include "game/objects/enemy.h"
#include "game/objects/enemy_query.h"
#include "game/player/player_damage.h"
#include "game/player/spells.h"
#include "game/player/weapon.h"

using namespace fx;

namespace {

// A contact hit that counts once until the effect flies clear again: the
// work byte +64 is set by the hit and cleared by a clear step.
void HitOnce(uint8_t* ram, CpuState& cpu, uint32_t e, uint32_t c) {
    // The byte is 0 while a hit is allowed. For touching, touching, clear, touching, the hits fall
    // on the first and fourth frames. It needs a call every frame, clear ones included, or the
    // next body would not be hurt.
    if (c == 0) {
        Put8(ram, e + EFFECT_WORK_64, 0);
    } else if (Ram_Read8(ram, e + EFFECT_WORK_64) == 0) {
        Put8(ram, e + EFFECT_WORK_64, 1);
        Hit(ram, cpu, c);
    }
}

// Adds the 16-bit velocity to the 32-bit position with no collision test at all. Meteor, Wave and
// Strike use it and look for what they met themselves.
void MoveByVelocity(uint8_t* ram, uint32_t e) {
    for (uint32_t i = 0; i < 3; ++i) AddS32(ram, e + EFFECT_X + 4 * i, S16At(ram, e + EFFECT_VX + 2 * i));
}

void StopMoving(uint8_t* ram, uint32_t e) {
    for (uint32_t i = 0; i < 3; ++i) PutS16(ram, e + EFFECT_VX + 2 * i, 0);
}

}  // namespace

// Gravity is added before the move, so the first step already falls. The state byte counts the
// bounce and the work byte remembers an enemy; they are independent, and an effect that can no
// longer hurt still bounces and ends in the same way.
void EffectUpdate_Tumble(uint8_t* ram, CpuState& cpu, uint32_t e) {
    AddS16(ram, e + EFFECT_VY, 20);
    if (S16At(ram, e + EFFECT_SCALE_X) < 3072) AddScale(ram, e, 256);
    const uint32_t c = Move(ram, cpu, 180, 0, -300);
    if (c != 0) {
        // Against the player it hurts now and then; after its first enemy
        // it hurts nobody any more.
        if (Ram_Read8(ram, e + EFFECT_WORK_64) == 0 && Rand(ram, cpu) < 3000) Hit(ram, cpu, c);
        // Set whether or not the draw above let the hit through. The odds are 3000 in 32768, about
        // one in eleven, so its first enemy often goes unhurt and still uses up its power to hurt.
        if (c & CONTACT_ENEMY) Put8(ram, e + EFFECT_WORK_64, 1);
    }
    Impact(ram, cpu, e, 1024, 1024, 500);
    AddS16(ram, e + EFFECT_ROLL, 2700);
    if (!FloorOrWall(c)) return;
    // A wall brings it here as well as a floor. After the bounce gravity works against -200: the
    // next steps are -180, -160 and so on, and it stops rising on the tenth frame. The second such
    // contact frees it.
    if (Ram_Read8(ram, e + EFFECT_STATE) == 0) {
        // One bounce, from the floor it met.
        Put8(ram, e + EFFECT_STATE, 1);
        PutS16(ram, e + EFFECT_VY, -200);
        PutS32(ram, e + EFFECT_Y, S32At(ram, COLLISION_FLOOR));
    } else {
        Free(ram, e);
    }
}

// Work byte +64 is the phase: 0 flies level with no gravity added, 1 falls after the first
// contact, 2 fades. The byte is read once at the top, so the contact that starts a phase cannot
// run that phase's code on the same frame. Both contacts hit.
void EffectUpdate_Ball(uint8_t* ram, CpuState& cpu, uint32_t e, int32_t radius) {
    const uint32_t phase = Ram_Read8(ram, e + EFFECT_WORK_64);
    if (phase == 2) {
        // Spent: it glows out in the light record it took.
        AddS16(ram, e + EFFECT_LIGHT_BLEND, 256);
        // The fade begins at 1024 and gains 256 a frame, so it reaches 4096 and frees the slot on
        // the twelfth frame. The early return keeps a spent ball from moving, hitting or making an
        // impact.
        if (S16At(ram, e + EFFECT_LIGHT_BLEND) >= 4096) Free(ram, e);
        return;
    }
    if (phase == 1) AddS16(ram, e + EFFECT_VY, 13);
    AddS16(ram, e + EFFECT_PITCH, 200);
    const uint32_t c = Move(ram, cpu, U32(radius), U32(2 * radius), 250);
    if (c != 0) {
        Hit(ram, cpu, c);
        if (phase == 0) {
            // The first contact throws it back and up; it falls from there.
            BackOff(ram, cpu);
            Put8(ram, e + EFFECT_WORK_64, 1);
            PutS16(ram, e + EFFECT_VX, 0);
            // With 13 added before each move the first step up is -87, and the speed turns
            // downward on the eighth frame.
            PutS16(ram, e + EFFECT_VY, -100);
            PutS16(ram, e + EFFECT_VZ, 0);
        } else {
            Put8(ram, e + EFFECT_WORK_64, 2);
            Put8(ram, e + EFFECT_DRAW_BYTE, 1);
            Put8(ram, e + EFFECT_LIGHT_RECORD, 66);
            PutS16(ram, e + EFFECT_LIGHT_BLEND, 1024);
        }
    }
    Impact(ram, cpu, e, 16384, 16384, 500);
}

// Bodies do not stop it: HitOnce hurts one and it flies on through, and contact with the map is
// what frees it. The splash is made on the last frame too.
void EffectUpdate_Spinner(uint8_t* ram, CpuState& cpu, uint32_t e) {
    const uint32_t c = Move(ram, cpu, 180, 0, 0);
    HitOnce(ram, cpu, e, c);
    AddS16(ram, e + EFFECT_HEADING, 750);
    Splash(ram, cpu, e);
    if (MapContact(c)) Free(ram, e);
}

// State 0 flies; a contact of any kind starts the explosion, and states 2 and 3 play it out
// without moving or hitting again. A state of 1 is not used here and would leave the effect
// standing.
void EffectUpdate_Bolt(uint8_t* ram, CpuState& cpu, uint32_t e) {
    switch (Ram_Read8(ram, e + EFFECT_STATE)) {
        case 0: {
            const uint32_t c = Move(ram, cpu, 180, EFFECT_HEIGHT_FLAT, -300);
            if (c == 0) return;
            // Made before BackOff, so the ring is spawned from the position at which the contact
            // was found.
            SplashRing(ram, cpu, e, 3, 400, 8192, 8192, 1024);
            BackOff(ram, cpu);
            Hit(ram, cpu, c);
            ExplosionStart(ram, e);
            break;
        }
        case 2:
        case 3:
            ExplosionStep(ram, e);
            break;
        default:
            break;
    }
}

// Work byte +64 chooses the target: 254 is the player, 255 is nobody, and other values are an
// enemy slot. The target point is built anew each frame, so it follows a moving body. All three
// ways end in one contact flag and share the code below them.
void EffectUpdate_Seeker(uint8_t* ram, CpuState& cpu, uint32_t e) {
    Core_StackFrame frame(cpu, 16);
    const uint32_t target = frame.Base();
    const uint32_t who = Ram_Read8(ram, e + EFFECT_WORK_64);
    const uint32_t enemy = EnemySlotOf(int32_t(who));
    bool contact;
    // 254 must be tested before the enemy slot, since it is out of range or a wrong slot if taken
    // as an index.
    if (who == 254) {
        PlayerAim(ram, target);
        contact = Seek(ram, cpu, target, 400, 60, 3000, 0, 10, S32(EFFECT_HEIGHT_FLAT)) == -1;
    } else if (who == 255 || enemy == 0) {
        // No target (or one past the enemy table): it falls.
        AddS16(ram, e + EFFECT_VY, 10);
        contact = Move(ram, cpu, 10, EFFECT_HEIGHT_FLAT, 0) != 0;
    } else {
        PutS32(ram, target, S32At(ram, enemy + ENEMY_X));
        // Y grows downward, so taking off half the height aims at the middle of the body. For Y
        // -100 and a height of 600 the target is -400.
        PutS32(ram, target + 4, SubWrap(S32At(ram, enemy + ENEMY_Y), Ram_Read16(ram, enemy + ENEMY_HEIGHT) / 2));
        PutS32(ram, target + 8, S32At(ram, enemy + ENEMY_Z));
        PutS32(ram, target + 12, 0);
        contact = Seek(ram, cpu, target, 600, 50, 0, 0, 10, S32(EFFECT_HEIGHT_FLAT)) == -1;
    }
    if (!contact) {
        Particle(ram, cpu, e, PARTICLE_NO_VERTEX, PARTICLE_WITH_EFFECT, 3800, -80, 6, 8, 0, {1024});
        return;
    }
    // Seek gave back a status and not the flags, so they are fetched from the collision result
    // before the sparks and the ring are made.
    Hit(ram, cpu, ContactWord(ram));
    Sparks(ram, cpu, e, 11, 8);
    SplashRing(ram, cpu, e, 5, 1024, 8192, 16384, 4096);
    Free(ram, e);
}

// Goes through the same states as Bolt, but splashes on every clear frame of its flight and makes
// no ring when it strikes.
void EffectUpdate_Blast(uint8_t* ram, CpuState& cpu, uint32_t e) {
    switch (Ram_Read8(ram, e + EFFECT_STATE)) {
        case 0: {
            const uint32_t c = Move(ram, cpu, 180, 0, -300);
            if (c == 0) {
                Splash(ram, cpu, e);
                return;
            }
            BackOff(ram, cpu);
            Hit(ram, cpu, c);
            ExplosionStart(ram, e);
            break;
        }
        case 2:
        case 3:
            ExplosionStep(ram, e);
            break;
        default:
            break;
    }
}

// Falls by 10 more each frame and is gone at its first contact, of whatever kind, leaving no
// sparks or explosion.
void EffectUpdate_Dart(uint8_t* ram, CpuState& cpu, uint32_t e) {
    AddS16(ram, e + EFFECT_VY, 10);
    const uint32_t c = Move(ram, cpu, 100, EFFECT_HEIGHT_FLAT, -300);
    if (c == 0) return;
    Hit(ram, cpu, c);
    Free(ram, e);
}

void EffectUpdate_Wisp(uint8_t* ram, CpuState& cpu, uint32_t e) {
    Core_StackFrame frame(cpu, 16);
    PlayerAim(ram, frame.Base());
    if (Seek(ram, cpu, frame.Base(), 300, 40, 2000, 0, 10, 0) != -1) {
        // Half its frames leave a mote that follows it.
        if (Rand(ram, cpu) < 16384)
            Spawn(ram, cpu, {10, 0, 109, e + EFFECT_X, e + EFFECT_VELOCITY, Ram_Read32(ram, CURRENT_EFFECT_INDEX)});
        return;
    }
    Hit(ram, cpu, ContactWord(ram));
    Sparks(ram, cpu, e, 11, 14);
    Free(ram, e);
}

// Works as Spinner does, with a larger body and no turn of its heading: it passes through bodies,
// hurting each contact once, and ends on the map. Types 34 and 35 use a spin of 0.
void EffectUpdate_Skimmer(uint8_t* ram, CpuState& cpu, uint32_t e, int32_t spin) {
    const uint32_t c = Move(ram, cpu, 250, 100, spin);
    HitOnce(ram, cpu, e, c);
    Splash(ram, cpu, e);
    if (MapContact(c)) Free(ram, e);
}

void EffectUpdate_Sweep(uint8_t* ram, CpuState& cpu, uint32_t e) {
    // It hurts only the player, and then moves against the map alone.
    Put8(ram, e + EFFECT_KIND, 0x21);
    AddS16(ram, e + EFFECT_HEADING, 100);
    Core_Call(ram, cpu, AreaHit,
              {e + EFFECT_X, 0, U32(S16At(ram, e + EFFECT_SCALE_X)), AREA_SPHERE, 1024, 4096});
    Put8(ram, e + EFFECT_KIND, 0x24);
    // The area hit above runs in both phases, so it still hurts while it shrinks. In phase 0 any
    // contact stops it where it stands. This row does not set phase 1; once there, a depth of 4096
    // is gone after eight frames.
    switch (Ram_Read8(ram, e + EFFECT_WORK_64)) {
        case 0:
            if (Move(ram, cpu, 100, 200, 0) != 0) StopMoving(ram, e);
            break;
        case 1:
            AddS16(ram, e + EFFECT_SCALE_Z, -512);
            if (S16At(ram, e + EFFECT_SCALE_Z) <= 0) Free(ram, e);
            break;
        default:
            break;
    }
}

// The height is computed from the start of the flight and not added up frame by frame, so
// EFFECT_VY stays the launch speed throughout. Work word +64 must hold the starting height and +66
// the frames flown, 0 at launch.
void EffectUpdate_Ballistic(uint8_t* ram, CpuState& cpu, uint32_t e, int32_t g) {
    if (Ram_Read8(ram, e + EFFECT_STATE) != 0) return;  // held (a drawn arrow) or spent
    // 1.
    if (S16At(ram, e + EFFECT_WORK_66) == 0) Sound(ram, cpu, e, 5);
    // 2.
    PutS16(ram, e + EFFECT_WORK_66, S16At(ram, e + EFFECT_WORK_66) + 1);
    // Taken after the count goes up, so the first frame has n = 1. With y0 0, a launch speed of
    // -100 and g 10, the heights are -95, -180 and -255, the top is -500 at n = 10, and it is back
    // at 0 at n = 20.
    const int64_t n = S16At(ram, e + EFFECT_WORK_66);
    // 3. The height from the start on: y0 + vy n + g n^2 / 2, exact whatever
    // came before. The square is taken in 64 bits, as a flight of a few
    // thousand frames would overflow it in 32.
    const int32_t y0 = S16At(ram, e + EFFECT_WORK_64);
    // Kept because the position is overwritten before the angles are worked out, and the step in
    // height cannot be had from EFFECT_VY.
    const int32_t oldY = S32At(ram, e + EFFECT_Y);
    Core_StackFrame frame(cpu, 40);
    // The 40 bytes hold two points of 16 bytes each and 8 bytes for the angles.
    const uint32_t next = frame.Base(), mid = next + 16, angles = next + 32;
    PutS32(ram, next, AddWrap(S32At(ram, e + EFFECT_X), S16At(ram, e + EFFECT_VX)));
    PutS32(ram, next + 4, int32_t(int64_t(y0) + S16At(ram, e + EFFECT_VY) * n + ((n * g * n) >> 1)));
    PutS32(ram, next + 8, AddWrap(S32At(ram, e + EFFECT_Z), S16At(ram, e + EFFECT_VZ)));
    PutS32(ram, next + 12, S32At(ram, e + EFFECT_W));
    // 4.
    uint32_t r = Core_Call(ram, cpu, EffectContactTest, {next, 20, 20});
    // A clear end point is not enough, as a fast shot could have stepped over something thin. The
    // midpoint is tested then, which halves the gap; for X going from 1000 to 1600 it is 1300. A
    // hit at the midpoint still moves the effect to the end point.
    if (r == 0) {
        for (uint32_t i = 0; i < 3; ++i)
            PutS32(ram, mid + 4 * i,
                   int32_t((int64_t(S32At(ram, e + EFFECT_X + 4 * i)) + S32At(ram, next + 4 * i)) >> 1));
        r = Core_Call(ram, cpu, EffectContactTest, {mid, 20, 20});
    }
    // 5.
    for (uint32_t i = 0; i < 3; ++i) PutS32(ram, e + EFFECT_X + 4 * i, S32At(ram, next + 4 * i));
    Splash(ram, cpu, e);
    // 6. A weapon's hit.
    if (r != 0) {
        Hit(ram, cpu, r | HIT_WEAPON);
        Free(ram, e);
        return;
    }
    // 7. It points along its path.
    SetLayerFromCollision(ram, e);
    // The vertical part is the step really taken on this frame, so the nose drops as the flight
    // bends, although the stored velocity does not change.
    Core_Call(ram, cpu, AnglesFromVector,
              {U32(S16At(ram, e + EFFECT_VX)), U32(SubWrap(S32At(ram, next + 4), oldY)), U32(S16At(ram, e + EFFECT_VZ)),
               angles});
    PutS16(ram, e + EFFECT_PITCH, S16At(ram, angles));
    PutS16(ram, e + EFFECT_HEADING, S16At(ram, angles + 2));
}

// Parameter s is the scale of the trail. It shrinks by a 48th of it a frame, 79 for 3800 and 158
// for 7600, so both trails taper at the same rate.
void EffectUpdate_HomingSpark(uint8_t* ram, CpuState& cpu, uint32_t e, int32_t s) {
    Core_StackFrame frame(cpu, 16);
    PlayerAim(ram, frame.Base());
    const bool contact = Seek(ram, cpu, frame.Base(), 400, 60, 3000, 0, 10, 0) == -1;
    Splash(ram, cpu, e);
    if (contact) {
        Hit(ram, cpu, ContactWord(ram));
        Sparks(ram, cpu, e, 11, 33);
        Free(ram, e);
    }
    // Its trail, on its last frame too.
    Particle(ram, cpu, e, PARTICLE_NO_VERTEX, PARTICLE_WITH_EFFECT, s, -DivS32NoTrap(s, 48), 6, 33, 0, {1024});
}

// Enemies do not stop it; contact with the map does. Sparks fly on every frame of contact, even
// when the enemy has been hurt already.
void EffectUpdate_Shard(uint8_t* ram, CpuState& cpu, uint32_t e, bool homing) {
    bool contact;
    uint32_t c;
    // The homing kind first falls under gravity while more than 44 frames of life are left, then
    // steers. The plain kind takes this branch for its whole flight and gets no gravity.
    if (!homing || S16At(ram, e + EFFECT_LIFE) > 44) {
        if (homing) AddS16(ram, e + EFFECT_VY, 10);
        c = Move(ram, cpu, 100, 0, 0);
        contact = c != 0;
    } else {
        contact = Home(ram, cpu, 600, 40, 36, 50, 100, 4096, 260, 2048) == -1;
        // Left at 0 without a contact, so that MapContact at the end cannot act on flags from an
        // older test.
        c = contact ? ContactWord(ram) : 0;
    }
    if (contact) {
        const uint32_t word = ContactWord(ram);
        if (word & CONTACT_ENEMY) {
            if (Ram_Read8(ram, e + EFFECT_WORK_64) == 0) {
                Hit(ram, cpu, word);
                Put8(ram, e + EFFECT_WORK_64, 1);
            }
        } else {
            // A contact with something other than an enemy allows the next hit. A clear frame does
            // not, which differs from HitOnce: two enemies met one after the other with only air
            // between them give one hit.
            Put8(ram, e + EFFECT_WORK_64, 0);
        }
        Sparks(ram, cpu, e, 11, 14);
    }
    Splash(ram, cpu, e);
    if (MapContact(c)) Free(ram, e);
}

// Splashes while the way is clear, and its first contact is both its hit and its end.
void EffectUpdate_Pellet(uint8_t* ram, CpuState& cpu, uint32_t e) {
    const uint32_t c = Move(ram, cpu, 100, 200, 0);
    if (c == 0) {
        Splash(ram, cpu, e);
        return;
    }
    Hit(ram, cpu, c);
    Free(ram, e);
}

// Stands between floor and ceiling for as long as its parent lives, then sinks away. It slides by
// its X and Z velocity in both phases without a test of the way; Y is taken from the floor again
// each frame of phase 0.
void EffectUpdate_Pillar(uint8_t* ram, CpuState& cpu, uint32_t e) {
    AddS32(ram, e + EFFECT_X, S16At(ram, e + EFFECT_VX));
    AddS32(ram, e + EFFECT_Z, S16At(ram, e + EFFECT_VZ));
    // The parent's index is a signed byte: a negative one names no slot,
    // and a pillar without a parent stands as one whose parent has gone.
    const uint32_t parent = EffectSlotOf(S8(Ram_Read8(ram, e + EFFECT_WORK_65)));
    const bool parentGone = parent == 0 || IsFree(ram, parent);
    switch (Ram_Read8(ram, e + EFFECT_WORK_64)) {
        case 0: {
            const int32_t x = S32At(ram, e + EFFECT_X), y = S32At(ram, e + EFFECT_Y), z = S32At(ram, e + EFFECT_Z);
            // Tests the body as it was left on the previous frame, before the new floor and height
            // are found below.
            Hit(ram, cpu,
                Core_Call(ram, cpu, MoveWithCollision,
                          {U32(x), U32(y), U32(z), 10, U32(S16At(ram, e + EFFECT_SCALE_Y)),
                           COLLIDE_ENEMIES | COLLIDE_OBJECTS}));
            // The search for the floor starts at the parent's height, so the pillar finds the
            // floor of the storey its parent is on and not the one under its own last place.
            const int32_t py = parent != 0 ? S32At(ram, parent + EFFECT_Y) : y;
            Core_Call(ram, cpu, MapCollide, {U32(x), U32(py), U32(z), 0, 0});
            const int32_t floor = S32At(ram, COLLISION_FLOOR);
            PutS32(ram, e + EFFECT_Y, floor);
            // From the floor up to what is above it.
            const int64_t h = int64_t(floor) - S32At(ram, COLLISION_CEILING);
            // The scale is a signed 16-bit word. A gap of 40000 would be stored as -25536 without
            // the limit, and becomes 32767 with it.
            const int32_t height = int32_t(h > 32767 ? 32767 : h);
            PutS16(ram, e + EFFECT_SCALE_Y, height);
            if (parentGone) {
                Put8(ram, e + EFFECT_WORK_64, 1);
                PutS16(ram, e + EFFECT_WORK_66, 0);
                // Phase 1 shrinks from this saved height, because it overwrites the scale on each
                // frame and could not start from it again.
                PutS16(ram, e + EFFECT_WORD_50, height);
            }
            break;
        }
        case 1: {
            // The fraction in +66 is used before it is raised, so the first frame shows the full
            // height. It runs 0, 512, 1024 and on to 3584, and the slot is freed on that eighth
            // frame.
            PutS16(ram, e + EFFECT_SCALE_Y,
                   S32(Core_Call(ram, cpu, Lerp12,
                                 {U32(S16At(ram, e + EFFECT_WORD_50)), 0, U32(S16At(ram, e + EFFECT_WORK_66))})));
            AddS16(ram, e + EFFECT_WORK_66, 512);
            if (S16At(ram, e + EFFECT_WORK_66) >= 4096) Free(ram, e);
            break;
        }
        default:
            break;
    }
}

// Work byte +64 takes it from growing to flying to bursting. The position is fetched from the
// weapon on each growing frame, so the orb stays with it and its velocity does not matter until
// the throw.
void EffectUpdate_WeaponOrb(uint8_t* ram, CpuState& cpu, uint32_t e) {
    switch (Ram_Read8(ram, e + EFFECT_WORK_64)) {
        case 0:
            // Grows at the weapon's point until it is thrown the way the
            // player looks.
            AddScale(ram, e, 64);
            Core_Call(ram, cpu, GetWeaponPoint, {0, e + EFFECT_X});
            if (S16At(ram, e + EFFECT_SCALE_X) >= 256) {
                Put8(ram, e + EFFECT_WORK_64, 1);
                Core_StackFrame frame(cpu, 8);
                Core_Call(ram, cpu, AimPlayerSpell, {1000, 0, e + EFFECT_VELOCITY, frame.Base()});
            }
            break;
        case 1:
            // A contact makes no direct hit; the area hit does the harm. The phase moves on at the
            // same time, so that the area is struck once and not on every frame of the burst.
            if (Move(ram, cpu, 512, 0x80000200, 0) != 0) {
                Put8(ram, e + EFFECT_WORK_64, 2);
                Core_Call(ram, cpu, AreaHit, {e + EFFECT_X, 0, 1024, AREA_SPHERE, 4096, 4096});
            }
            break;
        case 2:
            AddScale(ram, e, 64);
            // A scale of 256 at the throw grows to 320, 384, 448 and 512, which ends the burst on
            // its fourth frame.
            if (S16At(ram, e + EFFECT_SCALE_X) > 511) Free(ram, e);
            break;
        default:
            break;
    }
}

void EffectUpdate_VertexGlow(uint8_t* ram, CpuState& cpu, uint32_t e) {
    const uint32_t count = Ram_Read8(ram, e + EFFECT_STATE);
    bool contact = false;
    // The state byte counts frames here. It falls for frames 0 to 3, homes for 4 to 70 and falls
    // again for 71 to 99, so the turn towards its target lasts 67 frames.
    if (count >= 4 && count <= 70) {
        contact = Home(ram, cpu, 600, 30, 64, 100, 0, 4096, 360, 2048) == -1;
        AddS16(ram, e + EFFECT_ROLL, 128);
        Splash(ram, cpu, e);
        Particle(ram, cpu, e, 5, 1024, 2048, -150, 10, 8, 0);
    } else if (count < 100) {
        AddS16(ram, e + EFFECT_VY, 10);
        contact = Move(ram, cpu, 100, 0, 0) != 0;
        if (!contact) Splash(ram, cpu, e);
    }
    Put8(ram, e + EFFECT_STATE, count + 1);
    // Read after the count went up, so frame 99 still moves and then ends. A contact ends it
    // sooner, and both ends make the same ring and sound.
    if (!contact && Ram_Read8(ram, e + EFFECT_STATE) < 100) return;
    const uint32_t flags = BothSides(ram, e);
    Spawn(ram, cpu, {10, flags, 20, e + EFFECT_X, 0});
    Sound(ram, cpu, e, 24);
    Free(ram, e);
}

// Moves freely: it tests nothing and does not free itself. Work word +64 is the growth of its
// scale and +66 its gravity, both signed.
void EffectUpdate_Particle(uint8_t* ram, uint32_t e) {
    AddS32(ram, e + EFFECT_X, S16At(ram, e + EFFECT_VX));
    AddS16(ram, e + EFFECT_VY, S16At(ram, e + EFFECT_WORK_66));
    AddS32(ram, e + EFFECT_Z, S16At(ram, e + EFFECT_VZ));
    // Uses the speed after gravity was added. From rest with a gravity of 5 the first three steps
    // are 5, 10 and 15.
    AddS32(ram, e + EFFECT_Y, S16At(ram, e + EFFECT_VY));
    GrowScale(ram, e, S16At(ram, e + EFFECT_WORK_64));
}

void EffectUpdate_Follower(uint8_t* ram, CpuState& cpu, uint32_t e) {
    // Its parent's index is a byte: one past the pool has nothing to follow.
    const uint32_t parent = EffectSlotOf(Ram_Read8(ram, e + EFFECT_WORK_64));
    if (parent == 0) return;
    // The target is the parent's live position in its slot, so no copy has to be kept up to date.
    // The result is not used, as nothing here ends the mote.
    Seek(ram, cpu, parent + EFFECT_X, 500, 15, -1, 0, 0, EFFECT_NO_TEST);
}

void EffectUpdate_Burster(uint8_t* ram, CpuState& cpu, uint32_t e, bool homing) {
    const bool contact = homing ? Home(ram, cpu, 600, 40, 36, 180, 360, 4096, 260, 2048) == -1
                                : Move(ram, cpu, 180, 360, 0) != 0;
    if (!contact) Splash(ram, cpu, e);
    // It bursts in the air too. The test is for a life below 2, so that the rings are made while
    // this row still runs, before the life is used up.
    if (!contact && S16At(ram, e + EFFECT_LIFE) >= 2) return;
    if (homing) BackOff(ram, cpu);
    // The position is read from the slot, so the rings must come after any stepping back and
    // before the slot is freed.
    RingsOfThree(ram, cpu, e);
    Sound(ram, cpu, e, homing ? 24 : 23);
    Free(ram, e);
}

// It makes no hit of its own. Whatever ends the fall, the harm is left to the ring of type 3 it
// spawns at its place.
void EffectUpdate_Meteor(uint8_t* ram, CpuState& cpu, uint32_t e) {
    MoveByVelocity(ram, e);
    const int32_t x = S32At(ram, e + EFFECT_X), y = S32At(ram, e + EFFECT_Y), z = S32At(ram, e + EFFECT_Z);
    const uint32_t c = Core_Call(ram, cpu, MoveWithCollision,
                                 {U32(x), U32(y), U32(z), 10, 10, COLLIDE_ENEMIES | COLLIDE_OBJECTS | COLLIDE_PLAYER});
    if (c == 0) {
        // Still above the floor under its landing height: it smokes on.
        const int32_t floor =
            S32(Core_Call(ram, cpu, MapCollide, {U32(x), Ram_Read32(ram, e + EFFECT_WORK_68), U32(z), 0, 0}));
        // A smaller Y is higher. With the floor at -1000, a Y of -3000 is still falling, while
        // -900 has gone through and is put back to -1000. After meeting a body the height is left
        // alone, and the ring appears there.
        if (y < floor) {
            for (int i = 0; i < 2; ++i)
                Particle(ram, cpu, e, int32_t((int64_t(Rand(ram, cpu)) * 20) >> 15), PARTICLE_WITH_EFFECT, 6000, -200,
                         5, 39, 0, {256});
            return;
        }
        PutS32(ram, e + EFFECT_Y, floor);
    }
    // Landed, or met a body on the way: a shockwave.
    Spawn(ram, cpu, {10, BothSides(ram, e), 3, e + EFFECT_X, 0, 0});
    Free(ram, e);
}

void EffectUpdate_Wave(uint8_t* ram, CpuState& cpu, uint32_t e) {
    // Taken first, because the last ring is spawned after the slot may have been freed.
    const uint32_t flags = Ram_Read8(ram, e + EFFECT_KIND);
    Core_StackFrame frame(cpu, 16);
    const uint32_t m = frame.Base();
    for (uint32_t i = 0; i < 3; ++i)
        PutS32(ram, m + 4 * i, AddWrap(S32At(ram, e + EFFECT_X + 4 * i), Sra(S16At(ram, e + EFFECT_VX + 2 * i), 1)));
    MoveByVelocity(ram, e);
    // Its midpoint too: a wall it would step over stops it.
    const bool blocked =
        Core_Call(ram, cpu, MapCollideBody, {Ram_Read32(ram, m), Ram_Read32(ram, m + 4), Ram_Read32(ram, m + 8), 5, 10}) !=
            0 ||
        Core_Call(ram, cpu, MapCollideBody,
                  {Ram_Read32(ram, e + EFFECT_X), Ram_Read32(ram, e + EFFECT_Y), Ram_Read32(ram, e + EFFECT_Z), 5, 10}) !=
            0;
    if (blocked) Free(ram, e);
    // A ring where it is, on its last frame too.
    Spawn(ram, cpu, {10, flags, 45, e + EFFECT_X, 0, 420});
}

// It flies over the ground and strikes downward. It does not free itself after a strike, so an
// enemy that stays below it is struck again on the next frame.
void EffectUpdate_Strike(uint8_t* ram, CpuState& cpu, uint32_t e) {
    MoveByVelocity(ram, e);
    Core_StackFrame frame(cpu, 16);
    const uint32_t p = frame.Base();
    PutS32(ram, p, S32At(ram, e + EFFECT_X));
    // Y grows downward, so this point lies 5000 below the effect.
    PutS32(ram, p + 4, AddWrap(S32At(ram, e + EFFECT_Y), 5000));
    PutS32(ram, p + 8, S32At(ram, e + EFFECT_Z));
    PutS32(ram, p + 12, 0);
    const int32_t found = S32(
        Core_Call(ram, cpu, FindEnemyAt, {Ram_Read32(ram, p), Ram_Read32(ram, p + 4), Ram_Read32(ram, p + 8), 100, 10000}));
    // A search that finds nobody gives an index outside the table, which turns into 0 here and
    // ends the frame without a strike.
    const uint32_t enemy = EnemySlotOf(found);
    if (enemy == 0) return;
    Spawn(ram, cpu, {10, Ram_Read8(ram, e + EFFECT_KIND), 45, enemy + ENEMY_X, 0, 1260});
    Core_Call(ram, cpu, SpawnImpactEffect, {p, 8192, 32767, 10000});
}

// Flies straight and makes no hit itself: its first contact is exchanged for the ring whose type
// the dispatch gave.
void EffectUpdate_Thrower(uint8_t* ram, CpuState& cpu, uint32_t e, uint32_t ring) {
    if (Move(ram, cpu, 140, 0, -200) == 0) return;
    Spawn(ram, cpu, {10, BothSides(ram, e), ring, e + EFFECT_X, 0});
    Free(ram, e);
}

// Bodies do not stop it and it does not hit them; a floor or wall, or a rare draw, ends it. From a
// scale of 0 it would be full size after eight frames.
void EffectUpdate_Ember(uint8_t* ram, CpuState& cpu, uint32_t e) {
    AddS16(ram, e + EFFECT_VY, 20);
    if (S16At(ram, e + EFFECT_SCALE_X) < 4096) AddScale(ram, e, 512);
    // 400 frames in 32768 it goes out in the air.
    if (Rand(ram, cpu) > 399) {
        const uint32_t c = Move(ram, cpu, 180, 0, -300);
        if (!FloorOrWall(c)) {
            AddS16(ram, e + EFFECT_ROLL, 2700);
            return;
        }
        PutS32(ram, e + EFFECT_Y, S32At(ram, COLLISION_FLOOR));
    }
    // One ember in four leaves two rings, the second a step later than the first, with a sound;
    // the others vanish quietly. The odds are the same in the air and on the ground.
    if (Rand(ram, cpu) < 8192) {
        const uint32_t flags = BothSides(ram, e);
        Spawn(ram, cpu, {10, flags, 42, e + EFFECT_X, 0, 0});
        Spawn(ram, cpu, {10, flags, 42, e + EFFECT_X, 0, 1});
        Sound(ram, cpu, e, 24);
    }
    Free(ram, e);
    AddS16(ram, e + EFFECT_ROLL, 2700);
}
