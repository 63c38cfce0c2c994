#include "game/render/map_draw.h"

#include "console/geometry/clip.h"
#include "console/geometry/gte_access.h"
#include "console/gpu/tmd_reader.h"
#include "core/arith.h"
#include "core/call.h"
#include "core/console_ram.h"
#include "core/routine_list.h"
#include "game/core/game_globals.h"
#include "game/core/game_math.h"
#include "game/core/map_grid.h"
#include "game/render/map_lighting.h"
#include "game/render/model_draw.h"
#include "game/render/scroll_textures.h"
#include "game/render/tile_draw.h"
#include "game/render/vertex_cache.h"
#include "game/render/visible_tiles.h"

namespace {

// The map loading's words in its block: while a map loads and its tile
// models are still on their way, only the objects the old image's head
// admits are drawn.
constexpr uint32_t LOAD_BLOCK_LOADING = 0;           // s16, 1 while loading
constexpr uint32_t LOAD_BLOCK_TEXTURE_PENDING = 22;  // u8

constexpr uint32_t TMD_HEAD_FLAGS = 4;

// DrawTileModel's stack frame: the turned view matrix, the tile's view-space
// position and the coprocessor flag word, then the subdivision buffer.
constexpr uint32_t FRAME_MATRIX = 16;
constexpr uint32_t FRAME_POSITION = FRAME_MATRIX + 32;
constexpr uint32_t FRAME_FLAG = FRAME_POSITION + 16;
constexpr uint32_t FRAME_BUFFER = FRAME_FLAG + 8;
constexpr uint32_t FRAME_BYTES = FRAME_BUFFER + SUBDIVISION_BUFFER_SIZE;

void DrawTile(uint8_t* ram, CpuState& cpu, uint32_t layer, uint32_t position, uint8_t visible) {
    Core_StackFrame frame(cpu, FRAME_BYTES);
    const uint32_t matrix = frame.Base() + FRAME_MATRIX;
    const uint32_t tilePosition = frame.Base() + FRAME_POSITION;
    const uint32_t rotation = Ram_Read8(ram, layer + LAYER_FLAGS) & 3;

    // The tile's centre in view space, then the view turned by the tile's
    // quarter turns and moved there.
    Core_Call(ram, cpu, SetGteRotation, {VIEW_MATRIX});
    Core_Call(ram, cpu, SetGteTranslation, {VIEW_MATRIX});
    Core_Call(ram, cpu, RotateTranslate, {position, tilePosition, frame.Base() + FRAME_FLAG});
    Core_Call(ram, cpu, PermuteMatrixAxes, {VIEW_MATRIX, matrix, rotation});
    for (uint32_t i = 0; i < 3; ++i) Ram_Write32(ram, matrix + 20 + 4 * i, Ram_Read32(ram, tilePosition + 4 * i));
    Core_Call(ram, cpu, SetGteRotation, {matrix});
    Core_Call(ram, cpu, SetGteTranslation, {matrix});

    // The cell's light: the light matrix of its rotation, colours and fog.
    const uint32_t light = LightRecordAddress(Ram_Read8(ram, layer + LAYER_LIGHT) & 0x3F);
    Core_Call(ram, cpu, SetGteLightMatrix, {light + LR_LIGHT_MATRIX + LR_MATRIX_STRIDE * rotation});
    Core_Call(ram, cpu, SetGteColorMatrix, {light + LR_COLOUR_MATRIX});
    Core_Call(ram, cpu, SetFogDistance, {U32(S16(Ram_Read16(ram, light + LR_FOG)))});
    Core_Call(ram, cpu, SetGteBackColor,
              {Ram_Read8(ram, light + LR_BACK_COLOUR), Ram_Read8(ram, light + LR_BACK_COLOUR + 1),
               Ram_Read8(ram, light + LR_BACK_COLOUR + 2)});

    const uint32_t model = Ram_Read8(ram, layer + LAYER_MODEL);
    const uint32_t tmd = Ram_Read32(ram, CURRENT_TMD);
    if (S16(Ram_Read16(ram, MAP_LOAD_BLOCK + LOAD_BLOCK_LOADING)) == 1 &&
        Ram_Read8(ram, MAP_LOAD_BLOCK + LOAD_BLOCK_TEXTURE_PENDING) != 0 &&
        model >= Ram_Read32(ram, tmd + TMD_HEAD_FLAGS))
        return;
    // A model number the tile image has no object for would send the drawers
    // through whatever lies past its object table.
    if (model >= Ram_Read32(ram, tmd + TMD_OBJECT_COUNT)) return;
    Core_Call(ram, cpu, SelectTmdObject, {model});

    if ((visible & VT_CLIPPED) == 0) {
        Core_Call(ram, cpu, DrawTilePolygons, {model});
        return;
    }
    const uint32_t record = tmd + TMD_HEAD_SIZE + TMD_OBJECT_SIZE * model;
    const uint32_t buffer = frame.Base() + FRAME_BUFFER;
    // The copy is built in the 4096-byte buffer of this frame; one that would
    // not fit (many vertices or normals beside few primitives) is not made,
    // and the tile is drawn whole.
    if ((visible & VT_SUBDIVIDE) && Ram_Read32(ram, record + TMD_OBJ_PRIM_COUNT) < SUBDIVISION_MAX_PRIMITIVES &&
        Core_Call(ram, cpu, SubdivideTmdObject, {tmd, model, buffer}) != 0) {
        Core_Call(ram, cpu, DrawDepthCuedModel, {model, TILE_OT_OFFSET, buffer});
        return;
    }
    Core_Call(ram, cpu, DrawDepthCuedModel, {model, TILE_OT_OFFSET, 0});
}

void DrawCell(uint8_t* ram, CpuState& cpu, uint32_t column, uint32_t row, uint8_t visible) {
    const uint32_t cell = MapCellAddr(column, row);
    // The tile's centre relative to the camera, in the 16-bit arithmetic of
    // the console routine.
    const uint16_t x = uint16_t(column * 2048 + 1024 - Ram_Read32(ram, VIEW_POSITION));
    const uint16_t z = uint16_t(row * 2048 + 1024 - Ram_Read32(ram, VIEW_POSITION + 8));
    const uint16_t eye = uint16_t(0u - Ram_Read32(ram, VIEW_POSITION + 4));
    Core_StackFrame frame(cpu, 16 + 8);
    const uint32_t vector = frame.Base() + 16;
    Ram_Write16(ram, vector, x);
    Ram_Write16(ram, vector + 4, z);
    Ram_Write16(ram, vector + 6, 0);
    const uint8_t bits[2] = {VT_LAYER1, VT_LAYER2};
    for (uint32_t l = 0; l < 2; ++l) {
        const uint32_t layer = cell + MAP_UPPER_LAYER * l;
        if ((visible & bits[l]) == 0 || Ram_Read8(ram, layer + LAYER_MODEL) >= MAP_TILE_MODEL_NONE) continue;
        Ram_Write16(ram, vector + 2, uint16_t(eye - uint16_t(Ram_Read8(ram, layer + LAYER_HEIGHT) * 128u)));
        Core_Call(ram, cpu, DrawTileModel, {layer, vector, visible});
    }
}

}  // namespace

