// The AI tick's attack script (action 25): a burst at each key frame of the
// action, the joint attacks, the burst count, the offset attack with its
// three values, the data block skipped, the restart; and the scripts the
// console read for ever or past its record (only restarts, a burst count
// that never runs out at the end of the type data) end their burst reading
// only inside the type data. The action's sound trigger plays in the frames
// its mode names; a periodic one of period 0 runs without a division trap. The pop-out (action 26) opens with the map
// object its home heading names, and an index past the object table names
// none.
#include <string>
#include <vector>

#include "console/geometry/fixed_math.h"
#include "console/sound/voice_flush.h"
#include "core/bios.h"
#include "game/core/sound_effects.h"
#include "game/core/sound_system.h"
#include "game/core/body_collision.h"
#include "game/core/game_math.h"
#include "game/objects/effect.h"
#include "game/objects/enemy_actions.h"
#include "game/objects/enemy_ai.h"
#include "game/objects/enemy_motion.h"
#include "game/objects/world_object.h"
#include "tests/game/objects/effect_fixture.h"
#include "tests/game/objects/enemy_fixture.h"
#include "tests/support/rand_seeds.h"

using namespace enemy_test;

namespace {

// The script's attacks are seen in the effects they leave: attack 23, the
// held fireball, keeps the attack's mode word (the joint, or -1 and -2) and
// the word 4 bytes past the attack's script pointer in its work words, at
// the hit point (the enemy's place plus the offset).
constexpr uint32_t HELD_FIREBALL = 23;

struct Launch {
    uint32_t type, param, joint, word;
    int32_t offset[3];
};
struct EnemyAiTest : EnemyFixture {
    uint32_t slot = 0;
    void SetUp() override {
        EnemyFixture::SetUp();
        effect_test::ClearEffectPool(ram);
        Type(0);
        slot = Enemy(5, 0, 30 * 2048, FLOOR_Y, 30 * 2048);
        SetCurrent(slot, 5);
    }
    // Action 25 at `at` in the type data: four key frames 0, 1024, 2048,
    // 3072 over four ticks of 1024, attack id 23 with parameter 77, the
    // script from +26.
    uint32_t ScriptAction(uint32_t at, const std::vector<uint16_t>& script) {
        const uint32_t a = ENEMY_TYPE_DATA + at;
        Ram_Fill(ram, a, 0, SCRIPT_START);
        W8(a + ENEMY_ACTION_ID, ENEMY_ACT_25);
        W8(a + ENEMY_ACTION_ANIMATION, 1);
        W8(a + ENEMY_ACTION_SOUND, 255);
        W16(a + ENEMY_ACTION_STEP, 1024);
        W8(a + 12, HELD_FIREBALL);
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
    // The attacks fired so far, in order (the pool fills from its lowest
    // free slot and nothing frees one here).
    std::vector<Launch> Launches() const {
        std::vector<Launch> out;
        for (uint32_t n = 0; n < EFFECT_SLOT_COUNT; ++n) {
            const uint32_t e = EffectSlotAddr(n);
            if (R8(e + EFFECT_KIND) == EFFECT_FREE) continue;
            Launch l{R8(e + EFFECT_TYPE), R8(e + EFFECT_PARAM), uint32_t(int32_t(S16Of(e + EFFECT_WORK_66))),
                     R16(e + EFFECT_WORK_68), {}};
            for (uint32_t k = 0; k < 3; ++k) l.offset[k] = S32Of(e + EFFECT_X + 4 * k) - S32Of(slot + ENEMY_X + 4 * k);
            out.push_back(l);
        }
        return out;
    }
    std::vector<uint32_t> Joints() const {
        std::vector<uint32_t> j;
        for (const Launch& l : Launches()) j.push_back(l.joint);
        return j;
    }
};

TEST_F(EnemyAiTest, TheScriptFiresABurstAtEachKeyFrameAndStartsOverAtItsRestart) {
    // Two words after the restart, for the pointers to show.
    ScriptAction(64, {3, 5, SCRIPT_RESTART, 0x1111, 0x2222});
    Ticks(4);
    ASSERT_EQ(Joints(), (std::vector<uint32_t>{3, 5, 3, 5}));
    const std::vector<Launch> l = Launches();
    for (size_t i = 0; i < l.size(); ++i) {
        EXPECT_EQ(l[i].type, HELD_FIREBALL);
        EXPECT_EQ(l[i].param, 77u);
        // The joint's pointer: past the burst's joint words (one a burst),
        // so the word 4 past it is the script's fourth word, or its fifth.
        EXPECT_EQ(l[i].word, i % 2 == 0 ? 0x1111u : 0x2222u) << i;
    }
}

TEST_F(EnemyAiTest, ABurstCountFiresThatManyAndTheOffsetAttackCarriesItsValues) {
    // The data block's words are not counted in the script position (the
    // joint attacks reach them through their pointer): the bursts after it
    // start short of where it ended, so the block comes last here.
    ScriptAction(64, {SCRIPT_BURST, 2, 4, 6, SCRIPT_OFFSET_ATTACK, 100, uint16_t(-200), 300, SCRIPT_DATA, 2, 0x1111,
                      0x2222, SCRIPT_RESTART});
    Ticks(3);
    const std::vector<Launch> l = Launches();
    ASSERT_EQ(l.size(), 5u);
    // Both joints of the burst point past both joint words, at the offset
    // attack's word: 4 past that is its second value.
    EXPECT_EQ(l[0].joint, 4u);
    EXPECT_EQ(l[0].word, uint16_t(-200)) << "past both joint words of the burst";
    EXPECT_EQ(l[1].joint, 6u);
    EXPECT_EQ(l[1].word, uint16_t(-200));
    // The offset attack: its three values (the enemy unturned), its
    // pointer past them, 4 on from which is the data block's first word.
    EXPECT_EQ(l[2].joint, uint32_t(-1));
    EXPECT_EQ(l[2].offset[0], 100);
    EXPECT_EQ(l[2].offset[1], -200);
    EXPECT_EQ(l[2].offset[2], 300);
    EXPECT_EQ(l[2].word, 0x1111u) << "the script past its three values";
    // The third burst skips the data block and starts over: the burst
    // count again, and its two joints.
    EXPECT_EQ(l[3].joint, 4u);
    EXPECT_EQ(l[4].joint, 6u);
}

TEST_F(EnemyAiTest, TheTwoJointAttackIsLaunchedOnce) {
    ScriptAction(64, {SCRIPT_TWO_JOINTS, 1, 2, 3, SCRIPT_RESTART});
    Ticks(1);
    const std::vector<Launch> l = Launches();
    ASSERT_EQ(l.size(), 1u);
    EXPECT_EQ(l[0].joint, uint32_t(-2));
    EXPECT_EQ(l[0].word, 0u) << "no script pointer in this mode";
}

TEST_F(EnemyAiTest, AScriptOfOnlyRestartsEndsItsBurst) {
    // The console came round for ever.
    ScriptAction(64, std::vector<uint16_t>(40, SCRIPT_RESTART));
    Ticks(4);
    EXPECT_TRUE(Launches().empty());
}

TEST_F(EnemyAiTest, ABurstThatNeverRunsOutStopsAtTheEndOfTheTypeData) {
    // A burst count of 0 never runs out: at the end of the type data the
    // burst reads joints up to the last word and no further.
    const uint32_t at = ENEMY_TYPE_DATA_SIZE - 64;
    std::vector<uint16_t> script = {SCRIPT_BURST, 0};
    while (SCRIPT_START + 2 * (script.size() + 1) <= 64) script.push_back(7);
    ScriptAction(at, script);
    Ticks(1);
    const std::vector<Launch> l = Launches();
    EXPECT_EQ(l.size(), script.size() - 2) << "every joint word of the record, once";
    for (const Launch& x : l) EXPECT_EQ(x.joint, 7u) << "nothing read past the type data";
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

// The pitch of an enemy's sounds by its vertical scale y (4096 = normal):
// 12 below 1024, -12 above 7423, else 16 - (y >> 8), the three meeting at
// 1024 and 7423; then a random -2..+2 on top: ((r x 5) >> 15) - 2 with the
// random number the BIOS gives next.
TEST_F(EnemyAiTest, TheSoundPitchFallsWithTheVerticalScale) {
    struct Case {
        int32_t scale, base;
    };
    const Case cases[] = {{0, 12},     {1023, 12},  {1024, 12},  {1279, 12}, {1280, 11}, {2048, 8},
                          {4095, 1},   {4096, 0},   {5000, -3},  {7167, -11}, {7168, -12}, {7423, -12},
                          {7424, -12}, {8192, -12}, {-4096, 12}};
    for (const Case& c : cases) {
        W16(slot + ENEMY_SCALE_Y, uint16_t(c.scale));
        for (uint32_t seed : {1u, 77u, 4242u, 99999u}) {
            Bios_SetRandSeed(seed);
            const int32_t r = int32_t(CallWith(BiosStub_Rand, {}));
            Bios_SetRandSeed(seed);
            const int32_t pitch = int32_t(CallWith(EnemySoundPitch, {slot}));
            EXPECT_EQ(pitch, c.base + ((r * 5) >> 15) - 2) << "scale " << c.scale << " random " << r;
        }
    }
}

// An attached enemy (flag 0x10) after its behaviour's tick, with the parent
// in ParentEnemy. A hit zone (kind 3) is never drawn (+3 := 0); with its
// parent inactive it goes inactive; with its parent dying it takes the death
// with phase 240 and +112 := 99; else it follows. A rider takes the parent's
// draw layer; it follows an active parent and drops off an inactive one:
// flag 0x10 off, 0x100 on, the parent's velocity, and with flag 0x200 the
// death. Following: the parent's 8-byte angle block, and the position the
// parent's plus its joint's offset (no model pack here: {0, -height / 2,
// -radius}, turned by the parent's angles with the heading + 2048) minus the
// type's attachment offset (0 here). Nothing else of the slot changes: the
// members either side of each copied block keep their bytes.
TEST_F(EnemyAiTest, AnAttachedEnemyFollowsDiesWithOrDropsOffItsParent) {
    enum class Parent { Active, Dying, Inactive };
    struct Case {
        const char* name;
        uint8_t kind;
        uint32_t flags;
        Parent parent;
    };
    const Case cases[] = {
        {"hit zone, parent active", ENEMY_KIND_HIT_ZONE, 0x10, Parent::Active},
        {"hit zone, parent dying", ENEMY_KIND_HIT_ZONE, 0x10, Parent::Dying},
        {"hit zone, parent inactive", ENEMY_KIND_HIT_ZONE, 0x10, Parent::Inactive},
        {"rider, parent active", ENEMY_KIND_REMEMBERED, 0x10, Parent::Active},
        {"rider, parent dying", ENEMY_KIND_REMEMBERED, 0x10, Parent::Dying},
        {"rider, parent inactive", ENEMY_KIND_REMEMBERED, 0x10, Parent::Inactive},
        {"rider that dies on landing, parent inactive", ENEMY_KIND_REMEMBERED, 0x10 | 0x200, Parent::Inactive},
    };
    constexpr int32_t PX = 40 * 2048, PY = FLOOR_Y - 3000, PZ = 41 * 2048;
    Action(0, 3);  // the type's death, for the rider that dies on landing
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const uint32_t p = Enemy(9, 0, PX, PY, PZ);
        W8(p + ENEMY_LAYER, 2);
        W8(p + ENEMY_ACTION, c.parent == Parent::Dying ? 3 : 100);
        if (c.parent == Parent::Inactive) W8(p + ENEMY_ACTIVITY, 0);
        const int16_t pAngles[4] = {0, 2048, 0, 77};
        for (uint32_t k = 0; k < 4; ++k) W16(p + ENEMY_ANGLES + 2 * k, uint16_t(pAngles[k]));
        const int16_t pVelocity[4] = {-321, 55, 1234, 0};
        for (uint32_t k = 0; k < 4; ++k) W16(p + ENEMY_VELOCITY + 2 * k, uint16_t(pVelocity[k]));

        // The child somewhere else, an action of the map's (nothing of its
        // own runs), no action record, every member a byte of its own.
        const uint32_t e = Enemy(5, 0, 30 * 2048, FLOOR_Y, 30 * 2048, c.kind);
        for (uint32_t b = 0; b < ENEMY_SLOT_SIZE; ++b) W8(e + b, uint8_t(0x5A ^ b));
        W8(e + ENEMY_KIND, c.kind);
        W8(e + ENEMY_TYPE, 0);
        W8(e + ENEMY_ACTIVITY, 1);
        W8(e + ENEMY_LAYER, 1);
        W8(e + ENEMY_ACTION, 100);
        W8(e + ENEMY_PHASE, 241);
        W32(e + ENEMY_FLAGS, c.flags);
        W16(e + ENEMY_RADIUS, 400);
        W16(e + ENEMY_HEIGHT, 1200);
        W32(e + ENEMY_X, U(30 * 2048));
        W32(e + ENEMY_Y, U(FLOOR_Y));
        W32(e + ENEMY_Z, U(30 * 2048));
        W32(e + ENEMY_ACTION_RECORD, 0);
        // The velocity's spare halfword as the parent's, so that it reads
        // the same whether the copy takes it or not.
        W16(e + ENEMY_VELOCITY + 6, 0);
        SetCurrent(e, 5);
        W32(PARENT_ENEMY, p);
        std::vector<uint8_t> before(ENEMY_SLOT_SIZE);
        for (uint32_t b = 0; b < ENEMY_SLOT_SIZE; ++b) before[b] = R8(e + b);

        g_aiCalls.clear();
        Ticks(1);
        ASSERT_EQ(g_aiCalls.size(), 1u) << "action 100 is the map module's, through OnEnemyAction";
        EXPECT_EQ(g_aiCalls[0], e);

        std::vector<uint8_t> want = before;
        auto put16 = [&](uint32_t at, int32_t v) {
            want[at] = uint8_t(v);
            want[at + 1] = uint8_t(uint32_t(v) >> 8);
        };
        auto put32 = [&](uint32_t at, int32_t v) {
            put16(at, int32_t(int16_t(uint16_t(v))));
            put16(at + 2, int32_t(uint32_t(v) >> 16));
        };
        auto follow = [&] {
            for (uint32_t k = 0; k < 4; ++k) put16(ENEMY_ANGLES + 2 * k, pAngles[k]);
            put32(ENEMY_X, PX);
            put32(ENEMY_X + 4, PY - 1200 / 2);
            put32(ENEMY_X + 8, PZ - 400);
        };
        if (c.kind == ENEMY_KIND_HIT_ZONE) {
            want[ENEMY_LAYER] = 0;
            if (c.parent == Parent::Inactive) {
                want[ENEMY_ACTIVITY] = 0;
            } else if (c.parent == Parent::Dying) {
                want[ENEMY_ACTION] = 3;
                want[ENEMY_PHASE] = 240;
                put16(ENEMY_WORK, 99);
            } else {
                follow();
            }
        } else {
            want[ENEMY_LAYER] = 2;
            if (c.parent == Parent::Inactive) {
                // In the open, away from the player: no contact bits.
                put32(ENEMY_FLAGS, int32_t((c.flags & ~0x10u) | 0x100));
                for (uint32_t k = 0; k < 3; ++k) put16(ENEMY_VELOCITY + 2 * k, pVelocity[k]);
            } else {
                follow();
            }
        }
        if (c.flags & 0x200) {
            // The death set (its other members are the death's business).
            EXPECT_EQ(R8(e + ENEMY_ACTION), 3);
            EXPECT_EQ(R32(e + ENEMY_FLAGS), (c.flags & ~0x10u) | 0x100);
            for (uint32_t k = 0; k < 3; ++k) EXPECT_EQ(S16Of(e + ENEMY_VELOCITY + 2 * k), pVelocity[k]) << k;
            continue;
        }
        for (uint32_t b = 0; b < ENEMY_SLOT_SIZE; ++b) EXPECT_EQ(R8(e + b), want[b]) << "slot byte +" << b;
    }
}

}  // namespace

// The action's sound trigger in the frames its mode names, seen in the
// sound-effect slot the play takes (sound 3 of the action is effect 99; no
// platform voices, so each play takes the first slot). Periodic with p =
// 30: the enemies of loop indices 0, 1, 2, 3 call at counter phases 0, 10,
// 20, 0 of each 30 frames. Random: a play when rand() >> 3 < p, so with the
// frame's random number r, p = r >> 3 stays silent and p = (r >> 3) + 1
// plays. Mode 0xC000 never plays.
TEST_F(EnemyAiTest, TheActionsSoundTriggerPlaysInTheFramesItsModeNames) {
    g_VoicePlatform = {[](const VoiceAttr&) {}, [](int, uint32_t) {}, [](int, int32_t) {},
                       [](int) -> uint16_t { return 0; }, []() -> uint32_t { return 0; }};
    struct PlatformBack {
        ~PlatformBack() { Voice_ResetPlatformOps(); }
    } back;
    W8(PLAYER_RECORD + PLAYER_OPTION_SOUND, 1);
    W16(SoundBankEntryAddr(70) + SBE_VAB, 3);
    W16(SoundEffectDefAddr(96 + 3) + SED_BANK, 70);
    for (uint32_t k = 0; k < 3; ++k) W32(LISTENER_X + 4 * k, R32(slot + ENEMY_X + 4 * k));
    const uint32_t a = Action(0, ENEMY_ACT_IDLE);
    W8(a + ENEMY_ACTION_SOUND, 3);
    auto tickHeard = [&] {
        for (uint32_t s = 0; s < SOUND_EFFECT_SLOTS; ++s) {
            W16(SoundEffectSlotAddr(s) + SEV_VOICE, 0xFFFF);
            W16(SoundEffectSlotAddr(s) + SEV_EFFECT, 0xFFFF);
        }
        CallWith(SetEnemyActionRecord, {slot, a});
        Ticks(1);
        const int16_t id = int16_t(R16(SoundEffectSlotAddr(0) + SEV_EFFECT));
        EXPECT_TRUE(id == -1 || id == 99) << id;
        return id == 99;
    };

    W16(a + ENEMY_ACTION_SOUND_TRIGGER, uint16_t(0x4000 | 30));
    const int phases[4] = {0, 10, 20, 0};
    for (int index = 0; index < 4; ++index) {
        W32(ENEMY_LOOP_INDEX, uint32_t(index));
        std::vector<int> at;
        for (int counter = 0; counter < 60; ++counter) {
            W32(ENEMY_FRAME_COUNTER, uint32_t(counter));
            if (tickHeard()) at.push_back(counter);
        }
        EXPECT_EQ(at, (std::vector<int>{phases[index], phases[index] + 30})) << "loop index " << index;
    }

    for (uint32_t seed : {1u, 77u, 4242u, 99999u}) {
        Bios_SetRandSeed(seed);
        const uint32_t r = CallWith(BiosStub_Rand, {});
        ASSERT_GE(r, 64u) << "a number whose shifts differ";
        for (uint32_t p : {r >> 3, (r >> 3) + 1}) {
            W16(a + ENEMY_ACTION_SOUND_TRIGGER, uint16_t(0x8000 | p));
            Bios_SetRandSeed(seed);
            EXPECT_EQ(tickHeard(), p > (r >> 3)) << "r " << r << " p " << p;
        }
    }

    W16(a + ENEMY_ACTION_SOUND_TRIGGER, uint16_t(0xC000 | 1));
    for (int counter = 0; counter < 5; ++counter) {
        W32(ENEMY_FRAME_COUNTER, uint32_t(counter));
        EXPECT_FALSE(tickHeard());
    }
}

// The death after its animation (action 3, phase 240), frame by frame from
// its counter c (s16 +112): c + 1 each frame; from 15 to 19 a pause; at 20
// the fade starts (draw mode 1, value 66, level 1024); from 21 to 37 the
// level rises by 192, held at 4096; at 38 and on the map module is told
// (OnEnemyDeath with the slot) and the slot left by kind: remembered (1)
// dead for good (3), respawning (2) dormant (0), summoned (5) a free slot
// (kind 255, activity 0), any other held (2). Each such frame slides the
// body toward a stop. A counter of 99 (a hit zone that died with its
// parent) does nothing at all.
TEST_F(EnemyAiTest, TheDeathPausesFadesAndEndsByKind) {
    W8(EnemyTypeAddr(0) + 3, 20);  // friction
    const uint32_t a = Action(0, ENEMY_ACT_DEATH);
    struct Case {
        int16_t counter, levelBefore;
        uint8_t kind;
        bool fadeStart;
        int16_t level;       // after; -1: untouched
        int activityAfter;   // -1: still dying (active)
    };
    const Case cases[] = {
        {15, 500, 1, false, 500, -1},
        {19, 500, 1, false, 500, -1},
        {20, 500, 1, true, 1024, -1},
        {21, 1024, 1, false, 1216, -1},
        {37, 3000, 1, false, 3192, -1},
        {36, 3904, 1, false, 4096, -1},
        {36, 3905, 1, false, 4096, -1},
        {38, 4096, ENEMY_KIND_REMEMBERED, false, 4096, 3},
        {40, 4096, 2, false, 4096, 0},
        {38, 4096, ENEMY_KIND_SUMMONED, false, 4096, 0},
        {38, 4096, 0, false, 4096, 2},
        {38, 4096, 4, false, 4096, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "counter " << c.counter << " kind " << int(c.kind));
        g_hookCalls.clear();
        slot = Enemy(5, 0, 30 * 2048, FLOOR_Y, 30 * 2048, c.kind);
        SetCurrent(slot, 5);
        CallWith(SetEnemyActionRecord, {slot, a});
        W8(slot + ENEMY_ACTION, ENEMY_ACT_DEATH);
        W8(slot + ENEMY_PHASE, 240);
        W16(slot + ENEMY_WORK, uint16_t(c.counter));
        W8(slot + ENEMY_DRAW_MODE, 255);
        W8(slot + ENEMY_DRAW_VALUE, 7);
        W16(slot + ENEMY_DRAW_LEVEL, uint16_t(c.levelBefore));
        W16(slot + ENEMY_VX, 300);
        Ticks(1);
        EXPECT_EQ(S16Of(slot + ENEMY_WORK), c.counter + 1);
        EXPECT_EQ(R8(slot + ENEMY_DRAW_MODE), c.fadeStart ? 1 : 255);
        EXPECT_EQ(R8(slot + ENEMY_DRAW_VALUE), c.fadeStart ? 66 : 7);
        EXPECT_EQ(S16Of(slot + ENEMY_DRAW_LEVEL), c.level);
        const int16_t vx = int16_t(S16Of(slot + ENEMY_VX));
        EXPECT_TRUE(vx >= 0 && vx < 300) << "slid toward a stop: " << vx;
        if (c.activityAfter == -1) {
            EXPECT_EQ(R8(slot + ENEMY_ACTIVITY), ENEMY_ACTIVITY_ACTIVE);
            EXPECT_TRUE(g_hookCalls.empty());
            continue;
        }
        EXPECT_EQ(R8(slot + ENEMY_ACTIVITY), c.activityAfter);
        EXPECT_EQ(R8(slot + ENEMY_KIND), c.kind == ENEMY_KIND_SUMMONED ? 255 : c.kind);
        ASSERT_EQ(g_hookCalls.size(), 1u);
        EXPECT_EQ(g_hookCalls[0].a0, slot);
    }
    // A hit zone that died with its parent.
    slot = Enemy(5, 0, 30 * 2048, FLOOR_Y, 30 * 2048, 3);
    SetCurrent(slot, 5);
    CallWith(SetEnemyActionRecord, {slot, a});
    W8(slot + ENEMY_ACTION, ENEMY_ACT_DEATH);
    W8(slot + ENEMY_PHASE, 240);
    W16(slot + ENEMY_WORK, 99);
    W16(slot + ENEMY_VX, 300);
    Ticks(1);
    EXPECT_EQ(S16Of(slot + ENEMY_WORK), 99);
    EXPECT_EQ(S16Of(slot + ENEMY_VX), 300) << "no slide";
}

// The death animation's middle (frame 0x780 stepped by 256 past 0x800) with
// no coins (amount 0, whose centred draw still takes two random numbers):
// a kind-0 enemy drops the action's item (+12) into the pool of enemies'
// drops (objects 360 on) when the third random number >> 7 is below the
// chance +13, so r >> 7 does not drop and (r >> 7) + 1 does; a kind-1 enemy
// drops its placement's item (+11) into the other pool (370 on) without a
// chance. The item lies half the body height (1000) above the feet. A held
// enemy (flag 0x800) is frozen from frame 0x400 on, not before.
TEST_F(EnemyAiTest, TheDeathsMiddleDropsTheItemByKindAndAHeldDeathFreezesFrom0x400) {
    for (uint32_t n = 0; n < WORLD_OBJECT_COUNT; ++n) W16(WorldObjectAddr(n) + OBJECT_TYPE_ID, OBJECT_TYPE_NONE);
    const uint32_t a = Action(0, ENEMY_ACT_DEATH);
    W16(a + ENEMY_ACTION_STEP, 256);
    W8(a + 12, 40);
    auto dying = [&](uint8_t kind, uint16_t frame, uint32_t flags) {
        slot = Enemy(5, 0, 30 * 2048, FLOOR_Y, 30 * 2048, kind);
        SetCurrent(slot, 5);
        CallWith(SetEnemyActionRecord, {slot, a});
        W8(slot + ENEMY_ACTION, ENEMY_ACT_DEATH);
        W8(slot + ENEMY_PHASE, 240);
        W16(slot + ENEMY_WORK, 0);
        W16(slot + ENEMY_FRAME, frame);
        W16(slot + ENEMY_HEIGHT, 1000);
        W32(slot + ENEMY_FLAGS, R32(slot + ENEMY_FLAGS) | flags);
        W8(slot + ENEMY_DROP_ITEM, 41);
    };
    // The objects of an item id, by index.
    auto withType = [&](uint16_t id) {
        std::vector<uint32_t> out;
        for (uint32_t n = 0; n < WORLD_OBJECT_COUNT; ++n) {
            if (R16(WorldObjectAddr(n) + OBJECT_TYPE_ID) == id) out.push_back(n);
        }
        return out;
    };
    auto clearDrops = [&] {
        for (uint32_t n = 0; n < WORLD_OBJECT_COUNT; ++n) W16(WorldObjectAddr(n) + OBJECT_TYPE_ID, OBJECT_TYPE_NONE);
    };
    for (uint32_t seed : {3u, 500u, 31337u}) {
        Bios_SetRandSeed(seed);
        uint32_t r = 0;
        for (int k = 0; k < 3; ++k) r = CallWith(BiosStub_Rand, {});
        ASSERT_GE(r >> 7, 2u);
        for (uint32_t chance : {r >> 7, (r >> 7) + 1}) {
            SCOPED_TRACE(testing::Message() << "r " << r << " chance " << chance);
            clearDrops();
            dying(0, 0x780, 0);
            W8(a + 13, uint8_t(chance));
            Bios_SetRandSeed(seed);
            Ticks(1);
            const std::vector<uint32_t> drops = withType(40);
            if (chance <= (r >> 7)) {
                EXPECT_TRUE(drops.empty());
                continue;
            }
            ASSERT_EQ(drops.size(), 1u);
            EXPECT_GE(drops[0], 360u);
            EXPECT_LT(drops[0], 370u);
            EXPECT_EQ(int32_t(R32(WorldObjectAddr(drops[0]) + OBJECT_Y)), FLOOR_Y - 500);
        }
    }
    clearDrops();
    dying(ENEMY_KIND_REMEMBERED, 0x780, 0);
    Ticks(1);
    const std::vector<uint32_t> placed = withType(41);
    ASSERT_EQ(placed.size(), 1u);
    EXPECT_GE(placed[0], 370u);
    EXPECT_EQ(int32_t(R32(WorldObjectAddr(placed[0]) + OBJECT_Y)), FLOOR_Y - 500);
    EXPECT_TRUE(withType(40).empty());

    for (uint16_t frame : {uint16_t(0x3FF), uint16_t(0x400)}) {
        dying(0, frame, ENEMY_FLAG_HIT_HOLD);
        Ticks(1);
        EXPECT_EQ(R16(slot + ENEMY_FRAME), frame == 0x400 ? 0x400 : 0x3FF + 256) << frame;
    }
}

// ---- The standing, moving and flying behaviours, each run by itself on the
// current enemy (no vertical motion or footprint around it).

namespace {

using Behaviour = void (*)(const EnemyTick&);

struct EnemyBehaviourTest : EnemyAiTest {
    uint32_t act = 0;
    // A fresh action of the id, set on the enemy (phase 0: the next tick is
    // its first).
    uint32_t Begin(uint8_t id, int16_t step = 0) {
        act = Action(0, id);
        W16(act + ENEMY_ACTION_STEP, uint16_t(step));
        CallWith(SetEnemyActionRecord, {slot, act});
        return act;
    }
    void Run(Behaviour b, int n = 1) {
        for (int i = 0; i < n; ++i) {
            const EnemyTick k{ram, cpu, slot, R32(slot + ENEMY_ACTION_RECORD), EnemyTypeAddr(0)};
            b(k);
        }
    }
    int32_t Work(uint32_t n) const { return S16Of(slot + ENEMY_WORK + n); }
    // The random numbers the BIOS gives from a seed on (the seed is set
    // again afterwards, so that the behaviour draws the same ones).
    std::vector<int32_t> Randoms(uint32_t seed, int n) {
        Bios_SetRandSeed(seed);
        std::vector<int32_t> r;
        for (int i = 0; i < n; ++i) r.push_back(int32_t(CallWith(BiosStub_Rand, {})));
        Bios_SetRandSeed(seed);
        return r;
    }
    void Velocity(int32_t vx, int32_t vy, int32_t vz) {
        W16(slot + ENEMY_VX, uint16_t(vx));
        W16(slot + ENEMY_VY, uint16_t(vy));
        W16(slot + ENEMY_VZ, uint16_t(vz));
    }
    void At(int32_t x, int32_t y, int32_t z) {
        W32(slot + ENEMY_X, U(x));
        W32(slot + ENEMY_Y, U(y));
        W32(slot + ENEMY_Z, U(z));
    }
};

}  // namespace

// A standing behaviour brakes and moves with the slide's options 10 (slides
// allowed, the last step written back, no full-length axis slide): a
// velocity of (600, 200) into a wall east of the enemy (friction 0 here)
// keeps only its own z part, 200, and the velocity becomes (0, 200). The
// dying enemy slides the same way.
TEST_F(EnemyBehaviourTest, StandingBehavioursSlideAlongAWallByTheirOwnPart) {
    struct Case {
        uint8_t id;
        Behaviour run;
    };
    const Case cases[] = {{ENEMY_ACT_IDLE, EnemyAI_Idle},
                          {ENEMY_ACT_REACTION, EnemyAI_Reaction},
                          {ENEMY_ACT_SWING_REACTION_19, EnemyAI_Guard},
                          {ENEMY_ACT_22, EnemyAI_PlayOnce},
                          {ENEMY_ACT_DEATH, EnemyAI_Death}};
    Wall(31, 30);
    const int32_t x = 31 * 2048 - 500, z = 30 * 2048 + 1024;
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "id " << int(c.id));
        nextAction = 0;
        Begin(c.id, 64);
        At(x, FLOOR_Y, z);
        Velocity(600, 0, 200);
        Run(c.run);
        EXPECT_EQ(S32Of(slot + ENEMY_X), x);
        EXPECT_EQ(S32Of(slot + ENEMY_Z), z + 200);
        EXPECT_EQ(S16Of(slot + ENEMY_VX), 0);
        EXPECT_EQ(S16Of(slot + ENEMY_VZ), 200);
    }
}

