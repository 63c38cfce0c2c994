// Map 0 of the demo disc as the game holds it once the map is in.
#pragma once
#include <cstdint>
#include <vector>

// The grid bytes: the tile file's cells with map 0's objects placed on
// them (their footprints, the doors' shut shapes), as the placement routine
// leaves them, made on a RAM image of its own.
std::vector<uint8_t> DemoMap0GridWithObjects();
