// Pages 5 and 6 of the in-game menu. The system page loads a saved game
// (the load screen of the card screens), quits the game after a yes/no
// question, or goes back; the options page flips the six on/off switches of
// the player record (sound effects, music, the two HUD switches, the
// spinning item view, the view bob).
#pragma once
#include <cstdint>

#include "core/cpu_state.h"

// Results of the system page.
constexpr int32_t SYSTEM_PAGE_BACK = -1;
constexpr int32_t SYSTEM_PAGE_QUIT = -2;
constexpr int32_t SYSTEM_PAGE_LOADED = -3;

// A byte of the executable's data the system page sets when the quit is
// confirmed; nothing of the game reads it.
constexpr uint32_t QUIT_FLAG_BYTE = 0x800103F0;
// The vertical blanks the page lets pass after a confirmed quit, before it
// silences the music.
constexpr int QUIT_VBLANKS = 30;

// Screen texts of the quit question and the option switches.
constexpr uint32_t TEXT_QUIT_YES = 58, TEXT_QUIT_NO = 59;
constexpr uint32_t TEXT_OPTION_ON = 56, TEXT_OPTION_OFF = 57;
// The options page's entries: six switches, then back.
constexpr uint32_t OPTION_SWITCHES = 6;

void SystemPage(uint8_t* ram, CpuState& cpu);         // v0 -1 back, -2 quit, -3 loaded
void ConfirmQuitScreen(uint8_t* ram, CpuState& cpu);  // v0 0 quit, -1 not
void OptionsPage(uint8_t* ram, CpuState& cpu);
