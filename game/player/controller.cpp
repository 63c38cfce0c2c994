/*
 * Runs the player's frame and holds the routines that switch between movement states.
 * _ControllerInput takes the player's footprint off the grid, turns status timers and the pad into
 * a walk speed and turn rate, lets StateStep move the player, then settles buffs, the drawn
 * angles, enemy contact and regeneration. One byte in the player's record selects the state, and a
 * small block of parameter bytes beside it is read differently by each state, so a routine that
 * enters a state has to fill those bytes as well. Player_SetNormal is the common way out. Data
 * passes through console memory and the emulated registers, with a0 onward as arguments.
 */
#include "game/player/controller.h"

#include "console/geometry/fixed_math.h"
#include "console/gpu/image_transfer.h"
#include "console/system/bios_stubs.h"
#include "console/system/pad_card.h"
#include "core/arith.h"
#include "core/call.h"
#include "core/console_ram.h"
#include "core/routine_list.h"
#include "game/core/body_collision.h"
#include "game/core/game_globals.h"
#include "game/core/game_math.h"
#include "game/core/progress.h"
#include "game/core/sound_effects.h"
#include "game/objects/effect.h"
#include "game/objects/enemy.h"
#include "game/objects/object_command.h"
#include "game/objects/enemy_query.h"
#include "game/objects/enemy_spawn.h"
#include "game/objects/world_object.h"
#include "game/player/action_buttons.h"
#include "game/player/floor.h"
#include "game/player/player_record.h"
#include "game/player/player_spawn.h"
#include "game/player/player_stats.h"
#include "game/player/spells.h"
#include "game/player/walk.h"
#include "game/player/weapon.h"
#include "game/render/map_lighting.h"
#include "game/render/hud.h"
#include "game/render/overlays.h"
#include "platform/input/pad.h"

