/*
 * Moves an enemy through the map: turning, speeding up, sliding, flying, jumping and falling. The
 * steering routines turn the heading, draw the velocity kept in the slot toward that heading, then
 * take one horizontal step tested for collisions. Height on the ground and in jumps is left to the
 * vertical routine, a state machine on the slot's vertical state. Heights grow downward, so a
 * floor with a larger y lies lower. Arguments come from cpu registers and the console stack, and
 * the slot is mostly the one at CURRENT_ENEMY. Collision calls leave their floor and layer in
 * shared console RAM, which must be read before the next such call.
 */
#include "game/objects/enemy_motion.h"

#include <algorithm>

#include "console/geometry/fixed_math.h"
#include "core/arith.h"
#include "core/call.h"
#include "core/console_ram.h"
#include "core/routine_list.h"
#include "game/core/aiming.h"
#include "game/core/body_collision.h"
#include "game/core/game_math.h"
#include "game/core/map_grid.h"
#include "game/objects/enemy.h"
#include "game/objects/enemy_actions.h"
#include "game/player/player_damage.h"

namespace {

int32_t S32At(const uint8_t* ram, uint32_t a) { return S32(Ram_Read32(ram, a)); }
int32_t S16At(const uint8_t* ram, uint32_t a) { return S16(Ram_Read16(ram, a)); }
// Keeps the low 16 bits only: 40000 stored here reads back through S16At as -25536.
void PutS16(uint8_t* ram, uint32_t a, int32_t v) { Ram_Write16(ram, a, uint16_t(v)); }
void PutS32(uint8_t* ram, uint32_t a, int32_t v) { Ram_Write32(ram, a, U32(v)); }

uint32_t Current(const uint8_t* ram) { return Ram_Read32(ram, CURRENT_ENEMY); }

// The body of a collision test: the radius, the height word with the
// enemy's collision options in bits 30-31, the move mask.
struct Body {
    uint32_t slot, radius, heightWord, mask;
};
Body BodyOf(const uint8_t* ram, uint32_t slot) {
    // The option bits sit at 14-15 of the flags word; the shift by 16 puts them above the 16-bit
    // height, so one word can carry both.
    const uint32_t options = (Ram_Read32(ram, slot + ENEMY_FLAGS) & ENEMY_FLAG_COLLISION_OPTIONS) << 16;
    return {slot, Ram_Read16(ram, slot + ENEMY_RADIUS), Ram_Read16(ram, slot + ENEMY_HEIGHT) | options,
            Ram_Read32(ram, ENEMY_MOVE_MASK) & 0xFFFF};
}

// Tries a position without taking it: 0 means free, otherwise the contact bits. Callers write the
// slot's position themselves once they accept the result.
uint32_t Test(uint8_t* ram, CpuState& cpu, const Body& b, int32_t x, int32_t y, int32_t z) {
    return Core_Call(ram, cpu, MoveWithCollision, {U32(x), U32(y), U32(z), b.radius, b.heightWord, b.mask});
}

// The floor of the latest collision call, so a value needed after another test has to be saved
// first.
int32_t Floor(const uint8_t* ram) { return S32At(ram, COLLISION_FLOOR); }

// value toward target by step (its size), never past it.
int32_t Toward(int32_t value, int32_t target, int32_t step) {
    // Accelerate and Fly pass steps that carry the sign of the direction; only the size counts
    // here. With value 10, target 4 and step -8 the result is 4, not 2.
    step = step < 0 ? -step : step;
    if (value < target) return std::min(AddWrap(value, step), target);
    if (value > target) return std::max(SubWrap(value, step), target);
    return value;
}

// The whole length of (ox, oz) put on one axis, so that a full slide loses no speed. A sign of 0
// counts as negative: for (50, 0) with sign 0 the result is -50.
int32_t SignedRoot(int32_t ox, int32_t oz, int32_t sign) {
    const int32_t l = Geo_SqrtInt(AddWrap(MulWrap(ox, ox), MulWrap(oz, oz)));
    return sign <= 0 ? -l : l;
}

// A hit of the player by a falling or jumping enemy: the type's landing
// damage as the second component.
void LandOnPlayer(uint8_t* ram, CpuState& cpu, uint32_t slot) {
    // The damage is read from the current enemy's type, so the slot passed in has to be the
    // current enemy; it supplies only the position of the hit.
    const uint32_t type = Ram_Read32(ram, CURRENT_ENEMY_TYPE);
    Core_Call(ram, cpu, ApplyStatusEffect,
              {0, Ram_Read8(ram, type + ENEMY_TYPE_LANDING_DAMAGE), 0, 0, 0, 0, 0, 0, 0, 4096, 10, slot + ENEMY_X});
}

uint8_t LayerFromResult(const uint8_t* ram) { return Ram_Read16(ram, COLLISION_LAYER_OFFSET) == 0 ? 1 : 2; }

// One horizontal step of the current enemy by the s16 x and z at v and v + 4, under the MOVE_
// options in o. The result gathers the contacts of every blocked attempt, plus MOVE_DROP_AHEAD, so
// a nonzero result does not mean that the enemy stood still: it may have slid past the obstacle.
uint32_t MoveHorizontally(uint8_t* ram, CpuState& cpu, uint32_t v, uint32_t o) {
    const uint32_t s = Current(ram);
    const int32_t ox = S16At(ram, v), oz = S16At(ram, v + 4);
    if (ox == 0 && oz == 0) return 0;
    const Body b = BodyOf(ram, s);
    const uint32_t flags = Ram_Read32(ram, s + ENEMY_FLAGS);
    int32_t dx = ox, dz = oz;
    // These two flags make the retries finite: split is set once the x axis alone is the fallback,
    // diagonal once the 45 degree slide has been tried.
    bool split = false, diagonal = false;
    int bodySlides = 0;
    uint32_t result = 0, r = 0;

    enum Next { RETRY, END, DIAGONAL };
    // Gives up x first, then z, then stops. For a step of (30, 40) a full slide tries (0, 50) and
    // then (50, 0); a plain slide tries (0, 40) and then (30, 0).
    auto axisSlide = [&]() -> Next {
        if (split) {
            // A zero step, so that MOVE_WRITE_BACK stores a stopped velocity.
            dx = dz = 0;
            return END;
        }
        if (dx != 0) {
            dx = 0;
            dz = (o & MOVE_SLIDE_FULL) ? SignedRoot(ox, oz, oz) : oz;
            return RETRY;
        }
        if (dz != 0) {
            dz = 0;
            dx = (o & MOVE_SLIDE_FULL) ? SignedRoot(ox, oz, ox) : ox;
            split = true;
            return RETRY;
        }
        // Reached with a zero step, as when a plain slide has turned (30, 0) into (0, 0); a
        // diagonal wall is the last way left.
        return DIAGONAL;
    };
    // Projects the original step onto the wall's 45 degree line, once per step. If that is blocked
    // too, the axis slides follow, and a zero step ends the search instead of being retried.
    auto diagonalSlide = [&]() -> Next {
        if (!(r & CONTACT_DIAGONAL)) return END;
        if (diagonal) {
            const Next n = axisSlide();
            if (n == DIAGONAL || (dx == 0 && dz == 0)) return END;
            return n;
        }
        // The layer record belongs to the latest test, the same one that r came from.
        const uint32_t rot = Ram_Read8(ram, Ram_Read32(ram, COLLISION_LAYER_RECORD) + LAYER_FLAGS) & LAYER_ROTATION_MASK;
        if (rot == 0 || rot == 2) {
            // For a step of (100, 20) this gives (60, 60) along the line x = z; the other two
            // rotations give (40, -40) along x = -z.
            dx = dz = Sra(AddWrap(ox, oz), 1);
        } else {
            dx = Sra(SubWrap(ox, oz), 1);
            dz = NegWrap(dx);
        }
        diagonal = true;
        return RETRY;
    };
    // Resolves DIAGONAL here, so the loop only has to tell RETRY from everything else.
    auto slide = [&](Next n) {
        if (n == DIAGONAL) n = diagonalSlide();
        return n;
    };

    // Every way round the loop uses up one of the few slides a step has;
    // the bound only guards that argument.
    for (int attempt = 0; attempt < 16; ++attempt) {
        const int32_t x = S32At(ram, s + ENEMY_X), y = S32At(ram, s + ENEMY_Y), z = S32At(ram, s + ENEMY_Z);
        // The height stays as it is; a floor that turns out higher or lower is left to
        // EnemyVerticalMotion.
        r = Test(ram, cpu, b, AddWrap(x, dx), y, AddWrap(z, dz));
        bool accept = r == 0;
        Next next = END;
        if (!accept) {
            result |= r;
            // Without a slide option a contact ends the step with the position unwritten.
            if (!(o & (MOVE_SLIDE_FULL | MOVE_SLIDE))) break;
            if (r & (CONTACT_ENEMY | CONTACT_OBJECT | CONTACT_PLAYER)) {
                // One deflection round a body is allowed per step; a second body contact ends it
                // in place, which keeps an enemy between two bodies from being turned back and
                // forth.
                if (++bodySlides == 2) break;
                Core_Call(ram, cpu, GetContactBody);
                const int32_t bx = S32At(ram, CONTACT_BODY_X), bz = S32At(ram, CONTACT_BODY_Z);
                const int32_t body = Math_Atan2Angle(ram, cpu, SubWrap(bx, x), SubWrap(bz, z));
                const int32_t m = Math_Atan2Angle(ram, cpu, dx, dz);
                // The direction at a right angle to the body, on the side the step already leans
                // to, with 4096 to a full turn. For a body at 0, a step toward 100 is turned to
                // 1024 and one toward 4000 to 3072.
                const int32_t c =
                    ((SubWrap(m, body) & 0xFFF) <= 2048 ? AddWrap(body, 1024) : SubWrap(body, 1024)) & 0xFFF;
                // Taken before dx is overwritten, because both new components need the length of
                // the old step.
                const int32_t l = Geo_SqrtInt(AddWrap(MulWrap(dx, dx), MulWrap(dz, dz)));
                // Half the length, along the side of the body the step went.
                dx = Sra(NegWrap(MulWrap(Geo_SinFixed(ram, c), l)), 13);
                dz = Sra(MulWrap(Geo_CosFixed(ram, c), l), 13);
                continue;
            }
            // True when the contact holds nothing but wall and climb bits; only such a contact can
            // be stepped onto.
            const bool plainFloor = (r & ~(CONTACT_WALL | CONTACT_CLIMB)) == 0;
            if (!(o & MOVE_NO_CLIMB) && !(flags & ENEMY_FLAG_WALL_OPTION) && plainFloor) {
                // The floor found may lie at most ENEMY_STEP_CLIMB above the feet. Accepting moves
                // only x and z; EnemyVerticalMotion then sees the floor above y and starts the
                // rise.
                if (y <= AddWrap(Floor(ram), ENEMY_STEP_CLIMB))
                    accept = true;
                else
                    next = slide(axisSlide());
            } else if (!(o & MOVE_NO_CLIMB) && (flags & ENEMY_FLAG_WALL_OPTION)) {
                // With ENEMY_FLAG_WALL_OPTION no step is climbed: whatever its height, it is slid
                // along like a wall.
                next = slide(axisSlide());
            } else {
                // Without the wall bit the axis slides are skipped, and only a diagonal contact
                // offers another try.
                next = (r & CONTACT_WALL) ? slide(axisSlide()) : diagonalSlide();
            }
        }
        if (accept) {
            bool refused = false;
            // Only an enemy standing on the floor is checked for a drop; one already in the air
            // has no edge to keep away from.
            if (Ram_Read8(ram, s + ENEMY_VERTICAL_STATE) == ENEMY_ON_FLOOR && (o & (MOVE_NO_DROP | MOVE_REPORT_DROP))) {
                // Saved now, because the two probes below overwrite the shared floor.
                const int32_t l0 = Floor(ram);
                // The probes look two radii ahead from the old position, along x and z separately.
                // With a radius of 50 and dx = -3 the x probe lies 100 units to the negative side;
                // an axis without movement probes the old spot.
                const int32_t reach = int32_t(b.radius) * 2;
                const int32_t px = dx == 0 ? 0 : (dx < 0 ? -reach : reach);
                const int32_t pz = dz == 0 ? 0 : (dz < 0 ? -reach : reach);
                Core_Call(ram, cpu, MapCollideBody, {U32(x), U32(y), U32(AddWrap(z, pz)), b.radius, b.heightWord});
                const int32_t f1 = Floor(ram);
                Core_Call(ram, cpu, MapCollideBody, {U32(AddWrap(x, px)), U32(y), U32(z), b.radius, b.heightWord});
                const int32_t f2 = Floor(ram);
                // The largest y is the deepest floor, so one deep probe is enough. With y = 1000,
                // two floors at 1000 and the third at 1001 + ENEMY_DROP_LIMIT, a drop is reported;
                // MOVE_REPORT_DROP alone still takes the step.
                const int32_t low = std::max({l0, f1, f2});
                if (y < SubWrap(low, ENEMY_DROP_LIMIT)) {
                    result |= MOVE_DROP_AHEAD;
                    refused = (o & MOVE_NO_DROP) != 0;
                }
            }
            if (!refused) {
                PutS32(ram, s + ENEMY_X, AddWrap(x, dx));
                PutS32(ram, s + ENEMY_Z, AddWrap(z, dz));
                break;
            }
            // A refused edge is treated like a wall: the other axis is tried, so the enemy can
            // walk along the edge.
            next = slide(axisSlide());
        }
        if (next != RETRY) break;
    }
    // Stores the last step tried, so a slide carries on into the next call; the vertical component
    // at v + 2 is untouched.
    if (o & MOVE_WRITE_BACK) {
        PutS16(ram, v, dx);
        PutS16(ram, v + 4, dz);
    }
    return result;
}

// Turns the slot's heading toward t by its turn speed, which grows by acc
// up to max; the heading never passes t.
void Turn(uint8_t* ram, uint32_t s, int32_t t, int32_t max, int32_t acc) {
    const int32_t h = S16At(ram, s + ENEMY_HEADING);
    if ((SubWrap(h, t) & 0xFFF) == 0) {
        PutS16(ram, s + ENEMY_TURN_SPEED, 0);
        return;
    }
    int32_t speed = S16At(ram, s + ENEMY_TURN_SPEED);
    // Takes the shorter way round; exactly half a turn goes the positive way. From 4000 to 100 the
    // difference is 196, so the heading grows through 4096. After a change of side the old speed
    // is first worked off by acc per call.
    if ((SubWrap(t, h) & 0xFFF) <= 2048)
        speed = std::min(AddWrap(speed, acc), max);
    else
        speed = std::max(SubWrap(speed, acc), NegWrap(max));
    PutS16(ram, s + ENEMY_TURN_SPEED, speed);
    const int32_t after = S16(uint32_t(AddWrap(h, speed)));
    // Past the target: it lay within half a turn on the turn's side before
    // the step and lies on the other side after it.
    bool passed = false;
    if (speed > 0)
        passed = (SubWrap(t, h) & 0xFFF) <= 2048 && (SubWrap(t, after) & 0xFFF) > 2048;
    else if (speed < 0)
        passed = (SubWrap(h, t) & 0xFFF) <= 2048 && (SubWrap(after, t) & 0xFFF) > 2048;
    // With heading 4000, speed 300 and target 100 the step would reach 4300, past the target, so
    // the heading becomes 100. The turn speed is kept here and cleared by the next call that finds
    // the heading on target.
    PutS16(ram, s + ENEMY_HEADING, passed ? t : after);
}

uint32_t Accelerate(uint8_t* ram, CpuState& cpu, int32_t h, int32_t v, int32_t a, uint32_t o) {
    const uint32_t s = Current(ram);
    const int32_t dx = NegWrap(Geo_SinFixed(ram, S16(U32(h)))), dz = Geo_CosFixed(ram, S16(U32(h)));
    // The shift by 11 instead of 12 doubles the values: v = 10 aims at a velocity of length 20,
    // and a = 2 changes it by 4 per call.
    const int32_t tx = Sra(MulWrap(dx, v), 11), tz = Sra(MulWrap(dz, v), 11);
    const int32_t sx = Sra(MulWrap(dx, a), 11), sz = Sra(MulWrap(dz, a), 11);
    // Each axis steps by its own share of the acceleration. At heading 0 the x share is 0, so a
    // sideways velocity stays until friction or a contact changes it.
    PutS16(ram, s + ENEMY_VX, Toward(S16At(ram, s + ENEMY_VX), tx, sx));
    PutS16(ram, s + ENEMY_VZ, Toward(S16At(ram, s + ENEMY_VZ), tz, sz));
    return MoveHorizontally(ram, cpu, s + ENEMY_VELOCITY, o);
}

// Unlike Accelerate, this does not double v and a, and it moves in height too. The result is not a
// set of contact bits: bit 0 says the horizontal step met something, bit 1 that the vertical one
// was blocked.
uint32_t Fly(uint8_t* ram, CpuState& cpu, uint32_t angles, int32_t v, int32_t a, uint32_t o) {
    const uint32_t s = Current(ram);
    Core_StackFrame frame(cpu, 8);
    const uint32_t unit = frame.Base();
    Core_Call(ram, cpu, BuildObjectTransform, {angles, unit});
    for (uint32_t k = 0; k < 3; ++k) {
        const int32_t u = S16At(ram, unit + 2 * k);
        // ScaleVector3's factor is an s16.
        const int32_t target = Sra(MulWrap(u, S16(U32(v))), 12), step = Sra(MulWrap(u, S16(U32(a))), 12);
        PutS16(ram, s + ENEMY_VELOCITY + 2 * k, Toward(S16At(ram, s + ENEMY_VELOCITY + 2 * k), target, step));
    }
    const uint32_t r1 = MoveHorizontally(ram, cpu, s + ENEMY_VELOCITY, o);
    const Body b = BodyOf(ram, s);
    // Tested after the horizontal step and from the position that step left, so a blocked height
    // does not cost the horizontal movement, nor the other way round.
    const int32_t y = AddWrap(S32At(ram, s + ENEMY_Y), S16At(ram, s + ENEMY_VY));
    const bool blocked = Test(ram, cpu, b, S32At(ram, s + ENEMY_X), y, S32At(ram, s + ENEMY_Z)) != 0;
    if (!blocked) PutS32(ram, s + ENEMY_Y, y);
    return (r1 != 0 ? 1u : 0u) | (blocked ? 2u : 0u);
}

}  // namespace

