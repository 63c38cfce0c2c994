// Footprint tables and map blocks on the grid, with an off-grid cell read
// as 0 and written never; the reach, collision and area queries; the
// attach point of an animated model's vertex.
#include <cmath>
#include <random>
#include <vector>

#include "game/objects/object_query.h"
#include "game/core/game_heap.h"
#include "game/core/game_math.h"
#include "game/render/model_packs.h"
#include "tools/lib/model_pack_writer.h"
#include "tests/game/objects/object_fixture.h"

namespace {

struct QueryTest : ObjectFixture {
    void Footprints(uint8_t layer, int32_t x, int32_t z, int32_t heading, uint32_t table, uint32_t variant,
                    uint32_t light) {
        V(ApplyFootprintTable, {layer, uint32_t(x), uint32_t(z), uint32_t(heading), table, variant, light});
    }
    void Block(uint32_t layers, int32_t sx, int32_t sz, int32_t dx, int32_t dz, int32_t width, int32_t depth,
               int32_t heading, uint32_t mask) {
        V(CopyMapBlock, {layers, uint32_t(sx), uint32_t(sz), uint32_t(dx), uint32_t(dz), uint32_t(width),
                         uint32_t(depth), uint32_t(heading), mask});
    }
    void RandomGrid(uint32_t seed) {
        std::mt19937 rng(seed);
        for (uint32_t i = 0; i < MAP_GRID_SIZE; ++i) W8(MAP_GRID + i, uint8_t(rng()));
    }
    // The grid and the 64 bytes on either side of it.
    std::vector<uint8_t> GridAndAround() const { return ReadBytes(MAP_GRID - 64, MAP_GRID_SIZE + 128); }
};

constexpr uint32_t TABLE = 0x8006F3B0;

}  // namespace

// Rows turned by the heading land on their cells with the variant's codes
// and models on the object's own and the other layer; 254 and 255 leave a
// byte; a light value other than 255 sets bit 7 of both layers' light byte.
TEST_F(QueryTest, FootprintRowsTurnWithTheHeading) {
    struct Row {
        int8_t dx, dz;
        uint8_t v0[4], v1[4];
    };
    const Row rows[] = {
        {0, 0, {7, 254, 30, 255}, {8, 254, 40, 255}},
        {1, 0, {254, 9, 255, 31}, {254, 10, 255, 41}},
        {0, 2, {11, 12, 32, 33}, {254, 254, 255, 255}},
        {-2, 1, {13, 14, 34, 35}, {15, 16, 36, 37}},
    };
    std::vector<uint8_t> table;
    for (const Row& r : rows) {
        for (uint8_t b : r.v0) table.push_back(b);
        for (uint8_t b : r.v1) table.push_back(b);
        table.push_back(uint8_t(r.dx));
        table.push_back(uint8_t(r.dz));
    }
    table.push_back(255);
    WriteBytes(TABLE, table);
    const uint32_t cx = 20, cz = 30;
    const int32_t x = int32_t(cx) * 2048 + 700, z = int32_t(cz) * 2048 + 1900;
    struct Case {
        int32_t heading;
        uint8_t layer;
        uint32_t variant, light;
    };
    for (const Case& c : {Case{0, 2, 0, 255}, Case{1024, 2, 1, 128}, Case{2048, 1, 0, 0}, Case{3072, 5, 1, 255},
                          Case{512, 2, 0, 128}, Case{3500, 1, 1, 255}}) {
        SCOPED_TRACE(testing::Message() << "heading " << c.heading << " variant " << c.variant);
        RandomGrid(uint32_t(c.heading));
        std::vector<uint8_t> want = ReadBytes(MAP_GRID, MAP_GRID_SIZE);
        // The rows' cells by the rotation in doubles (none of these offsets
        // lies near a cell border).
        const double a = 2 * M_PI * c.heading / 4096.0;
        const uint32_t own = c.layer == 1 ? 0 : 5, other = 5 - own;
        for (const Row& r : rows) {
            const int tx = int(cx) + int(std::floor(r.dx * std::cos(a) - r.dz * std::sin(a) + 1e-9));
            const int tz = int(cz) + int(std::floor(r.dx * std::sin(a) + r.dz * std::cos(a) + 1e-9));
            const size_t cell = size_t(tz) * MAP_ROW_SIZE + size_t(tx) * MAP_CELL_SIZE;
            const uint8_t* e = c.variant ? r.v1 : r.v0;
            if (e[0] != 254) want[cell + own + 3] = e[0];
            if (e[1] != 254) want[cell + other + 3] = e[1];
            if (e[2] != 255) want[cell + own + 0] = e[2];
            if (e[3] != 255) want[cell + other + 0] = e[3];
            if (c.light != 255) {
                want[cell + 4] = uint8_t((want[cell + 4] & 0x7F) | c.light);
                want[cell + 9] = uint8_t((want[cell + 9] & 0x7F) | c.light);
            }
        }
        Footprints(c.layer, x, z, c.heading, TABLE, c.variant, c.light);
        EXPECT_EQ(ReadBytes(MAP_GRID, MAP_GRID_SIZE), want);
    }
}

