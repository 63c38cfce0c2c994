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

#include "console/geometry/fixed_math.h"
#include "game/core/game_math.h"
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
        {0, {0, 7, 0, 0, 0, 0, 0, 0}, {0, 0, 0, 0, 0, 0, 0, 0}, 5000},   // an odd attack in a3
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

// Hits that change nothing: during the death (action 3) from its frame
// 1548 on (before it, the hit counts and the death starts again), during
// the start actions 21 (which only notes the hit in its +112, from 0 to 1)
// and 26, and on an index past the 200 slots. Attack 6 deals 32.
TEST_F(EnemyDamageTest, HitsLateInTheDeathDuringTheStartActionsAndPastTheSlotsChangeNothing) {
    Defence({0, 0, 0, 0, 0, 0, 0, 0});
    const uint32_t death = Action(0, ENEMY_ACT_DEATH);
    const std::vector<uint32_t> a = {6, 0, 0, 0, 0, 0, 0, 0};
    struct Case {
        uint8_t action;
        uint16_t frame;
        int16_t work;       // +112 before
        bool counts;        // the map module hears of it and the hit points fall
        int16_t workAfter;
    };
    const Case cases[] = {
        {3, 1547, 0, true, 0},   {3, 1548, 0, false, 0}, {3, 1549, 0, false, 0}, {3, 0, 0, true, 0},
        {21, 0, 0, false, 1},    {21, 0, 7, false, 7},   {21, 0, -1, false, -1}, {26, 0, 0, false, 0},
        {20, 1548, 0, true, 0},  {22, 1548, 0, true, 0},
    };
    for (const Case& c : cases) {
        W8(slot + ENEMY_ACTION, c.action);
        W8(slot + ENEMY_PHASE, ENEMY_PHASE_RUNNING);
        W32(slot + ENEMY_ACTION_RECORD, 0);
        W16(slot + ENEMY_FRAME, c.frame);
        W16(slot + ENEMY_WORK, uint16_t(c.work));
        // A dying enemy has no hit points left.
        const uint16_t hp = c.action == ENEMY_ACT_DEATH ? 0 : 100;
        W16(slot + ENEMY_HP, hp);
        g_hookCalls.clear();
        Hit(0, a, 5000, HIT_MODE_WEAPON);
        const std::string what = "action " + std::to_string(c.action) + " frame " + std::to_string(c.frame);
        EXPECT_EQ(g_hookCalls.size(), c.counts ? 1u : 0u) << what;
        EXPECT_EQ(R16(slot + ENEMY_HP), c.counts && hp > 0 ? hp - 32 : hp) << what;
        EXPECT_EQ(S16Of(slot + ENEMY_WORK), c.workAfter) << what;
        if (c.action == 3 && c.counts) {
            EXPECT_EQ(R32(slot + ENEMY_ACTION_RECORD), death) << "the death from its start: " << what;
            EXPECT_EQ(R8(slot + ENEMY_PHASE), ENEMY_PHASE_SET) << what;
        }
    }
    // Index 200 and up: no slot.
    W8(slot + ENEMY_ACTION, 0);
    for (uint32_t index : {200u, 201u, 0xFFFFu}) {
        g_hookCalls.clear();
        Hit(0, a, 5000, HIT_MODE_WEAPON, 0, index);
        EXPECT_TRUE(g_hookCalls.empty()) << index;
    }
}

