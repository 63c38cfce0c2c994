/*
 * Edits map cells in blocks or by table, and answers questions about where objects and the player
 * stand. The routines take their arguments from the CPU registers and the emulated stack, and give
 * results in V0 or at an address the caller names. Grid access goes through one bounds test, so
 * cells off the map read as 0 and are never written. The two object searches walk the table upward
 * and stop at the first match, so the lowest index wins, not the nearest object. The shared grid
 * helpers at the top also serve the code that places objects.
 */
#include "game/objects/object_query.h"

#include "console/geometry/fixed_math.h"
#include "console/geometry/gte_access.h"
#include "core/arith.h"
#include "core/call.h"
#include "core/console_ram.h"
#include "core/routine_list.h"
#include "game/core/game_math.h"
#include "game/core/map_grid.h"
#include "game/objects/world_object.h"
#include "game/render/anim_cache.h"
#include "game/player/player_record.h"

namespace {

int32_t S32At(const uint8_t* ram, uint32_t a) { return S32(Ram_Read32(ram, a)); }
int16_t S16At(const uint8_t* ram, uint32_t a) { return S16(Ram_Read16(ram, a)); }

// The kind whose reach test point lies in front of it.
constexpr uint8_t KIND_DOUBLE_DOOR = 4;
// Laid along the door's local x axis before turning; seven eighths of a 2048-unit cell.
constexpr int32_t DOUBLE_DOOR_REACH_OFFSET = 1792;
constexpr int32_t AREA_BELOW = 3200, AREA_ABOVE = 2048;
// The model-pack slots of object types.
constexpr uint32_t OBJECT_PACK_BASE = 256;

// A cell off the grid reads as 0, so a block copied from beyond the edge writes zeros, not bytes
// from a neighbouring row.
uint8_t GridRead(const uint8_t* ram, int64_t tx, int64_t tz, uint32_t byte) {
    if (!Object_GridCellInside(tx, tz)) return 0;
    return Ram_Read8(ram, MapCellAddr(uint32_t(tx), uint32_t(tz)) + byte);
}

// The j (0 <= j < count) for which base + step x j lies in 0..79, step +1
// or -1: the part of a block's row or column that lands on the grid.
void OnGrid(int64_t base, int step, int64_t count, int64_t& lo, int64_t& hi) {
    // With base 78, step 1 and count 4, j runs 0 to 1 (cells 78 and 79). With base 81, step -1 and
    // count 4, it runs 2 to 3 (cells 79 and 78).
    const int64_t last = MAP_GRID_TILES - 1;
    if (step > 0) {
        lo = -base;
        hi = last - base;
    } else {
        lo = base - last;
        hi = base;
    }
    // When nothing lands on the grid, or count is zero or negative, lo ends above hi and the
    // caller's loop does not run.
    if (lo < 0) lo = 0;
    if (hi > count - 1) hi = count - 1;
}

// Copies one half of one cell, limited to the parts the mask selects. The source is read from the
// live grid, so a target block that overlaps its source would read cells already changed by the
// same copy.
void CopyLayer(uint8_t* ram, uint32_t dst, int64_t sx, int64_t sz, uint32_t layer, uint32_t mask, uint32_t turn) {
    const uint8_t model = GridRead(ram, sx, sz, layer + LAYER_MODEL);
    const uint8_t height = GridRead(ram, sx, sz, layer + LAYER_HEIGHT);
    const uint8_t flags = GridRead(ram, sx, sz, layer + LAYER_FLAGS);
    const uint8_t shape = GridRead(ram, sx, sz, layer + LAYER_SHAPE);
    const uint8_t light = GridRead(ram, sx, sz, layer + LAYER_LIGHT);
    const uint32_t d = dst + layer;
    if (mask & BLOCK_COPY_MODEL) Ram_Write8(ram, d + LAYER_MODEL, model);
    if (mask & BLOCK_COPY_HEIGHT) Ram_Write8(ram, d + LAYER_HEIGHT, height);
    if (mask & BLOCK_COPY_ROTATION) {
        // The target keeps its own footprint bits, so marks left by solid objects survive the
        // copy. The source's rotation is advanced by the block's turn and wraps inside the
        // rotation mask.
        const uint8_t kept = Ram_Read8(ram, d + LAYER_FLAGS) & LAYER_FOOTPRINT_MASK;
        Ram_Write8(ram, d + LAYER_FLAGS, uint8_t(kept | ((flags + turn) & LAYER_ROTATION_MASK)));
    }
    if (mask & BLOCK_COPY_SHAPE) Ram_Write8(ram, d + LAYER_SHAPE, shape);
    // Replaces only the chosen bits of the light byte: target 0xC5 and source 0x12 with bits 0x3F
    // give 0xD2. The three masks split the byte so each part can be copied alone.
    auto lightBits = [&](uint8_t bits) {
        const uint8_t kept = Ram_Read8(ram, d + LAYER_LIGHT) & uint8_t(~bits);
        Ram_Write8(ram, d + LAYER_LIGHT, uint8_t(kept | (light & bits)));
    };
    if (mask & BLOCK_COPY_LIGHT) lightBits(0x3F);
    if (mask & BLOCK_COPY_BIT6) lightBits(0x40);
    if (mask & BLOCK_COPY_BIT7) lightBits(0x80);
}

}  // namespace

