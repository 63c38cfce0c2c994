/*
 * Renders one game frame and keeps in memory the models and sounds it calls for. RenderGameFrame
 * runs preparation, BeginFrame, drawing, EndFrame and clean-up in that order, and the visible-tile
 * grid updated in preparation is what the entity passes test positions against. While walking
 * their slots, the enemy and object passes also mark wanted model packs and sound banks in byte
 * arrays, which EnsureModelPacks and EnsureSoundBanks turn into load requests and state changes.
 * Both passes share one set of arrays on the console stack, so the Ensure calls for one must
 * finish before the next pass clears them.
 */
#include "game/render/scene_pass.h"

#include <algorithm>

#include "core/arith.h"
#include "core/call.h"
#include "core/console_ram.h"
#include "core/routine_list.h"
#include "game/core/disc_queue.h"
#include "game/core/game_heap.h"
#include "game/core/map_load.h"
#include "game/core/sound_effects.h"
#include "game/core/sound_system.h"
#include "game/objects/effect.h"
#include "game/objects/enemy.h"
#include "game/objects/enemy_query.h"
#include "game/objects/object_query.h"
#include "game/objects/world_object.h"
#include "game/player/player_record.h"
#include "game/render/anim_cache.h"
#include "game/render/entity_draw.h"
#include "game/render/graphics.h"
#include "game/render/hud.h"
#include "game/render/map_draw.h"
#include "game/render/model_packs.h"
#include "game/render/overlays.h"
#include "game/render/scroll_textures.h"
#include "game/render/vertex_cache.h"
#include "game/render/visible_tiles.h"

