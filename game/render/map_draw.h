// Drawing the map: each frame the cells of the 24 x 24 window that the
// visible-tile grid marks are drawn layer by layer. A tile is its layer's
// object of the map's tile models (TMD slot 0), placed at the cell's centre
// and floor height, turned by the layer's quarter turns, lit and fogged by
// its light record, and handed to the plain or the clipping tile drawer as
// the grid's bits for the cell say.
#pragma once
#include <cstdint>

#include "core/cpu_state.h"

// Tile models from this number up stand for "nothing to draw".
constexpr uint8_t MAP_TILE_MODEL_NONE = 240;

// No arguments: the whole window.
void DrawMap(uint8_t* ram, CpuState& cpu);
// a0 cell column, a1 cell row, a2 the cell's visible-tile byte.
void DrawMapCell(uint8_t* ram, CpuState& cpu);
// a0 the layer's 5 bytes in the map grid, a1 an s16 vector (x, y, z): the
// tile's position relative to the camera, a2 the visible-tile byte.
void DrawTileModel(uint8_t* ram, CpuState& cpu);
