#include "game/render/entity_draw.h"

#include "console/geometry/clip.h"
#include "console/geometry/gte_access.h"
#include "console/geometry/matrix.h"
#include "console/gpu/tmd_reader.h"
#include "core/arith.h"
#include "core/call.h"
#include "core/console_ram.h"
#include "core/routine_list.h"
#include "game/core/game_math.h"
#include "game/core/map_grid.h"
#include "game/player/player_record.h"
#include "game/render/anim_cache.h"
#include "game/render/map_lighting.h"
#include "game/render/model_draw.h"
#include "game/render/model_packs.h"
#include "game/render/scroll_textures.h"
#include "game/render/tile_draw.h"
#include "game/render/vertex_cache.h"
#include "platform/render/smooth_motion.h"

namespace {

// The drawers' console addresses, which name the models they draw for
// smooth motion's pictures between.
constexpr uint32_t DRAW_WEAPON_MODEL = 0x8003417C, DRAW_ENTITY_MODEL = 0x80034304, DRAW_ENEMY_MODEL = 0x80034824;

// GeoMatrix: nine s16 (and a pad), then three s32 of translation.
constexpr uint32_t GEO_MATRIX_SIZE = 32;
constexpr uint32_t GEO_TRANSLATION = 20;
constexpr int16_t LIGHT_PART_UNSET = -1;  // a second record's matrix, fog: not given
constexpr uint8_t BACK_COLOUR_UNSET = 255;

int32_t S16At(const uint8_t* ram, uint32_t a) { return S16(Ram_Read16(ram, a)); }

// Scratch records of one drawer on the console stack.
struct Scratch {
    uint32_t model, colour, light, relative, translation, flag, scale;
    explicit Scratch(uint32_t base)
        : model(base),
          colour(base + GEO_MATRIX_SIZE),
          light(base + 2 * GEO_MATRIX_SIZE),
          relative(base + 3 * GEO_MATRIX_SIZE),
          translation(base + 3 * GEO_MATRIX_SIZE + 8),
          flag(base + 3 * GEO_MATRIX_SIZE + 20),
          scale(base + 3 * GEO_MATRIX_SIZE + 24) {}
    static constexpr uint32_t BYTES = 3 * GEO_MATRIX_SIZE + 36;
};

// The light record a map cell's layer names (bits 0-5 of its light byte).
uint32_t CellLight(const uint8_t* ram, uint32_t layerRecord) {
    return LightRecordAddress(Ram_Read8(ram, layerRecord + LAYER_LIGHT) & 0x3F);
}

uint32_t CellOf(int32_t cellX, int32_t cellZ) {
    return U32(AddWrap(AddWrap(S32(MAP_GRID), MulWrap(cellZ, S32(MAP_ROW_SIZE))), MulWrap(cellX, S32(MAP_CELL_SIZE))));
}

uint32_t ObjectCount(const uint8_t* ram, uint32_t tmd) { return Ram_Read32(ram, tmd + TMD_OBJECT_COUNT); }
uint32_t VertexCount(const uint8_t* ram, uint32_t tmd, uint32_t obj) {
    return Ram_Read32(ram, tmd + TMD_HEAD_SIZE + TMD_OBJECT_SIZE * obj + TMD_OBJ_VERTEX_COUNT);
}

// Makes the pack's TMD current and its object 0 (decoded when the model
// number names an animation and the cache has room) or static object
// (number & 0x7F) the current vertex array. Returns the object drawn, or -1
// when the object is not in the model.
int32_t SelectModel(uint8_t* ram, CpuState& cpu, uint32_t pack, uint32_t slot, uint32_t owner, uint32_t model,
                    uint32_t frame) {
    const uint32_t tmd = pack + Ram_Read32(ram, pack + PACK_TMD);
    Ram_Write32(ram, CURRENT_TMD, tmd);
    const uint32_t objects = ObjectCount(ram, tmd);
    if (objects == 0) return -1;
    if (model < MODEL_STATIC) {
        if (Core_Call(ram, cpu, AnimCacheGetVertices, {owner, slot, model, frame, VertexCount(ram, tmd, 0)}) == 0)
            Core_Call(ram, cpu, SelectTmdObject, {0});
        return 0;
    }
    // A static object past the model's table (a decoration's phase beyond
    // the pack's objects) is not drawn: the drawers would find no object.
    const uint32_t obj = model & 0x7F;
    if (obj >= objects) return -1;
    Core_Call(ram, cpu, SelectTmdObject, {obj});
    return int32_t(obj);
}

}  // namespace

