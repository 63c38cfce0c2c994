// The behaviours with which enemies hurt the player: strikes that test the
// player's body at a key frame, a leap, a dive, a charge, an emerge-and-run,
// thrown bodies, and the attack script that launches missiles, beams and
// summons. Branches of UpdateEnemyAI's switch (enemy_ai.h); a behaviour with
// states runs one state's step per tick.
#include <initializer_list>

#include "core/arith.h"
#include "core/call.h"
#include "core/console_ram.h"
#include "game/core/body_collision.h"
#include "game/core/game_math.h"
#include "game/core/sound_effects.h"
#include "game/objects/enemy.h"
#include "game/objects/enemy_actions.h"
#include "game/objects/enemy_ai.h"
#include "game/objects/enemy_attack.h"
#include "game/objects/enemy_motion.h"
#include "game/objects/enemy_query.h"
#include "game/player/player_damage.h"
#include "game/player/player_record.h"

namespace {

constexpr uint32_t OPT_SLIDE = 10, OPT_STEER = 5, OPT_CHARGE = 4, OPT_FLYING_STRIKE = 6;
// The leap aims 500 above the player's feet.
constexpr int32_t LEAP_AIM_LIFT = 500;
// The whirring of a spinning thrown body.
constexpr uint32_t SOUND_SPINNING_BODY = 27;
constexpr int32_t SPINNING_BODY_VOLUME = 120;

int32_t DistanceToPlayer(const EnemyTick& k) {
    return Math_Distance2D(SubWrap(k.PlayerX(), k.ES32(ENEMY_X)), SubWrap(k.PlayerZ(), k.ES32(ENEMY_Z)));
}

// A strike: the player's body within the reach (/64), height (/32) and
// half-arc (/16) of the enemy, hit with three components and a status.
void Strike(const EnemyTick& k, uint32_t reach, uint32_t height, uint32_t arc, uint32_t c0, uint32_t c1, uint32_t c2,
            uint32_t status) {
    Core_Call(k.ram, k.cpu, EnemyContactAttack, {0, reach, height, arc, c0, c1, c2, status});
}
// The strike of the record: reach A+14, height A+15, arc A+16, components
// A+18, A+20, A+22, status A+17.
void RecordStrike(const EnemyTick& k, uint32_t status) {
    Strike(k, k.A8(14), k.A8(15), k.A8(16), k.A16(18), k.A16(20), k.A16(22), status);
}

// A thrown body that touched the player: all eight components and the
// status from the record.
void ThrownBodyHit(const EnemyTick& k) {
    k.HitPlayer(k.A16(14), k.A16(16), k.A16(18), k.A16(12), k.A16(20), k.A16(22), k.A16(24), k.A16(26), k.A16(28));
}

void StopAndFall(const EnemyTick& k) {
    k.SetE16(ENEMY_VX, 0);
    k.SetE16(ENEMY_VY, 0);
    k.SetE16(ENEMY_VZ, 0);
    k.SetE8(ENEMY_VERTICAL_STATE, ENEMY_FALLING);
}

// The run of action 21: along the present facing, accelerating by 255 up to
// the action's speed, passing through map objects for the one call.
void Run(const EnemyTick& k) {
    const uint32_t mask = Ram_Read32(k.ram, ENEMY_MOVE_MASK);
    Ram_Write32(k.ram, ENEMY_MOVE_MASK, mask & ~0x20u);
    k.Steer(k.ES16(ENEMY_TARGET_HEADING), k.A16(14), 0, 255, 0, OPT_STEER);
    Ram_Write32(k.ram, ENEMY_MOVE_MASK, mask);
}

void LaunchAttack(const EnemyTick& k, std::initializer_list<uint32_t> args) {
    Core_Call(k.ram, k.cpu, EnemyAttack, args);
}

// Whether the script word at p lies inside the type data: the console read
// on wherever the script led.
bool InTypeData(uint32_t p) { return p >= ENEMY_TYPE_DATA && p + 2 <= ENEMY_TYPE_DATA + ENEMY_TYPE_DATA_SIZE; }

// One burst of the attack script: attacks fired until the burst count set
// by 0x8001 (1 without it) is used up. The console read on for ever on a
// script that came round without an attack in it or with a count that never
// reached 0, and past the record into whatever followed: a burst here reads
// only inside the type data and starts the script over at most once.
void Burst(const EnemyTick& k) {
    int32_t n = 1;
    uint32_t p = k.a + SCRIPT_START + 2 * uint32_t(k.Work(2));
    int restarts = 0;
    auto pos = [&](int32_t add) { k.SetWork(2, k.Work(2) + add); };
    auto read = [&](uint32_t at, int32_t& w) {
        if (!InTypeData(at)) return false;
        w = S16(Ram_Read16(k.ram, at));
        return true;
    };
    const uint32_t id = k.A8(12), param = k.A16(24);
    for (;;) {
        int32_t w;
        if (!read(p, w)) return;
        p += 2;
        pos(1);
        switch (uint16_t(w)) {
            case SCRIPT_RESTART:
                if (++restarts > 1) return;
                p = k.a + SCRIPT_START;
                k.SetWork(2, 0);
                continue;
            case SCRIPT_BURST:
                if (!read(p, n)) return;
                p += 2;
                pos(1);
                continue;
            case SCRIPT_DATA: {
                // The burst's data, which the joint attacks reach through
                // their script pointer; the position counts only this word.
                int32_t count;
                if (!read(p, count)) return;
                p += 2 + 2 * uint32_t(uint16_t(count));
                continue;
            }
            case SCRIPT_OFFSET_ATTACK:
            case SCRIPT_TWO_JOINTS: {
                int32_t v[3];
                for (uint32_t i = 0; i < 3; ++i)
                    if (!read(p + 2 * i, v[i])) return;
                p += 6;
                pos(3);
                if (uint16_t(w) == SCRIPT_OFFSET_ATTACK)
                    LaunchAttack(k, {id, param, U32(-1), U32(v[0]), U32(v[1]), U32(v[2]), p});
                else
                    LaunchAttack(k, {id, param, U32(-2), U32(v[0]), U32(v[1]), U32(v[2])});
                break;
            }
            default:
                // A joint number; the pointer goes just past the burst's
                // remaining joint words.
                LaunchAttack(k, {id, param, U32(w), p + U32(2 * n - 2), U32(k.Work(4))});
                break;
        }
        if (--n == 0) {
            k.SetWork(4, k.Work(4) + 1);
            return;
        }
    }
}

}  // namespace

