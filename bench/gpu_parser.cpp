// Parsing and vertex building of one frame of 4000 mixed primitives, as the
// ordering-table walk hands them over (host copies of tag plus command
// words): the CPU side of a frame, without the GL upload and draw calls.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include "platform/gpu/draw_splits.h"
#include "platform/gpu/gpu_state.h"
#include "platform/gpu/packet_parser.h"

namespace {
constexpr int FRAME_PRIMITIVES = 4000;

uint32_t V(int x, int y) { return (uint32_t(uint16_t(y)) << 16) | uint16_t(x); }

struct Frame {
    std::vector<uint32_t> words;
    std::vector<uint32_t> starts;  // index of each packet's tag
};

// The mix of a world frame: mostly gouraud textured tiles and lit models,
// some flat ones, HUD sprites and rectangles, a few lines; a texture page or
// blend switch now and then, so the frame has a few dozen splits.
Frame BuildFrame() {
    Frame f;
    uint32_t seed = 12345;
    auto rnd = [&seed](int range) {
        seed = seed * 1103515245u + 12345u;
        return int((seed >> 16) % uint32_t(range));
    };
    auto add = [&f](std::vector<uint32_t> cmd) {
        f.starts.push_back(uint32_t(f.words.size()));
        f.words.push_back((uint32_t(cmd.size()) << 24) | 0xFFFFFF);
        f.words.insert(f.words.end(), cmd.begin(), cmd.end());
    };
    for (int i = 0; i < FRAME_PRIMITIVES; ++i) {
        const int x = rnd(300), y = rnd(220);
        const uint32_t page = (i / 400) % 2 ? 0x0095u : 0x0015u;
        const uint32_t semi = (i % 97 == 0) ? 0x02000000u : 0u;
        const uint32_t colour = 0x404040u + uint32_t(rnd(64));
        switch (i % 10) {
        case 0:
        case 1:
        case 2:  // gouraud textured quad (map tiles)
            add({(0x3Cu << 24) | semi | colour, V(x, y), 0x78000000u, colour, V(x + 16, y), (page << 16) | 0x0F,
                 colour, V(x, y + 16), 0x0F00, colour, V(x + 16, y + 16), 0x0F0F});
            break;
        case 3:
        case 4:  // gouraud textured triangle (models)
            add({(0x34u << 24) | semi | colour, V(x, y), 0x78000000u, colour, V(x + 12, y + 3), (page << 16) | 0x0C,
                 colour, V(x + 4, y + 12), 0x0C00});
            break;
        case 5:  // flat textured quad
            add({(0x2Cu << 24) | semi | colour, V(x, y), 0x78000000u, V(x + 8, y), (page << 16) | 8, V(x, y + 8),
                 0x0800, V(x + 8, y + 8), 0x0808});
            break;
        case 6:  // flat textured triangle
            add({(0x24u << 24) | colour, V(x, y), 0x78000000u, V(x + 8, y), (page << 16) | 8, V(x, y + 8), 0x0800});
            break;
        case 7:  // HUD sprite
            add({(0x64u << 24) | colour, V(x, y), 0x7FC00000u, V(24, 16)});
            break;
        case 8:  // gouraud triangle and rectangles
            if (i % 20 == 8)
                add({(0x30u << 24) | colour, V(x, y), colour, V(x + 10, y), colour, V(x, y + 10)});
            else
                add({(0x60u << 24) | colour, V(x, y), V(12, 6)});
            break;
        default:  // lines
            add({(0x40u << 24) | colour, V(x, y), V(x + rnd(40) - 20, y + rnd(40) - 20)});
            break;
        }
    }
    return f;
}

void BM_ParseFrame(benchmark::State& state) {
    const Frame frame = BuildFrame();
    GR_ResetEnvironments();
    CurrentDrawEnv.clipW = 320;
    CurrentDrawEnv.clipH = 240;
    CurrentDrawEnv.dfe = 1;
    CurrentDrawEnv.offsetY = 240;
    CurrentDispEnv.dispY = 240;
    CurrentDispEnv.dispW = 320;
    CurrentDispEnv.dispH = 240;
    GR_ResetDrawLists();
    uint32_t splits = 0, vertices = 0;
    for (auto _ : state) {
        const uint32_t* words = frame.words.data();
        for (uint32_t start : frame.starts) {
            const uint32_t n = (words[start] >> 24) + 1;
            benchmark::DoNotOptimize(ParsePrimitive(words + start, n));
        }
        splits = SplitCount;
        vertices = VertexCount;
        benchmark::DoNotOptimize(VertexBuffer[VertexCount - 1]);
        // What the frame's draw leaves behind, without its GL calls.
        GR_ResetDrawLists();
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * FRAME_PRIMITIVES);
    state.counters["splits"] = splits;
    state.counters["vertices"] = vertices;
}
BENCHMARK(BM_ParseFrame)->Unit(benchmark::kMicrosecond);
}  // namespace

BENCHMARK_MAIN();