namespace {

constexpr uint32_t P = PLAYER_RECORD;

// The state parameters, by movement state.
constexpr uint32_t SP_OBJECT = PLAYER_STATE_PARAMS;          // u8 ridden or boarded object
// These offsets overlap on purpose: the same bytes hold an object index while riding and a push
// vector while recoiling. A value is meaningful only in the state that wrote it.
constexpr uint32_t SP_BOARD_STEP = PLAYER_STATE_PARAMS + 1;  // u8
constexpr uint32_t SP_BOARD_ANGLES = PLAYER_STATE_PARAMS + 2;  // 3 s16 base angles at entry
constexpr uint32_t SP_PUSH = PLAYER_STATE_PARAMS;            // 3 s16 and 2 spare bytes
constexpr uint32_t SP_PUSH_Y = PLAYER_STATE_PARAMS + 2;
constexpr uint32_t SP_HOP_PHASE = PLAYER_STATE_PARAMS;       // s16
constexpr uint32_t SP_STEP_COUNT = PLAYER_STATE_PARAMS;      // u8
constexpr uint32_t SP_STEP_TARGET = PLAYER_STATE_PARAMS + 4; // 3 s32
// Starts right after the 8-byte push vector, so a recoil or a stagger can keep a push and a tilt
// together.
constexpr uint32_t SP_TILT_VELOCITY = PLAYER_STATE_PARAMS + 8;  // 3 s16 (dying: the pitch's only)
constexpr uint32_t VECTOR_BYTES = 8;

// The ride record a riding object names in its word +64 (map code's).
constexpr uint32_t OBJECT_RIDE_RECORD = 64;
constexpr uint32_t RIDE_STEPS_OFF = 1;   // u8: 0 push off, else step off beside the object
constexpr uint32_t RIDE_PUSH = 12;       // 3 s16
constexpr uint32_t RIDE_PUSH_SCALE = 56; // s16, 32768 = 1.0
// The last field read is the s16 at 56, so a record must have 58 bytes available.
constexpr uint32_t RIDE_RECORD_BYTES = 58;
constexpr int32_t RIDE_PUSH_LIFT = 512;
constexpr int32_t STEP_OFF_SCALE = 900;

constexpr int32_t WALK_SPEED_BASE = 200;
constexpr int32_t TURN_RATE_WALKING = 28, TURN_RATE_STANDING = 35;
// The factor is a signed share of 4096 added to the base speed: 2800 gives 200 + (2800 x 200 >>
// 12) = 336, and -3300 gives 200 - 162 = 38, because the shift rounds down.
constexpr int32_t SPEED_FACTOR_RUN_MAX = 2800, SPEED_FACTOR_SLOW_MIN = -3300;
constexpr int32_t SPEED_FACTOR_RUN_STEP = 800, SPEED_FACTOR_SLOW_STEP = 100;
// During the last 63 frames of a slow the factor climbs back by 100 a frame, and from -3300 it
// needs 33 of them to reach 0.
constexpr int16_t SLOW_RECOVERY = 64;

constexpr uint32_t STATUS_RAMP = 64;
constexpr int32_t FLASH_LEVEL_MAX = 4096;
constexpr int16_t POISON_PERIOD = 30;
constexpr int16_t POISON_FLASH = 2400, POISON_FLASH_STEP = 60;
constexpr uint32_t HUD_STATUS_ENDS = 34;

constexpr uint32_t REVEAL_X = 576, REVEAL_Y_A = 259, REVEAL_Y_B = 262;

constexpr uint32_t ENEMY_IGNORE_WHILE_MOVING = 4;

constexpr uint8_t ITEM_STORM_AMULET = 25;      // in byte 0: a random spell 11
constexpr uint8_t ITEM_DARK_HELM = 31;         // in byte 1: the lighting held dim
constexpr int32_t STORM_CHANCE = 36;
constexpr uint32_t STORM_SPELL = 11;

// Address of the console's break in TickStatusTint's division.
constexpr uint32_t TINT_DIVIDE_BREAK = 0x8002C1B0;

// These accessors take an offset into the player's record, while the Ram_ calls take a full
// console address. Passing one kind where the other is expected reads or writes the wrong memory.
int32_t RS32(const uint8_t* ram, uint32_t m) { return S32(Ram_Read32(ram, P + m)); }
int16_t RS16(const uint8_t* ram, uint32_t m) { return S16(Ram_Read16(ram, P + m)); }
uint16_t RU16(const uint8_t* ram, uint32_t m) { return Ram_Read16(ram, P + m); }
uint8_t R8(const uint8_t* ram, uint32_t m) { return Ram_Read8(ram, P + m); }
void W8(uint8_t* ram, uint32_t m, uint32_t v) { Ram_Write8(ram, P + m, uint8_t(v)); }
void W16(uint8_t* ram, uint32_t m, int32_t v) { Ram_Write16(ram, P + m, uint16_t(v)); }
void W32(uint8_t* ram, uint32_t m, uint32_t v) { Ram_Write32(ram, P + m, v); }

void CopyBytes(uint8_t* ram, uint32_t to, uint32_t from, uint32_t n) {
    for (uint32_t i = 0; i < n; ++i) Ram_Write8(ram, to + i, Ram_Read8(ram, from + i));
}

uint8_t State(const uint8_t* ram) { return R8(ram, PLAYER_MOVE_STATE); }

// AddScreenFlash's steps, inline as the console had them.
void AddFlash(uint8_t* ram, int32_t r, int32_t g, int32_t b, int32_t level) {
    // Flashes in the same frame add up in the accumulators, and the count tells how many were
    // added.
    Ram_Write8(ram, SCREEN_FLASH_COUNT, uint8_t(Ram_Read8(ram, SCREEN_FLASH_COUNT) + 1));
    const int32_t colour[3] = {r, g, b};
    for (uint32_t i = 0; i < 3; ++i) {
        const uint32_t a = SCREEN_FLASH_ACCUMULATORS + 2 * i;
        // The level is a fraction of 4096: a red of 60 at level 2048 adds 30.
        Ram_Write16(ram, a, uint16_t(S16(Ram_Read16(ram, a)) + Sra(MulWrap(colour[i], level), 12)));
    }
}

// Both arguments are record offsets and are turned into addresses here, because TickStatusTint
// updates the level and the target in place.
int32_t Tint(uint8_t* ram, CpuState& cpu, uint32_t level, uint32_t target, int32_t full) {
    return S32(Core_Call(ram, cpu, TickStatusTint, {P + level, P + target, STATUS_RAMP, U32(full)}));
}

void FadeLighting(uint8_t* ram, CpuState& cpu, uint32_t r, uint32_t g, uint32_t b, int32_t fog, int32_t level) {
    Core_Call(ram, cpu, FadeMapLighting, {r, g, b, U32(fog), U32(level)});
}

// The ridden or boarded object, 0 when its index is past the table.
uint32_t StateObject(const uint8_t* ram) {
    const uint32_t index = R8(ram, SP_OBJECT);
    return index < WORLD_OBJECT_COUNT ? WorldObjectAddr(index) : 0;
}

// p + ((target - p) x f >> 12), in 64 bits: positions from map code need not
// keep the product inside 32 bits.
int32_t Glide(int32_t p, int32_t target, int32_t f) {
    // f is a fraction of 4096, and 4096 lands exactly on the target. Callers pass the current
    // position rather than the starting one, so the shares compound and the movement is not
    // linear.
    return AddWrap(p, int32_t(Sra64((int64_t(target) - p) * f, 12)));
}

bool OffsetsAZero(const uint8_t* ram) {
    return RS16(ram, PLAYER_OFFSETS_A) == 0 && RS16(ram, PLAYER_OFFSETS_A + 2) == 0 &&
           RS16(ram, PLAYER_OFFSETS_A + 4) == 0;
}

// The buttons are handled before any movement. If they change the state, the rest of this frame
// still runs as a normal one, because StateStep has already chosen its case.
void StateNormal(uint8_t* ram, CpuState& cpu) {
    HandleActionButtons(ram, cpu);
    Core_Call(ram, cpu, TurnPlayer);
    Core_Call(ram, cpu, WalkPlayer);
    Core_Call(ram, cpu, MovePlayerVertical);
    UpdateGameTriggers(ram, cpu);
}

// The player can turn but not walk here; the position comes from the object. With an index past
// the table the player stays in place.
void StateRiding(uint8_t* ram, CpuState& cpu) {
    HandleActionButtons(ram, cpu);
    Core_Call(ram, cpu, TurnPlayer);
    const uint32_t o = StateObject(ram);
    if (o != 0) {
        // The frame's movement is the gap between the object and the player, so it must be taken
        // before the copy below closes that gap and makes it 0.
        for (uint32_t i = 0; i < 3; ++i)
            W16(ram, PLAYER_MOVE_DX + 2 * i,
                SubWrap(S32(Ram_Read32(ram, o + OBJECT_X + 4 * i)), RS32(ram, PLAYER_X + 4 * i)));
        CopyBytes(ram, P + PLAYER_X, o + OBJECT_X, 16);
        CopyBytes(ram, P + PLAYER_OFFSETS_B, o + OBJECT_ROT_X, 8);
    }
    UpdateGameTriggers(ram, cpu);
}

// Glides the player onto the object over 33 frames, steps 0 to 32, the first of which has f = 0
// and moves nothing.
void StateBoarding(uint8_t* ram, CpuState& cpu) {
    HandleActionButtons(ram, cpu);
    const uint32_t o = StateObject(ram);
    const uint32_t k = R8(ram, SP_BOARD_STEP);
    const int32_t f = int32_t(k) * 128;
    if (o != 0) {
        for (uint32_t i = 0; i < 3; ++i) {
            const uint32_t m = PLAYER_X + 4 * i;
            W32(ram, m, U32(Glide(RS32(ram, m), S32(Ram_Read32(ram, o + OBJECT_X + 4 * i)), f)));
        }
        const uint32_t rotation[3] = {OBJECT_ROT_X, OBJECT_HEADING, OBJECT_ROT_Z};
        for (uint32_t i = 0; i < 3; ++i) {
            // The object's rotation grows in offset set B while the player's own angles shrink to
            // 0, so the drawn sum ends at the object's rotation, as riding expects. At step 16, f
            // is 2048: an object angle of 200 contributes 100, and a starting view angle of 400 is
            // down to 200.
            const int32_t d = Math_AngleDelta(0, S16(Ram_Read16(ram, o + rotation[i])));
            W16(ram, PLAYER_OFFSETS_B + 2 * i, Sra(MulWrap(d, f), 12) & 0xFFF);
            // The angles are worked out from those saved at entry, so unlike the position they
            // change linearly.
            const int32_t a = RS16(ram, SP_BOARD_ANGLES + 2 * i);
            const int32_t toZero = Math_AngleDelta(a, 0);
            W16(ram, PLAYER_VIEW_ANGLES + 2 * i, AddWrap(a, Sra(MulWrap(toZero, f), 12)) & 0xFFF);
        }
    }
    // The step advances even without a valid object, so boarding always comes to an end.
    W8(ram, SP_BOARD_STEP, k + 1);
    // Step 32 has f = 4096 and lands exactly on the object.
    if (k == 32) W8(ram, PLAYER_MOVE_STATE, MOVE_RIDING);
}

// Buttons and turning are ignored until MovePlayerPushed returns nonzero, which ends the push.
void StatePushed(uint8_t* ram, CpuState& cpu) {
    if (Core_Call(ram, cpu, MovePlayerPushed) != 0) Player_SetNormal(ram);
    UpdateGameTriggers(ram, cpu);
}

void StateHop(uint8_t* ram, CpuState& cpu) {
    HandleActionButtons(ram, cpu);
    Core_Call(ram, cpu, TurnPlayer);
    Core_Call(ram, cpu, WalkPlayer);
    // Cleared before the vertical move so that last frame's hop is not counted again; the hop's
    // share is added to whatever that move leaves.
    W16(ram, PLAYER_EYE_DROP, 0);
    Core_Call(ram, cpu, MovePlayerVertical);
    const int32_t p = RS16(ram, SP_HOP_PHASE);
    // At phase 0 the cosine is 4096 and the share is 256 - 256 = 0; at half a turn it is -256 -
    // 256 = -512, the opposite direction to the sinking in StateDying.
    W16(ram, PLAYER_EYE_DROP, RS16(ram, PLAYER_EYE_DROP) + Sra(Geo_CosFixed(ram, p), 4) - 256);
    // The view also rolls, by up to 64 units one way in the first half of the hop and the other
    // way in the second.
    W16(ram, PLAYER_OFFSETS_B + 4, Sra(Geo_SinFixed(ram, p), 6));
    // 4096 / 128 makes the hop 32 frames long, and the wrap to 0 marks its end.
    const int32_t next = (p + 128) & 0xFFF;
    W16(ram, SP_HOP_PHASE, next);
    if (next == 0) Player_SetNormal(ram);
    UpdateGameTriggers(ram, cpu);
}

// Counts from 1 to 16, and 16 x 256 = 4096 puts the player exactly on the target in the last
// frame. Buttons, walking and the vertical move are all left out meanwhile.
void StateSteppingOff(uint8_t* ram) {
    const uint32_t k = R8(ram, SP_STEP_COUNT) + 1u;
    W8(ram, SP_STEP_COUNT, k);
    const int32_t f = int32_t(k) * 256;
    for (uint32_t i = 0; i < 3; ++i) {
        const uint32_t m = PLAYER_X + 4 * i;
        W32(ram, m, U32(Glide(RS32(ram, m), RS32(ram, SP_STEP_TARGET + 4 * i), f)));
    }
    if ((k & 0xFF) == 16) Player_SetNormal(ram);
}

void StateRecoil(uint8_t* ram, CpuState& cpu) {
    HandleActionButtons(ram, cpu);
    Core_Call(ram, cpu, TurnPlayer);
    Core_Call(ram, cpu, WalkPlayer);
    // StartPlayerRecoil has already taken the push's y as the vertical speed, so overwriting it
    // here loses nothing.
    W16(ram, SP_PUSH_Y, 1);  // the push has no vertical part
    Core_Call(ram, cpu, MovePlayerPushed);
    Core_Call(ram, cpu, TurnPlayerToTarget);
    // Must follow TurnPlayerToTarget: on the first frame offset set A may still be zero from
    // Player_SetNormal, and an earlier test would end the recoil before it began.
    if (OffsetsAZero(ram)) Player_SetNormal(ram);
    Core_Call(ram, cpu, MovePlayerVertical);
    UpdateGameTriggers(ram, cpu);
}

// Runs on the tilt alone: the player can neither act, steer nor walk until offset set A is back to
// zero.
void StateStagger(uint8_t* ram, CpuState& cpu) {
    Core_Call(ram, cpu, TurnPlayerToTarget);
    if (OffsetsAZero(ram)) Player_SetNormal(ram);
    UpdateGameTriggers(ram, cpu);
}

// Equipment bytes 5 and 6 are the two ring places, and either will do.
bool RingWorn(const uint8_t* ram, uint8_t ring) {
    return R8(ram, PLAYER_EQUIPMENT + 5) == ring || R8(ram, PLAYER_EQUIPMENT + 6) == ring;
}

// HP is set to 0 on each frame because regeneration in _ControllerInput still runs after this
// state and could raise it again.
void StateDying(uint8_t* ram, CpuState& cpu) {
    // 1. The tilt toward -1024 on the pitch.
    W16(ram, PLAYER_HP, 0);
    const int32_t v = S32(Core_Call(ram, cpu, TurnVelocityToward,
                                    {U32(-1024), U32(int32_t(RS16(ram, PLAYER_OFFSETS_A))),
                                     U32(int32_t(RS16(ram, SP_TILT_VELOCITY))), 8, 4}));
    W16(ram, SP_TILT_VELOCITY, v);
    // Applies one and a half times the velocity, rounded down: -8 moves the pitch by -12, and -5
    // by -8.
    W16(ram, PLAYER_OFFSETS_A, RS16(ram, PLAYER_OFFSETS_A) + Sra(MulWrap(3, v), 1));
    // 2. Sinking.
    const int16_t drop = RS16(ram, PLAYER_EYE_DROP);
    // From 0 the eye is at its lowest after three frames: 500, 1000, 1500.
    W16(ram, PLAYER_EYE_DROP, drop < 1500 ? drop + 500 : 1500);
    // 3. The killing hit's push.
    Core_Call(ram, cpu, MovePlayerPushed);
    // 4.
    const int16_t c = int16_t(RS16(ram, PLAYER_DYING_COUNT) + 1);
    // The revival and the ending test this count for equality, so each has a single frame in which
    // it can happen.
    W16(ram, PLAYER_DYING_COUNT, c);
    // 5. Revival on the spot with the ring and the item.
    if (c == DYING_REVIVAL_FRAME && RS32(ram, PLAYER_HEADROOM_A) >= HEADROOM_A_LIMIT &&
        RS32(ram, PLAYER_HEADROOM_B) >= 0 && R8(ram, PLAYER_FELL_TO_DEATH) == 0 && RingWorn(ram, REVIVAL_RING) &&
        Ram_Read8(ram, INVENTORY + REVIVAL_ITEM) != 0) {
        // One item is spent for each revival, and the return below keeps the tint and the ending
        // from running afterwards.
        Ram_Write8(ram, INVENTORY + REVIVAL_ITEM, uint8_t(Ram_Read8(ram, INVENTORY + REVIVAL_ITEM) - 1));
        Core_Call(ram, cpu, FadeScreen, {1, 0, 4096, 512});
        Core_Call(ram, cpu, RestorePlayer);
        Core_Call(ram, cpu, FadeScreen, {1, 4096, 0, U32(-512)});
        return;
    }
    // 6. The screen goes white.
    if (c < DYING_TINT_FRAME) return;
    if (c < DYING_END_FRAME) {
        // The ramp fits a byte for counts 32 to 64: 32 gives 0, 48 gives 255 x 2048 >> 12 = 127,
        // and 64 gives 255. Moving the tint or end frame outside that range would make the cast
        // wrap.
        const uint8_t t = uint8_t(Sra(255 * (128 * c - 4096), 12));
        Ram_Write8(ram, SCREEN_TINT_MODE, 130);
        for (uint32_t i = 0; i < 3; ++i) Ram_Write8(ram, SCREEN_TINT_RGB + i, t);
        return;
    }
    if (c != DYING_END_FRAME) return;
    // 7. Every effect ends; then a respawn or a new game.
    for (uint32_t i = 0; i < EFFECT_SLOT_COUNT; ++i) Ram_Write8(ram, EffectSlotAddr(i) + EFFECT_KIND, EFFECT_FREE);
    // The respawn needs both the item and bit 3 of the second event flag byte. Otherwise the game
    // starts over.
    if (Ram_Read8(ram, INVENTORY + RESPAWN_ITEM) != 0 && (Ram_Read8(ram, EVENT_FLAGS + 1) & 8) != 0) {
        Core_Call(ram, cpu, FinishDyingEnemies);
        W16(ram, PLAYER_YAW, RESPAWN_YAW);
        W16(ram, PLAYER_PITCH, 0);
        W16(ram, PLAYER_ROLL, 0);
        W32(ram, PLAYER_X, U32(RESPAWN_X));
        W32(ram, PLAYER_Y, U32(RESPAWN_Y));
        W32(ram, PLAYER_Z, U32(RESPAWN_Z));
        W16(ram, PLAYER_LAYER_OFFSET, NEW_GAME_LAYER_OFFSET);
        Ram_Write8(ram, INVENTORY + RESPAWN_ITEM, uint8_t(Ram_Read8(ram, INVENTORY + RESPAWN_ITEM) - 1));
        // The map being left is stored before EnterMap. The new game branch skips this and resets
        // instead.
        Core_Call(ram, cpu, StoreMapState, {Ram_Read8(ram, MAP_IDS)});
        Core_Call(ram, cpu, RestorePlayer);
        Core_Call(ram, cpu, EnterMap, {1, 1, 1, 1, 1, 67});
    } else {
        Core_Call(ram, cpu, NewGamePlayer);
        Core_Call(ram, cpu, NewGameReset);
        Core_Call(ram, cpu, EnterMap, {0, 0, 0, 0, 0, 255});
    }
}

void StateStep(uint8_t* ram, CpuState& cpu) {
    // The console's jump table of 19 entries; 6-15 lead straight on, and a
    // value of 19 or more passes the table by.
    switch (State(ram)) {
        case MOVE_NORMAL: StateNormal(ram, cpu); break;
        case MOVE_RIDING: StateRiding(ram, cpu); break;
        case MOVE_BOARDING: StateBoarding(ram, cpu); break;
        case MOVE_PUSHED: StatePushed(ram, cpu); break;
        case MOVE_HOP: StateHop(ram, cpu); break;
        case MOVE_STEPPING_OFF: StateSteppingOff(ram); break;
        case MOVE_RECOIL: StateRecoil(ram, cpu); break;
        case MOVE_DYING: StateDying(ram, cpu); break;
        case MOVE_STAGGER: StateStagger(ram, cpu); break;
        default: break;
    }
}

// Counts a buff timer down; true on the frame it ends.
bool BuffEnds(uint8_t* ram, uint32_t timer) {
    // A timer already at 0 reports nothing, so the end is reported once: a timer of 1 drops to 0
    // and returns true, and the next call returns false.
    const int16_t t = RS16(ram, timer);
    if (t == 0) return false;
    W16(ram, timer, t - 1);
    return t - 1 == 0;
}

void RevealClock(uint8_t* ram, CpuState& cpu) {
    const int16_t t = RS16(ram, PLAYER_REVEAL);
    if (t == 0) return;
    // The last frame is handled apart because 1 & 7 is also 1: falling through would reveal the
    // objects again instead of hiding them.
    if (t == 1) {
        Core_Call(ram, cpu, CopyImage, {REVEAL_RECT_OFF_A, REVEAL_X, REVEAL_Y_A});
        Core_Call(ram, cpu, CopyImage, {REVEAL_RECT_OFF_B, REVEAL_X, REVEAL_Y_B});
        Core_Call(ram, cpu, PostHudMessage, {HUD_STATUS_ENDS, 0});
        W16(ram, PLAYER_REVEAL, 0);
        Core_Call(ram, cpu, RevealHiddenObjects, {0});
        return;
    }
    // The two images alternate every four frames of the countdown, A at 24, B at 20, A at 16,
    // while the objects are revealed again at 25, 17 and 9.
    if ((t & 7) == 0) Core_Call(ram, cpu, CopyImage, {REVEAL_RECT_ON_A, REVEAL_X, REVEAL_Y_A});
    else if ((t & 7) == 4) Core_Call(ram, cpu, CopyImage, {REVEAL_RECT_ON_B, REVEAL_X, REVEAL_Y_B});
    else if ((t & 7) == 1) Core_Call(ram, cpu, RevealHiddenObjects, {1});
    W16(ram, PLAYER_REVEAL, t - 1);
}

// A period of 0 means never, and testing it first also avoids a division by zero. A counter of 0
// matches every other period.
bool Divides(uint32_t period, uint32_t counter) { return period != 0 && counter % period == 0; }

}  // namespace

