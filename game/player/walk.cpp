/*
 * Turns held buttons into the player's yaw, pitch and position, and carries the player through
 * pushes. WalkPlayer smooths two velocities, limits their combined length and hands each part to
 * MovePlayer, which tests positions through Player_Collide and slides along what blocks it.
 * MovePlayerPushed runs a stored push vector instead, with friction, gravity and a pit death.
 * State between calls lives in the player record, so walking follows the stored yaw that
 * TurnPlayer updates. Heights grow downward, and a full turn is 4096.
 */
#include "game/player/walk.h"

#include "console/geometry/fixed_math.h"
#include "core/arith.h"
#include "core/call.h"
#include "core/console_ram.h"
#include "core/routine_list.h"
#include "game/core/body_collision.h"
#include "game/core/game_math.h"
#include "game/core/map_grid.h"
#include "game/player/controller.h"
#include "game/player/floor.h"
#include "game/player/player_record.h"
#include "game/player/player_spawn.h"

namespace {

constexpr uint32_t P = PLAYER_RECORD;

// The push vector takes bytes 0 to 5 of the state parameters and the tilt velocities bytes 8 to
// 13, so they do not overlap.
constexpr uint32_t PUSH = PLAYER_STATE_PARAMS;  // 3 s16 push vector
constexpr uint32_t TILT_VELOCITY = PLAYER_STATE_PARAMS + 8;

constexpr int32_t PITCH_STEP = 3, PITCH_VELOCITY_MAX = 32;
constexpr int32_t SHORTEN_STEP = 22;
// Room a floor must leave above it for the body to step onto it.
constexpr int32_t STEP_UP_ROOM = -PLAYER_BODY_HEIGHT;
// The body slide sets the player beside the body, touching it, 32 units of
// angle off the straight line.
constexpr int32_t BODY_SLIDE_GAP = 880;
constexpr int32_t BODY_SLIDE_LEFT = 2016, BODY_SLIDE_RIGHT = 2080;
constexpr int BODY_SLIDES_MAX = 2;
// Every slide empties its deltas in a few tries (the axis slide in three,
// the diagonal and body slides once or twice); the bound only guards the
// loop against what no branch was made for.
constexpr int MOVE_TRIES = 32;

constexpr int32_t PUSH_FRICTION_FREE = 32, PUSH_FRICTION_FLOOR = 56;
constexpr int32_t PUSH_FLOOR_REACH = 256;
constexpr int32_t PUSH_PIT_SPEED = 160;
constexpr int32_t PUSH_GRAVITY = 32;

int32_t RS32(const uint8_t* ram, uint32_t m) { return S32(Ram_Read32(ram, P + m)); }
int16_t RS16(const uint8_t* ram, uint32_t m) { return S16(Ram_Read16(ram, P + m)); }
void W16(uint8_t* ram, uint32_t m, int32_t v) { Ram_Write16(ram, P + m, uint16_t(v)); }
void W32(uint8_t* ram, uint32_t m, int32_t v) { Ram_Write32(ram, P + m, U32(v)); }

// v moved by step toward 0, stopping there.
int32_t TowardZero(int32_t v, int32_t step) {
    if (v > 0) return v > step ? v - step : 0;
    if (v < 0) return v < -step ? v + step : 0;
    return 0;
}

// One walking velocity: up while its button is held, down while the other
// is, else back toward 0.
int32_t Accelerate(const uint8_t* ram, int32_t v, uint32_t up, uint32_t down, int32_t step, int32_t limit,
                   int32_t rest) {
    // The up button wins when both are held. At v 90, step 20 and limit 100 the result is 100, not
    // 110.
    if (Player_Held(ram, up)) return v + step > limit ? limit : v + step;
    if (Player_Held(ram, down)) return v - step < -limit ? -limit : v - step;
    return TowardZero(v, rest);
}

int32_t Sign(int32_t v, int32_t magnitude) { return v < 0 ? -magnitude : magnitude; }

int32_t Floor(const uint8_t* ram) { return S32(Ram_Read32(ram, COLLISION_FLOOR)); }

}  // namespace

