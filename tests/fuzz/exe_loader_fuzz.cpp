// The console-executable loader: the input is GAME.EXE itself (header and
// text), put on a disc by our writer and loaded into RAM as at start-up.
#include "core/disc_image.h"
#include "core/loader.h"
#include "tests/fuzz/fuzz_support.h"
#include "tools/lib/disc_writer.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > 256 * 1024) return 0;
    CpuState& cpu = fuzz::FreshState();
    tools::IsoImage iso = tools::BuildIso({{"GAME.EXE", std::vector<uint8_t>(data, data + size)}});
    if (!fuzz::OpenDiscImage(tools::WrapIsoToRaw(iso.sectors))) return 0;
    Loader_LoadExe(cpu);
    Disc_Close();
    return 0;
}
