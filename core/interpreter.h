// The MIPS interpreter for code the game loads into high RAM at run time.
#pragma once
#include <cstdint>

#include "core/cpu_state.h"

// Runs guest code from start until it returns to the ra it was entered with,
// leaves RAM, or has run 100000 instructions.
void Interp_Run(uint8_t* ram, CpuState& cpu, uint32_t start);