// The flights move with options 0x11 (no climbing, and an axis slide takes
// the whole length of the step): a flying enemy (acceleration 0, so its
// velocity stays (600, 0, 200)) meeting the wall goes the whole length along
// z, and its velocity is not written back.
TEST_F(EnemyBehaviourTest, FlightsSlideAlongAWallByTheWholeStep) {
    Wall(31, 30);
    const int32_t x = 31 * 2048 - 500, z = 30 * 2048 + 1024, y = FLOOR_Y - 200;
    const int32_t whole = Geo_SqrtInt(600 * 600 + 200 * 200);  // the console's integer root
    struct Case {
        uint8_t id;
        Behaviour run;
    };
    for (const Case& c : {Case{12, EnemyAI_FlyingPatrol}, Case{13, EnemyAI_FlyingApproach}}) {
        SCOPED_TRACE(testing::Message() << "id " << int(c.id));
        nextAction = 0;
        Begin(c.id, 64);
        W16(act + 22, 0xFFFF);  // an approach neither turns back nor away
        Run(c.run);
        At(x, y, z);
        Velocity(600, 0, 200);
        W16(slot + ENEMY_PITCH, 0);
        Run(c.run);
        EXPECT_EQ(S32Of(slot + ENEMY_X), x);
        EXPECT_EQ(S32Of(slot + ENEMY_Z), z + whole);
        EXPECT_EQ(S16Of(slot + ENEMY_VX), 600);
        EXPECT_EQ(S16Of(slot + ENEMY_VZ), 200);
    }
}