void EnemyAI_StandingStrike(const EnemyTick& k) {
    if (k.FirstTick()) {
        k.SetPhase(ENEMY_PHASE_RUNNING);
        k.StartAnimation(k.A8(ENEMY_ACTION_ANIMATION));
    }
    k.PlayAnimation(k.Step());
    if (k.FramePassed(k.A16(24))) RecordStrike(k, k.A8(17));
    if (k.AnimationEnded()) k.End();
    k.Slide(k.A8(13), OPT_SLIDE);
}

// State +112: 0 backing off, 1 wind-up, 2 in the air, 3 landing.
void EnemyAI_Leap(const EnemyTick& k) {
    if (k.FirstTick()) {
        k.SetPhase(ENEMY_PHASE_RUNNING);
        k.SetWork(0, 0);
        k.StartAnimation(k.A8(20));
    }
    const uint32_t acc = k.T8(ENEMY_TYPE_ACCELERATION);
    switch (k.Work(0)) {
        case 0:
            if (k.Accelerate(k.ES16(ENEMY_HEADING) + 0x800, k.A16(18), int32_t(acc), OPT_STEER) == 0) {
                k.LoopAnimation(k.Step());
                if (DistanceToPlayer(k) < int32_t(k.A16(14))) break;
            }
            k.SetWork(0, 1);
            k.StartAnimation(k.A8(ENEMY_ACTION_ANIMATION));
            break;
        case 1:
            k.PlayAnimation(int32_t(k.A8(22)));
            if (!k.AnimationEnded()) {
                k.Slide(acc * 2, OPT_SLIDE);
                break;
            }
            if (S16(Core_Call(k.ram, k.cpu, LaunchEnemyJump,
                              {1, U32(k.PlayerX()), U32(SubWrap(k.PlayerY(), LEAP_AIM_LIFT)), U32(k.PlayerZ()),
                               k.A8(23), k.A16(16)})) < 1) {
                // No jump at the player: straight to the landing.
                k.SetWork(0, 3);
                k.StartAnimation(k.A8(21));
            } else {
                k.SetWork(0, 2);
                k.Slide(acc * 2, OPT_SLIDE);
            }
            break;
        case 2:
            if (k.E8(ENEMY_VERTICAL_STATE) == ENEMY_ON_FLOOR) {
                k.SetWork(0, 3);
                k.StartAnimation(k.A8(21));
            } else {
                const int32_t speed = k.ES16(ENEMY_JUMP_SPEED);
                k.Steer(k.ES16(ENEMY_HEADING), speed, 0, speed, k.T8(ENEMY_TYPE_TURN_ACCELERATION), OPT_SLIDE);
            }
            break;
        case 3:
            k.PlayAnimation(int32_t(k.A8(22)));
            if (k.AnimationEnded()) k.End();
            k.Slide(U32(Sra(k.ES16(ENEMY_JUMP_SPEED), 4)), OPT_SLIDE);
            break;
        default:
            break;
    }
}