void MoveEnemyHorizontally(uint8_t* ram, CpuState& cpu) { cpu[V0] = MoveHorizontally(ram, cpu, cpu[A0], cpu[A1]); }

// Moves by all three components or not at all; there is no slide. On a contact the position stays,
// and one component at v is reversed for the next call.
void MoveEnemyByVelocity(uint8_t* ram, CpuState& cpu) {
    const uint32_t v = cpu[A0], s = Current(ram);
    const Body b = BodyOf(ram, s);
    const int32_t x = S32At(ram, s + ENEMY_X), y = S32At(ram, s + ENEMY_Y), z = S32At(ram, s + ENEMY_Z);
    const int32_t vx = S16At(ram, v), vy = S16At(ram, v + 2), vz = S16At(ram, v + 4);
    const uint32_t r = Test(ram, cpu, b, AddWrap(x, vx), AddWrap(y, vy), AddWrap(z, vz));
    if (r == 0) {
        PutS32(ram, s + ENEMY_X, AddWrap(x, vx));
        PutS32(ram, s + ENEMY_Y, AddWrap(y, vy));
        PutS32(ram, s + ENEMY_Z, AddWrap(z, vz));
        cpu[V0] = 0;
        return;
    }
    // A bounce: the first axis whose move alone is blocked turns round.
    if (Test(ram, cpu, b, AddWrap(x, vx), y, z) != 0)
        PutS16(ram, v, NegWrap(vx));
    else if (Test(ram, cpu, b, x, AddWrap(y, vy), z) != 0)
        PutS16(ram, v + 2, NegWrap(vy));
    else if (Test(ram, cpu, b, x, y, AddWrap(z, vz)) != 0)
        PutS16(ram, v + 4, NegWrap(vz));
    // The contacts of the combined move, not of the single-axis tests. If no axis alone is
    // blocked, as at a corner, the velocity is left unchanged.
    cpu[V0] = r;
}