// An attached part's turning pose watches its parent's turn speed (+88): at
// rest (0) nothing starts; turning right (> 0) starts A+13 and state 1,
// left (< 0) A+12 and state 2. The frame then climbs by 0x80 a tick to the
// half-way pose 0x800 (16 ticks) and holds there while the parent keeps
// turning the same way (1 still counts as right, 0 as no longer left); once
// it stops, state 3 brings the frame back by 0x80 a tick to 0 and state 0.
TEST_F(EnemyBehaviourTest, ATurningPoseFollowsItsParentsTurnAtItsBounds) {
    const uint32_t parent = Enemy(6, 0, 20 * 2048, FLOOR_Y, 20 * 2048);
    W32(PARENT_ENEMY, parent);
    auto turn = [&](int16_t t) { W16(parent + ENEMY_TURN_SPEED, uint16_t(t)); };
    struct Case {
        int16_t start, keep, stop;
        uint8_t animation;
        int32_t state;
    };
    const Case cases[] = {{1, 1, 0, 13, 1}, {-1, -1, 0, 12, 2}, {2, 1, -1, 13, 1}, {-2, -1, 0, 12, 2}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "start " << c.start << " keep " << c.keep << " stop " << c.stop);
        nextAction = 0;
        Begin(14);
        W8(act + 12, 12);
        W8(act + 13, 13);
        W8(slot + ENEMY_ANIMATION, 99);
        W16(slot + ENEMY_FRAME, 0);
        turn(0);
        Run(EnemyAI_TurningPose, 3);
        EXPECT_EQ(Work(0), 0) << "the parent at rest";
        EXPECT_EQ(R8(slot + ENEMY_ANIMATION), 99u);
        EXPECT_EQ(R16(slot + ENEMY_FRAME), 0u);
        turn(c.start);
        Run(EnemyAI_TurningPose);
        EXPECT_EQ(Work(0), c.state);
        EXPECT_EQ(R8(slot + ENEMY_ANIMATION), c.animation);
        Run(EnemyAI_TurningPose, 15);
        EXPECT_EQ(R16(slot + ENEMY_FRAME), 0x780u);
        Run(EnemyAI_TurningPose);
        EXPECT_EQ(R16(slot + ENEMY_FRAME), 0x800u) << "the half-way pose";
        turn(c.keep);
        Run(EnemyAI_TurningPose, 2);
        EXPECT_EQ(R16(slot + ENEMY_FRAME), 0x800u) << "held";
        EXPECT_EQ(Work(0), c.state) << "still turning the same way";
        turn(c.stop);
        Run(EnemyAI_TurningPose);
        EXPECT_EQ(Work(0), 3);
        Run(EnemyAI_TurningPose);
        EXPECT_EQ(R16(slot + ENEMY_FRAME), 0x780u);
        turn(0);
        Run(EnemyAI_TurningPose, 15);
        EXPECT_EQ(R16(slot + ENEMY_FRAME), 0u);
        EXPECT_EQ(Work(0), 0);
    }
}

