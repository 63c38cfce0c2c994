// Footprints, the moving-body collision's mask with the enemy and object
// searches over enemies and objects of the test's own, and the contact body.
#include <cstring>
#include <random>
#include <vector>

#include "core/call.h"
#include "core/function_map.h"
#include "game/core/body_collision.h"
#include "game/core/map_grid.h"
#include "game/objects/enemy.h"
#include "game/objects/world_object.h"
#include "game/player/player_record.h"
#include "tests/support/guest_fixture.h"
#include "tools/lib/collision_writer.h"
#include "tools/lib/map_grid_writer.h"

using namespace tools;

namespace {

uint32_t U(int32_t v) { return uint32_t(v); }

struct BodyTest : GuestFixture {
    void SetUp() override {
        GuestFixture::SetUp();
        ClearObjects();
        ClearEnemies();
        // A flat map: every lower layer at height 1 (y = -128) with a flat
        // floor; the upper layers at 0 are never picked over it.
        MapGridImage grid;
        MapLayerRecord lower;
        lower.height = 1;
        lower.shape = 0;
        grid.Fill(0, lower);
        MapLayerRecord upper;
        upper.height = 0;
        upper.shape = 0;
        grid.Fill(1, upper);
        const std::vector<uint8_t> g = BuildMapGrid(grid);
        Ram_CopyIn(ram, MAP_GRID, g.data(), g.size());
        CollisionShape flat;
        flat.ops = {FlatFloor(0)};
        const std::vector<uint8_t> t = BuildCollisionTable({flat});
        Ram_CopyIn(ram, COLLISION_PROGRAM, t.data(), t.size());
    }
    void TearDown() override {
        Core_ClearFunctionMap();
        GuestFixture::TearDown();
    }
    void ClearEnemies() {
        for (uint32_t i = 0; i < ENEMY_SLOT_COUNT; ++i) W8(EnemySlotAddr(i) + ENEMY_ACTIVITY, 0);
    }
    // An active enemy (dying or not) of radius 100 and height 1000.
    void PlaceEnemy(uint32_t index, int32_t x, int32_t y, int32_t z, bool dying = false) {
        const uint32_t e = EnemySlotAddr(index);
        W8(e + ENEMY_ACTIVITY, ENEMY_ACTIVITY_ACTIVE);
        W8(e + ENEMY_ACTION, dying ? ENEMY_ACT_DEATH : 0);
        W32(e + ENEMY_FLAGS, 0);
        W32(e + ENEMY_X, U(x));
        W32(e + ENEMY_Y, U(y));
        W32(e + ENEMY_Z, U(z));
        W16(e + ENEMY_RADIUS, 100);
        W16(e + ENEMY_HEIGHT, 1000);
    }
    void ClearObjects() {
        for (uint32_t i = 0; i < WORLD_OBJECT_COUNT; ++i) W16(WorldObjectAddr(i) + OBJECT_TYPE_ID, OBJECT_TYPE_NONE);
    }
    // A solid object: type 9 (collision size 200), 1000 high, on the upper
    // layer.
    void PlaceSolidObject(uint32_t index, int32_t x, int32_t y, int32_t z) {
        const uint32_t o = WorldObjectAddr(index);
        W16(o + OBJECT_TYPE_ID, 9);
        W8(o + OBJECT_LAYER, 2);
        W16(o + OBJECT_HEIGHT, 1000);
        W32(o + OBJECT_X, U(x));
        W32(o + OBJECT_Y, U(y));
        W32(o + OBJECT_Z, U(z));
        W16(ObjectTypeAddr(9) + OBJECT_TYPE_COLLISION_SIZE, 200);
    }
    uint32_t Move(int32_t x, int32_t y, int32_t z, int32_t radius, uint32_t height, uint32_t mask) {
        return Core_Call(ram, cpu, MoveWithCollision, {U(x), U(y), U(z), U(radius), height, mask});
    }
    void Mark(int32_t x, int32_t z, int32_t radius, int32_t sign) {
        Core_Call(ram, cpu, MarkFootprint, {U(x), U(z), U(radius), U(sign)});
    }
    uint8_t Footprint(int tx, int tz) const { return R8(MapCellAddr(uint32_t(tx), uint32_t(tz)) + LAYER_FLAGS); }
    void PlacePlayer(int32_t x, int32_t y, int32_t z) {
        W32(PLAYER_RECORD + PLAYER_X, U(x));
        W32(PLAYER_RECORD + PLAYER_Y, U(y));
        W32(PLAYER_RECORD + PLAYER_Z, U(z));
        W32(PLAYER_RECORD + PLAYER_W, 0x5EED);
    }
};

}  // namespace

