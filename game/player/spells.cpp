#include "game/player/spells.h"

#include <initializer_list>

#include "core/arith.h"
#include "console/system/bios_stubs.h"
#include "core/call.h"
#include "core/console_ram.h"
#include "core/routine_list.h"
#include "game/core/game_math.h"
#include "game/core/map_grid.h"
#include "game/objects/effect.h"
#include "game/objects/effect_pool.h"
#include "game/objects/enemy.h"
#include "game/objects/enemy_actions.h"
#include "game/objects/enemy_query.h"
#include "game/player/player_record.h"
#include "game/player/player_stats.h"

namespace {

// The weapon that bars the spells 7-10 and the equipment (byte 1) that bars
// 11, 12, 18 and 19.
constexpr uint8_t WEAPON_BARRING_SPELLS = 12;
constexpr uint8_t ITEM_BARRING_SPELLS = 31;
constexpr uint32_t EQUIPMENT_BYTE_BARRING = 1;
constexpr int16_t LIGHT_SPELL_TARGET = 900;
// The highest spell id SpawnMagicProjectile knows; above it nothing.
constexpr uint32_t LAST_PROJECTILE_SPELL = 52;
constexpr uint8_t NO_TARGET_INDEX = 255;

uint32_t P(uint32_t member) { return PLAYER_RECORD + member; }
int32_t S16At(const uint8_t* ram, uint32_t a) { return S16(Ram_Read16(ram, a)); }
int32_t S32At(const uint8_t* ram, uint32_t a) { return S32(Ram_Read32(ram, a)); }

void SetLaunch(uint8_t* ram, int32_t x, int32_t y, int32_t z) {
    Ram_Write16(ram, P(PLAYER_SPELL_LAUNCH), uint16_t(x));
    Ram_Write16(ram, P(PLAYER_SPELL_LAUNCH + 2), uint16_t(y));
    Ram_Write16(ram, P(PLAYER_SPELL_LAUNCH + 4), uint16_t(z));
}

void SetShots(uint8_t* ram, uint8_t shots, uint8_t interval) {
    Ram_Write8(ram, P(PLAYER_SPELL_SHOTS), shots);
    Ram_Write8(ram, P(PLAYER_SPELL_INTERVAL), interval);
}

// The buffers of one SpawnMagicProjectile, on the console stack: the aimed
// position (four s32), the velocity (three s16 and a pad), the target's
// distance and a spare word.
struct SpellBuffers {
    uint32_t position, velocity, distance;
};
constexpr uint32_t SPELL_FRAME_BYTES = 16 + 8 + 8;

struct Cast {
    uint8_t* ram;
    CpuState& cpu;
    SpellBuffers b;
    uint32_t target = 0;  // the aimed EnemySlot, 0 none

