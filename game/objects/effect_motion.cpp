/*
 * Moves the current effect through one step and reports what it touched. HomeEffect and
 * SeekEffectPoint choose a direction and hand it to SteerEffect, which changes the velocity, moves
 * and tests; MoveEffectStraight keeps the velocity and tests for itself. Both ways end in
 * EffectContactTest, which depends on the slot's delay and hit class. Arguments arrive in the
 * emulated registers and stack, so they are copied to locals before another routine is called.
 * BackOffEffect reads the half step that MoveEffectStraight leaves at a shared address, so it has
 * to run before another fast effect moves.
 */
#include "game/objects/effect_motion.h"

#include "core/arith.h"
#include "core/call.h"
#include "core/console_ram.h"
#include "core/routine_list.h"
#include "game/core/body_collision.h"
#include "game/core/game_math.h"
#include "game/core/map_grid.h"
#include "game/objects/effect.h"
#include "game/objects/enemy.h"
#include "game/objects/enemy_query.h"
#include "game/player/player_damage.h"
#include "game/player/player_record.h"
#include "game/render/anim_cache.h"

namespace {

// Positions are s32, while velocities, angles and scales are s16. Reading keeps the sign and
// writing keeps the low bits, so a value too large for its member wraps and is not clamped.
int32_t S16At(const uint8_t* ram, uint32_t a) { return S16(Ram_Read16(ram, a)); }
int32_t S32At(const uint8_t* ram, uint32_t a) { return S32(Ram_Read32(ram, a)); }
void PutS16(uint8_t* ram, uint32_t a, int32_t v) { Ram_Write16(ram, a, uint16_t(U32(v))); }
void PutS32(uint8_t* ram, uint32_t a, int32_t v) { Ram_Write32(ram, a, U32(v)); }

// UpdateEffects sets this pointer before it runs a slot's update. Outside that walk it still names
// the last slot updated.
uint32_t Current(const uint8_t* ram) { return Ram_Read32(ram, CURRENT_EFFECT); }

// The values go through Core_Call because EffectContactTest takes them from A0 to A2; the caller's
// own arguments in those registers are gone afterwards.
uint32_t ContactTest(uint8_t* ram, CpuState& cpu, uint32_t point, uint32_t radius, uint32_t height) {
    return Core_Call(ram, cpu, EffectContactTest, {point, radius, height});
}

// position += v x sign, per axis, for a velocity-like triple of s16.
void MovePosition(uint8_t* ram, uint32_t e, uint32_t v, int32_t sign) {
    // The source may be the slot's velocity or EFFECT_HALF_STEP, both three packed s16. The sign
    // picks forward or back and scales nothing.
    for (uint32_t i = 0; i < 3; ++i) {
        const int32_t d = S16At(ram, v + 2 * i);
        PutS32(ram, e + EFFECT_X + 4 * i, sign > 0 ? AddWrap(S32At(ram, e + EFFECT_X + 4 * i), d)
                                                   : SubWrap(S32At(ram, e + EFFECT_X + 4 * i), d));
    }
}

}  // namespace

void EffectContactTest(uint8_t* ram, CpuState& cpu) {
    const uint32_t p = cpu[A0], radius = cpu[A1], height = cpu[A2];
    const uint32_t e = Current(ram);
    // 1. While the delay runs, a test only counts it down.
    const uint8_t delay = Ram_Read8(ram, e + EFFECT_DELAY);
    // The delay counts tests, not frames. A fast effect that gets 0 here is tested again at its
    // midpoint, so one MoveEffectStraight takes a delay of 8 down to 6. A delay of 1 is used up by
    // the first test, and the midpoint test is then a real one.
    if (delay != 0) {
        Ram_Write8(ram, e + EFFECT_DELAY, uint8_t(delay - 1));
        cpu[V0] = 0;
        return;
    }
    // 2.
    uint32_t mask;
    // The same byte holds the source flag that HomeEffect reads, hence the mask.
    switch (Ram_Read8(ram, e + EFFECT_KIND) & EFFECT_HIT_CLASS_MASK) {
        case 0:
            cpu[V0] = EFFECT_CLASS0_CONTACT;
            return;
        case 1:
            mask = EFFECT_MASK_PLAYER_SIDE;
            break;
        case 2:
            mask = EFFECT_MASK_ENEMY_SIDE;
            break;
        case 3:
            mask = EFFECT_MASK_BOTH_SIDES;
            break;
        case 4:
            mask = EFFECT_MASK_MAP_ONLY;
            break;
        default:
            cpu[V0] = EFFECT_CLASS5_CONTACT;
            return;
    }
    // 3. Half the height (unsigned, so the flat height word adds nothing).
    const int32_t y = AddWrap(S32At(ram, p + 4), int32_t((height >> 1) & 0x7FF));
    // The coordinates go by value, so the half-height shift does not reach the slot. A height of
    // 400 shifts y by 200, toward larger y, which is down; the 11-bit mask limits the shift to
    // 2047.
    cpu[V0] = Core_Call(ram, cpu, MoveWithCollision,
                        {Ram_Read32(ram, p), U32(y), Ram_Read32(ram, p + 8), radius, height, mask});
}

