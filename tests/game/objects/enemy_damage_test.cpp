// Enemy damage: the hit points a hit takes against an independent model of
// the damage rules in wide arithmetic, over a table that reaches the
// console's 32-bit wraps (strong attacks, multipliers above the formula's
// 5000), which healed where they must hurt; a kill by the player gives the
// type's experience once and starts the death; the first hit reaction the
// damage selects; a raised guard, a magic-proof body and a ward facing the
// source keep the hit points; area hits fall toward their edge, and an
// area of radius 0 divides nothing.
#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "game/objects/enemy_actions.h"
#include "game/objects/enemy_ai.h"
#include "game/objects/enemy_damage.h"
#include "game/player/player_damage.h"
#include "game/player/player_record.h"
#include "tests/game/objects/enemy_fixture.h"

using namespace enemy_test;

namespace {

constexpr int32_t EX = 30 * 2048, EZ = 30 * 2048;
constexpr uint32_t SOURCE = 0x80110000;

// The damage rules in long double: per element with an attack,
// s = 16 (power + attack), d = 16 defence, share = max(0, s - d) + floor(s^2
// / (32 defence, or 32 without one)); the sum capped at 429495; then
// floor((floor(sum x multiplier / 5000) + 128) / 16).
long double ModelDamage(uint32_t power, const std::vector<uint32_t>& attack, const std::vector<uint32_t>& defence,
                        uint32_t multiplier) {
    long double sum = 0;
    for (size_t i = 0; i < 8; ++i) {
        if (attack[i] == 0) continue;
        const long double s = 16.0L * (power + attack[i]), d = 16.0L * defence[i];
        const long double div = defence[i] == 0 ? 32.0L : 32.0L * defence[i];
        sum += std::max<long double>(0, s - d) + std::floor(s * s / div);
    }
    sum = std::min<long double>(sum, 429495);
    return std::floor((std::floor(sum * multiplier / 5000) + 128) / 16);
}

struct EnemyDamageTest : EnemyFixture {
    uint32_t type = 0, slot = 0;
    void SetUp() override {
        EnemyFixture::SetUp();
        type = Type(0);
        W8(type + ENEMY_TYPE_WEIGHT, 250);  // not pushed, unless a case asks for it
        slot = Enemy(4, 0, EX, FLOOR_Y, EZ);
        // Levels far off: a kill's experience levels nobody up.
        W32(PLAYER_RECORD + PLAYER_EXP_NEXT, 1000000);
    }
    void Defence(const std::vector<uint32_t>& d) {
        for (uint32_t i = 0; i < 8; ++i) W16(type + ENEMY_TYPE_DEFENCE + 2 * i, uint16_t(d[i]));
    }
    void Hit(uint32_t power, const std::vector<uint32_t>& a, uint32_t multiplier, uint32_t mode, uint32_t source = 0,
             uint32_t index = 4) {
        CallWith(DamageEnemy, {index, power, a[0], a[1], a[2], a[3], a[4], a[5], a[6], a[7], multiplier, mode, source});
    }
};

TEST_F(EnemyDamageTest, TheHitPointsLostAreTheRulesDamageAlsoWhereTheConsoleWrapped) {
    struct Case {
        uint32_t power;
        std::vector<uint32_t> attack, defence;
        uint32_t multiplier;
    };
    const Case cases[] = {
        {12, {10, 0, 0, 0, 0, 0, 0, 0}, {4, 4, 4, 0, 0, 0, 0, 0}, 5000},
        {0, {1, 0, 0, 0, 0, 0, 0, 0}, {0, 0, 0, 0, 0, 0, 0, 0}, 5000},   // the least hit
        {33, {100, 0, 50, 0, 25, 0, 0, 7}, {0, 9, 200, 0, 0, 0, 0, 1}, 4000},
        {5, {3, 3, 3, 3, 3, 3, 3, 3}, {60000, 60000, 1, 1, 0, 0, 2, 2}, 1250},
        // s x s past 32 bits: the console's share wrapped negative.
        {65535, {65535, 0, 0, 0, 0, 0, 0, 0}, {0, 0, 0, 0, 0, 0, 0, 0}, 5000},
        {40000, {40000, 40000, 0, 0, 0, 0, 0, 0}, {1, 65535, 0, 0, 0, 0, 0, 0}, 5000},
        // Multipliers above 5000: the capped sum times the multiplier wrapped.
        {200, {2000, 0, 0, 0, 0, 0, 0, 0}, {0, 0, 0, 0, 0, 0, 0, 0}, 10001},
        {200, {2000, 0, 0, 0, 0, 0, 0, 0}, {0, 0, 0, 0, 0, 0, 0, 0}, 65535},
        {1, {0, 0, 0, 0, 0, 0, 0, 0}, {0, 0, 0, 0, 0, 0, 0, 0}, 65535},  // no attack: 8 for the rounding
    };
    for (const Case& c : cases) {
        Defence(c.defence);
        W16(slot + ENEMY_HP, 65535);
        W8(slot + ENEMY_ACTION, 0);
        Hit(c.power, c.attack, c.multiplier, HIT_MODE_MAGIC);
        const long double want = std::min<long double>(ModelDamage(c.power, c.attack, c.defence, c.multiplier), 65535);
        EXPECT_EQ(65535 - int64_t(R16(slot + ENEMY_HP)), int64_t(want))
            << "power " << c.power << " attack " << c.attack[0] << " multiplier " << c.multiplier;
        uint32_t a[8], d[8];
        for (int i = 0; i < 8; ++i) a[i] = c.attack[size_t(i)], d[i] = c.defence[size_t(i)];
        EXPECT_EQ(int64_t(Enemy_HitDamage(c.power, a, d, c.multiplier)), int64_t(ModelDamage(c.power, c.attack,
                                                                                               c.defence, c.multiplier)));
    }
}

TEST_F(EnemyDamageTest, APlayersKillGivesTheExperienceOnceAndStartsTheDeath) {
    Action(0, ENEMY_ACT_IDLE);
    Action(0, ENEMY_ACT_DEATH);
    W16(type + ENEMY_TYPE_EXP, 150);
    W16(slot + ENEMY_HP, 20);
    const int32_t before = S32Of(PLAYER_RECORD + PLAYER_EXP);
    const std::vector<uint32_t> strong = {500, 0, 0, 0, 0, 0, 0, 0};
    Hit(10, strong, 5000, HIT_MODE_PLAYER_WEAPON);
    EXPECT_EQ(R16(slot + ENEMY_HP), 0);
    EXPECT_EQ(R8(slot + ENEMY_ACTION), ENEMY_ACT_DEATH);
    EXPECT_EQ(S32Of(PLAYER_RECORD + PLAYER_EXP) - before, 150);
    // Hit again while it dies: no more experience.
    Hit(10, strong, 5000, HIT_MODE_PLAYER_WEAPON);
    EXPECT_EQ(S32Of(PLAYER_RECORD + PLAYER_EXP) - before, 150);
    // A kill by another source gives none.
    W16(slot + ENEMY_HP, 20);
    W8(slot + ENEMY_ACTION, 0);
    Hit(10, strong, 5000, HIT_MODE_WEAPON);
    EXPECT_EQ(R8(slot + ENEMY_ACTION), ENEMY_ACT_DEATH);
    EXPECT_EQ(S32Of(PLAYER_RECORD + PLAYER_EXP) - before, 150);
}

TEST_F(EnemyDamageTest, TheFirstReactionTheDamageReachesIsTaken) {
    Action(0, ENEMY_ACT_IDLE);
    const uint32_t heavy = Action(0, ENEMY_ACT_REACTION, 255);
    W16(heavy + ENEMY_ACTION_PARAMS, 500);
    const uint32_t light = Action(0, ENEMY_ACT_REACTION, 255);
    W16(light + ENEMY_ACTION_PARAMS, 1);
    Defence({0, 0, 0, 0, 0, 0, 0, 0});
    struct Case {
        uint32_t attack;
        uint32_t reaction;
    };
    // A small hit selects only the light reaction; a big one the heavy,
    // which comes first in the list.
    for (const Case& c : {Case{2, light}, Case{900, heavy}}) {
        W16(slot + ENEMY_HP, 60000);
        W32(slot + ENEMY_ACTION_RECORD, 0);
        Hit(1, {c.attack, 0, 0, 0, 0, 0, 0, 0}, 5000, HIT_MODE_MAGIC);
        EXPECT_EQ(R32(slot + ENEMY_ACTION_RECORD), c.reaction) << c.attack;
        EXPECT_EQ(R8(slot + ENEMY_ACTION), ENEMY_ACT_REACTION);
    }
}

TEST_F(EnemyDamageTest, AGuardAMagicProofBodyAndAWardFacingTheSourceKeepTheHitPoints) {
    Defence({0, 0, 0, 0, 0, 0, 0, 0});
    const std::vector<uint32_t> a = {50, 0, 0, 0, 0, 0, 0, 0};
    // The guard up: weapon hits only.
    W8(slot + ENEMY_ACTION, ENEMY_ACT_SWING_REACTION_19);
    W16(slot + ENEMY_WORK, uint16_t(ENEMY_GUARD_UP));
    W16(slot + ENEMY_HP, 1000);
    Hit(5, a, 5000, HIT_MODE_PLAYER_WEAPON);
    EXPECT_EQ(R16(slot + ENEMY_HP), 1000);
    Hit(5, a, 5000, HIT_MODE_MAGIC);
    EXPECT_LT(R16(slot + ENEMY_HP), 1000);
    // Magic-proof.
    W8(slot + ENEMY_ACTION, 0);
    W16(slot + ENEMY_HP, 1000);
    W32(slot + ENEMY_FLAGS, ENEMY_FLAG_MAGIC_PROOF);
    Hit(5, a, 5000, HIT_MODE_MAGIC);
    EXPECT_EQ(R16(slot + ENEMY_HP), 1000);
    W32(slot + ENEMY_FLAGS, 0);
    // A ward (action 22) facing the source (heading 0 looks toward +z)
    // takes magic from in front, not from behind, nor without a source.
    const uint32_t ward = Action(0, ENEMY_ACT_22);
    W16(slot + ENEMY_HEADING, 0);
    struct Case {
        int32_t dz;
        bool hasSource;
        bool warded;
    };
    for (const Case& c : {Case{3000, true, true}, Case{-3000, true, false}, Case{0, false, false}}) {
        W16(slot + ENEMY_HP, 1000);
        W32(slot + ENEMY_ACTION_RECORD, 0);
        W8(slot + ENEMY_ACTION, 0);
        W32(SOURCE, U(EX));
        W32(SOURCE + 4, U(FLOOR_Y));
        W32(SOURCE + 8, U(EZ + c.dz));
        Hit(5, a, 5000, HIT_MODE_MAGIC, c.hasSource ? SOURCE : 0);
        EXPECT_EQ(R16(slot + ENEMY_HP) == 1000, c.warded) << c.dz << " " << c.hasSource;
        EXPECT_EQ(R32(slot + ENEMY_ACTION_RECORD) == ward, c.warded) << c.dz << " " << c.hasSource;
    }
    // Harmless sources do nothing to bodies proof against them.
    W32(slot + ENEMY_FLAGS, ENEMY_FLAG_SOURCE_PROOF);
    W16(slot + ENEMY_HP, 1000);
    g_hookCalls.clear();
    Hit(5, a, 5000, HIT_MODE_SOURCE_HARMLESS | HIT_MODE_MAGIC);
    EXPECT_EQ(R16(slot + ENEMY_HP), 1000);
    EXPECT_TRUE(g_hookCalls.empty()) << "not even the map module hears of it";
}

TEST_F(EnemyDamageTest, AnAreaHitFallsTowardItsEdgeAndARadiusOfZeroDividesNothing) {
    Defence({0, 0, 0, 0, 0, 0, 0, 0});
    // Enemies east of the centre at 0, 1000 and 2000 in a cylinder of
    // radius 3000: multipliers base x (1 - (1 - edge) x gap / radius).
    const uint32_t near = slot;
    const uint32_t mid = Enemy(5, 0, EX + 1000, FLOOR_Y, EZ);
    const uint32_t far = Enemy(6, 0, EX + 2000, FLOOR_Y, EZ);
    W32(SOURCE, U(EX));
    W32(SOURCE + 4, U(FLOOR_Y));
    W32(SOURCE + 8, U(EZ));
    const uint32_t attack = 100, power = 0, base = 4000, edge = 1024;
    const std::vector<uint32_t> a = {attack, 0, 0, 0, 0, 0, 0, 0}, d(8, 0);
    for (uint32_t s : {near, mid, far}) W16(s + ENEMY_HP, 60000);
    constexpr uint32_t CYLINDER = 0x7FFF;
    CallWith(DamageEnemiesInArea, {SOURCE, 0, 3000, CYLINDER, edge, power, a[0], 0, 0, 0, 0, 0, 0, 0,
                                   base | AREA_NO_SOURCE, HIT_MODE_MAGIC});
    const int32_t gaps[3] = {0, 1000, 2000};
    const uint32_t slots[3] = {near, mid, far};
    // The console measures the gap through a table root, to within a
    // percent, and takes the share in 12-bit fractions.
    auto multiplierAt = [&](double gap) { return uint32_t(base * (1.0 - (1.0 - edge / 4096.0) * gap / 3000.0)); };
    for (int i = 0; i < 3; ++i) {
        const long double lo = ModelDamage(power, a, d, multiplierAt(gaps[i] * 1.01) - 2);
        const long double hi = ModelDamage(power, a, d, multiplierAt(gaps[i] * 0.99) + 2);
        const int64_t lost = 60000 - int64_t(R16(slots[i] + ENEMY_HP));
        EXPECT_GE(lost, int64_t(lo)) << i;
        EXPECT_LE(lost, int64_t(hi)) << i;
    }
    EXPECT_GT(60000 - R16(near + ENEMY_HP), 60000 - R16(far + ENEMY_HP));
    // Radius 0 with an edge below 4096: the share's division by the radius
    // has nothing to divide, and nothing traps.
    for (uint32_t s : {near, mid, far}) W16(s + ENEMY_HP, 60000);
    StartCapture();
    CallWith(DamageEnemiesInArea, {SOURCE, 0, 0, CYLINDER, edge, power, a[0], 0, 0, 0, 0, 0, 0, 0,
                                   base | AREA_NO_SOURCE, HIT_MODE_MAGIC});
    const std::string out = EndCapture();
    EXPECT_EQ(out.find("BREAK"), std::string::npos) << out;
    EXPECT_EQ(60000 - int64_t(R16(near + ENEMY_HP)), int64_t(ModelDamage(power, a, d, base)))
        << "the body at the centre takes the full base";
}

// The push of a hit with a source: along the unit vector from the source
// toward the enemy's middle (y - height / 2), scaled by k / 4096 with
// k = min(((root(root(damage x 2048)) x 1024 / w) x 32) / w, 512), then vx
// and vz >> 3 and vy >> 6, arithmetic shifts of the 16-bit parts. Attack 6
// against defence 0 gives s = 96, a share of 96 + 96 x 96 / 32 = 384 and a
// damage of (384 + 128) >> 4 = 32, whose 32 x 2048 = 65536 has the root of
// its root 16. Weights of 240 and more are never pushed; the vertical state
// becomes 16 (falling) after every hit that does harm.
TEST_F(EnemyDamageTest, AKnockBackPushesAwayFromTheSourceByTheDamageOverTheWeight) {
    Defence({0, 0, 0, 0, 0, 0, 0, 0});
    const std::vector<uint32_t> a = {6, 0, 0, 0, 0, 0, 0, 0};
    const int32_t middle = FLOOR_Y - 1200 / 2;
    // k for damage 32 (roots 16): ((16 x 1024 / w) x 32) / w.
    //   w 64: 256 x 32 / 64 = 128; w 40: 409 x 32 / 40 = 327; w 32: 512
    //   (the cap exactly); w 20: 1310, cut to 512; w 239: 9.
    struct Case {
        const char* what;
        uint8_t weight;
        int32_t dx, dy, dz;  // the source's offset from the enemy's middle
        int16_t vx, vy, vz;  // the velocity left (unchanged: 111, 222, 333)
    };
    const Case cases[] = {
        {"from the west, weight 64", 64, -3000, 0, 0, 128 >> 3, 0, 0},
        {"from the east, weight 64", 64, 3000, 0, 0, -128 >> 3, 0, 0},
        {"from the south, weight 40", 40, 0, 0, -3000, 0, 0, 327 >> 3},
        {"from the north, weight 40: an arithmetic shift", 40, 0, 0, 3000, 0, 0, -41},
        {"from above, weight 64", 64, 0, -3000, 0, 0, 128 >> 6, 0},
        {"from below, weight 40: an arithmetic shift", 40, 0, 3000, 0, 0, -6, 0},
        {"from above, weight 40", 40, 0, -3000, 0, 0, 327 >> 6, 0},
        {"at the cap exactly, weight 32", 32, -3000, 0, 0, 512 >> 3, 0, 0},
        {"past the cap, weight 20", 20, -3000, 0, 0, 512 >> 3, 0, 0},
        {"past the cap from above, weight 20", 20, 0, -3000, 0, 0, 512 >> 6, 0},
        {"the heaviest pushed, weight 239", 239, -3000, 0, 0, 9 >> 3, 0, 0},
        {"never pushed, weight 240", 240, -3000, 0, 0, 111, 222, 333},
        {"never pushed, weight 255", 255, -3000, 0, 0, 111, 222, 333},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        W8(type + ENEMY_TYPE_WEIGHT, c.weight);
        W16(slot + ENEMY_HP, 60000);
        W8(slot + ENEMY_ACTION, 0);
        W8(slot + ENEMY_VERTICAL_STATE, 0);
        W16(slot + ENEMY_VELOCITY, 111);
        W16(slot + ENEMY_VELOCITY + 2, 222);
        W16(slot + ENEMY_VELOCITY + 4, 333);
        W32(SOURCE, U(EX + c.dx));
        W32(SOURCE + 4, U(middle + c.dy));
        W32(SOURCE + 8, U(EZ + c.dz));
        Hit(0, a, 5000, HIT_MODE_WEAPON, SOURCE);
        EXPECT_EQ(60000 - R16(slot + ENEMY_HP), 32) << "the damage the push is worked from";
        EXPECT_EQ(S16Of(slot + ENEMY_VELOCITY), c.vx);
        EXPECT_EQ(S16Of(slot + ENEMY_VELOCITY + 2), c.vy);
        EXPECT_EQ(S16Of(slot + ENEMY_VELOCITY + 4), c.vz);
        EXPECT_EQ(R8(slot + ENEMY_VERTICAL_STATE), 16) << "falling after the hit";
    }
    // Without a source nothing is pushed, but the enemy still falls.
    W8(type + ENEMY_TYPE_WEIGHT, 64);
    W8(slot + ENEMY_VERTICAL_STATE, 0);
    W16(slot + ENEMY_VELOCITY, 111);
    Hit(0, a, 5000, HIT_MODE_WEAPON, 0);
    EXPECT_EQ(S16Of(slot + ENEMY_VELOCITY), 111);
    EXPECT_EQ(R8(slot + ENEMY_VERTICAL_STATE), 16);
    // Weight 0, which the console divided by: the safe push is the largest
    // one, and nothing traps.
    W8(type + ENEMY_TYPE_WEIGHT, 0);
    W32(SOURCE, U(EX - 3000));
    W32(SOURCE + 4, U(middle));
    W32(SOURCE + 8, U(EZ));
    StartCapture();
    Hit(0, a, 5000, HIT_MODE_WEAPON, SOURCE);
    const std::string out = EndCapture();
    EXPECT_EQ(out.find("BREAK"), std::string::npos) << out;
    EXPECT_EQ(S16Of(slot + ENEMY_VELOCITY), 512 >> 3);
    EXPECT_EQ(S16Of(slot + ENEMY_VELOCITY + 2), 0);
    EXPECT_EQ(S16Of(slot + ENEMY_VELOCITY + 4), 0);
}

// The ward of action 22 against a magic hit: the direction from the enemy
// toward the source, turned by half a turn, within 512 of the heading
// either way. The source straight ahead on +z puts that direction at 0,
// so headings 512 and 4096 - 512 are still facing it and 513 and
// 4096 - 513 are not.
TEST_F(EnemyDamageTest, TheWardHoldsToExactly512EitherSideOfTheHeading) {
    Defence({0, 0, 0, 0, 0, 0, 0, 0});
    const uint32_t ward = Action(0, ENEMY_ACT_22);
    const std::vector<uint32_t> a = {50, 0, 0, 0, 0, 0, 0, 0};
    W32(SOURCE, U(EX));
    W32(SOURCE + 4, U(FLOOR_Y));
    W32(SOURCE + 8, U(EZ + 3000));
    struct Case {
        int32_t heading;
        bool warded;
    };
    for (const Case& c : {Case{0, true}, Case{512, true}, Case{513, false}, Case{4096 - 512, true},
                          Case{4096 - 513, false}, Case{-512, true}, Case{-513, false}, Case{2048, false}}) {
        W16(slot + ENEMY_HEADING, uint16_t(c.heading));
        W16(slot + ENEMY_HP, 1000);
        W32(slot + ENEMY_ACTION_RECORD, 0);
        W8(slot + ENEMY_ACTION, 0);
        Hit(5, a, 5000, HIT_MODE_MAGIC, SOURCE);
        EXPECT_EQ(R16(slot + ENEMY_HP) == 1000, c.warded) << "heading " << c.heading;
        EXPECT_EQ(R32(slot + ENEMY_ACTION_RECORD) == ward, c.warded) << "heading " << c.heading;
    }
}

}  // namespace
