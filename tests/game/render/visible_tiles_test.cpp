// The visible-tile grid: the window's placement and the view footprint for
// exact poses, the ring walk against a host model that finds each cell's
// inner neighbours by geometry (not by the walk's order), the cases that
// decide what is seen (a solid cell hides what lies behind it, openings to
// the other layer, the camera's own layer, cells off the map), the line and
// span routines, and
// hostile tables, cameras and grids that must write nothing outside the
// grid.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <random>
#include <vector>

#include "core/call.h"
#include "game/core/map_grid.h"
#include "game/render/vertex_cache.h"
#include "game/render/visible_tiles.h"
#include "tests/support/guest_fixture.h"
#include "tools/lib/map_grid_writer.h"
#include "tools/lib/math_tables.h"

namespace {

constexpr int G = 24;
using Grid = std::array<uint8_t, G * G>;

// Footprint values F0..F6 as {level, vertical} pairs.
using Table = std::array<std::array<int16_t, 2>, 7>;

// A rectangle ahead of the view (near and far corners share their x) when
// level, and a smaller square around the eye when vertical.
const Table RECTANGLE = {{{2048, 0}, {-768, -512}, {768, 512}, {-512, -512}, {-768, -512}, {768, 512}, {2560, 512}}};
// A trapezoid widening with the distance, as a view frustum's footprint.
const Table TRAPEZOID = {{{2048, 0}, {-512, -768}, {512, 768}, {-256, -768}, {-2816, -768}, {2816, 768}, {4096, 768}}};

struct VisibleTilesTest : GuestFixture {
    tools::MapGridImage map;

    void SetUp() override {
        GuestFixture::SetUp();
        tools::WriteMathTables(ram);
        // Lower layer: nothing drawn at height 0; upper layer: a floor at
        // height 100, as the demo's map 0 has them.
        tools::MapLayerRecord lower, upper;
        lower.model = 250;
        upper.model = 0;
        upper.height = 100;
        map.Fill(0, lower);
        map.Fill(1, upper);
        SetTable(RECTANGLE);
    }

    void SetTable(const Table& t) {
        for (uint32_t k = 0; k < 7; ++k) {
            W16(VIEW_FOOTPRINT_TABLE + 4 * k, uint16_t(t[k][0]));
            W16(VIEW_FOOTPRINT_TABLE + 4 * k + 2, uint16_t(t[k][1]));
        }
    }

    // The eye at the centre of map cell (cx, cz), y as given.
    void Camera(int32_t cx, int32_t cz, int32_t y, int16_t pitch, int16_t yaw) {
        CameraAt(cx * 2048 + 1024, y, cz * 2048 + 1024, pitch, yaw);
    }
    void CameraAt(int32_t x, int32_t y, int32_t z, int16_t pitch, int16_t yaw) {
        W32(VIEW_POSITION, uint32_t(x));
        W32(VIEW_POSITION + 4, uint32_t(y));
        W32(VIEW_POSITION + 8, uint32_t(z));
        W16(VIEW_ANGLES, uint16_t(pitch));
        W16(VIEW_ANGLES + 2, uint16_t(yaw));
        W32(CAMERA_CELL_X, uint32_t(x >> 11));
        W32(CAMERA_CELL_Z, uint32_t(z >> 11));
    }

    Grid Run() {
        const auto bytes = tools::BuildMapGrid(map);
        WriteBytes(MAP_GRID, bytes);
        Call(UpdateVisibleTiles);
        Grid g{};
        for (int i = 0; i < G * G; ++i) g[size_t(i)] = R8(VISIBLE_TILE_GRID + uint32_t(i));
        return g;
    }

