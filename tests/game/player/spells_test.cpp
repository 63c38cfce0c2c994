// Spells on console RAM of our own: the cast's refusals and what a cast
// arms, the effects the spell ids create and how they are aimed, and the
// aim's choice of target. The effect pool, the enemy queries and the math
// are the built routines; the flat test map is the enemy tests'.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "game/objects/effect.h"
#include "game/objects/effect_pool.h"
#include "game/objects/enemy.h"
#include "game/player/player_record.h"
#include "game/player/spells.h"
#include "tests/game/objects/effect_fixture.h"

namespace {

using effect_test::EffectFixture;

constexpr int32_t PX = 0x20000, PY = -128, PZ = 0x20000;
constexpr uint16_t COST = 5;

struct SpellTest : EffectFixture {
    void SetUp() override {
        EffectFixture::SetUp();
        PlacePlayer(PX, PY, PZ);
        for (uint32_t s = 0; s < SPELL_COUNT; ++s) {
            Ram_Fill(ram, SpellRecordAddr(s), 0, SPELL_RECORD_SIZE);
            W16(SpellRecordAddr(s) + SPELL_MP_COST, COST);
        }
        W8(P(PLAYER_SPELL_FIRING), SPELL_NOT_FIRING);
        W16(P(PLAYER_MP), 50);
        W16(P(PLAYER_MAGIC_GAUGE), SPELL_GAUGE_FULL);
        W8(P(PLAYER_WEAPON), PLAYER_NONE);
        for (uint32_t b = 0; b < PLAYER_EQUIPMENT_COUNT; ++b) W8(P(PLAYER_EQUIPMENT + b), PLAYER_NONE);
        Ram_Fill(ram, P(PLAYER_DRAWN_ANGLES), 0, 8);
    }
    static uint32_t P(uint32_t member) { return PLAYER_RECORD + member; }

    void Cast(uint32_t spell) { Core_Call(ram, cpu, TryCastMagic, {spell}); }
    void Fire(uint32_t spell, uint32_t given = 0) { Core_Call(ram, cpu, SpawnMagicProjectile, {spell, given}); }