void DrawMap(uint8_t* ram, CpuState& cpu) {
    Ram_Write32(ram, CURRENT_TMD, Ram_Read32(ram, TMD_SLOT_TABLE));
    const int32_t originColumn = S32(Ram_Read32(ram, VT_ORIGIN_COLUMN));
    const int32_t originRow = S32(Ram_Read32(ram, VT_ORIGIN_ROW));
    for (uint32_t row = 0; row < VISIBLE_GRID_SIZE; ++row) {
        const int32_t z = AddWrap(originRow, S32(row));
        if (U32(z) >= MAP_GRID_TILES) continue;
        for (uint32_t column = 0; column < VISIBLE_GRID_SIZE; ++column) {
            // The console took the column as its low byte: a negative one is
            // 128 or more and skipped.
            const uint32_t x = U32(AddWrap(originColumn, S32(column))) & 0xFF;
            const uint8_t visible = Ram_Read8(ram, VISIBLE_TILE_GRID + VISIBLE_GRID_SIZE * row + column);
            if (x >= MAP_GRID_TILES || visible == 0) continue;
            Core_Call(ram, cpu, DrawMapCell, {x, U32(z), visible});
        }
    }
}

void DrawMapCell(uint8_t* ram, CpuState& cpu) { DrawCell(ram, cpu, cpu[A0], cpu[A1], uint8_t(cpu[A2])); }

void DrawTileModel(uint8_t* ram, CpuState& cpu) { DrawTile(ram, cpu, cpu[A0], cpu[A1], uint8_t(cpu[A2])); }

DM_ROUTINES(
    DM_ROUTINE(0x800336D4, DrawTileModel),
    DM_ROUTINE(0x800338A0, DrawMapCell),
    DM_ROUTINE(0x80033A1C, DrawMap));