// Returns the contact bits, 0 when the spot is free; callers store an accepted position
// themselves. They read COLLISION_FLOOR and the like afterwards, so an extra query in between
// changes what those reads describe.
uint32_t Player_Collide(uint8_t* ram, CpuState& cpu, int32_t x, int32_t y, int32_t z) {
    return Core_Call(ram, cpu, MoveWithCollision,
                     {U32(x), U32(y), U32(z), U32(PLAYER_BODY_RADIUS), U32(PLAYER_BODY_HEIGHT), PLAYER_COLLIDE_MASK});
}

// The console wrote -(d x sin a) >> 12 here and x - (d x sin a >> 12) where
// it shortened a move: both are read as the negated shift, so the shortened
// moves lie on the line of the full one.
int32_t Player_MoveDx(const uint8_t* ram, int32_t angle, int32_t d) {
    return NegWrap(Sra(MulWrap(d, Geo_SinFixed(ram, angle)), 12));
}
int32_t Player_MoveDz(const uint8_t* ram, int32_t angle, int32_t d) {
    return Sra(MulWrap(d, Geo_CosFixed(ram, angle)), 12);
}

void TurnPlayer(uint8_t* ram, CpuState&) {
    // 1-2. Yaw.
    const int32_t rate = RS32(ram, PLAYER_TURN_RATE);
    // A rate of 40 gives a step of 10, four calls from rest to full speed; a rate of 0 to 3 gives
    // no step at all.
    const int32_t step = Sra(rate, 2);
    const int32_t v = Accelerate(ram, RS16(ram, PLAYER_TURN_VELOCITY), BUTTON_TURN_UP, BUTTON_TURN_DOWN, step, rate, step);
    W16(ram, PLAYER_TURN_VELOCITY, v);
    W16(ram, PLAYER_YAW, (RS16(ram, PLAYER_YAW) + v) & 0xFFF);
    // 3-4. Pitch, held within -700..700.
    const int32_t p = Accelerate(ram, RS16(ram, PLAYER_PITCH_VELOCITY), BUTTON_LOOK_UP, BUTTON_LOOK_DOWN, PITCH_STEP,
                                 PITCH_VELOCITY_MAX, PITCH_STEP);
    W16(ram, PLAYER_PITCH_VELOCITY, p);
    if (p > 0) {
        int32_t pitch = (RS16(ram, PLAYER_PITCH) + p) & 0xFFF;
        // The masked difference tells whether the pitch lies in the half turn past the limit. 690
        // + 32 = 722 is 22 past 700 and is clamped; 3399, which is -697, gives 2699 and stays.
        if (((pitch - PITCH_LIMIT) & 0xFFF) <= 2048) pitch = PITCH_LIMIT;
        W16(ram, PLAYER_PITCH, pitch);
    } else if (p < 0) {
        int32_t pitch = (RS16(ram, PLAYER_PITCH) + p) & 0xFFF;
        // A clamped pitch is stored here as a negative number, an unclamped one as 0 to 4095, so
        // mask it before comparing.
        if (((-pitch - PITCH_LIMIT) & 0xFFF) <= 2048) pitch = -PITCH_LIMIT;
        W16(ram, PLAYER_PITCH, pitch);
    }
}

