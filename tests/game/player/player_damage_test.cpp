// The player's damage and status effects: the status kinds and the rings
// that shorten or ward them off, the element damage and the hit's formula
// against a double-precision model (strong hits included, which the 32-bit
// products turned into healing), the loss with its knockback, tilt, flash,
// recoil, stagger and death, the cures, and the range and area tests.
#include "game/player/player_damage.h"

#include <array>
#include <cmath>
#include <functional>

#include "console/geometry/fixed_math.h"
#include "console/system/bios_stubs.h"
#include "core/bios.h"
#include "core/call.h"
#include "game/player/controller.h"
#include "game/player/player_record.h"
#include "tests/support/guest_fixture.h"
#include "tests/support/rand_seeds.h"
#include "tools/lib/math_tables.h"

namespace {

constexpr int32_t PX = 50000, PY = -128, PZ = 50000;
constexpr uint32_t ATTACKER = 0x80110000;  // three s32
constexpr uint32_t PUSH = PLAYER_RECORD + PLAYER_STATE_PARAMS, TILT = PUSH + 8;

uint32_t U(int32_t v) { return uint32_t(v); }
uint32_t P(uint32_t member) { return PLAYER_RECORD + member; }

// The element damage of the formula, in double precision.
double ModelElement(double strength, double defence, double attack, double weight = 4096) {
    const double a = attack * 16;
    if (a == 0) return 0;
    const double d = defence * 16 + std::floor(weight * strength / 256);
    const double excess = std::max(0.0, a - d);
    const double bonus = d == 0 ? std::trunc(a * a / 32) : std::trunc(a * a / (2 * d));
    return std::trunc((excess + bonus) / 5);
}

struct PlayerDamageTest : GuestFixture {
    void SetUp() override {
        GuestFixture::SetUp();
        tools::WriteMathTables(ram);
        Bios_SetRandSeed(4242);
        W32(P(PLAYER_X), U(PX));
        W32(P(PLAYER_Y), U(PY));
        W32(P(PLAYER_Z), U(PZ));
        W16(P(PLAYER_MAX_HP), 999);
        W16(P(PLAYER_HP), 900);
        W16(P(PLAYER_MAX_MP), 30);
        W16(P(PLAYER_MP), 30);
        W16(P(PLAYER_STRENGTH_WEIGHT), 4096);
        W8(P(PLAYER_EQUIPMENT + PLAYER_RING_BYTE_A), 255);
        W8(P(PLAYER_EQUIPMENT + PLAYER_RING_BYTE_B), 255);
    }
    void Attacker(int32_t x, int32_t y, int32_t z) {
        W32(ATTACKER, U(x));
        W32(ATTACKER + 4, U(y));
        W32(ATTACKER + 8, U(z));
    }
    // ApplyStatusEffect with components c, the status word, the multipliers
    // and the attacker.
    void Hit(std::array<uint32_t, 8> c, uint32_t status, uint32_t m1 = 65536, uint32_t m2 = 10, uint32_t attacker = 0) {
        Core_Call(ram, cpu, ApplyStatusEffect,
                  {c[0], c[1], c[2], status, c[3], c[4], c[5], c[6], c[7], m1, m2, attacker});
    }
    void Take(uint32_t attacker, int32_t damage, uint32_t status = 0) {
        Core_Call(ram, cpu, PlayerTakeDamage, {attacker, U(damage), status});
    }
    int16_t S16Of(uint32_t a) const { return int16_t(R16(a)); }
    double Length(uint32_t v) const { return std::hypot(S16Of(v), S16Of(v + 2), S16Of(v + 4)); }
};

TEST_F(PlayerDamageTest, StatusKinds) {
    struct Case {
        const char* what;
        uint32_t status;
        uint8_t ringA, ringB;
        int16_t resistance;
        uint16_t maxMp, mp;
        // Expected: weakness level and target, darkness target, poison,
        // paralysis, slow, MP.
        int16_t weakness, weaknessTarget, darkness, poison, paralysis, slow;
        uint16_t mpAfter;
    };
    const Case cases[] = {
        {"none", 0, 255, 255, 0, 30, 30, 0, 0, 0, 0, 0, 0, 30},
        {"weakness", 1, 255, 255, 0, 30, 30, 1, 600, 0, 0, 0, 0, 30},
        {"darkness", 2, 255, 255, 0, 30, 30, 0, 0, 500, 0, 0, 0, 30},
        {"poison, no resistance (r of 0..99 above 0 but for 0)", 3, 255, 255, -1, 30, 30, 0, 0, 0, 600, 0, 0, 30},
        {"poison, resistance 100", 3, 255, 255, 100, 30, 30, 0, 0, 0, 0, 0, 0, 30},
        {"paralysis", 4, 255, 255, 0, 30, 30, 0, 0, 0, 0, 200, 0, 30},
        {"slow", 5, 255, 255, 0, 30, 30, 0, 0, 0, 0, 0, 600, 30},
        {"MP drain", 6, 255, 255, 0, 30, 30, 0, 0, 0, 0, 0, 0, 25},
        {"MP drain of a maximum of 5", 6, 255, 255, 0, 5, 5, 0, 0, 0, 0, 0, 0, 5},
        {"MP drain past what is left", 6, 255, 255, 0, 60, 7, 0, 0, 0, 0, 0, 0, 0},
        {"cure poison", 7, 255, 255, 0, 30, 30, 0, 0, 0, 0, 0, 0, 30},
        {"0x10 | 3 is poison", 0x13, 255, 255, -1, 30, 30, 0, 0, 0, 600, 0, 0, 30},
        {"8 starts nothing", 8, 255, 255, 0, 30, 30, 0, 0, 0, 0, 0, 0, 30},
        {"knockback bits do not start one", 0xC0, 255, 255, 0, 30, 30, 0, 0, 0, 0, 0, 0, 30},
        {"ring 58: weakness halved", 1, 58, 255, 0, 30, 30, 1, 300, 0, 0, 0, 0, 30},
        {"ring 58: darkness halved", 2, 255, 58, 0, 30, 30, 0, 0, 250, 0, 0, 0, 30},
        {"ring 58: poison halved", 3, 58, 58, -1, 30, 30, 0, 0, 0, 300, 0, 0, 30},
        {"ring 58: paralysis halved", 4, 58, 255, 0, 30, 30, 0, 0, 0, 0, 100, 0, 30},
        {"ring 58: slow halved", 5, 58, 255, 0, 30, 30, 0, 0, 0, 0, 0, 300, 30},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SetUp();
        W8(P(PLAYER_EQUIPMENT + PLAYER_RING_BYTE_A), c.ringA);
        W8(P(PLAYER_EQUIPMENT + PLAYER_RING_BYTE_B), c.ringB);
        W16(P(PLAYER_DEFENCE + 6), uint16_t(c.resistance));
        W16(P(PLAYER_MAX_MP), c.maxMp);
        W16(P(PLAYER_MP), c.mp);
        W16(P(PLAYER_POISON), c.status == 7 ? 444 : 0);
        Hit({}, c.status);
        EXPECT_EQ(S16Of(P(PLAYER_WEAKNESS)), c.weakness);
        EXPECT_EQ(S16Of(P(PLAYER_WEAKNESS_TARGET)), c.weaknessTarget);
        EXPECT_EQ(S16Of(P(PLAYER_DARKNESS)), 0) << "the level ramps toward its target later";
        EXPECT_EQ(S16Of(P(PLAYER_DARKNESS_TARGET)), c.darkness);
        EXPECT_EQ(S16Of(P(PLAYER_POISON)), c.poison);
        EXPECT_EQ(S16Of(P(PLAYER_PARALYSIS)), c.paralysis);
        EXPECT_EQ(S16Of(P(PLAYER_SLOW)), c.slow);
        EXPECT_EQ(R16(P(PLAYER_MP)), c.mpAfter);
        EXPECT_EQ(R16(P(PLAYER_HP)), 900) << "no components, no loss";
        TearDown();
    }
}

TEST_F(PlayerDamageTest, TheGuardAndTheRingsChances) {
    // The guard: nothing at all, not even the status.
    W8(P(PLAYER_GUARD), 1);
    Hit({500, 0, 0, 0, 0, 0, 0, 0}, 4);
    EXPECT_EQ(R16(P(PLAYER_HP)), 900);
    EXPECT_EQ(S16Of(P(PLAYER_PARALYSIS)), 0);
    W8(P(PLAYER_GUARD), 0);

    // The draws, reproduced from the BIOS generator at the same seed.
    auto rand = [&] { return int32_t(Core_Call(ram, cpu, BiosStub_Rand)); };
    int kept54 = 0, kept53 = 0, poisoned = 0;
    for (uint32_t seed = 1; seed <= 40; ++seed) {
        // Ring 54 drops a status half the time; with ring 58 as well, the
        // survivor lasts half as long.
        W8(P(PLAYER_EQUIPMENT + PLAYER_RING_BYTE_A), 54);
        W8(P(PLAYER_EQUIPMENT + PLAYER_RING_BYTE_B), 58);
        W16(P(PLAYER_SLOW), 0);
        Bios_SetRandSeed(seed);
        const bool dropped = rand() < 16384;
        Bios_SetRandSeed(seed);
        Hit({}, 5);
        EXPECT_EQ(S16Of(P(PLAYER_SLOW)), dropped ? 0 : 300) << seed;
        kept54 += !dropped;
        // Ring 53 wards off half the poisonings; then the resistance 30
        // against a percentage.
        W8(P(PLAYER_EQUIPMENT + PLAYER_RING_BYTE_A), 53);
        W8(P(PLAYER_EQUIPMENT + PLAYER_RING_BYTE_B), 255);
        W16(P(PLAYER_DEFENCE + 6), 30);
        W16(P(PLAYER_POISON), 0);
        Bios_SetRandSeed(seed);
        const bool warded = rand() < 16384;
        const bool resisted = !warded && !(30 < (rand() * 100 >> 15));
        Bios_SetRandSeed(seed);
        Hit({}, 3);
        EXPECT_EQ(S16Of(P(PLAYER_POISON)), (warded || resisted) ? 0 : 600) << seed;
        kept53 += !warded;
        poisoned += !warded && !resisted;
    }
    EXPECT_GT(kept54, 5);
    EXPECT_LT(kept54, 35);
    EXPECT_GT(kept53, 5);
    EXPECT_GT(poisoned, 0);
}

TEST_F(PlayerDamageTest, ElementDamageAgainstTheModel) {
    auto element = [&](int32_t strength, int32_t defence, int32_t attack) {
        return int32_t(Core_Call(ram, cpu, ComputeElementDamage, {U(strength), U(defence), U(attack)}));
    };
    EXPECT_EQ(element(0, 0, 1), 4);
    EXPECT_EQ(element(0, 0, 0), 0);
    EXPECT_EQ(element(50, 900, 0), 0);
    struct Case {
        int32_t strength, defence, attack;
    };
    // Attacks past 2896 square past 32 bits.
    const Case cases[] = {{10, 5, 20},  {0, 3, 100},    {99, 0, 7},      {12, 40, 2000},
                          {0, 0, 2897}, {30, 20, 4000}, {0, 1, 65535},   {999, 999, 65535}};
    for (const Case& c : cases) {
        const double want = ModelElement(c.strength, c.defence, c.attack);
        EXPECT_EQ(double(element(c.strength, c.defence, c.attack)), std::min(want, 2147483647.0))
            << c.strength << " " << c.defence << " " << c.attack;
        EXPECT_GE(element(c.strength, c.defence, c.attack), 0);
    }
    // The strength weight counts the strength like defence.
    W16(P(PLAYER_STRENGTH_WEIGHT), 1024);
    EXPECT_EQ(double(element(40, 0, 50)), ModelElement(40, 0, 50, 1024));
}

TEST_F(PlayerDamageTest, TheHitsLossByTheFormula) {
    // Defences of the eight components: 0, 1, 2, 4, 5, 6, 7, 8.
    const int16_t defence[9] = {3, 0, 9, 55, 1, 2, 0, 7, 4};
    for (uint32_t i = 0; i < 9; ++i) W16(P(PLAYER_DEFENCE + 2 * i), uint16_t(defence[i]));
    W16(P(PLAYER_STR), 20);
    const uint32_t pairs[8] = {0, 1, 2, 4, 5, 6, 7, 8};
    struct Case {
        std::array<uint32_t, 8> c;
        uint32_t m1, m2;
    };
    const Case cases[] = {
        {{10, 0, 0, 0, 0, 0, 0, 0}, 65536, 10},
        {{10, 20, 30, 40, 50, 60, 70, 80}, 32768, 10},
        {{1, 1, 1, 1, 1, 1, 1, 1}, 4096, 15},
        // Strong enough that the console's products wrapped: it must still
        // cost HP, never heal.
        {{5000, 0, 0, 0, 0, 0, 0, 0}, 65536, 10},
        {{3000, 3000, 3000, 0, 0, 0, 0, 0}, 40000, 13},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.c[0] << " " << c.m1 << " " << c.m2);
        W16(P(PLAYER_HP), 60000);
        W16(P(PLAYER_MAX_HP), 60000);
        double sum = 0;
        for (uint32_t i = 0; i < 8; ++i) sum += ModelElement(20, defence[pairs[i]], c.c[i]);
        const double loss = std::trunc(std::floor((sum * c.m1 + 32768) / 65536) * c.m2 / 10);
        Hit(c.c, 0, c.m1, c.m2);
        EXPECT_EQ(double(60000 - R16(P(PLAYER_HP))), std::min(loss, 60000.0));
        EXPECT_LE(R16(P(PLAYER_HP)), 60000);
        W8(P(PLAYER_MOVE_STATE), 0);
    }
}

