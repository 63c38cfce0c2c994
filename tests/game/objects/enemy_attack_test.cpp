// Enemy attacks on console RAM of our own: the hit point by offset, the
// aimed missile and its effect, the facing shot, the first-burst sound's
// type, the fuse, the lob without an arc, the rain, and summons into the
// dynamic slots (and the slot given back by the summoned enemy's death).
// The effect pool, the aim, the math and the enemy routines are the built
// ones.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "console/sound/voice_flush.h"
#include "game/core/aiming.h"
#include "game/core/game_math.h"
#include "game/core/sound_effects.h"
#include "game/core/sound_system.h"
#include "game/objects/effect.h"
#include "game/objects/effect_pool.h"
#include "game/objects/enemy.h"
#include "game/objects/enemy_actions.h"
#include "game/objects/enemy_ai.h"
#include "game/objects/enemy_attack.h"
#include "game/player/player_record.h"
#include "tests/game/objects/effect_fixture.h"

namespace {

using effect_test::EffectFixture;
using enemy_test::U;

constexpr int32_t EX = 0x10000, EY = -128, EZ = 0x10000;
constexpr uint32_t SCRIPT = 0x80110200;  // the caller's script words: extra 1

struct EnemyAttackTest : EffectFixture {
    uint32_t shooter = 0;
    void SetUp() override {
        EffectFixture::SetUp();
        Type(0);
        Type(1);
        shooter = Enemy(20, 0, EX, EY, EZ);
        SetCurrent(shooter, 20);
        // The player straight ahead (+z), level with a hit point 1600 up.
        PlacePlayer(EX, EY, EZ + 8000);
    }
    // EnemyAttack in the offset mode: (x, y, z) turned with the enemy.
    void AttackAt(uint32_t id, uint32_t param, int16_t x, int16_t y, int16_t z, uint32_t extra1 = 0) {
        Core_Call(ram, cpu, EnemyAttack,
                  {id, param, U(ENEMY_ATTACK_OFFSET), U(x), U(y), U(z), extra1});
    }
    std::vector<uint32_t> LiveEffects() const {
        std::vector<uint32_t> out;
        for (uint32_t n = 0; n < EFFECT_SLOT_COUNT; ++n)
            if (R8(EffectSlotAddr(n) + EFFECT_KIND) != EFFECT_FREE) out.push_back(EffectSlotAddr(n));
        return out;
    }
    double V(uint32_t e, uint32_t k) const { return S16At(e + EFFECT_VELOCITY + 2 * k); }
    double Length(uint32_t e) const { return std::sqrt(V(e, 0) * V(e, 0) + V(e, 1) * V(e, 1) + V(e, 2) * V(e, 2)); }
    double CosTo(uint32_t e, double dx, double dy, double dz) const {
        return (V(e, 0) * dx + V(e, 1) * dy + V(e, 2) * dz) / (Length(e) * std::sqrt(dx * dx + dy * dy + dz * dz));
    }
    void FillDynamicSlots(uint32_t count) {
        for (uint32_t n = ENEMY_POOL_FIRST; n < ENEMY_POOL_FIRST + count; ++n) Enemy(n, 0, 0, EY, 0, ENEMY_KIND_SUMMONED);
    }
};

TEST_F(EnemyAttackTest, AttackOneFiresTheAimedBallFromTheTurnedOffset) {
    // Facing +z, then -z (a half turn): the offset forward 300 and up 1600
    // turns with the enemy.
    for (int32_t yaw : {0, 2048}) {
        SetUp();
        W16(shooter + ENEMY_HEADING, uint16_t(yaw));
        const int32_t s = yaw == 0 ? 1 : -1;
        PlacePlayer(EX, EY, EZ + 8000 * s);
        AttackAt(1, 0x1207, 0, -1600, 300);
        const std::vector<uint32_t> live = LiveEffects();
        ASSERT_EQ(live.size(), 1u) << yaw;
        const uint32_t e = live[0];
        EXPECT_EQ(R8(e + EFFECT_TYPE), 1u);
        EXPECT_EQ(R8(e + EFFECT_KIND), ENEMY_ATTACK_EFFECT_FLAGS);
        EXPECT_EQ(R8(e + EFFECT_PARAM), 0x07u) << "the parameter's low byte";
        EXPECT_NEAR(S32At(e + EFFECT_X), EX, 1);
        EXPECT_NEAR(S32At(e + EFFECT_Y), EY - 1600, 1);
        EXPECT_NEAR(S32At(e + EFFECT_Z), EZ + 300 * s, 1);
        // At the player's eyes, 1600 above the feet: level from there.
        EXPECT_NEAR(Length(e), 500, 2);
        EXPECT_GT(CosTo(e, 0, 0, s * (8000 - 300)), 0.9999) << yaw;
    }
}

TEST_F(EnemyAttackTest, AttackOneHundredEightFliesAlongTheFacingEvenWithThePlayerBehind) {
    PlacePlayer(EX, EY, EZ - 6000);
    AttackAt(108, 3, 0, -1000, 0);
    const std::vector<uint32_t> live = LiveEffects();
    ASSERT_EQ(live.size(), 1u);
    const uint32_t e = live[0];
    EXPECT_EQ(R8(e + EFFECT_TYPE), 7u) << "type 7, not 108";
    EXPECT_EQ(R8(e + EFFECT_DELAY), 5u);
    EXPECT_NEAR(V(e, 2), 550, 1);
    EXPECT_NEAR(V(e, 0), 0, 1);
    // The length: 550 along heading 0 exactly ((4096 x 550) >> 12).
    EXPECT_EQ(S16At(e + EFFECT_VELOCITY + 4), 550);
}

TEST_F(EnemyAttackTest, AttackOneTwentyThreeIsTypeThirtyTwoWithItsDelay) {
    for (uint32_t burst : {0u, 2u}) {
        SetUp();
        // The joint mode's extras: the script pointer, then the burst.
        Core_Call(ram, cpu, EnemyAttack, {123, 1, 0, SCRIPT, burst});
        const std::vector<uint32_t> live = LiveEffects();
        ASSERT_EQ(live.size(), 1u);
        EXPECT_EQ(R8(live[0] + EFFECT_TYPE), 32u);
        EXPECT_EQ(R8(live[0] + EFFECT_DELAY), 3u);
    }
}

TEST_F(EnemyAttackTest, TheFusedBombCountsItsFlightPastTwoThousand) {
    struct Case {
        int32_t distance;
        int32_t fuse;
    };
    // From a hit point 1600 up to the player's feet: the distance counts
    // the height too.
    for (const Case c : {Case{1000, 0}, Case{8000, 10}, Case{14000, 20}}) {
        SetUp();
        PlacePlayer(EX, EY + 1600, EZ + c.distance);
        AttackAt(121, 1, 0, 0, 0);
        const std::vector<uint32_t> live = LiveEffects();
        ASSERT_EQ(live.size(), 1u);
        const double d = std::hypot(1600.0, double(c.distance));
        EXPECT_NEAR(S16At(live[0] + EFFECT_WORK_64), std::max(0.0, (d - 2000) / 600), 1.0) << c.distance;
        if (c.fuse == 0) {
            EXPECT_EQ(S16At(live[0] + EFFECT_WORK_64), 0);
        }
    }
}

TEST_F(EnemyAttackTest, ALobWithNoArcFliesAtPitchTwoFiftySix) {
    // Far beyond what speed 800 under gravity 10 can reach.
    PlacePlayer(EX, EY, EZ + 4000000);
    AttackAt(29, 1, 0, -1000, 0);
    const std::vector<uint32_t> live = LiveEffects();
    ASSERT_EQ(live.size(), 1u);
    const uint32_t e = live[0];
    EXPECT_EQ(R8(e + EFFECT_TYPE), 29u);
    EXPECT_NEAR(std::abs(V(e, 1)) / 800, std::sin(256 * 2 * M_PI / 4096), 0.005);
    EXPECT_EQ(S16At(e + EFFECT_PITCH), 256) << "the angles it was launched with";
    EXPECT_EQ(S16At(e + EFFECT_LIFE), 50);
    EXPECT_EQ(R8(e + EFFECT_STATE), 0u);
    EXPECT_EQ(S16At(e + EFFECT_WORK_64), int16_t(EY - 1000));
}

TEST_F(EnemyAttackTest, TheRainFallsTwiceInTheSquareAboveThePlayer) {
    AttackAt(120, 1, 0, 0, 0);
    const std::vector<uint32_t> live = LiveEffects();
    ASSERT_EQ(live.size(), 2u);
    for (uint32_t e : live) {
        EXPECT_EQ(R8(e + EFFECT_TYPE), 120u);
        EXPECT_EQ(S32At(e + EFFECT_Y), EY - 5000);
        EXPECT_GE(S32At(e + EFFECT_X), EX - 4096);
        EXPECT_LT(S32At(e + EFFECT_X), EX - 4096 + 8192);
        EXPECT_GE(S32At(e + EFFECT_Z), EZ + 8000 - 4096);
        EXPECT_LT(S32At(e + EFFECT_Z), EZ + 8000 + 4096);
        EXPECT_EQ(S32At(e + EFFECT_X), S32At(live[0] + EFFECT_X)) << "both at one point";
    }
}

// The rain's point from the player: x - 4096 + (r1 >> 2), z - 4096 + (r2 >> 2)
// with two consecutive random numbers of the BIOS generator (whatever the
// attack drew before them), y - 5000.
TEST_F(EnemyAttackTest, TheRainsPointIsTheTwoRandomNumbersOverFour) {
    for (uint32_t seed : {1u, 99u, 31337u}) {
        SetUp();
        Bios_SetRandSeed(seed);
        std::vector<int32_t> r;
        for (int k = 0; k < 8; ++k) r.push_back(int32_t(Core_Call(ram, cpu, BiosStub_Rand)));
        Bios_SetRandSeed(seed);
        AttackAt(120, 1, 0, 0, 0);
        const std::vector<uint32_t> live = LiveEffects();
        ASSERT_EQ(live.size(), 2u);
        const int32_t dx = S32At(live[0] + EFFECT_X) - (EX - 4096), dz = S32At(live[0] + EFFECT_Z) - (EZ + 8000 - 4096);
        bool found = false;
        for (size_t k = 0; k + 1 < r.size(); ++k) found = found || (dx == (r[k] >> 2) && dz == (r[k + 1] >> 2));
        EXPECT_TRUE(found) << "seed " << seed << ": " << dx << ", " << dz;
        EXPECT_EQ(S32At(live[0] + EFFECT_Y), EY - 5000);
    }
}

TEST_F(EnemyAttackTest, IdsWithoutAnAttackDoNothing) {
    for (uint32_t id : {0u, 3u, 25u, 107u, 122u, 124u, 255u}) {
        AttackAt(id, 1, 0, 0, 0, SCRIPT);
        EXPECT_TRUE(LiveEffects().empty()) << id;
    }
}

TEST_F(EnemyAttackTest, ASummonTakesTheFirstFreeDynamicSlot) {
    const uint32_t rise = Action(1, ENEMY_ACT_SUMMON_RISE);
    W16(SCRIPT + 4, 1);  // the type to summon
    FillDynamicSlots(1);
    W16(shooter + ENEMY_HEADING, 300);
    W8(shooter + ENEMY_HOME_LAYER, 2);
    AttackAt(110, 1, 0, -500, 400, SCRIPT);
    EXPECT_TRUE(LiveEffects().empty()) << "a summon spawns no effect";
    const uint32_t s = EnemySlotAddr(ENEMY_POOL_FIRST + 1);
    EXPECT_EQ(R8(s + ENEMY_KIND), ENEMY_KIND_SUMMONED);
    EXPECT_EQ(R8(s + ENEMY_TYPE), 1u);
    EXPECT_EQ(R8(s + ENEMY_ACTIVITY), ENEMY_ACTIVITY_ACTIVE);
    EXPECT_EQ(R8(s + ENEMY_LAYER), 2u);
    EXPECT_EQ(R32(s + ENEMY_ACTION_RECORD), rise);
    EXPECT_EQ(S16At(s + ENEMY_HEADING), 300) << "the summoner's angles";
    EXPECT_NE(S16At(s + ENEMY_VZ), 0) << "the aimed velocity";
    EXPECT_EQ(R8(EnemySlotAddr(ENEMY_POOL_FIRST + 2) + ENEMY_KIND), ENEMY_KIND_FREE);
}

TEST_F(EnemyAttackTest, NoFreeSlotOrNoSuchTypeSummonsNothing) {
    Action(1, ENEMY_ACT_SUMMON_RISE);
    FillDynamicSlots(ENEMY_SLOT_COUNT - ENEMY_POOL_FIRST);
    W16(SCRIPT + 4, 1);
    AttackAt(110, 1, 0, 0, 0, SCRIPT);
    EXPECT_TRUE(LiveEffects().empty());
    for (uint32_t n = ENEMY_POOL_FIRST; n < ENEMY_SLOT_COUNT; ++n) EXPECT_EQ(R8(EnemySlotAddr(n) + ENEMY_TYPE), 0u);
    // Free slots, but a type past the table or one the map did not load.
    SetUp();
    for (uint16_t t : {uint16_t(7), uint16_t(40), uint16_t(0xFFFF)}) {
        W16(SCRIPT + 4, t);
        AttackAt(112, 1, 0, 0, 0, SCRIPT);
        for (uint32_t n = ENEMY_POOL_FIRST; n < ENEMY_SLOT_COUNT; ++n)
            EXPECT_EQ(R8(EnemySlotAddr(n) + ENEMY_KIND), ENEMY_KIND_FREE) << t;
    }
}

TEST_F(EnemyAttackTest, ASummonedEnemysDeathGivesItsSlotBack) {
    Action(1, ENEMY_ACT_SUMMON_RISE);
    const uint32_t death = Action(1, ENEMY_ACT_DEATH);
    W16(death + ENEMY_ACTION_STEP, 1024);
    W8(death + ENEMY_ACTION_PARAMS, 255);  // no item
    W16(SCRIPT + 4, 1);
    AttackAt(110, 1, 0, 0, 0, SCRIPT);
    const uint32_t index = ENEMY_POOL_FIRST;
    const uint32_t s = EnemySlotAddr(index);
    ASSERT_EQ(R8(s + ENEMY_KIND), ENEMY_KIND_SUMMONED);
    // It dies: the death action runs its frames through the AI tick.
    SetCurrent(s, index);
    CallWith(SetEnemyAction, {s, ENEMY_ACT_DEATH});
    int frames = 0;
    while (R8(s + ENEMY_KIND) != ENEMY_KIND_FREE && frames < 200) {
        SetCurrent(s, index);
        Core_Call(ram, cpu, UpdateEnemyAI, {});
        ++frames;
    }
    EXPECT_EQ(R8(s + ENEMY_KIND), ENEMY_KIND_FREE) << "after " << frames << " frames";
    EXPECT_NE(R8(s + ENEMY_ACTIVITY), ENEMY_ACTIVITY_ACTIVE);
    // The next summon takes the same slot again.
    SetCurrent(shooter, 20);
    AttackAt(110, 1, 0, 0, 0, SCRIPT);
    EXPECT_EQ(R8(s + ENEMY_KIND), ENEMY_KIND_SUMMONED);
    EXPECT_EQ(R8(EnemySlotAddr(index + 1) + ENEMY_KIND), ENEMY_KIND_FREE);
}

}  // namespace

