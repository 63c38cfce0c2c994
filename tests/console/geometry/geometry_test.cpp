// The geometry library: register access and vector commands, trigonometry and
// roots over the executable's tables, rotations and products, against
// double-precision references.
#include <cmath>
#include <functional>
#include <utility>
#include <vector>
#include <random>

#include "console/geometry/fixed_math.h"
#include "console/geometry/gte_access.h"
#include "console/geometry/matrix.h"
#include "core/call.h"
#include "core/gte_command.h"
#include "platform/geometry/gte.h"
#include "tests/support/guest_fixture.h"
#include "tools/lib/math_tables.h"

namespace {

constexpr double kPi = 3.14159265358979323846;

// Each test starts with the math tables written to guest memory and GteRegisterFile cleared. The
// coprocessor registers are kept twice, once in cpu.r from GTE_DATA on and once in
// GteRegisterFile. The setter tests read both copies, so a value left there by an earlier test
// could hide a missing write.
struct GeoTest : GuestFixture {
    void SetUp() override {
        GuestFixture::SetUp();
        tools::WriteMathTables(ram);
        std::memset(GteRegisterFile, 0, sizeof(GteRegisterFile));
    }
    // Gives a reference into the CPU state, so a test can both preset a coprocessor register
    // before a call and read it afterwards. Numbers 0 to 63 are used: the data registers, then the
    // control registers.
    uint32_t& G(size_t n) { return cpu.r[GTE_DATA + n]; }
    // Runs a guest routine and reads its result register as signed, which lets negative sines and
    // roots compare directly. Arguments that are left out are passed as 0.
    int32_t CallV0(HostFunction fn, uint32_t a0, uint32_t a1 = 0, uint32_t a2 = 0, uint32_t a3 = 0) {
        Args(a0, a1, a2, a3);
        Call(fn);
        return int32_t(Result());
    }
    // Lays out the 32-byte guest matrix: nine 16-bit elements row by row at offsets 0 to 16, a
    // zero pad at 18, then the three 32-bit translation words at 20, 24 and 28. Elements beyond 16
    // bits keep their low half.
    void WriteMatrix(uint32_t a, const int32_t m[9], int32_t tx = 0, int32_t ty = 0, int32_t tz = 0) {
        for (int k = 0; k < 9; ++k) W16(a + 2 * uint32_t(k), uint16_t(m[k]));
        W16(a + 18, 0);
        W32(a + 20, uint32_t(tx));
        W32(a + 24, uint32_t(ty));
        W32(a + 28, uint32_t(tz));
    }
    // A row is three 16-bit elements, so rows are 6 bytes apart: element (2, 1) is at a + 14. The
    // cast restores the sign that the unsigned 16-bit read drops.
    int32_t M(uint32_t a, int i, int j) { return int16_t(R16(a + 6 * uint32_t(i) + 2 * uint32_t(j))); }
    void WriteAngles(uint32_t a, int x, int y, int z) {
        W16(a, uint16_t(x));
        W16(a + 2, uint16_t(y));
        W16(a + 4, uint16_t(z));
    }
};

using Mat = std::array<double, 9>;
// Plain row-by-column product with no fixed-point scale. Where both inputs hold 4096 for 1.0, the
// caller divides the result by 4096 itself. Applied to a column vector, the right-hand matrix acts
// first.
Mat Mul(const Mat& a, const Mat& b) {
    Mat r{};
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            for (int k = 0; k < 3; ++k) r[size_t(3 * i + j)] += a[size_t(3 * i + k)] * b[size_t(3 * k + j)];
    return r;
}
// The three reference rotations act on column vectors and are right-handed: a positive angle turns
// y towards z here, z towards x in Ry, and x towards y in Rz. A changed sign convention in the
// routines shows up as swapped signs on the two sine terms.
Mat Rx(double a) { return {1, 0, 0, 0, std::cos(a), -std::sin(a), 0, std::sin(a), std::cos(a)}; }
Mat Ry(double a) { return {std::cos(a), 0, std::sin(a), 0, 1, 0, -std::sin(a), 0, std::cos(a)}; }
Mat Rz(double a) { return {std::cos(a), -std::sin(a), 0, std::sin(a), std::cos(a), 0, 0, 0, 1}; }
// A full turn is 4096 angle units, so 1024 is 90 degrees and 2048 is 180 degrees.
double Rad(int angle) { return double(angle) * 2 * kPi / 4096; }

// The matrix slots are 64 bytes apart and the vector slots 32, more than the 32-byte matrix and
// the 16-byte result areas need. Inputs and outputs overlap only where a test passes the same
// address twice.
constexpr uint32_t MA = 0x80100000, MB = 0x80100040, MC = 0x80100080, VA = 0x801000C0, VB = 0x801000E0,
                   VC = 0x80100100;

}  // namespace

// ---- trigonometry, roots, normalisers ----

TEST_F(GeoTest, SineAndCosineEdgesAndWholeRange) {
    // Table entries are 2 bytes, so entry 1024 is at offset 2048. The edge cases are stated
    // through entries 0 and 1024 to show the folding: -1024 negates the quarter-turn entry, and
    // 5120 = 4096 + 1024 wraps round to it.
    const int32_t t1024 = int16_t(R16(SIN_TABLE + 2048)), t0 = int16_t(R16(SIN_TABLE));
    EXPECT_EQ(CallV0(SinFixed, 1024), t1024);
    EXPECT_EQ(CallV0(SinFixed, uint32_t(-1024)), -t1024);
    EXPECT_EQ(CallV0(SinFixed, 5120), t1024);
    EXPECT_EQ(CallV0(SinFixed, 2048), t0);
    EXPECT_EQ(CallV0(CosFixed, 0), t1024);
    EXPECT_EQ(CallV0(CosFixed, 2048), -t1024);
    EXPECT_EQ(CallV0(CosFixed, uint32_t(-1024)), t0);
    EXPECT_EQ(CallV0(CosFixed, 1024), t0);
    EXPECT_EQ(t1024, 4096);
    // The sweep covers more than two full turns in each direction, so wrapping and negative angles
    // are both included. The limit 0.51 is half a unit of rounding plus a little slack.
    // SinFromTable is compared only for 0 to 4095, one turn without wrapping.
    for (int a = -9000; a <= 9000; ++a) {
        ASSERT_NEAR(CallV0(SinFixed, uint32_t(a)), 4096 * std::sin(Rad(a)), 0.51) << a;
        ASSERT_NEAR(CallV0(CosFixed, uint32_t(a)), 4096 * std::cos(Rad(a)), 0.51) << a;
        if (a >= 0 && a < 4096) {
            ASSERT_NEAR(CallV0(SinFromTable, uint32_t(a)), 4096 * std::sin(Rad(a)), 0.51) << a;
        }
    }
    // The far ends of the 32-bit range stay inside the table.
    EXPECT_EQ(CallV0(SinFixed, 0x80000000u), 0);
    // -2^31 is a multiple of 4096, so it is the same angle as 0, giving sine 0 and cosine 4096. It
    // is also the one 32-bit value whose negation does not fit, which matters to a routine that
    // folds negative angles by changing their sign.
    EXPECT_EQ(CallV0(CosFixed, 0x80000000u), 4096);
}

TEST_F(GeoTest, ArcTangentOverItsRange) {
    // 12 vectoring steps: within a few units of the exact angle.
    double worst = 0;
    // The tangent has 12 fraction bits, so this range is -2.0 to 2.0. The exact angle is converted
    // from radians to 4096 units per turn before the comparison.
    for (int t = -8192; t <= 8192; ++t) {
        const double exact = std::atan(double(t) / 4096) * 4096 / (2 * kPi);
        const double err = std::fabs(CallV0(ArcTanFixed, uint32_t(t)) - exact);
        worst = std::max(worst, err);
    }
    EXPECT_LT(worst, 4.0);
    // Beyond +-2.0 the rotation still converges, as long as the growing x
    // (1.65 times the vector's length) fits 32 bits, as on the console.
    double worstFar = 0;
    // The step grows by about one eighth, which covers the large tangents in few calls. The
    // counter is 64 bits wide because t * 9 passes 32 bits near the end. At the top, 1.65 x 2^30
    // is about 1.77 x 10^9, still under 2^31.
    for (int64_t t = 8192; t <= (int64_t(1) << 30); t = t * 9 / 8 + 1) {
        for (int64_t s : {t, -t}) {
            const double exact = std::atan(double(s) / 4096) * 4096 / (2 * kPi);
            worstFar = std::max(worstFar, std::fabs(CallV0(ArcTanFixed, uint32_t(int32_t(s))) - exact));
        }
    }
    EXPECT_LT(worstFar, 8.0);
    // A tangent of 1.0 is 45 degrees, or 512 units. The result for 0 also needs a tolerance: the
    // routine takes every step whatever the input, so it turns away from 0 and back and may end a
    // unit or so off.
    EXPECT_NEAR(CallV0(ArcTanFixed, 4096), 512, 3);
    EXPECT_NEAR(CallV0(ArcTanFixed, uint32_t(-4096)), -512, 3);
    EXPECT_NEAR(CallV0(ArcTanFixed, 0), 0, 2);
    // Extreme tangents do not overflow the host arithmetic.
    CallV0(ArcTanFixed, 0x7FFFFFFF);
    // Neither extreme result is compared, because the growing x no longer fits 32 bits there. The
    // calls only have to return.
    CallV0(ArcTanFixed, 0x80000000u);
}

