// The buttons that turn into the player's actions, run by the controller
// each frame in the states that allow them: the fighting and casting buttons
// (the magic and quick buttons' spells and item, repeated spell shots,
// running while the action button is held, the action-attack-magic special
// move and the plain swing), and the two buttons that leave the play loop
// for a while (the action button's interactions and the in-game menu). The
// frame behind menus, talks and shops is drawn by RenderFrameWithHud.
#pragma once
#include <cstdint>

#include "core/cpu_state.h"

void HandleActionButtons(uint8_t* ram, CpuState& cpu);  // no arguments
void UpdateGameTriggers(uint8_t* ram, CpuState& cpu);   // no arguments
void RenderFrameWithHud(uint8_t* ram, CpuState& cpu);   // no arguments
void IsRestorativeItem(uint8_t* ram, CpuState& cpu);    // a0 item id; v0 1 for 71-80

// The special-move sequence in the executable's data: the low halves of the
// action, attack and magic masks, then the end 0xFFFF. Rebuilt at every
// call from ButtonConfig.
constexpr uint32_t SPECIAL_MOVE_SEQUENCE = 0x800763FC;
constexpr uint16_t SPECIAL_MOVE_END = 0xFFFF;
constexpr uint8_t SPECIAL_MOVE_WINDOW_FRAMES = 20;  // to press the next button of the sequence
constexpr uint16_t SPECIAL_MOVE_MIN_STAT = 60;      // effective STR and MAG it needs
constexpr uint32_t WEAPON_SPECIAL_MOVE_STEP = 36;   // u16 of the WeaponRecord: 0, no special move

// Running: what a frame of it costs, and the equipment that forbids it.
constexpr int32_t RUN_GAUGE_COST = 500;
constexpr uint8_t RUN_WEAPON_RECOVERY = 1;     // no swing while running
constexpr uint8_t RUN_EXHAUSTED_RECOVERY = 40; // after the weapon gauge ran out
constexpr int16_t STRENGTH_WEIGHT_STEP = 128, STRENGTH_WEIGHT_MIN = 1024, STRENGTH_WEIGHT_MAX = 4096;
constexpr uint8_t NO_RUN_ITEM = 50;            // in equipment byte 4
constexpr uint8_t HALF_MAGIC_REFILL_ITEM = 24; // in equipment byte 0

// Restoratives: the quick item and the menu's answers 71-80 go to
// ApplyConsumableItem, every other item to item use.
constexpr uint32_t FIRST_RESTORATIVE = 71, LAST_RESTORATIVE = 80;
constexpr uint32_t HUD_NONE_LEFT = 20;  // the quick item's count is 0

// InGameMenu's answers besides an item chosen for use.
constexpr int32_t MENU_QUIT = -2, MENU_LOADED = -3, MENU_NOTHING = -1;
