#include "game/player/action_buttons.h"

#include "core/arith.h"
#include "core/call.h"
#include "core/console_ram.h"
#include "core/routine_list.h"
#include "game/core/game_globals.h"
#include "game/objects/effect.h"
#include "game/objects/world_object.h"
#include "game/player/action_button.h"
#include "game/player/controller.h"
#include "game/player/player_record.h"
#include "game/player/player_spawn.h"
#include "game/player/spells.h"
#include "game/player/weapon.h"
#include "game/render/anim_cache.h"
#include "game/render/hud.h"
#include "game/render/scene_pass.h"
#include "platform/render/frame.h"

namespace {

constexpr uint32_t P = PLAYER_RECORD;

uint8_t R8(const uint8_t* ram, uint32_t m) { return Ram_Read8(ram, P + m); }
uint16_t RU16(const uint8_t* ram, uint32_t m) { return Ram_Read16(ram, P + m); }
int16_t RS16(const uint8_t* ram, uint32_t m) { return S16(Ram_Read16(ram, P + m)); }
void W8(uint8_t* ram, uint32_t m, uint32_t v) { Ram_Write8(ram, P + m, uint8_t(v)); }
void W16(uint8_t* ram, uint32_t m, int32_t v) { Ram_Write16(ram, P + m, uint16_t(v)); }

uint16_t Mask(const uint8_t* ram, uint32_t buttonWord) { return uint16_t(Ram_Read32(ram, buttonWord)); }
uint16_t Held(const uint8_t* ram) { return RU16(ram, PLAYER_HELD); }
uint16_t Before(const uint8_t* ram) { return RU16(ram, PLAYER_HELD_BEFORE); }
// Held now and not the frame before.
bool FreshPress(const uint8_t* ram, uint16_t mask) { return (Held(ram) & mask) != 0 && (Before(ram) & mask) == 0; }
// Held now and the frame before.
bool HeldOver(const uint8_t* ram, uint16_t mask) { return (Held(ram) & mask) != 0 && (Before(ram) & mask) != 0; }

bool IsRestorative(uint32_t item) { return item >= FIRST_RESTORATIVE && item <= LAST_RESTORATIVE; }

void UseItem(uint8_t* ram, CpuState& cpu, uint32_t item) {
    Core_CallPending(ram, cpu, 0x80049108, {P + PLAYER_X, P + PLAYER_PITCH, item});  // UseItems_80049108
}

void CastMagic(uint8_t* ram, CpuState& cpu, uint32_t spell) {
    Core_Call(ram, cpu, TryCastMagic, {spell});
}

void StartSwing(uint8_t* ram, CpuState& cpu, uint32_t kind) {
    Core_Call(ram, cpu, StartWeaponSwing, {kind});
}

// A gauge after a frame of running: down by the cost, 0 once it runs out.
bool Drain(uint8_t* ram, uint32_t gauge) {
    const int16_t v = int16_t(RU16(ram, gauge) - RUN_GAUGE_COST);
    W16(ram, gauge, v <= 0 ? 0 : v);
    return v <= 0;
}

// One step of the special move's sequence; true when its last step started
// the special move.
bool SpecialMove(uint8_t* ram, CpuState& cpu) {
    const uint32_t weapon = Ram_Read32(ram, P + PLAYER_WEAPON_RECORD_PTR);
    const uint16_t combined = Mask(ram, BUTTON_ACTION) | Mask(ram, BUTTON_ATTACK) | Mask(ram, BUTTON_MAGIC);
    if (!FreshPress(ram, combined) || Ram_Read16(ram, weapon + WEAPON_SPECIAL_MOVE_STEP) == 0) return false;
    const uint32_t step = Ram_Read32(ram, P + PLAYER_SPECIAL_MOVE_STEP);
    if (RU16(ram, PLAYER_STR) < SPECIAL_MOVE_MIN_STAT || RU16(ram, PLAYER_MAG) < SPECIAL_MOVE_MIN_STAT) {
        W8(ram, PLAYER_SPECIAL_MOVE_WINDOW, 0);
    } else if ((Held(ram) & Ram_Read16(ram, step)) == 0) {
        // Not the button the sequence expects.
        W8(ram, PLAYER_SPECIAL_MOVE_WINDOW, 0);
    } else if (step == SPECIAL_MOVE_SEQUENCE &&
               !(RU16(ram, PLAYER_WEAPON_GAUGE) == GAUGE_FULL && RU16(ram, PLAYER_MAGIC_GAUGE) == GAUGE_FULL)) {
        // The sequence starts only with both gauges full.
        W8(ram, PLAYER_SPECIAL_MOVE_WINDOW, 0);
    } else {
        const uint32_t next = step + 2;
        Ram_Write32(ram, P + PLAYER_SPECIAL_MOVE_STEP, next);
        if (Ram_Read16(ram, next) == SPECIAL_MOVE_END) {
            StartSwing(ram, cpu, 1);
            return true;
        }
        W8(ram, PLAYER_SPECIAL_MOVE_WINDOW, SPECIAL_MOVE_WINDOW_FRAMES);
    }
    return false;
}

}  // namespace