void DrawEntityModel(uint8_t* ram, CpuState& cpu) {
    const uint32_t layer = cpu[A0] & 0xFF, slot = cpu[A1] & 0xFFFF, position = cpu[A2], angles = cpu[A3];
    const uint32_t scale = Core_StackArg(ram, cpu, 0), owner = Core_StackArg(ram, cpu, 1);
    const uint32_t view = Core_StackArg(ram, cpu, 2);
    const uint32_t model = Core_StackArg(ram, cpu, 3) & 0xFFFF, frame = Core_StackArg(ram, cpu, 4) & 0xFFFF;
    uint32_t second = Core_StackArg(ram, cpu, 5) & 0xFF;
    const int32_t factor = S16(Core_StackArg(ram, cpu, 6));
    uint32_t drawByte = Core_StackArg(ram, cpu, 7) & 0xFF;
    int32_t offset = S32(Core_StackArg(ram, cpu, 8));
    // An empty slot has no model: the console took address 0 for the pack
    // and drew whatever its word +8 made of a TMD.
    const uint32_t pack = ModelPack_At(ram, slot);
    if (pack == 0) return;
    Core_StackFrame frameArea(cpu, Scratch::BYTES);
    const Scratch s(frameArea.Base());

    // 1. The camera.
    Core_Call(ram, cpu, SetGteRotation, {VIEW_MATRIX});
    Core_Call(ram, cpu, SetGteTranslation, {VIEW_MATRIX});

    // 2. Translation and the base light record.
    const int32_t x = S32(Ram_Read32(ram, position));
    const int32_t z = S32(Ram_Read32(ram, position + 8));
    int32_t relativeY = 0;
    uint32_t base;
    if (view != 0) {
        // The position relative to the camera in 16 bits, as the console
        // formed it: objects more than 32767 units away wrap.
        for (uint32_t k = 0; k < 3; ++k)
            Ram_Write16(ram, s.relative + 2 * k,
                        uint16_t(Ram_Read32(ram, position + 4 * k) - Ram_Read32(ram, VIEW_POSITION + 4 * k)));
        relativeY = S16At(ram, s.relative + 2);
        Core_Call(ram, cpu, RotateTranslate, {s.relative, s.translation, s.flag});
        base = CellLight(ram, CellOf(Sra(x, MAP_TILE_SHIFT), Sra(z, MAP_TILE_SHIFT)) +
                                  (layer == 1 ? MAP_LOWER_LAYER : MAP_UPPER_LAYER));
    } else {
        for (uint32_t k = 0; k < 3; ++k) Ram_Write32(ram, s.translation + 4 * k, Ram_Read32(ram, position + 4 * k));
        base = CellLight(ram, CellOf(S32(Ram_Read32(ram, CAMERA_CELL_X)), S32(Ram_Read32(ram, CAMERA_CELL_Z))) +
                                  Ram_Read16(ram, PLAYER_RECORD + PLAYER_LAYER_OFFSET));
    }

    // 3. The depth raise of models at or above the eye. Without a view
    // matrix there is no relative y: such models (effects placed in view
    // space) are not raised.
    if (drawByte == DRAW_LIT_NO_RAISE)
        drawByte = DRAW_LIT;
    else if (view != 0 && relativeY <= 0)
        offset = AddWrap(offset, ENTITY_DEPTH_RAISE);

    // 4. The model matrix.
    Core_Call(ram, cpu, RotationMatrixZXY, {angles, s.model});
    if (scale != 0) {
        for (uint32_t k = 0; k < 3; ++k) Ram_Write32(ram, s.scale + 4 * k, U32(S16At(ram, scale + 2 * k)));
        Core_Call(ram, cpu, MatrixScaleColumns, {s.model, s.scale});
    }

    // 5. Lighting: the base record, blended toward the second where the
    // second gives a part. A second record past the table is none.
    const uint32_t other = second != NO_SECOND_LIGHT && second < LIGHT_RECORD_COUNT ? LightRecordAddress(second) : 0;
    uint32_t colour = base + LR_COLOUR_MATRIX;
    if (other != 0 && S16At(ram, other + LR_COLOUR_MATRIX) != LIGHT_PART_UNSET) {
        Core_Call(ram, cpu, LerpPose9, {base + LR_COLOUR_MATRIX, other + LR_COLOUR_MATRIX, s.colour, U32(factor)});
        colour = s.colour;
    }
    const uint32_t lightSource =
        other != 0 && S16At(ram, other + LR_LIGHT_MATRIX) != LIGHT_PART_UNSET ? other : base;
    Core_Call(ram, cpu, RotationTimesMatrix, {lightSource + LR_LIGHT_MATRIX, s.model, s.light});
    int32_t fog = S16At(ram, base + LR_FOG);
    if (other != 0 && S16At(ram, other + LR_FOG) != LIGHT_PART_UNSET)
        fog = AddWrap(fog, Sra(MulWrap(SubWrap(S16At(ram, other + LR_FOG), fog), factor), 12));
    int32_t back[3];
    for (uint32_t k = 0; k < 3; ++k) back[k] = Ram_Read8(ram, base + LR_BACK_COLOUR + k);
    if (other != 0 && Ram_Read8(ram, other + LR_BACK_COLOUR) != BACK_COLOUR_UNSET)
        for (uint32_t k = 0; k < 3; ++k)
            back[k] = AddWrap(back[k], Sra(MulWrap(int32_t(Ram_Read8(ram, other + LR_BACK_COLOUR + k)) - back[k], factor), 12));
    Core_Call(ram, cpu, SetGteColorMatrix, {colour});
    Core_Call(ram, cpu, SetFogDistance, {U32(fog)});
    Core_Call(ram, cpu, SetGteBackColor, {U32(back[0]), U32(back[1]), U32(back[2])});
    Core_Call(ram, cpu, SetGteLightMatrix, {s.light});

    // 6. Into view space. The record drawn: its owner word, or for a
    // decoration (which has none) its position.
    const ZerI_SmoothModelNote note(DRAW_ENTITY_MODEL, owner != 0 ? owner : position, slot, model, frame);
    if (view != 0) Core_Call(ram, cpu, MatrixProductToSecond, {view, s.model});
    for (uint32_t k = 0; k < 3; ++k)
        Ram_Write32(ram, s.model + GEO_TRANSLATION + 4 * k, Ram_Read32(ram, s.translation + 4 * k));
    Core_Call(ram, cpu, SetGteRotation, {s.model});
    Core_Call(ram, cpu, SetGteTranslation, {s.model});

    // 7-8. The model.
    const int32_t obj = SelectModel(ram, cpu, pack, slot, owner, model, frame);
    if (obj < 0) return;
    const uint32_t count = VertexCount(ram, Ram_Read32(ram, CURRENT_TMD), uint32_t(obj));

    // 9. The vertices: projected, or for a model without a view matrix
    // placed at the depth offset.
    if (view != 0)
        Core_Call(ram, cpu, CalcVertexDepthFog, {count});
    else
        Core_Call(ram, cpu, CalcVertexViewSpaceFixedDepth, {count, U32(offset)});

    // 10. The drawer.
    if (drawByte == DRAW_LIT)
        Core_Call(ram, cpu, DrawLitModel, {uint32_t(obj), U32(offset)});
    else if (drawByte == DRAW_DEPTH_CUED)
        Core_Call(ram, cpu, DrawDepthCuedModel, {uint32_t(obj), U32(offset), 0});
    else
        Core_Call(ram, cpu, DrawLitModelFaded, {uint32_t(obj), U32(offset), drawByte});
}

