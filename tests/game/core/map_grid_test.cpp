// The map grid's layer choice and the collision programs, on grids and shape
// tables from our writers; random grids and programs stay in the result
// block and end.
#include <cstring>
#include <random>

#include "core/call.h"
#include "game/core/map_grid.h"
#include "tests/support/guest_fixture.h"
#include "tools/lib/collision_writer.h"
#include "tools/lib/map_grid_writer.h"

using namespace tools;

namespace {

constexpr uint32_t FLOOR_BIT = 0x80000000u, CEILING_BIT = 0x40000000u;

struct GridTest : GuestFixture {
    MapGridImage grid;
    std::vector<CollisionShape> shapes;

    void Load() {
        const std::vector<uint8_t> g = BuildMapGrid(grid);
        ASSERT_EQ(g.size(), 64000u);
        Ram_CopyIn(ram, MAP_GRID, g.data(), g.size());
        const std::vector<uint8_t> t = BuildCollisionTable(shapes);
        ASSERT_LE(t.size(), COLLISION_PROGRAM_SIZE);
        Ram_Fill(ram, COLLISION_PROGRAM, 0, COLLISION_PROGRAM_SIZE);
        Ram_CopyIn(ram, COLLISION_PROGRAM, t.data(), t.size());
    }
    // One cell (tx, tz) with the two layers given, shape codes 0 and 1.
    void OneCell(int tx, int tz, uint8_t lowerHeight, uint8_t upperHeight, CollisionShape lower,
                 CollisionShape upper = CollisionShape{}, uint8_t lowerRotation = 0, uint8_t upperRotation = 0) {
        shapes = {std::move(lower), std::move(upper)};
        MapLayerRecord& l = grid.At(tx, tz, 0);
        l.height = lowerHeight;
        l.shape = 0;
        l.rotation = lowerRotation;
        MapLayerRecord& u = grid.At(tx, tz, 1);
        u.height = upperHeight;
        u.shape = 1;
        u.rotation = upperRotation;
        Load();
    }
    uint32_t V(HostFunction fn, std::initializer_list<uint32_t> args) { return Core_Call(ram, cpu, fn, args); }
    // MapFloorHeight, then the program, as the callers do.
    uint32_t Physics(int32_t x, int32_t y, int32_t z, int32_t radius, uint32_t height, int32_t layerY) {
        V(MapFloorHeight, {uint32_t(x), uint32_t(layerY), uint32_t(z)});
        return V(Map_CalculatePhysics, {uint32_t(x), uint32_t(y), uint32_t(z), uint32_t(radius), height});
    }
    uint32_t Physics(int32_t x, int32_t y, int32_t z, int32_t radius, uint32_t height) {
        return Physics(x, y, z, radius, height, y);
    }
    int32_t Floor() const { return int32_t(R32(COLLISION_FLOOR)); }
    int32_t Ceiling() const { return int32_t(R32(COLLISION_CEILING)); }
    int32_t Base() const { return int32_t(R32(COLLISION_BASE_FLOOR)); }
    int32_t LayerOffset() const { return int16_t(R16(COLLISION_LAYER_OFFSET)); }
};

CollisionShape Shape(std::vector<CollisionOp> ops, int16_t scale = 4096) {
    CollisionShape s;
    s.scale = scale;
    s.ops = std::move(ops);
    return s;
}

uint32_t U(int32_t v) { return uint32_t(v); }

// Cell (3, 5): tile-local coordinates lx, lz at x = 3 * 2048 + lx.
constexpr int TX = 3, TZ = 5;
int32_t X(int32_t lx) { return TX * 2048 + lx; }
int32_t Z(int32_t lz) { return TZ * 2048 + lz; }

}  // namespace

