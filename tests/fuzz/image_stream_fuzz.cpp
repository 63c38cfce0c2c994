// Image streams from the disc: a hostile stream queued as the game queues
// one, serviced until the queue is empty. The service must end within a
// bound (a damaged stream restarts a few times, then is given up), never
// write outside the staging buffer's chunk, and keep every upload inside
// video memory.
//
// Input: the stream's bytes (up to four chunks).
#include "game/core/game_globals.h"
#include "platform/gpu/vram.h"
#include "tests/fuzz/disc_fuzz_support.h"
#include "tools/lib/image_stream_writer.h"

namespace {
constexpr uint32_t CHUNKS = 4;
constexpr uint32_t STREAM_SECTORS = CHUNKS * 16;
constexpr uint32_t GUARD = 1024;
#define Check(ok) fuzzdisc::CheckAt((ok), "image_stream_fuzz", __LINE__)
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzzdisc::Disc& disc = fuzzdisc::Open(STREAM_SECTORS);
    // The member's sectors: the archive's index stays in sector 0.
    fuzzdisc::Patch(disc, 1, data, size, STREAM_SECTORS);
    static CpuState cpu;
    uint8_t* ram = ConsoleRAM;
    fuzzdisc::PrepareRam(ram, cpu);
    Core_Call(ram, cpu, LoadFileByIndex, {0, ARCHIVE_NAMES});
    Check(Archive_MemberCount(0) == 1);
    Ram_Fill(ram, LOAD_BUFFER + IMAGE_STREAM_CHUNK, 0xB4, GUARD);

    Core_Call(ram, cpu, Archive_QueueImageStream, {0, 0, LOAD_BUFFER, 0x80017370});
    int services = 0;
    // Four passes (the first and three restarts) over four chunks at most.
    const int bound = int(CHUNKS) * (IMAGE_STREAM_RESTART_LIMIT + 1) + 2;
    while (!CdQueue_IsIdle(ram) && services <= bound) {
        Core_Call(ram, cpu, CdQueue_Service);
        ++services;
    }
    Check(CdQueue_IsIdle(ram));
    // The chunks are read into the staging buffer and nowhere past it (the
    // queue and the archive table lie right before it).
    for (uint32_t g = 0; g < GUARD; ++g) Check(Ram_Read8(ram, LOAD_BUFFER + IMAGE_STREAM_CHUNK + g) == 0xB4);
    return 0;
}

// Seeds: streams from our writer: a block cut over chunks, small blocks,
// full-width rows, the right and bottom edges.
std::vector<std::vector<uint8_t>> DM_FuzzSeeds() {
    using tools::MakePatternBlock;
    std::vector<std::vector<uint8_t>> seeds;
    seeds.push_back(tools::BuildImageStream({MakePatternBlock(0, 0, 400, 100, 1), MakePatternBlock(960, 256, 64, 64, 2)}));
    seeds.push_back(tools::BuildImageStream({MakePatternBlock(1000, 500, 24, 12, 3), MakePatternBlock(0, 0, 1, 1, 4)}));
    seeds.push_back(tools::BuildImageStream({MakePatternBlock(0, 0, 1024, 31, 5)}));
    std::vector<tools::ImageStreamBlock> many;
    for (uint16_t i = 0; i < 40; ++i) many.push_back(MakePatternBlock(uint16_t(i * 16), 300, 16, 16, i));
    seeds.push_back(tools::BuildImageStream(many));
    return seeds;
}