TEST_F(GeoTest, SqrtIntWholeRange) {
    EXPECT_EQ(CallV0(SqrtInt, 0), 0);
    EXPECT_EQ(CallV0(SqrtInt, 1), 1);
    EXPECT_EQ(CallV0(SqrtInt, 4096), 64);
    // The root is rounded down, not to nearest: the square root of 4095 is about 63.99 and gives
    // 63.
    EXPECT_EQ(CallV0(SqrtInt, 4095), 63);
    EXPECT_EQ(CallV0(SqrtInt, 0x40000000), 32768);
    // Every mantissa 64..255 at every even exponent, the neighbours of every
    // power of two, and random values: the table index stays inside its 192
    // entries and the result within the table's precision.
    std::vector<uint32_t> xs;
    // Shifting the mantissa by an even number of bits multiplies the root by a whole power of two,
    // so one table of 192 mantissas serves all sizes. The upper limit drops the pairs that reach
    // the sign bit, such as 128 << 24.
    for (uint32_t m = 64; m < 256; ++m)
        for (unsigned e = 0; e <= 24; e += 2)
            if ((uint64_t(m) << e) <= 0x7FFFFFFFu) xs.push_back(m << e);
    for (unsigned k = 0; k < 31; ++k) xs.insert(xs.end(), {(1u << k) - 1, 1u << k, (1u << k) + 1});
    xs.push_back(0x7FFFFFFF);
    std::mt19937 rng(5);
    // The shift of 1 to 31 spreads the samples over small and large magnitudes and clears the sign
    // bit. Unshifted random words would be almost all large.
    for (int i = 0; i < 20000; ++i) xs.push_back(rng() >> (1 + rng() % 31));
    for (uint32_t x : xs) {
        // Zero enters the list as 2^0 - 1. It has its own check above and would gain nothing from
        // the relative bounds below.
        if (x == 0 || x > 0x7FFFFFFF) continue;
        const double exact = std::sqrt(double(x));
        const int32_t r = CallV0(SqrtInt, x);
        ASSERT_LE(r, exact + 1e-9) << x;
        // Cutting x down to a mantissa of 64 or more loses up to one part in 64 of x, which is
        // about one part in 128 of its root. The further 1 allows for the final rounding down.
        ASSERT_GE(r, exact * (1 - 1.0 / 128) - 1) << x;
    }
    // The coprocessor registers come back as they were.
    for (size_t i = 0; i < 64; ++i) G(i) = 0x01010101u * uint32_t(i);
    // The copy is taken after each register has been given a different pattern, so the comparison
    // catches a register that was swapped with another as well as one that was overwritten.
    CpuState before = cpu;
    CallV0(SqrtInt, 12345);
    for (size_t i = 0; i < 64; ++i) EXPECT_EQ(G(i), before.r[GTE_DATA + i]);
    // A negative argument has no root: 0.
    EXPECT_EQ(CallV0(SqrtInt, uint32_t(-5)), 0);
    // The table holds the root scaled by 512 and rounded down. Mantissa 64 gives 512 x 8 = 4096,
    // and 255 gives 8175.98, stored as 8175; rounding to nearest would make it 8176.
    for (int m = 64; m < 256; ++m) EXPECT_EQ(Geo_RootTableEntry(m), int16_t(std::floor(512 * std::sqrt(double(m)))));
    EXPECT_EQ(Geo_RootTableEntry(255), 8175);
}

TEST_F(GeoTest, SqrtFixedAndTrace) {
    StartCapture();
    // Both argument and result have 12 fraction bits, so the result is sqrt(x * 4096): 16384 is
    // 4.0 and gives 8192, which is 2.0. Each call also prints its trace text, the call with 0
    // included, and no line break follows it.
    EXPECT_EQ(CallV0(SqrtFixed, 4096), 4096);
    EXPECT_EQ(CallV0(SqrtFixed, 16384), 8192);
    EXPECT_EQ(CallV0(SqrtFixed, 0), 0);
    EXPECT_EQ(EndCapture(), "[UNK GTE] sub_8005DC50[UNK GTE] sub_8005DC50[UNK GTE] sub_8005DC50");
    // Capturing round the loop keeps the repeated trace text out of the test output. This text is
    // discarded, since its form was checked above.
    StartCapture();
    for (uint32_t x = 1; x < 0x7FFFFFFF; x = x * 3 + 1) {
        const double exact = std::sqrt(double(x) * 4096);
        EXPECT_NEAR(CallV0(SqrtFixed, x), exact, exact / 64 + 1) << x;
    }
    EndCapture();
}

TEST_F(GeoTest, LeadingBitsAndReciprocalRoot) {
    // The count is of leading bits equal to the sign bit, so ones are counted for negative words:
    // 0xFFFF0000 gives 16, and 0xFFFFFFFE gives 31. Both 0 and 0xFFFFFFFF give 32. For 4096 the
    // highest set bit is bit 12, which leaves 19 zeros above it.
    const struct {
        uint32_t x, n;
    } cases[] = {{0, 32}, {0xFFFFFFFF, 32}, {1, 31}, {0x80000000, 1}, {0x40000000, 1}, {0xFFFFFFFE, 31}, {4096, 19},
                 {0xFFFF0000, 16}};
    for (auto c : cases) {
        EXPECT_EQ(uint32_t(CallV0(LeadingBitCount, c.x)), c.n) << c.x;
        EXPECT_EQ(G(GTE_LZCS), c.x);
        EXPECT_EQ(G(GTE_LZCR), c.n);
    }
    // Both outputs are preset because an argument of 0 has no reciprocal root: the routine returns
    // -1 and leaves the first output word as it was.
    W32(VA, 0xAAAA);
    W32(VB, 0xBBBB);
    EXPECT_EQ(CallV0(RecipRootParts, 0, VA, VB), -1);
    EXPECT_EQ(R32(VA), 0xAAAAu);
    EXPECT_EQ(CallV0(RecipRootParts, 4096, VA, VB), 1);
    // The pair means entry / 2^shift: 4096 / 2^6 = 64, which equals 4096 / sqrt(4096).
    EXPECT_EQ(R32(VA), 4096u);
    EXPECT_EQ(R32(VB), 6u);
    // entry / 2^shift approximates 4096 / sqrt(x).
    for (uint32_t x = 5; x < 0x7FFFFFFF; x = x * 5 + 3) {
        ASSERT_EQ(CallV0(RecipRootParts, x, VA, VB), 1);
        const double approx = double(R32(VA)) / std::ldexp(1.0, int(R32(VB)));
        EXPECT_NEAR(approx, 4096.0 / std::sqrt(double(x)), approx / 64) << x;
    }
}

TEST_F(GeoTest, Normalisers) {
    W16(VA, 3000);
    W16(VA + 2, 4000);
    W16(VA + 4, 0);
    // The normalisers leave the return address in a3, so ra gets a recognisable value before the
    // call.
    cpu[RA] = 0x80012345;
    Args(VA, VB);
    Call(NormaliseShort);
    // The vector (3000, 4000, 0) is 5000 long. Scaled to 4096 it becomes 2457.6 and 3276.8. The
    // margin of 6 covers the precision of the root table.
    EXPECT_NEAR(int16_t(R16(VB)), 2458, 6);
    EXPECT_NEAR(int16_t(R16(VB + 2)), 3277, 6);
    EXPECT_EQ(int16_t(R16(VB + 4)), 0);
    EXPECT_EQ(cpu[A3], 0x80012345u);
    std::mt19937 rng(11);
    for (int i = 0; i < 3000; ++i) {
        int32_t v[3];
        // The range runs from 16 to 16384 in powers of two, so short and long vectors are both
        // tried. A single wide range would hardly ever produce a short one.
        const int range = 1 << (4 + rng() % 11);
        double len2 = 0;
        for (int k = 0; k < 3; ++k) {
            v[k] = int32_t(rng() % uint32_t(2 * range)) - range;
            len2 += double(v[k]) * v[k];
        }
        // Vectors shorter than 8 units are skipped, because the fixed error margin below does not
        // suit so few significant bits.
        if (len2 < 64) continue;
        const double len = std::sqrt(len2);
        for (int k = 0; k < 3; ++k) W32(VA + 4 * uint32_t(k), uint32_t(v[k]));
        Args(VA, VB);
        Call(NormaliseLong);
        for (int k = 0; k < 3; ++k) EXPECT_NEAR(int32_t(R32(VB + 4 * uint32_t(k))), 4096 * v[k] / len, 40) << i;
        Args(VA, VC);
        Call(NormaliseLongToShort);
        // The short form has to match the low 16 bits of the long form exactly, not just within a
        // margin. Its result goes to VC so that the long result at VB is still there to compare.
        for (int k = 0; k < 3; ++k) EXPECT_EQ(int16_t(R16(VC + 2 * uint32_t(k))), int16_t(R32(VB + 4 * uint32_t(k))));
    }
}

