/*
 * Picks what an enemy does next and moves its animation along. ChooseEnemyAction scores the
 * entries of the current type's action list through ScoreEnemyAction and hands the best to
 * SetRecord, which stores the record, its id and a fresh phase in the slot. That phase then gates
 * the next choice, until the action opens itself to replacement or EndEnemyAction clears it. The
 * choice, the ending and the start of an animation work on CURRENT_ENEMY, so that word must be set
 * before they are called; the lookups, setters and frame steps take their slot or type in
 * registers. Loop and Play record the size of each advance, which EnemyFramePassed needs to tell
 * whether a key frame was crossed.
 */
#include "game/objects/enemy_actions.h"

#include "console/system/bios_stubs.h"
#include "core/arith.h"
#include "core/call.h"
#include "core/console_ram.h"
#include "core/routine_list.h"
#include "game/core/game_math.h"
#include "game/core/map_load.h"
#include "game/objects/enemy.h"
#include "game/objects/enemy_spawn.h"
#include "game/player/player_record.h"

namespace {

// The return address the map hook sees: inside ScoreEnemyAction.
constexpr uint32_t SCORE_ACTION_ADDRESS = 0x8003BB98;

int32_t SlotS32(const uint8_t* ram, uint32_t a) { return S32(Ram_Read32(ram, a)); }

int32_t RandomBelowOf(uint8_t* ram, CpuState& cpu, int32_t n) {
    return S32(Core_Call(ram, cpu, RandomBelow, {U32(n)}));
}

// The same five ids share the strike case in Score; a strike added there belongs here too, or
// stepping back after it is not favoured.
bool IsStrike(uint32_t id) {
    return id == ENEMY_ACT_APPROACH || id == ENEMY_ACT_STRIKE_18 || id == ENEMY_ACT_STRIKE_23 ||
           id == ENEMY_ACT_STRIKE_24 || id == ENEMY_ACT_STRIKE_132;
}

// The enemy's heading against the direction to the player: within the
// half-arc h on either side.
bool PlayerWithinArc(uint8_t* ram, CpuState& cpu, uint32_t slot, int32_t h) {
    const int32_t px = SlotS32(ram, PLAYER_RECORD + PLAYER_X), pz = SlotS32(ram, PLAYER_RECORD + PLAYER_Z);
    const int32_t a = Math_Atan2Angle(ram, cpu, SubWrap(px, SlotS32(ram, slot + ENEMY_X)),
                                      SubWrap(pz, SlotS32(ram, slot + ENEMY_Z)));
    // The mask folds the difference into 0-4095, so a small turn to the other side shows up near
    // 4096. With h = 320, a difference of 100 passes the first test and one of -96, held as 4000,
    // passes the second because it is at least 3776.
    const int32_t dev = SubWrap(S16(Ram_Read16(ram, slot + ENEMY_HEADING)), a) & 0xFFF;
    return dev <= h || dev >= 4096 - h;
}

// Map-defined ids ask the map module whether the action is open at this
// distance.
int32_t AskMoveTarget(uint8_t* ram, CpuState& cpu, uint32_t action, int32_t d) {
    // The hook runs with a substituted return address, so the caller's is kept and put back
    // afterwards. V0 is cleared so that no value from an earlier call stands there when the hook
    // starts.
    const uint32_t ra = cpu[RA];
    cpu[RA] = SCORE_ACTION_ADDRESS;
    cpu[V0] = 0;
    const uint32_t answer = Core_CallAddressWith(ram, cpu, Map_HookAddress(ram, MAP_HOOK_ON_ENEMY_MOVE_TARGET),
                                                 {action, U32(d)});
    cpu[RA] = ra;
    return S32(answer);
}

// A positive score competes by size. Zero does not exclude an action: it still beats the choice's
// starting -2 and is taken when nothing scores higher. Only ENEMY_ACTION_INELIGIBLE rules an
// action out.
int32_t Score(uint8_t* ram, CpuState& cpu, uint32_t action, int32_t d) {
    const uint32_t slot = Ram_Read32(ram, CURRENT_ENEMY);
    // Compared by record address, not by id. After EndEnemyAction the record is 0, so the action
    // that just ended is weighed like any other.
    const bool current = Ram_Read32(ram, slot + ENEMY_ACTION_RECORD) == action;
    const int32_t w = Ram_Read8(ram, action + (current ? ENEMY_ACTION_WEIGHT_KEPT : ENEMY_ACTION_WEIGHT));
    const uint32_t flags = Ram_Read32(ram, slot + ENEMY_FLAGS);
    auto u16 = [&](uint32_t at) { return int32_t(Ram_Read16(ram, action + at)); };
    auto u8 = [&](uint32_t at) { return int32_t(Ram_Read8(ram, action + at)); };
    const uint32_t id = Ram_Read8(ram, action + ENEMY_ACTION_ID);
    switch (id) {
        case ENEMY_ACTION_NONE:
        case ENEMY_ACT_REACTION:
        case ENEMY_ACT_DEATH:
        case ENEMY_ACT_22:
            return 0;
        case ENEMY_ACT_APPROACH:
        case ENEMY_ACT_STRIKE_18:
        case ENEMY_ACT_STRIKE_23:
        case ENEMY_ACT_STRIKE_24:
        case ENEMY_ACT_STRIKE_132: {
            const int32_t range = u16(26);
            if ((flags & ENEMY_FLAG_NO_APPROACH) || d > range) return 0;
            // The player's middle against the body's extent and a reach
            // below its feet.
            const int32_t p = AddWrap(SlotS32(ram, PLAYER_RECORD + PLAYER_Y), 200);
            // Y grows downward: the top of the body is y minus the height. With y = 0 and a height
            // of 1000, the player's middle must lie between -1000 and 2100.
            const int32_t y = SlotS32(ram, slot + ENEMY_Y);
            if (p < SubWrap(y, Ram_Read16(ram, slot + ENEMY_HEIGHT)) || p > AddWrap(y, 2100)) return 0;
            if (!PlayerWithinArc(ram, cpu, slot, u8(16) * 16)) return 0;
            if (current) return RandomBelowOf(ram, cpu, u8(ENEMY_ACTION_WEIGHT_KEPT));
            // The weight falls with distance in three bands. With range 3000, near 1024 and w =
            // 60, the draw is from 60 below 1024, from 50 below the midpoint 2012, and from 40
            // beyond it. If near exceeds the range, the full weight holds throughout.
            const int32_t near = u8(14) * 64;
            if (d < near) return RandomBelowOf(ram, cpu, w);
            if (d < (range + near) / 2) return RandomBelowOf(ram, cpu, w - w / 6);
            return RandomBelowOf(ram, cpu, w - w / 3);
        }
        case ENEMY_ACT_STEP_BACK:
        case ENEMY_ACT_STEP_BACK_13: {
            // Continuing and starting have separate distance limits, at +18 and +16, so a step
            // back under way can last beyond the distance at which it would begin.
            if (current) return d <= u16(18) ? RandomBelowOf(ram, cpu, u8(ENEMY_ACTION_WEIGHT_KEPT)) : 0;
            int32_t s = d <= u16(16) ? RandomBelowOf(ram, cpu, u8(ENEMY_ACTION_WEIGHT)) : 0;
            // The slot's id byte is read rather than the record, because EndEnemyAction clears the
            // record but leaves the id: a strike that has just ended still doubles the score.
            if (IsStrike(Ram_Read8(ram, slot + ENEMY_ACTION))) s = MulWrap(s, 2);
            return s;
        }
        case ENEMY_ACT_9: {
            if (d > u16(12)) return 0;
            const int32_t dy = SubWrap(SlotS32(ram, PLAYER_RECORD + PLAYER_Y), SlotS32(ram, slot + ENEMY_Y));
            // On about the same level it is taken only one time in eight.
            if (dy >= -1023 && dy <= 1023 && S32(Core_Call(ram, cpu, BiosStub_Rand)) > 4095)
                return ENEMY_ACTION_INELIGIBLE;
            // Facing away gives ineligible here, not 0, so the leap cannot be picked even as a
            // fallback, whereas being out of range leaves it at 0.
            return PlayerWithinArc(ram, cpu, slot, 320) ? RandomBelowOf(ram, cpu, w) : ENEMY_ACTION_INELIGIBLE;
        }
        case ENEMY_ACT_11:
            if (d > u16(26)) return 0;
            return PlayerWithinArc(ram, cpu, slot, 320) ? RandomBelowOf(ram, cpu, w) : 0;
        case ENEMY_ACT_SWING_REACTION_19:
        case ENEMY_ACT_SWING_REACTION_20:
            // Counts only while the player is swinging a weapon within reach.
            if (d > u16(14) || S16(Ram_Read16(ram, PLAYER_RECORD + PLAYER_SWING_FRAME)) == PLAYER_NO_SWING) return 0;
            return PlayerWithinArc(ram, cpu, slot, u8(12) * 32) ? RandomBelowOf(ram, cpu, w) : 0;
        case ENEMY_ACT_25:
            // Both limits are inclusive: the player must stand in the ring from +20 to +22.
            if ((flags & ENEMY_FLAG_NO_APPROACH) || d > u16(22) || d < u16(20)) return 0;
            return PlayerWithinArc(ram, cpu, slot, u8(13) * 16) ? RandomBelowOf(ram, cpu, w) : 0;
        case ENEMY_ACT_27:
            return d < u16(12) ? 0 : RandomBelowOf(ram, cpu, w);
        case ENEMY_ACTION_ID_TALK:
            // Chosen only when every other action is ineligible.
            return -1;
        default:
            // Ids 132 and 255 have their own cases above and never reach the map module. Lower ids
            // without a case are weighed with no test of distance or facing.
            if (id >= 128) {
                if (AskMoveTarget(ram, cpu, action, d) == 0) return ENEMY_ACTION_INELIGIBLE;
                return RandomBelowOf(ram, cpu, w);
            }
            return RandomBelowOf(ram, cpu, w);
    }
}

// The first match wins, so a second record with the same id is not found. The list ends at a zero
// word or after sixteen entries.
uint32_t FindAction(const uint8_t* ram, uint32_t type, uint32_t id) {
    for (uint32_t k = 0; k < ENEMY_TYPE_ACTION_COUNT; ++k) {
        const uint32_t a = Ram_Read32(ram, type + ENEMY_TYPE_FIRST_ACTION + 4 * k);
        if (a == 0) return 0;
        if (Ram_Read8(ram, a + ENEMY_ACTION_ID) == id) return a;
    }
    return 0;
}

// The old id must be saved before the new one overwrites it. Setting the same action again also
// restarts it, and leaves its own id as the previous one. Action 0 leaves the slot with id 255 and
// no phase to run.
void SetRecord(uint8_t* ram, uint32_t slot, uint32_t action) {
    Ram_Write8(ram, slot + ENEMY_PREVIOUS_ACTION, Ram_Read8(ram, slot + ENEMY_ACTION));
    Ram_Write32(ram, slot + ENEMY_ACTION_RECORD, action);
    if (action != 0) {
        Ram_Write8(ram, slot + ENEMY_ACTION, Ram_Read8(ram, action + ENEMY_ACTION_ID));
        Ram_Write8(ram, slot + ENEMY_PHASE, ENEMY_PHASE_SET);
    } else {
        Ram_Write8(ram, slot + ENEMY_ACTION, ENEMY_ACTION_NONE);
        Ram_Write8(ram, slot + ENEMY_PHASE, ENEMY_PHASE_NONE);
    }
}

uint16_t AbsStep(int32_t step) { return uint16_t(step < 0 ? -step : step); }

}  // namespace

