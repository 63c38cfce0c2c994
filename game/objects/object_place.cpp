/*
 * Turns a map's placement records into live objects in console RAM, record i filling table slot i.
 * Objects_PlaceRecords first writes defaults taken from the record and the object's type, then
 * marks the solid footprint, and last lets SetUpKind change what the type's kind needs. That order
 * carries the design: a kind reads the position, parameters and layer already stored, and
 * overwrites defaults such as class, layer, scale and scratch. Doors, panels and hidden objects
 * also edit the map grid here, so the grid must be loaded before the records are placed.
 */
#include "game/objects/object_place.h"

#include "console/system/bios_stubs.h"
#include "core/arith.h"
#include "core/call.h"
#include "core/console_ram.h"
#include "core/routine_list.h"
#include "game/core/body_collision.h"
#include "game/core/disc_queue.h"
#include "game/core/game_globals.h"
#include "game/core/map_grid.h"
#include "game/core/map_load.h"
#include "game/objects/object_command.h"
#include "game/objects/object_query.h"
#include "game/objects/world_object.h"

namespace {

// The hook's return address: inside this routine, where the interpreted
// hook's return ends its run.
constexpr uint32_t MAP_INITIALIZE_OBJECTS_ADDRESS = 0x8003830C;

constexpr uint16_t TYPE_DRAWN_3 = 163;  // this type is always drawn with draw byte 3
// Radii in world units, where a map cell is 2048 wide. Kinds 3 and 4 pass them to Footprint in
// addition to the footprint their type's collision size may already have marked.
constexpr int32_t DOOR_BLOCK_FOOTPRINT = 4400;
constexpr int32_t DOUBLE_DOOR_FOOTPRINT = 3000;
constexpr int16_t DOUBLE_DOOR_REST_COUNTER = 999;  // the first update puts it to rest, shut
constexpr int16_t LEVER_START_STATE = 9;
constexpr uint8_t SINKING_FLOOR_SHAPE = 117;
constexpr uint8_t GLOW_LIGHT = 68, PANEL_LIGHT = 66;
// A full turn is 4096 units, so byte 16 gives 1024, a quarter turn. Bytes from 64 up give angles
// past a full turn, which are stored unmasked.
constexpr int32_t ANGLE_STEP_BYTE = 64;  // a rotation byte of the parameters: 64 units each
// Kind 224 writes this to its three shift bytes when the record names no target. A real shift that
// came to 127 could not be told from it.
constexpr int8_t NO_WORLD_SHIFT = 127;

int32_t S32At(const uint8_t* ram, uint32_t a) { return S32(Ram_Read32(ram, a)); }

// These narrow the value to the field's width, so callers may pass wrapped unsigned differences
// and rely on the low bits alone being kept.
void W8(uint8_t* ram, uint32_t o, uint32_t m, uint32_t v) { Ram_Write8(ram, o + m, uint8_t(v)); }
void W16(uint8_t* ram, uint32_t o, uint32_t m, uint32_t v) { Ram_Write16(ram, o + m, uint16_t(v)); }
void W32(uint8_t* ram, uint32_t o, uint32_t m, uint32_t v) { Ram_Write32(ram, o + m, v); }

// Rotation x, heading and rotation z from three parameter bytes (255 keeps
// the angle).
void AnglesFromParams(uint8_t* ram, uint32_t o) {
    // Parameters 2, 3 and 4 in that order. A byte of 255 leaves what the common set-up stored:
    // zero for the two tilts, the placed angle for the heading.
    const uint32_t members[3] = {OBJECT_ROT_X, OBJECT_HEADING, OBJECT_ROT_Z};
    for (uint32_t k = 0; k < 3; ++k) {
        const uint8_t b = Ram_Read8(ram, o + OBJECT_PARAM2 + k);
        if (b != 255) W16(ram, o, members[k], uint32_t(b) * ANGLE_STEP_BYTE);
    }
}

// Reads the position back from the record, so x and z must be stored before this is called.
void Footprint(uint8_t* ram, CpuState& cpu, uint32_t o, int32_t radius) {
    Core_Call(ram, cpu, MarkFootprint, {Ram_Read32(ram, o + OBJECT_X), Ram_Read32(ram, o + OBJECT_Z), U32(radius), 1});
}

// The layer byte serves here as a bit mask: 1 copies the lower half of the cells, 2 the upper, 3
// both, and 0 copies nothing.
void CopyBlock(uint8_t* ram, CpuState& cpu, uint8_t layer, uint32_t sx, uint32_t sz, uint32_t dx, uint32_t dz,
               uint32_t width, uint32_t depth, uint32_t heading) {
    Core_Call(ram, cpu, CopyMapBlock, {layer, sx, sz, dx, dz, width, depth, heading, BLOCK_COPY_DOOR});
}

// Applies variant 0 of the table around the object's cell, turned by its heading. A light of
// FOOTPRINT_KEEP_LIGHT leaves the cells' light bytes alone, while 0 clears bit 7 in both halves.
void Footprints(uint8_t* ram, CpuState& cpu, uint8_t layer, uint32_t o, uint32_t table, uint32_t light) {
    Core_Call(ram, cpu, ApplyFootprintTable,
              {layer, Ram_Read32(ram, o + OBJECT_X), Ram_Read32(ram, o + OBJECT_Z), Ram_Read16(ram, o + OBJECT_HEADING),
               table, 0, light});
}

// The hook needs RA to hold the fixed return address, so the caller's RA is saved and put back.
// Without the restore, this routine's own caller would lose its return address.
void PlacedHook(uint8_t* ram, CpuState& cpu, uint32_t o, uint32_t t) {
    const uint32_t ra = cpu[RA];
    cpu[RA] = MAP_INITIALIZE_OBJECTS_ADDRESS;
    Core_CallAddressWith(ram, cpu, Map_HookAddress(ram, MAP_HOOK_ON_OBJECT_PLACED), {o, t});
    cpu[RA] = ra;
}

// The set-up by the type's kind.
void SetUpKind(uint8_t* ram, CpuState& cpu, uint32_t o, uint32_t t, uint32_t p, uint8_t floor) {
    const uint8_t kind = Ram_Read8(ram, t + OBJECT_TYPE_KIND);
    // Taken before the switch because several kinds overwrite the object's layer byte. The cases
    // below that use this copy still mean the layer the object was placed on.
    const uint8_t layer = Ram_Read8(ram, o + OBJECT_LAYER);
    const uint16_t heading = Ram_Read16(ram, o + OBJECT_HEADING);
    auto param = [&](uint32_t m) { return uint32_t(Ram_Read8(ram, o + m)); };
    switch (kind) {
        case 2:
            W8(ram, o, OBJECT_CLASS, 2);
            W8(ram, o, OBJECT_ANIMATION, 0);
            Footprints(ram, cpu, layer, o, DOOR_FOOTPRINT_TABLE, FOOTPRINT_KEEP_LIGHT);
            break;
        case 3: {
            W8(ram, o, OBJECT_ANIMATION, 0);
            // Template blocks lie side by side along x, each w cells wide. With parameter 3 at 10
            // and a width of 2, the block copied starts at column 14.
            const uint32_t w = Ram_Read8(ram, t + OBJECT_TYPE_BLOCK_WIDTH), d = Ram_Read8(ram, t + OBJECT_TYPE_BLOCK_DEPTH);
            // Block 2 of the template: the door shut.
            CopyBlock(ram, cpu, layer, param(OBJECT_PARAM3) + 2 * w, param(OBJECT_PARAM4), param(OBJECT_PARAM1),
                      param(OBJECT_PARAM2), w, d, heading);
            W8(ram, o, OBJECT_CLASS, 3);
            Footprint(ram, cpu, o, DOOR_BLOCK_FOOTPRINT);
            break;
        }
        case 4:
            // The blocks here are 2 by 2, so the source is one block past the template's corner,
            // not two as for kind 3. It is copied unturned whatever the heading.
            CopyBlock(ram, cpu, layer, param(OBJECT_PARAM3) + 2, param(OBJECT_PARAM4), param(OBJECT_PARAM1),
                      param(OBJECT_PARAM2), 2, 2, 0);
            W8(ram, o, OBJECT_CLASS, 4);
            W16(ram, o, OBJECT_STATE, 2);
            W16(ram, o, OBJECT_SCRATCH, uint32_t(DOUBLE_DOOR_REST_COUNTER));
            // The placed heading goes in the second scratch halfword, beside the counter, so it
            // stays known if the object's own heading changes.
            W16(ram, o, OBJECT_SCRATCH + 2, heading);
            Footprint(ram, cpu, o, DOUBLE_DOOR_FOOTPRINT);
            break;
        case 5:
            W8(ram, o, OBJECT_CLASS, 5);
            W8(ram, o, OBJECT_ANIMATION, 0);
            // Hides the object, with the type's tile model standing in for it in the map.
            Core_Call(ram, cpu, SetObjectRevealed, {o, 0, Ram_Read8(ram, t + OBJECT_TYPE_HIDDEN_TILE)});
            break;
        case 8: W8(ram, o, OBJECT_CLASS, 8); break;
        case 9:
            W8(ram, o, OBJECT_CLASS, 9);
            // The layer is kept in scratch as well as in the object. Kind 21 shares this class but
            // starts with its layer byte at 0, so for it the scratch copy is the one record of
            // where it belongs.
            W8(ram, o, OBJECT_SCRATCH, layer);
            break;
        // These kinds start on layer 0, which FindCollidingObject skips, and they keep the empty
        // class.
        case 11:
        case 20: W8(ram, o, OBJECT_LAYER, 0); break;
        case 13: AnglesFromParams(ram, o); break;
        case 15:
        case 17:
        case 19:
        case 22:
        case 240: W8(ram, o, OBJECT_CLASS, kind); break;
        case 18:
            W8(ram, o, OBJECT_CLASS, 18);
            // A tick count 30 ahead of now, filling all four scratch bytes. The addition wraps
            // with the tick counter.
            W32(ram, o, OBJECT_SCRATCH, U32(AddWrap(S32At(ram, CD_TOTAL_TICKS), 30)));
            break;
        case 21:
            W8(ram, o, OBJECT_CLASS, 9);
            W8(ram, o, OBJECT_SCRATCH, layer);
            W8(ram, o, OBJECT_LAYER, 0);
            break;
        case 31:
            W8(ram, o, OBJECT_CLASS, 31);
            W8(ram, o, OBJECT_LAYER, 0);
            // Parameters 6 and 7 are read together as one 16-bit delay in units of 6 ticks: a
            // value of 50 sets the mark 300 ticks ahead.
            W32(ram, o, OBJECT_SCRATCH,
                U32(AddWrap(S32At(ram, CD_TOTAL_TICKS), MulWrap(6, Ram_Read16(ram, o + OBJECT_PARAM6)))));
            break;
        case 33:
        case 255: break;
        case 34:
            W8(ram, o, OBJECT_CLASS, 34);
            W8(ram, o, OBJECT_ANIMATION, 0);
            W16(ram, o, OBJECT_ANIM_TIME, 0);
            // Only the first scratch byte is cleared; the other three keep the 255 fill.
            W8(ram, o, OBJECT_SCRATCH, 0);
            break;
        case 48:
            W8(ram, o, OBJECT_CLASS, 48);
            W8(ram, o, OBJECT_DRAW, 1);
            // Y falls as things rise, so this lifts the object by 256 units for each step of
            // parameter 4, the same as two steps of floor height.
            W32(ram, o, OBJECT_Y, U32(SubWrap(S32At(ram, o + OBJECT_Y), MulWrap(int32_t(param(OBJECT_PARAM4)), 256))));
            break;
        case 64:
            // Coins lie still, turned as placed.
            if (Ram_Read8(ram, t + OBJECT_TYPE_CATEGORY) == OBJECT_CATEGORY_COINS) break;
            AnglesFromParams(ram, o);
            // Only a zero in parameter 1 gives the object a class. Otherwise it keeps the common
            // set-up with the angles just read.
            if (param(OBJECT_PARAM1) == 0) {
                W8(ram, o, OBJECT_CLASS, 16);
                W8(ram, o, OBJECT_SECOND_LIGHT, GLOW_LIGHT);
                W8(ram, o, OBJECT_DRAW, 1);
                W16(ram, o, OBJECT_LIGHT_BLEND, 4096);
                // Remembers the placed height, so that later changes to y have a base to be
                // measured from.
                W32(ram, o, OBJECT_SCRATCH, Ram_Read32(ram, o + OBJECT_Y));
            }
            break;
        case 81:
            W8(ram, o, OBJECT_CLASS, 81);
            W8(ram, o, OBJECT_ANIMATION, 0);
            W8(ram, o, OBJECT_SCRATCH, 0);
            // A 255 in parameter 3 skips the hiding, and the object stays visible on its placed
            // layer.
            if (param(OBJECT_PARAM3) != 255)
                Core_Call(ram, cpu, SetObjectRevealed, {o, 0, Ram_Read8(ram, t + OBJECT_TYPE_TRAP_TILE)});
            break;
        case 83:
            W8(ram, o, OBJECT_CLASS, 83);
            W8(ram, o, OBJECT_ANIMATION, 0);
            W16(ram, o, OBJECT_STATE, uint32_t(LEVER_START_STATE));
            break;
        case 84: {
            W8(ram, o, OBJECT_CLASS, 84);
            W8(ram, o, OBJECT_ANIMATION, 0);
            W8(ram, o, OBJECT_SCRATCH, layer);
            W8(ram, o, OBJECT_LAYER, 3);
            // Two tables for each block depth, picked by the low bit of parameter 6: depth 3 with
            // parameter 6 at 5 gives row 7.
            const uint32_t row = 2 * uint32_t(Ram_Read8(ram, t + OBJECT_TYPE_BLOCK_DEPTH)) + (param(OBJECT_PARAM6) & 1);
            // The layer comes from scratch because the object's own byte is 3 by now.
            // Object_LayerOffset takes 3 as the upper half, which would mark the wrong half for a
            // panel placed on the lower one.
            Footprints(ram, cpu, Ram_Read8(ram, o + OBJECT_SCRATCH), o,
                       PANEL_FOOTPRINT_TABLES + PANEL_FOOTPRINT_TABLE_SIZE * row, 0);
            // Zero scale gives the panel no size at the start; the common set-up had stored full
            // scale.
            W16(ram, o, OBJECT_SCALE_Z, 0);
            W16(ram, o, OBJECT_SCALE_Y, 0);
            W16(ram, o, OBJECT_SCALE_X, 0);
            break;
        }
        case 88:
            W8(ram, o, OBJECT_CLASS, 88);
            W8(ram, o, OBJECT_ANIMATION, 0);
            W16(ram, o, OBJECT_STATE, 1);
            break;
        case 89: {
            W8(ram, o, OBJECT_CLASS, 89);
            W8(ram, o, OBJECT_SECOND_LIGHT, PANEL_LIGHT);
            W16(ram, o, OBJECT_LIGHT_BLEND, 4096);
            W8(ram, o, OBJECT_DRAW, 1);
            // Lowers the panel by 256 units, two steps of floor height.
            W32(ram, o, OBJECT_Y, U32(AddWrap(S32At(ram, o + OBJECT_Y), 256)));
            // The sinking floor's shape in its cell; a panel placed off the
            // grid has no cell to mark.
            const uint32_t cell = Object_GridLayer(Sra(S32At(ram, o + OBJECT_X), MAP_TILE_SHIFT),
                                                   Sra(S32At(ram, o + OBJECT_Z), MAP_TILE_SHIFT),
                                                   Object_LayerOffset(layer));
            if (cell != 0) Ram_Write8(ram, cell + LAYER_SHAPE, SINKING_FLOOR_SHAPE);
            // This kind keeps its layer in the third scratch byte, not the first as kinds 9, 21,
            // 84 and 226 do.
            W8(ram, o, OBJECT_SCRATCH + 2, layer);
            W8(ram, o, OBJECT_LAYER, 0);
            break;
        }
        case 224: {
            W8(ram, o, OBJECT_CLASS, 224);
            W8(ram, o, OBJECT_LAYER, 0);
            // For this kind the three fields are a destination, not offsets, but the common set-up
            // has already added them to the position. Taking them off again leaves x and z at the
            // cell's corner: cell 10 with field 42 was stored as 20522 and returns to 20480.
            const int16_t xoff = S16(Ram_Read16(ram, p + PLACEMENT_X_OFFSET));
            const int16_t zoff = S16(Ram_Read16(ram, p + PLACEMENT_Z_OFFSET));
            const int16_t height = S16(Ram_Read16(ram, p + PLACEMENT_HEIGHT));
            // The cell's corner at floor height.
            W32(ram, o, OBJECT_X, U32(SubWrap(S32At(ram, o + OBJECT_X), xoff)));
            W32(ram, o, OBJECT_Z, U32(SubWrap(S32At(ram, o + OBJECT_Z), zoff)));
            W32(ram, o, OBJECT_Y, U32(SubWrap(S32At(ram, o + OBJECT_Y), height)));
            if (xoff == 255) {
                for (uint32_t k = 0; k < 3; ++k) W8(ram, o, OBJECT_SCRATCH + k, uint8_t(NO_WORLD_SHIFT));
            } else {
                // Target minus own cell, kept as a byte modulo 256: target 12 from cell 40 is
                // stored as 228, which is -28 when read as signed.
                W8(ram, o, OBJECT_SCRATCH, uint32_t(xoff & 0xFF) - Ram_Read8(ram, p + PLACEMENT_CELL_X));
                W8(ram, o, OBJECT_SCRATCH + 1, uint32_t(zoff & 0xFF) - Ram_Read8(ram, p + PLACEMENT_CELL_Z));
                // The floor shift is in the map's height steps, not world units, so it uses the
                // raw floor byte passed in by the caller.
                W8(ram, o, OBJECT_SCRATCH + 2, uint32_t(height & 0xFF) - floor);
            }
            break;
        }
        case 225:
            W8(ram, o, OBJECT_CLASS, 225);
            W8(ram, o, OBJECT_LAYER, 0);
            W8(ram, o, OBJECT_SCRATCH, 0);
            break;
        // No class is set, so the object keeps OBJECT_CLASS_NONE while its layer waits in scratch.
        case 226:
            W8(ram, o, OBJECT_SCRATCH, layer);
            W8(ram, o, OBJECT_LAYER, 0);
            break;
        default:
            // Kinds without a set-up of their own belong to the map module.
            PlacedHook(ram, cpu, o, t);
            break;
    }
}

}  // namespace

