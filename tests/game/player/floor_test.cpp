// Floor following, climbing, dropping, falling and landing on map 0's
// course in RAM of our own; the fall damage against a 64-bit model; the
// walking bob; the bottomless pit.
#include <cmath>
#include <vector>

#include "console/sound/voice_flush.h"
#include "core/call.h"
#include "core/function_map.h"
#include "game/core/body_collision.h"
#include "game/core/map_grid.h"
#include "game/core/sound_effects.h"
#include "game/core/sound_system.h"
#include "game/objects/world_object.h"
#include "game/player/floor.h"
#include "game/player/player_record.h"
#include "tests/game/player/player_world.h"
#include "tools/lib/math_tables.h"

using namespace tools;

namespace {

constexpr int32_t FLOOR = -12800;
// The course's floors (demo_player.h).
constexpr int32_t STEP_100 = FLOOR - 100, STEP_300 = FLOOR - 300, STEP_700 = FLOOR - 700;
constexpr int32_t LEDGE = FLOOR - 1300, DROP = FLOOR - 500;

struct FloorTest : PlayerWorld {
    void Vertical() { Core_Call(ram, cpu, MovePlayerVertical); }
    // Stands the player on a cell of the course at the height of another floor.
    void At(int column, int32_t y, int row = DEMO_COURSE_Z) { Place(Centre(column), y, Centre(row), 0); }
    std::vector<int32_t> Ys(int frames) {
        std::vector<int32_t> ys;
        for (int i = 0; i < frames; ++i) {
            Vertical();
            ys.push_back(Y());
        }
        return ys;
    }
};

// ((v x v) >> 12)^3 / 118000, worked in double precision from the rule.
int32_t DamageModel(int32_t v) {
    const double q = std::floor(double(v) * double(v) / 4096.0);
    return int32_t(std::floor(q * q * q / 118000.0));
}

}  // namespace

TEST_F(FloorTest, SmallStepsAreFollowed) {
    // 100 above in one frame; 200 in two (128, then the snap); 400 in three
    // (256, 128, the snap).
    At(DEMO_COURSE_STEP_100_X, FLOOR);
    EXPECT_EQ(FloorAt(X(), Y(), Z()), STEP_100);
    EXPECT_EQ(Ys(2), (std::vector<int32_t>{STEP_100, STEP_100}));
    At(DEMO_COURSE_STEP_300_X, STEP_100);
    EXPECT_EQ(Ys(3), (std::vector<int32_t>{STEP_100 - 128, STEP_300, STEP_300}));
    At(DEMO_COURSE_STEP_700_X, STEP_300);
    EXPECT_EQ(Ys(4), (std::vector<int32_t>{STEP_300 - 256, STEP_300 - 384, STEP_700, STEP_700}));
    EXPECT_EQ(U8At(PLAYER_VERTICAL_STATE), VERTICAL_ON_FLOOR);
    // Down alike: 400 below in three frames.
    At(DEMO_COURSE_STEP_300_X, STEP_700);
    EXPECT_EQ(Ys(3), (std::vector<int32_t>{STEP_700 + 256, STEP_700 + 384, STEP_300}));
}

TEST_F(FloorTest, ALedgeIsClimbed) {
    for (int16_t frameSpeed : {int16_t(200), int16_t(336)}) {
        SCOPED_TRACE(frameSpeed);
        At(DEMO_COURSE_LEDGE_X, STEP_700);
        SetS16(PLAYER_FRAME_SPEED, frameSpeed);
        Vertical();
        EXPECT_EQ(U8At(PLAYER_VERTICAL_STATE), VERTICAL_CLIMB);
        const int32_t v0 = frameSpeed > 200 ? -300 : -150;
        EXPECT_EQ(S16At(PLAYER_VERTICAL_SPEED), v0);
        EXPECT_EQ(Y(), STEP_700) << "the climb starts on the next frame";
        // y + v, v + 5, until the floor is reached: then the snap.
        int32_t y = STEP_700, v = v0, frames = 0;
        while (U8At(PLAYER_VERTICAL_STATE) == VERTICAL_CLIMB && frames < 100) {
            Vertical();
            const int32_t before = y;
            y += v;
            if (y <= LEDGE || v >= 0) {
                if (before > LEDGE) y = LEDGE;
            }
            v += 5;
            ++frames;
            EXPECT_EQ(Y(), y) << frames;
            EXPECT_EQ(S16At(PLAYER_MOVE_DY), v - 5);
        }
        EXPECT_EQ(Y(), LEDGE);
        EXPECT_EQ(U8At(PLAYER_VERTICAL_STATE), VERTICAL_ON_FLOOR);
        EXPECT_EQ(frames, frameSpeed > 200 ? 3 : 5);
    }
}