// State +112: 0 wind-up, 1 dive, 2 spin out, 3 back to the pose; the dive
// direction, three s16 at +114.
void EnemyAI_Dive(const EnemyTick& k) {
    const uint32_t direction = k.e + ENEMY_WORK + 2;
    if (k.FirstTick()) {
        k.SetPhase(ENEMY_PHASE_RUNNING);
        k.SetAnimation(k.A8(ENEMY_ACTION_ANIMATION));
        k.SetWork(0, 0);
        k.SetHovering();
    }
    switch (k.Work(0)) {
        case 0:
            k.PlayAnimation(k.Step());
            if (k.AnimationEnded()) {
                Core_StackFrame frame(k.cpu, 8);
                const uint32_t angles = frame.Base();
                Core_Call(k.ram, k.cpu, AnglesFromVector,
                          {U32(SubWrap(k.PlayerX(), k.ES32(ENEMY_X))), U32(SubWrap(k.PlayerY(), k.ES32(ENEMY_Y))),
                           U32(SubWrap(k.PlayerZ(), k.ES32(ENEMY_Z))), angles});
                Core_Call(k.ram, k.cpu, BuildObjectTransform, {angles, direction});
                k.SetWork(0, 1);
            }
            k.MoveByVelocity();
            break;
        case 1: {
            Core_StackFrame frame(k.cpu, 16);
            const uint32_t target = frame.Base(), step = frame.Base() + 8;
            for (uint32_t c = 0; c < 6; c += 2) {
                Ram_Write16(k.ram, target + c, Ram_Read16(k.ram, direction + c));
                Ram_Write16(k.ram, step + c, Ram_Read16(k.ram, direction + c));
            }
            Core_Call(k.ram, k.cpu, ScaleVector3, {U32(k.AS16(20)), target});
            Core_Call(k.ram, k.cpu, ScaleVector3, {U32(k.AS16(24)), step});
            for (uint32_t c = 0; c < 6; c += 2) {
                const int32_t v = k.ES16(ENEMY_VELOCITY + c);
                k.SetE16(ENEMY_VELOCITY + c,
                         S32(Core_Call(k.ram, k.cpu, ApproachValue,
                                       {U32(v), U32(int32_t(S16(Ram_Read16(k.ram, target + c)))),
                                        U32(int32_t(S16(Ram_Read16(k.ram, step + c))))})));
            }
            const uint32_t r = k.MoveByVelocity();
            if (r != 0) {
                // A wall deals no damage, but the dive ends all the same.
                if (r & CONTACT_PLAYER) k.HitPlayer(k.A16(14), k.A16(16), k.A16(18), k.A8(13), 0, 0, 0, 0, 0);
                k.SetWork(0, 2);
            }
            k.SetE16(ENEMY_PITCH, (k.ES16(ENEMY_PITCH) + 0x100) & 0xFFF);
            break;
        }
        case 2: {
            const int32_t pitch = (k.ES16(ENEMY_PITCH) + 0x100) & 0xFFF;
            k.SetE16(ENEMY_PITCH, pitch);
            if (pitch < 0x100) {
                k.SetE16(ENEMY_PITCH, 0);
                k.SetWork(0, 3);
            }
            k.MoveByVelocity();
            break;
        }
        case 3:
            k.PlayAnimation(-k.Step());
            if (k.Frame() == 0) k.End();
            k.MoveByVelocity();
            break;
        default:
            break;
    }
    k.Turn(Math_Atan2Angle(k.ram, k.cpu, k.ES16(ENEMY_VX), k.ES16(ENEMY_VZ)), k.A16(22),
           k.T8(ENEMY_TYPE_TURN_ACCELERATION));
}