// Rows that turn off the grid change nothing: neither a cell past the
// west or north edge nor the next row's first cell for one past the east
// edge. A table without its end row stops at the end of RAM.
TEST_F(QueryTest, FootprintRowsOffTheGridWriteNothing) {
    // Offsets -1 and +1 along x, -1 and +1 along z.
    const std::vector<uint8_t> table = {1, 1, 1, 1, 1, 1, 1, 1, uint8_t(-1), 0, 2, 2, 2, 2, 2, 2, 2, 2, 1, 0,
                                        3, 3, 3, 3, 3, 3, 3, 3, 0, uint8_t(-1), 4, 4, 4, 4, 4, 4, 4, 4, 0, 1, 255};
    WriteBytes(TABLE, table);
    RandomGrid(1);
    const std::vector<uint8_t> before = GridAndAround();
    // Cell (0, 0): only the +x and +z rows land on the grid.
    Footprints(2, 1000, 1000, 0, TABLE, 0, 255);
    std::vector<uint8_t> want = before;
    want[64 + MapCellAddr(1, 0) - MAP_GRID + 5 + 3] = 2;
    want[64 + MapCellAddr(1, 0) - MAP_GRID + 0 + 3] = 2;
    want[64 + MapCellAddr(1, 0) - MAP_GRID + 5 + 0] = 2;
    want[64 + MapCellAddr(1, 0) - MAP_GRID + 0 + 0] = 2;
    for (uint32_t b : {5u + 3, 0u + 3, 5u + 0, 0u + 0}) want[64 + MapCellAddr(0, 1) - MAP_GRID + b] = 4;
    EXPECT_EQ(GridAndAround(), want);
    // Cell (79, 79): only the -x and -z rows.
    RandomGrid(1);
    Footprints(2, 79 * 2048 + 5, 79 * 2048 + 5, 0, TABLE, 0, 255);
    want = before;
    for (uint32_t b : {5u + 3, 0u + 3, 5u + 0, 0u + 0}) {
        want[64 + MapCellAddr(78, 79) - MAP_GRID + b] = 1;
        want[64 + MapCellAddr(79, 78) - MAP_GRID + b] = 3;
    }
    EXPECT_EQ(GridAndAround(), want);
    // A position off the map altogether.
    RandomGrid(1);
    Footprints(2, -5000, 200000, 0, TABLE, 0, 128);
    EXPECT_EQ(GridAndAround(), before);
    // The last ten bytes of RAM as a table without an end row: one row read.
    const uint32_t last = 0x80000000u + RAM_SIZE - 10;
    WriteBytes(last, {9, 9, 9, 9, 9, 9, 9, 9, 0, 0});
    Footprints(2, 40 * 2048, 40 * 2048, 0, last, 0, 255);
    EXPECT_EQ(R8(MapCellAddr(40, 40) + 5 + 3), 9);
}

