// The game's math routines: the documented cases, and the angles, distances,
// rotations and vectors against double-precision models.
#include <cmath>
#include <cstring>
#include <random>

#include "console/geometry/fixed_math.h"
#include "core/bios.h"
#include "core/call.h"
#include "game/core/game_math.h"
#include "platform/geometry/gte.h"
#include "tests/support/guest_fixture.h"
#include "tools/lib/math_tables.h"

namespace {

constexpr double kPi = 3.14159265358979323846;
constexpr uint32_t P = 0x80100000, Q = 0x80100020, OUT = 0x80100040, M1 = 0x80100080;

struct MathTest : GuestFixture {
    void SetUp() override {
        GuestFixture::SetUp();
        tools::WriteMathTables(ram);
        std::memset(GteRegisterFile, 0, sizeof(GteRegisterFile));
    }
    int32_t V(HostFunction fn, std::initializer_list<uint32_t> args) { return int32_t(Core_Call(ram, cpu, fn, args)); }
    void Pos(uint32_t a, int32_t x, int32_t y, int32_t z) {
        W32(a, uint32_t(x));
        W32(a + 4, uint32_t(y));
        W32(a + 8, uint32_t(z));
    }
    void Short3(uint32_t a, int32_t x, int32_t y, int32_t z) {
        W16(a, uint16_t(x));
        W16(a + 2, uint16_t(y));
        W16(a + 4, uint16_t(z));
    }
    int32_t S16At(uint32_t a) const { return int16_t(R16(a)); }
    int32_t S32At(uint32_t a) const { return int32_t(R32(a)); }
};

uint32_t U(int32_t v) { return uint32_t(v); }
double Rad(double a) { return a * 2 * kPi / 4096; }

using Mat = std::array<double, 9>;
Mat Mul(const Mat& a, const Mat& b) {
    Mat r{};
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            for (int k = 0; k < 3; ++k) r[size_t(3 * i + j)] += a[size_t(3 * i + k)] * b[size_t(3 * k + j)];
    return r;
}
// The game's own conventions: X and Z as usual, Y with its sine at row 3,
// column 1.
Mat GX(double a) { return {1, 0, 0, 0, std::cos(a), -std::sin(a), 0, std::sin(a), std::cos(a)}; }
Mat GY(double a) { return {std::cos(a), 0, -std::sin(a), 0, 1, 0, std::sin(a), 0, std::cos(a)}; }
Mat GZ(double a) { return {std::cos(a), -std::sin(a), 0, std::sin(a), std::cos(a), 0, 0, 0, 1}; }

// Angle of (x, z) with (-sin a, cos a) = direction a, in 4096ths of a turn.
double ModelAngle(double x, double z) {
    double a = std::atan2(-x, z) * 4096 / (2 * kPi);
    if (a < 0) a += 4096;
    return a;
}
double AngleGap(double a, double b) {
    double d = std::fmod(std::fabs(a - b), 4096.0);
    return d > 2048 ? 4096 - d : d;
}

// The BIOS's rand (the C library's published congruential generator).
struct RandModel {
    uint32_t state;
    int32_t Next() {
        state = state * 1103515245u + 12345u;
        return int32_t((state >> 16) & 0x7FFF);
    }
};

}  // namespace

TEST_F(MathTest, DocumentedCases) {
    struct Case {
        const char* what;
        HostFunction fn;
        std::vector<uint32_t> args;
        int32_t expected;
    };
    const Case cases[] = {
        {"turn 4000->100 by 50", TurnAngleToward, {4000, 100, 50}, 4050},
        {"turn wraps through 0", TurnAngleToward, {4000, 100, 150}, 54},
        {"turn stops at the target", TurnAngleToward, {4000, 100, 200}, 100},
        {"half turn goes up", TurnAngleToward, {0, 2048, 10}, 10},
        {"turn down through 0", TurnAngleToward, {100, 4000, 150}, 4046},
        {"turn on target", TurnAngleToward, {5000, 904, 10}, 904},
        {"delta half turn", AngleDelta, {0, 2048}, 2048},
        {"delta past half", AngleDelta, {0, 2049}, -2047},
        {"lerp angle through 0", LerpAngle, {4000, 100, 2048}, 2},
        {"distance below the prescale", Distance2D, {3, 4}, 0},
        {"distance truncates", Distance2D, {3000, 4000}, 4984},
        {"within range", AngleWithin, {100, 4000, 200}, 1},
        {"outside range", AngleWithin, {100, 3800, 200}, 0},
        {"front half", AngleInFrontHalf, {3000, 952}, 1},
        {"back half", AngleInFrontHalf, {3001, 952}, 0},
        {"height window inside", InHeightWindow, {U(-100), 50, 0, 100}, 1},
        {"height window below", InHeightWindow, {U(-101), 50, 0, 100}, 0},
        {"height window above", InHeightWindow, {51, 50, 0, 100}, 0},
        {"approach up", ApproachValue, {10, 100, U(-30)}, 40},
        {"approach clamps", ApproachValue, {90, 100, 30}, 100},
        {"approach down", ApproachValue, {U(-5), U(-100), 30}, -35},
        {"approach equal", ApproachValue, {7, 7, 30}, 7},
        {"lerp12 half", Lerp12, {100, 300, 2048}, 200},
        {"atan2 forward", Atan2Angle, {0, 4096}, 0},
        {"atan2 zero", Atan2Angle, {0, 0}, 0},
        {"atan2 left", Atan2Angle, {U(-4096), 0}, 1024},
        {"atan2 back", Atan2Angle, {0, U(-4096)}, 2048},
        {"atan2 right", Atan2Angle, {4096, 0}, 3072},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<uint32_t> a = c.args;
        a.resize(4, 0);
        EXPECT_EQ(V(c.fn, {a[0], a[1], a[2], a[3]}), c.expected);
    }
    // Lerp12 leaves a1 holding the difference.
    V(Lerp12, {100, 300, 2048});
    EXPECT_EQ(cpu[A1], 200u);
}