// buttonWord is the address of a mask in console memory, not the mask itself. One shared bit is
// enough when the mask has several.
bool Player_Held(const uint8_t* ram, uint32_t buttonWord) {
    return (RU16(ram, PLAYER_HELD) & Ram_Read32(ram, buttonWord) & 0xFFFF) != 0;
}

void Player_HaltInput(uint8_t* ram) {
    for (uint32_t m : {PLAYER_STRAFE_VELOCITY, PLAYER_FORWARD_VELOCITY, PLAYER_FRAME_SPEED, PLAYER_TURN_VELOCITY,
                       PLAYER_PITCH_VELOCITY})
        W16(ram, m, 0);
    // The four action buttons stay held while the movement bits are dropped, so the player stops
    // without these buttons seeming to be released.
    const uint32_t kept = Ram_Read32(ram, BUTTON_ACTION) | Ram_Read32(ram, BUTTON_ATTACK) |
                          Ram_Read32(ram, BUTTON_MAGIC) | Ram_Read32(ram, BUTTON_QUICK);
    W16(ram, PLAYER_HELD, RU16(ram, PLAYER_HELD) & kept);
}

// Clears the three offset sets because they are added to the drawn view in every state, and a
// leftover tilt would otherwise stay on screen. The player's own view angles and the parameter
// bytes are left alone.
void Player_SetNormal(uint8_t* ram) {
    W8(ram, PLAYER_MOVE_STATE, MOVE_NORMAL);
    W32(ram, PLAYER_STRAFE_VELOCITY, 0);  // the sideways and forward velocities
    for (uint32_t set : {PLAYER_OFFSETS_A, PLAYER_OFFSETS_B, PLAYER_OFFSETS_C})
        for (uint32_t i = 0; i < 3; ++i) W16(ram, set + 2 * i, 0);
}