    // AimPlayerSpell into the buffers; withPosition false aims only the
    // velocity.
    void Aim(int32_t speed, bool withPosition = true) {
        target = Core_Call(ram, cpu, AimPlayerSpell,
                           {U32(speed), withPosition ? b.position : 0u, b.velocity, b.distance});
    }
    uint32_t TargetIndex() const {
        return target == 0 ? NO_TARGET_INDEX : EnemySlotIndex(target);
    }
    // SpawnParticleEntity(param 10, flags, type, position, velocity, extras).
    uint32_t Spawn(uint32_t flags, uint32_t type, uint32_t position, uint32_t velocity,
                   std::initializer_list<uint32_t> extras = {}) {
        Core_StackFrame frame(cpu, 16 + 4 * uint32_t(1 + extras.size()));
        const uint32_t base = frame.Base();
        Ram_Write32(ram, base + 16, velocity);
        uint32_t i = 0;
        for (uint32_t x : extras) Ram_Write32(ram, base + 20 + 4 * i++, x);
        cpu[A0] = SPELL_EFFECT_PARAM;
        cpu[A1] = flags;
        cpu[A2] = type;
        cpu[A3] = position;
        SpawnParticleEntity(ram, cpu);
        return cpu[V0];
    }
    uint32_t SpawnAimed(uint32_t type, std::initializer_list<uint32_t> extras = {}) {
        return Spawn(SPELL_EFFECT_FLAGS, type, b.position, b.velocity, extras);
    }
    // One velocity step forward in x and z from the aimed position.
    void StepPositionFlat() {
        for (uint32_t k : {0u, 2u})
            Ram_Write32(ram, b.position + 4 * k,
                        U32(AddWrap(S32At(ram, b.position + 4 * k), S16At(ram, b.velocity + 2 * k))));
    }
};

constexpr uint32_t ViewAngles() { return PLAYER_RECORD + PLAYER_DRAWN_ANGLES; }
constexpr uint32_t PlayerPosition() { return PLAYER_RECORD + PLAYER_X; }

// Spell 3's point: where the target will be in a while by its velocity,
// unless that lies inside the map, then where it stands; with no target,
// a velocity step on from the aimed position at the height of the feet.
void PlaceQuake(Cast& c) {
    uint8_t* ram = c.ram;
    if (c.target != 0) {
        int32_t q[3];
        for (uint32_t k = 0; k < 3; ++k) {
            const int64_t lead = int64_t(S16At(ram, c.target + ENEMY_VELOCITY + 2 * k)) * 16384 / 600;
            q[k] = AddWrap(S32At(ram, c.target + ENEMY_X + 4 * k), int32_t(lead));
        }
        const uint32_t hit = Core_Call(ram, c.cpu, MapCollideBody, {U32(q[0]), U32(q[1]), U32(q[2]), 10u, 10u});
        for (uint32_t k = 0; k < 3; ++k)
            Ram_Write32(ram, c.b.position + 4 * k, hit != 0 ? Ram_Read32(ram, c.target + ENEMY_X + 4 * k) : U32(q[k]));
        return;
    }
    c.StepPositionFlat();
    Ram_Write32(ram, c.b.position + 4, Ram_Read32(ram, PLAYER_RECORD + PLAYER_Y));
}

// Spell 12: each shot aimed with the view turned by twice its launch offset
// the other way, so that the five shots fan from +400 to -400.
void FanShot(Cast& c) {
    uint8_t* ram = c.ram;
    const int32_t x = S16At(ram, P(PLAYER_SPELL_LAUNCH));
    const uint16_t yaw = Ram_Read16(ram, P(PLAYER_DRAWN_ANGLES + 2));
    Ram_Write16(ram, P(PLAYER_DRAWN_ANGLES + 2), uint16_t(S16(yaw) - 2 * x));
    c.Aim(150);
    c.SpawnAimed(12, {ViewAngles(), 600, 60, 128, 140, 160});
    Ram_Write16(ram, P(PLAYER_DRAWN_ANGLES + 2), yaw);
    Ram_Write16(ram, P(PLAYER_SPELL_LAUNCH), uint16_t(x + 100));
}

void LaunchFrom(uint8_t* ram, uint32_t entry) {
    SetLaunch(ram, S16At(ram, entry), S16At(ram, entry + 2), S16At(ram, entry + 4));
}

// Spell 13: four effects a shot, from the four launch offsets of its table,
// each velocity part shaken by -32..31.
void ScatterShot(Cast& c) {
    for (uint32_t i = 0; i < SPELL13_LAUNCH_COUNT; ++i) {
        LaunchFrom(c.ram, SPELL13_LAUNCH_TABLE + SPELL_LAUNCH_ENTRY_SIZE * i);
        c.Aim(800);
        for (uint32_t k = 0; k < 3; ++k) {
            BiosStub_Rand(c.ram, c.cpu);
            const int32_t shake = Sra(S32(c.cpu[V0]), 9) - 32;
            const uint32_t v = c.b.velocity + 2 * k;
            Ram_Write16(c.ram, v, uint16_t(S16At(c.ram, v) + shake));
        }
        c.SpawnAimed(13);
    }
}

// Spells 42 and 43: a core effect from the table's first offset and, when
// it was made, four satellites round it from the other four, each told the
// core's slot.
void CoreWithSatellites(Cast& c, uint32_t coreType) {
    LaunchFrom(c.ram, SPELL42_LAUNCH_TABLE);
    c.Aim(600);
    const uint32_t core = c.SpawnAimed(coreType, {ViewAngles()});
    if (core == 0) return;
    const uint32_t coreIndex = (core - EFFECT_POOL) / EFFECT_SLOT_SIZE;
    for (uint32_t i = 1; i < SPELL42_LAUNCH_COUNT; ++i) {
        const uint32_t entry = SPELL42_LAUNCH_TABLE + SPELL_LAUNCH_ENTRY_SIZE * i;
        LaunchFrom(c.ram, entry);
        c.Aim(600);
        c.SpawnAimed(Ram_Read8(c.ram, entry + SPELL42_ENTRY_TYPE), {coreIndex});
    }
}

}  // namespace