TEST_F(FloorTest, AnEightHundredDropIsADrop) {
    At(DEMO_COURSE_DROP_X, LEDGE);
    Vertical();
    EXPECT_EQ(U8At(PLAYER_VERTICAL_STATE), VERTICAL_DROP);
    EXPECT_EQ(S16At(PLAYER_VERTICAL_SPEED), 40);
    // y + 40, + 80, ... until more than 100 past the floor; then the floor.
    std::vector<int32_t> expected;
    int32_t y = LEDGE, v = 40;
    while (true) {
        y += v;
        v += 40;
        if (y > DROP + 100) {
            expected.push_back(DROP);
            break;
        }
        expected.push_back(y);
    }
    EXPECT_EQ(Ys(int(expected.size())), expected);
    EXPECT_EQ(U8At(PLAYER_VERTICAL_STATE), VERTICAL_ON_FLOOR);
    EXPECT_EQ(R16(PLAYER_RECORD + PLAYER_HP), 100) << "a drop costs nothing";
}

TEST_F(FloorTest, APitFallLandsWithTheTablesDamage) {
    const int32_t pit = -int32_t(DEMO_PIT_HEIGHT) * 128;
    At(DEMO_COURSE_PIT_X, DROP);
    Vertical();
    EXPECT_EQ(U8At(PLAYER_VERTICAL_STATE), VERTICAL_FALL);
    // Free fall: y + v, v + 40, the view dipped by v / 2, until y + v meets
    // the floor.
    int32_t y = DROP, v = 40, frames = 0;
    while (y + v <= pit) {
        Vertical();
        y += v;
        v += 40;
        ++frames;
        ASSERT_EQ(Y(), y) << frames;
        ASSERT_EQ(S16At(PLAYER_OFFSETS_C), v / 2);
    }
    ASSERT_GE(v, 480);
    W16(PLAYER_RECORD + PLAYER_MAX_HP, 999);
    W16(PLAYER_RECORD + PLAYER_HP, 900);
    Vertical();
    EXPECT_EQ(Y(), pit) << "landed on the floor";
    EXPECT_EQ(U8At(PLAYER_VERTICAL_STATE), VERTICAL_LANDING);
    // The damage taken: the table's HP, the hit flash, and no recoil (the
    // landing has no attacker).
    EXPECT_EQ(R16(PLAYER_RECORD + PLAYER_HP), 900 - DamageModel(v));
    EXPECT_EQ(S16At(PLAYER_HIT_FLASH), 3500);
    EXPECT_EQ(R16(PLAYER_RECORD + PLAYER_HIT_FLASH_STEP),
              std::max(70, (1300 - ((DamageModel(v) * 2048 / 999) >> 1)) >> 2));
    EXPECT_EQ(U8At(PLAYER_MOVE_STATE), MOVE_NORMAL);
    // The squash takes v / 4 on the same frame, then eases off; the landing
    // ends with every value at 0.
    EXPECT_EQ(S16At(PLAYER_SQUASH), 1 + (v >> 2));
    int frames2 = 0;
    while (U8At(PLAYER_VERTICAL_STATE) == VERTICAL_LANDING && frames2 < 100) {
        Vertical();
        ++frames2;
    }
    EXPECT_LT(frames2, 100);
    EXPECT_EQ(S16At(PLAYER_SQUASH), 0);
    EXPECT_EQ(S16At(PLAYER_VERTICAL_SPEED), 0);
    EXPECT_EQ(S16At(PLAYER_OFFSETS_C), 0);
}