namespace {

// A cell is 2048 units wide. The shift is arithmetic and rounds down, so coordinate -1 falls in
// cell -1 and not in cell 0.
constexpr uint32_t CELL_SHIFT = 11;
constexpr int32_t GRID_LAST = int32_t(VISIBLE_GRID_SIZE) - 1;

// The ambient emitters' area test: no height test.
constexpr uint32_t AREA_ANY_HEIGHT = 0x8000;
constexpr uint32_t AMBIENT_TICKS_PER_PERIOD = 6;

// The demand arrays and the small vectors of the pass, on the console
// stack: the model array holds the object pass's 320 entries (the enemy
// pass uses its first 128).
struct PassFrame {
    // Has to hold the pieces laid out below end to end; a larger type or bank count needs a larger
    // frame.
    static constexpr uint32_t BYTES = 416;
    uint32_t models, banks, angles, zeroAngles, hitCentre;
    explicit PassFrame(uint32_t base)
        : models(base), banks(base + OBJECT_TYPE_COUNT), angles(banks + DEMAND_BANKS), zeroAngles(angles + 8),
          hitCentre(zeroAngles + 8) {}
};

int32_t S32At(const uint8_t* ram, uint32_t a) { return S32(Ram_Read32(ram, a)); }
int32_t S16At(const uint8_t* ram, uint32_t a) { return S16(Ram_Read16(ram, a)); }

// x is the word at +0 and z the word at +8; the word between them plays no part in visibility.
uint8_t PositionVisible(const uint8_t* ram, uint32_t position) {
    return ScenePass_PositionVisibility(ram, S32At(ram, position), S32At(ram, position + 8));
}
uint8_t AreaVisible(const uint8_t* ram, uint32_t position, int32_t radius) {
    return ScenePass_AreaVisibility(ram, S32At(ram, position), S32At(ram, position + 8), radius);
}

// Angles (a, b + 2048, c) of a record: models whose heading is kept the
// other way round.
void TurnedAngles(uint8_t* ram, uint32_t to, uint32_t from) {
    Ram_Write16(ram, to, Ram_Read16(ram, from));
    // The sum may wrap at 16 bits without harm, since 65536 is a whole number of 4096-unit turns.
    // The result goes to a separate place, so the record keeps its own heading.
    Ram_Write16(ram, to + 2, uint16_t(Ram_Read16(ram, from + 2) + HALF_TURN));
    Ram_Write16(ram, to + 4, Ram_Read16(ram, from + 4));
}

// Arguments of DrawEntityModel in call order; the passes fill them by position, so a field moved
// here moves an argument. Position, angles, scale, owner and view are console addresses, not
// values, and some callers pass 0 for scale, owner or view.
struct EntityDraw {
    uint32_t layer, slot, position, angles, scale, owner, view, model, frame, second, blend, drawByte;
    int32_t depth;
};

void DrawEntity(uint8_t* ram, CpuState& cpu, const EntityDraw& d) {
    Core_Call(ram, cpu, DrawEntityModel,
              {d.layer, d.slot, d.position, d.angles, d.scale, d.owner, d.view, d.model, d.frame, d.second, d.blend,
               d.drawByte, U32(d.depth)});
}

// The arrays lie back to back, so an index past the count would write into the bank marks or the
// angle vectors; it is dropped instead.
void Mark(uint8_t* ram, uint32_t array, uint32_t index, uint32_t count) {
    if (index < count) Ram_Write8(ram, array + index, 1);
}

// Draws the active enemies that pass the visibility test and marks what they need. An enemy whose
// pack is not loaded is left undrawn but still marked, so the EnsureModelPacks call that follows
// requests the pack and the enemy can appear in a later frame. Enemies out of sight mark nothing.
void EnemyPass(uint8_t* ram, CpuState& cpu, const PassFrame& f) {
    Ram_Fill(ram, f.models, 0, ENEMY_PACK_MODELS);
    Ram_Fill(ram, f.banks, 0, DEMAND_BANKS);
    for (uint32_t i = 0; i < ENEMY_SLOT_COUNT; ++i) {
        const uint32_t e = EnemySlotAddr(i);
        if (Ram_Read8(ram, e + ENEMY_ACTIVITY) != ENEMY_ACTIVITY_ACTIVE) continue;
        const uint32_t flags = Ram_Read32(ram, e + ENEMY_FLAGS);
        const uint8_t layer = Ram_Read8(ram, e + ENEMY_LAYER);
        // The footprint bit widens the single-cell test only; the area test below compares with
        // the plain layer.
        const uint8_t mask = uint8_t(layer | ((flags & ENEMY_FLAG_LAYER_BIT) ? VT_FOOTPRINT : 0));
        const uint32_t position = e + ENEMY_X;
        const bool visible = (flags & ENEMY_FLAG_SECOND_VISIBILITY) ? (AreaVisible(ram, position, ENEMY_AREA_RADIUS) & layer) != 0
                                                            : (PositionVisible(ram, position) & mask) != 0;
        if (!visible) continue;

        // A model or bank byte past its table names nothing to draw or load.
        const uint32_t model = Ram_Read8(ram, e + ENEMY_MODEL);
        if (model < ENEMY_PACK_MODELS &&
            Core_Call(ram, cpu, GetLoadedModelPack, {ENEMY_PACK_SLOTS + model}) != 0) {
            const uint32_t centre = Core_Call(ram, cpu, GetEnemyHitCentre, {e, f.hitCentre});
            // Starts as the view-attached form with zero angles. Without the no-angles flag, the
            // block below swaps in a world position, turned angles and the ordinary view matrix.
            EntityDraw d{layer, ENEMY_PACK_SLOTS + model, position, f.zeroAngles, e + ENEMY_SCALE_X, e + ENEMY_ANIM_OWNER,
                         VIEW_ATTACHED_MATRIX, Ram_Read8(ram, e + ENEMY_ANIMATION), Ram_Read16(ram, e + ENEMY_FRAME),
                         Ram_Read8(ram, e + ENEMY_DRAW_VALUE), U32(S16At(ram, e + ENEMY_DRAW_LEVEL)),
                         Ram_Read8(ram, e + ENEMY_DRAW_MODE), S8(Ram_Read8(ram, e + ENEMY_DRAW_VALUE2))};
            if (!(flags & ENEMY_FLAG_NO_ANGLES)) {
                // An enemy without a hit centre of its own (mode 3 gives
                // none) is drawn at its position.
                d.position = centre == f.hitCentre ? f.hitCentre : position;
                TurnedAngles(ram, f.angles, e + ENEMY_ANGLES);
                d.angles = f.angles;
                d.view = VIEW_MATRIX;
            }
            DrawEntity(ram, cpu, d);
        }
        // Outside the pack test on purpose of order: the banks are marked even while the model is
        // still missing.
        const uint32_t type = Ram_Read8(ram, e + ENEMY_TYPE);
        if (type < ENEMY_TYPE_COUNT) {
            Mark(ram, f.banks, Ram_Read8(ram, EnemyTypeAddr(type) + ENEMY_TYPE_SOUND_BANK_A), DEMAND_BANKS);
            Mark(ram, f.banks, Ram_Read8(ram, EnemyTypeAddr(type) + ENEMY_TYPE_SOUND_BANK_B), DEMAND_BANKS);
        }
        Mark(ram, f.models, model, ENEMY_PACK_MODELS);
    }
}

// Handles one emitter: tests the player's cell, marks the effect's bank, then plays the effect
// when its time has come. The period counts in units of 6 ticks, so a period of 10 sets the next
// play 60 ticks ahead.
void AmbientSound(uint8_t* ram, CpuState& cpu, const PassFrame& f, uint32_t o, int32_t ticks) {
    const int32_t x = S32At(ram, o + OBJECT_X), z = S32At(ram, o + OBJECT_Z);
    const uint32_t width = Ram_Read8(ram, o + AMBIENT_WIDTH), depth = Ram_Read8(ram, o + AMBIENT_DEPTH);
    const int32_t next = AddWrap(ticks, int32_t(Ram_Read16(ram, o + AMBIENT_PERIOD) * AMBIENT_TICKS_PER_PERIOD));
    // 1. Away from the area only the next play time moves on.
    if (Core_Call(ram, cpu, IsPlayerInArea,
                  {U32(Sra(x, CELL_SHIFT)), U32(Sra(z, CELL_SHIFT)), width, depth, AREA_ANY_HEIGHT}) == 0) {
        // Pushed a full period ahead on each frame spent away, so after the player walks in the
        // first sound comes one period later and not at once.
        Ram_Write32(ram, o + AMBIENT_NEXT, U32(next));
        return;
    }
    // 2. Its bank is wanted.
    const uint32_t effect = Ram_Read8(ram, o + AMBIENT_EFFECT);
    // The definition holds a bank entry number, while the demand array counts from the first
    // object bank: entry OBJECT_BANK_ENTRY + 3 marks byte 3. Banks outside the object range are
    // not marked here.
    const int32_t bank = S16At(ram, SoundEffectDefAddr(effect) + SED_BANK);
    if (bank >= int32_t(OBJECT_BANK_ENTRY) && bank < int32_t(BANK_ENTRY_END))
        Ram_Write8(ram, f.banks + uint32_t(bank) - OBJECT_BANK_ENTRY, 1);
    // 3. Not yet time.
    if (SubWrap(S32At(ram, o + AMBIENT_NEXT), ticks) >= 0) return;
    // The wrapping difference above keeps the comparison right when the tick count overflows. The
    // next time is stored before the volume is known, so a play that turns out too quiet still
    // waits out a full period.
    Ram_Write32(ram, o + AMBIENT_NEXT, U32(next));
    const int32_t t = ScenePass_AmbientVolume(ram, o);
    if (t == AMBIENT_SKIPPED) return;
    // 5.
    if (t >= AMBIENT_MIN_VOLUME) Core_Call(ram, cpu, PlaySoundEffect, {effect, U32(t), U32(t), 0});
}

// Walks the object slots along three routes chosen by class: ambient emitters only make sound,
// camera-centred models are tested against the camera's cell, and the rest against the
// visible-tile grid. Both drawing routes mark demand whether or not the pack is loaded, which is
// how a missing pack comes to be requested.
void ObjectPass(uint8_t* ram, CpuState& cpu, const PassFrame& f) {
    Ram_Fill(ram, f.models, 0, OBJECT_TYPE_COUNT);
    Ram_Fill(ram, f.banks, 0, DEMAND_BANKS);
    const int32_t ticks = S32At(ram, CD_TOTAL_TICKS);
    const uint8_t cameraLayer = Ram_Read8(ram, VISIBILITY_WALK_STATE + VW_OWN_BIT);
    const int32_t camX = S32At(ram, CAMERA_CELL_X), camZ = S32At(ram, CAMERA_CELL_Z);
    for (uint32_t i = 0; i < WORLD_OBJECT_COUNT; ++i) {
        const uint32_t o = WorldObjectAddr(i);
        const uint32_t type = Ram_Read16(ram, o + OBJECT_TYPE_ID);
        if (type == OBJECT_TYPE_NONE) continue;
        const uint8_t flags = Ram_Read8(ram, o + OBJECT_FLAGS);
        // Cleared up front and set again only after a draw call, so once the pass is over the bit
        // tells which objects were drawn in this frame.
        Ram_Write8(ram, o + OBJECT_FLAGS, uint8_t(flags & ~OBJECT_FLAG_DRAWN));
        const uint8_t cls = Ram_Read8(ram, o + OBJECT_CLASS);
        const uint8_t layer = Ram_Read8(ram, o + OBJECT_LAYER);
        // Comes before the type range check because an emitter uses neither a type record nor a
        // pack slot.
        if (cls == OBJECT_CLASS_AMBIENT) {
            AmbientSound(ram, cpu, f, o, ticks);
            continue;
        }
        // A type past the type table has no record, pack slot or demand entry.
        if (type >= OBJECT_TYPE_COUNT) continue;
        const uint32_t slot = OBJECT_PACK_SLOTS + type;
        if (cls == OBJECT_CLASS_CAMERA_CENTRED) {
            // Distances are in whole cells and the limits are inclusive: a half width of 2 accepts
            // five columns. The 64-bit differences cannot overflow.
            const int64_t dx = int64_t(camX) - Sra(S32At(ram, o + OBJECT_X), CELL_SHIFT);
            const int64_t dz = int64_t(camZ) - Sra(S32At(ram, o + OBJECT_Z), CELL_SHIFT);
            const int64_t hw = Ram_Read8(ram, o + CENTRED_HALF_WIDTH), hd = Ram_Read8(ram, o + CENTRED_HALF_DEPTH);
            if (dx < -hw || dx > hw || dz < -hd || dz > hd || (layer & cameraLayer) == 0) continue;
            if (Core_Call(ram, cpu, GetLoadedModelPack, {slot}) != 0) {
                // The depth byte counts back from the last ordering-table entry, so 0 is the
                // farthest back and 10 lies ten entries nearer.
                Core_Call(ram, cpu, DrawEnemyModel,
                          {slot, o + OBJECT_ROT_X, o + OBJECT_ANIM_OWNER, Ram_Read8(ram, o + OBJECT_ANIMATION),
                           Ram_Read16(ram, o + OBJECT_ANIM_TIME), Ram_Read8(ram, o + CENTRED_BLEND),
                           Ram_Read8(ram, o + CENTRED_LIGHT), FRAME_OT_ENTRIES - 1 - Ram_Read8(ram, o + CENTRED_DEPTH)});
                // The flags are read from memory again, so changes made to other bits since the
                // first read are kept.
                Ram_Write8(ram, o + OBJECT_FLAGS, uint8_t(Ram_Read8(ram, o + OBJECT_FLAGS) | OBJECT_FLAG_DRAWN));
            }
            Ram_Write8(ram, f.models + type, 1);
            continue;
        }
        const uint32_t typeRecord = ObjectTypeAddr(type);
        const uint8_t v = (flags & OBJECT_FLAG_AREA_TEST)
                              ? AreaVisible(ram, o + OBJECT_X, Ram_Read8(ram, typeRecord + OBJECT_TYPE_VISIBLE_RADIUS))
                              : PositionVisible(ram, o + OBJECT_X);
        if ((v & layer) == 0) continue;
        Ram_Write8(ram, f.models + type, 1);
        Mark(ram, f.banks, Ram_Read8(ram, typeRecord + OBJECT_TYPE_BANK), DEMAND_BANKS);
        if (Core_Call(ram, cpu, GetLoadedModelPack, {slot}) == 0) continue;
        uint32_t drawByte = Ram_Read8(ram, o + OBJECT_DRAW);
        // Replaces the object's own draw byte. With the area test, v combines several cells, so
        // one clipped cell is enough to choose depth cueing.
        if (flags & OBJECT_FLAG_DEPTH_CUED) drawByte = (v & VT_CLIPPED) ? DRAW_DEPTH_CUED : DRAW_LIT;
        // The scratch angles are overwritten for each object and hold good only until the next
        // one.
        TurnedAngles(ram, f.angles, o + OBJECT_ROT_X);
        DrawEntity(ram, cpu,
                   {layer, slot, o + OBJECT_X, f.angles, o + OBJECT_SCALE_X, o + OBJECT_ANIM_OWNER, VIEW_MATRIX,
                    Ram_Read8(ram, o + OBJECT_ANIMATION), Ram_Read16(ram, o + OBJECT_ANIM_TIME),
                    Ram_Read8(ram, o + OBJECT_SECOND_LIGHT), U32(S16At(ram, o + OBJECT_LIGHT_BLEND)), drawByte,
                    S16At(ram, o + OBJECT_DEPTH_BIAS)});
        Ram_Write8(ram, o + OBJECT_FLAGS, uint8_t(Ram_Read8(ram, o + OBJECT_FLAGS) | OBJECT_FLAG_DRAWN));
    }
}

// Draws the effects in use. This pass marks no demand and leaves the model and bank arrays alone,
// which is why no Ensure calls follow it.
void EffectPass(uint8_t* ram, CpuState& cpu, const PassFrame& f) {
    for (uint32_t i = 0; i < EFFECT_SLOT_COUNT; ++i) {
        const uint32_t e = EffectSlotAddr(i);
        if (Ram_Read8(ram, e + EFFECT_KIND) == EFFECT_FREE) continue;
        // One byte carries two separate choices: whether the grid is consulted and how the model
        // is placed.
        const uint8_t c = Ram_Read8(ram, e + EFFECT_DRAW_CONTROL);
        const uint8_t visibility = c & EFFECT_VISIBILITY_MASK;
        const uint8_t layer = Ram_Read8(ram, e + EFFECT_LAYER_MASK);
        if (visibility == EFFECT_NOT_DRAWN) continue;
        if (visibility != EFFECT_ALWAYS_DRAWN && (PositionVisible(ram, e + EFFECT_X) & layer) == 0) continue;
        EntityDraw d{layer, EFFECT_PACK_SLOTS + Ram_Read8(ram, e + EFFECT_MODEL), e + EFFECT_X, e + EFFECT_ROTATION,
                     e + EFFECT_SCALE_X, e + EFFECT_ANIM_OWNER, VIEW_MATRIX, Ram_Read8(ram, e + EFFECT_MODEL_OBJECT),
                     Ram_Read16(ram, e + EFFECT_FRAME), Ram_Read8(ram, e + EFFECT_LIGHT_RECORD),
                     U32(S16At(ram, e + EFFECT_LIGHT_BLEND)), Ram_Read8(ram, e + EFFECT_DRAW_BYTE), EFFECT_DEPTH_OFFSET};
        // Only the in-world placement turns the heading; the others pass the record's angles
        // unchanged and differ in the matrix. The default case passes no matrix and replaces the
        // depth offset as well.
        switch (c & EFFECT_PLACEMENT_MASK) {
            case EFFECT_IN_WORLD:
                TurnedAngles(ram, f.angles, e + EFFECT_ROTATION);
                d.angles = f.angles;
                break;
            case EFFECT_VIEW_ATTACHED:
                d.view = VIEW_ATTACHED_MATRIX;
                break;
            case EFFECT_PITCH_ONLY:
                d.view = PITCH_MATRIX;
                break;
            default:
                d.view = 0;
                d.depth = EFFECT_VIEW_SPACE_DEPTH;
                break;
        }
        DrawEntity(ram, cpu, d);
    }
}

// Draws the visible map decorations with the phase they had on entry, then steps their animation.
// Stepping does not depend on visibility, so decorations out of sight keep time.
void DecorationPass(uint8_t* ram, CpuState& cpu, const PassFrame& f) {
    const uint32_t counter = Ram_Read32(ram, DECORATION_FRAME_COUNTER);
    for (uint32_t i = 0; i < MAP_DECORATION_COUNT; ++i) {
        const uint32_t d = MapDecorationAddr(i);
        const uint32_t id = Ram_Read16(ram, d + MD_SLOT);
        if (id == MAP_DECORATION_EMPTY) continue;
        const uint8_t layer = Ram_Read8(ram, d + MD_LAYER_MASK);
        const uint8_t phase = Ram_Read8(ram, d + MD_PHASE);
        if (PositionVisible(ram, d + MD_X) & layer)
            DrawEntity(ram, cpu,
                       {layer, id + EFFECT_PACK_SLOTS, d + MD_X, f.zeroAngles, 0, 0, PITCH_MATRIX,
                        uint32_t(phase) + MODEL_STATIC, 0, DECORATION_LIGHT, 4096, DECORATION_DRAW_BYTE, 0});
        const uint32_t period = Ram_Read8(ram, d + MD_PERIOD);
        // A period of 4 steps on every fourth pass and a period of 0 never does; the zero test
        // also guards the remainder.
        if (period != 0 && counter % period == 0) {
            uint8_t next = uint8_t(phase + 1);
            // With 3 phases the order is 0, 1, 2, 0. The wrap tests for equality, so a phase has
            // to start below the count.
            if (next == Ram_Read8(ram, d + MD_PHASES)) next = 0;
            Ram_Write8(ram, d + MD_PHASE, next);
        }
    }
    // Advanced after the loop, so the whole pass works with one counter value and equal periods
    // step together.
    Ram_Write32(ram, DECORATION_FRAME_COUNTER, counter + 1);
}

}  // namespace