void LaunchEnemyJump(uint8_t* ram, CpuState& cpu) {
    const uint32_t s = Current(ram);
    const uint32_t choice = cpu[A0], tx = cpu[A1], ty = cpu[A2], tz = cpu[A3];
    const uint32_t g = Core_StackArg(ram, cpu, 0), v = Core_StackArg(ram, cpu, 1);
    Core_StackFrame frame(cpu, 8);
    const uint32_t time = frame.Base();
    const uint32_t r = Core_Call(ram, cpu, AimProjectile,
                                 {choice, Ram_Read32(ram, s + ENEMY_X), Ram_Read32(ram, s + ENEMY_Y),
                                  Ram_Read32(ram, s + ENEMY_Z), tx, ty, tz, g, v, time, s + ENEMY_JUMP_SPEED,
                                  s + ENEMY_JUMP_LIFT});
    // No jump starts: the vertical state and the arc base keep their values, and the caller gets
    // -1 instead of the flight time.
    if (r != 0) {
        cpu[V0] = U32(-1);
        return;
    }
    Ram_Write8(ram, s + ENEMY_VERTICAL_STATE, ENEMY_JUMPING);
    // During a jump ENEMY_VY holds no speed but the number of the next step on the arc, counted up
    // by EnemyVerticalMotion.
    PutS16(ram, s + ENEMY_VY, 1);
    PutS16(ram, s + ENEMY_JUMP_GRAVITY, S32(g));
    // Heights of the arc are computed from this fixed start, not from the previous height, so
    // rounding does not add up.
    Ram_Write32(ram, s + ENEMY_ARC_BASE, Ram_Read32(ram, s + ENEMY_Y));
    cpu[V0] = U32(S16At(ram, time));
}

