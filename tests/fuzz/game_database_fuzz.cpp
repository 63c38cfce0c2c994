// The game database from the disc (archive 5 file 48): read whole into the
// model-pack heap's arena, its nine [length][data] sections copied to their
// tables. Whatever the lengths say, the copies end, write only the nine
// tables' own areas, and a section that does not fit its table is not
// copied at all.
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "core/console_ram.h"
#include "core/cpu_state.h"
#include "game/core/map_load.h"
#include "tests/fuzz/fuzz_support.h"
#include "tests/fuzz/ram_guard.h"
#include "tools/lib/demo_disc.h"
#include "tools/lib/database_writer.h"
#include "tools/lib/section_chain.h"

namespace {
constexpr uint32_t STACK = fuzz::STACK_TOP;
// Model packs registered from the model files write their slot table and
// the current-model word.
constexpr uint32_t MODEL_PACK_WORDS = 0x80190250, MODEL_PACK_WORDS_END = 0x80190B54;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const bool mapped = fuzz::MapProgram();
    (void)mapped;
    if (size > MODEL_PACK_HEAP_SIZE) size = MODEL_PACK_HEAP_SIZE;  // larger files are refused before the read
    static RamGuard guard = [] {
        RamGuard g(7);
        g.Allow(STACK - 0x1000, 0x1000);
        g.Allow(MODEL_PACK_WORDS, MODEL_PACK_WORDS_END - MODEL_PACK_WORDS);
        for (const DatabaseSectionPlace& p : DATABASE_SECTION_PLACES) g.Allow(p.address, p.room);
        return g;
    }();
    CpuState& cpu = fuzz::FreshRegisters();
    uint8_t* ram = ConsoleRAM;
    guard.Reset(ram);
    Ram_CopyIn(ram, MODEL_PACK_HEAP, data, size);
    guard.Snapshot(ram);

    Map_SpreadDatabase(ram, cpu, uint32_t(size));

    if (cpu[SP] != STACK) std::abort();
    if (!guard.OnlyAllowedWrites(ram)) std::abort();
    return 0;
}

// The demo disc's database, and copies with one section's length word grown
// past its table's room or the file cut inside its sections.
std::vector<std::vector<uint8_t>> DM_FuzzSeeds() {
    tools::DemoDisc disc = tools::BuildDemoDiscContent();
    std::vector<std::vector<uint8_t>> sections = tools::GameDatabaseSectionList(disc.database);
    std::vector<std::vector<uint8_t>> seeds{tools::BuildSectionChain(sections)};
    std::vector<std::vector<uint8_t>> big = sections;
    big[0].resize(7680 + 4, 0x11);  // one word more than the object types' room
    seeds.push_back(tools::BuildSectionChain(big));
    std::vector<uint8_t> cut = seeds[0];
    cut.resize(cut.size() / 2);
    seeds.push_back(cut);
    return seeds;
}