// The guard is up once the frame reaches A+16 exactly (not only past it);
// backing off counts down A+18 in each tick whose frame is at 4095 - step
// or above (from exactly 4095 - step on) and ends at 0 with the frame 4095; rising from below lifts
// the enemy 256 a tick for 16 ticks, spinning.
TEST_F(EnemyBehaviourTest, GuardBackOffAndRiseAtTheirCounts) {
    Begin(ENEMY_ACT_SWING_REACTION_19, 0x100);
    W16(act + 16, 0x300);
    W16(PLAYER_RECORD + PLAYER_SWING_FRAME, 5);
    Run(EnemyAI_Guard, 2);
    EXPECT_EQ(R16(slot + ENEMY_FRAME), 0x200u);
    EXPECT_EQ(Work(0), 0);
    Run(EnemyAI_Guard);
    EXPECT_EQ(R16(slot + ENEMY_FRAME), 0x300u);
    EXPECT_EQ(Work(0), ENEMY_GUARD_UP) << "up at exactly A+16";

    // 44 x 91 = 4004 = 4095 - 91: that tick and the next (4095) count; the
    // frame wraps to 90 and reaches 4094 44 ticks later.
    nextAction = 0;
    W8(slot + ENEMY_ANIMATION, 99);
    Begin(ENEMY_ACT_SWING_REACTION_20, 91);
    W16(act + 18, 3);
    Run(EnemyAI_BackOff, 43);
    EXPECT_EQ(Work(0), 3);
    Run(EnemyAI_BackOff);
    EXPECT_EQ(R16(slot + ENEMY_FRAME), 4004u);
    EXPECT_EQ(Work(0), 2) << "a loop counted at 4095 - step";
    Run(EnemyAI_BackOff);
    EXPECT_EQ(R16(slot + ENEMY_FRAME), 4095u);
    EXPECT_EQ(Work(0), 1);
    Run(EnemyAI_BackOff, 44);
    EXPECT_EQ(R16(slot + ENEMY_FRAME), 4003u);
    EXPECT_EQ(Work(0), 1);
    EXPECT_EQ(R8(slot + ENEMY_PHASE), ENEMY_PHASE_RUNNING);
    Run(EnemyAI_BackOff);
    EXPECT_EQ(R16(slot + ENEMY_FRAME), 4095u);
    EXPECT_NE(R8(slot + ENEMY_PHASE), ENEMY_PHASE_RUNNING) << "ended";

    nextAction = 0;
    Begin(29);
    const int32_t y = S32Of(slot + ENEMY_Y);
    for (int t = 1; t <= 16; ++t) {
        Run(EnemyAI_RiseFromBelow);
        EXPECT_EQ(S32Of(slot + ENEMY_Y), y - 256 * t) << t;
        EXPECT_EQ(R16(slot + ENEMY_PITCH), uint16_t(0x80 * t)) << t;
        EXPECT_EQ(R16(slot + ENEMY_HEADING), uint16_t(0x40 * t)) << t;
        EXPECT_EQ(R8(slot + ENEMY_PHASE) != ENEMY_PHASE_RUNNING, t == 16) << t;
    }
}

// A reaction held by its hit (flag 0x800) stops at the middle frame 0x800
// exactly; one frame before it still plays on.
TEST_F(EnemyBehaviourTest, AHeldReactionStopsAtItsMiddleFrame) {
    for (uint16_t frame : {uint16_t(0x7FF), uint16_t(0x800)}) {
        nextAction = 0;
        Begin(ENEMY_ACT_REACTION, 64);
        Run(EnemyAI_Reaction);
        W32(slot + ENEMY_FLAGS, R32(slot + ENEMY_FLAGS) | ENEMY_FLAG_HIT_HOLD);
        W16(slot + ENEMY_FRAME, frame);
        Run(EnemyAI_Reaction);
        EXPECT_EQ(R16(slot + ENEMY_FRAME), frame == 0x800 ? 0x800u : 0x7FFu + 64) << frame;
    }
}

// Walking for one animation steers toward +100 with the turn limit A+14:
// with a turn acceleration of 255 and a limit of 100 the first tick turns
// the enemy 100.
TEST_F(EnemyBehaviourTest, WalkingOnceTurnsByItsLimit) {
    Begin(15, 64);
    W16(act + 14, 100);
    W8(EnemyTypeAddr(0) + ENEMY_TYPE_TURN_ACCELERATION, 255);
    W16(slot + ENEMY_TARGET_HEADING, 1000);
    Run(EnemyAI_WalkOnce);
    EXPECT_EQ(S16Of(slot + ENEMY_HEADING), 100);
    EXPECT_EQ(S16Of(slot + ENEMY_TURN_SPEED), 100);
}