void SlideEnemy(uint8_t* ram, CpuState& cpu) {
    const int32_t f = S32(cpu[A0]);
    const uint32_t o = cpu[A1], s = Current(ram);
    // Friction acts only on the floor; in the air the velocity carries on undiminished.
    if (Ram_Read8(ram, s + ENEMY_VERTICAL_STATE) == ENEMY_ON_FLOOR) {
        const int32_t vx = S16At(ram, s + ENEMY_VX), vz = S16At(ram, s + ENEMY_VZ);
        const int32_t speed = Geo_SqrtInt(AddWrap(MulWrap(vx, vx), MulWrap(vz, vz)));
        if (speed == 0) {
            cpu[V0] = 0;
            return;
        }
        // Splits a loss of 2 * f along the direction of movement, so the path stays straight. For
        // (30, 40) and f = 5 the speed is 50, the losses are 6 and 8, and (24, 32) remains, a
        // speed of 40. The return above keeps the divisor from being 0.
        const int32_t bx = DivS32NoTrap(MulWrap(MulWrap(vx, f), 2), speed);
        const int32_t bz = DivS32NoTrap(MulWrap(MulWrap(vz, f), 2), speed);
        PutS16(ram, s + ENEMY_VX, Toward(vx, 0, bx));
        PutS16(ram, s + ENEMY_VZ, Toward(vz, 0, bz));
    }
    cpu[V0] = MoveHorizontally(ram, cpu, s + ENEMY_VELOCITY, o);
}

