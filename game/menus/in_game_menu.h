// The in-game menu: over the kept game picture, the player's status panel
// and a column of eight page names (items, magic, equipment, status, the
// whole inventory, system, options, and back). Each page runs its own
// screen loop; the menu ends when the player leaves it or a page hands the
// game something to do: an item to use, a spell to cast, the quit, or a
// loaded game. Also the status view page and the location code.
#pragma once
#include <cstdint>

#include "core/cpu_state.h"

// The pages by their entry in group 0 of the menu strings.
enum InGameMenuPage : int32_t {
    PAGE_ITEMS = 0,
    PAGE_MAGIC = 1,
    PAGE_EQUIPMENT = 2,
    PAGE_STATUS = 3,
    PAGE_ITEM_DETAILS = 4,
    PAGE_SYSTEM = 5,
    PAGE_OPTIONS = 6,
    PAGE_LEAVE = 7,
};
constexpr uint32_t IN_GAME_MENU_ENTRIES = 8;

// Results: the menu was left (also after a spell from the magic page was
// cast), quit, a game loaded; 0 and above an item to use.
constexpr int32_t IN_GAME_MENU_LEFT = -1;
constexpr int32_t IN_GAME_MENU_QUIT = -2;
constexpr int32_t IN_GAME_MENU_LOADED = -3;
// The magic page's result for spell s: this bit with s in the low 12 bits.
constexpr int32_t IN_GAME_MENU_SPELL = 0x1000;

// The location code: six digits at (252, 205), map x 100000 + layer x
// 10000 + tile x x 100 + tile z.
constexpr int16_t LOCATION_CODE_X = 252, LOCATION_CODE_Y = 205;
constexpr int32_t LOCATION_CODE_DIGITS = 6;
int32_t LocationCode(const uint8_t* ram);

void InGameMenu(uint8_t* ram, CpuState& cpu);        // v0 the result
void StatusView(uint8_t* ram, CpuState& cpu);        // v0 the pad mask of its last read
void PrintLocationCode(uint8_t* ram, CpuState& cpu);