TEST_F(GridTest, DocumentedCases) {
    // Layer choice: lower 10, upper 30.
    OneCell(TX, TZ, 10, 30, Shape({}), Shape({}));
    EXPECT_EQ(int32_t(V(MapFloorHeight, {U(X(5)), U(-3840), U(Z(5))})), -3840);
    EXPECT_EQ(LayerOffset(), 5);
    EXPECT_EQ(R32(COLLISION_CELL), MapCellAddr(TX, TZ));
    EXPECT_EQ(int32_t(V(MapFloorHeight, {U(X(5)), U(-3700), U(Z(5))})), -1280);
    EXPECT_EQ(LayerOffset(), 0);
    // With lower height 0 the upper layer is always picked.
    OneCell(TX, TZ, 0, 30, Shape({}), Shape({}));
    for (int32_t y : {200000, 127, 0, -3700, -3840, -500000}) {
        V(MapFloorHeight, {U(X(5)), U(y), U(Z(5))});
        EXPECT_EQ(LayerOffset(), 5) << y;
    }

    // A program of count 0.
    OneCell(TX, TZ, 4, 0, Shape({}));
    EXPECT_EQ(Physics(X(100), -300, Z(100), 100, 500), 0u);
    EXPECT_EQ(Floor(), 100000);
    EXPECT_EQ(Ceiling(), -512 - 40000);
    EXPECT_EQ(int32_t(R32(COLLISION_SURFACE)), 100000);
    EXPECT_EQ(int32_t(R32(COLLISION_MARK)), 100000);
    EXPECT_EQ(R32(COLLISION_LAYER_RECORD), MapCellAddr(TX, TZ));

    // [4096, 1, 16, -256] on height 4.
    OneCell(TX, TZ, 4, 0, Shape({FlatFloor(-256)}));
    EXPECT_EQ(Physics(X(100), -700, Z(100), 100, 500), 4u);
    EXPECT_EQ(Floor(), -768);
    EXPECT_EQ(Physics(X(100), -768, Z(100), 100, 500), 0u);
    EXPECT_EQ(Floor(), -768);

    // Wall block 32, w = 512, k = 0, r = 100: hit for lx up to 612.
    // (A lower layer of height 0 always gives the upper one.)
    OneCell(TX, TZ, 0, 0, Shape({}), Shape({WallBlock(512, 0, -1000, 0)}));
    EXPECT_EQ(Physics(X(612), 0, Z(1000), 100, 500), 5u);
    EXPECT_EQ(Floor(), -1000);
    EXPECT_EQ(Physics(X(613), 0, Z(1000), 100, 500), 0u);
    EXPECT_EQ(Floor(), 100000);

    // Two 64s: the first switches to the upper layer's program from its
    // start, the second ends the run.
    OneCell(TX, TZ, 1, 8, Shape({SwitchLayer(), FlatFloor(-100)}), Shape({Mark(5), SwitchLayer(), FlatFloor(-50)}));
    EXPECT_EQ(Physics(X(100), 0, Z(100), 100, 500), 0u);
    EXPECT_EQ(LayerOffset(), 5);
    EXPECT_EQ(Base(), -1024);
    EXPECT_EQ(int32_t(R32(COLLISION_MARK)), -1019);
    EXPECT_EQ(Floor(), 100000);
    EXPECT_EQ(R32(COLLISION_LAYER_RECORD), MapCellAddr(TX, TZ)) << "the layer record word is not rewritten";

    // Stairs 48, depth 256, step 128, at v = 600: n = 2, three steps up.
    OneCell(TX, TZ, 2, 0, Shape({Stairs(-50, 0, 2047, 0, 128, 256)}));
    EXPECT_EQ(Physics(X(1000), 0, Z(600), 10, 500), 4u);
    EXPECT_EQ(Floor(), -256 - 50 - 384);
}