void AimPlayerSpell(uint8_t* ram, CpuState& cpu) {
    const int32_t speed = S32(cpu[A0]);
    const uint32_t outPosition = cpu[A1], outVelocity = cpu[A2], outDistance = cpu[A3];
    // The turned angles and the turned launch offset.
    Core_StackFrame frame(cpu, 8 + 16);
    const uint32_t angles = frame.Base(), offset = frame.Base() + 8;

    if (outPosition != 0) {
        Ram_Write16(ram, angles, uint16_t(-S16At(ram, P(PLAYER_DRAWN_ANGLES))));
        Ram_Write16(ram, angles + 2, Ram_Read16(ram, P(PLAYER_DRAWN_ANGLES + 2)));
        Ram_Write16(ram, angles + 4, Ram_Read16(ram, P(PLAYER_DRAWN_ANGLES + 4)));
        Ram_Write16(ram, angles + 6, 0);
        Core_Call(ram, cpu, RotateVectorByAngles, {angles, P(PLAYER_SPELL_LAUNCH), offset});
        const int32_t eye[3] = {S32At(ram, P(PLAYER_X)), SubWrap(S32At(ram, P(PLAYER_Y)), PLAYER_EYE_HEIGHT),
                                S32At(ram, P(PLAYER_Z))};
        for (uint32_t k = 0; k < 3; ++k)
            Ram_Write32(ram, outPosition + 4 * k, U32(AddWrap(eye[k], S32At(ram, offset + 4 * k))));
    }

    const uint32_t target =
        Core_Call(ram, cpu, FindEnemyTarget,
                  {P(PLAYER_X), U32(S16At(ram, P(PLAYER_DRAWN_ANGLES + 2))), U32(S16At(ram, P(PLAYER_DRAWN_ANGLES))),
                   U32(SPELL_TARGET_RANGE), U32(SPELL_TARGET_YAW_DEVIATION), U32(SPELL_TARGET_PITCH_DEVIATION),
                   outDistance, 0u});
    Ram_Write32(ram, SPELL_TARGET, target);
    if (target != 0) {
        // The enemy reacts to being aimed at, when its type has such an
        // action and it is not one that never approaches.
        const uint32_t type = Ram_Read8(ram, target + ENEMY_TYPE);
        if (type < ENEMY_TYPE_COUNT) {
            const uint32_t action = Core_Call(ram, cpu, FindEnemyAction, {EnemyTypeAddr(type), ENEMY_ACT_AIMED_AT});
            if (action != 0 && (Ram_Read32(ram, target + ENEMY_FLAGS) & ENEMY_FLAG_NO_APPROACH) == 0)
                Core_Call(ram, cpu, SetEnemyActionRecord, {target, action});
        }
    }

    if (outVelocity != 0) {
        Core_Call(ram, cpu, BuildObjectTransform, {P(PLAYER_DRAWN_ANGLES), outVelocity});
        Core_Call(ram, cpu, ScaleVector3, {U32(speed), outVelocity});
    }
    cpu[V0] = target;
}

