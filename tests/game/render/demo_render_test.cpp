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
    // The check the loader makes leaves a sound image as it is.
    EXPECT_EQ(Tmd_Validate(ram, at, uint32_t(tmd.size())), 3u);
    EXPECT_EQ(ReadBytes(at, tmd.size()), tmd);
    EXPECT_EQ(R32(at + 4), 0u) << "flags";
    const uint32_t table = at + TMD_HEAD_SIZE;
    const uint32_t prims[3] = {1, 5, 5};
    for (uint32_t o = 0; o < 3; ++o) {
        const uint32_t rec = table + TMD_OBJECT_SIZE * o;
        const uint32_t vertices = R32(rec + TMD_OBJ_VERTEX_COUNT), normals = R32(rec + TMD_OBJ_NORMAL_COUNT);
        EXPECT_EQ(R32(rec + TMD_OBJ_PRIM_COUNT), prims[o]) << "object " << o;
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
            // Textures on the tile page.
            EXPECT_EQ(R32(p + 8) >> 16, tools::DEMO_TILE_TPAGE);
            p += 4 + 4 * ((header >> 8) & 0xFF);
        }
        // Every copy the clipping drawer may make of it fits its buffer.
        EXPECT_EQ(Core_Call(ram, cpu, SubdivideTmdObject, {at, o, 0x80140000}), 1u) << "object " << o;
    }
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