// The hit points: a hit that leaves 1 keeps the enemy alive (a reaction may
// follow), one that leaves 0 or less starts the death. A reaction (action
// 2) qualifies when its u16 +12 is at most the damage and its chance byte
// +2 is 255 or above random >> 7; one whose roll fails is passed over.
TEST_F(EnemyDamageTest, TheHitPointsLandingOn1KeepTheEnemyAndAReactionNeedsItsDamageAndItsRoll) {
    Defence({0, 0, 0, 0, 0, 0, 0, 0});
    const std::vector<uint32_t> a = {6, 0, 0, 0, 0, 0, 0, 0};  // 32
    const uint32_t death = Action(0, ENEMY_ACT_DEATH);
    const uint32_t reaction = Action(0, ENEMY_ACT_REACTION, 255);
    W16(reaction + 12, 1);
    for (const int32_t hp : {33, 34, 32, 31, 1}) {
        W16(slot + ENEMY_HP, uint16_t(hp));
        W8(slot + ENEMY_ACTION, 0);
        W32(slot + ENEMY_ACTION_RECORD, 0);
        Hit(0, a, 5000, HIT_MODE_WEAPON);
        EXPECT_EQ(R16(slot + ENEMY_HP), hp > 32 ? hp - 32 : 0) << hp;
        EXPECT_EQ(R32(slot + ENEMY_ACTION_RECORD), hp > 32 ? reaction : death) << hp;
    }
    // The threshold: 32 takes it, 33 does not.
    struct Threshold {
        uint16_t need;
        bool taken;
    };
    for (const Threshold& t : {Threshold{31, true}, Threshold{32, true}, Threshold{33, false}}) {
        W16(reaction + 12, t.need);
        W16(slot + ENEMY_HP, 1000);
        W32(slot + ENEMY_ACTION_RECORD, 0);
        Hit(0, a, 5000, HIT_MODE_WEAPON);
        EXPECT_EQ(R32(slot + ENEMY_ACTION_RECORD) == reaction, t.taken) << t.need;
    }
    // The roll, with the random number the BIOS gives next: a chance of
    // random >> 7 fails (and the next reaction in the list is taken), one
    // above it succeeds; 255 always does.
    W16(reaction + 12, 1);
    const uint32_t fallback = Action(0, ENEMY_ACT_REACTION, 255);
    W16(fallback + 12, 1);
    // A seed whose next roll is the highest, 255: only a chance of 255
    // still wins it.
    uint32_t top = 1;
    for (;; ++top) {
        Bios_SetRandSeed(top);
        if ((int32_t(CallWith(BiosStub_Rand, {})) >> 7) == 255) break;
    }
    for (uint32_t seed : {3u, 1000u, 777777u, top}) {
        Bios_SetRandSeed(seed);
        const int32_t roll = int32_t(CallWith(BiosStub_Rand, {})) >> 7;
        for (const int32_t chance : {roll, roll + 1, roll - 1, 254, 255}) {
            if (chance < 0 || chance > 255) continue;
            const bool first = chance == 255 || chance > roll;
            W8(reaction + ENEMY_ACTION_WEIGHT, uint8_t(chance));
            W16(slot + ENEMY_HP, 1000);
            W32(slot + ENEMY_ACTION_RECORD, 0);
            Bios_SetRandSeed(seed);
            Hit(0, a, 5000, HIT_MODE_WEAPON);
            EXPECT_EQ(R32(slot + ENEMY_ACTION_RECORD), first ? reaction : fallback)
                << "chance " << chance << " against " << roll;
        }
    }
}

// Growth by use: a hit by the player (source class 0x10) on an enemy with
// hit points counts one use of magic (kind 2) or, with a multiplier of
// 2500 or more, of strength (kind 1); others count nothing.
TEST_F(EnemyDamageTest, OnlyThePlayersHitsOnALivingEnemyCountTowardGrowth) {
    Defence({0, 0, 0, 0, 0, 0, 0, 0});
    const std::vector<uint32_t> a = {6, 0, 0, 0, 0, 0, 0, 0};
    struct Case {
        uint32_t mode, multiplier;
        uint16_t hp;
        int strength, magic;
    };
    const Case cases[] = {
        {0x11, 2500, 1000, 1, 0}, {0x11, 2499, 1000, 0, 0}, {0x11, 5000, 1000, 1, 0}, {0x12, 100, 1000, 0, 1},
        {0x01, 5000, 1000, 0, 0}, {0x02, 5000, 1000, 0, 0}, {0x11, 5000, 0, 0, 0},    {0x12, 5000, 0, 0, 0},
        {0x11, 5000, 1, 1, 0},
    };
    for (const Case& c : cases) {
        W16(PLAYER_RECORD + PLAYER_STR_USES, 10);
        W16(PLAYER_RECORD + PLAYER_MAG_USES, 20);
        W16(slot + ENEMY_HP, c.hp);
        W8(slot + ENEMY_ACTION, 0);
        Hit(0, a, c.multiplier, c.mode);
        EXPECT_EQ(R16(PLAYER_RECORD + PLAYER_STR_USES), 10 + c.strength)
            << "mode " << c.mode << " multiplier " << c.multiplier << " hp " << c.hp;
        EXPECT_EQ(R16(PLAYER_RECORD + PLAYER_MAG_USES), 20 + c.magic)
            << "mode " << c.mode << " multiplier " << c.multiplier << " hp " << c.hp;
    }
}

