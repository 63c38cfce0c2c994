// A map's tile file (archive 5 file 3m): two sections, each
// [u32 byte length][data]: the 80 x 80 MapGrid (64000 bytes) and the
// collision-shape table (6144 bytes).
#pragma once
#include <cstdint>
#include <vector>

namespace tools {

constexpr uint32_t MAP_GRID_BYTES = 64000;
constexpr uint32_t COLLISION_TABLE_BYTES = 6144;

// The grid and the table are cut or padded with zeros to their sizes.
std::vector<uint8_t> BuildMapTileFile(std::vector<uint8_t> grid, std::vector<uint8_t> collisionTable);

}  // namespace tools
