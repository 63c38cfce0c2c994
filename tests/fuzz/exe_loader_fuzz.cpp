// The console-executable loader: the input is GAME.EXE itself (header and
// text), put on a disc by our writer and loaded into RAM as at start-up.
#include <vector>

#include "core/disc_image.h"
#include "core/loader.h"
#include "tests/fuzz/fuzz_support.h"
#include "tools/lib/disc_writer.h"
#include "tools/lib/exe_writer.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > 256 * 1024) return 0;
    CpuState& cpu = fuzz::FreshState();
    tools::IsoImage iso = tools::BuildIso({{"GAME.EXE", std::vector<uint8_t>(data, data + size)}});
    if (!fuzz::OpenDiscImage(tools::WrapIsoToRaw(iso.sectors))) return 0;
    Loader_LoadExe(cpu);
    Disc_Close();
    return 0;
}

// The seeds: executables from our writer.
std::vector<std::vector<uint8_t>> DM_FuzzSeeds() {
    std::vector<std::vector<uint8_t>> seeds;
    auto seed = [&](const char*, std::vector<uint8_t> bytes) { seeds.push_back(std::move(bytes)); };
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
    return seeds;
}
