// The interpreter on module code: the input is a map module's code at
// 0x801A0000, run from its first word as a map hook is. Module code may call
// the GPU command queue (whose "run at once" entry re-enters module code: the
// nesting of runs) and the shared stubs of disabled routines; calls elsewhere
// reach the dispatcher's unknown-address answer. (Routines that walk RAM,
// the heap's and the C library's, have targets of their own: called in a
// loop of module code each call's own bound would multiply.)
#include <set>
#include <vector>

#include "console/gpu/ordering_table.h"
#include "core/function_map.h"
#include "core/interpreter.h"
#include "core/routine_list.h"
#include "tools/lib/mips_encode.h"
#include "tests/fuzz/fuzz_support.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    const std::set<HostFunction> wanted = {GPU_SafeExecute, DoNothing, ReturnZero, ReturnOne};
    Core_ClearFunctionMap();
    const FunctionTableEntry* table = Core_FunctionTable();
    for (size_t i = 0; i < Core_FunctionTableCount(); ++i)
        if (wanted.count(table[i].fn)) Core_MapFunction(table[i].offset + FUNCTION_TABLE_BASE, table[i].fn);
    return 0;
}

// The driver run takes fewer mutations: each input may run the whole instruction bound.
extern "C" const long DM_FuzzRounds = 2000;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    CpuState& cpu = fuzz::FreshState();
    constexpr uint32_t MODULE = 0x801A0000;
    const uint32_t placed = fuzz::Place(MODULE, data, size & ~size_t(3), 0x10000);
    // Past the module's end a return, as the loaded module ends in one: code
    // that runs off the end comes back instead of sliding through RAM.
    Ram_Write32(ConsoleRAM, MODULE + placed, 0x03E00008);  // jr ra
    Ram_Write32(ConsoleRAM, MODULE + placed + 4, 0);
    cpu[RA] = 0x80012340;  // a translated caller's return address
    cpu[GP] = 0x800762C0;
    Interp_Run(ConsoleRAM, cpu, MODULE);
    return 0;
}

namespace {
std::vector<uint8_t> Code(const std::vector<uint32_t>& words) {
    std::vector<uint8_t> out;
    for (uint32_t w : words) fuzz::AppendWord(out, w);
    return out;
}
}  // namespace

// The seeds: small routines in the console's instruction
// encoding (published MIPS I formats): a return, a loop, a call into the
// disabled routine and an unknown address, and the routine that hands itself to the GPU command queue.
std::vector<std::vector<uint8_t>> DM_FuzzSeeds() {
    std::vector<std::vector<uint8_t>> seeds;
    auto seed = [&](const char*, std::vector<uint8_t> bytes) { seeds.push_back(std::move(bytes)); };
    using namespace enc;
    seed("return", Code({addiu(v0, zero, 7), jr(ra), nop}));
    seed("loop", Code({addiu(t0, zero, 100), addiu(t0, t0, -1), bne(t0, zero, -2), nop, jr(ra), nop}));
    seed("calls", Code({addiu(sp, sp, -8), sw(ra, 0, sp), jal(0x80013E68), nop, jal(0x80040000), nop, lw(ra, 0, sp),
                        jr(ra), addiu(sp, sp, 8)}));
    seed("queues_itself", Code({lui(a0, 0x801A), addiu(sp, sp, -8), sw(ra, 0, sp), jal(0x80064CF8), nop,
                                lw(ra, 0, sp), jr(ra), addiu(sp, sp, 8)}));
    return seeds;
}