// Takes 64-bit coordinates so that callers can add offsets to 32-bit values and test the sum
// before any narrowing.
bool Object_GridCellInside(int64_t tx, int64_t tz) {
    return tx >= 0 && tz >= 0 && tx < int64_t(MAP_GRID_TILES) && tz < int64_t(MAP_GRID_TILES);
}

// Returns 0 for a cell off the grid, which callers must test before reading or writing through the
// address.
uint32_t Object_GridLayer(int64_t tx, int64_t tz, uint32_t layerOffset) {
    if (!Object_GridCellInside(tx, tz)) return 0;
    return MapCellAddr(uint32_t(tx), uint32_t(tz)) + layerOffset;
}

// Only 1 means the lower half; 0, 2 and 3 give the upper. CopyMapBlock differs, treating its layer
// argument as a bit mask.
uint32_t Object_LayerOffset(uint8_t layerByte) { return layerByte == 1 ? MAP_LOWER_LAYER : MAP_UPPER_LAYER; }

// Stamps shapes and tile models on the cells around a position, each row giving an offset that is
// turned by the heading. The caller's layer decides which half counts as its own and which as the
// other.
void ApplyFootprintTable(uint8_t* ram, CpuState& cpu) {
    const uint8_t layer = uint8_t(cpu[A0]);
    const int32_t x = S32(cpu[A1]), z = S32(cpu[A2]);
    const int32_t heading = S32(cpu[A3]);
    const uint32_t table = Core_StackArg(ram, cpu, 0);
    const uint32_t variant = Core_StackArg(ram, cpu, 1);
    const uint32_t light = Core_StackArg(ram, cpu, 2);
    // The arithmetic shift rounds down, so x = -1 falls in cell -1 and is rejected later; a
    // division would have put it in cell 0.
    const int32_t cx = Sra(x, MAP_TILE_SHIFT), cz = Sra(z, MAP_TILE_SHIFT);
    const int64_t c = Geo_CosFixed(ram, heading), s = Geo_SinFixed(ram, heading);
    const uint32_t own = Object_LayerOffset(layer);
    const uint32_t other = own == MAP_LOWER_LAYER ? MAP_UPPER_LAYER : MAP_LOWER_LAYER;
    // A table without its end row would be walked for ever; the walk stops
    // at the end of RAM.
    const uint32_t rows = Ram_Available(table) / FOOTPRINT_ROW_SIZE;
    for (uint32_t k = 0; k < rows; ++k) {
        const uint32_t row = table + k * FOOTPRINT_ROW_SIZE;
        // The end mark shares its byte with variant 0's first shape, so that variant cannot store
        // this value as a shape there.
        if (Ram_Read8(ram, row) == FOOTPRINT_END) break;
        const int64_t dx = S8(Ram_Read8(ram, row + FOOTPRINT_ROW_DX));
        const int64_t dz = S8(Ram_Read8(ram, row + FOOTPRINT_ROW_DZ));
        // Sine and cosine have 4096 as one. With c = 0 and s = 4096, offset (1, 0) becomes (0, 1).
        // The shift rounds down, so headings between quarter turns lean toward the lower cell.
        const int64_t tx = cx + ((dx * c - dz * s) >> 12);
        const int64_t tz = cz + ((dx * s + dz * c) >> 12);
        // Rows turned off the grid (or offsets that reach past it) change
        // nothing: the console's address would have fallen on the
        // neighbouring row or outside the grid.
        if (!Object_GridCellInside(tx, tz)) continue;
        const uint32_t cell = MapCellAddr(uint32_t(tx), uint32_t(tz));
        // Each variant is a group of four bytes in the row: own shape, other shape, own model,
        // other model. Each has a keep value that leaves the cell's byte as it was.
        const uint32_t e = row + 4 * variant;
        const uint8_t e0 = Ram_Read8(ram, e), e1 = Ram_Read8(ram, e + 1);
        const uint8_t e2 = Ram_Read8(ram, e + 2), e3 = Ram_Read8(ram, e + 3);
        if (e0 != FOOTPRINT_KEEP_SHAPE) Ram_Write8(ram, cell + own + LAYER_SHAPE, e0);
        if (e1 != FOOTPRINT_KEEP_SHAPE) Ram_Write8(ram, cell + other + LAYER_SHAPE, e1);
        if (e2 != FOOTPRINT_KEEP_MODEL) Ram_Write8(ram, cell + own + LAYER_MODEL, e2);
        if (e3 != FOOTPRINT_KEEP_MODEL) Ram_Write8(ram, cell + other + LAYER_MODEL, e3);
        if (light != FOOTPRINT_KEEP_LIGHT) {
            for (uint32_t half : {MAP_LOWER_LAYER, MAP_UPPER_LAYER}) {
                const uint32_t b = cell + half + LAYER_LIGHT;
                // The low seven bits are kept in both halves and light is merged in whole, so it
                // should carry nothing but bit 7.
                Ram_Write8(ram, b, uint8_t((Ram_Read8(ram, b) & 0x7F) | light));
            }
        }
    }
}

