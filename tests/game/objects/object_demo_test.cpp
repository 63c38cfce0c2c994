// Map 0's objects on the demo disc, booted through the game harness: the
// placements as the game builds them, the shut door stopping a walk in its
// doorway, the crate turning a walk into a body slide, the lever's switch,
// the key and the reach of the item. Checked on the first frame, before any
// object update.
#include <cmath>
#include <functional>
#include <vector>

#include "core/call.h"
#include "game/core/body_collision.h"
#include "game/core/map_grid.h"
#include "game/objects/object_command.h"
#include "game/objects/object_query.h"
#include "game/objects/world_object.h"
#include "tests/support/game_harness.h"
#include "tools/lib/demo_objects.h"

using namespace tools;

namespace {

constexpr int32_t FLOOR_Y = -100 * 128;  // map 0's upper floor
constexpr int32_t BODY_RADIUS = 800, BODY_HEIGHT = 1700;
constexpr uint32_t WALK_MASK = 0x31;  // map, enemies, objects: the player's walk

int32_t Centre(int cell) { return cell * 2048 + 1024; }

// Boots the demo disc and runs `check` on the first frame.
void OnFirstFrame(const std::function<void(GameHarness&)>& check) {
    GameHarness h;
    ASSERT_TRUE(h.Boot()) << h.Failure();
    bool ran = false;
    h.Run(1, [&](GameHarness& g, uint32_t frame) {
        if (frame != 0) return;
        ran = true;
        check(g);
    });
    EXPECT_TRUE(ran);
    // Failures inside the frame hook are written to the game's log.
    if (::testing::Test::HasFailure()) ADD_FAILURE() << h.Log();
}

uint32_t Move(GameHarness& g, int32_t x, int32_t y, int32_t z) {
    return Core_Call(g.ram, g.cpu, MoveWithCollision,
                     {uint32_t(x), uint32_t(y), uint32_t(z), uint32_t(BODY_RADIUS), uint32_t(BODY_HEIGHT), WALK_MASK});
}

// Steps a body from z0 toward +z until it is blocked or reaches z1; the
// last free z.
int32_t WalkSouth(GameHarness& g, int32_t x, int32_t z0, int32_t z1, int32_t step, uint32_t* blockedBy) {
    int32_t z = z0;
    *blockedBy = 0;
    while (z + step <= z1) {
        const uint32_t r = Move(g, x, FLOOR_Y, z + step);
        if (r != 0) {
            *blockedBy = r;
            break;
        }
        z += step;
    }
    return z;
}

}  // namespace

