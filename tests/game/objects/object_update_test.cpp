// The object classes' machines, frame by frame, on RAM of our own: doors
// and their doorways, double doors and their second leaves, hidden,
// tilting and sliding objects, the hider, levers by mode, area and timed
// floor panels, the two-position mechanism, item stands and sockets, bobbing,
// growing, falling and bouncing items, traps, teleport pads, map exits and
// event areas, and the frame's dispatch to the map module's hook; the
// objects' sounds in the frames their machines name.
#include <algorithm>
#include <vector>

#include "console/sound/voice_flush.h"
#include "console/system/bios_stubs.h"
#include "console/system/vsync.h"
#include "core/bios.h"
#include "game/core/disc_queue.h"
#include "game/core/game_heap.h"
#include "game/core/game_math.h"
#include "game/core/map_grid.h"
#include "game/core/progress.h"
#include "game/core/sound_effects.h"
#include "game/core/sound_system.h"
#include "game/objects/effect.h"
#include "game/objects/effect_emitters.h"
#include "game/objects/object_command.h"
#include "game/player/player_damage.h"
#include "game/player/player_record.h"
#include "game/render/model_packs.h"
#include "game/render/overlays.h"
#include "tests/game/objects/update_fixture.h"
#include "tests/support/rand_seeds.h"
#include "tools/lib/math_tables.h"
#include "tools/lib/model_pack_writer.h"

namespace {

constexpr uint16_t TYPE = 130;  // the type the tests' objects use
constexpr uint8_t UPPER = 2;

struct UpdateTest : UpdateFixture {
    // An object of a class at the centre of a cell, on the upper layer.
    void Put(uint32_t i, uint8_t cls, int cx, int cz, uint16_t type = TYPE) {
        PutObject(i, type, cls, Centre(cx), FLOOR, Centre(cz), UPPER);
        W16(Obj(i) + OBJECT_SCALE_X, 4096);
        W16(Obj(i) + OBJECT_SCALE_Y, 4096);
        W16(Obj(i) + OBJECT_SCALE_Z, 4096);
    }

    // Sound effects on, each of these ids in a bank that is loaded, and no
    // platform voices: a play takes the first sound-effect slot and leaves
    // its id there (no voice keys on, so the slot is free again for the next).
    void HearSounds(std::initializer_list<uint32_t> ids) {
        g_VoicePlatform = {[](const VoiceAttr&) {}, [](int, uint32_t) {}, [](int, int32_t) {},
                           [](int) -> uint16_t { return 0; }, []() -> uint32_t { return 0; }};
        W8(PLAYER_RECORD + PLAYER_OPTION_SOUND, 1);
        W16(SoundBankEntryAddr(70) + SBE_VAB, 3);
        for (uint32_t id : ids) W16(SoundEffectDefAddr(id) + SED_BANK, 70);
    }
    // The listener at an object.
    void ListenAt(uint32_t i) {
        for (uint32_t k = 0; k < 3; ++k) W32(LISTENER_X + 4 * k, R32(Obj(i) + OBJECT_X + 4 * k));
    }
    // One update; the effect id it played, or -1.
    int UpdateHeard() {
        for (uint32_t s = 0; s < SOUND_EFFECT_SLOTS; ++s) {
            W16(SoundEffectSlotAddr(s) + SEV_VOICE, 0xFFFF);
            W16(SoundEffectSlotAddr(s) + SEV_EFFECT, 0xFFFF);
        }
        Update();
        return int16_t(R16(SoundEffectSlotAddr(0) + SEV_EFFECT));
    }
    // The frames (from 1) of n updates that played a sound, with its id.
    std::vector<std::pair<int, int>> HeardOver(int n) {
        std::vector<std::pair<int, int>> out;
        for (int k = 1; k <= n; ++k) {
            const int id = UpdateHeard();
            if (id != -1) out.emplace_back(k, id);
        }
        return out;
    }
    void TearDown() override {
        Voice_ResetPlatformOps();
        UpdateFixture::TearDown();
    }
};

}  // namespace

// A class-2 door: the first opening step plays its sound, +10 grows by 72 a
// frame, the doorway frees on the 43rd frame (+10 = 3096), the door is open
// on the 57th; 18 frames later it waits while the player stands in the
// doorway, and shuts (the doorway blocked again at once) when it is clear,
// 57 frames of closing to rest.
TEST_F(UpdateTest, DoorOpensInItsFramesAndShutsOnceTheDoorwayIsClear) {
    constexpr int DX = 40, DZ = 40;
    Put(10, 2, DX, DZ);
    W8(Type(TYPE) + OBJECT_TYPE_SOUND, 2);
    // Shut as placement leaves it: variant 0 (a wall in the doorway).
    V(ApplyFootprintTable, {UPPER, uint32_t(Centre(DX)), uint32_t(Centre(DZ)), 0, DOOR_FOOTPRINT_TABLE, 0, 255});
    ASSERT_EQ(UpperShape(DX, DZ), 1);
    SetState(10, 1);
    int freedAt = 0, openAt = 0;
    for (int k = 1; k <= 57; ++k) {
        Update();
        if (k < 57) {
            EXPECT_EQ(Time(10), 72 * k) << k;
        }
        if (freedAt == 0 && UpperShape(DX, DZ) == 0) freedAt = k;
        if (openAt == 0 && State(10) == 2) openAt = k;
    }
    EXPECT_EQ(freedAt, 43);
    EXPECT_EQ(openAt, 57);
    EXPECT_EQ(Time(10), 4095);
    // Open for the states 2-19.
    Updates(18);
    EXPECT_EQ(State(10), 20);
    // The player in the doorway holds it open.
    PlayerAt(Centre(DX), FLOOR, Centre(DZ) + 1500);
    Updates(30);
    EXPECT_EQ(State(10), 20);
    EXPECT_EQ(UpperShape(DX, DZ), 0) << "the doorway stays free";
    // Clear (beyond 1792 + 800): it shuts.
    PlayerAt(Centre(DX), FLOOR, Centre(DZ) + 2700);
    Update();
    EXPECT_EQ(State(10), 21);
    EXPECT_EQ(UpperShape(DX, DZ), 1) << "blocked again as the door starts to close";
    int restAt = 0;
    for (int k = 1; k <= 60 && restAt == 0; ++k) {
        Update();
        if (State(10) == 0) restAt = k;
    }
    EXPECT_EQ(restAt, 57) << "4095 down by 72 a frame";
    EXPECT_EQ(Time(10), 0);
    Updates(5);
    EXPECT_EQ(State(10), 0) << "shut until it is started again";
}

// A class-3 door copies its template blocks: half open at the first step,
// open at 3096, half and then shut on the way back. A toggle lock that is
// odd opens it by itself and holds it open; the switch that makes it even
// lets it close.
TEST_F(UpdateTest, BlockDoorFollowsItsToggleLock) {
    constexpr int TX = 60, TZ = 10, DX = 45, DZ = 45;
    for (int k = 0; k < 3; ++k) {
        W8(Cell(TX + k, TZ) + MAP_UPPER_LAYER + LAYER_MODEL, uint8_t(10 + k));
        W8(Cell(TX + k, TZ) + MAP_UPPER_LAYER + LAYER_SHAPE, k == 2 ? 1 : 0);
    }
    W8(Type(TYPE) + OBJECT_TYPE_BLOCK_WIDTH, 1);
    W8(Type(TYPE) + OBJECT_TYPE_BLOCK_DEPTH, 1);
    Put(20, 3, DX, DZ);
    Params(20, {151, DX, DZ, TX, TZ});
    Update();
    EXPECT_EQ(State(20), 1) << "an odd toggle lock opens the door by itself";
    Update();
    EXPECT_EQ(UpperModel(DX, DZ), 11) << "half open at the first step";
    Updates(42);
    EXPECT_EQ(Time(20), 3096);
    EXPECT_EQ(UpperModel(DX, DZ), 10);
    EXPECT_EQ(UpperShape(DX, DZ), 0);
    Updates(14);
    EXPECT_EQ(State(20), 2);
    EXPECT_EQ(Time(20), 4095) << "held at the animation's end";
    Updates(18);
    EXPECT_EQ(State(20), 20);
    Updates(40);
    EXPECT_EQ(State(20), 20) << "held open while the lock is odd";
    V(TriggerObjectsBySwitch, {150});
    EXPECT_EQ(R8(Obj(20) + OBJECT_PARAM0), 150);
    Update();
    EXPECT_EQ(State(20), 21);
    EXPECT_EQ(UpperModel(DX, DZ), 11);
    Updates(57);
    EXPECT_EQ(State(20), 0);
    EXPECT_EQ(UpperModel(DX, DZ), 12);
    EXPECT_EQ(UpperShape(DX, DZ), 1) << "shut";
    Updates(3);
    EXPECT_EQ(State(20), 0) << "an even lock leaves it shut";
}