void FindEnemyAction(uint8_t* ram, CpuState& cpu) { cpu[V0] = FindAction(ram, cpu[A0], cpu[A1] & 0xFF); }

void SetEnemyActionRecord(uint8_t* ram, CpuState& cpu) { SetRecord(ram, cpu[A0], cpu[A1]); }

// The type comes from the slot's own byte, not from the context words, so this works on an enemy
// other than the current one. An id missing from the type's list clears the slot's action.
void SetEnemyAction(uint8_t* ram, CpuState& cpu) {
    const uint32_t slot = cpu[A0];
    SetRecord(ram, slot, FindAction(ram, EnemyTypeAddr(Ram_Read8(ram, slot + ENEMY_TYPE)), cpu[A1] & 0xFF));
}

void ScoreEnemyAction(uint8_t* ram, CpuState& cpu) { cpu[V0] = U32(Score(ram, cpu, cpu[A0], S32(cpu[A1]))); }

void ChooseEnemyAction(uint8_t* ram, CpuState& cpu) {
    const int32_t d = S32(cpu[A0]);
    const uint32_t slot = Ram_Read32(ram, CURRENT_ENEMY), type = Ram_Read32(ram, CURRENT_ENEMY_TYPE);
    const uint8_t phase = Ram_Read8(ram, slot + ENEMY_PHASE);
    // An action set but not yet started is protected like a running one; otherwise a second choice
    // could replace it before its first tick.
    if (phase == ENEMY_PHASE_RUNNING || phase == ENEMY_PHASE_SET) return;
    // Lies between the talk script's -1, which can win, and the ineligible -3, which cannot.
    int32_t best = -2;
    uint32_t chosen = 0;
    for (uint32_t k = 0; k < ENEMY_TYPE_ACTION_COUNT; ++k) {
        const uint32_t a = Ram_Read32(ram, type + ENEMY_TYPE_FIRST_ACTION + 4 * k);
        if (a == 0) break;
        const int32_t s = S32(Core_Call(ram, cpu, ScoreEnemyAction, {a, U32(d)}));
        // A strict comparison, so on a tie the earlier entry stays: scores 0, 12, -3, 12 choose
        // the second action.
        if (s > best) {
            best = s;
            chosen = a;
        }
    }
    // With an empty list or nothing eligible, the slot keeps what it had.
    if (chosen == 0) return;
    // The running action goes on; an ended one is started again.
    if (chosen == Ram_Read32(ram, slot + ENEMY_ACTION_RECORD) && phase != ENEMY_PHASE_NONE) return;
    SetRecord(ram, slot, chosen);
}