void SetPlayerNormal(uint8_t* ram, CpuState& cpu) {
    Player_SetNormal(ram);
    cpu[V0] = 0;
}

// Starts the ride at once, without BoardObject's glide; a0 is the object's index in the world
// object table.
void SetPlayerRiding(uint8_t* ram, CpuState& cpu) {
    W8(ram, PLAYER_MOVE_STATE, MOVE_RIDING);
    W8(ram, SP_OBJECT, cpu[A0]);
}

void LeaveRiddenObject(uint8_t* ram, CpuState& cpu) {
    // Here a0 is an object's address, not its index. The call does nothing unless that object is
    // the one being ridden, and the lower bound keeps the unsigned subtraction from wrapping.
    const uint32_t o = cpu[A0];
    if (State(ram) != MOVE_RIDING || o < WORLD_OBJECTS ||
        (o - WORLD_OBJECTS) / WORLD_OBJECT_SIZE != R8(ram, SP_OBJECT))
        return;
    // The ride's rotation becomes the player's own.
    for (uint32_t i = 0; i < 3; ++i) {
        // Moving the offset into the view angles and clearing it leaves their sum, and so the
        // drawn view, unchanged when the ride ends.
        W16(ram, PLAYER_VIEW_ANGLES + 2 * i,
            RS16(ram, PLAYER_VIEW_ANGLES + 2 * i) + RS16(ram, PLAYER_OFFSETS_B + 2 * i));
        W16(ram, PLAYER_OFFSETS_B + 2 * i, 0);
    }
    const uint32_t record = Ram_Read32(ram, o + OBJECT_RIDE_RECORD);
    // Objects are placed with no ride record (the word is -1) unless the
    // map's code gives them one; the console read one at that address all
    // the same. Without a record the player simply stops riding where the
    // object stands.
    if (!Ram_IsConsolePointer(record) || Ram_Available(record) < RIDE_RECORD_BYTES) {
        Player_SetNormal(ram);
        return;
    }
    if (Ram_Read8(ram, record + RIDE_STEPS_OFF) == 0) {
        // A push of 1000 with a scale of 16384 becomes 1000 x 16384 >> 15 = 500, and the vertical
        // part gets 512 more.
        const int32_t scale = S16(Ram_Read16(ram, record + RIDE_PUSH_SCALE));
        // PushPlayer takes a console address, so the vector is built on the emulated stack rather
        // than in a C++ array.
        Core_StackFrame frame(cpu, VECTOR_BYTES);
        for (uint32_t i = 0; i < 3; ++i) {
            int32_t c = Sra(MulWrap(S16(Ram_Read16(ram, record + RIDE_PUSH + 2 * i)), scale), 15);
            if (i == 1) c += RIDE_PUSH_LIFT;
            Ram_Write16(ram, frame.Base() + 2 * i, uint16_t(c));
        }
        // PushPlayer copies 8 bytes, so the spare fourth halfword is given a known value.
        Ram_Write16(ram, frame.Base() + 6, 0);
        Core_Call(ram, cpu, PushPlayer, {frame.Base()});
        return;
    }
    // Step off beside the object, 1800 units to its side.
    Core_StackFrame frame(cpu, 8);
    // 1024 is a quarter of the 4096-unit turn, so the direction points to the object's side rather
    // than ahead.
    Core_Call(ram, cpu, DirectionFromAngle, {U32(S16(Ram_Read16(ram, o + OBJECT_HEADING)) + 1024), frame.Base()});
    // With a direction of length 4096, 4096 x 900 >> 11 gives the 1800 units.
    const int32_t dx = Sra(MulWrap(S32(Ram_Read32(ram, frame.Base())), STEP_OFF_SCALE), 11);
    const int32_t dz = Sra(MulWrap(S32(Ram_Read32(ram, frame.Base() + 4)), STEP_OFF_SCALE), 11);
    W8(ram, PLAYER_MOVE_STATE, MOVE_STEPPING_OFF);
    W8(ram, SP_STEP_COUNT, 0);
    W32(ram, SP_STEP_TARGET, U32(AddWrap(S32(Ram_Read32(ram, o + OBJECT_X)), dx)));
    W32(ram, SP_STEP_TARGET + 4, Ram_Read32(ram, o + OBJECT_Y));
    W32(ram, SP_STEP_TARGET + 8, U32(AddWrap(S32(Ram_Read32(ram, o + OBJECT_Z)), dz)));
}

