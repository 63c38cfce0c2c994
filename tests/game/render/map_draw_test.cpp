// Map drawing at the packet level: which cells and layers of the window are
// drawn, where (each packet traced back to its map cell through a camera
// looking straight down), with which light record and rotation, through
// which drawer, and what corrupt model numbers and grids do.
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstring>
#include <map>
#include <random>
#include <set>
#include <vector>

#include "core/call.h"
#include "game/core/game_globals.h"
#include "game/core/map_grid.h"
#include "game/render/graphics.h"
#include "game/render/map_draw.h"
#include "game/render/map_lighting.h"
#include "game/render/model_draw.h"
#include "game/render/scroll_textures.h"
#include "game/render/tile_draw.h"
#include "game/render/vertex_cache.h"
#include "game/render/visible_tiles.h"
#include "console/geometry/clip.h"
#include "console/geometry/gte_access.h"
#include "tests/game/render/tile_support.h"
#include "tests/support/guest_fixture.h"
#include "tools/lib/demo_render.h"
#include "tools/lib/map_grid_writer.h"
#include "tools/lib/math_tables.h"

using namespace tiletest;
using tools::TmdObject;
using tools::TmdPolygon;

namespace {

constexpr uint32_t EYE = 0x80110000, ANGLES = 0x80110010;
constexpr uint32_t MAP_LOADING_FLAG = MAP_LOAD_BLOCK, MAP_TEXTURE_PENDING = MAP_LOAD_BLOCK + 22;
constexpr int32_t HEIGHT = 20000;  // the eye above the upper floor

// A floor quad of a whole tile whose four corners carry different texture
// coordinates, so that a packet tells how the tile was turned.
TmdObject Floor() {
    TmdObject o;
    o.vertices = {{-1024, 0, 1024}, {1024, 0, 1024}, {-1024, 0, -1024}, {1024, 0, -1024}};
    o.normals = {{0, -4096, 0}};
    TmdPolygon p;
    p.header = FT4_LIT;
    p.vertex = {0, 1, 2, 3};
    p.normal = {0, 0, 0, 0};
    p.u = {0, 63, 0, 63};
    p.v = {0, 0, 63, 63};
    p.tpage = tools::DEMO_TILE_TPAGE;
    o.polygons = {p};
    return o;
}

// n floor quads over the whole tile, one on the other (only their number
// matters), with unused vertices added when asked.
TmdObject Strips(int n, int extraVertices = 0) {
    TmdObject o = Floor();
    o.polygons.assign(size_t(n), o.polygons[0]);
    for (int i = 0; i < extraVertices; ++i) o.vertices.push_back({0, 0, 0});
    return o;
}

struct MapDrawTest : GuestFixture {
    tools::MapGridImage map;
    int eyeX = 40, eyeZ = 40;

    void SetUp() override {
        GuestFixture::SetUp();
        tools::WriteMathTables(ram);
        FrameTables(ram, cpu);
        Core_Call(ram, cpu, InitClip, {0x80194B1C, 320, 240, 100, 0, 0x10000});
        Core_Call(ram, cpu, SetGteScreenOffset, {160, 120});
        Core_Call(ram, cpu, SetGteProjection, {200});
        W32(BASE_COLOUR, 0x00808080);
        // Tile models: the floor, the 16- and 15-strip objects, and 4 strips
        // with vertices enough that no copy of them fits the buffer.
        PlaceTmd(ram, cpu, {Floor(), Strips(16), Strips(15), Strips(4, 480)});
        W32(TMD_SLOT_TABLE, TILE_TMD);
        W32(CURRENT_TMD, 0);
        // The demo's light defaults; every record but the ones a test sets.
        const auto lights = tools::DemoLightDefaults();
        WriteBytes(LIGHT_DEFAULTS, lights);
        Call(ResetMapLighting);
        W32(LIGHT_DIRTY_FLAG, 1);
        Call(RotateLightMatrices);
        for (uint32_t i = 0; i < LIGHT_RECORD_COUNT; ++i) W16(LightRecordAddress(i) + LR_FOG, 32000);
        tools::MapLayerRecord lower, upper;
        lower.model = 250;
        upper.model = 0;
        upper.height = 100;
        map.Fill(0, lower);
        map.Fill(1, upper);
        Look(40, 40);
    }