void AccelerateEnemy(uint8_t* ram, CpuState& cpu) {
    cpu[V0] = Accelerate(ram, cpu, S32(cpu[A0]), S32(cpu[A1]), S32(cpu[A2]), cpu[A3]);
}

// Takes its slot from a0 instead of CURRENT_ENEMY, and changes only heading and turn speed.
void TurnEnemyToward(uint8_t* ram, CpuState& cpu) { Turn(ram, cpu[A0], S32(cpu[A1]), S32(cpu[A2]), S32(cpu[A3])); }

void SteerEnemy(uint8_t* ram, CpuState& cpu) {
    const int32_t t = S32(cpu[A0]), v = S32(cpu[A1]), max = S32(cpu[A2]), a = S32(cpu[A3]);
    const int32_t acc = S32(Core_StackArg(ram, cpu, 0));
    const uint32_t o = Core_StackArg(ram, cpu, 1), s = Current(ram);
    // Turning comes first, so that the acceleration follows the heading reached in this call.
    Turn(ram, s, t, max, acc);
    cpu[V0] = Accelerate(ram, cpu, S16At(ram, s + ENEMY_HEADING), v, a, o);
}

void SteerEnemyToPoint(uint8_t* ram, CpuState& cpu) {
    const int32_t x = S32(cpu[A0]), z = S32(cpu[A1]), v = S32(cpu[A2]), max = S32(cpu[A3]);
    const int32_t h = S32(Core_StackArg(ram, cpu, 0)), a = S32(Core_StackArg(ram, cpu, 1)),
                  acc = S32(Core_StackArg(ram, cpu, 2));
    const uint32_t o = Core_StackArg(ram, cpu, 3), s = Current(ram);
    const int32_t dx = SubWrap(x, S32At(ram, s + ENEMY_X)), dz = SubWrap(z, S32At(ram, s + ENEMY_Z));
    const int32_t b = Math_Atan2Angle(ram, cpu, dx, dz);
    // In 64 bits, so that neither the absolute values nor their sum can overflow.
    const int64_t near = std::abs(int64_t(dx)) + std::abs(int64_t(dz));
    const int32_t swing = SubWrap(b, h) & 0xFFF;
    // Close to the point, a bearing that has swung about 70 degrees or more away from h means the
    // point has been passed: -1 is returned and nothing moves. For h = 1000 a bearing of 1700
    // steers on, while 2000 stops. An h of -1 turns the check off.
    if (h != -1 && near <= 600 && swing >= 801 && swing <= 3295) {
        cpu[V0] = U32(-1);
        return;
    }
    Turn(ram, s, b, max, acc);
    Accelerate(ram, cpu, S16At(ram, s + ENEMY_HEADING), v, a, o);
    // Returns the bearing, not the contacts of the step; the mask keeps it within 0-4095, so it
    // cannot be taken for the -1 above.
    cpu[V0] = U32(b & 0xFFF);
}

