// Seeds for exe_loader_fuzz: executables from our writer.
#include "tests/fuzz/seed_support.h"
#include "tools/lib/exe_writer.h"

// Hands three executables to seed by name: one holding a single word, one with bss fields set and
// stackBase zero, one reserving 0x801FF000 up to 0x80200000.
DM_SEED_MAIN({
    tools::PsxExe small;
    small.PlaceWord(0x80010000, 0x03E00008);
    seed("small", small.Build());
    tools::PsxExe bss;
    bss.PlaceString(0x80010100, "text");
    bss.bssStart = 0x80020000;
    bss.bssSize = 0x1000;
    bss.stackBase = 0;
    seed("bss", bss.Build());
    tools::PsxExe high;
    high.loadAddress = 0x801FF000;
    high.ReserveTo(0x80200000);
    seed("top_of_ram", high.Build());
})