void DrawEnemyModel(uint8_t* ram, CpuState& cpu) {
    const uint32_t slot = cpu[A0] & 0xFFFF, angles = cpu[A1], owner = cpu[A2], model = cpu[A3] & 0xFF;
    const uint32_t frame = Core_StackArg(ram, cpu, 0) & 0xFFFF, blend = Core_StackArg(ram, cpu, 1) & 0xFF;
    const uint32_t light = Core_StackArg(ram, cpu, 2) & 0xFF, index = Core_StackArg(ram, cpu, 3) & 0xFFFF;
    const uint32_t pack = ModelPack_At(ram, slot);
    // No model, or a light record past the table: nothing to draw.
    if (pack == 0 || (light & 0x7F) >= LIGHT_RECORD_COUNT) return;
    Core_StackFrame frameArea(cpu, Scratch::BYTES);
    const Scratch s(frameArea.Base());

    // 1. Centred on the camera: rotation only.
    const ZerI_SmoothModelNote note(DRAW_ENEMY_MODEL, owner, slot, model, frame);
    Core_Call(ram, cpu, RotationMatrixZXY, {angles, s.model});
    for (uint32_t k = 0; k < 3; ++k) Ram_Write32(ram, s.model + GEO_TRANSLATION + 4 * k, 0);
    Core_Call(ram, cpu, MatrixProductToSecond, {VIEW_MATRIX, s.model});
    Core_Call(ram, cpu, SetGteRotation, {s.model});
    Core_Call(ram, cpu, SetGteTranslation, {s.model});

    // 2. One light record, its light matrix turned around by bit 7.
    const uint32_t record = LightRecordAddress(light & 0x7F);
    Core_Call(ram, cpu, SetGteColorMatrix, {record + LR_COLOUR_MATRIX});
    Core_Call(ram, cpu, SetGteBackColor,
              {Ram_Read8(ram, record + LR_BACK_COLOUR), Ram_Read8(ram, record + LR_BACK_COLOUR + 1),
               Ram_Read8(ram, record + LR_BACK_COLOUR + 2)});
    for (uint32_t k = 0; k < 9; ++k) {
        const uint16_t e = Ram_Read16(ram, record + LR_LIGHT_MATRIX + 2 * k);
        Ram_Write16(ram, s.light + 2 * k, (light & 0x80) ? uint16_t(0u - e) : e);
    }
    Core_Call(ram, cpu, SetGteLightMatrix, {s.light});

    // 3-4. Object 0 through the animation cache, projected, one
    // ordering-table index for all of it.
    const uint32_t tmd = pack + Ram_Read32(ram, pack + PACK_TMD);
    Ram_Write32(ram, CURRENT_TMD, tmd);
    if (ObjectCount(ram, tmd) == 0) return;
    const uint32_t count = VertexCount(ram, tmd, 0);
    if (Core_Call(ram, cpu, AnimCacheGetVertices, {owner, slot, model, frame, count}) == 0)
        Core_Call(ram, cpu, SelectTmdObject, {0});
    Core_Call(ram, cpu, CalcVertexProjected, {count});
    Core_Call(ram, cpu, DrawEnemyPolygons, {0, blend, index});
}