// A hit zone (kind 3) passes its hit to its parent (slot s16 +34), which
// loses the hit points and is pushed. An attached child (flag 0x10) is
// pushed by its parent's weight and pushes the parent with it: the
// parent's velocity becomes the child's and, unless it is dying, the
// parent takes action 2.
TEST_F(EnemyDamageTest, AHitZoneHurtsItsParentAndAnAttachedChildPushesItsParent) {
    Defence({0, 0, 0, 0, 0, 0, 0, 0});
    const std::vector<uint32_t> a = {6, 0, 0, 0, 0, 0, 0, 0};  // 32, a push of 128 at weight 64
    const uint32_t parentType = Type(1);
    W8(parentType + ENEMY_TYPE_WEIGHT, 64);
    const uint32_t parentReaction = Action(1, ENEMY_ACT_REACTION);
    Action(1, ENEMY_ACT_DEATH);
    const uint32_t parent = Enemy(9, 1, EX, FLOOR_Y, EZ);
    W16(parent + ENEMY_HP, 500);
    const int32_t middle = FLOOR_Y - 600;
    W32(SOURCE, U(EX - 3000));
    W32(SOURCE + 4, U(middle));
    W32(SOURCE + 8, U(EZ));
    // The zone: its own hit points and velocity stay.
    const uint32_t zone = Enemy(10, 0, EX, FLOOR_Y, EZ, ENEMY_KIND_HIT_ZONE);
    W16(zone + ENEMY_LINK, 9);
    W16(zone + ENEMY_HP, 700);
    Hit(0, a, 5000, HIT_MODE_WEAPON, SOURCE, 10);
    EXPECT_EQ(R16(parent + ENEMY_HP), 500 - 32);
    EXPECT_EQ(R16(zone + ENEMY_HP), 700);
    EXPECT_EQ(S16Of(parent + ENEMY_VELOCITY), 128 >> 3) << "the parent is pushed";
    EXPECT_EQ(R8(parent + ENEMY_VERTICAL_STATE), 16);
    EXPECT_EQ(S16Of(zone + ENEMY_VELOCITY), 0);

    // The child: its own type weighs 250 (never pushed), its parent's 64.
    struct Case {
        uint8_t parentAction;
        uint8_t actionAfter;
    };
    for (const Case& c : {Case{0, ENEMY_ACT_REACTION}, Case{ENEMY_ACT_DEATH, ENEMY_ACT_DEATH}}) {
        const uint32_t child = Enemy(11, 0, EX, FLOOR_Y, EZ);
        W32(child + ENEMY_FLAGS, ENEMY_FLAG_ATTACHED);
        W16(child + ENEMY_LINK, 9);
        W16(child + ENEMY_HP, 900);
        W8(parent + ENEMY_ACTION, c.parentAction);
        W32(parent + ENEMY_ACTION_RECORD, 0);
        for (uint32_t k = 0; k < 8; k += 2) W16(parent + ENEMY_VELOCITY + k, 0x7777);
        W32(parent + ENEMY_VELOCITY + 8, 0x13572468);
        Hit(0, a, 5000, HIT_MODE_WEAPON, SOURCE, 11);
        EXPECT_EQ(R32(parent + ENEMY_VELOCITY + 8), 0x13572468u) << "only the velocity is the child's";
        EXPECT_EQ(R16(child + ENEMY_HP), 900 - 32);
        EXPECT_EQ(S16Of(child + ENEMY_VELOCITY), 128 >> 3) << "pushed by the parent's weight";
        for (uint32_t k = 0; k < 8; k += 2)
            EXPECT_EQ(R16(parent + ENEMY_VELOCITY + k), R16(child + ENEMY_VELOCITY + k)) << "velocity word " << k;
        EXPECT_EQ(R8(parent + ENEMY_ACTION), c.actionAfter);
        EXPECT_EQ(R32(parent + ENEMY_ACTION_RECORD) == parentReaction, c.actionAfter == ENEMY_ACT_REACTION);
    }
}

