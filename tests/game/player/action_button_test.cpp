// The action button on RAM of our own: every interaction kind of an object
// in reach, the spring in front of the player, the character faced, the
// action flag and the map's hook at every press; TintFade's frames and
// TestWaterAhead.
#include <cmath>
#include <string>
#include <tuple>
#include <vector>

#include "game/core/game_math.h"
#include "game/core/progress.h"
#include "game/objects/enemy.h"
#include "game/player/action_button.h"
#include "tests/game/player/action_fixture.h"

using namespace tools;

namespace {

constexpr uint32_t P = PLAYER_RECORD;
constexpr int32_t FLOOR = -12800;
constexpr uint32_t OBJ = 10;
constexpr uint16_t TYPE = 200;
constexpr uint8_t MESSAGE = 77;

struct ActionTest : ActionFixture {
    void SetUp() override {
        ActionFixture::SetUp();
        Place(Centre(60), FLOOR, Centre(60), 0);  // facing +z
        W16(P + PLAYER_MAX_HP, 150);
        W16(P + PLAYER_HP, 10);
    }
    // An object of a kind 1000 ahead of the player.
    uint32_t Ahead(uint8_t kind, uint8_t lock, int16_t state = 0, int16_t heading = 0, uint32_t index = OBJ) {
        const uint32_t o = WorldObjectAddr(index), t = ObjectTypeAddr(TYPE + index);
        W8(t + OBJECT_TYPE_KIND, kind);
        W16(t + OBJECT_TYPE_REACH, 600);
        W16(t + OBJECT_TYPE_CONTACT_HEIGHT, 1200);
        W16(o + OBJECT_TYPE_ID, uint16_t(TYPE + index));
        W8(o + OBJECT_CLASS, OBJECT_CLASS_NONE);
        W8(o + OBJECT_LAYER, 2);
        W32(o + OBJECT_X, uint32_t(Centre(60)));
        W32(o + OBJECT_Y, uint32_t(FLOOR));
        W32(o + OBJECT_Z, uint32_t(Centre(60) + 1000));
        W16(o + OBJECT_STATE, uint16_t(state));
        W16(o + OBJECT_HEADING, uint16_t(heading));
        W8(o + OBJECT_PARAM0, lock);
        W16(o + OBJECT_PARAM_WORD, 0xFFFF);
        W8(o + OBJECT_PARAM7, MESSAGE);
        return o;
    }
    void Press() {
        calls.clear();
        drawn.clear();
        ClearHud();
        V(ActionButton, {P + PLAYER_X, P + PLAYER_PITCH});
    }
    std::vector<uint32_t> Messages() const { return HudIds(); }
};

}  // namespace

