// Projectile aiming: the documented cases, and launches that land on their
// target in a continuous ballistic model (flight time t in 1/64 frames,
// speeds per frame, gravity per frame squared, up is negative y).
#include <cmath>
#include <cstring>
#include <random>

#include "console/geometry/fixed_math.h"
#include "core/call.h"
#include "game/core/aiming.h"
#include "game/core/game_math.h"
#include "platform/geometry/gte.h"
#include "tests/support/guest_fixture.h"
#include "tools/lib/math_tables.h"

namespace {

constexpr uint32_t TIME = 0x80100000, ACROSS = 0x80100004, UP = 0x80100008, WORDS = 0x80100010;

struct AimTest : GuestFixture {
    void SetUp() override {
        GuestFixture::SetUp();
        tools::WriteMathTables(ram);
        std::memset(GteRegisterFile, 0, sizeof(GteRegisterFile));
    }
    int32_t Aim(uint32_t choice, int32_t sx, int32_t sy, int32_t sz, int32_t tx, int32_t ty, int32_t tz, int32_t g,
                int32_t v) {
        return int32_t(Core_Call(ram, cpu, AimProjectile,
                                 {choice, uint32_t(sx), uint32_t(sy), uint32_t(sz), uint32_t(tx), uint32_t(ty),
                                  uint32_t(tz), uint32_t(g), uint32_t(v), TIME, ACROSS, UP}));
    }
    int32_t Solve(uint32_t choice, int32_t d, int32_t h, int32_t g, int32_t v) {
        return int32_t(Core_Call(ram, cpu, SolveBallistic,
                                 {choice, uint32_t(d), uint32_t(h), uint32_t(g), uint32_t(v), WORDS, WORDS + 4}));
    }
    int32_t Time() const { return int16_t(R16(TIME)); }
    int32_t Across() const { return int16_t(R16(ACROSS)); }
    int32_t Up() const { return int16_t(R16(UP)); }
};

// The two squared flight times of v^2 t^2 = D^2 + (H + g t^2 / 2)^2, or
// none when the target is out of reach.
bool ModelRoots(double d, double h, double g, double v, double& low, double& high) {
    const double b = v * v - h * g, disc = v * v * v * v - 2 * v * v * h * g - g * g * d * d;
    if (disc < 0) return false;
    low = 2 * (b - std::sqrt(disc)) / (g * g);
    high = 2 * (b + std::sqrt(disc)) / (g * g);
    return true;
}

}  // namespace

TEST_F(AimTest, DocumentedCases) {
    struct Case {
        const char* what;
        uint32_t choice;
        int32_t d, h, g, v;
        int32_t result;
        int32_t angle;  // -1: not checked
    };
    const Case cases[] = {
        {"out of reach", 0, 20000, 0, 10, 200, -1, -1},
        {"higher than the speed reaches", 1, 0, 3000, 10, 200, -1, -1},
        {"straight above", 0, 0, 1000, 10, 200, 0, 3072},
        {"straight below", 0, 0, -1000, 10, 200, 0, 1024},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        W32(WORDS, 0x11111111);
        W32(WORDS + 4, 0x22222222);
        EXPECT_EQ(Solve(c.choice, c.d, c.h, c.g, c.v), c.result);
        if (c.result == -1) {
            EXPECT_EQ(R32(WORDS), 0x11111111u);
            EXPECT_EQ(R32(WORDS + 4), 0x22222222u);
        } else {
            EXPECT_GT(int32_t(R32(WORDS)), 0);
            EXPECT_EQ(int32_t(R32(WORDS + 4)), c.angle);
        }
    }
    // Out of reach: the three outputs stay as they were.
    W16(TIME, 0x7777);
    W16(ACROSS, 0x7777);
    W16(UP, 0x7777);
    EXPECT_EQ(Aim(0, 1000, 0, 1000, 31000, 0, 1000, 10, 200), -1);
    EXPECT_EQ(R16(TIME), 0x7777);
    EXPECT_EQ(R16(ACROSS), 0x7777);
    EXPECT_EQ(R16(UP), 0x7777);
    // Straight above: no horizontal speed, all of it upward.
    EXPECT_EQ(Aim(0, 1000, 0, 1000, 1000, -1000, 1000, 10, 200), 0);
    EXPECT_EQ(Across(), 0);
    EXPECT_EQ(Up(), 200);
    // Choice 0 takes the shorter, flatter flight, any other choice the
    // longer, higher one.
    ASSERT_EQ(Aim(0, 0, 0, 0, 3000, 0, 0, 10, 200), 0);
    const int32_t lowTime = Time(), lowUp = Up();
    ASSERT_EQ(Aim(2, 0, 0, 0, 3000, 0, 0, 10, 200), 0);
    EXPECT_LT(lowTime, Time());
    EXPECT_LT(lowUp, Up());
    EXPECT_GT(lowUp, 0);
}

