// A frame of the demo's map 0 through the console route on the real GL
// context: UpdateCamera, UpdateVisibleTiles, BeginFrame, DrawMap, EndFrame
// (ordering-table walk, llvmpipe drawing, read-back, swap). Reported: the
// host CPU time of the game's part (camera, visible-tile grid, tile
// transforms, drawers, clipping and subdivision) and the whole frame's wall
// time, whose rest is the platform's parsing and llvmpipe's drawing.
// The poses are demo_map_scene.h's.
// Run under a display (xvfb-run) with LIBGL_ALWAYS_SOFTWARE=1 for llvmpipe.
#include <SDL.h>
#include <benchmark/benchmark.h>

#include <ctime>

#include "bench/demo_map_scene.h"
#include "console/gpu/ordering_table.h"
#include "platform/render/gl_api.h"
#include "platform/render/render_context.h"
#include "platform/render/renderer.h"
#include "platform/system/zeri_system.h"

namespace {
using namespace demo_map_scene;

bool Start() {
    static int state = 0;
    if (state) return state > 0;
    state = -1;
    if (SDL_Init(SDL_INIT_VIDEO) != 0) return false;
    if (!GR_InitialiseRender("Duskmoor map frame bench")) return false;
    if (!GR_InitialiseResources()) return false;
    g_ZerI_Memory = ConsoleRAM;
    state = 1;
    return true;
}

double CpuSeconds() {
    timespec t;
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return double(t.tv_sec) + t.tv_nsec * 1e-9;
}

void BM_MapFrame(benchmark::State& state) {
    if (!Start()) {
        state.SkipWithError("no GL 3.3 context (run under xvfb-run)");
        return;
    }
    uint8_t* ram = ConsoleRAM;
    CpuState cpu{};
    cpu[SP] = 0x801F0000;
    g_CpuState = &cpu;
    SetUpMap(ram, cpu);
    SetPose(ram, POSES[state.range(0)]);

    double gameCpu = 0;
    uint32_t cells = 0;
    for (auto _ : state) {
        const double c0 = CpuSeconds();
        Core_Call(ram, cpu, UpdateCamera, {EYE, ANGLES});
        Core_Call(ram, cpu, UpdateVisibleTiles);
        double c1 = CpuSeconds();
        Core_Call(ram, cpu, BeginFrame);  // the platform's frame begin is not the game's cost
        const double c2 = CpuSeconds();
        Core_Call(ram, cpu, DrawMap);
        gameCpu += (c1 - c0) + (CpuSeconds() - c2);
        Core_Call(ram, cpu, EndFrame);
        gl::Finish();
    }
    for (uint32_t i = 0; i < VISIBLE_GRID_BYTES; ++i) cells += Ram_Read8(ram, VISIBLE_TILE_GRID + i) & 3 ? 1 : 0;
    state.counters["game_cpu_us"] = benchmark::Counter(gameCpu * 1e6 / double(state.iterations()));
    state.counters["cells"] = double(cells);
    state.counters["packets"] = double(LastOtWalkPackets);
    state.counters["batches"] = double(GR_Stats.batches);
    state.counters["draws"] = double(GR_Stats.draws);
    VSync_UseHostTiming();
}
BENCHMARK(BM_MapFrame)->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);
}  // namespace

BENCHMARK_MAIN();