// A double door's leaves swing 32 a frame for 32 frames, stay open 20, test
// the doorway at 300 (repeating while it is blocked) and swing back in 32;
// the counter's placement value 999 rests it at once. A second leaf of 255
// is object 255, which swings with its door as any leaf does.
TEST_F(UpdateTest, DoubleDoorsSwingTheirLeavesAndALeafOf255IsObject255) {
    W8(Type(TYPE) + OBJECT_TYPE_SOUND, 3);
    for (uint32_t door : {30u, 32u}) {
        Put(door, 4, 20 + int(door) - 30, 20);
        W16(Obj(door) + OBJECT_HEIGHT, 3200);
        Params(door, {255, uint8_t(20 + door - 30), 20, 60, 12, uint8_t(door == 30 ? 31 : 255)});
        SetState(door, 2);
        W16(Obj(door) + OBJECT_SCRATCH, 999);
        W16(Obj(door) + OBJECT_SCRATCH + 2, 0);
    }
    Put(31, 255, 20, 21);  // the second leaf: updated through its door only
    // Object 255: a door at rest (its own update does nothing in state 0),
    // door 32's second leaf.
    Put(255, 4, 5, 5);
    W16(Obj(255) + OBJECT_HEADING, 777);
    W16(Obj(255) + OBJECT_DEPTH_BIAS, 9);
    Update();
    for (uint32_t door : {30u, 32u}) {
        EXPECT_EQ(State(door), 0) << door;
        EXPECT_EQ(int16_t(R16(Obj(door) + OBJECT_DEPTH_BIAS)), -50);
        EXPECT_EQ(R8(Obj(door) + OBJECT_ANIMATION), 128);
    }
    for (uint32_t leaf : {31u, 255u}) EXPECT_EQ(int16_t(R16(Obj(leaf) + OBJECT_DEPTH_BIAS)), -50) << leaf;

    for (uint32_t door : {30u, 32u}) SetState(door, 1);
    std::vector<int16_t> headings;
    int restAt = 0;
    for (int k = 1; k <= 90 && restAt == 0; ++k) {
        Update();
        headings.push_back(int16_t(R16(Obj(30) + OBJECT_HEADING)));
        EXPECT_EQ(R16(Obj(30) + OBJECT_HEADING), R16(Obj(32) + OBJECT_HEADING)) << "the doors swing alike";
        EXPECT_EQ(int16_t(R16(Obj(255) + OBJECT_HEADING)), 777 - headings.back()) << "leaf 255, frame " << k;
        EXPECT_EQ(R8(Obj(255) + OBJECT_ANIMATION), k < 85 ? 129 : 128) << "frame " << k;
        if (State(30) == 0) restAt = k;
    }
    // 32 frames open, 20 open, 32 shut, the rest on the 85th.
    EXPECT_EQ(restAt, 85);
    ASSERT_GE(headings.size(), 85u);
    EXPECT_EQ(headings[31], 1024);
    EXPECT_EQ(headings[51], 1024);
    EXPECT_EQ(headings[83], 0);
    EXPECT_EQ(int16_t(R16(Obj(31) + OBJECT_HEADING)), 0) << "the leaf swung the other way and back";
    EXPECT_EQ(int16_t(R16(Obj(255) + OBJECT_DEPTH_BIAS)), -50) << "leaf 255 at rest";

    // Blocked at 300: the body stands at the hinge side (1792 along -x).
    SetState(30, 1);
    Updates(52);
    EXPECT_EQ(R16(Obj(30) + OBJECT_SCRATCH), 300);
    PlayerAt(Centre(20) - 1792, FLOOR, Centre(20));
    Updates(10);
    EXPECT_EQ(R16(Obj(30) + OBJECT_SCRATCH), 300) << "the test repeats every frame";
    EXPECT_EQ(int16_t(R16(Obj(30) + OBJECT_HEADING)), 1024) << "without turning the leaves";
    PlayerAt(Centre(60), FLOOR, Centre(60));
    Update();
    EXPECT_EQ(R16(Obj(30) + OBJECT_SCRATCH), 301);
    EXPECT_EQ(int16_t(R16(Obj(30) + OBJECT_HEADING)), 1024 - 32);
}

// Hidden objects (5): hide their linked object, show it when their lock
// becomes 254, and unlock it when the reveal has run; a linked index past
// the table is none. Tilting (8) and sliding (22) objects: to 2560, and a
// slide of 320 units in 16 frames before tipping to 3396.
TEST_F(UpdateTest, HiddenTiltingAndSlidingObjectsShowTheirLinkedObject) {
    Put(40, 5, 10, 10);
    Params(40, {200, 0, 41, 0});
    Put(41, 255, 11, 10, 74);
    W8(Obj(41) + OBJECT_PARAM0, 255);
    W8(Type(TYPE) + OBJECT_TYPE_HIDDEN_TILE, 33);
    Update();
    EXPECT_EQ(State(40), 1);
    EXPECT_EQ(R8(Obj(41) + OBJECT_LAYER), 0) << "hidden";
    EXPECT_EQ(R8(Obj(41) + OBJECT_PARAM0), 0) << "and locked";
    EXPECT_EQ(int16_t(R16(Obj(41) + OBJECT_DEPTH_BIAS)), 200);
    Updates(3);
    EXPECT_EQ(State(40), 1) << "waiting for its lock";
    W8(Obj(40) + OBJECT_PARAM0, 254);
    Update();
    EXPECT_EQ(State(40), 2);
    EXPECT_EQ(R8(Obj(41) + OBJECT_LAYER), UPPER);
    Updates(31);
    EXPECT_EQ(State(40), 2);
    Update();
    EXPECT_EQ(State(40), 3);
    EXPECT_EQ(Time(40), 4095);
    EXPECT_EQ(R8(Obj(41) + OBJECT_PARAM0), 255) << "unlocked";

    // A linked index past the table: nothing but the object itself changes.
    Put(42, 5, 12, 10);
    Params(42, {200, 0, 0xF4, 0x01});  // 500
    const std::vector<uint8_t> before = ReadBytes(WORLD_OBJECTS, WORLD_OBJECT_SIZE * WORLD_OBJECT_COUNT);
    Update();
    std::vector<uint8_t> after = ReadBytes(WORLD_OBJECTS, WORLD_OBJECT_SIZE * WORLD_OBJECT_COUNT);
    for (uint32_t b = 0; b < WORLD_OBJECT_SIZE; ++b) after[42 * WORLD_OBJECT_SIZE + b] = before[42 * WORLD_OBJECT_SIZE + b];
    EXPECT_EQ(after, before);
    EXPECT_EQ(State(42), 1);
    FreeAll();

    // Tilting: it turns to 2560 and rests there.
    Put(50, 8, 20, 10);
    Params(50, {200, 0, 51, 0});
    Put(51, 255, 21, 10, 74);
    Update();
    W8(Obj(50) + OBJECT_PARAM0, 254);
    Update();
    EXPECT_EQ(State(50), 2);
    EXPECT_EQ(int16_t(R16(Obj(50) + OBJECT_SCRATCH)), -16);
    int restAt = 0;
    for (int k = 1; k <= 2000 && restAt == 0; ++k) {
        Update();
        if (State(50) == 3) restAt = k;
    }
    EXPECT_NE(restAt, 0);
    EXPECT_EQ(R16(Obj(50) + OBJECT_ROT_X), 2560);
    EXPECT_EQ(R8(Obj(51) + OBJECT_PARAM0), 255);

    // Sliding: heading 0 slides toward -z, 20 units a frame.
    Put(60, 22, 30, 10);
    Params(60, {200, 0, 0xFF, 0xFF});
    Update();
    W8(Obj(60) + OBJECT_PARAM0, 254);
    Update();
    const int32_t z0 = int32_t(R32(Obj(60) + OBJECT_Z));
    std::vector<int32_t> steps;
    while (State(60) == 2) {
        const int32_t z = int32_t(R32(Obj(60) + OBJECT_Z));
        Update();
        steps.push_back(int32_t(R32(Obj(60) + OBJECT_Z)) - z);
    }
    EXPECT_EQ(steps, std::vector<int32_t>(16, -20));
    EXPECT_EQ(int32_t(R32(Obj(60) + OBJECT_Z)), z0 - 320);
    EXPECT_EQ(R32(Obj(60) + OBJECT_X), uint32_t(Centre(30)));
    // Tipping: 0 to 3396 the short way, 50 a frame: 14 frames.
    int tipped = 0;
    for (int k = 1; k <= 20 && tipped == 0; ++k) {
        Update();
        if (State(60) == 4) tipped = k;
    }
    EXPECT_EQ(tipped, 14);
    EXPECT_EQ(R16(Obj(60) + OBJECT_ROT_X), 3396);
    // Opened before it was ever updated: at once.
    Put(61, 22, 31, 10);
    Params(61, {254, 0, 0xFF, 0xFF});
    Update();
    EXPECT_EQ(State(61), 3);
    EXPECT_EQ(int32_t(R32(Obj(61) + OBJECT_Z)), Centre(10) - 320);
    EXPECT_EQ(R16(Obj(61) + OBJECT_ROT_X), 3396);
}

// The hider runs once: the object it names hidden and locked, its own class
// gone; a name past the table hides nothing.
TEST_F(UpdateTest, TheHiderRunsOnce) {
    Put(70, 9, 10, 20);
    Params(70, {0, 0, 71, 0});
    Put(71, 255, 10, 21);
    W8(Obj(71) + OBJECT_PARAM0, 255);
    Update();
    EXPECT_EQ(R8(Obj(71) + OBJECT_LAYER), 0);
    EXPECT_EQ(R8(Obj(71) + OBJECT_PARAM0), 0);
    EXPECT_EQ(R8(Obj(70) + OBJECT_CLASS), 255);
    Put(72, 9, 12, 20);
    Params(72, {0, 0, 0x90, 0x01});  // 400
    const std::vector<uint8_t> before = ReadBytes(WORLD_OBJECTS, WORLD_OBJECT_SIZE * WORLD_OBJECT_COUNT);
    Update();
    std::vector<uint8_t> after = ReadBytes(WORLD_OBJECTS, WORLD_OBJECT_SIZE * WORLD_OBJECT_COUNT);
    EXPECT_EQ(after[72 * WORLD_OBJECT_SIZE + OBJECT_CLASS], 255);
    after[72 * WORLD_OBJECT_SIZE + OBJECT_CLASS] = before[72 * WORLD_OBJECT_SIZE + OBJECT_CLASS];
    EXPECT_EQ(after, before);
}