void HandleActionButtons(uint8_t* ram, CpuState& cpu) {
    // 1. The sequence follows any change of the button assignments.
    Ram_Write16(ram, SPECIAL_MOVE_SEQUENCE, Mask(ram, BUTTON_ACTION));
    Ram_Write16(ram, SPECIAL_MOVE_SEQUENCE + 2, Mask(ram, BUTTON_ATTACK));
    Ram_Write16(ram, SPECIAL_MOVE_SEQUENCE + 4, Mask(ram, BUTTON_MAGIC));
    Ram_Write16(ram, SPECIAL_MOVE_SEQUENCE + 6, SPECIAL_MOVE_END);

    // 2. The magic button's spell.
    if (R8(ram, PLAYER_WEAPON_MAGIC_CHARGES) == 0 && FreshPress(ram, Mask(ram, BUTTON_MAGIC)) &&
        R8(ram, PLAYER_SPECIAL_MOVE_WINDOW) == 0)
        CastMagic(ram, cpu, R8(ram, PLAYER_MAGIC_SPELL));

    // 3. The quick spell and item.
    if (FreshPress(ram, Mask(ram, BUTTON_QUICK))) {
        const uint8_t spell = R8(ram, PLAYER_QUICK_SPELL), item = R8(ram, PLAYER_QUICK_ITEM);
        if (spell != PLAYER_NONE) CastMagic(ram, cpu, spell);
        if (item != PLAYER_NONE) {
            if (Ram_Read8(ram, INVENTORY + item) == 0)
                Core_Call(ram, cpu, PostHudMessage, {HUD_NONE_LEFT, 0});
            else if (IsRestorative(item))
                Core_CallPending(ram, cpu, 0x8001A0BC, {item});  // ApplyConsumableItem
            else
                UseItem(ram, cpu, item);
        }
    }

    // 4. The shots of a spell fired in a row.
    const uint8_t firing = R8(ram, PLAYER_SPELL_FIRING);
    if (firing != PLAYER_NONE) {
        const uint8_t wait = uint8_t(R8(ram, PLAYER_SPELL_COUNTDOWN) - 1);
        W8(ram, PLAYER_SPELL_COUNTDOWN, wait);
        if (wait == 0) {
            Core_Call(ram, cpu, SpawnMagicProjectile, {firing, 0});
            // A count of 0 left by a spell without shots once wrapped to 255
            // shots; it is the last shot as a count of 1 is.
            const uint8_t left = R8(ram, PLAYER_SPELL_SHOTS);
            const uint8_t after = left == 0 ? 0 : uint8_t(left - 1);
            W8(ram, PLAYER_SPELL_SHOTS, after);
            if (after == 0) W8(ram, PLAYER_SPELL_FIRING, PLAYER_NONE);
            else W8(ram, PLAYER_SPELL_COUNTDOWN, R8(ram, PLAYER_SPELL_INTERVAL));
        }
    }

    // 5. Running while the action button is held.
    if (HeldOver(ram, Mask(ram, BUTTON_ACTION)) && R8(ram, PLAYER_EQUIPMENT + 4) != NO_RUN_ITEM) {
        if (R8(ram, PLAYER_RUN_FLAG) != 0) W8(ram, PLAYER_RUN_FLAG, R8(ram, PLAYER_RUN_FLAG) - 1);
        W8(ram, PLAYER_WEAPON_RECOVERY, RUN_WEAPON_RECOVERY);
        if (Drain(ram, PLAYER_WEAPON_GAUGE)) W8(ram, PLAYER_WEAPON_RECOVERY, RUN_EXHAUSTED_RECOVERY);
        Drain(ram, PLAYER_MAGIC_GAUGE);
        int32_t weight = RS16(ram, PLAYER_STRENGTH_WEIGHT) - STRENGTH_WEIGHT_STEP;
        if (weight < STRENGTH_WEIGHT_MIN) weight = STRENGTH_WEIGHT_MIN;
        W16(ram, PLAYER_STRENGTH_WEIGHT, weight);
        return;
    }

    // 6a. The magic gauge refills.
    const uint32_t last = Ram_Read32(ram, P + PLAYER_LAST_SPELL);
    const uint32_t divisor = last == 0 ? 0 : Ram_Read8(ram, last + 1);
    int32_t amount = S32(Core_Call(ram, cpu, GaugeRefillRate, {RU16(ram, PLAYER_MAG), divisor}));
    if (last != 0 && R8(ram, PLAYER_EQUIPMENT) == HALF_MAGIC_REFILL_ITEM) amount = Sra(amount, 1);
    int32_t gauge = RU16(ram, PLAYER_MAGIC_GAUGE) + amount;
    if (gauge > GAUGE_FULL) gauge = GAUGE_FULL;
    W16(ram, PLAYER_MAGIC_GAUGE, gauge);
    // 6b.
    int32_t weight = RS16(ram, PLAYER_STRENGTH_WEIGHT) + STRENGTH_WEIGHT_STEP;
    if (weight > STRENGTH_WEIGHT_MAX) weight = STRENGTH_WEIGHT_MAX;
    W16(ram, PLAYER_STRENGTH_WEIGHT, weight);
    W8(ram, PLAYER_RUN_FLAG, 1);
    // 6c. A sequence whose window ran out starts again.
    const uint8_t window = R8(ram, PLAYER_SPECIAL_MOVE_WINDOW);
    if (window == 0) Ram_Write32(ram, P + PLAYER_SPECIAL_MOVE_STEP, SPECIAL_MOVE_SEQUENCE);
    else W8(ram, PLAYER_SPECIAL_MOVE_WINDOW, window - 1);
    // 6d. The special move; its last step starts the swing and ends here.
    if (SpecialMove(ram, cpu)) return;
    // 6e. The plain swing.
    if (R8(ram, PLAYER_WEAPON_RECOVERY) == 0 && R8(ram, PLAYER_SPECIAL_MOVE_WINDOW) == 0 &&
        FreshPress(ram, Mask(ram, BUTTON_ATTACK)))
        StartSwing(ram, cpu, 0);
}

