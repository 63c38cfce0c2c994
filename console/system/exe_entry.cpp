#include "console/system/exe_entry.h"

#include "core/routine_list.h"

// The game's main routine. The start routine runs it as a C runtime's start
// runs main: the one name this library takes from the game above it, which
// is why it is declared here rather than included.
void GameMain(uint8_t* ram, CpuState& cpu);

void ExeEntry(uint8_t* ram, CpuState& cpu) {
    cpu[GP] = EXE_GP_VALUE;
    GameMain(ram, cpu);
}

DM_ROUTINES(
    DM_ROUTINE(0x8004C254, ExeEntry));