// Both velocities build up by a quarter of the walk speed, but forward fades by an eighth and
// sideways by a quarter. The parts move one after the other, so the sideways move starts where the
// forward one ended and can succeed when that was blocked.
void WalkPlayer(uint8_t* ram, CpuState& cpu) {
    const int32_t s = RS32(ram, PLAYER_WALK_SPEED);
    // 1-2.
    int32_t f = Accelerate(ram, RS16(ram, PLAYER_FORWARD_VELOCITY), BUTTON_FORWARD, BUTTON_BACK, s / 4, s, s / 8);
    int32_t side = Accelerate(ram, RS16(ram, PLAYER_STRAFE_VELOCITY), BUTTON_SIDEWAYS_UP, BUTTON_SIDEWAYS_DOWN, s / 4,
                              s, s / 4);
    f = S16(uint32_t(f));
    side = S16(uint32_t(side));
    W16(ram, PLAYER_FORWARD_VELOCITY, f);
    W16(ram, PLAYER_STRAFE_VELOCITY, side);
    // 3. A diagonal move is no longer than a straight one.
    const int32_t m = S16(uint32_t(Geo_SqrtInt(AddWrap(MulWrap(f, f), MulWrap(side, side)))));
    int32_t f2 = 0, s2 = 0;
    if (m != 0) {
        // With f = side = 100, m is 141 and each part becomes 10000 / 141 = 70, about 99 together.
        // Sign restores the direction that squaring lost.
        f2 = Sign(f, DivS32NoTrap(MulWrap(f, f), m));
        s2 = Sign(side, DivS32NoTrap(MulWrap(side, side), m));
    }
    // 4.
    W16(ram, PLAYER_FRAME_SPEED, Geo_SqrtInt(AddWrap(MulWrap(f2, f2), MulWrap(s2, s2))));
    // 5-6.
    const int32_t yaw = RS16(ram, PLAYER_YAW);
    // A negative part becomes a positive distance at the opposite angle, because MovePlayer's
    // shortening counts down to 0 and would try nothing for a negative one.
    if (f2 >= 0) Core_Call(ram, cpu, MovePlayer, {U32(yaw), U32(f2)});
    else Core_Call(ram, cpu, MovePlayer, {U32((yaw - 2048) & 0xFFF), U32(-f2)});
    if (s2 > 0) {
        Core_Call(ram, cpu, MovePlayer, {U32((yaw - 1024) & 0xFFF), U32(s2)});
    } else if (s2 < 0) {
        Core_Call(ram, cpu, MovePlayer, {U32((yaw + 1024) & 0xFFF), U32(-s2)});
    } else {
        // MovePlayer overwrites these on each call, so after a walk they hold the sideways part,
        // or 0 without one.
        W16(ram, PLAYER_MOVE_DX, 0);
        W16(ram, PLAYER_MOVE_DZ, 0);
    }
}

