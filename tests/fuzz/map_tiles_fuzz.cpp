// Map drawing over hostile map data: the tile image (checked as the loader
// checks it), the map cells round the camera, the footprint table and the
// visible-tile grid (built by the walk, or taken as it comes). The walk and
// the drawing must end, write no byte past the visible-tile grid, link only
// packets inside the packet buffer, and build every subdivided copy inside
// its 4096 bytes.
//
// Input: [s32 x][s32 y][s32 z][s16 pitch][s16 yaw][u16 flags][u16 image size]
//        [s32 window column][s32 window row][28 bytes footprint table]
//        [576 bytes visible-tile grid][image][cells of the 24 x 24 window
//        round the camera, row by row]
// flags: bit 0 the grid is built by the walk; bit 1 the map is loading with
//        its tile models pending.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "console/geometry/clip.h"
#include "console/geometry/gte_access.h"
#include "console/gpu/ordering_table.h"
#include "core/call.h"
#include "core/console_ram.h"
#include "core/cpu_state.h"
#include "game/core/game_globals.h"
#include "game/core/map_grid.h"
#include "game/render/graphics.h"
#include "game/render/map_draw.h"
#include "game/render/map_lighting.h"
#include "game/render/model_draw.h"
#include "game/render/tile_draw.h"
#include "game/render/vertex_cache.h"
#include "game/render/visible_tiles.h"
#include "tools/lib/demo_render.h"
#include "tools/lib/map_grid_writer.h"
#include "tools/lib/math_tables.h"

namespace {

constexpr uint32_t TILE_TMD = 0x80130A90;
constexpr uint32_t TILE_AREA = 225280;  // up to the next load area
constexpr uint32_t EYE = 0x80110000, ANGLES = 0x80110010;
constexpr uint32_t HEADER = 32 + 28 + VISIBLE_GRID_BYTES;
constexpr uint32_t PATCH = VISIBLE_GRID_SIZE * VISIBLE_GRID_SIZE * MAP_CELL_SIZE;
constexpr uint32_t GUARD = 256;
constexpr uint32_t PACKETS = PACKET_AREA_START + GUARD, PACKET_ROOM = 16384;
constexpr uint32_t COPY = 0x80140000;
constexpr uint8_t FILL = 0xA5;

void CheckAt(bool ok, int line) {
    if (ok) return;
    std::fprintf(stderr, "map_tiles_fuzz: check at line %d failed\n", line);
    std::abort();
}
#define Check(ok) CheckAt((ok), __LINE__)

bool Untouched(const uint8_t* ram, uint32_t at, uint32_t n) {
    for (uint32_t i = 0; i < n; ++i)
        if (Ram_Read8(ram, at + i) != FILL) return false;
    return true;
}

void Put32(std::vector<uint8_t>& v, uint32_t x) {
    for (int i = 0; i < 4; ++i) v.push_back(uint8_t(x >> (8 * i)));
}
void Put16(std::vector<uint8_t>& v, uint32_t x) {
    v.push_back(uint8_t(x));
    v.push_back(uint8_t(x >> 8));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < HEADER) return 0;
    static bool once = false;
    uint8_t* ram = ConsoleRAM;
    static CpuState cpu;
    if (!once) {
        std::memset(ram, 0, RAM_SIZE);
        tools::WriteMathTables(ram);
        std::memset(&cpu, 0, sizeof cpu);
        cpu[SP] = 0x801F0000;
        Core_Call(ram, cpu, InitClip, {0x80194B1C, 320, 240, 100, 0, 0x10000});
        once = true;
    }
    std::memset(&cpu, 0, sizeof cpu);
    cpu[SP] = 0x801F0000;
    g_CpuState = &cpu;
    Core_Call(ram, cpu, SetGteScreenOffset, {160, 120});
    Core_Call(ram, cpu, SetGteProjection, {200});
    Ram_Write32(ram, BASE_COLOUR, 0x00808080);
    static const std::vector<uint8_t> lights = tools::DemoLightDefaults();
    Ram_CopyIn(ram, LIGHT_DEFAULTS, lights.data(), lights.size());
    Core_Call(ram, cpu, ResetMapLighting);

    const int32_t x = int32_t(Buf_Read32(data)), y = int32_t(Buf_Read32(data + 4)), z = int32_t(Buf_Read32(data + 8));
    const uint16_t flags = Buf_Read16(data + 16);
    const uint32_t imageSize = Buf_Read16(data + 18);
    Ram_Write32(ram, EYE, uint32_t(x));
    Ram_Write32(ram, EYE + 4, uint32_t(y));
    Ram_Write32(ram, EYE + 8, uint32_t(z));
    Ram_Write16(ram, ANGLES, Buf_Read16(data + 12));
    Ram_Write16(ram, ANGLES + 2, Buf_Read16(data + 14));
    Ram_Write16(ram, ANGLES + 4, 0);
    Ram_CopyIn(ram, VIEW_FOOTPRINT_TABLE, data + 28, 28);