void FlyEnemy(uint8_t* ram, CpuState& cpu) {
    cpu[V0] = Fly(ram, cpu, cpu[A0], S32(cpu[A1]), S32(cpu[A2]), cpu[A3]);
}

void SteerFlyingEnemy(uint8_t* ram, CpuState& cpu) {
    const uint32_t target = cpu[A0];
    const int32_t v = S32(cpu[A1]), max = S32(cpu[A2]), a = S32(cpu[A3]);
    const int32_t acc = S32(Core_StackArg(ram, cpu, 0));
    const uint32_t o = Core_StackArg(ram, cpu, 1), s = Current(ram);
    // The target holds the pitch first and the heading 2 bytes on. Both angles are turned before
    // Fly takes its direction from them.
    Turn(ram, s, S16At(ram, target + 2), max, acc);
    PutS16(ram, s + ENEMY_PITCH,
           S32(Core_Call(ram, cpu, TurnAngleToward, {Ram_Read16(ram, s + ENEMY_PITCH), Ram_Read16(ram, target), 8})));
    cpu[V0] = Fly(ram, cpu, s + ENEMY_ANGLES, v, a, o);
}

void ChooseFlyingAnimation(uint8_t* ram, CpuState& cpu) {
    const uint8_t straight = uint8_t(cpu[A0]), left = uint8_t(cpu[A1]), right = uint8_t(cpu[A2]),
                  sink = uint8_t(cpu[A3]), rise = uint8_t(Core_StackArg(ram, cpu, 0));
    const int32_t step = S16(Core_StackArg(ram, cpu, 1));
    const uint32_t s = Current(ram);
    const int32_t t = S16At(ram, s + ENEMY_TURN_SPEED), vy = S16At(ram, s + ENEMY_VY);
    uint8_t wanted = straight;
    int32_t m = 0;
    if (t > 0) {
        wanted = right;
        m = t;
    } else if (t < 0) {
        wanted = left;
        m = -t;
    }
    // The stronger movement wins: a turn of -30 with vy = 20 stays with left, while vy = 40
    // selects sink. Downward speeds up to 10 do not count, but any upward speed larger than the
    // turn selects rise.
    if (vy >= 11 && m < vy)
        wanted = sink;
    else if (vy <= 9 && m < -vy)
        wanted = rise;
    const uint8_t current = Ram_Read8(ram, s + ENEMY_ANIMATION);
    auto take = [&] {
        // 255 stands for no animation: the current one goes on.
        if (wanted == 255) return;
        Ram_Write8(ram, s + ENEMY_ANIMATION, wanted);
        Ram_Write16(ram, s + ENEMY_FRAME, 0);
    };
    if (current == straight) {
        Core_Call(ram, cpu, LoopEnemyAnimation, {s, U32(step)});
        const int32_t frame = Ram_Read16(ram, s + ENEMY_FRAME);
        // Leaves the straight loop only within the first step after its start, so the change does
        // not cut into a cycle. With a step of 64, frame 40 may change and frame 200 waits.
        if (frame != 0 && frame - step <= 0 && wanted != current) take();
    } else if (current == left || current == right || current == sink || current == rise) {
        const int32_t frame = Ram_Read16(ram, s + ENEMY_FRAME);
        // The other four play to their middle and hold there while still wanted. Once something
        // else is wanted, they play out to the end before the change.
        if (frame < 2048) {
            Core_Call(ram, cpu, PlayEnemyAnimation, {s, U32(step)});
        } else if (current != wanted) {
            Core_Call(ram, cpu, PlayEnemyAnimation, {s, U32(step)});
            if (Ram_Read16(ram, s + ENEMY_FRAME) >= 4095) take();
        }
    }
}