// Block k of a template, copied with each quarter turn r = -(heading >> 10)
// & 3: the turn chooses the corner of the destination the copy starts from
// and its steps per column and row, here as grid cell numbers (80 a row).
TEST_F(QueryTest, MapBlocksTurnByQuarterTurns) {
    const int32_t sx = 50, sz = 5, dx = 10, dz = 20;
    for (int32_t heading : {0, 700, 1024, 2000, 2048, 3072, 4095}) {
        for (auto [w, d] : {std::pair{3, 2}, {1, 4}, {2, 2}}) {
            SCOPED_TRACE(testing::Message() << "heading " << heading << " block " << w << " x " << d);
            Ram_Fill(ram, MAP_GRID, 0, MAP_GRID_SIZE);
            for (int k = 0; k < d; ++k)
                for (int j = 0; j < w; ++j) W8(MapCellAddr(uint32_t(sx + j), uint32_t(sz + k)) + 5, uint8_t(1 + j + 10 * k));
            Block(2, sx, sz, dx, dz, w, d, heading, 1);
            const int r = (-(heading >> 10)) & 3;
            int start, col, row;
            switch (r) {
                case 0: start = dx + 80 * dz, col = 1, row = 80; break;
                case 1: start = dx + 80 * (dz + w - 1), col = -80, row = 1; break;
                case 2: start = (dx + w - 1) + 80 * (dz + d - 1), col = -1, row = -80; break;
                default: start = (dx + d - 1) + 80 * dz, col = 80, row = -1; break;
            }
            std::vector<uint8_t> want(6400, 0);
            for (int k = 0; k < d; ++k)
                for (int j = 0; j < w; ++j) want[size_t(start + k * row + j * col)] = uint8_t(1 + j + 10 * k);
            for (int k = 0; k < d; ++k)  // the source block itself stays
                for (int j = 0; j < w; ++j) want[size_t((sx + j) + 80 * (sz + k))] = uint8_t(1 + j + 10 * k);
            std::vector<uint8_t> got(6400);
            for (uint32_t c = 0; c < 6400; ++c) got[c] = R8(MAP_GRID + 10 * c + 5);
            EXPECT_EQ(got, want);
        }
    }
    // Heading 1024 turns a 3 x 2 block copied to (10, 20) a quarter: its
    // first row runs down column 11, its second down column 10.
    Ram_Fill(ram, MAP_GRID, 0, MAP_GRID_SIZE);
    for (int k = 0; k < 2; ++k)
        for (int j = 0; j < 3; ++j) W8(MapCellAddr(uint32_t(sx + j), uint32_t(sz + k)) + 5, uint8_t(10 * k + j + 1));
    Block(2, sx, sz, 10, 20, 3, 2, 1024, 1);
    EXPECT_EQ(R8(MapCellAddr(11, 20) + 5), 1);
    EXPECT_EQ(R8(MapCellAddr(11, 21) + 5), 2);
    EXPECT_EQ(R8(MapCellAddr(11, 22) + 5), 3);
    EXPECT_EQ(R8(MapCellAddr(10, 20) + 5), 11);
    EXPECT_EQ(R8(MapCellAddr(10, 21) + 5), 12);
    EXPECT_EQ(R8(MapCellAddr(10, 22) + 5), 13);
}