// ElementDamageTerm(p, a, d), on the low 16 bits of each: 0 without an
// attack; else with s = 16 p + 16 a, max(0, s - 16 d) + s x s / (32 d),
// where a defence of 0 divides by 32 as 1 does.
TEST_F(EnemyDamageTest, OneElementsTermByTheFormula) {
    struct Case {
        uint32_t p, a, d;
        int32_t term;
    };
    const Case cases[] = {
        {12, 10, 4, (352 - 64) + 352 * 352 / 128},  // 1256
        {12, 0, 4, 0},
        {500, 0, 0, 0},
        {0, 6, 0, 96 + 96 * 96 / 32},                // 384
        {0, 6, 1, 96 - 16 + 96 * 96 / 32},           // the same quotient as defence 0
        {1, 1, 100, 0 + 32 * 32 / 3200},             // s - 16 d negative: 0, and a quotient of 0
        {3, 4, 7, (112 - 112) + 112 * 112 / 224},    // s = 16 d exactly
        {0x10000 + 12, 0x20000 + 10, 0x30000 + 4, 1256},  // the high halves are not read
        {7, 0x10000, 1, 0},                          // an attack of 0 in its low half
        {0, 7, 0, 112 + 112 * 112 / 32},             // an odd attack: 504
        {1, 3, 0x10001, (64 - 16) + 64 * 64 / 32},   // an odd defence, past its low half: 176
    };
    for (const Case& c : cases) {
        cpu[V0] = 0xDEADBEEF;
        EXPECT_EQ(int32_t(CallWith(ElementDamageTerm, {c.p, c.a, c.d})), c.term) << c.p << " " << c.a << " " << c.d;
    }
}

