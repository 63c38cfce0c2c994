// One frame through the console route on the real GL context: an ordering
// table of flat quads walked, parsed into batches, drawn, read back and
// swapped. The worst case fills the split list (4095 draw batches, the
// semi-transparency bit changing every two or three quads) and the vertex
// list (10922 quads, 65532 vertices): drawn on the blend path the renderer
// chose (its batches share draws), and on the switching path (one draw and
// one blend state per batch). The floor draws the same quads with no state
// change: one batch. The demo map's frame is map 0 seen from the poses of
// demo_map_scene.h, the world renderer's frame through the same route.
// Reported per frame: batches, GL draws, vertices.
// Run under a display (xvfb-run) with LIBGL_ALWAYS_SOFTWARE=1 for llvmpipe.
#include <SDL.h>
#include <benchmark/benchmark.h>

#include <cstdio>

#include "bench/demo_map_scene.h"
#include "console/gpu/ordering_table.h"
#include "core/console_ram.h"
#include "core/function_map.h"
#include "platform/gpu/draw_splits.h"
#include "platform/gpu/gpu_state.h"
#include "platform/gpu/vram.h"
#include "platform/render/frame.h"
#include "platform/render/gl_api.h"
#include "platform/render/render_context.h"
#include "platform/render/renderer.h"
#include "platform/system/zeri_system.h"