    // The eye HEIGHT above the upper floor of cell (x, z), looking straight
    // down; the window's first cell 12 cells up and left of it.
    void Look(int x, int z) {
        eyeX = x, eyeZ = z;
        W32(EYE, uint32_t(x * 2048 + 1024));
        W32(EYE + 4, uint32_t(-12800 - HEIGHT));
        W32(EYE + 8, uint32_t(z * 2048 + 1024));
        W16(ANGLES, 1024);
        W16(ANGLES + 2, 0);
        W16(ANGLES + 4, 0);
        Args(EYE, ANGLES);
        Call(UpdateCamera);
        Window(x - 12, z - 12);
    }
    void Window(int32_t column, int32_t row) {
        W32(VT_ORIGIN_COLUMN, uint32_t(column));
        W32(VT_ORIGIN_ROW, uint32_t(row));
        Ram_Fill(ram, VISIBLE_TILE_GRID, 0, VISIBLE_GRID_BYTES);
    }
    void Mark(int x, int z, uint8_t bits) {
        const int32_t c = x - int32_t(R32(VT_ORIGIN_COLUMN)), r = z - int32_t(R32(VT_ORIGIN_ROW));
        ASSERT_TRUE(c >= 0 && c < 24 && r >= 0 && r < 24);
        W8(VISIBLE_TILE_GRID + 24 * uint32_t(r) + uint32_t(c), bits);
    }
    void Draw() {
        WriteBytes(MAP_GRID, tools::BuildMapGrid(map));
        FrameTables(ram, cpu);
        Call(DrawMap);
    }

