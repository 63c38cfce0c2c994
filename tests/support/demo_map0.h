// Map 0 of the demo disc as the game holds it once the map is in.
#pragma once
#include <cstdint>
#include <vector>

// The grid bytes: the tile file's cells with map 0's objects placed on
// them (their footprints, the doors' shut shapes), as the placement routine
// leaves them, made on a RAM image of its own.
std::vector<uint8_t> DemoMap0GridWithObjects();

// A body's footprint added to grid bytes by the rule of the footprint marks:
// one more body (4 in byte +2 of the lower layer) on every cell within the
// body's radius and a whole cell of (x, z) along x and along z, inside the
// grid.
void AddBodyFootprint(std::vector<uint8_t>& grid, int32_t x, int32_t z, int32_t radius);
