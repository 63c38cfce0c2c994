// Whole frames of the map through the console route (camera, visible-tile
// grid, BeginFrame, DrawMap, EndFrame) on Mesa, read back and checked pixel
// by pixel against the geometry: every lit pixel is a tile of a visible
// cell, none lies behind a ring of solid cells, the floor round the eye
// (clipped at the near plane, subdivided) has no holes, and map 0's walls
// stand where the map puts them.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <set>
#include <vector>

#include "core/call.h"
#include "game/core/map_grid.h"
#include "game/render/graphics.h"
#include "game/render/map_draw.h"
#include "game/render/map_lighting.h"
#include "game/render/model_draw.h"
#include "game/render/vertex_cache.h"
#include "game/render/visible_tiles.h"
#include "platform/gpu/vram.h"
#include "tests/game/render/world_render_fixture.h"
#include "tools/lib/demo_render.h"
#include "tools/lib/map_grid_writer.h"
#include "tools/lib/math_tables.h"

namespace {

constexpr uint32_t TILE_TMD = 0x80130A90;
constexpr uint32_t EYE = 0x80110000, ANGLES = 0x80110010;
constexpr double FLOOR_Y = -12800;  // height 100
constexpr double EYE_HEIGHT = 1600;

struct MapFrameTest : WorldRenderFixture {
    tools::MapGridImage map;
    std::array<double, 3> eye{};
    int pitch = 0, yaw = 0;

    void SetUp() override {
        WorldRenderFixture::SetUp();
        tools::WriteMathTables(ram);
        Call(InitGraphics);
        W32(BASE_COLOUR, 0x00808080);
        const auto tmd = tools::DemoTileModels();
        WriteBytes(TILE_TMD, tmd);
        W32(TMD_SLOT_TABLE, TILE_TMD);
        for (const auto& b : tools::DemoTileTextures())
            for (int y = 0; y < b.h; ++y)
                for (int x = 0; x < b.w; ++x) VRAM[(b.y + y) * VRAM_WIDTH + b.x + x] = b.pixels[size_t(y * b.w + x)];
        VramDirty = true;
        WriteBytes(LIGHT_DEFAULTS, tools::DemoLightDefaults());
        Call(ResetMapLighting);
        W32(LIGHT_DIRTY_FLAG, 1);
        Call(RotateLightMatrices);
        const auto table = tools::DemoViewFootprint();
        for (uint32_t k = 0; k < 7; ++k) {
            W16(VIEW_FOOTPRINT_TABLE + 4 * k, uint16_t(table[k][0]));
            W16(VIEW_FOOTPRINT_TABLE + 4 * k + 2, uint16_t(table[k][1]));
        }
        // The first frame after the set-up shows the other buffer's area.
        tools::DemoMap0Cells(map);
        Pose(35.5, 48.5, 0, 0);
        Frame();
    }

    // The eye EYE_HEIGHT above the floor at map cell coordinates (cx, cz)
    // (cells of 2048), looking along yaw, pitched by pitch (positive: down).
    void Pose(double cx, double cz, int p, int y) {
        eye = {cx * 2048, FLOOR_Y - EYE_HEIGHT, cz * 2048};
        pitch = p, yaw = y;
    }

    Picture Frame() {
        WriteBytes(MAP_GRID, tools::BuildMapGrid(map));
        for (int i = 0; i < 3; ++i) W32(EYE + 4 * uint32_t(i), uint32_t(int32_t(std::lround(eye[size_t(i)]))));
        W16(ANGLES, uint16_t(pitch));
        W16(ANGLES + 2, uint16_t(yaw));
        W16(ANGLES + 4, 0);
        // The order of the scene pass.
        Args(EYE, ANGLES);
        Call(UpdateCamera);
        Call(UpdateVisibleTiles);
        Call(::BeginFrame);
        Call(DrawMap);
        Call(EndFrame);
        return ReadPicture();
    }