// Levers by mode: one-way (0) sends its switch once and rests at 99; the
// springing lever (1) sends it, falls back and rests at +10 = 0; the
// two-way lever (2 down, 3 up) sends it at each end of a move and becomes
// the other mode. The sprung lever is drawn down: its animation time is 0,
// not the -1 of the last step, which as a frame (65535) lies past the end
// of its animation and would show the lever up again.
TEST_F(UpdateTest, LeversSendTheirSwitchByMode) {
    constexpr uint8_t SWITCH = 7;
    Put(81, 2, 50, 50);  // the door the switch starts
    W8(Obj(81) + OBJECT_PARAM0, SWITCH);
    auto doorStarted = [&]() {
        const bool started = State(81) == 1;
        SetState(81, 0);
        return started;
    };
    struct Case {
        uint8_t mode;
        uint16_t timeAtStart;  // after the start state 9
        int moveFrames;
        int16_t endState;
        uint16_t endTime;
        uint8_t modeAfter;
    };
    const Case cases[] = {
        {0, 0, 16, 99, 4095, 0},
        {2, 0, 16, 0, 4095, 3},
        {3, 4095, 16, 0, 0, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "mode " << int(c.mode));
        Put(80, 83, 52, 50);
        Params(80, {c.mode, SWITCH});
        W16(Obj(80) + OBJECT_ANIM_TIME, 0);
        SetState(80, 9);
        Update();
        EXPECT_EQ(State(80), 0);
        EXPECT_EQ(Time(80), c.timeAtStart);
        SetState(80, 1);  // the action button
        Update();
        EXPECT_FALSE(doorStarted());
        for (int k = 1; k < c.moveFrames; ++k) Update();
        EXPECT_FALSE(doorStarted()) << "not before the end of the move";
        Update();
        EXPECT_TRUE(doorStarted()) << "the switch at the end";
        EXPECT_EQ(State(80), c.endState);
        EXPECT_EQ(Time(80), c.endTime);
        EXPECT_EQ(R8(Obj(80) + OBJECT_PARAM0), c.modeAfter);
        Updates(20);
        EXPECT_FALSE(doorStarted()) << "once";
        EXPECT_EQ(State(80), c.endState);
    }
    // Springing back: up in 16 frames, the switch, down in 16 to exactly 0.
    Put(80, 83, 52, 50);
    Params(80, {1, SWITCH});
    W16(Obj(80) + OBJECT_ANIM_TIME, 0);
    SetState(80, 1);
    Updates(17);
    EXPECT_TRUE(doorStarted());
    EXPECT_EQ(State(80), 4);
    Updates(15);
    EXPECT_EQ(State(80), 4);
    EXPECT_EQ(Time(80), 4095 - 15 * 256);
    Update();
    EXPECT_EQ(State(80), 99);
    EXPECT_EQ(Time(80), 0) << "down, not the -1 of the last step";
    Updates(5);
    EXPECT_FALSE(doorStarted());
    // Its model: vertex 0 at 100 above the pivot down, 900 up, the one key
    // frame over the times 0-4095; the lever's animation 0 (its placement's).
    tools::TmdObject model;
    model.vertices = {{0, -100, 0}, {100, 0, 0}, {0, 0, 100}, {100, 0, 100}};
    model.normals = {{0, 0, -4096}};
    tools::TmdPolygon quad;
    quad.header = 0x2C000709u;
    quad.vertex = {0, 1, 2, 3};
    model.polygons = {quad};
    std::vector<tools::TmdVector> up = model.vertices;
    up[0] = {0, -900, 0};
    tools::ModelPack lever;
    lever.objects = {model};
    lever.animated = true;
    lever.streams = {tools::FullStream(model.vertices), tools::FullStream(up)};
    tools::KeyFrame raise;
    raise.duration = 4096;
    raise.target = 1;
    raise.build = {0};
    lever.animations = {tools::Animation{{raise}}};
    W8(0x80140000 - BLOCK_HEADER_SIZE + BLOCK_STATE, BLOCK_USED);
    WriteBytes(0x80140000, tools::BuildModelPack(lever));
    V(RegisterModelPack, {256 + TYPE, 0x80140000});
    W8(Obj(80) + OBJECT_ANIMATION, 0);
    Core_StackFrame frame(cpu, 16);
    V(GetObjectAttachPoint, {Obj(80), 0, frame.Base()});
    EXPECT_EQ(int32_t(R32(frame.Base() + 4)), FLOOR - 100) << "drawn down";
}

// An area panel opens when the player stands in its area (or its lock is
// 255): its footprint variant 1 with light 128, shown, 16 frames of
// opening, 30 open, 32 of closing, then shut again (variant 0, light 0,
// hidden). With bit 1 of +62 it stays open and its lock becomes 255.
TEST_F(UpdateTest, AreaPanelsOpenUnderThePlayer) {
    const std::vector<uint8_t> row = {1, 254, 255, 255, 0, 254, 255, 255, 0, 0, 255, 0, 0, 0, 0, 0, 0, 0, 0, 0};
    WriteBytes(PANEL_FOOTPRINT_TABLES, row);
    Put(90, 84, 50, 50);
    Params(90, {0, 50, 50, 3, 3, 100, 0});
    W8(Obj(90) + OBJECT_SCRATCH, UPPER);
    W8(Obj(90) + OBJECT_LAYER, 3);
    W16(Obj(90) + OBJECT_SCALE_X, 0);
    const uint32_t light = Cell(50, 50) + MAP_UPPER_LAYER + LAYER_LIGHT;
    W8(light, 0x05);
    W8(Cell(50, 50) + MAP_UPPER_LAYER + LAYER_SHAPE, 1);
    Updates(3);
    EXPECT_EQ(State(90), 0) << "the player is elsewhere";
    PlayerAt(Centre(51), FLOOR, Centre(49));  // inside cells 49-51
    Update();
    EXPECT_EQ(State(90), 1);
    EXPECT_EQ(UpperShape(50, 50), 0);
    EXPECT_EQ(R8(light), 0x85);
    EXPECT_EQ(R16(Obj(90) + OBJECT_SCALE_X), 4096);
    PlayerAt(Centre(70), FLOOR, Centre(70));
    Updates(16);
    EXPECT_EQ(State(90), 2);
    EXPECT_EQ(R8(Obj(90) + OBJECT_ANIMATION), 1);
    Updates(30);
    EXPECT_EQ(State(90), 32);
    Updates(31);
    EXPECT_EQ(State(90), 32);
    Update();
    EXPECT_EQ(State(90), 0);
    EXPECT_EQ(UpperShape(50, 50), 1);
    EXPECT_EQ(R8(light), 0x05);
    EXPECT_EQ(R16(Obj(90) + OBJECT_SCALE_X), 0);
    // Opened by its switch (lock 255) and staying open.
    Params(90, {255, 50, 50, 3, 3, 100, 2});
    Updates(17);
    EXPECT_EQ(State(90), 99);
    EXPECT_EQ(R8(Obj(90) + OBJECT_PARAM0), 255);
    Updates(40);
    EXPECT_EQ(State(90), 99);
    EXPECT_EQ(UpperShape(50, 50), 0);
}

// An area panel's area is width x depth cells (+59, +60) round its centre
// cell (+57, +58): from the centre less (size - 1) >> 1 on, so that a panel
// of 3 x 3 at 50, 50 covers cells 49-51 either way, and one of 4 x 2 cells
// 49-52 across and 50-51 deep.
TEST_F(UpdateTest, AnAreaPanelsCellsLieRoundItsCentre) {
    const std::vector<uint8_t> row = {1, 254, 255, 255, 0, 254, 255, 255, 0, 0, 255, 0, 0, 0, 0, 0, 0, 0, 0, 0};
    WriteBytes(PANEL_FOOTPRINT_TABLES, row);
    struct Case {
        uint8_t w, d;
        int px, pz;
        bool opens;
    };
    const Case cases[] = {
        {3, 3, 49, 49, true},  {3, 3, 51, 51, true},  {3, 3, 49, 51, true},  {3, 3, 50, 50, true},
        {3, 3, 48, 50, false}, {3, 3, 52, 50, false}, {3, 3, 50, 48, false}, {3, 3, 50, 52, false},
        {4, 2, 49, 50, true},  {4, 2, 52, 51, true},  {4, 2, 48, 50, false}, {4, 2, 53, 50, false},
        {4, 2, 50, 49, false}, {4, 2, 50, 52, false},
    };
    for (const Case& c : cases) {
        FreeAll();
        Put(90, 84, 50, 50);
        Params(90, {0, 50, 50, c.w, c.d, 100, 0});
        W8(Obj(90) + OBJECT_SCRATCH, UPPER);
        SetState(90, 0);
        W16(Obj(90) + OBJECT_ANIM_TIME, 0);
        PlayerAt(Centre(c.px), FLOOR, Centre(c.pz));
        Update();
        EXPECT_EQ(State(90) == 1, c.opens) << int(c.w) << " x " << int(c.d) << ", player on " << c.px << ", " << c.pz;
    }
}

// The two-position mechanism copies block 1 when it starts, and block 0 when
// it reaches position 0; 64 a frame either way.
TEST_F(UpdateTest, TwoPositionMechanismMovesAndCopiesItsBlocks) {
    for (int k = 0; k < 2; ++k) W8(Cell(60 + 2 * k, 20) + MAP_UPPER_LAYER + LAYER_MODEL, uint8_t(40 + k));
    Put(100, 88, 30, 30);
    Params(100, {0, 5, 30, 31, 60, 20, 2, 1});
    W16(Obj(100) + OBJECT_ANIM_TIME, 4095);
    SetState(100, 1);
    Update();
    EXPECT_EQ(State(100), 2);
    EXPECT_EQ(UpperModel(30, 31), 41) << "block 1";
    int at = 0;
    for (int k = 1; k <= 70 && at == 0; ++k) {
        Update();
        if (State(100) == 99) at = k;
    }
    EXPECT_EQ(at, 64) << "4095 down by 64";
    EXPECT_EQ(UpperModel(30, 31), 40) << "block 0";
    W8(Obj(100) + OBJECT_PARAM0, 1);
    SetState(100, 1);
    Update();
    EXPECT_EQ(State(100), 3);
    Updates(63);
    EXPECT_EQ(State(100), 3);
    Update();
    EXPECT_EQ(State(100), 99);
    EXPECT_EQ(Time(100), 4095);
}

