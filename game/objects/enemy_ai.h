// One frame of one enemy's behaviour: the footprint lifted for the frame,
// the collision mask of its moves, the sound trigger of its action, the
// behaviour of the action id (idle, wander, strikes, flight, death...; ids
// without their own code go to the map module), attached enemies kept on
// their parent, the vertical motion, and the footprint laid again. Also the
// two sound routines of the action record.
//
// The behaviours themselves are host helpers of UpdateEnemyAI's switch,
// in enemy_behaviour_move.cpp (standing, moving, flying, shape changes),
// enemy_behaviour_combat.cpp (strikes, leaps, dives, thrown bodies, the
// attack script) and enemy_death.cpp (the death action).
#pragma once
#include <cstdint>

#include "core/arith.h"
#include "core/call.h"
#include "core/console_ram.h"
#include "core/cpu_state.h"
#include "game/objects/enemy.h"

void UpdateEnemyAI(uint8_t* ram, CpuState& cpu);         // on CurrentEnemy
void PlayEnemyActionSound(uint8_t* ram, CpuState& cpu);  // a0 slot
void EnemySoundPitch(uint8_t* ram, CpuState& cpu);       // a0 slot; v0 pitch offset

// The enemy sounds are the sound effects from this id on.
constexpr uint32_t ENEMY_SOUND_FIRST = 96;
constexpr uint32_t ENEMY_SOUND_FAR = 0x80;  // bit of the action's sound byte
// The sound trigger word of the action record: mode in bits 14-15.
constexpr uint32_t ENEMY_TRIGGER_MODE = 0xC000;
constexpr uint32_t ENEMY_TRIGGER_PARAM = 0x3FFF;
constexpr uint32_t ENEMY_TRIGGER_KEY_FRAME = 0x0000;
constexpr uint32_t ENEMY_TRIGGER_PERIODIC = 0x4000;
constexpr uint32_t ENEMY_TRIGGER_RANDOM = 0x8000;
// An animation has ended when its frame has reached this.
constexpr uint32_t ENEMY_FRAME_END = 0xFFF;
// The guard's state while it is up: weapon hits lower no hit points.
constexpr int32_t ENEMY_GUARD_UP = 16;
// The death counter of a hit zone that died with its parent.
constexpr int16_t ENEMY_DEATH_WITH_PARENT = 99;
// The collision masks of an enemy's moves: the map and objects only, or the
// map, enemies, objects and the player as well.
constexpr uint32_t ENEMY_MASK_MAP_ONLY = 0x03;
constexpr uint32_t ENEMY_MASK_BODIES = 0x93;

// The enemy a behaviour branch works on: the current slot E, its action
// record A (never 0 inside a behaviour that reads it) and its type T, with
// the readers and the operations of the animation and motion routines the
// branches call, each on the current enemy.
struct EnemyTick {
    uint8_t* ram;
    CpuState& cpu;
    uint32_t e, a, t;

    // Action record members: u8, u16 and s16.
    uint32_t A8(uint32_t n) const { return Ram_Read8(ram, a + n); }
    uint32_t A16(uint32_t n) const { return Ram_Read16(ram, a + n); }
    int32_t AS16(uint32_t n) const { return S16(Ram_Read16(ram, a + n)); }
    int32_t Step() const { return AS16(ENEMY_ACTION_STEP); }
    // Type members.
    uint32_t T8(uint32_t n) const { return Ram_Read8(ram, t + n); }
    uint32_t T16(uint32_t n) const { return Ram_Read16(ram, t + n); }
    // Slot members.
    uint32_t E8(uint32_t n) const { return Ram_Read8(ram, e + n); }
    uint32_t E16(uint32_t n) const { return Ram_Read16(ram, e + n); }
    int32_t ES16(uint32_t n) const { return S16(Ram_Read16(ram, e + n)); }
    int32_t ES32(uint32_t n) const { return S32(Ram_Read32(ram, e + n)); }
    uint32_t Flags() const { return Ram_Read32(ram, e + ENEMY_FLAGS); }
    void SetE8(uint32_t n, uint32_t v) const { Ram_Write8(ram, e + n, uint8_t(v)); }
    void SetE16(uint32_t n, int32_t v) const { Ram_Write16(ram, e + n, uint16_t(v)); }
    void SetE32(uint32_t n, int32_t v) const { Ram_Write32(ram, e + n, U32(v)); }
    uint32_t Phase() const { return E8(ENEMY_PHASE); }
    bool FirstTick() const { return Phase() == ENEMY_PHASE_SET; }
    void SetPhase(uint32_t p) const { SetE8(ENEMY_PHASE, p); }
    uint32_t Frame() const { return E16(ENEMY_FRAME); }
    bool AnimationEnded() const { return Frame() >= ENEMY_FRAME_END; }
    // The work area's halfwords (+112, +114, ...).
    int32_t Work(uint32_t n) const { return ES16(ENEMY_WORK + n); }
    void SetWork(uint32_t n, int32_t v) const { SetE16(ENEMY_WORK + n, v); }

