// The ordering-table walk: the input is RAM from 0x80100000 on (tables and
// packets), walked from its first word as the frame's draw does.
#include <vector>

#include "console/gpu/ordering_table.h"
#include "platform/gpu/draw_splits.h"
#include "platform/gpu/gpu_state.h"
#include "tests/fuzz/fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    CpuState& cpu = fuzz::FreshState();
    constexpr uint32_t BASE = 0x80100000;
    fuzz::Place(BASE, data, size, 0x40000);
    GR_ResetEnvironments();
    GR_ResetDrawLists();
    cpu[A0] = BASE;
    ParsePrimitivesLinkedList(ConsoleRAM, cpu);
    return 0;
}

// The seeds: a short reverse-linked table at 0x80100000 whose
// entries lead through packets to the end link, as the GPU library builds it.
std::vector<std::vector<uint8_t>> DM_FuzzSeeds() {
    std::vector<std::vector<uint8_t>> seeds;
    auto seed = [&](const char*, std::vector<uint8_t> bytes) { seeds.push_back(std::move(bytes)); };
    // Entry words at 0x100000 + 4i; entry 0 links to a packet at 0x100100,
    // the packet links to entry 1, entry 1 to the end.
    std::vector<uint8_t> ram(0x200, 0);
    auto put = [&](uint32_t off, uint32_t w) {
        for (int i = 0; i < 4; ++i) ram[off + uint32_t(i)] = uint8_t(w >> (8 * i));
    };
    put(0, 0x00100100);
    put(4, 0x00FFFFFF);
    put(0x100, 0x04100004);  // 4 command words, then entry 1
    put(0x104, 0x200000FF);
    put(0x108, 0x00100010);
    put(0x10C, 0x00100040);
    put(0x110, 0x00400010);
    seed("two_entries", ram);
    return seeds;
}