// Works out an emitter's volume from how far the player stands inside its area, without playing or
// storing anything. The object's x and z are the area's low corner, and each width or depth unit
// is one cell, so a shift by 10 gives half the side.
int32_t ScenePass_AmbientVolume(const uint8_t* ram, uint32_t o) {
    const int32_t x = S32At(ram, o + OBJECT_X), y = S32At(ram, o + OBJECT_Y), z = S32At(ram, o + OBJECT_Z);
    const uint32_t width = Ram_Read8(ram, o + AMBIENT_WIDTH), depth = Ram_Read8(ram, o + AMBIENT_DEPTH);
    const int32_t px = S32At(ram, PLAYER_RECORD + PLAYER_X), py = S32At(ram, PLAYER_RECORD + PLAYER_Y);
    const int32_t pz = S32At(ram, PLAYER_RECORD + PLAYER_Z);
    // The margin of the player inside the area, the nearer edge's.
    const int32_t hw = int32_t(width << 10), hd = int32_t(depth << 10);
    // Negating with wrap keeps the lowest 32-bit value defined; it stays negative.
    auto abs32 = [](int32_t v) { return v < 0 ? NegWrap(v) : v; };
    // With width 4 the half side is 4096; a player 1000 units past the corner gets 4096 - 3096 =
    // 1000. Outside the area the margin is negative.
    const int32_t mx = SubWrap(hw, abs32(SubWrap(px, AddWrap(x, hw))));
    const int32_t mz = SubWrap(hd, abs32(SubWrap(SubWrap(pz, z), hd)));
    const int32_t m = std::min(mx, mz);
    const int32_t fade = int32_t(uint32_t(Ram_Read8(ram, o + AMBIENT_FADE)) << CELL_SHIFT);
    const int32_t volume = Ram_Read8(ram, o + AMBIENT_VOLUME);
    int32_t t = volume;
    if (m < fade) {
        // With no fade this is reached only for a negative margin, that is, outside the edges.
        // Returning also keeps the division below from meeting zero.
        if (fade == 0) return AMBIENT_SKIPPED;
        // A linear ramp: with a fade of 2 cells (4096 units), margin 1024 and volume 80 give 20.
        t = MulWrap(m, volume) / fade;
    }
    // Quieter above or below it.
    if (Ram_Read8(ram, o + AMBIENT_FLAGS) & AMBIENT_HEIGHT_ATTENUATION)
        t = SubWrap(t, Sra(MulWrap(abs32(SubWrap(py, y)), volume), 13));
    // The height loss is distance times volume over 8192, so 4096 units up or down takes half the
    // full volume. The result is not clamped and can fall below zero; AmbientSound compares it
    // with its minimum before playing.
    return t;
}

