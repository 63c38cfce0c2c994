// The console executable's entry routine.
#pragma once
#include "core/cpu_state.h"

// The global pointer every routine of the executable addresses its data by.
constexpr uint32_t EXE_GP_VALUE = 0x800762C0;

// gp := 0x800762C0, then the game's main.
void ExeEntry(uint8_t* ram, CpuState& cpu);