    std::vector<uint8_t> Bytes(uint32_t at, uint32_t size) const {
        std::vector<uint8_t> b(size);
        Ram_CopyOut(ram, at, b.data(), size);
        return b;
    }
    // Everything a cast may change: the player record, the spell table,
    // the effect pool and the spell target.
    std::vector<uint8_t> Snapshot() const {
        std::vector<uint8_t> s = Bytes(PLAYER_RECORD, 0x160);
        for (auto [at, size] : {std::pair{SPELL_TABLE, SPELL_COUNT * SPELL_RECORD_SIZE},
                                std::pair{EFFECT_POOL, EFFECT_SLOT_COUNT * EFFECT_SLOT_SIZE},
                                std::pair{SPELL_TARGET, 4u}}) {
            const std::vector<uint8_t> b = Bytes(at, size);
            s.insert(s.end(), b.begin(), b.end());
        }
        return s;
    }
    std::vector<uint32_t> LiveEffects() const {
        std::vector<uint32_t> out;
        for (uint32_t n = 0; n < EFFECT_SLOT_COUNT; ++n)
            if (R8(EffectSlotAddr(n) + EFFECT_KIND) != EFFECT_FREE) out.push_back(EffectSlotAddr(n));
        return out;
    }
    int32_t Launch(uint32_t k) const { return S16At(P(PLAYER_SPELL_LAUNCH) + 2 * k); }
};

TEST_F(SpellTest, EachRefusalChangesNothing) {
    struct Case {
        const char* what;
        uint32_t spell;
        void (*set)(SpellTest&);
    };
    const Case cases[] = {
        {"a spell still firing", 1, [](SpellTest& t) { t.W8(P(PLAYER_SPELL_FIRING), 3); }},
        {"no spell (255)", 255, [](SpellTest&) {}},
        {"an id past the table", 64, [](SpellTest&) {}},
        {"an id far past the table", 200, [](SpellTest&) {}},
        {"MP one short", 1, [](SpellTest& t) { t.W16(P(PLAYER_MP), COST - 1); }},
        {"weapon 12 bars spell 7", 7, [](SpellTest& t) { t.W8(P(PLAYER_WEAPON), 12); }},
        {"weapon 12 bars spell 10", 10, [](SpellTest& t) { t.W8(P(PLAYER_WEAPON), 12); }},
        {"item 31 bars spell 11", 11, [](SpellTest& t) { t.W8(P(PLAYER_EQUIPMENT + 1), 31); }},
        {"item 31 bars the light", 18, [](SpellTest& t) { t.W8(P(PLAYER_EQUIPMENT + 1), 31); }},
        {"item 31 bars spell 12", 12, [](SpellTest& t) { t.W8(P(PLAYER_EQUIPMENT + 1), 31); }},
        {"item 31 bars spell 19", 19, [](SpellTest& t) { t.W8(P(PLAYER_EQUIPMENT + 1), 31); }},
        {"weapon 12 bars spell 8", 8, [](SpellTest& t) { t.W8(P(PLAYER_WEAPON), 12); }},
        {"weapon 12 bars spell 9", 9, [](SpellTest& t) { t.W8(P(PLAYER_WEAPON), 12); }},
        {"guard running", 15, [](SpellTest& t) { t.W16(P(PLAYER_GUARD_BUFF), 1); }},
        {"armour running", 17, [](SpellTest& t) { t.W16(P(PLAYER_ARMOUR_BUFF), 300); }},
        {"gauge one short", 1, [](SpellTest& t) { t.W16(P(PLAYER_MAGIC_GAUGE), SPELL_GAUGE_FULL - 1); }},
        {"gauge empty, buff", 14, [](SpellTest& t) { t.W16(P(PLAYER_MAGIC_GAUGE), 0); }},
    };
    for (const Case& c : cases) {
        SetUp();
        c.set(*this);
        const std::vector<uint8_t> before = Snapshot();
        Cast(c.spell);
        EXPECT_EQ(Snapshot(), before) << c.what;
        TearDown();
    }
    SetUp();
}

// MP of exactly the cost casts and leaves 0; spells 14 to 19, both ends,
// take one shot at an interval of 1, while 20 keeps the shots of the cast
// before.
TEST_F(SpellTest, ExactlyTheCostCastsAndTheBuffsTakeOneShot) {
    struct Case {
        uint32_t spell;
        uint8_t shots, interval;
    };
    for (const Case& c : {Case{14, 1, 1}, Case{19, 1, 1}, Case{20, 6, 2}, Case{13, 7, 1}}) {
        W8(P(PLAYER_SPELL_FIRING), SPELL_NOT_FIRING);
        W16(P(PLAYER_MAGIC_GAUGE), SPELL_GAUGE_FULL);
        W16(P(PLAYER_MP), COST);
        W8(P(PLAYER_SPELL_SHOTS), 6);
        W8(P(PLAYER_SPELL_INTERVAL), 2);
        Cast(c.spell);
        EXPECT_EQ(R8(P(PLAYER_SPELL_FIRING)), c.spell) << c.spell;
        EXPECT_EQ(R16(P(PLAYER_MP)), 0) << c.spell;
        EXPECT_EQ(R8(P(PLAYER_SPELL_SHOTS)), c.shots) << c.spell;
        EXPECT_EQ(R8(P(PLAYER_SPELL_INTERVAL)), c.interval) << c.spell;
    }
}

TEST_F(SpellTest, ACastArmsTheSequencerByItsTable) {
    struct Case {
        uint32_t spell;
        uint8_t shots, interval;
        int32_t launch[3];
    };
    const Case cases[] = {
        {0, 1, 1, {0, 0, 0}},        {1, 1, 1, {-200, 200, 400}},  {2, 1, 1, {0, 0, 0}},
        {3, 6, 2, {-200, 200, 400}}, {6, 1, 1, {-200, 200, 400}},  {9, 6, 1, {-200, 200, 400}},
        {10, 1, 1, {0, -512, 2000}}, {12, 5, 2, {-200, 200, 400}}, {13, 7, 1, {-200, 200, 400}},
        {15, 1, 1, {-200, 200, 400}}, {19, 1, 1, {-200, 200, 400}},
        // 20 and above keep the last cast's count and interval.
        {25, 9, 4, {-200, 200, 400}},
    };
    for (const Case& c : cases) {
        SetUp();
        W8(P(PLAYER_SPELL_SHOTS), 9);
        W8(P(PLAYER_SPELL_INTERVAL), 4);
        W16(P(PLAYER_SPELL_LAUNCH), 77);
        Cast(c.spell);
        EXPECT_EQ(R8(P(PLAYER_SPELL_FIRING)), c.spell);
        EXPECT_EQ(R8(P(PLAYER_SPELL_SHOTS)), c.shots) << "spell " << c.spell;
        EXPECT_EQ(R8(P(PLAYER_SPELL_INTERVAL)), c.interval) << "spell " << c.spell;
        EXPECT_EQ(R8(P(PLAYER_SPELL_COUNTDOWN)), 1u);
        for (uint32_t k = 0; k < 3; ++k) EXPECT_EQ(Launch(k), c.launch[k]) << "spell " << c.spell << " axis " << k;
        EXPECT_EQ(R16(P(PLAYER_MP)), 50u - COST);
        EXPECT_EQ(R16(P(PLAYER_MAGIC_GAUGE)), 0u);
        EXPECT_EQ(R32(P(PLAYER_LAST_SPELL)), SpellRecordAddr(c.spell));
        EXPECT_TRUE(LiveEffects().empty()) << "the cast itself fires nothing";
        TearDown();
    }
    SetUp();
}

TEST_F(SpellTest, TheLightNeedsNoGaugeAndWeaponTwelveLeavesSpellSix) {
    W16(P(PLAYER_MAGIC_GAUGE), 0);
    W32(P(PLAYER_LAST_SPELL), 0x1234);
    Cast(18);
    EXPECT_EQ(S16At(P(PLAYER_LIGHT_TARGET)), 900);
    EXPECT_EQ(R16(P(PLAYER_MP)), 50u - COST);
    EXPECT_EQ(R8(P(PLAYER_SPELL_FIRING)), SPELL_NOT_FIRING) << "nothing to fire";
    EXPECT_EQ(R32(P(PLAYER_LAST_SPELL)), 0x1234u);

    W16(P(PLAYER_MAGIC_GAUGE), SPELL_GAUGE_FULL);
    W8(P(PLAYER_WEAPON), 12);
    Cast(6);
    EXPECT_EQ(R8(P(PLAYER_SPELL_FIRING)), 6u);
}

TEST_F(SpellTest, AStoredShotCountOfZeroFiresOnce) {
    // A high spell cast after a reset keeps the count it finds: a 0 there
    // would be taken below zero by the sequencer's byte decrement.
    W8(P(PLAYER_SPELL_SHOTS), 0);
    W8(P(PLAYER_SPELL_INTERVAL), 1);
    Cast(40);
    EXPECT_EQ(R8(P(PLAYER_SPELL_FIRING)), 40u);
    EXPECT_EQ(R8(P(PLAYER_SPELL_SHOTS)), 1u);
}

TEST_F(SpellTest, SpellOneLaunchesABallFromTheEyeAlongTheView) {
    // Facing +z (yaw 0) and facing -z (yaw 2048): the launch offset (right
    // -200, down 200, forward 400) turns with the view about the vertical.
    for (int32_t yaw : {0, 2048}) {
        SetUp();
        Cast(1);
        W16(P(PLAYER_DRAWN_ANGLES + 2), uint16_t(yaw));
        Fire(1);
        const std::vector<uint32_t> live = LiveEffects();
        ASSERT_EQ(live.size(), 1u);
        const uint32_t e = live[0];
        const int32_t s = yaw == 0 ? 1 : -1;
        EXPECT_EQ(R8(e + EFFECT_TYPE), 1u);
        EXPECT_EQ(R8(e + EFFECT_KIND), SPELL_EFFECT_FLAGS);
        EXPECT_EQ(R8(e + EFFECT_PARAM), SPELL_EFFECT_PARAM);
        EXPECT_NEAR(S32At(e + EFFECT_X), PX - 200 * s, 2);
        EXPECT_NEAR(S32At(e + EFFECT_Y), PY - 1600 + 200, 2);
        EXPECT_NEAR(S32At(e + EFFECT_Z), PZ + 400 * s, 2);
        EXPECT_NEAR(S16At(e + EFFECT_VX), 0, 1);
        EXPECT_NEAR(S16At(e + EFFECT_VY), 0, 1);
        EXPECT_NEAR(S16At(e + EFFECT_VZ), 500 * s, 1);
        TearDown();
    }
    SetUp();
}

TEST_F(SpellTest, SpellTwelveFansItsFiveShots) {
    Cast(12);
    const int32_t turns[5] = {400, 200, 0, -200, -400};
    for (int k = 0; k < 5; ++k) {
        EXPECT_EQ(Launch(0), -200 + 100 * k);
        Fire(12);
        EXPECT_EQ(S16At(P(PLAYER_DRAWN_ANGLES + 2)), 0) << "the view is given back";
        const std::vector<uint32_t> live = LiveEffects();
        ASSERT_EQ(live.size(), size_t(k + 1));
        const uint32_t e = live.back();
        EXPECT_EQ(R8(e + EFFECT_TYPE), 12u);
        const double a = turns[k] * 2 * M_PI / 4096;
        EXPECT_NEAR(S16At(e + EFFECT_VZ), 150 * std::cos(a), 1.5) << "shot " << k;
        EXPECT_NEAR(std::abs(S16At(e + EFFECT_VX)), 150 * std::abs(std::sin(a)), 1.5) << "shot " << k;
    }
    // The outer shots mirror each other.
    const std::vector<uint32_t> live = LiveEffects();
    EXPECT_NEAR(S16At(live[0] + EFFECT_VX), -S16At(live[4] + EFFECT_VX), 1);
    EXPECT_NE(S16At(live[0] + EFFECT_VX), 0);
}

TEST_F(SpellTest, SpellThirteenMakesFourEffectsAShot) {
    Cast(13);
    for (int shot = 0; shot < R8(P(PLAYER_SPELL_SHOTS)); ++shot) Fire(13);
    const std::vector<uint32_t> live = LiveEffects();
    EXPECT_EQ(live.size(), 28u);
    for (uint32_t e : live) EXPECT_EQ(R8(e + EFFECT_TYPE), 13u);
}

TEST_F(SpellTest, StillEffectsGetAStillVelocityWhateverTheStackHeld) {
    // The console handed these types its velocity buffer unfilled.
    for (uint32_t spell : {14u, 16u, 19u, 15u, 17u}) {
        SetUp();
        Ram_Fill(ram, cpu[SP] - 0x400, 0x7F, 0x400);
        Fire(spell);
        const std::vector<uint32_t> live = LiveEffects();
        ASSERT_EQ(live.size(), 1u) << spell;
        const uint32_t e = live[0];
        EXPECT_EQ(R8(e + EFFECT_TYPE), spell);
        EXPECT_EQ(R8(e + EFFECT_KIND), SPELL_EFFECT_FLAGS_AURA);
        for (uint32_t k = 0; k < 3; ++k) EXPECT_EQ(S16At(e + EFFECT_VELOCITY + 2 * k), 0) << spell;
        EXPECT_EQ(R8(e + EFFECT_SUBSTEP), 0u) << spell;
        if (spell == 15) {
            EXPECT_EQ(S16At(P(PLAYER_GUARD_BUFF)), 900);
        } else if (spell == 17) {
            EXPECT_EQ(S16At(P(PLAYER_ARMOUR_BUFF)), 900);
        } else {
            // The healing ones stand where the player stands (the buffs'
            // auras are drawn in view space).
            EXPECT_EQ(S32At(e + EFFECT_X), PX);
            EXPECT_EQ(S32At(e + EFFECT_Z), PZ);
        }
        TearDown();
    }
    SetUp();
}

TEST_F(SpellTest, TheAimPicksTheEnemyInFrontAndSpellElevenTimesItsFuse) {
    // An enemy straight ahead (+z): spell 11's argument is distance / 600
    // - 8, at least 2; none in front gives 10. (The distances are a little
    // past a multiple of 600: the game's square root may come out one short.)
    Type(0);
    const uint32_t aimed = Action(0, ENEMY_ACT_AIMED_AT);
    struct Case {
        int32_t distance;
        int32_t fuse;
    };
    for (const Case c : {Case{6000, 2}, Case{12100, 12}, Case{9700, 8}, Case{3000, 2}, Case{-6000, 10}}) {
        Ram_Fill(ram, EFFECT_POOL, 0, EFFECT_SLOT_COUNT * EFFECT_SLOT_SIZE);
        ClearPool();
        const uint32_t s = Enemy(7, 0, PX, PY, PZ + c.distance);
        W32(SPELL_TARGET, 0xDEAD);
        Fire(11);
        const std::vector<uint32_t> live = LiveEffects();
        ASSERT_EQ(live.size(), 1u);
        EXPECT_EQ(R8(live[0] + EFFECT_TYPE), 103u);
        EXPECT_EQ(S16At(live[0] + EFFECT_WORK_64), c.fuse) << c.distance;
        EXPECT_EQ(S16At(live[0] + EFFECT_VY), 0) << "flies level";
        if (c.distance > 0) {
            EXPECT_EQ(R32(SPELL_TARGET), s);
            EXPECT_EQ(R32(s + ENEMY_ACTION_RECORD), aimed) << "the enemy reacts to being aimed at";
        } else {
            EXPECT_EQ(R32(SPELL_TARGET), 0u);
            EXPECT_EQ(R32(s + ENEMY_ACTION_RECORD), 0u);
        }
    }
}

TEST_F(SpellTest, AnEnemyThatNeverApproachesIsAimedAtButDoesNotReact) {
    Type(0);
    Action(0, ENEMY_ACT_AIMED_AT);
    const uint32_t s = Enemy(3, 0, PX, PY, PZ + 5000);
    W32(s + ENEMY_FLAGS, ENEMY_FLAG_NO_APPROACH);
    const uint32_t got = Core_Call(ram, cpu, AimPlayerSpell, {500, 0, 0, effect_test::POINT});
    EXPECT_EQ(got, s);
    EXPECT_EQ(R32(SPELL_TARGET), s);
    EXPECT_EQ(R32(s + ENEMY_ACTION_RECORD), 0u);
}

TEST_F(SpellTest, IdsPastTheLastProjectileMakeNothing) {
    for (uint32_t spell : {18u, 20u, 33u, 41u, 53u, 64u, 255u}) {
        const std::vector<uint8_t> before = Snapshot();
        Fire(spell);
        EXPECT_EQ(Snapshot(), before) << spell;
    }
}

}  // namespace