namespace {

struct EnemyAttackJoints : EnemyAttackTest {};

}  // namespace

TEST_F(EnemyAttackJoints, TwoJointsWithNoBlendStartAtJointBAndAimAtThePlayer) {
    // Without a model the joints are the body's front point, half its
    // height up and a radius ahead: joint B's offset is that point.
    const int32_t half = 1200 / 2, radius = 400;
    Core_Call(ram, cpu, EnemyAttack, {1, 1, U(ENEMY_ATTACK_TWO_JOINTS), 5, 9, 0});
    std::vector<uint32_t> live = LiveEffects();
    ASSERT_EQ(live.size(), 1u);
    uint32_t e = live[0];
    EXPECT_NEAR(S32At(e + EFFECT_X), EX, 1);
    EXPECT_NEAR(S32At(e + EFFECT_Y), EY - half, 1);
    EXPECT_NEAR(S32At(e + EFFECT_Z), EZ + radius, 1);
    // t = 0: at the player's eyes, 1600 above the feet.
    const double dz = 8000 - radius, dy = -1600 + half;
    EXPECT_GT(CosTo(e, 0, dy, dz), 0.999);
    // t = 2048 with both joints one point: halfway from the player to the
    // enemy's own position, 4000 ahead.
    W8(e + EFFECT_KIND, EFFECT_FREE);
    Core_Call(ram, cpu, EnemyAttack, {1, 1, U(ENEMY_ATTACK_TWO_JOINTS), 5, 9, 2048});
    live = LiveEffects();
    ASSERT_EQ(live.size(), 1u);
    e = live[0];
    EXPECT_GT(CosTo(e, 0, dy, 4000 - radius), 0.999);
    EXPECT_LT(CosTo(e, 0, dy, dz), 0.998) << "not at the player";
}