TEST_F(BodyTest, DocumentedCases) {
    // Radius 800 at x = 4096: e = 2848, tiles 0 to 3 on x.
    Mark(4096, 50000, 800, 1);
    for (int tx = 0; tx < 6; ++tx)
        for (int tz = 20; tz < 28; ++tz)
            EXPECT_EQ(Footprint(tx, tz), (tx <= 3 && tz >= 23 && tz <= 25) ? 4 : 0) << tx << "," << tz;
    Mark(4096, 50000, 800, -1);
    // At x = 1000: tiles -1 to 1; -1 is skipped.
    Mark(1000, 1000, 800, 1);
    EXPECT_EQ(Footprint(0, 0), 4);
    EXPECT_EQ(Footprint(1, 1), 4);
    EXPECT_EQ(Footprint(2, 0), 0);
    EXPECT_EQ(R8(MapCellAddr(79, 0) + LAYER_FLAGS), 0) << "no wrap to the row's other end";
    Mark(1000, 1000, 800, -1);
    EXPECT_EQ(Footprint(0, 0), 0);

    PlaceEnemy(7, 30000, 0, 30000);
    PlaceSolidObject(7, 30000, 0, 30000);
    // Mask 0x33 on an unoccupied cell: only the map.
    EXPECT_EQ(Move(30000, 0, 30000, 300, 1700, 0x33), 4u);
    EXPECT_EQ(int32_t(R32(COLLISION_ENEMY)), -1);
    EXPECT_EQ(int32_t(R32(COLLISION_OBJECT)), -1);
    EXPECT_EQ(R32(COLLISION_CONTACT_FLAGS), 4u);

    // Mask 0x90 next to the player: distance 1000, body radius 300.
    PlacePlayer(20000, -128, 20000);
    Mark(20000, 20000, 800, 1);
    EXPECT_EQ(Move(21000, -128, 20000, 300, 1700, 0x90), 0x80u);
    Core_Call(ram, cpu, GetContactBody, {});
    EXPECT_EQ(int32_t(R32(CONTACT_BODY_X)), 20000);
    EXPECT_EQ(int32_t(R32(CONTACT_BODY_Y)), -128);
    EXPECT_EQ(int32_t(R32(CONTACT_BODY_Z)), 20000);
    EXPECT_EQ(R32(CONTACT_BODY_W), 0x5EEDu);
    EXPECT_EQ(R16(CONTACT_BODY_RADIUS), 800);
    EXPECT_EQ(R16(CONTACT_BODY_HEIGHT), 1700);
}

TEST_F(BodyTest, FootprintsAddAndRemoveWithoutTouchingTheRotation) {
    std::mt19937 rng(8);
    for (uint32_t i = 0; i < MAP_GRID_SIZE; ++i) W8(MAP_GRID + i, uint8_t(rng()));
    const std::vector<uint8_t> before = ReadBytes(MAP_GRID, MAP_GRID_SIZE);
    struct Body {
        int32_t x, z, r;
    };
    std::vector<Body> bodies;
    for (int i = 0; i < 300; ++i) {
        Body b{int32_t(rng() % 0x38000) - 0x8000, int32_t(rng() % 0x38000) - 0x8000, int32_t(rng() % 6000)};
        if (i % 50 == 0) b.r = 0x7FFFF000;  // far wider than the map: bounded by the grid
        bodies.push_back(b);
        Mark(b.x, b.z, b.r, 1);
    }
    // Each stamped cell's rotation bits never change.
    for (uint32_t i = 0; i < MAP_GRID_SIZE; ++i) ASSERT_EQ(R8(MAP_GRID + i) & 3, before[i] & 3);
    for (const Body& b : bodies) Mark(b.x, b.z, b.r, -1);
    EXPECT_EQ(ReadBytes(MAP_GRID, MAP_GRID_SIZE), before);
}

