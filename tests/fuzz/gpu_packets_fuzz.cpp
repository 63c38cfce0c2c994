// The GPU packet parser: the input is a run of packets (tag word, command
// words), parsed one after the other into the frame's draw lists and VRAM.
#include <vector>

#include "platform/gpu/draw_splits.h"
#include "platform/gpu/gpu_state.h"
#include "platform/gpu/packet_parser.h"
#include "tests/fuzz/fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // Exactly the input's words on the heap, so a read past them shows.
    std::vector<uint32_t> words(size / 4);
    if (!words.empty()) std::memcpy(words.data(), data, words.size() * 4);
    GR_ResetEnvironments();
    GR_ResetDrawLists();
    size_t at = 0;
    while (at < words.size()) {
        uint32_t taken = ParsePrimitive(words.data() + at, uint32_t(words.size() - at));
        at += 1 + taken;
    }
    return 0;
}

namespace {
std::vector<uint8_t> Packet(const std::vector<uint32_t>& commandWords) {
    std::vector<uint8_t> out;
    fuzz::AppendWord(out, (uint32_t(commandWords.size()) << 24) | 0xFFFFFF);
    for (uint32_t w : commandWords) fuzz::AppendWord(out, w);
    return out;
}
}  // namespace

// The seeds: one packet of each family, laid out by the
// console GPU's published command format (code byte, colour, vertices).
std::vector<std::vector<uint8_t>> DM_FuzzSeeds() {
    std::vector<std::vector<uint8_t>> seeds;
    auto seed = [&](const char*, std::vector<uint8_t> bytes) { seeds.push_back(std::move(bytes)); };
    seed("poly_f3", Packet({0x200000FF, 0x00100010, 0x00100040, 0x00400010}));
    seed("poly_gt4", Packet({0x3C808080, 0x00000000, 0x78000000, 0x00808080, 0x00000010, 0x00040010, 0x00808080,
                             0x00100000, 0x00001000, 0x00808080, 0x00100010, 0x00001010}));
    seed("line_g_poly", Packet({0x58FF0000, 0x00000000, 0x0000FF00, 0x00100010, 0x000000FF, 0x00200000, 0x55555555}));
    seed("tile_sprite", Packet({0x60FFFFFF, 0x00050005, 0x00100010}));
    seed("image_to_vram", Packet({0xA0000000, 0x00000000, 0x00020002, 0x11112222, 0x33334444}));
    seed("environment", Packet({0xE1000200, 0xE3000000, 0xE4077D3F, 0xE5000000, 0xE6000000}));
    return seeds;
}
