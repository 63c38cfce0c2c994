/*
 * Keeps a count of bodies on the map grid cells and uses it to decide when a body has to be tested
 * against others. MarkFootprint raises or lowers the counts around a body. MoveWithCollision
 * queries the map if asked, reads the count of the one cell in COLLISION_CELL, and runs the enemy,
 * object and player tests only if it is not zero. It leaves its findings in the shared COLLISION
 * words, which GetContactBody turns into a position, radius and height. GetContactBody must
 * therefore run before the next MoveWithCollision call replaces them.
 */
#include "game/core/body_collision.h"

#include "core/arith.h"
#include "core/call.h"
#include "core/console_ram.h"
#include "core/routine_list.h"
#include "game/core/game_math.h"
#include "game/core/map_grid.h"
#include "game/objects/enemy.h"
#include "game/objects/enemy_query.h"
#include "game/objects/object_query.h"
#include "game/objects/world_object.h"
#include "game/player/player_record.h"

namespace {

int32_t Arg(const CpuState& cpu, size_t reg) { return S32(cpu[reg]); }

int32_t ClampTile(int32_t t) { return t < 0 ? 0 : (t >= int32_t(MAP_GRID_TILES) ? int32_t(MAP_GRID_TILES) - 1 : t); }

void CopyWord(uint8_t* ram, uint32_t to, uint32_t from) { Ram_Write32(ram, to, Ram_Read32(ram, from)); }

}  // namespace

// A3 is a signed number of stamps: 1 adds 4 to each cell, and -1 becomes 0xFC, which takes 4 away
// modulo 256. A stamp must be removed with the same x, z and radius, or some cells keep a wrong
// count. The count has six bits, so a 64th stamp on one cell brings it back to zero.
void MarkFootprint(uint8_t* ram, CpuState& cpu) {
    const int32_t x = Arg(cpu, A0), z = Arg(cpu, A1), radius = Arg(cpu, A2);
    const uint8_t step = uint8_t(4 * cpu[A3]);
    // The extra 2048 is one tile, because the mover's test looks at a single cell. With x = 5000
    // and radius 300, e is 2348 and columns 1 to 3 are stamped, though the centre lies in column
    // 2.
    const int32_t e = AddWrap(radius, 2048);
    const int32_t x0 = Sra(SubWrap(x, e), 11), x1 = Sra(AddWrap(x, e), 11);
    const int32_t z0 = Sra(SubWrap(z, e), 11), z1 = Sra(AddWrap(z, e), 11);
    // Cells outside the grid are skipped: the walk covers only the part of
    // the rectangle inside it, so a huge radius costs at most the grid.
    if (x1 < 0 || z1 < 0 || x0 >= int32_t(MAP_GRID_TILES) || z0 >= int32_t(MAP_GRID_TILES)) return;
    // Clamping is right only after the return above; a rectangle wholly off the grid would
    // otherwise stamp an edge row or column.
    for (int32_t tz = ClampTile(z0); tz <= ClampTile(z1); ++tz) {
        for (int32_t tx = ClampTile(x0); tx <= ClampTile(x1); ++tx) {
            const uint32_t a = MapCellAddr(uint32_t(tx), uint32_t(tz)) + MAP_LOWER_LAYER + LAYER_FLAGS;
            // A multiple of 4: the rotation bits 0-1 never change.
            Ram_Write8(ram, a, uint8_t(Ram_Read8(ram, a) + step));
        }
    }
}

