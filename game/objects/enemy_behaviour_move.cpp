// The behaviours with which enemies stand, wander, keep their distance,
// hover, fly, guard, back off, appear and change shape: branches of
// UpdateEnemyAI's switch (enemy_ai.h). Each runs once a frame while it is
// the enemy's action; its first tick (phase 0) sets it up and, unless said
// otherwise, goes on with the every-tick steps. A behaviour with states
// runs one state's step per tick.
#include "core/arith.h"
#include "core/call.h"
#include "core/console_ram.h"
#include "game/core/game_math.h"
#include "game/core/map_grid.h"
#include "game/objects/enemy.h"
#include "game/objects/enemy_actions.h"
#include "game/objects/enemy_ai.h"
#include "game/objects/world_object.h"
#include "game/player/player_record.h"

namespace {

// Options of the horizontal move the behaviours pass on.
constexpr uint32_t OPT_SLIDE = 10, OPT_STEER = 5, OPT_FLY = 0x11, OPT_PAST_DROPS = 0x21;

int32_t HomeX(const EnemyTick& k) {
    return AddWrap(int32_t(k.E8(ENEMY_HOME_CELL_X)) * 2048, k.ES16(ENEMY_X_OFFSET));
}
int32_t HomeZ(const EnemyTick& k) {
    return AddWrap(int32_t(k.E8(ENEMY_HOME_CELL_Z)) * 2048, k.ES16(ENEMY_LINK));
}
int32_t HeadingToPlayer(const EnemyTick& k) {
    return Math_Atan2Angle(k.ram, k.cpu, SubWrap(k.PlayerX(), k.ES32(ENEMY_X)), SubWrap(k.PlayerZ(), k.ES32(ENEMY_Z)));
}
int32_t DistanceToPlayer(const EnemyTick& k) {
    return Math_Distance2D(SubWrap(k.PlayerX(), k.ES32(ENEMY_X)), SubWrap(k.PlayerZ(), k.ES32(ENEMY_Z)));
}
bool IsStrike(uint32_t id) {
    return id == ENEMY_ACT_APPROACH || id == ENEMY_ACT_STRIKE_18 || id == ENEMY_ACT_STRIKE_23 ||
           id == ENEMY_ACT_STRIKE_24;
}
int32_t Lerp(const EnemyTick& k, int32_t a, int32_t b, int32_t t) {
    return S32(Core_Call(k.ram, k.cpu, Lerp12, {U32(a), U32(b), U32(t)}));
}
// v moved by step toward the limit on one side: up to at most +limit, or
// down to at least -limit.
int32_t DriftUp(int32_t v, int32_t step, int32_t limit) {
    const int32_t r = AddWrap(v, step);
    return r > limit ? limit : r;
}
int32_t DriftDown(int32_t v, int32_t step, int32_t limit) {
    const int32_t r = SubWrap(v, step);
    return r < -limit ? -limit : r;
}

}  // namespace

void EnemyAI_Idle(const EnemyTick& k) {
    if (k.FirstTick()) {
        k.SetPhase(ENEMY_PHASE_RUNNING);
        k.SetAnimation(k.A8(ENEMY_ACTION_ANIMATION));
    }
    const int32_t step = k.Step();
    k.LoopAnimation(step);
    // A loop completes when the frame comes back within a step of frame 0:
    // from then on the next-action choice may replace the idle.
    if (Core_Call(k.ram, k.cpu, AngleWithin, {k.Frame(), 0, U32(step - 1)}) != 0) k.SetPhase(ENEMY_PHASE_OPEN);
    k.Slide(k.T8(ENEMY_TYPE_ACCELERATION), OPT_SLIDE);
}

