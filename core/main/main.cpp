// The process entry: brings up the execution core, starts the platform
// layer, puts pads and screen into a known state and hands control to the
// game's start routine.
#include <cstdio>
#include <cstring>
#include <unistd.h>

#include "core/console_ram.h"
#include "core/core_log.h"
#include "core/crash.h"
#include "core/disc_image.h"
#include "core/function_map.h"
#include "core/loader.h"

namespace {
// The console's failed start waited for a key; here only a person at a
// terminal is asked to press Enter.
void PauseAfterFailure() {
    if (!isatty(STDIN_FILENO)) return;
    std::fputs("Press Enter to continue...", stdout);
    std::fflush(stdout);
    int c;
    do {
        c = std::getchar();
    } while (c != '\n' && c != EOF);
}
}  // namespace

int main() {
    // 1. The first crash handler.
    Crash_Install();

    // 2. The application name.
    char appName[16] = {};
    std::strncpy(appName, "Duskmoor", sizeof(appName) - 1);

    // 3. The one register file of the run.
    CpuState cpu;
    std::memset(&cpu, 0, sizeof(cpu));
    g_CpuState = &cpu;

    // 4. The disc image; a missing one makes the load fail.
    Disc_Open("Duskmoor.bin");

    // 5. The console executable.
    if (!Loader_LoadExe(cpu)) {
        Core_Log("[ERROR] Failed to load GAME.EXE from CD\n");
        PauseAfterFailure();
        return 1;
    }

    // 6. The function map.
    Core_InitFunctionMap();

    // 7. The start registers every console program got from the BIOS.
    cpu[SP] = 0x801F0000;
    cpu[GP] = 0x800762C0;
    Ram_Write32(ConsoleRAM, GPU_STATUS_WORD_OFFSET, 0x9C000000);

    // 13. The game.
    Core_LookupFunction(EXE_ENTRY_ADDRESS)(ConsoleRAM, cpu);

    // 14. Shutdown.
    (void)appName;
    return 0;
}