// The move comes before the test, so after a hit the effect already stands at or past the contact
// until BackOffEffect is called. The layer mask is taken from the collision's layer offset and
// must be written after the tests. The roll wraps at 4096: roll 100 with spin 300 gives 3896.
void MoveEffectStraight(uint8_t* ram, CpuState& cpu) {
    const uint32_t radius = cpu[A0], height = cpu[A1];
    const int32_t spin = S32(cpu[A2]);
    const uint32_t e = Current(ram);
    // 1.
    MovePosition(ram, e, e + EFFECT_VELOCITY, 1);
    // 2.
    uint32_t r = ContactTest(ram, cpu, e + EFFECT_X, radius, height);
    // 3. A fast effect may have jumped over a thin wall: its midpoint too.
    if (Ram_Read8(ram, e + EFFECT_SUBSTEP) != 0) {
        // This is stored even when the first test hit, because BackOffEffect needs it for a fast
        // effect. The shift rounds down: 1001 gives 500, -1001 gives -501.
        for (uint32_t i = 0; i < 3; ++i) PutS16(ram, EFFECT_HALF_STEP + 2 * i, Sra(S16At(ram, e + EFFECT_VX + 2 * i), 1));
        if (r == 0) {
            Core_StackFrame frame(cpu, 16);
            const uint32_t mid = frame.Base();
            for (uint32_t i = 0; i < 3; ++i)
                PutS32(ram, mid + 4 * i,
                       SubWrap(S32At(ram, e + EFFECT_X + 4 * i), S16At(ram, EFFECT_HALF_STEP + 2 * i)));
            // A hit here turns the stored half step into a full one. From x = 0 at velocity 1000,
            // a midpoint hit at 500 makes BackOffEffect go from 1000 to -1000, and an end hit at
            // 1000 makes it go to -500: both 1500 behind the contact.
            r = ContactTest(ram, cpu, mid, radius, height);
            if (r != 0)
                for (uint32_t i = 0; i < 3; ++i) Ram_Write16(ram, EFFECT_HALF_STEP + 2 * i, Ram_Read16(ram, e + EFFECT_VX + 2 * i));
        }
    }
    // 4.
    Ram_Write8(ram, e + EFFECT_LAYER_MASK, S16At(ram, COLLISION_LAYER_OFFSET) != 0 ? 2 : 1);
    // 5.
    PutS16(ram, e + EFFECT_ROLL, SubWrap(S16At(ram, e + EFFECT_ROLL), spin) & 0xFFF);
    // 6.
    cpu[V0] = r;
}

// Position, velocity and half step must still be as MoveEffectStraight left them. The way back is
// longer than the last move, so the effect ends behind the place it came from: from 0 at velocity
// 100 it went to 100 and returns to -100.
void BackOffEffect(uint8_t* ram, CpuState&) {
    const uint32_t e = Current(ram);
    if (Ram_Read8(ram, e + EFFECT_SUBSTEP) == 0) {
        MovePosition(ram, e, e + EFFECT_VELOCITY, -1);
        MovePosition(ram, e, e + EFFECT_VELOCITY, -1);
    } else {
        MovePosition(ram, e, EFFECT_HALF_STEP, -1);
        MovePosition(ram, e, e + EFFECT_VELOCITY, -1);
    }
}

// The direction at d is overwritten by its scaled form, so it has to be memory the caller can
// lose, like the stack frames of HomeEffect and SeekEffectPoint. The thrust is added to the old
// velocity, which makes the effect curve toward the direction instead of snapping to it.
void SteerEffect(uint8_t* ram, CpuState& cpu) {
    const uint32_t thrust = cpu[A0], radius = cpu[A2], height = cpu[A3];
    const int32_t cap = S32(cpu[A1]);
    const uint32_t d = Core_StackArg(ram, cpu, 0);
    const uint32_t e = Current(ram);
    // 1.
    Core_Call(ram, cpu, ScaleVector3, {thrust, d});
    // 2.
    for (uint32_t i = 0; i < 3; ++i)
        PutS16(ram, e + EFFECT_VX + 2 * i, AddWrap(S16At(ram, e + EFFECT_VX + 2 * i), S16At(ram, d + 2 * i)));
    // 3. The cap only ever applies to a speed above it, so s is not 0 for
    // any cap of 0 or more.
    const int32_t s = Math_Distance3D(S16At(ram, e + EFFECT_VX), S16At(ram, e + EFFECT_VY), S16At(ram, e + EFFECT_VZ));
    // One ratio for the three axes keeps the direction: (300, 400, 0) has length 500, and a cap of
    // 250 makes it (150, 200, 0).
    if (cap < s)
        for (uint32_t i = 0; i < 3; ++i)
            PutS16(ram, e + EFFECT_VX + 2 * i, DivS32NoTrap(MulWrap(S16At(ram, e + EFFECT_VX + 2 * i), cap), s));
    // 4.
    MovePosition(ram, e, e + EFFECT_VELOCITY, 1);
    // 5.
    cpu[V0] = 0;
    // The contact bits shrink to -1 here. Skipping the test also leaves the delay uncounted.
    if (S32(height) != EFFECT_NO_TEST && ContactTest(ram, cpu, e + EFFECT_X, radius, height) != 0) cpu[V0] = U32(-1);
}