// Copies a rectangle of cells to another place in the grid, turned in quarter steps, with layers
// bit 0 for the lower half and bit 1 for the upper.
void CopyMapBlock(uint8_t* ram, CpuState& cpu) {
    const uint32_t layers = cpu[A0];
    const int64_t sx = S32(cpu[A1]), sz = S32(cpu[A2]), dx = S32(cpu[A3]);
    const int64_t dz = S32(Core_StackArg(ram, cpu, 0));
    const int64_t width = S32(Core_StackArg(ram, cpu, 1));
    const int64_t depth = S32(Core_StackArg(ram, cpu, 2));
    const int32_t heading = S32(Core_StackArg(ram, cpu, 3));
    const uint32_t mask = Core_StackArg(ram, cpu, 4);
    if (width == BLOCK_WIDTH_NONE) return;
    // The heading is cut down to a quarter and negated: 1024 gives turn 3, 2048 gives 2 and 3072
    // gives 1. Headings in between fall to the quarter below, so 1500 also gives 3.
    const uint32_t turn = uint32_t(NegWrap(Sra(heading, 10))) & 3;
    // Source cell (sx + j, sz + k) of row k, column j lands on:
    //   turn 0: (dx + j, dz + k)                          turn 1: (dx + k, dz + width - 1 - j)
    //   turn 2: (dx + width - 1 - j, dz + depth - 1 - k)  turn 3: (dx + depth - 1 - k, dz + j)
    // Rows and columns that land off the grid are left out (the console's
    // cell steps would have run into the neighbouring row or past the grid),
    // which also bounds the walk whatever the width and depth.
    int64_t jBase, jAxisZ, kBase;
    int jStep, kStep;
    // Each case reduces the turn to a start and a direction for j and k, with jAxisZ telling which
    // axis j runs along. Turn 1 at target (10, 20) with width 2 sends source column 0, row 2 to
    // (12, 21).
    switch (turn) {
        case 0: jBase = dx, jStep = 1, jAxisZ = 0, kBase = dz, kStep = 1; break;
        case 1: jBase = dz + width - 1, jStep = -1, jAxisZ = 1, kBase = dx, kStep = 1; break;
        case 2: jBase = dx + width - 1, jStep = -1, jAxisZ = 0, kBase = dz + depth - 1, kStep = -1; break;
        default: jBase = dz, jStep = 1, jAxisZ = 1, kBase = dx + depth - 1, kStep = -1; break;
    }
    int64_t jLo, jHi, kLo, kHi;
    OnGrid(jBase, jStep, width, jLo, jHi);
    OnGrid(kBase, kStep, depth, kLo, kHi);
    for (int64_t k = kLo; k <= kHi; ++k) {
        for (int64_t j = jLo; j <= jHi; ++j) {
            const int64_t along = jBase + jStep * j, across = kBase + kStep * k;
            const int64_t tx = jAxisZ ? across : along, tz = jAxisZ ? along : across;
            const uint32_t cell = MapCellAddr(uint32_t(tx), uint32_t(tz));
            // Only the target range was clipped; the source may still lie off the grid, where
            // GridRead supplies zeros.
            if (layers & 1) CopyLayer(ram, cell, sx + j, sz + k, MAP_LOWER_LAYER, mask, turn);
            if (layers & 2) CopyLayer(ram, cell, sx + j, sz + k, MAP_UPPER_LAYER, mask, turn);
        }
    }
}