// Spell 0 without a target: the aimed position (eye plus the launch
// offset, facing +z) moved one velocity step of 5000 in x and z; the effect
// does not move.
TEST_F(SpellTest, SpellZeroStepsItsPointAheadWithoutATarget) {
    Cast(0);
    const int32_t l[3] = {Launch(0), Launch(1), Launch(2)};
    Fire(0);
    const std::vector<uint32_t> live = LiveEffects();
    ASSERT_EQ(live.size(), 1u);
    const uint32_t e = live[0];
    EXPECT_EQ(R8(e + EFFECT_TYPE), 111u);
    EXPECT_NEAR(S32At(e + EFFECT_X), PX + l[0], 2);
    EXPECT_NEAR(S32At(e + EFFECT_Y), PY - 1600 + l[1], 2);
    EXPECT_NEAR(S32At(e + EFFECT_Z), PZ + l[2] + 5000, 2);
    EXPECT_EQ(S16At(e + EFFECT_VX), 0);
    EXPECT_EQ(S16At(e + EFFECT_VZ), 0);
}

// Spell 13's shake: each velocity part of each of its four effects differs
// from the aimed velocity (800 along +z) by (random >> 9) - 32, -32..31,
// the twelve parts spread over that range.
TEST_F(SpellTest, SpellThirteenShakesEachVelocityPart) {
    Cast(13);
    Bios_SetRandSeed(777);
    Fire(13);
    const std::vector<uint32_t> live = LiveEffects();
    ASSERT_EQ(live.size(), 4u);
    int lowest = 100, highest = -100;
    for (uint32_t e : live) {
        const int shake[3] = {S16At(e + EFFECT_VX), S16At(e + EFFECT_VY), S16At(e + EFFECT_VZ) - 800};
        for (int s : shake) {
            EXPECT_GE(s, -32);
            EXPECT_LE(s, 31);
            lowest = std::min(lowest, s);
            highest = std::max(highest, s);
        }
    }
    EXPECT_LE(lowest, -16);
    EXPECT_GE(highest, 16);
}