// The pop-out starts hidden and still (state 0) and waits for the object its
// home heading names, index 0 as well as any other: one whose state (+8) is
// 2 or more and whose opening (+36) is 1..0xBFF. Then it shows 2048 low and
// rises 256 a tick for 8 ticks, ending where it stood.
TEST_F(EnemyBehaviourTest, APopOutWaitsForItsObjectToOpenAndRisesForEightTicks) {
    W16(EnemyTypeAddr(0) + ENEMY_TYPE_SCALE, 3000);
    struct Case {
        int16_t index;
        uint16_t state, opening;
        bool opens;
    };
    const Case cases[] = {
        {0, 2, 0x400, true},          {int16_t(WORLD_OBJECT_COUNT - 1), 2, 0x400, true},
        {3, 1, 0x400, false},         {3, 2, 0, false},
        {3, 2, 0xBFF, true},          {3, 2, 0xC00, false},
        {3, 5, 1, true},              {int16_t(WORLD_OBJECT_COUNT), 2, 0x400, false},
    };
    const int32_t y = S32Of(slot + ENEMY_Y);
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "object " << c.index << " state " << c.state << " opening " << c.opening);
        for (uint32_t n = 0; n < WORLD_OBJECT_COUNT; ++n) {
            W16(WorldObjectAddr(n) + OBJECT_STATE, 0);
            W16(WorldObjectAddr(n) + OBJECT_ROT_X, 0);
        }
        nextAction = 0;
        At(30 * 2048, FLOOR_Y, 30 * 2048);
        W16(slot + ENEMY_HOME_HEADING, uint16_t(c.index));
        Begin(ENEMY_ACT_START_26);
        // The first tick with the object still shut: hidden and still.
        Run(EnemyAI_PopOut);
        EXPECT_EQ(S16Of(slot + ENEMY_SCALE_X), 0);
        EXPECT_EQ(Work(0), 0);
        EXPECT_EQ(S32Of(slot + ENEMY_Y), y);
        if (c.index >= 0 && c.index < int16_t(WORLD_OBJECT_COUNT)) {
            W16(WorldObjectAddr(uint32_t(c.index)) + OBJECT_STATE, c.state);
            W16(WorldObjectAddr(uint32_t(c.index)) + OBJECT_ROT_X, c.opening);
        }
        Run(EnemyAI_PopOut);
        if (!c.opens) {
            EXPECT_EQ(S16Of(slot + ENEMY_SCALE_X), 0);
            EXPECT_EQ(Work(0), 0);
            EXPECT_EQ(S32Of(slot + ENEMY_Y), y);
            continue;
        }
        EXPECT_EQ(S16Of(slot + ENEMY_SCALE_X), 3000);
        EXPECT_EQ(S32Of(slot + ENEMY_Y), y + 2048 - 256) << "shown low, and the first rise in the same tick";
        Run(EnemyAI_PopOut, 6);
        EXPECT_EQ(S32Of(slot + ENEMY_Y), y + 256);
        EXPECT_EQ(R8(slot + ENEMY_PHASE), ENEMY_PHASE_RUNNING);
        Run(EnemyAI_PopOut);
        EXPECT_EQ(S32Of(slot + ENEMY_Y), y) << "eight rises";
        EXPECT_NE(R8(slot + ENEMY_PHASE), ENEMY_PHASE_RUNNING) << "ended";
    }
}

// Returning home: the enemy walks (animation A+22) to its home point, its
// home cell's corner plus its offsets (+36 x, +34 z), and once it has
// arrived (within 600 and past the point) it stands and turns to its home
// heading (+32) before it changes size: only when its heading is the home
// heading exactly does animation A+1 start, and over it the radius and
// height go from the type's (400, 1200) to A+18, A+20 (800, 2000) by the
// frame: at frame 1024 a quarter of the way, 500 and 1400. At the end they
// are A+18 and A+20 and the type's action of id 21 follows, or the action
// ends. With a speed A+14 of 0 it does not walk but turns at once.
TEST_F(EnemyBehaviourTest, ReturningHomeWalksThereTurnsToItsHeadingAndThenChangesSize) {
    constexpr int32_t HOME_X = 30 * 2048 + 1024, HOME_Z = 30 * 2048 + 1024;
    // The walk home faces +x (3072); the home heading is a quarter turn
    // back from it, so that the turn ends on 2048 itself (a heading is 16
    // bits: one turned up through 4096 would reach 1024 as 5120).
    constexpr int16_t HOME_HEADING = 2048;
    struct Case {
        uint16_t speed;
        bool followUp;  // the type has an action of id 21
    };
    for (const Case& c : {Case{150, false}, Case{150, true}, Case{0, false}}) {
        SCOPED_TRACE(testing::Message() << "speed " << c.speed << (c.followUp ? ", with an id 21" : ""));
        nextAction = 0;
        Type(0);
        W8(EnemyTypeAddr(0) + ENEMY_TYPE_ACCELERATION, 50);
        W8(EnemyTypeAddr(0) + ENEMY_TYPE_TURN_ACCELERATION, 255);
        slot = Enemy(5, 0, HOME_X - 4000, FLOOR_Y, HOME_Z);
        SetCurrent(slot, 5);
        W8(slot + ENEMY_HOME_CELL_X, 30);
        W8(slot + ENEMY_HOME_CELL_Z, 30);
        W16(slot + ENEMY_X_OFFSET, 1024);
        W16(slot + ENEMY_LINK, 1024);
        W16(slot + ENEMY_HOME_HEADING, uint16_t(HOME_HEADING));
        W16(slot + ENEMY_HEADING, 3072);
        Begin(ENEMY_ACT_27, 1024);
        W8(act + ENEMY_ACTION_ANIMATION, 9);
        W16(act + 14, c.speed);
        W16(act + 16, 128);  // turn limit
        W16(act + 18, 800);
        W16(act + 20, 2000);
        W8(act + 22, 7);   // the walk
        W8(act + 23, 64);  // its step
        const uint32_t next = c.followUp ? Action(0, ENEMY_ACT_START_21) : 0;

        int ticks = 0;
        while (Work(0) == 0 && ticks < 400) Run(EnemyAI_ReturnHome), ++ticks;
        ASSERT_EQ(Work(0), 1) << "arrived: it turns before it grows";
        const int32_t dx = S32Of(slot + ENEMY_X) - HOME_X, dz = S32Of(slot + ENEMY_Z) - HOME_Z;
        if (c.speed == 0) {
            EXPECT_EQ(ticks, 1);
            EXPECT_EQ(dx, -4000) << "no walk";
        } else {
            EXPECT_GT(ticks, 10);
            EXPECT_LE(std::abs(dx) + std::abs(dz), 600) << "at home";
        }
        EXPECT_EQ(R8(slot + ENEMY_ANIMATION), 7u) << "still the walk";
        EXPECT_EQ(S16Of(slot + ENEMY_RADIUS), 400);

        // The turn: the size stays until the heading is the home heading.
        int turning = 0;
        while (Work(0) == 1 && turning < 100) {
            EXPECT_EQ(S16Of(slot + ENEMY_RADIUS), 400) << "turning, tick " << turning;
            Run(EnemyAI_ReturnHome), ++turning;
        }
        ASSERT_EQ(Work(0), 2);
        EXPECT_GE(turning, 1024 / 128) << "a quarter turn by at most 128 a tick";
        EXPECT_EQ(S16Of(slot + ENEMY_HEADING), HOME_HEADING);
        EXPECT_EQ(R8(slot + ENEMY_ANIMATION), 9u);
        EXPECT_EQ(S16Of(slot + ENEMY_RADIUS), 400);

        Run(EnemyAI_ReturnHome);
        EXPECT_EQ(R16(slot + ENEMY_FRAME), 1024u);
        EXPECT_EQ(S16Of(slot + ENEMY_RADIUS), 500);
        EXPECT_EQ(S16Of(slot + ENEMY_HEIGHT), 1400);
        // Until the action ends (phase 255, or 0 where the next choice set an
        // action anew) or gives way to another.
        auto running = [&] {
            const uint8_t phase = R8(slot + ENEMY_PHASE);
            return R32(slot + ENEMY_ACTION_RECORD) == act && phase != ENEMY_PHASE_NONE && phase != ENEMY_PHASE_SET;
        };
        int growing = 1;
        while (running() && growing < 10) Run(EnemyAI_ReturnHome), ++growing;
        EXPECT_EQ(growing, 4) << "frames 1024, 2048, 3072, then the end";
        EXPECT_EQ(S16Of(slot + ENEMY_RADIUS), 800);
        EXPECT_EQ(S16Of(slot + ENEMY_HEIGHT), 2000);
        if (c.followUp) {
            EXPECT_EQ(R32(slot + ENEMY_ACTION_RECORD), next) << "id 21 follows";
        }
        EXPECT_FALSE(running()) << "ended";
    }
}

// Wandering: the first tick draws a heading, rand() >> 3; later ticks draw
// a new one (the next random number >> 3) when the move is blocked or when
// rand() >> 5 is below A+16, and keep it when it is A+16 or more.
TEST_F(EnemyBehaviourTest, AWanderersHeadingIsDrawnByItsChance) {
    const uint32_t seed = SeedWhere(3, [](int32_t r) { return r >= 256 && r < 8000; });
    const std::vector<int32_t> r = Randoms(seed, 3);
    Begin(ENEMY_ACT_WANDER, 64);
    Run(EnemyAI_Wander);
    EXPECT_EQ(S16Of(slot + ENEMY_TARGET_HEADING), r[0] >> 3);
    for (int32_t chance : {(r[1] >> 5) - 1, r[1] >> 5, (r[1] >> 5) + 1}) {
        SCOPED_TRACE(testing::Message() << "r " << r[1] << " chance " << chance);
        W8(act + 16, uint8_t(chance));
        W16(slot + ENEMY_TARGET_HEADING, 1234);
        Bios_SetRandSeed(seed);
        CallWith(BiosStub_Rand, {});  // the first tick's number
        Run(EnemyAI_Wander);
        EXPECT_EQ(S16Of(slot + ENEMY_TARGET_HEADING), (r[1] >> 5) < chance ? r[2] >> 3 : 1234);
    }
}

// Keeping distance: with a chance of 6000 in 32768 (a random number of 5999
// looks, 6000 does not) the distance to the player decides: at most A+20
// backs off (mode 1), at least A+22 approaches (mode 0), between keeps the
// mode. The player straight east, 4000 away: d is the console's
// Distance2D of that.
TEST_F(EnemyBehaviourTest, KeepingDistanceLooksByItsChanceAndBands) {
    PlacePlayer(30 * 2048 + 4000, FLOOR_Y, 30 * 2048);
    const uint16_t d = uint16_t(CallWith(Distance2D, {4000, 0}));
    const uint32_t look = SeedForFirstDraw(5999), noLook = SeedForFirstDraw(6000);
    struct Case {
        uint32_t seed;
        uint16_t near, far;
        uint8_t previous;
        int32_t mode;
    };
    const Case cases[] = {
        {look, d, 8000, 0, 1},
        {look, uint16_t(d - 1), 8000, 0, 0},
        {look, 0, d, ENEMY_ACT_APPROACH, 0},
        {look, 0, uint16_t(d + 1), ENEMY_ACT_APPROACH, 1},
        {noLook, d, 8000, 0, 0},
        {noLook, 0, d, ENEMY_ACT_APPROACH, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "seed " << c.seed << " near " << c.near << " far " << c.far);
        nextAction = 0;
        W8(slot + ENEMY_ACTION, c.previous);
        Begin(ENEMY_ACT_STEP_BACK, 64);
        W16(act + 20, c.near);
        W16(act + 22, c.far);
        Bios_SetRandSeed(c.seed);
        Run(EnemyAI_KeepDistance);
        EXPECT_EQ(R8(slot + ENEMY_WORK), uint32_t(c.mode));
    }
}