void HomeEffect(uint8_t* ram, CpuState& cpu) {
    const uint32_t cap = cpu[A0], thrust = cpu[A1], step = cpu[A2], radius = cpu[A3];
    const uint32_t height = Core_StackArg(ram, cpu, 0), nearThrust = Core_StackArg(ram, cpu, 2);
    const int32_t nearRange = S32(Core_StackArg(ram, cpu, 1));
    const uint32_t deviation = Core_StackArg(ram, cpu, 3);
    const uint32_t e = Current(ram);
    // The target point (three s32), the angles toward it, the steering
    // direction and the target's distance.
    Core_StackFrame frame(cpu, 40);
    const uint32_t target = frame.Base(), angles = target + 16, dir = target + 24, dist = target + 32;
    // 1.
    bool found = false;
    // Without a target this stays -1, the angles stay as they are and the normal thrust pushes
    // straight on.
    int32_t distance = -1;
    if ((Ram_Read8(ram, e + EFFECT_KIND) & EFFECT_SOURCE_PLAYER) == 0) {
        // An enemy's effect homes on the player anywhere in range.
        distance = S32(Core_Call(ram, cpu, TestPlayerInArc,
                                 {e + EFFECT_X, U32(S16At(ram, e + EFFECT_HEADING)), U32(EFFECT_HOMING_RANGE), 4096}));
        if (distance != -1) {
            found = true;
            PutS32(ram, target, S32At(ram, PLAYER_RECORD + PLAYER_X));
            PutS32(ram, target + 4, SubWrap(S32At(ram, PLAYER_RECORD + PLAYER_Y), EFFECT_HOMING_PLAYER_LIFT));
            PutS32(ram, target + 8, S32At(ram, PLAYER_RECORD + PLAYER_Z));
        }
    } else {
        const uint32_t enemy =
            Core_Call(ram, cpu, FindEnemyTarget,
                      {e + EFFECT_X, U32(S16At(ram, e + EFFECT_HEADING)), U32(S16At(ram, e + EFFECT_PITCH)),
                       U32(EFFECT_HOMING_RANGE), deviation, deviation, dist, 0});
        if (enemy != 0) {
            found = true;
            distance = S32At(ram, dist);
            PutS32(ram, target, S32At(ram, enemy + ENEMY_X));
            // Smaller y is higher, so this aims at the middle of the body: a height of 1200 lifts
            // the aim by 600.
            PutS32(ram, target + 4, SubWrap(S32At(ram, enemy + ENEMY_Y), Ram_Read16(ram, enemy + ENEMY_HEIGHT) >> 1));
            PutS32(ram, target + 8, S32At(ram, enemy + ENEMY_Z));
        }
    }
    // 2. Turn toward it by at most the step.
    if (found) {
        Core_Call(ram, cpu, AnglesFromVector,
                  {U32(SubWrap(S32At(ram, target), S32At(ram, e + EFFECT_X))),
                   U32(SubWrap(S32At(ram, target + 4), S32At(ram, e + EFFECT_Y))),
                   U32(SubWrap(S32At(ram, target + 8), S32At(ram, e + EFFECT_Z))), angles});
        const uint32_t pitch = U32(S16At(ram, angles)), yaw = U32(S16At(ram, angles + 2));
        Ram_Write16(ram, e + EFFECT_PITCH,
                    uint16_t(Core_Call(ram, cpu, TurnAngleToward, {U32(S16At(ram, e + EFFECT_PITCH)), pitch, step})));
        Ram_Write16(ram, e + EFFECT_HEADING,
                    uint16_t(Core_Call(ram, cpu, TurnAngleToward, {U32(S16At(ram, e + EFFECT_HEADING)), yaw, step})));
    }
    // 3.
    Core_Call(ram, cpu, BuildObjectTransform, {e + EFFECT_PITCH, dir});
    // 4. Close to its target it pushes with the near thrust.
    const uint32_t t = (found && distance >= 0 && distance <= nearRange) ? nearThrust : thrust;
    // 5.
    cpu[V0] = Core_Call(ram, cpu, SteerEffect, {t, cap, radius, height, dir});
}

