// Item use on the demo disc: a warp to a mark on the current map, which
// takes in the map's image file again and stands the player half a tile in
// front of the marked object, facing away from it, for 10 MP; the enemy
// page, seen over the scene: the golem's in front of the player, else the
// page of the area the player stands in.
#include <cmath>
#include <iterator>
#include <tuple>
#include <vector>

#include "core/call.h"
#include "core/console_ram.h"
#include "game/core/game_globals.h"
#include "game/core/map_load.h"
#include "game/core/progress.h"
#include "game/objects/world_object.h"
#include "game/player/item_use.h"
#include "game/player/player_record.h"
#include "game/core/body_collision.h"
#include "game/core/game_math.h"
#include "game/objects/enemy.h"
#include "game/objects/world_object.h"
#include "platform/input/pad.h"
#include "tests/support/game_harness.h"
#include "tools/lib/demo_enemies.h"
#include "tools/lib/demo_objects.h"
#include "tools/lib/tim_writer.h"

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

// The warp stands the player 2048 from the mark along its heading's unit
// direction (-sin, cos), whichever way it faces, and leaves the player in
// the normal state with offsets B cleared, even from a hop.
TEST(ItemUseGame, AWarpStandsThePlayerAlongTheMarksHeading) {
    GameHarness h;
    ASSERT_TRUE(h.Boot()) << h.Failure();
    const uint32_t crate = WorldObjectAddr(tools::DEMO_OBJECT_CRATE);
    struct Seen {
        int32_t dx, dz;
        uint8_t state;
        int16_t roll;
    };
    const int16_t headings[] = {0, 2560, 3500};
    std::vector<Seen> seen;
    h.Run(3, [&](GameHarness& g, uint32_t frame) {
        uint8_t* ram = g.ram;
        if (frame != 1) return;
        Ram_Write16(ram, EVENT_FLAGS + EVENT_FLAG_WARPS[1], uint16_t(tools::DEMO_OBJECT_CRATE));
        Ram_Write8(ram, EVENT_FLAGS + EVENT_FLAG_WARPS[1] + 2, 0);
        for (int16_t heading : headings) {
            Ram_Write16(ram, P + PLAYER_MP, 50);
            Ram_Write16(ram, crate + OBJECT_HEADING, uint16_t(heading));
            Ram_Write8(ram, P + PLAYER_MOVE_STATE, 4);
            Ram_Write16(ram, P + PLAYER_STATE_PARAMS, 256);
            for (uint32_t i = 0; i < 3; ++i) Ram_Write16(ram, 0x8019B5CC + 2 * i, uint16_t(100 + i));
            Core_Call(ram, g.cpu, UseItems_80049108, {P + PLAYER_X, P + PLAYER_PITCH, FIRST_WARP_ITEM + 1});
            seen.push_back({int32_t(Ram_Read32(ram, P + PLAYER_X)) - int32_t(Ram_Read32(ram, crate + OBJECT_X)),
                            int32_t(Ram_Read32(ram, P + PLAYER_Z)) - int32_t(Ram_Read32(ram, crate + OBJECT_Z)),
                            Ram_Read8(ram, P + PLAYER_MOVE_STATE), int16_t(Ram_Read16(ram, 0x8019B5D0))});
            for (uint32_t i = 0; i < 2; ++i) EXPECT_EQ(Ram_Read16(ram, 0x8019B5CC + 2 * i), 0) << heading << " " << i;
        }
    });
    ASSERT_EQ(seen.size(), std::size(headings));
    for (size_t k = 0; k < seen.size(); ++k) {
        SCOPED_TRACE(headings[k]);
        const double a = headings[k] * 2 * 3.14159265358979 / 4096;
        EXPECT_NEAR(seen[k].dx, -2048 * std::sin(a), 2.0);
        EXPECT_NEAR(seen[k].dz, 2048 * std::cos(a), 2.0);
        EXPECT_EQ(seen[k].state, 0);
        EXPECT_EQ(seen[k].roll, 0);
    }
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

namespace {

// A still page: a 4-bit picture of one colour (palette entry 1) where
// still screens take their picture from, (960, 256) with its palette at
// (576, 511).
std::vector<uint8_t> Page(uint16_t colour) {
    tools::TimImage t = tools::MakeTim4(960, 256, 256, 256, 576, 511);
    std::fill(t.pixels.begin(), t.pixels.end(), uint16_t(0x1111));
    std::fill(t.palette.begin(), t.palette.end(), uint16_t(0));
    t.palette[1] = colour;
    return tools::BuildTim(t);
}

struct Rgb {
    int r = 0, g = 0, b = 0;
};
// The mean colour of a block at the middle of the still picture's place on
// the console's screen, (32, 10)-(287, 265) of 320 x 240.
Rgb PictureMiddle(const GameHarness::Picture& p) {
    Rgb sum;
    int n = 0;
    for (int y = p.h * 100 / 240; y < p.h * 140 / 240; ++y)
        for (int x = p.w * 140 / 320; x < p.w * 180 / 320; ++x) {
            const uint8_t* px = &p.rgba[size_t(4 * (y * p.w + x))];
            sum.r += px[0];
            sum.g += px[1];
            sum.b += px[2];
            ++n;
        }
    return {sum.r / n, sum.g / n, sum.b / n};
}

}  // namespace

// The enemy page (item 85): with the golem in front of the player on the
// player's layer, its page (6, 240 + its model byte, 1) is shown; with the
// golem on the other layer, the page of the area object the player stands
// in (a type of interaction kind 226 on the player's layer: 6, 510 + its
// word +58). The player sees the page's own colour over the scene while it
// fades in; the item is not used up.
TEST(ItemUseGame, TheEnemyPageShowsTheEnemyInFrontOrElseTheAreasPage) {
    GameHarness h;
    h.disc.SetMember(6, 240 + tools::DEMO_ENEMY_MODEL, Page(0x001F));  // red
    h.disc.SetMember(6, 510 + 3, Page(0x7C00));                         // blue
    h.disc.SetMember(6, 510 + 5, Page(0x03E0));                         // green: an area on the other layer
    ASSERT_TRUE(h.Boot()) << h.Failure();
    const uint32_t golem = EnemySlotAddr(tools::DEMO_ENEMY_SLOT);
    constexpr int32_t EX = tools::DEMO_ENEMY_HOME_X, EZ = tools::DEMO_ENEMY_HOME_Z;
    constexpr uint32_t AREA = 340, OTHER_AREA = 339, AREA_TYPE = 300;
    int stage = 0;
    bool inUse = false;
    uint32_t presentAtUse = 0, frameOfUse = 0;
    // Stages: the golem straight ahead; on the other layer; 500 off the
    // yaw (the largest deviation the page's search takes); 501 off.
    constexpr int STAGES = 4;
    Rgb seen[STAGES];
    bool used[STAGES] = {};
    uint8_t count[STAGES] = {};
    h.presentHook = [&](GameHarness& g, uint32_t present) {
        if (!inUse) return;
        // Fade-in frames at levels 0, 12, 24, ...: look at the seventh, then
        // press to end the fade (no button was held when it began).
        if (present == presentAtUse + 7) seen[stage - 1] = PictureMiddle(g.ReadFramebuffer());
        if (present == presentAtUse + 8) g.SetButtons({PAD_CIRCLE});
    };
    h.Run(200, [&](GameHarness& g, uint32_t frame) {
        uint8_t* ram = g.ram;
        if (frame == 0) {
            // A tile and a half south of the golem's home, facing it: it
            // wakes.
            Core_Call(ram, g.cpu, MarkFootprint, {Ram_Read32(ram, P + PLAYER_X), Ram_Read32(ram, P + PLAYER_Z), 800, uint32_t(-1)});
            Ram_Write32(ram, P + PLAYER_X, uint32_t(EX));
            Ram_Write32(ram, P + PLAYER_Z, uint32_t(EZ + 3072));
            Ram_Write16(ram, P + PLAYER_YAW, 2048);  // forward is (-sin, cos): toward -z
            Core_Call(ram, g.cpu, MarkFootprint, {uint32_t(EX), uint32_t(EZ + 3072), 800, 1});
        }
        if (frame < 3 || Ram_Read8(ram, golem + ENEMY_ACTIVITY) != ENEMY_ACTIVITY_ACTIVE) return;
        g.SetButtons({});
        if (stage >= STAGES) {
            if (frame > frameOfUse + 10) g.RequestStop();
            return;
        }
        if (stage > 0 && frame < frameOfUse + 4) return;  // the press let go
        const uint8_t layer = int16_t(Ram_Read16(ram, P + PLAYER_LAYER_OFFSET)) != 0 ? 2 : 1;
        const uint8_t golemLayer = Ram_Read8(ram, golem + ENEMY_LAYER);
        // The areas: the player's cell and the next, on the player's layer
        // (page 3) and, tried first, on the other layer (page 5).
        const uint32_t first = WorldObjectAddr(OTHER_AREA);
        const std::vector<uint8_t> areasBefore(Ram_Ptr(ram, first), Ram_Ptr(ram, first) + 2 * WORLD_OBJECT_SIZE);
        Ram_Write8(ram, ObjectTypeAddr(AREA_TYPE) + 0, 226);
        for (auto [index, page, on] : {std::tuple<uint32_t, uint16_t, uint8_t>{OTHER_AREA, 5, uint8_t(3 - layer)},
                                       {AREA, 3, layer}}) {
            const uint32_t area = WorldObjectAddr(index);
            Ram_Write16(ram, area + OBJECT_TYPE_ID, uint16_t(AREA_TYPE));
            Ram_Write8(ram, area + OBJECT_CLASS, OBJECT_CLASS_NONE);
            Ram_Write32(ram, area + OBJECT_X, Ram_Read32(ram, P + PLAYER_X));
            Ram_Write32(ram, area + OBJECT_Z, Ram_Read32(ram, P + PLAYER_Z));
            Ram_Write8(ram, area + 56, 2);
            Ram_Write8(ram, area + 57, 2);
            Ram_Write16(ram, area + 58, page);
            Ram_Write8(ram, area + 64, on);
        }
        if (stage == 1) Ram_Write8(ram, golem + ENEMY_LAYER, uint8_t(3 - layer));  // the other layer
        const uint16_t yaw = Ram_Read16(ram, P + PLAYER_YAW);
        if (stage >= 2) {
            const int32_t toGolem = Math_Atan2Angle(
                ram, g.cpu, int32_t(Ram_Read32(ram, golem + ENEMY_X)) - int32_t(Ram_Read32(ram, P + PLAYER_X)),
                int32_t(Ram_Read32(ram, golem + ENEMY_Z)) - int32_t(Ram_Read32(ram, P + PLAYER_Z)));
            Ram_Write16(ram, P + PLAYER_YAW, uint16_t((toGolem + (stage == 2 ? 500 : 501)) & 0xFFF));
        }
        Ram_Write8(ram, INVENTORY + 85, 1);
        Ram_Write32(ram, 0x801B5198, 0);  // the item-used word
        ++stage;
        presentAtUse = g.FramesPresented();
        inUse = true;
        Core_Call(ram, g.cpu, UseItems_80049108, {P + PLAYER_X, P + PLAYER_PITCH, 85});
        inUse = false;
        used[stage - 1] = Ram_Read32(ram, 0x801B5198) == 1;
        count[stage - 1] = Ram_Read8(ram, INVENTORY + 85);
        Ram_Write8(ram, golem + ENEMY_LAYER, golemLayer);
        Ram_Write16(ram, P + PLAYER_YAW, yaw);
        Ram_CopyIn(ram, first, areasBefore.data(), areasBefore.size());
        frameOfUse = frame;
    });
    ASSERT_EQ(stage, STAGES) << "the golem woke and every use ran";
    for (int k = 0; k < STAGES; ++k) {
        EXPECT_TRUE(used[k]) << k;
        EXPECT_EQ(count[k], 1) << "not used up";
    }
    // 500 off the yaw: the golem's page; 501: the area's.
    EXPECT_GT(seen[2].r, seen[3].r + 60) << seen[2].r << " " << seen[3].r;
    EXPECT_GT(seen[3].b, seen[2].b + 60) << seen[3].b << " " << seen[2].b;
    // Red over the scene for the golem's page, blue for the area's.
    EXPECT_GT(seen[0].r, seen[1].r + 60) << seen[0].r << " " << seen[1].r;
    EXPECT_GT(seen[1].b, seen[0].b + 60) << seen[1].b << " " << seen[0].b;
    EXPECT_LT(seen[1].g, seen[1].b - 60) << "not the other layer's area";
}