TEST_F(PlayerDamageTest, KnockbackTiltAndFlash) {
    // A loss of 1 on 999: ratio 2, knockback 80, tilt 16, decrement 324;
    // the attacker straight ahead of the view (the push comes from +z).
    Attacker(PX, PY, PZ + 3000);
    W16(P(PLAYER_HP), 900);
    Take(ATTACKER, 1);
    EXPECT_EQ(R16(P(PLAYER_HP)), 899);
    EXPECT_EQ(R8(P(PLAYER_MOVE_STATE)), MOVE_RECOIL);
    EXPECT_NEAR(Length(PUSH), 80, 2);
    EXPECT_LT(S16Of(PUSH + 4), -70) << "away from the attacker";
    EXPECT_EQ(S16Of(P(PLAYER_HIT_FLASH)), 3500);
    EXPECT_EQ(R16(P(PLAYER_HIT_FLASH_STEP)), 324);
    EXPECT_EQ(R8(P(PLAYER_VERTICAL_STATE)), VERTICAL_FALL) << "the recoil throws the player";

    // The eight sectors round the drawn view (yaw 300): the push's yaw
    // less the view's, by 512 from -256, tilts the view.
    const int8_t table[8][3] = {{-1, 0, 0}, {-1, 0, 1}, {0, 0, 1},  {1, 0, 1},
                                {1, 0, 0},  {1, 0, -1}, {0, 0, -1}, {-1, 0, -1}};
    W16(P(PLAYER_DRAWN_ANGLES + 2), 300);
    for (int s = 0; s < 8; ++s) {
        SCOPED_TRACE(s);
        // The push's yaw a: it points along (-sin a, cos a) from the attacker.
        const double a = (300 + 512 * s + 100) * 2 * M_PI / 4096;
        Attacker(PX + int32_t(std::lround(5000 * std::sin(a))), PY - 850, PZ - int32_t(std::lround(5000 * std::cos(a))));
        W8(P(PLAYER_MOVE_STATE), 0);
        Take(ATTACKER, 1);
        EXPECT_EQ(S16Of(TILT), table[s][0] * 16);
        EXPECT_EQ(S16Of(TILT + 2), 0);
        EXPECT_EQ(S16Of(TILT + 4), table[s][2] * 16);
        // Level with the attacker's middle: all of the push is horizontal.
        EXPECT_NEAR(std::hypot(S16Of(PUSH), S16Of(PUSH + 4)), 80, 2);
        EXPECT_NEAR(-std::sin(a) * 80, S16Of(PUSH), 3);
        EXPECT_NEAR(std::cos(a) * 80, S16Of(PUSH + 4), 3);
    }

    // A heavier loss: ratio 1000 x 2048 / 999 = 2050: knockback 300 at most,
    // tilt sqrt(8200) = 90 held to 42, decrement max(70, (1300 - 1025) >> 2).
    W8(P(PLAYER_MOVE_STATE), 0);
    W16(P(PLAYER_HP), 5000);
    Attacker(PX, PY - 850, PZ + 3000);
    Take(ATTACKER, 1000);
    EXPECT_NEAR(Length(PUSH), 300, 2);
    EXPECT_EQ(std::abs(S16Of(TILT)) + std::abs(S16Of(TILT + 4)) > 0, true);
    EXPECT_EQ(std::max(std::abs(S16Of(TILT)), std::abs(S16Of(TILT + 4))), 42);
    EXPECT_EQ(R16(P(PLAYER_HIT_FLASH_STEP)), 70);
    // Strong: five times, at most 600; the tilt doubled.
    W8(P(PLAYER_MOVE_STATE), 0);
    Take(ATTACKER, 1, STATUS_STRONG_KNOCKBACK);
    EXPECT_NEAR(Length(PUSH), 400, 2);
    EXPECT_EQ(std::max(std::abs(S16Of(TILT)), std::abs(S16Of(TILT + 4))), 32);
    W8(P(PLAYER_MOVE_STATE), 0);
    Take(ATTACKER, 1000, STATUS_STRONG_KNOCKBACK);
    EXPECT_NEAR(Length(PUSH), 600, 2);
    // From far below, steeply: the vertical part is held to 200.
    W8(P(PLAYER_MOVE_STATE), 0);
    Attacker(PX, PY + 20000, PZ + 1000);
    Take(ATTACKER, 1000);
    EXPECT_EQ(S16Of(PUSH + 2), -200);
}

