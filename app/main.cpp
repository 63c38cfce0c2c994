// The process entry: brings up the execution core, starts the platform
// layer, puts pads and screen into a known state and hands control to the
// game's start routine.
#include <cstdio>
#include <cstring>
#include <unistd.h>

#include "console/system/exe_entry.h"
#include "core/console_ram.h"
#include "core/core_log.h"
#include "core/crash.h"
#include "core/disc_image.h"
#include "core/function_map.h"
#include "core/loader.h"
#include "platform/gpu/draw_splits.h"
#include "platform/gpu/gpu_state.h"
#include "platform/gpu/render_calls.h"
#include "platform/gpu/vram.h"
#include "platform/render/frame.h"
#include "platform/input/pad.h"
#include "platform/system/settings.h"
#include "platform/system/zeri_system.h"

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
    // 1. The first crash handler, its message shown in the platform's box.
    Crash_Install();
    Crash_SetMessageBox(ZerI_Sys_ShowErrorBox);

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

    // 8. The player's settings ("Duskmoor.toml", written with the defaults
    // on the first run), then the platform layer.
    // Without a window and GL context nothing later can draw: stop here,
    // after the layer has shut itself down.
    ZerI_Settings_UseFile(SETTINGS_FILE_NAME);
    if (!ZerI_Initialise(appName)) {
        const char* what = ZerI_StartupFailure();
        Core_Log("[ERROR] Platform start-up failed: %s\n", what ? what : "unknown");
        return 1;
    }

    // 9. The platform's RAM pointer; the GPU reports ready.
    g_ZerI_Memory = ConsoleRAM;
    Ram_Write32(ConsoleRAM, GPU_STATUS_WORD_OFFSET, 0x1C000000);

    // 10. One pad poll: the pads are not started yet, so this only pumps
    // the window events.
    ZerI_Pad_Update();

    // 11. Pad defaults: both ports digital, nothing pressed, sticks centred.
    // The ports are crossed here; the console's pad start-up swaps them back.
    std::memset(PadBuffer1, 0xFF, sizeof(PadBuffer1));
    std::memset(PadBuffer2, 0xFF, sizeof(PadBuffer2));
    PadBuffer1[0] = 0x00;
    PadBuffer1[1] = PAD_TYPE_DIGITAL;
    PadBuffer2[1] = PAD_TYPE_DIGITAL;
    for (uint8_t* buf : {PadBuffer1, PadBuffer2}) {
        buf[2] = 0xFF;
        buf[3] = 0xFF;
        for (int i = 4; i < 8; ++i) buf[i] = 0x80;
    }
    PadSlot[0].buffer = PadBuffer2;
    PadSlot[0].deviceIndex = -1;
    PadSlot[1].buffer = PadBuffer1;
    PadSlot[1].deviceIndex = -1;

    // 12. A known screen before the game runs: the drawing area of VRAM
    // black, the window cleared to opaque black, no batches left over. One
    // frame is opened and closed so the black window is shown (a frame end
    // alone would find no open frame and show nothing), then the first frame
    // of the game opens.
    GR_VramFill(CurrentDrawEnv.clipX, CurrentDrawEnv.clipY, CurrentDrawEnv.clipW, CurrentDrawEnv.clipH, 0, 0, 0);
    FramebufferDirty = true;
    GR_ClearWindow(0, 0, 0);
    GR_ResetDrawLists();
    GR_FrameBegin();
    GR_FrameEnd();
    GR_FrameBegin();

    // 13. The game: the executable's start routine holds it until it ends.
    ExeEntry(ConsoleRAM, cpu);

    // 14. Shutdown.
    ZerI_Finalise();
    return 0;
}