// A footprint stamps exactly the cells from (x - e) >> 11 to (x + e) >> 11
// (and so in z), e = radius + 2048, both ends, and only those inside the
// grid; each by 4 x the sign.
TEST_F(BodyTest, AFootprintStampsExactlyItsRectangle) {
    struct Body {
        int32_t x, z, r;
        int tx0, tx1, tz0, tz1;
    };
    const Body bodies[] = {
        {10 * 2048 + 100, 20 * 2048 + 2000, 300, 8, 11, 19, 22},  // 18232 >> 11 .. 22928 >> 11 in x
        {10 * 2048, 20 * 2048, 0, 9, 11, 19, 21},                  // e = 2048 exactly
        {2048 - 1, 2048, 0, 0, 1, 0, 2},
        {100, 79 * 2048 + 2047, 0, 0, 1, 78, 79},                  // cut at the edges of the grid
        {-1, 5 * 2048, 0, 0, 0, 4, 6},                              // only tile 0 in x: (-1 + 2048) >> 11
        {79 * 2048 + 2047, 79 * 2048 + 2047, 0, 78, 79, 78, 79},    // 80 in both, cut to 79
        {5 * 2048, -1, 0, 4, 6, 0, 0},                              // only tile 0 in z
        {81 * 2048, 5 * 2048, 0, 80, 81, 4, 6},                     // starts at 80 in x: nothing
        {5 * 2048, 81 * 2048, 0, 4, 6, 80, 81},                     // starts at 80 in z: nothing
    };
    for (const Body& b : bodies) {
        for (uint32_t i = 0; i < MAP_GRID_SIZE; ++i) W8(MAP_GRID + i, 0);
        Ram_Fill(ram, MAP_GRID + MAP_GRID_SIZE, 0x5A, 1024);
        Mark(b.x, b.z, b.r, 1);
        for (uint32_t i = 0; i < 1024; ++i) ASSERT_EQ(R8(MAP_GRID + MAP_GRID_SIZE + i), 0x5A) << "past the grid " << i;
        for (int tz = 0; tz < 80; ++tz)
            for (int tx = 0; tx < 80; ++tx) {
                const bool inside = tx >= b.tx0 && tx <= b.tx1 && tz >= b.tz0 && tz <= b.tz1;
                ASSERT_EQ(Footprint(tx, tz), inside ? 4 : 0) << b.x << " " << b.z << " cell " << tx << " " << tz;
            }
        Mark(b.x, b.z, b.r, -1);
        for (uint32_t i = 0; i < MAP_GRID_SIZE; ++i) ASSERT_EQ(R8(MAP_GRID + i), 0) << i;
    }
}