void BoardObject(uint8_t* ram, CpuState& cpu) {
    W8(ram, PLAYER_MOVE_STATE, MOVE_BOARDING);
    W8(ram, SP_OBJECT, cpu[A0]);
    W8(ram, SP_BOARD_STEP, 0);
    // The base angles start at parameter byte 2, clear of the object index and the step, and
    // StateBoarding needs them unchanged for the whole glide.
    CopyBytes(ram, P + SP_BOARD_ANGLES, P + PLAYER_VIEW_ANGLES, 8);
}

void PushPlayer(uint8_t* ram, CpuState& cpu) {
    W8(ram, PLAYER_MOVE_STATE, MOVE_PUSHED);
    CopyBytes(ram, P + SP_PUSH, cpu[A0], VECTOR_BYTES);
}

void StartPlayerRecoil(uint8_t* ram, CpuState& cpu) {
    W8(ram, PLAYER_MOVE_STATE, MOVE_RECOIL);
    CopyBytes(ram, P + SP_PUSH, cpu[A0], VECTOR_BYTES);
    // a1 points to the tilt's starting velocities; the tilt they cause is what keeps the recoil
    // going until the view is level again.
    CopyBytes(ram, P + SP_TILT_VELOCITY, cpu[A1], VECTOR_BYTES);
    W16(ram, PLAYER_HIT_FLASH, HIT_FLASH_LEVEL);
    // a2 is how much the hit flash loses each frame, so a larger value makes a shorter flash.
    W16(ram, PLAYER_HIT_FLASH_STEP, int32_t(cpu[A2] & 0xFFFF));
    // The hit throws the player up with the push's y as the speed.
    W8(ram, PLAYER_VERTICAL_STATE, VERTICAL_FALL);
    W16(ram, PLAYER_VERTICAL_SPEED, RS16(ram, SP_PUSH_Y));
}