// One table over the demo's placements: each object with the members the
// placement gives it from its record, its type and its kind.
TEST(DemoObjects, Map0sPlacementsLoadWithTheirFields) {
    OnFirstFrame([](GameHarness& g) {
        const uint8_t* ram = g.ram;
        struct Want {
            uint32_t index;
            uint16_t type;
            DemoCell cell;
            uint8_t cls;
            int16_t state;
            uint8_t animation, draw, light;
            uint16_t height;
            std::array<uint8_t, 8> params;
            uint32_t scratch;
            int32_t y = FLOOR_Y;
        };
        const uint32_t untouched = 0xFFFFFFFFu;
        // The pick-ups float at their placement's height offset above the
        // floor (y = offset - floor height x 128).
        const int32_t PICKUP_Y = FLOOR_Y + DEMO_PICKUP_HEIGHT;
        const Want wants[] = {
            {DEMO_OBJECT_ITEM, DEMO_TYPE_ITEM, DEMO_ITEM_CELL, 16, 0, 128, 1, 68, 400,
             {255, 0, 255, 255, 255, 255, 255, 255}, uint32_t(PICKUP_Y), PICKUP_Y},
            {DEMO_OBJECT_COIN, DEMO_TYPE_COIN, DEMO_COIN_CELL, 255, 0, 128, 255, 255, 300,
             {255, 0, 150, 0, 255, 255, 255, 255}, untouched, PICKUP_Y},
            {DEMO_OBJECT_DOOR, DEMO_TYPE_DOOR, DEMO_DOOR_CELL, 2, 0, 0, 255, 255, 3200,
             {107, 255, 255, 255, 255, 255, 255, 35}, untouched},
            {DEMO_OBJECT_LEVER, DEMO_TYPE_LEVER, DEMO_LEVER_CELL, 83, 9, 0, 255, 255, 1200,
             {0, 107, 255, 255, 255, 255, 255, 255}, untouched},
            {DEMO_OBJECT_LOCKED_DOOR, DEMO_TYPE_LOCKED_DOOR, DEMO_LOCKED_DOOR_CELL, 3, 0, 0, 255, 255, 3200,
             {15, 41, 48, 60, 10, 255, 255, 255}, untouched},
            {DEMO_OBJECT_KEY, DEMO_TYPE_KEY, DEMO_KEY_CELL, 16, 0, 128, 1, 68, 400,
             {255, 0, 255, 255, 255, 255, 255, 255}, uint32_t(PICKUP_Y), PICKUP_Y},
            {DEMO_OBJECT_CRATE, DEMO_TYPE_CRATE, DEMO_CRATE_CELL, 255, 0, 128, 255, 255, 800,
             {255, 255, 255, 255, 255, 255, 255, 255}, untouched},
        };
        for (const Want& w : wants) {
            SCOPED_TRACE(testing::Message() << "object " << w.index);
            const uint32_t o = WorldObjectAddr(w.index);
            EXPECT_EQ(Ram_Read16(ram, o + OBJECT_TYPE_ID), w.type);
            EXPECT_EQ(Ram_Read8(ram, o + OBJECT_CLASS), w.cls);
            EXPECT_EQ(int16_t(Ram_Read16(ram, o + OBJECT_STATE)), w.state);
            EXPECT_EQ(Ram_Read8(ram, o + OBJECT_LAYER), 2);
            EXPECT_EQ(int32_t(Ram_Read32(ram, o + OBJECT_X)), Centre(w.cell.x));
            EXPECT_EQ(int32_t(Ram_Read32(ram, o + OBJECT_Z)), Centre(w.cell.z));
            EXPECT_EQ(int32_t(Ram_Read32(ram, o + OBJECT_Y)), w.y);
            EXPECT_EQ(Ram_Read16(ram, o + OBJECT_HEADING), 0);
            EXPECT_EQ(Ram_Read8(ram, o + OBJECT_ANIMATION), w.animation);
            EXPECT_EQ(Ram_Read8(ram, o + OBJECT_DRAW), w.draw);
            EXPECT_EQ(Ram_Read8(ram, o + OBJECT_SECOND_LIGHT), w.light);
            EXPECT_EQ(Ram_Read16(ram, o + OBJECT_HEIGHT), w.height);
            EXPECT_EQ(Ram_Read16(ram, o + OBJECT_SCALE_X), 4096);
            for (uint32_t k = 0; k < 8; ++k) EXPECT_EQ(Ram_Read8(ram, o + OBJECT_PARAM0 + k), w.params[k]) << "parameter " << k;
            EXPECT_EQ(Ram_Read32(ram, o + OBJECT_SCRATCH), w.scratch);
        }
        for (uint32_t i = DEMO_MAP0_OBJECT_COUNT; i < WORLD_OBJECT_COUNT; ++i)
            ASSERT_EQ(Ram_Read16(ram, WorldObjectAddr(i) + OBJECT_TYPE_ID), OBJECT_TYPE_NONE) << i;
        // What the objects wrote into the grid: the door's doorway shut by
        // its footprint table, the locked door's cell the template's shut
        // block (a wall), the crate's footprint.
        const uint32_t door = MapCellAddr(35, 54) + MAP_UPPER_LAYER;
        EXPECT_EQ(Ram_Read8(ram, door + LAYER_SHAPE), 1);
        const uint32_t locked = MapCellAddr(41, 48) + MAP_UPPER_LAYER;
        EXPECT_EQ(Ram_Read8(ram, locked + LAYER_SHAPE), 1);
        EXPECT_EQ(Ram_Read8(ram, locked + LAYER_MODEL), 1);
        EXPECT_GE(Ram_Read8(ram, MapCellAddr(32, 48) + LAYER_FLAGS) & LAYER_FOOTPRINT_MASK, 4);
    });
}