// ---- rotations and products ----

TEST_F(GeoTest, RotationFromAnglesAgainstDouble) {
    // With all angles 0 the result has to be the exact identity, with no rounding error at all,
    // and the routine returns the address of the matrix it wrote.
    WriteAngles(VA, 0, 0, 0);
    Args(VA, MA);
    Call(RotationFromAngles);
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) EXPECT_EQ(M(MA, i, j), i == j ? 4096 : 0);
    EXPECT_EQ(Result(), MA);
    std::mt19937 rng(3);
    for (int iter = 0; iter < 3000; ++iter) {
        const int ax = int(rng() % 8192) - 4096, ay = int(rng() % 8192) - 4096, az = int(rng() % 8192) - 4096;
        WriteAngles(VA, ax, ay, az);
        // Offset 20 is the matrix's first translation word. It is set before each call to show
        // that the angle routine writes only the rotation part.
        W32(MA + 20, 0x12345678);
        Args(VA, MA);
        Call(RotationFromAngles);
        // The order is Rx x Ry x Rz, so a column vector is turned about z first and about x last.
        // The YXZ routine below swaps the outer two and gives Ry x Rx x Rz; with two or more
        // non-zero angles the results usually differ.
        const Mat ref = Mul(Mul(Rx(Rad(ax)), Ry(Rad(ay))), Rz(Rad(az)));
        for (int k = 0; k < 9; ++k) ASSERT_NEAR(M(MA, k / 3, k % 3), 4096 * ref[size_t(k)], 4.0) << iter << " " << k;
        ASSERT_EQ(R32(MA + 20), 0x12345678u);
        Args(VA, MB);
        Call(RotationFromAnglesYXZ);
        const Mat ref2 = Mul(Mul(Ry(Rad(ay)), Rx(Rad(ax))), Rz(Rad(az)));
        for (int k = 0; k < 9; ++k) ASSERT_NEAR(M(MB, k / 3, k % 3), 4096 * ref2[size_t(k)], 4.0) << iter << " " << k;
    }
}

TEST_F(GeoTest, RotateMatrixAboutEachAxis) {
    std::mt19937 rng(8);
    HostFunction fns[3] = {RotateMatrixX, RotateMatrixY, RotateMatrixZ};
    for (int iter = 0; iter < 900; ++iter) {
        const int axis = iter % 3, a = int(rng() % 8192) - 4096;
        int32_t m[9];
        for (int k = 0; k < 9; ++k) m[k] = int32_t(rng() % 8192) - 4096;
        WriteMatrix(MA, m);
        Args(uint32_t(a), MA);
        Call(fns[axis]);
        EXPECT_EQ(Result(), MA);
        const Mat r = axis == 0 ? Rx(Rad(a)) : axis == 1 ? Ry(Rad(a)) : Rz(Rad(a));
        Mat in;
        for (int k = 0; k < 9; ++k) in[size_t(k)] = m[k];
        // The rotation is multiplied on the left, so it mixes two rows of the matrix and leaves
        // the row of its own axis alone. The reference needs no division by 4096 because r holds
        // plain sines and cosines. The margin covers two rounded products and the rounded table
        // values.
        const Mat ref = Mul(r, in);
        for (int k = 0; k < 9; ++k) ASSERT_NEAR(M(MA, k / 3, k % 3), ref[size_t(k)], 2.5) << iter << " " << k;
        // The untouched row is exactly as it was.
        for (int j = 0; j < 3; ++j) ASSERT_EQ(M(MA, axis, j), m[3 * axis + j]);
    }
}

TEST_F(GeoTest, ProductsOnTheCoprocessor) {
    std::mt19937 rng(21);
    for (int iter = 0; iter < 2000; ++iter) {
        int32_t a[9], b[9];
        for (int k = 0; k < 9; ++k) a[k] = int32_t(rng() % 8192) - 4096, b[k] = int32_t(rng() % 8192) - 4096;
        Mat da, db;
        for (int k = 0; k < 9; ++k) da[size_t(k)] = a[k], db[size_t(k)] = b[k];
        const Mat ref = Mul(da, db);
        WriteMatrix(MA, a);
        WriteMatrix(MB, b);
        Args(MA, MB, MC);
        Call(RotationTimesMatrix);
        EXPECT_EQ(Result(), MC);
        // Two factors scaled by 4096 give a product scaled by 4096 squared, hence the division.
        // The floor follows the coprocessor's arithmetic shift, which rounds negative results down
        // too.
        for (int k = 0; k < 9; ++k) ASSERT_NEAR(M(MC, k / 3, k % 3), std::floor(ref[size_t(k)] / 4096), 2.0) << k;
        // RT stays loaded with the first matrix.
        EXPECT_EQ(G(GTE_RT11RT12), (uint32_t(a[0]) & 0xFFFF) | (uint32_t(a[1]) << 16));
        Args(MA, MB);
        Call(MatrixProductToSecond);
        // This form writes over its second operand, so MB now holds the product and is written
        // again before the next call. MC keeps the first product as the value that the other three
        // forms must match bit for bit.
        for (int k = 0; k < 9; ++k) ASSERT_EQ(M(MB, k / 3, k % 3), M(MC, k / 3, k % 3));
        WriteMatrix(MB, b);
        Args(MA, MB);
        Call(SetRotationProduct);
        for (int k = 0; k < 9; ++k) {
            // RT packs two elements to a word, the even index in the low half: element 3 is the
            // upper half of word 1, and element 8 has word 4 to itself.
            const uint32_t w = G(GTE_RT11RT12 + size_t(k / 2));
            ASSERT_EQ(int16_t((k & 1) ? w >> 16 : w), M(MC, k / 3, k % 3));
        }
        Args(MA, MB);
        // This form writes over its first operand, so it comes last in the iteration, when MA is
        // no longer needed.
        Call(MatrixProduct);
        for (int k = 0; k < 9; ++k) ASSERT_EQ(M(MA, k / 3, k % 3), M(MC, k / 3, k % 3));
    }
    // Squaring in place reads every column first.
    const int32_t r[9] = {0, -4096, 0, 4096, 0, 0, 0, 0, 4096};
    WriteMatrix(MA, r);
    Args(MA, MA);
    Call(MatrixProduct);
    const int32_t sq[9] = {-4096, 0, 0, 0, -4096, 0, 0, 0, 4096};
    for (int k = 0; k < 9; ++k) EXPECT_EQ(M(MA, k / 3, k % 3), sq[k]) << k;
    // Saturation: 2 x 2 beyond 16 bits flags IR1..IR3.
    const int32_t big[9] = {0x7FFF, 0x7FFF, 0x7FFF, 0x7FFF, 0x7FFF, 0x7FFF, 0x7FFF, 0x7FFF, 0x7FFF};
    WriteMatrix(MA, big);
    Args(MA, MA, MB);
    Call(RotationTimesMatrix);
    EXPECT_EQ(M(MB, 0, 0), 32767);
    EXPECT_EQ(G(GTE_FLAG) & 0x01C00000u, 0x01C00000u);
    // MB still holds the clamped result, 32767 in each element. Multiplying it by the negative
    // first row gives about -786384, which is clamped at the other end, -32768.
    const int32_t neg[9] = {-0x7FFF, -0x7FFF, -0x7FFF, 0x7FFF, 0x7FFF, 0x7FFF, 0x7FFF, 0x7FFF, 0x7FFF};
    WriteMatrix(MA, neg);
    Args(MA, MB, MC);
    Call(RotationTimesMatrix);
    EXPECT_EQ(M(MC, 0, 0), -32768);
}