TEST_F(AimTest, LaunchesLandOnTheTarget) {
    std::mt19937 rng(17);
    int landed[2] = {0, 0}, refused = 0;
    for (int i = 0; i < 100000; ++i) {
        const int32_t g = 4 + int32_t(rng() % 27), v = 100 + int32_t(rng() % 301);
        // Targets between a fifth of the level reach and the edge of it, a
        // little above or below.
        const double reach = double(v) * v / g, range = reach * (0.2 + 0.75 * (rng() % 1000) / 1000.0);
        if (range > 40000) continue;
        const double heading = (rng() % 6283) / 1000.0;
        const int32_t sx = 20000 + int32_t(rng() % 60000), sz = 20000 + int32_t(rng() % 60000),
                      sy = -int32_t(rng() % 8000);
        const int32_t tx = sx + int32_t(range * std::cos(heading)), tz = sz + int32_t(range * std::sin(heading));
        const int32_t ty = sy + int32_t(rng() % 2001) - 1000;
        const uint32_t choice = rng() % 2;
        const double d = std::hypot(double(tx - sx), double(tz - sz)), h = double(sy - ty);
        // The routine solves for its own prescaled horizontal distance.
        const double dr = Math_Distance2D(tx - sx, tz - sz);
        double low = 0, high = 0;
        if (!ModelRoots(dr, h, g, v, low, high)) continue;
        const double t2 = choice == 0 ? low : high;
        // The fixed point's own rounding bounds the error of S: the root
        // keeps 8 bits (up to 1/128 of S = sqrt(disc) / 4), and each term of
        // the discriminant Q = disc / 4096 is a product of truncated shifts;
        // the squared times are then whole units of t^2 / 4. Where that
        // bound is above 2% of the flight time squared (flat throws far
        // inside the reach, where E - S cancels, or the very edge of the
        // reach, where Q does) the routine is not expected to land close.
        const double disc = double(v) * v * v * v - 2.0 * v * v * h * g - double(g) * g * dr * dr;
        const double a = double(v) * v / 64, rootQ = std::sqrt(disc) / 64;
        const double errQ = dr * g * g / 1024 + dr / 4 + std::fabs(h) / 4 + a * g / 8 + 4;
        const double errS = std::sqrt(disc) / 4 / 128 + (rootQ > 1 ? 8 * errQ / rootQ : 1e9);
        const double bound = 8 * errS / (double(g) * g) + 8;
        if (bound > 0.02 * t2) continue;
        ASSERT_EQ(Aim(choice, sx, sy, sz, tx, ty, tz, g, v), 0) << d << " " << h << " " << g << " " << v;
        ++landed[choice];
        // Fly the launch: horizontal speed along the ground, vertical speed
        // upward, gravity pulling down, for the flight time returned.
        const double t = Time() / 64.0;
        // That 2%, and the flight time's own root (8 bits: up to 1.6% of t^2).
        ASSERT_NEAR(t * t, t2, 0.04 * t2) << "flight time " << d << " " << h << " " << g << " " << v;
        const double across = Across() * t;
        const double up = Up() * t - g * t * t / 2;
        // Within 4% of the distance flown: the time's rounding above, the
        // prescaled distance, whole units of speed and a few units of angle.
        const double tolerance = 0.04 * v * t + 32;
        ASSERT_NEAR(across, d, tolerance) << d << " " << h << " " << g << " " << v << " choice " << choice;
        ASSERT_NEAR(up, h, tolerance) << d << " " << h << " " << g << " " << v << " choice " << choice;
    }
    EXPECT_GT(landed[0], 1000);
    EXPECT_GT(landed[1], 1000);
    // Targets well out of reach are refused.
    for (int i = 0; i < 2000; ++i) {
        const int32_t g = 4 + int32_t(rng() % 27), v = 100 + int32_t(rng() % 301);
        const double reach = double(v) * v / g;  // the farthest level throw
        const int32_t d = int32_t(reach * 1.1) + 100;
        if (d > 60000) continue;
        ASSERT_EQ(Aim(rng() % 2, 0, 0, 0, d, 0, 0, g, v), -1) << g << " " << v;
        ++refused;
    }
    EXPECT_GT(refused, 500);
}

