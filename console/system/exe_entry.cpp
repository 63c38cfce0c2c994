#include "console/system/exe_entry.h"

#include "core/function_map.h"
#include "core/routine_list.h"

namespace {
constexpr uint32_t GAME_MAIN = 0x80013A5C;
}

void ExeEntry(uint8_t* ram, CpuState& cpu) {
    cpu[GP] = EXE_GP_VALUE;
    // The game's main lives with the game's own code, a layer above this
    // library: it is reached through the dispatcher by its console address.
    Core_CallAddress(ram, cpu, GAME_MAIN);
}

DM_ROUTINES(
    DM_ROUTINE(0x8004C254, ExeEntry));