TEST_F(GeoTest, ComposeMatrixAndScaling) {
    const int32_t a[9] = {0, -4096, 0, 4096, 0, 0, 0, 0, 4096};  // 90 degrees about z
    const int32_t b[9] = {4096, 0, 0, 0, 4096, 0, 0, 0, 4096};
    WriteMatrix(MA, a, 10, 20, 30);
    WriteMatrix(MB, b, 40000, 100, -7);
    Args(MA, MB, MC);
    Call(ComposeMatrix);
    EXPECT_EQ(Result(), MC);
    // tB.x = 40000 goes through V0 as -25536: A x tB = (-100, -25536, -7).
    EXPECT_EQ(int32_t(R32(MC + 20)), -100 + 10);
    EXPECT_EQ(int32_t(R32(MC + 24)), -25536 + 20);
    EXPECT_EQ(int32_t(R32(MC + 28)), -7 + 30);
    // B's rotation is the identity, so the product is A's rotation unchanged. The translation
    // checked above is A applied to B's translation, plus A's own.
    for (int k = 0; k < 9; ++k) EXPECT_EQ(M(MC, k / 3, k % 3), a[k]);
    // Scaling: columns and rows; the ninth element's word carries into the pad.
    const int32_t m[9] = {4096, 2048, -1024, 100, 200, 300, -4096, 8, 0x4000};
    WriteMatrix(MA, m);
    // The factors have 12 fraction bits: 2.0, 0.5 and 16.0. By columns, element (1, 2) is 300 x 16
    // = 4800; by rows the same element is 300 x 0.5 = 150. The matrix is scaled in place, so it is
    // written again between the two calls.
    W32(VA, 8192);
    W32(VA + 4, 2048);
    W32(VA + 8, 0x10000);
    Args(MA, VA);
    Call(MatrixScaleColumns);
    EXPECT_EQ(Result(), MA);
    EXPECT_EQ(M(MA, 0, 0), 8192);
    EXPECT_EQ(M(MA, 0, 1), 1024);
    EXPECT_EQ(M(MA, 0, 2), -16384);
    EXPECT_EQ(M(MA, 1, 0), 200);
    EXPECT_EQ(M(MA, 1, 2), 4800);
    EXPECT_EQ(M(MA, 2, 1), 4);
    EXPECT_EQ(R32(MA + 16), 0x40000u);  // whole word: the pad takes the upper half
    WriteMatrix(MA, m);
    Args(MA, VA);
    Call(MatrixScaleRows);
    EXPECT_EQ(M(MA, 0, 1), 4096);
    EXPECT_EQ(M(MA, 1, 2), 150);
    EXPECT_EQ(M(MA, 2, 0), 0);  // -65536 keeps its low half
    EXPECT_EQ(M(MA, 2, 1), 128);
}

TEST_F(GeoTest, OrthonormalBases) {
    // Checks a basis through the dot products of its rows: near 1 for a row with itself and near 0
    // for two different rows. This does not show which way the rows point, so the tests below
    // check directions separately.
    auto checkRows = [&](uint32_t out, const char* what) {
        double r[3][3];
        for (int i = 0; i < 3; ++i)
            for (int j = 0; j < 3; ++j) r[i][j] = int16_t(R16(out + 6 * uint32_t(i) + 2 * uint32_t(j))) / 4096.0;
        for (int i = 0; i < 3; ++i)
            for (int j = 0; j < 3; ++j) {
                double d = 0;
                for (int k = 0; k < 3; ++k) d += r[i][k] * r[j][k];
                EXPECT_NEAR(d, i == j ? 1.0 : 0.0, 0.02) << what << " " << i << j;
            }
    };
    // u and v: the basis keeps v as row 1.
    const int16_t uv[6] = {1000, 200, -300, 100, 2000, 500};
    for (int k = 0; k < 6; ++k) W16(VA + 2 * uint32_t(k), uint16_t(uv[k]));
    // RT is filled with a pattern and compared afterwards because the basis routine has to give it
    // back. The coprocessor's outer product takes one operand from RT's diagonal, so work of this
    // kind can easily disturb it.
    for (size_t i = 0; i < 5; ++i) G(GTE_RT11RT12 + i) = 0x11110000u + uint32_t(i);
    Args(VA, MA);
    Call(BasisFromVectors);
    checkRows(MA, "basis");
    const double vl = std::sqrt(100.0 * 100 + 2000.0 * 2000 + 500.0 * 500);
    // Offset 8 is row 1, column 1. The vector v has length about 2064, so its y of 2000 becomes
    // about 3969.
    EXPECT_NEAR(int16_t(R16(MA + 8)), 4096 * 2000 / vl, 30);
    // Row 2 is u x v and row 0 v x (u x v), each normalised.
    {
        const double u[3] = {1000, 200, -300}, v[3] = {100, 2000, 500};
        auto cross = [](const double* a, const double* b, double* o) {
            o[0] = a[1] * b[2] - a[2] * b[1];
            o[1] = a[2] * b[0] - a[0] * b[2];
            o[2] = a[0] * b[1] - a[1] * b[0];
        };
        double w[3], r0[3];
        cross(u, v, w);
        cross(v, w, r0);
        // The order of the cross products fixes the sign of the rows: with row 2 along u x v and
        // row 0 along v x (u x v), the basis is right-handed. Swapping the operands would still
        // pass the dot-product check but fail here.
        for (const auto& [row, d] : {std::pair<int, const double*>{2, w}, std::pair<int, const double*>{0, r0}}) {
            const double len = std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
            for (int j = 0; j < 3; ++j)
                EXPECT_NEAR(int16_t(R16(MA + 6 * uint32_t(row) + 2 * uint32_t(j))), 4096 * d[j] / len, 40) << row << j;
        }
    }
    for (size_t i = 0; i < 5; ++i) EXPECT_EQ(G(GTE_RT11RT12 + i), 0x11110000u + uint32_t(i));
    // Orthonormalising keeps the direction of the kept row.
    const int32_t m[9] = {3000, 500, 100, 200, 3500, -400, 100, 300, 3900};
    // For each routine, keep names the row whose direction survives. That row is only brought to
    // length 4096, while the others are rebuilt to be perpendicular.
    const struct {
        HostFunction fn;
        int keep;
    } forms[] = {{OrthonormaliseRows01, 1}, {OrthonormaliseRows12, 1}, {OrthonormaliseRows20, 2}};
    for (auto f : forms) {
        WriteMatrix(MB, m);
        // The stack pointer is compared after the call, since a routine that does not put it back
        // would disturb the stack arguments of later calls.
        const uint32_t sp = cpu[SP];
        Args(MB, MC);
        Call(f.fn);
        EXPECT_EQ(cpu[SP], sp);
        checkRows(MC, "ortho");
        double len = 0;
        for (int j = 0; j < 3; ++j) len += double(m[3 * f.keep + j]) * m[3 * f.keep + j];
        len = std::sqrt(len);
        for (int j = 0; j < 3; ++j) EXPECT_NEAR(M(MC, f.keep, j), 4096 * m[3 * f.keep + j] / len, 30);
    }
}

// ---- register access and vector commands ----

TEST_F(GeoTest, SettersWriteBothFiles) {
    // The last element is negative to test sign extension: RT33 has to read 0xFFFFFFF7. The pad
    // beside it is set to 0x7777, so a plain copy of the whole word would give 0x7777FFF7 and
    // fail.
    const int32_t m[9] = {1, 2, 3, 4, 5, 6, 7, 8, -9};
    WriteMatrix(MA, m, 100, -200, 300);
    W16(MA + 18, 0x7777);
    Args(MA);
    Call(SetGteRotation);
    EXPECT_EQ(G(GTE_RT11RT12), 0x00020001u);
    EXPECT_EQ(G(GTE_RT33), 0xFFFFFFF7u);
    EXPECT_EQ(GteRegisterFile[GTE_RT33], 0xFFFFFFF7u);
    // No new arguments are set for this call or the two after it. They rely on a0 still holding
    // the matrix address.
    Call(SetGteTranslation);
    EXPECT_EQ(int32_t(G(GTE_TRY)), -200);
    EXPECT_EQ(GteRegisterFile[GTE_TRZ], 300u);
    Call(SetGteLightMatrix);
    EXPECT_EQ(G(GTE_L33), 0xFFFFFFF7u);
    Call(SetGteColorMatrix);
    EXPECT_EQ(G(GTE_LB3), 0xFFFFFFF7u);
    // A zero address changes nothing.
    const CpuState before = cpu;
    for (HostFunction fn : {SetGteRotation, SetGteTranslation, SetGteLightMatrix, SetGteColorMatrix}) {
        Args(0);
        Call(fn);
        for (size_t i = 0; i < 64; ++i) ASSERT_EQ(G(i), before.r[GTE_DATA + i]);
    }
    G(GTE_H) = 0xABCD0000;
    EXPECT_EQ(CallV0(SetGteProjection, 70000), 0);
    // Only the low half of H is replaced, and the argument is cut to 16 bits: 70000 - 65536 =
    // 4464. The upper half keeps what it held.
    EXPECT_EQ(G(GTE_H), 0xABCD0000u | 4464);
    EXPECT_EQ(GteRegisterFile[GTE_H], 0xABCD0000u | 4464);
    EXPECT_EQ(CallV0(SetGteScreenOffset, 160, uint32_t(-120)), 0);
    EXPECT_EQ(G(GTE_OFX), 160u << 16);
    // The offsets go in with 16 fraction bits. A negative offset is shifted as its two's
    // complement pattern.
    EXPECT_EQ(G(GTE_OFY), uint32_t(-120) << 16);
    CallV0(SetGteDepthA, 0x1234F000);
    // Only the low 16 bits of the argument count, and they are sign-extended: 0xF000 becomes
    // 0xFFFFF000 and the 0x1234 above is dropped.
    EXPECT_EQ(G(GTE_DQA), 0xFFFFF000u);
    CallV0(SetGteDepthB, 0x1400000);
    EXPECT_EQ(G(GTE_DQB), 0x1400000u);
    CallV0(SetGteBackColor, 1, 2, 3);
    EXPECT_EQ(G(GTE_GBK), 32u);
    CallV0(SetGteFarColor, 4, 5, 6);
    EXPECT_EQ(G(GTE_BFC), 96u);
    EXPECT_EQ(GteRegisterFile[GTE_BFC], 96u);
    // Eight consecutive registers are stored in order: the five words of the colour matrix and the
    // three far colour registers after them.
    for (size_t i = 0; i < 8; ++i) G(GTE_LR1LR2 + i) = 0x100u + uint32_t(i);
    Args(VA);
    Call(GetGteColourMatrix);
    for (uint32_t i = 0; i < 8; ++i) EXPECT_EQ(R32(VA + 4 * i), 0x100u + i);
    W32(VA, 0x00050004);
    W32(VA + 4, 0xFFFF0006);
    Args(VA, VA, VA);
    Call(LoadGteV012);
    EXPECT_EQ(G(GTE_VXY2), 0x00050004u);
    // The z register receives the whole word, so the upper half 0xFFFF is kept and not replaced by
    // a sign extension of 6.
    EXPECT_EQ(G(GTE_VZ1), 0xFFFF0006u);
}