// Keeping distance before a drop (the move's 0x100, with the drop treated as
// a wall): with the latch clear, a random number below A+24 sets the latch
// and keeps the mode; A+24 or more flips the mode and leaves the latch.
TEST_F(EnemyBehaviourTest, KeepingDistanceBeforeADropLatchesByItsChanceOrTurns) {
    W8(MapCellAddr(31, 30) + LAYER_SHAPE, SHAPE_DROP_1200);
    // Far from the player: any look keeps approaching (mode 0).
    const uint32_t seed = SeedWhere(2, [](int32_t r) { return r > 10 && r < 30000; });
    const std::vector<int32_t> r = Randoms(seed, 2);
    for (int32_t chance : {r[1], r[1] + 1}) {
        SCOPED_TRACE(testing::Message() << "r " << r[1] << " chance " << chance);
        nextAction = 0;
        W8(slot + ENEMY_ACTION, 0);
        Begin(ENEMY_ACT_STEP_BACK, 64);
        W16(act + 24, uint16_t(chance));
        At(31 * 2048 - 800, FLOOR_Y, 30 * 2048 + 1024);
        Velocity(100, 0, 0);
        Bios_SetRandSeed(seed);
        Run(EnemyAI_KeepDistance);
        const bool latch = r[1] < chance;
        EXPECT_EQ(R8(slot + ENEMY_WORK + 1), latch ? 1u : 0u);
        EXPECT_EQ(R8(slot + ENEMY_WORK), latch ? 0u : 1u);
    }
}

// Hover drift: each velocity part with its own random number: below 0x800
// it rises by A+16, from 0x800 to 0xFFF it falls by A+16, from 0x1000 on it
// stays (vx takes the first number).
TEST_F(EnemyBehaviourTest, AHoverDriftsPartsRiseFallOrStayByTheirNumber) {
    struct Case {
        int32_t r, vx;
    };
    const Case cases[] = {{0x7FF, 110}, {0x800, 90}, {0xFFF, 90}, {0x1000, 100}, {0x1001, 100}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "random " << c.r);
        nextAction = 0;
        Begin(10, 64);
        W16(act + 12, 1000);
        W16(act + 16, 10);
        Run(EnemyAI_HoverDrift);
        Velocity(100, 0, 0);
        Bios_SetRandSeed(SeedForFirstDraw(uint32_t(c.r)));
        Run(EnemyAI_HoverDrift);
        EXPECT_EQ(S16Of(slot + ENEMY_VX), c.vx);
    }
}

// The flying patrol (ids 12 and 16) steers by the angles at +114 (pitch)
// and +116 (heading), then draws new ones by the chance A+19: bit 0 when
// rand() >> 5 is below it (heading := rand() >> 3), bit 1 likewise with a
// second number (pitch := (rand() >> 5) - 512). Its height: above the band
// cruise + A+16 (y grows downward) vy loses A+18, below cruise - A+16 it
// gains A+18, on either edge exactly nothing.
TEST_F(EnemyBehaviourTest, AFlyingPatrolDrawsItsAnglesByChanceAndKeepsItsBand) {
    W8(EnemyTypeAddr(0) + ENEMY_TYPE_TURN_ACCELERATION, 255);
    const int32_t y = FLOOR_Y - 2000;
    // Two numbers to compare, both with a chance that fits a byte, apart.
    uint32_t seed = 1;
    std::vector<int32_t> r;
    for (uint32_t s = 1;; ++s) {
        r = Randoms(s, 4);
        const bool fit = r[0] >= 64 && r[0] < 8000 && r[1] >= 64 && r[1] < 8000;
        if (fit && std::abs((r[0] >> 5) - (r[1] >> 5)) > 2) {
            seed = s;
            break;
        }
    }
    const int32_t a = r[0] >> 5, b = r[1] >> 5;
    auto start = [&](uint8_t chance, uint8_t lift) {
        nextAction = 0;
        Begin(12, 64);
        W16(act + 14, 100);
        W16(act + 16, 300);
        W8(act + 18, lift);
        W8(act + 19, chance);
        At(30 * 2048, y, 30 * 2048);
        Velocity(0, 0, 0);
        W16(slot + ENEMY_HEADING, 0);
        W16(slot + ENEMY_TURN_SPEED, 0);
        Run(EnemyAI_FlyingPatrol);
        W16(slot + ENEMY_WORK + 2, 0x55);
        W16(slot + ENEMY_WORK + 4, 0x100);
        W16(slot + ENEMY_WORK + 8, uint16_t(y));
    };
    for (int32_t c : {a, a + 1, b, b + 1}) {
        SCOPED_TRACE(testing::Message() << "numbers " << r[0] << ", " << r[1] << " chance " << c);
        start(uint8_t(c), 0);
        Bios_SetRandSeed(seed);
        Run(EnemyAI_FlyingPatrol);
        EXPECT_EQ(S16Of(slot + ENEMY_HEADING), 100) << "turned toward +116";
        size_t next = 2;
        const bool newHeading = a < c, newPitch = b < c;
        EXPECT_EQ(Work(4), newHeading ? r[next++] >> 3 : 0x100);
        EXPECT_EQ(Work(2), newPitch ? (r[next] >> 5) - 512 : 0x55);
    }
    struct Band {
        int32_t cruise, vy;
    };
    for (const Band& c : {Band{y - 300, 0}, Band{y - 301, -7}, Band{y + 300, 0}, Band{y + 301, 7}}) {
        SCOPED_TRACE(testing::Message() << "cruise " << c.cruise);
        start(0, 7);
        W16(slot + ENEMY_WORK + 8, uint16_t(c.cruise));
        Run(EnemyAI_FlyingPatrol);
        EXPECT_EQ(S16Of(slot + ENEMY_VY), c.vy);
    }
}

// Id 16 chooses its flying animation (A+1 straight, A+20 left, A+21 right):
// turning right as the straight loop wraps, it takes A+21 at frame 0. Id 12
// only loops its animation; ids 17 and 13 the same with A+24 and A+25.
TEST_F(EnemyBehaviourTest, TheFlyingIdsOfTheirOwnChooseTheirAnimation) {
    W8(EnemyTypeAddr(0) + ENEMY_TYPE_TURN_ACCELERATION, 255);
    PlacePlayer(30 * 2048 + 4000, FLOOR_Y - 2000 + 1600, 30 * 2048);
    struct Case {
        uint8_t id;
        Behaviour run;
        bool chooses;
    };
    const Case cases[] = {{12, EnemyAI_FlyingPatrol, false},
                          {16, EnemyAI_FlyingPatrol, true},
                          {13, EnemyAI_FlyingApproach, false},
                          {17, EnemyAI_FlyingApproach, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "id " << int(c.id));
        nextAction = 0;
        Begin(c.id, 200);
        W16(act + 14, 100);
        W16(act + 22, 0xFFFF);  // the approach neither turns back nor away
        for (uint32_t k = 20; k < 28; ++k) W8(act + k, 50);
        W8(act + 21, 21);
        W8(act + 24, 25);
        W8(act + 25, 25);
        At(30 * 2048, FLOOR_Y - 2000, 30 * 2048);
        W16(slot + ENEMY_HEADING, 0);
        Run(c.run);
        W16(slot + ENEMY_WORK + 4, 0x100);
        W16(slot + ENEMY_FRAME, 4000);
        Run(c.run);
        ASSERT_NE(S16Of(slot + ENEMY_TURN_SPEED), 0);
        if (c.chooses) {
            EXPECT_EQ(R8(slot + ENEMY_ANIMATION), c.id == 16 ? 21u : 25u);
            EXPECT_EQ(R16(slot + ENEMY_FRAME), 0u);
        } else {
            EXPECT_EQ(R8(slot + ENEMY_ANIMATION), 1u);
            EXPECT_EQ(R16(slot + ENEMY_FRAME), 104u);
        }
    }
}

