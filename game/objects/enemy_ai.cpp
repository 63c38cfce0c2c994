#include "game/objects/enemy_ai.h"

#include "console/system/bios_stubs.h"
#include "core/function_map.h"
#include "core/routine_list.h"
#include "game/core/body_collision.h"
#include "game/core/game_math.h"
#include "game/core/map_load.h"
#include "game/core/sound_effects.h"
#include "game/objects/enemy_actions.h"
#include "game/objects/enemy_motion.h"
#include "game/objects/enemy_query.h"
#include "game/player/player_damage.h"
#include "game/player/player_record.h"

namespace {

// The return address an interpreted hook sees: inside UpdateEnemyAI.
constexpr uint32_t UPDATE_ENEMY_AI_ADDRESS = 0x8003FBF8;

// The far and near reach of the enemies' sounds.
constexpr int32_t FAR_SOUND_VOLUME = 127, FAR_SOUND_RADIUS = 0x6000, FAR_SOUND_RANGE = 0x7800;
constexpr int32_t NEAR_SOUND_VOLUME = 110;
// A rider thrown off a vanished parent is put this far beside the player
// it landed in (plus its radius), and the test of its landing place.
constexpr int32_t RIDER_PLAYER_CLEARANCE = 800;
constexpr uint32_t RIDER_DROP_MASK = COLLIDE_MAP | COLLIDE_PLAYER;

int32_t S32At(const uint8_t* ram, uint32_t a) { return S32(Ram_Read32(ram, a)); }

bool ParentActive(const uint8_t* ram, uint32_t parent) {
    return parent != 0 && Ram_Read8(ram, parent + ENEMY_ACTIVITY) == ENEMY_ACTIVITY_ACTIVE;
}

void Footprint(uint8_t* ram, CpuState& cpu, uint32_t e, int32_t sign) {
    Core_Call(ram, cpu, MarkFootprint,
              {Ram_Read32(ram, e + ENEMY_X), Ram_Read32(ram, e + ENEMY_Z), Ram_Read16(ram, e + ENEMY_RADIUS),
               U32(sign)});
}

// Step 3: the action's sound trigger, on the frame the previous tick left.
void SoundTrigger(uint8_t* ram, CpuState& cpu, uint32_t e) {
    const uint32_t a = Ram_Read32(ram, e + ENEMY_ACTION_RECORD);
    // Without a record the console read the header at address 0, whatever
    // low RAM held there; no record is a record without a sound.
    if (a == 0 || Ram_Read8(ram, a + ENEMY_ACTION_SOUND) == 255) return;
    const uint32_t trigger = Ram_Read16(ram, a + ENEMY_ACTION_SOUND_TRIGGER);
    const int32_t p = int32_t(trigger & ENEMY_TRIGGER_PARAM);
    bool play = false;
    switch (trigger & ENEMY_TRIGGER_MODE) {
        case ENEMY_TRIGGER_KEY_FRAME:
            play = Core_Call(ram, cpu, EnemyFramePassed, {e, U32(p)}) != 0;
            break;
        case ENEMY_TRIGGER_PERIODIC: {
            // Enemies of one type call in turn: each has its phase in the
            // period. A period of 0 divided by zero on the console, whose
            // trap left 0 in both: such a trigger plays every frame, which
            // the safe division keeps without a trap line every frame.
            const int32_t index = S32At(ram, ENEMY_LOOP_INDEX);
            const int32_t phase = RemS32NoTrap(DivS32NoTrap(MulWrap(p, index), 3), p);
            play = RemS32NoTrap(S32At(ram, ENEMY_FRAME_COUNTER), p) == phase;
            break;
        }
        case ENEMY_TRIGGER_RANDOM:
            play = Sra(S32(Core_Call(ram, cpu, BiosStub_Rand)), 3) < p;
            break;
        default:
            break;
    }
    if (play) Core_Call(ram, cpu, PlayEnemyActionSound, {e});
}

// Step 4: the behaviour of the action id. Ids without their own code (6-8,
// 31-239, above 240, and 255 for no action) are the map module's.
void Behaviour(uint8_t* ram, CpuState& cpu, uint32_t e) {
    const EnemyTick k{ram, cpu, e, Ram_Read32(ram, e + ENEMY_ACTION_RECORD), Ram_Read32(ram, CURRENT_ENEMY_TYPE)};
    switch (Ram_Read8(ram, e + ENEMY_ACTION)) {
        case 0: EnemyAI_Idle(k); return;
        case 1: EnemyAI_Wander(k); return;
        case 2: EnemyAI_Reaction(k); return;
        case 3: EnemyAI_Death(k); return;
        case 4: EnemyAI_StandingStrike(k); return;
        case 5: EnemyAI_KeepDistance(k); return;
        case 9: EnemyAI_Leap(k); return;
        case 10: EnemyAI_HoverDrift(k); return;
        case 11: EnemyAI_Dive(k); return;
        case 12:
        case 16: EnemyAI_FlyingPatrol(k); return;
        case 13:
        case 17: EnemyAI_FlyingApproach(k); return;
        case 14: EnemyAI_TurningPose(k); return;
        case 15: EnemyAI_WalkOnce(k); return;
        case 18: EnemyAI_FlyingStrike(k); return;
        case 19: EnemyAI_Guard(k); return;
        case 20: EnemyAI_BackOff(k); return;
        case 21: EnemyAI_EmergeAndRun(k); return;
        case 22: EnemyAI_PlayOnce(k); return;
        case 23: EnemyAI_RepeatedStrike(k); return;
        case 24: EnemyAI_ChargingStrike(k); return;
        case 25: EnemyAI_AttackScript(k); return;
        case 26: EnemyAI_PopOut(k); return;
        case 27: EnemyAI_ReturnHome(k); return;
        case 28: EnemyAI_SpinningThrow(k); return;
        case 29: EnemyAI_RiseFromBelow(k); return;
        case 30: EnemyAI_ThrownBody(k); return;
        case 240: EnemyAI_Hovering(k); return;
        default: {
            const uint32_t ra = cpu[RA];
            cpu[RA] = UPDATE_ENEMY_AI_ADDRESS;
            Core_CallAddress(ram, cpu, Map_HookAddress(ram, MAP_HOOK_ON_ENEMY_ACTION));
            cpu[RA] = ra;
            return;
        }
    }
}

// An attached enemy sits at its parent's joint, turned with the parent.
void FollowParent(uint8_t* ram, CpuState& cpu, uint32_t e, uint32_t parent) {
    for (uint32_t b = 0; b < ENEMY_ANGLE_BLOCK_SIZE; b += 4)
        Ram_Write32(ram, e + ENEMY_ANGLES + b, Ram_Read32(ram, parent + ENEMY_ANGLES + b));
    Core_StackFrame frame(cpu, 32);
    const uint32_t v = frame.Base(), j = frame.Base() + 16;
    const uint32_t type = Ram_Read32(ram, CURRENT_ENEMY_TYPE);
    Core_Call(ram, cpu, RotateVectorByAngles, {e + ENEMY_ANGLES, type + ENEMY_TYPE_CENTRE, v});
    Core_Call(ram, cpu, GetEnemyJointPosition, {parent, U32(S16(Ram_Read16(ram, e + ENEMY_X_OFFSET))), j});
    for (uint32_t c = 0; c < 3; ++c) {
        const int32_t p = S32At(ram, parent + ENEMY_X + 4 * c);
        Ram_Write32(ram, e + ENEMY_X + 4 * c, U32(SubWrap(AddWrap(p, S32At(ram, j + 4 * c)), S32At(ram, v + 4 * c))));
    }
}

// Step 5. Returns false when the enemy's own vertical motion is not to run.
void Attached(uint8_t* ram, CpuState& cpu, uint32_t e) {
    const uint32_t parent = Ram_Read32(ram, PARENT_ENEMY);
    if (Ram_Read8(ram, e + ENEMY_KIND) == ENEMY_KIND_HIT_ZONE) {
        Ram_Write8(ram, e + ENEMY_LAYER, 0);
        if (!ParentActive(ram, parent)) {
            Ram_Write8(ram, e + ENEMY_ACTIVITY, ENEMY_ACTIVITY_DORMANT);
            return;
        }
        if (Ram_Read8(ram, parent + ENEMY_ACTION) == ENEMY_ACT_DEATH) {
            // The hit zone dies with its parent, without a death of its own.
            Ram_Write8(ram, e + ENEMY_ACTION, ENEMY_ACT_DEATH);
            Ram_Write8(ram, e + ENEMY_PHASE, ENEMY_PHASE_RUNNING);
            Ram_Write16(ram, e + ENEMY_WORK, uint16_t(ENEMY_DEATH_WITH_PARENT));
            return;
        }
        FollowParent(ram, cpu, e, parent);
        return;
    }
    // A link that names no slot is a parent that is not active (the
    // console read the slot at address 0).
    if (parent != 0) Ram_Write8(ram, e + ENEMY_LAYER, Ram_Read8(ram, parent + ENEMY_LAYER));
    if (ParentActive(ram, parent)) {
        FollowParent(ram, cpu, e, parent);
        return;
    }
    // The rider drops off.
    uint32_t flags = (Ram_Read32(ram, e + ENEMY_FLAGS) & ~ENEMY_FLAG_ATTACHED) | ENEMY_FLAG_NO_APPROACH;
    Ram_Write32(ram, e + ENEMY_FLAGS, flags);
    const uint32_t radius = Ram_Read16(ram, e + ENEMY_RADIUS);
    const uint32_t r = Core_Call(ram, cpu, MoveWithCollision,
                                 {Ram_Read32(ram, e + ENEMY_X), Ram_Read32(ram, e + ENEMY_Y),
                                  Ram_Read32(ram, e + ENEMY_Z), radius, Ram_Read16(ram, e + ENEMY_HEIGHT),
                                  RIDER_DROP_MASK});
    if (r & CONTACT_PLAYER)
        Ram_Write32(ram, e + ENEMY_X,
                    U32(AddWrap(S32At(ram, e + ENEMY_X), RIDER_PLAYER_CLEARANCE + int32_t(radius))));
    if (r & 0xF) flags |= ENEMY_FLAG_BASE_FLOOR;
    Ram_Write32(ram, e + ENEMY_FLAGS, flags);
    if (flags & ENEMY_FLAG_DIES_ON_LANDING) Core_Call(ram, cpu, SetEnemyAction, {e, ENEMY_ACT_DEATH});
    // It keeps the parent's last velocity (none without a parent).
    for (uint32_t b = 0; b < 8; b += 4)
        Ram_Write32(ram, e + ENEMY_VELOCITY + b,
                    parent != 0 ? Ram_Read32(ram, parent + ENEMY_VELOCITY + b) : 0);
}

}  // namespace