// Finds an object that the point can reach and that lies in the faced direction, giving its index
// or -1. The search starts at the caller's first index, so slots below it are not considered.
void FindObjectInReach(uint8_t* ram, CpuState& cpu) {
    const uint32_t first = cpu[A0], point = cpu[A1];
    const int32_t radius = S32(cpu[A2]), height = S32(cpu[A3]);
    const int32_t facing = S32(Core_StackArg(ram, cpu, 0));
    const int32_t tolerance = S32(Core_StackArg(ram, cpu, 1));
    const int32_t px = S32At(ram, point), py = S32At(ram, point + 4), pz = S32At(ram, point + 8);
    // A first index past the table (from the caller's data) finds nothing.
    int32_t found = -1;
    for (uint32_t i = first; i < WORLD_OBJECT_COUNT && found < 0; ++i) {
        const uint32_t o = WorldObjectAddr(i);
        const uint16_t typeId = Ram_Read16(ram, o + OBJECT_TYPE_ID);
        // Only the type decides whether a slot is in use. The layer byte is not tested, so an
        // object on layer 0 can still be found, unlike in FindCollidingObject.
        if (typeId == OBJECT_TYPE_NONE) continue;
        const uint32_t t = ObjectTypeAddr(typeId);
        const int32_t reach = AddWrap(radius, Ram_Read16(ram, t + OBJECT_TYPE_REACH));
        int32_t qx = px, qz = pz;
        if (Ram_Read8(ram, t + OBJECT_TYPE_KIND) == KIND_DOUBLE_DOOR) {
            // The double door is reached at a point in front of its hinge.
            Core_StackFrame frame(cpu, 64);
            const uint32_t m = frame.Base(), v = m + 32, out = m + 40;
            Core_Call(ram, cpu, RotationMatrixY, {uint32_t(S16At(ram, o + OBJECT_HEADING)), m});
            Ram_Write16(ram, v, uint16_t(DOUBLE_DOOR_REACH_OFFSET));
            Ram_Write16(ram, v + 2, 0);
            Ram_Write16(ram, v + 4, 0);
            Core_Call(ram, cpu, MatrixApplyVector, {m, v, out});
            // The turned offset is added to the tested point, which has the same effect as moving
            // the door the opposite way. The facing test below uses this shifted point too.
            qx = AddWrap(px, S32At(ram, out));
            qz = AddWrap(pz, S32At(ram, out + 8));
            // The double door is measured with the object's own height, the other kinds with their
            // type's contact height. A result of -1 means outside the cylinder.
            if (Math_DistanceInCylinder(ram, o + OBJECT_X, qx, py, qz, reach, Ram_Read16(ram, o + OBJECT_HEIGHT),
                                        height) == -1)
                continue;
        } else {
            if (Math_DistanceInCylinder(ram, o + OBJECT_X, px, py, pz, reach,
                                        Ram_Read16(ram, t + OBJECT_TYPE_CONTACT_HEIGHT), height) == -1)
                continue;
            // Such an object is accepted on distance alone. The flag is not consulted for double
            // doors, which must be faced.
            if (Ram_Read8(ram, o + OBJECT_FLAGS) & OBJECT_FLAG_ANY_FACING) {
                found = int32_t(i);
                break;
            }
        }
        const int32_t a = Math_Atan2Angle(ram, cpu, SubWrap(S32At(ram, o + OBJECT_X), qx),
                                          SubWrap(S32At(ram, o + OBJECT_Z), qz));
        // The masked difference lies in 0-4095, so a small turn the other way shows up near 4096.
        // Facing 100 against angle 4000 gives 196, and the reverse gives 3900; with tolerance 512
        // both pass.
        const int32_t d = SubWrap(facing, a) & 0xFFF;
        if (d <= tolerance || d >= 4096 - tolerance) found = int32_t(i);
    }
    cpu[V0] = U32(found);
}

