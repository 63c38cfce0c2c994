// The demo disc's rendering data as the game reads it: the tile models pass
// the model check untouched and name only what the tile drawers handle, the
// footprint table keeps the view inside the rings the visibility walk
// checks at every pose, map 0's cells stand as the start needs them, and the
// light defaults fit their database section.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

#include "console/gpu/tmd_reader.h"
#include "core/call.h"
#include "game/core/map_grid.h"
#include "game/render/map_lighting.h"
#include "game/render/model_draw.h"
#include "game/render/tile_draw.h"
#include "game/render/vertex_cache.h"
#include "game/render/visible_tiles.h"
#include "tests/support/guest_fixture.h"
#include "tools/lib/demo_disc.h"
#include "tools/lib/demo_render.h"
#include "tools/lib/map_grid_writer.h"
#include "tools/lib/math_tables.h"

namespace {

struct DemoRenderTest : GuestFixture {
    static const tools::DemoDisc& Disc() {
        static const tools::DemoDisc disc = tools::BuildDemoDiscContent();
        return disc;
    }
};

TEST_F(DemoRenderTest, TileModelsAreWhatTheTileDrawersTake) {
    const auto& tmd = Disc().archives[1].at(0);
    EXPECT_EQ(Disc().archives[1].at(1), tmd);
    const uint32_t at = 0x80130A90;
    WriteBytes(at, tmd);
    // The check the loader makes leaves a sound image as it is: the floor,
    // the wall and the pyramid, the sided tiles, the spring water (32).
    const uint32_t objects = R32(at + 8);
    EXPECT_GT(objects, 32u);
    EXPECT_EQ(Tmd_Validate(ram, at, uint32_t(tmd.size())), objects);
    EXPECT_EQ(ReadBytes(at, tmd.size()), tmd);
    EXPECT_EQ(R32(at + 4), 0u) << "flags";
    const uint32_t table = at + TMD_HEAD_SIZE;
    const uint32_t prims[3] = {1, 5, 5};
    // The spring water shows the water picture the scrolling textures turn,
    // VRAM (320, 256): page 5 of the upper row, 15-bit.
    const uint32_t water = 32, waterPage = 5 | 16 | (2 << 7);
    for (uint32_t o = 0; o < objects; ++o) {
        const uint32_t rec = table + TMD_OBJECT_SIZE * o;
        const uint32_t vertices = R32(rec + TMD_OBJ_VERTEX_COUNT), normals = R32(rec + TMD_OBJ_NORMAL_COUNT);
        if (o < 3) {
            EXPECT_EQ(R32(rec + TMD_OBJ_PRIM_COUNT), prims[o]) << "object " << o;
        }
        EXPECT_LT(R32(rec + TMD_OBJ_PRIM_COUNT), SUBDIVISION_MAX_PRIMITIVES);
        uint32_t p = table + R32(rec + TMD_OBJ_PRIM_OFFSET);
        for (uint32_t k = 0; k < R32(rec + TMD_OBJ_PRIM_COUNT); ++k) {
            const uint32_t header = R32(p);
            const uint32_t mode = header >> 24;
            ASSERT_TRUE(mode == 0x24 || mode == 0x2C) << std::hex << header;
            const uint32_t corners = mode == 0x24 ? 3 : 4;
            const uint32_t indices = p + 4 + 4 * corners;
            // Byte offsets into the object's arrays.
            EXPECT_EQ(R16(indices) % 8, 0u);
            EXPECT_LT(R16(indices) / 8u, normals);
            for (uint32_t c = 0; c < corners; ++c) {
                EXPECT_EQ(R16(indices + 2 + 2 * c) % 8, 0u);
                EXPECT_LT(R16(indices + 2 + 2 * c) / 8u, vertices);
            }
            // Textures on the tile page (the water on its picture's).
            EXPECT_EQ(R32(p + 8) >> 16, o == water ? waterPage : tools::DEMO_TILE_TPAGE) << "object " << o;
            p += 4 + 4 * ((header >> 8) & 0xFF);
        }
        // Every copy the clipping drawer may make of it fits its buffer.
        EXPECT_EQ(Core_Call(ram, cpu, SubdivideTmdObject, {at, o, 0x80140000}), 1u) << "object " << o;
    }
}

// Map 0 as its files give it, by the tile drawer's rules: a cell's tile
// stands at its cell's centre at y = -height x 128, its model turned by the
// cell's quarter turns (each row (p, q, r) of the view becomes (p, q, r),
// (-r, q, p), (-p, q, -r), (r, q, -p)); a polygon is drawn when its corners
// 0, 1, 2 run clockwise on the screen. Wherever a drawn cell stands over its
// neighbour, the gap between its edge and the neighbour's floor is covered
// by a polygon of the higher cell, in the plane of the edge, seen from the
// neighbour's side; below the rim of a cell with no tile (254) its sides go
// at least a tile deep. No step, ledge or pit rim hangs over the void.
TEST_F(DemoRenderTest, EveryCellThatStandsOverItsNeighbourShowsItsSideDownToIt) {
    const std::vector<uint8_t>& tmd = Disc().archives[1].at(0);
    const std::vector<uint8_t>& tiles = Disc().archives[5].at(0);  // [u32 64000][the grid]...
    auto u32 = [&](size_t at) {
        return uint32_t(tmd[at] | tmd[at + 1] << 8 | tmd[at + 2] << 16 | uint32_t(tmd[at + 3]) << 24);
    };
    auto s16 = [&](size_t at) { return double(int16_t(tmd[at] | tmd[at + 1] << 8)); };
    struct Layer {
        uint8_t model, height, rotation;
    };
    auto layer = [&](int x, int z) {
        const size_t at = 4 + 800 * size_t(z) + 10 * size_t(x) + 5;
        return Layer{tiles[at], tiles[at + 1], uint8_t(tiles[at + 2] & 3)};
    };
    struct V {
        double x, y, z;
    };
    // A tile object's polygons in the world, for a cell.
    auto polygons = [&](int cx, int cz, const Layer& l) {
        std::vector<std::vector<V>> out;
        const size_t rec = 12 + 28 * size_t(l.model);
        const size_t vertices = 12 + u32(rec + 0);
        size_t p = 12 + u32(rec + 16);
        for (uint32_t k = 0; k < u32(rec + 20); ++k) {
            const uint32_t header = u32(p);
            const uint32_t mode = header >> 24, corners = mode == 0x2C ? 4 : 3;
            const size_t first = p + 4 + (corners == 4 ? 18 : 14);  // vertex 0's byte offset
            std::vector<V> poly;
            for (uint32_t c = 0; c < corners; ++c) {
                const size_t v = vertices + (tmd[first + 2 * c] | tmd[first + 2 * c + 1] << 8);
                const double lx = s16(v), ly = s16(v + 2), lz = s16(v + 4);
                const double turned[4][3] = {{lx, ly, lz}, {lz, ly, -lx}, {-lx, ly, -lz}, {-lz, ly, lx}};
                const double* t = turned[l.rotation];
                poly.push_back({cx * 2048.0 + 1024 + t[0], -128.0 * l.height + t[1], cz * 2048.0 + 1024 + t[2]});
            }
            out.push_back(poly);
            p += 4 + 4 * ((header >> 8) & 0xFF);
        }
        return out;
    };
    const int DX[4] = {0, 1, 0, -1}, DZ[4] = {-1, 0, 1, 0};
    int drops = 0, voidRims = 0;
    for (int z = 1; z < 79; ++z) {
        for (int x = 1; x < 79; ++x) {
            const Layer c = layer(x, z);
            if (c.model >= 240) continue;
            for (int d = 0; d < 4; ++d) {
                const Layer n = layer(x + DX[d], z + DZ[d]);
                const double top = -128.0 * c.height;
                double bottom;
                if (n.model == 254) {
                    bottom = top + 2048;
                    ++voidRims;
                } else if (n.model < 240 && n.height < c.height) {
                    bottom = -128.0 * n.height;
                } else {
                    continue;
                }
                ++drops;
                SCOPED_TRACE(testing::Message() << "cell (" << x << ", " << z << ") side " << d);
                // The edge between the cells, and an eye in front of it on
                // the neighbour's side: the view along -(DX, DZ), x to the
                // right of it, y down.
                const double ex = x * 2048.0 + 1024 + DX[d] * 1024, ez = z * 2048.0 + 1024 + DZ[d] * 1024;
                const V eye{ex + DX[d] * 1024, (top + bottom) / 2, ez + DZ[d] * 1024};
                const double fx = -DX[d], fz = -DZ[d], rx = fz, rz = -fx;
                auto screen = [&](const V& p) {
                    const double X = (p.x - eye.x) * rx + (p.z - eye.z) * rz, Y = p.y - eye.y,
                                 Z = (p.x - eye.x) * fx + (p.z - eye.z) * fz;
                    return std::array<double, 2>{X / Z, Y / Z};
                };
                const auto polys = polygons(x, z, c);
                int missed = 0;
                for (int i = 0; i < 8; ++i) {
                    for (int j = 0; j < 6; ++j) {
                        const double along = -1000 + 2000.0 * (i + 0.5) / 8;
                        const V q{ex + rx * along, top + 8 + (bottom - top - 16) * (j + 0.5) / 6, ez + rz * along};
                        const auto sq = screen(q);
                        bool covered = false;
                        for (const auto& poly : polys) {
                            // In the edge's plane.
                            bool inPlane = true;
                            for (const V& v : poly)
                                inPlane = inPlane && std::abs((v.x - ex) * DX[d] + (v.z - ez) * DZ[d]) < 1;
                            if (!inPlane) continue;
                            std::vector<std::array<double, 2>> sp;
                            for (const V& v : poly) sp.push_back(screen(v));
                            const auto nclip = [](const std::array<double, 2>& a, const std::array<double, 2>& b,
                                                  const std::array<double, 2>& c2) {
                                return a[0] * b[1] + b[0] * c2[1] + c2[0] * a[1] - a[0] * c2[1] - b[0] * a[1] -
                                       c2[0] * b[1];
                            };
                            if (nclip(sp[0], sp[1], sp[2]) <= 0) continue;  // a back face
                            // Inside one of its triangles (a quad: 0-1-2 and 1-3-2).
                            auto inside = [&](size_t a, size_t b, size_t c2) {
                                return nclip(sp[a], sp[b], sq) >= 0 && nclip(sp[b], sp[c2], sq) >= 0 &&
                                       nclip(sp[c2], sp[a], sq) >= 0;
                            };
                            if (inside(0, 1, 2) || (sp.size() == 4 && inside(1, 3, 2))) covered = true;
                        }
                        missed += !covered;
                    }
                }
                EXPECT_EQ(missed, 0) << "of 48 points between y " << top << " and " << bottom;
            }
        }
    }
    // The course's steps, ledge and drop, its pit and the stairs out of it,
    // and the bottomless pit's rim.
    EXPECT_GT(drops, 30);
    EXPECT_EQ(voidRims, 6);
}

TEST_F(DemoRenderTest, TheFootprintStaysInsideTheCheckedRingsAtEveryPose) {
    // Cells beyond the visibility walk's 14 rings keep their footprint mark
    // whatever lies in front of them; the demo's footprint never reaches
    // them, so a solid cell hides what lies behind it at any yaw and pitch.
    tools::WriteMathTables(ram);
    const auto exe = Disc().exe;
    for (uint32_t k = 0; k < 14; ++k) {
        const size_t off = tools::DEMO_VIEW_FOOTPRINT_ADDRESS - exe.loadAddress + 2 * k;
        W16(VIEW_FOOTPRINT_TABLE + 2 * k, uint16_t(exe.text.at(off) | exe.text.at(off + 1) << 8));
    }
    EXPECT_EQ(Ram_Read32(exe.text.data(), 0x8007636C - exe.loadAddress), 0x00808080u) << "base colour";
    tools::MapGridImage map;
    tools::MapLayerRecord lower, upper;
    lower.model = 250;
    upper.model = 0;
    upper.height = 100;
    map.Fill(0, lower);
    map.Fill(1, upper);
    WriteBytes(MAP_GRID, tools::BuildMapGrid(map));
    int poses = 0;
    for (int pitch = -1024; pitch <= 1024; pitch += 128) {
        for (int yaw = 0; yaw < 4096; yaw += 64) {
            const int32_t x = 40 * 2048 + 700, z = 40 * 2048 + 1500;
            W32(VIEW_POSITION, uint32_t(x));
            W32(VIEW_POSITION + 4, uint32_t(-14400));
            W32(VIEW_POSITION + 8, uint32_t(z));
            W16(VIEW_ANGLES, uint16_t(pitch));
            W16(VIEW_ANGLES + 2, uint16_t(yaw));
            W32(CAMERA_CELL_X, 40);
            W32(CAMERA_CELL_Z, 40);
            Call(UpdateVisibleTiles);
            const int camCol = 40 + int32_t(R32(VT_COLUMN_OFFSET)), camRow = 40 + int32_t(R32(VT_ROW_OFFSET));
            ASSERT_TRUE(camCol >= 1 && camCol <= 22 && camRow >= 1 && camRow <= 22) << "yaw " << yaw;
            int footprint = 0;
            for (int row = 0; row < 24; ++row) {
                for (int col = 0; col < 24; ++col) {
                    const uint8_t b = R8(VISIBLE_TILE_GRID + 24 * uint32_t(row) + uint32_t(col));
                    if (!(b & VT_FOOTPRINT)) continue;
                    ++footprint;
                    ASSERT_LE(std::max(std::abs(col - camCol), std::abs(row - camRow)), VISIBILITY_RINGS)
                        << "pitch " << pitch << " yaw " << yaw;
                }
            }
            ASSERT_GT(footprint, 20) << "pitch " << pitch << " yaw " << yaw;
            ++poses;
        }
    }
    EXPECT_EQ(poses, 17 * 64);
}

TEST_F(DemoRenderTest, MapZeroStandsAsTheStartNeedsIt) {
    tools::MapGridImage map;
    tools::DemoMap0Cells(map);
    WriteBytes(MAP_GRID, tools::BuildMapGrid(map));
    // The new game's position (71680, -12800, 98304) stands on the upper
    // layer's floor of cell (35, 48).
    Args(71680, uint32_t(-12800), 98304);
    Call(MapFloorHeight);
    EXPECT_EQ(int32_t(Result()), -12800);
    EXPECT_EQ(R16(COLLISION_LAYER_OFFSET), MAP_UPPER_LAYER);
    const auto& start = map.At(tools::DEMO_MAP0_START_X, tools::DEMO_MAP0_START_Z, 1);
    EXPECT_EQ(start.model, tools::DEMO_TILE_FLOOR);
    EXPECT_EQ(start.height, tools::DEMO_MAP0_FLOOR_HEIGHT);
    int walls = 0, pyramids = 0;
    for (int z = 0; z < 80; ++z) {
        for (int x = 0; x < 80; ++x) {
            const bool ring = x == 0 || z == 0 || x == 79 || z == 79;
            EXPECT_GE(map.At(x, z, 0).model, 240) << x << "," << z;  // nothing drawn below
            const auto& up = map.At(x, z, 1);
            if (ring) {
                EXPECT_EQ(up.model, 255) << x << "," << z;
                EXPECT_EQ(map.At(x, z, 0).model, 255) << x << "," << z;
                continue;
            }
            EXPECT_LT(up.model, 3) << x << "," << z;
            EXPECT_LT(up.light, 2) << x << "," << z;
            walls += up.model == tools::DEMO_TILE_WALL;
            pyramids += up.model == tools::DEMO_TILE_PYRAMID;
        }
    }
    EXPECT_GT(walls, 40);
    EXPECT_GT(pyramids, 4);
}

TEST_F(DemoRenderTest, LightDefaultsFitTheirSectionAndLightTheMap) {
    const auto lights = tools::DemoLightDefaults();
    EXPECT_EQ(lights.size(), size_t(LIGHT_RECORD_COUNT * LIGHT_DEFAULT_SIZE));
    WriteBytes(LIGHT_DEFAULTS, lights);
    Call(ResetMapLighting);
    for (uint32_t i = 0; i < LIGHT_RECORD_COUNT; ++i) {
        const uint32_t r = LightRecordAddress(i);
        // A unit light direction (4096) and a fog distance the depth fog uses.
        double len = 0;
        for (uint32_t c = 0; c < 3; ++c) len += std::pow(int16_t(R16(r + 2 * c)), 2);
        EXPECT_NEAR(std::sqrt(len), 4096, 3) << "record " << i;
        const int fog = int16_t(R16(r + LR_FOG));
        EXPECT_GT(fog, 0);
        EXPECT_LT(fog, 32000);
    }
    // The map's two records fade by 13 cells.
    EXPECT_EQ(R16(LightRecordAddress(0) + LR_FOG), 20000);
    EXPECT_EQ(R16(LightRecordAddress(1) + LR_FOG), 20000);
    // And the map's image stream is there for both maps.
    EXPECT_FALSE(Disc().archives[2].at(0).empty());
    EXPECT_EQ(Disc().archives[2].at(1), Disc().archives[2].at(0));
}

}  // namespace