TEST_F(PlayerDamageTest, StaggerDeathAndNoAttacker) {
    auto rand = [&] { return int32_t(Core_Call(ram, cpu, BiosStub_Rand)); };
    // Sideways: the stagger, with the roll to one side by a draw.
    Attacker(PX, PY - 850, PZ + 3000);
    for (uint32_t seed : {3u, 8u, 21u, 1000u}) {
        W8(P(PLAYER_MOVE_STATE), 0);
        Bios_SetRandSeed(seed);
        const int16_t roll = rand() < 16385 ? -16 : 16;
        Bios_SetRandSeed(seed);
        Take(ATTACKER, 1, STATUS_SIDEWAYS);
        EXPECT_EQ(R8(P(PLAYER_MOVE_STATE)), MOVE_STAGGER);
        EXPECT_EQ(S16Of(TILT), 0);
        EXPECT_EQ(S16Of(TILT + 4), roll) << seed;
        EXPECT_EQ(S16Of(P(PLAYER_HIT_FLASH)), 3500);
    }
    // No attacker: the loss and the flash only.
    W8(P(PLAYER_MOVE_STATE), 0);
    W8(P(PLAYER_VERTICAL_STATE), 0);
    W16(P(PLAYER_HP), 900);
    W16(P(PLAYER_HIT_FLASH), 0);
    Take(0, 7);
    EXPECT_EQ(R16(P(PLAYER_HP)), 893);
    EXPECT_EQ(R8(P(PLAYER_MOVE_STATE)), 0);
    EXPECT_EQ(R8(P(PLAYER_VERTICAL_STATE)), 0);
    EXPECT_EQ(S16Of(P(PLAYER_HIT_FLASH)), 3500);
    EXPECT_EQ(R16(P(PLAYER_HIT_FLASH_STEP)), std::max(70, (1300 - (7 * 2048 / 999 >> 1)) >> 2));
    // Nothing, and no negative loss either (which would heal).
    W16(P(PLAYER_HIT_FLASH), 0);
    Take(ATTACKER, 0);
    Take(ATTACKER, -50);
    EXPECT_EQ(R16(P(PLAYER_HP)), 893);
    EXPECT_EQ(S16Of(P(PLAYER_HIT_FLASH)), 0);
    // A killing hit: dying, with the knockback kept for the dying push.
    W16(P(PLAYER_HP), 5);
    Take(ATTACKER, 10);
    EXPECT_EQ(R16(P(PLAYER_HP)), 0);
    EXPECT_EQ(R8(P(PLAYER_MOVE_STATE)), MOVE_DYING);
    EXPECT_NEAR(Length(PUSH), 80, 2);
    EXPECT_EQ(S16Of(P(PLAYER_HIT_FLASH)), 3500);
    // While dying nothing more is taken.
    W16(P(PLAYER_HP), 50);
    W16(P(PLAYER_HIT_FLASH), 0);
    Take(ATTACKER, 10);
    EXPECT_EQ(R16(P(PLAYER_HP)), 50);
    EXPECT_EQ(S16Of(P(PLAYER_HIT_FLASH)), 0);
    // A save's maximum HP of 0: the trap's line, a ratio of 0.
    W8(P(PLAYER_MOVE_STATE), 0);
    W16(P(PLAYER_MAX_HP), 0);
    W16(P(PLAYER_HP), 50);
    StartCapture();
    Take(ATTACKER, 10);
    const std::string out = EndCapture();
    EXPECT_NE(out.find("[PS1] BREAK instruction hit!"), std::string::npos) << out;
    EXPECT_EQ(R16(P(PLAYER_HP)), 40);
    EXPECT_NEAR(Length(PUSH), 80, 2);
    EXPECT_EQ(R16(P(PLAYER_HIT_FLASH_STEP)), 325);
}