void EnemyAI_Wander(const EnemyTick& k) {
    bool draw = true;
    if (k.FirstTick()) {
        k.SetPhase(ENEMY_PHASE_OPEN);
        k.SetAnimation(k.A8(ENEMY_ACTION_ANIMATION));
    } else {
        const uint32_t r = k.Steer(k.ES16(ENEMY_TARGET_HEADING), k.A16(12), k.A16(14), k.T8(ENEMY_TYPE_ACCELERATION),
                                   k.T8(ENEMY_TYPE_TURN_ACCELERATION), OPT_STEER);
        // A new heading when blocked, or by a chance of A+16 in 1024.
        if (r == 0 && Sra(k.Rand(), 5) >= int32_t(k.A8(16))) draw = false;
    }
    if (draw) k.SetE16(ENEMY_TARGET_HEADING, Sra(k.Rand(), 3));
    k.LoopAnimation(k.Step());
}

void EnemyAI_Reaction(const EnemyTick& k) {
    if (k.FirstTick()) {
        k.SetPhase(ENEMY_PHASE_RUNNING);
        k.StartAnimation(k.A8(ENEMY_ACTION_ANIMATION));
    }
    // A hit that holds the enemy keeps it at mid-reaction.
    if (k.Frame() < 0x800 || !(k.Flags() & ENEMY_FLAG_HIT_HOLD)) k.PlayAnimation(k.Step());
    if (k.AnimationEnded()) k.End();
    k.Slide(k.T8(ENEMY_TYPE_ACCELERATION) * 2, OPT_SLIDE);
}

// Mode byte +112: 0 approach, 1 back off; latch byte +113: walking on past
// drops.
void EnemyAI_KeepDistance(const EnemyTick& k) {
    constexpr uint32_t MODE = ENEMY_WORK, LATCH = ENEMY_WORK + 1;
    if (k.FirstTick()) {
        k.SetPhase(ENEMY_PHASE_OPEN);
        k.SetAnimation(k.A8(ENEMY_ACTION_ANIMATION));
        // After a strike it starts by backing off.
        k.SetE8(MODE, IsStrike(k.E8(ENEMY_PREVIOUS_ACTION)) ? 1 : 0);
        k.SetE8(LATCH, 0);
    }
    if (k.Rand() < 6000) {
        const int32_t d = DistanceToPlayer(k);
        if (d <= int32_t(k.A16(20)))
            k.SetE8(MODE, 1);
        else if (d >= int32_t(k.A16(22)))
            k.SetE8(MODE, 0);
    }
    const int32_t heading = HeadingToPlayer(k);
    k.SetE16(ENEMY_TARGET_HEADING, heading);
    const bool latch = k.E8(LATCH) != 0;
    const uint32_t option = latch ? OPT_PAST_DROPS : OPT_STEER;
    const int32_t target = k.ES16(ENEMY_TARGET_HEADING);
    const uint32_t r = k.E8(MODE) == 0
                           ? k.Steer(target, k.A16(12), k.A16(14), k.T8(ENEMY_TYPE_ACCELERATION),
                                     k.T8(ENEMY_TYPE_TURN_ACCELERATION), option)
                           // Backing away without turning.
                           : k.Accelerate(target + 0x800, k.A16(12), k.T8(ENEMY_TYPE_ACCELERATION), option);
    auto flip = [&] { k.SetE8(MODE, k.E8(MODE) == 0 ? 1 : 0); };
    if (!(r & 0x100)) {
        k.SetE8(LATCH, 0);
        if (r != 0) flip();
    } else if (!latch) {
        if (k.Rand() < int32_t(k.A16(24)))
            k.SetE8(LATCH, 1);
        else
            flip();
    }
    k.LoopAnimation(k.Step());
}

void EnemyAI_HoverDrift(const EnemyTick& k) {
    if (k.FirstTick()) {
        k.SetPhase(ENEMY_PHASE_OPEN);
        k.SetAnimation(k.A8(ENEMY_ACTION_ANIMATION));
        k.SetHovering();
    }
    const int32_t limit = int32_t(k.A16(12)), step = int32_t(k.A16(16));
    for (uint32_t c : {ENEMY_VX, ENEMY_VZ, ENEMY_VY}) {
        const int32_t r = k.Rand();
        if (r < 0x800)
            k.SetE16(c, DriftUp(k.ES16(c), step, limit));
        else if (r < 0x1000)
            k.SetE16(c, DriftDown(k.ES16(c), step, limit));
    }
    k.MoveByVelocity();
    k.LoopAnimation(k.Step());
    // It faces its drift.
    k.Turn(Math_Atan2Angle(k.ram, k.cpu, k.ES16(ENEMY_VX), k.ES16(ENEMY_VZ)), k.A16(14),
           k.T8(ENEMY_TYPE_TURN_ACCELERATION));
}