TEST_F(FloorTest, FallDamageByLandingSpeed) {
    // The documented figures, and speeds whose cube passes 32 bits.
    const struct {
        int32_t v, damage;
    } table[] = {{440, 0}, {479, 0}, {480, 1}, {640, 8}, {800, 32}, {1000, 123}, {1200, 366}};
    for (const auto& c : table) EXPECT_EQ(Player_FallDamage(c.v), c.damage) << c.v;
    for (int32_t v : {2290, 2300, 3000, 5000, 8000}) EXPECT_EQ(Player_FallDamage(v), DamageModel(v)) << v;
    EXPECT_GT(Player_FallDamage(3000), Player_FallDamage(2300)) << "no wrap into small or negative damage";
    EXPECT_EQ(Player_FallDamage(32767), 0x7FFFFFFF) << "held at the largest damage";

    // A landing at 440 is silent of damage; at 480 it costs 1.
    for (int32_t v : {440, 480}) {
        W16(PLAYER_RECORD + PLAYER_HP, 90);
        At(60, FLOOR - 100, 40);
        SetU8(PLAYER_VERTICAL_STATE, VERTICAL_FALL);
        SetS16(PLAYER_VERTICAL_SPEED, v);
        Vertical();
        EXPECT_EQ(U8At(PLAYER_VERTICAL_STATE), VERTICAL_LANDING) << v;
        EXPECT_EQ(Y(), FLOOR) << v;
        EXPECT_EQ(R16(PLAYER_RECORD + PLAYER_HP), v >= 480 ? 89 : 90) << v;
    }
    // Rising into something: the speed is lost, no landing.
    At(DEMO_COURSE_LEDGE_X, FLOOR - 1000);
    SetU8(PLAYER_VERTICAL_STATE, VERTICAL_FALL);
    SetS16(PLAYER_VERTICAL_SPEED, -100);
    Vertical();
    EXPECT_EQ(S16At(PLAYER_VERTICAL_SPEED), 0);
    EXPECT_EQ(U8At(PLAYER_VERTICAL_STATE), VERTICAL_FALL);
}

// Object 9: a crate of radius 400 and height 800 that the falling body meets.
TEST_F(FloorTest, ALandingOnABodyStandsOnIt) {
    const int32_t crateX = Centre(62), crateZ = Centre(40), crateY = FLOOR;
    for (uint32_t i = 0; i < WORLD_OBJECT_COUNT; ++i) W16(WorldObjectAddr(i) + OBJECT_TYPE_ID, OBJECT_TYPE_NONE);
    const uint32_t o = WorldObjectAddr(9);
    W32(o + OBJECT_X, uint32_t(crateX));
    W32(o + OBJECT_Y, uint32_t(crateY));
    W32(o + OBJECT_Z, uint32_t(crateZ));
    W16(o + OBJECT_TYPE_ID, 0);
    W8(o + OBJECT_LAYER, 2);
    W16(o + OBJECT_HEIGHT, 800);
    W16(ObjectTypeAddr(0) + OBJECT_TYPE_COLLISION_SIZE, 400);
    W16(ObjectTypeAddr(0) + OBJECT_TYPE_CONTACT_HEIGHT, 800);
    Core_Call(ram, cpu, MarkFootprint, {uint32_t(crateX), uint32_t(crateZ), 400, 1});
    Place(crateX + 300, FLOOR - 1000, crateZ, 0);
    SetU8(PLAYER_VERTICAL_STATE, VERTICAL_FALL);
    SetS16(PLAYER_VERTICAL_SPEED, 400);
    Vertical();
    EXPECT_EQ(U8At(PLAYER_VERTICAL_STATE), VERTICAL_LANDING);
    EXPECT_EQ(Y(), FLOOR - 800 - 1) << "one unit above the top of the body";
}

TEST_F(FloorTest, TheWalkingBob) {
    At(60, FLOOR, 40);
    SetS16(PLAYER_FRAME_SPEED, 300);
    SetS16(PLAYER_BOB_PHASE, 0);
    int32_t phase = 0;
    for (int i = 0; i < 20; ++i) {
        Vertical();
        phase = (phase + 300) & 0xFFF;
        int32_t b = MathSin(phase) >> 5;
        if (b < 0) b = -b;
        EXPECT_EQ(S16At(PLAYER_EYE_DROP), b - (b >> 2)) << i;
        EXPECT_LE(S16At(PLAYER_EYE_DROP), 96);
    }
    SetU8(PLAYER_OPTION_VIEW_BOB, 0);
    for (int i = 0; i < 3; ++i) {
        Vertical();
        EXPECT_EQ(S16At(PLAYER_EYE_DROP), 0);
    }
}

