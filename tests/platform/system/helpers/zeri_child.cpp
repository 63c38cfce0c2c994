// Starts the platform layer in the working directory, then ends the way the
// first argument says: "quit" (a pushed quit event through the event pump),
// "close" (a window-close event), "crash" (a bad access while the layer
// runs), "crash-after" (a bad access after the shutdown).
#include <SDL.h>

#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "core/crash.h"
#include "platform/host/zeri_host.h"
#include "platform/system/zeri_log.h"
#include "platform/system/zeri_system.h"

namespace {
// A bad address the compiler cannot see through: 32 with the mode argument.
volatile int* BadAddress(int argc) { return reinterpret_cast<volatile int*>(uintptr_t(argc) * 16); }
}  // namespace

int main(int argc, char** argv) {
    const char* mode = argc > 1 ? argv[1] : "quit";
    // The crash message box would wait for a click that never comes: the
    // crash handlers are told there is no display, the window still gets
    // one.
    std::string display = std::getenv("DISPLAY") ? std::getenv("DISPLAY") : "";
    unsetenv("DISPLAY");
    Crash_Install();
    if (!display.empty()) setenv("DISPLAY", display.c_str(), 1);
    if (!ZerI_Initialise("Duskmoor")) return 2;
    if (std::strcmp(mode, "quit") == 0 || std::strcmp(mode, "close") == 0) {
        SDL_Event e{};
        if (mode[0] == 'q') {
            e.type = SDL_QUIT;
        } else {
            e.type = SDL_WINDOWEVENT;
            e.window.event = SDL_WINDOWEVENT_CLOSE;
        }
        SDL_PushEvent(&e);
        for (int i = 0; i < 100; ++i) {
            ZerI_Sys_PumpEvents();
            SDL_Delay(10);
        }
        return 3;  // the event did not end the process
    }
    if (std::strcmp(mode, "crash") == 0) {
        ZerI_Log_Notice("[Zer-I] last line before the crash\n");
        *BadAddress(argc) = 1;
        return 4;
    }
    if (std::strcmp(mode, "crash-after") == 0) {
        ZerI_Finalise();
        *BadAddress(argc) = 1;
        return 4;
    }
    return 5;
}