    // A drawn packet traced back: the mean of its corners on the screen,
    // un-projected onto the floor at the distance its layer lies below the
    // eye.
    struct Drawn {
        int x, z;        // map cell
        uint32_t index;  // ordering-table entry
        uint32_t packet;
    };
    std::vector<Drawn> Traced(int32_t below = HEIGHT) const {
        std::vector<Drawn> out;
        for (const auto& l : AllLinked(ram)) {
            const int n = R8(l.packet + 3) == 12 ? 4 : 3;
            double sx = 0, sy = 0;
            for (int i = 0; i < n; ++i) {
                const uint32_t xy = R32(l.packet + 8 + 12 * uint32_t(i));
                sx += int16_t(xy) / double(n);
                sy += int16_t(xy >> 16) / double(n);
            }
            const double wx = eyeX * 2048 + 1024 + (sx - 160) * below / 200.0;
            const double wz = eyeZ * 2048 + 1024 - (sy - 120) * below / 200.0;
            out.push_back(Drawn{int(std::floor(wx / 2048)), int(std::floor(wz / 2048)), l.index, l.packet});
        }
        return out;
    }
    std::map<std::pair<int, int>, int> CellCounts(int32_t below = HEIGHT) const {
        std::map<std::pair<int, int>, int> c;
        for (const auto& d : Traced(below)) ++c[{d.x, d.z}];
        return c;
    }
};

TEST_F(MapDrawTest, TheMarkedLayersOfMarkedCellsAreDrawnWhereTheyLie) {
    // Layer 2 on four cells; layer 1 marked on a cell whose lower layer has
    // nothing to draw (model 250, 254) and on one that has a floor at height
    // 50; unmarked cells with floors stay out.
    map.At(41, 42, 0).model = 254;
    map.At(37, 38, 0) = map.At(37, 38, 1);
    map.At(37, 38, 0).height = 50;
    Mark(40, 40, 0x02);
    Mark(43, 39, 0x02);
    Mark(36, 44, 0x02);
    Mark(41, 42, 0x03);
    Mark(44, 43, 0x01);
    Mark(37, 38, 0x01);
    Draw();
    const auto upper = Traced();
    std::set<std::pair<int, int>> upperCells, lowerCells;
    for (const auto& d : upper) {
        // Upper floors lie HEIGHT below the eye: depth 5000, entry 5240.
        if (d.index == 5000 + 240) upperCells.insert({d.x, d.z});
    }
    for (const auto& d : Traced(HEIGHT + 6400))
        if (d.index == (HEIGHT + 6400) / 4 + 240) lowerCells.insert({d.x, d.z});
    EXPECT_EQ(upperCells, (std::set<std::pair<int, int>>{{40, 40}, {43, 39}, {36, 44}, {41, 42}}));
    EXPECT_EQ(lowerCells, (std::set<std::pair<int, int>>{{37, 38}}));
    EXPECT_EQ(upper.size(), 5u);
    EXPECT_EQ(cpu[SP], TEST_STACK);
}

TEST_F(MapDrawTest, TheWindowSkipsColumnsAndRowsOffTheMap) {
    // The window hangs over the map's west and south edges: negative columns
    // (their low byte is 128 or more) and rows of 80 and more are skipped.
    Look(2, 77);
    for (int dz = -3; dz <= 3; ++dz)
        for (int dx = -5; dx <= 5; ++dx) Mark(2 + dx, 77 + dz, 0x02);
    Draw();
    std::set<std::pair<int, int>> want;
    for (int dz = -3; dz <= 3; ++dz)
        for (int dx = -5; dx <= 5; ++dx)
            if (2 + dx >= 0 && 77 + dz < 80) want.insert({2 + dx, 77 + dz});
    std::set<std::pair<int, int>> got;
    for (const auto& d : Traced()) got.insert({d.x, d.z});
    EXPECT_EQ(got, want);
    EXPECT_EQ(Traced().size(), want.size());
}

// The map ends after row 79 and column 79 whatever lies past them: over the
// east and south edges a window with floors under row 80 (the bytes after
// the grid) draws none of them, and column 80 is not the next row's column
// 0. The window itself ends after its column 23: column 0 of the next row
// marks no cell of this one.
TEST_F(MapDrawTest, TheMapEndsAfterItsRow79AndColumn79AndTheWindowAfterItsColumn23) {
    Look(77, 77);
    for (int z = 74; z <= 82; ++z)
        for (int x = 74; x <= 82; ++x) Mark(x, z, 0x02);
    WriteBytes(MAP_GRID, tools::BuildMapGrid(map));
    const uint32_t row79 = MAP_GRID + 79 * 800, row80 = MAP_GRID + 80 * 800;
    for (uint32_t x = 74; x < 80; ++x) WriteBytes(row80 + 10 * x, ReadBytes(row79 + 10 * x, 10));
    FrameTables(ram, cpu);
    Call(DrawMap);
    std::set<std::pair<int, int>> want, got;
    for (int z = 74; z < 80; ++z)
        for (int x = 74; x < 80; ++x) want.insert({x, z});
    for (const auto& d : Traced()) got.insert({d.x, d.z});
    EXPECT_EQ(got, want);

    Look(40, 40);
    Mark(28, 41, 0x02);
    Draw();
    got.clear();
    for (const auto& d : Traced()) got.insert({d.x, d.z});
    EXPECT_EQ(got, (std::set<std::pair<int, int>>{{28, 41}}));
}

TEST_F(MapDrawTest, EachTileTakesTheLightMatrixOfItsRotation) {
    // Record 9: only the rotation-2 matrix lights a floor (light from above);
    // rotation 0's is dark. The colour matrix gives white light, the back
    // colour a dim blue.
    const uint32_t L = LightRecordAddress(9);
    Ram_Fill(ram, L, 0, LIGHT_RECORD_SIZE);
    W16(L + LR_LIGHT_MATRIX + 2 * LR_MATRIX_STRIDE + 2, uint16_t(-4096));
    for (uint32_t c = 0; c < 3; ++c) W16(L + LR_COLOUR_MATRIX + 6 * c, 3000);
    W8(L + LR_BACK_COLOUR, 10);
    W8(L + LR_BACK_COLOUR + 1, 20);
    W8(L + LR_BACK_COLOUR + 2, 60);
    W16(L + LR_FOG, 32000);
    for (int r = 0; r < 4; ++r) {
        map.At(38 + 2 * r, 40, 1).light = 9;
        map.At(38 + 2 * r, 40, 1).rotation = uint8_t(r);
        Mark(38 + 2 * r, 40, 0x02);
    }
    Draw();
    const auto drawn = Traced();
    ASSERT_EQ(drawn.size(), 4u);
    Lighting lit, dark;
    lit.light = {0, -4096, 0, 0, 0, 0, 0, 0, 0};
    lit.colour = {3000, 0, 0, 3000, 0, 0, 3000, 0, 0};
    lit.back = dark.back = {10, 20, 60};
    const auto bright = ExpectedColour(lit, {0, -4096, 0}, 0);
    const auto dim = ExpectedColour(dark, {0, -4096, 0}, 0);
    for (const auto& d : drawn) {
        const int r = (d.x - 38) / 2;
        const auto want = r == 2 ? bright : dim;
        for (int i = 0; i < 4; ++i) {
            const auto got = Channels(R32(d.packet + 4 + 12 * uint32_t(i)));
            for (int c = 0; c < 3; ++c) EXPECT_NEAR(got[size_t(c)], want[size_t(c)], 1.01) << "rotation " << r;
        }
        // The tile's turn: where its texture's (0, 0) corner lands. The view
        // matrix with its rows (p, q, r) made (-r, q, p) places a model point
        // (x, z) at (z, -x) for one quarter turn; from straight above, +z is
        // up on the screen and +x right.
        int corner = -1;
        for (int i = 0; i < 4; ++i)
            if ((R32(d.packet + 12 + 12 * uint32_t(i)) & 0xFFFF) == 0) corner = i;
        ASSERT_GE(corner, 0);
        const uint32_t xy = R32(d.packet + 8 + 12 * uint32_t(corner));
        const double cx = eyeX * 2048 + 1024 + (int16_t(xy) - 160) * double(HEIGHT) / 200.0 - (d.x * 2048 + 1024);
        const double cz = eyeZ * 2048 + 1024 - (int16_t(xy >> 16) - 120) * double(HEIGHT) / 200.0 - (d.z * 2048 + 1024);
        // Model corner (-1024, +1024) turned r quarter turns.
        double mx = -1024, mz = 1024;
        for (int k = 0; k < r; ++k) {
            const double nx = mz, nz = -mx;
            mx = nx, mz = nz;
        }
        EXPECT_NEAR(cx, mx, 150) << "rotation " << r;
        EXPECT_NEAR(cz, mz, 150) << "rotation " << r;
    }
}

// A layer's light record is the low six bits of its byte +4: records 32-63
// are reached as well as 0-31, and the blocking and opening bits beside the
// index (bits 6 and 7) choose no other record. Every record here lights by
// its back colour alone, whose red byte is twice the record's number: the
// base colour (128, a half) makes a floor's red channel the number itself.
TEST_F(MapDrawTest, EachLayerTakesTheLightRecordOfItsLowSixBits) {
    for (uint32_t i = 0; i < LIGHT_RECORD_COUNT; ++i) {
        const uint32_t L = LightRecordAddress(i);
        Ram_Fill(ram, L, 0, LIGHT_RECORD_SIZE);
        W8(L + LR_BACK_COLOUR, uint8_t(2 * i));
        W16(L + LR_FOG, 32000);
    }
    struct Case {
        uint8_t light;
        bool blocks, opening;
        int record;
    };
    const Case cases[] = {{0, false, false, 0},  {9, false, false, 9},  {31, false, false, 31},
                          {32, false, false, 32}, {41, false, false, 41}, {63, false, false, 63},
                          {41, true, false, 41},  {32, false, true, 32},  {63, true, true, 63},
                          {9, true, true, 9}};
    constexpr int FIRST = 34;
    for (size_t i = 0; i < std::size(cases); ++i) {
        tools::MapLayerRecord& l = map.At(FIRST + int(i), 40, 1);
        l.light = cases[i].light;
        l.blocks = cases[i].blocks;
        l.opening = cases[i].opening;
        Mark(FIRST + int(i), 40, 0x02);
    }
    Draw();
    const auto drawn = Traced();
    ASSERT_EQ(drawn.size(), std::size(cases));
    for (const auto& d : drawn) {
        ASSERT_EQ(d.z, 40);
        ASSERT_TRUE(d.x >= FIRST && d.x < FIRST + int(std::size(cases)));
        const Case& c = cases[size_t(d.x - FIRST)];
        for (uint32_t k = 0; k < 4; ++k)
            EXPECT_EQ(Channels(R32(d.packet + 4 + 12 * k)), (std::array<int, 3>{c.record, 0, 0}))
                << "light byte " << int(c.light) << (c.blocks ? " blocking" : "") << (c.opening ? " opening" : "");
    }
}

TEST_F(MapDrawTest, WhileTheTileModelsLoadOnlyTheObjectsTheirHeadAdmitsAreDrawn) {
    for (int i = 0; i < 3; ++i) {
        map.At(39 + 2 * i, 40, 1).model = uint8_t(i == 0 ? 0 : (i == 1 ? 2 : 1));
        Mark(39 + 2 * i, 40, 0x02);
    }
    struct Case {
        int16_t loading;
        uint8_t pending;
        uint32_t flags;
        size_t cells;
    } cases[] = {{1, 1, 0, 0}, {1, 1, 2, 2}, {1, 1, 1, 1}, {2, 1, 0, 3}, {1, 0, 0, 3}};
    for (const auto& c : cases) {
        W16(MAP_LOADING_FLAG, uint16_t(c.loading));
        W8(MAP_TEXTURE_PENDING, c.pending);
        W32(TILE_TMD + 4, c.flags);
        Draw();
        EXPECT_EQ(CellCounts().size(), c.cells) << "loading " << c.loading << " pending " << int(c.pending)
                                                << " flags " << c.flags;
    }
}

TEST_F(MapDrawTest, TheCameraCellsGoToTheClippingDrawerAndTheNearestAreSubdivided) {
    // A short fog distance puts every corner's depth-cue factor out of
    // range, so the clipping drawer draws them directly: packets counted per
    // cell show the drawer and the subdivision.
    const uint32_t L = LightRecordAddress(0);
    W16(L + LR_FOG, 2000);
    struct Cell {
        int x, z;
        uint8_t model, bits;
        int packets;
    } cells[] = {
        {36, 40, 0, 0x02, 1},   // the plain drawer
        {38, 40, 0, 0x82, 1},   // the clipping drawer, whole
        {40, 40, 0, 0xC2, 4},   // subdivided: four quads
        {42, 40, 1, 0xC2, 16},  // 16 primitives: drawn whole
        {44, 40, 2, 0xC2, 60},  // 15 primitives: subdivided
        {40, 43, 3, 0xC2, 4},   // a copy too big for the buffer: drawn whole
    };
    for (const auto& c : cells) {
        map.At(c.x, c.z, 1).model = c.model;
        Mark(c.x, c.z, c.bits);
    }
    Draw();
    const auto counts = CellCounts();
    for (const auto& c : cells) {
        const auto it = counts.find({c.x, c.z});
        ASSERT_NE(it, counts.end()) << c.x << "," << c.z;
        EXPECT_EQ(it->second, c.packets) << "cell " << c.x << "," << c.z;
    }
    // The plain drawer links at mean depth + 240; the clipping drawer the
    // same here, both far from the clamps.
    for (const auto& d : Traced()) EXPECT_EQ(d.index, 5240u);
    EXPECT_EQ(cpu[SP], TEST_STACK);
}

TEST_F(MapDrawTest, CorruptModelNumbersAndGridsNeitherHangNorDrawNorWriteOutsideTheirAreas) {
    // Model numbers past the tile image's three objects (and its other
    // ones) are skipped; the rest of the map is drawn.
    for (int i = 0; i < 8; ++i) {
        map.At(37 + i, 40, 1).model = uint8_t(i < 4 ? i : 4 + 37 * i);
        Mark(37 + i, 40, 0x02);
    }
    Draw();
    const auto counts = CellCounts();
    std::set<std::pair<int, int>> cells;
    for (const auto& [cell, n] : counts) cells.insert(cell);
    EXPECT_EQ(cells, (std::set<std::pair<int, int>>{{37, 40}, {38, 40}, {39, 40}, {40, 40}}));

    // Random grids, visible bytes and window origins: every write lands in
    // the packet buffer, the ordering table, the vertex cache, the clipper's
    // lists and records, the stack, or one of the renderer's own words.
    std::mt19937 rng(9);
    std::vector<uint8_t> before(RAM_SIZE);
    for (int round = 0; round < 20; ++round) {
        for (uint32_t i = 0; i < MAP_GRID_SIZE; ++i) W8(MAP_GRID + i, uint8_t(rng()));
        for (uint32_t i = 0; i < VISIBLE_GRID_BYTES; ++i) W8(VISIBLE_TILE_GRID + i, uint8_t(rng()));
        W32(VT_ORIGIN_COLUMN, uint32_t(int32_t(rng() % 120) - 20));
        W32(VT_ORIGIN_ROW, uint32_t(int32_t(rng() % 120) - 20));
        W16(MAP_LOADING_FLAG, uint16_t(rng() % 3));
        W8(MAP_TEXTURE_PENDING, uint8_t(rng() % 2));
        FrameTables(ram, cpu);
        std::memcpy(before.data(), ram, RAM_SIZE);
        const auto t0 = std::chrono::steady_clock::now();
        Call(DrawMap);
        EXPECT_LT(std::chrono::steady_clock::now() - t0, std::chrono::seconds(10));
        EXPECT_EQ(cpu[SP], TEST_STACK);
        auto allowed = [](uint32_t a) {
            auto in = [a](uint32_t from, uint32_t to) { return a >= from && a < to; };
            return in(PACKET_AREA_START, PACKET_AREA_START + PACKET_BUFFER_SIZE) ||
                   in(FRAME_ORDERING_TABLES, FRAME_ORDERING_TABLES + 4 * FRAME_OT_ENTRIES) ||
                   in(PACKET_BUFFERS, PACKET_BUFFERS + 24) ||
                   in(SCREEN_VERTEX_CACHE, SCREEN_VERTEX_CACHE + 8 * SCREEN_VERTEX_CACHE_ENTRIES) ||
                   in(CLIP_RECORD_LISTS, 0x80194B1C + 16 * CLIP_VERTEX_SIZE) ||
                   in(TEST_STACK - 16384, TEST_STACK) || in(CURRENT_TMD, CURRENT_TMD + 4) ||
                   in(CURRENT_VERTEX_ARRAY, CURRENT_VERTEX_ARRAY + 4) || in(FOG_DISTANCE, FOG_DISTANCE + 4);
        };
        for (uint32_t off = 0; off < RAM_SIZE; ++off) {
            if (ram[off] != before[off]) {
                ASSERT_TRUE(allowed(0x80000000u | off)) << std::hex << (0x80000000u | off) << std::dec << " round " << round;
            }
        }
    }
}

}  // namespace
