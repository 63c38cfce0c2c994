#include "console/system/exe_entry.h"

#include "core/function_map.h"
#include "core/routine_list.h"

void ExeEntry(uint8_t* ram, CpuState& cpu) {
    cpu[GP] = EXE_GP_VALUE;
    // The game's main lives with the game's own code; reached through the
    // dispatcher so that the entry never depends on it being linked.
    Core_LookupFunction(GAME_MAIN_ADDRESS)(ram, cpu);
}

DM_ROUTINES(
    DM_ROUTINE(0x8004C254, ExeEntry));