// Finds an object whose collision cylinder overlaps the one given, and returns its index or -1.
void FindCollidingObject(uint8_t* ram, CpuState& cpu) {
    const int32_t x = S32(cpu[A0]), y = S32(cpu[A1]), z = S32(cpu[A2]), radius = S32(cpu[A3]);
    const int32_t height = S32(Core_StackArg(ram, cpu, 0));
    const uint32_t current = Ram_Read32(ram, CURRENT_OBJECT);
    int32_t found = -1;
    for (uint32_t i = 0; i < WORLD_OBJECT_COUNT && found < 0; ++i) {
        const uint32_t o = WorldObjectAddr(i);
        const uint16_t typeId = Ram_Read16(ram, o + OBJECT_TYPE_ID);
        // The current object is left out so that it does not collide with itself, and objects on
        // layer 0 are treated as absent.
        if (typeId == OBJECT_TYPE_NONE || Ram_Read8(ram, o + OBJECT_LAYER) == 0 || o == current) continue;
        const uint16_t size = Ram_Read16(ram, ObjectTypeAddr(typeId) + OBJECT_TYPE_COLLISION_SIZE);
        // Size 0 marks a type with no collision, which must not be hit even when the caller's
        // radius alone would reach it.
        if (size == 0) continue;
        if (Math_DistanceInCylinder(ram, o + OBJECT_X, x, y, z, AddWrap(radius, size), Ram_Read16(ram, o + OBJECT_HEIGHT),
                                    height) != -1)
            found = int32_t(i);
    }
    cpu[V0] = U32(found);
}