// Tries the full move, then puts the next slide into dx and dz and tests again from the position
// now stored. Returns 1 when a tried position was accepted, else 0, though a shortened move may
// have changed the position even then.
void MovePlayer(uint8_t* ram, CpuState& cpu) {
    const int32_t a = S32(cpu[A0]), d = S32(cpu[A1]);
    const int32_t dx0 = Player_MoveDx(ram, a, d), dz0 = Player_MoveDz(ram, a, d);
    int32_t dx = dx0, dz = dz0;
    bool shortened = false, diagonal = false;
    int bodySlides = 0;
    uint32_t result = 0;
    const int32_t y = RS32(ram, PLAYER_Y);

    auto accept = [&](int32_t cx, int32_t cz) {
        W32(ram, PLAYER_X, cx);
        W32(ram, PLAYER_Z, cz);
        W16(ram, PLAYER_LAYER_OFFSET, Ram_Read16(ram, COLLISION_LAYER_OFFSET));
        result = 1;
    };
    // Projects the full move onto the tile's diagonal: (100, 0) becomes (50, 50) for rotations 0
    // and 2, and (50, -50) otherwise.
    auto diagonalSlide = [&]() {
        diagonal = true;
        const uint32_t tile = Ram_Read32(ram, COLLISION_LAYER_RECORD);
        const uint32_t rotation = Ram_Read8(ram, tile + LAYER_FLAGS) & LAYER_ROTATION_MASK;
        if (rotation == 0 || rotation == 2) {
            dx = dz = Sra(AddWrap(dx0, dz0), 1);
        } else {
            dx = Sra(SubWrap(dx0, dz0), 1);
            dz = NegWrap(dx);
        }
    };
    // The axis slide: along z only, then along x only. False when it gives up.
    auto axisSlide = [&](uint32_t r) {
        // A move of (30, 40) is tried as (0, 40), (30, 0) and (0, 0). The last can be accepted
        // too, so a result of 1 does not prove that the player moved.
        if (dx != 0) {
            dx = 0;
            return true;
        }
        if (dz != 0) {
            dx = dx0;
            dz = 0;
            return true;
        }
        if ((r & CONTACT_DIAGONAL) == 0 || diagonal) return false;
        diagonalSlide();
        return true;
    };

    for (int tries = 0; tries < MOVE_TRIES; ++tries) {
        const int32_t x = RS32(ram, PLAYER_X), z = RS32(ram, PLAYER_Z);
        const int32_t cx = AddWrap(x, dx), cz = AddWrap(z, dz);
        // 1-2.
        const uint32_t r = Player_Collide(ram, cpu, cx, y, cz);
        if (r == 0) {
            accept(cx, cz);
            break;
        }
        // 3. A step up that the vertical motion then climbs.
        const int32_t floor = Floor(ram), ceiling = S32(Ram_Read32(ram, COLLISION_CEILING));
        const bool mapOnly = (r & ~(CONTACT_WALL | CONTACT_CLIMB)) == 0;
        // The floor may lie at most STEP_UP_LIMIT above the player's y, and the ceiling must be
        // more than a body height above that floor.
        if (mapOnly && y <= AddWrap(floor, STEP_UP_LIMIT) && Ram_Read8(ram, P + PLAYER_MOVE_STATE) == MOVE_NORMAL &&
            SubWrap(ceiling, floor) < STEP_UP_ROOM) {
            accept(cx, cz);
            break;
        }
        if ((r & (CONTACT_ENEMY | CONTACT_OBJECT)) == 0) {
            // 4a. Once: the longest shorter move along the line that is free.
            if (!shortened) {
                // A distance of 50 tries 28 and then 6; one below 22 tries nothing. The slide that
                // follows starts from the spot found here but still uses the full deltas.
                for (int32_t s = d - SHORTEN_STEP; s >= 0; s -= SHORTEN_STEP) {
                    const int32_t tx = AddWrap(x, Player_MoveDx(ram, a, s)), tz = AddWrap(z, Player_MoveDz(ram, a, s));
                    if (Player_Collide(ram, cpu, tx, y, tz) == 0) {
                        W32(ram, PLAYER_X, tx);
                        W32(ram, PLAYER_Z, tz);
                        break;
                    }
                }
                shortened = true;
            }
            // 4b-c, 5, 6.
            if ((r & CONTACT_WALL) != 0 || mapOnly) {
                if (!axisSlide(r)) break;
            } else if ((r & CONTACT_DIAGONAL) == 0) {
                break;
            } else if (!diagonal) {
                diagonalSlide();
            } else if (!axisSlide(r)) {
                break;
            }
            continue;
        }
        // 7. Round a body, on the side the move was heading for.
        if (++bodySlides == BODY_SLIDES_MAX) break;
        Core_Call(ram, cpu, GetContactBody);
        const int32_t bx = S32(Ram_Read32(ram, CONTACT_BODY_X)), bz = S32(Ram_Read32(ram, CONTACT_BODY_Z));
        const int32_t b = S16(U32(Math_Atan2Angle(ram, cpu, S16(U32(SubWrap(bx, x))), S16(U32(SubWrap(bz, z))))));
        // b is the angle toward the body. With a = 100 and b = 50 the difference is 50 and b +
        // 2016 is taken; with a = 50 and b = 100 it wraps to 4046 and b + 2080 is taken.
        const int32_t around = ((a - b) & 0xFFF) <= 2048 ? (b + BODY_SLIDE_LEFT) & 0xFFF : (b + BODY_SLIDE_RIGHT) & 0xFFF;
        const int32_t reach = int32_t(Ram_Read16(ram, CONTACT_BODY_RADIUS)) + BODY_SLIDE_GAP;
        // The spot beside the body is turned into a delta from x and z, so the next try tests it
        // for collision before it is accepted.
        dx = SubWrap(AddWrap(bx, Player_MoveDx(ram, around, reach)), x);
        dz = SubWrap(AddWrap(bz, Player_MoveDz(ram, around, reach)), z);
    }
    // 8.
    W16(ram, PLAYER_MOVE_DX, dx);
    W16(ram, PLAYER_MOVE_DZ, dz);
    cpu[V0] = result;
}

