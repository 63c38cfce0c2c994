// The in-game menu's location code from the player record and the map
// block: map x 100000 + layer x 10000 + tile x x 100 + tile z, the tiles
// the position's arithmetic shift by 11 (2048 units a tile); and its
// drawing: six zero-filled digits of the digit font from (252, 205).
#include "game/menus/in_game_menu.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "game/core/map_load.h"
#include "game/player/player_record.h"
#include "tests/game/menus/menu_fixture.h"
#include "tests/support/guest_fixture.h"

namespace {

struct LocationCodeTest : GuestFixture {};

TEST_F(LocationCodeTest, MapLayerAndTilesMakeTheNumber) {
    struct Case {
        uint8_t map;
        uint16_t layer;
        int32_t x, z;
        int32_t code;
    };
    const Case cases[] = {
        {3, 0, 56 * 2048 + 5, 12 * 2048 + 2047, 305612},  // the tile the position lies in
        {0, 5, 35 * 2048, 48 * 2048, 53548},              // the upper layer
        {12, 5, 79 * 2048, 79 * 2048, 1257979},           // seven digits: the drawing shows the lowest six
        {1, 0, -1, -2049, 100000 - 100 - 2},              // west and north of the grid: the shift rounds down
    };
    for (const Case& c : cases) {
        W8(MAP_LOAD_BLOCK + MLB_LAST_TILE_MAP, c.map);
        W16(PLAYER_RECORD + PLAYER_LAYER_OFFSET, c.layer);
        W32(PLAYER_RECORD + PLAYER_X, uint32_t(c.x));
        W32(PLAYER_RECORD + PLAYER_Z, uint32_t(c.z));
        EXPECT_EQ(LocationCode(ram), c.code) << int(c.map) << " " << c.x << " " << c.z;
    }
}

struct LocationCodeDrawing : MenuFixture {};

// The digits' quads: 7 pixels apart from (252, 205), 7 x 15 each, the
// digit d at v = 15 d in the font's first column (u 128 in the demo's
// digit font); six of them, zero-filled, the lowest six of a longer number.
TEST_F(LocationCodeDrawing, SixZeroFilledDigitsFrom252x205) {
    struct Case {
        uint8_t map;
        uint16_t layer;
        int32_t x, z;
        std::vector<int> digits;
    };
    const Case cases[] = {
        {3, 0, 56 * 2048, 12 * 2048, {3, 0, 5, 6, 1, 2}},
        {0, 5, 35 * 2048, 48 * 2048, {0, 5, 3, 5, 4, 8}},
        {0, 0, 0, 7 * 2048, {0, 0, 0, 0, 0, 7}},
        {12, 5, 79 * 2048, 79 * 2048, {2, 5, 7, 9, 7, 9}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(int(c.map));
        W8(MAP_LOAD_BLOCK + MLB_LAST_TILE_MAP, c.map);
        W16(PLAYER_RECORD + PLAYER_LAYER_OFFSET, c.layer);
        W32(PLAYER_RECORD + PLAYER_X, uint32_t(c.x));
        W32(PLAYER_RECORD + PLAYER_Z, uint32_t(c.z));
        MenuTablesOnly();
        Call(PrintLocationCode);
        std::vector<MenuQuadSeen> q = Quads();
        ASSERT_EQ(q.size(), 6u);
        std::sort(q.begin(), q.end(), [](const MenuQuadSeen& a, const MenuQuadSeen& b) { return a.x0 < b.x0; });
        for (size_t i = 0; i < 6; ++i) {
            SCOPED_TRACE(i);
            EXPECT_EQ(q[i].x0, 252 + 7 * int(i));
            EXPECT_EQ(q[i].y0, 205);
            EXPECT_EQ(q[i].x1, q[i].x0 + 7);
            EXPECT_EQ(q[i].y1, 205 + 15);
            EXPECT_EQ(q[i].u0, 128);
            EXPECT_EQ(q[i].v0, 15 * c.digits[i]);
            EXPECT_TRUE(q[i].rectangle);
        }
    }
}

}  // namespace
