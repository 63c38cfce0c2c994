#include "game/render/visible_tiles.h"

#include "console/geometry/fixed_math.h"
#include "core/arith.h"
#include "core/call.h"
#include "core/console_ram.h"
#include "core/routine_list.h"
#include "game/core/map_grid.h"
#include "game/render/vertex_cache.h"

namespace {

constexpr int32_t GRID = int32_t(VISIBLE_GRID_SIZE);
// The grid offsets of a cell's neighbours.
constexpr int32_t N = -GRID, S = GRID, W = -1, E = 1;

uint32_t R32(const uint8_t* ram, uint32_t a) { return Ram_Read32(ram, a); }
int32_t RS32(const uint8_t* ram, uint32_t a) { return S32(Ram_Read32(ram, a)); }
void W32(uint8_t* ram, uint32_t a, uint32_t v) { Ram_Write32(ram, a, v); }
uint32_t Walk(uint32_t field) { return VISIBILITY_WALK_STATE + field; }

bool InGrid(int32_t column, int32_t row) { return U32(column) < VISIBLE_GRID_SIZE && U32(row) < VISIBLE_GRID_SIZE; }
uint32_t GridByteAddress(int32_t column, int32_t row) {
    return VISIBLE_TILE_GRID + U32(MulWrap(row, GRID)) + U32(column);
}

// A map cell layer's byte, for a cell known to lie on the map.
uint8_t LayerByte(const uint8_t* ram, int32_t column, int32_t row, int32_t layer, uint32_t byte) {
    return Ram_Read8(ram, MapCellAddr(U32(column), U32(row)) + U32(layer) + byte);
}

// The rule that carries visibility into the walk's current cell from the
// inner neighbours at the given grid offsets.
void PropagateInto(uint8_t* ram, const int32_t* neighbours, int count) {
    const int32_t gridColumn = RS32(ram, Walk(VW_GRID_COLUMN)), gridRow = RS32(ram, Walk(VW_GRID_ROW));
    if (!InGrid(gridColumn, gridRow)) return;
    // The byte is found from the grid column and row, which the walk keeps in
    // step with its address, so that no write can leave the grid.
    const uint32_t at = GridByteAddress(gridColumn, gridRow);
    uint8_t cell = Ram_Read8(ram, at);
    if (cell == 0) return;
    const int32_t mapColumn = RS32(ram, Walk(VW_MAP_COLUMN)), mapRow = RS32(ram, Walk(VW_MAP_ROW));
    if (U32(mapColumn) >= MAP_GRID_TILES || U32(mapRow) >= MAP_GRID_TILES) {
        Ram_Write8(ram, at, 0);
        return;
    }
    uint8_t seen = 0;
    for (int i = 0; i < count; ++i) seen |= Ram_Read8(ram, U32(AddWrap(S32(at), neighbours[i])));
    const int32_t own = RS32(ram, Walk(VW_OWN_LAYER)), other = RS32(ram, Walk(VW_OTHER_LAYER));
    const uint8_t ownBit = Ram_Read8(ram, Walk(VW_OWN_BIT)), otherBit = Ram_Read8(ram, Walk(VW_OTHER_BIT));
    if ((seen & ownBit) && LayerByte(ram, mapColumn, mapRow, own, LAYER_MODEL) != MAP_MODEL_SOLID) {
        if (LayerByte(ram, mapColumn, mapRow, own, LAYER_LIGHT) & MAP_LAYER_OPENING_BIT) {
            Ram_Write8(ram, at, uint8_t(cell | otherBit));
            return;
        }
    } else {
        cell = uint8_t(cell & ~ownBit);
    }
    if (LayerByte(ram, mapColumn, mapRow, other, LAYER_MODEL) != MAP_MODEL_SOLID && (seen & otherBit))
        cell = uint8_t(cell | otherBit);
    Ram_Write8(ram, at, cell);
}

// Moves the walk by (column step, row step) with its grid address.
void StepWalk(uint8_t* ram, int32_t columnStep, int32_t rowStep, int32_t addressStep) {
    W32(ram, Walk(VW_MAP_COLUMN), U32(AddWrap(RS32(ram, Walk(VW_MAP_COLUMN)), columnStep)));
    W32(ram, Walk(VW_MAP_ROW), U32(AddWrap(RS32(ram, Walk(VW_MAP_ROW)), rowStep)));
    W32(ram, Walk(VW_GRID_COLUMN), U32(AddWrap(RS32(ram, Walk(VW_GRID_COLUMN)), columnStep)));
    W32(ram, Walk(VW_GRID_ROW), U32(AddWrap(RS32(ram, Walk(VW_GRID_ROW)), rowStep)));
    W32(ram, Walk(VW_GRID_ADDRESS), R32(ram, Walk(VW_GRID_ADDRESS)) + U32(addressStep));
}

void PropagateRun(uint8_t* ram, int32_t first, int32_t second, int32_t columnStep, int32_t rowStep,
                  int32_t addressStep, int32_t cells) {
    const int32_t neighbours[2] = {first, second};
    for (int32_t i = 0; i < cells; ++i) {
        StepWalk(ram, columnStep, rowStep, addressStep);
        PropagateInto(ram, neighbours, 2);
    }
}

// Puts the walk on the cell (dx, dz) away from the camera's.
struct WalkOrigin {
    int32_t mapColumn, mapRow, gridColumn, gridRow;
};
void WalkTo(uint8_t* ram, const WalkOrigin& o, int32_t dx, int32_t dz) {
    W32(ram, Walk(VW_MAP_COLUMN), U32(AddWrap(o.mapColumn, dx)));
    W32(ram, Walk(VW_MAP_ROW), U32(AddWrap(o.mapRow, dz)));
    const int32_t column = AddWrap(o.gridColumn, dx), row = AddWrap(o.gridRow, dz);
    W32(ram, Walk(VW_GRID_COLUMN), U32(column));
    W32(ram, Walk(VW_GRID_ROW), U32(row));
    W32(ram, Walk(VW_GRID_ADDRESS), GridByteAddress(column, row));
}

void PropagateCellAt(uint8_t* ram, const WalkOrigin& o, int32_t dx, int32_t dz, int32_t neighbour) {
    WalkTo(ram, o, dx, dz);
    PropagateInto(ram, &neighbour, 1);
}

// Ring r: the cells at Chebyshev distance r, from the south cell round
// through west, north and east, each with its neighbours one ring in.
void PropagateRing(uint8_t* ram, const WalkOrigin& o, int32_t r) {
    const int32_t side = r - 1;
    PropagateCellAt(ram, o, 0, r, N);
    PropagateRun(ram, N, N + E, -1, 0, -1, side);
    PropagateCellAt(ram, o, -r, r, N + E);
    PropagateRun(ram, E, N + E, 0, -1, -GRID, side);
    PropagateCellAt(ram, o, -r, 0, E);
    PropagateRun(ram, E, S + E, 0, -1, -GRID, side);
    PropagateCellAt(ram, o, -r, -r, S + E);
    PropagateRun(ram, S, S + E, 1, 0, 1, side);
    PropagateCellAt(ram, o, 0, -r, S);
    PropagateRun(ram, S, S + W, 1, 0, 1, side);
    PropagateCellAt(ram, o, r, -r, S + W);
    PropagateRun(ram, W, S + W, 0, 1, GRID, side);
    PropagateCellAt(ram, o, r, 0, W);
    PropagateRun(ram, W, N + W, 0, 1, GRID, side);
    PropagateCellAt(ram, o, r, r, N + W);
    PropagateRun(ram, N, N + W, -1, 0, -1, side);
}

void ClearGrid(uint8_t* ram) { Ram_Fill(ram, VISIBLE_TILE_GRID, 0, VISIBLE_GRID_BYTES); }

// Bresenham walk over grid cells from A to B (doubled world units, 4096 to
// a cell), in the 16-bit arithmetic of the console routine.
void GridLine(uint8_t* ram, uint32_t a, uint32_t b, uint8_t value) {
    const uint16_t columnOffset = uint16_t(Ram_Read32(ram, VT_COLUMN_OFFSET));
    const uint16_t rowOffset = uint16_t(Ram_Read32(ram, VT_ROW_OFFSET));
    int16_t column = int16_t(columnOffset + uint16_t(R32(ram, a) >> 12));
    int16_t row = int16_t(rowOffset + uint16_t(R32(ram, a + 4) >> 12));
    const int16_t columnB = int16_t(columnOffset + uint16_t(R32(ram, b) >> 12));
    const int16_t rowB = int16_t(rowOffset + uint16_t(R32(ram, b + 4) >> 12));
    int16_t dx = int16_t(columnB - column), dz = int16_t(rowB - row);
    int16_t xStep = 1, zStep = 1;
    if (dx < 0) {
        xStep = -1;
        dx = int16_t(-dx);
    }
    if (dz < 0) {
        zStep = -1;
        dz = int16_t(-dz);
    }
    auto plot = [&] {
        if (uint16_t(column) < VISIBLE_GRID_SIZE && uint16_t(row) < VISIBLE_GRID_SIZE)
            Ram_Write8(ram, GridByteAddress(column, row), value);
    };
    // The longer axis steps every cell; the error term decides the other.
    // Both counts are 16-bit values, so the walk covers at most 32768 cells.
    if (dx < dz) {
        int16_t error = int16_t(dz >> 1);
        for (int32_t n = dz; n >= 0; --n) {
            plot();
            error = int16_t(error - dx);
            if (error <= 0) {
                error = int16_t(error + dz);
                column = int16_t(column + xStep);
            }
            row = int16_t(row + zStep);
        }
    } else {
        int16_t error = int16_t(dx >> 1);
        for (int32_t n = dx; n >= 0; --n) {
            plot();
            error = int16_t(error - dz);
            if (error <= 0) {
                error = int16_t(error + dx);
                row = int16_t(row + zStep);
            }
            column = int16_t(column + xStep);
        }
    }
}

// The index just past the first run of value met from start along the line
// (24 or more, or -1, when the walk runs off it).
int32_t ScanRun(const uint8_t* ram, uint32_t line, int32_t index, int32_t step, uint8_t value) {
    // A step of 0 would never leave the line.
    if (step == 0) return index;
    while (U32(index) < VISIBLE_GRID_SIZE && Ram_Read8(ram, line + U32(index)) != value) index = AddWrap(index, step);
    while (U32(index) < VISIBLE_GRID_SIZE && Ram_Read8(ram, line + U32(index)) == value) index = AddWrap(index, step);
    return index;
}

void FillSpans(uint8_t* ram, uint8_t value) {
    for (uint32_t row = 0; row < VISIBLE_GRID_SIZE; ++row) {
        const uint32_t line = VISIBLE_TILE_GRID + VISIBLE_GRID_SIZE * row;
        const int32_t first = ScanRun(ram, line, 0, 1, value);
        const int32_t last = ScanRun(ram, line, GRID - 1, -1, value);
        if (last < first) continue;
        for (int32_t i = first; i <= last; ++i) Ram_Write8(ram, line + U32(i), value);
    }
}

// Fk := level + ((vertical - level) x (4096 - cos pitch) >> 12).
void FootprintValues(const uint8_t* ram, int32_t cosPitch, int32_t f[VIEW_FOOTPRINT_ENTRIES]) {
    for (uint32_t k = 0; k < VIEW_FOOTPRINT_ENTRIES; ++k) {
        const int32_t level = S16(Ram_Read16(ram, VIEW_FOOTPRINT_TABLE + 4 * k));
        const int32_t vertical = S16(Ram_Read16(ram, VIEW_FOOTPRINT_TABLE + 4 * k + 2));
        f[k] = AddWrap(level, Sra(MulWrap(SubWrap(vertical, level), SubWrap(4096, cosPitch)), 12));
    }
}

// One footprint corner: the view position (doubled) plus the view-aligned
// point (across, along) turned by the yaw.
void CornerPoint(uint8_t* ram, uint32_t out, int32_t x2, int32_t z2, int32_t s, int32_t k, int32_t across,
                 int32_t along) {
    W32(ram, out, U32(AddWrap(x2, Sra(SubWrap(MulWrap(k, across), MulWrap(s, along)), 8))));
    W32(ram, out + 4, U32(AddWrap(z2, Sra(AddWrap(MulWrap(s, across), MulWrap(k, along)), 8))));
}

// The marks for the clipping drawer on the camera's cell and its eight
// neighbours. Only cells inside the window are marked: a window placed so
// that the camera's cell is on its border (or off it) would otherwise mark
// cells of another row or bytes past the grid.
void MarkCameraNeighbourhood(uint8_t* ram, int32_t column, int32_t row) {
    for (int32_t dz = -1; dz <= 1; ++dz) {
        for (int32_t dx = -1; dx <= 1; ++dx) {
            const int32_t c = AddWrap(column, dx), r = AddWrap(row, dz);
            if (!InGrid(c, r)) continue;
            const uint8_t mark = (dx == 0 || dz == 0) ? uint8_t(VT_CLIPPED | VT_SUBDIVIDE) : VT_CLIPPED;
            const uint32_t at = GridByteAddress(c, r);
            Ram_Write8(ram, at, uint8_t(Ram_Read8(ram, at) | mark));
        }
    }
}

}  // namespace

