// The process entry: the program's start-up, the game's start routine, which
// holds the whole game until it ends, and the shutdown.
#include "app/startup.h"
#include "console/system/exe_entry.h"
#include "core/console_ram.h"

int main() {
    // The one register file of the run, alive until main returns.
    CpuState cpu;
    if (!Program_Start(cpu)) return 1;
    ExeEntry(ConsoleRAM, cpu);
    Program_Shutdown();
    return 0;
}