TEST_F(PlayerDamageTest, Cures) {
    struct State {
        int16_t weakness, weaknessTarget, darkness, darknessTarget, poison, slow, paralysis;
    };
    const State start = {300, 500, 40, 200, 90, 300, 120};
    struct Case {
        int mask;  // -1: ClearPlayerStatus, -2 ClearDarkness, -3 ClearWeakness
        State want;
    };
    const Case cases[] = {
        {1, {64, 0, 40, 200, 0, 64, 120}},
        {2, {300, 500, 40, 0, 0, 300, 120}},
        {4, {300, 500, 40, 200, 90, 64, 0}},  // bit 2 also caps the slow (mask & 5)
        {5, {64, 0, 40, 200, 0, 64, 0}},
        {0, start},
        {-1, {64, 0, 40, 200, 0, 64, 0}},
        {-2, {300, 500, 40, 200, 90, 300, 120}},
        {-3, {64, 0, 40, 200, 90, 300, 120}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mask);
        const int16_t* s = &start.weakness;
        const uint32_t members[7] = {PLAYER_WEAKNESS, PLAYER_WEAKNESS_TARGET, PLAYER_DARKNESS, PLAYER_DARKNESS_TARGET,
                                     PLAYER_POISON,   PLAYER_SLOW,            PLAYER_PARALYSIS};
        for (int i = 0; i < 7; ++i) W16(P(members[i]), uint16_t(s[i]));
        if (c.mask >= 0)
            Core_Call(ram, cpu, CurePlayerStatus, {U(c.mask)});
        else
            Core_Call(ram, cpu, c.mask == -1 ? ClearPlayerStatus : c.mask == -2 ? ClearDarkness : ClearWeakness, {});
        const int16_t* w = &c.want.weakness;
        for (int i = 0; i < 7; ++i) EXPECT_EQ(S16Of(P(members[i])), w[i]) << i;
    }
    // A darkness level above 64 is brought down by its clear.
    W16(P(PLAYER_DARKNESS), 400);
    W16(P(PLAYER_DARKNESS_TARGET), 9);
    Core_Call(ram, cpu, ClearDarkness, {});
    EXPECT_EQ(S16Of(P(PLAYER_DARKNESS)), 64);
    EXPECT_EQ(S16Of(P(PLAYER_DARKNESS_TARGET)), 0);
    // A negative paralysis is left by the clear.
    W16(P(PLAYER_PARALYSIS), uint16_t(-3));
    Core_Call(ram, cpu, ClearPlayerStatus, {});
    EXPECT_EQ(S16Of(P(PLAYER_PARALYSIS)), -3);
    // HP up without a cap, and a change to 0 or less kills.
    W16(P(PLAYER_HP), 990);
    Core_Call(ram, cpu, AddPlayerHp, {30});
    EXPECT_EQ(R16(P(PLAYER_HP)), 1020);
    Core_Call(ram, cpu, AddPlayerHp, {U(-1020)});
    EXPECT_EQ(R16(P(PLAYER_HP)), 0);
    EXPECT_EQ(R8(P(PLAYER_MOVE_STATE)), MOVE_DYING);
}