TEST_F(BodyTest, EachMaskBitAsksItsQuery) {
    PlacePlayer(10000, -128, 10000);
    Mark(10000, 10000, 800, 1);
    struct Case {
        uint32_t mask;
        int32_t active, dying;  // enemies standing on the body, -1 none
        int32_t object;         // index of a solid object touching the body, -1 none
        uint32_t flags;
        int32_t enemy;
    };
    // The body stands 500 from the player (inside radius + 800), on the
    // flat floor at -128 with its feet there: no map contact flags. The
    // enemies stand on it (the search of active ones passes over a dying
    // one, the movement search counts it); the object stands 400 from it,
    // inside the two radii (300 + 200).
    const Case cases[] = {
        {0x00, 4, 3, 5, 0x00, -1}, {0x10, 4, 3, 5, 0x10, 4},   {0x10, -1, -1, 5, 0x00, -1},
        {0x10, -1, 3, 5, 0x00, -1}, {0x40, 4, 3, 5, 0x10, 3},  {0x50, 4, 3, 5, 0x10, 4},
        {0x20, 4, 3, 5, 0x20, -1}, {0x20, 4, 3, -1, 0x00, -1}, {0x30, 4, 3, 5, 0x30, 4},
        {0x80, 4, 3, 5, 0x80, -1}, {0xB1, 0, -1, 0, 0xB0, 0},  {0x61, 9, 8, -1, 0x10, 8},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "mask 0x" << std::hex << c.mask);
        ClearEnemies();
        if (c.active >= 0) PlaceEnemy(uint32_t(c.active), 10500, -128, 10000);
        if (c.dying >= 0) PlaceEnemy(uint32_t(c.dying), 10500, -128, 10000, true);
        ClearObjects();
        if (c.object >= 0) PlaceSolidObject(uint32_t(c.object), 10900, -128, 10000);
        EXPECT_EQ(Move(10500, -128, 10000, 300, 1200 | 0x80000000u, c.mask), c.flags);
        const bool askedObjects = (c.mask & 0x20) != 0;
        EXPECT_EQ(int32_t(R32(COLLISION_ENEMY)), c.enemy);
        EXPECT_EQ(int32_t(R32(COLLISION_OBJECT)), askedObjects ? c.object : -1);
        EXPECT_EQ(R32(COLLISION_CONTACT_FLAGS), c.flags);
    }
    // The enemy search takes the radius and the height without the flag
    // bits: an enemy 401 away is apart, one whose span ends 1201 above the
    // feet is apart too.
    ClearObjects();
    ClearEnemies();
    PlaceEnemy(6, 10500 - 401, -128, 10000);
    EXPECT_EQ(Move(10500, -128, 10000, 300, 1200 | 0x80000000u, 0x10), 0u);
    ClearEnemies();
    PlaceEnemy(6, 10500, -128 - 1201, 10000);
    EXPECT_EQ(Move(10500, -128, 10000, 300, 1200 | 0x80000000u, 0x10), 0u);
    ClearEnemies();
    PlaceEnemy(6, 10500, -128 - 1200, 10000);
    EXPECT_EQ(Move(10500, -128, 10000, 300, 1200 | 0x80000000u, 0x10), 0x10u);
    ClearEnemies();
    // The object search takes the radius and the height without the flag
    // bits: an object 501 away is apart, one whose span ends 1201 above the
    // feet is apart too.
    ClearObjects();
    PlaceSolidObject(5, 11001, -128, 10000);
    EXPECT_EQ(Move(10500, -128, 10000, 300, 1200 | 0x80000000u, 0x20), 0u);
    ClearObjects();
    PlaceSolidObject(5, 10900, -128 - 1201, 10000);
    EXPECT_EQ(Move(10500, -128, 10000, 300, 1200 | 0x80000000u, 0x20), 0u);
    ClearObjects();
    PlaceSolidObject(5, 10900, -128 - 1200, 10000);
    EXPECT_EQ(Move(10500, -128, 10000, 300, 1200 | 0x80000000u, 0x20), 0x20u);
}

TEST_F(BodyTest, MapBitsAndThePlayerCylinder) {
    // Without the map bit the map is not asked: the floor word stays.
    W32(COLLISION_FLOOR, 0x12345678);
    EXPECT_EQ(Move(5000, -1000, 5000, 300, 500, 0x00), 0u);
    EXPECT_EQ(R32(COLLISION_FLOOR), 0x12345678u);
    EXPECT_EQ(R32(COLLISION_CELL), MapCellAddr(2, 2));
    // With it: the program's flags (the floor at -128 is above feet at 0).
    EXPECT_EQ(Move(5000, 0, 5000, 300, 500, 0x01), 4u);
    EXPECT_EQ(int32_t(R32(COLLISION_FLOOR)), -128);
    // Mask 3 on a layer whose byte +4 has bit 6: blocked.
    W8(MapCellAddr(2, 2) + LAYER_LIGHT, 0x40 | 5);
    EXPECT_EQ(Move(5000, -128, 5000, 300, 500, 0x03), 1u);
    EXPECT_EQ(int32_t(R32(COLLISION_FLOOR)), -100000);
    EXPECT_EQ(Move(5000, -128, 5000, 300, 500, 0x01), 0u);
    EXPECT_EQ(int32_t(R32(COLLISION_FLOOR)), -128);

    // The player's cylinder: radius + 800 across, [y - height, y] against
    // [py - 1700, py].
    PlacePlayer(30000, -128, 30000);
    Mark(30000, 30000, 800, 1);
    struct Case {
        int32_t x, y, r, h;
        bool touch;
    };
    const Case cases[] = {
        {31000, -128, 300, 500, true},   {31050, -128, 300, 500, true},  {31110, -128, 300, 500, false},
        {30000, -1828, 300, 500, true},  {30000, -1829, 300, 500, false}, {30000, 500, 300, 628, true},
        {30000, 500, 300, 627, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.x << " " << c.y << " " << c.h);
        EXPECT_EQ(Move(c.x, c.y, 30000, c.r, U(c.h), 0x80) == 0x80u, c.touch);
    }
}