// One object in reach by its kind: what the press does to its state, its
// lock and which message it shows.
TEST_F(ActionTest, InteractionKinds) {
    struct Case {
        const char* name;
        uint8_t kind, lock;
        int16_t state, heading;
        uint8_t key;        // count of item 15
        uint16_t linked;    // the parameter word's object, 0xFFFF none; 1 = a live object 11, 2 = a free one
        int16_t stateAfter;
        uint8_t lockAfter;
        std::vector<uint32_t> messages;
    };
    const Case cases[] = {
        {"door open", 2, 255, 0, 0, 0, 0xFFFF, 1, 255, {}},
        {"door locked", 2, 7, 0, 0, 0, 0xFFFF, 0, 7, {MESSAGE}},
        {"door moving", 2, 255, 5, 0, 0, 0xFFFF, 5, 255, {}},
        {"front side allowed", 3, 253, 0, 0, 0, 0xFFFF, 1, 253, {}},
        {"back side only", 3, 254, 0, 0, 0, 0xFFFF, 0, 254, {MESSAGE}},
        {"back side, from the back", 3, 254, 0, 2048, 0, 0xFFFF, 1, 254, {}},
        {"both sides", 3, 255, 0, 2048, 0, 0xFFFF, 1, 255, {}},
        {"no side", 3, 252, 0, 0, 0, 0xFFFF, 0, 252, {MESSAGE}},
        {"front, 900 off", 3, 253, 0, 3196, 0, 0xFFFF, 1, 253, {}},
        {"front, 901 off", 3, 253, 0, 3195, 0, 0xFFFF, 0, 253, {MESSAGE}},
        {"back, 900 off", 3, 254, 0, 1148, 0, 0xFFFF, 1, 254, {}},
        {"back, 901 off", 3, 254, 0, 1147, 0, 0xFFFF, 0, 254, {MESSAGE}},
        {"back, 900 off the other way", 3, 254, 0, 2948, 0, 0xFFFF, 1, 254, {}},
        {"back, 901 off the other way", 3, 254, 0, 2949, 0, 0xFFFF, 0, 254, {MESSAGE}},
        {"lock 15 with the key", 3, 15, 0, 0, 1, 0xFFFF, 1, 15, {}},
        {"lock 15 without", 3, 15, 0, 0, 0, 0xFFFF, 0, 15, {MESSAGE}},
        {"lock 16", 3, 16, 0, 0, 1, 0xFFFF, 0, 16, {MESSAGE}},
        {"switch first press", 5, 255, 0, 0, 0, 1, 0, 254, {}},
        {"switch, nothing linked", 5, 254, 0, 0, 0, 0xFFFF, 0, 254, {6}},
        {"switch, linked gone", 5, 254, 0, 0, 0, 2, 0, 254, {6}},
        {"switch, linked past the table", 5, 254, 0, 0, 0, 500, 0, 254, {6}},
        {"switch, linked there", 5, 254, 0, 0, 0, 1, 0, 254, {}},
        {"switch locked", 5, 9, 0, 0, 0, 1, 0, 9, {MESSAGE}},
        {"tilting, facing", 8, 255, 0, 2048, 0, 1, 0, 254, {}},
        {"tilting, turned away", 8, 255, 0, 0, 0, 1, 0, 255, {}},
        {"sliding, 341 off", 22, 255, 0, 2048 + 341, 0, 1, 0, 254, {}},
        {"sliding, 342 off", 22, 255, 0, 2048 + 342, 0, 1, 0, 255, {}},
        {"stand of nothing", 9, 255, 0, 0, 0, 0xFFFF, 0, 255, {MESSAGE}},
        {"stand, item gone", 21, 255, 0, 0, 0, 2, 0, 255, {MESSAGE}},
        {"empty stand", 15, 255, 0, 0, 0, 0xFFFF, 0, 255, {16}},
        {"stand with an item", 15, 7, 0, 0, 0, 0xFFFF, 0, 7, {}},
        {"trap on", 81, 255, 0, 0, 0, 0xFFFF, 1, 255, {}},
        {"trap off", 81, 0, 0, 0, 0, 0xFFFF, 0, 0, {}},
        {"trap striking", 81, 255, 2, 0, 0, 0xFFFF, 2, 255, {}},
        {"lever", 83, 0, 0, 0, 0, 0xFFFF, 1, 0, {}},
        {"lever moving", 83, 0, 3, 0, 0, 0xFFFF, 3, 0, {}},
        {"sign", 165, 0, 0, 0, 0, 0xFFFF, 0, 0, {MESSAGE}},
        {"sign 255", 255, 0, 0, 0, 0, 0xFFFF, 0, 0, {MESSAGE}},
        {"a kind of the map's", 40, 0, 0, 0, 0, 0xFFFF, 0, 0, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const uint32_t o = Ahead(c.kind, c.lock, c.state, c.heading);
        W8(INVENTORY + 15, c.key);
        W16(WorldObjectAddr(11) + OBJECT_TYPE_ID, OBJECT_TYPE_NONE);
        if (c.linked == 1 || c.linked == 2) {
            // Object 11 far away, out of reach.
            W16(WorldObjectAddr(11) + OBJECT_TYPE_ID, c.linked == 1 ? 74 : OBJECT_TYPE_NONE);
            W32(WorldObjectAddr(11) + OBJECT_X, 0);
            W16(o + OBJECT_PARAM_WORD, 11);
        } else {
            W16(o + OBJECT_PARAM_WORD, c.linked);
        }
        W32(ACTION_FLAG, 7);
        Press();
        EXPECT_EQ(int16_t(R16(o + OBJECT_STATE)), c.stateAfter);
        EXPECT_EQ(R8(o + OBJECT_PARAM0), c.lockAfter);
        EXPECT_EQ(Messages(), c.messages);
        EXPECT_EQ(R32(ACTION_FLAG), 1u) << "an object was in reach";
        EXPECT_EQ(R8(INVENTORY + 15), c.key) << "the key is not used up";
        EXPECT_EQ(CallsTo(ADDR_ON_ACTION_BUTTON).size(), 1u);
    }
    // Nothing in reach: the flag is 0 and the hook still runs.
    W16(WorldObjectAddr(OBJ) + OBJECT_TYPE_ID, OBJECT_TYPE_NONE);
    Press();
    EXPECT_EQ(R32(ACTION_FLAG), 0u);
    EXPECT_EQ(CallsTo(ADDR_ON_ACTION_BUTTON).size(), 1u);
}

// Pictures, the healing spot and rides.
TEST_F(ActionTest, PicturesSavePointsHealingAndRides) {
    // A picture: ShowStillScreen of archive 6, file +64 + 120 (this RAM has
    // no archives, so the read's log names the file), its fade in cut short
    // by a press, the press released for the fade out.
    frameScript = [&](uint32_t frame) {
        if (frame == 2) PadHolds(DEMO_MASK_CROSS);
        if (frame == 4) PadHolds(0);
    };
    uint32_t o = Ahead(13, 0x10);
    W8(o + OBJECT_PARAM1, 0x01);
    StartCapture();
    Press();
    std::string log = EndCapture();
    EXPECT_NE(log.find("Archive 6 has no member 392 "), std::string::npos) << log;
    EXPECT_GE(drawn.size(), 4u) << "the fades' frames";
    o = Ahead(20, 0xFF);
    W8(o + OBJECT_PARAM1, 0xFF);
    StartCapture();
    Press();
    log = EndCapture();
    EXPECT_NE(log.find("Archive 6 has no member 119 "), std::string::npos) << "(0xFFFF + 120) & 0xFFFF: " << log;
    frameScript = {};
    PadHolds(0);

    // The save point runs the save screen itself, which its own tests play
    // on the demo disc.

    // Healing: two fades of step 512 (eight blended frames and the end
    // colour each), HP to its maximum in between.
    Ahead(18, 255);
    uint16_t hpAtSecondFade = 0;
    frameScript = [&](uint32_t frame) {
        if (frame == 10) hpAtSecondFade = R16(P + PLAYER_HP);
    };
    Press();
    ASSERT_EQ(drawn.size(), 18u);
    EXPECT_EQ(R16(P + PLAYER_HP), 150);
    EXPECT_EQ(hpAtSecondFade, 150);
    // Frame 2: t = 512 of the fade to (128, 200, 255), at half level.
    EXPECT_EQ(drawn[1].flashCount, 1);
    EXPECT_EQ(drawn[1].flash[0], ((128 * 512) >> 12) * 2048 >> 12);
    EXPECT_EQ(drawn[1].flash[2], ((255 * 512) >> 12) * 2048 >> 12);
    EXPECT_EQ(drawn[8].flash[1], 100) << "the end colour";
    frameScript = {};

    // A ride: boarded in movement state 0; its record's mode 1 becomes 5.
    constexpr uint32_t RECORD = 0x80101000;
    o = Ahead(32, 255);
    W32(o + OBJECT_SCRATCH, RECORD);
    W8(RECORD + 1, 1);
    Press();
    EXPECT_EQ(R8(P + PLAYER_MOVE_STATE), MOVE_BOARDING);
    EXPECT_EQ(R8(P + PLAYER_STATE_PARAMS), OBJ);
    EXPECT_EQ(R8(RECORD + 1), 5);
    // Not from another state; and without a record (the placement's -1)
    // nothing is written.
    W8(RECORD + 1, 1);
    Press();
    EXPECT_EQ(R8(RECORD + 1), 1);
    W8(P + PLAYER_MOVE_STATE, MOVE_NORMAL);
    W32(o + OBJECT_SCRATCH, 0xFFFFFFFF);
    const std::vector<uint8_t> low = ReadBytes(0x80000000, 16);
    Press();
    EXPECT_EQ(R8(P + PLAYER_MOVE_STATE), MOVE_BOARDING);
    EXPECT_EQ(ReadBytes(0x80000000, 16), low);
}

// Facing a spring and a door at once: the spring heals first (two fades of
// step 1024), then the door opens in the same press. A character within
// reach and faced within 300 is talked to; one 400 off is not, and the
// objects are still tried.
TEST_F(ActionTest, SpringsAndCharactersComeFirst) {
    // The course's pool starts at row DEMO_POOL_Z: 800 ahead of the player.
    Place(Centre(DEMO_POOL_X), FLOOR, DEMO_POOL_Z * 2048 - 500, 0);
    const uint32_t o = WorldObjectAddr(OBJ);
    Ahead(2, 255);
    W32(o + OBJECT_X, uint32_t(Centre(DEMO_POOL_X)));
    W32(o + OBJECT_Z, uint32_t(DEMO_POOL_Z * 2048 - 500 + 1000));
    int16_t doorStateWhileHealing = -1;
    frameScript = [&](uint32_t frame) {
        if (frame == 1) doorStateWhileHealing = int16_t(R16(o + OBJECT_STATE));
    };
    Press();
    EXPECT_EQ(drawn.size(), 10u) << "4 + 1 frames a fade";
    EXPECT_EQ(R16(P + PLAYER_HP), 150);
    EXPECT_EQ(doorStateWhileHealing, 0);
    EXPECT_EQ(int16_t(R16(o + OBJECT_STATE)), 1);
    frameScript = {};

    // The characters: FindEnemyAt's search round the probe point, 500
    // below the feet, radius 1400 (plus the body's own) and 3200 above it.
    Place(Centre(60), FLOOR, Centre(60), 0);
    Ahead(2, 255);
    struct Case {
        int angle, distance, bodyRadius, above;
        bool talked;
    };
    const Case cases[] = {
        {250, 1000, 0, 0, true},       // faced within 300
        {-250, 1000, 0, 0, true},
        {300, 1000, 0, 0, true},       // the window's ends
        {-300, 1000, 0, 0, true},
        {302, 1000, 0, 0, false},      // (the direction's next angle past 300)
        {-302, 1000, 0, 0, false},
        {400, 1000, 0, 0, false},      // found, but not faced
        {0, 1600, 0, 0, false},        // past the radius
        {0, 1600, 300, 0, true},       // reached by its own radius
        {0, 1000, 0, 2600, true},      // 3100 above the probe
        {0, 1000, 0, 2800, false},     // 3300 above it
    };
    // The character talks: its type's first action is a script whose one
    // page is (3, 40 + 5); a talk is seen by that page.
    const uint32_t e = EnemySlotAddr(3), script = ENEMY_TYPE_DATA + 0x600;
    W8(e + ENEMY_TYPE, 7);
    W32(EnemyTypeAddr(7) + ENEMY_TYPE_FIRST_ACTION, script);
    WriteBytes(script, {ENEMY_ACTION_ID_TALK, 255, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 40, 0, 0, 0, 0, 255, 0x40, 0,
                        0xFE, 5, 0xFF});
    // A press cuts each page's fade in short and its release lets the fade
    // out run.
    frameScript = [&](uint32_t frame) { PadHolds(frame % 2 == 0 ? DEMO_MASK_CROSS : 0); };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.angle << " at " << c.distance << " radius " << c.bodyRadius << " up "
                                        << c.above);
        SetS16(PLAYER_YAW, 0);
        W16(o + OBJECT_STATE, 0);
        const double a = c.angle * 2 * M_PI / 4096;
        W8(e + ENEMY_ACTIVITY, ENEMY_ACTIVITY_ACTIVE);
        // The place is nudged until the direction the game reads from it
        // (Atan2Angle) is the case's angle exactly.
        int32_t ex = int32_t(std::lround(-c.distance * std::sin(a)));
        int32_t ez = int32_t(std::lround(c.distance * std::cos(a)));
        bool exact = false;
        for (int32_t dz = 0; dz <= 12 && !exact; ++dz) {
            for (int32_t dx = -12; dx <= 12 && !exact; ++dx) {
                if ((Math_Atan2Angle(ram, cpu, ex + dx, ez + dz) & 0xFFF) == (c.angle & 0xFFF)) {
                    ex += dx;
                    ez += dz;
                    exact = true;
                }
            }
        }
        ASSERT_TRUE(exact);
        W32(e + ENEMY_X, uint32_t(Centre(60) + ex));
        W32(e + ENEMY_Y, uint32_t(FLOOR - c.above));
        W32(e + ENEMY_Z, uint32_t(Centre(60) + ez));
        W16(e + ENEMY_RADIUS, uint16_t(c.bodyRadius));
        W16(e + ENEMY_HEIGHT, 1700);
        W8(script + 16, 0);  // each case's talk from the script's start
        StartCapture();
        Press();
        const std::string log = EndCapture();
        // This RAM has no archives: the page's reads (its size, then the
        // file) name its file, and no other file of the archive is asked
        // for.
        const std::string archive = "Archive 3 has no member ", page = archive + "45 ";
        const size_t at = log.find(page);
        EXPECT_EQ(at != std::string::npos, c.talked) << log;
        for (size_t k = log.find(archive); k != std::string::npos; k = log.find(archive, k + 1)) {
            EXPECT_EQ(log.compare(k, page.size(), page), 0) << "only the script's page: " << log;
        }
        if (at != std::string::npos) {
            EXPECT_GE(drawn.size(), 2u) << "the page's fades";
        }
        EXPECT_EQ(int16_t(R16(o + OBJECT_STATE)), 1) << "the objects are tried after the talk";
    }
}

