// Enemy actions and animation: the look-up and setting of actions, the score
// of every kind of action against the player's distance, height and facing
// (a random weight drawn from the BIOS generator, reproduced here by seeding
// it alike), the choice of the best, and the frame routines.
#include "game/objects/enemy_actions.h"

#include <functional>

#include "game/core/game_math.h"
#include "game/objects/enemy_slots.h"
#include "tests/game/objects/enemy_fixture.h"

using namespace enemy_test;

namespace {

constexpr int32_t EX = 50000, EZ = 50000;

struct EnemyActionsTest : EnemyFixture {
    uint32_t slot = 0;
    void SetUp() override {
        EnemyFixture::SetUp();
        Type(0);
        slot = Enemy(10, 0, EX, FLOOR_Y, EZ);  // heading 0: facing +z
        SetCurrent(slot);
        PlacePlayer(EX, FLOOR_Y, EZ + 5000);  // straight ahead
    }
    int32_t RandomBelowOf(int32_t n) { return int32_t(Core_Call(ram, cpu, RandomBelow, {U(n)})); }
    int32_t Score(uint32_t action, int32_t d) { return int32_t(CallWith(ScoreEnemyAction, {action, U(d)})); }
    // The score with the generator at a seed, and the model's value at the
    // same seed.
    void ExpectScore(uint32_t action, int32_t d, const std::function<int32_t()>& model, const char* what) {
        for (uint32_t seed : {7u, 1234u, 99999u}) {
            Bios_SetRandSeed(seed);
            const int32_t want = model();
            Bios_SetRandSeed(seed);
            EXPECT_EQ(Score(action, d), want) << what << " seed " << seed;
        }
    }
    uint32_t Record() const { return R32(slot + ENEMY_ACTION_RECORD); }
};

TEST_F(EnemyActionsTest, LookUpSetAndClear) {
    const uint32_t a = Action(0, 0), b = Action(0, 4), c = Action(0, 0);
    (void)c;
    auto find = [&](uint32_t id) { return CallWith(FindEnemyAction, {EnemyTypeAddr(0), id}); };
    EXPECT_EQ(find(4), b);
    EXPECT_EQ(find(0), a) << "the first of the list";
    EXPECT_EQ(find(0x104), b) << "the low eight bits";
    EXPECT_EQ(find(7), 0u);
    // Sixteen words and no match; a list whose first word is 0.
    for (uint32_t k = 3; k < ENEMY_TYPE_ACTION_COUNT; ++k) Action(0, 1);
    W32(EnemyTypeAddr(1) + ENEMY_TYPE_FIRST_ACTION, 0);
    W32(EnemyTypeAddr(1) + ENEMY_TYPE_FIRST_ACTION + 4, b);
    EXPECT_EQ(find(9), 0u);
    EXPECT_EQ(CallWith(FindEnemyAction, {EnemyTypeAddr(1), 4}), 0u);

    W8(slot + ENEMY_ACTION, 17);
    CallWith(SetEnemyAction, {slot, 4});
    EXPECT_EQ(Record(), b);
    EXPECT_EQ(R8(slot + ENEMY_ACTION), 4);
    EXPECT_EQ(R8(slot + ENEMY_PHASE), ENEMY_PHASE_SET);
    EXPECT_EQ(R8(slot + ENEMY_PREVIOUS_ACTION), 17);
    // An id the type lacks clears the action, the previous one remembered.
    CallWith(SetEnemyAction, {slot, 9});
    EXPECT_EQ(Record(), 0u);
    EXPECT_EQ(R8(slot + ENEMY_ACTION), ENEMY_ACTION_NONE);
    EXPECT_EQ(R8(slot + ENEMY_PHASE), ENEMY_PHASE_NONE);
    EXPECT_EQ(R8(slot + ENEMY_PREVIOUS_ACTION), 4);

    // Ending an action chooses the next at once.
    W8(slot + ENEMY_PHASE, ENEMY_PHASE_OPEN);
    W32(slot + ENEMY_ACTION_RECORD, b);
    Call(EndEnemyAction);
    ASSERT_NE(Record(), 0u);
    EXPECT_EQ(R8(slot + ENEMY_ACTION), R8(Record() + ENEMY_ACTION_ID));
    EXPECT_EQ(R8(slot + ENEMY_PHASE), ENEMY_PHASE_SET);
}

TEST_F(EnemyActionsTest, PlainActionsScoreTheirWeight) {
    const uint32_t a = Action(0, 0, 30, 70), talk = Action(0, ENEMY_ACTION_ID_TALK), zero = Action(0, 0, 0, 0);
    ExpectScore(a, 4000, [&] { return RandomBelowOf(30); }, "not current");
    W32(slot + ENEMY_ACTION_RECORD, a);
    ExpectScore(a, 4000, [&] { return RandomBelowOf(70); }, "current");
    EXPECT_EQ(Score(talk, 100), -1);
    EXPECT_EQ(Score(zero, 100), 0);
    for (uint8_t id : {uint8_t(2), uint8_t(3), uint8_t(22), uint8_t(255)}) {
        const uint32_t x = Action(0, id, 200, 200);
        EXPECT_EQ(Score(x, 100), 0) << int(id);
    }
    for (uint8_t id : {uint8_t(1), uint8_t(6), uint8_t(21), uint8_t(26), uint8_t(28), uint8_t(111), uint8_t(113),
                       uint8_t(127)}) {
        const uint32_t x = Action(0, id, 40, 0);
        ExpectScore(x, 100, [&] { return RandomBelowOf(40); }, "plain id");
    }
}

TEST_F(EnemyActionsTest, ApproachAndStrikeByDistanceHeightAndFacing) {
    for (uint8_t id : {uint8_t(4), uint8_t(18), uint8_t(23), uint8_t(24), uint8_t(132)}) {
        SCOPED_TRACE(int(id));
        const uint32_t a = Action(0, id, 60, 90);
        W16(a + 26, 9000);  // range
        W8(a + 14, 40);     // near: 2560
        W8(a + 16, 32);     // half-arc 512
        // Near, middle ((9000 + 2560) / 2 = 5780), far.
        ExpectScore(a, 2559, [&] { return RandomBelowOf(60); }, "near");
        ExpectScore(a, 2560, [&] { return RandomBelowOf(50); }, "middle");
        ExpectScore(a, 5779, [&] { return RandomBelowOf(50); }, "middle");
        ExpectScore(a, 5780, [&] { return RandomBelowOf(40); }, "far");
        ExpectScore(a, 9000, [&] { return RandomBelowOf(40); }, "far");
        EXPECT_EQ(Score(a, 9001), 0) << "out of range";
        // The current action keeps its own weight at any distance.
        W32(slot + ENEMY_ACTION_RECORD, a);
        ExpectScore(a, 100, [&] { return RandomBelowOf(90); }, "current");
        W32(slot + ENEMY_ACTION_RECORD, 0);
        // The height window: the player's y + 200 within [y - 1200, y + 2100].
        PlacePlayer(EX, FLOOR_Y - 1400, EZ + 5000);
        ExpectScore(a, 100, [&] { return RandomBelowOf(60); }, "highest");
        PlacePlayer(EX, FLOOR_Y - 1401, EZ + 5000);
        EXPECT_EQ(Score(a, 100), 0);
        PlacePlayer(EX, FLOOR_Y + 1900, EZ + 5000);
        ExpectScore(a, 100, [&] { return RandomBelowOf(60); }, "lowest");
        PlacePlayer(EX, FLOOR_Y + 1901, EZ + 5000);
        EXPECT_EQ(Score(a, 100), 0);
        // Facing: the player at the side (deviation 1024) is outside 512.
        PlacePlayer(EX + 5000, FLOOR_Y, EZ);
        EXPECT_EQ(Score(a, 100), 0);
        W16(slot + ENEMY_HEADING, 3072);  // turned toward the player
        ExpectScore(a, 100, [&] { return RandomBelowOf(60); }, "turned");
        W16(slot + ENEMY_HEADING, 0);
        PlacePlayer(EX, FLOOR_Y, EZ + 5000);
        // Flag 0x100 forbids approaching.
        W32(slot + ENEMY_FLAGS, ENEMY_FLAG_NO_APPROACH);
        EXPECT_EQ(Score(a, 100), 0);
        W32(slot + ENEMY_FLAGS, 0);
    }
}

TEST_F(EnemyActionsTest, StepBackSwingReactionsAndTheBands) {
    const uint32_t back = Action(0, 5, 20, 30);
    W16(back + 16, 3000);
    W16(back + 18, 1000);
    ExpectScore(back, 3000, [&] { return RandomBelowOf(20); }, "near");
    EXPECT_EQ(Score(back, 3001), 0);
    W8(slot + ENEMY_ACTION, 18);  // after a strike it counts double
    ExpectScore(back, 3000, [&] { return 2 * RandomBelowOf(20); }, "after a strike");
    W32(slot + ENEMY_ACTION_RECORD, back);
    ExpectScore(back, 1000, [&] { return RandomBelowOf(30); }, "current");
    EXPECT_EQ(Score(back, 1001), 0);
    W32(slot + ENEMY_ACTION_RECORD, 0);

    const uint32_t swing = Action(0, 19, 50, 50);
    W8(swing + 12, 16);  // half-arc 512
    W16(swing + 14, 4000);
    EXPECT_EQ(Score(swing, 100), 0) << "the player is not swinging";
    W16(PLAYER_RECORD + PLAYER_SWING_FRAME, 300);
    ExpectScore(swing, 4000, [&] { return RandomBelowOf(50); }, "swinging");
    EXPECT_EQ(Score(swing, 4001), 0);
    PlacePlayer(EX, FLOOR_Y, EZ - 5000);  // behind
    EXPECT_EQ(Score(swing, 100), 0);
    PlacePlayer(EX, FLOOR_Y, EZ + 5000);

    const uint32_t band = Action(0, 25, 44, 44);
    W16(band + 20, 2000);
    W16(band + 22, 6000);
    W8(band + 13, 20);
    EXPECT_EQ(Score(band, 1999), 0);
    ExpectScore(band, 2000, [&] { return RandomBelowOf(44); }, "band");
    ExpectScore(band, 6000, [&] { return RandomBelowOf(44); }, "band");
    EXPECT_EQ(Score(band, 6001), 0);
    W32(slot + ENEMY_FLAGS, ENEMY_FLAG_NO_APPROACH);
    EXPECT_EQ(Score(band, 3000), 0);
    W32(slot + ENEMY_FLAGS, 0);
    // In the band but outside its arc (A+13 x 16 = 320 either way): 0.
    PlacePlayer(EX + 5000, FLOOR_Y, EZ);
    EXPECT_EQ(Score(band, 3000), 0) << "beside, outside the arc";
    PlacePlayer(EX, FLOOR_Y, EZ + 5000);

    const uint32_t far = Action(0, 27, 33, 33);
    W16(far + 12, 7000);
    EXPECT_EQ(Score(far, 6999), 0);
    ExpectScore(far, 7000, [&] { return RandomBelowOf(33); }, "beyond");

    const uint32_t eleven = Action(0, 11, 12, 12);
    W16(eleven + 26, 5000);
    ExpectScore(eleven, 5000, [&] { return RandomBelowOf(12); }, "in arc");
    EXPECT_EQ(Score(eleven, 5001), 0);
    PlacePlayer(EX + 5000, FLOOR_Y, EZ);
    EXPECT_EQ(Score(eleven, 100), 0);
}

TEST_F(EnemyActionsTest, IneligibleActionsAndMapDefinedOnes) {
    // Id 9: on about the player's level it is open one time in eight (the
    // BIOS rand at most 4095), and never outside the arc of 320.
    const uint32_t nine = Action(0, 9, 25, 25);
    W16(nine + 12, 8000);
    EXPECT_EQ(Score(nine, 8001), 0);
    ExpectScore(nine, 100, [&] {
        const int32_t r = int32_t(Core_Call(ram, cpu, BiosStub_Rand));
        return r > 4095 ? ENEMY_ACTION_INELIGIBLE : RandomBelowOf(25);
    }, "same level");
    PlacePlayer(EX, FLOOR_Y - 1024, EZ + 5000);
    ExpectScore(nine, 100, [&] { return RandomBelowOf(25); }, "above");
    PlacePlayer(EX + 5000, FLOOR_Y - 1024, EZ);
    EXPECT_EQ(Score(nine, 100), ENEMY_ACTION_INELIGIBLE);

    // Map-defined ids ask the map module: 0 makes them ineligible.
    const uint32_t mapped = Action(0, 130, 18, 18);
    g_moveTargetAnswer = 0;
    EXPECT_EQ(Score(mapped, 1234), ENEMY_ACTION_INELIGIBLE);
    ASSERT_EQ(g_hookCalls.size(), 1u);
    EXPECT_EQ(g_hookCalls[0].a0, mapped);
    EXPECT_EQ(g_hookCalls[0].a1, 1234u);
    g_moveTargetAnswer = 5;
    ExpectScore(mapped, 1234, [&] { return RandomBelowOf(18); }, "open");
    for (uint8_t id : {uint8_t(128), uint8_t(131), uint8_t(133), uint8_t(254)}) {
        g_hookCalls.clear();
        Score(Action(0, id), 1);
        EXPECT_EQ(g_hookCalls.size(), 1u) << int(id);
    }
}

// Id 9 at its bounds: open up to a distance of exactly its +12; a player
// within 1023 above or below rolls the BIOS rand, which closes it above
// 4095 (4095 itself keeps it open); the arc of 320 either way of the
// heading, both ends included.
TEST_F(EnemyActionsTest, TheLeapAtItsDistanceHeightRollAndArcBounds) {
    const uint32_t nine = Action(0, 9, 25, 25);
    W16(nine + 12, 8000);
    // Above by 1024: no roll.
    PlacePlayer(EX, FLOOR_Y - 1024, EZ + 5000);
    ExpectScore(nine, 8000, [&] { return RandomBelowOf(25); }, "at its distance");
    EXPECT_EQ(Score(nine, 8001), 0);
    // 1023 above and below, and 1024 below: the roll, or none.
    uint32_t at4095 = 1, at4096 = 1;
    for (; ; ++at4095) {
        Bios_SetRandSeed(at4095);
        if (int32_t(Core_Call(ram, cpu, BiosStub_Rand)) == 4095) break;
    }
    for (; ; ++at4096) {
        Bios_SetRandSeed(at4096);
        if (int32_t(Core_Call(ram, cpu, BiosStub_Rand)) == 4096) break;
    }
    struct Case {
        int32_t dy;
        uint32_t seed;
        bool open;
    };
    for (const Case& c : {Case{-1023, at4096, false}, Case{1023, at4096, false}, Case{-1023, at4095, true},
                          Case{1023, at4095, true}, Case{1024, at4096, true}, Case{-1024, at4096, true}}) {
        PlacePlayer(EX, FLOOR_Y + c.dy, EZ + 5000);
        Bios_SetRandSeed(c.seed);
        EXPECT_EQ(Score(nine, 100) != ENEMY_ACTION_INELIGIBLE, c.open) << "dy " << c.dy << " seed " << c.seed;
    }
    // The arc: the player on +x lies at 3072; headings 3072 +- 320 are
    // inside, +- 321 outside.
    PlacePlayer(EX + 5000, FLOOR_Y - 1024, EZ);
    for (const int32_t heading : {3072 + 320, 3072 - 320, 3072 + 321, 3072 - 321}) {
        W16(slot + ENEMY_HEADING, uint16_t(heading));
        const bool inside = heading == 3072 + 320 || heading == 3072 - 320;
        EXPECT_EQ(Score(nine, 100) != ENEMY_ACTION_INELIGIBLE, inside) << "heading " << heading;
    }
}

TEST_F(EnemyActionsTest, TheChoice) {
    // Every action scores 0: the first wins, and the choice sets it.
    const uint32_t first = Action(0, 0, 0, 0), second = Action(0, 1, 0, 0);
    (void)second;
    W8(slot + ENEMY_PHASE, ENEMY_PHASE_NONE);
    CallWith(ChooseEnemyAction, {100});
    EXPECT_EQ(Record(), first);
    // While the action is fresh or running it is not replaced.
    const uint32_t better = Action(0, 2 + 4, 100, 100);  // id 6: a plain weight
    for (uint8_t phase : {ENEMY_PHASE_SET, ENEMY_PHASE_RUNNING}) {
        W8(slot + ENEMY_PHASE, phase);
        CallWith(ChooseEnemyAction, {100});
        EXPECT_EQ(Record(), first) << int(phase);
    }
    // Open to a choice: the better one is taken.
    W8(slot + ENEMY_PHASE, ENEMY_PHASE_OPEN);
    CallWith(ChooseEnemyAction, {100});
    EXPECT_EQ(Record(), better);
    EXPECT_EQ(R8(slot + ENEMY_PHASE), ENEMY_PHASE_SET);
    // Chosen again while it runs: it goes on; ended: it starts over.
    W8(slot + ENEMY_PHASE, ENEMY_PHASE_OPEN);
    W16(slot + ENEMY_FRAME, 999);
    W8(slot + ENEMY_PREVIOUS_ACTION, 77);
    CallWith(ChooseEnemyAction, {100});
    EXPECT_EQ(R8(slot + ENEMY_PHASE), ENEMY_PHASE_OPEN);
    EXPECT_EQ(R8(slot + ENEMY_PREVIOUS_ACTION), 77);
    W8(slot + ENEMY_PHASE, ENEMY_PHASE_NONE);
    CallWith(ChooseEnemyAction, {100});
    EXPECT_EQ(R8(slot + ENEMY_PHASE), ENEMY_PHASE_SET);
    EXPECT_EQ(Record(), better);
}

TEST_F(EnemyActionsTest, TalkersAndNothingToChoose) {
    // A talker's script scores -1: the reaction, death and id 22 (0) win.
    const uint32_t talk = Action(0, ENEMY_ACTION_ID_TALK, 200, 200);
    const uint32_t reaction = Action(0, 2, 200, 200);
    (void)talk;
    W8(slot + ENEMY_PHASE, ENEMY_PHASE_NONE);
    CallWith(ChooseEnemyAction, {100});
    EXPECT_EQ(Record(), reaction);
    // The script alone is taken.
    Type(1);
    const uint32_t only = Action(1, ENEMY_ACTION_ID_TALK);
    const uint32_t npc = Enemy(11, 1, EX, FLOOR_Y, EZ);
    SetCurrent(npc);
    CallWith(ChooseEnemyAction, {100});
    EXPECT_EQ(R32(npc + ENEMY_ACTION_RECORD), only);
    // Only ineligible actions, or none: nothing is set.
    Type(2);
    const uint32_t nine = Action(2, 9, 25, 25);
    W16(nine + 12, 8000);
    const uint32_t lone = Enemy(12, 2, EX, FLOOR_Y, EZ);
    SetCurrent(lone);
    PlacePlayer(EX + 5000, FLOOR_Y, EZ);
    CallWith(ChooseEnemyAction, {100});
    EXPECT_EQ(R32(lone + ENEMY_ACTION_RECORD), 0u);
    EXPECT_EQ(R8(lone + ENEMY_PHASE), ENEMY_PHASE_NONE);
    Type(3);
    const uint32_t empty = Enemy(13, 3, EX, FLOOR_Y, EZ);
    SetCurrent(empty);
    CallWith(ChooseEnemyAction, {100});
    EXPECT_EQ(R32(empty + ENEMY_ACTION_RECORD), 0u);
}

TEST_F(EnemyActionsTest, FramesAndKeyFrames) {
    struct Case {
        bool loop;
        uint16_t frame;
        int16_t step;
        uint16_t after;
    };
    const Case cases[] = {
        {true, 4090, 16, 10}, {true, 10, -16, 4090}, {true, 100, 0, 100},
        {false, 10, -16, 0},  {false, 4090, 16, 4095}, {false, 100, 16, 116}, {false, 4095, 16, 4095},
    };
    for (const Case& c : cases) {
        W16(slot + ENEMY_FRAME, c.frame);
        CallWith(c.loop ? LoopEnemyAnimation : PlayEnemyAnimation, {slot, uint32_t(uint16_t(c.step))});
        EXPECT_EQ(R16(slot + ENEMY_FRAME), c.after) << c.frame << " " << c.step;
        EXPECT_EQ(R16(slot + ENEMY_FRAME_STEP), c.step < 0 ? -c.step : c.step);
    }
    auto passed = [&](uint32_t key) { return CallWith(EnemyFramePassed, {slot, key}); };
    // A looping advance that wrapped from 4090 to 10 passed 0..9, not 4095.
    W16(slot + ENEMY_FRAME, 4090);
    CallWith(LoopEnemyAnimation, {slot, 16});
    EXPECT_EQ(passed(4095), 0u);
    EXPECT_EQ(passed(5), 1u);
    EXPECT_EQ(passed(10), 0u);
    W16(slot + ENEMY_FRAME, 100);
    CallWith(PlayEnemyAnimation, {slot, 16});
    EXPECT_EQ(passed(99), 0u);
    EXPECT_EQ(passed(100), 1u);
    EXPECT_EQ(passed(115), 1u);
    EXPECT_EQ(passed(116), 0u);
    EXPECT_EQ(passed(0x10064), 1u) << "the low 16 bits";

    W8(slot + ENEMY_ANIMATION, 3);
    W16(slot + ENEMY_FRAME, 500);
    CallWith(StartEnemyAnimation, {255});
    EXPECT_EQ(R8(slot + ENEMY_ANIMATION), 3);
    EXPECT_EQ(R16(slot + ENEMY_FRAME), 500);
    CallWith(SetEnemyAnimation, {3});
    EXPECT_EQ(R16(slot + ENEMY_FRAME), 500) << "already shown";
    CallWith(StartEnemyAnimation, {0x103});
    EXPECT_EQ(R16(slot + ENEMY_FRAME), 0) << "started over";
    W16(slot + ENEMY_FRAME, 500);
    CallWith(SetEnemyAnimation, {4});
    EXPECT_EQ(R8(slot + ENEMY_ANIMATION), 4);
    EXPECT_EQ(R16(slot + ENEMY_FRAME), 0);
    Call(SetEnemyHovering);
    EXPECT_EQ(R8(slot + ENEMY_VERTICAL_STATE), ENEMY_HOVERING);
}

}  // namespace