void SpawnMagicProjectile(uint8_t* ram, CpuState& cpu) {
    const uint32_t spell = cpu[A0], given = cpu[A1];
    if (spell > LAST_PROJECTILE_SPELL) return;
    Core_StackFrame frame(cpu, SPELL_FRAME_BYTES);
    Cast c{ram, cpu, {frame.Base(), frame.Base() + 16, frame.Base() + 24}};
    // The console handed some effects this buffer unfilled (spells 14-17, 19
    // and 50): they start still, whatever the stack held.
    Ram_Fill(ram, frame.Base(), 0, SPELL_FRAME_BYTES);

    switch (spell) {
        case 0:
            c.Aim(5000);
            c.StepPositionFlat();
            c.Spawn(SPELL_EFFECT_FLAGS, 111, c.b.position, 0, {c.TargetIndex()});
            break;
        case 1:
            c.Aim(500);
            c.SpawnAimed(1);
            break;
        case 2:
            c.Spawn(SPELL_EFFECT_FLAGS_SELF, 2, PlayerPosition(), 0, {4096, 256, 4096});
            break;
        case 3:
            c.Aim(5000);
            PlaceQuake(c);
            c.Spawn(SPELL_EFFECT_FLAGS, 114, c.b.position, 0);
            break;
        case 4: c.Aim(700); c.SpawnAimed(4, {ViewAngles()}); break;
        case 5: c.Aim(200); c.SpawnAimed(5, {c.TargetIndex()}); break;
        case 6: c.Aim(250); c.SpawnAimed(6, {ViewAngles()}); break;
        case 7: c.Aim(1000); c.SpawnAimed(7); break;
        case 8: c.Aim(700); c.SpawnAimed(106, {ViewAngles()}); break;
        case 9: c.Aim(500); c.SpawnAimed(9, {c.TargetIndex()}); break;
        case 10: c.Aim(300); c.SpawnAimed(10, {ViewAngles()}); break;
        case 11: {
            c.Aim(600);
            Ram_Write16(ram, c.b.velocity + 2, 0);
            int32_t arg = 10;
            if (c.target != 0) {
                arg = S32At(ram, c.b.distance) / 600 - 8;
                if (arg < 2) arg = 2;
            }
            c.SpawnAimed(103, {U32(arg)});
            break;
        }
        case 12: FanShot(c); break;
        case 13: ScatterShot(c); break;
        case 14:
        case 16:
        case 19:
            c.Spawn(SPELL_EFFECT_FLAGS_AURA, spell, PlayerPosition(), c.b.velocity);
            break;
        case 15:
        case 17:
            c.Spawn(SPELL_EFFECT_FLAGS_AURA, spell, PlayerPosition(), c.b.velocity);
            Ram_Write16(ram, P(spell == 15 ? PLAYER_GUARD_BUFF : PLAYER_ARMOUR_BUFF), uint16_t(SPELL_BUFF_FRAMES));
            RecalcPlayerStats(ram, cpu);
            break;
        case 34:
        case 35:
        case 38: c.Aim(900); c.SpawnAimed(spell, {ViewAngles()}); break;
        case 39:
            c.Aim(50, false);
            c.Spawn(SPELL_EFFECT_FLAGS, 39, given, c.b.velocity, {ViewAngles()});
            break;
        case 40: c.Aim(1000); c.SpawnAimed(40, {ViewAngles()}); break;
        case 42: CoreWithSatellites(c, 113); break;
        case 43: CoreWithSatellites(c, 115); break;
        case 44: c.Aim(1000); c.SpawnAimed(117, {ViewAngles()}); break;
        case 45: c.Aim(1000); c.SpawnAimed(116); break;
        case 49:
            c.Aim(550, false);
            c.Spawn(SPELL_EFFECT_FLAGS, 49, given, c.b.velocity);
            break;
        case 50: c.Spawn(SPELL_EFFECT_FLAGS, 50, given, c.b.velocity); break;
        case 51: c.Aim(700); c.SpawnAimed(118, {ViewAngles()}); break;
        case 52: c.Aim(700); c.SpawnAimed(119, {ViewAngles()}); break;
        default: break;  // 18, 20-33, 36, 37, 41, 46-48: nothing to launch
    }
}