// Passes the size of the full record table, so no record is cut off and the caller must supply all
// of them.
void Map_InitializeObjects(uint8_t* ram, CpuState& cpu) {
    Objects_PlaceRecords(ram, cpu, cpu[A0], OBJECT_PLACED_COUNT * OBJECT_PLACEMENT_SIZE);
}

// Only a record that lies wholly within size is used: with 60 bytes, records 0 and 1 end at 48 and
// count, while record 2 would end at 72 and leaves its slot free.
void Objects_PlaceRecords(uint8_t* ram, CpuState& cpu, uint32_t placements, uint32_t size) {
    for (uint32_t i = 0; i < OBJECT_PLACED_COUNT; ++i) {
        const uint32_t p = placements + OBJECT_PLACEMENT_SIZE * i;
        const uint32_t o = WorldObjectAddr(i);
        // A record past the map's bytes would be whatever the staging buffer
        // held before: no object.
        const bool inside = uint64_t(OBJECT_PLACEMENT_SIZE) * (i + 1) <= size;
        // The record is not read at all unless it lies inside.
        const uint16_t placedType = inside ? Ram_Read16(ram, p + PLACEMENT_TYPE) : PLACEMENT_TYPE_NONE;
        const uint16_t typeId = placedType == PLACEMENT_TYPE_NONE ? OBJECT_TYPE_NONE : placedType;
        W16(ram, o, OBJECT_TYPE_ID, typeId);
        // Written before the test for an empty record, so a free slot has no class either. Its
        // other fields keep their old contents.
        W8(ram, o, OBJECT_CLASS, OBJECT_CLASS_NONE);
        if (typeId == OBJECT_TYPE_NONE) continue;

        // The common set-up, in the console's order.
        W16(ram, o, OBJECT_STATE, 0);
        W8(ram, o, OBJECT_ANIMATION, OBJECT_ANIMATION_REST);
        W16(ram, o, OBJECT_ANIM_TIME, 0);
        W8(ram, o, OBJECT_DRAW, OBJECT_DRAW_LIT);
        W16(ram, o, OBJECT_ROT_Z, 0);
        W16(ram, o, OBJECT_ROT_X, 0);
        W16(ram, o, OBJECT_SCALE_Z, uint16_t(OBJECT_SCALE_ONE));
        W16(ram, o, OBJECT_SCALE_Y, uint16_t(OBJECT_SCALE_ONE));
        W16(ram, o, OBJECT_SCALE_X, uint16_t(OBJECT_SCALE_ONE));
        // The mask brings the negated angle back into 0-4095: 1024 becomes 3072, and 0 stays 0.
        W16(ram, o, OBJECT_HEADING, uint32_t(NegWrap(Ram_Read16(ram, p + PLACEMENT_ANGLE))) & 0xFFF);
        const uint8_t layer = Ram_Read8(ram, p + PLACEMENT_LAYER);
        W8(ram, o, OBJECT_LAYER, layer);
        const uint32_t t = ObjectTypeAddr(typeId);
        const uint8_t flags = Ram_Read8(ram, t + OBJECT_TYPE_FLAGS);
        W8(ram, o, OBJECT_FLAGS, flags);
        W8(ram, o, OBJECT_SECOND_LIGHT, OBJECT_LIGHT_NONE);
        W16(ram, o, OBJECT_LIGHT_BLEND, 0);
        W16(ram, o, OBJECT_DEPTH_BIAS, Ram_Read16(ram, t + OBJECT_TYPE_DEPTH_BIAS));
        if (flags & OBJECT_FLAG_DRAW_128) W8(ram, o, OBJECT_DRAW, OBJECT_DRAW_LIT_FLAGGED);
        // Each object gets its own copy of the height. FindCollidingObject reads this copy, not
        // the type's.
        W16(ram, o, OBJECT_HEIGHT, Ram_Read16(ram, t + OBJECT_TYPE_CONTACT_HEIGHT));

        // Position: the cell's corner plus the offsets, on the floor of the
        // layer half the layer byte names. A cell off the grid (the record's
        // bytes run to 255) has no floor to read: 0.
        const uint8_t cellX = Ram_Read8(ram, p + PLACEMENT_CELL_X), cellZ = Ram_Read8(ram, p + PLACEMENT_CELL_Z);
        // Cell 3 with offset 1024 gives 7168. The offset is signed and may reach into a
        // neighbouring cell, but the floor below is still read from the cell the record names.
        const int32_t x = AddWrap(int32_t(cellX) * 2048, S16(Ram_Read16(ram, p + PLACEMENT_X_OFFSET)));
        const int32_t z = AddWrap(int32_t(cellZ) * 2048, S16(Ram_Read16(ram, p + PLACEMENT_Z_OFFSET)));
        W32(ram, o, OBJECT_X, U32(x));
        W32(ram, o, OBJECT_Z, U32(z));
        const uint32_t half = Object_GridLayer(cellX, cellZ, Object_LayerOffset(layer));
        const uint8_t floor = half != 0 ? Ram_Read8(ram, half + LAYER_HEIGHT) : 0;
        // Higher floors have smaller y: height 100 on floor byte 10 gives 100 - 1280 = -1180.
        W32(ram, o, OBJECT_Y, U32(SubWrap(S16(Ram_Read16(ram, p + PLACEMENT_HEIGHT)), int32_t(floor) * 128)));

        // Parameters, and the class scratch filled with 255 (the BIOS fill).
        Ram_Write32(ram, o + OBJECT_PARAM0, Ram_Read32(ram, p + PLACEMENT_PARAMS));
        Ram_Write32(ram, o + OBJECT_PARAM4, Ram_Read32(ram, p + PLACEMENT_PARAMS + 4));
        // Comes before SetUpKind, which stores its own values over parts of this fill.
        Core_Call(ram, cpu, BiosStub_Memset, {o + OBJECT_SCRATCH, 255, 4});

        // A type of size 0 marks nothing. This runs before the kind's set-up, so door and panel
        // tables are applied on top of the footprint.
        const uint16_t size = Ram_Read16(ram, t + OBJECT_TYPE_COLLISION_SIZE);
        if (size != 0) Footprint(ram, cpu, o, size);

        SetUpKind(ram, cpu, o, t, p, floor);
        // Comes last so that no kind's draw byte can replace it.
        if (typeId == TYPE_DRAWN_3) W8(ram, o, OBJECT_DRAW, 3);
    }
}

DM_ROUTINES(DM_ROUTINE(0x8003830C, Map_InitializeObjects));