// Returns the layer mask of the grid cell under a position, or 0 outside the window. The offsets
// turn world cells into window cells: z 26000 is cell 12, which an offset of -10 makes row 2.
// Negative rows and columns become huge as unsigned numbers, so one comparison catches both ends.
uint8_t ScenePass_PositionVisibility(const uint8_t* ram, int32_t x, int32_t z) {
    const uint32_t row = U32(AddWrap(S32At(ram, VT_ROW_OFFSET), Sra(z, CELL_SHIFT)));
    if (row > uint32_t(GRID_LAST)) return 0;
    const uint32_t column = U32(AddWrap(S32At(ram, VT_COLUMN_OFFSET), Sra(x, CELL_SHIFT)));
    if (column >= VISIBLE_GRID_SIZE) return 0;
    return Ram_Read8(ram, VISIBLE_TILE_GRID + VISIBLE_GRID_SIZE * row + column);
}

// Combines the masks of the square of cells around a position, with the radius in cells: 1 covers
// up to 3 x 3. The centre may lie outside the window and still reach it: row -1 with radius 1
// reads row 0. A square wholly outside, or a negative radius, leaves the loops empty and gives 0.
uint8_t ScenePass_AreaVisibility(const uint8_t* ram, int32_t x, int32_t z, int32_t radius) {
    // Only the square's cells inside the window can add a bit: the walk
    // covers those and no more, whatever the radius.
    const int64_t row = int64_t(AddWrap(S32At(ram, VT_ROW_OFFSET), Sra(z, CELL_SHIFT)));
    const int64_t column = int64_t(AddWrap(S32At(ram, VT_COLUMN_OFFSET), Sra(x, CELL_SHIFT)));
    const int64_t r0 = std::max<int64_t>(row - radius, 0), r1 = std::min<int64_t>(row + radius, GRID_LAST);
    const int64_t c0 = std::max<int64_t>(column - radius, 0), c1 = std::min<int64_t>(column + radius, GRID_LAST);
    uint8_t v = 0;
    for (int64_t r = r0; r <= r1; ++r)
        for (int64_t c = c0; c <= c1; ++c) v |= Ram_Read8(ram, VISIBLE_TILE_GRID + uint32_t(VISIBLE_GRID_SIZE * r + c));
    return v;
}