// The timed panel: shown, the first delay, sinking (its cell shape 116)
// with the light fading out, the second delay, back (shape 117), hidden.
TEST_F(UpdateTest, TimedPanelSinksAndComesBack) {
    Put(110, 89, 40, 20);
    Params(110, {9, 0, 3, 0, 2, 0});
    W8(Obj(110) + OBJECT_LAYER, 0);
    W8(Obj(110) + OBJECT_SCRATCH + 2, UPPER);
    W16(Obj(110) + OBJECT_LIGHT_BLEND, 4096);
    Update();
    EXPECT_EQ(State(110), 0);
    SetState(110, 1);
    Update();
    EXPECT_EQ(R8(Obj(110) + OBJECT_LAYER), UPPER);
    Updates(3);
    EXPECT_EQ(State(110), 2);
    Update();
    EXPECT_EQ(State(110), 3) << "after a delay of 3";
    EXPECT_EQ(UpperShape(40, 20), 116);
    Updates(16);
    EXPECT_EQ(State(110), 4);
    EXPECT_EQ(R16(Obj(110) + OBJECT_LIGHT_BLEND), 0);
    Updates(3);
    EXPECT_EQ(State(110), 5);
    Updates(15);
    EXPECT_EQ(State(110), 5);
    Update();
    EXPECT_EQ(State(110), 0);
    EXPECT_EQ(UpperShape(40, 20), 117);
    EXPECT_EQ(R8(Obj(110) + OBJECT_LAYER), 0);
    EXPECT_EQ(R16(Obj(110) + OBJECT_LIGHT_BLEND), 4096);
}

// An item stand slides its linked item from A to B in 32 frames (heading 0:
// the stand's space is the world's), growing it; the end plays and offers
// the item. Taken, the stand's warp code clears its destination and the
// stand is idle. An item already in place ends at once.
TEST_F(UpdateTest, ItemStandsSlideTheirItemAndClearItsWarp) {
    const std::vector<uint8_t> vectors = {0, 0, 0x9C, 0xFF, 0, 0, 0, 0,   // A (0, -100, 0)
                                          0x64, 0, 0xD4, 0xFE, 0xC8, 0, 0, 0};  // B (100, -300, 200)
    WriteBytes(STAND_SLIDE_START, vectors);
    Put(120, 15, 20, 30);
    Params(120, {115, 2});
    const uint32_t l = Obj(OBJECT_POOL_LINKED + 2);
    PutObject(OBJECT_POOL_LINKED + 2, 74, 255, 0, 0, 0, 0);
    W8(l + OBJECT_PARAM0, 0);
    W16(EVENT_FLAGS + 44, 7);
    const int32_t sx = Centre(20), sz = Centre(30);
    for (uint32_t k = 1; k <= 32; ++k) {
        Update();
        const int32_t f = int32_t(k * 4096 / 32);
        EXPECT_EQ(int32_t(R32(l + OBJECT_X)), sx + ((100 * f) >> 12)) << k;
        EXPECT_EQ(int32_t(R32(l + OBJECT_Y)), FLOOR - 100 + ((-200 * f) >> 12)) << k;
        EXPECT_EQ(int32_t(R32(l + OBJECT_Z)), sz + ((200 * f) >> 12)) << k;
        if (k == 1) {
            EXPECT_EQ(R8(l + OBJECT_CLASS), OBJECT_CLASS_LINKED);
            EXPECT_EQ(R8(l + OBJECT_ANIMATION), 0) << "a growing item";
            EXPECT_EQ(R16(l + OBJECT_SCRATCH), 120) << "its stand";
        }
        EXPECT_EQ(R16(l + OBJECT_ANIM_TIME), k < 32 ? std::min<uint32_t>(204 * k, 4095) : 4095);
        EXPECT_EQ(State(120), k < 32 ? 1 : 99);
    }
    EXPECT_EQ(R8(l + OBJECT_PARAM0), 255) << "offered";
    W16(l + OBJECT_TYPE_ID, OBJECT_TYPE_NONE);  // taken
    Update();
    EXPECT_EQ(R16(EVENT_FLAGS + 44), 0xFFFF);
    EXPECT_EQ(R8(Obj(120) + OBJECT_PARAM0), 255);
    EXPECT_EQ(State(120), 0);
    Updates(3);
    EXPECT_EQ(State(120), 0) << "idle";

    // In place already: one frame.
    Put(121, 15, 24, 30);
    Params(121, {7, 3});
    PutObject(OBJECT_POOL_LINKED + 3, 74, 255, 0, 0, 0, 0);
    W8(Obj(OBJECT_POOL_LINKED + 3) + OBJECT_PARAM0, 255);
    Update();
    EXPECT_EQ(State(121), 99);
    EXPECT_EQ(int32_t(R32(Obj(OBJECT_POOL_LINKED + 3) + OBJECT_Z)), Centre(30) + 200);
    // A linked index past the pool names nothing: the stand does nothing.
    Put(122, 15, 26, 30);
    Params(122, {7, 40});
    const std::vector<uint8_t> before = ReadBytes(WORLD_OBJECTS, WORLD_OBJECT_SIZE * WORLD_OBJECT_COUNT);
    Update();
    EXPECT_EQ(ReadBytes(WORLD_OBJECTS, WORLD_OBJECT_SIZE * WORLD_OBJECT_COUNT), before);
}

// Two sockets on one door: each sets its bit in the door's lock byte when
// its item is in, and clears only its own when its item is taken.
TEST_F(UpdateTest, SocketsCollectTheirBitsInOneLock) {
    Put(130, 3, 10, 40);
    W8(Obj(130) + OBJECT_PARAM0, 0);
    for (uint32_t s = 0; s < 2; ++s) {
        Put(131 + s, 17, 12 + int(s), 40);
        Params(131 + s, {7, uint8_t(4 + s), uint8_t(1 + s), 130});
        PutObject(OBJECT_POOL_LINKED + 4 + s, 74, 255, 0, 0, 0, 0);
        W8(Obj(OBJECT_POOL_LINKED + 4 + s) + OBJECT_PARAM0, 0);
    }
    Updates(19);
    EXPECT_EQ(R8(Obj(130) + OBJECT_PARAM0), 0);
    Update();
    EXPECT_EQ(R8(Obj(130) + OBJECT_PARAM0), 3) << "both items in";
    W16(Obj(OBJECT_POOL_LINKED + 4) + OBJECT_TYPE_ID, OBJECT_TYPE_NONE);
    Update();
    EXPECT_EQ(R8(Obj(130) + OBJECT_PARAM0), 2);
    EXPECT_EQ(State(131), 0);
    EXPECT_EQ(State(132), 99);
}

// Bobbing items turn 128 a frame and rise and fall 64 about their rest
// height; the grower grows its item by one a frame unless the player
// carries 16 of item 76, and hands it over grown.
TEST_F(UpdateTest, BobbingAndGrowingItems) {
    Put(140, 16, 10, 50);
    W32(Obj(140) + OBJECT_SCRATCH, uint32_t(FLOOR - 300));
    for (int k = 1; k <= 40; ++k) {
        Update();
        const int a = (128 * k) & 0xFFF;
        EXPECT_EQ(int32_t(R32(Obj(140) + OBJECT_Y)), FLOOR - 300 + (tools::MathSin(a) >> 6)) << k;
    }
    FreeAll();

    Put(150, 19, 20, 50);
    Params(150, {3, 0, 151, 0});
    SetState(150, 1);
    Put(151, 255, 20, 50, 76);
    for (uint32_t k : {0u, 2u, 4u}) W16(Obj(151) + OBJECT_SCALE_X + k, 4093);
    W8(INVENTORY + 76, 16);
    Updates(10);
    EXPECT_EQ(R16(Obj(151) + OBJECT_SCALE_X), 4093) << "no growth while 16 are carried";
    W8(INVENTORY + 76, 0);
    Update();
    EXPECT_EQ(R16(Obj(151) + OBJECT_SCALE_X), 4094);
    EXPECT_EQ(R8(Obj(150) + OBJECT_PARAM0), 4094 >> 5);
    Updates(2);
    EXPECT_EQ(R16(Obj(151) + OBJECT_SCALE_Z), 4096);
    EXPECT_EQ(State(150), 2);
    EXPECT_EQ(R8(Obj(150) + OBJECT_PARAM0), 255);
    EXPECT_EQ(R8(Obj(151) + OBJECT_PARAM0), 255) << "offered";
    EXPECT_EQ(R8(Obj(151) + OBJECT_CLASS), OBJECT_CLASS_ITEM_98);
    W16(Obj(151) + OBJECT_TYPE_ID, OBJECT_TYPE_NONE);
    Update();
    EXPECT_EQ(R8(Obj(150) + OBJECT_PARAM0), 0) << "taken: the grower starts again";
}

// An ambient emitter (class 18) sounds when its next time +64 less
// TotalTicks, in 32 bits, is below 0, and then sets +64 to TotalTicks + 30;
// at its time exactly, or before it, it waits.
TEST_F(UpdateTest, AnAmbientEmitterWaitsForItsTimeAndSetsTheNext) {
    struct Case {
        int32_t now, next;
        bool sounds;
    };
    const Case cases[] = {
        {100000, 99999, true},
        {100000, 100000, false},
        {100000, 100001, false},
        {100000, 0, true},
        // Across the wrap of the 32-bit clock: the difference decides.
        {INT32_MAX - 5, int32_t(uint32_t(INT32_MAX) + 6u), false},
        {int32_t(uint32_t(INT32_MAX) + 3u), INT32_MAX - 2, true},
    };
    for (const Case& c : cases) {
        FreeAll();
        Put(160, 18, 25, 55);
        W32(CD_TOTAL_TICKS, uint32_t(c.now));
        W32(Obj(160) + OBJECT_SCRATCH, uint32_t(c.next));
        Update();
        const uint32_t want = c.sounds ? uint32_t(c.now) + 30u : uint32_t(c.next);
        EXPECT_EQ(R32(Obj(160) + OBJECT_SCRATCH), want) << c.now << " " << c.next;
    }
}