void ClearVisibleTileGrid(uint8_t* ram, CpuState&) { ClearGrid(ram); }

void DrawGridLine(uint8_t* ram, CpuState& cpu) { GridLine(ram, cpu[A0], cpu[A1], uint8_t(cpu[A2])); }

void ScanGridRun(uint8_t* ram, CpuState& cpu) {
    cpu[V0] = U32(ScanRun(ram, cpu[A0], S32(cpu[A1]), S32(cpu[A2]), uint8_t(cpu[A3])));
}

void FillGridSpans(uint8_t* ram, CpuState& cpu) { FillSpans(ram, uint8_t(cpu[A0])); }

void PropagateVisibilityCell(uint8_t* ram, CpuState& cpu) {
    const int32_t neighbour = S32(cpu[A0]);
    PropagateInto(ram, &neighbour, 1);
}

void PropagateVisibilityRun(uint8_t* ram, CpuState& cpu) {
    PropagateRun(ram, S32(cpu[A0]), S32(cpu[A1]), S32(cpu[A2]), S8(cpu[A3]), S32(Core_StackArg(ram, cpu, 0)),
                 S32(Core_StackArg(ram, cpu, 1)));
}

void UpdateVisibleTiles(uint8_t* ram, CpuState& cpu) {
    const int32_t pitch = S16(Ram_Read16(ram, VIEW_ANGLES));
    const int32_t yaw = S16(Ram_Read16(ram, VIEW_ANGLES + 2));
    int32_t f[VIEW_FOOTPRINT_ENTRIES];
    FootprintValues(ram, Geo_CosFixed(ram, pitch), f);
    const int32_t s = Geo_SinFixed(ram, yaw), k = Geo_CosFixed(ram, yaw);
    ClearGrid(ram);

    // The camera's place in the window: shifted against the view direction
    // so that most of the window lies ahead.
    const int32_t column = uint8_t(AddWrap(Sra(MulWrap(f[0], s), 20), 12));
    const int32_t row = uint8_t(AddWrap(Sra(MulWrap(NegWrap(k), f[0]), 20), 12));
    const int32_t cameraColumn = RS32(ram, CAMERA_CELL_X), cameraRow = RS32(ram, CAMERA_CELL_Z);
    const int32_t columnOffset = SubWrap(column, cameraColumn), rowOffset = SubWrap(row, cameraRow);
    W32(ram, VT_COLUMN_OFFSET, U32(columnOffset));
    W32(ram, VT_ROW_OFFSET, U32(rowOffset));
    W32(ram, VT_ORIGIN_COLUMN, U32(NegWrap(columnOffset)));
    W32(ram, VT_ORIGIN_ROW, U32(NegWrap(rowOffset)));
    const WalkOrigin origin{cameraColumn, cameraRow, column, row};
    WalkTo(ram, origin, 0, 0);

    // The camera's layer: the one the floor query picks under the eye.
    const int32_t viewX = RS32(ram, VIEW_POSITION), viewY = RS32(ram, VIEW_POSITION + 4);
    const int32_t viewZ = RS32(ram, VIEW_POSITION + 8);
    Core_Call(ram, cpu, MapFloorHeight, {U32(viewX), U32(viewY), U32(viewZ)});
    const int32_t layer = S16(Ram_Read16(ram, COLLISION_LAYER_OFFSET));
    W32(ram, Walk(VW_OWN_LAYER), U32(layer));
    W32(ram, Walk(VW_OTHER_LAYER), U32(SubWrap(MAP_UPPER_LAYER, layer)));
    const uint8_t ownBit = layer == 0 ? VT_LAYER1 : VT_LAYER2;
    const uint8_t otherBit = layer == 0 ? VT_LAYER2 : VT_LAYER1;
    Ram_Write8(ram, Walk(VW_OWN_BIT), ownBit);
    Ram_Write8(ram, Walk(VW_OTHER_BIT), otherBit);

    // The footprint: its four edges as grid lines, then each row filled
    // between them.
    Core_StackFrame frame(cpu, 16 + 32);
    const uint32_t p = frame.Base() + 16;
    const int32_t x2 = MulWrap(viewX, 2), z2 = MulWrap(viewZ, 2);
    CornerPoint(ram, p + 0, x2, z2, s, k, f[1], f[3]);
    CornerPoint(ram, p + 8, x2, z2, s, k, f[2], f[3]);
    CornerPoint(ram, p + 16, x2, z2, s, k, f[4], f[6]);
    CornerPoint(ram, p + 24, x2, z2, s, k, f[5], f[6]);
    const uint8_t value = uint8_t(ownBit | VT_FOOTPRINT);
    GridLine(ram, p + 0, p + 8, value);
    GridLine(ram, p + 8, p + 24, value);
    GridLine(ram, p + 24, p + 16, value);
    GridLine(ram, p + 16, p + 0, value);
    FillSpans(ram, value);

    // The camera's own cell: its layer, and the other one too when it stands
    // in an opening.
    if (InGrid(column, row)) {
        uint8_t opening = 0;
        if (U32(cameraColumn) < MAP_GRID_TILES && U32(cameraRow) < MAP_GRID_TILES)
            opening = LayerByte(ram, cameraColumn, cameraRow, layer, LAYER_LIGHT) & MAP_LAYER_OPENING_BIT;
        Ram_Write8(ram, GridByteAddress(column, row), opening ? uint8_t(VT_LAYER1 | VT_LAYER2) : ownBit);
    }

    for (int32_t r = 1; r <= VISIBILITY_RINGS; ++r) PropagateRing(ram, origin, r);

    MarkCameraNeighbourhood(ram, column, row);
}

DM_ROUTINES(
    DM_ROUTINE(0x8002EAFC, ClearVisibleTileGrid),
    DM_ROUTINE(0x8002EB24, DrawGridLine),
    DM_ROUTINE(0x8002ECC0, ScanGridRun),
    DM_ROUTINE(0x8002ED24, FillGridSpans),
    DM_ROUTINE(0x8002EDE4, PropagateVisibilityCell),
    DM_ROUTINE(0x8002EF78, PropagateVisibilityRun),
    DM_ROUTINE(0x8002F1C8, UpdateVisibleTiles));
