// Effect updates by type on the test map, run frame by frame by the game's
// effect loop: the ball's one bounce and its glow to the end, the healing
// effect's step, the splash; the emitters' levels, spreads and rings; the
// drain and the binding trail on an enemy to their ends, the guards of the
// chains (a drain with no model, a trail round an enemy of radius 0, a
// pillar whose parent index reads negative) and the dispatch's fallback.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <set>
#include <string>

#include "console/geometry/fixed_math.h"
#include "core/arith.h"
#include "core/bios.h"
#include "game/core/body_collision.h"
#include "game/core/map_grid.h"
#include "game/objects/effect_emitters.h"
#include "game/objects/effect_hits.h"
#include "game/objects/effect_update.h"
#include "game/objects/enemy_damage.h"
#include "game/render/map_lighting.h"
#include "game/render/model_packs.h"
#include "tests/game/objects/effect_fixture.h"
#include "tests/support/rand_seeds.h"
#include "tools/lib/model_pack_writer.h"
#include "tools/lib/tmd_writer.h"

using namespace effect_test;

namespace {

constexpr int32_t FLOOR = enemy_test::FLOOR_Y;
constexpr int32_t TX = 30;                 // the tile the tests start in
constexpr int32_t CX = TX * 2048 + 1024;  // its centre
constexpr int32_t CZ = TX * 2048 + 1024;

struct EffectUpdateTest : EffectFixture {
    // One frame of the game's effect loop.
    void Frame() { Call(UpdateEffects); }
    size_t LiveCount() const {
        size_t n = 0;
        for (uint32_t i = 0; i < EFFECT_SLOT_COUNT; ++i) n += Free(EffectSlotAddr(i)) ? 0 : 1;
        return n;
    }
    // A call with the current effect set as the loop sets it.
    void AsCurrent(uint32_t e) {
        MakeCurrent(e);
        W32(CURRENT_EFFECT_INDEX, (e - EFFECT_POOL) / EFFECT_SLOT_SIZE);
    }
};

// ---- The ball -------------------------------------------------------------------

TEST_F(EffectUpdateTest, TheBallBouncesOnceOffAWallThenFallsGlowsOutAndIsFreed) {
    // Eastward at 200 a frame, 1500 above the floor, toward a wall two
    // tiles on; its flags hurt enemies only, and there are none.
    Wall(TX + 2, TX);
    Position(POSITION, CX, FLOOR - 1500, CZ);
    Vector(VELOCITY, 200, 0, 0);
    const uint32_t e = Spawn({10, 0x02, 1, POSITION, VELOCITY});
    ASSERT_NE(e, 0u);
    std::vector<uint8_t> phase;
    std::vector<int16_t> vy, blend;
    std::vector<int32_t> x;
    for (int f = 0; f < 70 && !Free(e); ++f) {
        Frame();
        phase.push_back(R8(e + EFFECT_WORK_64));
        vy.push_back(int16_t(S16At(e + EFFECT_VY)));
        blend.push_back(int16_t(S16At(e + EFFECT_LIGHT_BLEND)));
        x.push_back(S32At(e + EFFECT_X));
    }
    ASSERT_TRUE(Free(e)) << "it ended within its life";
    // Flying, then thrown back once (phase 1), then spent (phase 2).
    size_t first = 0;
    while (first < phase.size() && phase[first] == 0) ++first;
    ASSERT_LT(first, phase.size());
    ASSERT_GT(first, 2u) << "it flew before it met the wall";
    size_t second = first;
    while (second < phase.size() && phase[second] == 1) ++second;
    ASSERT_LT(second, phase.size());
    for (size_t i = second; i < phase.size(); ++i) EXPECT_EQ(phase[i], 2) << "no third phase, no second bounce";
    EXPECT_LT(x[first], TX * 2048 + 2 * 2048) << "stepped back out of the wall";
    EXPECT_EQ(vy[first], -100) << "thrown up at 100";
    // Falling from there: 13 a frame, straight down.
    for (size_t i = first + 1; i < second; ++i) {
        EXPECT_EQ(vy[i], vy[i - 1] + 13) << i;
        EXPECT_EQ(x[i], x[first]) << "no sideways motion after the bounce";
    }
    EXPECT_GT(second, first + 8) << "it rose and fell before it met the floor";
    // At the floor: drawn with light record 66 from a blend of 1024, 256
    // more a frame, freed on reaching 4096.
    EXPECT_EQ(R8(e + EFFECT_DRAW_BYTE), 1);
    EXPECT_EQ(R8(e + EFFECT_LIGHT_RECORD), 66);
    EXPECT_EQ(blend[second], 1024);
    for (size_t i = second + 1; i < blend.size(); ++i) EXPECT_EQ(blend[i], blend[i - 1] + 256);
    EXPECT_EQ(blend.back(), 4096);
    EXPECT_EQ(blend.size() - second, 13u);
    EXPECT_TRUE(g_enemyHits.empty());
}

// ---- Healing ----------------------------------------------------------------------

TEST_F(EffectUpdateTest, TheHealingEffectHealsSixtyOnTheFrameItsLifeIsFourNeverPastTheMaximum) {
    struct Case {
        uint16_t hp, max, healed;
    };
    for (const Case& c : {Case{100, 200, 160}, Case{180, 200, 200}, Case{200, 200, 200}, Case{0, 50, 50}}) {
        ClearPool();
        W16(PLAYER_RECORD + PLAYER_HP, c.hp);
        W16(PLAYER_RECORD + PLAYER_MAX_HP, c.max);
        const uint32_t e = Spawn({10, 0, 16, POSITION, 0});
        ASSERT_NE(e, 0u);
        std::vector<uint16_t> hp;
        std::vector<int16_t> life;  // as the update saw it (the loop counts down first)
        while (!Free(e) && hp.size() < 12) {
            Frame();
            hp.push_back(R16(PLAYER_RECORD + PLAYER_HP));
            life.push_back(int16_t(S16At(e + EFFECT_LIFE)));
        }
        EXPECT_TRUE(Free(e)) << "gone after its life of 8";
        EXPECT_EQ(life, (std::vector<int16_t>{7, 6, 5, 4, 3, 2, 1, 0, -1}));
        for (size_t i = 0; i < hp.size(); ++i)
            EXPECT_EQ(hp[i], life[i] > 4 ? c.hp : c.healed) << "hp " << c.hp << " at life " << life[i];
    }
}

// ---- Emitters ---------------------------------------------------------------------

TEST_F(EffectUpdateTest, AnImpactSplashesFromTheLevelDownToItsDepthAndNowhereElse) {
    const int32_t g = -3000;
    struct Case {
        int32_t y;
        bool splash;
    };
    for (const Case& c : {Case{g, true}, Case{g + 500, true}, Case{g + 250, true}, Case{g - 1, false},
                          Case{g + 501, false}, Case{0x7FFFFFFF, false}}) {
        ClearPool();
        W32(COLLISION_SURFACE, uint32_t(g));
        Position(POINT, 1234, c.y, -5678);
        EXPECT_EQ(CallWith(SpawnImpactEffect, {POINT, 8192, 16384, 500}), c.splash ? 1u : 0u) << c.y;
        const std::vector<uint32_t> splashes = OfType(EFFECT_TYPE_SPLASH);
        ASSERT_EQ(splashes.size(), c.splash ? 1u : 0u) << c.y;
        if (!c.splash) continue;
        const uint32_t s = splashes[0];
        EXPECT_EQ(S32At(s + EFFECT_X), 1234);
        EXPECT_EQ(S32At(s + EFFECT_Y), g) << "on the level itself";
        EXPECT_EQ(S32At(s + EFFECT_Z), -5678);
        EXPECT_EQ(S16At(s + EFFECT_SCALE_X), 8192);
        EXPECT_EQ(S16At(s + EFFECT_WORK_64), 16384);
    }
    // A full pool loses the splash; it was asked for all the same.
    for (uint32_t n = 0; n < EFFECT_SLOT_COUNT; ++n) Live(n, 0, 101, 0, 0, 0);
    Position(POINT, 0, g, 0);
    EXPECT_EQ(CallWith(SpawnImpactEffect, {POINT, 8192, 8192, 500}), 1u);
}

TEST_F(EffectUpdateTest, ASplashRingStartsAtThePointSpreadsTheRestAndSizesThemWithinTheJitter) {
    const int32_t g = -128, spread = 400, across = 8192, height = 4096, jitter = 1024;
    W32(COLLISION_SURFACE, uint32_t(g));
    Position(POINT, 50000, g + 200, 60000);
    Bios_SetRandSeed(77);
    EXPECT_EQ(CallWith(SpawnSplashRing, {POINT, 12, U32(spread), U32(across), U32(height), U32(jitter)}), 1u);
    const std::vector<uint32_t> s = OfType(EFFECT_TYPE_SPLASH);
    ASSERT_EQ(s.size(), 12u);
    EXPECT_EQ(S32At(s[0] + EFFECT_X), 50000) << "the first at the point itself";
    EXPECT_EQ(S32At(s[0] + EFFECT_Z), 60000);
    std::set<int32_t> sizes;
    for (uint32_t e : s) {
        EXPECT_EQ(S32At(e + EFFECT_Y), g) << "every splash on the level";
        EXPECT_LE(std::abs(S32At(e + EFFECT_X) - 50000), spread);
        EXPECT_LE(std::abs(S32At(e + EFFECT_Z) - 60000), spread);
        // Across x k >> 12, k = 4096 + RandomCentered(jitter): -1024 .. 1023.
        const int32_t a = S16At(e + EFFECT_SCALE_X);
        EXPECT_GE(a, across * (4096 - jitter) / 4096) << "never below the jitter";
        EXPECT_LT(a, across * (4096 + jitter) / 4096) << "never above it (the jitter is not halved)";
        const int32_t k = a * 4096 / across;
        EXPECT_NEAR(S16At(e + EFFECT_WORK_64), height * k / 4096, 1) << "the height by the same factor";
        sizes.insert(a);
    }
    EXPECT_GT(sizes.size(), 6u) << "sizes of their own";
    // The same draws again, from the same seed: two for each size (the
    // jitter's whole range, r1 + r2 - 32768 scaled by jitter / 32768, not
    // half of it), then one for each offset.
    Bios_SetRandSeed(77);
    int32_t dx = 0, dz = 0;
    for (uint32_t i = 0; i < s.size(); ++i) {
        const int64_t r1 = int32_t(Core_Call(ram, cpu, BiosStub_Rand)), r2 = int32_t(Core_Call(ram, cpu, BiosStub_Rand));
        const int64_t k = (((r1 + r2 - 32768) * jitter) >> 15) + 4096;
        EXPECT_EQ(S32At(s[i] + EFFECT_X), 50000 + dx) << i;
        EXPECT_EQ(S32At(s[i] + EFFECT_Z), 60000 + dz) << i;
        EXPECT_EQ(S16At(s[i] + EFFECT_SCALE_X), int32_t((across * k) >> 12)) << i;
        EXPECT_EQ(S16At(s[i] + EFFECT_WORK_64), int32_t((height * k) >> 12)) << i;
        dx = int32_t((int64_t(spread) * int32_t(Core_Call(ram, cpu, BiosStub_Rand))) >> 14) - spread;
        dz = int32_t((int64_t(spread) * int32_t(Core_Call(ram, cpu, BiosStub_Rand))) >> 14) - spread;
    }
    // Count 0 is at the level all the same; above it or deeper than 500,
    // nothing.
    const size_t live = LiveCount();
    EXPECT_EQ(CallWith(SpawnSplashRing, {POINT, 0, 400, 8192, 8192, 1024}), 1u);
    Position(POINT, 0, g - 1, 0);
    EXPECT_EQ(CallWith(SpawnSplashRing, {POINT, 3, 400, 8192, 8192, 1024}), 0u);
    Position(POINT, 0, g + 501, 0);
    EXPECT_EQ(CallWith(SpawnSplashRing, {POINT, 3, 400, 8192, 8192, 1024}), 0u);
    EXPECT_EQ(LiveCount(), live);
}

TEST_F(EffectUpdateTest, ABurstRingThrowsItsFlamesAQuarterTurnApartAndARingOfNoneTrapsNothing) {
    const uint32_t parent = Live(9, 0x12, 106, 10000, -2000, 20000, 30, -40, 50);
    AsCurrent(parent);
    // The same first random number the ring will draw.
    Bios_SetRandSeed(5);
    const int32_t a0 = int32_t(Core_Call(ram, cpu, BiosStub_Rand));
    Bios_SetRandSeed(5);
    CallWith(SpawnBurstRing, {4, 1000, U32(-300), 44});
    const std::vector<uint32_t> flames = OfType(EFFECT_TYPE_BURST_FLAME);
    ASSERT_EQ(flames.size(), 4u);
    for (uint32_t i = 0; i < 4; ++i) {
        const uint32_t f = flames[i];
        const int32_t a = a0 + 1024 * int32_t(i);
        EXPECT_EQ(S16At(f + EFFECT_VX), (Geo_CosFixed(ram, a) * 1000) >> 12) << i;
        EXPECT_EQ(S16At(f + EFFECT_VY), -300);
        EXPECT_EQ(S16At(f + EFFECT_VZ), (Geo_SinFixed(ram, a) * 1000) >> 12) << i;
        EXPECT_EQ(R8(f + EFFECT_WORK_64), 9u) << "each knows its parent";
        EXPECT_EQ(S16At(f + EFFECT_WORK_66), 44) << "its gravity";
        EXPECT_EQ(R8(f + EFFECT_KIND), 0x13u) << "hurting both sides";
        EXPECT_EQ(S32At(f + EFFECT_X), 10000 - 30) << "from where the parent was a frame ago";
        EXPECT_EQ(S32At(f + EFFECT_Y), -2000 + 40);
        EXPECT_EQ(S32At(f + EFFECT_Z), 20000 - 50);
    }
    // n = 0: the console divided 4096 by it first; now nothing happens.
    const size_t live = LiveCount();
    StartCapture();
    CallWith(SpawnBurstRing, {0, 1000, 0, 0});
    EXPECT_EQ(EndCapture(), "") << "no break line";
    EXPECT_EQ(LiveCount(), live);
}

TEST_F(EffectUpdateTest, AParticleWithTheEffectAtItsCentreMovesExactlyWithIt) {
    const uint32_t parent = Live(2, 0x12, 9, -7000, -900, 3300, 123, -45, 678);
    AsCurrent(parent);
    CallWith(EmitEffectParticle, {parent, U32(-1), U32(-3), 2048, U32(-64), 9, 14, 3, 4096, 0, 0, 0, 0, 0});
    const std::vector<uint32_t> p = OfType(EFFECT_TYPE_PARTICLE);
    ASSERT_EQ(p.size(), 1u);
    EXPECT_EQ(S32At(p[0] + EFFECT_X), -7000);
    EXPECT_EQ(S32At(p[0] + EFFECT_Y), -900);
    EXPECT_EQ(S32At(p[0] + EFFECT_Z), 3300);
    EXPECT_EQ(S16At(p[0] + EFFECT_VX), 123);
    EXPECT_EQ(S16At(p[0] + EFFECT_VY), -45);
    EXPECT_EQ(S16At(p[0] + EFFECT_VZ), 678);
    EXPECT_EQ(R8(p[0] + EFFECT_KIND), 0u) << "harmless";
    // The random box: m2 + rand x m1 >> 15 on each axis, three draws x, y, z.
    Bios_SetRandSeed(8);
    int32_t r[3];
    for (int32_t& v : r) v = int32_t(Core_Call(ram, cpu, BiosStub_Rand));
    Bios_SetRandSeed(8);
    CallWith(EmitEffectParticle, {parent, U32(-1), U32(-2), 2048, 0, 9, 14, 3, 512, U32(-256), 100, 7, 2000, U32(-1000)});
    const std::vector<uint32_t> q = OfType(EFFECT_TYPE_PARTICLE);
    ASSERT_EQ(q.size(), 2u);
    EXPECT_EQ(S16At(q[1] + EFFECT_VX), -256 + ((r[0] * 512) >> 15));
    EXPECT_EQ(S16At(q[1] + EFFECT_VY), 7 + ((r[1] * 100) >> 15));
    EXPECT_EQ(S16At(q[1] + EFFECT_VZ), -1000 + ((r[2] * 2000) >> 15));
}

TEST_F(EffectUpdateTest, ASplashRisesAndFallsOverEightFramesThenGoes) {
    Position(POSITION, 0, FLOOR, 0);
    const uint32_t e = Spawn({10, 0, EFFECT_TYPE_SPLASH, POSITION, 0, 8192, 6000});
    ASSERT_NE(e, 0u);
    for (int k = 1; k < 8; ++k) {
        Frame();
        ASSERT_FALSE(Free(e)) << k;
        EXPECT_EQ(S16At(e + EFFECT_SCALE_Y), int16_t((Geo_SinFixed(ram, k * 256) * 6000) >> 12)) << k;
    }
    Frame();
    EXPECT_TRUE(Free(e)) << "gone at 8";
}

// ---- The drain ---------------------------------------------------------------------

TEST_F(EffectUpdateTest, ADrainOnAnEnemyWithoutAModelSendsSixteenParticlesToVertexZeroAndEndsAtOnce) {
    Type(0);
    const uint32_t enemy = Enemy(4, 0, CX + 3000, FLOOR, CZ);
    W16(enemy + ENEMY_HP, 30000);
    Spell(5, 0, {0, 900});
    Position(POSITION, CX, FLOOR - 800, CZ);
    // The console left the step to whatever lay in its register here.
    const uint32_t drain = Spawn({10, 0x12, 5, POSITION, 0, 4});
    ASSERT_NE(drain, 0u);
    Frame();
    const std::vector<uint32_t> parts = OfType(105);
    ASSERT_EQ(parts.size(), 16u);
    for (uint32_t p : parts) {
        EXPECT_EQ(S16At(p + EFFECT_WORK_66), 0) << "every one heads for vertex 0";
        EXPECT_EQ(R8(p + EFFECT_WORK_65), 4u);
        EXPECT_EQ(R8(p + EFFECT_WORK_64), (drain - EFFECT_POOL) / EFFECT_SLOT_SIZE);
    }
    EXPECT_EQ(S16At(drain + EFFECT_LIFE), 1) << "nothing to drain: it ends";
    // Next frame: none attached, all let go; the hit is dealt with a share
    // of 0, and the drain is freed.
    Frame();
    EXPECT_TRUE(Free(drain));
    for (uint32_t p : parts) EXPECT_EQ(R8(p + EFFECT_STATE), 2) << "let go";
    ASSERT_EQ(g_enemyHits.size(), 1u);
    EXPECT_EQ(g_enemyHits[0].args[0], enemy);
    // No particle held on: the hit DamageEnemy deals with multiplier 0
    // (not the full share's).
    const uint32_t viaDrain = g_enemyHits[0].args[1];
    const uint32_t power = R16(PLAYER_RECORD + PLAYER_MAG);
    auto direct = [&](uint32_t multiplier) {
        g_enemyHits.clear();
        CallWith(DamageEnemy, {4, power, 0, 900, 0, 0, 0, 0, 0, 0, multiplier, 0x12, enemy + ENEMY_X});
        return g_enemyHits.at(0).args[1];
    };
    EXPECT_EQ(viaDrain, direct(0));
    EXPECT_NE(viaDrain, direct(4096));
    // The released particles fall and shrink until the floor takes them.
    for (int f = 0; f < 80 && !OfType(105).empty(); ++f) Frame();
    EXPECT_TRUE(OfType(105).empty());
}

TEST_F(EffectUpdateTest, ADrainDealsTheShareOfItsParticlesThatHeldOn) {
    // The drain's last step with eight particles sent: all of them, half
    // or none attached. The hit is the one DamageEnemy deals with the
    // multiplier k x 4096 / n, the player's magic as power, magic from the
    // player, from the enemy's own position.
    Type(0);
    const uint32_t enemy = Enemy(4, 0, CX + 3000, FLOOR, CZ);
    W16(PLAYER_RECORD + PLAYER_MAG, 10);
    Spell(5, 0, {0, 20, 0, 0, 0, 0, 3});
    const uint32_t drain = Live(0, 0x12, 5, CX, FLOOR - 800, CZ);
    struct Share {
        uint32_t held, multiplier;
    };
    for (const Share& s : {Share{8, 4096}, Share{4, 2048}, Share{1, 512}, Share{0, 0}}) {
        for (uint32_t n = 1; n < EFFECT_SLOT_COUNT; ++n) W8(EffectSlotAddr(n) + EFFECT_KIND, EFFECT_FREE);
        for (uint32_t i = 0; i < 8; ++i) {
            const uint32_t p = Live(1 + i, 0x12, 105, CX, FLOOR - 800, CZ);
            W16(p + EFFECT_LIFE, 30);
            W8(p + EFFECT_WORK_64, 0);
            W8(p + EFFECT_WORK_65, 4);
            W8(p + EFFECT_STATE, i < s.held ? 1 : 0);
        }
        // Another drain's particle is none of its business.
        const uint32_t other = Live(20, 0x12, 105, CX, FLOOR - 800, CZ);
        W8(other + EFFECT_WORK_64, 7);
        W8(other + EFFECT_STATE, 1);
        W16(other + EFFECT_LIFE, 30);
        W8(drain + EFFECT_KIND, 0x12);
        W8(drain + EFFECT_STATE, 1);
        W16(drain + EFFECT_LIFE, 40);
        W8(drain + EFFECT_WORK_65, 4);
        W8(drain + EFFECT_WORK_64, 8);
        W16(drain + EFFECT_WORK_66, 0);  // every particle arrived or was lost
        W16(enemy + ENEMY_HP, 30000);
        W16(PLAYER_RECORD + PLAYER_MAG, 10);
        g_enemyHits.clear();
        AsCurrent(drain);
        Call(UpdateParticleEffect);
        EXPECT_TRUE(Free(drain));
        ASSERT_EQ(g_enemyHits.size(), 1u) << s.held;
        const uint32_t viaDrain = g_enemyHits[0].args[1];
        const uint16_t hpViaDrain = R16(enemy + ENEMY_HP);
        for (uint32_t i = 0; i < 8; ++i) {
            const uint32_t p = EffectSlotAddr(1 + i);
            if (i < s.held) {
                EXPECT_EQ(S16At(p + EFFECT_LIFE), 1) << "a held one ends next frame";
            } else {
                EXPECT_EQ(R8(p + EFFECT_STATE), 2) << "the others let go";
            }
        }
        EXPECT_EQ(S16At(other + EFFECT_LIFE), 30);
        EXPECT_EQ(R8(other + EFFECT_STATE), 1);
        // The same hit given directly.
        W16(enemy + ENEMY_HP, 30000);
        g_enemyHits.clear();
        CallWith(DamageEnemy, {4, 10, 0, 20, 0, 0, 0, 0, 3, 0, s.multiplier, 0x12, enemy + ENEMY_X});
        ASSERT_EQ(g_enemyHits.size(), 1u);
        EXPECT_EQ(viaDrain, g_enemyHits[0].args[1]) << s.held << " of 8 held";
        EXPECT_EQ(hpViaDrain, R16(enemy + ENEMY_HP));
        if (s.held != 0) {
            EXPECT_GT(viaDrain, 0u);
        }
    }
    // A drain of no enemy deals nothing.
    W8(drain + EFFECT_KIND, 0x12);
    W8(drain + EFFECT_STATE, 1);
    W8(drain + EFFECT_WORK_65, 255);
    g_enemyHits.clear();
    AsCurrent(drain);
    Call(UpdateParticleEffect);
    EXPECT_TRUE(Free(drain));
    EXPECT_TRUE(g_enemyHits.empty());
}

// ---- The binding trail ---------------------------------------------------------------

struct TrailRun {
    std::vector<uint8_t> states;
    bool freed = false;
    uint32_t held = 0;  // frames the enemy carried the hold flag
};

TEST_F(EffectUpdateTest, ABindingTrailCoilsRoundAnEnemyInItsReactionThenBurstsAndLetsGo) {
    // An enemy reeling from a hit (action 2), in the trail's path.
    Type(0);
    const uint32_t enemy = Enemy(6, 0, CX + 2500, FLOOR, CZ);
    W16(enemy + ENEMY_HP, 30000);
    W8(enemy + ENEMY_ACTION, 2);
    Core_Call(ram, cpu, MarkFootprint, {U32(CX + 2500), U32(CZ), 400, 1});
    Spell(6, 0, {0, 0, 50});
    Position(POSITION, CX, FLOOR - 600, CZ);
    Vector(VELOCITY, 200, 0, 0);
    Vector(ROTATION, 0, 3072, 0);  // heading east
    const uint32_t trail = Spawn({10, 0x12, 6, POSITION, VELOCITY, ROTATION});
    ASSERT_NE(trail, 0u);
    TrailRun run;
    for (int f = 0; f < 200 && !Free(trail); ++f) {
        Frame();
        run.states.push_back(R8(trail + EFFECT_STATE));
        if (R32(enemy + ENEMY_FLAGS) & ENEMY_FLAG_HIT_HOLD) ++run.held;
    }
    ASSERT_TRUE(Free(trail)) << "it ran to its end";
    EXPECT_EQ(OfType(107).size(), 0u) << "its segments went with it";
    // Flying (1), coiled (2) for 60 frames, burst (4).
    size_t coil = 0;
    while (coil < run.states.size() && run.states[coil] != 2) ++coil;
    ASSERT_LT(coil, run.states.size()) << "it caught the enemy";
    size_t coiled = 0;
    while (coil + coiled < run.states.size() && run.states[coil + coiled] == 2) ++coiled;
    EXPECT_EQ(coiled, 60u);
    EXPECT_EQ(run.states[coil + coiled], 4);
    EXPECT_GE(run.held, 60u) << "held while coiled";
    EXPECT_EQ(R32(enemy + ENEMY_FLAGS) & ENEMY_FLAG_HIT_HOLD, 0u) << "let go at the end";
    EXPECT_EQ(g_enemyHits.size(), 1u) << "one hit at the catch";
    EXPECT_GE(OfType(EFFECT_TYPE_PARTICLE).size(), 20u) << "the burst's sparks";
}

TEST_F(EffectUpdateTest, ABindingTrailThatMeetsAWallFadesOverTwentyFourFramesAndItsSegmentsGoOneAfterAnother) {
    Wall(TX + 2, TX);
    Position(POSITION, CX, FLOOR - 600, CZ);
    Vector(VELOCITY, 200, 0, 0);
    Vector(ROTATION, 0, 3072, 0);
    const uint32_t trail = Spawn({10, 0x12, 6, POSITION, VELOCITY, ROTATION});
    ASSERT_NE(trail, 0u);
    std::vector<uint8_t> states;
    std::vector<size_t> segments;
    for (int f = 0; f < 200 && !Free(trail); ++f) {
        Frame();
        states.push_back(R8(trail + EFFECT_STATE));
        segments.push_back(OfType(107).size());
    }
    ASSERT_TRUE(Free(trail));
    size_t fade = 0;
    while (fade < states.size() && states[fade] != 3) ++fade;
    ASSERT_LT(fade, states.size());
    EXPECT_EQ(states.size() - fade, 25u) << "24 frames of fading, freed on the 25th";
    EXPECT_EQ(segments[fade - 1], 8u) << "eight segments while it flew";
    // Segment i gets a life of 3 x i on the frame the fade begins: it is
    // gone 3 x i + 1 frames later.
    for (size_t k = 0; fade + k < segments.size(); ++k)
        EXPECT_EQ(segments[fade + k], 8u - std::min<size_t>(8, (k + 2) / 3)) << k << " frames into the fade";
    EXPECT_TRUE(g_enemyHits.empty());
}

TEST_F(EffectUpdateTest, ATrailCoiledRoundAnEnemyOfRadiusZeroWindsWithoutTurning) {
    // The console divided 100000 by the radius.
    Type(0);
    const uint32_t enemy = Enemy(6, 0, CX, FLOOR, CZ);
    W16(enemy + ENEMY_RADIUS, 0);
    const uint32_t trail = Spawn({10, 0x12, 6, POSITION, 0, ROTATION});
    ASSERT_NE(trail, 0u);
    W8(trail + EFFECT_STATE, 2);
    W8(trail + EFFECT_WORK_70, 6);
    W8(trail + EFFECT_WORK_69, 20);
    W16(trail + EFFECT_ROTATION_W, 300);
    AsCurrent(trail);
    StartCapture();
    Call(UpdateParticleEffect);
    EXPECT_EQ(EndCapture(), "") << "no break line";
    EXPECT_EQ(S16At(trail + EFFECT_ROTATION_W), 300) << "no turn";
    EXPECT_EQ(R8(trail + EFFECT_WORK_69), 21u) << "the coil goes on";
}

// ---- Indices from work bytes ------------------------------------------------------------

TEST_F(EffectUpdateTest, APillarWhoseParentIndexReadsNegativeTakesItsParentAsGone) {
    // Type 46 reads its parent's index as a signed byte; 200 is -56, which
    // pointed before the pool. It is a parent that is gone: the pillar
    // starts to sink.
    for (uint8_t index : {uint8_t(200), uint8_t(255), uint8_t(128)}) {
        ClearPool();
        Position(POSITION, CX, FLOOR, CZ);
        const uint32_t e = Spawn({10, 0, 46, POSITION, 0, index});
        ASSERT_NE(e, 0u);
        AsCurrent(e);
        Call(UpdateParticleEffect);
        EXPECT_EQ(R8(e + EFFECT_WORK_64), 1u) << int(index);
        EXPECT_EQ(S16At(e + EFFECT_WORK_66), 0) << int(index);
    }
    // A live parent keeps it standing.
    Position(POSITION, CX, FLOOR, CZ);
    const uint32_t parent = Live(3, 0, 101, CX, FLOOR - 3000, CZ);
    const uint32_t e = Spawn({10, 0, 46, POSITION, 0, 3});
    ASSERT_NE(e, 0u);
    AsCurrent(e);
    Call(UpdateParticleEffect);
    EXPECT_EQ(R8(e + EFFECT_WORK_64), 0u);
    EXPECT_FALSE(Free(parent));
}

TEST_F(EffectUpdateTest, AFollowerWhoseParentIndexLiesPastThePoolStaysWhereItIs) {
    // Type 109 follows the slot its byte names; 128 and above name none.
    const uint32_t parent = Live(5, 0, 101, CX + 4000, FLOOR - 1000, CZ);
    for (uint8_t index : {uint8_t(128), uint8_t(200), uint8_t(255), uint8_t(5)}) {
        const uint32_t e = Live(0, 0, 109, CX, FLOOR - 1000, CZ);
        W8(e + EFFECT_WORK_64, index);
        const std::vector<uint8_t> before = ReadBytes(EFFECT_POOL, EFFECT_SLOT_COUNT * EFFECT_SLOT_SIZE);
        AsCurrent(e);
        Call(UpdateParticleEffect);
        if (index == 5) {
            EXPECT_GT(S32At(e + EFFECT_X), CX) << "it set off toward its parent";
            EXPECT_EQ(S32At(parent + EFFECT_X), CX + 4000);
        } else {
            EXPECT_EQ(ReadBytes(EFFECT_POOL, EFFECT_SLOT_COUNT * EFFECT_SLOT_SIZE), before) << int(index);
        }
    }
}

// A fused bomb (type 103) rising: each frame it moves by its velocity, then
// vy -= 70 and vx, vz := v x 3000 >> 12; it goes off in the first frame
// that leaves it 7000 or more above the surface under it, with a blast
// column (type 104) of that height d and a ground ring (type 2) of end
// scale d >> 1, growth d >> 4 and multiplier 2048; spent, it shrinks by 128
// of its scale a frame and is freed below 1.
TEST_F(EffectUpdateTest, AFusedBombRisesWithItsDragAndGoesOff7000AboveTheGround) {
    const uint32_t bomb = Live(0, 4, 103, CX, FLOOR - 630, CZ, 1000, 0, -2000);  // the map only
    W8(bomb + EFFECT_STATE, 1);
    W16(bomb + EFFECT_LIFE, 1000);
    int32_t vx = 1000, vy = 0, vz = -2000;
    int frames = 0;
    while (R8(bomb + EFFECT_STATE) == 1 && frames < 40) {
        const int32_t y0 = S32At(bomb + EFFECT_Y);
        Frame();
        ++frames;
        const int32_t y = S32At(bomb + EFFECT_Y);
        EXPECT_EQ(y, y0 + vy) << "frame " << frames;
        vy -= 70;
        vx = (vx * 3000) >> 12;
        vz = (vz * 3000) >> 12;
        const int32_t d = FLOOR - y;
        if (d >= 7000) {
            EXPECT_EQ(R8(bomb + EFFECT_STATE), 2) << "goes off at " << d;
            ASSERT_EQ(OfType(104).size(), 1u);
            EXPECT_EQ(S16At(OfType(104)[0] + EFFECT_SCALE_Y), d) << "the column as high as the bomb was";
            EXPECT_EQ(S32At(OfType(104)[0] + EFFECT_Y), FLOOR) << "on the ground";
            ASSERT_EQ(OfType(2).size(), 1u);
            EXPECT_EQ(S16At(OfType(2)[0] + EFFECT_WORK_64), d >> 1);
            EXPECT_EQ(S16At(OfType(2)[0] + EFFECT_WORK_66), d >> 4);
            EXPECT_EQ(S16At(OfType(2)[0] + EFFECT_WORK_68), 2048);
            break;
        }
        ASSERT_EQ(R8(bomb + EFFECT_STATE), 1) << "still rising at " << d << " above the ground";
        EXPECT_EQ(S16At(bomb + EFFECT_VX), vx) << "frame " << frames;
        EXPECT_EQ(S16At(bomb + EFFECT_VY), vy) << "frame " << frames;
        EXPECT_EQ(S16At(bomb + EFFECT_VZ), vz) << "frame " << frames;
    }
    EXPECT_EQ(frames, 14) << "630 + 70 x k(k-1)/2 reaches 7000 exactly at k = 14";
    // Spent: it shrinks by 128 a frame and goes when below 1: 256, 128, 0.
    W16(bomb + EFFECT_SCALE_X, 256);
    Frame();
    EXPECT_EQ(S16At(bomb + EFFECT_SCALE_X), 128);
    EXPECT_EQ(S16At(bomb + EFFECT_SCALE_Y), 128);
    EXPECT_FALSE(OfType(103).empty());
    Frame();
    EXPECT_TRUE(OfType(103).empty()) << "a scale of 0 is below 1 (its slot may hold a new effect)";
}

// A blast column (type 104) of height h (its scale y) sends one ring
// (type 11) a frame in its first three frames, of size rho = SqrtFixed(
// SqrtFixed(((h x h) >> 12) x h)) >> 3 (the ring keeps rho / 4), the
// product held to 32 bits; its model flickers between static objects 0
// and 1 (128 + (state & 1)).
TEST_F(EffectUpdateTest, ABlastColumnSendsThreeRingsSizedByItsHeightAndFlickers) {
    for (const int32_t h : {4096, 20000, 30000}) {
        ClearPool();
        const uint32_t column = Live(0, 4, 104, CX, FLOOR, CZ);
        W16(column + EFFECT_SCALE_Y, uint16_t(h));
        W16(column + EFFECT_LIFE, 100);
        int64_t v = ((int64_t(h) * h) >> 12) * h;
        if (v > INT32_MAX) v = INT32_MAX;
        const uint32_t inner = Core_Call(ram, cpu, SqrtFixed, {uint32_t(int32_t(v))});
        const int32_t rho = int32_t(Core_Call(ram, cpu, SqrtFixed, {inner})) >> 3;
        for (uint32_t frame = 0; frame < 5; ++frame) {
            Frame();
            EXPECT_EQ(R8(column + EFFECT_MODEL_OBJECT), 128 + (frame & 1)) << "h " << h << " frame " << frame;
            EXPECT_EQ(R8(column + EFFECT_STATE), frame + 1);
            const std::vector<uint32_t> rings = OfType(11);
            EXPECT_EQ(rings.size(), std::min<size_t>(frame + 1, 3)) << "h " << h << " frame " << frame;
            for (uint32_t r : rings) EXPECT_EQ(S16At(r + EFFECT_WORK_64), rho / 4) << "h " << h;
        }
    }
}

// ---- The rows one frame at a time -------------------------------------------------------
//
// Each row called as the effect loop calls it, over a stack left dirty by
// earlier work. The hit class picks the contact: flags 0 report a floor or
// wall (contact 1) at once without a test; flags 2 or 4 are tested against
// the empty test map, far above its floor.

constexpr int32_t HIGH = FLOOR - 20000;  // far above the floor: no surface, no body
constexpr int32_t NO_WATER = 0x40000000;  // a level nothing lies at or below

struct EffectRowTest : EffectUpdateTest {
    void SetUp() override {
        EffectUpdateTest::SetUp();
        W32(COLLISION_SURFACE, uint32_t(NO_WATER));
    }
    // One update of e, as the loop makes it, the stack below sp dirty.
    void Run(uint32_t e) {
        AsCurrent(e);
        Ram_Fill(ram, cpu[SP] - 0x800, 0xA7, 0x800);
        Call(UpdateParticleEffect);
    }
    std::vector<uint32_t> Particles() const { return OfType(EFFECT_TYPE_PARTICLE); }
    // Sparks(n, m): n particles of model m, scale 3072 shrinking by 90, life
    // 16, gravity 5, each velocity part in -256..255.
    void ExpectSparks(size_t n, uint8_t model, const std::string& what) {
        const std::vector<uint32_t> p = Particles();
        ASSERT_EQ(p.size(), n) << what;
        std::set<int32_t> ys;
        for (uint32_t s : p) {
            EXPECT_EQ(R8(s + EFFECT_MODEL), model) << what;
            EXPECT_EQ(S16At(s + EFFECT_SCALE_X), 3072) << what;
            EXPECT_EQ(S16At(s + EFFECT_WORK_64), -90) << what;
            EXPECT_EQ(S16At(s + EFFECT_WORK_66), 5) << what;
            EXPECT_EQ(S16At(s + EFFECT_LIFE), 16) << what;
            for (uint32_t k = 0; k < 3; ++k) {
                EXPECT_GE(S16At(s + EFFECT_VX + 2 * k), -256) << what << " axis " << k;
                EXPECT_LE(S16At(s + EFFECT_VX + 2 * k), 255) << what << " axis " << k;
            }
            ys.insert(S16At(s + EFFECT_VY));
        }
        EXPECT_GT(ys.size(), 1u) << what;
        EXPECT_TRUE(std::any_of(ys.begin(), ys.end(), [](int32_t v) { return v > 0; })) << what << ": up and down";
    }
};

TEST_F(EffectRowTest, BoltsAndBlastsExplodeOverThreeFramesAfterSteppingBack) {
    for (uint8_t type : {7, 49, 13, 32}) {
        ClearPool();
        const uint32_t e = Live(3, 0, type, CX, HIGH, CZ, 100, -30, 40);
        Run(e);
        // The step, then twice the velocity back.
        EXPECT_EQ(S32At(e + EFFECT_X), CX - 100) << int(type);
        EXPECT_EQ(S32At(e + EFFECT_Y), HIGH + 30) << int(type);
        EXPECT_EQ(S32At(e + EFFECT_Z), CZ - 40) << int(type);
        EXPECT_EQ(R8(e + EFFECT_MODEL_OBJECT), 128) << int(type);
        EXPECT_EQ(S16At(e + EFFECT_SCALE_X), 4096 + 2048) << int(type);
        EXPECT_EQ(S16At(e + EFFECT_SCALE_Z), 4096 + 2048) << int(type);
        EXPECT_EQ(R8(e + EFFECT_STATE), 2) << int(type);
        Run(e);
        ASSERT_FALSE(Free(e)) << int(type);
        EXPECT_EQ(R8(e + EFFECT_MODEL_OBJECT), 130) << int(type);
        EXPECT_EQ(S16At(e + EFFECT_SCALE_Y), 4096 + 4096) << int(type);
        EXPECT_EQ(R8(e + EFFECT_STATE), 3) << int(type);
        EXPECT_EQ(S32At(e + EFFECT_X), CX - 100) << "no more motion";
        Run(e);
        EXPECT_TRUE(Free(e)) << int(type);
    }
}

TEST_F(EffectRowTest, TheTumbleFallsGrowsSpinsAndBouncesOnceFromTheFloorItMet) {
    const uint32_t e = Live(3, 0, 0, CX, FLOOR - 700, CZ, 0, 50, 0);
    for (uint32_t i = 0; i < 3; ++i) W16(e + EFFECT_SCALE_X + 2 * i, 2816);
    W32(COLLISION_FLOOR, uint32_t(FLOOR - 5));
    W32(COLLISION_SURFACE, uint32_t(FLOOR - 630));  // the water it falls into
    Run(e);
    EXPECT_EQ(R8(e + EFFECT_STATE), 1) << "one bounce";
    EXPECT_EQ(S16At(e + EFFECT_VY), -200);
    EXPECT_EQ(S32At(e + EFFECT_Y), FLOOR - 5) << "from the floor it met";
    EXPECT_EQ(S16At(e + EFFECT_SCALE_X), 3072);
    EXPECT_EQ(S16At(e + EFFECT_SCALE_Y), 3072);
    EXPECT_EQ(S16At(e + EFFECT_ROLL), 300 + 2700) << "the step's spin and its own turn";
    const std::vector<uint32_t> splash = OfType(EFFECT_TYPE_SPLASH);
    ASSERT_EQ(splash.size(), 1u) << "y 700 - 50 - 20 above the floor lies in the water";
    EXPECT_EQ(S16At(splash[0] + EFFECT_SCALE_X), 1024);
    EXPECT_EQ(S16At(splash[0] + EFFECT_WORK_64), 1024);
    Run(e);
    EXPECT_TRUE(Free(e)) << "the second floor ends it";
    EXPECT_EQ(S16At(e + EFFECT_SCALE_X), 3072) << "3072 is not below 3072";
    EXPECT_EQ(S16At(e + EFFECT_VY), -180);
}

TEST_F(EffectRowTest, TheBallsFirstContactStopsItDeadButForItsRise) {
    const uint32_t e = Live(3, 0, 1, CX, HIGH, CZ, 120, 0, -90);
    Run(e);
    EXPECT_EQ(R8(e + EFFECT_WORK_64), 1);
    EXPECT_EQ(S16At(e + EFFECT_VX), 0);
    EXPECT_EQ(S16At(e + EFFECT_VY), -100);
    EXPECT_EQ(S16At(e + EFFECT_VZ), 0);
}

TEST_F(EffectRowTest, SeekersFlyAtTheirTargetAndBurstIntoSparksOnIt) {
    Type(0);
    // At enemy slot 0, level with its middle: straight along x at the thrust of 50.
    const uint32_t enemy = Enemy(0, 0, CX + 3000, FLOOR, CZ);
    {
        const uint32_t e = Live(3, 2, 9, CX, FLOOR - 600, CZ);
        W8(e + EFFECT_WORK_64, 0);
        Run(e);
        EXPECT_EQ(S16At(e + EFFECT_VX), 50);
        EXPECT_EQ(S16At(e + EFFECT_VY), 0) << "aimed at the middle of its height";
        EXPECT_EQ(S16At(e + EFFECT_VZ), 0);
        EXPECT_EQ(S32At(e + EFFECT_X), CX + 50);
        // Its trail: moving with it at a quarter of its speed.
        const std::vector<uint32_t> p = Particles();
        ASSERT_EQ(p.size(), 1u);
        EXPECT_EQ(S16At(p[0] + EFFECT_VX), 50 * 1024 >> 12);
        EXPECT_EQ(S16At(p[0] + EFFECT_SCALE_X), 3800);
        EXPECT_EQ(R8(p[0] + EFFECT_MODEL), 8);
        W8(enemy + ENEMY_KIND, ENEMY_KIND_FREE);
    }
    // At the player, 3000 along z: thrust 60 toward (x, y - 1600, z).
    ClearPool();
    PlacePlayer(CX, FLOOR, CZ + 3000);
    {
        const uint32_t e = Live(3, 2, 9, CX, FLOOR - 1600, CZ);
        W8(e + EFFECT_WORK_64, 254);
        Run(e);
        EXPECT_EQ(S16At(e + EFFECT_VX), 0);
        EXPECT_EQ(S16At(e + EFFECT_VY), 0);
        EXPECT_EQ(S16At(e + EFFECT_VZ), 60);
        EXPECT_FALSE(Free(e));
    }
    // A contact (flags 0 report one at once): sparks of model 8, and it is gone.
    ClearPool();
    {
        const uint32_t e = Live(3, 0, 9, CX, FLOOR - 600, CZ + 30);
        W8(e + EFFECT_WORK_64, 254);
        Run(e);
        EXPECT_TRUE(Free(e));
        ExpectSparks(11, 8, "seeker");
    }
    // The wisp the same, with sparks of model 14.
    ClearPool();
    {
        const uint32_t e = Live(3, 0, 24, CX, FLOOR - 600, CZ + 30);
        Run(e);
        EXPECT_TRUE(Free(e));
        ExpectSparks(11, 14, "wisp");
    }
}

TEST_F(EffectRowTest, AWispLeavesAMoteBelowAnEvenDraw) {
    PlacePlayer(CX, FLOOR, CZ + 9000);
    for (const uint32_t draw : {16383u, 16384u, 0u, 32767u}) {
        ClearPool();
        const uint32_t e = Live(3, 2, 24, CX, FLOOR - 1600, CZ);
        Bios_SetRandSeed(SeedForFirstDraw(draw));
        Run(e);
        EXPECT_FALSE(Free(e)) << draw;
        EXPECT_EQ(OfType(109).size(), draw < 16384 ? 1u : 0u) << draw;
    }
}

TEST_F(EffectRowTest, ADartFallsSpinsAndEndsOnItsContact) {
    const uint32_t e = Live(3, 2, 22, CX, HIGH, CZ, 40, 0, 0);
    Run(e);
    EXPECT_FALSE(Free(e));
    EXPECT_EQ(S16At(e + EFFECT_VY), 10);
    EXPECT_EQ(S16At(e + EFFECT_ROLL), 300);
    W8(e + EFFECT_KIND, 0);
    Run(e);
    EXPECT_TRUE(Free(e));
}

TEST_F(EffectRowTest, ASweepHurtsAsThePlayersAndTurnsBackToTheMapsOnlyThenShrinksToNothing) {
    for (const int16_t z : {int16_t(512), int16_t(1024), int16_t(100)}) {
        const uint32_t e = Live(3, 0x12, 26, CX, HIGH, CZ);
        W8(e + EFFECT_WORK_64, 1);
        W16(e + EFFECT_SCALE_Z, uint16_t(z));
        Run(e);
        EXPECT_EQ(S16At(e + EFFECT_HEADING), 100) << z;
        EXPECT_EQ(S16At(e + EFFECT_SCALE_Z), z - 512) << z;
        if (z - 512 <= 0) {
            EXPECT_TRUE(Free(e)) << z;
        } else {
            EXPECT_EQ(R8(e + EFFECT_KIND), 0x24) << z;
        }
    }
}

TEST_F(EffectRowTest, AThrowerLeavesItsRingOnlyWhereItMeetsSomething) {
    struct Case {
        uint8_t type, flags, ring;
    };
    for (const Case& c : {Case{118, 0, 51}, Case{119, 0, 52}, Case{118, 2, 0}, Case{119, 2, 0}}) {
        ClearPool();
        const uint32_t e = Live(3, c.flags, c.type, CX, HIGH, CZ, 10, 0, 0);
        Run(e);
        EXPECT_EQ(Free(e), c.ring != 0) << int(c.type) << " flags " << int(c.flags);
        EXPECT_EQ(OfType(51).size(), c.ring == 51 ? 1u : 0u) << int(c.type);
        EXPECT_EQ(OfType(52).size(), c.ring == 52 ? 1u : 0u) << int(c.type);
    }
}

TEST_F(EffectRowTest, AThrowerIsAPointOfNoHeight) {
    // The player's body spans 1700 up from its feet: a point at the level of
    // the feet is in it, one unit below them is not.
    CallWith(MarkFootprint, {U32(CX), U32(CZ), 800, 1});
    for (const int32_t below : {0, 1}) {
        ClearPool();
        PlacePlayer(CX, FLOOR - 600 - below, CZ);
        const uint32_t e = Live(3, 1, 118, CX, FLOOR - 600, CZ);
        Run(e);
        EXPECT_EQ(Free(e), below == 0) << below;
        EXPECT_EQ(OfType(51).size(), below == 0 ? 1u : 0u) << below;
    }
}

TEST_F(EffectRowTest, AnEmberGrowsToItsSizeGoesOutByChanceAndRingsInAQuarterOfItsEnds) {
    // In the air it goes out when the draw is 399 or less.
    for (const uint32_t draw : {399u, 400u, 0u}) {
        ClearPool();
        const uint32_t e = Live(3, 2, 120, CX, HIGH, CZ);
        Bios_SetRandSeed(SeedForFirstDraw(draw));
        Run(e);
        EXPECT_EQ(Free(e), draw <= 399) << draw;
    }
    // On the floor (flags 0): two rings of type 42 of delays 0 and 1 below 8192.
    for (const uint32_t draw : {8191u, 8192u}) {
        ClearPool();
        const uint32_t e = Live(3, 0, 120, CX, HIGH, CZ);
        W32(COLLISION_FLOOR, uint32_t(FLOOR));
        Bios_SetRandSeed(SeedForSecondDraw(draw));
        Run(e);
        EXPECT_TRUE(Free(e)) << draw;
        EXPECT_EQ(S32At(e + EFFECT_Y), FLOOR);
        const std::vector<uint32_t> rings = OfType(42);
        ASSERT_EQ(rings.size(), draw < 8192 ? 2u : 0u) << draw;
        for (uint32_t i = 0; i < rings.size(); ++i) {
            EXPECT_EQ(R8(rings[i] + EFFECT_WORK_64), i) << "its start delay";
            EXPECT_EQ(R8(rings[i] + EFFECT_PARAM), 10);
            EXPECT_EQ(R8(rings[i] + EFFECT_KIND), 3) << "hurting both sides";
        }
    }
    // The scale grows by 512 while below 4096.
    for (const int16_t s : {int16_t(3584), int16_t(4096)}) {
        const uint32_t e = Live(3, 2, 120, CX, HIGH, CZ);
        for (uint32_t i = 0; i < 3; ++i) W16(e + EFFECT_SCALE_X + 2 * i, uint16_t(s));
        Bios_SetRandSeed(SeedForFirstDraw(20000));
        Run(e);
        EXPECT_EQ(S16At(e + EFFECT_SCALE_X), s < 4096 ? s + 512 : s) << s;
        EXPECT_EQ(S16At(e + EFFECT_VY), 20);
    }
}

TEST_F(EffectRowTest, ABursterEndsWithThreeRingsOnContactOrWhenItsLifeIsBelow2) {
    for (const uint8_t type : {113, 115}) {
        for (const int16_t life : {int16_t(3), int16_t(2), int16_t(1), int16_t(0)}) {
            ClearPool();
            const uint32_t e = Live(3, 2, type, CX, HIGH, CZ);
            W16(e + EFFECT_LIFE, uint16_t(life));
            Run(e);
            EXPECT_EQ(Free(e), life < 2) << int(type) << " life " << life;
            const std::vector<uint32_t> rings = OfType(42);
            ASSERT_EQ(rings.size(), life < 2 ? 3u : 0u) << int(type) << " life " << life;
            for (uint32_t i = 0; i < rings.size(); ++i) EXPECT_EQ(R8(rings[i] + EFFECT_WORK_64), i);
        }
    }
}

TEST_F(EffectRowTest, AVertexGlowFallsHomesFrom4To70AndEndsAt100) {
    struct Case {
        uint8_t count;
        bool homes;
    };
    for (const Case& c : {Case{3, false}, Case{4, true}, Case{70, true}, Case{71, false}, Case{98, false}}) {
        ClearPool();
        const uint32_t e = Live(3, 2, 100, CX, HIGH, CZ);
        W8(e + EFFECT_STATE, c.count);
        Run(e);
        ASSERT_FALSE(Free(e)) << int(c.count);
        EXPECT_EQ(R8(e + EFFECT_STATE), c.count + 1);
        EXPECT_EQ(S16At(e + EFFECT_ROLL), c.homes ? 128 : 0) << int(c.count);
        EXPECT_EQ(S16At(e + EFFECT_VY), c.homes ? 0 : 10) << int(c.count);
        EXPECT_TRUE(S32At(e + EFFECT_X) != CX || S32At(e + EFFECT_Y) != HIGH || S32At(e + EFFECT_Z) != CZ)
            << "it moved, homing or falling: " << int(c.count);
        EXPECT_EQ(Particles().size(), c.homes ? 1u : 0u) << int(c.count);
    }
    // A contact while homing, or the count reaching 100: a ring of type 20.
    for (const uint8_t count : {uint8_t(10), uint8_t(99)}) {
        ClearPool();
        const uint32_t e = Live(3, count == 10 ? 0 : 2, 100, CX, HIGH, CZ);
        W8(e + EFFECT_STATE, count);
        Run(e);
        EXPECT_TRUE(Free(e)) << int(count);
        EXPECT_EQ(OfType(20).size(), 1u) << int(count);
    }
}

TEST_F(EffectRowTest, ABallisticFlightsHeightIsY0PlusVyNPlusHalfGN2AndItTakesTheLowerLayer) {
    for (const uint8_t type : {29, 30}) {
        const int32_t g = type == 29 ? 10 : 5;
        const uint32_t e = Live(3, 2, type, CX, HIGH, CZ, 70, -200, 30);
        W16(e + EFFECT_WORK_64, uint16_t(int16_t(-9000)));
        W16(e + EFFECT_WORK_66, 4);
        Run(e);
        ASSERT_FALSE(Free(e));
        EXPECT_EQ(S32At(e + EFFECT_X), CX + 70);
        EXPECT_EQ(S32At(e + EFFECT_Y), -9000 - 200 * 5 + (5 * g * 5) / 2) << int(type);
        EXPECT_EQ(S32At(e + EFFECT_Z), CZ + 30);
        EXPECT_EQ(R8(e + EFFECT_LAYER_MASK), 1) << "the lower layer";
    }
}

TEST_F(EffectRowTest, APillarWhoseParentHasGoneSinksFromItsHeightOverEightFrames) {
    const uint32_t e = Live(3, 2, 46, CX, FLOOR, CZ);
    W8(e + EFFECT_WORK_64, 0);
    W8(e + EFFECT_WORK_65, 0x7F);  // slot 127, free
    W16(e + EFFECT_WORK_66, 1000);  // what an earlier occupant left
    Run(e);
    ASSERT_EQ(R8(e + EFFECT_WORK_64), 1);
    const int32_t h = S16At(e + EFFECT_SCALE_Y);
    EXPECT_GT(h, 0);
    for (int32_t k = 0; k < 8; ++k) {
        ASSERT_FALSE(Free(e)) << k;
        Run(e);
        EXPECT_EQ(S16At(e + EFFECT_SCALE_Y), h + ((0 - h) * (512 * k) >> 12)) << k;
    }
    EXPECT_TRUE(Free(e)) << "at 4096";
}

TEST_F(EffectRowTest, AWeaponOrbIsThrownAt256AndGoesPast511) {
    for (const int16_t s : {int16_t(192), int16_t(128)}) {
        const uint32_t e = Live(3, 2, 50, CX, HIGH, CZ);
        for (uint32_t i = 0; i < 3; ++i) W16(e + EFFECT_SCALE_X + 2 * i, uint16_t(s));
        Run(e);
        EXPECT_EQ(S16At(e + EFFECT_SCALE_X), s + 64);
        EXPECT_EQ(R8(e + EFFECT_WORK_64), s + 64 >= 256 ? 1 : 0) << s;
    }
    for (const int16_t s : {int16_t(448), int16_t(384)}) {
        const uint32_t e = Live(3, 2, 50, CX, HIGH, CZ);
        W8(e + EFFECT_WORK_64, 2);
        for (uint32_t i = 0; i < 3; ++i) W16(e + EFFECT_SCALE_X + 2 * i, uint16_t(s));
        Run(e);
        EXPECT_EQ(S16At(e + EFFECT_SCALE_X), s + 64);
        EXPECT_EQ(Free(e), s + 64 > 511) << s;
    }
}

TEST_F(EffectRowTest, ASmokeRingsPuffRisesWithTheDrawsVelocity) {
    const uint32_t e = Live(3, 0, 11, CX, HIGH, CZ);
    W16(e + EFFECT_WORK_64, 30000);
    Bios_SetRandSeed(4321);
    int32_t r[3];
    for (int32_t& v : r) v = int32_t(Core_Call(ram, cpu, BiosStub_Rand));
    Bios_SetRandSeed(4321);
    Run(e);
    const std::vector<uint32_t> p = Particles();
    ASSERT_EQ(p.size(), 1u);
    EXPECT_EQ(S16At(p[0] + EFFECT_VX), (r[0] >> 6) - 256);
    EXPECT_EQ(S16At(p[0] + EFFECT_VY), -128 - (r[2] >> 7));
    EXPECT_EQ(S16At(p[0] + EFFECT_VZ), (r[1] >> 6) - 256);
    EXPECT_EQ(S16At(p[0] + EFFECT_LIFE), 15);
    EXPECT_EQ(S16At(p[0] + EFFECT_SCALE_X), 3072);
    EXPECT_EQ(S16At(p[0] + EFFECT_WORK_64), -128);
    EXPECT_EQ(S16At(p[0] + EFFECT_WORK_66), 10);
    EXPECT_EQ(R8(p[0] + EFFECT_MODEL), 18);
}

TEST_F(EffectRowTest, TheCuresParticlesStandInFrontOfTheEye) {
    for (const bool heal : {false, true}) {
        ClearPool();
        const uint32_t e = Live(3, 0, heal ? 19 : 14, CX, HIGH, CZ);
        W16(e + EFFECT_LIFE, 12);
        W16(PLAYER_RECORD + PLAYER_POISON, 500);
        W16(PLAYER_RECORD + PLAYER_MAX_HP, 400);
        W16(PLAYER_RECORD + PLAYER_HP, 100);
        Bios_SetRandSeed(999);
        std::vector<int32_t> r;
        for (int i = 0; i < 6; ++i) r.push_back(int32_t(Core_Call(ram, cpu, BiosStub_Rand)));
        Bios_SetRandSeed(999);
        Run(e);
        EXPECT_EQ(R16(PLAYER_RECORD + PLAYER_POISON), 0) << heal;
        EXPECT_EQ(R16(PLAYER_RECORD + PLAYER_HP), heal ? 250 : 100);
        const std::vector<uint32_t> p = Particles();
        ASSERT_EQ(p.size(), heal ? 3u : 1u);
        for (uint32_t i = 0; i < p.size(); ++i) {
            EXPECT_EQ(S32At(p[i] + EFFECT_X), (r[2 * i] >> 5) - 512) << i;
            EXPECT_EQ(S32At(p[i] + EFFECT_Y), (r[2 * i + 1] >> 8) + 200) << i;
            EXPECT_EQ(S32At(p[i] + EFFECT_Z), 1024) << i;
            EXPECT_EQ(R8(p[i] + EFFECT_DRAW_CONTROL), 14) << i;
            EXPECT_EQ(R8(p[i] + EFFECT_LAYER_MASK), 3) << i;
            EXPECT_EQ(R8(p[i] + EFFECT_MODEL), heal ? 18 : 14) << i;
        }
    }
}

// A delayed ring counts its start delay (+64) down a frame at a time at
// scale 0, and only then grows, by 70 a frame; it ends once its scale
// reaches 504: grown from 433 to 503 it lives on, from 434 to 504 it is
// freed.
TEST_F(EffectRowTest, ADelayedRingWaitsItsFramesThenGrowsTo504) {
    const uint32_t e = Live(3, 0, 42, CX, HIGH, CZ);
    for (uint32_t i = 0; i < 3; ++i) W16(e + EFFECT_SCALE_X + 2 * i, 0);
    W8(e + EFFECT_WORK_64, 2);
    Run(e);
    EXPECT_EQ(R8(e + EFFECT_WORK_64), 1);
    EXPECT_EQ(S16At(e + EFFECT_SCALE_X), 0);
    Run(e);
    EXPECT_EQ(R8(e + EFFECT_WORK_64), 0);
    EXPECT_EQ(S16At(e + EFFECT_SCALE_X), 0);
    Run(e);
    EXPECT_EQ(S16At(e + EFFECT_SCALE_X), 70);
    EXPECT_FALSE(Free(e));
    for (const auto& [before, freed] : {std::pair{int16_t(433), false}, std::pair{int16_t(434), true}}) {
        const uint32_t r = Live(4, 0, 42, CX, HIGH, CZ);  // no delay left
        for (uint32_t i = 0; i < 3; ++i) W16(r + EFFECT_SCALE_X + 2 * i, uint16_t(before));
        Run(r);
        EXPECT_EQ(S16At(r + EFFECT_SCALE_X), before + 70) << before;
        EXPECT_EQ(Free(r), freed) << before;
    }
}

TEST_F(EffectRowTest, AGroundRingHurtsFrom768AndEndsPastItsEnd) {
    struct Case {
        int16_t before, growth, end;
        bool freed;
    };
    for (const Case& c : {Case{700, 68, 768, false}, Case{700, 69, 768, true}, Case{700, 67, 800, false}}) {
        const uint32_t e = Live(3, 0, 2, CX, HIGH, CZ);
        W16(e + EFFECT_SCALE_X, uint16_t(c.before));
        W16(e + EFFECT_WORK_66, uint16_t(c.growth));
        W16(e + EFFECT_WORK_64, uint16_t(c.end));
        Run(e);
        EXPECT_EQ(S16At(e + EFFECT_SCALE_X), c.before + c.growth);
        EXPECT_EQ(S16At(e + EFFECT_SCALE_Z), c.before + c.growth);
        EXPECT_EQ(Free(e), c.freed) << c.growth;
    }
}

TEST_F(EffectRowTest, FireRainFallsFromAboveItsEnemyOrItself) {
    Type(0);
    const uint32_t enemy = Enemy(0, 0, CX + 5000, FLOOR, CZ - 7000);
    W16(enemy + ENEMY_RADIUS, 700);
    for (const int16_t who : {int16_t(255), int16_t(0)}) {
        ClearPool();
        const uint32_t e = Live(3, 0, 111, CX, FLOOR - 100, CZ);
        W16(e + EFFECT_WORK_64, uint16_t(who));
        Bios_SetRandSeed(31337);
        const int64_t r1 = int32_t(Core_Call(ram, cpu, BiosStub_Rand)), r2 = int32_t(Core_Call(ram, cpu, BiosStub_Rand));
        Bios_SetRandSeed(31337);
        Run(e);
        const std::vector<uint32_t> drops = OfType(0);
        ASSERT_EQ(drops.size(), 1u) << who;
        const int64_t s = who == 255 ? 1000 : 700;
        const int32_t x = who == 255 ? CX : CX + 5000, y = who == 255 ? FLOOR - 100 : FLOOR,
                      z = who == 255 ? CZ : CZ - 7000;
        EXPECT_EQ(S32At(drops[0] + EFFECT_X), x + int32_t((s * r1) >> 14) - s) << who;
        EXPECT_EQ(S32At(drops[0] + EFFECT_Y), y - 2000) << who;
        EXPECT_EQ(S32At(drops[0] + EFFECT_Z), z + int32_t((r2 * s) >> 14) - s) << who;
    }
}

// A body to meet: enemy 0 of a type that takes hits from every side.
struct EffectBodyTest : EffectRowTest {
    uint32_t enemy = 0;
    void SetUp() override {
        EffectRowTest::SetUp();
        Type(0);
        W16(EnemyTypeAddr(0) + ENEMY_TYPE_HIT_ARC, 2048);
        enemy = Enemy(0, 0, CX, FLOOR, CZ);
        W16(enemy + ENEMY_HP, 30000);
        // Its footprint, which the body tests look for first.
        CallWith(MarkFootprint, {U32(CX), U32(CZ), 400, 1});
    }
    void Away() { W32(enemy + ENEMY_X, uint32_t(CX + 40000)); }
    void Back() { W32(enemy + ENEMY_X, uint32_t(CX)); }
};

TEST_F(EffectBodyTest, SpinnersAndSkimmersHitABodyOnceUntilTheyAreClearOfIt) {
    for (const uint8_t type : {4, 25, 34, 35}) {
        Spell(type, 0, {0, 900});
        Back();
        const uint32_t e = Live(3, 2, type, CX, FLOOR - 600, CZ + 100, 0, 0, -1);
        g_enemyHits.clear();
        Run(e);
        EXPECT_EQ(g_enemyHits.size(), 1u) << int(type);
        EXPECT_EQ(R8(e + EFFECT_WORK_64), 1) << int(type);
        Run(e);
        EXPECT_EQ(g_enemyHits.size(), 1u) << "still in it: " << int(type);
        Away();
        Run(e);
        EXPECT_EQ(R8(e + EFFECT_WORK_64), 0) << "clear: " << int(type);
        Back();
        Run(e);
        EXPECT_EQ(g_enemyHits.size(), 2u) << "in it again: " << int(type);
        EXPECT_FALSE(Free(e)) << int(type);
    }
}

TEST_F(EffectBodyTest, APelletAndADartHitWhatTheyMeet) {
    for (const uint8_t type : {40, 22}) {
        Spell(type, 0, {0, 900});
        const uint32_t e = Live(3, 2, type, CX, FLOOR - 600, CZ + 100, 0, 0, -1);
        g_enemyHits.clear();
        Run(e);
        EXPECT_EQ(g_enemyHits.size(), 1u) << int(type);
        EXPECT_TRUE(Free(e)) << int(type);
    }
}

TEST_F(EffectBodyTest, TheTumbleHurtsOnADrawBelow3000UntilItHasMetAnEnemy) {
    Spell(0, 0, {0, 900});
    for (const uint32_t draw : {2999u, 3000u, 0u, 32767u}) {
        const uint32_t e = Live(3, 2, 0, CX, FLOOR - 600, CZ + 100, 0, 0, -1);
        g_enemyHits.clear();
        Bios_SetRandSeed(SeedForFirstDraw(draw));
        Run(e);
        EXPECT_EQ(g_enemyHits.size(), draw < 3000 ? 1u : 0u) << draw;
        EXPECT_EQ(R8(e + EFFECT_WORK_64), 1) << "it met an enemy";
        g_enemyHits.clear();
        Bios_SetRandSeed(SeedForFirstDraw(0));
        Run(e);
        EXPECT_TRUE(g_enemyHits.empty()) << "never again: " << draw;
    }
}

TEST_F(EffectBodyTest, AShardSparksOnEveryContactAndHurtsAnEnemyOnceUntilItMeetsSomethingElse) {
    Spell(38, 0, {0, 900});
    const uint32_t e = Live(3, 2, 38, CX, FLOOR - 600, CZ + 100, 0, 0, -1);
    Run(e);
    EXPECT_EQ(g_enemyHits.size(), 1u);
    EXPECT_EQ(R8(e + EFFECT_WORK_64), 1);
    ExpectSparks(11, 14, "enemy");
    Run(e);
    EXPECT_EQ(g_enemyHits.size(), 1u) << "once";
    EXPECT_EQ(Particles().size(), 22u) << "sparks again";
    // A map contact (flags 0) without the enemy bit in the word: +64 := 0, sparks, and it is gone.
    W8(e + EFFECT_KIND, 0);
    W32(COLLISION_CONTACT_FLAGS, 1);
    Run(e);
    EXPECT_EQ(R8(e + EFFECT_WORK_64), 0);
    EXPECT_EQ(Particles().size(), 33u);
    EXPECT_TRUE(Free(e));
    // In the air nothing.
    ClearPool();
    const uint32_t f = Live(3, 2, 38, CX, HIGH, CZ);
    Run(f);
    EXPECT_TRUE(Particles().empty());
    EXPECT_FALSE(Free(f));
}

TEST_F(EffectBodyTest, AHomingShardFallsWhileItsLifeIsAbove44ThenHomes) {
    Away();
    for (const int16_t life : {int16_t(45), int16_t(44)}) {
        const uint32_t e = Live(3, 0x12, 39, CX, HIGH, CZ);
        W16(e + EFFECT_LIFE, uint16_t(life));
        Run(e);
        EXPECT_EQ(S16At(e + EFFECT_VY), life > 44 ? 10 : 0) << life;
    }
    // Homing into a contact: the word the test left decides.
    for (const uint32_t word : {0x10u, 0x1u}) {
        ClearPool();
        Back();
        Spell(39, 0, {0, 900});
        g_enemyHits.clear();
        const uint32_t e = Live(3, 0, 39, CX, HIGH, CZ);
        W16(e + EFFECT_LIFE, 20);
        W32(COLLISION_CONTACT_FLAGS, word);
        W32(COLLISION_ENEMY, 0);
        Run(e);
        EXPECT_EQ(Particles().size(), 11u) << word;
        EXPECT_EQ(Free(e), word == 1) << "a map contact ends it";
        EXPECT_EQ(g_enemyHits.size(), word == 0x10 ? 1u : 0u) << word;
        EXPECT_EQ(R8(e + EFFECT_WORK_64), word == 0x10 ? 1 : 0) << word;
    }
    // A homing step that tests nothing (its delay runs) has no contact,
    // whatever word an earlier test left.
    ClearPool();
    const uint32_t e = Live(3, 0, 39, CX, HIGH, CZ);
    W16(e + EFFECT_LIFE, 20);
    W8(e + EFFECT_DELAY, 1);
    W32(COLLISION_CONTACT_FLAGS, 1);
    Run(e);
    EXPECT_EQ(R8(e + EFFECT_DELAY), 0);
    EXPECT_FALSE(Free(e));
    EXPECT_TRUE(Particles().empty());
}

TEST_F(EffectBodyTest, AStrikeCallsARingDownOnTheEnemy5000BelowIt) {
    for (const bool there : {true, false}) {
        ClearPool();
        const uint32_t e = Live(3, 0x12, 117, CX - 3000, FLOOR - 5000, there ? CZ : CZ + 3000, 3000, 0, 0);
        W32(COLLISION_SURFACE, uint32_t(FLOOR - 2000));
        Run(e);
        EXPECT_EQ(S32At(e + EFFECT_X), CX);
        const std::vector<uint32_t> rings = OfType(45);
        ASSERT_EQ(rings.size(), there ? 1u : 0u) << there;
        const std::vector<uint32_t> splash = OfType(EFFECT_TYPE_SPLASH);
        ASSERT_EQ(splash.size(), there ? 1u : 0u) << there;
        if (!there) continue;
        EXPECT_EQ(S32At(rings[0] + EFFECT_X), CX);
        EXPECT_EQ(S32At(rings[0] + EFFECT_Y), FLOOR);
        EXPECT_EQ(S32At(rings[0] + EFFECT_Z), CZ);
        EXPECT_EQ(S16At(rings[0] + EFFECT_WORK_64), 1260);
        EXPECT_EQ(R8(rings[0] + EFFECT_KIND), 0x12);
        EXPECT_EQ(S32At(splash[0] + EFFECT_X), CX);
        EXPECT_EQ(S32At(splash[0] + EFFECT_Z), CZ);
        EXPECT_EQ(S16At(splash[0] + EFFECT_SCALE_X), 8192);
        EXPECT_EQ(S16At(splash[0] + EFFECT_WORK_64), 32767);
    }
}

TEST_F(EffectRowTest, AWaveStopsAtAWallItsMidpointIsIn) {
    // 4000 a frame from the middle of a tile: the midpoint lands in the next
    // tile, the end in the one after.
    for (const bool wall : {false, true}) {
        ClearPool();
        W8(MapCellAddr(TX + 1, TX) + LAYER_SHAPE, wall ? enemy_test::SHAPE_WALL : 0);
        const uint32_t e = Live(3, 0x12, 116, CX, FLOOR - 500, CZ, 4000, 0, 0);
        Run(e);
        EXPECT_EQ(S32At(e + EFFECT_X), CX + 4000);
        EXPECT_EQ(Free(e), wall) << wall;
        const std::vector<uint32_t> rings = OfType(45);
        ASSERT_EQ(rings.size(), 1u) << "a ring in either case";
        EXPECT_EQ(S32At(rings[0] + EFFECT_X), CX + 4000);
        EXPECT_EQ(S16At(rings[0] + EFFECT_WORK_64), 420);
    }
}

TEST_F(EffectRowTest, AMeteorSmokesAboveTheFloorAndBreaksIntoAShockwaveOnIt) {
    for (const int32_t above : {1, 0}) {
        ClearPool();
        const uint32_t e = Live(3, 0x12, 114, CX, FLOOR - above, CZ);
        W32(e + EFFECT_WORK_68, uint32_t(FLOOR - 1000));
        Run(e);
        EXPECT_EQ(Free(e), above == 0) << above;
        EXPECT_EQ(Particles().size(), above ? 2u : 0u) << above;
        EXPECT_EQ(OfType(3).size(), above ? 0u : 1u) << above;
    }
}

TEST_F(EffectRowTest, AMeteorsSmokeRisesFromOneOfTheFirstTwentyVerticesOfItsModelByTheDraw) {
    // Its model 38 (pack slot 78): vertex i lies 10 (i + 1) above its
    // origin, straight up, so that the heading does not turn it.
    constexpr uint32_t PACK = 0x80120000;
    std::vector<tools::TmdVector> vertices;
    for (int16_t i = 0; i < 64; ++i) vertices.push_back({0, int16_t(-10 * (i + 1)), 0});
    WriteBytes(PACK, tools::BuildStaticPack({TriangleModel(vertices)}));
    W32(ModelPackEntry(EFFECT_MODEL_PACK_BASE + 38), PACK);
    for (const uint32_t seed : {7u, 1234u, 99999u}) {
        ClearPool();
        const uint32_t e = Live(100, 0x12, 114, CX, FLOOR - 3000, CZ);
        W8(e + EFFECT_MODEL, 38);
        W8(e + EFFECT_MODEL_OBJECT, 128);
        W32(e + EFFECT_WORK_68, uint32_t(FLOOR - 1000));
        Bios_SetRandSeed(seed);
        int32_t vertex[2];
        for (int32_t& v : vertex) v = int32_t((int64_t(int32_t(Core_Call(ram, cpu, BiosStub_Rand))) * 20) >> 15);
        Bios_SetRandSeed(seed);
        Run(e);
        const std::vector<uint32_t> p = Particles();
        ASSERT_EQ(p.size(), 2u) << seed;
        for (uint32_t i = 0; i < 2; ++i) {
            EXPECT_EQ(S32At(p[i] + EFFECT_X), CX) << seed;
            EXPECT_EQ(S32At(p[i] + EFFECT_Y), FLOOR - 3000 - 10 * (vertex[i] + 1)) << seed << " puff " << i;
            EXPECT_EQ(S32At(p[i] + EFFECT_Z), CZ) << seed;
        }
    }
}

TEST_F(EffectRowTest, AHomingSparkSplashesAndOnContactSparksAndGoesLeavingItsTrail) {
    for (const uint8_t type : {33, 53}) {
        ClearPool();
        const uint32_t e = Live(100, 0, type, CX, FLOOR - 700, CZ);
        W32(COLLISION_SURFACE, uint32_t(FLOOR - 700 - 250));
        Run(e);
        EXPECT_TRUE(Free(e)) << int(type);
        EXPECT_EQ(OfType(EFFECT_TYPE_SPLASH).size(), 1u) << int(type);
        const std::vector<uint32_t> p = Particles();
        ASSERT_EQ(p.size(), 12u) << "11 sparks and the trail: " << int(type);
        EXPECT_EQ(S16At(p.back() + EFFECT_SCALE_X), type == 33 ? 3800 : 7600);
        EXPECT_EQ(S16At(p.back() + EFFECT_WORK_64), type == 33 ? -79 : -158);
    }
}

TEST_F(EffectRowTest, SpinnersSkimmersAndShardsSplashWhereTheyMeetTheWater) {
    for (const uint8_t type : {4, 25, 34, 38, 39}) {
        ClearPool();
        const uint32_t e = Live(100, 0, type, CX, FLOOR - 700, CZ);
        W16(e + EFFECT_LIFE, 100);
        W32(COLLISION_SURFACE, uint32_t(FLOOR - 700));
        Run(e);
        EXPECT_TRUE(Free(e)) << int(type);
        EXPECT_EQ(OfType(EFFECT_TYPE_SPLASH).size(), 1u) << int(type);
    }
}

TEST_F(EffectRowTest, Type122IsTheLastRow) {
    const uint32_t e = Live(3, 4, 122, CX, FLOOR, CZ);
    W16(e + EFFECT_SCALE_Y, 4096);
    Run(e);
    EXPECT_EQ(OfType(54).size(), 1u) << "a blast column's ring";
}

TEST_F(EffectBodyTest, TheLargeRingHitsTheBandUpToItsScaleLessOne) {
    // Type 52 at k 1: grown from 768 by 256 its band is 768 to 1023. The
    // sphere's distances come in steps of 8: a body of radius 401 lies at a
    // gap of exactly 1023 from 1424 away.
    Spell(52, 0, {400});
    W16(enemy + ENEMY_RADIUS, 401);
    for (const int32_t gap : {1023, 1031}) {
        ClearPool();
        W32(enemy + ENEMY_FLAGS, 0);
        W32(enemy + ENEMY_X, uint32_t(CX + 401 + gap));
        W32(enemy + ENEMY_Y, uint32_t(FLOOR + 600));
        const uint32_t e = Live(3, 2, 52, CX, FLOOR, CZ);
        for (uint32_t i = 0; i < 3; ++i) W16(e + EFFECT_SCALE_X + 2 * i, 768);
        g_enemyHits.clear();
        Run(e);
        EXPECT_EQ(S16At(e + EFFECT_SCALE_X), 1024);
        EXPECT_EQ(g_enemyHits.size(), gap >= 768 && gap <= 1023 ? 1u : 0u) << gap;
    }
}

TEST_F(EffectBodyTest, AGroundRingHitsItsBandFrom768OnAsTheAreaHitOfItsValues) {
    Spell(2, 0, {400});
    W32(enemy + ENEMY_X, uint32_t(CX + 2904));  // the cylinder's gap is the distance itself
    for (const int16_t growth : {int16_t(68), int16_t(67)}) {
        W32(enemy + ENEMY_FLAGS, 0);
        const uint32_t e = Live(3, 2, 2, CX, FLOOR - 1000, CZ);
        W16(e + EFFECT_SCALE_X, 700);
        W16(e + EFFECT_WORK_64, 5000);
        W16(e + EFFECT_WORK_66, uint16_t(growth));
        W16(e + EFFECT_WORK_68, 3000);
        const std::vector<uint8_t> start(ram, ram + RAM_SIZE);
        g_enemyHits.clear();
        Run(e);
        const std::vector<StandInCall> viaRing = g_enemyHits;
        ASSERT_EQ(viaRing.size(), growth == 68 ? 1u : 0u) << growth;
        if (viaRing.empty()) continue;
        // The same hit as the area hit the rule names.
        std::memcpy(ram, start.data(), RAM_SIZE);
        g_enemyHits.clear();
        AsCurrent(e);
        Position(POINT, CX, FLOOR, CZ);
        const int32_t s = 700 + growth;
        CallWith(AreaHit, {POINT, U32(4 * s - 4 * growth), U32(4 * s - 1), 2000, 4096, 3000});
        ASSERT_EQ(g_enemyHits.size(), 1u);
        EXPECT_EQ(viaRing[0].args, g_enemyHits[0].args);
    }
}

TEST_F(EffectBodyTest, ASkimmerReaches250BeyondItsCentre) {
    // A body of radius 398 whose centre lies 648 away: the skimmer's 250
    // reach touches it (the distances come in steps of 8).
    Spell(34, 0, {0, 900});
    W16(enemy + ENEMY_RADIUS, 398);
    W32(enemy + ENEMY_X, uint32_t(CX + 648));
    const uint32_t e = Live(3, 2, 34, CX, FLOOR - 600, CZ, 0, 0, 0);
    Run(e);
    EXPECT_EQ(g_enemyHits.size(), 1u);
}

TEST_F(EffectBodyTest, ABallisticFlightMeetsABodyAtTheMidpointOfItsStep) {
    // 2000 a frame: the end lies clear of the body, the midpoint in it.
    Spell(29, 0, {0, 900});
    const uint32_t e = Live(3, 2, 29, CX - 1000, FLOOR - 600, CZ, 2000, 0, 0);
    W16(e + EFFECT_WORK_64, uint16_t(int16_t(FLOOR - 600)));
    W16(e + EFFECT_WORK_66, 1);
    Run(e);
    EXPECT_EQ(S32At(e + EFFECT_X), CX + 1000);
    EXPECT_EQ(g_enemyHits.size(), 1u);
    EXPECT_TRUE(Free(e));
}

TEST_F(EffectRowTest, AHomingVertexGlowSplashesOnTheWater) {
    // Flags 0: its homing step meets something at once, and the map is not
    // tested (the level stays).
    const uint32_t e = Live(100, 0, 100, CX, FLOOR - 700, CZ);
    W8(e + EFFECT_STATE, 10);
    W32(COLLISION_SURFACE, uint32_t(FLOOR - 700 - 250));
    Run(e);
    EXPECT_EQ(OfType(EFFECT_TYPE_SPLASH).size(), 1u);
    EXPECT_TRUE(Free(e));
}

TEST_F(EffectRowTest, AParticleMovesFallsAndGrows) {
    const uint32_t e = Live(3, 0, 101, 1000, -2000, 3000, 30, -40, 50);
    W16(e + EFFECT_WORK_64, uint16_t(int16_t(-90)));
    W16(e + EFFECT_WORK_66, 5);
    Run(e);
    EXPECT_EQ(S32At(e + EFFECT_X), 1030);
    EXPECT_EQ(S16At(e + EFFECT_VY), -35);
    EXPECT_EQ(S32At(e + EFFECT_Y), -2035) << "by the new vy";
    EXPECT_EQ(S32At(e + EFFECT_Z), 3050);
    EXPECT_EQ(S16At(e + EFFECT_SCALE_X), 4096 - 90);
    EXPECT_EQ(S16At(e + EFFECT_SCALE_Z), 4096 - 90);
}

TEST_F(EffectRowTest, TheCuresAndTheHealTintTheMapsLightByTheSineOfTheirLife) {
    struct Case {
        uint8_t type;
        int16_t life;
        uint32_t r, g, b, fog;
        int32_t step;
    };
    for (const Case& c : {Case{14, 5, 160, 180, 220, 18000, 128}, Case{19, 3, 240, 240, 160, 18000, 128},
                          Case{16, 5, 230, 200, 160, 23000, 256}, Case{16, 7, 230, 200, 160, 23000, 256}}) {
        ClearPool();
        for (uint32_t i = 0; i < LIGHT_RECORD_COUNT; ++i) {
            const uint32_t r = LIGHT_RECORDS + LIGHT_RECORD_SIZE * i;
            for (uint32_t k = 0; k < 3; ++k) W8(r + LR_BACK_COLOUR + k, uint8_t(20 + 3 * k + i));
            W16(r + LR_FOG, uint16_t(3000 + 7 * i));
        }
        const std::vector<uint8_t> start(ram, ram + RAM_SIZE);
        CallWith(FadeMapLighting, {c.r, c.g, c.b, c.fog, U32(Geo_SinFixed(ram, c.life * c.step))});
        const std::vector<uint8_t> want = ReadBytes(LIGHT_RECORDS, LIGHT_RECORD_COUNT * LIGHT_RECORD_SIZE);
        EXPECT_NE(want, std::vector<uint8_t>(start.begin() + (LIGHT_RECORDS & RAM_MASK),
                                             start.begin() + (LIGHT_RECORDS & RAM_MASK) + want.size()));
        std::memcpy(ram, start.data(), RAM_SIZE);
        const uint32_t e = Live(3, 0, c.type, CX, HIGH, CZ);
        W16(e + EFFECT_LIFE, uint16_t(c.life));
        Run(e);
        EXPECT_TRUE(ReadBytes(LIGHT_RECORDS, LIGHT_RECORD_COUNT * LIGHT_RECORD_SIZE) == want)
            << int(c.type) << " life " << c.life;
    }
}

TEST_F(EffectUpdateTest, TypesWithoutARowAreLeftAsTheyAreAndSayNothing) {
    for (uint8_t type : {18, 21, 36, 55, 99, 108, 110, 112, 123, 200, 254}) {
        const uint32_t e = Live(0, 0, type, 100, 200, 300, 5, 6, 7);
        const std::vector<uint8_t> before = ReadBytes(EFFECT_POOL, EFFECT_SLOT_COUNT * EFFECT_SLOT_SIZE);
        AsCurrent(e);
        StartCapture();
        Call(UpdateParticleEffect);
        EXPECT_EQ(EndCapture(), "") << int(type);
        EXPECT_EQ(ReadBytes(EFFECT_POOL, EFFECT_SLOT_COUNT * EFFECT_SLOT_SIZE), before) << int(type);
    }
    StartCapture();
    UpdateParticleEffect_SwitchError(0x800478F0, 0x80012978);
    EXPECT_EQ(EndCapture(), "Switch error in UpdateParticleEffect at 800478F0, target 80012978\n");
}

}  // namespace
