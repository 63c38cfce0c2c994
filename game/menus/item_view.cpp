#include "game/menus/item_view.h"

#include "console/geometry/gte_access.h"
#include "console/geometry/matrix.h"
#include "core/arith.h"
#include "core/call.h"
#include "core/console_ram.h"
#include "core/core_log.h"
#include "core/routine_list.h"
#include "game/core/archive.h"
#include "game/core/game_heap.h"
#include "game/menus/menu_frame.h"
#include "game/player/player_record.h"
#include "game/render/graphics.h"
#include "game/render/model_draw.h"
#include "game/render/scroll_textures.h"
#include "game/render/vertex_cache.h"

namespace {

constexpr uint32_t TMD_SLOT = TMD_SLOT_TABLE + 4 * ITEM_VIEW_TMD_SLOT;
// The TMD's first object record's vertex count (head of 12 bytes).
constexpr uint32_t TMD_FIRST_VERTEX_COUNT = 16;

// GeoMatrix: nine s16, a pad, three s32 translation words at +20.
constexpr uint32_t MATRIX_SIZE = 32, MATRIX_T = 20;

// The view's fixed lighting: three light directions as rows, white lights,
// a grey ambient, and its projection and fog.
constexpr int16_t LIGHT_DIRECTIONS[9] = {2048, 2048, -2048, 0, 0, -2048, 4096, 0, -2048};
constexpr int16_t LIGHT_COLOURS = 4096;
constexpr uint32_t AMBIENT = 60;
constexpr uint32_t PROJECTION = 200;
constexpr uint32_t FOG = 23000;

bool ViewOn(const uint8_t* ram) { return Ram_Read8(ram, PLAYER_RECORD + PLAYER_OPTION_ITEM_VIEW) != 0; }

void ResetView(uint8_t* ram) {
    Ram_Write16(ram, ITEM_VIEW_DISTANCE, uint16_t(ITEM_VIEW_DEFAULT_DISTANCE));
    Ram_Write16(ram, ITEM_VIEW_X, 0);
    Ram_Write16(ram, ITEM_VIEW_Y, 0);
    Ram_Write16(ram, ITEM_VIEW_ANGLE_X, 0);
    Ram_Write16(ram, ITEM_VIEW_ANGLE_Y, 0);
    Ram_Write16(ram, ITEM_VIEW_ANGLE_Z, 0);
    Ram_Write32(ram, ITEM_VIEW_SPIN, U32(ITEM_VIEW_DEFAULT_SPIN));
}

void WriteMatrix(uint8_t* ram, uint32_t m, const int16_t (&e)[9]) {
    for (uint32_t k = 0; k < 9; ++k) Ram_Write16(ram, m + 2 * k, uint16_t(e[k]));
}

}  // namespace

void LoadMenuItemModel(uint8_t* ram, CpuState& cpu) {
    const uint32_t item = cpu[A0] & 0xFF;
    Ram_Write32(ram, MENU_QUANTITY, 1);
    if (ViewOn(ram)) {
        Core_Call(ram, cpu, FreeMenuItemModel);
        if (item != ITEM_NONE) {
            const uint32_t size = Core_Call(ram, cpu, Archive_Locate, {ITEM_MODEL_ARCHIVE, item, 0});
            const uint32_t buffer = size == 0 ? 0 : Core_Call(ram, cpu, Mem_Alloc, {(size + 3) & ~3u});
            // The console read the file to whatever the allocation gave,
            // address 0 included, and called the model loaded. With no room
            // the view stays empty (and with no file, which has nothing to
            // show).
            if (size != 0 && buffer == 0)
                Core_Log("[ERROR] LoadMenuItemModel: no room for the model of item %u (%u bytes)\n", item, size);
            if (buffer != 0) {
                Core_Call(ram, cpu, Archive_ReadSync, {ITEM_MODEL_ARCHIVE, item, buffer});
                Ram_Write32(ram, TMD_SLOT, buffer);
                Ram_Write32(ram, CURRENT_TMD, buffer);
                Tmd_Validate(ram, buffer, size);
                Core_Call(ram, cpu, DM_TMDIndicesToOffsets, {buffer});
                Ram_Write32(ram, MENU_MODEL_LOADED, 1);
            }
        }
        ResetView(ram);
    }
    cpu[V0] = 0;
}

