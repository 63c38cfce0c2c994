// The TIM reader: the input is an image chain in RAM, parsed on its own and
// walked image by image as the game's loaders do.
#include <vector>

#include "console/gpu/tim_reader.h"
#include "tests/fuzz/fuzz_support.h"
#include "tools/lib/tim_writer.h"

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

// The seeds: images and chains from our TIM writer.
std::vector<std::vector<uint8_t>> DM_FuzzSeeds() {
    std::vector<std::vector<uint8_t>> seeds;
    auto seed = [&](const char*, std::vector<uint8_t> bytes) { seeds.push_back(std::move(bytes)); };
    seed("4bit", tools::BuildTim(tools::MakeTim4(640, 0, 16, 16, 0, 480)));
    seed("8bit", tools::BuildTim(tools::MakeTim8(512, 256, 32, 8, 0, 481)));
    seed("16bit", tools::BuildTim(tools::MakeTim16(0, 0, 16, 8)));
    seed("chain", tools::BuildTimChain({tools::MakeTim4(640, 0, 16, 16, 0, 480), tools::MakeTim16(0, 256, 8, 8)}));
    return seeds;
}
