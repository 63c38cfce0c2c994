/*
 * Carries out one press of the action button. ActionButton builds a probe point on the console
 * stack and passes it through a water test, a search for a character to talk to, a loop over the
 * objects in reach and finally the map's hook. Interact handles each object found, choosing by its
 * type's kind and reading or changing its state, lock and link in console RAM. TintFade draws its
 * frames itself, so healing holds up the press until the flash has ended. Arguments and results
 * travel in the CPU registers, as with the console's own routines.
 */
#include "game/player/action_button.h"

#include "console/geometry/fixed_math.h"
#include "core/arith.h"
#include "core/call.h"
#include "core/console_ram.h"
#include "core/routine_list.h"
#include "game/core/game_globals.h"
#include "game/core/game_math.h"
#include "game/core/map_grid.h"
#include "game/core/map_load.h"
#include "game/core/progress.h"
#include "game/menus/card_screens.h"
#include "game/objects/enemy.h"
#include "game/objects/enemy_query.h"
#include "game/objects/object_query.h"
#include "game/objects/world_object.h"
#include "game/player/action_buttons.h"
#include "game/player/controller.h"
#include "game/player/player_record.h"
#include "game/player/take_object.h"
#include "game/player/talk_script.h"
#include "game/render/hud.h"
#include "game/render/map_lighting.h"
#include "game/render/scene_pass.h"
#include "game/render/still_screen.h"