// Makes one step of a push. It returns 1 when the push is stopped, with the position left alone,
// and 0 otherwise. Friction applies only when the first test was blocked.
void MovePlayerPushed(uint8_t* ram, CpuState& cpu) {
    int32_t vx = RS16(ram, PUSH), vy = RS16(ram, PUSH + 2), vz = RS16(ram, PUSH + 4);
    const int32_t x = RS32(ram, PLAYER_X), y = RS32(ram, PLAYER_Y), z = RS32(ram, PLAYER_Z);
    const int32_t cx = AddWrap(x, vx), cz = AddWrap(z, vz);
    int32_t cy = AddWrap(y, vy);
    auto store = [&]() {
        W16(ram, PUSH, vx);
        W16(ram, PUSH + 2, vy);
        W16(ram, PUSH + 4, vz);
    };
    // 1-2. Blocked: the push keeps its height, and loses speed to friction.
    if (Player_Collide(ram, cpu, cx, cy, cz) != 0) {
        cy = y;
        const uint32_t r = Player_Collide(ram, cpu, cx, cy, cz);
        int32_t friction;
        if (r == 0) {
            vy = 1;
            friction = PUSH_FRICTION_FREE;
        } else {
            const int32_t floor = Floor(ram);
            // A contact other than wall or climb stops the push, as does a floor more than 256
            // above the player; otherwise the player is set on that floor.
            if ((r & ~(CONTACT_WALL | CONTACT_CLIMB)) != 0 || y > AddWrap(floor, PUSH_FLOOR_REACH)) {
                store();
                cpu[V0] = 1;
                return;
            }
            cy = floor;
            friction = PUSH_FRICTION_FLOOR;
        }
        const int32_t h = Math_Distance2D(vx, vz);
        // Returning here also keeps h above 0 for the divisions. At h = 500 and friction 32, a vx
        // of 300 becomes 300 x 468 / 500 = 280, which counts from the next step, as cx and cz are
        // already fixed.
        if (h <= friction) {
            vx = vz = 0;
            store();
            cpu[V0] = 1;
            return;
        }
        vx = DivS32NoTrap(MulWrap(vx, h - friction), h);
        vz = DivS32NoTrap(MulWrap(vz, h - friction), h);
    }
    // 3. A push over a bottomless pit is a death.
    if (vy >= PUSH_PIT_SPEED && Floor(ram) > AddWrap(y, PIT_DEPTH)) {
        Core_Call(ram, cpu, KillPlayer, {0});
        Ram_Write8(ram, P + PLAYER_FELL_TO_DEATH, 1);
    }
    // 4.
    W32(ram, PLAYER_X, cx);
    W32(ram, PLAYER_Y, cy);
    W32(ram, PLAYER_Z, cz);
    vy += PUSH_GRAVITY;
    store();
    Core_Call(ram, cpu, CheckPlayerHeadroom);
    cpu[V0] = 0;
}

// Steers three tilt angles toward 0. The velocities are worked out first and then added, so each
// angle moves by its new velocity in the same call.
void TurnPlayerToTarget(uint8_t* ram, CpuState& cpu) {
    for (uint32_t i = 0; i < 3; ++i) {
        const uint32_t angle = PLAYER_OFFSETS_A + 2 * i, velocity = TILT_VELOCITY + 2 * i;
        const uint32_t v = Core_Call(ram, cpu, TurnVelocityToward,
                                     {0, U32(int32_t(RS16(ram, angle))), U32(int32_t(RS16(ram, velocity))), 8, 4});
        W16(ram, velocity, S32(v));
    }
    for (uint32_t i = 0; i < 3; ++i) {
        const uint32_t angle = PLAYER_OFFSETS_A + 2 * i, velocity = TILT_VELOCITY + 2 * i;
        W16(ram, angle, RS16(ram, angle) + RS16(ram, velocity));
    }
}

DM_ROUTINES(DM_ROUTINE(0x80029F08, MovePlayer), DM_ROUTINE(0x8002A964, MovePlayerPushed),
            DM_ROUTINE(0x8002AC04, TurnPlayer), DM_ROUTINE(0x8002AF20, WalkPlayer),
            DM_ROUTINE(0x8002B974, TurnPlayerToTarget));