TEST_F(FloorTest, TheBottomlessPitKills) {
    // Falling at 200 or more over a floor more than 32000 below: a death
    // that forbids revival. At 199 not yet.
    Place(Centre(DEMO_VOID_X), FLOOR, Centre(DEMO_VOID_Z), 0);
    SetU8(PLAYER_VERTICAL_STATE, VERTICAL_FALL);
    SetS16(PLAYER_VERTICAL_SPEED, 199);
    Vertical();
    EXPECT_EQ(U8At(PLAYER_MOVE_STATE), MOVE_NORMAL);
    Vertical();
    EXPECT_EQ(U8At(PLAYER_MOVE_STATE), MOVE_DYING);
    EXPECT_EQ(U8At(PLAYER_FELL_TO_DEATH), 1);
    // From the course's edge the player walks off into it and falls there.
    Place(Centre(DEMO_VOID_X), FLOOR, Centre(DEMO_VOID_Z), 0);
    SetU8(PLAYER_FELL_TO_DEATH, 0);
    Vertical();
    EXPECT_EQ(U8At(PLAYER_VERTICAL_STATE), VERTICAL_FALL) << "no floor below: a fall";
    int frames = 0;
    while (U8At(PLAYER_MOVE_STATE) != MOVE_DYING && frames < 20) {
        Vertical();
        ++frames;
    }
    EXPECT_EQ(frames, 5) << "speeds 40..200: the fifth step finds 200";
}

// The floor following at its bounds, on the 100 step: a floor up to 128 away
// is snapped to, up to 256 moved 128 toward, up to 512 moved 256 toward;
// more than 512 above starts a climb, 513 to 1024 below a drop, more than
// 1024 below a fall.
TEST_F(FloorTest, FloorFollowingAtItsBounds) {
    struct Case {
        int32_t d;      // the floor's height less the feet's: negative above
        int32_t moved;  // the feet's move toward it; 0 with a state begun
        uint8_t state;
    };
    const Case cases[] = {
        {-128, -128, VERTICAL_ON_FLOOR}, {-129, -128, VERTICAL_ON_FLOOR}, {-256, -128, VERTICAL_ON_FLOOR},
        {-257, -256, VERTICAL_ON_FLOOR}, {-512, -256, VERTICAL_ON_FLOOR}, {-513, 0, VERTICAL_CLIMB},
        {128, 128, VERTICAL_ON_FLOOR},   {129, 128, VERTICAL_ON_FLOOR},   {256, 128, VERTICAL_ON_FLOOR},
        {257, 256, VERTICAL_ON_FLOOR},   {512, 256, VERTICAL_ON_FLOOR},   {513, 0, VERTICAL_DROP},
        {1024, 0, VERTICAL_DROP},        {1025, 0, VERTICAL_FALL},
    };
    for (const Case& c : cases) {
        At(DEMO_COURSE_STEP_100_X, STEP_100 - c.d);
        ASSERT_EQ(FloorAt(X(), Y(), Z()), STEP_100) << c.d;
        W8(PLAYER_RECORD + PLAYER_VERTICAL_STATE, VERTICAL_ON_FLOOR);
        Vertical();
        EXPECT_EQ(U8At(PLAYER_VERTICAL_STATE), c.state) << "floor " << c.d << " from the feet";
        if (c.state == VERTICAL_ON_FLOOR) {
            EXPECT_EQ(Y(), STEP_100 - c.d + (c.moved == c.d ? c.d : c.moved)) << "floor " << c.d << " from the feet";
        }
    }
}