// Two items in reach: the first is shown; taken, the second waits for the
// next press; put back, the second is offered in the same press.
TEST_F(ActionTest, TwoItemsInReach) {
    for (uint32_t i : {OBJ, OBJ + 1}) {
        const uint32_t o = Ahead(64, 255, 0, 0, i);
        const uint32_t item = 74 + i - OBJ;
        W16(o + OBJECT_TYPE_ID, uint16_t(item));
        W8(ObjectTypeAddr(item) + OBJECT_TYPE_KIND, 64);
        W16(ObjectTypeAddr(item) + OBJECT_TYPE_REACH, 600);
        W16(ObjectTypeAddr(item) + OBJECT_TYPE_CONTACT_HEIGHT, 400);
    }
    // The button of each close-up, pressed on its fourth spin frame (the
    // object turned 4 x 64 from heading 0), released otherwise.
    uint16_t buttons[2] = {DEMO_MASK_CIRCLE, DEMO_MASK_CIRCLE};
    frameScript = [&](uint32_t) {
        uint16_t pad = 0;
        for (uint32_t k = 0; k < 2; ++k) {
            const uint32_t o = WorldObjectAddr(OBJ + k);
            if (R16(o + OBJECT_TYPE_ID) != OBJECT_TYPE_NONE && int16_t(R16(o + OBJECT_HEADING)) == 256) pad = buttons[k];
        }
        PadHolds(pad);
    };
    Press();
    EXPECT_EQ(R8(INVENTORY + 74), 1);
    EXPECT_EQ(R8(INVENTORY + 75), 0) << "the second waits";
    EXPECT_EQ(R16(WorldObjectAddr(OBJ) + OBJECT_TYPE_ID), OBJECT_TYPE_NONE);
    EXPECT_EQ(drawn.size(), 9u + 4u + 9u) << "lift, spin, glide";
    // Put back: the second is offered in the same press (and taken here).
    W16(Ahead(64, 255, 0, 0, OBJ) + OBJECT_TYPE_ID, 74);
    W8(INVENTORY + 74, 0);
    buttons[0] = DEMO_MASK_CROSS;
    Press();
    EXPECT_EQ(R8(INVENTORY + 74), 0);
    EXPECT_EQ(R8(INVENTORY + 75), 1);
    EXPECT_EQ(R16(WorldObjectAddr(OBJ) + OBJECT_TYPE_ID), 74);
    EXPECT_EQ(R16(WorldObjectAddr(OBJ) + OBJECT_HEADING), 0);
    EXPECT_EQ(R16(WorldObjectAddr(OBJ + 1) + OBJECT_TYPE_ID), OBJECT_TYPE_NONE);
    // The first: lift, spin, 15 frames turning back, the glide; the second:
    // lift, spin, glide.
    EXPECT_EQ(drawn.size(), 9u + 4u + 15u + 9u + 9u + 4u + 9u);
    frameScript = {};
}

