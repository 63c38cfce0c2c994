// The console C library's heap: the input lays out a heap and drives it with
// allocations, releases, resizes and extensions, and may overwrite its
// block headers in between, as stray guest writes would.
#include <vector>

#include "console/system/heap.h"
#include "tests/fuzz/fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    CpuState& cpu = fuzz::FreshState();
    constexpr uint32_t START = 0x80100000;
    fuzz::Reader in{data, size};
    const uint32_t heapSize = in.U32() % 0x40000u;
    cpu[A0] = START + (in.U8() & 7u);
    cpu[A1] = heapSize;
    Heap_Init(ConsoleRAM, cpu);
    uint32_t blocks[16] = {};
    for (int step = 0; step < 256 && !in.Done(); ++step) {
        const uint8_t op = in.U8();
        uint32_t& slot = blocks[op >> 4];
        switch (op & 7) {
            case 0:
            case 1:
                cpu[A0] = in.U16() * uint32_t(1 + (op & 1) * 15);
                Heap_Allocate(ConsoleRAM, cpu);
                slot = cpu[V0];
                break;
            case 2:
                cpu[A0] = slot;
                Heap_Release(ConsoleRAM, cpu);
                break;
            case 3:
                cpu[A0] = slot;
                cpu[A1] = in.U16();
                Heap_Resize(ConsoleRAM, cpu);
                break;
            case 4:
                cpu[A0] = in.U16();
                Heap_Extend(ConsoleRAM, cpu);
                break;
            case 5:  // a stray write into the heap
                Ram_Write32(ConsoleRAM, START + (in.U16() % (heapSize + 16)), in.U32());
                break;
            case 6:  // a pointer that is no block of this heap
                cpu[A0] = in.U32();
                Heap_Release(ConsoleRAM, cpu);
                break;
            default:
                cpu[A0] = in.U32();
                Heap_Allocate(ConsoleRAM, cpu);
                break;
        }
    }
    return 0;
}

// The seeds: heap sizes and operation runs as the target reads
// them (size word, start offset, then operation bytes and their operands).
std::vector<std::vector<uint8_t>> DM_FuzzSeeds() {
    std::vector<std::vector<uint8_t>> seeds;
    auto seed = [&](const char*, std::vector<uint8_t> bytes) { seeds.push_back(std::move(bytes)); };
    std::vector<uint8_t> run;
    fuzz::AppendWord(run, 0x10000);
    run.push_back(0);
    // allocate 0x100 into slot 0, 0x80 into slot 1, release 0, resize 1, extend.
    run.insert(run.end(), {0x00, 0x00, 0x01, 0x10, 0x80, 0x00, 0x02, 0x13, 0x00, 0x02, 0x04, 0x00, 0x10});
    seed("alloc_release_resize", run);
    std::vector<uint8_t> stray;
    fuzz::AppendWord(stray, 0x2000);
    stray.push_back(4);
    stray.insert(stray.end(), {0x00, 0x40, 0x00, 0x05, 0x00, 0x00, 0xFE, 0xFF, 0xFF, 0xFF, 0x00, 0x10, 0x00});
    seed("stray_write", stray);
    return seeds;
}