// The flying approach aims at the player's eyes (1600 above the feet); the
// aim's pitch is limited: above 0xE00 it becomes 0xE00, else above 0x200 it
// becomes 0x200 (0xE00 itself too). The 3D distance d decides: at least
// A+22 approach (mode 0, phase 241), at most A+20 retreat (mode 1, phase
// 240). Retreating it steers to pitch -512 and the aim's heading + 0x800
// (the stack it builds them on filled with other angles first).
TEST_F(EnemyBehaviourTest, AFlyingApproachLimitsItsAimAndTurnsAwayNearThePlayer) {
    W8(EnemyTypeAddr(0) + ENEMY_TYPE_TURN_ACCELERATION, 255);
    const int32_t ey = FLOOR_Y - 2000;
    auto start = [&](uint16_t near, uint16_t far) {
        nextAction = 0;
        Begin(13, 64);
        W16(act + 14, 100);
        W16(act + 20, near);
        W16(act + 22, far);
        At(30 * 2048, ey, 30 * 2048);
        W16(slot + ENEMY_HEADING, 0);
        W16(slot + ENEMY_PITCH, 0);
        W16(slot + ENEMY_TURN_SPEED, 0);
    };
    // The eyes h north, dy below (+) or above (-): the first (h, dy) that
    // gives each pitch.
    auto pitchOf = [&](int32_t h, int32_t dy) {
        const uint32_t out = 0x80110000;
        CallWith(AnglesFromVector, {0, U(dy), U(h), out});
        return uint32_t(R16(out)) & 0xFFF;
    };
    struct Case {
        uint32_t pitch, limited;
    };
    // (The arc tangent gives no pitch of 0xE01, 0xDFF, 0x201 or 0x1FF.)
    const Case cases[] = {{0xE02, 0xE00}, {0xE00, 0x200}, {0xD00, 0x200}, {0x300, 0x200},
                          {0x200, 0x200}, {0x100, 0x100}, {0xF00, 0xE00}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "pitch 0x" << std::hex << c.pitch);
        int32_t h = 0, dy = 0;
        for (int32_t hh : {4000, 16000, 30000}) {
            for (dy = -3 * hh; dy < 3 * hh && pitchOf(hh, dy) != c.pitch; ++dy) {
            }
            if (dy < 3 * hh) {
                h = hh;
                break;
            }
        }
        ASSERT_NE(h, 0) << "a vector of that pitch";
        start(0, 0xFFFF);
        PlacePlayer(30 * 2048, ey + 1600 + dy, 30 * 2048 + h);
        Run(EnemyAI_FlyingApproach);
        EXPECT_EQ(uint32_t(R16(slot + ENEMY_WORK + 2)), c.limited);
    }
    PlacePlayer(30 * 2048, ey + 1600, 30 * 2048 + 4000);
    const uint16_t d = uint16_t(CallWith(Distance3D, {0, 0, 4000}));
    struct Band {
        int32_t mode;
        uint16_t near, far;
        int32_t after;
        uint32_t phase;
    };
    const Band bands[] = {{1, 0, d, 0, ENEMY_PHASE_OPEN},
                          {1, 0, uint16_t(d + 1), 1, ENEMY_PHASE_RUNNING},
                          {0, d, 0xFFFF, 1, ENEMY_PHASE_RUNNING},
                          {0, uint16_t(d - 1), 0xFFFF, 0, ENEMY_PHASE_OPEN}};
    for (const Band& c : bands) {
        SCOPED_TRACE(testing::Message() << "mode " << c.mode << " near " << c.near << " far " << c.far);
        start(0, 0xFFFF);
        Run(EnemyAI_FlyingApproach);
        W16(slot + ENEMY_WORK, uint16_t(c.mode));
        W8(slot + ENEMY_PHASE, c.mode == 1 ? ENEMY_PHASE_RUNNING : ENEMY_PHASE_OPEN);
        W16(act + 20, c.near);
        W16(act + 22, c.far);
        Run(EnemyAI_FlyingApproach);
        EXPECT_EQ(Work(0), c.after);
        EXPECT_EQ(R8(slot + ENEMY_PHASE), c.phase);
    }
    // Retreating from the player straight north (aim heading 0): toward
    // heading 0x800 (a turn of +100) and pitch -512 (8 a tick).
    start(0xFFFF, 0xFFFF);
    W16(cpu[SP] - 8, 0x0300);
    W16(cpu[SP] - 6, 0x0C00);
    W16(cpu[SP] - 4, 0x0C00);
    Run(EnemyAI_FlyingApproach);
    EXPECT_EQ(Work(0), 1);
    EXPECT_EQ(Work(4), 0);
    EXPECT_EQ(S16Of(slot + ENEMY_HEADING), 100);
    EXPECT_EQ(R16(slot + ENEMY_PITCH) & 0xFFF, 4096u - 8);
}

// ---- The combat behaviours.

// The standing strike brakes with the friction A+13 (speed lowered by twice
// it); the leap's landing with its jump speed >> 4.
TEST_F(EnemyBehaviourTest, StrikesAndLandingsBrakeByTheirFriction) {
    Begin(ENEMY_ACT_APPROACH, 64);
    W8(act + 13, 50);
    W16(act + 24, 0xFFF);
    Velocity(0, 0, 1000);
    Run(EnemyAI_StandingStrike);
    EXPECT_EQ(S16Of(slot + ENEMY_VZ), 900);

    for (int16_t jump : {int16_t(1600), int16_t(800)}) {
        nextAction = 0;
        Begin(ENEMY_ACT_9, 64);
        W8(act + 22, 64);
        Run(EnemyAI_Leap);
        W16(slot + ENEMY_WORK, 3);
        W16(slot + ENEMY_JUMP_SPEED, uint16_t(jump));
        Velocity(0, 0, 1000);
        Run(EnemyAI_Leap);
        EXPECT_EQ(S16Of(slot + ENEMY_VZ), 1000 - 2 * (jump >> 4)) << jump;
    }
}

// The leap backs off while the player is nearer than A+14 (the console's
// Distance2D), and winds up from A+14 on; its wind-up's end launches a jump
// at the point 500 above the player's feet with the gravity A+23 and the
// speed A+16 (state 2), and landing (vertical state 0) plays A+21 (state 3).
TEST_F(EnemyBehaviourTest, TheLeapBacksOffToItsDistanceJumpsAboveThePlayerAndLands) {
    PlacePlayer(30 * 2048, FLOOR_Y, 30 * 2048 + 3000);
    const uint16_t d = uint16_t(CallWith(Distance2D, {0, 3000}));
    for (uint16_t reach : {uint16_t(d + 1), d}) {
        nextAction = 0;
        Begin(ENEMY_ACT_9, 64);
        W16(act + 14, reach);
        W8(act + 20, 20);
        Run(EnemyAI_Leap);
        EXPECT_EQ(Work(0), reach > d ? 0 : 1) << reach;
    }
    // The wind-up played out.
    W8(act + 22, 0);
    W8(act + 23, 12);
    W8(act + 21, 21);
    W16(act + 16, 250);
    W16(slot + ENEMY_FRAME, 0xFFF);
    W8(slot + ENEMY_VERTICAL_STATE, ENEMY_ON_FLOOR);
    Run(EnemyAI_Leap);
    ASSERT_EQ(Work(0), 2) << "in the air";
    EXPECT_EQ(S16Of(slot + ENEMY_JUMP_GRAVITY), 12);
    const int16_t across = int16_t(S16Of(slot + ENEMY_JUMP_SPEED)), lift = int16_t(S16Of(slot + ENEMY_JUMP_LIFT));
    // The same launch straight at that point.
    const uint32_t jumper = Enemy(6, 0, 30 * 2048, FLOOR_Y, 30 * 2048);
    SetCurrent(jumper, 6);
    W16(jumper + ENEMY_HEADING, R16(slot + ENEMY_HEADING));
    CallWith(LaunchEnemyJump, {1, 30 * 2048, U(FLOOR_Y - 500), 30 * 2048 + 3000, 12, 250});
    EXPECT_EQ(S16Of(jumper + ENEMY_JUMP_SPEED), across);
    EXPECT_EQ(S16Of(jumper + ENEMY_JUMP_LIFT), lift);
    SetCurrent(slot, 5);
    W8(slot + ENEMY_VERTICAL_STATE, ENEMY_ON_FLOOR);
    Run(EnemyAI_Leap);
    EXPECT_EQ(Work(0), 3);
    EXPECT_EQ(R8(slot + ENEMY_ANIMATION), 21u);
}

// The leap aims 500 above the player's feet: at a speed (found with the
// launch itself) at which aiming 500 or 501 above gives different jumps, the
// leap's is the 500 one.
TEST_F(EnemyBehaviourTest, TheLeapAimsFiveHundredAboveTheFeet) {
    const uint32_t jumper = Enemy(6, 0, 30 * 2048, FLOOR_Y, 30 * 2048);
    struct Jump {
        int32_t time, across, lift;
        bool operator==(const Jump&) const = default;
    };
    auto launch = [&](int32_t dz, int32_t above, uint16_t speed) {
        Ram_Fill(ram, jumper + ENEMY_VELOCITY, 0, 32);
        W8(jumper + ENEMY_VERTICAL_STATE, ENEMY_ON_FLOOR);
        SetCurrent(jumper, 6);
        const int32_t t = int16_t(CallWith(LaunchEnemyJump, {1, 30 * 2048, U(FLOOR_Y - above), U(30 * 2048 + dz), 12, speed}));
        SetCurrent(slot, 5);
        return Jump{t, S16Of(jumper + ENEMY_JUMP_SPEED), S16Of(jumper + ENEMY_JUMP_LIFT)};
    };
    auto leap = [&](int32_t dz, uint16_t speed) {
        nextAction = 0;
        At(30 * 2048, FLOOR_Y, 30 * 2048);
        Velocity(0, 0, 0);
        PlacePlayer(30 * 2048, FLOOR_Y, 30 * 2048 + dz);
        Begin(ENEMY_ACT_9, 64);
        W16(act + 14, 0);
        W8(act + 22, 0);
        W8(act + 23, 12);
        W16(act + 16, speed);
        Run(EnemyAI_Leap);  // far enough at once: the wind-up
        W16(slot + ENEMY_FRAME, 0xFFF);
        Run(EnemyAI_Leap);
    };
    uint16_t edge = 0;
    for (uint16_t v = 100; v < 3000 && edge == 0; ++v) {
        if (!(launch(3000, 500, v) == launch(3000, 501, v))) edge = v;
    }
    ASSERT_NE(edge, 0) << "a speed at which one unit of height tells";
    const Jump want = launch(3000, 500, edge);
    leap(3000, edge);
    EXPECT_EQ((Jump{want.time, S16Of(slot + ENEMY_JUMP_SPEED), S16Of(slot + ENEMY_JUMP_LIFT)}), want) << edge;
}

// The dive: its step is the dive direction scaled by A+24 (the target by
// A+20), built over a used stack; a wall ends the dive (state 2); the spin
// out ends once the pitch comes out below 0x100, so one that reaches 0x100
// spins on.
TEST_F(EnemyBehaviourTest, TheDiveStepsByItsDirectionAndSpinsOutPastAWholeTurn) {
    Begin(ENEMY_ACT_11, 64);
    W16(act + 20, 300);
    W16(act + 24, 70);
    Run(EnemyAI_Dive);
    At(30 * 2048, FLOOR_Y - 3000, 30 * 2048);
    W16(slot + ENEMY_WORK, 1);
    W16(slot + ENEMY_WORK + 2, 0);
    W16(slot + ENEMY_WORK + 4, 0);
    W16(slot + ENEMY_WORK + 6, 4096);
    Velocity(0, 0, 0);
    for (uint32_t k = 4; k <= 32; k += 2) W16(cpu[SP] - k, 0x0777);
    Run(EnemyAI_Dive);
    EXPECT_EQ(S16Of(slot + ENEMY_VZ), 70);
    EXPECT_EQ(S16Of(slot + ENEMY_VX), 0);
    EXPECT_EQ(Work(0), 1);
    // Into a wall.
    Wall(30, 31);
    At(30 * 2048 + 1024, FLOOR_Y, 31 * 2048 - 500);
    Velocity(0, 0, 600);
    Run(EnemyAI_Dive);
    EXPECT_EQ(Work(0), 2);
    struct Case {
        int16_t pitch, after;
        int32_t state;
    };
    for (const Case& c : {Case{0, 0x100, 2}, Case{0xE00, 0xF00, 2}, Case{0xF00, 0, 3}}) {
        W16(slot + ENEMY_WORK, 2);
        W16(slot + ENEMY_PITCH, uint16_t(c.pitch));
        Velocity(0, 0, 0);
        Run(EnemyAI_Dive);
        EXPECT_EQ(S16Of(slot + ENEMY_PITCH), c.after) << c.pitch;
        EXPECT_EQ(Work(0), c.state) << c.pitch;
    }
}