// Ids 12 and 16: target pitch +114, target heading +116, +118, cruise
// height +120.
void EnemyAI_FlyingPatrol(const EnemyTick& k) {
    uint32_t s;
    if (k.FirstTick()) {
        k.SetPhase(ENEMY_PHASE_OPEN);
        k.SetWork(2, 0);
        k.SetWork(4, 0);
        k.SetWork(6, 0);
        const int32_t floor = S32(Core_Call(k.ram, k.cpu, MapFloorHeightOnLayer,
                                            {k.E8(ENEMY_HOME_LAYER), U32(HomeX(k)), U32(HomeZ(k)), k.E16(ENEMY_RADIUS),
                                             k.E16(ENEMY_HEIGHT)}));
        k.SetWork(8, AddWrap(k.ES16(ENEMY_HEIGHT_OFFSET), floor));
        k.SetAnimation(k.A8(ENEMY_ACTION_ANIMATION));
        k.SetHovering();
        s = 3;  // both targets drawn below
    } else {
        s = k.SteerFlying(k.e + ENEMY_WORK + 2, k.A16(12), k.A16(14), k.T8(ENEMY_TYPE_ACCELERATION),
                          k.T8(ENEMY_TYPE_TURN_ACCELERATION), OPT_FLY);
        const int32_t chance = int32_t(k.A8(19));
        if (Sra(k.Rand(), 5) < chance) s |= 1;
        if (Sra(k.Rand(), 5) < chance) s |= 2;
        const int32_t y = k.ES32(ENEMY_Y), cruise = k.Work(8), band = int32_t(k.A16(16));
        const int32_t lift = int32_t(k.A8(18));
        // y grows downward: above the band's lower edge means too low.
        if (y > AddWrap(cruise, band)) k.SetE16(ENEMY_VY, SubWrap(k.ES16(ENEMY_VY), lift));
        if (y < SubWrap(cruise, band)) k.SetE16(ENEMY_VY, AddWrap(k.ES16(ENEMY_VY), lift));
    }
    if (s & 1) k.SetWork(4, Sra(k.Rand(), 3));
    if (s & 2) k.SetWork(2, Sra(k.Rand(), 5) - 512);
    if (k.E8(ENEMY_ACTION) == 16)
        k.ChooseFlyingAnimation(k.A8(ENEMY_ACTION_ANIMATION), k.A8(20), k.A8(21), k.A8(22), k.A8(23), k.Step());
    else
        k.LoopAnimation(k.Step());
}