// AngleWithin: 1 when (a0 - a1) & 0xFFF is at most r or at least 4096 - r:
// a difference of r either way is inside, r + 1 outside; the range is the
// low 16 bits, signed.
TEST_F(MathTest, AngleWithinHoldsAtTheRangeEitherWayAndNotOnePast) {
    struct Case {
        uint32_t a, b, r;
        int32_t within;
    };
    const Case cases[] = {
        {1000 + 200, 1000, 200, 1},   {1000 + 201, 1000, 200, 0},   {1000, 1000 + 200, 200, 1},
        {1000, 1000 + 201, 200, 0},   {200, 0, 200, 1},             {201, 0, 200, 0},
        {0, 200, 200, 1},             {0, 201, 200, 0},             {4096 - 200, 0, 200, 1},
        {4096 - 201, 0, 200, 0},      {50, 4000, 146, 1},           {50, 4000, 145, 0},
        {4000, 50, 146, 1},           {4000, 50, 145, 0},           {7, 7, 0, 1},
        {8, 7, 0, 0},                 {2048, 0, 2048, 1},           {2049, 0, 2046, 0},
        {1000 + 200, 1000, 0x10000 + 200, 1}, {1000 + 201, 1000, 0x10000 + 200, 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(V(AngleWithin, {c.a, c.b, c.r}), c.within) << c.a << " " << c.b << " " << c.r;
}

// A distance that the table root measures exactly, so that a test can put a
// body at exactly the radius: the smallest multiple of 8 from `from` on.
int32_t ExactRootDistance(int32_t from) {
    int32_t r = from;
    while (Geo_SqrtInt((r >> 3) * (r >> 3)) * 8 != r) r += 8;
    return r;
}

// DistanceInCylinder at its bounds: a body exactly the radius away on
// either axis and either side is inside (its distance is the radius), one
// unit further is not; in height, exactly the depth below and the height
// above are inside. SphereGap likewise for the sum of the radii, with a
// gap of radius A at that distance.
TEST_F(MathTest, CylinderAndSphereTestsHoldAtTheirBounds) {
    const int32_t R = ExactRootDistance(1000);
    ASSERT_LT(R, 4000);
    const int32_t X = 50000, Y = -3000, Z = 60000, below = 500, above = 300;
    struct Case {
        int32_t dx, dy, dz, dist;
    };
    const Case cylinder[] = {
        {R, 0, 0, R},          {-R, 0, 0, R},       {0, 0, R, R},          {0, 0, -R, R},
        {R + 1, 0, 0, -1},     {-R - 1, 0, 0, -1},  {0, 0, R + 1, -1},     {0, 0, -R - 1, -1},
        {0, -below, 0, 0},     {0, -below - 1, 0, -1}, {0, above, 0, 0},   {0, above + 1, 0, -1},
    };
    for (const Case& c : cylinder) {
        Pos(P, X + c.dx, Y + c.dy, Z + c.dz);
        EXPECT_EQ(V(DistanceInCylinder, {P, U(X), U(Y), U(Z), U(R), U(above), U(below)}), c.dist)
            << c.dx << " " << c.dy << " " << c.dz;
    }
    // Spheres: A of radius rA at (X, Y, Z), B of radius 100 and height 0 at
    // the offset; the reach is rA + 100 = R.
    const int32_t rA = R - 100, rB = 100;
    const Case sphere[] = {
        {R, 0, 0, rA},  {-R, 0, 0, rA},  {0, R, 0, rA},  {0, -R, 0, rA},  {0, 0, R, rA},  {0, 0, -R, rA},
        {R + 1, 0, 0, -9999999}, {-R - 1, 0, 0, -9999999}, {0, R + 1, 0, -9999999}, {0, -R - 1, 0, -9999999},
        {0, 0, R + 1, -9999999}, {0, 0, -R - 1, -9999999}, {0, 0, 0, 0},
    };
    for (const Case& c : sphere) {
        Pos(P, X, Y, Z);
        Pos(Q, X + c.dx, Y + c.dy, Z + c.dz);
        EXPECT_EQ(V(SphereGap, {P, U(rA), Q, U(rB), 0}), c.dist) << c.dx << " " << c.dy << " " << c.dz;
    }
}

// InHeightWindow includes both ends; TurnAngleToward through 0 or 4096
// lands on the target where the step would pass it, also when the step
// ends exactly on 2048; TurnVelocityToward's window is (w << 15) >> 16 and
// its velocity range -w..w, both inclusive, a difference of exactly 2048
// turns down, and a velocity that comes to 0 is not damped.
TEST_F(MathTest, WindowsAndTurnsAtTheirBounds) {
    struct Window {
        int32_t value, above, ref, below, in;
    };
    for (const Window& c : {Window{150, 50, 100, 30, 1}, Window{151, 50, 100, 30, 0}, Window{70, 50, 100, 30, 1},
                            Window{69, 50, 100, 30, 0}}) {
        EXPECT_EQ(V(InHeightWindow, {U(c.value), U(c.above), U(c.ref), U(c.below)}), c.in) << c.value;
    }
    struct Turn {
        int32_t current, target, step, result;
    };
    // 100 -> 2200 goes down through 0; a step of 2148 ends on 2048, past
    // the target. 3000 -> 800 goes up through 4096; a step of 3144 ends on
    // 2048, past the target.
    for (const Turn& c : {Turn{100, 2200, 2148, 2200}, Turn{100, 2200, 1000, 3196}, Turn{3000, 800, 3144, 800},
                          Turn{3000, 800, 1000, 4000}}) {
        EXPECT_EQ(V(TurnAngleToward, {U(c.current), U(c.target), U(c.step)}), c.result)
            << c.current << " -> " << c.target << " by " << c.step;
    }
    struct Velocity {
        int32_t a0, a1, vel, w, damping, result;
    };
    const Velocity velocity[] = {
        // w 101: a window of 50 either way.
        {1050, 1000, 0, 101, 3, 50},      // inside: the difference
        {1051, 1000, 0, 101, 3, 0 + 101 - 3},  // outside: turned up by w, then damped
        {950, 1000, 0, 101, 3, -50},
        {949, 1000, 0, 101, 3, -101 + 3},
        {1050, 1000, 101, 101, 3, 50},    // the velocity at w is still inside
        {1050, 1000, 102, 101, 3, 102 + 101 - 3},
        {1050, 1000, -101, 101, 3, 50},
        {1050, 1000, -102, 101, 3, -102 + 101 + 3},
        {0, 2048, 5, 10, 1, 5 - 10 + 1},  // a half turn apart: turned down
        {0, 1000, 10, 10, 3, 0},          // comes to 0: left at 0
    };
    for (const Velocity& c : velocity) {
        EXPECT_EQ(V(TurnVelocityToward, {U(c.a0), U(c.a1), U(c.vel), U(c.w), U(c.damping)}), c.result)
            << c.a0 << " " << c.a1 << " vel " << c.vel << " w " << c.w;
    }
}

// The vector and matrix routines write their own components and nothing
// after them: two words, three halfwords, three words, nine halfwords.
TEST_F(MathTest, VectorsAndMatricesWriteOnlyTheirOwnComponents) {
    auto fresh = [&](uint32_t a) { Ram_Fill(ram, a, 0xEE, 48); };
    auto untouched = [&](uint32_t a, uint32_t from, const char* what) {
        for (uint32_t i = from; i < 48; ++i) {
            if (R8(a + i) != 0xEE) {
                ADD_FAILURE() << what << ": byte " << i << " written";
                return;
            }
        }
    };
    fresh(OUT);
    Pos(OUT, 1000, 2000, 0);
    Ram_Fill(ram, OUT + 8, 0xEE, 4);
    V(ScaleVector2, {1024, OUT});
    EXPECT_EQ(S32At(OUT), 500);
    EXPECT_EQ(S32At(OUT + 4), 1000);
    untouched(OUT, 8, "ScaleVector2");
    fresh(OUT);
    Short3(OUT, 100, 200, 300);
    V(ScaleVector3, {2048, OUT});
    EXPECT_EQ(S16At(OUT + 4), 150);
    untouched(OUT, 6, "ScaleVector3");
    fresh(OUT);
    Pos(P, 1, 2, 3);
    Short3(Q, 10, 20, 30);
    V(AddScaledDirection, {P, Q, 2, OUT});
    EXPECT_EQ(S32At(OUT + 8), 63);
    untouched(OUT, 12, "AddScaledDirection");
    fresh(OUT);
    Pos(P, 0, 0, 0);
    Pos(Q, 0, 0, 4096);
    V(DirectionWithLength, {P, Q, 1000, OUT});
    untouched(OUT, 6, "DirectionWithLength");
    fresh(OUT);
    W16(P, 0);
    W16(P + 2, 1024);
    V(BuildObjectTransform, {P, OUT});
    untouched(OUT, 6, "BuildObjectTransform");
    for (uint32_t i = 0; i < 9; ++i) {
        W16(P + 2 * i, uint16_t(100 * i));
        W16(Q + 2 * i, uint16_t(100 * i + 4096));
    }
    fresh(OUT);
    V(LerpPose9, {P, Q, OUT, 2048});
    EXPECT_EQ(S16At(OUT + 16), 800 + 2048);
    untouched(OUT, 18, "LerpPose9");
    for (HostFunction rot : {RotationMatrixX, RotationMatrixY, RotationMatrixZ}) {
        fresh(OUT);
        V(rot, {300, OUT});
        untouched(OUT, 18, "an axis rotation");
    }
    Short3(P, 100, 200, 300);
    for (HostFunction rot : {RotationMatrixZXY, RotationMatrixYZX}) {
        fresh(OUT);
        V(rot, {P, OUT});
        untouched(OUT, 18, "a three-angle rotation");
    }
    for (uint32_t mode = 0; mode < 4; ++mode) {
        fresh(OUT);
        V(PermuteMatrixAxes, {Q, OUT, mode});
        untouched(OUT, 18, "PermuteMatrixAxes");
    }
}

TEST_F(MathTest, TurnAngleTowardFollowsTheShorterArcWithoutPassingTheTarget) {
    std::mt19937 rng(7);
    for (int i = 0; i < 200000; ++i) {
        const int32_t c = int32_t(rng() & 0xFFF), t = int32_t(rng() & 0xFFF), d = int32_t(rng() % 2048);
        int diff = t - c;
        if (diff > 2048) diff -= 4096;
        if (diff < -2048) diff += 4096;
        const int32_t model = std::abs(diff) <= d ? t : ((c + (diff > 0 ? d : -d)) & 0xFFF);
        const int32_t got = V(TurnAngleToward, {U(c), U(t), U(d)});
        // The routine's own equality tests: arriving exactly on the target
        // returns it.
        ASSERT_EQ(got, model) << c << " -> " << t << " by " << d;
    }
}

TEST_F(MathTest, TurnVelocityToward) {
    struct Case {
        int32_t cur, target, vel, window, damping, expected;
    };
    const Case cases[] = {
        {100, 90, 5, 20, 1, 10},        // inside the window, slow: the whole difference
        {90, 100, -5, 20, 1, -10},      // not masked
        {100, 90, 25, 20, 1, 44},       // too fast: target behind, 25 + 20, damped by 1
        {100, 300, 0, 20, 3, -17},      // outside the window: target ahead, -20, damped by 3
        {300, 100, 0, 20, 3, 17},       // the other way
        {300, 100, 0, 20, 30, -10},     // damping passes 0: no clamp
        {100, 100, 50, 20, 10, 40},     // same angle, too fast: only damped
        {4090, 5, 0, 40, 0, 4085},      // window across 0: a0 - a1 as they stand
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.cur << " " << c.target << " " << c.vel);
        EXPECT_EQ(V(TurnVelocityToward, {U(c.cur), U(c.target), U(c.vel), U(c.window), U(c.damping)}), c.expected);
    }
    // a0 and a1 are taken as their low 16 bits, sign-extended.
    EXPECT_EQ(V(TurnVelocityToward, {0x10064, 0x2005A, 5, 20, 1}), 10);
}

TEST_F(MathTest, Atan2AndDirectionsAgainstTheDoubleModel) {
    // Every direction of DirectionFromAngle maps back to its angle.
    int worst = 0;
    for (int a = 0; a < 4096; ++a) {
        V(DirectionFromAngle, {U(a), P});
        const int32_t x = S32At(P), z = S32At(P + 4);
        EXPECT_EQ(int32_t(Result()), z);
        ASSERT_NEAR(x, -4096 * std::sin(Rad(a)), 0.51);
        ASSERT_NEAR(z, 4096 * std::cos(Rad(a)), 0.51);
        const int32_t back = V(Atan2Angle, {U(x), U(z)});
        ASSERT_GE(back, 0);
        ASSERT_LT(back, 4096);
        worst = std::max(worst, int(AngleGap(back, a)));
    }
    // The 12 rounded arctangent steps and the truncated ratio keep it within
    // a few units of the exact angle.
    EXPECT_LE(worst, 3);
    std::mt19937 rng(3);
    for (int i = 0; i < 20000; ++i) {
        const int32_t x = int32_t(rng() % 1000001) - 500000, z = int32_t(rng() % 1000001) - 500000;
        if (x == 0 && z == 0) continue;
        const int32_t got = V(Atan2Angle, {U(x), U(z)});
        ASSERT_LE(AngleGap(got, ModelAngle(x, z)), 3.5) << x << "," << z;
    }
}

TEST_F(MathTest, AnglesFromVector) {
    std::mt19937 rng(11);
    for (int i = 0; i < 5000; ++i) {
        const int32_t dx = int32_t(rng() % 60001) - 30000, dy = int32_t(rng() % 60001) - 30000,
                      dz = int32_t(rng() % 60001) - 30000;
        W16(OUT + 4, 0x5555);
        V(AnglesFromVector, {U(dx), U(dy), U(dz), OUT});
        const double yaw = ModelAngle(dx, dz);
        // Pitch grows toward +y (downward), as the forward vector of
        // BuildObjectTransform has it; taken against the routine's own
        // prescaled horizontal distance.
        double pitch = std::atan2(double(dy), double(Math_Distance2D(dx, dz))) * 4096 / (2 * kPi);
        if (pitch < 0) pitch += 4096;
        if (std::hypot(dx, dz) > 200) {
            ASSERT_LE(AngleGap(int16_t(R16(OUT + 2)), yaw), 3.5);
        }
        ASSERT_LE(AngleGap(int16_t(R16(OUT)), pitch), 3.5) << dx << " " << dy << " " << dz;
        ASSERT_EQ(R16(OUT + 4), 0);
    }
    // Pointing up: a pitch just below 4096.
    V(AnglesFromVector, {0, U(-100), 4000, OUT});
    EXPECT_GT(S16At(OUT), 4000);
    EXPECT_LT(S16At(OUT), 4096);
}

TEST_F(MathTest, DistancesAgainstThePrescaledModel) {
    std::mt19937 rng(5);
    for (int i = 0; i < 50000; ++i) {
        // Map distances: across the 80-tile map and a little more.
        const int32_t dx = int32_t(rng() % 400001) - 200000, dy = int32_t(rng() % 400001) - 200000,
                      dz = int32_t(rng() % 400001) - 200000;
        const double p2 = 8 * std::sqrt(std::pow(dx >> 3, 2) + std::pow(dz >> 3, 2));
        const double p3 = 8 * std::sqrt(std::pow(dx >> 3, 2) + std::pow(dy >> 3, 2) + std::pow(dz >> 3, 2));
        const int32_t d2 = V(Distance2D, {U(dx), U(dz)});
        const int32_t d3 = V(Distance3D, {U(dx), U(dy), U(dz)});
        // The root keeps the top 8 bits of the sum (m = 64..255), so it is
        // low by up to 1/128 of itself, plus the truncating shifts.
        ASSERT_LE(d2, p2 + 1e-6);
        ASSERT_GE(d2, p2 * (1 - 1.0 / 127) - 16);
        ASSERT_LE(d3, p3 + 1e-6);
        ASSERT_GE(d3, p3 * (1 - 1.0 / 127) - 16);
        ASSERT_EQ(d2 % 8, 0);
    }
    // Beyond the map the 32-bit sum of squares wraps as on the console, with
    // no host overflow.
    EXPECT_EQ(V(Distance2D, {0x7FFFFFFF, 0x7FFFFFFF}), Math_Distance2D(0x7FFFFFFF, 0x7FFFFFFF));
}

TEST_F(MathTest, DistanceInCylinder) {
    Pos(P, 10000, -2000, 20000);
    struct Case {
        const char* what;
        int32_t x, y, z, r, above, below, expected;
    };
    const Case cases[] = {
        {"same place", 10000, -2000, 20000, 500, 100, 100, 0},
        {"inside, 300 away", 10300, -2000, 20000, 500, 100, 100, 296},
        {"corner of the square, outside the circle", 10400, -2000, 20400, 500, 100, 100, -1},
        {"x outside the square", 10501, -2000, 20000, 500, 100, 100, -1},
        {"z outside the square", 10000, -2000, 19499, 500, 100, 100, -1},
        {"body's top reaches the feet", 10000, -1000, 20000, 500, 100, 1000, 0},
        {"feet above the body's top", 10000, -999, 20000, 500, 100, 998, -1},
        {"head reaches the body's feet", 10000, -2100, 20000, 500, 100, 0, 0},
        {"head below the body's feet", 10000, -2101, 20000, 500, 100, 0, -1},
        {"no height test", 10300, 0xFFFF, 20000, 500, 0, 0, 296},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const int32_t dist =
            V(DistanceInCylinder, {P, U(c.x), U(c.y), U(c.z), U(c.r), U(c.above), U(c.below)});
        EXPECT_EQ(dist, c.expected);
        EXPECT_EQ(Math_DistanceInCylinder(ram, P, c.x, c.y, c.z, c.r, c.above, c.below), c.expected);
    }
    // Far apart in y but 0xFFFF: the window is ignored.
    Pos(P, 0, -500000, 0);
    EXPECT_EQ(V(DistanceInCylinder, {P, 8, 0xFFFF, 0, 100, 0, 0}), 8);
}

TEST_F(MathTest, SphereGap) {
    Pos(P, 1000, -500, 2000);
    Pos(Q, 1000, -500, 2000);
    EXPECT_EQ(V(SphereGap, {P, 100, Q, 200, 0}), 0);
    // B 600 away on x, same height when the height is 0: the gap is the
    // prescaled distance less B's radius.
    Pos(Q, 1600, -500, 2000);
    const int32_t gap = Math_Distance3D(600, 0, 0) - 200;
    EXPECT_EQ(V(SphereGap, {P, 500, Q, 200, 0}), gap);
    // B's height is measured at half its height: 1000 lifts the reference
    // by 500, so B at A.y + 500 is level.
    Pos(Q, 1600, 0, 2000);
    EXPECT_EQ(V(SphereGap, {P, 500, Q, 200, 1000}), gap);
    EXPECT_NE(V(SphereGap, {P, 500, Q, 200, 0}), gap);
    // Within the box but not the sphere, and outside the box.
    Pos(Q, 1600, -500, 2600);
    EXPECT_EQ(V(SphereGap, {P, 500, Q, 200, 0}), -9999999);
    Pos(Q, 1701, -500, 2000);
    EXPECT_EQ(V(SphereGap, {P, 500, Q, 200, 0}), -9999999);
    // Closer than B's radius: 0.
    Pos(Q, 1100, -500, 2000);
    EXPECT_EQ(V(SphereGap, {P, 500, Q, 200, 0}), 0);
}

TEST_F(MathTest, RandomNumbersComeFromTwoBiosCalls) {
    Bios_SetRandSeed(12345);
    RandModel model{12345};
    long sumBelow = 0, sumCentered = 0;
    const int n = 20000;
    for (int i = 0; i < n; ++i) {
        const int32_t r1 = model.Next(), r2 = model.Next();
        const int32_t below = V(RandomBelow, {10});
        ASSERT_EQ(below, ((r1 + r2) * 10) >> 15);
        ASSERT_GE(below, 0);
        ASSERT_LE(below, 19);
        sumBelow += below;
        const int32_t r3 = model.Next(), r4 = model.Next();
        const int32_t centred = V(RandomCentered, {10});
        ASSERT_EQ(centred, ((r3 + r4 - 0x8000) * 10) >> 15);
        ASSERT_GE(centred, -10);
        ASSERT_LE(centred, 9);
        sumCentered += centred;
    }
    // The triangular spread is centred near n and near 0 (the >> 15 floors,
    // so about half a unit low).
    EXPECT_NEAR(double(sumBelow) / n, 9.5, 0.2);
    EXPECT_NEAR(double(sumCentered) / n, -0.5, 0.2);
    // A large n wraps its 32-bit product as the console's did.
    Bios_SetRandSeed(99);
    RandModel big{99};
    const int32_t s = big.Next() + big.Next();
    EXPECT_EQ(V(RandomBelow, {0x10000000}), int32_t(uint32_t(s) * 0x10000000u) >> 15);
}

TEST_F(MathTest, VectorsAndPoses) {
    // ScaleVector2: 2048 = 1.0, products wrap in 32 bits.
    W32(P, U(-3000));
    W32(P + 4, 0x10000000);
    V(ScaleVector2, {1024, P});
    EXPECT_EQ(S32At(P), -1500);
    EXPECT_EQ(S32At(P + 4), int32_t(0x10000000u * 1024u) >> 11);
    // ScaleVector3: Fixed12 on three s16; the factor is its low 16 bits.
    Short3(P, 4096, -2000, 7);
    V(ScaleVector3, {0x10000 | 2048, P});
    EXPECT_EQ(S16At(P), 2048);
    EXPECT_EQ(S16At(P + 2), -1000);
    EXPECT_EQ(S16At(P + 4), 3);
    // AddScaledDirection: no shift.
    Pos(P, 100, 200, 300);
    Short3(Q, 1, -2, 3);
    V(AddScaledDirection, {P, Q, 1000, OUT});
    EXPECT_EQ(S32At(OUT), 1100);
    EXPECT_EQ(S32At(OUT + 4), -1800);
    EXPECT_EQ(S32At(OUT + 8), 3300);
    // LerpPose9 against the formula.
    for (uint32_t i = 0; i < 9; ++i) {
        W16(P + 2 * i, uint16_t(int16_t(-4000 + 1000 * int(i))));
        W16(Q + 2 * i, uint16_t(int16_t(3000 - 700 * int(i))));
    }
    V(LerpPose9, {P, Q, OUT, 0xFFFF0000u | 1024});
    for (uint32_t i = 0; i < 9; ++i) {
        const int a = -4000 + 1000 * int(i), b = 3000 - 700 * int(i);
        EXPECT_EQ(S16At(OUT + 2 * i), a + (((b - a) * 1024) >> 12)) << i;
    }
}

TEST_F(MathTest, DirectionWithLength) {
    std::mt19937 rng(9);
    for (int i = 0; i < 5000; ++i) {
        const int32_t ax = int32_t(rng() % 100000), ay = -int32_t(rng() % 20000), az = int32_t(rng() % 100000);
        const int32_t bx = int32_t(rng() % 100000), by = -int32_t(rng() % 20000), bz = int32_t(rng() % 100000);
        Pos(P, ax, ay, az);
        Pos(Q, bx, by, bz);
        const int32_t len = V(DirectionWithLength, {P, Q, 4096, OUT});
        ASSERT_EQ(len, Math_Distance3D(bx - ax, by - ay, bz - az));
        if (len < 512) continue;
        const double d[3] = {double(bx - ax), double(by - ay), double(bz - az)};
        for (uint32_t k = 0; k < 3; ++k) {
            // The exact quotient of the routine's own 32-bit products.
            const int64_t prod = int64_t(int32_t(uint32_t(int32_t(d[k])) * 4096u));
            ASSERT_EQ(S16At(OUT + 2 * k), int16_t(int32_t(prod / len)));
            // And close to the unit direction times 4096 while no product
            // wraps: the length is low by up to 1/128 (see the distances).
            if (std::fabs(d[k]) * 4096 < 2147483647.0) {
                const double exact = d[k] * 4096 / std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
                ASSERT_NEAR(S16At(OUT + 2 * k), exact, std::fabs(exact) / 127 + 4096.0 * 16 / len + 1);
            }
        }
    }
    // A zero length: the divide trap line for each of the three divisions,
    // and zero components.
    Pos(P, 5, 5, 5);
    Pos(Q, 5, 5, 5);
    Short3(OUT, 9, 9, 9);
    StartCapture();
    const int32_t len = V(DirectionWithLength, {P, Q, 4096, OUT});
    const std::string out = EndCapture();
    EXPECT_EQ(len, 0);
    EXPECT_EQ(S16At(OUT), 0);
    EXPECT_EQ(S16At(OUT + 2), 0);
    EXPECT_EQ(S16At(OUT + 4), 0);
    size_t lines = 0;
    for (size_t p = out.find("[PS1] BREAK instruction hit! Code: "); p != std::string::npos;
         p = out.find("[PS1] BREAK instruction hit! Code: ", p + 1))
        ++lines;
    EXPECT_EQ(lines, 3u) << out;
}

TEST_F(MathTest, QuarterTurnsAndAxisPermutations) {
    struct Turn {
        uint32_t mode;
        int32_t x, z;
    };
    const Turn turns[] = {{0, 100, -300}, {1, 300, 100}, {2, -100, 300}, {3, -300, -100}};
    for (const Turn& t : turns) {
        Short3(P, 100, 200, -300);
        Short3(OUT, 0, 0, 0);
        V(RotateQuarterTurns, {P, OUT, t.mode});
        EXPECT_EQ(S16At(OUT), t.x) << t.mode;
        EXPECT_EQ(S16At(OUT + 2), 200) << t.mode;
        EXPECT_EQ(S16At(OUT + 4), t.z) << t.mode;
    }
    Short3(OUT, 7, 7, 7);
    V(RotateQuarterTurns, {P, OUT, 4});
    EXPECT_EQ(S16At(OUT), 7);
    EXPECT_EQ(S16At(OUT + 4), 7);

    for (uint32_t i = 0; i < 9; ++i) W16(P + 2 * i, uint16_t(i + 1));
    const int32_t expected[4][9] = {{1, 2, 3, 4, 5, 6, 7, 8, 9},
                                    {-3, 2, 1, -6, 5, 4, -9, 8, 7},
                                    {-1, 2, -3, -4, 5, -6, -7, 8, -9},
                                    {3, 2, -1, 6, 5, -4, 9, 8, -7}};
    for (uint32_t mode = 0; mode < 4; ++mode) {
        V(PermuteMatrixAxes, {P, OUT, mode});
        for (uint32_t k = 0; k < 9; ++k) EXPECT_EQ(S16At(OUT + 2 * k), expected[mode][k]) << mode << " " << k;
    }
    for (uint32_t k = 0; k < 9; ++k) W16(OUT + 2 * k, 0x4444);
    V(PermuteMatrixAxes, {P, OUT, 5});
    for (uint32_t k = 0; k < 9; ++k) EXPECT_EQ(R16(OUT + 2 * k), 0x4444);
}

TEST_F(MathTest, RotationMatricesAgainstTheDoubleModel) {
    std::mt19937 rng(21);
    auto check = [&](uint32_t m, const Mat& model, double tolerance, const char* what) {
        for (int k = 0; k < 9; ++k)
            ASSERT_NEAR(S16At(m + 2 * uint32_t(k)), 4096 * model[size_t(k)], tolerance) << what << " element " << k;
    };
    for (int i = 0; i < 3000; ++i) {
        const int x = int(rng() % 12000) - 6000, y = int(rng() % 12000) - 6000, z = int(rng() % 12000) - 6000;
        W32(M1 + 20, 0xDEADBEEF);
        V(RotationMatrixX, {U(x), M1});
        check(M1, GX(Rad(int16_t(x))), 0.51, "X");
        V(RotationMatrixY, {U(y), M1});
        check(M1, GY(Rad(y)), 0.51, "Y");
        V(RotationMatrixZ, {U(z), M1});
        check(M1, GZ(Rad(z)), 0.51, "Z");
        EXPECT_EQ(R32(M1 + 20), 0xDEADBEEFu) << "translation untouched";
        Short3(P, x, y, z);
        // Two products, each truncating after its shift by 12.
        V(RotationMatrixZXY, {P, M1});
        check(M1, Mul(GY(Rad(y)), Mul(GX(Rad(x)), GZ(Rad(z)))), 3.0, "ZXY");
        V(RotationMatrixYZX, {P, M1});
        check(M1, Mul(GX(Rad(x)), Mul(GZ(Rad(z)), GY(Rad(y)))), 3.0, "YZX");
        // RotateVectorByAngles: the ZXY matrix applied to a vector.
        const int vx = int(rng() % 8000) - 4000, vy = int(rng() % 8000) - 4000, vz = int(rng() % 8000) - 4000;
        Short3(Q, vx, vy, vz);
        V(RotateVectorByAngles, {P, Q, OUT});
        const Mat r = Mul(GY(Rad(y)), Mul(GX(Rad(x)), GZ(Rad(z))));
        for (int row = 0; row < 3; ++row) {
            const double e = r[size_t(3 * row)] * vx + r[size_t(3 * row + 1)] * vy + r[size_t(3 * row + 2)] * vz;
            ASSERT_NEAR(S32At(OUT + 4 * uint32_t(row)), e, 12 * 3.0 / 4096 * 4000 + 2) << row;
        }
    }
}

TEST_F(MathTest, BuildObjectTransformGivesTheForwardVector) {
    std::mt19937 rng(4);
    for (int i = 0; i < 3000; ++i) {
        const int pitch = int(rng() % 4096) - 2048, yaw = int(rng() % 8192) - 4096;
        W16(P, uint16_t(pitch));
        W16(P + 2, uint16_t(yaw));
        V(BuildObjectTransform, {P, OUT});
        const Mat m = Mul(GY(Rad(yaw)), GX(Rad(-pitch)));
        for (int row = 0; row < 3; ++row)
            ASSERT_NEAR(S16At(OUT + 2 * uint32_t(row)), 4096 * m[size_t(3 * row + 2)], 2.0)
                << pitch << " " << yaw << " row " << row;
    }
    // Yaw 0, pitch 0 looks along +z; the stack is put back.
    const uint32_t sp = cpu[SP];
    W16(P, 0);
    W16(P + 2, 0);
    V(BuildObjectTransform, {P, OUT});
    EXPECT_EQ(S16At(OUT), 0);
    EXPECT_EQ(S16At(OUT + 2), 0);
    EXPECT_EQ(S16At(OUT + 4), 4096);
    EXPECT_EQ(cpu[SP], sp);
}