TEST_F(BodyTest, OffTheMapTheDummyCellDecides) {
    // The dummy cell carries no footprint: nobody is asked, even with
    // bodies standing there.
    Ram_Fill(ram, MAP_DUMMY_CELL, 0, 10);
    PlaceEnemy(2, -5000, 0, 1000);
    PlaceSolidObject(2, -5000, 0, 1000);
    EXPECT_EQ(Move(-5000, 0, 1000, 300, 500, 0x30), 0u);
    EXPECT_EQ(R32(COLLISION_CELL), MAP_DUMMY_CELL);
    PlaceEnemy(2, 1000, 0, 0x28000);
    PlaceSolidObject(2, 1000, 0, 0x28000);
    EXPECT_EQ(Move(1000, 0, 0x28000, 300, 500, 0x30), 0u);
    EXPECT_EQ(R32(COLLISION_CELL), MAP_DUMMY_CELL);
    // Nor does a row's neighbour stand in: x past the east edge of row 3
    // is not the first cell of row 4.
    Mark(1000, 4 * 2048 + 1000, 100, 1);
    PlaceEnemy(2, 0x28000 + 100, 0, 3 * 2048 + 1000);
    EXPECT_EQ(Move(0x28000 + 100, 0, 3 * 2048 + 1000, 300, 500, 0x30), 0u);
}

TEST_F(BodyTest, AnOccupiedCellWithNoBodyThereHasNoContact) {
    Mark(10000, 10000, 800, 1);
    PlaceEnemy(3, 20000, -128, 20000);
    PlaceSolidObject(3, 20000, -128, 20000);
    StartCapture();
    const uint32_t flags = Move(10000, -128, 10000, 300, 500, 0x70);
    const std::string out = EndCapture();
    EXPECT_EQ(flags, 0u);
    EXPECT_EQ(int32_t(R32(COLLISION_ENEMY)), -1);
    EXPECT_EQ(int32_t(R32(COLLISION_OBJECT)), -1);
    EXPECT_EQ(out.find("[FATAL]"), std::string::npos) << out;
}

// The first enemy slot and the first world object are bodies like any
// other: index 0 is not "none" (that is -1).
TEST_F(BodyTest, ContactBodyOfEnemyAndObjectZero) {
    const uint32_t slot = EnemySlotAddr(0);
    for (uint32_t i = 0; i < 4; ++i) W32(slot + 44 + 4 * i, 3000 + i);
    W16(slot + 28, 350);
    W16(slot + 30, 1200);
    W32(COLLISION_CONTACT_FLAGS, 0x10);
    W32(COLLISION_ENEMY, 0);
    W32(COLLISION_OBJECT, U(-1));
    Core_Call(ram, cpu, GetContactBody, {});
    for (uint32_t i = 0; i < 4; ++i) EXPECT_EQ(R32(CONTACT_BODY_X + 4 * i), 3000 + i);
    EXPECT_EQ(R16(CONTACT_BODY_RADIUS), 350);
    EXPECT_EQ(R16(CONTACT_BODY_HEIGHT), 1200);

    const uint32_t o = WorldObjectAddr(0);
    for (uint32_t i = 0; i < 4; ++i) W32(o + 20 + 4 * i, 9000 + i);
    W16(o + 6, 5);
    W16(0x801779F0 + 24 * 5 + 4, 260);
    W16(0x801779F0 + 24 * 5 + 8, 700);
    W32(COLLISION_CONTACT_FLAGS, 0x20);
    W32(COLLISION_ENEMY, U(-1));
    W32(COLLISION_OBJECT, 0);
    Core_Call(ram, cpu, GetContactBody, {});
    for (uint32_t i = 0; i < 4; ++i) EXPECT_EQ(R32(CONTACT_BODY_X + 4 * i), 9000 + i);
    EXPECT_EQ(R16(CONTACT_BODY_RADIUS), 260);
    EXPECT_EQ(R16(CONTACT_BODY_HEIGHT), 700);
}

