/*
 * Builds map 0's grid in a private RAM image by writing the tables, the grid and the placement
 * list, then running the game's own placement routine over them. All of that input must be in
 * place before the call. A separate helper marks one more body on grid bytes the caller holds.
 */
#include "tests/support/demo_map0.h"

#include "core/call.h"
#include "core/console_ram.h"
#include "game/core/game_globals.h"
#include "game/core/map_grid.h"
#include "game/core/map_load.h"
#include "game/objects/object_place.h"
#include "game/objects/world_object.h"
#include "tools/lib/demo_maps.h"
#include "tools/lib/demo_objects.h"
#include "tools/lib/map_contents_writer.h"
#include "tools/lib/math_tables.h"

std::vector<uint8_t> DemoMap0GridWithObjects() {
    std::vector<uint8_t> image(RAM_SIZE, 0);
    uint8_t* ram = image.data();
    auto put = [&](uint32_t at, const std::vector<uint8_t>& bytes) { Ram_CopyIn(ram, at, bytes.data(), bytes.size()); };
    tools::WriteMathTables(ram);
    put(MAP_GRID, tools::BuildMapGrid(tools::DemoMap0Grid()));
    put(OBJECT_TYPES, tools::DemoObjectTypes());
    put(tools::DEMO_DOOR_FOOTPRINT_ADDRESS, tools::DemoDoorFootprintTable());
    // The crate's kind goes to the map module, whose hook leaves the grid
    // alone: here the executable's default answering 0.
    for (uint32_t k = 0; k < MAP_HOOK_TABLE_WORDS; ++k) Ram_Write32(ram, DEFAULT_MAP_HOOK_TABLE + 4 * k, 0x800182A0);
    Ram_Write32(ram, MAP_HOOK_TABLE_PTR, DEFAULT_MAP_HOOK_TABLE);
    put(LOAD_BUFFER, tools::ObjectPlacementBytes(tools::DemoMapContents(0)));
    // The image starts zeroed, so every object slot is explicitly marked empty before placement
    // runs.
    for (uint32_t i = 0; i < WORLD_OBJECT_COUNT; ++i) Ram_Write16(ram, WorldObjectAddr(i) + OBJECT_TYPE_ID, OBJECT_TYPE_NONE);
    CpuState cpu{};
    cpu[SP] = 0x801F0000;
    Core_Call(ram, cpu, Map_InitializeObjects, {LOAD_BUFFER});
    // The mask turns the console address into an offset within the image.
    return std::vector<uint8_t>(image.begin() + (MAP_GRID & RAM_MASK), image.begin() + (MAP_GRID & RAM_MASK) + MAP_GRID_SIZE);
}

void AddBodyFootprint(std::vector<uint8_t>& grid, int32_t x, int32_t z, int32_t radius) {
    const int32_t reach = radius + 2048;
    // Shifting by 11 gives tile indices, rounding down below zero so the bounds test drops them.
    // With x 10240 and radius 512, reach is 2560 and tx runs from 3 to 6.
    for (int32_t tz = (z - reach) >> 11; tz <= (z + reach) >> 11; ++tz)
        for (int32_t tx = (x - reach) >> 11; tx <= (x + reach) >> 11; ++tx)
            if (tx >= 0 && tz >= 0 && tx < 80 && tz < 80) grid[size_t(tz * 800 + tx * 10 + 2)] += 4;
}