// Enters with the same data as a recoil but leaves the vertical state alone, so the player is not
// thrown up.
void StartPlayerStagger(uint8_t* ram, CpuState& cpu) {
    W8(ram, PLAYER_MOVE_STATE, MOVE_STAGGER);
    CopyBytes(ram, P + SP_PUSH, cpu[A0], VECTOR_BYTES);
    CopyBytes(ram, P + SP_TILT_VELOCITY, cpu[A1], VECTOR_BYTES);
    W16(ram, PLAYER_HIT_FLASH, HIT_FLASH_LEVEL);
    W16(ram, PLAYER_HIT_FLASH_STEP, int32_t(cpu[A2] & 0xFFFF));
}

void KillPlayer(uint8_t* ram, CpuState& cpu) {
    // Taken out of a0 first, because the sound call below loads its own arguments into the
    // registers.
    const uint32_t push = cpu[A0];
    // A second kill is ignored, so further damage cannot restart the dying count or the sound.
    if (State(ram) == MOVE_DYING) return;
    W8(ram, PLAYER_MOVE_STATE, MOVE_DYING);
    Core_Call(ram, cpu, PlaySoundEffect, {SOUND_PLAYER_DEATH, 110, 110, 0});
    // A push of 0 means there is no new vector to copy, as when HP runs out through poison or a
    // drain.
    if (push != 0) CopyBytes(ram, P + SP_PUSH, push, VECTOR_BYTES);
    W16(ram, SP_TILT_VELOCITY, 0);
    W16(ram, PLAYER_DYING_COUNT, 0);
}

void StartPlayerHop(uint8_t* ram, CpuState& cpu) {
    // Any other state wins over a hop, since its parameters share the phase's bytes. The return
    // value is the same either way.
    if (State(ram) == MOVE_NORMAL) {
        W8(ram, PLAYER_MOVE_STATE, MOVE_HOP);
        W16(ram, SP_HOP_PHASE, 0);
    }
    cpu[V0] = MOVE_HOP;
}

// Moves a status level one step per call: up until it reaches the target, then down to 0. The
// result is the tint's strength, from 0 to full.
void TickStatusTint(uint8_t* ram, CpuState& cpu) {
    const uint32_t levelAt = cpu[A0], targetAt = cpu[A1];
    const int32_t n = S32(cpu[A2]), full = S32(cpu[A3]);
    int32_t t = S16(Ram_Read16(ram, levelAt));
    int32_t g = targetAt != 0 ? Ram_Read16(ram, targetAt) : 0;
    // -1 means nothing is active. It differs from 0, which is returned on the frame the level runs
    // out, so callers get one last update at zero strength.
    if (t == 0 && g == 0) {
        cpu[V0] = U32(-1);
        return;
    }
    if (t < g) {
        t += 1;
    } else {
        // Clearing the target on arrival is what turns the rise into a fall. With a target of 100
        // the level climbs to 100, and the next call clears the target and leaves 99.
        g = 0;
        t -= 1;
    }
    // The strength ramps over the first n steps and stays at full above them: with n = 64 and full
    // = 3072, level 32 gives 1536 and level 100 gives 3072.
    const int32_t result = t < n ? Core_DivS32(MulWrap(full, t), n, TINT_DIVIDE_BREAK) : full;
    Ram_Write16(ram, levelAt, uint16_t(t));
    if (targetAt != 0) Ram_Write16(ram, targetAt, uint16_t(g));
    cpu[V0] = U32(int32_t(S16(uint32_t(result))));
}

void ChangePlayerHp(uint8_t* ram, CpuState& cpu) {
    // HP is read as unsigned and added in 32 bits, so damage larger than the remaining HP goes
    // below 0 and is caught as death instead of wrapping.
    const int32_t hp = AddWrap(RU16(ram, PLAYER_HP), S32(cpu[A0]));
    if (hp <= 0) {
        W16(ram, PLAYER_HP, 0);
        Core_Call(ram, cpu, KillPlayer, {0});
        return;
    }
    const int32_t max = RU16(ram, PLAYER_MAX_HP);
    W16(ram, PLAYER_HP, hp > max ? max : hp);
}

void ChangePlayerMp(uint8_t* ram, CpuState& cpu) {
    const int32_t mp = AddWrap(RU16(ram, PLAYER_MP), S32(cpu[A0]));
    const int32_t max = RU16(ram, PLAYER_MAX_MP);
    W16(ram, PLAYER_MP, mp <= 0 ? 0 : (mp > max ? max : mp));
}

// The record's values are periods in frames, not amounts: 60 changes HP by 1 on frames 0, 60, 120
// and so on. A drain goes through ChangePlayerHp and can therefore kill.
void ApplyItemRegen(uint8_t* ram, CpuState& cpu) {
    const uint32_t record = cpu[A0];
    const uint32_t counter = Ram_Read32(ram, P + PLAYER_FRAME_COUNTER);
    if (Divides(Ram_Read16(ram, record + ITEM_HP_REGEN), counter)) Core_Call(ram, cpu, ChangePlayerHp, {1});
    if (Divides(Ram_Read16(ram, record + ITEM_HP_DRAIN), counter)) Core_Call(ram, cpu, ChangePlayerHp, {U32(-1)});
}