// The loss of a hit on a player of no strength and no defence: each value
// a = 16 c counts (a + a^2 / 32) / 5, the sum is scaled by 5000 / 65536
// (rounded) and times the multiplier / 10.
int32_t TrapLoss(std::initializer_list<int> values, int multiplier) {
    int64_t sum = 0;
    for (int c : values) {
        const int64_t a = 16 * int64_t(c);
        sum += (a + a * a / 32) / 5;
    }
    sum = (sum * 5000 + 0x8000) >> 16;
    return int32_t(sum * multiplier / 10);
}

// The falling items at their bounds: a class-96 item meeting its floor
// exactly (y = f) lands that frame, and tips over only past 1023 (1023
// itself tips on); a class-98 item meeting it exactly stops when its speed
// after the frame's 30 is below 80, and at 80 exactly it still bounces.
TEST_F(UpdateTest, FallingItemsAtTheirBounds) {
    W16(Type(TYPE) + OBJECT_TYPE_COLLISION_SIZE, 200);
    W16(Type(TYPE) + OBJECT_TYPE_CONTACT_HEIGHT, 300);
    Put(170, 96, 10, 70);
    W32(Obj(170) + OBJECT_Y, uint32_t(FLOOR - 40));
    W16(Obj(170) + OBJECT_FALL_SPEED, 40);
    Update();
    EXPECT_EQ(int32_t(R32(Obj(170) + OBJECT_Y)), FLOOR);
    EXPECT_EQ(State(170), 1) << "landed on the floor met exactly";
    EXPECT_EQ(int16_t(R16(Obj(170) + OBJECT_FALL_SPEED)), 16);
    W16(Obj(170) + OBJECT_ROT_Z, 1023 - 16);
    Update();
    EXPECT_EQ(R16(Obj(170) + OBJECT_ROT_Z), 1023);
    EXPECT_EQ(State(170), 1) << "1023 is not yet past 1023";
    Update();
    EXPECT_EQ(R16(Obj(170) + OBJECT_ROT_Z), 1024);
    EXPECT_EQ(State(170), 99);

    struct Bounce {
        int32_t above;  // the height above the floor before the frame
        int16_t speed;  // the speed before the frame
        int16_t after;
        int16_t state;
    };
    for (const Bounce& b : {Bounce{10, 10, 40, 2}, Bounce{10, 50, -40, 1}, Bounce{40, 49, 79, 2}}) {
        SCOPED_TRACE(testing::Message() << b.above << " " << b.speed);
        Put(172, 98, 14, 70);
        SetState(172, 0);
        W32(Obj(172) + OBJECT_Y, uint32_t(FLOOR - b.above));
        W16(Obj(172) + OBJECT_FALL_SPEED, uint16_t(b.speed));
        Update();
        EXPECT_EQ(int16_t(R16(Obj(172) + OBJECT_FALL_SPEED)), b.after);
        EXPECT_EQ(State(172), b.state);
        if (b.state == 2) {
            EXPECT_EQ(int32_t(R32(Obj(172) + OBJECT_Y)), FLOOR);
        }
    }
}

// Traps strike when the player is in their area, hurt once per contact
// (the latch clears when the strike stops touching) and strike again; a
// trap switched off retracts. The hit reaches the player through the hit
// routine: its three values, scale 5000, the multiplier +57, the status
// (sideways: a stagger) and the point it comes from (the push away from
// the trap).
TEST_F(UpdateTest, TrapsHurtOncePerContact) {
    const uint32_t t = Type(TYPE);
    W16(t + 12, 0);      // the hit point: vertex 0 (no model: the object's position)
    W16(t + 14, 500);    // radius
    W16(t + 16, 2000);   // height
    const uint8_t values[3] = {100, 120, 140};
    for (uint32_t k = 0; k < 3; ++k) W8(t + 18 + k, values[k]);
    W8(t + 21, STATUS_SIDEWAYS);
    W8(t + 22, 9);
    Put(160, 81, 40, 60);
    Params(160, {255, 2, 64, 255, 0, 9});
    W16(PLAYER_RECORD + PLAYER_MAX_HP, 9000);
    W16(PLAYER_RECORD + PLAYER_HP, 9000);
    const int32_t loss = TrapLoss({100, 120, 140}, 2);
    ASSERT_GT(loss, 0);
    PlayerAt(Centre(40) + 300, FLOOR, Centre(60));
    auto hp = [&] { return int32_t(R16(PLAYER_RECORD + PLAYER_HP)); };
    Update();
    EXPECT_EQ(State(160), 1) << "no area: it strikes at once";
    Updates(3);
    EXPECT_EQ(hp(), 9000 - loss);
    EXPECT_EQ(R8(PLAYER_RECORD + PLAYER_MOVE_STATE), MOVE_STAGGER);
    EXPECT_GT(int16_t(R16(PLAYER_RECORD + PLAYER_STATE_PARAMS)), 0) << "pushed away from the hit point, east";
    Updates(20);
    EXPECT_EQ(hp(), 9000 - loss) << "one contact hurts once";
    PlayerAt(Centre(70), FLOOR, Centre(70));
    Update();
    PlayerAt(Centre(40) - 300, FLOOR, Centre(60));
    Update();
    EXPECT_EQ(hp(), 9000 - 2 * loss);
    EXPECT_LT(int16_t(R16(PLAYER_RECORD + PLAYER_STATE_PARAMS)), 0) << "pushed west this time";
    // Switched off in the last part of a strike: it retracts.
    W8(Obj(160) + OBJECT_PARAM0, 0);
    for (int k = 0; k < 20 && State(160) == 1; ++k) Update();
    EXPECT_EQ(State(160), 2);
    EXPECT_EQ(Time(160), 0) << "the retraction starts from 0";
    EXPECT_EQ(R8(Obj(160) + OBJECT_ANIMATION), 1) << "with the retracting animation";
    Updates(64);
    EXPECT_EQ(Time(160), 4095);
    EXPECT_EQ(State(160), 2) << "held retracted while off";
}

// Falling items: 96 falls and tips to 1024; 97 falls 20 a frame spinning;
// 98 bounces with half its speed, the spin reversed, and stops below 80.
TEST_F(UpdateTest, FallingAndBouncingItemsSettle) {
    W16(Type(TYPE) + OBJECT_TYPE_COLLISION_SIZE, 200);
    W16(Type(TYPE) + OBJECT_TYPE_CONTACT_HEIGHT, 300);
    Put(170, 96, 10, 70);
    W32(Obj(170) + OBJECT_Y, uint32_t(FLOOR - 500));
    W16(Obj(170) + OBJECT_FALL_SPEED, 0);
    int32_t y = FLOOR - 500, v = 0;
    while (y + v < FLOOR) {
        Update();
        y += v;
        v += 20;
        ASSERT_EQ(int32_t(R32(Obj(170) + OBJECT_Y)), y);
    }
    Update();
    EXPECT_EQ(int32_t(R32(Obj(170) + OBJECT_Y)), FLOOR);
    EXPECT_EQ(State(170), 1);
    EXPECT_EQ(R8(Obj(170) + OBJECT_LAYER), UPPER) << "on the upper layer";
    int32_t r = 0, s = 16, frames = 0;
    while (r <= 1023) {
        r += s;
        s += 16;
        ++frames;
    }
    Updates(frames);
    EXPECT_EQ(State(170), 99);
    EXPECT_EQ(R16(Obj(170) + OBJECT_ROT_Z), 1024);

    Put(171, 97, 12, 70);
    W32(Obj(171) + OBJECT_Y, uint32_t(FLOOR - 100));
    Updates(4);
    EXPECT_EQ(int32_t(R32(Obj(171) + OBJECT_Y)), FLOOR - 20);
    EXPECT_EQ(R16(Obj(171) + OBJECT_HEADING), 1024);
    Update();
    EXPECT_EQ(State(171), 99);
    EXPECT_EQ(int32_t(R32(Obj(171) + OBJECT_Y)), FLOOR);

    struct Bounce {
        int16_t speed;  // the speed before the frame that meets the floor
        int16_t after;
        int16_t state;
    };
    for (const Bounce& b : {Bounce{70, -50, 1}, Bounce{49, 79, 2}}) {
        SCOPED_TRACE(b.speed);
        Put(172, 98, 14, 70);
        SetState(172, 0);
        W32(Obj(172) + OBJECT_Y, uint32_t(FLOOR - 10));
        W16(Obj(172) + OBJECT_FALL_SPEED, uint16_t(b.speed));
        W16(Obj(172) + OBJECT_ROT_X, 0);
        W16(Obj(172) + OBJECT_REST_ANGLE, 1024);
        Update();
        EXPECT_EQ(int16_t(R16(Obj(172) + OBJECT_FALL_SPEED)), b.after);
        EXPECT_EQ(State(172), b.state);
        EXPECT_EQ(R16(Obj(172) + OBJECT_ROT_X), 160);
        if (b.state == 2) {
            EXPECT_EQ(int32_t(R32(Obj(172) + OBJECT_Y)), FLOOR);
        }
    }
    // At rest it turns to its rest angle, 160 a frame.
    Updates(5);
    EXPECT_EQ(R16(Obj(172) + OBJECT_ROT_X), 960);
    Update();
    EXPECT_EQ(R16(Obj(172) + OBJECT_ROT_X), 1024);
    Update();
    EXPECT_EQ(State(172), 99);

    // The bounce asks for a splash each frame; this map has no water (its
    // collision leaves no surface), so none is made on its dry floor.
    Ram_Fill(ram, EFFECT_POOL, 0, EFFECT_SLOT_COUNT * EFFECT_SLOT_SIZE);
    Put(172, 98, 14, 70);
    SetState(172, 0);
    W32(Obj(172) + OBJECT_Y, uint32_t(FLOOR - 10));
    W16(Obj(172) + OBJECT_FALL_SPEED, 70);
    Update();
    for (uint32_t n = 0; n < EFFECT_SLOT_COUNT; ++n)
        EXPECT_NE(R8(EffectSlotAddr(n) + EFFECT_TYPE), EFFECT_TYPE_SPLASH) << "a splash on dry ground, slot " << n;
}

