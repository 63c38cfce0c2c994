// The title menu the life cycle shows before the first map: with no save on
// the memory card straight to the language choice and a new game, else a
// choice of a new game (then the language) or loading a save; and the
// language choice, which writes the player's language index.
#pragma once
#include <cstdint>

#include "core/cpu_state.h"

// The title menu's result for a new game; any other is the loaded slot.
constexpr int32_t TITLE_RESULT_NEW_GAME = -1;
// The card is listed at most this often while it shows no save.
constexpr int TITLE_CARD_LISTINGS = 10;

void ShowLoadOrNewGameMenu(uint8_t* ram, CpuState& cpu);  // v0 -1 new game, else the slot
void Menu_SelectLanguage(uint8_t* ram, CpuState& cpu);