TEST_F(AimTest, ChoiceZeroWithOnlyTheHighRootPositiveTakesIt) {
    // A target close by: the flat root's squared time truncates to 0. The
    // high lob is the one positive flight.
    StartCapture();
    const int32_t r = Aim(0, 5000, -1000, 5000, 5100, -1000, 5000, 10, 200);
    const std::string out = EndCapture();
    ASSERT_EQ(r, 0);
    EXPECT_EQ(out.find("BREAK"), std::string::npos) << out;
    double low, high;
    ASSERT_TRUE(ModelRoots(100, 0, 10, 200, low, high));
    ASSERT_LT(low, 1.0);
    const double t = Time() / 64.0;
    EXPECT_GT(Time(), 0);
    EXPECT_NEAR(t * t, high, 0.03 * high);
    EXPECT_NEAR(Across() * t, 100, 0.03 * 100 + 2 * t + 32);
    EXPECT_NEAR(Up() * t - 10 * t * t / 2, 0, 0.03 * 100 + 2 * t + 32);
    // The target at the start itself: no division by a zero flight time.
    StartCapture();
    EXPECT_EQ(Aim(0, 5000, -1000, 5000, 5000, -1000, 5000, 10, 200), 0);
    EXPECT_EQ(EndCapture().find("BREAK"), std::string::npos);
    EXPECT_GT(Time(), 0);
    EXPECT_EQ(Across(), 0);
}

TEST_F(AimTest, FastLaunchesWrapAsOnTheConsole) {
    // Speeds past about 1800 overflow A x A in 32 bits; the routine wraps
    // as the console did and still answers 0 or -1 and writes only then.
    std::mt19937 rng(2);
    for (int i = 0; i < 5000; ++i) {
        const int32_t v = 1000 + int32_t(rng() % 30000), g = 1 + int32_t(rng() % 200);
        const int32_t d = int32_t(rng() % 200000), h = int32_t(rng() % 40001) - 20000;
        W32(WORDS, 0xABABABAB);
        StartCapture();  // wrapped values may divide by zero: the trap line
        const int32_t r = Solve(rng() % 2, d, h, g, v);
        EndCapture();
        ASSERT_TRUE(r == 0 || r == -1);
        if (r == -1) {
            ASSERT_EQ(R32(WORDS), 0xABABABABu);
        }
    }
}

// A target at the very edge of reach, where the discriminant is exactly 0
// (v 64, g 1, D 4096, H 0: A = 4096 >> 6 = 64, Q = 64 x 64 - 1024 x 4 = 0),
// is reached along the one root, whatever the choice (T1 = T2 = 2048, t =
// the root of 2048 << 14); 4 further it is not.
TEST_F(AimTest, TheEdgeOfReachWithADiscriminantOf0IsReached) {
    for (uint32_t choice : {0u, 1u}) {
        W32(WORDS, 0x5A5A5A5A);
        EXPECT_EQ(Solve(choice, 4096, 0, 1, 64), 0) << choice;
        EXPECT_EQ(int32_t(R32(WORDS)), Geo_SqrtInt(2048 << 14)) << choice;
        W32(WORDS, 0x5A5A5A5A);
        EXPECT_EQ(Solve(choice, 4100, 0, 1, 64), -1) << choice;
        EXPECT_EQ(R32(WORDS), 0x5A5A5A5Au) << "nothing written";
    }
}

namespace {

int32_t Wrap(int64_t v) { return int32_t(uint32_t(uint64_t(v))); }
int32_t Quot(int32_t a, int32_t b) { return b == 0 ? 0 : int32_t(int64_t(a) / b); }

}  // namespace