// Writes no position itself: the result is the flags, in V0 and in COLLISION_CONTACT_FLAGS.
void MoveWithCollision(uint8_t* ram, CpuState& cpu) {
    const int32_t x = Arg(cpu, A0), y = Arg(cpu, A1), z = Arg(cpu, A2), radius = Arg(cpu, A3);
    const uint32_t heightWord = Core_StackArg(ram, cpu, 0), mask = Core_StackArg(ram, cpu, 1);
    uint32_t flags = 0;
    if (mask & COLLIDE_MAP) {
        flags = Core_Call(ram, cpu, MapCollideBody, {U32(x), U32(y), U32(z), U32(radius), heightWord});
        if ((mask & COLLIDE_BLOCKING_LAYER) &&
            (Ram_Read8(ram, Ram_Read32(ram, COLLISION_LAYER_RECORD) + LAYER_LIGHT) & LAYER_BLOCKS_BIT)) {
            Ram_Write32(ram, COLLISION_FLOOR, U32(COLLISION_STOOD_ON_SLAB));
            flags |= CONTACT_WALL;
        }
    } else {
        // The console took this cell unchecked; off the map it read past the
        // grid's rows. Such positions use the dummy cell, as the map query does.
        Ram_Write32(ram, COLLISION_CELL, MapCellAt(x, z));
    }
    // The map query receives the whole height word, the body tests only these bits.
    const uint32_t height = heightWord & BODY_HEIGHT_MASK;
    int32_t enemy = -1, object = -1;
    const uint32_t cell = Ram_Read32(ram, COLLISION_CELL);
    // The body tests run only where some body has left its footprint.
    if (Ram_Read8(ram, cell + MAP_LOWER_LAYER + LAYER_FLAGS) & LAYER_FOOTPRINT_MASK) {
        const std::initializer_list<uint32_t> body = {U32(x), U32(y), U32(z), U32(radius), height};
        if (mask & COLLIDE_ENEMIES) {
            enemy = S32(Core_Call(ram, cpu, FindEnemyAt, body));
        } else if (mask & COLLIDE_ANY_ENEMIES) {
            enemy = S32(Core_Call(ram, cpu, FindEnemyCollision, body));
        }
        if (enemy != -1) flags |= CONTACT_ENEMY;
        if (mask & COLLIDE_OBJECTS) {
            object = S32(Core_Call(ram, cpu, FindCollidingObject, body));
            if (object != -1) flags |= CONTACT_OBJECT;
        }
        // This test sits behind the footprint check too, so a player whose footprint is not on
        // this cell is not reported.
        if (mask & COLLIDE_PLAYER) {
            // The body's span [y - height, y] against the player's, and the
            // horizontal distance against both radii.
            const int32_t d = Math_DistanceInCylinder(ram, PLAYER_RECORD + PLAYER_X, x, y, z,
                                                      AddWrap(radius, PLAYER_BODY_RADIUS), PLAYER_BODY_HEIGHT,
                                                      S32(height));
            if (d != -1) flags |= CONTACT_PLAYER;
        }
    }
    // Written on every call, with -1 for no body, so that no index from an earlier call survives.
    Ram_Write32(ram, COLLISION_ENEMY, U32(enemy));
    Ram_Write32(ram, COLLISION_OBJECT, U32(object));
    Ram_Write32(ram, COLLISION_CONTACT_FLAGS, flags);
    cpu[V0] = flags;
}

// When several bodies were hit, the player comes before the enemy and the enemy before the object:
// flags 0x90 with enemy 3 describe the player. With no contact the CONTACT_BODY fields keep their
// old values.
void GetContactBody(uint8_t* ram, CpuState& cpu) {
    (void)cpu;
    const uint32_t flags = Ram_Read32(ram, COLLISION_CONTACT_FLAGS);
    const int32_t enemy = S32(Ram_Read32(ram, COLLISION_ENEMY)), object = S32(Ram_Read32(ram, COLLISION_OBJECT));
    uint32_t position;
    int32_t radius, height;
    // An index past its table (a stale or broken contact word) counts as none.
    if (flags & CONTACT_PLAYER) {
        position = PLAYER_RECORD + PLAYER_X;
        radius = PLAYER_BODY_RADIUS;
        height = PLAYER_BODY_HEIGHT;
    } else if (enemy >= 0 && uint32_t(enemy) < ENEMY_SLOT_COUNT) {
        const uint32_t slot = EnemySlotAddr(uint32_t(enemy));
        position = slot + ENEMY_X;
        radius = Ram_Read16(ram, slot + ENEMY_RADIUS);
        height = Ram_Read16(ram, slot + ENEMY_HEIGHT);
    } else if (object >= 0 && uint32_t(object) < WORLD_OBJECT_COUNT) {
        const uint32_t o = WorldObjectAddr(uint32_t(object));
        const uint32_t type = Ram_Read16(ram, o + OBJECT_TYPE_ID);
        position = o + OBJECT_X;
        radius = 0;
        height = 0;
        if (type < OBJECT_TYPE_COUNT) {
            radius = Ram_Read16(ram, ObjectTypeAddr(type) + OBJECT_TYPE_COLLISION_SIZE);
            height = Ram_Read16(ram, ObjectTypeAddr(type) + OBJECT_TYPE_CONTACT_HEIGHT);
        }
    } else {
        return;
    }
    for (uint32_t i = 0; i < 4; ++i) CopyWord(ram, CONTACT_BODY_X + 4 * i, position + 4 * i);
    Ram_Write16(ram, CONTACT_BODY_RADIUS, uint16_t(radius));
    Ram_Write16(ram, CONTACT_BODY_HEIGHT, uint16_t(height));
}

DM_ROUTINES(
    DM_ROUTINE(0x8002E25C, MarkFootprint),
    DM_ROUTINE(0x8002E394, GetContactBody),
    DM_ROUTINE(0x8002E4F4, MoveWithCollision));
