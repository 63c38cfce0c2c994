// Dispatcher lookups over a table of the game's full size (967 entries),
// with the address mix translated code makes: mostly mapped routines, some
// BIOS vectors and interpreter entries.
#include <benchmark/benchmark.h>

#include <vector>

#include "core/function_map.h"

namespace {

void Target(uint8_t*, CpuState& cpu) { cpu[V0] += 1; }

std::vector<uint32_t> BuildFullSizeMap() {
    std::vector<FunctionTableEntry> table;
    std::vector<uint32_t> addresses;
    // 967 routines spread over the executable's code range, 0x80013A5C up.
    for (uint32_t i = 0; i < 967; ++i) {
        uint32_t address = 0x80013A5C + i * 0x16C;
        table.push_back({Target, address - FUNCTION_TABLE_BASE, 0});
        addresses.push_back(address);
    }
    Core_FillFunctionMap(table.data(), table.size());
    return addresses;
}

void BM_LookupMapped(benchmark::State& state) {
    std::vector<uint32_t> addresses = BuildFullSizeMap();
    // A scrambled walk over all entries, so the branch predictor cannot
    // learn one path.
    std::vector<uint32_t> order;
    for (size_t i = 0; i < addresses.size(); ++i) order.push_back(addresses[(i * 379) % addresses.size()]);
    size_t i = 0;
    for (auto _ : state) {
        HostFunction fn = Core_LookupFunction(order[i]);
        benchmark::DoNotOptimize(fn);
        if (++i == order.size()) i = 0;
    }
    state.SetItemsProcessed(int64_t(state.iterations()));
}
BENCHMARK(BM_LookupMapped);

void BM_LookupMixed(benchmark::State& state) {
    std::vector<uint32_t> addresses = BuildFullSizeMap();
    std::vector<uint32_t> order;
    for (size_t i = 0; i < 1024; ++i) {
        if (i % 16 == 0) order.push_back(0xB0);
        else if (i % 16 == 1) order.push_back(0x801A1190);
        else order.push_back(addresses[(i * 379) % addresses.size()]);
    }
    size_t i = 0;
    for (auto _ : state) {
        HostFunction fn = Core_LookupFunction(order[i]);
        benchmark::DoNotOptimize(fn);
        i = (i + 1) & 1023;
    }
    state.SetItemsProcessed(int64_t(state.iterations()));
}
BENCHMARK(BM_LookupMixed);

}  // namespace

BENCHMARK_MAIN();
