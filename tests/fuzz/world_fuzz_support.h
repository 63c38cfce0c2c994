// Shared by the fuzz targets that run the game's code on a map: the math
// tables with demo map 0's grid and the collision program's shapes, a map
// hook table, the player put on the map, and the check that a run changed
// nothing of the grid but its footprints.
#pragma once
#include <cstdint>
#include <vector>

#include "core/console_ram.h"
#include "game/core/game_globals.h"
#include "game/core/map_grid.h"
#include "game/core/map_load.h"
#include "game/player/player_record.h"
#include "tools/lib/demo_maps.h"
#include "tools/lib/map_grid_writer.h"
#include "tools/lib/math_tables.h"

namespace fuzzworld {

// The routine every hook of the executable's default table names: it
// answers 0.
constexpr uint32_t RETURN_ZERO = 0x800182A0;

// Demo map 0's grid as the grid writer builds it, made once.
inline const std::vector<uint8_t>& Map0Grid() {
    static const std::vector<uint8_t> grid = tools::BuildMapGrid(tools::DemoMap0Grid());
    return grid;
}

// The demo's collision program shapes, made once.
inline const std::vector<uint8_t>& CollisionShapes() {
    static const std::vector<uint8_t> shapes = tools::DemoCollisionTable();
    return shapes;
}

// The math tables and map 0's grid in RAM.
inline void WriteMathAndGrid(uint8_t* ram) {
    tools::WriteMathTables(ram);
    Ram_CopyIn(ram, MAP_GRID, Map0Grid().data(), Map0Grid().size());
}

// The same with the collision program's shapes, for code that moves bodies
// against the grid.
inline void WriteMap0(uint8_t* ram) {
    WriteMathAndGrid(ram);
    Ram_CopyIn(ram, COLLISION_PROGRAM, CollisionShapes().data(), CollisionShapes().size());
}

// A hook table at table whose every hook is routine, made the map's.
inline void SetHookTable(uint8_t* ram, uint32_t table, uint32_t routine) {
    for (uint32_t k = 0; k < MAP_HOOK_TABLE_WORDS; ++k) Ram_Write32(ram, table + 4 * k, routine);
    Ram_Write32(ram, MAP_HOOK_TABLE_PTR, table);
}

// The executable's default hooks, the map's while a map loads.
inline void SetDefaultHooks(uint8_t* ram) { SetHookTable(ram, DEFAULT_MAP_HOOK_TABLE, RETURN_ZERO); }

inline void PlacePlayer(uint8_t* ram, int32_t x, int32_t y, int32_t z) {
    Ram_Write32(ram, PLAYER_RECORD + PLAYER_X, uint32_t(x));
    Ram_Write32(ram, PLAYER_RECORD + PLAYER_Y, uint32_t(y));
    Ram_Write32(ram, PLAYER_RECORD + PLAYER_Z, uint32_t(z));
}

// True when the grid in RAM is map 0's but for the footprint bits of its
// layers' flag bytes.
inline bool OnlyFootprintsChanged(const uint8_t* ram) {
    const std::vector<uint8_t>& grid = Map0Grid();
    for (uint32_t i = 0; i < MAP_GRID_SIZE; ++i) {
        const uint32_t member = i % MAP_UPPER_LAYER;  // the upper layer follows the lower one's 5 bytes
        const uint8_t mask = member == LAYER_FLAGS ? LAYER_ROTATION_MASK : 0xFF;
        if ((ram[(MAP_GRID & RAM_MASK) + i] & mask) != (grid[i] & mask)) return false;
    }
    return true;
}

}  // namespace fuzzworld
