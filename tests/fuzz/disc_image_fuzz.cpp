// The disc image and its ISO 9660 walk as the core reads them at start-up:
// the input is a whole raw image (2352-byte sectors), looked over as the
// start-up does before it loads anything (every folder walked for the
// sectors its files take), then searched for the executable and for another
// root file.
#include <cstdio>
#include <vector>

#include "core/disc_image.h"
#include "tests/fuzz/fuzz_support.h"
#include "tools/lib/disc_writer.h"
#include "tools/lib/exe_writer.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (!fuzz::OpenDiscImage(data, size)) return 0;
    const DiscReport r = Disc_Examine();
    // The report is the file's own measure: its size, the sectors whose
    // data bytes it holds whole, and a cut-short verdict only where the
    // directory reaches past them.
    const uint32_t whole = size < SECTOR_DATA_OFFSET + SECTOR_DATA_SIZE
                               ? 0
                               : uint32_t((size - SECTOR_DATA_OFFSET - SECTOR_DATA_SIZE) / RAW_SECTOR_SIZE + 1);
    if (r.bytes != size || r.sectors != whole || r.problem < DISC_OK || r.problem > DISC_CUT_SHORT) {
        std::fprintf(stderr, "report %d bytes %llu sectors %u end %u for %zu\n", int(r.problem),
                     (unsigned long long)r.bytes, r.sectors, r.directoryEnd, size);
        __builtin_trap();
    }
    if (r.problem == DISC_CUT_SHORT && r.directoryEnd <= r.sectors) __builtin_trap();
    if (r.problem == DISC_OK && r.directoryEnd > r.sectors) __builtin_trap();
    Disc_FindGameExe();
    Disc_FindRootFile("SYSTEM.CNF");
    uint8_t sector[SECTOR_DATA_SIZE];
    for (uint32_t lba : {0u, 16u, Disc_SectorCount() - 1, Disc_SectorCount(), 0xFFFFFFFFu}) Disc_ReadSector(lba, sector);
    Disc_Close();
    return 0;
}

namespace {
std::vector<uint8_t> Raw(const std::vector<tools::IsoFile>& files, const tools::IsoOptions& options = {}) {
    return tools::WrapIsoToRaw(tools::BuildIso(files, options).sectors);
}
}  // namespace

// The seeds: raw images from our disc writer.
std::vector<std::vector<uint8_t>> DM_FuzzSeeds() {
    std::vector<std::vector<uint8_t>> seeds;
    auto seed = [&](const char*, std::vector<uint8_t> bytes) { seeds.push_back(std::move(bytes)); };
    tools::PsxExe exe;
    exe.PlaceWord(0x80010000, 0x03E00008);
    seed("game_exe", Raw({{"GAME.EXE", exe.Build()}}));
    tools::IsoOptions lower;
    lower.lowerCaseNames = true;
    lower.versionSuffix = false;
    seed("lower_case", Raw({{"SYSTEM.CNF", fuzz::Bytes("BOOT=cdrom:\\GAME.EXE;1\n")}, {"GAME.EXE", exe.Build()}}, lower));
    seed("folders", Raw({{"DATA/MAPS/MAP01.BIN", std::vector<uint8_t>(3000, 7)}, {"GAME.EXE", exe.Build()}}));
    std::vector<uint8_t> cut = Raw({{"DATA/BIG.BIN", std::vector<uint8_t>(40000, 3)}, {"GAME.EXE", exe.Build()}});
    cut.resize(cut.size() - 10 * 2352);
    seed("cut_short", cut);
    return seeds;
}