    // The ray through pixel (px, py) in world terms, and where it meets the
    // floor: the view of a camera with pitch ax and yaw ay is RotX(ax)
    // RotY(-ay) of the offset from the eye, the screen (160, 120) + 200
    // (x, y) / z.
    void Ray(double px, double py, std::array<double, 3>& d) const {
        auto rad = [](int a) { return a * 2 * M_PI / 4096; };
        d = {(px - 160) / 200, (py - 120) / 200, 1};
        // Undo RotX(ax): view = RotX world' -> world' = RotX^T view.
        const double cx = std::cos(rad(pitch)), sx = std::sin(rad(pitch));
        d = {d[0], cx * d[1] + sx * d[2], -sx * d[1] + cx * d[2]};
        // Undo RotY(-ay) (rows (c, 0, -s), (0, 1, 0), (s, 0, c) of -ay).
        const double cy = std::cos(rad(-yaw)), sy = std::sin(rad(-yaw));
        d = {cy * d[0] + sy * d[2], d[1], -sy * d[0] + cy * d[2]};
    }
    bool FloorHit(double px, double py, double& x, double& z, double& dist) const {
        std::array<double, 3> d;
        Ray(px, py, d);
        if (d[1] <= 1e-6) return false;
        const double t = (FLOOR_Y - eye[1]) / d[1];
        x = eye[0] + t * d[0];
        z = eye[2] + t * d[2];
        dist = t * std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
        return true;
    }

    // The map cell the floor shows at pixel (px, py): false when the ray
    // misses the floor or the pixel's neighbourhood (1.5 pixels each way)
    // spans more than one cell, where either may show.
    bool CellOfPixel(int px, int py, int& cx, int& cz, double& dist) const {
        double x, z;
        if (!FloorHit(px + 0.5, py + 0.5, x, z, dist)) return false;
        cx = int(std::floor(x / 2048)), cz = int(std::floor(z / 2048));
        for (double ox : {-1.5, 1.5}) {
            for (double oy : {-1.5, 1.5}) {
                double x2, z2, d2;
                if (!FloorHit(px + 0.5 + ox, py + 0.5 + oy, x2, z2, d2)) return false;
                if (int(std::floor(x2 / 2048)) != cx || int(std::floor(z2 / 2048)) != cz) return false;
            }
        }
        return true;
    }

