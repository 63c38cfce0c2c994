// The demo disc's map objects: the object types of the game database, the
// class-2 doors' footprint table in GAME.EXE, and map 0's objects near the
// start cell (35, 48) on the upper layer: an item to take, a coin, a door
// opened by the lever beside it, a door locked with lock 15 and its key, and
// a solid crate and a save point in the hall; south of its door a healing spot, a teleport
// pad and the exit to map 1; with the cells they need (the two doorways'
// frames, the locked door's template blocks).
#pragma once
#include <cstdint>
#include <utility>
#include <vector>

#include "tools/lib/demo_disc.h"
#include "tools/lib/map_contents_writer.h"
#include "tools/lib/map_grid_writer.h"
#include "tools/lib/model_pack_writer.h"

namespace tools {

// Object type ids. Item objects take the item's id as their type.
constexpr uint16_t DEMO_TYPE_CRATE = 1;         // no kind of its own: the map module's hook; the models
                                                // area's crate (archive 0 file 129, pack slot 257)
constexpr uint16_t DEMO_TYPE_KEY = 15;          // item 15, the key of lock 15
constexpr uint16_t DEMO_TYPE_COIN = 70;         // coins: category 32
constexpr uint16_t DEMO_TYPE_ITEM = 74;         // item 74
constexpr uint16_t DEMO_TYPE_DOOR = 120;        // kind 2: a door with a footprint table
constexpr uint16_t DEMO_TYPE_LEVER = 121;       // kind 83
constexpr uint16_t DEMO_TYPE_LOCKED_DOOR = 122; // kind 3: a door of template blocks
constexpr uint16_t DEMO_TYPE_HEALING_SPOT = 123; // kind 18
constexpr uint16_t DEMO_TYPE_TELEPORT_PAD = 124; // kind 34
constexpr uint16_t DEMO_TYPE_MAP_EXIT = 125;     // kind 224
constexpr uint16_t DEMO_TYPE_SAVE_POINT = 126;   // kind 14
constexpr uint32_t DEMO_OBJECT_TYPE_COUNT = 127;

// Map 0's objects by index.
enum DemoMap0Object : uint32_t {
    DEMO_OBJECT_ITEM = 0,
    DEMO_OBJECT_COIN = 1,
    DEMO_OBJECT_DOOR = 2,
    DEMO_OBJECT_LEVER = 3,
    DEMO_OBJECT_LOCKED_DOOR = 4,
    DEMO_OBJECT_KEY = 5,
    DEMO_OBJECT_CRATE = 6,
    DEMO_OBJECT_HEALING_SPOT = 7,
    DEMO_OBJECT_TELEPORT_PAD = 8,
    DEMO_OBJECT_MAP_EXIT = 9,
    DEMO_OBJECT_SAVE_POINT = 10,
    DEMO_MAP0_OBJECT_COUNT = 11,
};

struct DemoCell {
    int x, z;
};
constexpr uint8_t DEMO_OBJECT_LAYER = 2;             // the upper layer
constexpr DemoCell DEMO_DOOR_CELL = {35, 54};         // the hall's south doorway
// The lever stands in the hall one cell from the doorway, north-west of it:
// the switch it sends starts the door and unlocks it, and the door, once
// open, stays open only 18 frames unless a body stands within its 1792 (a
// player's 800 more) of its centre. From the lever, faced from the north,
// the door is in view and the player is one short walk from that reach
// (3840 from its centre); from the lever's old place two cells further it
// had shut again before a player could get there.
constexpr DemoCell DEMO_LEVER_CELL = {34, 53};
constexpr DemoCell DEMO_LOCKED_DOOR_CELL = {41, 48};  // the hall's east doorway
constexpr DemoCell DEMO_TEMPLATE_CELL = {60, 10};     // its blocks: open, half open, shut
constexpr DemoCell DEMO_ITEM_CELL = {34, 50};
constexpr DemoCell DEMO_COIN_CELL = {36, 52};
constexpr DemoCell DEMO_KEY_CELL = {38, 52};
constexpr DemoCell DEMO_CRATE_CELL = {32, 48};
// The save point stands in the hall's north-east, off the course and the
// walks from the start; it is reached like any object, facing it within
// 800 + its reach.
constexpr DemoCell DEMO_SAVE_POINT_CELL = {37, 47};
constexpr uint16_t DEMO_SAVE_POINT_REACH = 600;
// South of the hall's south door.
constexpr DemoCell DEMO_HEALING_SPOT_CELL = {33, 57};
constexpr DemoCell DEMO_TELEPORT_PAD_CELL = {37, 57};     // its area: this one cell
constexpr DemoCell DEMO_TELEPORT_TARGET_CELL = {37, 62};  // on the upper layer
constexpr uint8_t DEMO_TELEPORT_YAW_PARAM = 128;          // the player faces -(128 x 16): north
// The exit's area: three cells of row 64 from its own cell; it asks for map
// 1 with map 1's ids and no world shift.
constexpr DemoCell DEMO_MAP_EXIT_CELL = {34, 64};
constexpr uint8_t DEMO_MAP_EXIT_WIDTH = 3, DEMO_MAP_EXIT_DEPTH = 1;
constexpr uint8_t DEMO_MAP_EXIT_TARGET = 1;
// The item's close-up offsets (ObjectType +12, +14), added to the view's
// own (500 down, 1500 ahead): the item 800 ahead of the eye, its cube
// standing on the point 150 below the eye so that it shows in the middle of
// the picture.
constexpr int16_t DEMO_ITEM_CLOSE_UP_Y = -175, DEMO_ITEM_CLOSE_UP_Z = -700;
// The lever sends switch 107 (100-149: it starts the door and unlocks it
// for good, so the action button opens it afterwards).
constexpr uint8_t DEMO_DOOR_SWITCH = 107;
// The HUD message the south door shows while its switch still locks it
// (one of the demo's message pictures, tools/lib/demo_hud).
constexpr uint8_t DEMO_DOOR_MESSAGE = 35;
constexpr uint8_t DEMO_LEVER_MODE = 0;  // one-way
constexpr uint8_t DEMO_KEY_LOCK = 15;
constexpr uint16_t DEMO_COIN_AMOUNT = 150;
constexpr uint8_t DEMO_DOOR_SOUND = 2;  // the map bank's effect

// The pick-ups' height above their cells' floor (the placement's height
// offset, negative upward): the item, the coin and the key float there.
constexpr int16_t DEMO_PICKUP_HEIGHT = -1100;

// An object's model pack: archive 0 file 128 + its type id (the scene pass
// loads it into pack slot 256 + type id).
constexpr uint32_t DemoObjectPackFile(uint16_t type) { return 128u + type; }
// The packs of the object types the map shows (tools/lib/demo_models and
// demo_items), by type id; the crate's is the models area's own.
std::vector<std::pair<uint16_t, ModelPack>> DemoObjectPacks();

// The class-2 doors' footprint table, at its place in GAME.EXE: the door's
// own cell a wall block while shut (variant 0), a floor while open
// (variant 1); collision shapes 1 and 0 of the demo maps.
constexpr uint32_t DEMO_DOOR_FOOTPRINT_ADDRESS = 0x8006F3B0;
std::vector<uint8_t> DemoDoorFootprintTable();

// The ObjectType section of the game database: DEMO_OBJECT_TYPE_COUNT
// records of 24 bytes.
std::vector<uint8_t> DemoObjectTypes();

// Map 0's object placements (records 0 to DEMO_MAP0_OBJECT_COUNT - 1) and
// the cells they need.
void DemoMap0ObjectPlacements(MapContents& contents);
void DemoMap0ObjectCells(MapGridImage& grid);

// The area's content: the footprint table into the executable, the object
// types into the database and the objects' packs into archive 0.
void DemoAddObjects(DemoDisc& disc);

}  // namespace tools