    // The player's position.
    int32_t PlayerX() const;
    int32_t PlayerY() const;
    int32_t PlayerZ() const;
    int32_t Rand() const;

    // The animation routines.
    void StartAnimation(uint32_t animation) const;
    void SetAnimation(uint32_t animation) const;
    void LoopAnimation(int32_t step) const;
    void PlayAnimation(int32_t step) const;
    bool FramePassed(uint32_t key) const;
    void End() const;
    void SetHovering() const;
    void SetAction(uint32_t id) const;
    // The motion routines; those of the horizontal move give its result bits.
    uint32_t Slide(uint32_t friction, uint32_t options) const;
    uint32_t Accelerate(int32_t heading, int32_t speed, int32_t acceleration, uint32_t options) const;
    void Turn(int32_t heading, int32_t rate, int32_t turnAcceleration) const;
    uint32_t Steer(int32_t heading, int32_t speed, int32_t rate, int32_t acceleration, int32_t turnAcceleration,
                   uint32_t options) const;
    int32_t SteerToPoint(int32_t x, int32_t z, int32_t speed, int32_t rate, int32_t last, int32_t acceleration,
                         int32_t turnAcceleration, uint32_t options) const;
    uint32_t SteerFlying(uint32_t angles, int32_t speed, int32_t rate, int32_t acceleration, int32_t turnAcceleration,
                         uint32_t options) const;
    void ChooseFlyingAnimation(uint32_t straight, uint32_t left, uint32_t right, uint32_t sink, uint32_t rise,
                               int32_t step) const;
    uint32_t MoveByVelocity() const;
    // A hit on the player with the two multipliers of the enemies' hits and
    // the enemy's position as the attacker's.
    void HitPlayer(uint32_t c0, uint32_t c1, uint32_t c2, uint32_t status, uint32_t c3, uint32_t c4, uint32_t c5,
                   uint32_t c6, uint32_t c7) const;
};

// The behaviour branches, by action id.
// Standing, moving and flying (enemy_behaviour_move.cpp).
void EnemyAI_Idle(const EnemyTick& k);               // 0
void EnemyAI_Wander(const EnemyTick& k);             // 1
void EnemyAI_Reaction(const EnemyTick& k);           // 2
void EnemyAI_KeepDistance(const EnemyTick& k);       // 5
void EnemyAI_HoverDrift(const EnemyTick& k);         // 10
void EnemyAI_FlyingPatrol(const EnemyTick& k);       // 12, 16
void EnemyAI_FlyingApproach(const EnemyTick& k);     // 13, 17
void EnemyAI_TurningPose(const EnemyTick& k);        // 14
void EnemyAI_WalkOnce(const EnemyTick& k);           // 15
void EnemyAI_Guard(const EnemyTick& k);              // 19
void EnemyAI_BackOff(const EnemyTick& k);            // 20
void EnemyAI_PlayOnce(const EnemyTick& k);           // 22
void EnemyAI_PopOut(const EnemyTick& k);             // 26
void EnemyAI_ReturnHome(const EnemyTick& k);         // 27
void EnemyAI_RiseFromBelow(const EnemyTick& k);      // 29
void EnemyAI_Hovering(const EnemyTick& k);           // 240
// Combat (enemy_behaviour_combat.cpp).
void EnemyAI_StandingStrike(const EnemyTick& k);     // 4
void EnemyAI_Leap(const EnemyTick& k);               // 9
void EnemyAI_Dive(const EnemyTick& k);               // 11
void EnemyAI_FlyingStrike(const EnemyTick& k);       // 18
void EnemyAI_EmergeAndRun(const EnemyTick& k);       // 21
void EnemyAI_RepeatedStrike(const EnemyTick& k);     // 23
void EnemyAI_ChargingStrike(const EnemyTick& k);     // 24
void EnemyAI_AttackScript(const EnemyTick& k);       // 25
void EnemyAI_SpinningThrow(const EnemyTick& k);      // 28
void EnemyAI_ThrownBody(const EnemyTick& k);         // 30
// The death (enemy_death.cpp).
void EnemyAI_Death(const EnemyTick& k);              // 3

// The attack script's control words (from A+26 on, action 25).
constexpr uint16_t SCRIPT_RESTART = 0x8000;
constexpr uint16_t SCRIPT_BURST = 0x8001;
constexpr uint16_t SCRIPT_OFFSET_ATTACK = 0x8002;
constexpr uint16_t SCRIPT_DATA = 0x8003;
constexpr uint16_t SCRIPT_TWO_JOINTS = 0x8004;
constexpr uint32_t SCRIPT_START = 26;