// ---- EnemyTick ---------------------------------------------------------

int32_t EnemyTick::PlayerX() const { return S32At(ram, PLAYER_RECORD + PLAYER_X); }
int32_t EnemyTick::PlayerY() const { return S32At(ram, PLAYER_RECORD + PLAYER_Y); }
int32_t EnemyTick::PlayerZ() const { return S32At(ram, PLAYER_RECORD + PLAYER_Z); }
int32_t EnemyTick::Rand() const { return S32(Core_Call(ram, cpu, BiosStub_Rand)); }

void EnemyTick::StartAnimation(uint32_t animation) const { Core_Call(ram, cpu, StartEnemyAnimation, {animation}); }
void EnemyTick::SetAnimation(uint32_t animation) const { Core_Call(ram, cpu, SetEnemyAnimation, {animation}); }
void EnemyTick::LoopAnimation(int32_t step) const { Core_Call(ram, cpu, LoopEnemyAnimation, {e, U32(step)}); }
void EnemyTick::PlayAnimation(int32_t step) const { Core_Call(ram, cpu, PlayEnemyAnimation, {e, U32(step)}); }
bool EnemyTick::FramePassed(uint32_t key) const { return Core_Call(ram, cpu, EnemyFramePassed, {e, key}) != 0; }
void EnemyTick::End() const { Core_Call(ram, cpu, EndEnemyAction); }
void EnemyTick::SetHovering() const { Core_Call(ram, cpu, SetEnemyHovering); }
void EnemyTick::SetAction(uint32_t id) const { Core_Call(ram, cpu, SetEnemyAction, {e, id}); }

