// The in-game menu's location code from the player record and the map
// block: map x 100000 + layer x 10000 + tile x x 100 + tile z, the tiles
// the position's arithmetic shift by 11 (2048 units a tile).
#include "game/menus/in_game_menu.h"

#include <gtest/gtest.h>

#include "game/core/map_load.h"
#include "game/player/player_record.h"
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

}  // namespace
