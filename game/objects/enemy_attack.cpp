#include "game/objects/enemy_attack.h"

#include <initializer_list>

#include "console/system/bios_stubs.h"
#include "core/arith.h"
#include "core/call.h"
#include "core/console_ram.h"
#include "core/routine_list.h"
#include "game/core/aiming.h"
#include "game/core/game_math.h"
#include "game/core/sound_effects.h"
#include "game/objects/effect.h"
#include "game/objects/effect_pool.h"
#include "game/objects/enemy.h"
#include "game/objects/enemy_actions.h"
#include "game/objects/enemy_query.h"
#include "game/objects/enemy_spawn.h"
#include "game/objects/missile_aim.h"
#include "game/player/player_record.h"

namespace {

constexpr uint32_t ATTACK_SOUND = 35;
constexpr int32_t ATTACK_SOUND_VOLUME = 110;
// The lob: its speed and gravity, how high above its start it aims, the
// pitch it flies at when no arc reaches, its passes and the cone it is
// aimed in.
constexpr int32_t LOB_SPEED = 800, LOB_GRAVITY = 10, LOB_LIFT = 1400, LOB_FALLBACK_PITCH = 256;
constexpr int LOB_PASSES = 6;
constexpr int32_t LOB_CONE = 0xC00;
constexpr int16_t LOB_LIFE = 50;
// Attack 120 rains from this far above the player, over a square of
// 8192 round it.
constexpr int32_t RAIN_HEIGHT = 5000, RAIN_HALF_SPREAD = 4096;
// Attack 121's fuse: frames of flight beyond this distance.
constexpr int32_t FUSE_FREE_DISTANCE = 2000, FUSE_SPEED = 600;
// Attack 40 aims this far above the target.
constexpr int32_t HIGH_AIM_LIFT = 1600;
// The summons: how far below their start attack 110's rise begins.
constexpr int32_t SUMMON_RISE_DEPTH = 4096;

int32_t S16At(const uint8_t* ram, uint32_t a) { return S16(Ram_Read16(ram, a)); }
int32_t S32At(const uint8_t* ram, uint32_t a) { return S32(Ram_Read32(ram, a)); }

// The buffers of one attack on the console stack.
constexpr uint32_t B_TARGET = 0;     // target point, four s32
constexpr uint32_t B_HIT = 16;       // attack hit point, four s32
constexpr uint32_t B_OFFSET = 32;    // offset from the enemy, three s32 (and joint A's below)
constexpr uint32_t B_JOINT_A = 48;   // three s32
constexpr uint32_t B_VELOCITY = 64;  // three s16 and a pad
constexpr uint32_t B_ANGLES = 72;    // three s16 and a pad
constexpr uint32_t B_VECTOR = 80;    // three s16 and a pad: the offset mode's vector
constexpr uint32_t B_POINT = 88;     // a lob's led point, four s32
constexpr uint32_t B_TIME = 104, B_PITCH = 108;
constexpr uint32_t B_SIZE = 112;

struct Attack {
    uint8_t* ram;
    CpuState& cpu;
    uint32_t enemy, base, param;

    uint32_t At(uint32_t member) const { return base + member; }

    uint32_t Spawn(uint32_t type, uint32_t position, uint32_t velocity, std::initializer_list<uint32_t> extras = {}) {
        Core_StackFrame frame(cpu, 16 + 4 * uint32_t(1 + extras.size()));
        const uint32_t sp = frame.Base();
        Ram_Write32(ram, sp + 16, velocity);
        uint32_t i = 0;
        for (uint32_t x : extras) Ram_Write32(ram, sp + 20 + 4 * i++, x);
        cpu[A0] = param;
        cpu[A1] = ENEMY_ATTACK_EFFECT_FLAGS;
        cpu[A2] = type;
        cpu[A3] = position;
        SpawnParticleEntity(ram, cpu);
        return cpu[V0];
    }