// One frame of the climb, the drop and the fall on the 100 step, from a
// vertical speed and the feet's height against the floor (positive below
// it): the climb ends when the feet reach the floor or the speed is 0 or
// more, snapping to the floor only from below it; the drop ends more than
// 100 past the floor; a fall blocked at a speed of 0 or more lands. Every
// state reports its speed as the vertical movement of the frame.
TEST_F(FloorTest, TheVerticalStatesAtTheirBounds) {
    struct Case {
        uint8_t state;
        int32_t below;  // the feet's y less the floor's before the frame
        int32_t v;
        int32_t after;  // the feet's y less the floor's after the frame
        uint8_t then;
        int32_t speed;  // the vertical speed after the frame
    };
    const Case cases[] = {
        {VERTICAL_CLIMB, 150, -150, 0, VERTICAL_ON_FLOOR, -145},    // reaches the floor exactly
        {VERTICAL_CLIMB, 400, -150, 250, VERTICAL_CLIMB, -145},     // still below it
        {VERTICAL_CLIMB, 300, 0, 0, VERTICAL_ON_FLOOR, 5},          // speed 0: ends, snapped up
        {VERTICAL_CLIMB, 0, -150, -150, VERTICAL_ON_FLOOR, -145},   // from the floor: no snap
        {VERTICAL_DROP, -1000, 40, -960, VERTICAL_DROP, 80},
        {VERTICAL_DROP, 60, 40, 100, VERTICAL_DROP, 80},            // 100 past: not yet
        {VERTICAL_DROP, 61, 40, 0, VERTICAL_ON_FLOOR, 80},          // 101 past: on the floor
        {VERTICAL_FALL, -1000, 40, -960, VERTICAL_FALL, 80},        // free
    };
    for (const Case& c : cases) {
        At(DEMO_COURSE_STEP_100_X, STEP_100 + c.below);
        ASSERT_EQ(FloorAt(X(), Y(), Z()), STEP_100) << c.below;
        SetU8(PLAYER_VERTICAL_STATE, c.state);
        SetS16(PLAYER_VERTICAL_SPEED, c.v);
        SetS16(PLAYER_MOVE_DY, 77);
        Vertical();
        SCOPED_TRACE(testing::Message() << "state " << int(c.state) << " from " << c.below << " at speed " << c.v);
        EXPECT_EQ(Y() - STEP_100, c.after);
        EXPECT_EQ(U8At(PLAYER_VERTICAL_STATE), c.then);
        EXPECT_EQ(S16At(PLAYER_VERTICAL_SPEED), c.speed);
        EXPECT_EQ(S16At(PLAYER_MOVE_DY), c.v) << "the vertical movement of the frame";
        if (c.state == VERTICAL_FALL) {
            EXPECT_EQ(S16At(PLAYER_OFFSETS_C), c.speed / 2);
        }
    }
    // A fall blocked by the floor at speed 0 lands on it; on the floor the
    // frame's vertical movement is 0.
    At(DEMO_COURSE_STEP_100_X, STEP_100 + 1);
    SetU8(PLAYER_VERTICAL_STATE, VERTICAL_FALL);
    SetS16(PLAYER_VERTICAL_SPEED, 0);
    SetS16(PLAYER_MOVE_DY, 77);
    Vertical();
    EXPECT_EQ(U8At(PLAYER_VERTICAL_STATE), VERTICAL_LANDING);
    EXPECT_EQ(Y(), STEP_100);
    EXPECT_EQ(S16At(PLAYER_SQUASH), 1);
    EXPECT_EQ(S16At(PLAYER_VERTICAL_SPEED), -100);
    EXPECT_EQ(S16At(PLAYER_MOVE_DY), 0);
}

// The landing step: the squash, while above 0, takes a quarter of the
// speed; the speed loses 100; the view's dip, while above 0, rises 10 when
// the new speed is above 0 and else sinks 30; with both 0 or less the
// landing ends with all of them 0. The floor following goes on meanwhile.
TEST_F(FloorTest, TheLandingStepAtItsBounds) {
    struct Case {
        int32_t squash, dip, v, below;
        int32_t squashAfter, dipAfter, vAfter;
        uint8_t then;
    };
    const Case cases[] = {
        {0, 50, -200, 0, 0, 20, -300, VERTICAL_LANDING},    // a squash of 0 stays
        {40, 0, 200, 0, 90, 0, 100, VERTICAL_LANDING},      // a dip of 0 stays
        {40, 50, 100, 0, 65, 20, 0, VERTICAL_LANDING},      // new speed 0: the dip sinks
        {40, 50, 101, 0, 65, 60, 1, VERTICAL_LANDING},      // new speed 1: it rises
        {0, 0, 200, 0, 0, 0, 0, VERTICAL_ON_FLOOR},         // both 0: the end
        {30, 0, -200, 0, 0, 0, 0, VERTICAL_ON_FLOOR},       // the squash spent
        {0, 50, -200, 100, 0, 20, -300, VERTICAL_LANDING},  // 100 under the floor: snapped up
    };
    for (const Case& c : cases) {
        At(DEMO_COURSE_STEP_100_X, STEP_100 + c.below);
        SetU8(PLAYER_VERTICAL_STATE, VERTICAL_LANDING);
        SetS16(PLAYER_SQUASH, c.squash);
        SetS16(PLAYER_OFFSETS_C, c.dip);
        SetS16(PLAYER_VERTICAL_SPEED, c.v);
        Vertical();
        SCOPED_TRACE(testing::Message() << "squash " << c.squash << " dip " << c.dip << " speed " << c.v);
        EXPECT_EQ(S16At(PLAYER_SQUASH), c.squashAfter);
        EXPECT_EQ(S16At(PLAYER_OFFSETS_C), c.dipAfter);
        EXPECT_EQ(S16At(PLAYER_VERTICAL_SPEED), c.vAfter);
        EXPECT_EQ(U8At(PLAYER_VERTICAL_STATE), c.then);
        EXPECT_EQ(Y(), STEP_100);
    }
}

