// Object commands, switches, keys, lock ranges and the reveal of hidden
// objects.
#include <vector>

#include "game/objects/object_command.h"
#include "tests/game/objects/object_fixture.h"

namespace {

struct CommandTest : ObjectFixture {
    void Switch(uint32_t s) { V(TriggerObjectsBySwitch, {s}); }
    void Lockable(uint32_t i, uint8_t cls, uint8_t lock, int16_t state = 0) {
        PutObject(i, 40, cls, 0, 0, 0);
        W8(Obj(i) + OBJECT_PARAM0, lock);
        W16(Obj(i) + OBJECT_STATE, uint16_t(state));
    }
    uint8_t Lock(uint32_t i) const { return R8(Obj(i) + OBJECT_PARAM0); }
    int16_t State(uint32_t i) const { return int16_t(R16(Obj(i) + OBJECT_STATE)); }
};

}  // namespace

// A switch id against doors of every lock range, idle and moving.
TEST_F(CommandTest, SwitchesOnDoorsByLockRange) {
    struct Case {
        uint32_t s;
        uint8_t cls, lock;
        int16_t state;
        uint8_t lockAfter;
        int16_t stateAfter;
    };
    const Case cases[] = {
        {7, 2, 7, 0, 7, 1},          // 0-99: starts, stays locked
        {7, 3, 8, 0, 8, 0},          // another id
        {7, 4, 7, 21, 7, 21},        // moving: ignored
        {120, 3, 120, 0, 255, 1},    // 100-149: starts and unlocks for good
        {120, 2, 120, 21, 120, 21},  // the same door while it moves: nothing
        {150, 3, 151, 0, 150, 0},    // 150-198: bit 0 toggled where lock & 0xFE matches
        {150, 3, 150, 0, 151, 0},
        {150, 3, 152, 0, 152, 0},
        {150, 2, 151, 5, 150, 5},    // toggled whatever the state
        {151, 3, 151, 0, 151, 0},    // an odd toggle id never matches
        {198, 4, 199, 0, 198, 0},
        {210, 2, 210, 0, 255, 0},    // 200-253: unlocks without starting
        {210, 2, 210, 9, 255, 9},
        {254, 3, 254, 0, 255, 0},
        {0x1FF, 3, 255, 0, 255, 0},  // switch 255: nothing
        // The ends of the ranges.
        {99, 2, 99, 0, 99, 1},       // 99: starts, stays locked
        {100, 2, 100, 0, 255, 1},    // 100: starts and unlocks
        {149, 3, 149, 0, 255, 1},
        {199, 3, 199, 0, 255, 1},    // 199, below 200: starts, and unlocks as 100 on does
        {200, 3, 200, 0, 255, 0},    // 200: unlocks without starting
        {253, 4, 253, 0, 255, 0},
        {0x107, 2, 7, 0, 7, 1},      // only the low byte counts
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "switch " << c.s << " class " << int(c.cls) << " lock " << int(c.lock)
                                        << " state " << c.state);
        Lockable(30, c.cls, c.lock, c.state);
        Switch(c.s);
        EXPECT_EQ(Lock(30), c.lockAfter);
        EXPECT_EQ(State(30), c.stateAfter);
    }
}