TEST_F(PlayerDamageTest, RangesArcsAndAreas) {
    auto range = [&](int32_t x, int32_t y, int32_t z, int32_t r, int32_t above) {
        return int32_t(Core_Call(ram, cpu, TestPlayerInRange, {U(x), U(y), U(z), U(r), U(above)}));
    };
    EXPECT_EQ(range(PX - 1000, PY, PZ, 1000, 0), Geo_SqrtInt(125 * 125) * 8);
    EXPECT_EQ(range(PX - 1001, PY, PZ, 1000, 0), -1);
    EXPECT_EQ(range(PX, PY - 1700, PZ, 100, 0), 0) << "at the top of the 1700";
    EXPECT_EQ(range(PX, PY - 1701, PZ, 100, 0), -1);
    EXPECT_EQ(range(PX, PY + 500, PZ, 100, 500), 0) << "the point's height above it";
    EXPECT_EQ(range(PX, PY + 501, PZ, 100, 500), -1);
    EXPECT_EQ(range(PX, 0xFFFF, PZ, 100, 0), 0) << "0xFFFF: no height test";

    const uint32_t point = 0x80110020;
    W32(point, U(PX));
    W32(point + 4, U(PY - 90000));
    W32(point + 8, U(PZ - 2000));
    auto arc = [&](int32_t heading, int32_t half) {
        return int32_t(Core_Call(ram, cpu, TestPlayerInArc, {point, U(heading), 3000, U(half)}));
    };
    EXPECT_EQ(arc(0, 100), Geo_SqrtInt(250 * 250) * 8) << "the player straight ahead, at any height";
    EXPECT_EQ(arc(300, 299), -1);
    EXPECT_NE(arc(300, 300), -1);
    EXPECT_NE(arc(4096 - 300, 300), -1);
    EXPECT_EQ(arc(2048, 2047), -1);

    // Areas: falloff 4096 keeps the multiplier at any distance inside.
    const uint32_t centre = 0x80110040;
    auto area = [&](int32_t cx, int32_t cy, int32_t least, int32_t radius, uint32_t shape, int32_t falloff,
                    uint32_t flags) {
        W32(centre, U(cx));
        W32(centre + 4, U(cy));
        W32(centre + 8, U(PZ));
        W16(P(PLAYER_HP), 5000);
        W16(P(PLAYER_MAX_HP), 5000);
        W8(P(PLAYER_MOVE_STATE), 0);
        Core_Call(ram, cpu, HitPlayerInArea,
                  {centre, U(least), U(radius), shape, U(falloff), 100, 0, 0, 0, 0, 0, 0, 0, 0, flags, 10});
        return 5000 - R16(P(PLAYER_HP));
    };
    const int full = int(std::floor((ModelElement(0, 0, 100) * 0x4000 + 32768) / 65536));
    EXPECT_EQ(area(PX, PY, 0, 3000, 0, 4096, 0x4000), full);
    EXPECT_EQ(area(PX - 2900, PY, 0, 3000, 0, 4096, 0x4000), full);
    EXPECT_EQ(area(PX - 3100, PY, 0, 3000, 0, 4096, 0x4000), 0) << "outside";
    EXPECT_EQ(area(PX - 2000, PY, 2100, 3000, 0, 4096, 0x4000), 0) << "inside the least distance";
    // Falloff 0: at the centre whole, at half the radius about half.
    EXPECT_EQ(area(PX, PY, 0, 4096, 0, 0, 0x4000), full);
    const int32_t d = Geo_SqrtInt(256 * 256) * 8;
    const uint32_t q = uint32_t((int64_t(d) << 12) / 4096);
    const uint32_t factor = 4096 - ((4096u * (q & 0xFFFF)) >> 12);
    const uint32_t m1 = (0x4000u * (factor & 0xFFFF)) >> 12;
    EXPECT_EQ(area(PX - 2048, PY, 0, 4096, 0, 0, 0x4000),
              int(std::floor((ModelElement(0, 0, 100) * m1 + 32768) / 65536)));
    // A radius of 0 divides by nothing: the trap's line, no crash.
    StartCapture();
    area(PX, PY, 0, 0, 0, 0, 0x4000);
    EXPECT_NE(EndCapture().find("[PS1] BREAK instruction hit!"), std::string::npos);
    // Spheres: the gap to the body's middle; below the centre only with
    // 0x8001 when the player's top is above the centre.
    EXPECT_EQ(area(PX - 1000, PY - 850, 0, 1000, AREA_SPHERE, 4096, 0x4000), full);
    EXPECT_EQ(area(PX - 2000, PY - 850, 0, 1000, AREA_SPHERE, 4096, 0x4000), 0);
    EXPECT_EQ(area(PX, PY - 1700, 0, 1000, AREA_SPHERE_BELOW, 4096, 0x4000), full);
    EXPECT_EQ(area(PX, PY - 1701, 0, 1000, AREA_SPHERE_BELOW, 4096, 0x4000), 0);
    // Bit 15: no attacker, so no recoil.
    area(PX, PY, 0, 3000, 0, 4096, 0x8000 | 0x4000);
    EXPECT_EQ(R8(P(PLAYER_MOVE_STATE)), 0);
    area(PX - 500, PY, 0, 3000, 0, 4096, 0x4000);
    EXPECT_EQ(R8(P(PLAYER_MOVE_STATE)), MOVE_RECOIL);
}

}  // namespace