// The pit: a speed of 200 or more over a floor more than 32000 below kills.
TEST_F(FloorTest, ThePitAtItsBounds) {
    const struct {
        int32_t speed, depth;
        bool dies;
    } cases[] = {{200, 32001, true}, {199, 32001, false}, {200, 32000, false}, {-200, 40000, false}};
    for (const auto& c : cases) {
        At(DEMO_COURSE_STEP_100_X, STEP_100);
        SetU8(PLAYER_FELL_TO_DEATH, 0);
        SetS16(PLAYER_VERTICAL_SPEED, c.speed);
        W32(COLLISION_FLOOR, uint32_t(STEP_100 + c.depth));
        Call(CheckPitFall);
        EXPECT_EQ(U8At(PLAYER_MOVE_STATE), c.dies ? MOVE_DYING : MOVE_NORMAL) << c.speed << " over " << c.depth;
        EXPECT_EQ(U8At(PLAYER_FELL_TO_DEATH), c.dies ? 1 : 0) << c.speed << " over " << c.depth;
    }
}

// The landing sound, effect 12, plays for a fall speed of 320 or more: by
// PlayLandingSound and inline in a fall's landing. Seen in the sound-effect
// slot the play takes.
TEST_F(FloorTest, TheLandingSoundFromThreeHundredAndTwenty) {
    g_VoicePlatform = {[](const VoiceAttr&) {}, [](int, uint32_t) {}, [](int, int32_t) {},
                       [](int) -> uint16_t { return 0; }, []() -> uint32_t { return 0; }};
    W8(PLAYER_RECORD + PLAYER_OPTION_SOUND, 1);
    W16(SoundEffectDefAddr(12) + SED_BANK, 70);
    W16(SoundBankEntryAddr(70) + SBE_VAB, 3);
    auto clear = [&] {
        for (uint32_t k = 0; k < SOUND_EFFECT_SLOTS; ++k) {
            W16(SoundEffectSlotAddr(k) + SEV_VOICE, uint16_t(-1));
            W16(SoundEffectSlotAddr(k) + SEV_EFFECT, 0xFFFF);
        }
    };
    auto played = [&] {
        for (uint32_t k = 0; k < SOUND_EFFECT_SLOTS; ++k)
            if (R16(SoundEffectSlotAddr(k) + SEV_EFFECT) == 12) return true;
        return false;
    };
    for (const auto& [speed, plays] : {std::pair{319, false}, std::pair{320, true}, std::pair{2000, true}}) {
        clear();
        Core_Call(ram, cpu, PlayLandingSound, {uint32_t(speed)});
        EXPECT_EQ(played(), plays) << speed;
    }
    // A fall landing at 400 on the floor.
    for (const auto& [speed, plays] : {std::pair{300, false}, std::pair{400, true}}) {
        clear();
        At(DEMO_COURSE_STEP_100_X, STEP_100 - 10);
        SetU8(PLAYER_VERTICAL_STATE, VERTICAL_FALL);
        SetS16(PLAYER_VERTICAL_SPEED, speed);
        Vertical();
        EXPECT_EQ(U8At(PLAYER_VERTICAL_STATE), VERTICAL_LANDING) << speed;
        EXPECT_EQ(played(), plays) << "a landing at " << speed;
    }
    Voice_ResetPlatformOps();
}

// A climb begun during the landing ends its squash and dip.
TEST_F(FloorTest, AClimbFromTheLandingEndsTheSquash) {
    At(DEMO_COURSE_LEDGE_X, STEP_700);
    SetU8(PLAYER_VERTICAL_STATE, VERTICAL_LANDING);
    SetS16(PLAYER_SQUASH, 40);
    SetS16(PLAYER_OFFSETS_C, 50);
    SetS16(PLAYER_VERTICAL_SPEED, 200);
    Vertical();
    EXPECT_EQ(U8At(PLAYER_VERTICAL_STATE), VERTICAL_CLIMB);
    EXPECT_EQ(S16At(PLAYER_SQUASH), 0);
    EXPECT_EQ(S16At(PLAYER_OFFSETS_C), 0);
}