namespace {

// FadeScreen's frames as the pacing's tick wait sees them: the tint mode and
// level each one is drawn with, and whether the player is at the target yet.
struct FadeFrame {
    uint8_t mode, level;
    bool atTarget;
    bool operator==(const FadeFrame&) const = default;
};
std::vector<FadeFrame> g_fadeFrames;
uint64_t g_fadeClock = 0;
void RecordFadeFrames() {
    g_fadeFrames.clear();
    VSync_SetTiming({[] { return g_fadeClock += 50000000ull; }, [](uint32_t) {}, [] {
                         g_fadeFrames.push_back({Ram_Read8(ConsoleRAM, TINT_MODE), Ram_Read8(ConsoleRAM, TINT_COLOUR),
                                                 Ram_Read32(ConsoleRAM, PLAYER_RECORD + PLAYER_X) == 25 * 2048 + 1024});
                     }});
}

}  // namespace

// A teleport pad: sound and fade out, every pad armed, the player on the
// target cell's centre, layer and yaw, stood on the floor, the drawn yaw
// rebuilt, fade in, tint off; the pad at the target does not send the
// player back, and a pad left is disarmed.
TEST_F(UpdateTest, TeleportPadsMoveThePlayer) {
    Put(180, 34, 20, 20);
    Params(180, {20, 20, 1, 1, 25, 30, 2, 128});
    Put(181, 34, 25, 30);
    Params(181, {25, 30, 1, 1, 20, 20, 2, 0});
    W16(PLAYER_RECORD + PLAYER_OFFSETS_A + 2, 10);
    W16(PLAYER_RECORD + PLAYER_OFFSETS_B + 2, 20);
    W16(PLAYER_RECORD + PLAYER_OFFSETS_C + 2, 30);
    RecordFadeFrames();
    Update();
    EXPECT_TRUE(g_fadeFrames.empty());
    PlayerAt(Centre(20) + 500, FLOOR - 40, Centre(20) - 700);
    Update();
    EXPECT_EQ(int32_t(R32(PLAYER_RECORD + PLAYER_X)), 25 * 2048 + 1024);
    EXPECT_EQ(int32_t(R32(PLAYER_RECORD + PLAYER_Z)), 30 * 2048 + 1024);
    EXPECT_EQ(int32_t(R32(PLAYER_RECORD + PLAYER_Y)), FLOOR) << "stood on the floor";
    EXPECT_EQ(R16(PLAYER_RECORD + PLAYER_LAYER_OFFSET), 5);
    EXPECT_EQ(int16_t(R16(PLAYER_RECORD + PLAYER_YAW)), -2048);
    EXPECT_EQ(R16(PLAYER_RECORD + PLAYER_DRAWN_ANGLES + 2), uint16_t(-2048 + 60));
    // The two fades, additive tint (mode 1) from 0 to 4096 by 256 and back,
    // each frame at the level v x v >> 16: the first at the pad, the second
    // at the target. Then the tint is off.
    std::vector<FadeFrame> expected;
    for (int32_t v = 0; v <= 4096; v += 256) expected.push_back({1, uint8_t(std::min(255, (v * v) >> 16)), false});
    for (int32_t v = 4096; v >= 0; v -= 256) expected.push_back({1, uint8_t(std::min(255, (v * v) >> 16)), true});
    EXPECT_EQ(g_fadeFrames, expected);
    EXPECT_EQ(R8(TINT_MODE), 255);
    EXPECT_EQ(ReadBytes(TINT_COLOUR, 3), (std::vector<uint8_t>{0, 0, 0}));
    g_fadeFrames.clear();
    EXPECT_EQ(R8(Obj(181) + OBJECT_SCRATCH), 1);
    EXPECT_EQ(R16(Obj(180) + OBJECT_ANIM_TIME), 128) << "it spins 64 a frame";
    Updates(5);
    EXPECT_TRUE(g_fadeFrames.empty()) << "the pad at the target is armed";
    EXPECT_EQ(R8(Obj(180) + OBJECT_SCRATCH), 0) << "the pad left is not";
    // The lower layer: offset 0.
    Params(180, {20, 20, 1, 1, 25, 30, 1, 0});
    PlayerAt(Centre(20), FLOOR, Centre(20));
    Update();
    EXPECT_EQ(R16(PLAYER_RECORD + PLAYER_LAYER_OFFSET), 0);
}

// A map exit asks for its map every frame the player stands in its area.
TEST_F(UpdateTest, MapExitsRequestTheirMap) {
    W8(MAP_IDS, 99);  // no map of its own to store
    PutObject(190, TYPE, 224, 30 * 2048, FLOOR, 30 * 2048, 0);
    Params(190, {2, 1, 1, 1, 1, 1, 1});
    for (uint32_t k = 0; k < 3; ++k) W8(Obj(190) + OBJECT_SCRATCH + k, 127);
    Update();
    EXPECT_EQ(R16(MAP_LOAD_BLOCK + MLB_LOADING), 0);
    PlayerAt(Centre(31), FLOOR, Centre(30));
    Update();
    EXPECT_EQ(R16(MAP_LOAD_BLOCK + MLB_LOADING), 1);
    EXPECT_EQ(R8(MAP_LOAD_BLOCK + MLB_REQUESTED), 1) << "map 1";
    EXPECT_EQ(int8_t(R8(MAP_LOAD_BLOCK + MLB_SHIFT_X)), 127) << "no world shift";
}

// A map exit hands over its five ids in their order (+58 map, +59 texture
// file, +60 image file, +61 sound bank, +62 music) and its world shift
// +64, +65, +66 as signed bytes.
TEST_F(UpdateTest, AMapExitHandsOverItsIdsAndItsShiftInTheirPlaces) {
    W8(MAP_IDS, 99);
    PutObject(190, TYPE, 224, 30 * 2048, FLOOR, 30 * 2048, 0);
    Params(190, {2, 1, 3, 4, 5, 6, 7});
    const int8_t shift[3] = {-3, 5, -7};
    for (uint32_t k = 0; k < 3; ++k) W8(Obj(190) + OBJECT_SCRATCH + k, uint8_t(shift[k]));
    PlayerAt(Centre(31), FLOOR, Centre(30));
    Update();
    ASSERT_EQ(R16(MAP_LOAD_BLOCK + MLB_LOADING), 1);
    for (uint32_t k = 0; k < 5; ++k) EXPECT_EQ(R8(MAP_LOAD_BLOCK + MLB_REQUESTED + k), 3 + k) << "id " << k;
    EXPECT_EQ(int8_t(R8(MAP_LOAD_BLOCK + MLB_SHIFT_X)), -3);
    EXPECT_EQ(int8_t(R8(MAP_LOAD_BLOCK + MLB_SHIFT_Z)), 5);
    EXPECT_EQ(int8_t(R8(MAP_LOAD_BLOCK + MLB_SHIFT_HEIGHT)), -7);
}

// Event areas: the hook with the object, once per entry; a switch once per
// entry or, with bit 7, every frame; a flag of EventFlags 64-255, and none
// for flag numbers that would reach past the block into the map-state heap.
TEST_F(UpdateTest, EventAreasFireByTheirMode) {
    PutObject(200, TYPE, 225, 10 * 2048, FLOOR, 10 * 2048, 0);
    Params(200, {1, 1, 0});
    auto enter = [&]() { PlayerAt(Centre(10), FLOOR, Centre(10)); };
    auto leave = [&]() { PlayerAt(Centre(12), FLOOR, Centre(12)); };
    Update();
    enter();
    Updates(3);
    std::vector<RecordedCall> hooks = CallsTo(MAP_HOOK_ON_AREA_EVENT);
    ASSERT_EQ(hooks.size(), 1u);
    EXPECT_EQ(hooks[0].args[0], Obj(200));
    EXPECT_EQ(hooks[0].currentObject, Obj(200));
    leave();
    Update();
    enter();
    Update();
    EXPECT_EQ(CallsTo(MAP_HOOK_ON_AREA_EVENT).size(), 2u) << "again after leaving";

    Put(201, 2, 40, 40);
    W8(Obj(201) + OBJECT_PARAM0, 9);
    for (uint8_t mode : {uint8_t(0x01), uint8_t(0x81)}) {
        SCOPED_TRACE(int(mode));
        leave();
        Params(200, {1, 1, mode, 9});
        Update();
        enter();
        int starts = 0;
        for (int k = 0; k < 4; ++k) {
            Update();
            if (State(201) == 1) ++starts;
            SetState(201, 0);
        }
        EXPECT_EQ(starts, mode == 0x81 ? 4 : 1);
    }

    const std::vector<uint8_t> heap = ReadBytes(MAP_STATE_HEAP, 256);
    for (uint8_t n : {uint8_t(5), uint8_t(191), uint8_t(192), uint8_t(255)}) {
        SCOPED_TRACE(int(n));
        leave();
        Params(200, {1, 1, 2, n, 0x5A});
        Update();
        enter();
        Update();
        if (n < 192) {
            EXPECT_EQ(R8(EVENT_FLAGS + 64 + n), 0x5A);
        }
    }
    EXPECT_EQ(ReadBytes(MAP_STATE_HEAP, 256), heap) << "the map-state heap after the flags is untouched";
}