TEST_F(BodyTest, ContactBody) {
    // An enemy.
    const uint32_t slot = EnemySlotAddr(12);
    for (uint32_t i = 0; i < 4; ++i) W32(slot + ENEMY_X + 4 * i, 1000 + i);
    W16(slot + ENEMY_RADIUS, 450);
    W16(slot + ENEMY_HEIGHT, 2100);
    W32(COLLISION_CONTACT_FLAGS, 0x10);
    W32(COLLISION_ENEMY, 12);
    W32(COLLISION_OBJECT, U(-1));
    Core_Call(ram, cpu, GetContactBody, {});
    for (uint32_t i = 0; i < 4; ++i) EXPECT_EQ(R32(CONTACT_BODY_X + 4 * i), 1000 + i);
    EXPECT_EQ(R16(CONTACT_BODY_RADIUS), 450);
    EXPECT_EQ(R16(CONTACT_BODY_HEIGHT), 2100);
    // An object: its position, the size and height of its type.
    const uint32_t o = WorldObjectAddr(300);
    for (uint32_t i = 0; i < 4; ++i) W32(o + OBJECT_X + 4 * i, 7000 + i);
    W16(o + OBJECT_TYPE_ID, 17);
    W16(ObjectTypeAddr(17) + OBJECT_TYPE_COLLISION_SIZE, 640);
    W16(ObjectTypeAddr(17) + OBJECT_TYPE_CONTACT_HEIGHT, 900);
    W32(COLLISION_CONTACT_FLAGS, 0x20);
    W32(COLLISION_ENEMY, U(-1));
    W32(COLLISION_OBJECT, 300);
    Core_Call(ram, cpu, GetContactBody, {});
    for (uint32_t i = 0; i < 4; ++i) EXPECT_EQ(R32(CONTACT_BODY_X + 4 * i), 7000 + i);
    EXPECT_EQ(R16(CONTACT_BODY_RADIUS), 640);
    EXPECT_EQ(R16(CONTACT_BODY_HEIGHT), 900);
    // The enemy goes before the object, the player before both.
    W32(COLLISION_ENEMY, 12);
    Core_Call(ram, cpu, GetContactBody, {});
    EXPECT_EQ(R16(CONTACT_BODY_RADIUS), 450);
    PlacePlayer(1, 2, 3);
    W32(COLLISION_CONTACT_FLAGS, 0x90);
    Core_Call(ram, cpu, GetContactBody, {});
    EXPECT_EQ(R32(CONTACT_BODY_X), 1u);
    EXPECT_EQ(R16(CONTACT_BODY_RADIUS), 800);
    // Nothing touched, or indices past their tables: nothing written.
    const std::vector<uint8_t> before = ReadBytes(CONTACT_BODY_X, 20);
    W32(COLLISION_CONTACT_FLAGS, 0);
    W32(COLLISION_ENEMY, U(-1));
    W32(COLLISION_OBJECT, U(-1));
    Core_Call(ram, cpu, GetContactBody, {});
    EXPECT_EQ(ReadBytes(CONTACT_BODY_X, 20), before);
    W32(COLLISION_ENEMY, 200);
    W32(COLLISION_OBJECT, 396);
    Core_Call(ram, cpu, GetContactBody, {});
    EXPECT_EQ(ReadBytes(CONTACT_BODY_X, 20), before);
}
