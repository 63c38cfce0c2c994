#include "tools/lib/map_tile_writer.h"

#include "tools/lib/section_chain.h"

namespace tools {

std::vector<uint8_t> BuildMapTileFile(std::vector<uint8_t> grid, std::vector<uint8_t> collisionTable) {
    grid.resize(MAP_GRID_BYTES, 0);
    collisionTable.resize(COLLISION_TABLE_BYTES, 0);
    return BuildSectionChain({grid, collisionTable});
}

}  // namespace tools