// The record and phase are cleared before the call, so that a choice made from there sees no
// current action and is not turned away by a running phase.
void EndEnemyAction(uint8_t* ram, CpuState& cpu) {
    const uint32_t slot = Ram_Read32(ram, CURRENT_ENEMY);
    Ram_Write32(ram, slot + ENEMY_ACTION_RECORD, 0);
    Ram_Write8(ram, slot + ENEMY_PHASE, ENEMY_PHASE_NONE);
    Core_Call(ram, cpu, ReconsiderEnemyAction);
}

// Rewinds even when this animation is already shown, unlike SetEnemyAnimation.
void StartEnemyAnimation(uint8_t* ram, CpuState& cpu) {
    const uint8_t animation = uint8_t(cpu[A0]);
    if (animation == 255) return;
    const uint32_t slot = Ram_Read32(ram, CURRENT_ENEMY);
    Ram_Write8(ram, slot + ENEMY_ANIMATION, animation);
    Ram_Write16(ram, slot + ENEMY_FRAME, 0);
}

// Leaves the frame alone when the animation is already shown, so it can be called every tick
// without holding it at frame 0.
void SetEnemyAnimation(uint8_t* ram, CpuState& cpu) {
    const uint8_t animation = uint8_t(cpu[A0]);
    const uint32_t slot = Ram_Read32(ram, CURRENT_ENEMY);
    if (animation == 255 || animation == Ram_Read8(ram, slot + ENEMY_ANIMATION)) return;
    Ram_Write8(ram, slot + ENEMY_ANIMATION, animation);
    Ram_Write16(ram, slot + ENEMY_FRAME, 0);
}