// An area hit hands each enemy in it the caller's values in their places:
// the eight attacks in order (against eight different defences), the
// power, the mode (stack word 12: magic does nothing to a magic-proof
// body, a weapon does), the base multiplier in bits 0-14 of stack word 11
// and bit 15 for no source (no push); with a source the push comes from the
// centre. The multiplier falls toward the edge by the integer rule: f =
// (gap x 4096) / radius, share = (4096 - ((4096 - edge) x f >> 12)) &
// 0xFFFF, multiplier = base x share >> 12, the gap measured as the
// console does (the root of the squared eighths, times 8).
TEST_F(EnemyDamageTest, AnAreaHitHandsEachEnemyTheCallersValuesInTheirPlaces) {
    const std::vector<uint32_t> d = {0, 1, 2, 3, 4, 5, 6, 7};
    Defence(d);
    const std::vector<uint32_t> a = {9, 8, 7, 6, 5, 4, 3, 2};
    const uint32_t power = 3;
    constexpr uint32_t CYLINDER = 0x7FFF;
    const int32_t middle = FLOOR_Y - 600;
    // Strong attacks, for the multipliers: a sum of 85344, so that one
    // more of the multiplier is one more of the damage.
    const std::vector<uint32_t> strong = {60, 60, 60, 60, 0, 0, 0, 0};
    const std::vector<uint32_t>* attack = &a;
    auto area = [&](int32_t cx, int32_t cy, int32_t cz, int32_t least, int32_t radius, uint32_t shape, uint32_t edge,
                    uint32_t baseWord, uint32_t mode) {
        W32(SOURCE, U(cx));
        W32(SOURCE + 4, U(cy));
        W32(SOURCE + 8, U(cz));
        const std::vector<uint32_t>& v = *attack;
        CallWith(DamageEnemiesInArea, {SOURCE, U(least), U(radius), shape, edge, power, v[0], v[1], v[2], v[3], v[4],
                                       v[5], v[6], v[7], baseWord, mode});
    };
    auto reset = [&] {
        W16(slot + ENEMY_HP, 60000);
        W8(slot + ENEMY_ACTION, 0);
        W32(slot + ENEMY_FLAGS, 0);
        for (uint32_t k = 0; k < 6; k += 2) W16(slot + ENEMY_VELOCITY + k, 111);
    };
    auto lost = [&] { return int64_t(60000 - R16(slot + ENEMY_HP)); };

    // The attacks, power and base in place; no source, no push.
    reset();
    W8(type + ENEMY_TYPE_WEIGHT, 64);
    area(EX, middle, EZ, 0, 3000, AREA_SPHERE, 4096, 4999 | AREA_NO_SOURCE, HIT_MODE_WEAPON);
    EXPECT_EQ(lost(), int64_t(ModelDamage(power, a, d, 4999)));
    EXPECT_EQ(S16Of(slot + ENEMY_VELOCITY), 111) << "no source: no push";
    // The base's bits 0-14 all count: 0x4001 and 0x7FFF.
    attack = &strong;
    for (const uint32_t base : {0x4001u, 0x2AAAu}) {
        reset();
        area(EX, middle, EZ, 0, 3000, AREA_SPHERE, 4096, base | AREA_NO_SOURCE, HIT_MODE_WEAPON);
        EXPECT_EQ(lost(), int64_t(ModelDamage(power, strong, d, base))) << base;
    }
    attack = &a;
    // With a source: pushed away from the centre 1000 to the west (weight
    // 64: 32 x ... the push along +x only).
    reset();
    area(EX - 1000, middle, EZ, 0, 3000, AREA_SPHERE, 4096, 4999, HIT_MODE_WEAPON);
    EXPECT_GT(S16Of(slot + ENEMY_VELOCITY), 0);
    EXPECT_EQ(S16Of(slot + ENEMY_VELOCITY + 2), 0);
    EXPECT_EQ(S16Of(slot + ENEMY_VELOCITY + 4), 0);
    // The mode: magic on a magic-proof body does nothing, a weapon hurts.
    reset();
    W32(slot + ENEMY_FLAGS, ENEMY_FLAG_MAGIC_PROOF);
    area(EX, middle, EZ, 0, 3000, AREA_SPHERE, 4096, 4999 | AREA_NO_SOURCE, HIT_MODE_MAGIC);
    EXPECT_EQ(lost(), 0);
    area(EX, middle, EZ, 0, 3000, AREA_SPHERE, 4096, 4999 | AREA_NO_SOURCE, HIT_MODE_WEAPON);
    EXPECT_GT(lost(), 0);
    W8(type + ENEMY_TYPE_WEIGHT, 250);

    // Shape 0x8001 reaches an enemy whose top (y - height) is level with
    // the centre or above it, not one a unit below; 0x8000 reaches both.
    struct Shape {
        uint32_t shape;
        int32_t below;  // the enemy's top below the centre by this
        bool hit;
    };
    for (const Shape& c : {Shape{AREA_SPHERE_BELOW, 0, true}, Shape{AREA_SPHERE_BELOW, 1, false},
                           Shape{AREA_SPHERE_BELOW, -1, true}, Shape{AREA_SPHERE, 1, true}}) {
        reset();
        area(EX, FLOOR_Y - 1200 - c.below, EZ, 0, 3000, c.shape, 4096, 4999 | AREA_NO_SOURCE, HIT_MODE_WEAPON);
        EXPECT_EQ(lost() > 0, c.hit) << "shape " << c.shape << " top below by " << c.below;
    }
    // A cylinder that misses the enemy gives no gap at all, even against
    // a negative minimum gap.
    reset();
    area(EX + 5000, FLOOR_Y, EZ, -100, 3000, CYLINDER, 4096, 4999 | AREA_NO_SOURCE, HIT_MODE_WEAPON);
    EXPECT_EQ(lost(), 0);
    area(EX + 2000, FLOOR_Y, EZ, -100, 3000, CYLINDER, 4096, 4999 | AREA_NO_SOURCE, HIT_MODE_WEAPON);
    EXPECT_GT(lost(), 0);

    // The fall-off, worked in integers, out to a gap of one radius: a
    // radius that the table root measures exactly.
    attack = &strong;
    int32_t radius = 2400;
    while (radius < 4000 && Geo_SqrtInt((radius >> 3) * (radius >> 3)) * 8 != radius) radius += 8;
    ASSERT_LT(radius, 4000);
    for (const int32_t dx : {0, 1000, 2000, radius - 40, radius}) {
        for (const uint32_t edge : {0u, 1024u, 4095u}) {
            reset();
            area(EX - dx, FLOOR_Y, EZ, 0, radius, CYLINDER, edge, 4000 | AREA_NO_SOURCE, HIT_MODE_WEAPON);
            const int32_t gap = Geo_SqrtInt((dx >> 3) * (dx >> 3)) * 8;
            const int32_t f = int16_t(gap * 4096 / radius);
            const int32_t share = (4096 - ((4096 - int32_t(edge)) * f >> 12)) & 0xFFFF;
            const uint32_t multiplier = uint32_t(4000 * share >> 12);
            EXPECT_EQ(lost(), int64_t(ModelDamage(power, strong, d, multiplier))) << "gap " << gap << " edge " << edge;
        }
    }
}