TEST_F(EnemyAttackTest, AttackFortyFliesAThousandAFrameAtTheEyesAndStartsAStepOn) {
    // The player's eyes level with the hit point, 9000 ahead; and 1600 up.
    for (int32_t rise : {0, 3000}) {
        SetUp();
        PlacePlayer(EX, EY - rise, EZ + 9000);
        AttackAt(40, 1, 0, -1600, 0);
        const std::vector<uint32_t> live = LiveEffects();
        ASSERT_EQ(live.size(), 1u);
        const uint32_t e = live[0];
        EXPECT_EQ(R8(e + EFFECT_TYPE), 40u);
        EXPECT_NEAR(Length(e), 1000, 3);
        EXPECT_GT(CosTo(e, 0, -rise, 9000), 0.9999) << rise;
        for (uint32_t k = 0; k < 3; ++k)
            EXPECT_EQ(S32At(e + EFFECT_X + 4 * k), (k == 0 ? EX : k == 1 ? EY - 1600 : EZ) + int32_t(V(e, k)))
                << "one step on, axis " << k;
    }
}

namespace {

// The attacks by id: the effect type each spawns (4 aimed as type 4, 12 the
// beam of type 12) and the delay byte +11 of 7 and 32 (3).
TEST_F(EnemyAttackTest, EachIdSpawnsItsTypeWithItsDelay) {
    struct Case {
        uint32_t id, type;
        int delay;  // -1: not looked at
    };
    for (const Case& c : {Case{4, 4, -1}, Case{12, 12, -1}, Case{7, 7, 3}, Case{32, 32, 3}}) {
        SCOPED_TRACE(testing::Message() << "id " << c.id);
        SetUp();
        AttackAt(c.id, 1, 0, -1000, 0);
        const std::vector<uint32_t> live = LiveEffects();
        ASSERT_EQ(live.size(), 1u);
        EXPECT_EQ(R8(live[0] + EFFECT_TYPE), c.type);
        if (c.delay >= 0) {
            EXPECT_EQ(R8(live[0] + EFFECT_DELAY), uint32_t(c.delay));
        }
    }
}

// A summon stands at the hit point (x and z; y by its kind), and in the
// joint mode takes its type from the word 4 past the script pointer (a3).
TEST_F(EnemyAttackTest, ASummonStandsAtTheHitPointAndTakesItsTypeFromTheScript) {
    Action(1, ENEMY_ACT_SUMMON_RISE);
    Action(1, ENEMY_ACT_THROWN_BODY);
    W16(SCRIPT + 4, 1);
    AttackAt(110, 1, 0, -500, 0, SCRIPT);
    const uint32_t s = EnemySlotAddr(ENEMY_POOL_FIRST);
    ASSERT_EQ(R8(s + ENEMY_KIND), ENEMY_KIND_SUMMONED);
    EXPECT_EQ(S32At(s + ENEMY_X), EX);
    EXPECT_EQ(S32At(s + ENEMY_Z), EZ);
    // At a point off the axis too.
    SetUp();
    Action(1, ENEMY_ACT_SUMMON_RISE);
    W16(SCRIPT + 4, 1);
    W32(shooter + ENEMY_X, U(EX + 777));
    W32(shooter + ENEMY_Z, U(EZ - 333));
    AttackAt(110, 1, 0, -500, 0, SCRIPT);
    EXPECT_EQ(S32At(s + ENEMY_X), EX + 777);
    EXPECT_EQ(S32At(s + ENEMY_Z), EZ - 333);
    // The joint mode: a3 the script pointer, the first stack word the burst.
    SetUp();
    Action(1, ENEMY_ACT_THROWN_BODY);
    W16(SCRIPT + 4, 1);
    Core_Call(ram, cpu, EnemyAttack, {112, 1, 0, SCRIPT, 0});
    EXPECT_EQ(R8(s + ENEMY_KIND), ENEMY_KIND_SUMMONED);
    EXPECT_EQ(R8(s + ENEMY_TYPE), 1u);
}

// Attacks 7 and 32, and 123 in its action's first burst, play sound 35 at
// the hit point (seen in the sound-effect slot the play takes: sound on, a
// bank loaded, no platform voices); 123 in a later burst and the plain
// aimed missile 4 do not play it.
TEST_F(EnemyAttackTest, TheLaunchSoundIsEffect35) {
    g_VoicePlatform = {[](const VoiceAttr&) {}, [](int, uint32_t) {}, [](int, int32_t) {},
                       [](int) -> uint16_t { return 0; }, []() -> uint32_t { return 0; }};
    struct PlatformBack {
        ~PlatformBack() { Voice_ResetPlatformOps(); }
    } back;
    struct Case {
        uint32_t id, burst;
        bool heard;
    };
    for (const Case& c : {Case{7, 0, true}, Case{32, 0, true}, Case{123, 0, true}, Case{123, 1, false},
                          Case{4, 0, false}}) {
        SCOPED_TRACE(testing::Message() << "id " << c.id << " burst " << c.burst);
        SetUp();
        W8(PLAYER_RECORD + PLAYER_OPTION_SOUND, 1);
        for (uint32_t id : {34u, 35u, 36u}) W16(SoundEffectDefAddr(id) + SED_BANK, 70);
        W16(SoundBankEntryAddr(70) + SBE_VAB, 3);
        for (uint32_t k = 0; k < 3; ++k) W32(LISTENER_X + 4 * k, R32(shooter + ENEMY_X + 4 * k));
        for (uint32_t n = 0; n < SOUND_EFFECT_SLOTS; ++n) {
            W16(SoundEffectSlotAddr(n) + SEV_VOICE, 0xFFFF);
            W16(SoundEffectSlotAddr(n) + SEV_EFFECT, 0xFFFF);
        }
        Core_Call(ram, cpu, EnemyAttack, {c.id, 1, 0, SCRIPT, c.burst});
        bool heard = false;
        for (uint32_t n = 0; n < SOUND_EFFECT_SLOTS; ++n) heard = heard || R16(SoundEffectSlotAddr(n) + SEV_EFFECT) == 35;
        EXPECT_EQ(heard, c.heard);
    }
}

// The lob leads the player: six passes, each solving the arc (speed 800,
// gravity 10) to P from the hit point aimed 1400 above it, and between
// passes P = the target + the player's movement x (time >> 6); its pitch is
// the last pass's. Here the player 4000 ahead, walking 40 a frame away (and
// still, where P stays the target).
TEST_F(EnemyAttackTest, TheLobLeadsThePlayerBySixPassesOfItsFlightTime) {
    const uint32_t out = 0x80110300;  // the model's time and pitch words
    for (int16_t walk : {int16_t(40), int16_t(0), int16_t(-25)}) {
        SCOPED_TRACE(testing::Message() << "walking " << walk);
        SetUp();
        PlacePlayer(EX, EY, EZ + 4000);
        W16(PLAYER_RECORD + PLAYER_MOVE_DX, 0);
        W16(PLAYER_RECORD + PLAYER_MOVE_DX + 2, 0);
        W16(PLAYER_RECORD + PLAYER_MOVE_DX + 4, uint16_t(walk));
        const int32_t hitY = EY - 1000;
        int32_t pz = EZ + 4000, pitch = 0;
        W32(out, 0);
        for (int pass = 1;; ++pass) {
            const int32_t h = int32_t(Core_Call(ram, cpu, Distance2D, {0, U(pz - EZ)}));
            const int32_t r = int32_t(Core_Call(ram, cpu, SolveBallistic, {0, U(h), U(hitY + 1400 - EY), 10, 800, out, out + 4}));
            pitch = r == -1 ? 256 : int32_t(R32(out + 4));
            if (pass == 6) break;
            pz = EZ + 4000 + walk * (int32_t(R32(out)) >> 6);
        }
        AttackAt(29, 1, 0, -1000, 0);
        const std::vector<uint32_t> live = LiveEffects();
        ASSERT_EQ(live.size(), 1u);
        EXPECT_EQ(S16At(live[0] + EFFECT_PITCH), int16_t(pitch));
        if (walk != 0) {
            EXPECT_NE(pz, EZ + 4000) << "a lead";
        }
    }
}

}  // namespace