    // AimMissileAtPlayer from the hit point into the working velocity; v0
    // the yaw.
    int32_t AimAt(uint32_t point, int32_t speed, int32_t fixedPitch, int32_t cone) {
        return S32(Core_Call(ram, cpu, AimMissileAtPlayer,
                             {enemy, point, U32(speed), At(B_HIT), At(B_VELOCITY), U32(fixedPitch), U32(cone), 1u}));
    }
    // The aimed missile most attacks fire.
    uint32_t Aimed(int32_t speed, uint32_t type, std::initializer_list<uint32_t> extras = {}) {
        AimAt(At(B_TARGET), speed, -1, MISSILE_CONE);
        return Spawn(type, At(B_HIT), At(B_VELOCITY), extras);
    }
    void Sound() {
        Core_Call(ram, cpu, PlaySoundEffectNear, {ATTACK_SOUND, At(B_HIT), U32(ATTACK_SOUND_VOLUME), 0u});
    }
    // The unit direction of the angles block, scaled to a length.
    void VelocityAlong(uint32_t angles, int32_t length) {
        Core_Call(ram, cpu, BuildObjectTransform, {angles, At(B_VELOCITY)});
        Core_Call(ram, cpu, ScaleVector3, {U32(length), At(B_VELOCITY)});
    }
    void AnglesToward(int32_t dx, int32_t dy, int32_t dz) {
        Core_Call(ram, cpu, AnglesFromVector, {U32(dx), U32(dy), U32(dz), At(B_ANGLES)});
    }
    int32_t Hit(uint32_t k) const { return S32At(ram, At(B_HIT) + 4 * k); }
    int32_t Target(uint32_t k) const { return S32At(ram, At(B_TARGET) + 4 * k); }
};

void SetDelay(uint8_t* ram, uint32_t effect, uint8_t delay) {
    if (effect != 0) Ram_Write8(ram, effect + EFFECT_DELAY, delay);
}

// Attacks 29 and 31: a lobbed missile whose arc is solved again for where
// the player will be after the flight, six times over.
void Lob(Attack& a, uint32_t id) {
    uint8_t* ram = a.ram;
    for (uint32_t k = 0; k < 16; k += 4) Ram_Write32(ram, a.At(B_POINT) + k, Ram_Read32(ram, a.At(B_TARGET) + k));
    for (int pass = 1;; ++pass) {
        const int32_t px = S32At(ram, a.At(B_POINT)), py = S32At(ram, a.At(B_POINT) + 4),
                      pz = S32At(ram, a.At(B_POINT) + 8);
        const int32_t h = Math_Distance2D(SubWrap(px, a.Hit(0)), SubWrap(pz, a.Hit(2)));
        const uint32_t r =
            Core_Call(ram, a.cpu, SolveBallistic,
                      {0u, U32(h), U32(SubWrap(AddWrap(a.Hit(1), LOB_LIFT), py)), U32(LOB_GRAVITY), U32(LOB_SPEED),
                       a.At(B_TIME), a.At(B_PITCH)});
        if (S32(r) == -1) Ram_Write32(ram, a.At(B_PITCH), U32(LOB_FALLBACK_PITCH));
        if (pass == LOB_PASSES) break;
        Core_Call(ram, a.cpu, AddScaledDirection,
                  {a.At(B_TARGET), PLAYER_RECORD + PLAYER_MOVE_DX, U32(Sra(S32At(ram, a.At(B_TIME)), 6)),
                   a.At(B_POINT)});
    }
    const int32_t pitch = S32At(ram, a.At(B_PITCH));
    const int32_t yaw = a.AimAt(a.At(B_POINT), LOB_SPEED, pitch, LOB_CONE);
    Ram_Write16(ram, a.At(B_ANGLES), uint16_t(pitch));
    Ram_Write16(ram, a.At(B_ANGLES) + 2, uint16_t(yaw));
    Ram_Write16(ram, a.At(B_ANGLES) + 4, 0);
    const uint32_t e = a.Spawn(id, a.At(B_HIT), a.At(B_VELOCITY), {a.At(B_ANGLES)});
    if (e == 0) return;
    Ram_Write16(ram, e + EFFECT_LIFE, uint16_t(LOB_LIFE));
    Ram_Write8(ram, e + EFFECT_STATE, 0);
    Ram_Write16(ram, e + EFFECT_WORK_64, uint16_t(a.Hit(1)));
}

// Attacks 110 and 112: a further enemy of the type the script names, in
// the first free slot of the dynamic range, rising from below (110) or
// thrown at the player (112).
void Summon(Attack& a, uint32_t id, uint32_t type) {
    uint8_t* ram = a.ram;
    // A type the map does not hold would start a slot on whatever lies
    // past the type table.
    if (type >= ENEMY_TYPE_COUNT || Ram_Read8(ram, EnemyTypeAddr(type) + ENEMY_TYPE_END) == ENEMY_TYPE_LIST_END)
        return;
    uint32_t slot = 0;
    for (uint32_t n = ENEMY_POOL_FIRST; n < ENEMY_SLOT_COUNT && slot == 0; ++n)
        if (Ram_Read8(ram, EnemySlotAddr(n) + ENEMY_KIND) == ENEMY_KIND_FREE) slot = EnemySlotAddr(n);
    if (slot == 0) return;
    a.AimAt(a.At(B_TARGET), id == 110 ? 400 : 250, -1, MISSILE_CONE);

    const uint32_t t = EnemyTypeAddr(type);
    Ram_Write8(ram, slot + ENEMY_KIND, ENEMY_KIND_SUMMONED);
    Ram_Write8(ram, slot + ENEMY_TYPE, uint8_t(type));
    Ram_Write8(ram, slot + ENEMY_PLACED_BYTE, 0);
    Ram_Write8(ram, slot + ENEMY_OPTIONS, 0);
    Ram_Write8(ram, slot + ENEMY_ACTIVITY, ENEMY_ACTIVITY_ACTIVE);
    Ram_Write8(ram, slot + ENEMY_LAYER, Ram_Read8(ram, a.enemy + ENEMY_HOME_LAYER));
    Ram_Write32(ram, slot + ENEMY_FLAGS, Ram_Read32(ram, t + ENEMY_TYPE_FLAGS));
    Ram_Write8(ram, slot + ENEMY_DRAW_VALUE2, Ram_Read8(ram, t + ENEMY_TYPE_DRAW_VALUE2));
    const int32_t drop = id == 110 ? SUMMON_RISE_DEPTH : int32_t(Ram_Read16(ram, t + ENEMY_TYPE_HEIGHT) / 2);
    Ram_Write32(ram, slot + ENEMY_X, U32(a.Hit(0)));
    Ram_Write32(ram, slot + ENEMY_Y, U32(AddWrap(a.Hit(1), drop)));
    Ram_Write32(ram, slot + ENEMY_Z, U32(a.Hit(2)));
    Core_Call(ram, a.cpu, StartEnemy, {slot});
    for (uint32_t k = 0; k < 8; ++k) {
        Ram_Write8(ram, slot + ENEMY_VELOCITY + k, Ram_Read8(ram, a.At(B_VELOCITY) + k));
        Ram_Write8(ram, slot + ENEMY_ANGLES + k, Ram_Read8(ram, a.enemy + ENEMY_ANGLES + k));
    }
    Core_Call(ram, a.cpu, SetEnemyAction, {slot, id == 110 ? ENEMY_ACT_SUMMON_RISE : ENEMY_ACT_THROWN_BODY});
}

}  // namespace