// The reaction list is the type's words from the first on, at most 16, and
// a 0 word ends it: a reaction in the first word is taken; one after a 0
// word is never looked at. Attack 6 deals 32.
TEST_F(EnemyDamageTest, TheReactionListStartsAtItsFirstWordAndEndsAtA0Word) {
    Defence({0, 0, 0, 0, 0, 0, 0, 0});
    const std::vector<uint32_t> a = {6, 0, 0, 0, 0, 0, 0, 0};
    const uint32_t first = Action(0, ENEMY_ACT_REACTION, 255);
    const uint32_t idle = Action(0, ENEMY_ACT_IDLE);
    const uint32_t late = Action(0, ENEMY_ACT_REACTION, 255);
    const uint32_t list = type + ENEMY_TYPE_FIRST_ACTION;
    struct Case {
        const char* what;
        uint32_t words[3];
        uint32_t taken;
    };
    const Case cases[] = {
        {"a reaction first", {first, idle, 0}, first},
        {"a reaction after the list's end", {idle, 0, late}, 0},
        {"a reaction before a 0 word", {idle, late, 0}, late},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        for (uint32_t k = 0; k < 3; ++k) W32(list + 4 * k, c.words[k]);
        W16(slot + ENEMY_HP, 1000);
        W32(slot + ENEMY_ACTION_RECORD, 0);
        W8(slot + ENEMY_ACTION, 0);
        Hit(0, a, 5000, HIT_MODE_WEAPON);
        EXPECT_EQ(R16(slot + ENEMY_HP), 1000 - 32);
        EXPECT_EQ(R32(slot + ENEMY_ACTION_RECORD), c.taken);
    }
}

// A magic hit from in front on a type without an action 22 has no ward to
// raise: the hit points fall and no action is set.
TEST_F(EnemyDamageTest, WithoutAWardActionAMagicHitFromInFrontHurts) {
    Defence({0, 0, 0, 0, 0, 0, 0, 0});
    Action(0, ENEMY_ACT_IDLE);
    W16(slot + ENEMY_HEADING, 0);
    W32(SOURCE, U(EX));
    W32(SOURCE + 4, U(FLOOR_Y));
    W32(SOURCE + 8, U(EZ + 3000));
    W16(slot + ENEMY_HP, 1000);
    W32(slot + ENEMY_ACTION_RECORD, 0);
    Hit(0, {6, 0, 0, 0, 0, 0, 0, 0}, 5000, HIT_MODE_MAGIC, SOURCE);
    EXPECT_EQ(R16(slot + ENEMY_HP), 1000 - 32);
    EXPECT_EQ(R32(slot + ENEMY_ACTION_RECORD), 0u);
}