// Wraps in both directions: 4000 + 200 becomes 104, and 50 - 100 becomes 4046.
void LoopEnemyAnimation(uint8_t* ram, CpuState& cpu) {
    const uint32_t slot = cpu[A0];
    const int32_t step = S16(cpu[A1]);
    Ram_Write16(ram, slot + ENEMY_FRAME_STEP, AbsStep(step));
    Ram_Write16(ram, slot + ENEMY_FRAME, uint16_t((Ram_Read16(ram, slot + ENEMY_FRAME) + step) & 0xFFF));
}

// Stops at the ends instead of wrapping: 4000 + 200 is held at 4095, and 50 - 100 at 0. The stored
// step keeps its full size even when the frame is cut short.
void PlayEnemyAnimation(uint8_t* ram, CpuState& cpu) {
    const uint32_t slot = cpu[A0];
    const int32_t step = S16(cpu[A1]);
    Ram_Write16(ram, slot + ENEMY_FRAME_STEP, AbsStep(step));
    int32_t frame = S16(uint32_t(Ram_Read16(ram, slot + ENEMY_FRAME) + step));
    frame = frame < 0 ? 0 : (frame > 4095 ? 4095 : frame);
    Ram_Write16(ram, slot + ENEMY_FRAME, uint16_t(frame));
}