// The other classes a switch reaches, each by its own byte, and the ones
// it passes by.
TEST_F(CommandTest, SwitchesOnMechanismsTrapsAndPanels) {
    struct Case {
        uint8_t cls;
        uint8_t p0, p1, p5;  // lock byte, +57, +61
        uint8_t p0After;
        int16_t stateAfter;
    };
    const Case cases[] = {
        {80, 12, 0, 0, 255, 0},  {84, 12, 0, 0, 255, 0}, {95, 12, 0, 0, 255, 0}, {162, 12, 0, 0, 255, 0},
        {163, 12, 0, 0, 255, 0}, {84, 13, 0, 0, 13, 0},
        {81, 0, 0, 12, 255, 0},  {81, 255, 0, 12, 0, 0},  {81, 7, 0, 12, 0, 0}, {81, 12, 0, 13, 12, 0},  // traps by +61
        {88, 0, 12, 0, 1, 1},    {88, 1, 12, 0, 0, 1},    {88, 5, 12, 0, 0, 1}, {88, 12, 13, 0, 12, 0},  // by +57
        {89, 12, 0, 0, 12, 1},   {89, 13, 0, 0, 13, 0},
        {5, 12, 0, 0, 12, 0},    {8, 12, 0, 0, 12, 0},    {0, 12, 0, 0, 12, 0}, {1, 12, 0, 0, 12, 0},
        {255, 12, 0, 0, 12, 0},  {83, 12, 12, 12, 12, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "class " << int(c.cls) << " lock " << int(c.p0));
        Lockable(200, c.cls, c.p0);
        W8(Obj(200) + OBJECT_PARAM1, c.p1);
        W8(Obj(200) + OBJECT_PARAM5, c.p5);
        Switch(12);
        EXPECT_EQ(Lock(200), c.p0After);
        EXPECT_EQ(State(200), c.stateAfter);
    }
    // One switch reaches every object that matches, the last slot too.
    Lockable(0, 2, 12);
    Lockable(395, 89, 12);
    Lockable(100, 84, 12);
    Switch(12);
    EXPECT_EQ(State(0), 1);
    EXPECT_EQ(State(395), 1);
    EXPECT_EQ(Lock(100), 255);
}

TEST_F(CommandTest, KeysOnLocksByClass) {
    struct Case {
        uint8_t cls, lock;
        int16_t state;
        uint32_t key;
        uint32_t outcome;
        uint8_t lockAfter;
    };
    const Case cases[] = {
        {3, 15, 0, 15, KEY_UNLOCKED, 255},       {3, 255, 0, 15, KEY_NOTHING_LOCKED, 255},
        {2, 254, 0, 15, KEY_NOTHING_LOCKED, 254}, {4, 15, 0, 16, KEY_WRONG, 15},
        {3, 15, 21, 15, KEY_NOT_A_LOCK, 15},     {2, 15, 2, 15, KEY_NOT_A_LOCK, 15},  // moving doors
        {5, 15, 3, 15, KEY_UNLOCKED, 255},       {8, 40, 1, 15, KEY_WRONG, 40},       // state not asked
        {22, 15, 0, 15, KEY_UNLOCKED, 255},      {15, 15, 0, 15, KEY_STAND, 15},
        {17, 0, 0, 15, KEY_STAND, 0},            {16, 15, 0, 15, KEY_NOT_A_LOCK, 15},
        {81, 15, 0, 15, KEY_NOT_A_LOCK, 15},     {1, 15, 0, 15, KEY_NOT_A_LOCK, 15},
        {23, 15, 0, 15, KEY_NOT_A_LOCK, 15},     {255, 15, 0, 15, KEY_NOT_A_LOCK, 15},
        {3, 15, 0, 15 + 256, KEY_WRONG, 15},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "class " << int(c.cls) << " lock " << int(c.lock) << " key " << c.key);
        Lockable(44, c.cls, c.lock, c.state);
        EXPECT_EQ(V(ObjectTryKey, {Obj(44), c.key}), c.outcome);
        EXPECT_EQ(Lock(44), c.lockAfter);
    }
    // The locked door opened once: a second try finds nothing locked.
    Lockable(44, 3, 15);
    EXPECT_EQ(V(ObjectTryKey, {Obj(44), 15}), KEY_UNLOCKED);
    EXPECT_EQ(V(ObjectTryKey, {Obj(44), 15}), KEY_NOTHING_LOCKED);
}