// Ids 13 and 17: mode +112; aim pitch +114 and heading +116 (+118 the
// third angle, 0).
void EnemyAI_FlyingApproach(const EnemyTick& k) {
    if (k.FirstTick()) {
        k.SetPhase(ENEMY_PHASE_RUNNING);
        k.SetAnimation(k.A8(ENEMY_ACTION_ANIMATION));
        k.SetWork(0, 0);
    }
    // Toward the player's eyes.
    const int32_t vx = SubWrap(k.PlayerX(), k.ES32(ENEMY_X));
    const int32_t vy = SubWrap(SubWrap(k.PlayerY(), k.ES32(ENEMY_Y)), PLAYER_EYE_HEIGHT);
    const int32_t vz = SubWrap(k.PlayerZ(), k.ES32(ENEMY_Z));
    const int32_t d = Math_Distance3D(vx, vy, vz);
    const uint32_t aim = k.e + ENEMY_WORK + 2;
    Core_Call(k.ram, k.cpu, AnglesFromVector, {U32(vx), U32(vy), U32(vz), aim});
    const int32_t pitch = k.Work(2);
    if (pitch > 0xE00)
        k.SetWork(2, 0xE00);
    else if (pitch > 0x200)
        k.SetWork(2, 0x200);
    if (d >= int32_t(k.A16(22))) {
        k.SetWork(0, 0);
        k.SetPhase(ENEMY_PHASE_OPEN);
    } else if (d <= int32_t(k.A16(20))) {
        k.SetWork(0, 1);
        k.SetPhase(ENEMY_PHASE_RUNNING);
    }
    const int32_t rate = k.A16(14), acc = k.T8(ENEMY_TYPE_ACCELERATION), tacc = k.T8(ENEMY_TYPE_TURN_ACCELERATION);
    if (k.Work(0) == 0) {
        k.SteerFlying(aim, k.A16(12), rate, acc, tacc, OPT_FLY);
    } else {
        // Upward and away.
        Core_StackFrame frame(k.cpu, 8);
        const uint32_t away = frame.Base();
        Ram_Write16(k.ram, away, 0xFE00);
        Ram_Write16(k.ram, away + 2, uint16_t(k.Work(4) + 0x800));
        Ram_Write16(k.ram, away + 4, 0);
        k.SteerFlying(away, k.A16(12), rate, acc, tacc, OPT_FLY);
    }
    if (k.E8(ENEMY_ACTION) == 17)
        k.ChooseFlyingAnimation(k.A8(ENEMY_ACTION_ANIMATION), k.A8(24), k.A8(25), k.A8(26), k.A8(27), k.Step());
    else
        k.LoopAnimation(k.Step());
}

// State +112; the frame is set directly: 16 frames to the half-way pose,
// held while the parent keeps turning the same way, 16 frames back.
void EnemyAI_TurningPose(const EnemyTick& k) {
    if (k.FirstTick()) {
        k.SetPhase(ENEMY_PHASE_OPEN);
        k.SetWork(0, 0);
    }
    const uint32_t parent = Ram_Read32(k.ram, PARENT_ENEMY);
    const int32_t turn = parent != 0 ? S16(Ram_Read16(k.ram, parent + ENEMY_TURN_SPEED)) : 0;
    const int32_t frame = int32_t(k.Frame());
    switch (k.Work(0)) {
        case 0:
            if (turn > 0) {
                k.StartAnimation(k.A8(13));
                k.SetWork(0, 1);
            } else if (turn < 0) {
                k.StartAnimation(k.A8(12));
                k.SetWork(0, 2);
            }
            break;
        case 1:
            if (frame < 0x800)
                k.SetE16(ENEMY_FRAME, frame + 0x80);
            else if (turn < 1)
                k.SetWork(0, 3);
            break;
        case 2:
            if (frame < 0x800)
                k.SetE16(ENEMY_FRAME, frame + 0x80);
            else if (turn >= 0)
                k.SetWork(0, 3);
            break;
        case 3:
            k.SetE16(ENEMY_FRAME, frame - 0x80);
            if (k.Frame() == 0) k.SetWork(0, 0);
            break;
        default:
            break;
    }
}

void EnemyAI_WalkOnce(const EnemyTick& k) {
    if (k.FirstTick()) {
        k.SetPhase(ENEMY_PHASE_RUNNING);
        k.SetAnimation(k.A8(ENEMY_ACTION_ANIMATION));
    }
    k.Steer(k.ES16(ENEMY_TARGET_HEADING), k.A16(12), k.A16(14), k.T8(ENEMY_TYPE_ACCELERATION),
            k.T8(ENEMY_TYPE_TURN_ACCELERATION), OPT_STEER);
    k.PlayAnimation(k.Step());
    if (k.AnimationEnded()) k.End();
}