// A body walking south along the doorway's column stops at the shut
// doorway: the map test takes the cell under the body's centre, and the
// demo's wall shape fills its cell, so the last free step is the one before
// the centre would enter the doorway. Opened (the door's variant 1), the
// walk goes through; shut again, it stops again.
TEST(DemoObjects, TheShutDoorStopsAWalkInTheDoorway) {
    OnFirstFrame([](GameHarness& g) {
        const int32_t x = Centre(DEMO_DOOR_CELL.x);
        const int32_t edge = DEMO_DOOR_CELL.z * 2048;  // the doorway's north edge
        const int32_t z0 = Centre(50), z1 = Centre(57), step = 32;
        uint32_t blocked = 0;
        int32_t z = WalkSouth(g, x, z0, z1, step, &blocked);
        EXPECT_NE(blocked & CONTACT_WALL, 0u) << "stopped by the map";
        EXPECT_LT(z, edge);
        EXPECT_GE(z + step, edge) << "within a step of the doorway, stopped at " << z;
        const uint32_t door = WorldObjectAddr(DEMO_OBJECT_DOOR);
        auto footprint = [&](uint32_t variant) {
            Core_Call(g.ram, g.cpu, ApplyFootprintTable,
                      {Ram_Read8(g.ram, door + OBJECT_LAYER), Ram_Read32(g.ram, door + OBJECT_X),
                       Ram_Read32(g.ram, door + OBJECT_Z), Ram_Read16(g.ram, door + OBJECT_HEADING),
                       DEMO_DOOR_FOOTPRINT_ADDRESS, variant, 255});
        };
        footprint(1);
        z = WalkSouth(g, x, z0, z1, step, &blocked);
        EXPECT_EQ(blocked, 0u);
        EXPECT_EQ(z, z0 + (z1 - z0) / step * step) << "through the open doorway";
        footprint(0);
        z = WalkSouth(g, x, z0, z1, step, &blocked);
        EXPECT_LT(z, edge);
        EXPECT_GE(z + step, edge);
        // The walls beside the doorway stop a walk one column over.
        z = WalkSouth(g, Centre(DEMO_DOOR_CELL.x - 1), z0, z1, step, &blocked);
        EXPECT_LT(z, edge);
    });
}

// Walking east at the crate: the move reports the object and its index;
// the contact body is the crate; the slide beside it (the walk's body
// slide: the point at body radius + 880 from the crate, 32 units of angle
// off the line toward the side the body was going) is free.
TEST(DemoObjects, TheCrateTurnsAWalkIntoABodySlide) {
    OnFirstFrame([](GameHarness& g) {
        const int32_t cx = Centre(DEMO_CRATE_CELL.x), cz = Centre(DEMO_CRATE_CELL.z);
        for (int32_t offset : {0, 300, -300}) {
            SCOPED_TRACE(offset);
            const int32_t z = cz + offset;
            int32_t x = Centre(DEMO_CRATE_CELL.x - 2);
            uint32_t r = 0;
            while (x < cx) {
                r = Move(g, x + 32, FLOOR_Y, z);
                if (r != 0) break;
                x += 32;
            }
            ASSERT_EQ(r, CONTACT_OBJECT) << "only the crate, no map contact";
            EXPECT_EQ(int32_t(Ram_Read32(g.ram, COLLISION_OBJECT)), int32_t(DEMO_OBJECT_CRATE));
            // Touching: within the two radii (400 + 800), the 8-unit grain of
            // the distance test aside.
            const double d = std::hypot(double(x + 32 - cx), double(offset));
            EXPECT_LE(d, 1200 + 8);
            EXPECT_GT(std::hypot(double(x - cx), double(offset)), 1200 - 8);
            Core_Call(g.ram, g.cpu, GetContactBody, {});
            EXPECT_EQ(int32_t(Ram_Read32(g.ram, CONTACT_BODY_X)), cx);
            EXPECT_EQ(int32_t(Ram_Read32(g.ram, CONTACT_BODY_Z)), cz);
            EXPECT_EQ(Ram_Read16(g.ram, CONTACT_BODY_RADIUS), 400);
            // The slide, in doubles: b the direction from the body to the
            // crate ((dx, dz) along (-sin b, cos b)), the walk's angle 3072.
            const double turn = 4096.0 / (2 * M_PI);
            const double b = std::fmod(std::atan2(-double(cx - x), double(cz - z)) * turn + 4096.0, 4096.0);
            const double a = 3072;
            const double side = std::fmod(a - b + 8192.0, 4096.0) <= 2048 ? 2016 : 2080;
            const double n = (b + side) / turn, radius = 400 + 880;
            const int32_t sx = cx + int32_t(std::lround(-radius * std::sin(n)));
            const int32_t sz = cz + int32_t(std::lround(radius * std::cos(n)));
            EXPECT_EQ(Move(g, sx, FLOOR_Y, sz), 0u) << "beside the crate at (" << sx << ", " << sz << ")";
            EXPECT_GT(std::hypot(double(sx - cx), double(sz - cz)), 1200);
            // On the side the walk was going: north of the line for a body
            // north of the crate's centre.
            if (offset != 0) {
                EXPECT_EQ(sz > cz, offset > 0);
            }
        }
    });
}