// What each bit of the copy mask takes from the source and keeps of the
// destination, on both layers as the layer mask asks.
TEST_F(QueryTest, MapBlockCopyMaskAndLayers) {
    struct Case {
        uint32_t layers, mask;
        int32_t heading;
    };
    for (const Case& c : {Case{3, 45, 0}, Case{3, 45, 1024}, Case{1, 0x7F, 2048}, Case{2, 0x12, 0}, Case{2, 0x40, 3072},
                          Case{0, 0x7F, 0}, Case{3, 0, 0}}) {
        SCOPED_TRACE(testing::Message() << "layers " << c.layers << " mask " << c.mask << " heading " << c.heading);
        RandomGrid(c.mask * 7 + c.layers);
        const uint32_t src = MapCellAddr(60, 60), dst = MapCellAddr(5, 6);
        std::vector<uint8_t> want = ReadBytes(dst, 10);
        const std::vector<uint8_t> s = ReadBytes(src, 10);
        const int turn = (-(c.heading >> 10)) & 3;
        for (uint32_t layer = 0; layer < 2; ++layer) {
            if (!(c.layers & (1u << layer))) continue;
            uint8_t* d = want.data() + 5 * layer;
            const uint8_t* e = s.data() + 5 * layer;
            if (c.mask & 0x01) d[0] = e[0];
            if (c.mask & 0x02) d[1] = e[1];
            if (c.mask & 0x04) d[2] = uint8_t((d[2] & 0xFC) | ((e[2] + turn) & 3));
            if (c.mask & 0x08) d[3] = e[3];
            if (c.mask & 0x10) d[4] = uint8_t((d[4] & 0xC0) | (e[4] & 0x3F));
            if (c.mask & 0x20) d[4] = uint8_t((d[4] & ~0x40) | (e[4] & 0x40));
            if (c.mask & 0x40) d[4] = uint8_t((d[4] & ~0x80) | (e[4] & 0x80));
        }
        Block(c.layers, 60, 60, 5, 6, 1, 1, c.heading, c.mask);
        EXPECT_EQ(ReadBytes(dst, 10), want);
    }
    // Width 255 is no block, and empty blocks copy nothing.
    RandomGrid(3);
    const std::vector<uint8_t> before = GridAndAround();
    Block(3, 60, 60, 5, 6, 255, 2, 0, 0x7F);
    Block(3, 60, 60, 5, 6, 0, 2, 0, 0x7F);
    Block(3, 60, 60, 5, 6, 3, 0, 0, 0x7F);
    Block(3, 60, 60, 5, 6, -4, 3, 0, 0x7F);
    EXPECT_EQ(GridAndAround(), before);
}

// A block that reaches past the grid: destination cells off it are left
// out (nothing wraps into the next row), source cells off it read as 0, and
// a depth from map data of any size ends.
TEST_F(QueryTest, MapBlocksOffTheGridWriteOnlyInsideIt) {
    RandomGrid(5);
    std::vector<uint8_t> want = GridAndAround();
    auto cellAt = [&](uint32_t x, uint32_t z) { return size_t(64 + MapCellAddr(x, z) - MAP_GRID); };
    // Destination (78, 10), 4 wide: columns 78 and 79 only.
    Block(2, 40, 40, 78, 10, 4, 1, 0, 0x08);
    for (uint32_t j = 0; j < 2; ++j) want[cellAt(78 + j, 10) + 8] = R8(MapCellAddr(40 + j, 40) + 8);
    EXPECT_EQ(GridAndAround(), want);
    // Source (78, 20), 4 wide, onto (10, 30): the last two read 0.
    Block(2, 78, 20, 10, 30, 4, 1, 0, 0x08);
    for (uint32_t j = 0; j < 4; ++j) want[cellAt(10 + j, 30) + 8] = j < 2 ? R8(MapCellAddr(78 + j, 20) + 8) : 0;
    EXPECT_EQ(GridAndAround(), want);
    // Turned a half turn so that the block runs west and north of (1, 1).
    Block(1, 40, 40, -2, -2, 4, 4, 2048, 0x01);
    for (uint32_t j = 0; j < 2; ++j)
        for (uint32_t k = 0; k < 2; ++k)
            want[cellAt(j, k)] = R8(MapCellAddr(40 + (3 - (j + 2)), 40 + (3 - (k + 2))));
    EXPECT_EQ(GridAndAround(), want);
    // A depth of a billion ends at once; a destination far off writes
    // nothing.
    Block(3, 40, 40, 200, 5, 3, 1000000000, 0, 0x7F);
    Block(3, 40, 40, 5, -2000000000, 3, 1000000000, 0, 0x7F);
    EXPECT_EQ(GridAndAround(), want);
    Block(2, 40, 40, 7, 70, 1, 1000000000, 0, 0x01);
    for (uint32_t k = 0; k < 10; ++k) want[cellAt(7, 70 + k) + 5] = R8(MapCellAddr(40, 40 + k) + 5);
    EXPECT_EQ(GridAndAround(), want);
}