namespace {

// The return address the map's action hook sees: inside ActionButton.
constexpr uint32_t ACTION_BUTTON_ADDRESS = 0x8004A5E4;

constexpr uint32_t P = PLAYER_RECORD;

// The mask wraps the difference into 0-4095, so an angle just short of the reference shows up near
// 4096 and needs the second test. With angle 10, reference 4090 and window 300, d is 16 and
// passes; with the two swapped, d is 4080, which is at least 3796, and passes too.
bool Within(int32_t angle, int32_t reference, int32_t window) {
    const int32_t d = (angle - reference) & 0xFFF;
    return d <= window || d >= 4096 - window;
}
// For integers this accepts the same angles as Within, since d > 4095 - window means d >= 4096 -
// window; both edges of the window count.
bool WithinOpen(int32_t angle, int32_t reference, int32_t window) {
    const int32_t d = (angle - reference) & 0xFFF;
    return d <= window || d > 4095 - window;
}

void Message(uint8_t* ram, CpuState& cpu, uint32_t id) {
    Core_Call(ram, cpu, PostHudMessage, {id, 0});
}
void ObjectMessage(uint8_t* ram, CpuState& cpu, uint32_t o) { Message(ram, cpu, Ram_Read8(ram, o + OBJECT_PARAM7)); }

int16_t State(const uint8_t* ram, uint32_t o) { return S16(Ram_Read16(ram, o + OBJECT_STATE)); }
// Only requests the start: the callers check for state 0 first, so a press cannot restart a
// machine already under way.
void Start(uint8_t* ram, uint32_t o) { Ram_Write16(ram, o + OBJECT_STATE, 1); }

// The object a parameter word names, or 0: 0xFFFF is none, and so is any
// index past the table (map data).
uint32_t Linked(const uint8_t* ram, uint32_t o) {
    // One comparison covers both cases, 0xFFFF being 65535 and so past 396. Callers must test for
    // 0 before they use the result as an object address.
    const uint32_t index = Ram_Read16(ram, o + OBJECT_PARAM_WORD);
    return index < WORLD_OBJECT_COUNT ? WorldObjectAddr(index) : 0;
}
// Also tells, after TakeObjectItem, whether the item was really taken: its slot is then free.
bool IsFree(const uint8_t* ram, uint32_t o) { return Ram_Read16(ram, o + OBJECT_TYPE_ID) == OBJECT_TYPE_NONE; }

void Heal(uint8_t* ram) { Ram_Write16(ram, P + PLAYER_HP, Ram_Read16(ram, P + PLAYER_MAX_HP)); }

// TintFade finds the first four values in a0-a3 and the last three on the stack, so the order here
// must match its reads.
void Fade(uint8_t* ram, CpuState& cpu, uint32_t step, uint32_t r0, uint32_t g0, uint32_t b0, uint32_t r1, uint32_t g1,
          uint32_t b1) {
    Core_Call(ram, cpu, TintFade, {step, r0, g0, b0, r1, g1, b1});
}

// Switches of kinds 5, 8 and 22: the first press opens the lock, the second
// says when there is nothing behind it.
void SwitchPress(uint8_t* ram, CpuState& cpu, uint32_t o) {
    const uint8_t lock = Ram_Read8(ram, o + OBJECT_PARAM0);
    if (lock == OBJECT_LOCK_NONE) {
        Ram_Write8(ram, o + OBJECT_PARAM0, OBJECT_LOCK_OPENED);
    } else if (lock == OBJECT_LOCK_OPENED) {
        // An opened switch whose linked object is still present gives no message.
        const uint32_t l = Linked(ram, o);
        if (l == 0 || IsFree(ram, l)) Message(ram, cpu, HUD_NOTHING_INSIDE);
    } else {
        ObjectMessage(ram, cpu, o);
    }
}

// The ride record a ride object names in its word +64 (map code's); none
// when the word is no address of a record in RAM (0xFFFFFFFF after
// placement).
constexpr uint32_t RIDE_RECORD_WORD = OBJECT_SCRATCH;
constexpr uint32_t RIDE_MODE = 1;
constexpr uint8_t RIDE_MODE_WAITING = 1, RIDE_MODE_BOARDED = 5;

// One object in reach; false when the object loop ends (an item taken).
bool Interact(uint8_t* ram, CpuState& cpu, uint32_t i, int32_t yaw) {
    const uint32_t o = WorldObjectAddr(i);
    const uint32_t t = ObjectTypeAddr(Ram_Read16(ram, o + OBJECT_TYPE_ID));
    const uint8_t lock = Ram_Read8(ram, o + OBJECT_PARAM0);
    const int32_t heading = S16(Ram_Read16(ram, o + OBJECT_HEADING));
    switch (Ram_Read8(ram, t + OBJECT_TYPE_KIND)) {
        case INTERACT_SWITCH_DOOR:
            if (State(ram, o) != 0) break;
            if (lock == OBJECT_LOCK_NONE) Start(ram, o);
            else ObjectMessage(ram, cpu, o);
            break;
        case INTERACT_BLOCK_DOOR:
        case INTERACT_DOUBLE_DOOR: {
            if (State(ram, o) != 0) break;
            bool open = false;
            // Locks 252-255 carry side bits: 253 opens when the yaw is near the heading, 254 when
            // it is near the opposite direction, 255 for both and 252 for neither. Even 255 leaves
            // gaps edge-on: with heading 0, yaws 901-1147 fall outside both windows of 900.
            if (lock >= DOOR_SIDE_RULES) {
                open = ((lock & 1) && WithinOpen(yaw, heading, DOOR_SIDE_WINDOW)) ||
                       ((lock & 2) && WithinOpen(yaw, heading + 2048, DOOR_SIDE_WINDOW));
            }
            // The lock value doubles as the key's inventory index. The key is not used up and the
            // lock stays 15.
            if (!open && lock == DOOR_KEY_ITEM && Ram_Read8(ram, INVENTORY + DOOR_KEY_ITEM) != 0) open = true;
            if (open) Start(ram, o);
            else ObjectMessage(ram, cpu, o);
            break;
        }
        case INTERACT_HIDDEN: SwitchPress(ram, cpu, o); break;
        case INTERACT_TILTING:
        case INTERACT_SLIDING:
            // The player must look against the object's heading, within 341 units or about 30
            // degrees; otherwise the press does nothing. The sum may pass 4095, as the mask in
            // WithinOpen wraps it.
            if (WithinOpen(yaw, heading + 2048, FACING_WINDOW)) SwitchPress(ram, cpu, o);
            break;
        case INTERACT_STAND_OF:
        case INTERACT_STAND_OF_2: {
            const uint32_t l = Linked(ram, o);
            if (l == 0 || IsFree(ram, l)) {
                ObjectMessage(ram, cpu, o);
                break;
            }
            // The item is offered for the close-up on the stand's layer.
            Ram_Write8(ram, l + OBJECT_PARAM0, OBJECT_LOCK_NONE);
            Ram_Write8(ram, l + OBJECT_LAYER, Ram_Read8(ram, o + OBJECT_SCRATCH));
            Core_Call(ram, cpu, TakeObjectItem, {l, 0});
            // Layer and lock byte go back to 0 whether or not the item was taken, so an item left
            // behind is hidden again as an object of its own.
            Ram_Write8(ram, l + OBJECT_LAYER, 0);
            Ram_Write8(ram, l + OBJECT_PARAM0, 0);
            // Clearing the link makes the next press find an empty stand. If it stayed, an object
            // spawned later into the same slot would be offered here.
            if (IsFree(ram, l)) Ram_Write16(ram, o + OBJECT_PARAM_WORD, 0xFFFF);
            break;
        }
        case INTERACT_PICTURE:
        case INTERACT_PICTURE_2:
            // Parameters 0 and 1 are read together as one 16-bit picture number; 3 shows picture
            // 123 of the group.
            Core_Call(ram, cpu, ShowStillScreen,
                      {STILL_GROUP_PICTURES, (Ram_Read16(ram, o + OBJECT_PARAM0) + PICTURE_FIRST) & 0xFFFF});
            break;
        case INTERACT_SAVE_POINT:
            Core_Call(ram, cpu, StoreMapState, {Ram_Read8(ram, MAP_IDS)});
            // Draws a frame without the bars and compass and keeps it as the picture behind the
            // save screen, so it must come first.
            Core_Call(ram, cpu, RenderFrameWithHud);
            Core_Call(ram, cpu, SaveGameScreen);
            break;
        case INTERACT_STAND:
            if (lock == OBJECT_LOCK_NONE) Message(ram, cpu, HUD_STAND_EMPTY);
            break;
        case INTERACT_HEALING_SPOT:
            // Health is filled between the two fades, while the screen holds the full tint.
            Fade(ram, cpu, 512, 0, 0, 0, 128, 200, 255);
            Heal(ram);
            Fade(ram, cpu, 512, 128, 200, 255, 0, 0, 0);
            break;
        case INTERACT_RIDE: {
            if (Ram_Read8(ram, P + PLAYER_MOVE_STATE) != MOVE_NORMAL) break;
            Core_Call(ram, cpu, BoardObject, {i});
            const uint32_t r = Ram_Read32(ram, o + RIDE_RECORD_WORD);
            // The word is checked as an address before the mode byte is read, and only a waiting
            // ride becomes boarded; other modes are left alone.
            if (Ram_IsConsolePointer(r) && Ram_Available(r) > RIDE_MODE &&
                Ram_Read8(ram, r + RIDE_MODE) == RIDE_MODE_WAITING)
                Ram_Write8(ram, r + RIDE_MODE, RIDE_MODE_BOARDED);
            break;
        }
        case INTERACT_ITEM:
            Core_Call(ram, cpu, TakeObjectItem, {o, 0});
            // A taken item ends the search: another in reach waits for the
            // next press.
            if (IsFree(ram, o)) return false;
            break;
        case INTERACT_TRAP:
            if (State(ram, o) == 0 && lock == OBJECT_LOCK_NONE) Start(ram, o);
            break;
        case INTERACT_LEVER:
            if (State(ram, o) == 0) Start(ram, o);
            break;
        case INTERACT_SIGN:
        case INTERACT_SIGN_2:
            if (Ram_Read8(ram, o + OBJECT_PARAM7) != 255) ObjectMessage(ram, cpu, o);
            break;
        default: break;
    }
    // Everything but a taken item lets the search go on, so one press can work several objects.
    return true;
}

}  // namespace

