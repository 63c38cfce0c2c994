// One game frame of lit cubes through the console route on the real GL
// context: BeginFrame, UpdateCamera, per cube the vertex pass with fog and
// DrawLitModel, EndFrame (ordering-table walk, llvmpipe drawing, read-back,
// swap). Reported: the host CPU time of the game's part (camera, vertex
// cache, drawers) and the whole frame's wall time, whose rest is the
// platform's parsing and llvmpipe's drawing.
// Run under a display (xvfb-run) with LIBGL_ALWAYS_SOFTWARE=1 for llvmpipe.
#include <SDL.h>
#include <benchmark/benchmark.h>

#include <chrono>
#include <ctime>

#include "console/gpu/ordering_table.h"
#include "console/system/vsync.h"
#include "core/call.h"
#include "core/console_ram.h"
#include "core/function_map.h"
#include "game/render/graphics.h"
#include "game/render/model_draw.h"
#include "game/render/scroll_textures.h"
#include "game/render/vertex_cache.h"
#include "platform/geometry/gte.h"
#include "platform/gpu/vram.h"
#include "platform/render/gl_api.h"
#include "platform/render/render_context.h"
#include "platform/render/renderer.h"
#include "platform/system/zeri_system.h"
#include "tools/lib/math_tables.h"
#include "tools/lib/tmd_writer.h"

namespace {
constexpr uint32_t MODEL = 0x80140000, EYE = 0x80160000, ANGLES = 0x80160010, GPU_ROUTINES = 0x80077F00;
uint64_t g_now = 0;

bool Start() {
    static int state = 0;
    if (state) return state > 0;
    state = -1;
    if (SDL_Init(SDL_INIT_VIDEO) != 0) return false;
    if (!GR_InitialiseRender("Duskmoor lit cube bench")) return false;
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

void BM_LitCubeFrame(benchmark::State& state) {
    if (!Start()) {
        state.SkipWithError("no GL 3.3 context (run under xvfb-run)");
        return;
    }
    const int cubes = int(state.range(0));
    uint8_t* ram = ConsoleRAM;
    CpuState cpu{};
    cpu[SP] = 0x801F0000;
    std::memset(ram, 0, RAM_SIZE);
    tools::WriteMathTables(ram);
    Core_InitFunctionMap();
    Ram_Write32(ram, GPU_FUNCTION_TABLE_ADDRESS, GPU_ROUTINES);
    Ram_Write32(ram, GPU_ROUTINES + 8, 0x80064CF8);
    Ram_Write32(ram, GPU_ROUTINES + 24, 0x80064C7C);
    // The pacing's 50 ms wait is the game's, not the renderer's cost.
    VSync_SetTiming({[] { return g_now += 50000000ull; }, [](uint32_t) {}, [] {}});
    VSync_ResetClocks();
    Core_Call(ram, cpu, InitGraphics);
    Ram_Write32(ram, BASE_COLOUR, 0x00808080);
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 16; ++x) VRAM[y * VRAM_WIDTH + 640 + x] = 0x7FFF;
    VramDirty = true;
    const auto tmd = tools::BuildTmd({tools::LitCube(200, 10 | (2 << 7), 0, 15)});
    Ram_CopyIn(ram, MODEL, tmd.data(), tmd.size());
    Core_Call(ram, cpu, RegisterTmd, {1, MODEL});
    cpu.r[GTE_DATA + GTE_L13L21] = 0xF000;
    cpu.r[GTE_DATA + GTE_LR1LR2] = 0x1000;
    cpu.r[GTE_DATA + GTE_LR3LG1] = 0x1000u << 16;
    cpu.r[GTE_DATA + GTE_LB1LB2] = 0x1000;
    Core_Call(ram, cpu, SetFogDistance, {4000});
    Ram_Write32(ram, EYE + 8, uint32_t(-2000));
    Ram_Write16(ram, ANGLES + 2, 40);

    double gameCpu = 0;
    for (auto _ : state) {
        Core_Call(ram, cpu, BeginFrame);
        const double c0 = CpuSeconds();
        Core_Call(ram, cpu, UpdateCamera, {EYE, ANGLES});
        for (int i = 0; i < 5; ++i) cpu.r[GTE_DATA + GTE_RT11RT12 + size_t(i)] = Ram_Read32(ram, VIEW_MATRIX + 4 * uint32_t(i));
        for (int k = 0; k < cubes; ++k) {
            // A grid of cubes in front of the camera.
            cpu.r[GTE_DATA + GTE_TRX] = uint32_t((k % 10) * 500 - 2250);
            cpu.r[GTE_DATA + GTE_TRY] = uint32_t((k / 10 % 10) * 400 - 1800);
            cpu.r[GTE_DATA + GTE_TRZ] = uint32_t(3000 + (k / 100) * 600);
            Core_Call(ram, cpu, SelectTmdObject, {0});
            Core_Call(ram, cpu, CalcVertexDepthFog, {8});
            Core_Call(ram, cpu, DrawLitModel, {0, 0});
        }
        gameCpu += CpuSeconds() - c0;
        Core_Call(ram, cpu, EndFrame);
        gl::Finish();
    }
    state.counters["game_cpu_us"] = benchmark::Counter(gameCpu * 1e6 / double(state.iterations()));
    state.counters["packets"] = double(LastOtWalkPackets);
    VSync_UseHostTiming();
}
BENCHMARK(BM_LitCubeFrame)->Arg(1)->Arg(100)->Arg(1000)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(1.0);
}  // namespace

BENCHMARK_MAIN();