// V0 receives the cell's layer mask and not a plain 0 or 1, so it has to be combined with a layer
// to answer for one entity.
void IsPositionVisible(uint8_t* ram, CpuState& cpu) { cpu[V0] = PositionVisible(ram, cpu[A0]); }

void IsAreaVisible(uint8_t* ram, CpuState& cpu) { cpu[V0] = AreaVisible(ram, cpu[A0], S32(cpu[A1])); }

// Compares cells, not units, with inclusive half sizes: 0 by 0 accepts only the camera's own cell.
// Height and layer are not looked at.
void IsCameraInArea(uint8_t* ram, CpuState& cpu) {
    const uint32_t p = cpu[A0];
    const int64_t dx = int64_t(S32At(ram, CAMERA_CELL_X)) - Sra(S32At(ram, p), CELL_SHIFT);
    const int64_t dz = int64_t(S32At(ram, CAMERA_CELL_Z)) - Sra(S32At(ram, p + 8), CELL_SHIFT);
    const int64_t hw = S32(cpu[A1]), hd = S32(cpu[A2]);
    cpu[V0] = (dx >= -hw && dx <= hw && dz >= -hd && dz <= hd) ? 1 : 0;
}

// Brings a run of pack slots into line with an array of wanted bytes, where byte k, file first + k
// and slot firstSlot + k belong together. A wanted pack that is absent is requested, and a cached
// one goes back to used without a new request. An unwanted pack is only marked cached here, not
// freed.
void EnsureModelPacks(uint8_t* ram, CpuState& cpu) {
    const uint32_t archive = cpu[A0], first = cpu[A1], firstSlot = cpu[A2], count = cpu[A3];
    const uint32_t wanted = Core_StackArg(ram, cpu, 0);
    for (uint32_t k = 0; k < count; ++k) {
        const uint32_t slot = firstSlot + k;
        if (slot >= MODEL_PACK_SLOTS) break;
        const uint32_t pack = Ram_Read32(ram, ModelPackEntry(slot));
        // The state byte sits in the block header just before the pack. For an empty slot this
        // address is meaningless, so each read below comes after a check that pack is not 0.
        const uint32_t state = pack - BLOCK_HEADER_SIZE + BLOCK_STATE;
        if (Ram_Read8(ram, wanted + k) != 0) {
            if (pack == 0)
                Core_Call(ram, cpu, RequestModelPack, {archive, first + k, slot});
            else if (Ram_Read8(ram, state) == BLOCK_CACHED)
                Ram_Write8(ram, state, BLOCK_USED);
        } else if (pack != 0 && Ram_Read8(ram, state) != BLOCK_LOADING) {
            // A pack still loading is passed over, as this write would replace the state that says
            // its load is unfinished.
            Ram_Write8(ram, state, BLOCK_CACHED);
        }
    }
}

