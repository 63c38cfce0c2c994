// A map's tile file from the disc (archive 5 file 3m), as map loading takes
// it from the staging buffer: the grid and the collision table are copied
// with fixed counts, the table found by the grid section's length word.
// Whatever the length says, the copies write only the grid and the table,
// and the grid is the file's grid bytes.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "core/console_ram.h"
#include "game/core/map_load.h"
#include "tests/fuzz/ram_guard.h"
#include "tools/lib/demo_maps.h"
#include "tools/lib/map_grid_writer.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > MAP_TILE_FILE_ROOM) size = MAP_TILE_FILE_ROOM;  // larger files are refused before the read
    static RamGuard guard = [] {
        RamGuard g(11);
        g.Allow(MAP_GRID, MAP_GRID_SIZE);
        g.Allow(COLLISION_PROGRAM, COLLISION_PROGRAM_SIZE);
        return g;
    }();
    uint8_t* ram = ConsoleRAM;
    guard.Reset(ram);
    Ram_CopyIn(ram, LOAD_BUFFER, data, size);
    guard.Snapshot(ram);

    Map_TakeTileFile(ram);

    if (!guard.OnlyAllowedWrites(ram)) std::abort();
    // The grid section's bytes, as they stood in the buffer.
    for (uint32_t i = 0; i < MAP_GRID_SIZE; ++i)
        if (ram[(MAP_GRID & RAM_MASK) + i] != guard.before[((LOAD_BUFFER + 4) & RAM_MASK) + i]) std::abort();
    return 0;
}

std::vector<std::vector<uint8_t>> DM_FuzzSeeds() {
    return {tools::BuildMapTileFile(tools::DemoMap0Grid(), tools::DemoCollisionTable()),
            tools::BuildMapTileFile(tools::DemoMap1Grid(), tools::DemoCollisionTable())};
}