uint32_t EnemyTick::Slide(uint32_t friction, uint32_t options) const {
    return Core_Call(ram, cpu, SlideEnemy, {friction, options});
}
uint32_t EnemyTick::Accelerate(int32_t heading, int32_t speed, int32_t acceleration, uint32_t options) const {
    return Core_Call(ram, cpu, AccelerateEnemy, {U32(heading), U32(speed), U32(acceleration), options});
}
void EnemyTick::Turn(int32_t heading, int32_t rate, int32_t turnAcceleration) const {
    Core_Call(ram, cpu, TurnEnemyToward, {e, U32(heading), U32(rate), U32(turnAcceleration)});
}
uint32_t EnemyTick::Steer(int32_t heading, int32_t speed, int32_t rate, int32_t acceleration,
                          int32_t turnAcceleration, uint32_t options) const {
    return Core_Call(ram, cpu, SteerEnemy,
                     {U32(heading), U32(speed), U32(rate), U32(acceleration), U32(turnAcceleration), options});
}
int32_t EnemyTick::SteerToPoint(int32_t x, int32_t z, int32_t speed, int32_t rate, int32_t last, int32_t acceleration,
                                int32_t turnAcceleration, uint32_t options) const {
    return S32(Core_Call(ram, cpu, SteerEnemyToPoint,
                         {U32(x), U32(z), U32(speed), U32(rate), U32(last), U32(acceleration), U32(turnAcceleration),
                          options}));
}
uint32_t EnemyTick::SteerFlying(uint32_t angles, int32_t speed, int32_t rate, int32_t acceleration,
                                int32_t turnAcceleration, uint32_t options) const {
    return Core_Call(ram, cpu, SteerFlyingEnemy,
                     {angles, U32(speed), U32(rate), U32(acceleration), U32(turnAcceleration), options});
}
void EnemyTick::ChooseFlyingAnimation(uint32_t straight, uint32_t left, uint32_t right, uint32_t sink, uint32_t rise,
                                      int32_t step) const {
    Core_Call(ram, cpu, ::ChooseFlyingAnimation, {straight, left, right, sink, rise, U32(step)});
}
uint32_t EnemyTick::MoveByVelocity() const { return Core_Call(ram, cpu, MoveEnemyByVelocity, {e + ENEMY_VELOCITY}); }

