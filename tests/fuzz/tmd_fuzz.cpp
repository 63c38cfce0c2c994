// The TMD reader: the input is a model in RAM; every object's header is
// parsed and its primitives decoded one after the other.
#include <vector>

#include "console/gpu/tmd_reader.h"
#include "tests/fuzz/fuzz_support.h"
#include "tools/lib/tmd_writer.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    CpuState& cpu = fuzz::FreshState();
    constexpr uint32_t MODEL = 0x80120000, REC = 0x80110000, OUT = 0x80100000;
    uint32_t placed = fuzz::Place(MODEL, data, size, 0x40000);
    for (uint32_t object = 0; object < 4; ++object) {
        cpu[A0] = MODEL;
        cpu[A1] = object;
        cpu[A2] = OUT;
        cpu[A3] = OUT + 4;
        Ram_Write32(ConsoleRAM, cpu[SP] + 16, OUT + 8);
        TmdParseHeader(ConsoleRAM, cpu);
        cpu[A0] = MODEL;
        cpu[A1] = object;
        TmdReader_Open(ConsoleRAM, cpu);
        // A primitive takes at least one word of the model.
        for (uint32_t i = 0; i < placed / 4 + 1; ++i) {
            cpu[A0] = REC;
            TmdReader_Next(ConsoleRAM, cpu);
            if (cpu[V0] == 0) break;
        }
    }
    cpu[A0] = MODEL + 12;
    cpu[A1] = REC;
    DecodeTmdPrimitive(ConsoleRAM, cpu);
    return 0;
}

// The seeds: models from our TMD writer, one polygon of every
// published header.
std::vector<std::vector<uint8_t>> DM_FuzzSeeds() {
    std::vector<std::vector<uint8_t>> seeds;
    auto seed = [&](const char*, std::vector<uint8_t> bytes) { seeds.push_back(std::move(bytes)); };
    tools::TmdObject object;
    object.vertices = {{0, 0, 0}, {100, 0, 0}, {0, 100, 0}, {100, 100, 0}};
    object.normals = {{0, 0, 4096}};
    for (uint32_t header : tools::TmdPublishedHeaders()) {
        tools::TmdPolygon p;
        p.header = header;
        p.vertex = {0, 1, 2, 3};
        object.polygons.push_back(p);
    }
    seed("every_header", tools::BuildTmd({object}));
    tools::TmdObject small = object;
    small.polygons.resize(1);
    seed("two_objects", tools::BuildTmd({small, small}, 1));
    return seeds;
}
