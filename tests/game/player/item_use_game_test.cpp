// Item use on the demo disc: a warp to a mark on the current map, which
// takes in the map's image file again and stands the player half a tile in
// front of the marked object, facing away from it, for 10 MP.
#include "core/call.h"
#include "core/console_ram.h"
#include "game/core/game_globals.h"
#include "game/core/map_load.h"
#include "game/core/progress.h"
#include "game/objects/world_object.h"
#include "game/player/item_use.h"
#include "game/player/player_record.h"
#include "tests/support/game_harness.h"
#include "tools/lib/demo_objects.h"

namespace {
constexpr uint32_t P = PLAYER_RECORD;
}

TEST(ItemUseGame, AWarpToAMarkOnTheCurrentMap) {
    GameHarness h;
    ASSERT_TRUE(h.Boot()) << h.Failure();
    const uint32_t crate = WorldObjectAddr(tools::DEMO_OBJECT_CRATE);
    int32_t cx = 0, cy = 0, cz = 0, x = 0, y = 0, z = 0;
    uint16_t mp = 0, yaw = 0, drawnYaw = 0;
    uint8_t map = 99;
    uint32_t loading = 1;
    h.Run(3, [&](GameHarness& g, uint32_t frame) {
        uint8_t* ram = g.ram;
        if (frame != 1) return;
        Ram_Write16(ram, EVENT_FLAGS + EVENT_FLAG_WARPS[2], uint16_t(tools::DEMO_OBJECT_CRATE));
        Ram_Write8(ram, EVENT_FLAGS + EVENT_FLAG_WARPS[2] + 2, 0);
        Ram_Write16(ram, P + PLAYER_MP, 50);
        Ram_Write16(ram, crate + OBJECT_HEADING, 1024);  // facing -x: (-sin, cos) = (-1, 0)
        cx = int32_t(Ram_Read32(ram, crate + OBJECT_X));
        cy = int32_t(Ram_Read32(ram, crate + OBJECT_Y));
        cz = int32_t(Ram_Read32(ram, crate + OBJECT_Z));
        Core_Call(ram, g.cpu, UseItems_80049108, {P + PLAYER_X, P + PLAYER_PITCH, FIRST_WARP_ITEM + 2});
        mp = Ram_Read16(ram, P + PLAYER_MP);
        x = int32_t(Ram_Read32(ram, P + PLAYER_X));
        y = int32_t(Ram_Read32(ram, P + PLAYER_Y));
        z = int32_t(Ram_Read32(ram, P + PLAYER_Z));
        yaw = Ram_Read16(ram, P + PLAYER_YAW);
        drawnYaw = Ram_Read16(ram, P + PLAYER_DRAWN_ANGLES + 2);
        map = Ram_Read8(ram, MAP_IDS + MAP_ID_MAP);
        loading = Ram_Read16(ram, MAP_LOAD_BLOCK + MLB_LOADING);
    });
    EXPECT_EQ(mp, 40);
    EXPECT_EQ(x, cx - 2048);
    EXPECT_EQ(y, cy);
    EXPECT_EQ(z, cz);
    EXPECT_EQ(yaw, 1024 + 2048);
    EXPECT_EQ(drawnYaw, yaw);
    EXPECT_EQ(map, 0) << "still map 0";
    EXPECT_EQ(h.Log().find("is still loading"), std::string::npos);
    // The last request (bank and music) is pending, or served.
    EXPECT_LE(loading, 1u);
}

// The warp costs 10 MP: with 9 it does nothing, with exactly 10 it warps
// and leaves 0.
TEST(ItemUseGame, AWarpTakesExactly10Mp) {
    GameHarness h;
    ASSERT_TRUE(h.Boot()) << h.Failure();
    const uint32_t crate = WorldObjectAddr(tools::DEMO_OBJECT_CRATE);
    int32_t cx = 0, x9 = 0, x10 = 0, before = 0;
    uint16_t mp9 = 0, mp10 = 99;
    h.Run(3, [&](GameHarness& g, uint32_t frame) {
        uint8_t* ram = g.ram;
        if (frame != 1) return;
        Ram_Write16(ram, EVENT_FLAGS + EVENT_FLAG_WARPS[0], uint16_t(tools::DEMO_OBJECT_CRATE));
        Ram_Write8(ram, EVENT_FLAGS + EVENT_FLAG_WARPS[0] + 2, 0);
        Ram_Write16(ram, crate + OBJECT_HEADING, 1024);
        cx = int32_t(Ram_Read32(ram, crate + OBJECT_X));
        before = int32_t(Ram_Read32(ram, P + PLAYER_X));
        Ram_Write16(ram, P + PLAYER_MP, 9);
        Core_Call(ram, g.cpu, UseItems_80049108, {P + PLAYER_X, P + PLAYER_PITCH, FIRST_WARP_ITEM});
        mp9 = Ram_Read16(ram, P + PLAYER_MP);
        x9 = int32_t(Ram_Read32(ram, P + PLAYER_X));
        Ram_Write16(ram, P + PLAYER_MP, 10);
        Core_Call(ram, g.cpu, UseItems_80049108, {P + PLAYER_X, P + PLAYER_PITCH, FIRST_WARP_ITEM});
        mp10 = Ram_Read16(ram, P + PLAYER_MP);
        x10 = int32_t(Ram_Read32(ram, P + PLAYER_X));
    });
    EXPECT_EQ(mp9, 9);
    EXPECT_EQ(x9, before) << "not warped";
    EXPECT_EQ(mp10, 0);
    EXPECT_EQ(x10, cx - 2048) << "warped half a tile in front of the mark";
}
