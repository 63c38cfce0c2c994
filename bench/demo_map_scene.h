// The demo's map 0 set up in console RAM and VRAM as the world renderer
// draws it (tables, tile models and textures, lights, the map grid), and
// the poses the frame benchmarks look from. Shared by the map-drawing and
// the whole-frame benchmarks.
#pragma once
#include <cstdint>
#include <cstring>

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
#include "tools/lib/demo_render.h"
#include "tools/lib/map_grid_writer.h"
#include "tools/lib/math_tables.h"

namespace demo_map_scene {
constexpr uint32_t TILE_TMD = 0x80130A90, EYE = 0x80110000, ANGLES = 0x80110010, GPU_ROUTINES = 0x80077F00;
inline uint64_t g_now = 0;

// Poses: 0 the start cell inside the hall looking at its south wall, 1 out
// in the open looking across the map, 2 low over the floor (the near tiles
// clipped and subdivided).
struct Pose {
    int32_t x, y, z;
    int16_t pitch, yaw;
};
constexpr Pose POSES[] = {{35 * 2048 + 1024, -14400, 48 * 2048 + 1024, 0, 0},
                          {50 * 2048 + 300, -14400, 30 * 2048 + 900, 60, 700},
                          {35 * 2048 + 600, -12950, 48 * 2048 + 600, 80, 300}};

inline void SetUpMap(uint8_t* ram, CpuState& cpu) {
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

inline void SetPose(uint8_t* ram, const Pose& p) {
    Ram_Write32(ram, EYE, uint32_t(p.x));
    Ram_Write32(ram, EYE + 4, uint32_t(p.y));
    Ram_Write32(ram, EYE + 8, uint32_t(p.z));
    Ram_Write16(ram, ANGLES, uint16_t(p.pitch));
    Ram_Write16(ram, ANGLES + 2, uint16_t(p.yaw));
}
}  // namespace demo_map_scene