// TintFade: frames at t = 0, step, 2 step ... below 4096, each with the
// flash at the blended colour, then one with the end colour. A step of 0
// (or less) shows the end colour only.
TEST_F(ActionTest, TintFadeFrames) {
    struct Case {
        int32_t step;
        size_t frames;
    };
    for (const Case& c : {Case{1024, 5}, Case{512, 9}, Case{4096, 2}, Case{5000, 2}, Case{0, 1}, Case{-64, 1}}) {
        SCOPED_TRACE(c.step);
        drawn.clear();
        V(TintFade, {uint32_t(c.step), 10, 20, 30, 210, 120, 30});
        ASSERT_EQ(drawn.size(), c.frames);
        for (size_t k = 0; k + 1 < drawn.size(); ++k) {
            const int32_t t = int32_t(k) * c.step;
            EXPECT_EQ(drawn[k].flashCount, 1);
            EXPECT_EQ(drawn[k].flash[0], ((10 + ((200 * t) >> 12)) * 2048) >> 12) << k;
            EXPECT_EQ(drawn[k].flash[1], ((20 + ((100 * t) >> 12)) * 2048) >> 12) << k;
            EXPECT_EQ(drawn[k].flash[2], 15);
        }
        EXPECT_EQ(drawn.back().flash[0], 105);
        EXPECT_EQ(drawn.back().flash[1], 60);
    }
}