// The back and far colours go into their registers as 16 x each component,
// in both register files.
TEST_F(GeoTest, TheColourSettersPutEachComponentFourBitsUp) {
    CallV0(SetGteBackColor, 1, 2, 3);
    CallV0(SetGteFarColor, 4, 5, 7);
    const struct {
        size_t reg;
        uint32_t value;
    } regs[] = {{GTE_RBK, 16}, {GTE_GBK, 32}, {GTE_BBK, 48}, {GTE_RFC, 64}, {GTE_GFC, 80}, {GTE_BFC, 112}};
    for (const auto& r : regs) {
        EXPECT_EQ(G(r.reg), r.value) << r.reg;
        EXPECT_EQ(GteRegisterFile[r.reg], r.value) << r.reg;
    }
}

// The lighting and colour routines load the registers their table names,
// issue their command and store its results where the table says. Each is
// checked against the same command issued by hand on the same coprocessor
// state (the interpreter's results are the platform's tests'), with a light
// matrix, colour matrix, back and far colours all set.
TEST_F(GeoTest, LightingRoutinesLoadTheirRegistersRunTheirCommandAndStoreItsResults) {
    constexpr uint32_t VA = 0x80100000, CA = 0x80100040, C1 = 0x80100044, C2 = 0x80100048, LA = 0x80100060,
                       LB = 0x80100080, OUT = 0x801000A0;
    std::mt19937 rng(45);
    // The mask keeps both packed elements between 0 and 4095, so no matrix element is negative or
    // above 1.0.
    for (size_t k = 0; k < 8; ++k) G(GTE_L11L12 + k) = rng() & 0x0FFF0FFF;  // light matrix, colour matrix's start
    for (size_t k = 0; k < 5; ++k) G(GTE_LR1LR2 + k) = rng() & 0x0FFF0FFF;
    // The back colour is written after the loop that starts at the light matrix, because that loop
    // also runs over these three registers.
    G(GTE_RBK) = 300, G(GTE_GBK) = 900, G(GTE_BBK) = 1500;
    G(GTE_RBK + 8) = 2000, G(GTE_GBK + 8) = 600, G(GTE_BBK + 8) = 3000;  // RFC, GFC, BFC
    G(GTE_LZCR) = 17;
    // Each case starts again from this snapshot, so colours or vectors left in the coprocessor by
    // one command cannot affect the next case.
    const CpuState start = cpu;
    const int16_t v[9] = {1000, -2000, 3000, -500, 1500, 2500, 4000, 100, -3000};
    for (uint32_t i = 0; i < 3; ++i) {
        W16(VA + 8 * i, uint16_t(v[3 * i]));
        W16(VA + 8 * i + 2, uint16_t(v[3 * i + 1]));
        W16(VA + 8 * i + 4, uint16_t(v[3 * i + 2]));
        W16(VA + 8 * i + 6, 0);
    }
    W32(CA, 0x3A6080C0);
    W32(C1, 0x3A102030);
    W32(C2, 0x3AF0E0D0);
    const int32_t l[6] = {1200, -800, 3000, 400, 2200, -1600};
    for (uint32_t i = 0; i < 3; ++i) {
        W32(LA + 4 * i, uint32_t(l[i]));
        W32(LB + 4 * i, uint32_t(l[3 + i]));
    }
    const uint32_t IR0 = 1500;
    // The hand-made load of each register the table names.
    auto v012 = [&](CpuState& c, int n) {
        for (int i = 0; i < n; ++i) {
            c.r[GTE_DATA + GTE_VXY0 + 2 * size_t(i)] = R32(VA + 8 * uint32_t(i));
            c.r[GTE_DATA + GTE_VZ0 + 2 * size_t(i)] = R32(VA + 8 * uint32_t(i) + 4);
        }
    };
    auto irLong = [&](CpuState& c, uint32_t at) {
        for (size_t i = 0; i < 3; ++i) c.r[GTE_DATA + GTE_IR1 + i] = R32(at + 4 * uint32_t(i));
    };
    struct Case {
        const char* name;
        HostFunction fn;
        std::vector<uint32_t> args;
        uint32_t command;
        std::function<void(CpuState&)> load;
        std::vector<size_t> out;  // registers stored at OUT, OUT + 4, ...
    };
    // To add a routine, give its arguments in call order, the command word, the same register
    // loads done by hand, and the registers it stores. Results are expected at OUT in the order of
    // the last list, with at most three words.
    const std::vector<Case> cases = {
        {"ShadeNormal", ShadeNormal, {VA, OUT}, 0x4AC8041E, [&](CpuState& c) { v012(c, 1); }, {GTE_RGB2}},
        {"ShadeNormals3", ShadeNormals3, {VA, VA + 8, VA + 16, OUT, OUT + 4, OUT + 8}, 0x4AD80420,
         [&](CpuState& c) { v012(c, 3); }, {GTE_RGB0, GTE_RGB1, GTE_RGB2}},
        {"ShadeNormalCol", ShadeNormalCol, {VA, CA, OUT}, 0x4B08041B,
         [&](CpuState& c) { v012(c, 1), c.r[GTE_DATA + GTE_RGBC] = R32(CA); }, {GTE_RGB2}},
        {"ShadeNormals3Col", ShadeNormals3Col, {VA, VA + 8, VA + 16, CA, OUT, OUT + 4, OUT + 8}, 0x4B18043F,
         [&](CpuState& c) { v012(c, 3), c.r[GTE_DATA + GTE_RGBC] = R32(CA); }, {GTE_RGB0, GTE_RGB1, GTE_RGB2}},
        {"ShadeNormalFog", ShadeNormalFog, {VA, CA, IR0, OUT}, 0x4AE80413,
         [&](CpuState& c) { v012(c, 1), c.r[GTE_DATA + GTE_RGBC] = R32(CA), c.r[GTE_DATA + GTE_IR0] = IR0; },
         {GTE_RGB2}},
        {"ShadeNormals3Fog", ShadeNormals3Fog, {VA, VA + 8, VA + 16, CA, IR0, OUT, OUT + 4, OUT + 8}, 0x4AF80416,
         [&](CpuState& c) { v012(c, 3), c.r[GTE_DATA + GTE_RGBC] = R32(CA), c.r[GTE_DATA + GTE_IR0] = IR0; },
         {GTE_RGB0, GTE_RGB1, GTE_RGB2}},
        {"ShadeColourCol", ShadeColourCol, {LA, CA, OUT}, 0x4B38041C,
         [&](CpuState& c) { irLong(c, LA), c.r[GTE_DATA + GTE_RGBC] = R32(CA); }, {GTE_RGB2}},
        {"ShadeColourFog", ShadeColourFog, {LA, CA, IR0, OUT}, 0x4B280414,
         [&](CpuState& c) { irLong(c, LA), c.r[GTE_DATA + GTE_RGBC] = R32(CA), c.r[GTE_DATA + GTE_IR0] = IR0; },
         {GTE_RGB2}},
        {"FogColour", FogColour, {CA, IR0, OUT}, 0x4A780010,
         [&](CpuState& c) { c.r[GTE_DATA + GTE_RGBC] = R32(CA), c.r[GTE_DATA + GTE_IR0] = IR0; }, {GTE_RGB2}},
        {"FogColours3", FogColours3, {CA, C1, C2, IR0, OUT, OUT + 4, OUT + 8}, 0x4AF8002A,
         [&](CpuState& c) {
             // The three colours go into the colour FIFO because this command takes its inputs
             // from there and pushes its results back into it. RGBC gets the third colour as well.
             c.r[GTE_DATA + GTE_RGB0] = R32(CA), c.r[GTE_DATA + GTE_RGB1] = R32(C1), c.r[GTE_DATA + GTE_RGB2] = R32(C2);
             c.r[GTE_DATA + GTE_RGBC] = R32(C2), c.r[GTE_DATA + GTE_IR0] = IR0;
         },
         {GTE_RGB0, GTE_RGB1, GTE_RGB2}},
        {"FogLitColour", FogLitColour, {LA, CA, IR0, OUT}, 0x4A680029,
         [&](CpuState& c) { irLong(c, LA), c.r[GTE_DATA + GTE_RGBC] = R32(CA), c.r[GTE_DATA + GTE_IR0] = IR0; },
         {GTE_RGB2}},
        {"InterpolateToFar", InterpolateToFar, {LA, IR0, OUT}, 0x4A980011,
         [&](CpuState& c) { irLong(c, LA), c.r[GTE_DATA + GTE_IR0] = IR0; }, {GTE_RGB2}},
        {"SquareVector", SquareVector, {LA, OUT}, 0x4AA00428, [&](CpuState& c) { irLong(c, LA); },
         {GTE_MAC1, GTE_MAC1 + 1, GTE_MAC1 + 2}},
        {"SquareVector12", SquareVector12, {LA, OUT}, 0x4AA80428, [&](CpuState& c) { irLong(c, LA); },
         {GTE_MAC1, GTE_MAC1 + 1, GTE_MAC1 + 2}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        cpu = start;
        CpuState want = start;
        c.load(want);
        // The same command runs on a copy of the starting state, so the expected values come from
        // the interpreter itself. The case therefore tests the loads, the choice of command and
        // the stores, not the arithmetic.
        Core_GteCommand(want, c.command);
        // Sixteen bytes cover the longest result, three words, plus one guard word. The guard
        // shows a routine that stores too much.
        Ram_Fill(ram, OUT, 0xEE, 16);
        // The first four in a0-a3, the rest from sp + 16 on.
        for (size_t i = 0; i < 4 && i < c.args.size(); ++i) cpu[A0 + i] = c.args[i];
        {
            // The calling convention keeps 16 bytes at the bottom of the frame for a0 to a3, so
            // the fifth argument is at offset 16. The longest case has eight arguments and ends at
            // offset 32, well within the 64 bytes.
            Core_StackFrame frame(cpu, 64);
            for (size_t i = 4; i < c.args.size(); ++i) W32(frame.Base() + 16 + 4 * uint32_t(i - 4), c.args[i]);
            c.fn(ram, cpu);
        }
        for (size_t i = 0; i < c.out.size(); ++i)
            EXPECT_EQ(R32(OUT + 4 * uint32_t(i)), want.r[GTE_DATA + c.out[i]]) << "result " << i;
        EXPECT_EQ(R32(OUT + 4 * uint32_t(c.out.size())), 0xEEEEEEEEu) << "nothing past the results";
        if (c.fn == SquareVector || c.fn == SquareVector12) {
            EXPECT_EQ(cpu[V0], OUT);
        }
    }
    // The weighted sum of two long vectors: GPF of the first with a2, then
    // GPL of the second with a3; IR1-IR3 stored as a long vector.
    struct Sum {
        HostFunction fn;
        uint32_t gpf, gpl;
    };
    for (const Sum& sum : {Sum{WeightedSumLong, 0x4B90003Du, 0x4BA0003Eu}, Sum{WeightedSumLong12, 0x4B98003Du, 0x4BA8003Eu}}) {
        const HostFunction fn = sum.fn;
        const uint32_t gpf = sum.gpf, gpl = sum.gpl;
        cpu = start;
        CpuState want = start;
        irLong(want, LA);
        want.r[GTE_DATA + GTE_IR0] = 1024;
        // Both commands have to run on the same state and in this order: the second adds to the
        // sums that the first leaves in the MAC registers. The weights 1024 and 3072 are 0.25 and
        // 0.75.
        Core_GteCommand(want, gpf);
        irLong(want, LB);
        want.r[GTE_DATA + GTE_IR0] = 3072;
        Core_GteCommand(want, gpl);
        Ram_Fill(ram, OUT, 0xEE, 16);
        // v0 starts with a value that is not a plausible result, so a routine that leaves it alone
        // fails the comparison with LZCR below.
        cpu[V0] = 0x5A5A5A5A;
        const uint32_t v0 = Core_Call(ram, cpu, fn, {LA, LB, 1024, 3072, OUT});
        for (uint32_t i = 0; i < 3; ++i)
            EXPECT_EQ(int32_t(R32(OUT + 4 * i)), int32_t(int16_t(want.r[GTE_DATA + GTE_IR1 + i])))
                << "component " << i;
        EXPECT_EQ(v0, want.r[GTE_DATA + GTE_LZCR]);
    }
}

TEST_F(GeoTest, VectorCommandRoutines) {
    // AverageZ3Of example.
    G(GTE_ZSF3) = 341;
    // 341 x 600 / 4096 = 49.95, cut to 49. The factor is about a twelfth, so the result is roughly
    // a quarter of the average depth.
    EXPECT_EQ(CallV0(AverageZ3Of, 100, 200, 300), 49);
    G(GTE_ZSF4) = 256;
    EXPECT_EQ(CallV0(AverageZ4Of, 100, 200, 300, 400), (256 * 1000) >> 12);
    // The points are (0, 0), (10, 0) and (0, 10), packed with y in the upper half. The result is
    // twice the signed area, 100.
    EXPECT_EQ(CallV0(NormalClip, 0, 10, 10u << 16), 100);
    // MatrixApplyLongVector: v = (2^20, -(2^20 + 1), 0) through 4096 on the
    // diagonal comes back unchanged.
    const int32_t id[9] = {4096, 0, 0, 0, 4096, 0, 0, 0, 4096};
    WriteMatrix(MA, id);
    W32(VA, 1u << 20);
    W32(VA + 4, uint32_t(-(1 << 20) - 1));
    W32(VA + 8, 0);
    Args(MA, VA, VB);
    Call(MatrixApplyLongVector);
    EXPECT_EQ(Result(), VB);
    EXPECT_EQ(int32_t(R32(VB)), 1 << 20);
    EXPECT_EQ(int32_t(R32(VB + 4)), -(1 << 20) - 1);
    EXPECT_EQ(R32(VB + 8), 0u);
    // Random 30-bit vectors against RT x v / 4096.
    std::mt19937 rng(17);
    for (int i = 0; i < 2000; ++i) {
        int32_t m[9], v[3];
        for (int k = 0; k < 9; ++k) m[k] = int32_t(rng() % 8192) - 4096;
        // Components stay within 2^29 either way. With matrix elements up to 4096, the sum of
        // three products after the shift is at most about 1.6 x 10^9, so the reference result
        // still fits a signed 32-bit word.
        for (int k = 0; k < 3; ++k) v[k] = int32_t(rng() % (1u << 30)) - (1 << 29);
        WriteMatrix(MA, m);
        for (int k = 0; k < 3; ++k) W32(VA + 4 * uint32_t(k), uint32_t(v[k]));
        Args(MA, VA, VB);
        Call(MatrixApplyLongVector);
        for (int n = 0; n < 3; ++n) {
            const double ref = (double(m[3 * n]) * v[0] + double(m[3 * n + 1]) * v[1] + double(m[3 * n + 2]) * v[2]) / 4096;
            ASSERT_NEAR(int32_t(R32(VB + 4 * uint32_t(n))), ref, 8) << i;
        }
    }
    // MatrixApplyVector leaves RT loaded with its matrix.
    const int32_t m2[9] = {100, 200, 300, 400, 500, 600, 700, 800, 900};
    WriteMatrix(MA, m2);
    // A vector of (1.0, 0, 0) picks out the matrix's first column: 100, 400, 700.
    W32(VA, 4096 | (0u << 16));
    W32(VA + 4, 0);
    Args(MA, VA, VB);
    Call(MatrixApplyVector);
    EXPECT_EQ(int32_t(R32(VB)), 100);
    EXPECT_EQ(int32_t(R32(VB + 4)), 400);
    EXPECT_EQ(int32_t(R32(VB + 8)), 700);
    EXPECT_EQ(G(GTE_RT11RT12), 100u | (200u << 16));
    // OuterProduct: u x v, RT untouched.
    for (size_t i = 0; i < 5; ++i) G(GTE_RT11RT12 + i) = 0x55550000u + uint32_t(i);
    W32(VA, 1), W32(VA + 4, 2), W32(VA + 8, 3);
    W32(VB, 4), W32(VB + 4, 5), W32(VB + 8, 6);
    Args(VA, VB, VC);
    Call(OuterProduct);
    EXPECT_EQ(int32_t(R32(VC)), 2 * 6 - 3 * 5);
    EXPECT_EQ(int32_t(R32(VC + 4)), 3 * 4 - 1 * 6);
    EXPECT_EQ(int32_t(R32(VC + 8)), 1 * 5 - 2 * 4);
    for (size_t i = 0; i < 5; ++i) EXPECT_EQ(G(GTE_RT11RT12 + i), 0x55550000u + uint32_t(i));
    // Weighted sums: a x w1 + b x w2.
    W32(VA, 1000), W32(VA + 4, 2000), W32(VA + 8, -3000);
    W32(VB, 100), W32(VB + 4, 200), W32(VB + 8, 300);
    // The destination is the fifth argument and goes on the stack. It is written once and also
    // serves the byte sum further down, which passes its first four arguments in registers in the
    // same way.
    StackArg(0, VC);
    Args(VA, VB, 1024, 3072);
    Call(WeightedSumLong12);
    EXPECT_EQ(int32_t(R32(VC)), 250 + 75);
    EXPECT_EQ(int32_t(R32(VC + 4)), 500 + 150);
    EXPECT_EQ(int32_t(R32(VC + 8)), -750 + 225);
    W8(VA, 200), W8(VA + 1, 10), W8(VA + 2, 0);
    W8(VB, 100), W8(VB + 1, 250), W8(VB + 2, 255);
    // Both weights are 0.5. The last byte is 127.5 cut to 127, and 10 with 250 gives 130, so bytes
    // above 127 are taken as unsigned.
    Args(VA, VB, 2048, 2048);
    Call(WeightedSumBytes3);
    EXPECT_EQ(R8(VC), 150);
    EXPECT_EQ(R8(VC + 1), 130);
    EXPECT_EQ(R8(VC + 2), 127);
    // SquareVector12 and the shading routines run their commands.
    W32(VA, 2048), W32(VA + 4, uint32_t(-4096)), W32(VA + 8, 8192);
    // With 12 fraction bits these are 0.5, -1.0 and 2.0. Their squares 0.25, 1.0 and 4.0 come back
    // as 1024, 4096 and 16384.
    Args(VA, VB);
    Call(SquareVector12);
    EXPECT_EQ(R32(VB), 1024u);
    EXPECT_EQ(R32(VB + 4), 4096u);
    EXPECT_EQ(R32(VB + 8), 16384u);
    // The weight passed in a1 is 0, so the colour is not blended at all and has to come back
    // whole, including the top byte, which is not a colour component.
    W32(VA, 0x11806040);
    G(GTE_IR0) = 0;
    Args(VA, 0, VB);
    Call(FogColour);
    EXPECT_EQ(R32(VB), 0x11806040u);
}

TEST_F(GeoTest, GeneratedTablesMatchTheirFormulas) {
    // Each word holds a sine in its low half and the cosine of the same angle in the upper half.
    // Entry 0 is therefore 0 below and 4096 above.
    EXPECT_EQ(R32(SIN_COS_TABLE), 4096u << 16);
    EXPECT_EQ(int16_t(R16(SIN_COS_TABLE + 4 * 1024)), 4096);
    EXPECT_EQ(int32_t(R32(ATAN_STEP_TABLE)), 512);
    EXPECT_EQ(int16_t(R16(EXE_ROOT_TABLE)), 4096);
    EXPECT_EQ(int16_t(R16(EXE_ROOT_TABLE + 2 * 191)), 8175);
    EXPECT_EQ(int16_t(R16(RECIP_ROOT_TABLE)), 4096);
    // The reciprocal table holds 32768 / sqrt(m) for mantissas 64 to 255, rounded to nearest: 4096
    // for the first entry and 2052 for the last. The root table next to it rounds down instead.
    EXPECT_EQ(int16_t(R16(RECIP_ROOT_TABLE + 2 * 191)), int16_t(std::lround(32768 / std::sqrt(255.0))));
    for (int m = 64; m < 256; ++m) EXPECT_EQ(int16_t(R16(EXE_ROOT_TABLE + 2 * uint32_t(m - 64))), Geo_RootTableEntry(m));
}

// The command routines that run on the registers as they stand or on one
// record: each loads what its row names, runs its command and stores its
// result, checked on diagonal matrices whose products are plain.
TEST_F(GeoTest, TheSingleCommandRoutinesLoadRunAndStore) {
    auto shortVec = [this](uint32_t a, int x, int y, int z) {
        W16(a, uint16_t(x));
        W16(a + 2, uint16_t(y));
        W16(a + 4, uint16_t(z));
        W16(a + 6, 0);
    };
    auto longAt = [this](uint32_t a, int i) { return int32_t(R32(a + 4 * uint32_t(i))); };
    // RotateShortVector: RT x V0 (sf = 1) from the current RT, IR1-IR3 to
    // a1, v0 = a2.
    G(GTE_RT11RT12) = 4096;
    G(GTE_RT13RT21) = 0;
    // RT22 is in the low half of this word. The diagonal is 1.0, 0.5 and 0.25, so (100, 200, 300)
    // turns into (100, 100, 75), and a mixed-up row would show at once.
    G(GTE_RT22RT23) = 2048;
    G(GTE_RT31RT32) = 0;
    G(GTE_RT33) = 1024;
    shortVec(VA, 100, 200, 300);
    Ram_Fill(ram, VB, 0xEE, 16);
    Args(VA, VB, 0x80031234);
    Call(RotateShortVector);
    EXPECT_EQ(longAt(VB, 0), 100);
    EXPECT_EQ(longAt(VB, 1), 100);
    EXPECT_EQ(longAt(VB, 2), 75);
    EXPECT_EQ(R32(VB + 12), 0xEEEEEEEEu) << "three words";
    EXPECT_EQ(Result(), 0x80031234u);
    // ApplyLightMatrix: LLM x V0 with lm = 1, so a negative result is 0.
    G(GTE_L11L12) = 4096;
    G(GTE_L22L23) = 4096;
    G(GTE_L33) = 4096;
    shortVec(VA, 100, -200, 300);
    Args(VA, VB);
    Call(ApplyLightMatrix);
    EXPECT_EQ(longAt(VB, 0), 100);
    EXPECT_EQ(longAt(VB, 1), 0);
    EXPECT_EQ(longAt(VB, 2), 300);
    // ApplyColourMatrix: LCM x IR + BK, IR from the LongVector at a0.
    G(GTE_LR1LR2) = 4096;
    G(GTE_LG2LG3) = 4096;
    G(GTE_LB3) = 4096;
    // The back colour is added at the scale of the result, not at that of the products: 100 x 1.0
    // + 10 = 110.
    G(GTE_RBK) = 10;
    G(GTE_GBK) = 20;
    G(GTE_BBK) = 30;
    W32(VC, 100);
    W32(VC + 4, 200);
    W32(VC + 8, 300);
    Args(VC, VB);
    Call(ApplyColourMatrix);
    EXPECT_EQ(longAt(VB, 0), 110);
    EXPECT_EQ(longAt(VB, 1), 220);
    EXPECT_EQ(longAt(VB, 2), 330);
    // NormalClip from a0-a2 (a non-zero first point) and from the FIFO as
    // it stands: (10,0)-(0,0)-(0,10) and (0,0)-(10,0)-(0,10).
    EXPECT_EQ(CallV0(NormalClip, 10, 0, 10u << 16), -100);
    G(GTE_SXY0) = 0;
    G(GTE_SXY1) = 10;
    G(GTE_SXY2) = 10u << 16;
    // The argument is a junk value. The points were put in the screen FIFO by hand, and a routine
    // that loaded a0 over the first one would not return 100.
    EXPECT_EQ(CallV0(NormalClipLoaded, 0x5A5A5A5A), 100);
    // The averages of the current depth FIFO.
    G(GTE_SZ0) = 100;
    G(GTE_SZ1) = 100;
    G(GTE_SZ2) = 200;
    G(GTE_SZ3) = 300;
    G(GTE_ZSF3) = 341;
    G(GTE_ZSF4) = 256;
    // The three-point average leaves out SZ0: 100 + 200 + 300 = 600 gives 49. The four-point
    // average adds SZ0 for a sum of 700, and 256 x 700 / 4096 is cut to 43.
    EXPECT_EQ(CallV0(AverageZ3, 0x5A5A5A5A), 49);
    EXPECT_EQ(CallV0(AverageZ4, 0x5A5A5A5A), (256 * 700) >> 12);
}

// The short weighted sums: GPF with the first weight, GPL adding the
// second; sf = 1 divides by 4096, sf = 0 does not. Word 0 of the result
// holds IR2 over IR1, word 1 IR3; v0 the LZCR word.
TEST_F(GeoTest, TheShortWeightedSums) {
    struct Case {
        HostFunction fn;
        uint32_t w1, w2;
        int32_t x, y, z;
    };
    // In the first case the weights are 1.0 and 0.5: 100 + 40 x 0.5 = 120. The second does not
    // divide, so its weights are plain factors: 2 x 100 + 3 x 40 = 320.
    const Case cases[] = {{WeightedSumShort12, 4096, 2048, 120, 240, 360}, {WeightedSumShort, 2, 3, 320, 640, 960}};
    for (const Case& c : cases) {
        W16(VA, 100);
        W16(VA + 2, 200);
        W16(VA + 4, 300);
        W16(VB, 40);
        W16(VB + 2, 80);
        W16(VB + 4, 120);
        W16(VA + 6, 0x7777);  // the pads are not components
        W16(VB + 6, 0x7777);
        // The screen FIFO gets a marker because the components belong in IR1 to IR3. Loading them
        // as whole packed words into other data registers would change it.
        G(GTE_SXY0) = 0x00110022;
        G(GTE_LZCR) = 7;
        cpu[SP] = TEST_STACK;
        StackArg(0, VC);
        Args(VA, VB, c.w1, c.w2);
        Call(c.fn);
        EXPECT_EQ(R32(VC), (uint32_t(c.y) << 16) | uint32_t(c.x));
        EXPECT_EQ(int32_t(R32(VC + 4)), c.z);
        EXPECT_EQ(Result(), 7u);
        EXPECT_EQ(G(GTE_SXY0), 0x00110022u) << "three components in IR1-IR3 only";
    }
    // The byte sums write their two or three bytes and no more.
    for (uint32_t n : {2u, 3u}) {
        W32(VA, 0x00302010);
        W32(VB, 0x00000000);
        Ram_Fill(ram, VC, 0xEE, 4);
        StackArg(0, VC);
        // With weights 1.0 and 0 the first record's bytes come through unchanged, so each output
        // byte can be traced to its source. The two-byte form has to leave the third output byte
        // at 0xEE as well as the fourth.
        Args(VA, VB, 4096, 0);
        G(GTE_SXY0) = 0x00110022;
        W32(VA, 0x77302010);  // a byte past the components
        Call(n == 2 ? WeightedSumBytes2 : WeightedSumBytes3);
        EXPECT_EQ(G(GTE_SXY0), 0x00110022u);
        for (uint32_t i = 0; i < 4; ++i) EXPECT_EQ(R8(VC + i), i < n ? 0x10 * (i + 1) : 0xEE) << n << " byte " << i;
    }
}

// The register loads and the setters' results: LoadGteV012 loads each of
// V0, V1, V2 from its own record; MatrixApplyVector loads only RT (the
// translation stays) and gives v0 = a2; the long product stores three
// words; the screen offset and projection setters give v0 = 0.
TEST_F(GeoTest, LoadsAndResultsOfTheRegisterRoutines) {
    W32(VA, 0x00020001);
    W32(VA + 4, 3);
    W32(VB, 0x00050004);
    W32(VB + 4, 6);
    W32(VC, 0x00080007);
    W32(VC + 4, 9);
    Args(VA, VB, VC);
    Call(LoadGteV012);
    EXPECT_EQ(G(GTE_VXY0), 0x00020001u);
    EXPECT_EQ(G(GTE_VZ0), 3u);
    EXPECT_EQ(G(GTE_VXY1), 0x00050004u);
    EXPECT_EQ(G(GTE_VXY2), 0x00080007u);

    const int32_t id[9] = {4096, 0, 0, 0, 4096, 0, 0, 0, 4096};
    // The matrix carries a translation that differs from the one already in TRX, so loading it
    // along with the rotation would be noticed.
    WriteMatrix(MA, id, 111, 222, 333);
    G(GTE_TRX) = 777;
    W16(VA, 5);
    cpu[V0] = 0x5A5A5A5A;
    Args(MA, VA, VB);
    Call(MatrixApplyVector);
    EXPECT_EQ(Result(), VB);
    EXPECT_EQ(G(GTE_TRX), 777u) << "no translation is loaded";
    W32(VA, 4096);
    W32(VA + 4, 8192);
    W32(VA + 8, 0);
    G(GTE_SXY0) = 0x00110022;
    Ram_Fill(ram, VB, 0xEE, 16);
    cpu[V0] = 0x5A5A5A5A;
    Args(MA, VA, VB);
    Call(MatrixApplyLongVector);
    EXPECT_EQ(Result(), VB);
    EXPECT_EQ(R32(VB + 4), 8192u);
    EXPECT_EQ(R32(VB + 12), 0xEEEEEEEEu) << "three words";
    EXPECT_EQ(G(GTE_SXY0), 0x00110022u) << "the screen FIFO is not a product register";
    for (HostFunction fn : {SetGteScreenOffset, SetGteProjection}) {
        cpu[V0] = 0x5A5A5A5A;
        Args(1, 2);
        Call(fn);
        EXPECT_EQ(Result(), 0u);
    }
}

// The arctangent's vectoring steps exactly, where y lands on 0 (a y of 0
// takes the non-negative branch): x = 4096, y = t, z = 0; for i = 0..11
// by the sign of y, with A = the step table at 0x800701CC.
TEST_F(GeoTest, ArcTangentStepsTakeTheNonNegativeBranchAtZero) {
    // A plain model of the routine: at step i the vector is turned by the table's angle towards y
    // = 0, and z adds up the angles. For t = 0, step 0 gives y = -4096 and z = 512, and step 1
    // then turns back.
    auto steps = [this](int32_t t) {
        int32_t x = 4096, y = t, z = 0;
        for (int i = 0; i < 12; ++i) {
            const int32_t a = int32_t(R32(0x800701CC + 4 * uint32_t(i)));
            // Both shifted values are taken before x and y change, since each update needs the old
            // value of the other. The shifts round down for negative values, which affects the
            // last digits.
            const int32_t xs = x >> i, ys = y >> i;
            if (y < 0) {
                x -= ys;
                y += xs;
                z -= a;
            } else {
                x += ys;
                y -= xs;
                z += a;
            }
        }
        return z;
    };
    // Every tangent of -4.9..4.9: among them the ones whose y reaches 0 at
    // a late step, where the branch decides the last digits.
    int mismatches = 0;
    for (int32_t t = -20000; t <= 20000; ++t) {
        // Only the first five mismatches are listed, so a wrong branch does not flood the output,
        // but all of them are counted for the final check.
        if (CallV0(ArcTanFixed, uint32_t(t)) != steps(t) && ++mismatches <= 5) ADD_FAILURE() << "tangent " << t;
    }
    EXPECT_EQ(mismatches, 0);
}

// All three normalisers write their three components and no fourth, and
// keep ra in a3.
TEST_F(GeoTest, NormalisersWriteThreeComponentsAndKeepRaInA3) {
    struct Case {
        HostFunction fn;
        bool longIn, longOut;
    };
    const Case cases[] = {{NormaliseShort, false, false}, {NormaliseLong, true, true}, {NormaliseLongToShort, true, false}};
    for (const Case& c : cases) {
        const int32_t v[3] = {0, 0, 3000};
        // The input also gets a fourth element, with its own pattern. A routine that carried it
        // over would overwrite the 0xEE guard behind the result.
        for (uint32_t k = 0; k < 4; ++k) {
            if (c.longIn) W32(VA + 4 * k, k < 3 ? uint32_t(v[k]) : 0x11111111u);
            else W16(VA + 2 * k, k < 3 ? uint16_t(v[k]) : 0x1111);
        }
        Ram_Fill(ram, VB, 0xEE, 16);
        cpu[RA] = 0x80012345;
        cpu[A3] = 0;
        Args(VA, VB);
        Call(c.fn);
        const int32_t z = c.longOut ? int32_t(R32(VB + 8)) : int16_t(R16(VB + 4));
        EXPECT_NEAR(z, 4096, 8);
        // The guard sits right behind the third component, at offset 12 for 32-bit results and at
        // offset 6 for 16-bit ones.
        if (c.longOut) {
            EXPECT_EQ(R32(VB + 12), 0xEEEEEEEEu);
        } else {
            EXPECT_EQ(R16(VB + 6), 0xEEEEu);
        }
        EXPECT_EQ(cpu[A3], 0x80012345u);
    }
}

// The matrix routines' results over a v0 that held something else: the
// angle rotations a1, the products a0, a1 and a2 by where they write, the
// product into RT a0, the column scaling a0.
TEST_F(GeoTest, TheMatrixRoutinesResults) {
    const int32_t id[9] = {4096, 0, 0, 0, 4096, 0, 0, 0, 4096};
    struct Entry {
        HostFunction fn;
        uint32_t v0;
    };
    for (const Entry& e : {Entry{RotationFromAngles, MB}, Entry{RotationFromAnglesYXZ, MB}, Entry{MatrixProduct, MA}, Entry{MatrixProductToSecond, MB},
                           Entry{RotationTimesMatrix, MC}, Entry{SetRotationProduct, MA}}) {
        // The matrices are written again for each routine because some of the products store their
        // result over an input.
        WriteMatrix(MA, id);
        WriteMatrix(MB, id);
        WriteAngles(VA, 0, 0, 0);
        cpu[V0] = 0x5A5A5A5A;
        // The angle routines take the angles and the destination, so their second argument is the
        // one they return. The products take two matrices and, for RotationTimesMatrix, a third
        // address for the result.
        if (e.fn == RotationFromAngles || e.fn == RotationFromAnglesYXZ) Args(VA, MB);
        else Args(MA, MB, MC);
        Call(e.fn);
        EXPECT_EQ(Result(), e.v0);
    }
}