// Aim angles at +114 (pitch, heading, 0).
void EnemyAI_FlyingStrike(const EnemyTick& k) {
    if (k.FirstTick()) {
        k.SetPhase(ENEMY_PHASE_RUNNING);
        k.SetAnimation(k.A8(ENEMY_ACTION_ANIMATION));
    }
    const uint32_t aim = k.e + ENEMY_WORK + 2;
    Core_Call(k.ram, k.cpu, AnglesFromVector,
              {U32(SubWrap(k.PlayerX(), k.ES32(ENEMY_X))),
               U32(SubWrap(SubWrap(k.PlayerY(), k.ES32(ENEMY_Y)), PLAYER_EYE_HEIGHT)),
               U32(SubWrap(k.PlayerZ(), k.ES32(ENEMY_Z))), aim});
    k.SteerFlying(aim, k.A16(28), k.A16(30), k.A8(13), k.T8(ENEMY_TYPE_TURN_ACCELERATION), OPT_FLYING_STRIKE);
    k.PlayAnimation(k.Step());
    if (k.FramePassed(k.A16(24))) RecordStrike(k, k.A8(17));
    if (k.AnimationEnded()) k.End();
}

// State +112: 0 buried, 1 growing, 2 running; run counter +114. Its buried
// size is A+20, A+22; a hit while buried starts it growing (enemy_damage).
void EnemyAI_EmergeAndRun(const EnemyTick& k) {
    if (k.FirstTick()) {
        k.SetPhase(ENEMY_PHASE_RUNNING);
        k.SetWork(0, 0);
        k.StartAnimation(k.A8(ENEMY_ACTION_ANIMATION));
        k.SetE16(ENEMY_RADIUS, int32_t(k.A16(20)));
        k.SetE16(ENEMY_HEIGHT, int32_t(k.A16(22)));
    }
    switch (k.Work(0)) {
        case 0:
            if (DistanceToPlayer(k) < int32_t(k.A16(12))) k.SetWork(0, 1);
            break;
        case 1: {
            k.PlayAnimation(k.Step());
            const int32_t f = int32_t(k.Frame());
            k.SetE16(ENEMY_RADIUS, S32(Core_Call(k.ram, k.cpu, Lerp12, {k.A16(20), k.T16(ENEMY_TYPE_RADIUS), U32(f)})));
            k.SetE16(ENEMY_HEIGHT, S32(Core_Call(k.ram, k.cpu, Lerp12, {k.A16(22), k.T16(ENEMY_TYPE_HEIGHT), U32(f)})));
            if (k.AnimationEnded()) {
                k.SetE16(ENEMY_RADIUS, int32_t(k.T16(ENEMY_TYPE_RADIUS)));
                k.SetE16(ENEMY_HEIGHT, int32_t(k.T16(ENEMY_TYPE_HEIGHT)));
                k.SetWork(0, 2);
                k.SetWork(2, int32_t(k.A16(16)));
                k.StartAnimation(k.A8(24));
            }
            if (int32_t(k.Frame()) >= int32_t(k.A16(18))) Run(k);
            break;
        }
        case 2:
            Run(k);
            k.SetWork(2, k.Work(2) - 1);
            if (k.Work(2) == -1) k.End();
            k.LoopAnimation(int32_t(k.A8(25)));
            break;
        default:
            break;
    }
}

// Next key frame +112.
void EnemyAI_RepeatedStrike(const EnemyTick& k) {
    if (k.FirstTick()) {
        k.SetPhase(ENEMY_PHASE_RUNNING);
        k.SetWork(0, int32_t(k.A16(24)));
        k.StartAnimation(k.A8(ENEMY_ACTION_ANIMATION));
    }
    k.PlayAnimation(k.Step());
    if (k.FramePassed(uint16_t(k.Work(0)))) {
        k.SetWork(0, k.Work(0) + int32_t(k.A16(40)));
        if (k.Work(0) > int32_t(k.A16(38))) k.SetWork(0, 0);
        RecordStrike(k, k.A8(17) | STATUS_SIDEWAYS);
    }
    if (k.A16(42) != 0 && k.FramePassed(k.A16(42)))
        Strike(k, k.A8(28), k.A8(29), k.A8(30), k.A16(32), k.A16(34), k.A16(36), k.A8(31));
    if (k.AnimationEnded()) k.End();
    k.Slide(k.A8(13), OPT_SLIDE);
}