// The frame: objects in index order, classes without a behaviour of their
// own through OnObjectUpdate with CurrentObject and its type set, class 255
// skipped, CurrentObject 0 afterwards.
TEST_F(UpdateTest, OtherClassesGoToTheMapModule) {
    Put(300, 48, 1, 1, 12);
    Put(5, 31, 2, 2, 13);
    Put(6, 255, 3, 3, 14);
    W32(CURRENT_OBJECT_TYPE, 0);
    Update();
    const std::vector<RecordedCall> hooks = CallsTo(MAP_HOOK_ON_OBJECT_UPDATE);
    ASSERT_EQ(hooks.size(), 2u);
    EXPECT_EQ(hooks[0].currentObject, Obj(5));
    EXPECT_EQ(hooks[1].currentObject, Obj(300));
    EXPECT_EQ(R32(CURRENT_OBJECT), 0u);
    EXPECT_EQ(R32(CURRENT_OBJECT_TYPE), Type(12)) << "the last object's type stays";
}

// The objects' sounds, in the frames their machines name: a double door's
// type sound when it starts and when it shuts (the doorway clear at c =
// 300, the 53rd frame: 32 swinging, 280-299 open); a lever's type sound on
// the press, and for a lever that springs back again at the end of its
// raise (16 frames of 256); the two-position mechanism's 68 for position
// 0 or 1 only; the timed panel's 227 as it sinks and as it comes back (a
// delay of 3, 16 frames of fading, a delay of 2); a hidden trap's strike
// sound as it shows, and 78 in the one frame whose +10 lies in 1500 up to
// 1500 + s (s = 100: +10 meets 1500 and 1600 exactly; s = 64: 1536), and
// hides again (its cell's tile, scale 0) when the strike is over.
TEST_F(UpdateTest, TheObjectsSoundsPlayInTheFramesOfTheirMachines) {
    using Heard = std::vector<std::pair<int, int>>;
    constexpr uint8_t DOOR_SOUND = 33, STRIKE = 9;
    HearSounds({DOOR_SOUND, STRIKE, 68, 227, 78});
    W8(Type(TYPE) + OBJECT_TYPE_SOUND, DOOR_SOUND);

    // The double door.
    Put(30, 4, 20, 20);
    W16(Obj(30) + OBJECT_HEIGHT, 3200);
    Params(30, {255, 20, 20, 60, 12, 255});
    W16(Obj(30) + OBJECT_SCRATCH + 2, 0);
    SetState(30, 1);
    ListenAt(30);
    EXPECT_EQ(HeardOver(90), (Heard{{1, DOOR_SOUND}, {53, DOOR_SOUND}})) << "double door";
    FreeAll();

    // Levers: one way, and springing back.
    for (uint8_t mode : {0, 1}) {
        Put(80, 83, 52, 50);
        Params(80, {mode, 7});
        W16(Obj(80) + OBJECT_ANIM_TIME, 0);
        SetState(80, 1);
        ListenAt(80);
        const Heard want = mode == 0 ? Heard{{1, DOOR_SOUND}} : Heard{{1, DOOR_SOUND}, {17, DOOR_SOUND}};
        EXPECT_EQ(HeardOver(40), want) << "lever mode " << int(mode);
        FreeAll();
    }

    // The two-position mechanism by its position byte.
    for (uint8_t position : {0, 1, 2}) {
        Put(100, 88, 30, 30);
        Params(100, {position, 5, 30, 31, 60, 20, 2, 1});
        W16(Obj(100) + OBJECT_ANIM_TIME, position == 0 ? 4095 : 0);
        SetState(100, 1);
        ListenAt(100);
        const Heard want = position < 2 ? Heard{{1, 68}} : Heard{};
        EXPECT_EQ(HeardOver(70), want) << "two-position " << int(position);
        FreeAll();
    }

    // The timed panel.
    Put(110, 89, 40, 20);
    Params(110, {9, 0, 3, 0, 2, 0});
    W8(Obj(110) + OBJECT_SCRATCH + 2, UPPER);
    W16(Obj(110) + OBJECT_LIGHT_BLEND, 4096);
    SetState(110, 1);
    ListenAt(110);
    EXPECT_EQ(HeardOver(40), (Heard{{5, 227}, {24, 227}})) << "timed panel";
    FreeAll();

    // A hidden trap striking once (area 3 x 3 round it, the player away).
    struct TrapCase {
        uint8_t quarterSpeed;
        int riseFrame;
    };
    for (const TrapCase& c : {TrapCase{25, 16}, TrapCase{16, 25}, TrapCase{15, 26}}) {
        W8(Type(TYPE) + 22, STRIKE);
        W8(Type(TYPE) + 23, 77);
        Put(160, 81, 40, 60);
        Params(160, {255, 2, c.quarterSpeed, 3, 3, 9});
        SetState(160, 1);
        W16(Obj(160) + OBJECT_ANIM_TIME, 0);
        ListenAt(160);
        EXPECT_EQ(HeardOver(80), (Heard{{1, STRIKE}, {c.riseFrame, 78}})) << "trap speed " << 4 * c.quarterSpeed;
        // Its strike over, it hides again: the cell shows its tile, the model
        // is scaled to nothing.
        EXPECT_EQ(State(160), 0);
        EXPECT_EQ(UpperModel(40, 60), 77);
        EXPECT_EQ(R16(Obj(160) + OBJECT_SCALE_X), 0);
        FreeAll();
    }
}

// The grower's first frame (class 19, state 0): G goes to the grower's
// attach point 2. A still model in the type's pack slot (256 + 130) puts
// vertex 2 500 units above the grower. Then G's rotation words +36..+43 are
// the grower's (the scale after them is not); with a lock of 255 G is
// offered at once (state 2); otherwise G is the item 76, 300 units lower,
// classless, lock 0, on the grower's layer, at scale +56 x 32 in z, y and x,
// and the grower grows it (state 1). A grower whose model is not in (its
// attach point its own position) waits. (G comes before the grower in the
// table, so an offered G has not yet run a frame of its own class.)
TEST_F(UpdateTest, TheGrowersFirstFrameHangsItsItemAtItsAttachPoint) {
    tools::TmdObject model;
    for (int k = 0; k < 4; ++k) model.vertices.push_back({int16_t(k), int16_t(-k), int16_t(2 * k)});
    model.vertices[2] = {0, -500, 0};
    model.normals = {{0, 0, -4096}};
    tools::TmdPolygon quad;
    quad.header = 0x2C000709u;
    quad.vertex = {0, 1, 2, 3};
    model.polygons = {quad};
    W8(0x80140000 - BLOCK_HEADER_SIZE + BLOCK_STATE, BLOCK_USED);
    WriteBytes(0x80140000, tools::BuildStaticPack({model}));
    V(RegisterModelPack, {256 + TYPE, 0x80140000});
    constexpr uint16_t NO_MODEL = 131;
    const int16_t rotation[4] = {0, 1000, 0, 777};
    struct Case {
        uint8_t lock;
        uint16_t type;
        int16_t state;
    };
    for (const Case& c : {Case{3, TYPE, 1}, Case{255, TYPE, 2}, Case{5, NO_MODEL, 0}}) {
        SCOPED_TRACE(testing::Message() << "lock " << int(c.lock) << " type " << c.type);
        FreeAll();
        Put(150, 19, 20, 50, c.type);
        Params(150, {c.lock, 0, 149, 0});
        SetState(150, 0);
        for (uint32_t k = 0; k < 4; ++k) W16(Obj(150) + OBJECT_ROT_X + 2 * k, uint16_t(rotation[k]));
        W8(Obj(150) + OBJECT_LAYER, 1);
        Put(149, 255, 30, 30, 12);
        for (uint32_t k = 0; k < 4; ++k) W16(Obj(149) + OBJECT_ROT_X + 2 * k, 55);
        for (uint32_t k = 0; k < 3; ++k) W16(Obj(149) + OBJECT_SCALE_X + 2 * k, uint16_t(1111 + k));
        W8(Obj(149) + OBJECT_PARAM0, 9);
        const int32_t x = int32_t(R32(Obj(150) + OBJECT_X)), y = int32_t(R32(Obj(150) + OBJECT_Y)),
                      z = int32_t(R32(Obj(150) + OBJECT_Z));
        Update();
        EXPECT_EQ(State(150), c.state);
        EXPECT_EQ(int32_t(R32(Obj(149) + OBJECT_X)), x);
        EXPECT_EQ(int32_t(R32(Obj(149) + OBJECT_Z)), z);
        if (c.type == NO_MODEL) {
            EXPECT_EQ(int32_t(R32(Obj(149) + OBJECT_Y)), y) << "its own position";
            for (uint32_t k = 0; k < 4; ++k) {
                EXPECT_EQ(R16(Obj(149) + OBJECT_ROT_X + 2 * k), 55) << k;
            }
            continue;
        }
        for (uint32_t k = 0; k < 4; ++k) {
            EXPECT_EQ(int16_t(R16(Obj(149) + OBJECT_ROT_X + 2 * k)), rotation[k]) << k;
        }
        if (c.lock == 255) {
            EXPECT_EQ(int32_t(R32(Obj(149) + OBJECT_Y)), y - 500);
            for (uint32_t k = 0; k < 3; ++k) {
                EXPECT_EQ(R16(Obj(149) + OBJECT_SCALE_X + 2 * k), 1111 + k) << "the scale is not a rotation word";
            }
            EXPECT_EQ(R8(Obj(150) + OBJECT_PARAM0), 255);
            EXPECT_EQ(R8(Obj(149) + OBJECT_PARAM0), 255);
            EXPECT_EQ(R8(Obj(149) + OBJECT_CLASS), OBJECT_CLASS_ITEM_98);
            continue;
        }
        EXPECT_EQ(int32_t(R32(Obj(149) + OBJECT_Y)), y - 500 + 300);
        EXPECT_EQ(R16(Obj(149) + OBJECT_TYPE_ID), 76);
        EXPECT_EQ(R8(Obj(149) + OBJECT_CLASS), 255);
        EXPECT_EQ(R8(Obj(149) + OBJECT_PARAM0), 0);
        EXPECT_EQ(R8(Obj(149) + OBJECT_LAYER), 1);
        for (uint32_t k = 0; k < 3; ++k) {
            EXPECT_EQ(R16(Obj(149) + OBJECT_SCALE_X + 2 * k), 3 * 32) << k;
        }
    }
}

