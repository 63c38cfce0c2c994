/*
 * Moves the player up and down once a frame with a state machine kept in the player record, y
 * growing downward. MovePlayerVertical asks the map for the floor under the player, then runs the
 * case of the current state. On the floor or landing, FollowFloor takes small steps itself or
 * starts a climb, drop or fall, whose motion begins on the next frame. A fall that meets something
 * on the way down passes through Land and LandingStep back to the floor state. Speed, squash and
 * dip carry the motion between frames, so StartVertical sets them together with the state.
 */
#include "game/player/floor.h"

#include <limits>

#include "console/geometry/fixed_math.h"
#include "core/arith.h"
#include "core/call.h"
#include "core/console_ram.h"
#include "core/routine_list.h"
#include "game/core/body_collision.h"
#include "game/core/map_grid.h"
#include "game/core/sound_effects.h"
#include "game/player/controller.h"
#include "game/player/player_damage.h"
#include "game/player/player_record.h"
#include "game/player/player_spawn.h"
#include "game/player/walk.h"

namespace {

constexpr uint32_t P = PLAYER_RECORD;

constexpr int32_t PIT_CHECK_SPEED = 200;
constexpr int32_t LANDING_SOUND_SPEED = 320;
constexpr int32_t LANDING_VOLUME_BASE = 32, LANDING_VOLUME_RANGE = 896;

// Added to the vertical speed once a frame; a negative speed rises.
constexpr int32_t CLIMB_GRAVITY = 5, FALL_GRAVITY = 40;
constexpr int32_t CLIMB_SPEED_WALKING = -300, CLIMB_SPEED_STANDING = -150;
constexpr int32_t CLIMB_FAST_FRAME_SPEED = 200;
constexpr int32_t DROP_START_SPEED = 40;
constexpr int32_t DROP_LANDS_BELOW = 100;  // a drop ends this far past the floor
constexpr int32_t DROP_MAX = 1024;         // deeper floors are falls
constexpr int32_t CLIMB_MIN = 512;         // higher floors are climbed
constexpr int32_t LANDING_BRAKE = 100;
constexpr int32_t LANDING_DIP_RISE = 10, LANDING_DIP_FALL = 30;

int32_t RS32(const uint8_t* ram, uint32_t m) { return S32(Ram_Read32(ram, P + m)); }
int16_t RS16(const uint8_t* ram, uint32_t m) { return S16(Ram_Read16(ram, P + m)); }
uint8_t R8(const uint8_t* ram, uint32_t m) { return Ram_Read8(ram, P + m); }
void W8(uint8_t* ram, uint32_t m, uint32_t v) { Ram_Write8(ram, P + m, uint8_t(v)); }
void W16(uint8_t* ram, uint32_t m, int32_t v) { Ram_Write16(ram, P + m, uint16_t(v)); }
void W32(uint8_t* ram, uint32_t m, int32_t v) { Ram_Write32(ram, P + m, U32(v)); }

// Silent below 320, then one step of volume for 8 units of speed: 320 gives 32, 640 gives 32 + 40
// = 72, and from 1216 on the cap holds it at 32 + 112 = 144.
void LandingSound(uint8_t* ram, CpuState& cpu, int32_t speed) {
    if (speed < LANDING_SOUND_SPEED) return;
    const int32_t over = speed - LANDING_SOUND_SPEED;
    const int32_t volume = LANDING_VOLUME_BASE + ((over < LANDING_VOLUME_RANGE ? over : LANDING_VOLUME_RANGE) >> 3);
    Core_Call(ram, cpu, PlaySoundEffect, {SOUND_LANDING, U32(volume), U32(volume), 0});
}

// The start of a climb, drop or fall: the squash and the dip end.
void StartVertical(uint8_t* ram, uint8_t state, int32_t speed) {
    // A landing may still be easing when this runs, and the climb and drop cases never touch the
    // two offsets, so without the clearing the view would stay displaced.
    W8(ram, PLAYER_VERTICAL_STATE, state);
    W16(ram, PLAYER_VERTICAL_SPEED, speed);
    W16(ram, PLAYER_SQUASH, 0);
    W16(ram, PLAYER_OFFSETS_C, 0);
}

// The small steps are followed at once or in steps of 128 and 256; larger
// ones start a climb, a drop or a fall.
void FollowFloor(uint8_t* ram, CpuState& cpu, int32_t floor) {
    const int32_t y = RS32(ram, PLAYER_Y);
    const int32_t d = SubWrap(floor, y);
    if (d < 0) {
        // A floor 400 higher takes three frames: 256, then 128 of the remaining 144, then the last
        // 16 at once.
        if (d >= -128) W32(ram, PLAYER_Y, floor);
        else if (d >= -256) W32(ram, PLAYER_Y, SubWrap(y, 128));
        else if (d >= -CLIMB_MIN) W32(ram, PLAYER_Y, SubWrap(y, 256));
        else
            StartVertical(ram, VERTICAL_CLIMB, RS16(ram, PLAYER_FRAME_SPEED) > CLIMB_FAST_FRAME_SPEED
                                                    ? CLIMB_SPEED_WALKING
                                                    : CLIMB_SPEED_STANDING);
    } else if (d > 0) {
        // Something under the feet (a body) holds the player up.
        if (Player_Collide(ram, cpu, RS32(ram, PLAYER_X), AddWrap(y, 1), RS32(ram, PLAYER_Z)) != 0) return;
        // A floor 600 lower is past CLIMB_MIN and becomes a drop; one 1100 lower becomes a fall,
        // which tests for collisions and can hurt.
        if (d <= 128) W32(ram, PLAYER_Y, floor);
        else if (d <= 256) W32(ram, PLAYER_Y, AddWrap(y, 128));
        else if (d <= CLIMB_MIN) W32(ram, PLAYER_Y, AddWrap(y, 256));
        else StartVertical(ram, d <= DROP_MAX ? VERTICAL_DROP : VERTICAL_FALL, DROP_START_SPEED);
    }
}

// The landing of a fall on the floor or on a body.
void Land(uint8_t* ram, CpuState& cpu, uint32_t r, int32_t v, int32_t floor) {
    LandingSound(ram, cpu, v);
    if (v >= FALL_DAMAGE_SPEED)
        Core_Call(ram, cpu, PlayerTakeDamage, {0, U32(Player_FallDamage(v)), 0});
    if ((r & CONTACT_CLIMB) == 0) {
        // A body, not the floor: stand on it when there is room.
        Core_Call(ram, cpu, GetContactBody);
        // One unit above the body's top: a body at -9000 with height 500 gives -9501. FollowFloor
        // then meets the body one unit below and leaves the player standing there. Without room
        // the player keeps the height from before the contact.
        const int32_t top = SubWrap(SubWrap(S32(Ram_Read32(ram, CONTACT_BODY_Y)), Ram_Read16(ram, CONTACT_BODY_HEIGHT)), 1);
        if (Player_Collide(ram, cpu, RS32(ram, PLAYER_X), top, RS32(ram, PLAYER_Z)) == 0) W32(ram, PLAYER_Y, top);
    } else {
        W32(ram, PLAYER_Y, floor);
    }
    // Squash starts at 1 because LandingStep only moves a value above zero.
    W16(ram, PLAYER_SQUASH, 1);
    W8(ram, PLAYER_VERTICAL_STATE, VERTICAL_LANDING);
}

// The landing's squash and dip ease off; true when the landing is over.
void LandingStep(uint8_t* ram) {
    // Traced from speed 480 and dip 240: squash grows by a quarter of the speed, 1, 121, 216, up
    // to 351 on the fifth step, then shrinks as the braked speed turns negative and passes zero on
    // the eleventh. The dip gains 10 for four steps, then loses 30 a step and passes zero on the
    // fourteenth, which ends the landing.
    int32_t squash = RS16(ram, PLAYER_SQUASH);
    const int32_t v = RS16(ram, PLAYER_VERTICAL_SPEED) - LANDING_BRAKE;
    if (squash > 0) squash = S16(U32(squash + Sra(RS16(ram, PLAYER_VERTICAL_SPEED), 2)));
    int32_t dip = RS16(ram, PLAYER_OFFSETS_C);
    if (dip > 0) dip = S16(U32(dip + (v > 0 ? LANDING_DIP_RISE : -LANDING_DIP_FALL)));
    W16(ram, PLAYER_SQUASH, squash);
    W16(ram, PLAYER_VERTICAL_SPEED, v);
    W16(ram, PLAYER_OFFSETS_C, dip);
    // The value that finishes first stays put, zero or a little below, until the other is done;
    // then both become exactly 0.
    if (squash <= 0 && dip <= 0) {
        W8(ram, PLAYER_VERTICAL_STATE, VERTICAL_ON_FLOOR);
        W16(ram, PLAYER_VERTICAL_SPEED, 0);
        W16(ram, PLAYER_SQUASH, 0);
        W16(ram, PLAYER_OFFSETS_C, 0);
    }
}

void WalkingBob(uint8_t* ram) {
    if (R8(ram, PLAYER_VERTICAL_STATE) != VERTICAL_ON_FLOOR) return;
    if (R8(ram, PLAYER_OPTION_VIEW_BOB) == 0) {
        W16(ram, PLAYER_EYE_DROP, 0);
        return;
    }
    // The phase advances by the distance walked, so the bob stops where it is when the player
    // stands still.
    const int32_t phase = (RS16(ram, PLAYER_BOB_PHASE) + RS16(ram, PLAYER_FRAME_SPEED)) & 0xFFF;
    W16(ram, PLAYER_BOB_PHASE, phase);
    // The absolute value makes two dips in one full phase. A sine of 4096 gives 128 here, and
    // three quarters of that, 96, as the eye drop.
    int32_t b = Sra(Geo_SinFixed(ram, phase), 5);
    if (b < 0) b = -b;
    W16(ram, PLAYER_EYE_DROP, b - (b >> 2));
}

}  // namespace