void TryCastMagic(uint8_t* ram, CpuState& cpu) {
    const uint32_t spell = cpu[A0];
    if (Ram_Read8(ram, P(PLAYER_SPELL_FIRING)) != SPELL_NOT_FIRING || spell == SPELL_NOT_FIRING) return;
    // Ids past the table's 64 records would read their cost from the effect
    // pool that follows it: no such spell.
    if (spell >= SPELL_COUNT) return;
    const uint32_t record = SpellRecordAddr(spell);
    const uint16_t cost = Ram_Read16(ram, record + SPELL_MP_COST);
    const uint16_t mp = Ram_Read16(ram, P(PLAYER_MP));
    if (mp < cost) return;
    if (Ram_Read8(ram, P(PLAYER_WEAPON)) == WEAPON_BARRING_SPELLS && spell >= 7 && spell <= 10) return;
    if (Ram_Read8(ram, P(PLAYER_EQUIPMENT + EQUIPMENT_BYTE_BARRING)) == ITEM_BARRING_SPELLS &&
        (spell == 11 || spell == 12 || spell == 18 || spell == 19))
        return;
    if (spell >= 14 && spell <= 19) {
        if (spell == 15 && Ram_Read16(ram, P(PLAYER_GUARD_BUFF)) != 0) return;
        if (spell == 17 && Ram_Read16(ram, P(PLAYER_ARMOUR_BUFF)) != 0) return;
        if (spell == 18) {
            // The light needs no gauge and fires nothing.
            Ram_Write16(ram, P(PLAYER_LIGHT_TARGET), uint16_t(LIGHT_SPELL_TARGET));
            Ram_Write16(ram, P(PLAYER_MP), uint16_t(mp - cost));
            return;
        }
    }
    if (Ram_Read16(ram, P(PLAYER_MAGIC_GAUGE)) != SPELL_GAUGE_FULL) return;
    if (spell >= 14 && spell <= 19) SetShots(ram, 1, 1);
    Ram_Write16(ram, P(PLAYER_MAGIC_GAUGE), 0);
    SetLaunch(ram, SPELL_LAUNCH_X, SPELL_LAUNCH_Y, SPELL_LAUNCH_Z);
    Ram_Write8(ram, P(PLAYER_SPELL_FIRING), uint8_t(spell));
    Ram_Write8(ram, P(PLAYER_SPELL_COUNTDOWN), 1);
    Ram_Write16(ram, P(PLAYER_MP), uint16_t(mp - cost));

    switch (spell) {
        case 0:
        case 2: SetShots(ram, 1, 1); SetLaunch(ram, 0, 0, 0); break;
        case 1: case 4: case 5: case 6: case 7: case 8: case 11: SetShots(ram, 1, 1); break;
        case 3: SetShots(ram, 6, 2); break;
        case 9: SetShots(ram, 6, 1); break;
        case 10: SetShots(ram, 1, 1); SetLaunch(ram, 0, -512, 2000); break;
        case 12:
            SetShots(ram, 5, 2);
            Ram_Write16(ram, P(PLAYER_SPELL_LAUNCH), uint16_t(SPELL_LAUNCH_X));
            break;
        case 13: SetShots(ram, 7, 1); break;
        default: break;  // 14-19 set above; 20 and above keep the last cast's
    }
    // A count of 0 left by no earlier cast would be taken one below zero by
    // the sequencer and fire 255 shots: the spell fires once.
    if (Ram_Read8(ram, P(PLAYER_SPELL_SHOTS)) == 0) Ram_Write8(ram, P(PLAYER_SPELL_SHOTS), 1);
    Ram_Write32(ram, P(PLAYER_LAST_SPELL), record);
}

DM_ROUTINES(DM_ROUTINE(0x800282F0, AimPlayerSpell), DM_ROUTINE(0x80028498, SpawnMagicProjectile),
            DM_ROUTINE(0x80029C4C, TryCastMagic));
