// Seeds for disc_image_fuzz: raw images from our disc writer.
#include "tests/fuzz/seed_support.h"
#include "tools/lib/disc_writer.h"
#include "tools/lib/exe_writer.h"

namespace {
// Builds an ISO image in memory from the listed files and wraps its sectors into raw ones; each
// seed below passes through here, with default options unless it gives its own.
std::vector<uint8_t> Raw(const std::vector<tools::IsoFile>& files, const tools::IsoOptions& options = {}) {
    return tools::WrapIsoToRaw(tools::BuildIso(files, options).sectors);
}
}  // namespace

// The 3000-byte map file fills one 2048-byte sector and 952 bytes of a second, two folders deep,
// so that seed covers nested directories and a multi-sector file.
DM_SEED_MAIN({
    tools::PsxExe exe;
    exe.PlaceWord(0x80010000, 0x03E00008);
    seed("game_exe", Raw({{"GAME.EXE", exe.Build()}}));
    tools::IsoOptions lower;
    lower.lowerCaseNames = true;
    lower.versionSuffix = false;
    seed("lower_case", Raw({{"SYSTEM.CNF", fuzz::Bytes("BOOT=cdrom:\\GAME.EXE;1\n")}, {"GAME.EXE", exe.Build()}}, lower));
    seed("folders", Raw({{"DATA/MAPS/MAP01.BIN", std::vector<uint8_t>(3000, 7)}, {"GAME.EXE", exe.Build()}}));
})