// Speed 480 gives q = 56 and 175616 / 118000 = 1 point; speed 1000 gives q = 244 and 123 points. A
// 16-bit speed keeps the cube within 64 bits, and the clamp fits the result into 32.
int32_t Player_FallDamage(int32_t v) {
    if (v < FALL_DAMAGE_SPEED) return 0;
    // The cube passes 32 bits from a speed of about 2290 on.
    const int64_t q = (int64_t(v) * v) >> 12;
    const int64_t d = q * q * q / FALL_DAMAGE_DIVISOR;
    return d > std::numeric_limits<int32_t>::max() ? std::numeric_limits<int32_t>::max() : int32_t(d);
}

// Climbing speeds are negative and never pass the speed test; a drop starting at 40 reaches 200 on
// its fifth frame. The calling case goes on after a kill and still moves the player this frame.
void CheckPitFall(uint8_t* ram, CpuState& cpu) {
    if (RS16(ram, PLAYER_VERTICAL_SPEED) < PIT_CHECK_SPEED) return;
    if (S32(Ram_Read32(ram, COLLISION_FLOOR)) <= AddWrap(RS32(ram, PLAYER_Y), PIT_DEPTH)) return;
    Core_Call(ram, cpu, KillPlayer, {0});
    W8(ram, PLAYER_FELL_TO_DEATH, 1);
}