// Both squared flight times truncated to 0 (a slow launch under strong
// gravity: v 64, g 200, D 0, H 0 gives A = 64, Q = 4096, S = 4 x 256 = 1024,
// E = 1024, T1 = T2 = 4096 / 40000 = 0) is no flight: -1, whatever the
// choice, and the two words are left as they were.
TEST_F(AimTest, NoPositiveSquaredFlightTimeIsNoFlight) {
    for (uint32_t choice : {0u, 1u}) {
        W32(WORDS, 0x5A5A5A5A);
        W32(WORDS + 4, 0x3C3C3C3C);
        StartCapture();
        EXPECT_EQ(Solve(choice, 0, 0, 200, 64), -1) << choice;
        EndCapture();
        EXPECT_EQ(R32(WORDS), 0x5A5A5A5Au) << choice;
        EXPECT_EQ(R32(WORDS + 4), 0x3C3C3C3Cu) << choice;
    }
}

// The flight time and the launch angle, and the speeds made of them, are
// the fixed-point steps' own: every shift, product and truncating
// division as the steps give them, not only a landing near the target.
TEST_F(AimTest, TimeAngleAndSpeedsFollowTheFixedPointSteps) {
    std::mt19937 rng(45);
    int compared = 0;
    for (int i = 0; i < 20000; ++i) {
        const int32_t g = 4 + int32_t(rng() % 27), v = 100 + int32_t(rng() % 301);
        const int32_t reach = v * v / g;
        const int32_t dx = int32_t(rng() % uint32_t(reach + 1)), dz = int32_t(rng() % 2000);
        const int32_t sy = -int32_t(rng() % 4000), ty = sy + int32_t(rng() % 2001) - 1000;
        const uint32_t choice = rng() % 2;
        const int32_t d = Math_Distance2D(dx, dz), h = sy - ty;
        // Steps 1-6.
        const int32_t vv = Wrap(int64_t(v) * v), a = vv >> 6, gg = Wrap(int64_t(g) * g);
        const int32_t q = Wrap(int64_t(Wrap(int64_t(a) * a)) - int64_t(d >> 2) * (Wrap(int64_t(d) * gg) >> 10) -
                               int64_t(Wrap(int64_t(a) * g) >> 3) * (h >> 2));
        if (q < 0) continue;
        const int32_t s = 4 * Geo_SqrtInt(Wrap(int64_t(q) << 4));
        const int32_t e = (vv >> 2) - (Wrap(int64_t(h) * g) >> 2);
        const int32_t t1 = Quot(Wrap(int64_t(s + e) * 2), gg), t2 = Quot(Wrap(int64_t(e - s) * 2), gg);
        if (t1 <= 0 || t2 <= 0) continue;
        int32_t t;
        if (choice == 0) t = t1 <= t2 ? t1 : t2;
        else t = t1 >= t2 ? t1 : t2;
        // Steps 7-9.
        const int32_t time = Geo_SqrtInt(Wrap(int64_t(t) << 14));
        if ((time >> 1) == 0) continue;
        const int32_t across = Quot(Quot(Wrap(int64_t(d) << 14), v), time);
        const int32_t up = Quot(Quot(Wrap(int64_t(h + Wrap(int64_t(g) * t * 2)) * 4096), v >> 1), time >> 1);
        const int32_t angle = Math_Atan2Angle(ram, cpu, up, across);
        ASSERT_EQ(Solve(choice, d, h, g, v), 0) << d << " " << h << " " << g << " " << v;
        ASSERT_EQ(int32_t(R32(WORDS)), time) << d << " " << h << " " << g << " " << v << " choice " << choice;
        ASSERT_EQ(int32_t(R32(WORDS + 4)), angle) << d << " " << h << " " << g << " " << v << " choice " << choice;
        // The aimed launch: the same solution turned into speeds.
        ASSERT_EQ(Aim(choice, 1000, sy, 2000, 1000 + dx, ty, 2000 + dz, g, v), 0);
        EXPECT_EQ(Time(), int16_t(time));
        EXPECT_EQ(Across(), int16_t((v * Geo_CosFixed(ram, angle)) >> 12));
        EXPECT_EQ(Up(), int16_t((-(Geo_SinFixed(ram, angle) * v)) >> 12));
        ++compared;
    }
    EXPECT_GT(compared, 2000);
}
