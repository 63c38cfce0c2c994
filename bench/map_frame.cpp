// A frame of the demo's map 0 through the console route on the real GL
// context: UpdateCamera, UpdateVisibleTiles, BeginFrame, DrawMap, EndFrame
// (ordering-table walk, llvmpipe drawing, read-back, swap). Reported: the
// host CPU time of the game's part (camera, visible-tile grid, tile
// transforms, drawers, clipping and subdivision) and the whole frame's wall
// time, whose rest is the platform's parsing and llvmpipe's drawing.
// Poses: 0 the start cell inside the hall looking at its south wall, 1 out
// in the open looking across the map, 2 low over the floor (the near tiles
// clipped and subdivided).
// Run under a display (xvfb-run) with LIBGL_ALWAYS_SOFTWARE=1 for llvmpipe.
#include <SDL.h>
#include <benchmark/benchmark.h>

#include <ctime>

#include "console/gpu/ordering_table.h"
#include "console/system/vsync.h"
#include "core/call.h"
#include "core/console_ram.h"
#include "core/function_map.h"
#include "game/core/map_grid.h"
#include "game/render/graphics.h"
#include "game/render/map_draw.h"
#include "game/render/map_lighting.h"
#include "game/render/model_draw.h"
#include "game/render/vertex_cache.h"
#include "game/render/visible_tiles.h"
#include "platform/gpu/vram.h"
#include "platform/render/gl_api.h"
#include "platform/render/render_context.h"
#include "platform/render/renderer.h"
#include "platform/system/zeri_system.h"
#include "tools/lib/demo_render.h"
#include "tools/lib/map_grid_writer.h"
#include "tools/lib/math_tables.h"

namespace {
constexpr uint32_t TILE_TMD = 0x80130A90, EYE = 0x80110000, ANGLES = 0x80110010, GPU_ROUTINES = 0x80077F00;
uint64_t g_now = 0;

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

void SetUpMap(uint8_t* ram, CpuState& cpu) {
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
    const auto tmd = tools::DemoTileModels();
    Ram_CopyIn(ram, TILE_TMD, tmd.data(), tmd.size());
    Ram_Write32(ram, TMD_SLOT_TABLE, TILE_TMD);
    for (const auto& b : tools::DemoTileTextures())
        for (int y = 0; y < b.h; ++y)
            for (int x = 0; x < b.w; ++x) VRAM[(b.y + y) * VRAM_WIDTH + b.x + x] = b.pixels[size_t(y * b.w + x)];
    VramDirty = true;
    const auto lights = tools::DemoLightDefaults();
    Ram_CopyIn(ram, LIGHT_DEFAULTS, lights.data(), lights.size());
    Core_Call(ram, cpu, ResetMapLighting);
    Ram_Write32(ram, LIGHT_DIRTY_FLAG, 1);
    Core_Call(ram, cpu, RotateLightMatrices);
    const auto table = tools::DemoViewFootprint();
    for (uint32_t k = 0; k < 7; ++k) {
        Ram_Write16(ram, VIEW_FOOTPRINT_TABLE + 4 * k, uint16_t(table[k][0]));
        Ram_Write16(ram, VIEW_FOOTPRINT_TABLE + 4 * k + 2, uint16_t(table[k][1]));
    }
    tools::MapGridImage map;
    tools::DemoMap0Cells(map);
    const auto grid = tools::BuildMapGrid(map);
    Ram_CopyIn(ram, MAP_GRID, grid.data(), grid.size());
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
    struct Pose {
        int32_t x, y, z;
        int16_t pitch, yaw;
    } poses[] = {{35 * 2048 + 1024, -14400, 48 * 2048 + 1024, 0, 0},
                 {50 * 2048 + 300, -14400, 30 * 2048 + 900, 60, 700},
                 {35 * 2048 + 600, -12950, 48 * 2048 + 600, 80, 300}};
    const Pose& p = poses[state.range(0)];
    Ram_Write32(ram, EYE, uint32_t(p.x));
    Ram_Write32(ram, EYE + 4, uint32_t(p.y));
    Ram_Write32(ram, EYE + 8, uint32_t(p.z));
    Ram_Write16(ram, ANGLES, uint16_t(p.pitch));
    Ram_Write16(ram, ANGLES + 2, uint16_t(p.yaw));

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
    VSync_UseHostTiming();
}
BENCHMARK(BM_MapFrame)->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);
}  // namespace

BENCHMARK_MAIN();