void _ControllerInput(uint8_t* ram, CpuState& cpu) {
    const uint32_t footprintRadius = U32(PLAYER_BODY_RADIUS);
    // 1. The player's own footprint is out of the grid while the player moves.
    Ram_Write8(ram, ENEMY_COLLISION_MASK, ENEMY_IGNORE_WHILE_MOVING);
    // Removes the mark set at the end of the previous frame. It uses the current position, so code
    // that moves the player between frames must move the mark too, or the grid keeps a stale one.
    Core_Call(ram, cpu, MarkFootprint,
              {Ram_Read32(ram, P + PLAYER_X), Ram_Read32(ram, P + PLAYER_Z), footprintRadius, U32(-1)});
    // 2-3. Darkness and light.
    int32_t level = Tint(ram, cpu, PLAYER_DARKNESS, PLAYER_DARKNESS_TARGET, 3072);
    if (level != -1) FadeLighting(ram, cpu, 10, 10, 10, 3833, level);
    level = Tint(ram, cpu, PLAYER_LIGHT, PLAYER_LIGHT_TARGET, 3600);
    if (level != -1) FadeLighting(ram, cpu, 220, 220, 160, 18000, level);
    // 4. The hit flash.
    if (RS16(ram, PLAYER_HIT_FLASH) != 0) {
        int16_t flash = int16_t(RS16(ram, PLAYER_HIT_FLASH) - RU16(ram, PLAYER_HIT_FLASH_STEP));
        if (flash < 0) flash = 0;
        W16(ram, PLAYER_HIT_FLASH, flash);
        // The stored flash may exceed 4096, in which case it shows at full strength until it has
        // faded below that.
        AddFlash(ram, 60, 0, 0, flash < FLASH_LEVEL_MAX ? flash : FLASH_LEVEL_MAX);
    }
    // 5. The pad: held = the port's button word byte-swapped and inverted.
    ZerI_Pad_Update();
    W16(ram, PLAYER_HELD, Pad_ButtonMask(uint16_t(PadBuffer1[2] | (PadBuffer1[3] << 8))));
    // 6. Remap.
    if (Player_Held(ram, BUTTON_REMAP)) W16(ram, PLAYER_HELD, int32_t(Ram_Read32(ram, BUTTON_MENU) & 0xFFFF));
    // 7.
    int32_t speed = WALK_SPEED_BASE;
    int32_t turn = Player_Held(ram, BUTTON_FORWARD) || Player_Held(ram, BUTTON_BACK) ? TURN_RATE_WALKING
                                                                                       : TURN_RATE_STANDING;
    // 8. The speed factor: slowed, or running.
    int32_t factor = RS16(ram, PLAYER_SPEED_FACTOR);
    const int16_t slow = RS16(ram, PLAYER_SLOW);
    // A slow takes precedence over running: while it lasts, the run flag is not looked at.
    if (slow != 0) {
        if (slow < SLOW_RECOVERY) {
            factor += SPEED_FACTOR_SLOW_STEP;
            if (factor > 0) factor = 0;
        } else {
            factor -= SPEED_FACTOR_SLOW_STEP;
            if (factor < SPEED_FACTOR_SLOW_MIN) factor = SPEED_FACTOR_SLOW_MIN;
        }
        W16(ram, PLAYER_SLOW, slow - 1);
        // Rounds down, so a turn rate of 28 becomes 14 and 35 becomes 17.
        turn = Sra(turn, 1);
    } else if (R8(ram, PLAYER_RUN_FLAG) != 0) {
        // A nonzero flag brings the factor down to 0, the plain walk; a zero flag raises it to
        // 2800 in four frames: 800, 1600, 2400, 2800.
        factor -= SPEED_FACTOR_RUN_STEP;
        if (factor < 0) factor = 0;
    } else {
        factor += SPEED_FACTOR_RUN_STEP;
        if (factor > SPEED_FACTOR_RUN_MAX) factor = SPEED_FACTOR_RUN_MAX;
    }
    W16(ram, PLAYER_SPEED_FACTOR, factor);
    // 9.
    speed = WALK_SPEED_BASE + Sra(factor * WALK_SPEED_BASE, 12);
    // 10. Paralysis.
    const int16_t paralysis = RS16(ram, PLAYER_PARALYSIS);
    if (paralysis != 0) {
        const int16_t left = int16_t(paralysis - 1);
        W16(ram, PLAYER_PARALYSIS, left);
        // Replaces the speeds worked out above, whereas the guard below halves whatever is left.
        // The state still runs, so this stops walking and turning but not the action buttons.
        speed = 0;
        turn = 0;
        if ((left & 3) == 0) AddFlash(ram, 60, 30, 0, 3072);
    }
    // 11. Guard.
    if (R8(ram, PLAYER_GUARD) != 0) {
        speed = Sra(speed, 1);
        turn = Sra(turn, 1);
    }
    // Stored before StateStep so that the state moves the player with this frame's speeds.
    W32(ram, PLAYER_WALK_SPEED, U32(speed));
    W32(ram, PLAYER_TURN_RATE, U32(turn));
    // 12-13.
    StateStep(ram, cpu);
    // Has to follow StateStep: copied earlier, it would equal the current buttons and no press
    // would look new.
    W16(ram, PLAYER_HELD_BEFORE, RU16(ram, PLAYER_HELD));
    // 14. Poison, tested before this frame's count.
    const int16_t poison = RS16(ram, PLAYER_POISON);
    if (poison != 0) {
        // A timer of 90 takes 1 HP at 90, 60 and 30, three in all.
        if (poison % POISON_PERIOD == 0) {
            W16(ram, PLAYER_HIT_FLASH, POISON_FLASH);
            // 2400 fading by 60 lasts 40 frames, longer than the 30 between two losses, so the
            // flash is renewed before it dies out.
            W16(ram, PLAYER_HIT_FLASH_STEP, POISON_FLASH_STEP);
            const int32_t hp = int32_t(RU16(ram, PLAYER_HP)) - 1;
            if (hp <= 0) {
                W16(ram, PLAYER_HP, 0);
                Core_Call(ram, cpu, KillPlayer, {0});
            } else {
                W16(ram, PLAYER_HP, hp);
            }
        }
        W16(ram, PLAYER_POISON, RS16(ram, PLAYER_POISON) - 1);
    }
    // 15-17. Buffs.
    if (BuffEnds(ram, PLAYER_GUARD_BUFF)) Core_Call(ram, cpu, RecalcPlayerStats);
    // The stats are recalculated only on the frame a buff ends, after its timer is 0, so the
    // result no longer includes it.
    if (BuffEnds(ram, PLAYER_ARMOUR_BUFF)) Core_Call(ram, cpu, RecalcPlayerStats);
    if (RS16(ram, PLAYER_MP_FULL) != 0) {
        // MP is refilled on each frame of the effect, the last one included, so spending has no
        // lasting cost while it runs.
        W16(ram, PLAYER_MP, RU16(ram, PLAYER_MAX_MP));
        if (BuffEnds(ram, PLAYER_MP_FULL)) Core_Call(ram, cpu, PostHudMessage, {HUD_STATUS_ENDS, 0});
    }
    if (BuffEnds(ram, PLAYER_MAGIC_BUFF)) {
        Core_Call(ram, cpu, RecalcPlayerStats);
        Core_Call(ram, cpu, PostHudMessage, {HUD_STATUS_ENDS, 0});
    }
    // 18.
    RevealClock(ram, cpu);
    // 19. Weakness.
    level = Tint(ram, cpu, PLAYER_WEAKNESS, PLAYER_WEAKNESS_TARGET, 3072);
    if (level != -1) {
        // The level is 0 here only on the frame the weakness runs out, since a rising level is at
        // least 1. The stats are thus recalculated once.
        if (RS16(ram, PLAYER_WEAKNESS) == 0) Core_Call(ram, cpu, RecalcPlayerStats);
        AddFlash(ram, 70, 70, 30, level);
    }
    // 20. The drawn view.
    for (uint32_t i = 0; i < 3; ++i) {
        const uint32_t k = 2 * i;
        // The view angles are the player's own direction, and the three sets are passing effects.
        // Summing them into a separate field lets a tilt end without disturbing where the player
        // faces.
        W16(ram, PLAYER_DRAWN_ANGLES + k,
            RS16(ram, PLAYER_VIEW_ANGLES + k) + RS16(ram, PLAYER_OFFSETS_A + k) + RS16(ram, PLAYER_OFFSETS_B + k) +
                RS16(ram, PLAYER_OFFSETS_C + k));
    }
    // 21.
    const uint32_t x = Ram_Read32(ram, P + PLAYER_X), y = Ram_Read32(ram, P + PLAYER_Y),
                   z = Ram_Read32(ram, P + PLAYER_Z);
    // Puts the mark back at the new position with the same radius, balancing the removal at the
    // start of the frame.
    Core_Call(ram, cpu, MarkFootprint, {x, z, footprintRadius, 1});
    // 22. Enemy contact: some enemies make the player hop.
    Ram_Write8(ram, ENEMY_COLLISION_MASK, 0);
    const int32_t e = S32(Core_Call(ram, cpu, FindEnemyAt, {x, y, z, 1, U32(PLAYER_BODY_HEIGHT)}));
    // The index is checked before it is used to form a slot address, and a hop starts from the
    // normal state alone, as in StartPlayerHop.
    if (e >= 0 && e < int32_t(ENEMY_SLOT_COUNT) &&
        (Ram_Read32(ram, EnemySlotAddr(uint32_t(e)) + ENEMY_FLAGS) & ENEMY_FLAG_HOPS_PLAYER) != 0 &&
        State(ram) == MOVE_NORMAL) {
        W8(ram, PLAYER_MOVE_STATE, MOVE_HOP);
        W16(ram, SP_HOP_PHASE, 0);
    }
    // 23.
    Core_Call(ram, cpu, UpdateWeaponAttack);
    // 24-25. Regeneration.
    const uint32_t counter = Ram_Read32(ram, P + PLAYER_FRAME_COUNTER);
    // The weapon's record pointer is read only when a weapon is equipped.
    if (R8(ram, PLAYER_WEAPON) != PLAYER_NONE) {
        const uint32_t w = Ram_Read32(ram, P + PLAYER_WEAPON_RECORD_PTR);
        if (Divides(Ram_Read16(ram, w + WEAPON_HP_REGEN), counter)) Core_Call(ram, cpu, ChangePlayerHp, {1});
        if (Divides(Ram_Read16(ram, w + WEAPON_MP_REGEN), counter)) {
            const int32_t mp = RU16(ram, PLAYER_MP) + 1, max = RU16(ram, PLAYER_MAX_MP);
            W16(ram, PLAYER_MP, mp > max ? max : mp);
        }
    }
    for (uint32_t b = 0; b < PLAYER_EQUIPMENT_COUNT; ++b) {
        if (R8(ram, PLAYER_EQUIPMENT + b) == PLAYER_NONE) continue;
        // An id the database has no record for has no address: nothing to apply.
        const uint32_t record = Ram_Read32(ram, P + PLAYER_ITEM_RECORDS + 4 * b);
        if (record != 0) Core_Call(ram, cpu, ApplyItemRegen, {record});
    }
    // 26-27.
    if (R8(ram, PLAYER_EQUIPMENT) == ITEM_STORM_AMULET &&
        S32(Core_Call(ram, cpu, BiosStub_Rand)) < STORM_CHANCE) {
        // The launch vector is set before SpawnMagicProjectile runs, so it is in place for the new
        // shot.
        W16(ram, PLAYER_SPELL_LAUNCH, 0);
        W16(ram, PLAYER_SPELL_LAUNCH + 2, -300);
        W16(ram, PLAYER_SPELL_LAUNCH + 4, 400);
        Core_Call(ram, cpu, SpawnMagicProjectile, {STORM_SPELL, 0});
    }
    // Applied again on every frame the item is worn, after the darkness and light fades above.
    if (R8(ram, PLAYER_EQUIPMENT + 1) == ITEM_DARK_HELM) FadeLighting(ram, cpu, 20, 20, 20, 5000, 2048);
    // 28.
    W32(ram, PLAYER_FRAME_COUNTER, Ram_Read32(ram, P + PLAYER_FRAME_COUNTER) + 1);
}

// Links each routine's console address to its C++ function. The helpers in the unnamed namespace
// have no entry and are called directly.
DM_ROUTINES(DM_ROUTINE(0x8002BC74, SetPlayerNormal), DM_ROUTINE(0x8002BCDC, SetPlayerRiding),
            DM_ROUTINE(0x8002BCF8, LeaveRiddenObject), DM_ROUTINE(0x8002BED0, BoardObject),
            DM_ROUTINE(0x8002BF24, PushPlayer), DM_ROUTINE(0x8002BF60, StartPlayerRecoil),
            DM_ROUTINE(0x8002BFF4, StartPlayerStagger), DM_ROUTINE(0x8002C06C, KillPlayer),
            DM_ROUTINE(0x8002C0F8, StartPlayerHop), DM_ROUTINE(0x8002C124, TickStatusTint),
            DM_ROUTINE(0x8002C1E0, ChangePlayerHp), DM_ROUTINE(0x8002C24C, ChangePlayerMp),
            DM_ROUTINE(0x8002C29C, ApplyItemRegen), DM_ROUTINE(0x8002C348, _ControllerInput));