namespace {
constexpr uint32_t OT = 0x80100000;
constexpr uint32_t OT_ENTRIES = 8192;
constexpr uint32_t PACKETS = 0x80120000;
constexpr uint32_t FUNCTIONS = 0x80072000;
constexpr uint32_t QUADS = 10922;  // 65532 vertices
constexpr uint32_t SPLITS = 4095;
int QS = 24;  // quad size in pixels

bool StartRenderer() {
    static int state = 0;
    if (state) return state > 0;
    state = -1;
    if (SDL_Init(SDL_INIT_VIDEO) != 0) return false;
    if (!GR_InitialiseRender("Duskmoor render bench")) return false;
    if (!GR_InitialiseResources()) return false;
    g_ZerI_Memory = ConsoleRAM;
    state = 1;
    return true;
}

// The table: quad q goes into entry 8191 - q % 8000 (entry 8191 first);
// with `splits` > 1 the semi-transparency bit changes every group of quads,
// so each group opens a batch of its own.
void BuildFrame(uint32_t splits) {
    CpuState cpu{};
    cpu[SP] = 0x801F0000;
    Core_MapFunction(0x80064CF8, GPU_SafeExecute);
    Core_MapFunction(0x80064C7C, ParsePrimitivesLinkedList);
    Ram_Write32(ConsoleRAM, GPU_FUNCTION_TABLE_ADDRESS, FUNCTIONS);
    Ram_Write32(ConsoleRAM, FUNCTIONS + 8, 0x80064CF8);
    Ram_Write32(ConsoleRAM, FUNCTIONS + 24, 0x80064C7C);
    Ram_Write8(ConsoleRAM, KEEP_PICTURE_SWITCH_ADDRESS, 1);
    cpu[A0] = OT;
    cpu[A1] = OT_ENTRIES;
    InitOrderingTableReverse(ConsoleRAM, cpu);
    // Walk order is entry 8191 down to 0 and, inside an entry, the last
    // linked first; the packets are linked so that walk order is q order.
    uint32_t perGroupBase = QUADS / splits, extra = QUADS % splits;
    uint32_t group = 0, inGroup = 0;
    uint32_t groupSize = perGroupBase + (group < extra ? 1 : 0);
    for (uint32_t q = 0; q < QUADS; ++q) {
        uint32_t p = PACKETS + q * 24;
        int x = int((q * 37) % 600), y = int((q * 53) % 440);
        uint32_t code = (group & 1) ? 0x2A : 0x28;
        uint32_t colour = (code << 24) | ((q * 7 & 255) << 16) | ((q * 13 & 255) << 8) | (q * 29 & 255);
        Ram_Write32(ConsoleRAM, p, 5u << 24);
        Ram_Write32(ConsoleRAM, p + 4, colour);
        Ram_Write32(ConsoleRAM, p + 8, (uint32_t(y) << 16) | uint32_t(x));
        Ram_Write32(ConsoleRAM, p + 12, (uint32_t(y) << 16) | uint32_t(x + QS));
        Ram_Write32(ConsoleRAM, p + 16, (uint32_t(y + QS) << 16) | uint32_t(x));
        Ram_Write32(ConsoleRAM, p + 20, (uint32_t(y + QS) << 16) | uint32_t(x + QS));
        uint32_t entry = OT + 4 * (OT_ENTRIES - 1 - q);
        if (q >= OT_ENTRIES - 1) entry = OT + 4;  // the rest share entry 1, in order
        if (q >= OT_ENTRIES - 1) {
            // Append behind the previous packet of entry 1 (walk order = q).
            uint32_t prev = PACKETS + (q - 1) * 24;
            uint32_t prevWord = Ram_Read32(ConsoleRAM, prev);
            Ram_Write32(ConsoleRAM, p, (5u << 24) | (prevWord & 0xFFFFFF));
            Ram_Write32(ConsoleRAM, prev, (prevWord & 0xFF000000u) | (p & 0xFFFFFF));
        } else {
            cpu[A0] = entry;
            cpu[A1] = p;
            LinkPrimToOt(ConsoleRAM, cpu);
        }
        if (++inGroup == groupSize) {
            inGroup = 0;
            ++group;
            groupSize = perGroupBase + (group < extra ? 1 : 0);
        }
    }
}

void RunFrames(benchmark::State& state, uint32_t splits, bool switching = false) {
    if (!StartRenderer()) {
        state.SkipWithError("no GL 3.3 context (run under xvfb-run)");
        return;
    }
    const int path = GR_BlendPath();
    if (switching) GR_UseBlendPath(GR_BLEND_PATH_SWITCHING);
    BuildFrame(splits);
    GR_ResetEnvironments();
    CurrentDispEnv.dispW = 640;
    CurrentDispEnv.dispH = 480;
    CurrentDrawEnv.clipW = 640;
    CurrentDrawEnv.clipH = 480;
    CurrentDrawEnv.texPage = 0x20;  // blend mode 1 for the semi-transparent groups
    CpuState cpu{};
    cpu[SP] = 0x801F0000;
    for (auto _ : state) {
        GR_FrameBegin();
        cpu[A0] = OT + 4 * (OT_ENTRIES - 1);
        DrawOrderingTable(ConsoleRAM, cpu);
        GR_FrameEnd();
        gl::Finish();
    }
    state.counters["packets"] = double(LastOtWalkPackets);
    state.counters["batches"] = double(GR_Stats.batches);
    state.counters["draws"] = double(GR_Stats.draws);
    state.counters["vertices"] = double(GR_Stats.vertices);
    state.SetLabel(GR_BlendPath() == GR_BLEND_PATH_DUAL_SOURCE         ? "dual-source"
                   : GR_BlendPath() == GR_BLEND_PATH_FRAMEBUFFER_FETCH ? "framebuffer fetch"
                                                                        : "switching");
    GR_UseBlendPath(path);
}

// Argument: the side of each quad in pixels (24: 6.3 million pixels a frame
// of fill; 4: the batches and vertices with little fill).
void BM_WorstCaseFrame(benchmark::State& state) {
    QS = int(state.range(0));
    RunFrames(state, SPLITS);
}
void BM_WorstCaseFrameSwitching(benchmark::State& state) {
    QS = int(state.range(0));
    RunFrames(state, SPLITS, true);
}
void BM_OneSplitFrame(benchmark::State& state) {
    QS = int(state.range(0));
    RunFrames(state, 1);
}

// The demo map's frame: camera, visible tiles, the game's frame begin, the
// map's drawers, the game's frame end (walk, draw, read-back, swap).
void BM_DemoMapFrame(benchmark::State& state) {
    using namespace demo_map_scene;
    if (!StartRenderer()) {
        state.SkipWithError("no GL 3.3 context (run under xvfb-run)");
        return;
    }
    uint8_t* ram = ConsoleRAM;
    CpuState cpu{};
    cpu[SP] = 0x801F0000;
    g_CpuState = &cpu;
    SetUpMap(ram, cpu);
    SetPose(ram, POSES[state.range(0)]);
    for (auto _ : state) {
        Core_Call(ram, cpu, UpdateCamera, {EYE, ANGLES});
        Core_Call(ram, cpu, UpdateVisibleTiles);
        Core_Call(ram, cpu, BeginFrame);
        Core_Call(ram, cpu, DrawMap);
        Core_Call(ram, cpu, EndFrame);
        gl::Finish();
    }
    state.counters["packets"] = double(LastOtWalkPackets);
    state.counters["batches"] = double(GR_Stats.batches);
    state.counters["draws"] = double(GR_Stats.draws);
    state.counters["vertices"] = double(GR_Stats.vertices);
    VSync_UseHostTiming();
    g_CpuState = nullptr;
}
BENCHMARK(BM_WorstCaseFrame)->Arg(24)->Arg(4)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);
BENCHMARK(BM_WorstCaseFrameSwitching)->Arg(24)->Arg(4)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);
BENCHMARK(BM_OneSplitFrame)->Arg(24)->Arg(4)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);
BENCHMARK(BM_DemoMapFrame)->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);
}  // namespace

BENCHMARK_MAIN();