// The push's k by the roots of the damage: attack 24 against defence 0 gives
// s = 384 and a share of 384 + 384 x 384 / 32 = 4992; with the multiplier
// 35757, trunc(4992 x 35757 / 5000) = 35699 and (35699 + 128) >> 4 = 2239.
// Then k = ((root(root(2239 x 2048)) x 1024 / 64) x 32) / 64 at weight 64,
// with the console's integer root, and vx = k >> 3. And the cap
// of 512 off the axis: a source a little off the west, the unit vector's x
// part u just below 4096, at weight 20 (k past 512, held at 512): vx =
// ((u x 512) >> 12) >> 3, the unit vector the same routines of the push give.
TEST_F(EnemyDamageTest, ThePushTakesTheRootOfTheRootAndHoldsTo512OffTheAxis) {
    Defence({0, 0, 0, 0, 0, 0, 0, 0});
    const int32_t middle = FLOOR_Y - 1200 / 2;
    W8(type + ENEMY_TYPE_WEIGHT, 64);
    W16(slot + ENEMY_HP, 60000);
    W32(SOURCE, U(EX - 3000));
    W32(SOURCE + 4, U(middle));
    W32(SOURCE + 8, U(EZ));
    Hit(0, {24, 0, 0, 0, 0, 0, 0, 0}, 35757, HIT_MODE_WEAPON, SOURCE);
    ASSERT_EQ(60000 - R16(slot + ENEMY_HP), 2239);
    const int32_t root = Geo_SqrtInt(Geo_SqrtInt(2239 * 2048));
    EXPECT_EQ(S16Of(slot + ENEMY_VELOCITY), (((root * 1024 / 64) * 32) / 64) >> 3) << "root " << root;

    W8(type + ENEMY_TYPE_WEIGHT, 20);
    int checked = 0;
    for (int32_t dz : {40, 60, 80, 100, 120, 140, 160, 180}) {
        W16(slot + ENEMY_HP, 60000);
        W8(slot + ENEMY_ACTION, 0);
        W32(SOURCE + 8, U(EZ + dz));
        Hit(0, {6, 0, 0, 0, 0, 0, 0, 0}, 5000, HIT_MODE_WEAPON, SOURCE);
        // The unit vector of the direction from the source to the middle.
        constexpr uint32_t ANGLES = 0x80120000, UNIT = 0x80120010;
        CallWith(AnglesFromVector, {U(3000), 0, U(-dz), ANGLES});
        CallWith(BuildObjectTransform, {ANGLES, UNIT});
        const int32_t u = S16Of(UNIT);
        if (u < 4088) continue;  // only a part this close to 4096 tells 512 from a cap above it
        ++checked;
        EXPECT_EQ(S16Of(slot + ENEMY_VELOCITY), ((u * 512) >> 12) >> 3) << "dz " << dz << " u " << u;
    }
    EXPECT_GT(checked, 0) << "no source close enough to the axis";
}

// An area hit reaches every slot from the first: an enemy in slot 0.
TEST_F(EnemyDamageTest, AnAreaHitReachesTheFirstSlot) {
    Defence({0, 0, 0, 0, 0, 0, 0, 0});
    W8(slot + ENEMY_ACTIVITY, ENEMY_ACTIVITY_DORMANT);
    const uint32_t first = Enemy(0, 0, EX, FLOOR_Y, EZ);
    W16(first + ENEMY_HP, 1000);
    W32(SOURCE, U(EX));
    W32(SOURCE + 4, U(FLOOR_Y));
    W32(SOURCE + 8, U(EZ));
    CallWith(DamageEnemiesInArea, {SOURCE, 0, 3000, 0x7FFF, 4096, 0, 6, 0, 0, 0, 0, 0, 0, 0,
                                   5000 | AREA_NO_SOURCE, HIT_MODE_MAGIC});
    EXPECT_EQ(R16(first + ENEMY_HP), 1000 - 32);
}