TEST_F(GridTest, Operations) {
    struct Case {
        const char* what;
        std::vector<CollisionOp> ops;
        int32_t lx, lz, y, radius;
        uint32_t height;
        uint8_t rotation;
        uint32_t flags;
        int32_t floor, ceiling;
    };
    // The upper layer of a cell whose lower layer has height 0 (so the
    // upper one is picked), at height 0: base 0, no ceiling = -40000.
    const Case cases[] = {
        {"flat floor below the feet", {FlatFloor(100)}, 9, 9, 0, 10, 500, 0, 0, 100, -40000},
        {"the lower of two floors", {FlatFloor(-50), FlatFloor(-20)}, 9, 9, 0, 10, 500, 0, 4, -50, -40000},
        {"slab above the head", {Slab(-1000, -1200)}, 9, 9, 0, 10, 500, 0, 0, 100000, -1000},
        {"head inside a slab", {Slab(-400, -600)}, 9, 9, 0, 10, 500, 0, 8, 100000, -400},
        {"standing on a slab", {Slab(-100, -300)}, 9, 9, -300, 10, 500, 0, 0, -300, -100000},
        {"surface ignored as floor and ceiling", {Surface(-200)}, 9, 9, 0, 10, 500, 0, 0, 100000, -40000},
        {"surface as a floor", {Surface(-200)}, 9, 9, 0, 10, 500 | FLOOR_BIT, 0, 4, -200, -40000},
        {"surface floor takes over the flat floor", {Surface(-200), FlatFloor(-300)}, 9, 9, 0, 10,
         500 | FLOOR_BIT, 0, 4, -200, -40000},
        {"surface floor not taken below the feet", {Surface(200), FlatFloor(-300)}, 9, 9, 0, 10,
         500 | FLOOR_BIT, 0, 4, -300, -40000},
        {"surface as a ceiling over the head", {Surface(-600)}, 9, 9, 0, 10, 500 | CEILING_BIT, 0, 0, 100000, -600},
        {"surface ceiling at the head", {Surface(-500)}, 9, 9, 0, 10, 500 | CEILING_BIT, 0, 8, 100000, -500},
        {"wall block passed below", {WallBlock(512, -600, -900, 0)}, 100, 9, 0, 10, 500, 0, 0, 100000, -600},
        {"wall rotated a quarter: u = 2048 - lz", {WallBlock(100, 0, -900, 1)}, 9, 1950, 0, 10, 500, 0, 5, -900,
         -40000},
        {"layer rotation adds to the operand's", {WallBlock(100, 0, -900, 1)}, 1950, 1950, 0, 10, 500, 1, 5, -900,
         -40000},
        {"wall rotated twice: u = 2048 - lx", {WallBlock(100, 0, -900, 2)}, 1950, 9, 0, 10, 500, 0, 5, -900, -40000},
        {"wall rotated thrice: u = lz", {WallBlock(100, 0, -900, 3)}, 1950, 50, 0, 10, 500, 0, 5, -900, -40000},
        {"wall block lower than the floor found", {FlatFloor(-1000), WallBlock(512, 0, -900, 0)}, 100, 9, 0, 10, 500,
         0, 4, -1000, -40000},
        {"inner corner by its second arm", {InnerCorner(100, 0, -900, 0)}, 1000, 1990, 0, 10, 500, 0, 5, -900,
         -40000},
        {"outer corner needs both arms", {OuterCorner(100, 0, -900, 0)}, 50, 1000, 0, 10, 500, 0, 0, 100000, -40000},
        {"outer corner hit", {OuterCorner(100, 0, -900, 0)}, 50, 1990, 0, 10, 500, 0, 5, -900, -40000},
        {"diagonal corner", {DiagonalCorner(300, 0, -900, 0)}, 100, 1850, 0, 10, 500, 0, 6, -900, -40000},
        {"diagonal corner missed", {DiagonalCorner(300, 0, -900, 0)}, 200, 1800, 0, 10, 500, 0, 0, 100000, -40000},
        {"stairs outside their band", {Stairs(0, 500, 900, 0, 128, 256)}, 389, 600, 0, 10, 500, 0, 0, 100000,
         -40000},
        {"stairs band widened by the radius", {Stairs(0, 500, 900, 0, 128, 256)}, 910, 600, 0, 10, 500, 0, 4, -384,
         -40000},
        {"opening needs a wall first", {Opening(0, 2048, -10, -1500, 0)}, 9, 1000, 0, 10, 500, 0, 0, 100000, -40000},
        {"opening in a wall", {WallBlock(512, 0, -900, 0), Opening(100, 1900, 0, -1500, 0)}, 100, 1000, 0, 10, 500, 0,
         0, 0, -1500},
        {"opening with a low lintel", {WallBlock(512, 0, -900, 0), Opening(100, 1900, 0, -400, 0)}, 100, 1000, 0, 10,
         500, 0, 8, 0, -400},
        {"opening with a sill keeps the climb", {WallBlock(512, 0, -900, 0), Opening(100, 1900, -200, -1500, 0)},
         100, 1000, 0, 10, 500, 0, 5, -200, -1500},
        {"opening beside the body", {WallBlock(512, 0, -900, 0), Opening(1200, 1900, 0, -1500, 0)}, 100, 1000, 0, 10,
         500, 0, 5, -900, -40000},
        {"diagonal stairs clamped low", {DiagonalStairs(0, 1000, 3000, 0, 100, 200)}, 1900, 100, 0, 10, 500, 0, 0,
         0, -40000},
        {"diagonal stairs", {DiagonalStairs(0, 1000, 3000, 0, 100, 200)}, 1000, 1000, 0, 10, 500, 0, 4, -500,
         -40000},
        {"diagonal stairs clamped high", {DiagonalStairs(0, 1000, 3000, 0, 100, 200)}, 0, 2047, 0, 10, 500, 0, 4,
         -1000, -40000},
        {"unknown opcodes take no operands", {RawOp(99), RawOp(7), FlatFloor(-10)}, 9, 9, 0, 10, 500, 0, 4, -10,
         -40000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        OneCell(TX, TZ, 0, 0, Shape({}), Shape(c.ops), 0, c.rotation);
        EXPECT_EQ(Physics(X(c.lx), c.y, Z(c.lz), c.radius, c.height), c.flags);
        EXPECT_EQ(Floor(), c.floor);
        EXPECT_EQ(Ceiling(), c.ceiling);
    }
}

// The operations at their exact bounds (radius 10, body height 500 from y
// 0: its top at -500): a wall reaches w + r (u = lx at rotation 0); an
// inner corner either arm (the far arm 2048 - lz), an outer corner both,
// a diagonal corner their sum; a block or slab whose underside is level
// with the top passes over the head; the stairs' band and the opening's
// span widen and narrow by the radius, both ends included.
TEST_F(GridTest, OperationsAtTheirBounds) {
    struct Case {
        const char* what;
        std::vector<CollisionOp> ops;
        int32_t lx, lz;
        uint32_t flags;
        int32_t floor, ceiling;
    };
    const Case cases[] = {
        {"wall at its reach", {WallBlock(100, 0, -900, 0)}, 110, 9, 5, -900, -40000},
        {"wall one past", {WallBlock(100, 0, -900, 0)}, 111, 9, 0, 100000, -40000},
        {"inner corner's far arm at its reach", {InnerCorner(100, 0, -900, 0)}, 1000, 1938, 5, -900, -40000},
        {"inner corner's far arm one past", {InnerCorner(100, 0, -900, 0)}, 1000, 1937, 0, 100000, -40000},
        {"inner corner's near arm at its reach", {InnerCorner(100, 0, -900, 0)}, 110, 1000, 5, -900, -40000},
        {"outer corner at both reaches", {OuterCorner(100, 0, -900, 0)}, 110, 1938, 5, -900, -40000},
        {"outer corner, near arm one past", {OuterCorner(100, 0, -900, 0)}, 111, 1938, 0, 100000, -40000},
        {"outer corner, far arm one past", {OuterCorner(100, 0, -900, 0)}, 110, 1937, 0, 100000, -40000},
        {"diagonal at its reach", {DiagonalCorner(300, 0, -900, 0)}, 100, 1838, 6, -900, -40000},
        {"diagonal one past", {DiagonalCorner(300, 0, -900, 0)}, 100, 1837, 0, 100000, -40000},
        {"block's underside level with the top", {WallBlock(512, -500, -900, 0)}, 100, 9, 0, 100000, -500},
        {"block's underside one below the top", {WallBlock(512, -499, -900, 0)}, 100, 9, 5, -900, -40000},
        {"slab's underside level with the top", {Slab(-500, -700)}, 9, 9, 0, 100000, -500},
        {"slab's underside one below the top", {Slab(-499, -700)}, 9, 9, 8, 100000, -499},
        {"stairs band's near end", {Stairs(0, 500, 900, 0, 128, 256)}, 490, 600, 4, -384, -40000},
        {"stairs band one before", {Stairs(0, 500, 900, 0, 128, 256)}, 489, 600, 0, 100000, -40000},
        {"stairs band one past", {Stairs(0, 500, 900, 0, 128, 256)}, 911, 600, 0, 100000, -40000},
        {"opening's near end", {WallBlock(512, 0, -900, 0), Opening(100, 1900, 0, -1500, 0)}, 100, 110, 0, 0, -1500},
        {"opening one before", {WallBlock(512, 0, -900, 0), Opening(100, 1900, 0, -1500, 0)}, 100, 109, 5, -900,
         -40000},
        {"opening's far end", {WallBlock(512, 0, -900, 0), Opening(100, 1900, 0, -1500, 0)}, 100, 1890, 0, 0, -1500},
        {"opening one past", {WallBlock(512, 0, -900, 0), Opening(100, 1900, 0, -1500, 0)}, 100, 1891, 5, -900,
         -40000},
        {"opening's lintel level with the top", {WallBlock(512, 0, -900, 0), Opening(100, 1900, 0, -500, 0)}, 100,
         1000, 0, 0, -500},
        {"opening's lintel one below the top", {WallBlock(512, 0, -900, 0), Opening(100, 1900, 0, -499, 0)}, 100,
         1000, 8, 0, -499},
        {"a floor level with the feet is no climb", {FlatFloor(0)}, 9, 9, 0, 0, -40000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        OneCell(TX, TZ, 0, 0, Shape({}), Shape(c.ops), 0, 0);
        EXPECT_EQ(Physics(X(c.lx), 0, Z(c.lz), 10, 500), c.flags);
        EXPECT_EQ(Floor(), c.floor);
        EXPECT_EQ(Ceiling(), c.ceiling);
    }
}

// More bounds of the operations (radius 10, body height 500 from y 0: the
// top at -500): a slab whose upper surface is level with the top is stood
// on; a surface floor level with the feet is no climb and leaves the flat
// floors their turn; a block no higher than the floor found, or whose top is
// level with the feet, sets no flag; a stairs candidate equal to the floor
// found changes nothing. The surface level word (0x801DD58C) holds the last
// surface.
TEST_F(GridTest, MoreOperationsAtTheirBounds) {
    struct Case {
        const char* what;
        std::vector<CollisionOp> ops;
        int32_t lx, lz;
        uint32_t height;
        uint32_t flags;
        int32_t floor, ceiling, surface;
    };
    const Case cases[] = {
        {"slab's upper surface level with the top", {Slab(-400, -500)}, 9, 9, 500, 0, -500, -100000, 100000},
        {"surface floor level with the feet", {Surface(0), FlatFloor(-300)}, 9, 9, 500 | FLOOR_BIT, 4, -300, -40000,
         0},
        {"surface level kept", {Surface(-250)}, 9, 9, 500, 0, 100000, -40000, -250},
        {"block level with the floor found", {FlatFloor(-900), WallBlock(512, 0, -900, 0)}, 100, 9, 500, 4, -900,
         -40000, 100000},
        {"block's top level with the feet", {WallBlock(512, 200, 0, 0)}, 100, 9, 500, 0, 0, -40000, 100000},
        {"stairs candidate equal to the floor", {Slab(-100, -384), Stairs(0, 500, 900, 0, 128, 256)}, 490, 600, 500, 0,
         -384, -100000, 100000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        OneCell(TX, TZ, 0, 0, Shape({}), Shape(c.ops), 0, 0);
        EXPECT_EQ(Physics(X(c.lx), 0, Z(c.lz), 10, c.height), c.flags);
        EXPECT_EQ(Floor(), c.floor);
        EXPECT_EQ(Ceiling(), c.ceiling);
        EXPECT_EQ(int32_t(R32(0x801DD58C)), c.surface);
    }
}

// A program runs its count of operations: a floor written right after its
// last one is not part of it.
TEST_F(GridTest, AProgramRunsItsCountOfOperationsAndNoMore) {
    OneCell(TX, TZ, 0, 0, Shape({}), Shape({FlatFloor(-100)}), 0, 0);
    const uint32_t program = COLLISION_PROGRAM + R16(COLLISION_PROGRAM + 2 * 1);
    ASSERT_EQ(int16_t(R16(program + 2)), 1);
    W16(program + 8, 16);
    W16(program + 10, uint16_t(-777));
    Physics(X(9), 0, Z(9), 10, 500);
    EXPECT_EQ(Floor(), -100);
}

TEST_F(GridTest, ScaleRadiusAndDivideByZero) {
    // The program's scale applies to the radius; a switch scales it again.
    OneCell(TX, TZ, 0, 0, Shape({}), Shape({WallBlock(512, 0, -900, 0)}, 2048));
    EXPECT_EQ(Physics(X(612), 0, Z(9), 200, 500), 5u);
    EXPECT_EQ(Physics(X(613), 0, Z(9), 200, 500), 0u);
    // Lower 1, upper 0: the lower layer is picked, then switched from;
    // 400 x 0.5 x 0.5 = 100.
    OneCell(TX, TZ, 1, 0, Shape({SwitchLayer()}, 2048), Shape({WallBlock(512, 0, -900, 0)}, 2048));
    EXPECT_EQ(Physics(X(612), 0, Z(9), 400, 500), 5u);
    EXPECT_EQ(LayerOffset(), 5);
    EXPECT_EQ(Physics(X(613), 0, Z(9), 400, 500), 0u);
    // A stairs depth of 0: the divide trap line and n = 0.
    OneCell(TX, TZ, 0, 0, Shape({}), Shape({Stairs(0, 0, 2047, 0, 128, 0)}));
    StartCapture();
    const uint32_t flags = Physics(X(9), 0, Z(600), 10, 500);
    const std::string out = EndCapture();
    EXPECT_EQ(flags, 4u);
    EXPECT_EQ(Floor(), -128);
    EXPECT_NE(out.find("[PS1] BREAK instruction hit! Code: "), std::string::npos);
}

TEST_F(GridTest, CollideAndCollideBodyPickTheirLayerAboveTheFeet) {
    // Lower layer at 0, upper at 10 (y = -1280), each with a flat floor.
    OneCell(TX, TZ, 1, 10, Shape({FlatFloor(0)}), Shape({FlatFloor(0)}));
    // MapCollide looks 1280 above the feet: a step of up to 10 levels.
    EXPECT_EQ(int32_t(V(MapCollide, {U(X(9)), U(-128), U(Z(9)), 100, 1700})), -1280);
    EXPECT_EQ(LayerOffset(), 5);
    EXPECT_EQ(int32_t(V(MapCollide, {U(X(9)), 200, U(Z(9)), 100, 1700})), -128);
    EXPECT_EQ(LayerOffset(), 0);
    // MapCollideBody looks at half the body's height; the flag bits of the
    // height word fall off. 850 above y = -430 is level 10: the upper
    // floor, above the feet.
    EXPECT_EQ(V(MapCollideBody, {U(X(9)), U(-430), U(Z(9)), 100, 1700 | FLOOR_BIT}), 4u);
    EXPECT_EQ(LayerOffset(), 5);
    // 850 above y = -300 is level 9 (the whole height would reach 15).
    EXPECT_EQ(V(MapCollideBody, {U(X(9)), U(-300), U(Z(9)), 100, 1700 | FLOOR_BIT}), 0u);
    EXPECT_EQ(LayerOffset(), 0);
    EXPECT_EQ(Floor(), -128);
    // MapFloorHeightOnLayer: 2 is the upper layer, anything else the lower,
    // run at that layer's base floor.
    EXPECT_EQ(int32_t(V(MapFloorHeightOnLayer, {2, U(X(9)), U(Z(9)), 100, 1700})), -1280);
    EXPECT_EQ(LayerOffset(), 5);
    EXPECT_EQ(int32_t(V(MapFloorHeightOnLayer, {1, U(X(9)), U(Z(9)), 100, 1700})), -128);
    EXPECT_EQ(LayerOffset(), 0);
}

// The layer a height picks, at the level of the other layer's height
// exactly and one below it: with the upper height at or above the lower,
// the upper layer from its own level up (or always, when the lower height
// is 0); with the upper below the lower, the lower layer from its level up
// (or always, when the upper height is 0). Level L of y is -(y >> 7).
TEST_F(GridTest, TheLayerChoiceAtTheOtherLayersLevel) {
    struct Case {
        uint8_t lower, upper;
        int32_t y;
        int layerOffset;
    } cases[] = {
        {4, 10, -1280, 5},  // level 10: the upper layer
        {4, 10, -1279, 5},  // (-1279 >> 7 is -10)
        {4, 10, -1152, 0},  // level 9
        {0, 10, 0, 5},      // no lower height
        {10, 4, -1280, 0},  // level 10: the lower layer
        {10, 4, -1152, 5},  // level 9: the upper
        {10, 0, 0, 0},      // no upper height
        {7, 7, -896, 5},    // equal heights: the upper from their level
        {7, 7, -768, 0},
    };
    for (const Case& c : cases) {
        OneCell(TX, TZ, c.lower, c.upper, Shape({}), Shape({}));
        V(MapFloorHeight, {U(X(9)), U(c.y), U(Z(9))});
        EXPECT_EQ(LayerOffset(), c.layerOffset) << int(c.lower) << " " << int(c.upper) << " y " << c.y;
        const int chosen = c.layerOffset == 5 ? c.upper : c.lower;
        EXPECT_EQ(Base(), -chosen * 128) << int(c.lower) << " " << int(c.upper) << " y " << c.y;
    }
}

TEST_F(GridTest, OffTheMapUsesTheDummyCell) {
    // Every real cell has floor 10 and a flat floor; the dummy cell's
    // (zero) layers run shape 0 at base 0.
    shapes = {Shape({FlatFloor(-7)})};
    MapLayerRecord l;
    l.height = 10;
    grid.Fill(0, l);
    grid.Fill(1, l);
    Load();
    Ram_Fill(ram, MAP_DUMMY_CELL, 0, 10);
    struct Pos {
        int32_t x, z;
    };
    for (Pos p : {Pos{-1, 100}, Pos{100, -1}, Pos{0x28000, 100}, Pos{100, 0x28000}, Pos{-2048 * 81, 5}}) {
        SCOPED_TRACE(testing::Message() << p.x << "," << p.z);
        EXPECT_EQ(V(MapFloorHeight, {U(p.x), U(-5000), U(p.z)}), 0u);
        EXPECT_EQ(R32(COLLISION_CELL), MAP_DUMMY_CELL);
        EXPECT_EQ(Base(), 0);
        EXPECT_EQ(int32_t(V(MapFloorHeightOnLayer, {2, U(p.x), U(p.z), 100, 1700})), -7);
        EXPECT_EQ(R32(COLLISION_CELL), MAP_DUMMY_CELL);
        EXPECT_EQ(R32(COLLISION_LAYER_RECORD), MAP_DUMMY_CELL + 5);
        EXPECT_EQ(int32_t(V(MapCollide, {U(p.x), 0, U(p.z), 100, 1700})), -7);
    }
    // The map's edges are inside.
    V(MapFloorHeight, {0x27FFF, U(-5000), 0x27FFF});
    EXPECT_EQ(R32(COLLISION_CELL), MapCellAddr(79, 79));
    EXPECT_EQ(Base(), -1280);
    V(MapFloorHeightOnLayer, {0, 0, 0, 100, 1700});
    EXPECT_EQ(R32(COLLISION_CELL), MapCellAddr(0, 0));
}

TEST_F(GridTest, RandomGridsAndProgramsStayInTheResultBlockAndEnd) {
    std::mt19937 rng(1234);
    std::vector<uint8_t> before(RAM_SIZE);
    const uint32_t resultFirst = COLLISION_CELL & RAM_MASK, resultEnd = (COLLISION_MARK + 4) & RAM_MASK;
    // The call's stack arguments below the test stack are the caller's.
    const uint32_t stackLow = (TEST_STACK - 64) & RAM_MASK, stackHigh = TEST_STACK & RAM_MASK;
    ASSERT_LT(resultEnd, stackLow);
    for (int round = 0; round < 24; ++round) {
        // Random bytes over the grid, the shape table and the dummy cell;
        // every other round points the shapes into the table so that more
        // programs are read whole.
        for (uint32_t i = 0; i < MAP_GRID_SIZE; ++i) W8(MAP_GRID + i, uint8_t(rng()));
        for (uint32_t i = 0; i < COLLISION_PROGRAM_SIZE; ++i) W8(COLLISION_PROGRAM + i, uint8_t(rng()));
        for (uint32_t i = 0; i < 10; ++i) W8(MAP_DUMMY_CELL + i, uint8_t(rng()));
        if (round % 2) {
            for (uint32_t code = 0; code < 256; ++code) W16(COLLISION_PROGRAM + 2 * code, uint16_t(512 + (rng() % 5600)));
        }
        Ram_CopyOut(ram, 0x80000000, before.data(), RAM_SIZE);
        for (int q = 0; q < 400; ++q) {
            const int32_t x = int32_t(rng() % 0x30000) - 0x4000, z = int32_t(rng() % 0x30000) - 0x4000;
            const int32_t y = int32_t(rng() % 80000) - 60000, r = int32_t(rng() % 3000);
            const uint32_t h = uint32_t(rng());
            StartCapture();  // stairs of depth 0 print the trap line
            switch (q % 4) {
                case 0: V(MapCollide, {U(x), U(y), U(z), U(r), h}); break;
                case 1: V(MapCollideBody, {U(x), U(y), U(z), U(r), h}); break;
                case 2: V(MapFloorHeightOnLayer, {uint32_t(rng() % 3), U(x), U(z), U(r), h}); break;
                default: Physics(x, y, z, r, h); break;
            }
            EndCapture();
            const uint32_t cell = R32(COLLISION_CELL);
            ASSERT_TRUE(cell == MAP_DUMMY_CELL || (cell >= MAP_GRID && cell < MAP_GRID + MAP_GRID_SIZE));
            const int32_t offset = LayerOffset();
            ASSERT_TRUE(offset == 0 || offset == 5);
            if (q % 20 != 0) continue;
            // Nothing outside the result block (and the call's own stack
            // arguments) has changed.
            ASSERT_EQ(std::memcmp(ram, before.data(), resultFirst), 0);
            ASSERT_EQ(std::memcmp(ram + resultEnd, before.data() + resultEnd, stackLow - resultEnd), 0);
            ASSERT_EQ(std::memcmp(ram + stackHigh, before.data() + stackHigh, RAM_SIZE - stackHigh), 0);
        }
    }
}