void EnemyAI_ChargingStrike(const EnemyTick& k) {
    if (k.FirstTick()) {
        k.SetPhase(ENEMY_PHASE_RUNNING);
        k.StartAnimation(k.A8(ENEMY_ACTION_ANIMATION));
    }
    k.PlayAnimation(k.Step());
    const int32_t f = int32_t(k.Frame());
    int32_t speed, acc;
    if (f < int32_t(k.A16(34))) {
        speed = int32_t(k.A16(28));
        acc = f < int32_t(k.A16(32)) ? int32_t(k.A8(13)) : k.AS16(36);
    } else {
        speed = 0;
        acc = k.AS16(38);
    }
    k.SetE16(ENEMY_TARGET_HEADING, Math_Atan2Angle(k.ram, k.cpu, SubWrap(k.PlayerX(), k.ES32(ENEMY_X)),
                                                   SubWrap(k.PlayerZ(), k.ES32(ENEMY_Z))));
    k.Steer(k.ES16(ENEMY_TARGET_HEADING), speed, k.A16(30), acc, k.T8(ENEMY_TYPE_TURN_ACCELERATION), OPT_CHARGE);
    if (k.FramePassed(k.A16(24))) RecordStrike(k, k.A8(17));
    if (k.AnimationEnded()) k.End();
}

// Next key frame +112, script position +114, burst counter +116.
void EnemyAI_AttackScript(const EnemyTick& k) {
    if (k.FirstTick()) {
        k.SetPhase(ENEMY_PHASE_RUNNING);
        k.StartAnimation(k.A8(ENEMY_ACTION_ANIMATION));
        k.SetWork(2, 0);
        k.SetWork(4, 0);
        k.SetWork(0, int32_t(k.A16(14)));
        if (k.A8(ENEMY_ACTION_FALLS) == 1) k.SetE8(ENEMY_VERTICAL_STATE, ENEMY_FALLING);
    }
    k.PlayAnimation(k.Step());
    // Key frames A+14, A+14 + A+18, ... up to A+16, then 0.
    if (k.FramePassed(uint16_t(k.Work(0)))) {
        k.SetWork(0, k.Work(0) + int32_t(k.A16(18)));
        if (k.Work(0) > int32_t(k.A16(16))) k.SetWork(0, 0);
        Burst(k);
    }
    if (k.AnimationEnded()) k.End();
    k.Slide(k.T8(ENEMY_TYPE_ACCELERATION), OPT_SLIDE);
}

void EnemyAI_SpinningThrow(const EnemyTick& k) {
    if (k.FirstTick()) {
        k.SetPhase(ENEMY_PHASE_RUNNING);
        k.StartAnimation(k.A8(ENEMY_ACTION_ANIMATION));
        k.SetHovering();
        Core_Call(k.ram, k.cpu, PlaySoundEffectNear, {SOUND_SPINNING_BODY, k.e + ENEMY_X, SPINNING_BODY_VOLUME, 0});
    }
    k.SetE16(ENEMY_PITCH, k.ES16(ENEMY_PITCH) + 0x80);
    k.SetE16(ENEMY_HEADING, k.ES16(ENEMY_HEADING) + 0x40);
    const uint32_t r = k.MoveByVelocity();
    if (r != 0) {
        if (r & CONTACT_PLAYER) ThrownBodyHit(k);
        k.SetAction(ENEMY_ACT_DEATH);
        StopAndFall(k);
    }
}

void EnemyAI_ThrownBody(const EnemyTick& k) {
    if (k.FirstTick()) {
        k.SetPhase(ENEMY_PHASE_RUNNING);
        k.StartAnimation(k.A8(ENEMY_ACTION_ANIMATION));
        k.SetHovering();
    }
    int32_t n[3];
    for (uint32_t c = 0; c < 3; ++c) n[c] = AddWrap(k.ES32(ENEMY_X + 4 * c), k.ES16(ENEMY_VELOCITY + 2 * c));
    const uint32_t heightWord = k.E16(ENEMY_HEIGHT) | ((k.Flags() & ENEMY_FLAG_COLLISION_OPTIONS) << 16);
    const uint32_t r = Core_Call(k.ram, k.cpu, MoveWithCollision,
                                 {U32(n[0]), U32(n[1]), U32(n[2]), k.E16(ENEMY_RADIUS), heightWord,
                                  Ram_Read32(k.ram, ENEMY_MOVE_MASK) & 0xFFFF});
    // It flies on through the player, hurting it; anything else stops it.
    if (r == 0 || (r & CONTACT_PLAYER)) {
        if (r != 0) ThrownBodyHit(k);
        for (uint32_t c = 0; c < 3; ++c) k.SetE32(ENEMY_X + 4 * c, n[c]);
    } else {
        k.SetE16(ENEMY_VX, 0);
        k.SetE16(ENEMY_VY, 0);
        k.SetE16(ENEMY_VZ, 0);
    }
    k.PlayAnimation(k.Step());
    if (k.AnimationEnded()) {
        k.SetAction(ENEMY_ACT_DEATH);
        k.SetE8(ENEMY_VERTICAL_STATE, ENEMY_FALLING);
    }
}