void FreeMenuItemModel(uint8_t* ram, CpuState& cpu) {
    if (S32(Ram_Read32(ram, MENU_MODEL_LOADED)) != 1) return;
    Core_Call(ram, cpu, Mem_Free, {Ram_Read32(ram, TMD_SLOT)});
    Ram_Write32(ram, MENU_MODEL_LOADED, 0);
}

void DrawMenuItemModel(uint8_t* ram, CpuState& cpu) {
    const uint32_t item = cpu[A0] & 0xFF;
    // The console drew whatever slot 3 held, also a model freed before or
    // never loaded (no room for it): only a loaded model is drawn.
    if (!ViewOn(ram) || item == ITEM_NONE || S32(Ram_Read32(ram, MENU_MODEL_LOADED)) != 1) return;

    // 1. The spin.
    Ram_Write16(ram, ITEM_VIEW_ANGLE_X, uint16_t(Ram_Read16(ram, ITEM_VIEW_ANGLE_X) & 0xFFF));
    Ram_Write16(ram, ITEM_VIEW_ANGLE_Y,
                uint16_t((Ram_Read16(ram, ITEM_VIEW_ANGLE_Y) + Ram_Read32(ram, ITEM_VIEW_SPIN)) & 0xFFF));
    Ram_Write16(ram, ITEM_VIEW_ANGLE_Z, uint16_t(Ram_Read16(ram, ITEM_VIEW_ANGLE_Z) & 0xFFF));

    // 2-3. The model's rotation and place, and the fixed lights turned with it.
    Core_StackFrame frame(cpu, 4 * MATRIX_SIZE);
    const uint32_t rotation = frame.Base(), directions = rotation + MATRIX_SIZE, light = directions + MATRIX_SIZE,
                   colours = light + MATRIX_SIZE;
    Core_Call(ram, cpu, RotationFromAngles, {ITEM_VIEW_ANGLE_X, rotation});
    Ram_Write32(ram, rotation + MATRIX_T, U32(S16(Ram_Read16(ram, ITEM_VIEW_X))));
    Ram_Write32(ram, rotation + MATRIX_T + 4, U32(S16(Ram_Read16(ram, ITEM_VIEW_Y))));
    Ram_Write32(ram, rotation + MATRIX_T + 8, U32(S16(Ram_Read16(ram, ITEM_VIEW_DISTANCE))));
    WriteMatrix(ram, directions, LIGHT_DIRECTIONS);
    for (uint32_t k = 0; k < 9; ++k) Ram_Write16(ram, colours + 2 * k, uint16_t(LIGHT_COLOURS));
    Core_Call(ram, cpu, RotationTimesMatrix, {directions, rotation, light});
    Core_Call(ram, cpu, SetGteLightMatrix, {light});
    Core_Call(ram, cpu, SetGteColorMatrix, {colours});
    Core_Call(ram, cpu, SetGteRotation, {rotation});
    Core_Call(ram, cpu, SetGteTranslation, {rotation});
    Core_Call(ram, cpu, SetGteBackColor, {AMBIENT, AMBIENT, AMBIENT});
    Core_Call(ram, cpu, SetGteProjection, {PROJECTION});

    // 4. Object 0 of the model, behind every menu quad.
    const uint32_t tmd = Ram_Read32(ram, TMD_SLOT);
    Ram_Write32(ram, CURRENT_TMD, tmd);
    Core_Call(ram, cpu, SelectTmdObject, {0});
    Core_Call(ram, cpu, SetFogDistance, {FOG});
    Core_Call(ram, cpu, CalcVertexDepthFog, {Ram_Read32(ram, tmd + TMD_FIRST_VERTEX_COUNT)});
    Core_Call(ram, cpu, DrawLitModel, {0, 0});

    // 5. The menu's quads go on after the model's packets.
    Ram_Write32(ram, MENU_PRIM_POINTER, Ram_Read32(ram, Ram_Read32(ram, CURRENT_PACKET_BUFFER) + PB_CURRENT));
}

DM_ROUTINES(DM_ROUTINE(0x80023388, DrawMenuItemModel), DM_ROUTINE(0x80024CAC, LoadMenuItemModel),
            DM_ROUTINE(0x80024D70, FreeMenuItemModel));