void UpdateGameTriggers(uint8_t* ram, CpuState& cpu) {
    // 1. The action button.
    if (FreshPress(ram, Mask(ram, BUTTON_ACTION))) {
        if (R8(ram, PLAYER_MOVE_STATE) == MOVE_RIDING) {
            // The ridden object's index; one past the table rides nothing.
            const uint32_t index = R8(ram, PLAYER_STATE_PARAMS);
            if (index < WORLD_OBJECT_COUNT) Core_Call(ram, cpu, LeaveRiddenObject, {WorldObjectAddr(index)});
        } else {
            Core_Call(ram, cpu, ActionButton, {P + PLAYER_X, P + PLAYER_PITCH});
        }
    }
    // 2. The menu button, between swings.
    if (FreshPress(ram, Mask(ram, BUTTON_MENU)) && RS16(ram, PLAYER_SWING_FRAME) == PLAYER_NO_SWING) {
        Core_Call(ram, cpu, RenderFrameWithHud);
        const int32_t r = S32(Core_CallPending(ram, cpu, 0x800196F4, {}, U32(MENU_NOTHING)));  // InGameMenu
        if (r == MENU_QUIT) {
            Ram_Write32(ram, EXIT_CODE, U32(EXIT_CODE_QUIT));
        } else if (r == MENU_LOADED) {
            Core_Call(ram, cpu, LoadSave);
            const uint32_t m = Ram_Read8(ram, MAP_IDS);
            Core_Call(ram, cpu, EnterMap, {m, m, m, m, m, 255});
        } else if (r >= 0 && !IsRestorative(uint32_t(r))) {
            Core_Call(ram, cpu, RenderGameFrame, {0, 0});
            UseItem(ram, cpu, uint32_t(r));
        }
        // Movement buttons held at the menu's end are dropped, and a button
        // still held is no fresh press in the next frame.
        Player_HaltInput(ram);
    }
}

void RenderFrameWithHud(uint8_t* ram, CpuState& cpu) {
    const uint8_t bars = R8(ram, PLAYER_OPTION_HUD_BARS), compass = R8(ram, PLAYER_OPTION_HUD_COMPASS);
    W8(ram, PLAYER_OPTION_HUD_BARS, 0);
    W8(ram, PLAYER_OPTION_HUD_COMPASS, 0);
    // The frame end keeps a copy of this frame: the picture that stays
    // behind the menu or the talk.
    FrameSaveRequest = true;
    Core_Call(ram, cpu, RenderGameFrame, {0, 0});
    FrameSaveRequest = false;
    W8(ram, PLAYER_OPTION_HUD_BARS, bars);
    W8(ram, PLAYER_OPTION_HUD_COMPASS, compass);
    Core_Call(ram, cpu, AnimCacheFreeAll);
}

void IsRestorativeItem(uint8_t*, CpuState& cpu) { cpu[V0] = IsRestorative(cpu[A0]) ? 1 : 0; }

DM_ROUTINES(DM_ROUTINE(0x8002B39C, IsRestorativeItem), DM_ROUTINE(0x8002B3B8, HandleActionButtons),
            DM_ROUTINE(0x8002BA60, RenderFrameWithHud), DM_ROUTINE(0x8002BAD0, UpdateGameTriggers));