// The reach test: the point's cylinder against the object's, the type's
// reach added to the radius, then the facing within the tolerance (or any
// facing for flag bit 2); the double door is reached at a point moved in
// front of it.
TEST_F(QueryTest, FindObjectInReach) {
    SetType(5, {.kind = 64, .reach = 300, .height = 1000});
    PutObject(7, 5, 255, 10000, -100, 10000);
    const uint32_t point = 0x80100000;
    auto at = [&](int32_t x, int32_t y, int32_t z) {
        W32(point, uint32_t(x));
        W32(point + 4, uint32_t(y));
        W32(point + 8, uint32_t(z));
    };
    auto find = [&](uint32_t first, int32_t radius, int32_t height, int32_t facing, int32_t tolerance) {
        return S(FindObjectInReach, {first, point, uint32_t(radius), uint32_t(height), uint32_t(facing), uint32_t(tolerance)});
    };
    // 704 to the west of the object: it lies along +x, angle 3072.
    at(10000 - 704, -100, 10000);
    struct Case {
        uint32_t first;
        int32_t radius, facing, tolerance;
        int32_t want;
    };
    const Case cases[] = {
        {0, 404, 3072, 512, 7},          {0, 403, 3072, 512, -1},  // reach: radius + 300 against 704
        {0, 404, 3072 + 512, 512, 7},    {0, 404, 3072 + 513, 512, -1},
        {0, 404, 3072 - 512, 512, 7},    {0, 404, 3072 - 513, 512, -1},  // d = 3584 and 3583
        {7, 404, 3072, 512, 7},          {8, 404, 3072, 512, -1},
        {396, 404, 3072, 512, -1},       {0xFFFFFFFFu, 404, 3072, 512, -1},
        {0, 404, 0, 2048, 7},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "first " << c.first << " radius " << c.radius << " facing " << c.facing);
        EXPECT_EQ(find(c.first, c.radius, 500, c.facing & 0xFFF, c.tolerance), c.want);
    }
    // Heights: the object's span is the type's 1000 above its feet, the
    // point's the caller's height above it.
    at(10000 - 704, -100 - 1001, 10000);
    EXPECT_EQ(find(0, 404, 500, 3072, 512), -1);
    at(10000 - 704, -100 - 1000, 10000);
    EXPECT_EQ(find(0, 404, 500, 3072, 512), 7);
    at(10000 - 704, -100 + 500, 10000);
    EXPECT_EQ(find(0, 404, 500, 3072, 512), 7);
    at(10000 - 704, -100 + 501, 10000);
    EXPECT_EQ(find(0, 404, 500, 3072, 512), -1);
    // Flag bit 2: reachable facing away.
    at(10000 - 704, -100, 10000);
    W8(Obj(7) + OBJECT_FLAGS, OBJECT_FLAG_ANY_FACING);
    EXPECT_EQ(find(0, 404, 500, 1024, 100), 7);
    // A free slot is passed by; the next object in reach is found.
    W16(Obj(7) + OBJECT_TYPE_ID, OBJECT_TYPE_NONE);
    PutObject(9, 5, 255, 10000, -100, 10000);
    EXPECT_EQ(find(0, 404, 500, 3072, 512), 9);

    // The double door (kind 4): the test point 1792 along the heading's x
    // axis, the object's own height +12 (the type's is not read), no flag
    // shortcut.
    FreeAll();
    SetType(6, {.kind = 4, .reach = 100, .height = 1});
    PutObject(3, 6, 4, 20000, 0, 20000, 2, 2000);
    W8(Obj(3) + OBJECT_FLAGS, OBJECT_FLAG_ANY_FACING);
    // Heading 0: Q = P + (1792, 0); P 1792 + 600 west of the object gives Q
    // 600 west: facing 3072.
    at(20000 - 1792 - 600, -1500, 20000);
    EXPECT_EQ(find(0, 500, 100, 3072, 100), 3);
    // The test vector is (1792, 0, 0) whatever the stack held.
    for (uint32_t k = 2; k <= 256; k += 2) W16(cpu[SP] - k, 0x0400);
    EXPECT_EQ(find(0, 500, 100, 3072, 100), 3) << "over a used stack";
    EXPECT_EQ(find(0, 500, 100, 0, 100), -1) << "the facing test is made";
    EXPECT_EQ(find(0, 499, 100, 3072, 100), -1);
    // Heading 1024: Q = P + (0, 1792).
    W16(Obj(3) + OBJECT_HEADING, 1024);
    at(20000, -1500, 20000 - 1792 - 600);
    EXPECT_EQ(find(0, 500, 100, 0, 100), 3);
    at(20000 - 1792 - 600, -1500, 20000);
    EXPECT_EQ(find(0, 500, 100, 3072, 100), -1);
}

