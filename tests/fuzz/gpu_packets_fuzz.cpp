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