void EnemyVerticalMotion(uint8_t* ram, CpuState& cpu) {
    const uint32_t s = Current(ram), type = Ram_Read32(ram, CURRENT_ENEMY_TYPE);
    const Body b = BodyOf(ram, s);
    const uint32_t flags = Ram_Read32(ram, s + ENEMY_FLAGS);
    const bool baseFloor = (flags & ENEMY_FLAG_BASE_FLOOR) != 0;
    const int32_t x = S32At(ram, s + ENEMY_X), y = S32At(ram, s + ENEMY_Y), z = S32At(ram, s + ENEMY_Z);
    Core_Call(ram, cpu, MapCollide, {U32(x), U32(y), U32(z), b.radius, b.heightWord});
    Ram_Write8(ram, s + ENEMY_LAYER, LayerFromResult(ram));
    // Replaces the shared floor, so that f below is the base floor and upper layers do not hold
    // this enemy.
    if (baseFloor) Ram_Write32(ram, COLLISION_FLOOR, Ram_Read32(ram, COLLISION_BASE_FLOOR));
    // Both are read now, since the Test calls below may replace them.
    const int32_t f = Floor(ram), base = S32At(ram, COLLISION_BASE_FLOOR);
    const int32_t vy = S16At(ram, s + ENEMY_VY);
    const int32_t gravity = Ram_Read8(ram, type + ENEMY_TYPE_GRAVITY);
    auto setState = [&](uint8_t state) { Ram_Write8(ram, s + ENEMY_VERTICAL_STATE, state); };
    auto setVy = [&](int32_t v) { PutS16(ram, s + ENEMY_VY, v); };
    switch (Ram_Read8(ram, s + ENEMY_VERTICAL_STATE)) {
        case ENEMY_ON_FLOOR: {
            const int32_t d = SubWrap(f, y);
            // The floor is above the feet, as after a step climb. Only the state changes here; the
            // height follows from the next call on.
            if (d < 0) {
                setState(ENEMY_RISING);
                setVy(-100);
            } else if (d > 0) {
                setState(ENEMY_FALLING);
                setVy(0);
            }
            break;
        }
        case ENEMY_RISING: {
            const int32_t ny = AddWrap(y, vy), nvy = vy + 5;
            setVy(nvy);
            // Ends at the floor, or at the latest on the twentieth call, when -100 raised by 5 per
            // call reaches 0; the height then snaps to the floor either way.
            if (ny <= f || S16(U32(nvy)) >= 0) {
                PutS32(ram, s + ENEMY_Y, f);
                setState(ENEMY_ON_FLOOR);
            } else {
                PutS32(ram, s + ENEMY_Y, ny);
            }
            break;
        }
        case ENEMY_FALLING: {
            const int32_t ny = AddWrap(y, vy);
            const uint32_t r = Test(ram, cpu, b, x, ny, z);
            auto fallOn = [&] {
                PutS32(ram, s + ENEMY_Y, ny);
                setVy(vy + gravity);
            };
            if (r == 0) {
                fallOn();
            } else if (r == CONTACT_PLAYER) {
                // Only a fall faster than 40 hurts. Resting on the player counts as standing, and
                // the next call starts a new fall from speed 0 if the floor is lower, so the
                // contact does not hurt again at once.
                if (vy > 40) LandOnPlayer(ram, cpu, s);
                if (!baseFloor)
                    setState(ENEMY_ON_FLOOR);
                else
                    fallOn();
            } else if (r & CONTACT_CLIMB) {
                // With the base floor option, a floor met while still above the base is ignored
                // and the fall goes on through it.
                if (!baseFloor || y >= base) {
                    PutS32(ram, s + ENEMY_Y, baseFloor ? base : f);
                    setVy(0);
                    setState(ENEMY_ON_FLOOR);
                } else {
                    fallOn();
                }
            } else if (!baseFloor) {
                setState(ENEMY_ON_FLOOR);
            } else {
                fallOn();
            }
            break;
        }
        case ENEMY_JUMPING: {
            const int32_t t = vy;
            const int32_t lift = S16At(ram, s + ENEMY_JUMP_LIFT), g = S16At(ram, s + ENEMY_JUMP_GRAVITY);
            // Lift against gravity: with base 1000, lift 40 and g = 2, step 1 gives 961, step 20
            // the top at 600, and step 40 is back at 1000.
            const int32_t ny = AddWrap(SubWrap(S32At(ram, s + ENEMY_ARC_BASE), MulWrap(t, lift)),
                                       Sra(MulWrap(t, MulWrap(g, t)), 1));
            const uint32_t r = Test(ram, cpu, b, x, ny, z);
            if (r == 0) {
                PutS32(ram, s + ENEMY_Y, ny);
                setVy(t + 1);
                Ram_Write8(ram, s + ENEMY_LAYER, LayerFromResult(ram));
            } else {
                // Any contact ends the arc at the last free height, and a fall from speed 0 takes
                // over. The player is hurt only when the contact is with the player alone, here
                // whatever the speed.
                if (r == CONTACT_PLAYER) LandOnPlayer(ram, cpu, s);
                setState(ENEMY_FALLING);
                setVy(0);
            }
            break;
        }
        default:
            break;
    }
}

DM_ROUTINES(
    DM_ROUTINE(0x8003D8E4, MoveEnemyHorizontally),
    DM_ROUTINE(0x8003DDB0, MoveEnemyByVelocity),
    DM_ROUTINE(0x8003DF98, LaunchEnemyJump),
    DM_ROUTINE(0x8003E04C, EnemyVerticalMotion),
    DM_ROUTINE(0x8003E414, SlideEnemy),
    DM_ROUTINE(0x8003E540, AccelerateEnemy),
    DM_ROUTINE(0x8003E608, TurnEnemyToward),
    DM_ROUTINE(0x8003E75C, SteerEnemy),
    DM_ROUTINE(0x8003E7D0, SteerEnemyToPoint),
    DM_ROUTINE(0x8003E8E8, FlyEnemy),
    DM_ROUTINE(0x8003EA30, SteerFlyingEnemy),
    DM_ROUTINE(0x8003ECE8, ChooseFlyingAnimation));