// The first solid object whose cylinder the body's meets, skipping free,
// hidden and non-solid objects and the object being updated.
TEST_F(QueryTest, FindCollidingObject) {
    SetType(1, {.collision = 300});
    SetType(2, {.collision = 0});
    auto find = [&](int32_t x, int32_t y, int32_t z, int32_t radius, int32_t height) {
        return S(FindCollidingObject, {uint32_t(x), uint32_t(y), uint32_t(z), uint32_t(radius), uint32_t(height)});
    };
    PutObject(4, 1, 255, 5000, 0, 5000, 2, 800);
    EXPECT_EQ(find(5000 + 496, 0, 5000, 200, 1000), 4) << "496 apart, within 200 + 300";
    EXPECT_EQ(find(5000 + 504, 0, 5000, 200, 1000), -1);
    EXPECT_EQ(find(5000, -801, 5000, 200, 1), -1) << "above the object's 800";
    EXPECT_EQ(find(5000, 1000, 5000, 200, 1000), 4) << "the body's 1000 reaches its feet";
    EXPECT_EQ(find(5000, 1001, 5000, 200, 1000), -1);
    struct Case {
        const char* what;
        uint16_t type;
        uint8_t layer;
        bool current;
        int32_t want;
    };
    const Case cases[] = {
        {"solid", 1, 2, false, 4},       {"free", OBJECT_TYPE_NONE, 2, false, 9}, {"hidden", 1, 0, false, 9},
        {"not solid", 2, 2, false, 9},   {"being updated", 1, 2, true, 9},        {"lower layer", 1, 1, false, 4},
    };
    PutObject(9, 1, 255, 5000, 0, 5000, 2, 800);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        W16(Obj(4) + OBJECT_TYPE_ID, c.type);
        W8(Obj(4) + OBJECT_LAYER, c.layer);
        W32(CURRENT_OBJECT, c.current ? Obj(4) : 0);
        EXPECT_EQ(find(5000, 0, 5000, 200, 1000), c.want);
    }
    // A moving object never meets itself.
    FreeAll();
    PutObject(0, 1, 96, 5000, 0, 5000, 2, 800);
    W32(CURRENT_OBJECT, Obj(0));
    EXPECT_EQ(find(5000, 0, 5000, 300, 800), -1);
}

TEST_F(QueryTest, IsPlayerInArea) {
    auto inside = [&](int32_t cx, int32_t cz, int32_t w, int32_t d, uint32_t ref) {
        return V(IsPlayerInArea, {uint32_t(cx), uint32_t(cz), uint32_t(w), uint32_t(d), ref});
    };
    // Heights round a reference of -1000: from 3200 above to 2048 below.
    for (auto [y, want] : {std::pair{-4200, 1u}, {-4201, 0u}, {1048, 1u}, {1049, 0u}, {-1000, 1u}}) {
        PlacePlayer(10 * 2048 + 5, y, 20 * 2048 + 2047);
        EXPECT_EQ(inside(10, 20, 1, 1, uint32_t(-1000)), want) << y;
        EXPECT_EQ(inside(10, 20, 1, 1, AREA_ANY_HEIGHT), 1u) << y;
    }
    PlacePlayer(10 * 2048, 0, 20 * 2048);
    struct Case {
        int32_t cx, cz, w, d;
        uint32_t want;
    };
    for (const Case& c : {Case{10, 20, 1, 1, 1}, Case{9, 19, 2, 2, 1}, Case{11, 20, 3, 3, 0}, Case{8, 20, 2, 1, 0},
                          Case{10, 21, 1, 1, 0}, Case{10, 18, 1, 2, 0}, Case{10, 20, 0, 1, 0}, Case{0, 0, 80, 80, 1}}) {
        EXPECT_EQ(inside(c.cx, c.cz, c.w, c.d, AREA_ANY_HEIGHT), c.want) << c.cx << "," << c.cz << " " << c.w << "x" << c.d;
    }
}