// State +112: 0 raising the guard, 16 up (hits are blocked, enemy_damage),
// 32 lowering it.
void EnemyAI_Guard(const EnemyTick& k) {
    if (k.FirstTick()) {
        k.SetPhase(ENEMY_PHASE_RUNNING);
        k.SetWork(0, 0);
        k.SetAnimation(k.A8(ENEMY_ACTION_ANIMATION));
    }
    switch (k.Work(0)) {
        case 0:
            k.PlayAnimation(k.Step());
            if (int32_t(k.Frame()) >= int32_t(k.A16(16))) k.SetWork(0, ENEMY_GUARD_UP);
            break;
        case ENEMY_GUARD_UP:
            if (S16(Ram_Read16(k.ram, PLAYER_RECORD + PLAYER_SWING_FRAME)) == PLAYER_NO_SWING) k.SetWork(0, 32);
            break;
        case 32:
            k.PlayAnimation(k.Step());
            if (k.AnimationEnded()) k.End();
            break;
        default:
            break;
    }
    k.Slide(k.T8(ENEMY_TYPE_ACCELERATION), OPT_SLIDE);
}

// Count +112: animation loops left.
void EnemyAI_BackOff(const EnemyTick& k) {
    if (k.FirstTick()) {
        k.SetPhase(ENEMY_PHASE_RUNNING);
        k.SetWork(0, int32_t(k.A16(18)));
        k.SetAnimation(k.A8(ENEMY_ACTION_ANIMATION));
    }
    if (k.Accelerate(k.ES16(ENEMY_HEADING) + 0x800, k.A16(16), 1000, OPT_STEER) != 0) k.SetWork(0, 1);
    const int32_t step = k.Step();
    k.LoopAnimation(step);
    if (int32_t(k.Frame()) >= 4095 - step) {
        k.SetWork(0, k.Work(0) - 1);
        if (k.Work(0) == 0) {
            k.SetE16(ENEMY_FRAME, ENEMY_FRAME_END);
            k.End();
        }
    }
}

void EnemyAI_PlayOnce(const EnemyTick& k) {
    if (k.FirstTick()) {
        k.SetPhase(ENEMY_PHASE_RUNNING);
        k.StartAnimation(k.A8(ENEMY_ACTION_ANIMATION));
    }
    k.PlayAnimation(k.Step());
    if (k.AnimationEnded()) k.End();
    k.Slide(k.T8(ENEMY_TYPE_ACCELERATION), OPT_SLIDE);
}

// State +112, counter +114. Invisible and motionless until its map object
// (index +32) starts to open; then it shows up 2048 low and rises 256 a
// frame for 8 frames.
void EnemyAI_PopOut(const EnemyTick& k) {
    if (k.FirstTick()) {
        k.SetPhase(ENEMY_PHASE_RUNNING);
        k.SetWork(0, 0);
        k.StartAnimation(k.A8(ENEMY_ACTION_ANIMATION));
        k.SetE16(ENEMY_SCALE_X, 0);
        k.SetE16(ENEMY_SCALE_Y, 0);
        k.SetE16(ENEMY_SCALE_Z, 0);
    }
    if (k.Work(0) == 0) {
        // The home heading names the object. The console took any value as
        // an index past the object table; one that names no object never
        // opens.
        const int32_t index = k.ES16(ENEMY_HOME_HEADING);
        if (index < 0 || index >= int32_t(WORLD_OBJECT_COUNT)) return;
        const uint32_t o = WorldObjectAddr(uint32_t(index));
        const int32_t opening = S16(Ram_Read16(k.ram, o + OBJECT_ROT_X));
        if (Ram_Read16(k.ram, o + OBJECT_STATE) < 2 || opening == 0 || opening >= 0xC00) return;
        k.SetWork(0, 1);
        k.SetWork(2, 8);
        k.SetE16(ENEMY_RADIUS, int32_t(k.T16(ENEMY_TYPE_RADIUS)));
        k.SetE32(ENEMY_Y, AddWrap(k.ES32(ENEMY_Y), 0x800));
        k.SetE16(ENEMY_HEIGHT, int32_t(k.T16(ENEMY_TYPE_HEIGHT)));
        const int32_t scale = S16(k.T16(ENEMY_TYPE_SCALE));
        k.SetE16(ENEMY_SCALE_X, scale);
        k.SetE16(ENEMY_SCALE_Y, scale);
        k.SetE16(ENEMY_SCALE_Z, scale);
        k.SetE16(ENEMY_HEADING, S16(Ram_Read16(k.ram, o + OBJECT_HEADING)));
        // The rising step runs in the same tick.
    }
    if (k.Work(0) == 1) {
        k.SetE8(ENEMY_VERTICAL_STATE, ENEMY_ON_FLOOR);
        k.SetE32(ENEMY_Y, SubWrap(k.ES32(ENEMY_Y), 0x100));
        k.SetWork(2, k.Work(2) - 1);
        if (k.Work(2) == 0) k.End();
    }
}

