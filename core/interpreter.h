// The MIPS interpreter for code the game loads into high RAM at run time.
#pragma once
#include <cstdint>

#include "core/cpu_state.h"

// Runs guest code from start until it returns to the ra it was entered with,
// leaves RAM, or has run 100000 instructions since it began or since the
// last frame was presented.
void Interp_Run(uint8_t* ram, CpuState& cpu, uint32_t start);

// A frame was presented (the frame's vertical-blank wait): the runs going on
// on this thread, nested or not, have made progress a player sees, and
// their shared bound counts afresh from here. A modal screen that map code
// opens (a talk, a menu, a still screen) runs the map's hooks inside its
// frames as nested runs; without this their bound would be spent after a
// thousand frames or so and every later hook silently not made.
void Interp_FramePresented();