    // The tile image, checked as the loader does, with garbage after it.
    std::memset(ram + (TILE_TMD & RAM_MASK), FILL, TILE_AREA);
    const size_t avail = size - HEADER;
    const uint32_t image = uint32_t(imageSize < avail ? imageSize : avail);
    Ram_CopyIn(ram, TILE_TMD, data + HEADER, image);
    // (An image shorter than a TMD head is no model: the loader registers
    // none.)
    if (Tmd_Validate(ram, TILE_TMD, image) == 0) Ram_Write32(ram, TILE_TMD + 8, 0);
    Ram_Write32(ram, TMD_SLOT_TABLE, TILE_TMD);

    // The cells of the window round the camera on an otherwise empty map.
    Ram_Fill(ram, MAP_GRID, 0, MAP_GRID_SIZE);
    const int32_t cellX = x >> 11, cellZ = z >> 11;
    const uint8_t* cells = data + HEADER + image;
    const size_t cellBytes = size - HEADER - image < PATCH ? size - HEADER - image : PATCH;
    for (size_t i = 0; i + MAP_CELL_SIZE <= cellBytes; i += MAP_CELL_SIZE) {
        const int32_t cx = cellX - 12 + int32_t(i / MAP_CELL_SIZE % 24), cz = cellZ - 12 + int32_t(i / MAP_CELL_SIZE / 24);
        if (cx < 0 || cx >= 80 || cz < 0 || cz >= 80) continue;
        Ram_CopyIn(ram, MapCellAddr(uint32_t(cx), uint32_t(cz)), cells + i, MAP_CELL_SIZE);
    }
    Ram_Write16(ram, MAP_LOAD_BLOCK, (flags & 2) ? 1 : 0);
    Ram_Write8(ram, MAP_LOAD_BLOCK + 22, (flags & 2) ? 1 : 0);

    // Guards past the grid (the lighting's flag and records follow it).
    const std::vector<uint8_t> records(ram + (LIGHT_DIRTY_FLAG & RAM_MASK),
                                       ram + (LIGHT_DIRTY_FLAG & RAM_MASK) + 4 + LIGHT_RECORD_SIZE * LIGHT_RECORD_COUNT);
    Core_Call(ram, cpu, UpdateCamera, {EYE, ANGLES});
    if (flags & 1) {
        Core_Call(ram, cpu, UpdateVisibleTiles);
    } else {
        Ram_CopyIn(ram, VISIBLE_TILE_GRID, data + 60, VISIBLE_GRID_BYTES);
        Ram_Write32(ram, VT_ORIGIN_COLUMN, Buf_Read32(data + 20));
        Ram_Write32(ram, VT_ORIGIN_ROW, Buf_Read32(data + 24));
    }
    Check(std::memcmp(records.data(), ram + (LIGHT_DIRTY_FLAG & RAM_MASK), records.size()) == 0);
    Check(cpu[SP] == 0x801F0000);

    // A small packet buffer with guards on both sides.
    std::memset(ram + ((PACKETS - GUARD) & RAM_MASK), FILL, PACKET_ROOM + 2 * GUARD);
    Ram_Write32(ram, CURRENT_PACKET_BUFFER, PACKET_BUFFERS);
    Ram_Write32(ram, PACKET_BUFFERS + PB_START, PACKETS);
    Ram_Write32(ram, PACKET_BUFFERS + PB_END, PACKETS + PACKET_ROOM);
    Ram_Write32(ram, PACKET_BUFFERS + PB_CURRENT, PACKETS);
    Ram_Write32(ram, CURRENT_ORDERING_TABLE, FRAME_ORDERING_TABLES);
    Core_Call(ram, cpu, InitOrderingTableReverse, {FRAME_ORDERING_TABLES, FRAME_OT_ENTRIES});
    const std::vector<uint8_t> tileArea(ram + ((TILE_TMD + image) & RAM_MASK), ram + (TILE_TMD & RAM_MASK) + TILE_AREA);
    Core_Call(ram, cpu, DrawMap);
    Check(cpu[SP] == 0x801F0000);
    Check(Untouched(ram, PACKETS - GUARD, GUARD));
    Check(Untouched(ram, PACKETS + PACKET_ROOM, GUARD));
    Check(std::memcmp(records.data(), ram + (LIGHT_DIRTY_FLAG & RAM_MASK), records.size()) == 0);
    Check(std::memcmp(tileArea.data(), ram + ((TILE_TMD + image) & RAM_MASK), tileArea.size()) == 0);
    // Every linked packet lies in the buffer.
    uint32_t linked = 0;
    for (uint32_t i = 0; i < FRAME_OT_ENTRIES; ++i) {
        const uint32_t end = i == 0 ? Ram_Read32(ram, GPU_OT_TERMINATOR_ADDRESS) & 0xFFFFFF
                                    : (FRAME_ORDERING_TABLES + 4 * (i - 1)) & 0xFFFFFF;
        uint32_t link = Ram_Read32(ram, FRAME_ORDERING_TABLES + 4 * i) & 0xFFFFFF;
        while (link != end) {
            const uint32_t p = 0x80000000u | link;
            Check(p >= PACKETS && p + 40 <= PACKETS + PACKET_ROOM);
            Check(++linked <= PACKET_ROOM / 40);
            link = Ram_Read32(ram, p) & 0xFFFFFF;
        }
    }