// Does for sound banks what EnsureModelPacks does for packs, but switches only between wanted and
// unwanted. A bank in another state is left as it is, whatever the mark says.
void EnsureSoundBanks(uint8_t* ram, CpuState& cpu) {
    const uint32_t archive = cpu[A0], first = cpu[A1], firstEntry = cpu[A2], count = cpu[A3];
    const uint32_t wanted = Core_StackArg(ram, cpu, 0);
    for (uint32_t k = 0; k < count; ++k) {
        const uint32_t entry = firstEntry + k;
        if (entry >= SOUND_BANK_ENTRIES) break;
        const uint32_t header = Ram_Read32(ram, SoundBankEntryAddr(entry) + SBE_SLOT);
        // An entry without a header counts as free, which avoids reading a state through address
        // 0.
        const int16_t state = header != 0 ? S16(Ram_Read16(ram, header + BHS_STATE)) : int16_t(BANK_SLOT_FREE);
        if (Ram_Read8(ram, wanted + k) != 0) {
            if (header == 0)
                Core_Call(ram, cpu, LoadSoundBank, {archive, first + k, entry});
            else if (state == BANK_SLOT_UNWANTED)
                Ram_Write16(ram, header + BHS_STATE, uint16_t(BANK_SLOT_WANTED));
        } else if (header != 0 && state == BANK_SLOT_WANTED) {
            Ram_Write16(ram, header + BHS_STATE, uint16_t(BANK_SLOT_UNWANTED));
        }
    }
}