// Spell 52, the last id that launches, makes its effect 119; spell 11 flies
// level whatever the view's pitch (the velocity's vertical part 0).
TEST_F(SpellTest, TheLastLaunchingIdAndSpellElevenFlyingLevel) {
    Fire(52);
    std::vector<uint32_t> live = LiveEffects();
    ASSERT_EQ(live.size(), 1u);
    EXPECT_EQ(R8(live[0] + EFFECT_TYPE), 119u);
    TearDown();
    SetUp();
    W16(P(PLAYER_DRAWN_ANGLES), 300);  // pitched
    Fire(11);
    live = LiveEffects();
    ASSERT_EQ(live.size(), 1u);
    EXPECT_EQ(R8(live[0] + EFFECT_TYPE), 103u);
    EXPECT_EQ(S16At(live[0] + EFFECT_VY), 0);
    EXPECT_GT(S16At(live[0] + EFFECT_VZ), 500) << "still ahead";
}

// Spell 3 with a target: the quake's point is where the enemy will be, its
// position plus its velocity x 16384 / 600, on open floor; the enemy moves
// along all three axes so that each part is seen. The falling effect keeps
// that point's height (+68) and starts 2730 back in x and z from a landing
// spot within 512 of it. Spell 11's fuse divides the distance by 600
// exactly: an enemy 10200 ahead, whose distance the game's root puts a
// little short of it (between 599 x 17 and 600 x 17), gives 16 - 8 = 8.
TEST_F(SpellTest, SpellThreeLeadsItsTargetAndSpellElevenDividesBySixHundred) {
    Type(0);
    const uint32_t s = Enemy(7, 0, PX, PY, PZ + 5000);
    W16(s + 80, 30);       // vx
    W16(s + 80 + 2, -30);  // vy
    W16(s + 80 + 4, -60);  // vz
    W32(SPELL_TARGET, 0xDEAD);
    Fire(3);
    std::vector<uint32_t> live = LiveEffects();
    ASSERT_EQ(live.size(), 1u);
    EXPECT_EQ(R8(live[0] + EFFECT_TYPE), 114u);
    EXPECT_EQ(R32(SPELL_TARGET), s);
    EXPECT_EQ(S32At(live[0] + EFFECT_WORK_68), PY - 30 * 16384 / 600);
    EXPECT_NEAR(S32At(live[0] + EFFECT_X) + 2730, PX + 30 * 16384 / 600, 512);
    EXPECT_NEAR(S32At(live[0] + EFFECT_Z) + 2730, PZ + 5000 - 60 * 16384 / 600, 512);

    Ram_Fill(ram, EFFECT_POOL, 0, EFFECT_SLOT_COUNT * EFFECT_SLOT_SIZE);
    ClearPool();
    W32(s + ENEMY_Z, uint32_t(PZ + 10200));
    Fire(11);
    live = LiveEffects();
    ASSERT_EQ(live.size(), 1u);
    EXPECT_EQ(S16At(live[0] + EFFECT_WORK_64), 8);
}