// State +112, the last heading toward home +114.
void EnemyAI_ReturnHome(const EnemyTick& k) {
    if (k.FirstTick()) {
        k.SetPhase(ENEMY_PHASE_OPEN);
        k.SetWork(0, 0);
        k.SetWork(2, -1);
        k.StartAnimation(k.A8(22));
    }
    const int32_t acc = k.T8(ENEMY_TYPE_ACCELERATION), tacc = k.T8(ENEMY_TYPE_TURN_ACCELERATION);
    switch (k.Work(0)) {
        case 0:
            if (k.A16(14) == 0) {
                k.SetWork(0, 1);
            } else {
                const int32_t r =
                    k.SteerToPoint(HomeX(k), HomeZ(k), k.A16(14), k.A16(16), k.Work(2), acc, tacc, OPT_STEER);
                k.SetWork(2, r);
                if (r == -1) k.SetWork(0, 1);
            }
            k.LoopAnimation(int32_t(k.A8(23)));
            break;
        case 1:
            k.Turn(k.ES16(ENEMY_HOME_HEADING), k.A16(16), tacc);
            if (k.E16(ENEMY_HEADING) == k.E16(ENEMY_HOME_HEADING)) {
                k.StartAnimation(k.A8(ENEMY_ACTION_ANIMATION));
                k.SetWork(0, 2);
            }
            break;
        case 2: {
            k.PlayAnimation(k.Step());
            const int32_t f = int32_t(k.Frame());
            k.SetE16(ENEMY_RADIUS, Lerp(k, int32_t(k.T16(ENEMY_TYPE_RADIUS)), int32_t(k.A16(18)), f));
            k.SetE16(ENEMY_HEIGHT, Lerp(k, int32_t(k.T16(ENEMY_TYPE_HEIGHT)), int32_t(k.A16(20)), f));
            if (k.AnimationEnded()) {
                k.SetE16(ENEMY_RADIUS, int32_t(k.A16(18)));
                k.SetE16(ENEMY_HEIGHT, int32_t(k.A16(20)));
                const uint32_t next = Core_Call(k.ram, k.cpu, FindEnemyAction, {k.t, ENEMY_ACT_START_21});
                if (next != 0)
                    Core_Call(k.ram, k.cpu, SetEnemyActionRecord, {k.e, next});
                else
                    k.End();
            }
            break;
        }
        default:
            break;
    }
}

// Counter +114: sixteen frames carry the enemy 4096 up, spinning.
void EnemyAI_RiseFromBelow(const EnemyTick& k) {
    if (k.FirstTick()) {
        k.SetPhase(ENEMY_PHASE_RUNNING);
        k.StartAnimation(k.A8(ENEMY_ACTION_ANIMATION));
        k.SetHovering();
        k.SetWork(2, 16);
    }
    k.SetE16(ENEMY_PITCH, k.ES16(ENEMY_PITCH) + 0x80);
    k.SetE16(ENEMY_HEADING, k.ES16(ENEMY_HEADING) + 0x40);
    k.SetE32(ENEMY_Y, SubWrap(k.ES32(ENEMY_Y), 0x100));
    k.SetWork(2, k.Work(2) - 1);
    if (k.Work(2) == 0) k.End();
}

void EnemyAI_Hovering(const EnemyTick& k) { k.SetHovering(); }
