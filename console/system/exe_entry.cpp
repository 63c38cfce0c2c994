#include "console/system/exe_entry.h"

#include "game/core/game_main.h"

void ExeEntry(uint8_t* ram, CpuState& cpu) {
    cpu[GP] = EXE_GP_VALUE;
    GameMain(ram, cpu);
}