// The window includes its start and excludes the current frame, so steady advances report a key
// once. With frame 250 and step 100, keys 150-249 pass and 250 waits for the next advance. Key
// 4095 never passes, since the frame goes no higher.
void EnemyFramePassed(uint8_t* ram, CpuState& cpu) {
    const uint32_t slot = cpu[A0];
    const int32_t key = int32_t(cpu[A1] & 0xFFFF);
    const int32_t frame = Ram_Read16(ram, slot + ENEMY_FRAME);
    const int32_t step = S16(Ram_Read16(ram, slot + ENEMY_FRAME_STEP));
    cpu[V0] = (key < frame && key >= frame - step) ? 1 : 0;
}

// Changes only the state byte; position and velocity stay as they are.
void SetEnemyHovering(uint8_t* ram, CpuState&) {
    Ram_Write8(ram, Ram_Read32(ram, CURRENT_ENEMY) + ENEMY_VERTICAL_STATE, ENEMY_HOVERING);
}

// SCORE_ACTION_ADDRESS repeats the address given to ScoreEnemyAction here, so the two must agree.
DM_ROUTINES(
    DM_ROUTINE(0x8003BB60, SetEnemyActionRecord),
    DM_ROUTINE(0x8003BB98, ScoreEnemyAction),
    DM_ROUTINE(0x8003C038, ChooseEnemyAction),
    DM_ROUTINE(0x8003C184, FindEnemyAction),
    DM_ROUTINE(0x8003C1CC, SetEnemyAction),
    DM_ROUTINE(0x8003C220, EndEnemyAction),
    DM_ROUTINE(0x8003C250, StartEnemyAnimation),
    DM_ROUTINE(0x8003C27C, SetEnemyAnimation),
    DM_ROUTINE(0x8003D824, LoopEnemyAnimation),
    DM_ROUTINE(0x8003D858, PlayEnemyAnimation),
    DM_ROUTINE(0x8003D8B4, EnemyFramePassed),
    DM_ROUTINE(0x8003E038, SetEnemyHovering));