void EnemyAttack(uint8_t* ram, CpuState& cpu) {
    const uint32_t id = cpu[A0], param = cpu[A1] & 0xFF;
    const int32_t mode = S32(cpu[A2]);
    const uint32_t a3 = cpu[A3];
    const uint32_t s0 = Core_StackArg(ram, cpu, 0), s1 = Core_StackArg(ram, cpu, 1);
    // The script passes the extras only where they mean something: extra 1
    // (its script pointer) in the joint and offset modes, extra 2 (the burst
    // counter) in the joint mode. The console read stack words the caller
    // had not written in the others; here they are 0: no script word, the
    // first burst.
    uint32_t extra1 = 0, extra2 = 0;
    if (mode == ENEMY_ATTACK_OFFSET) {
        extra1 = Core_StackArg(ram, cpu, 2);
    } else if (mode != ENEMY_ATTACK_TWO_JOINTS) {
        extra1 = a3;
        extra2 = s0;
    }
    const uint32_t enemy = Ram_Read32(ram, CURRENT_ENEMY);
    if (enemy == 0) return;

    Core_StackFrame frame(cpu, B_SIZE);
    Attack a{ram, cpu, enemy, frame.Base(), param};
    // Every buffer starts defined: attack 2's velocity is still and attack
    // 12 outside the two-joint mode aims at the player; a lob that finds no
    // arc on its first pass leads by no time.
    Ram_Fill(ram, a.base, 0, B_SIZE);
    for (uint32_t k = 0; k < 16; k += 4) Ram_Write32(ram, a.At(B_TARGET) + k, Ram_Read32(ram, PLAYER_RECORD + PLAYER_X + k));

    // 1. The offset of the attack's start from the enemy.
    if (mode == ENEMY_ATTACK_OFFSET) {
        for (uint32_t k = 0; k < 3; ++k)
            Ram_Write16(ram, a.At(B_VECTOR) + 2 * k, uint16_t(k == 0 ? a3 : k == 1 ? s0 : s1));
        Core_Call(ram, cpu, RotateVectorByAngles, {enemy + ENEMY_ANGLES, a.At(B_VECTOR), a.At(B_OFFSET)});
    } else if (mode == ENEMY_ATTACK_TWO_JOINTS) {
        Core_Call(ram, cpu, GetEnemyJointPosition, {enemy, a3, a.At(B_JOINT_A)});
        Core_Call(ram, cpu, GetEnemyJointPosition, {enemy, s0, a.At(B_OFFSET)});
        const int64_t t = S32(s1);
        for (uint32_t k = 0; k < 3; ++k) {
            const int64_t player = S32At(ram, PLAYER_RECORD + PLAYER_X + 4 * k);
            const int64_t along = int64_t(S32At(ram, enemy + ENEMY_X + 4 * k)) +
                                  (int64_t(S32At(ram, a.At(B_OFFSET) + 4 * k)) - S32At(ram, a.At(B_JOINT_A) + 4 * k)) * 256;
            Ram_Write32(ram, a.At(B_TARGET) + 4 * k, U32(int32_t(player + (((along - player) * t) >> 12))));
        }
    } else {
        Core_Call(ram, cpu, GetEnemyJointPosition, {enemy, U32(mode), a.At(B_OFFSET)});
    }
    // 2. The hit point.
    for (uint32_t k = 0; k < 3; ++k)
        Ram_Write32(ram, a.At(B_HIT) + 4 * k,
                    U32(AddWrap(S32At(ram, enemy + ENEMY_X + 4 * k), S32At(ram, a.At(B_OFFSET) + 4 * k))));

    // 3. The attack.
    switch (id) {
        case 1:
        case 28: a.Aimed(500, id); break;
        case 2: a.Spawn(2, a.At(B_HIT), a.At(B_VELOCITY), {4096, 256, 4096}); break;
        case 4: a.Aimed(800, 4); break;
        case 7:
        case 32:
            a.Sound();
            SetDelay(ram, a.Aimed(500, id), 3);
            break;
        case 9:
        case 33: a.Aimed(400, id, {254}); break;
        case 12:
            a.AnglesToward(SubWrap(a.Target(0), a.Hit(0)), SubWrap(a.Target(1), a.Hit(1)),
                           SubWrap(a.Target(2), a.Hit(2)));
            a.VelocityAlong(a.At(B_ANGLES), 20);
            a.Spawn(12, a.At(B_HIT), a.At(B_VELOCITY), {a.At(B_ANGLES), 500, 60, 128, 80, 140});
            break;
        case 22: a.Aimed(400, 22); break;
        case 23: {
            const uint32_t release = extra1 != 0 ? Ram_Read16(ram, extra1 + 4) : 0;
            a.Spawn(23, a.At(B_HIT), 0, {Ram_Read32(ram, ENEMY_LOOP_INDEX), U32(mode), release});
            break;
        }
        case 24: a.Aimed(250, 24); break;
        case 26:
        case 27: a.Aimed(300, id); break;
        case 29:
        case 31: Lob(a, id); break;
        case 40: {
            a.AnglesToward(SubWrap(a.Target(0), a.Hit(0)), SubWrap(a.Target(1), AddWrap(a.Hit(1), HIGH_AIM_LIFT)),
                           SubWrap(a.Target(2), a.Hit(2)));
            a.VelocityAlong(a.At(B_ANGLES), 1000);
            for (uint32_t k = 0; k < 3; ++k)
                Ram_Write32(ram, a.At(B_HIT) + 4 * k, U32(AddWrap(a.Hit(k), S16At(ram, a.At(B_VELOCITY) + 2 * k))));
            a.Spawn(40, a.At(B_HIT), a.At(B_VELOCITY), {a.At(B_ANGLES)});
            break;
        }
        case 108:
            a.VelocityAlong(enemy + ENEMY_ANGLES, 550);
            SetDelay(ram, a.Spawn(7, a.At(B_HIT), a.At(B_VELOCITY)), 5);
            break;
        case 110:
        case 112: Summon(a, id, extra1 != 0 ? Ram_Read16(ram, extra1 + 4) : 0); break;
        case 120: {
            BiosStub_Rand(ram, cpu);
            const int32_t rx = Sra(S32(cpu[V0]), 2);
            BiosStub_Rand(ram, cpu);
            const int32_t rz = Sra(S32(cpu[V0]), 2);
            // Round the player, whatever the mode aimed at.
            const uint32_t p = a.At(B_POINT), player = PLAYER_RECORD + PLAYER_X;
            Ram_Write32(ram, p, U32(AddWrap(SubWrap(S32At(ram, player), RAIN_HALF_SPREAD), rx)));
            Ram_Write32(ram, p + 4, U32(SubWrap(S32At(ram, player + 4), RAIN_HEIGHT)));
            Ram_Write32(ram, p + 8, U32(AddWrap(SubWrap(S32At(ram, player + 8), RAIN_HALF_SPREAD), rz)));
            a.Spawn(120, p, 0);
            a.Spawn(120, p, 0);
            break;
        }
        case 121: {
            a.AimAt(a.At(B_TARGET), FUSE_SPEED, -1, MISSILE_CONE);
            const int32_t d = Math_Distance3D(SubWrap(a.Hit(0), a.Target(0)), SubWrap(a.Hit(1), a.Target(1)),
                                              SubWrap(a.Hit(2), a.Target(2)));
            int32_t fuse = SubWrap(d, FUSE_FREE_DISTANCE) / FUSE_SPEED;
            if (fuse < 0) fuse = 0;
            a.Spawn(121, a.At(B_HIT), a.At(B_VELOCITY), {U32(fuse)});
            break;
        }
        case 123:
            if (extra2 == 0) a.Sound();
            SetDelay(ram, a.Aimed(500, 32), 3);
            break;
        default: break;  // the ids without an attack
    }
}

DM_ROUTINES(DM_ROUTINE(0x8003F0F4, EnemyAttack));