    // Every object's subdivided copy stays in its buffer, and draws.
    const uint32_t objects = Ram_Read32(ram, TILE_TMD + 8);
    for (uint32_t o = 0; o < objects && o < 8; ++o) {
        std::memset(ram + ((COPY - GUARD) & RAM_MASK), FILL, SUBDIVISION_BUFFER_SIZE + 2 * GUARD);
        if (Core_Call(ram, cpu, SubdivideTmdObject, {TILE_TMD, o, COPY}) == 0) {
            Check(Untouched(ram, COPY, SUBDIVISION_BUFFER_SIZE));
            continue;
        }
        Check(Untouched(ram, COPY - GUARD, GUARD));
        Check(Untouched(ram, COPY + SUBDIVISION_BUFFER_SIZE, GUARD));
        Ram_Write32(ram, PACKET_BUFFERS + PB_CURRENT, PACKETS);
        Core_Call(ram, cpu, DrawDepthCuedModel, {o, TILE_OT_OFFSET, COPY});
        Check(Untouched(ram, PACKETS + PACKET_ROOM, GUARD));
        Check(cpu[SP] == 0x801F0000);
    }
    return 0;
}

// Seeds: the demo's tile models over map 0 round its start and other
// cells, with the demo's footprint, from several poses, with the walk's grid
// and with grids of every mark.
std::vector<std::vector<uint8_t>> DM_FuzzSeeds() {
    tools::MapGridImage map;
    tools::DemoMap0Cells(map);
    const std::vector<uint8_t> grid = tools::BuildMapGrid(map);
    const std::vector<uint8_t> image = tools::DemoTileModels();
    const auto table = tools::DemoViewFootprint();
    struct Pose {
        int32_t x, y, z;
        int16_t pitch, yaw;
        uint16_t flags;
    } poses[] = {{35 * 2048 + 700, -14400, 48 * 2048 + 900, 0, 0, 1},
                 {35 * 2048 + 1024, -12900, 48 * 2048 + 1024, 300, 1000, 1},
                 {30 * 2048 + 600, -14400, 48 * 2048 + 1024, 0, 1848, 1},
                 {3 * 2048 + 1024, -14400, 30 * 2048 + 1024, 150, 1024, 1},
                 {40 * 2048, -14400, 60 * 2048, -400, 3000, 1},
                 {35 * 2048 + 1024, -14400, 48 * 2048 + 1024, 0, 0, 0},
                 {35 * 2048 + 1024, -14400, 48 * 2048 + 1024, 0, 0, 2}};
    std::vector<std::vector<uint8_t>> seeds;
    for (const Pose& p : poses) {
        std::vector<uint8_t> s;
        Put32(s, uint32_t(p.x));
        Put32(s, uint32_t(p.y));
        Put32(s, uint32_t(p.z));
        Put16(s, uint16_t(p.pitch));
        Put16(s, uint16_t(p.yaw));
        Put16(s, p.flags);
        Put16(s, uint32_t(image.size()));
        Put32(s, uint32_t((p.x >> 11) - 12));
        Put32(s, uint32_t((p.z >> 11) - 12));
        for (const auto& pair : table) {
            Put16(s, uint16_t(pair[0]));
            Put16(s, uint16_t(pair[1]));
        }
        for (uint32_t i = 0; i < VISIBLE_GRID_BYTES; ++i) s.push_back(uint8_t((i * 37) % 7 == 0 ? 0xC3 : (i % 3 ? 0x82 : 0x02)));
        s.insert(s.end(), image.begin(), image.end());
        for (int r = 0; r < 24; ++r) {
            for (int c = 0; c < 24; ++c) {
                const int cx = (p.x >> 11) - 12 + c, cz = (p.z >> 11) - 12 + r;
                for (uint32_t b = 0; b < MAP_CELL_SIZE; ++b)
                    s.push_back(cx >= 0 && cx < 80 && cz >= 0 && cz < 80 ? grid[size_t(cz * 800 + cx * 10) + b] : 0);
            }
        }
        seeds.push_back(std::move(s));
    }
    return seeds;
}