// The spring test: the point 800 ahead at the yaw, over spring water or not.
TEST_F(ActionTest, WaterAhead) {
    const uint32_t pos = 0x80102000, angles = 0x80102010;
    auto test = [&](int32_t x, int32_t z, int16_t yaw) {
        W32(pos, uint32_t(x));
        W32(pos + 4, uint32_t(FLOOR));
        W32(pos + 8, uint32_t(z));
        W16(angles + 2, uint16_t(yaw));
        return V(TestWaterAhead, {pos, angles});
    };
    const int32_t px = Centre(DEMO_POOL_X), pz = DEMO_POOL_Z * 2048 - 500;
    EXPECT_EQ(test(px, pz, 0), 1u) << "facing +z: into the pool";
    EXPECT_EQ(test(px, pz, 2048), 0u) << "facing away";
    EXPECT_EQ(test(px, pz - 400, 0), 0u) << "400 short of it";
    // Facing +x (yaw 3072): the pool's first column 800 ahead.
    EXPECT_EQ(test(DEMO_POOL_X * 2048 - 500, Centre(DEMO_POOL_Z), 3072), 1u);
    // Facing +x, 900 short of the pool: 800 ahead is still dry, and at 700
    // short it is not; the yaw is the angles' second halfword (the pitch
    // before it is 0 here, so a yaw read as 0 would look along +z, past the
    // pool's last row).
    W16(angles, 0);
    const int32_t lastRow = (DEMO_POOL_Z + 2) * 2048 - 300;
    EXPECT_EQ(test(DEMO_POOL_X * 2048 - 900, lastRow, 3072), 0u);
    EXPECT_EQ(test(DEMO_POOL_X * 2048 - 700, lastRow, 3072), 1u);
    EXPECT_EQ(test(DEMO_POOL_X * 2048 - 700, lastRow, 0), 0u) << "facing +z from there: dry";
}

