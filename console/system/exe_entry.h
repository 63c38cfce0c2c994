// The console executable's entry routine.
#pragma once
#include "core/cpu_state.h"

// Console address of the game's main, which the entry runs after setting gp.
constexpr uint32_t GAME_MAIN_ADDRESS = 0x80013A5C;
// The global pointer every routine of the executable addresses its data by.
constexpr uint32_t EXE_GP_VALUE = 0x800762C0;

// gp := 0x800762C0, then the game's main.
void ExeEntry(uint8_t* ram, CpuState& cpu);