void DrawWeaponModel(uint8_t* ram, CpuState& cpu) {
    // 1. No swing, no weapon.
    const int32_t swing = S16At(ram, PLAYER_RECORD + PLAYER_SWING_FRAME);
    if (swing == PLAYER_NO_SWING) return;

    // 2. The light of the player's cell.
    const int32_t px = S32(Ram_Read32(ram, PLAYER_RECORD + PLAYER_X));
    const int32_t pz = S32(Ram_Read32(ram, PLAYER_RECORD + PLAYER_Z));
    const uint32_t record = CellLight(ram, CellOf(Sra(px, MAP_TILE_SHIFT), Sra(pz, MAP_TILE_SHIFT)) +
                                               Ram_Read16(ram, PLAYER_RECORD + PLAYER_LAYER_OFFSET));
    Core_Call(ram, cpu, SetGteColorMatrix, {record + LR_COLOUR_MATRIX});
    Core_Call(ram, cpu, SetGteLightMatrix, {record + LR_LIGHT_MATRIX});
    Core_Call(ram, cpu, SetFogDistance, {U32(S16At(ram, record + LR_FOG))});
    Core_Call(ram, cpu, SetGteBackColor,
              {Ram_Read8(ram, record + LR_BACK_COLOUR), Ram_Read8(ram, record + LR_BACK_COLOUR + 1),
               Ram_Read8(ram, record + LR_BACK_COLOUR + 2)});

    // 3. Placed in view space by the weapon record.
    Core_StackFrame frameArea(cpu, GEO_MATRIX_SIZE);
    const uint32_t m = frameArea.Base();
    const uint32_t weapon = Ram_Read32(ram, PLAYER_RECORD + PLAYER_WEAPON_RECORD_PTR);
    Core_Call(ram, cpu, RotationFromAngles, {weapon + WEAPON_VIEW_ANGLES, m});
    for (uint32_t k = 0; k < 3; ++k)
        Ram_Write32(ram, m + GEO_TRANSLATION + 4 * k, U32(S16At(ram, weapon + WEAPON_VIEW_OFFSET + 2 * k)));
    const ZerI_SmoothModelNote note(DRAW_WEAPON_MODEL, PLAYER_RECORD + PLAYER_WEAPON_ANIM_OWNER, WEAPON_PACK_SLOT,
                         Ram_Read8(ram, PLAYER_RECORD + PLAYER_SWING_KIND), U32(swing) & 0xFFFF);
    Core_Call(ram, cpu, SetGteRotation, {m});
    Core_Call(ram, cpu, SetGteTranslation, {m});

    // 4-5. The weapons' pack at the swing's frame; not drawn when the cache
    // has no room for it.
    const uint32_t pack = ModelPack_At(ram, WEAPON_PACK_SLOT);
    if (pack == 0) return;
    const uint32_t tmd = pack + Ram_Read32(ram, pack + PACK_TMD);
    Ram_Write32(ram, CURRENT_TMD, tmd);
    if (ObjectCount(ram, tmd) == 0) return;
    const uint32_t count = VertexCount(ram, tmd, 0);
    if (Core_Call(ram, cpu, AnimCacheGetVertices,
                  {PLAYER_RECORD + PLAYER_WEAPON_ANIM_OWNER, WEAPON_PACK_SLOT, Ram_Read8(ram, PLAYER_RECORD + PLAYER_SWING_KIND),
                   U32(swing) & 0xFFFF, count}) == 0)
        return;
    Core_Call(ram, cpu, CalcVertexDepthFog, {count});
    Core_Call(ram, cpu, DrawLitModel, {0, WEAPON_OT_OFFSET});
}

DM_ROUTINES(DM_ROUTINE(0x8003417C, DrawWeaponModel), DM_ROUTINE(0x80034304, DrawEntityModel),
            DM_ROUTINE(0x80034824, DrawEnemyModel));
