// The game database from the disc (archive 5 file 48): read whole into the
// model-pack heap's arena, its nine [length][data] sections copied to their
// tables. Whatever the lengths say, the copies end, write only the nine
// tables' own areas, and a section that does not fit its table is not
// copied at all.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "core/console_ram.h"
#include "core/cpu_state.h"
#include "core/function_map.h"
#include "game/core/map_load.h"
#include "tests/fuzz/ram_guard.h"

namespace {
constexpr uint32_t STACK = 0x801F0000;
// Model packs registered from the model files write their slot table and
// the current-model word.
constexpr uint32_t MODEL_PACK_WORDS = 0x80190250, MODEL_PACK_WORDS_END = 0x80190B54;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static bool mapped = [] {
        Core_FillFunctionMap(Core_FunctionTable(), Core_FunctionTableCount());
        return true;
    }();
    (void)mapped;
    if (size > MODEL_PACK_HEAP_SIZE) size = MODEL_PACK_HEAP_SIZE;  // larger files are refused before the read
    static RamGuard guard = [] {
        RamGuard g(7);
        g.Allow(STACK - 0x1000, 0x1000);
        g.Allow(MODEL_PACK_WORDS, MODEL_PACK_WORDS_END - MODEL_PACK_WORDS);
        for (const DatabaseSectionPlace& p : DATABASE_SECTION_PLACES) g.Allow(p.address, p.room);
        return g;
    }();
    static CpuState cpu;
    std::memset(&cpu, 0, sizeof(cpu));
    cpu[SP] = STACK;
    g_CpuState = &cpu;
    uint8_t* ram = ConsoleRAM;
    guard.Reset(ram);
    Ram_CopyIn(ram, MODEL_PACK_HEAP, data, size);
    guard.Snapshot(ram);

    Map_SpreadDatabase(ram, cpu, uint32_t(size));

    if (cpu[SP] != STACK) std::abort();
    if (!guard.OnlyAllowedWrites(ram)) std::abort();
    return 0;
}