// The press acts along the yaw of the angles' second halfword: facing +x
// (yaw 3072, pitch 0) a door 1000 along +x opens, one 1000 along +z does
// not.
TEST_F(ActionTest, ThePressFacesTheYaw) {
    for (const auto& [dx, dz, opens] : {std::tuple{1000, 0, true}, std::tuple{0, 1000, false}}) {
        SCOPED_TRACE(dx);
        const uint32_t door = Ahead(2, 255);
        W32(door + OBJECT_X, uint32_t(Centre(60) + dx));
        W32(door + OBJECT_Z, uint32_t(Centre(60) + dz));
        SetS16(PLAYER_PITCH, 0);
        SetS16(PLAYER_YAW, 3072);
        Press();
        EXPECT_EQ(R16(door + OBJECT_STATE), opens ? 1 : 0);
    }
    SetS16(PLAYER_YAW, 0);
}

// A stand's item offered for the close-up and put back (the cross) is given
// back on layer 0 with parameter 0; the stand still names it.
TEST_F(ActionTest, AStandsItemPutBackIsOnLayerZeroWithParameterZero) {
    const uint32_t stand = Ahead(21, 255);
    const uint32_t item = WorldObjectAddr(11);
    W16(item + OBJECT_TYPE_ID, 74);
    W8(item + OBJECT_CLASS, 16);
    W8(item + OBJECT_LAYER, 2);
    W8(item + OBJECT_PARAM0, 9);
    W32(item + OBJECT_X, uint32_t(Centre(60)));
    W32(item + OBJECT_Y, uint32_t(FLOOR - 300));
    W32(item + OBJECT_Z, uint32_t(Centre(60) + 1000));
    W16(stand + OBJECT_PARAM_WORD, 11);
    W8(stand + OBJECT_SCRATCH, 2);
    W8(INVENTORY + 74, 0);
    PadHolds(0);
    frameScript = [&](uint32_t frame) { PadHolds(frame >= 15 ? DEMO_MASK_CROSS : 0); };
    Press();
    frameScript = {};
    PadHolds(0);
    EXPECT_GT(drawn.size(), 10u) << "the close-up ran";
    EXPECT_EQ(R8(INVENTORY + 74), 0) << "put back";
    EXPECT_EQ(R16(item + OBJECT_TYPE_ID), 74);
    EXPECT_EQ(R8(item + OBJECT_LAYER), 0);
    EXPECT_EQ(R8(item + OBJECT_PARAM0), 0);
    EXPECT_EQ(R16(stand + OBJECT_PARAM_WORD), 11);
}
