// The AI tick's attack script (action 25): a burst at each key frame of the
// action, the joint attacks, the burst count, the offset attack with its
// three values, the data block skipped, the restart; and the scripts the
// console read for ever or past its record (only restarts, a burst count
// that never runs out at the end of the type data) end their burst reading
// only inside the type data. A periodic sound trigger of period 0 runs
// without a division trap. The pop-out (action 26) opens with the map
// object its home heading names, and an index past the object table names
// none.
#include <string>
#include <vector>

#include "game/objects/enemy_actions.h"
#include "game/objects/enemy_ai.h"
#include "game/objects/world_object.h"
#include "tests/game/objects/enemy_fixture.h"

using namespace enemy_test;

namespace {

constexpr uint32_t ENEMY_ATTACK = 0x8003F0F4;  // not in the program yet: recorded

struct Launch {
    uint32_t id, param, joint, a3, s0, s1, s2;
};
std::vector<Launch> g_launches;
void RecordAttack(uint8_t* ram, CpuState& cpu) {
    g_launches.push_back({cpu[A0], cpu[A1], cpu[A2], cpu[A3], Core_StackArg(ram, cpu, 0), Core_StackArg(ram, cpu, 1),
                          Core_StackArg(ram, cpu, 2)});
}

struct EnemyAiTest : EnemyFixture {
    uint32_t slot = 0;
    void SetUp() override {
        EnemyFixture::SetUp();
        g_launches.clear();
        Core_MapFunction(ENEMY_ATTACK, RecordAttack);
        Type(0);
        slot = Enemy(5, 0, 30 * 2048, FLOOR_Y, 30 * 2048);
        SetCurrent(slot, 5);
    }
    // Action 25 at `at` in the type data: four key frames 0, 1024, 2048,
    // 3072 over four ticks of 1024, attack id 9 with parameter 77, the
    // script from +26.
    uint32_t ScriptAction(uint32_t at, const std::vector<uint16_t>& script) {
        const uint32_t a = ENEMY_TYPE_DATA + at;
        Ram_Fill(ram, a, 0, SCRIPT_START);
        W8(a + ENEMY_ACTION_ID, ENEMY_ACT_25);
        W8(a + ENEMY_ACTION_ANIMATION, 1);
        W8(a + ENEMY_ACTION_SOUND, 255);
        W16(a + ENEMY_ACTION_STEP, 1024);
        W8(a + 12, 9);
        W16(a + 14, 0);
        W16(a + 16, 3072);
        W16(a + 18, 1024);
        W16(a + 24, 77);
        for (size_t i = 0; i < script.size() && SCRIPT_START + 2 * i + 2 <= ENEMY_TYPE_DATA_SIZE - at; ++i)
            W16(a + SCRIPT_START + 2 * uint32_t(i), script[i]);
        CallWith(SetEnemyActionRecord, {slot, a});
        return a;
    }
    void Ticks(int n) {
        for (int i = 0; i < n; ++i) Call(UpdateEnemyAI);
    }
    std::vector<uint32_t> Joints() const {
        std::vector<uint32_t> j;
        for (const Launch& l : g_launches) j.push_back(l.joint);
        return j;
    }
};

TEST_F(EnemyAiTest, TheScriptFiresABurstAtEachKeyFrameAndStartsOverAtItsRestart) {
    const uint32_t a = ScriptAction(64, {3, 5, SCRIPT_RESTART});
    Ticks(4);
    ASSERT_EQ(Joints(), (std::vector<uint32_t>{3, 5, 3, 5}));
    for (size_t i = 0; i < g_launches.size(); ++i) {
        EXPECT_EQ(g_launches[i].id, 9u);
        EXPECT_EQ(g_launches[i].param, 77u);
        // The joint's pointer: past the burst's joint words (one a burst).
        const uint32_t word = (i % 2 == 0) ? 0 : 1;
        EXPECT_EQ(g_launches[i].a3, a + SCRIPT_START + 2 * word + 2) << i;
        EXPECT_EQ(g_launches[i].s0, uint32_t(i)) << "the bursts fired so far";
    }
}

TEST_F(EnemyAiTest, ABurstCountFiresThatManyAndTheOffsetAttackCarriesItsValues) {
    // The data block's words are not counted in the script position (the
    // joint attacks reach them through their pointer): the bursts after it
    // start short of where it ended, so the block comes last here.
    const uint32_t a = ScriptAction(64, {SCRIPT_BURST, 2, 4, 6, SCRIPT_OFFSET_ATTACK, 100, uint16_t(-200), 300,
                                         SCRIPT_DATA, 2, 0x1111, 0x2222, SCRIPT_RESTART});
    Ticks(3);
    ASSERT_EQ(g_launches.size(), 5u);
    EXPECT_EQ(g_launches[0].joint, 4u);
    EXPECT_EQ(g_launches[0].a3, a + SCRIPT_START + 2 * 3 + 2) << "past both joint words of the burst";
    EXPECT_EQ(g_launches[1].joint, 6u);
    EXPECT_EQ(g_launches[1].a3, a + SCRIPT_START + 2 * 4);
    EXPECT_EQ(g_launches[2].joint, uint32_t(-1));
    EXPECT_EQ(g_launches[2].a3, 100u);
    EXPECT_EQ(g_launches[2].s0, uint32_t(-200));
    EXPECT_EQ(g_launches[2].s1, 300u);
    EXPECT_EQ(g_launches[2].s2, a + SCRIPT_START + 2 * 8) << "the script past its three values";
    // The third burst skips the data block and starts over: the burst
    // count again, and its two joints.
    EXPECT_EQ(g_launches[3].joint, 4u);
    EXPECT_EQ(g_launches[4].joint, 6u);
}

TEST_F(EnemyAiTest, TheTwoJointAttackCarriesItsThreeValues) {
    ScriptAction(64, {SCRIPT_TWO_JOINTS, 1, 2, 3, SCRIPT_RESTART});
    Ticks(1);
    ASSERT_EQ(g_launches.size(), 1u);
    EXPECT_EQ(g_launches[0].joint, uint32_t(-2));
    EXPECT_EQ(g_launches[0].a3, 1u);
    EXPECT_EQ(g_launches[0].s0, 2u);
    EXPECT_EQ(g_launches[0].s1, 3u);
}

TEST_F(EnemyAiTest, AScriptOfOnlyRestartsEndsItsBurst) {
    // The console came round for ever.
    ScriptAction(64, std::vector<uint16_t>(40, SCRIPT_RESTART));
    Ticks(4);
    EXPECT_TRUE(g_launches.empty());
}

TEST_F(EnemyAiTest, ABurstThatNeverRunsOutStopsAtTheEndOfTheTypeData) {
    // A burst count of 0 never runs out: at the end of the type data the
    // burst reads joints up to the last word and no further.
    const uint32_t at = ENEMY_TYPE_DATA_SIZE - 64;
    std::vector<uint16_t> script = {SCRIPT_BURST, 0};
    while (SCRIPT_START + 2 * (script.size() + 1) <= 64) script.push_back(7);
    ScriptAction(at, script);
    Ticks(1);
    EXPECT_EQ(g_launches.size(), script.size() - 2) << "every joint word of the record, once";
    for (const Launch& l : g_launches) EXPECT_EQ(l.joint, 7u) << "nothing read past the type data";
}

TEST_F(EnemyAiTest, APeriodicSoundOfPeriodZeroDividesNothing) {
    const uint32_t a = Action(0, ENEMY_ACT_IDLE);
    W8(a + ENEMY_ACTION_SOUND, 3);
    W16(a + ENEMY_ACTION_SOUND_TRIGGER, uint16_t(ENEMY_TRIGGER_PERIODIC | 0));
    CallWith(SetEnemyActionRecord, {slot, a});
    StartCapture();
    Ticks(3);
    const std::string out = EndCapture();
    EXPECT_EQ(out.find("BREAK"), std::string::npos) << out;
    EXPECT_EQ(R8(slot + ENEMY_ACTION), ENEMY_ACT_IDLE);
    // No record at all: nothing is read from address 0.
    W32(slot + ENEMY_ACTION_RECORD, 0);
    W8(slot + ENEMY_ACTION, 255);
    StartCapture();
    Ticks(1);
    EXPECT_EQ(EndCapture().find("BREAK"), std::string::npos);
}

TEST_F(EnemyAiTest, APopOutOpensWithItsObjectAndAnIndexPastTheTableNamesNone) {
    const uint32_t a = Action(0, ENEMY_ACT_START_26);
    W16(EnemyTypeAddr(0) + ENEMY_TYPE_SCALE, 3000);
    const uint32_t o = WorldObjectAddr(3);
    W16(o + OBJECT_STATE, 2);
    W16(o + OBJECT_ROT_X, 0x400);
    W16(o + OBJECT_HEADING, 1234);
    for (int16_t index : {int16_t(-1), int16_t(WORLD_OBJECT_COUNT), int16_t(30000)}) {
        W16(slot + ENEMY_HOME_HEADING, uint16_t(index));
        CallWith(SetEnemyActionRecord, {slot, a});
        Ticks(3);
        EXPECT_EQ(S16Of(slot + ENEMY_SCALE_X), 0) << index << ": still hidden";
        EXPECT_EQ(S16Of(slot + ENEMY_WORK), 0) << index;
    }
    W16(slot + ENEMY_HOME_HEADING, 3);
    CallWith(SetEnemyActionRecord, {slot, a});
    Ticks(1);
    EXPECT_EQ(S16Of(slot + ENEMY_SCALE_X), 3000) << "out at the type's scale";
    EXPECT_EQ(S16Of(slot + ENEMY_HEADING), 1234) << "facing as its object";
}

}  // namespace
