// The TIM reader and the chain upload: the input is an image chain as a
// still screen's file is read, to the start of the packet-buffer memory,
// parsed on its own, walked image by image as the game's loaders do, and
// uploaded to video memory with UploadTimChain (the still screens' and the
// language images' upload). The upload must end, write no RAM but the
// chain pointer and its own stack record, and change video memory only
// inside the rectangles of the chain's images (palettes and pixels, as the
// published TIM format places them; video memory wraps at its edges, a
// rectangle wider than it is one row-by-row stream).
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "console/gpu/tim_reader.h"
#include "core/call.h"
#include "core/function_map.h"
#include "game/render/graphics.h"
#include "game/render/model_packs.h"
#include "game/render/still_screen.h"
#include "platform/gpu/vram.h"
#include "tests/fuzz/fuzz_support.h"
#include "tests/fuzz/ram_guard.h"
#include "tools/lib/tim_writer.h"

namespace {

constexpr uint32_t CHAIN = PACKET_AREA_START, INFO = 0x80110000;

// Marks the pixels one LoadImage of rect (x, y, w, h) may write whose
// source holds `available` pixels.
void MarkRect(std::vector<uint8_t>& mask, int16_t x, int16_t y, int16_t w, int16_t h, uint64_t available) {
    if (w <= 0 || h <= 0) return;
    const uint64_t pixels = std::min<uint64_t>(uint64_t(w) * uint64_t(h), available);
    if (w <= VRAM_WIDTH) {
        for (int r = 0; r < std::min<int>(h, VRAM_HEIGHT); ++r)
            for (int c = 0; c < w; ++c)
                mask[size_t((y + r) & (VRAM_HEIGHT - 1)) * VRAM_WIDTH + size_t((x + c) & (VRAM_WIDTH - 1))] = 1;
        return;
    }
    // A stream: row after row from (x, y), column 0 after column 1023.
    uint64_t at = uint64_t(y & (VRAM_HEIGHT - 1)) * VRAM_WIDTH + uint64_t(x & (VRAM_WIDTH - 1));
    for (uint64_t i = 0; i < pixels && i < VRAM_PIXELS; ++i) mask[size_t((at + i) % VRAM_PIXELS)] = 1;
}

// The chain's images by the published format: identifier 0x10, the flag
// word (bit 3: a palette block), blocks of [u32 length][x, y, w, h][pixels].
std::vector<uint8_t> UploadMask(const uint8_t* ram) {
    std::vector<uint8_t> mask(VRAM_PIXELS, 0);
    uint32_t at = CHAIN;
    for (int images = 0; images < 100000; ++images) {
        if (Ram_Read32(ram, at) != 0x10) break;
        const uint32_t flags = Ram_Read32(ram, at + 4);
        uint32_t block = at + 8, paletteWords = 0;
        auto mark = [&](uint32_t b) {
            MarkRect(mask, int16_t(Ram_Read16(ram, b + 4)), int16_t(Ram_Read16(ram, b + 6)),
                     int16_t(Ram_Read16(ram, b + 8)), int16_t(Ram_Read16(ram, b + 10)), Ram_Available(b + 12) / 2);
        };
        if (flags & 8) {
            mark(block);
            const uint32_t length = Ram_Read32(ram, block);
            paletteWords = length >> 2;
            block += length & ~3u;
        }
        mark(block);
        const uint32_t next = at + 4 * (paletteWords + Ram_Read32(ram, block) / 4 + 2);
        if (next <= at || next - at >= Ram_Available(at)) break;
        at = next;
    }
    return mask;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const bool mapped = fuzz::MapProgram();
    (void)mapped;
    static RamGuard guard = [] {
        RamGuard g(23);
        g.Allow(TIM_CHAIN_POINTER, 4);
        g.Allow(fuzz::STACK_TOP - 0x100, 0x100);
        g.Allow(INFO, 20);
        return g;
    }();
    CpuState& cpu = fuzz::FreshRegisters();
    uint8_t* ram = ConsoleRAM;
    guard.Reset(ram);
    const uint32_t placed = fuzz::Place(CHAIN, data, size, STILL_SCREEN_FILE_ROOM);
    guard.Snapshot(ram);

    Tim_Parse(ram, CHAIN, INFO, placed);
    cpu[A0] = CHAIN;
    cpu[A1] = INFO;
    ParseTimHeader(ram, cpu);
    cpu[A0] = CHAIN;
    TimReader_Open(ram, cpu);
    // A chain has at most as many images as it has words.
    for (uint32_t i = 0; i < placed / 4 + 1; ++i) {
        cpu[A0] = INFO;
        TimReader_Next(ram, cpu);
        if (cpu[V0] == 0) break;
    }

    static const std::vector<uint16_t> vram = [] {
        std::vector<uint16_t> v(VRAM_PIXELS);
        for (size_t i = 0; i < VRAM_PIXELS; ++i) v[i] = uint16_t(i * 7 + 3);
        return v;
    }();
    std::memcpy(VRAM, vram.data(), VRAM_PIXELS * 2);
    Core_Call(ram, cpu, UploadTimChain, {CHAIN});
    if (cpu[SP] != fuzz::STACK_TOP) std::abort();
    if (!guard.OnlyAllowedWrites(ram)) std::abort();
    if (std::memcmp(VRAM, vram.data(), VRAM_PIXELS * 2) == 0) return 0;
    const std::vector<uint8_t> mask = UploadMask(ram);
    for (size_t i = 0; i < VRAM_PIXELS; ++i)
        if (!mask[i] && VRAM[i] != vram[i]) std::abort();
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
    seed("edges", tools::BuildTimChain({tools::MakeTim16(1016, 508, 16, 8), tools::MakeTim4(960, 256, 64, 256, 576, 511)}));
    return seeds;
}

// The driver run takes fewer mutations: each input compares the whole of RAM
// and video memory.
extern "C" const long DM_FuzzRounds = 3000;