void ActionButton(uint8_t* ram, CpuState& cpu) {
    const uint32_t position = cpu[A0], angles = cpu[A1];
    const int32_t yaw = S16(Ram_Read16(ram, angles + 2));
    // 1. The probe point, on the console stack.
    Core_StackFrame frame(cpu, 16);
    const uint32_t p = frame.Base();
    // Larger y is lower, so adding the drop moves the point down from the position handed in.
    const int32_t px = S32(Ram_Read32(ram, position)), py = AddWrap(S32(Ram_Read32(ram, position + 4)), ACTION_PROBE_DROP),
                  pz = S32(Ram_Read32(ram, position + 8));
    Ram_Write32(ram, p, U32(px));
    Ram_Write32(ram, p + 4, U32(py));
    Ram_Write32(ram, p + 8, U32(pz));
    // Becomes 1 once an object is found in reach, even if it does not react; healing water and
    // talking leave it 0. It is settled before the map's hook runs.
    Ram_Write32(ram, ACTION_FLAG, 0);

    // 2. Spring water heals.
    if (Core_Call(ram, cpu, TestWaterAhead, {p, angles}) == 1) {
        Fade(ram, cpu, 1024, 0, 0, 0, 128, 160, 255);
        Heal(ram);
        Fade(ram, cpu, 1024, 128, 160, 255, 0, 0, 0);
    }

    // 3. A character faced is talked to.
    const int32_t e =
        S32(Core_Call(ram, cpu, FindEnemyAt, {U32(px), U32(py), U32(pz), U32(TALK_RADIUS), U32(TALK_HEIGHT)}));
    if (e >= 0 && uint32_t(e) < ENEMY_SLOT_COUNT) {
        const uint32_t slot = EnemySlotAddr(uint32_t(e));
        // The bearing from the player to the character; talking needs the yaw within 300 units of
        // it, about 26 degrees.
        const int32_t b = S16(uint32_t(Math_Atan2Angle(ram, cpu, SubWrap(S32(Ram_Read32(ram, slot + ENEMY_X)), px),
                                                       SubWrap(S32(Ram_Read32(ram, slot + ENEMY_Z)), pz))));
        if (Within(yaw, b, TALK_FACING)) Core_Call(ram, cpu, InteractWithObj, {slot});
    }

    // 4. Every object in reach and faced, in index order.
    for (uint32_t n = 0; n < WORLD_OBJECT_COUNT;) {
        const int32_t i = S32(Core_Call(ram, cpu, FindObjectInReach,
                                        {n, p, U32(REACH_RADIUS), U32(REACH_HEIGHT), U32(yaw), U32(REACH_FACING)}));
        if (i < 0 || uint32_t(i) >= WORLD_OBJECT_COUNT) break;
        Ram_Write32(ram, ACTION_FLAG, 1);
        if (!Interact(ram, cpu, uint32_t(i), yaw)) break;
        // Resuming after the found index keeps the loop from finding the same object forever.
        n = uint32_t(i) + 1;
    }

    // 5. The map's own action, at every press.
    const uint32_t ra = cpu[RA];
    cpu[RA] = ACTION_BUTTON_ADDRESS;
    Core_CallAddressWith(ram, cpu, Map_HookAddress(ram, MAP_HOOK_ON_ACTION_BUTTON), {p, angles});
    cpu[RA] = ra;
}