// Answers 1 when the player's cell lies in the rectangle. The far edges are excluded: start 10
// with width 3 covers cells 10 to 12, and a width or depth of zero or less covers none.
void IsPlayerInArea(uint8_t* ram, CpuState& cpu) {
    const int64_t cx = S32(cpu[A0]), cz = S32(cpu[A1]), width = S32(cpu[A2]), depth = S32(cpu[A3]);
    const uint32_t ref = Core_StackArg(ram, cpu, 0);
    const int64_t px = Sra(S32At(ram, PLAYER_RECORD + PLAYER_X), MAP_TILE_SHIFT);
    const int64_t pz = Sra(S32At(ram, PLAYER_RECORD + PLAYER_Z), MAP_TILE_SHIFT);
    const int64_t py = S32At(ram, PLAYER_RECORD + PLAYER_Y);
    bool inside = cx <= px && px < cx + width && cz <= pz && pz < cz + depth;
    if (inside && ref != AREA_ANY_HEIGHT) {
        const int64_t h = S32(ref);
        // Both height limits are included: a reference of 0 accepts player y from -3200 to 2048.
        inside = h - AREA_BELOW <= py && py <= h + AREA_ABOVE;
    }
    cpu[V0] = inside ? 1 : 0;
}

// Gives the world position of one vertex of the object's model in its current animation pose. The
// vertex is scaled, then turned, then moved to the object's position; another order would give a
// different point.
void GetObjectAttachPoint(uint8_t* ram, CpuState& cpu) {
    const uint32_t o = cpu[A0], vertex = cpu[A1], result = cpu[A2];
    Core_StackFrame frame(cpu, 16);
    const uint32_t v = frame.Base(), angles = v + 8;
    // A model not loaded gives the vertex (0, 0, 0): the object's position.
    Core_Call(ram, cpu, GetAnimatedVertex,
              {OBJECT_PACK_BASE + Ram_Read16(ram, o + OBJECT_TYPE_ID), Ram_Read8(ram, o + OBJECT_ANIMATION),
               Ram_Read16(ram, o + OBJECT_ANIM_TIME), vertex, v});
    // Scale 4096 is one, so a coordinate of 100 at scale 2048 becomes 50. The loop relies on the
    // three scale fields lying in x, y, z order, and each result is cut to 16 bits.
    for (uint32_t k = 0; k < 3; ++k) {
        const int32_t scaled = Sra(MulWrap(S16At(ram, v + 2 * k), S16At(ram, o + OBJECT_SCALE_X + 2 * k)), 12);
        Ram_Write16(ram, v + 2 * k, uint16_t(scaled));
    }
    Ram_Write16(ram, angles, Ram_Read16(ram, o + OBJECT_ROT_X));
    // Half a turn is added to the heading alone; a sum past 65535 wraps, which does not change the
    // direction.
    Ram_Write16(ram, angles + 2, uint16_t(Ram_Read16(ram, o + OBJECT_HEADING) + 2048));
    Ram_Write16(ram, angles + 4, Ram_Read16(ram, o + OBJECT_ROT_Z));
    Core_Call(ram, cpu, RotateVectorByAngles, {angles, v, result});
    // The rotation left an offset from the object in the caller's three words, and the position is
    // added in place. The words count as a world position only after this loop.
    for (uint32_t k = 0; k < 3; ++k)
        Ram_Write32(ram, result + 4 * k, U32(AddWrap(S32At(ram, result + 4 * k), S32At(ram, o + OBJECT_X + 4 * k))));
}

DM_ROUTINES(
    DM_ROUTINE(0x80037A1C, ApplyFootprintTable),
    DM_ROUTINE(0x80037C0C, CopyMapBlock),
    DM_ROUTINE(0x80038AF0, FindCollidingObject),
    DM_ROUTINE(0x80038C0C, FindObjectInReach),
    DM_ROUTINE(0x80039448, GetObjectAttachPoint),
    DM_ROUTINE(0x8003955C, IsPlayerInArea));