TEST_F(CommandTest, CommandsToTheLinkedObject) {
    SetType(16, {.category = 16});
    SetType(17, {.category = 17});
    auto fresh = [&](uint16_t type) {
        PutObject(250, type, 255, 0, 0, 0, 2);
        W8(Obj(250) + OBJECT_PARAM0, 33);
        W16(Obj(250) + OBJECT_ROT_Z, 7);
        W16(Obj(250) + OBJECT_DEPTH_BIAS, 9);
    };
    fresh(16);
    V(ApplyObjectCommand, {250, OBJECT_COMMAND_HIDE_AND_LOCK, 0});
    EXPECT_EQ(R8(Obj(250) + OBJECT_LAYER), 0);
    EXPECT_EQ(Lock(250), 0);
    EXPECT_EQ(R16(Obj(250) + OBJECT_ROT_Z), 1024) << "items of category 16 lie tipped";
    fresh(17);
    V(ApplyObjectCommand, {250, OBJECT_COMMAND_HIDE_AND_LOCK, 0});
    EXPECT_EQ(R16(Obj(250) + OBJECT_ROT_Z), 7);
    fresh(17);
    V(ApplyObjectCommand, {250, OBJECT_COMMAND_SHOW, 0x301});
    EXPECT_EQ(R8(Obj(250) + OBJECT_LAYER), 1);
    V(ApplyObjectCommand, {250, OBJECT_COMMAND_UNLOCK, 0});
    EXPECT_EQ(Lock(250), 255);
    V(ApplyObjectCommand, {250, OBJECT_COMMAND_DEPTH_BIAS, 0x1FFCE});
    EXPECT_EQ(int16_t(R16(Obj(250) + OBJECT_DEPTH_BIAS)), -50);
    // Other commands, the "none" index and indices past the table change
    // nothing at all.
    fresh(16);
    const std::vector<uint8_t> objects = ReadBytes(WORLD_OBJECTS, WORLD_OBJECT_COUNT * WORLD_OBJECT_SIZE + 64);
    V(ApplyObjectCommand, {250, 4, 1});
    V(ApplyObjectCommand, {250, 0xFFFFFFFFu, 1});
    for (uint32_t index : {OBJECT_INDEX_NONE, 396u, 0xFFFEu, 0xFFFFFFFFu}) {
        for (uint32_t command : {0u, 1u, 2u, 3u}) V(ApplyObjectCommand, {index, command, 0});
    }
    EXPECT_EQ(ReadBytes(WORLD_OBJECTS, WORLD_OBJECT_COUNT * WORLD_OBJECT_SIZE + 64), objects);
}

// Hiding puts the tile model in the object's cell (its layer half) and
// scales the object to nothing; revealing clears the cell and scales it
// back; while the reveal timer runs a hide reveals.
TEST_F(CommandTest, RevealAndHide) {
    struct Case {
        uint8_t layer;
        uint32_t reveal;
        int16_t timer;
        uint8_t cellModel;
        int16_t scale;
    };
    const Case cases[] = {
        {2, 0, 0, 77, 0}, {1, 0, 0, 77, 0}, {2, 1, 0, 254, 4096}, {1, 1, 0, 254, 4096},
        {2, 0, 300, 254, 4096}, {3, 0, -1, 254, 4096}, {2, 5, 0, 254, 4096},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "layer " << int(c.layer) << " reveal " << c.reveal << " timer " << c.timer);
        Ram_Fill(ram, MAP_GRID, 0x11, MAP_GRID_SIZE);
        W16(PLAYER_RECORD + PLAYER_REVEAL, uint16_t(c.timer));
        PutObject(60, 50, 5, 12 * 2048 + 100, -300, 7 * 2048 + 2047, c.layer);
        V(SetObjectRevealed, {Obj(60), c.reveal, 77});
        const uint32_t half = c.layer == 1 ? 0 : 5;
        EXPECT_EQ(R8(Cell(12, 7) + half), c.cellModel);
        EXPECT_EQ(R8(Cell(12, 7) + 5 - half), 0x11) << "the other half stays";
        for (uint32_t s : {OBJECT_SCALE_X, OBJECT_SCALE_Y, OBJECT_SCALE_Z}) EXPECT_EQ(int16_t(R16(Obj(60) + s)), c.scale);
    }
    // An object off the grid: scaled as asked, no cell written (neither
    // outside the grid nor on a neighbouring row).
    W16(PLAYER_RECORD + PLAYER_REVEAL, 0);
    Ram_Fill(ram, MAP_GRID - 800, 0x11, MAP_GRID_SIZE + 1600);
    const std::vector<uint8_t> before = ReadBytes(MAP_GRID - 800, MAP_GRID_SIZE + 1600);
    for (auto [x, z] : {std::pair{80 * 2048, 5 * 2048}, {-1, 5 * 2048}, {5 * 2048, 80 * 2048}, {5 * 2048, -2048}}) {
        PutObject(61, 50, 5, x, 0, z, 2);
        V(SetObjectRevealed, {Obj(61), 0, 77});
        EXPECT_EQ(R16(Obj(61) + OBJECT_SCALE_X), 0);
        V(SetObjectRevealed, {Obj(61), 1, 77});
        EXPECT_EQ(R16(Obj(61) + OBJECT_SCALE_X), 4096);
    }
    EXPECT_EQ(ReadBytes(MAP_GRID - 800, MAP_GRID_SIZE + 1600), before);
}