void DrawWorldEntities(uint8_t* ram, CpuState& cpu) {
    Core_StackFrame frame(cpu, PassFrame::BYTES);
    const PassFrame f(frame.Base());
    // Stack memory holds leftovers, so the vector is cleared once here. Enemies and decorations
    // share it, and nothing in the passes may write to it.
    Ram_Fill(ram, f.zeroAngles, 0, 8);

    EnemyPass(ram, cpu, f);
    Core_Call(ram, cpu, EnsureModelPacks, {MODEL_PACK_ARCHIVE, 0, ENEMY_PACK_SLOTS, ENEMY_PACK_MODELS, f.models});
    Core_Call(ram, cpu, EnsureSoundBanks, {SOUND_ARCHIVE, ENEMY_BANK_FIRST, ENEMY_BANK_ENTRY, DEMAND_BANKS, f.banks});

    ObjectPass(ram, cpu, f);
    Core_Call(ram, cpu, EnsureModelPacks,
              {MODEL_PACK_ARCHIVE, OBJECT_PACK_FIRST_FILE, OBJECT_PACK_SLOTS, OBJECT_TYPE_COUNT, f.models});
    Core_Call(ram, cpu, EnsureSoundBanks, {SOUND_ARCHIVE, OBJECT_BANK_FIRST, OBJECT_BANK_ENTRY, DEMAND_BANKS, f.banks});

    EffectPass(ram, cpu, f);
    DecorationPass(ram, cpu, f);
}