// On arrival it returns before touching velocity, position or delay. Within the brake distance the
// velocity first drops to three quarters, 400 to 300, and then the thrust is added as usual.
void SeekEffectPoint(uint8_t* ram, CpuState& cpu) {
    const uint32_t target = cpu[A0], cap = cpu[A1], thrust = cpu[A2];
    const int32_t brake = S32(cpu[A3]), arrive = S32(Core_StackArg(ram, cpu, 0));
    const uint32_t radius = Core_StackArg(ram, cpu, 1), height = Core_StackArg(ram, cpu, 2);
    const uint32_t e = Current(ram);
    // 1.
    int32_t d[3];
    for (uint32_t i = 0; i < 3; ++i) d[i] = SubWrap(S32At(ram, target + 4 * i), S32At(ram, e + EFFECT_X + 4 * i));
    const int32_t s = Math_Distance3D(d[0], d[1], d[2]);
    // 2.
    if (s <= arrive) {
        cpu[V0] = U32(EFFECT_ARRIVED);
        return;
    }
    // 3. Brake near the point.
    if (s <= brake)
        for (uint32_t i = 0; i < 3; ++i)
            PutS16(ram, e + EFFECT_VX + 2 * i, Sra(MulWrap(S16At(ram, e + EFFECT_VX + 2 * i), 3072), 12));
    // 4. The unit direction toward the point (a point at distance 0 with a
    // negative arrival distance gives no direction).
    Core_StackFrame frame(cpu, 8);
    const uint32_t dir = frame.Base();
    // A difference of (3000, 0, 4000) at distance 5000 gives (2457, 0, 3276), where 4096 is length
    // 1. The product fits 32 bits while a difference stays below 524288 in size.
    for (uint32_t i = 0; i < 3; ++i) PutS16(ram, dir + 2 * i, DivS32NoTrap(MulWrap(d[i], 4096), s));
    // 5.
    cpu[V0] = Core_Call(ram, cpu, SteerEffect, {thrust, cap, radius, height, dir});
}

// The order is scale, then rotate, so the scale acts along the model's own axes. A scale of 4096
// leaves the vertex as it is, and 2048 halves it.
void GetEffectVertexOffset(uint8_t* ram, CpuState& cpu) {
    const uint32_t slot = cpu[A0], n = cpu[A1], out = cpu[A2], scale = cpu[A3];
    Core_StackFrame frame(cpu, 16);
    const uint32_t v = frame.Base(), angles = v + 8;
    // 1. A model that is not loaded gives the origin.
    Core_Call(ram, cpu, GetAnimatedVertex,
              {EFFECT_MODEL_PACK_BASE + Ram_Read8(ram, slot + EFFECT_MODEL), Ram_Read8(ram, slot + EFFECT_MODEL_OBJECT),
               Ram_Read16(ram, slot + EFFECT_FRAME), n, v});
    // 2.
    for (uint32_t i = 0; i < 3; ++i)
        PutS16(ram, v + 2 * i, Sra(MulWrap(S16At(ram, v + 2 * i), S16At(ram, scale + 2 * i)), 12));
    // 3. The model's own turn: its heading is stored a half turn round.
    PutS16(ram, angles, S16At(ram, slot + EFFECT_PITCH));
    PutS16(ram, angles + 2, AddWrap(S16At(ram, slot + EFFECT_HEADING), 2048));
    PutS16(ram, angles + 4, S16At(ram, slot + EFFECT_ROLL));
    Core_Call(ram, cpu, RotateVectorByAngles, {angles, v, out});
}

// The offset routine reads the same registers directly, but its own calls overwrite them, so slot
// and output are saved first.
void GetEffectVertexPosition(uint8_t* ram, CpuState& cpu) {
    const uint32_t slot = cpu[A0], out = cpu[A2];
    GetEffectVertexOffset(ram, cpu);
    for (uint32_t i = 0; i < 3; ++i)
        PutS32(ram, out + 4 * i, AddWrap(S32At(ram, out + 4 * i), S32At(ram, slot + EFFECT_X + 4 * i)));
}

DM_ROUTINES(DM_ROUTINE(0x800424C8, EffectContactTest), DM_ROUTINE(0x80042AEC, GetEffectVertexOffset),
            DM_ROUTINE(0x80042BD4, GetEffectVertexPosition), DM_ROUTINE(0x80044184, SteerEffect),
            DM_ROUTINE(0x8004435C, HomeEffect), DM_ROUTINE(0x80044520, SeekEffectPoint),
            DM_ROUTINE(0x80044C74, MoveEffectStraight), DM_ROUTINE(0x80044DF8, BackOffEffect));