void PlayLandingSound(uint8_t* ram, CpuState& cpu) { LandingSound(ram, cpu, S32(cpu[A0])); }

void MovePlayerVertical(uint8_t* ram, CpuState& cpu) {
    const int32_t x = RS32(ram, PLAYER_X), z = RS32(ram, PLAYER_Z);
    // 1.
    const int32_t floor = S32(Core_Call(ram, cpu, MapCollide, {U32(x), U32(RS32(ram, PLAYER_Y)), U32(z),
                                                               U32(PLAYER_BODY_RADIUS), U32(PLAYER_BODY_HEIGHT)}));
    // Small steps and landings leave this at 0; only a climb, a drop and a free fall report their
    // movement.
    W16(ram, PLAYER_MOVE_DY, 0);
    // 2.
    const int32_t v = RS16(ram, PLAYER_VERTICAL_SPEED);
    bool follow = false;
    switch (R8(ram, PLAYER_VERTICAL_STATE)) {
        case VERTICAL_CLIMB: {
            Core_Call(ram, cpu, CheckPitFall);
            const int32_t before = RS32(ram, PLAYER_Y), y = AddWrap(before, v);
            W32(ram, PLAYER_Y, y);
            // The climb ends at the floor or when the speed is used up: from -300 after 60 rising
            // frames and 9150 units, from -150 after 30 frames and 2325. A player still below the
            // floor at that point is set onto it.
            if (y <= floor || v >= 0) {
                if (before > floor) W32(ram, PLAYER_Y, floor);
                W8(ram, PLAYER_VERTICAL_STATE, VERTICAL_ON_FLOOR);
            }
            W16(ram, PLAYER_MOVE_DY, v);
            W16(ram, PLAYER_VERTICAL_SPEED, v + CLIMB_GRAVITY);
            break;
        }
        case VERTICAL_DROP: {
            Core_Call(ram, cpu, CheckPitFall);
            const int32_t y = AddWrap(RS32(ram, PLAYER_Y), v);
            W32(ram, PLAYER_Y, y);
            W16(ram, PLAYER_MOVE_DY, v);
            W16(ram, PLAYER_VERTICAL_SPEED, v + FALL_GRAVITY);
            // With the floor 600 lower, the distances dropped are 40, 120, 240, 400, 600 and 840.
            // Only 840 is past 600 + 100, so the sixth frame puts the player back up onto the
            // floor.
            if (y > AddWrap(floor, DROP_LANDS_BELOW)) {
                W32(ram, PLAYER_Y, floor);
                W8(ram, PLAYER_VERTICAL_STATE, VERTICAL_ON_FLOOR);
            }
            break;
        }
        case VERTICAL_FALL: {
            Core_Call(ram, cpu, CheckPitFall);
            const int32_t y = RS32(ram, PLAYER_Y);
            // The place is tested before the move, so a blocked step leaves y unchanged for Land.
            const uint32_t r = Player_Collide(ram, cpu, x, AddWrap(y, v), z);
            if (r == 0) {
                W32(ram, PLAYER_Y, AddWrap(y, v));
                W16(ram, PLAYER_MOVE_DY, v);
                const int32_t next = S16(U32(v + FALL_GRAVITY));
                W16(ram, PLAYER_VERTICAL_SPEED, next);
                // The dip is half the new speed, which gives LandingStep its starting value.
                W16(ram, PLAYER_OFFSETS_C, Sra(next, 1));
                break;
            }
            // With the speed at 0 the next frame tests the present height and, if that is free,
            // gravity starts the player down again.
            if (v < 0) {
                // The head met something.
                W16(ram, PLAYER_VERTICAL_SPEED, 0);
                break;
            }
            Land(ram, cpu, r, v, floor);
            LandingStep(ram);
            follow = true;
            break;
        }
        case VERTICAL_LANDING:
            LandingStep(ram);
            follow = true;
            break;
        case VERTICAL_ON_FLOOR:
            follow = true;
            break;
        default:
            break;
    }
    // 3-5.
    if (follow) FollowFloor(ram, cpu, floor);
    WalkingBob(ram);
    Core_Call(ram, cpu, CheckPlayerHeadroom);
}

DM_ROUTINES(DM_ROUTINE(0x8002A338, CheckPitFall), DM_ROUTINE(0x8002A398, PlayLandingSound),
            DM_ROUTINE(0x8002A3DC, MovePlayerVertical));
