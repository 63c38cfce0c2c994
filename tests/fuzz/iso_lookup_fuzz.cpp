// The console CD library's ISO 9660 lookup: the input is a cooked image
// (2048-byte sectors: volume descriptor, path table, directories), wrapped
// into a raw image and searched for paths as the game names its files.
#include <vector>

#include "console/cd/cd_library.h"
#include "console/cd/iso_lookup.h"
#include "core/disc_image.h"
#include "tests/fuzz/fuzz_support.h"
#include "tools/lib/disc_writer.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > 64 * tools::ISO_SECTOR) return 0;
    CpuState& cpu = fuzz::FreshState();
    if (!fuzz::OpenDiscImage(tools::WrapIsoToRaw(std::vector<uint8_t>(data, data + size)))) return 0;
    Ram_Write32(ConsoleRAM, CD_MESSAGE_LEVEL, 2);  // every message path too
    constexpr uint32_t PATH = 0x80100000, RECORD = 0x80100100;
    for (const char* path : {"\\GAME.EXE;1", "\\DATA\\MAPS\\MAP01.BIN;1", "\\A\\B\\C\\D\\E\\F\\G.BIN;1", "\\"}) {
        Ram_CopyIn(ConsoleRAM, PATH, path, std::strlen(path) + 1);
        cpu[A0] = RECORD;
        cpu[A1] = PATH;
        FindDiscFile(ConsoleRAM, cpu);
    }
    Disc_Close();
    return 0;
}

// The seeds: cooked images from our disc writer.
std::vector<std::vector<uint8_t>> DM_FuzzSeeds() {
    std::vector<std::vector<uint8_t>> seeds;
    auto seed = [&](const char*, std::vector<uint8_t> bytes) { seeds.push_back(std::move(bytes)); };
    seed("flat", tools::BuildIso({{"GAME.EXE", std::vector<uint8_t>(2048, 1)}}).sectors);
    seed("nested", tools::BuildIso({{"DATA/MAPS/MAP01.BIN", std::vector<uint8_t>(100, 2)},
                                    {"DATA/TALK.BIN", std::vector<uint8_t>(10, 3)},
                                    {"GAME.EXE", std::vector<uint8_t>(10, 4)}})
                       .sectors);
    return seeds;
}