    int32_t ColumnOffset() const { return int32_t(R32(VT_COLUMN_OFFSET)); }
    int32_t RowOffset() const { return int32_t(R32(VT_ROW_OFFSET)); }
};

uint8_t At(const Grid& g, int col, int row) { return g[size_t(row * G + col)]; }

// A footprint value between its level and its straight-up entries by the
// pitch's cosine: level + (up - level) x (4096 - cos pitch) >> 12.
int32_t Footprint(const Table& t, int k, int32_t cosPitch) {
    return t[size_t(k)][0] + ((t[size_t(k)][1] - t[size_t(k)][0]) * (4096 - cosPitch) >> 12);
}

TEST_F(VisibleTilesTest, TheWindowIsPlacedAheadOfTheView) {
    // F0 = 2048 when level: the camera's cell sits 8 cells from the window's
    // centre, against the view direction; looking straight up (F0 = 0) it
    // is the centre.
    struct Case {
        int16_t pitch, yaw;
        int col, row;
    } cases[] = {{0, 0, 12, 4}, {0, 1024, 20, 12}, {0, 2048, 12, 20}, {0, 3072, 4, 12}, {1024, 0, 12, 12},
                 {-1024, 1024, 12, 12}};
    for (const auto& c : cases) {
        Camera(40, 40, -14400, c.pitch, c.yaw);
        Run();
        EXPECT_EQ(ColumnOffset(), c.col - 40) << "yaw " << c.yaw << " pitch " << c.pitch;
        EXPECT_EQ(RowOffset(), c.row - 40) << "yaw " << c.yaw << " pitch " << c.pitch;
        EXPECT_EQ(int32_t(R32(VT_ORIGIN_COLUMN)), 40 - c.col);
        EXPECT_EQ(int32_t(R32(VT_ORIGIN_ROW)), 40 - c.row);
    }
}

TEST_F(VisibleTilesTest, TheFootprintFollowsPitchAndYaw) {
    // A rectangular footprint on an open map: every cell of it is seen on the
    // camera's layer, the camera's cell and its neighbours carry the
    // clipping marks, nothing else is set.
    const int cx = 40, cz = 40;
    for (int16_t pitch : {int16_t(0), int16_t(512), int16_t(1024)}) {
        for (int16_t yaw : {int16_t(0), int16_t(1024), int16_t(2048), int16_t(3072)}) {
            Camera(cx, cz, -14400, pitch, yaw);
            const Grid g = Run();
            const int32_t c = tools::MathCos(pitch);
            int32_t f[7];
            for (int k = 0; k < 7; ++k) f[k] = Footprint(RECTANGLE, k, c);
            // The corners (across, along) turned by the yaw, in doubled world
            // units from the eye at its cell's centre (4096 to a cell); sine
            // and cosine are exact at quarter turns.
            const int s = tools::MathSin(yaw), k = tools::MathCos(yaw);
            int cmin = 99, cmax = -99, rmin = 99, rmax = -99;
            const int32_t corners[4][2] = {{f[1], f[3]}, {f[2], f[3]}, {f[4], f[6]}, {f[5], f[6]}};
            for (const auto& corner : corners) {
                const double x = (double(k) * corner[0] - double(s) * corner[1]) / 256.0;
                const double z = (double(s) * corner[0] + double(k) * corner[1]) / 256.0;
                const int dx = int(std::floor((2048.0 + x) / 4096.0)), dz = int(std::floor((2048.0 + z) / 4096.0));
                cmin = std::min(cmin, dx), cmax = std::max(cmax, dx);
                rmin = std::min(rmin, dz), rmax = std::max(rmax, dz);
            }
            const int camCol = cx + ColumnOffset(), camRow = cz + RowOffset();
            for (int row = 0; row < G; ++row) {
                for (int col = 0; col < G; ++col) {
                    const int dx = col - camCol, dz = row - camRow;
                    const bool inside = dx >= cmin && dx <= cmax && dz >= rmin && dz <= rmax;
                    uint8_t want = inside ? 0x22 : 0;
                    if (dx == 0 && dz == 0) want = 0xC2;
                    else if (std::abs(dx) + std::abs(dz) == 1) want |= 0xC0;
                    else if (std::abs(dx) == 1 && std::abs(dz) == 1) want |= 0x80;
                    ASSERT_EQ(At(g, col, row), want)
                        << "pitch " << pitch << " yaw " << yaw << " cell (" << dx << ", " << dz << ")";
                }
            }
        }
    }
}

// The ring walk, told by geometry: cell (dx, dz) of ring r takes its inner
// neighbours one step towards the camera along each axis on which it lies
// on the ring's edge.
Grid RingModel(const Grid& out, const tools::MapGridImage& map, int camCol, int camRow, int mapCol, int mapRow,
               int ownLayer) {
    const uint8_t own = ownLayer == 0 ? 1 : 2, other = ownLayer == 0 ? 2 : 1;
    const int otherLayer = 1 - ownLayer;
    Grid g{};
    for (int i = 0; i < G * G; ++i)
        if (out[size_t(i)] & 0x20) g[size_t(i)] = uint8_t(own | 0x20);
    auto inGrid = [](int c, int r) { return c >= 0 && c < G && r >= 0 && r < G; };
    if (inGrid(camCol, camRow)) {
        const bool opening = mapCol >= 0 && mapCol < 80 && mapRow >= 0 && mapRow < 80 &&
                             map.At(mapCol, mapRow, ownLayer).opening;
        g[size_t(camRow * G + camCol)] = opening ? 3 : own;
    }
    auto sgn = [](int v) { return (v > 0) - (v < 0); };
    for (int r = 1; r <= 14; ++r) {
        for (int dz = -r; dz <= r; ++dz) {
            for (int dx = -r; dx <= r; ++dx) {
                if (std::max(std::abs(dx), std::abs(dz)) != r) continue;
                const int col = camCol + dx, row = camRow + dz;
                if (!inGrid(col, row)) continue;
                uint8_t& cell = g[size_t(row * G + col)];
                if (cell == 0) continue;
                const int mc = mapCol + dx, mr = mapRow + dz;
                if (mc < 0 || mc >= 80 || mr < 0 || mr >= 80) {
                    cell = 0;
                    continue;
                }
                std::vector<std::pair<int, int>> inner;
                if (std::abs(dx) == r && std::abs(dz) == r) {
                    inner.push_back({dx - sgn(dx), dz - sgn(dz)});
                } else if (std::abs(dz) == r) {
                    inner.push_back({dx, dz - sgn(dz)});
                    if (dx != 0) inner.push_back({dx - sgn(dx), dz - sgn(dz)});
                } else {
                    inner.push_back({dx - sgn(dx), dz});
                    if (dz != 0) inner.push_back({dx - sgn(dx), dz - sgn(dz)});
                }
                uint8_t seen = 0;
                for (auto [ix, iz] : inner) seen |= g[size_t((camRow + iz) * G + camCol + ix)];
                const auto& o = map.At(mc, mr, ownLayer);
                const auto& t = map.At(mc, mr, otherLayer);
                if ((seen & own) && o.model != 255) {
                    if (o.opening) {
                        cell |= other;
                        continue;
                    }
                } else {
                    cell &= uint8_t(~own);
                }
                if (t.model != 255 && (seen & other)) cell |= other;
            }
        }
    }
    for (int dz = -1; dz <= 1; ++dz)
        for (int dx = -1; dx <= 1; ++dx)
            if (inGrid(camCol + dx, camRow + dz))
                g[size_t((camRow + dz) * G + camCol + dx)] |= (dx == 0 || dz == 0) ? 0xC0 : 0x80;
    return g;
}

TEST_F(VisibleTilesTest, RingWalkMatchesAModelOfInnerNeighbours) {
    std::mt19937 rng(77);
    auto pick = [&](int n) { return std::uniform_int_distribution<int>(0, n - 1)(rng); };
    SetTable(TRAPEZOID);
    for (int round = 0; round < 150; ++round) {
        const bool lowerEye = round % 3 == 0;
        for (int z = 0; z < 80; ++z) {
            for (int x = 0; x < 80; ++x) {
                auto& lo = map.At(x, z, 0);
                auto& up = map.At(x, z, 1);
                lo.model = pick(5) == 0 ? 255 : 250;
                lo.height = 10;
                lo.opening = pick(8) == 0;
                up.model = pick(5) == 0 ? 255 : uint8_t(pick(3));
                up.height = 100;
                up.opening = pick(8) == 0;
            }
        }
        const int cx = pick(80), cz = pick(80);
        // y -1500 stands on the lower layer (level 11), -14400 on the upper.
        const int32_t y = lowerEye ? -1500 : -14400;
        CameraAt(cx * 2048 + pick(2048), y, cz * 2048 + pick(2048), int16_t(pick(4096)), int16_t(pick(4096)));
        const Grid out = Run();
        const int layer = lowerEye ? 0 : 1;
        ASSERT_EQ(int32_t(R32(VISIBILITY_WALK_STATE + VW_OWN_LAYER)), layer * 5);
        const int camCol = cx + ColumnOffset(), camRow = cz + RowOffset();
        const Grid want = RingModel(out, map, camCol, camRow, cx, cz, layer);
        for (int i = 0; i < G * G; ++i)
            ASSERT_EQ(out[size_t(i)], want[size_t(i)])
                << "round " << round << " cell (" << i % G - camCol << ", " << i / G - camRow << ")";
    }
}

TEST_F(VisibleTilesTest, ASolidCellHidesWhatLiesBehindIt) {
    // A wall of solid cells across the view 4 cells ahead, with one gap.
    const int cx = 40, cz = 40;
    for (int x = 30; x <= 50; ++x) map.At(x, cz + 4, 1).model = 255;
    map.At(cx + 1, cz + 4, 1).model = 0;
    Camera(cx, cz, -14400, 0, 0);
    const Grid g = Run();
    const int camCol = cx + ColumnOffset(), camRow = cz + RowOffset();
    auto cell = [&](int dx, int dz) { return At(g, camCol + dx, camRow + dz); };
    for (int dx = -3; dx <= 3; ++dx) {
        EXPECT_EQ(cell(dx, 3), 0x22) << dx;                   // in front: seen
        EXPECT_EQ(cell(dx, 4), dx == 1 ? 0x22 : 0x20) << dx;  // the wall: not seen
        // Behind it, only what the gap lets through: each ring takes sight
        // from its inner neighbours, which lie towards the camera's column,
        // so the seen cells fan out away from it.
        EXPECT_EQ(cell(dx, 5), dx == 1 || dx == 2 ? 0x22 : 0x20) << dx;
        EXPECT_EQ(cell(dx, 6), dx >= 1 ? 0x22 : 0x20) << dx;
        EXPECT_EQ(cell(dx, 10), dx >= 1 ? 0x22 : 0x20) << dx;
    }
}

TEST_F(VisibleTilesTest, AnOpeningPassesSightToTheOtherLayer) {
    // The upper layer is solid from 3 cells ahead on, with an opening in
    // front of it; the lower layer is open: past the opening the cells are
    // seen on the lower layer only.
    const int cx = 40, cz = 40;
    for (int z = cz + 3; z < 80; ++z)
        for (int x = 0; x < 80; ++x) map.At(x, z, 1).model = 255;
    for (int x = 0; x < 80; ++x) map.At(x, cz + 2, 1).opening = true;
    Camera(cx, cz, -14400, 0, 0);
    const Grid g = Run();
    const int camCol = cx + ColumnOffset(), camRow = cz + RowOffset();
    auto cell = [&](int dx, int dz) { return At(g, camCol + dx, camRow + dz); };
    EXPECT_EQ(cell(0, 1) & 0x0F, 0x02);
    EXPECT_EQ(cell(0, 2), 0x23);  // the opening: both layers
    EXPECT_EQ(cell(0, 3), 0x21);
    EXPECT_EQ(cell(2, 7), 0x21);
    // A solid lower layer stops it again.
    map.At(cx, cz + 5, 0).model = 255;
    const Grid h = Run();
    EXPECT_EQ(At(h, camCol, camRow + 5), 0x20);
}

TEST_F(VisibleTilesTest, TheCameraCellCarriesItsOwnLayer) {
    const int cx = 40, cz = 40;
    Camera(cx, cz, -14400, 0, 0);  // on the upper layer (offset 5)
    Grid g = Run();
    const int camCol = cx + ColumnOffset(), camRow = cz + RowOffset();
    EXPECT_EQ(At(g, camCol, camRow), 0xC2);
    EXPECT_EQ(R8(VISIBILITY_WALK_STATE + VW_OWN_BIT), 2);
    EXPECT_EQ(R8(VISIBILITY_WALK_STATE + VW_OTHER_BIT), 1);
    EXPECT_EQ(int32_t(R32(VISIBILITY_WALK_STATE + VW_OTHER_LAYER)), 0);
    map.At(cx, cz, 1).opening = true;
    g = Run();
    EXPECT_EQ(At(g, camCol, camRow), 0xC3);
    // On the lower layer: lower height 10, the eye at level 11.
    map.Fill(0, [] {
        tools::MapLayerRecord r;
        r.model = 0;
        r.height = 10;
        return r;
    }());
    Camera(cx, cz, -1500, 0, 0);
    g = Run();
    EXPECT_EQ(At(g, camCol, camRow), 0xC1);
    EXPECT_EQ(At(g, camCol, camRow + 3), 0x21);
    EXPECT_EQ(int32_t(R32(VISIBILITY_WALK_STATE + VW_OWN_LAYER)), 0);
}

TEST_F(VisibleTilesTest, FootprintCellsOffTheMapEndAsZero) {
    // Near the map's first row, looking towards it (yaw 2048: -z).
    Camera(40, 2, -14400, 0, 2048);
    const Grid g = Run();
    const int camCol = 40 + ColumnOffset(), camRow = 2 + RowOffset();
    for (int dz = -10; dz <= -3; ++dz)
        for (int dx = -3; dx <= 3; ++dx) EXPECT_EQ(At(g, camCol + dx, camRow + dz), 0) << dx << ", " << dz;
    EXPECT_EQ(At(g, camCol, camRow - 2), 0x22);  // map row 0 is still on the map
}

TEST_F(VisibleTilesTest, AWindowPlacedOffTheCameraWritesNothingOutsideTheGrid) {
    // A table that pushes the camera's grid cell far out of the window: no
    // mark of its neighbourhood lands past the 576 bytes (the lighting's
    // dirty flag and records follow them).
    Table far = RECTANGLE;
    far[0] = {16384, 16384};  // 64 cells
    SetTable(far);
    for (uint32_t a = VISIBLE_TILE_GRID + VISIBLE_GRID_BYTES; a < VISIBLE_TILE_GRID + 8000; ++a) W8(a, 0x5A);
    for (int16_t yaw : {int16_t(0), int16_t(1024), int16_t(2048), int16_t(3072)}) {
        Camera(40, 40, -14400, 0, yaw);
        Run();
        for (uint32_t a = VISIBLE_TILE_GRID + VISIBLE_GRID_BYTES; a < VISIBLE_TILE_GRID + 8000; ++a)
            ASSERT_EQ(R8(a), 0x5A) << std::hex << a << " yaw " << std::dec << yaw;
    }
    // On the window's first column the marks stay in the camera's rows: the
    // previous row's last column is not touched.
    Table border = RECTANGLE;
    border[0] = {-3072, -3072};
    SetTable(border);
    Camera(40, 40, -14400, 0, 1024);
    const Grid g = Run();
    const int camCol = 40 + ColumnOffset(), camRow = 40 + RowOffset();
    ASSERT_EQ(camCol, 0);
    EXPECT_EQ(At(g, 0, camRow), 0xC2);
    for (int dz = -1; dz <= 1; ++dz) EXPECT_EQ(At(g, G - 1, camRow + dz) & 0x80, 0) << dz;
}

TEST_F(VisibleTilesTest, HostileTablesCamerasAndGridsStayInsideTheirAreas) {
    // Random footprint tables, eyes anywhere (off the map too) and random
    // grid bytes: the walk ends, and only the grid, the window words, the
    // walk state, the floor query's result words and the stack change.
    std::mt19937 rng(5);
    std::vector<uint8_t> before(RAM_SIZE);
    for (int round = 0; round < 60; ++round) {
        for (uint32_t k = 0; k < 28; ++k) W8(VIEW_FOOTPRINT_TABLE + k, uint8_t(rng()));
        for (uint32_t i = 0; i < MAP_GRID_SIZE; ++i) W8(MAP_GRID + i, uint8_t(rng()));
        CameraAt(int32_t(rng()) >> (rng() % 16), int32_t(rng()) >> 8, int32_t(rng()) >> (rng() % 16),
                 int16_t(rng()), int16_t(rng()));
        std::memcpy(before.data(), ram, RAM_SIZE);
        Call(UpdateVisibleTiles);
        auto allowed = [](uint32_t off) {
            const uint32_t a = 0x80000000u | off;
            return (a >= VISIBLE_TILE_GRID && a < VISIBLE_TILE_GRID + VISIBLE_GRID_BYTES) ||
                   (a >= VT_COLUMN_OFFSET && a < VT_ORIGIN_ROW + 4) ||
                   (a >= VISIBILITY_WALK_STATE && a < VISIBILITY_WALK_STATE + 32) ||
                   (a >= COLLISION_CELL && a < COLLISION_BASE_FLOOR + 4) ||
                   (a >= TEST_STACK - 4096 && a < TEST_STACK);
        };
        for (uint32_t off = 0; off < RAM_SIZE; ++off)
            if (ram[off] != before[off]) {
                ASSERT_TRUE(allowed(off)) << std::hex << (0x80000000u | off) << " round " << std::dec << round;
            }
    }
}

TEST_F(VisibleTilesTest, GridLinesStepCellByCell) {
    // Points in doubled world units, 4096 to a cell; the window at offset 0.
    W32(VT_COLUMN_OFFSET, 0);
    W32(VT_ROW_OFFSET, 0);
    struct Case {
        int ax, az, bx, bz;
        std::vector<std::pair<int, int>> cells;
    } cases[] = {
        // x-major: the error starts at half of dx and steps z when it
        // reaches 0 or less.
        {0, 0, 5, 2, {{0, 0}, {1, 1}, {2, 1}, {3, 1}, {4, 2}, {5, 2}}},
        {5, 2, 0, 0, {{5, 2}, {4, 1}, {3, 1}, {2, 1}, {1, 0}, {0, 0}}},
        {3, 3, 3, 7, {{3, 3}, {3, 4}, {3, 5}, {3, 6}, {3, 7}}},
        {2, 9, 2, 9, {{2, 9}}},
        {1, 1, 3, 7, {{1, 1}, {1, 2}, {2, 3}, {2, 4}, {2, 5}, {3, 6}, {3, 7}}},
        // Off the window's edge only the cells inside are written.
        {22, 5, 26, 5, {{22, 5}, {23, 5}}},
        // One cell along one axis and none along the other: the error
        // starts at 0, so the first step also moves the other axis by its
        // step, +1 where the difference is 0.
        {5, 5, 5, 6, {{5, 5}, {6, 6}}},
        {5, 6, 5, 5, {{5, 6}, {6, 5}}},
        {5, 5, 6, 5, {{5, 5}, {6, 6}}},
        {6, 5, 5, 5, {{6, 5}, {5, 6}}},
    };
    for (const auto& c : cases) {
        Call(ClearVisibleTileGrid);
        const uint32_t a = 0x80100000, b = 0x80100008;
        W32(a, uint32_t(c.ax * 4096 + 100));
        W32(a + 4, uint32_t(c.az * 4096 + 4000));
        W32(b, uint32_t(c.bx * 4096));
        W32(b + 4, uint32_t(c.bz * 4096 + 4095));
        Args(a, b, 0x21);
        Call(DrawGridLine);
        Grid want{};
        for (auto [x, z] : c.cells) want[size_t(z * G + x)] = 0x21;
        for (int i = 0; i < G * G; ++i)
            ASSERT_EQ(R8(VISIBLE_TILE_GRID + uint32_t(i)), want[size_t(i)])
                << "line (" << c.ax << "," << c.az << ")-(" << c.bx << "," << c.bz << ") cell " << i % G << ","
                << i / G;
    }
    // A negative coordinate is a huge one after the logical shift: nothing
    // in the window.
    Call(ClearVisibleTileGrid);
    W32(0x80100000, uint32_t(-4096));
    W32(0x80100004, 0);
    W32(0x80100008, uint32_t(-4096 * 3));
    W32(0x8010000C, 0);
    Args(0x80100000, 0x80100008, 0x21);
    Call(DrawGridLine);
    for (int i = 0; i < G * G; ++i) ASSERT_EQ(R8(VISIBLE_TILE_GRID + uint32_t(i)), 0);
}

// Two runs one cell apart: the scans meet on that cell (from the left it is
// the index after the first run, from the right the index before the last),
// and it is filled.
TEST_F(VisibleTilesTest, AOneCellGapBetweenTwoRunsIsFilled) {
    const uint32_t line = VISIBLE_TILE_GRID + 24 * 7;
    Call(ClearVisibleTileGrid);
    W8(line + 3, 0x22);
    W8(line + 5, 0x22);
    Args(0x22);
    Call(FillGridSpans);
    for (int i = 0; i < 24; ++i) EXPECT_EQ(R8(line + uint32_t(i)), (i >= 3 && i <= 5) ? 0x22 : 0) << "cell " << i;
}

TEST_F(VisibleTilesTest, SpansFillBetweenTheOuterRuns) {
    const uint32_t line = VISIBLE_TILE_GRID;
    struct Scan {
        std::vector<int> set;
        int start, step, result;
    } scans[] = {
        {{5, 6, 7}, 0, 1, 8}, {{5, 6, 7}, 23, -1, 4}, {{}, 0, 1, 24}, {{}, 23, -1, -1},
        {{0, 1}, 0, 1, 2},    {{23}, 23, -1, 22},     {{4, 9}, 0, 1, 5},
    };
    for (const auto& s : scans) {
        Call(ClearVisibleTileGrid);
        for (int i : s.set) W8(line + uint32_t(i), 0x22);
        Args(line, uint32_t(s.start), uint32_t(s.step), 0x22);
        Call(ScanGridRun);
        EXPECT_EQ(int32_t(Result()), s.result) << "from " << s.start << " step " << s.step;
    }
    // Rows: two runs are joined, one run (one edge crossing the row) and an
    // empty row are left as they are; other values do not count.
    Call(ClearVisibleTileGrid);
    const std::vector<std::vector<int>> rows = {{3, 4, 15}, {6, 7, 8}, {}, {0, 23}, {10}};
    for (size_t r = 0; r < rows.size(); ++r)
        for (int i : rows[r]) W8(line + 24 * uint32_t(r) + uint32_t(i), 0x22);
    W8(line + 24 * 5 + 2, 0x21);
    W8(line + 24 * 5 + 20, 0x21);
    Args(0x22);
    Call(FillGridSpans);
    auto row = [&](int r) {
        std::vector<int> set;
        for (int i = 0; i < 24; ++i)
            if (R8(line + 24 * uint32_t(r) + uint32_t(i)) == 0x22) set.push_back(i);
        return set;
    };
    std::vector<int> joined;
    for (int i = 3; i <= 15; ++i) joined.push_back(i);
    EXPECT_EQ(row(0), joined);
    EXPECT_EQ(row(1), (std::vector<int>{6, 7, 8}));
    EXPECT_EQ(row(2), std::vector<int>{});
    std::vector<int> whole;
    for (int i = 0; i < 24; ++i) whole.push_back(i);
    EXPECT_EQ(row(3), whole);
    EXPECT_EQ(row(4), std::vector<int>{10});
    EXPECT_EQ(row(5), std::vector<int>{});
}

// A run moves the walk by its steps once per cell, for the number of cells
// at stack +20 (the word at +24 is the caller's, not the run's).
TEST_F(VisibleTilesTest, ARunWalksItsNumberOfCells) {
    const uint32_t walk = 0x801B8AB0;
    W32(walk + 12, 30);
    W32(walk + 16, 40);
    W32(walk + 20, 5);
    W32(walk + 24, 6);
    W32(walk + 28, 0x80194F60 + 24 * 6 + 5);
    Ram_Fill(ram, 0x80194F60, 0, 576);  // no cell marked: the walk only moves
    Args(uint32_t(-24), uint32_t(-23), 1, 0);
    StackArg(0, 1);
    StackArg(1, 3);
    StackArg(2, 9);
    Call(PropagateVisibilityRun);
    EXPECT_EQ(int32_t(R32(walk + 12)), 33);
    EXPECT_EQ(int32_t(R32(walk + 16)), 40);
    EXPECT_EQ(int32_t(R32(walk + 20)), 8);
    EXPECT_EQ(int32_t(R32(walk + 24)), 6);
    EXPECT_EQ(R32(walk + 28), 0x80194F60u + 24 * 6 + 8);
}

}  // namespace