// The reveal effect over the whole table: hidden objects of class 5 (not
// yet opened) with their linked objects, traps of class 81 that hide.
TEST_F(CommandTest, RevealHiddenObjects) {
    SetType(50, {});
    W8(Type(50) + OBJECT_TYPE_HIDDEN_TILE, 61);
    W8(Type(50) + OBJECT_TYPE_TRAP_TILE, 62);
    SetType(51, {.category = 16});
    struct Hidden {
        uint32_t index;
        uint8_t cls, p0, p3;
        uint16_t link;
        bool reacts;
    };
    const Hidden objects[] = {
        {10, 5, 255, 0, 20, true},     // hidden, linked to 20
        {11, 5, 254, 0, 21, false},    // already opened
        {12, 81, 0, 0, 0xFFFF, true},  // a trap that hides
        {13, 81, 0, 255, 0xFFFF, false},
        {14, 5, 7, 0, 0xFFFF, true},   // no linked object
        {15, 5, 7, 0, 999, true},      // a linked index past the table: none
        {16, 4, 255, 0, 22, false},
    };
    auto place = [&]() {
        Ram_Fill(ram, MAP_GRID, 0x11, MAP_GRID_SIZE);
        for (const Hidden& h : objects) {
            PutObject(h.index, 50, h.cls, int32_t(h.index) * 2048, 0, 3 * 2048, 2);
            W8(Obj(h.index) + OBJECT_PARAM0, h.p0);
            // +58 is the linked object's word for class 5, +59 the trap's
            // hide switch for class 81.
            if (h.cls == 81) W8(Obj(h.index) + OBJECT_PARAM3, h.p3);
            else W16(Obj(h.index) + OBJECT_PARAM_WORD, h.link);
        }
        for (uint32_t link : {20u, 21u, 22u}) {
            PutObject(link, 51, 255, 0, 0, 0, 2);
            W8(Obj(link) + OBJECT_PARAM0, 44);
        }
    };
    const uint32_t tail = WORLD_OBJECTS + WORLD_OBJECT_COUNT * WORLD_OBJECT_SIZE;
    for (uint32_t r : {0u, 1u}) {
        SCOPED_TRACE(r ? "reveal" : "hide");
        place();
        const std::vector<uint8_t> after = ReadBytes(tail, 64);
        V(RevealHiddenObjects, {r});
        for (const Hidden& h : objects) {
            const uint8_t model = R8(Cell(h.index, 3) + 5);
            if (!h.reacts) {
                EXPECT_EQ(model, 0x11) << h.index;
            } else {
                EXPECT_EQ(model, r ? 254 : (h.cls == 5 ? 61 : 62)) << h.index;
                EXPECT_EQ(R16(Obj(h.index) + OBJECT_SCALE_X), r ? 4096 : 0) << h.index;
            }
        }
        // Object 10's link: hidden and locked, or shown on 10's layer.
        EXPECT_EQ(R8(Obj(20) + OBJECT_LAYER), r ? 2 : 0);
        EXPECT_EQ(R8(Obj(20) + OBJECT_PARAM0), r ? 44 : 0);
        EXPECT_EQ(R8(Obj(21) + OBJECT_LAYER), 2) << "an opened object's link is left";
        EXPECT_EQ(R8(Obj(22) + OBJECT_LAYER), 2);
        EXPECT_EQ(ReadBytes(tail, 64), after) << "nothing past the table";
    }
}