// A growing item grows in a frame unless the frame's random number r is
// below n x 2048 (n = the count of item 76 carried): with r exactly n x
// 2048 it grows, with n one more it does not.
TEST_F(UpdateTest, AGrowingItemGrowsUnlessTheRandomNumberIsBelowItsCountTimes2048) {
    // A frame whose random number is 3 x 2048.
    const uint32_t r = 3 * 2048, seed = SeedForFirstDraw(r);
    for (uint32_t n : {r / 2048, r / 2048 + 1}) {
        FreeAll();
        Put(149, 255, 20, 50, 76);
        for (uint32_t k : {0u, 2u, 4u}) W16(Obj(149) + OBJECT_SCALE_X + k, 1000);
        Put(150, 19, 20, 50);
        Params(150, {31, 0, 149, 0});
        SetState(150, 1);
        W8(INVENTORY + 76, uint8_t(n));
        Bios_SetRandSeed(seed);
        Update();
        EXPECT_EQ(R16(Obj(149) + OBJECT_SCALE_X), n * 2048 == r ? 1001 : 1000) << "r " << r << " n " << n;
    }
}

// A double door's leaves drawn in front of or behind each other by the
// player's side: with a = the angle from the door to the player and R the
// door's rest heading, the door's depth bias is -200 when (a - R) & 0xFFF
// is below 2049 and 240 from 2049 on; a drawn second leaf takes the other.
TEST_F(UpdateTest, ADoubleDoorsLeavesSwapTheirDepthAtHalfATurnFromTheRestHeading) {
    Put(30, 4, 20, 20);
    Put(31, 255, 21, 20);
    Params(30, {255, 20, 20, 60, 12, 31});
    SetState(30, 2);
    W16(Obj(30) + OBJECT_SCRATCH, 100);  // open: nothing turns
    PlayerAt(Centre(23), FLOOR, Centre(26));
    const int32_t px = Centre(23), pz = Centre(26);
    const int32_t door = Math_Atan2Angle(ram, cpu, px - Centre(20), pz - Centre(20));
    const int32_t leaf = Math_Atan2Angle(ram, cpu, px - Centre(21), pz - Centre(20));
    for (int32_t d : {2047, 2048, 2049, 2050, 0, 4095}) {
        const bool nearDoor = d < 2049;
        for (bool leafSide : {false, true}) {
            const int32_t rest = ((leafSide ? leaf : door) - d) & 0xFFF;
            W16(Obj(30) + OBJECT_SCRATCH + 2, uint16_t(rest));
            W8(Obj(30) + OBJECT_FLAGS, leafSide ? 0 : OBJECT_FLAG_DRAWN);
            W8(Obj(31) + OBJECT_FLAGS, leafSide ? OBJECT_FLAG_DRAWN : 0);
            W16(Obj(30) + OBJECT_DEPTH_BIAS, 7);
            W16(Obj(31) + OBJECT_DEPTH_BIAS, 7);
            Update();
            if (leafSide) {
                EXPECT_EQ(int16_t(R16(Obj(31) + OBJECT_DEPTH_BIAS)), nearDoor ? 240 : -200) << "leaf, d " << d;
                EXPECT_EQ(int16_t(R16(Obj(30) + OBJECT_DEPTH_BIAS)), 7) << "the door not drawn";
            } else {
                EXPECT_EQ(int16_t(R16(Obj(30) + OBJECT_DEPTH_BIAS)), nearDoor ? -200 : 240) << "door, d " << d;
                EXPECT_EQ(int16_t(R16(Obj(31) + OBJECT_DEPTH_BIAS)), 7) << "the leaf not drawn";
            }
        }
    }
}

// A double door about to shut (c = 300) tests the point (-1792, 0, 0)
// turned by its rest heading from its position, whatever the stack held:
// the body there holds it open; away from there it shuts.
TEST_F(UpdateTest, ADoubleDoorTestsItsHingePointOverAUsedStack) {
    for (int16_t rest : {0, 1024}) {
        for (bool blocked : {true, false}) {
            SCOPED_TRACE(testing::Message() << "rest " << rest << (blocked ? " blocked" : " clear"));
            Put(30, 4, 20, 20);
            W16(Obj(30) + OBJECT_HEIGHT, 3200);
            Params(30, {255, 20, 20, 60, 12, 255});
            SetState(30, 2);
            W16(Obj(30) + OBJECT_SCRATCH, 300);
            W16(Obj(30) + OBJECT_SCRATCH + 2, uint16_t(rest));
            // Rest 0: the point at -1792 in x; rest 1024 turns it to z.
            const int32_t hx = rest == 0 ? Centre(20) - 1792 : Centre(20), hz = rest == 0 ? Centre(20) : Centre(20) + 1792;
            if (blocked) {
                PlayerAt(hx, FLOOR, hz);
            } else {
                PlayerAt(Centre(60), FLOOR, Centre(60));
            }
            for (uint32_t b = 1; b <= 2048; b += 2) W16(cpu[SP] - b - 1, 0x2AAA);
            Update();
            EXPECT_EQ(R16(Obj(30) + OBJECT_SCRATCH), blocked ? 300 : 301);
        }
    }
}

// A tilting object (class 8) unlocks its linked object in the frame its
// tilt, turned on by the frame's velocity, lies below 3072: at 3071 yes, at
// exactly 3072 not yet. A sliding object (class 22) unlocks its link when
// its 16 frames of slide are over, not before.
TEST_F(UpdateTest, TiltingAndSlidingObjectsUnlockTheirLinkAtTheirBounds) {
    for (int32_t target : {3071, 3072}) {
        // A tilt and velocity whose step ends on the target.
        int32_t found = -1, vel = 0;
        for (int32_t r = 3000; r < 3300 && found < 0; ++r) {
            for (int32_t v0 = -40; v0 <= 0 && found < 0; ++v0) {
                const int32_t v =
                    int32_t(V(TurnVelocityToward, {2560, uint32_t(r), uint32_t(v0), 8, 4}));
                if (((r + v) & 0xFFF) == target) {
                    found = r;
                    vel = v0;
                }
            }
        }
        ASSERT_GE(found, 0) << target;
        FreeAll();
        Put(50, 8, 20, 10);
        Params(50, {254, 0, 51, 0});
        Put(51, 255, 21, 10, 74);
        W8(Obj(51) + OBJECT_PARAM0, 0);
        SetState(50, 2);
        W16(Obj(50) + OBJECT_ROT_X, uint16_t(found));
        W16(Obj(50) + OBJECT_SCRATCH, uint16_t(vel));
        Update();
        EXPECT_EQ(R16(Obj(50) + OBJECT_ROT_X), target);
        EXPECT_EQ(R8(Obj(51) + OBJECT_PARAM0), target < 3072 ? 255 : 0) << "tilt " << target;
    }

    FreeAll();
    Put(60, 22, 30, 10);
    Params(60, {200, 0, 61, 0});
    Put(61, 255, 31, 10, 74);
    Update();
    W8(Obj(60) + OBJECT_PARAM0, 254);
    Update();
    ASSERT_EQ(State(60), 2);
    for (int k = 1; k < 16; ++k) Update();
    EXPECT_EQ(State(60), 2);
    EXPECT_EQ(R8(Obj(61) + OBJECT_PARAM0), 0) << "locked while it slides";
    Update();
    EXPECT_EQ(State(60), 3);
    EXPECT_EQ(R8(Obj(61) + OBJECT_PARAM0), 255) << "unlocked at the end of the slide";
}

namespace {

// SlideLinkedObject answers 1 only on the frame its move ends, else 0 (v0
// set to something else before each call): a stand with nothing placed
// (+56 = 255), one in a state past its slide, and the frames of a slide
// of 3 before its last.
TEST_F(UpdateTest, ASlideAnswersOneOnlyOnItsLastFrame) {
    const uint32_t s = WorldObjectAddr(10), l = WorldObjectAddr(380);
    const uint32_t a = 0x80110100, b = 0x80110108;
    for (uint32_t k = 0; k < 8; k += 2) {
        W16(a + k, 0);
        W16(b + k, k == 2 ? 0xFF00 : 0);
    }
    auto slide = [&] {
        cpu[V0] = 0x5A5A;
        return Core_Call(ram, cpu, SlideLinkedObject, {s, l, a, b, 0, 3});
    };
    W16(s + OBJECT_STATE, 0);
    W8(s + OBJECT_PARAM0, 255);
    EXPECT_EQ(slide(), 0u) << "nothing placed";
    W16(s + OBJECT_STATE, 2);
    W8(s + OBJECT_PARAM0, 7);
    EXPECT_EQ(slide(), 0u) << "past its slide";
    W16(s + OBJECT_STATE, 0);
    W8(l + OBJECT_PARAM0, 0);
    EXPECT_EQ(slide(), 0u) << "frame 1";
    EXPECT_EQ(slide(), 0u) << "frame 2";
    EXPECT_EQ(slide(), 1u) << "frame 3, the last";
}

}  // namespace