// The lever's switch starts its door and unlocks it for good; the key fits
// the locked door once; the item and the coin are in reach of a body in
// front of them, facing them.
TEST(DemoObjects, LeverKeyAndReachOnMap0) {
    OnFirstFrame([](GameHarness& g) {
        uint8_t* ram = g.ram;
        const uint32_t door = WorldObjectAddr(DEMO_OBJECT_DOOR), lever = WorldObjectAddr(DEMO_OBJECT_LEVER);
        const uint32_t locked = WorldObjectAddr(DEMO_OBJECT_LOCKED_DOOR);
        Core_Call(ram, g.cpu, TriggerObjectsBySwitch, {Ram_Read8(ram, lever + OBJECT_PARAM1)});
        EXPECT_EQ(Ram_Read16(ram, door + OBJECT_STATE), 1);
        EXPECT_EQ(Ram_Read8(ram, door + OBJECT_PARAM0), 255);
        EXPECT_EQ(Ram_Read8(ram, locked + OBJECT_PARAM0), DEMO_KEY_LOCK) << "not the lever's";
        EXPECT_EQ(Ram_Read16(ram, locked + OBJECT_STATE), 0);

        EXPECT_EQ(Core_Call(ram, g.cpu, ObjectTryKey, {locked, 14}), KEY_WRONG);
        EXPECT_EQ(Core_Call(ram, g.cpu, ObjectTryKey, {locked, DEMO_TYPE_KEY}), KEY_UNLOCKED);
        EXPECT_EQ(Ram_Read8(ram, locked + OBJECT_PARAM0), 255);
        EXPECT_EQ(Core_Call(ram, g.cpu, ObjectTryKey, {locked, DEMO_TYPE_KEY}), KEY_NOTHING_LOCKED);
        EXPECT_EQ(Core_Call(ram, g.cpu, ObjectTryKey, {WorldObjectAddr(DEMO_OBJECT_ITEM), DEMO_TYPE_KEY}), KEY_NOT_A_LOCK);

        // The action button's query: radius 800, height 2500, tolerance 512.
        const uint32_t point = g.cpu[SP] - 0x400;
        auto reach = [&](int32_t x, int32_t z, int32_t facing) {
            Ram_Write32(ram, point, uint32_t(x));
            Ram_Write32(ram, point + 4, uint32_t(FLOOR_Y));
            Ram_Write32(ram, point + 8, uint32_t(z));
            return int32_t(Core_Call(ram, g.cpu, FindObjectInReach, {0, point, 800, 2500, uint32_t(facing), 512}));
        };
        const int32_t ix = Centre(DEMO_ITEM_CELL.x), iz = Centre(DEMO_ITEM_CELL.z);
        EXPECT_EQ(reach(ix, iz - 1000, 0), int32_t(DEMO_OBJECT_ITEM)) << "facing +z";
        EXPECT_EQ(reach(ix, iz - 1000, 2048), -1) << "facing away";
        EXPECT_EQ(reach(ix, iz - 1500, 0), -1) << "out of reach (800 + 600)";
        const int32_t kx = Centre(DEMO_COIN_CELL.x), kz = Centre(DEMO_COIN_CELL.z);
        EXPECT_EQ(reach(kx + 1000, kz, 1024), int32_t(DEMO_OBJECT_COIN)) << "facing -x";
    });
}