// Emerging: it starts growing once the player is nearer than A+12; while
// growing it runs from frame A+18 on; the run accelerates by 255 toward
// twice A+14 along its facing.
TEST_F(EnemyBehaviourTest, EmergingWaitsForThePlayerAndRunsFromItsFrame) {
    PlacePlayer(30 * 2048, FLOOR_Y, 30 * 2048 + 3000);
    const uint16_t d = uint16_t(CallWith(Distance2D, {0, 3000}));
    for (uint16_t near : {d, uint16_t(d + 1)}) {
        nextAction = 0;
        Begin(ENEMY_ACT_START_21, 0);
        W16(act + 12, near);
        Run(EnemyAI_EmergeAndRun);
        EXPECT_EQ(Work(0), near > d ? 1 : 0) << near;
    }
    W16(act + 14, 100);
    W16(act + 16, 3);
    W16(act + 18, 0x400);
    for (uint16_t frame : {uint16_t(0x3FF), uint16_t(0x400)}) {
        W16(slot + ENEMY_WORK, 1);
        W16(slot + ENEMY_FRAME, frame);
        W16(slot + ENEMY_HEADING, 0);
        W16(slot + ENEMY_TARGET_HEADING, 0);
        Velocity(0, 0, 0);
        Run(EnemyAI_EmergeAndRun);
        EXPECT_EQ(S16Of(slot + ENEMY_VZ), frame >= 0x400 ? 200 : 0) << frame;
    }
}

// The repeated strike's key frames run A+24, + A+40, ... up to A+38 itself,
// then 0.
TEST_F(EnemyBehaviourTest, TheRepeatedStrikesKeyFramesReachTheirLastOne) {
    Begin(ENEMY_ACT_STRIKE_23, 500);
    W16(act + 24, 1000);
    W16(act + 40, 1000);
    W16(act + 38, 3000);
    std::vector<int32_t> keys{Work(0)};
    for (int t = 0; t < 9; ++t) {
        Run(EnemyAI_RepeatedStrike);
        if (Work(0) != keys.back()) keys.push_back(Work(0));
    }
    EXPECT_EQ(keys, (std::vector<int32_t>{0, 1000, 2000, 3000, 0}));
}

// The charge by its frame f: below A+34 at speed A+28, accelerating by A+13
// below A+32 and by A+36 from it; from A+34 on toward speed 0 by A+38.
// Here straight toward the player (+z), no turn.
TEST_F(EnemyBehaviourTest, TheChargeTakesItsSpeedAndAccelerationByItsFrame) {
    PlacePlayer(30 * 2048, FLOOR_Y, 30 * 2048 + 20000);
    struct Case {
        uint16_t frame;
        int16_t vz, after;
    };
    const Case cases[] = {{999, 0, 60}, {1000, 0, 100}, {1999, 0, 100}, {1999, 150, 200}, {2000, 150, 110}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "frame " << c.frame << " vz " << c.vz);
        nextAction = 0;
        Begin(ENEMY_ACT_STRIKE_24, 0);
        W16(act + 24, 0xFFF);
        W16(act + 28, 100);
        W8(act + 13, 30);
        W16(act + 32, 1000);
        W16(act + 34, 2000);
        W16(act + 36, 50);
        W16(act + 38, 20);
        At(30 * 2048, FLOOR_Y, 30 * 2048);
        W16(slot + ENEMY_HEADING, 0);
        Run(EnemyAI_ChargingStrike);
        W16(slot + ENEMY_FRAME, c.frame);
        Velocity(0, 0, c.vz);
        Run(EnemyAI_ChargingStrike);
        EXPECT_EQ(S16Of(slot + ENEMY_VZ), c.after);
    }
}

// A thrown body that meets a wall: the spinning one dies (id 3), stops and
// falls; the plain one stops where it is.
TEST_F(EnemyBehaviourTest, ThrownBodiesStopAtAWall) {
    Action(0, ENEMY_ACT_DEATH);
    Wall(30, 31);
    for (uint8_t id : {uint8_t(28), uint8_t(30)}) {
        SCOPED_TRACE(testing::Message() << "id " << int(id));
        Begin(id, 64);
        const Behaviour b = id == 28 ? EnemyAI_SpinningThrow : EnemyAI_ThrownBody;
        Run(b);
        At(30 * 2048 + 1024, FLOOR_Y - 100, 31 * 2048 - 500);
        Velocity(300, 20, 600);
        Run(b);
        EXPECT_EQ(S32Of(slot + ENEMY_Z), 31 * 2048 - 500);
        EXPECT_EQ(S16Of(slot + ENEMY_VX), 0);
        EXPECT_EQ(S16Of(slot + ENEMY_VY), 0);
        EXPECT_EQ(S16Of(slot + ENEMY_VZ), 0);
        if (id == 28) {
            EXPECT_EQ(R8(slot + ENEMY_ACTION), ENEMY_ACT_DEATH);
            EXPECT_EQ(R8(slot + ENEMY_VERTICAL_STATE), ENEMY_FALLING);
        }
    }
}

// The repeated strike's second strike (at A+42) is a strike of its own
// values: reach A+28, height A+29 (0 here: level with the player), arc A+30,
// components A+32, A+34, A+36 and status A+31; it costs the player what the
// standing strike with the same values in its record's places costs.
TEST_F(EnemyBehaviourTest, TheSecondStrikeHitsWithItsOwnValues) {
    auto hpLost = [&](bool second) {
        SetUp();
        W16(PLAYER_RECORD + PLAYER_MAX_HP, 900);
        W16(PLAYER_RECORD + PLAYER_HP, 600);
        PlacePlayer(30 * 2048, FLOOR_Y, 30 * 2048 + 500);
        if (second) {
            Begin(ENEMY_ACT_STRIKE_23, 500);
            W16(act + 24, 4000);
            W16(act + 42, 600);
            W8(act + 28, 20);
            W8(act + 29, 0);
            W8(act + 30, 128);
            W8(act + 31, 0);
            W16(act + 32, 50);
            Run(EnemyAI_RepeatedStrike, 2);
        } else {
            Begin(ENEMY_ACT_APPROACH, 500);
            W16(act + 24, 600);
            W8(act + 14, 20);
            W8(act + 15, 0);
            W8(act + 16, 128);
            W8(act + 17, 0);
            W16(act + 18, 50);
            Run(EnemyAI_StandingStrike, 2);
        }
        return 600 - int32_t(R16(PLAYER_RECORD + PLAYER_HP));
    };
    const int32_t strike = hpLost(false), second = hpLost(true);
    EXPECT_GT(strike, 0);
    EXPECT_EQ(second, strike);
}

// A dive that runs into the player hits it with A+14, A+16, A+18, status
// A+13 and the other five components 0: what a standing strike of those
// three values costs.
TEST_F(EnemyBehaviourTest, ADiveIntoThePlayerHitsWithItsThreeValues) {
    auto hpLost = [&](bool dive) {
        SetUp();
        W16(PLAYER_RECORD + PLAYER_MAX_HP, 900);
        W16(PLAYER_RECORD + PLAYER_HP, 600);
        PlacePlayer(30 * 2048, FLOOR_Y, 30 * 2048 + 700);
        Core_Call(ram, cpu, MarkFootprint, {30 * 2048, 30 * 2048 + 700, 800, 1});
        if (dive) {
            Begin(ENEMY_ACT_11, 64);
            W16(act + 14, 50);
            W16(act + 16, 30);
            W16(act + 18, 20);
            W8(act + 13, 0);
            W16(act + 20, 300);
            W16(act + 24, 300);
            Run(EnemyAI_Dive);
            W16(slot + ENEMY_WORK, 1);
            W16(slot + ENEMY_WORK + 2, 0);
            W16(slot + ENEMY_WORK + 4, 0);
            W16(slot + ENEMY_WORK + 6, 4096);
            Velocity(0, 0, 0);
            Run(EnemyAI_Dive);
            EXPECT_EQ(Work(0), 2) << "it met the player";
        } else {
            Begin(ENEMY_ACT_APPROACH, 500);
            W16(act + 24, 600);
            W8(act + 14, 20);
            W8(act + 16, 128);
            W16(act + 18, 50);
            W16(act + 20, 30);
            W16(act + 22, 20);
            Run(EnemyAI_StandingStrike, 2);
        }
        return 600 - int32_t(R16(PLAYER_RECORD + PLAYER_HP));
    };
    const int32_t strike = hpLost(false), dive = hpLost(true);
    EXPECT_GT(strike, 0);
    EXPECT_EQ(dive, strike);
}

// The thrown body collides with its collision options in the height word:
// with flag 0x8000 a surface 300 above the floor is a floor to it, with
// 0x4000 a ceiling (below the top of its 1200-high body); flying 100 above
// the floor across it stops it either way; without either, it flies on.
TEST_F(EnemyBehaviourTest, AThrownBodyMeetsASurfaceByItsCollisionOptions) {
    W8(MapCellAddr(30, 31) + LAYER_SHAPE, SHAPE_SURFACE);
    for (uint32_t option : {0x8000u, 0x4000u, 0u}) {
        SCOPED_TRACE(testing::Message() << "flags 0x" << std::hex << option);
        nextAction = 0;
        Begin(30, 64);
        Run(EnemyAI_ThrownBody);
        W32(slot + ENEMY_FLAGS, option);
        At(30 * 2048 + 1024, FLOOR_Y - 100, 31 * 2048 + 1024);
        Velocity(0, 0, 50);
        Run(EnemyAI_ThrownBody);
        EXPECT_EQ(S32Of(slot + ENEMY_Z), 31 * 2048 + 1024 + (option ? 0 : 50));
        EXPECT_EQ(S16Of(slot + ENEMY_VZ), option ? 0 : 50);
    }
}
