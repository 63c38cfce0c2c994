// The visible-tile grid: which map cells, on which of the two map layers,
// can be seen from the camera this frame. A 24 x 24-cell window of the
// 80 x 80 map is placed around the camera; the cells inside the view's
// footprint on the ground are marked, visibility is then carried outward
// from the camera ring by ring (a solid cell hides what lies behind it, an
// opening lets it pass to the other layer), and the camera's own cell and
// its neighbours are marked for the clipping tile drawer.
#pragma once
#include <cstdint>

#include "core/cpu_state.h"

// 24 x 24 bytes, row-major by z.
constexpr uint32_t VISIBLE_TILE_GRID = 0x80194F60;
constexpr uint32_t VISIBLE_GRID_SIZE = 24;
constexpr uint32_t VISIBLE_GRID_BYTES = VISIBLE_GRID_SIZE * VISIBLE_GRID_SIZE;
// Bits of a grid byte (0 = the cell is not examined).
constexpr uint8_t VT_LAYER1 = 0x01;     // layer 1 (bytes +0 of a map cell) visible
constexpr uint8_t VT_LAYER2 = 0x02;     // layer 2 (bytes +5) visible
constexpr uint8_t VT_FOOTPRINT = 0x20;  // inside the view footprint
constexpr uint8_t VT_SUBDIVIDE = 0x40;  // draw a subdivided copy
constexpr uint8_t VT_CLIPPED = 0x80;    // draw with the clipping tile drawer

// Window placement (s32): grid column = map column + column offset; the
// origins are the map cell of grid (0, 0).
constexpr uint32_t VT_COLUMN_OFFSET = 0x80194F4C;
constexpr uint32_t VT_ROW_OFFSET = 0x80194F50;
constexpr uint32_t VT_ORIGIN_COLUMN = 0x80194F54;
constexpr uint32_t VT_ORIGIN_ROW = 0x80194F58;

// VisibilityWalkState: where the ring walk stands.
constexpr uint32_t VISIBILITY_WALK_STATE = 0x801B8AB0;
constexpr uint32_t VW_OWN_LAYER = 0;     // s32: 0 layer 1, 5 layer 2 (the camera's)
constexpr uint32_t VW_OTHER_LAYER = 4;   // s32: 5 minus the first
constexpr uint32_t VW_OWN_BIT = 8;       // u8: 1 or 2
constexpr uint32_t VW_OTHER_BIT = 9;     // u8: 2 or 1
constexpr uint32_t VW_MAP_COLUMN = 12;   // s32
constexpr uint32_t VW_MAP_ROW = 16;      // s32
constexpr uint32_t VW_GRID_COLUMN = 20;  // s32
constexpr uint32_t VW_GRID_ROW = 24;     // s32
constexpr uint32_t VW_GRID_ADDRESS = 28; // u32: the current cell's grid byte

// ViewFootprintTable: 7 pairs of s16 {level value, vertical value} in the
// executable's data, interpolated by the view's pitch into F0..F6: F0 shifts
// the window along the view, (F1, F3) and (F2, F3) are the near corners and
// (F4, F6) and (F5, F6) the far corners of the footprint (x across, z along
// the view; 256 to a map cell).
constexpr uint32_t VIEW_FOOTPRINT_TABLE = 0x8006F2A4;
constexpr uint32_t VIEW_FOOTPRINT_ENTRIES = 7;

// What the walk reads of a map cell's layer: a tile model of 255 makes the
// layer solid there (it hides what lies behind it on that layer), and bit 7
// of the layer's byte +4 marks an opening through which sight passes to the
// other layer.
constexpr uint8_t MAP_MODEL_SOLID = 255;
constexpr uint8_t MAP_LAYER_OPENING_BIT = 0x80;

// The rings of cells around the camera that visibility is carried through.
constexpr int32_t VISIBILITY_RINGS = 14;

void UpdateVisibleTiles(uint8_t* ram, CpuState& cpu);
void ClearVisibleTileGrid(uint8_t* ram, CpuState& cpu);
// a0, a1: points A and B (two s32, x and z, in doubled world units);
// a2: the byte written into every cell of the line.
void DrawGridLine(uint8_t* ram, CpuState& cpu);
// a0 line, a1 start index, a2 step, a3 value: v0 = the index just past the
// first run of the value.
void ScanGridRun(uint8_t* ram, CpuState& cpu);
// a0 value: each row filled between its outer runs of the value.
void FillGridSpans(uint8_t* ram, CpuState& cpu);
// a0: grid offset of the inner neighbour of the current cell.
void PropagateVisibilityCell(uint8_t* ram, CpuState& cpu);
// a0, a1 grid offsets of the two inner neighbours, a2 column step, a3 row
// step (signed byte), [sp+16] grid address step, [sp+20] number of cells.
void PropagateVisibilityRun(uint8_t* ram, CpuState& cpu);