// The vertex of the object's animated model, scaled by the object, turned
// by its angles (the heading turned half round, as the drawer does) and
// moved to its position; a model not loaded gives the position itself.
TEST_F(QueryTest, GetObjectAttachPoint) {
    const uint32_t o = Obj(81), out = 0x80100000;
    PutObject(81, 12, 81, 30000, -2000, 40000);
    W8(o + OBJECT_ANIMATION, 3);
    W16(o + OBJECT_ANIM_TIME, 2222);
    W16(o + OBJECT_SCALE_X, 2048);
    W16(o + OBJECT_SCALE_Y, 4096);
    W16(o + OBJECT_SCALE_Z, 8192);
    // Without the model: the position.
    V(GetObjectAttachPoint, {o, 17, out});
    EXPECT_EQ(int32_t(R32(out)), 30000);
    EXPECT_EQ(int32_t(R32(out + 4)), -2000);
    EXPECT_EQ(int32_t(R32(out + 8)), 40000);
    // A still model in the type's pack slot (256 + 12) whose vertex 17 is
    // (100, -200, 300).
    tools::TmdObject model;
    for (int k = 0; k < 18; ++k) model.vertices.push_back({int16_t(k), int16_t(-k), int16_t(2 * k)});
    model.vertices[17] = {100, -200, 300};
    model.normals = {{0, 0, -4096}};
    tools::TmdPolygon quad;
    quad.header = 0x2C000709u;
    quad.vertex = {0, 1, 2, 3};
    model.polygons = {quad};
    // Object packs live in blocks of the model-pack heap: a block in use.
    W8(0x80140000 - BLOCK_HEADER_SIZE + BLOCK_STATE, BLOCK_USED);
    WriteBytes(0x80140000, tools::BuildStaticPack({model}));
    V(RegisterModelPack, {256 + 12, 0x80140000});
    struct Case {
        int16_t heading;
        int32_t x, y, z;
    };
    // Scaled (50, -200, 600); heading 0 draws it turned by 2048 (x and z
    // negated), heading 2048 untouched.
    for (const Case& c : {Case{0, 30000 - 50, -2000 - 200, 40000 - 600}, Case{2048, 30000 + 50, -2000 - 200, 40000 + 600}}) {
        W16(o + OBJECT_HEADING, uint16_t(c.heading));
        const uint32_t sp = cpu[SP];
        V(GetObjectAttachPoint, {o, 17, out});
        EXPECT_EQ(cpu[SP], sp);
        EXPECT_EQ(int32_t(R32(out)), c.x) << c.heading;
        EXPECT_EQ(int32_t(R32(out + 4)), c.y);
        EXPECT_EQ(int32_t(R32(out + 8)), c.z);
    }
    // The roll (+40) is the third angle, over a stack of zeros: the point
    // is the scaled vertex turned by (0, heading + 2048, roll).
    W16(o + OBJECT_HEADING, 2048);
    W16(o + OBJECT_ROT_Z, 1024);
    const uint32_t angles = 0x80100100, vec = 0x80100110, turned = 0x80100120;
    W16(angles, 0);
    W16(angles + 2, 4096);
    W16(angles + 4, 1024);
    W16(vec, 50);
    W16(vec + 2, uint16_t(-200));
    W16(vec + 4, 600);
    V(RotateVectorByAngles, {angles, vec, turned});
    for (uint32_t k = 4; k <= 64; k += 4) W32(cpu[SP] - k, 0);
    V(GetObjectAttachPoint, {o, 17, out});
    EXPECT_EQ(int32_t(R32(out)), 30000 + int32_t(R32(turned)));
    EXPECT_EQ(int32_t(R32(out + 4)), -2000 + int32_t(R32(turned + 4)));
    EXPECT_EQ(int32_t(R32(out + 8)), 40000 + int32_t(R32(turned + 8)));
    EXPECT_NE(int32_t(R32(out + 4)), -2000 - 200) << "rolled";
}