// A magic hit without a source position on a type with a ward (action 22)
// has nothing to face: whatever the heading, it is never warded.
TEST_F(EnemyDamageTest, AHitWithoutASourceIsNeverWardedWhateverTheHeading) {
    Defence({0, 0, 0, 0, 0, 0, 0, 0});
    const uint32_t ward = Action(0, ENEMY_ACT_22);
    for (int32_t heading = 0; heading < 4096; heading += 128) {
        W16(slot + ENEMY_HEADING, uint16_t(heading));
        W16(slot + ENEMY_HP, 1000);
        W32(slot + ENEMY_ACTION_RECORD, 0);
        W8(slot + ENEMY_ACTION, 0);
        Hit(0, {6, 0, 0, 0, 0, 0, 0, 0}, 5000, HIT_MODE_MAGIC, 0);
        EXPECT_EQ(R16(slot + ENEMY_HP), 1000 - 32) << "heading " << heading;
        EXPECT_NE(R32(slot + ENEMY_ACTION_RECORD), ward) << "heading " << heading;
    }
}

// The push of an enemy with no parent touches only that enemy: the first
// words of RAM, which a slot address of 0 would name, keep their bytes.
TEST_F(EnemyDamageTest, APushWithoutAParentWritesNoOtherSlot) {
    Defence({0, 0, 0, 0, 0, 0, 0, 0});
    W8(type + ENEMY_TYPE_WEIGHT, 64);
    for (uint32_t b = 0; b < ENEMY_SLOT_SIZE; b += 4) W32(0x80000000 + b, 0xA5A50000 + b);
    W32(SOURCE, U(EX - 3000));
    W32(SOURCE + 4, U(FLOOR_Y - 600));
    W32(SOURCE + 8, U(EZ));
    Hit(0, {6, 0, 0, 0, 0, 0, 0, 0}, 5000, HIT_MODE_WEAPON, SOURCE);
    EXPECT_EQ(S16Of(slot + ENEMY_VELOCITY), 128 >> 3);
    for (uint32_t b = 0; b < ENEMY_SLOT_SIZE; b += 4) EXPECT_EQ(R32(0x80000000 + b), 0xA5A50000 + b) << b;
}

// Only an edge factor of exactly 4096 skips the fall-off: at 4097, an enemy
// off the centre (f from 1 to 4096, so ((4096 - 4097) x f) >> 12 = -1) takes
// the share 4097 and, from the base 32767, the multiplier 32767 x 4097 >> 12
// = 32774. Attack 100 against defence 0: the sum 1600 + 1600 x 1600 / 32 =
// 81600, trunc(81600 x 32774 / 5000) = 534871, (534871 + 128) >> 4 = 33437.
TEST_F(EnemyDamageTest, AnEdgeFactorAbove4096StillFallsOffByTheRule) {
    Defence({0, 0, 0, 0, 0, 0, 0, 0});
    W8(slot + ENEMY_ACTIVITY, ENEMY_ACTIVITY_DORMANT);
    const uint32_t off = Enemy(5, 0, EX + 1000, FLOOR_Y, EZ);
    W16(off + ENEMY_HP, 60000);
    W32(SOURCE, U(EX));
    W32(SOURCE + 4, U(FLOOR_Y));
    W32(SOURCE + 8, U(EZ));
    CallWith(DamageEnemiesInArea, {SOURCE, 0, 3000, 0x7FFF, 4097, 0, 100, 0, 0, 0, 0, 0, 0, 0,
                                   0x7FFF | AREA_NO_SOURCE, HIT_MODE_MAGIC});
    EXPECT_EQ(60000 - R16(off + ENEMY_HP), 33437);
}

}  // namespace
