// A map's tile file from the disc (archive 5 file 3m), as map loading takes
// it from the staging buffer: read in whole sectors (the input, zero-padded
// to its last sector), the buffer behind it holding what an earlier file
// left. The grid and the collision table are copied with fixed counts, the
// table found by the grid section's length word. Whatever the length says,
// the copies write only the grid and the table; a taken file gives the grid
// its grid bytes and the table the bytes the length word points at, all of
// them inside the file (where the file runs into the grid, the grid's new
// bytes); a refused one leaves both as they were.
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
    // Whole sectors, as the disc queue reads a member; never past the room.
    uint32_t fileSize = uint32_t((size + 2047) & ~size_t(2047));
    if (fileSize > MAP_TILE_FILE_ROOM) fileSize = MAP_TILE_FILE_ROOM;
    Ram_Fill(ram, LOAD_BUFFER, 0, fileSize);
    Ram_CopyIn(ram, LOAD_BUFFER, data, size);
    guard.Snapshot(ram);

    const bool taken = Map_TakeTileFile(ram, fileSize);

    if (!guard.OnlyAllowedWrites(ram)) std::abort();
    const uint8_t* before = guard.before.data();
    const uint32_t buffer = LOAD_BUFFER & RAM_MASK;
    if (!taken) {
        if (guard.Changed(ram, 0, RAM_SIZE)) std::abort();
        return 0;
    }
    // The grid section's bytes and the table's, as they stood in the
    // buffer, from inside the file.
    const uint64_t second = 4 + uint64_t(Buf_Read32(before + buffer)) + 4;
    if (4 + MAP_GRID_SIZE > fileSize || second + COLLISION_PROGRAM_SIZE > fileSize) std::abort();
    if (std::memcmp(ram + (MAP_GRID & RAM_MASK), before + buffer + 4, MAP_GRID_SIZE) != 0) std::abort();
    // A file that runs into the grid gives the table the grid's new bytes
    // there: the grid is copied first.
    const uint32_t grid = MAP_GRID & RAM_MASK;
    for (uint32_t i = 0; i < COLLISION_PROGRAM_SIZE; ++i) {
        const uint32_t at = buffer + uint32_t(second) + i;
        const uint8_t want = at >= grid && at < grid + MAP_GRID_SIZE ? before[buffer + 4 + (at - grid)] : before[at];
        if (ram[(COLLISION_PROGRAM & RAM_MASK) + i] != want) std::abort();
    }
    return 0;
}

std::vector<std::vector<uint8_t>> DM_FuzzSeeds() {
    return {tools::BuildMapTileFile(tools::DemoMap0Grid(), tools::DemoCollisionTable()),
            tools::BuildMapTileFile(tools::DemoMap1Grid(), tools::DemoCollisionTable())};
}