// The draws at their bounds: ring 54 drops a status below 16384, ring 53
// wards off poison below 16384, the poison is taken only when the
// resistance is below r = draw x 100 >> 15, and a sideways knock rolls to
// -t below 16385.
TEST_F(PlayerDamageTest, TheDrawsAtTheirBounds) {
    auto rand = [&] { return int32_t(Core_Call(ram, cpu, BiosStub_Rand)); };
    Bios_SetRandSeed(SeedForFirstDraw(16384));
    ASSERT_EQ(rand(), 16384);
    struct Case {
        uint8_t ring;
        uint32_t status;
        int16_t resistance;
        uint32_t draw;
        uint32_t member;
        int16_t want;
    };
    const Case cases[] = {
        {54, 5, 0, 16383, PLAYER_SLOW, 0},      // dropped
        {54, 5, 0, 16384, PLAYER_SLOW, 600},    // kept
        {53, 3, -1, 16383, PLAYER_POISON, 0},   // warded off
        {53, 3, -1, 16384, PLAYER_POISON, 600}, // taken (any r beats -1)
        {255, 3, 50, 16384, PLAYER_POISON, 0},  // r = 50: a resistance of 50 holds
        {255, 3, 49, 16384, PLAYER_POISON, 600},
        {255, 3, 50, 16712, PLAYER_POISON, 600},  // r = 51
    };
    for (const Case& c : cases) {
        W8(P(PLAYER_EQUIPMENT + PLAYER_RING_BYTE_A), c.ring);
        W16(P(PLAYER_DEFENCE + 6), uint16_t(c.resistance));
        W16(P(PLAYER_SLOW), 0);
        W16(P(PLAYER_POISON), 0);
        Bios_SetRandSeed(SeedForFirstDraw(c.draw));
        Hit({}, c.status);
        EXPECT_EQ(S16Of(P(c.member)), c.want) << "ring " << int(c.ring) << " status " << c.status << " draw " << c.draw
                                              << " resistance " << c.resistance;
    }
    W8(P(PLAYER_EQUIPMENT + PLAYER_RING_BYTE_A), 255);
    Attacker(PX, PY - 850, PZ + 3000);
    for (const auto& [draw, roll] : {std::pair{16384u, -16}, std::pair{16385u, 16}}) {
        W8(P(PLAYER_MOVE_STATE), 0);
        Bios_SetRandSeed(SeedForFirstDraw(draw));
        Take(ATTACKER, 1, STATUS_SIDEWAYS);
        EXPECT_EQ(S16Of(TILT + 4), roll) << "draw " << draw;
    }
}