// Updates the state that drawing reads. The visible-tile grid has to be current before Scene_Draw,
// as the entity passes look their positions up in it.
void Scene_Prepare(uint8_t* ram, CpuState& cpu, uint32_t eye, uint32_t angles) {
    Core_Call(ram, cpu, UpdateCamera, {eye, angles});
    Core_Call(ram, cpu, UpdateScrollingTextures);
    Core_Call(ram, cpu, UpdateHudMessages);
    Core_Call(ram, cpu, UpdateVisibleTiles);
}

// Ageing the animation cache comes before the draws and freeing comes after them in Scene_Finish,
// so that animations used in between are kept.
void Scene_Draw(uint8_t* ram, CpuState& cpu) {
    // Animations not drawn in this frame give their memory back at its end.
    Core_Call(ram, cpu, AnimCacheAge);
    Core_Call(ram, cpu, DrawWeaponModel);
    // The values have to be written before DrawHudModels runs.
    Hud_WriteValues(ram);
    Core_Call(ram, cpu, DrawHudModels);
    Core_Call(ram, cpu, ShowMouseNotice);
    Core_Call(ram, cpu, DrawMap);
    Core_Call(ram, cpu, DrawWorldEntities);
    // Bands, flash and a tint not placed in front share one ordering-table entry, so the order of
    // these calls settles how they stack within it.
    Core_Call(ram, cpu, DrawBandOverlay1);
    Core_Call(ram, cpu, DrawBandOverlay2);
    Core_Call(ram, cpu, DrawScreenTint);
    Core_Call(ram, cpu, DrawScreenFlash);
}

// The frame's tick count is cleared only after drawing, so code running during the frame still
// sees it. The total tick count that times ambient sounds is not touched.
void Scene_Finish(uint8_t* ram, CpuState& cpu) {
    Ram_Write32(ram, CD_FRAME_TICKS, 0);
    Core_Call(ram, cpu, AnimCacheFreeUnused);
}

// Both addresses are taken from the registers before the first call loads new arguments.
// FadeScreen also calls this routine, once per fade value, so a change to the sequence reaches the
// fades too.
void RenderGameFrame(uint8_t* ram, CpuState& cpu) {
    Scene_Prepare(ram, cpu, cpu[A0], cpu[A1]);
    Core_Call(ram, cpu, BeginFrame);
    Scene_Draw(ram, cpu);
    Core_Call(ram, cpu, EndFrame);
    Scene_Finish(ram, cpu);
}

DM_ROUTINES(DM_ROUTINE(0x80034AD4, IsPositionVisible), DM_ROUTINE(0x80034B44, IsAreaVisible),
            DM_ROUTINE(0x80034C04, IsCameraInArea), DM_ROUTINE(0x80034D08, EnsureSoundBanks),
            DM_ROUTINE(0x80034DFC, EnsureModelPacks), DM_ROUTINE(0x80034F14, DrawWorldEntities),
            DM_ROUTINE(0x800360A0, RenderGameFrame));
