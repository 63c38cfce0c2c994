// The TIM reader: the input is an image chain in RAM, parsed on its own and
// walked image by image as the game's loaders do.
#include "console/gpu/tim_reader.h"
#include "tests/fuzz/fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    CpuState& cpu = fuzz::FreshState();
    constexpr uint32_t CHAIN = 0x80120000, INFO = 0x80110000;
    uint32_t placed = fuzz::Place(CHAIN, data, size, 0x80000);
    Tim_Parse(ConsoleRAM, CHAIN, INFO, placed);
    cpu[A0] = CHAIN;
    cpu[A1] = INFO;
    ParseTimHeader(ConsoleRAM, cpu);
    cpu[A0] = CHAIN;
    TimReader_Open(ConsoleRAM, cpu);
    // A chain has at most as many images as it has words.
    for (uint32_t i = 0; i < placed / 4 + 1; ++i) {
        cpu[A0] = INFO;
        TimReader_Next(ConsoleRAM, cpu);
        if (cpu[V0] == 0) break;
    }
    return 0;
}