// The knockback's length: a quarter of the ratio (loss x 2048 / maximum
// HP), at least 80 and at most 300; five times that with the strong bit, at
// most 600.
TEST_F(PlayerDamageTest, TheKnockbackLengthByRatio) {
    const struct {
        int32_t damage;
        uint32_t status;
        int32_t length;
    } cases[] = {
        {100, 0, 80},                         // ratio 205: 51, raised to 80
        {200, 0, 102},                        // ratio 410
        {500, 0, 256},                        // ratio 1025
        {600, 0, 300},                        // ratio 1230: 307, held to 300
        {200, STATUS_STRONG_KNOCKBACK, 510},  // 102 x 5
        {100, STATUS_STRONG_KNOCKBACK, 400},
        {500, STATUS_STRONG_KNOCKBACK, 600},
    };
    for (const auto& c : cases) {
        W8(P(PLAYER_MOVE_STATE), 0);
        W16(P(PLAYER_HP), 5000);
        Attacker(PX, PY - 850, PZ + 3000);
        Take(ATTACKER, c.damage, c.status);
        EXPECT_NEAR(Length(PUSH), c.length, 2) << c.damage << " status " << c.status;
    }
}

// A killing loss without an attacker: the dying state's push is zero, even
// where an earlier hit left its vector.
TEST_F(PlayerDamageTest, AKillWithoutAnAttackerHasNoPush) {
    Attacker(PX, PY - 850, PZ + 3000);
    Take(ATTACKER, 200);
    ASSERT_GT(Length(PUSH), 50);
    W8(P(PLAYER_MOVE_STATE), 0);
    W16(P(PLAYER_HP), 5);
    Take(0, 10);
    EXPECT_EQ(R8(P(PLAYER_MOVE_STATE)), MOVE_DYING);
    EXPECT_EQ(S16Of(PUSH), 0);
    EXPECT_EQ(S16Of(PUSH + 2), 0);
    EXPECT_EQ(S16Of(PUSH + 4), 0);
}