    static bool Lit(const Rgb& c) { return c.r + c.g + c.b > 0; }
    uint8_t GridByte(int cx, int cz) const {
        const int col = cx - int32_t(R32(VT_ORIGIN_COLUMN)), row = cz - int32_t(R32(VT_ORIGIN_ROW));
        if (col < 0 || col >= 24 || row < 0 || row >= 24) return 0;
        return R8(VISIBLE_TILE_GRID + 24 * uint32_t(row) + uint32_t(col));
    }
};

TEST_F(MapFrameTest, OnlyVisibleCellsAreDrawnAndNothingBehindTheRing) {
    // A floor everywhere, and a ring of solid cells 5 cells round the eye's
    // cell: the floor beyond it lies inside the view footprint but must not
    // show.
    map = tools::MapGridImage{};
    tools::MapLayerRecord lower, floor;
    lower.model = 250;
    floor.model = tools::DEMO_TILE_FLOOR;
    floor.height = 100;
    map.Fill(0, lower);
    map.Fill(1, floor);
    for (int dz = -5; dz <= 5; ++dz)
        for (int dx = -5; dx <= 5; ++dx)
            if (std::max(std::abs(dx), std::abs(dz)) == 5) map.At(40 + dx, 40 + dz, 1).model = 255;
    for (int y : {0, 700, 1400, 2048, 2900, 3600}) {
        Pose(40.3, 40.6, 120, y);
        const Picture pic = Frame();
        ASSERT_EQ(pic.w, 320);
        int lit = 0, checked = 0;
        for (int py = 0; py < 240; ++py) {
            for (int px = 0; px < 320; ++px) {
                const Rgb c = pic.At(px, py);
                double x, z, dist;
                if (!FloorHit(px + 0.5, py + 0.5, x, z, dist)) {
                    EXPECT_FALSE(Lit(c)) << "yaw " << y << " pixel " << px << "," << py << " above the horizon";
                    continue;
                }
                int cx, cz;
                if (!CellOfPixel(px, py, cx, cz, dist)) continue;
                const bool inside = std::max(std::abs(cx - 40), std::abs(cz - 40)) < 5;
                ++checked;
                if (Lit(c)) {
                    ++lit;
                    ASSERT_TRUE(inside) << "yaw " << y << " pixel " << px << "," << py << " shows cell " << cx << ","
                                        << cz << " behind the ring";
                    ASSERT_TRUE(GridByte(cx, cz) & VT_LAYER2) << "cell " << cx << "," << cz << " drawn but not visible";
                } else if (inside && (GridByte(cx, cz) & VT_LAYER2) && dist < 16000) {
                    // Every visible floor inside the ring is drawn (the fog
                    // fades it to black only beyond 13 cells).
                    ADD_FAILURE() << "yaw " << y << " pixel " << px << "," << py << " of visible cell " << cx << ","
                                  << cz << " is not drawn";
                    return;
                }
            }
        }
        EXPECT_GT(lit, 5000) << "yaw " << y;
        EXPECT_GT(checked, 20000) << "yaw " << y;
    }
}

TEST_F(MapFrameTest, NearTilesAreClippedWithoutHoles) {
    // On map 0, inside the hall. With the eye low over the floor, the tile
    // under it reaches behind the near plane in view: its polygons go
    // through the clipper (from the subdivided copy) and every pixel of the
    // floor round the eye is drawn. (Each tile is transformed from its own
    // centre, so the seam of two tiles can open by a rounding where the eye
    // almost touches it; the poses keep a tenth of a cell from the seams.)
    struct P {
        double x, z, height;
        int pitch, yaw;
    } poses[] = {{35.3, 48.3, 150, 0, 0},     {35.1, 48.9, 120, 100, 1000}, {35.8, 48.2, 200, 60, 2300},
                 {35.9, 48.1, 100, 0, 3500},  {34.2, 49.5, 150, 150, 500},  {36.5, 47.1, 180, 30, 3000}};
    for (const auto& p : poses) {
        Pose(p.x, p.z, p.pitch, p.yaw);
        eye[1] = FLOOR_Y - p.height;
        for (uint32_t i = 0; i < 20; ++i) W32(0x80194ACC + 4 * i, 0x5EEDF00D);
        const Picture pic = Frame();
        EXPECT_NE(R32(0x80194ACC), 0x5EEDF00Du) << "the clipper ran";
        int checked = 0;
        for (int py = 0; py < 240; ++py) {
            for (int px = 0; px < 320; ++px) {
                // The 3 x 3 cells round the eye: all floor in the hall.
                int cx, cz;
                double dist;
                if (!CellOfPixel(px, py, cx, cz, dist)) continue;
                if (std::abs(cx - int(p.x)) > 1 || std::abs(cz - int(p.z)) > 1) continue;
                ++checked;
                ASSERT_TRUE(Lit(pic.At(px, py))) << "pose " << p.x << "," << p.z << " pitch " << p.pitch << " yaw "
                                                 << p.yaw << ": hole at " << px << "," << py << " (cell " << cx << ","
                                                 << cz << ")";
            }
        }
        EXPECT_GT(checked, 5000) << "pose " << p.x << "," << p.z;
        EXPECT_EQ(GridByte(int(p.x), int(p.z)) & 0xC0, 0xC0);
    }

    // Beside the hall's west wall (the east faces of column 29 at x = 30
    // cells), looking north along it: the wall next to the eye runs from
    // behind it to far ahead, and every pixel of its face is drawn, brick.
    const double face = 30 * 2048.0;
    for (const auto& [x, y] : {std::pair{30.3, 1848}, std::pair{30.15, 1948}, std::pair{30.5, 1700}}) {
        Pose(x, 48.5, 0, y);
        const Picture pic = Frame();
        int checked = 0, brick = 0;
        for (int py = 0; py < 240; ++py) {
            for (int px = 0; px < 320; ++px) {
                std::array<double, 3> d;
                Ray(px + 0.5, py + 0.5, d);
                if (d[0] >= -1e-6) continue;
                const double t = (face - eye[0]) / d[0];
                const double wy = eye[1] + t * d[1], wz = eye[2] + t * d[2];
                // On the face, clear of its edges (the top, the floor, the
                // north wall's corner) by a few pixels' worth.
                const double m = 3 * t / 200 + 16;
                if (wy < FLOOR_Y - 4096 + m || wy > FLOOR_Y - m || wz < 43 * 2048 + m || wz > 54 * 2048 - m) continue;
                ++checked;
                const Rgb c = pic.At(px, py);
                ASSERT_TRUE(Lit(c)) << "yaw " << y << ": hole in the wall at " << px << "," << py;
                brick += c.r > c.g;
            }
        }
        EXPECT_GT(checked, 3000) << "yaw " << y;
        EXPECT_GT(brick, checked / 2) << "yaw " << y;
    }
}

TEST_F(MapFrameTest, MapZerosWallsStandWhereTheMapPutsThemAndNothingLiesBeyondItsRing) {
    // From the start cell looking south at the hall's south wall: the wall
    // cell west of the door shows brick (red above green), the door the
    // floor behind it.
    Pose(35.5, 48.5, 0, 0);
    Picture pic = Frame();
    auto project = [&](double x, double y, double z, double& sx, double& sy) {
        // yaw 0, pitch 0: the view is the offset itself.
        const double dx = x - eye[0], dy = y - eye[1], dz = z - eye[2];
        sx = 160 + 200 * dx / dz;
        sy = 120 + 200 * dy / dz;
    };
    double sx, sy;
    project(33.5 * 2048, FLOOR_Y - 2400, 54 * 2048, sx, sy);
    auto block = [&](double x, double y) {
        int r = 0, g = 0, b = 0;
        for (int dy = -2; dy < 2; ++dy)
            for (int dx = -2; dx < 2; ++dx) {
                const Rgb c = pic.At(int(x) + dx, int(y) + dy);
                r += c.r, g += c.g, b += c.b;
            }
        return Rgb{r / 16, g / 16, b / 16};
    };
    const Rgb wall = block(sx, sy);
    EXPECT_GT(wall.r, 20);
    EXPECT_GT(wall.r, wall.g + wall.g / 2) << "brick at " << sx << "," << sy;
    // Above the walls' tops (4096 high) and the horizon nothing is drawn.
    project(33.5 * 2048, FLOOR_Y - 4400, 54 * 2048, sx, sy);
    EXPECT_FALSE(Lit(block(sx, sy)));

    // At the map's west edge looking west: the ring of solid cells (column
    // 0) is drawn as nothing, and nothing lies beyond it.
    Pose(3.5, 30.5, 150, 1024);
    pic = Frame();
    int lit = 0;
    for (int py = 0; py < 240; ++py) {
        for (int px = 0; px < 320; ++px) {
            const bool isLit = Lit(pic.At(px, py));
            lit += isLit;
            int cx, cz;
            double dist;
            if (!CellOfPixel(px, py, cx, cz, dist)) continue;
            if (cx < 1) {
                ASSERT_FALSE(isLit) << "pixel " << px << "," << py << " shows cell " << cx << " of the ring or beyond";
            }
        }
    }
    EXPECT_GT(lit, 3000) << "the cells before the ring are drawn";
}

}  // namespace