void EnemyTick::HitPlayer(uint32_t c0, uint32_t c1, uint32_t c2, uint32_t status, uint32_t c3, uint32_t c4,
                          uint32_t c5, uint32_t c6, uint32_t c7) const {
    Core_Call(ram, cpu, ApplyStatusEffect, {c0, c1, c2, status, c3, c4, c5, c6, c7, 4096, 10, e + ENEMY_X});
}

// ---- Routines ------------------------------------------------------------

void EnemySoundPitch(uint8_t* ram, CpuState& cpu) {
    const int32_t y = S16(Ram_Read16(ram, cpu[A0] + ENEMY_SCALE_Y));
    // Larger enemies sound lower: a note an eighth of the scale's steps
    // below, the ends held.
    const int32_t base = y < 1024 ? 12 : y > 7423 ? -12 : 16 - Sra(y, 8);
    const int32_t r = S32(Core_Call(ram, cpu, BiosStub_Rand));
    cpu[V0] = U32(base + Sra(MulWrap(r, 5), 15) - 2);
}

void PlayEnemyActionSound(uint8_t* ram, CpuState& cpu) {
    const uint32_t e = cpu[A0];
    const uint32_t a = Ram_Read32(ram, e + ENEMY_ACTION_RECORD);
    if (a == 0) return;
    const uint32_t s = Ram_Read8(ram, a + ENEMY_ACTION_SOUND);
    const uint32_t pitch = Core_Call(ram, cpu, EnemySoundPitch, {e});
    if (s & ENEMY_SOUND_FAR)
        Core_Call(ram, cpu, PlaySoundEffectAt,
                  {(s & 0x7F) + ENEMY_SOUND_FIRST, e + ENEMY_X, U32(FAR_SOUND_VOLUME), U32(FAR_SOUND_RADIUS),
                   U32(FAR_SOUND_RANGE), pitch});
    else
        Core_Call(ram, cpu, PlaySoundEffectNear, {s + ENEMY_SOUND_FIRST, e + ENEMY_X, U32(NEAR_SOUND_VOLUME), pitch});
}

void UpdateEnemyAI(uint8_t* ram, CpuState& cpu) {
    const uint32_t e = Ram_Read32(ram, CURRENT_ENEMY);
    if (e == 0) return;
    Ram_Write32(ram, ENEMY_MOVE_MASK,
                (Ram_Read32(ram, e + ENEMY_FLAGS) & ENEMY_FLAG_MAP_ONLY) ? ENEMY_MASK_MAP_ONLY : ENEMY_MASK_BODIES);
    // The enemy's own footprint leaves the grid for the frame, so that its
    // moves do not meet itself.
    Footprint(ram, cpu, e, -1);
    SoundTrigger(ram, cpu, e);
    Behaviour(ram, cpu, e);
    const uint32_t flags = Ram_Read32(ram, e + ENEMY_FLAGS);
    if (flags & ENEMY_FLAG_ATTACHED)
        Attached(ram, cpu, e);
    else if (!(flags & ENEMY_FLAG_RIDES_OBJECT))
        Core_Call(ram, cpu, EnemyVerticalMotion);
    // An enemy that went to sleep or finished dying leaves no footprint.
    if (Ram_Read8(ram, e + ENEMY_ACTIVITY) == ENEMY_ACTIVITY_ACTIVE) Footprint(ram, cpu, e, +1);
}

DM_ROUTINES(
    DM_ROUTINE(0x8003FAE8, EnemySoundPitch),
    DM_ROUTINE(0x8003FB58, PlayEnemyActionSound),
    DM_ROUTINE(0x8003FBF8, UpdateEnemyAI));