void TestWaterAhead(uint8_t* ram, CpuState& cpu) {
    const uint32_t position = cpu[A0], angles = cpu[A1];
    const int32_t yaw = S16(Ram_Read16(ram, angles + 2));
    // Forward is minus sine in x and plus cosine in z, both Fixed12: yaw 0 gives z + 800, a
    // quarter turn of 1024 gives x - 800.
    const int32_t x = SubWrap(S32(Ram_Read32(ram, position)), Sra(WATER_AHEAD * Geo_SinFixed(ram, yaw), 12));
    const int32_t z = AddWrap(S32(Ram_Read32(ram, position + 8)), Sra(WATER_AHEAD * Geo_CosFixed(ram, yaw), 12));
    Core_Call(ram, cpu, MapCollide,
              {U32(x), Ram_Read32(ram, position + 4), U32(z), U32(WATER_AHEAD), U32(PLAYER_BODY_HEIGHT)});
    // The collision call's own result is ignored; the answer is the first byte of the layer
    // record, read after the call.
    cpu[V0] = Ram_Read8(ram, Ram_Read32(ram, COLLISION_LAYER_RECORD)) == FLOOR_SPRING_WATER ? 1 : 0;
}

void TintFade(uint8_t* ram, CpuState& cpu) {
    const int32_t step = S32(cpu[A0]);
    const int32_t from[3] = {S32(cpu[A1]), S32(cpu[A2]), S32(cpu[A3])};
    const int32_t to[3] = {S32(Core_StackArg(ram, cpu, 0)), S32(Core_StackArg(ram, cpu, 1)),
                           S32(Core_StackArg(ram, cpu, 2))};
    // The flash as AddScreenFlash adds it: one more contribution, the colour
    // at half level into the accumulators.
    auto flash = [&](const int32_t c[3]) {
        Ram_Write8(ram, SCREEN_FLASH_COUNT, uint8_t(Ram_Read8(ram, SCREEN_FLASH_COUNT) + 1));
        for (uint32_t k = 0; k < 3; ++k) {
            const uint32_t a = SCREEN_FLASH_ACCUMULATORS + 2 * k;
            // Adds to what the accumulator already holds. Level 2048 halves the colour, so 200
            // adds 100.
            Ram_Write16(ram, a, uint16_t(S16(Ram_Read16(ram, a)) + Sra(MulWrap(c[k], TINT_FADE_LEVEL), 12)));
        }
    };
    // A step of 0 or less would never reach the end colour; such a fade
    // shows the end colour only.
    if (step > 0) {
        // t stops short of 4096, so the exact end colour comes from the frame after the loop. Step
        // 512 draws 8 frames here and 9 in all; step 1024 draws 5 in all.
        for (int32_t t = 0; t < 4096; t += step) {
            Core_Call(ram, cpu, ResetMapLighting);
            int32_t c[3];
            // Linear blend with t as a Fixed12 fraction: from 0 to 128 at t 1024 gives 32, and
            // from 128 to 0 gives 96.
            for (uint32_t k = 0; k < 3; ++k) c[k] = from[k] + Sra(MulWrap(to[k] - from[k], t), 12);
            flash(c);
            Core_Call(ram, cpu, RenderGameFrame, {0, 0});
        }
    }
    Core_Call(ram, cpu, ResetMapLighting);
    flash(to);
    Core_Call(ram, cpu, RenderGameFrame, {0, 0});
}

// Ties each console address to its routine; ActionButton's is the one it puts in RA for the hook.
DM_ROUTINES(DM_ROUTINE(0x800487AC, TestWaterAhead), DM_ROUTINE(0x80049DE4, TintFade),
            DM_ROUTINE(0x8004A5E4, ActionButton));