// Spell 3's lead point inside the map (a target falling fast: the lead lies
// 2730 under the floor) is given up for the target's own place.
TEST_F(SpellTest, SpellThreesLeadIntoTheFloorFallsBackToTheTargetsPlace) {
    Type(0);
    const uint32_t s = Enemy(7, 0, PX + 300, PY, PZ + 5000);
    W16(s + 80, 0);
    W16(s + 80 + 2, 100);
    W16(s + 80 + 4, 0);
    Fire(3);
    const std::vector<uint32_t> live = LiveEffects();
    ASSERT_EQ(live.size(), 1u);
    EXPECT_EQ(R8(live[0] + EFFECT_TYPE), 114u);
    EXPECT_EQ(S32At(live[0] + EFFECT_WORK_68), PY) << "the target's own height, not " << PY + 100 * 16384 / 600;
    EXPECT_NEAR(S32At(live[0] + EFFECT_X) + 2730, PX + 300, 512);
    EXPECT_NEAR(S32At(live[0] + EFFECT_Z) + 2730, PZ + 5000, 512);
}

// Spell 13's four effects start from the four launch offsets of the table at
// 0x8006E200 (8 bytes an entry), and spells 42 and 43's satellites from
// entries 1-4 of the table at 0x8006E1D8, each of its entry's type (+6):
// with the view at 0 an offset (x, y, z) is x right, y down, z forward from
// the eye 1600 above the feet.
TEST_F(SpellTest, LaunchTablesPlaceEachEffect) {
    const int16_t offsets13[4][3] = {{-300, 100, 500}, {250, -150, 450}, {0, 300, 700}, {120, 0, 350}};
    for (uint32_t i = 0; i < 4; ++i)
        for (uint32_t k = 0; k < 3; ++k) W16(0x8006E200 + 8 * i + 2 * k, uint16_t(offsets13[i][k]));
    Fire(13);
    std::vector<uint32_t> live = LiveEffects();
    ASSERT_EQ(live.size(), 4u);
    for (uint32_t i = 0; i < 4; ++i) {
        SCOPED_TRACE(i);
        EXPECT_NEAR(S32At(live[i] + EFFECT_X), PX + offsets13[i][0], 2);
        EXPECT_NEAR(S32At(live[i] + EFFECT_Y), PY - 1600 + offsets13[i][1], 2);
        EXPECT_NEAR(S32At(live[i] + EFFECT_Z), PZ + offsets13[i][2], 2);
    }
    Ram_Fill(ram, EFFECT_POOL, 0, EFFECT_SLOT_COUNT * EFFECT_SLOT_SIZE);
    ClearPool();
    const int16_t offsets42[5][3] = {{0, 0, 600}, {-400, 0, 600}, {400, 0, 600}, {0, -400, 600}, {0, 400, 600}};
    const uint8_t types[5] = {0, 1, 2, 3, 4};
    for (uint32_t i = 0; i < 5; ++i) {
        for (uint32_t k = 0; k < 3; ++k) W16(0x8006E1D8 + 8 * i + 2 * k, uint16_t(offsets42[i][k]));
        W8(0x8006E1D8 + 8 * i + 6, types[i]);
    }
    Fire(42);
    live = LiveEffects();
    ASSERT_EQ(live.size(), 5u);
    for (uint32_t i = 0; i < 5; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(R8(live[i] + EFFECT_TYPE), i == 0 ? 113u : types[i]);
        EXPECT_NEAR(S32At(live[i] + EFFECT_X), PX + offsets42[i][0], 2);
        EXPECT_NEAR(S32At(live[i] + EFFECT_Y), PY - 1600 + offsets42[i][1], 2);
        EXPECT_NEAR(S32At(live[i] + EFFECT_Z), PZ + offsets42[i][2], 2);
    }
}