// The clears bring a level above 64 down to 64 and end its target; a level
// of 64 keeps its target.
TEST_F(PlayerDamageTest, TheClearsAtSixtyFour) {
    const struct {
        int16_t level;
        int16_t levelAfter, targetAfter;
    } cases[] = {{64, 64, 500}, {65, 64, 0}, {10, 10, 500}};
    for (const auto& c : cases) {
        for (const auto& [level, target] : {std::pair{PLAYER_WEAKNESS, PLAYER_WEAKNESS_TARGET},
                                            std::pair{PLAYER_DARKNESS, PLAYER_DARKNESS_TARGET}}) {
            W16(P(level), uint16_t(c.level));
            W16(P(target), 500);
            Core_Call(ram, cpu, ClearPlayerStatus, {});
            EXPECT_EQ(S16Of(P(level)), c.levelAfter) << c.level;
            EXPECT_EQ(S16Of(P(target)), c.targetAfter) << c.level;
        }
    }
}

// An area hit hands each of its eight components to the hit in its place:
// one component alone, against defences of 0, costs the same whichever it is.
TEST_F(PlayerDamageTest, AnAreaHitPassesEveryComponent) {
    constexpr uint32_t centre = 0x80110100;
    W32(centre, U(PX));
    W32(centre + 4, U(PY));
    W32(centre + 8, U(PZ));
    const int full = int(std::floor((ModelElement(0, 0, 100) * 0x4000 + 32768) / 65536));
    for (int k = 0; k < 8; ++k) {
        uint32_t c[8] = {};
        c[k] = 100;
        W16(P(PLAYER_HP), 5000);
        W16(P(PLAYER_MAX_HP), 5000);
        W8(P(PLAYER_MOVE_STATE), 0);
        Core_Call(ram, cpu, HitPlayerInArea,
                  {centre, 0, 3000, 0, 4096, c[0], c[1], c[2], 0, c[3], c[4], c[5], c[6], c[7], 0x4000, 10});
        EXPECT_EQ(5000 - R16(P(PLAYER_HP)), full) << "component " << k;
    }
}
