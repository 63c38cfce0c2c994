// The geometry coprocessor command as translated code issues it.
#pragma once
#include <cstdint>

#include "core/cpu_state.h"

// Runs one COP2 command (the instruction word) on the coprocessor registers
// held in words 35..98 of the register file. The geometry engine of the
// platform layer defines it beside its command routines, so the core calls
// the engine through this declaration alone.
void Core_GteCommand(CpuState& cpu, uint32_t command);
