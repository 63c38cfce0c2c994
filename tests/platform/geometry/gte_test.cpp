// The coprocessor interpreter: hand-worked register states at the
// saturation edges, every FLAG bit, and randomised states against a
// double-precision model of the command formulas.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <random>

#include "core/gte_command.h"
#include "platform/geometry/gte.h"

namespace {

// Each test starts from a zeroed CpuState whose coprocessor registers are the words from
// cpu.r[GTE_DATA] on. The widescreen setting lives outside that state, so it is reset both before
// and after a test; one left on would narrow the X projection of whatever runs next.
struct GteTest : ::testing::Test {
    CpuState cpu{};
    // Returns a reference into the CPU state, so the same call sets up an input and reads a
    // result. It is a raw word access: nothing is sign-extended, clamped or pushed through a FIFO
    // on the way.
    uint32_t& R(size_t n) { return cpu.r[GTE_DATA + n]; }
    void SetUp() override {
        std::memset(&cpu, 0, sizeof(cpu));
        GTE_SetWidescreen(false, 1.0f);
    }
    void TearDown() override { GTE_SetWidescreen(false, 1.0f); }
    // Matrix elements are 4.12 fixed point, so 0x1000 is 1.0. Two elements share a word with the
    // first in the low half, which puts RT11 and RT22 in low halves and leaves RT33 a word of its
    // own. The translation is not touched, and Identity(0) gives a zero matrix.
    void Identity(int32_t one = 0x1000) {
        R(GTE_RT11RT12) = uint32_t(one) & 0xFFFF;
        R(GTE_RT13RT21) = 0;
        R(GTE_RT22RT23) = uint32_t(one) & 0xFFFF;
        R(GTE_RT31RT32) = 0;
        R(GTE_RT33) = uint32_t(one) & 0xFFFF;
    }
    // X goes in the low half and Y in the high half of one word, Z in the next, so vector n starts
    // 2 * n words after vector 0. Z is stored without its sign bits: -10 becomes 0x0000FFF6, and
    // the interpreter has to extend it.
    void V(int n, int32_t x, int32_t y, int32_t z) {
        R(GTE_VXY0 + 2 * size_t(n)) = (uint32_t(x) & 0xFFFF) | (uint32_t(y) << 16);
        R(GTE_VZ0 + 2 * size_t(n)) = uint32_t(z) & 0xFFFF;
    }
    void Run(uint32_t cmd) { Core_GteCommand(cpu, cmd); }
    int32_t S(size_t n) { return int32_t(R(n)); }
};

constexpr uint32_t RTPS = 0x4A180001, RTPT = 0x4A280030, NCLIP = 0x4B400006, AVSZ3 = 0x4B58002D;

// MVMVA command word from its selectors.
uint32_t Mvmva(int sf, int mx, int v, int cv, int lm) {
    // The low six bits, 0x12, are the opcode. With v = 3 the vector comes from IR1..IR3, and with
    // cv = 3 no translation is added. Mvmva(1, 0, 3, 3, 0) gives 0x4A09E012: sf is bit 19, v adds
    // 0x18000 and cv adds 0x6000.
    return 0x4A000012u | (uint32_t(sf) << 19) | (uint32_t(mx) << 17) | (uint32_t(v) << 15) | (uint32_t(cv) << 13) |
           (uint32_t(lm) << 10);
}

}  // namespace

TEST_F(GteTest, DivideTableAndAccuracy) {
    // The published table: 255, 253, 251 ... and zeros at the end.
    const uint8_t head[16] = {0xFF, 0xFD, 0xFB, 0xF9, 0xF7, 0xF5, 0xF3, 0xF1, 0xEF, 0xEE, 0xEC, 0xEA, 0xE8, 0xE6, 0xE4, 0xE3};
    for (unsigned i = 0; i < 16; ++i) EXPECT_EQ(GTE_UnrEntry(i), head[i]) << i;
    EXPECT_EQ(GTE_UnrEntry(254), 0);
    // Index 256 has to be valid too, so the table needs 257 entries.
    EXPECT_EQ(GTE_UnrEntry(256), 0);
    EXPECT_EQ(GTE_UnrEntry(253), 1);
    // Overflow: n >= 2 d, d = 0 included.
    EXPECT_EQ(GTE_Divide(0, 0), GTE_DIVIDE_OVERFLOW);
    // The limit is exact: 200 is twice 100 and overflows, 199 is the last numerator that divides.
    // Below it the result is 16.16 fixed point, so 1000 / 2000 is 0x8000.
    EXPECT_EQ(GTE_Divide(200, 100), GTE_DIVIDE_OVERFLOW);
    EXPECT_NE(GTE_Divide(199, 100), GTE_DIVIDE_OVERFLOW);
    EXPECT_EQ(GTE_Divide(1000, 2000), 0x8000u);
    // Within 3 units of the exact 16.16 quotient over the whole range.
    for (uint32_t d = 1; d < 65536; d += 7)
        for (uint32_t n = 0; n < 2 * d && n < 65536; n += d / 13 + 1) {
            // The loop bound n < 2 * d keeps the overflow marker out of the comparison. The stride
            // d / 13 + 1 grows with the divisor and limits each one to at most 26 numerators.
            const double exact = double(n) * 65536.0 / double(d);
            ASSERT_LT(std::fabs(double(GTE_Divide(n, d)) - exact), 3.0) << n << "/" << d;
        }
}

// H / Z is 1000 / 2000, so both coordinates are halved: 100 becomes 50 and -50 becomes -25. The
// 16.16 screen offsets then move the point to (210, 95).
TEST_F(GteTest, RtpsProjectsAndDepthCues) {
    Identity();
    R(GTE_H) = 1000;
    R(GTE_OFX) = 160u << 16;
    R(GTE_OFY) = 120u << 16;
    R(GTE_DQA) = uint32_t(-100);
    R(GTE_DQB) = 0x1000000;
    V(0, 100, -50, 2000);
    Run(RTPS);
    EXPECT_EQ(R(GTE_SXY2), (uint32_t(160 + 50) & 0xFFFF) | (uint32_t(120 - 25) << 16));
    EXPECT_EQ(R(GTE_SZ3), 2000u);
    EXPECT_EQ(S(GTE_IR1), 100);
    EXPECT_EQ(S(GTE_IR2), -50);
    // The same register as a full word: a negative IR must be sign-extended through the upper
    // half.
    EXPECT_EQ(R(GTE_IR2), 0xFFFFFFCEu);
    // q = 0x8000: MAC0 = -100 * 0x8000 + 0x1000000; IR0 = MAC0 >> 12.
    EXPECT_EQ(S(GTE_MAC0), -100 * 0x8000 + 0x1000000);
    // MAC0 is 13500416, which shifts down to 3296. That lies within 0..4096, so IR0 is not clamped
    // and FLAG stays zero.
    EXPECT_EQ(S(GTE_IR0), (-100 * 0x8000 + 0x1000000) >> 12);
    EXPECT_EQ(R(GTE_FLAG), 0u);
}

// Each vertex pushes one depth into a four-deep FIFO and one point into a three-deep one. After
// three pushes the old SZ3, 77, has moved down to SZ0, and the old points are gone.
TEST_F(GteTest, RtptPushesTheFifos) {
    Identity();
    R(GTE_H) = 500;
    V(0, 10, 20, 1000);
    V(1, 30, 40, 2000);
    V(2, 50, 60, 4000);
    R(GTE_SZ3) = 77;
    Run(RTPT);
    EXPECT_EQ(R(GTE_SZ0), 77u);
    EXPECT_EQ(R(GTE_SZ1), 1000u);
    EXPECT_EQ(R(GTE_SZ2), 2000u);
    EXPECT_EQ(R(GTE_SZ3), 4000u);
    // The quotients are 1/2, 1/4 and 1/8, and fractions are dropped: 30 / 4 = 7.5 becomes 7, 50 /
    // 8 = 6.25 becomes 6 and 60 / 8 = 7.5 becomes 7.
    EXPECT_EQ(R(GTE_SXY0), 5u | (10u << 16));
    EXPECT_EQ(R(GTE_SXY1), 7u | (10u << 16));
    EXPECT_EQ(R(GTE_SXY2), 6u | (7u << 16));
    // The depth cue comes from the third quotient.
    EXPECT_EQ(R(GTE_MAC0), 0u);
    EXPECT_EQ(R(GTE_IR0), 0u);
}

TEST_F(GteTest, DivideOverflowSaturatesTheScreen) {
    Identity();
    R(GTE_H) = 1000;
    // SZ3 = 0 and H >= 2 SZ3 both overflow.
    for (int32_t z : {0, 400, 500}) {
        // Even z = 500 overflows, since 1000 is exactly twice it. The quotient is then held at
        // 0x1FFFF, just under 2.0, so 1000 projects to 1999 and both axes clamp to 1023, or 0x3FF.
        V(0, 1000, 1000, z);
        Run(RTPS);
        EXPECT_EQ(R(GTE_FLAG) & 0x80026000u, 0x80026000u) << z;  // 31, 17, 14, 13
        EXPECT_EQ(R(GTE_SXY2), 0x03FF03FFu) << z;
    }
    // Small IR keeps the screen inside: q = 0x1FFFF times 1.
    V(0, 1, -1, 0);
    Run(RTPS);
    EXPECT_EQ(R(GTE_FLAG), 0x80020000u);
    // The shift rounds towards minus infinity, which makes the two axes differ: 0x1FFFF >> 16 is
    // 1, while -0x1FFFF >> 16 is -2.
    EXPECT_EQ(int16_t(R(GTE_SXY2) & 0xFFFF), 1);
    EXPECT_EQ(int16_t(R(GTE_SXY2) >> 16), -2);
}

TEST_F(GteTest, WidescreenNarrowsOnlyX) {
    Identity();
    R(GTE_H) = 200;
    V(0, 400, 400, 800);
    const float aspect = (1920.0f / 1080.0f) / 1.3333334f;
    GTE_SetWidescreen(true, aspect);
    Run(RTPS);
    // Hx = trunc(200 / 1.3333333) = 150: X = 400 * 150 / 800, Y = 400 * 200 / 800.
    EXPECT_EQ(int16_t(R(GTE_SXY2) & 0xFFFF), 75);
    EXPECT_EQ(int16_t(R(GTE_SXY2) >> 16), 100);
    // Saved to show that the depth cue does not depend on the widescreen setting, as only the X
    // quotient takes the narrowed H.
    const uint32_t ir0Wide = R(GTE_IR0), mac0Wide = R(GTE_MAC0);
    // With the switch off the aspect argument has no effect, so X returns to 400 * 200 / 800 =
    // 100.
    GTE_SetWidescreen(false, aspect);
    Run(RTPS);
    EXPECT_EQ(int16_t(R(GTE_SXY2) & 0xFFFF), 100);
    EXPECT_EQ(R(GTE_IR0), ir0Wide);
    EXPECT_EQ(R(GTE_MAC0), mac0Wide);
    // 640 x 480: the factor is 1.0 and nothing changes.
    GTE_SetWidescreen(true, (640.0f / 480.0f) / 1.3333334f);
    Run(RTPS);
    EXPECT_EQ(int16_t(R(GTE_SXY2) & 0xFFFF), 100);
    // A broken factor (zero-height window) keeps H instead of a host fault.
    GTE_SetWidescreen(true, 0.0f);
    Run(RTPS);
    EXPECT_EQ(int16_t(R(GTE_SXY2) & 0xFFFF), 100);
}

// With sf set, the sum TRX * 4096 + RT11 * VX is checked against 44 signed bits before it is
// shifted. INT32_MAX * 4096 is 2^43 - 4096, so a product of 4095 still fits and 4096 is the first
// that does not.
TEST_F(GteTest, MacOverflowEdges) {
    struct Case {
        int32_t trx, rt11, vx;
        uint32_t flag;
    } cases[] = {
        {INT32_MIN, 0, 0, 0},                      // exactly -2^43: no bit
        {INT32_MIN, -1, 1, 0x88000000u},           // one lower: 27 + 31
        {INT32_MAX, 4096, 1, 0xC0000000u},         // 2^43: 30 + 31
        {INT32_MAX, 4095, 1, 0},                   // 2^43 - 1
    };
    for (const Case& c : cases) {
        // Every case starts from zero, so the other rows contribute nothing and no IR or MAC value
        // carries over.
        std::memset(&cpu, 0, sizeof(cpu));
        R(GTE_TRX) = uint32_t(c.trx);
        R(GTE_RT11RT12) = uint32_t(c.rt11) & 0xFFFF;
        V(0, c.vx, 0, 0);
        Run(Mvmva(1, 0, 0, 0, 0));
        // IR1 saturates as well (bit 24) whenever MAC1 is out of 16 bits.
        EXPECT_EQ(R(GTE_FLAG) & 0xFF000000u & ~0x81000000u, c.flag & ~0x81000000u) << c.trx << " " << c.rt11;
        // Bits 30 and 27 alone: MAC1 too large and MAC1 too small.
        EXPECT_EQ(R(GTE_FLAG) & 0x48000000u, c.flag & 0x48000000u);
    }
}

// Each case expects the complete FLAG word, so a stray bit fails as surely as a missing one. Bit
// 31 appears only where an error bit that feeds it is set: saturation of IR3 (bit 22), of a colour
// (21 to 19) or of IR0 (12) leaves it clear.
TEST_F(GteTest, FlagBitsOneByOne) {
    struct Case {
        const char* name;
        // The lambdas capture nothing, which lets them convert to plain function pointers; they
        // reach the registers through the fixture passed in. The name is printed when a case
        // fails.
        void (*setup)(GteTest&);
        uint32_t cmd;
        uint32_t flag;
    } cases[] = {
        {"MAC1+", [](GteTest& t) { t.R(GTE_TRX) = 0x7FFFFFFF; t.R(GTE_RT11RT12) = 0x7FFF; t.V(0, 0x7FFF, 0, 0); },
         Mvmva(1, 0, 0, 0, 0), 0xC0000000u | 0x81000000u},
        {"MAC2-", [](GteTest& t) { t.R(GTE_TRY) = 0x80000000; t.R(GTE_RT22RT23) = 0x7FFF; t.V(0, 0, -0x7FFF, 0); },
         Mvmva(1, 0, 0, 0, 0), 0x84000000u | 0x80800000u},
        {"MAC3+", [](GteTest& t) { t.R(GTE_TRZ) = 0x7FFFFFFF; t.R(GTE_RT33) = 0x7FFF; t.V(0, 0, 0, 0x7FFF); },
         Mvmva(1, 0, 0, 0, 0), 0x90000000u | 0x00400000u},
        {"IR1", [](GteTest& t) { t.R(GTE_IR1) = 0x7000; t.R(GTE_RT11RT12) = 0x2000; }, Mvmva(1, 0, 3, 3, 0), 0x81000000u},
        {"IR2 lm", [](GteTest& t) { t.R(GTE_IR2) = uint32_t(-5); t.R(GTE_RT22RT23) = 0x1000; }, Mvmva(1, 0, 3, 3, 1), 0x80800000u},
        {"IR3", [](GteTest& t) { t.R(GTE_IR3) = 0x7000; t.R(GTE_RT33) = 0x2000; }, Mvmva(1, 0, 3, 3, 0), 0x00400000u},
        {"R in range", [](GteTest& t) { t.R(GTE_IR1) = 0x800; t.R(GTE_IR0) = 0x1000; }, 0x4B980000u | 0x3D,
         0},
        {"R clamp", [](GteTest& t) { t.R(GTE_IR1) = 0x7FFF; t.R(GTE_IR0) = 0x1000; }, 0x4B98003Du, 0x00200000u},
        {"G clamp", [](GteTest& t) { t.R(GTE_IR2) = uint32_t(-100); t.R(GTE_IR0) = 0x1000; }, 0x4B98003Du,
         0x00100000u},
        {"B clamp", [](GteTest& t) { t.R(GTE_IR3) = 0x7FFF; t.R(GTE_IR0) = 0x1000; }, 0x4B98003Du, 0x00080000u},
        {"OTZ", [](GteTest& t) { t.R(GTE_ZSF3) = uint32_t(-1); t.R(GTE_SZ1) = 100; }, AVSZ3, 0x80040000u},
        {"MAC0+", [](GteTest& t) { t.R(GTE_ZSF4) = 0x7FFF; for (int i = 0; i < 4; ++i) t.R(GTE_SZ0 + size_t(i)) = 0xFFFF; },
         0x4B68002Eu, 0x80050000u},
        {"MAC0-", [](GteTest& t) { t.R(GTE_ZSF4) = 0x8000; for (int i = 0; i < 4; ++i) t.R(GTE_SZ0 + size_t(i)) = 0xFFFF; },
         0x4B68002Eu, 0x80048000u},
        {"IR0", [](GteTest& t) { t.R(GTE_H) = 100; t.R(GTE_RT33) = 0x1000; t.V(0, 0, 0, 1000); t.R(GTE_DQB) = 0x2000000; },
         RTPS, 0x00001000u},
    };
    for (const Case& c : cases) {
        std::memset(&cpu, 0, sizeof(cpu));
        c.setup(*this);
        Run(c.cmd);
        EXPECT_EQ(R(GTE_FLAG), c.flag) << c.name;
    }
}

// H equals the depth in the first two steps, so the quotient is 1.0 and the coordinates reach the
// screen unscaled: 3000 clamps to 1023 and -3000 to -1024, stored as 0xFC00. Each step runs on the
// registers the previous one left.
TEST_F(GteTest, ScreenAndDepthFlags) {
    Identity();
    R(GTE_H) = 1000;
    // SX2 only: a wide x at a moderate depth.
    V(0, 3000, 0, 1000);
    Run(RTPS);
    EXPECT_EQ(R(GTE_FLAG) & ~0x1000u, 0x80004000u);
    EXPECT_EQ(R(GTE_SXY2) & 0xFFFF, 0x3FFu);
    // SY2 only, negative side.
    V(0, 0, -3000, 1000);
    Run(RTPS);
    EXPECT_EQ(R(GTE_FLAG) & ~0x1000u, 0x80002000u);
    EXPECT_EQ(R(GTE_SXY2) >> 16, 0xFC00u);
    // Negative depth: SZ3 = 0 with bit 18, and the divide overflows.
    V(0, 0, 0, -10);
    Run(RTPS);
    EXPECT_EQ(R(GTE_SZ3), 0u);
    // The clamped depth of 0 is what the divide sees, so a negative depth raises bit 17 along with
    // bit 18.
    EXPECT_EQ(R(GTE_FLAG) & 0x80060000u, 0x80060000u);
    // Screen X beyond 32 bits before the shift: bit 16.
    R(GTE_OFX) = 0x7FFFFFFF;
    // The projected X adds 100 * 0x10000 to an offset already at INT32_MAX. The overflow is
    // detected on that sum, before the shift and the clamp to the screen range.
    V(0, 100, 0, 1000);
    Run(RTPS);
    EXPECT_TRUE(R(GTE_FLAG) & 0x00010000u);
}

TEST_F(GteTest, RtpsUnshiftedDepthFlag) {
    // sf = 0: IR3 saturates from the unshifted MAC3 while bit 22 follows
    // the shifted sum, which is in range.
    R(GTE_TRZ) = 0x1000;
    // The rotation is still zero, so TRZ alone decides the depth. The command word lacks bit 19:
    // MAC3 is 0x1000 * 4096, far past 0x7FFF, while the shifted value 0x1000 is in range and is
    // what reaches SZ3.
    R(GTE_H) = 100;
    Run(0x4A100001);
    EXPECT_EQ(R(GTE_IR3), 0x7FFFu);
    EXPECT_EQ(R(GTE_FLAG) & 0x00400000u, 0u);
    EXPECT_EQ(R(GTE_SZ3), 0x1000u);
    // With a shifted depth out of 16 bits, bit 22 is set even without sf.
    R(GTE_TRZ) = 0x10000;
    Run(0x4A100001);
    EXPECT_TRUE(R(GTE_FLAG) & 0x00400000u);
}

// NCLIP gives twice the signed area of the screen triangle. Corners (0, 0), (10, 0) and (0, 10)
// make 10 * 10 = 100, positive for this order of corners.
TEST_F(GteTest, NclipKeepsLow32AndClearsFlag) {
    R(GTE_SXY0) = 0;
    R(GTE_SXY1) = 10 | (0u << 16);
    R(GTE_SXY2) = 0 | (10u << 16);
    Run(NCLIP);
    EXPECT_EQ(S(GTE_MAC0), 100);
    // Beyond 32 bits: corners at the 16-bit extremes.
    R(GTE_SXY0) = 0x80008000u;   // (-32768, -32768)
    R(GTE_SXY1) = 0x80007FFFu;   // (32767, -32768)
    R(GTE_SXY2) = 0x7FFF8000u;   // (-32768, 32767)
    Run(NCLIP);
    const int64_t x0 = -32768, y0 = -32768, x1 = 32767, y1 = -32768, x2 = -32768, y2 = 32767;
    // Worked out in 64 bits so that the reference itself cannot wrap. The value is 65535 * 65535 =
    // 4294836225, and as a register word it reads 0xFFFE0001.
    const int64_t s = x0 * y1 + x1 * y2 + x2 * y0 - x0 * y2 - x1 * y0 - x2 * y1;
    ASSERT_GT(s, int64_t(INT32_MAX));
    EXPECT_EQ(R(GTE_MAC0), uint32_t(uint64_t(s)));
    EXPECT_EQ(R(GTE_FLAG), 0u);
}

TEST_F(GteTest, UnknownOpcodeChangesOnlyFlag) {
    // A different value in each register makes a stray write or a swapped pair visible in the
    // comparison below.
    for (uint32_t i = 0; i < 64; ++i) R(i) = 0x11111111u * (i % 15) + i;
    CpuState before = cpu;
    for (uint32_t op : {0x02u, 0x03u, 0x0Fu, 0x15u, 0x2Fu, 0x3Cu}) {
        // Filled with ones before each opcode, so a zero afterwards shows that the command cleared
        // it. The loop over the other registers stops at 62 because FLAG, the last one, is checked
        // here.
        R(GTE_FLAG) = 0xFFFFFFFF;
        EXPECT_EQ(GTE_ExecuteOn(&cpu.r[GTE_DATA], 0x4A000000u | op), 0) << op;
        EXPECT_EQ(R(GTE_FLAG), 0u);
        for (size_t i = 0; i < 63; ++i) EXPECT_EQ(R(i), before.r[GTE_DATA + i]) << op << " reg " << i;
    }
    // Opcode 0 is RTPS.
    EXPECT_EQ(GTE_ExecuteOn(&cpu.r[GTE_DATA], 0x4A180000u), 1);
}

// Two kinds of result, two ways to fill the upper half: IR is signed, so -5 comes back as
// 0xFFFFFFFB, while SZ is unsigned and its ceiling reads 0x0000FFFF.
TEST_F(GteTest, ResultsAreWholeWords) {
    R(GTE_IR1) = uint32_t(-5);
    R(GTE_RT11RT12) = 0x1000;
    Run(Mvmva(1, 0, 3, 3, 0));
    EXPECT_EQ(R(GTE_IR1), 0xFFFFFFFBu);
    R(GTE_TRZ) = 0x7FFF000;
    R(GTE_RT33) = 0;
    // A zero matrix, so the depth is TRZ alone; 0x7FFF000 is far beyond 65535 and must clamp.
    Identity(0);
    R(GTE_H) = 0;
    Run(RTPS);
    EXPECT_EQ(R(GTE_SZ3), 0x0000FFFFu);
}

TEST_F(GteTest, MvmvaFarColourFault) {
    // FC and column 1 drop out of the result but still flag.
    R(GTE_RFC) = 0x7FFFFFFF;  // (FC << 12) + column 1 beyond 2^43
    // RT11 and RT12 are both 1.0, so VX and VY would each add their own value. 0x10 instead of
    // 0x110 shows that the VX term was dropped.
    R(GTE_RT11RT12) = 0x1000 | (0x1000u << 16);
    V(0, 0x100, 0x10, 0);
    Run(Mvmva(1, 0, 0, 2, 0));
    EXPECT_EQ(S(GTE_MAC1), 0x10);  // RT12 * VY >> 12 only
    EXPECT_EQ(S(GTE_IR1), 0x10);
    // The discarded partial sum is 2^43 - 4096 + 0x100000. It passes the 44-bit limit (bit 30) and
    // saturates as an IR value (bit 24), and bit 31 summarises both.
    EXPECT_EQ(R(GTE_FLAG) & 0xC1000000u, 0xC1000000u);
    // Without the fault (cv = 0, TR) the first column counts.
    std::memset(&cpu, 0, sizeof(cpu));
    R(GTE_RT11RT12) = 0x1000 | (0x1000u << 16);
    V(0, 0x100, 0x10, 0);
    Run(Mvmva(1, 0, 0, 0, 0));
    EXPECT_EQ(S(GTE_MAC1), 0x110);
}

// Selector 3 reads a matrix made up of other registers: the first row is minus red * 16, red * 16
// and IR0, the second is RT13 three times and the third RT22 three times. With equal elements
// those two rows multiply the sum of the vector, 0x1000 + 0x2000 + 0x3000 = 0x6000. MAC1 comes to
// -0x200 + 0x400 + 0x1800 = 0x1A00.
TEST_F(GteTest, MvmvaSubstituteMatrix) {
    R(GTE_RGBC) = 0x20;
    R(GTE_IR0) = 0x800;
    R(GTE_RT13RT21) = 0x300;
    R(GTE_RT22RT23) = 0x400;
    R(GTE_IR1) = 0x1000;
    R(GTE_IR2) = 0x2000;
    R(GTE_IR3) = 0x3000;
    Run(Mvmva(1, 3, 3, 3, 0));
    EXPECT_EQ(S(GTE_MAC1), (-(0x20 << 4) * 0x1000 + (0x20 << 4) * 0x2000 + 0x800 * 0x3000) >> 12);
    EXPECT_EQ(S(GTE_MAC2), (0x300 * 0x6000) >> 12);
    EXPECT_EQ(S(GTE_MAC3), (0x400 * 0x6000) >> 12);
}

TEST_F(GteTest, AvszExamples) {
    // The factor is 4.12 and multiplies the sum of the depths: 341 * 600 = 204600, and >> 12
    // leaves 49 with the fraction dropped. MAC0 keeps the product before the shift.
    R(GTE_ZSF3) = 341;
    R(GTE_SZ1) = 100;
    R(GTE_SZ2) = 200;
    R(GTE_SZ3) = 300;
    Run(AVSZ3);
    EXPECT_EQ(R(GTE_OTZ), 49u);
    EXPECT_EQ(S(GTE_MAC0), 341 * 600);
    R(GTE_ZSF4) = 256;
    // The four-depth form adds SZ0 to the three already set: 1000 + 600 = 1600, and 256 * 1600 >>
    // 12 is 100.
    R(GTE_SZ0) = 1000;
    Run(0x4B68002E);
    EXPECT_EQ(R(GTE_OTZ), uint32_t((256 * 1600) >> 12));
    // OTZ above 16 bits saturates with bit 18.
    R(GTE_ZSF3) = 0x7FFF;
    R(GTE_SZ1) = R(GTE_SZ2) = R(GTE_SZ3) = 0xFFFF;
    Run(AVSZ3);
    EXPECT_EQ(R(GTE_OTZ), 0xFFFFu);
    EXPECT_EQ(R(GTE_FLAG), 0x80050000u);  // the sum passes 32 bits too
}

TEST_F(GteTest, ColourCommands) {
    // DPCS at IR0 = 0 keeps the colour, at 4096 reaches the far colour.
    R(GTE_RGBC) = 0xAA804020u;
    // Far colours carry four fraction bits below the 8-bit channel, hence the << 4: 0x10 << 4
    // comes out as a channel value of 0x10.
    R(GTE_RFC) = 0x10 << 4;
    R(GTE_GFC) = 0x20 << 4;
    R(GTE_BFC) = 0xF0 << 4;
    R(GTE_IR0) = 0;
    Run(0x4A780010);
    EXPECT_EQ(R(GTE_RGB2), 0xAA804020u);
    R(GTE_IR0) = 0x1000;
    Run(0x4A780010);
    EXPECT_EQ(R(GTE_RGB2), 0xAAF02010u);
    // The second run pushed the first result one place down the colour FIFO. The top byte, 0xAA,
    // is copied from RGBC and is not interpolated.
    EXPECT_EQ(R(GTE_RGB1), 0xAA804020u);
    // DPCT runs the three FIFO colours in turn.
    R(GTE_RGB0) = 0x00000010;
    R(GTE_RGB1) = 0x00000020;
    R(GTE_RGB2) = 0x00000030;
    R(GTE_RGBC) = 0x77000000;
    R(GTE_IR0) = 0;
    Run(0x4AF8002A);
    // IR0 = 0 keeps the channels, and three pushes bring the results back in their original order.
    // Only the top byte changes, since it comes from RGBC.
    EXPECT_EQ(R(GTE_RGB0), 0x77000010u);
    EXPECT_EQ(R(GTE_RGB1), 0x77000020u);
    EXPECT_EQ(R(GTE_RGB2), 0x77000030u);
    // NCS with a light matrix picking the normal's x and a colour matrix of
    // one: the colour is the lit intensity >> 4 of each channel.
    std::memset(&cpu, 0, sizeof(cpu));
    // VX = 0x800 times 1.0 puts 0x800 in IR1 and zero in IR2 and IR3. The colour matrix has 1.0 in
    // its first column only, so each channel receives 0x800, and 0x800 >> 4 = 0x80.
    R(GTE_L11L12) = 0x1000;
    R(GTE_LR1LR2) = 0x1000;
    R(GTE_LR3LG1) = 0x1000u << 16;
    R(GTE_LB1LB2) = 0x1000;
    V(0, 0x800, 0, 0);
    R(GTE_RGBC) = 0x12000000;
    Run(0x4AC8041E);
    EXPECT_EQ(R(GTE_RGB2), 0x12000000u | (0x80u << 16) | (0x80u << 8) | 0x80u);
}

// ---- Randomised states against a double-precision model ----

namespace model {

// Gathers FLAG bits while the model runs. Mac, Ir and Col OR in their bit for component n (0 to 2)
// and return the value, so even a call whose result is thrown away matters. Doubles serve because
// the sums are whole numbers below 2^53 and therefore exact.
struct Flags {
    uint32_t f = 0;
};

double Lo(uint32_t w) { return double(int16_t(w & 0xFFFF)); }
double Hi(uint32_t w) { return double(int16_t(w >> 16)); }
// Floor matches an arithmetic right shift: -1 becomes -1, where plain division with truncation
// would give 0.
double Sh(double v, bool sf) { return sf ? std::floor(v / 4096.0) : v; }

// MAC value with the 44-bit overflow flag; the sf shift.
double Mac(Flags& fl, int n, double s, bool sf) {
    // The limits are 2^43 - 1 and -2^43, tested before the shift. Component n moves the bit down:
    // 30, 29, 28 for too large and 27, 26, 25 for too small. The value is not clamped; callers
    // wrap it to 32 bits.
    if (s > 8796093022207.0) fl.f |= 0x40000000u >> n;
    if (s < -8796093022208.0) fl.f |= 0x08000000u >> n;
    return Sh(s, sf);
}
// lm raises the lower limit from -32768 to 0. The comma expression sets bit 24, 23 or 22 first and
// then yields the limit.
double Ir(Flags& fl, int n, double v, bool lm) {
    const double lo = lm ? 0 : -32768;
    if (v < lo) return fl.f |= 0x01000000u >> n, lo;
    if (v > 32767) return fl.f |= 0x01000000u >> n, 32767;
    return v;
}
// A channel saturates to 0..255 and reports on bit 21, 20 or 19.
uint32_t Col(Flags& fl, int n, double v) {
    if (v < 0) return fl.f |= 0x00200000u >> n, 0;
    if (v > 255) return fl.f |= 0x00200000u >> n, 255;
    return uint32_t(v);
}
// Bit 31 is the OR of bits 30 to 23 and 18 to 13, which is what the mask selects. It is added once
// at the end, when the bits of every step are in.
uint32_t Finish(uint32_t f) { return (f & 0x7F87E000u) ? f | 0x80000000u : f; }

}  // namespace model

TEST_F(GteTest, RandomMvmvaAgainstModel) {
    // A fixed seed keeps a failure repeatable, so the printed iteration number is enough to find
    // the case again.
    std::mt19937 rng(12345);
    auto r16 = [&](int range) { return int32_t(std::uniform_int_distribution<int>(-range, range)(rng)); };
    for (int iter = 0; iter < 20000; ++iter) {
        std::memset(&cpu, 0, sizeof(cpu));
        // Every third round spans the full 16-bit range to provoke saturation; the others stay
        // within 4096, or 1.0, where most results survive unclamped.
        const int range = (iter % 3 == 0) ? 32767 : 4096;
        for (size_t i = GTE_RT11RT12; i <= GTE_RT33; ++i) R(i) = (uint32_t(r16(range)) & 0xFFFF) | (uint32_t(r16(range)) << 16);
        for (size_t i = GTE_L11L12; i <= GTE_L33; ++i) R(i) = (uint32_t(r16(range)) & 0xFFFF) | (uint32_t(r16(range)) << 16);
        for (size_t i = GTE_LR1LR2; i <= GTE_LB3; ++i) R(i) = (uint32_t(r16(range)) & 0xFFFF) | (uint32_t(r16(range)) << 16);
        // One round in four uses full 32-bit translations, the only way near the 44-bit limit. In
        // the rest the shift by 12 leaves about 20 bits.
        for (size_t i : {GTE_TRX, GTE_TRY, GTE_TRZ, GTE_RBK, GTE_GBK, GTE_BBK, GTE_RFC, GTE_GFC, GTE_BFC})
            R(i) = uint32_t(int32_t(rng()) >> (iter % 4 == 0 ? 0 : 12));
        for (int n = 0; n < 3; ++n) V(n, r16(range), r16(range), r16(range));
        for (size_t i = GTE_IR0; i <= GTE_IR3; ++i) R(i) = uint32_t(r16(range));
        R(GTE_RGBC) = uint32_t(rng());
        const int sf = int(rng() & 1), mx = int(rng() % 4), v = int(rng() % 4), cv = int(rng() % 4), lm = int(rng() & 1);
        // The command overwrites MAC, IR and FLAG, so the model has to read its inputs from a copy
        // taken before the run.
        CpuState before = cpu;
        Run(Mvmva(sf, mx, v, cv, lm));

        // Model.
        auto B = [&](size_t n) { return before.r[GTE_DATA + n]; };
        double m[9];
        auto loadM = [&](size_t base) {
            // Nine elements are packed in five words, element k in word k / 2, low half when k is
            // even. Element 5, the end of the second row, is therefore the high half of word 2.
            for (int k = 0; k < 9; ++k) m[k] = (k & 1) ? model::Hi(B(base + size_t(k / 2))) : model::Lo(B(base + size_t(k / 2)));
        };
        if (mx == 0) loadM(GTE_RT11RT12);
        if (mx == 1) loadM(GTE_L11L12);
        if (mx == 2) loadM(GTE_LR1LR2);
        if (mx == 3) {
            const double red = double(B(GTE_RGBC) & 0xFF) * 16;
            m[0] = -red, m[1] = red, m[2] = model::Lo(B(GTE_IR0));
            m[3] = m[4] = m[5] = model::Lo(B(GTE_RT13RT21));
            m[6] = m[7] = m[8] = model::Lo(B(GTE_RT22RT23));
        }
        double x[3];
        if (v < 3) {
            x[0] = model::Lo(B(GTE_VXY0 + 2 * size_t(v)));
            x[1] = model::Hi(B(GTE_VXY0 + 2 * size_t(v)));
            x[2] = model::Lo(B(GTE_VZ0 + 2 * size_t(v)));
        } else {
            for (int i = 0; i < 3; ++i) x[i] = model::Lo(B(GTE_IR1 + size_t(i)));
        }
        double t[3] = {0, 0, 0};
        const size_t tb[4] = {GTE_TRX, GTE_RBK, GTE_RFC, 0};
        // Selector 3 adds nothing and leaves t at zero, so the last entry of tb is only a filler.
        if (cv < 3)
            for (int i = 0; i < 3; ++i) t[i] = double(int32_t(B(tb[cv] + size_t(i))));
        model::Flags fl;
        for (int n = 0; n < 3; ++n) {
            double mac;
            if (cv == 2) {
                // The far-colour case: the translation and the first column are summed for their
                // flags alone, with lm off whatever the command says. MAC then receives just the
                // other two products.
                model::Ir(fl, n, model::Mac(fl, n, t[n] * 4096 + m[3 * n] * x[0], sf), false);
                mac = model::Mac(fl, n, m[3 * n + 1] * x[1] + m[3 * n + 2] * x[2], sf);
            } else {
                mac = model::Mac(fl, n, t[n] * 4096 + m[3 * n] * x[0] + m[3 * n + 1] * x[1] + m[3 * n + 2] * x[2], sf);
            }
            // Goes through int64_t and uint32_t to keep the low 32 bits, because converting an
            // out-of-range double straight to int32_t is undefined.
            const int32_t mac32 = int32_t(uint32_t(uint64_t(int64_t(mac))));
            ASSERT_EQ(S(GTE_MAC1 + size_t(n)), mac32) << "iter " << iter << " n " << n;
            // IR is clamped from the wrapped MAC, not from the full sum. With sf = 0 a sum of 2^32
            // + 5 leaves 5 in MAC, hence 5 in IR with no saturation.
            ASSERT_EQ(S(GTE_IR1 + size_t(n)), int32_t(model::Ir(fl, n, double(mac32), lm))) << "iter " << iter;
        }
        ASSERT_EQ(R(GTE_FLAG), model::Finish(fl.f)) << "iter " << iter << " mx " << mx << " v " << v << " cv " << cv;
    }
}

TEST_F(GteTest, RandomRtptAgainstModel) {
    std::mt19937 rng(777);
    auto rnd = [&](int lo, int hi) { return int32_t(std::uniform_int_distribution<int>(lo, hi)(rng)); };
    for (int iter = 0; iter < 20000; ++iter) {
        std::memset(&cpu, 0, sizeof(cpu));
        for (size_t i = GTE_RT11RT12; i <= GTE_RT33; ++i)
            R(i) = (uint32_t(rnd(-4096, 4096)) & 0xFFFF) | (uint32_t(rnd(-4096, 4096)) << 16);
        R(GTE_TRX) = uint32_t(rnd(-20000, 20000));
        R(GTE_TRY) = uint32_t(rnd(-20000, 20000));
        R(GTE_TRZ) = uint32_t(rnd(-2000, 60000));
        if (iter % 8 == 7) {
            // Translations near the 32-bit ends: MAC1..3 overflow.
            R(GTE_TRX) = uint32_t(rng());
            R(GTE_TRY) = uint32_t(rng());
            // Half of these rounds start at most 786432 below INT32_MAX, so the rotated vertex,
            // which can add up to 24000, carries only some of them over the limit.
            R(GTE_TRZ) = (iter % 16 == 7) ? 0x7FFFFFFFu - uint32_t(rnd(0, 3 << 18)) : uint32_t(rng());
        }
        for (int n = 0; n < 3; ++n) V(n, rnd(-8000, 8000), rnd(-8000, 8000), rnd(-8000, 8000));
        R(GTE_H) = uint32_t(rnd(100, 1200));
        R(GTE_OFX) = uint32_t(rnd(0, 640)) << 16;
        R(GTE_OFY) = uint32_t(rnd(0, 480)) << 16;
        R(GTE_DQA) = uint32_t(rnd(-8000, 8000));
        R(GTE_DQB) = uint32_t(rnd(0, 0x2000000));
        // One round in four is wide, with a factor from 1.0 to 1.6; the narrow rounds still pass a
        // factor, which must then be ignored.
        const bool wide = iter % 4 == 1;
        const float aspect = 1.0f + float(iter % 7) * 0.1f;
        GTE_SetWidescreen(wide, aspect);
        const int lm = int(rng() & 1);
        CpuState before = cpu;
        Run(0x4A280030u | (uint32_t(lm) << 10));

        auto B = [&](size_t n) { return before.r[GTE_DATA + n]; };
        model::Flags fl;
        double m[9];
        for (int k = 0; k < 9; ++k) m[k] = (k & 1) ? model::Hi(B(GTE_RT11RT12 + size_t(k / 2))) : model::Lo(B(GTE_RT11RT12 + size_t(k / 2)));
        const uint32_t h = B(GTE_H) & 0xFFFF;
        // Truncated like the interpreter's own H: 1000 at a factor of 1.5 gives 666.
        const uint32_t hx = wide ? uint32_t(int32_t(float(int16_t(h)) / aspect)) & 0xFFFF : h;
        uint32_t sz[4] = {B(GTE_SZ0), B(GTE_SZ1), B(GTE_SZ2), B(GTE_SZ3)};
        uint32_t sxy[3] = {B(GTE_SXY0), B(GTE_SXY1), B(GTE_SXY2)};
        // Outlives the loop on purpose, since the depth cue after it uses the quotient of the last
        // vertex.
        uint32_t q = 0;
        for (int vtx = 0; vtx < 3; ++vtx) {
            const double x = model::Lo(B(GTE_VXY0 + 2 * size_t(vtx))), y = model::Hi(B(GTE_VXY0 + 2 * size_t(vtx))),
                         z = model::Lo(B(GTE_VZ0 + 2 * size_t(vtx)));
            double sum[3], mac[3];
            for (int n = 0; n < 3; ++n) {
                sum[n] = double(int32_t(B(GTE_TRX + size_t(n)))) * 4096 + m[3 * n] * x + m[3 * n + 1] * y + m[3 * n + 2] * z;
                // MACn keeps the low 32 bits of the shifted sum.
                mac[n] = double(int32_t(uint32_t(uint64_t(int64_t(model::Mac(fl, n, sum[n], true))))));
            }
            const double ir1 = model::Ir(fl, 0, mac[0], lm), ir2 = model::Ir(fl, 1, mac[1], lm);
            const double depth = double(int32_t(uint32_t(uint64_t(int64_t(std::floor(sum[2] / 4096))))));
            // Bit 22 follows the signed 16-bit range whatever lm is. With lm set, a depth of -5
            // makes IR3 zero without raising it, which is why Ir is not called for the third
            // component.
            if (depth < -32768 || depth > 32767) fl.f |= 0x00400000u;
            sz[0] = sz[1], sz[1] = sz[2], sz[2] = sz[3];
            double sz3 = depth;
            // SZ is unsigned: -10 becomes 0 and 70000 becomes 65535, both with bit 18.
            if (sz3 < 0) sz3 = 0, fl.f |= 0x40000u;
            if (sz3 > 65535) sz3 = 65535, fl.f |= 0x40000u;
            sz[3] = uint32_t(sz3);
            // An overflow marker turns into 0x1FFFF and bit 17; an ordinary quotient is held to
            // the same ceiling without a flag.
            auto quot = [&](uint32_t hh) {
                uint32_t d = GTE_Divide(hh, sz[3]);
                if (d == GTE_DIVIDE_OVERFLOW) return fl.f |= 0x20000u, 0x1FFFFu;
                return std::min(d, 0x1FFFFu);
            };
            q = quot(h);
            // Y and the depth cue keep q from the full H. The second divide runs only when the
            // narrowed H differs, and it can raise bit 17 as well.
            const uint32_t qx = hx == h ? q : quot(hx);
            // Overflow of the 16.16 sum (bits 16 and 15) is tested before the shift, and the clamp
            // to -1024..1023 after it, so one coordinate can raise both kinds of flag.
            auto screen = [&](double v, uint32_t bit) {
                if (v > 2147483647.0) fl.f |= 0x10000u;
                if (v < -2147483648.0) fl.f |= 0x8000u;
                double s = std::floor(v / 65536);
                if (s < -1024) return fl.f |= bit, -1024.0;
                if (s > 1023) return fl.f |= bit, 1023.0;
                return s;
            };
            const double sx = screen(double(qx) * ir1 + double(int32_t(B(GTE_OFX))), 0x4000u);
            const double sy = screen(double(q) * ir2 + double(int32_t(B(GTE_OFY))), 0x2000u);
            sxy[0] = sxy[1], sxy[1] = sxy[2];
            sxy[2] = (uint32_t(int32_t(sx)) & 0xFFFF) | (uint32_t(int32_t(sy)) << 16);
            // Every vertex overwrites IR1 to IR3, so only the last one can be compared with the
            // registers.
            if (vtx == 2) {
                ASSERT_EQ(S(GTE_IR1), int32_t(ir1)) << iter;
                ASSERT_EQ(S(GTE_IR2), int32_t(ir2)) << iter;
                const double lo = lm ? 0 : -32768;
                ASSERT_EQ(S(GTE_IR3), int32_t(std::clamp(mac[2], lo, 32767.0))) << iter;
            }
        }
        const double s0 = model::Lo(B(GTE_DQA)) * double(q) + double(int32_t(B(GTE_DQB)));
        if (s0 > 2147483647.0) fl.f |= 0x10000u;
        if (s0 < -2147483648.0) fl.f |= 0x8000u;
        double ir0 = std::floor(s0 / 4096);
        // IR0 has a range of its own, 0 to 4096, and its flag is bit 12. MAC0 below is still
        // compared unclamped.
        if (ir0 < 0 || ir0 > 4096) fl.f |= 0x1000u;
        ir0 = std::clamp(ir0, 0.0, 4096.0);
        for (int i = 0; i < 4; ++i) ASSERT_EQ(R(GTE_SZ0 + size_t(i)), sz[i]) << iter;
        for (int i = 0; i < 3; ++i) ASSERT_EQ(R(GTE_SXY0 + size_t(i)), sxy[i]) << iter << " " << i;
        ASSERT_EQ(S(GTE_MAC0), int32_t(uint32_t(uint64_t(int64_t(s0))))) << iter;
        ASSERT_EQ(S(GTE_IR0), int32_t(ir0)) << iter;
        ASSERT_EQ(R(GTE_FLAG), model::Finish(fl.f)) << iter;
    }
}

TEST_F(GteTest, RandomLightingAgainstModel) {
    // NCS / NCT / NCCS / NCCT / NCDS / NCDT / CC / CDP / DCPL / DPCS / INTPL /
    // GPF / GPL / SQR / OP, with one model of their building blocks.
    std::mt19937 rng(4242);
    auto rnd = [&](int lo, int hi) { return int32_t(std::uniform_int_distribution<int>(lo, hi)(rng)); };
    const uint32_t ops[] = {0x1E, 0x20, 0x1B, 0x3F, 0x13, 0x16, 0x1C, 0x14, 0x29, 0x10, 0x11, 0x3D, 0x3E, 0x28, 0x0C, 0x2A};
    for (int iter = 0; iter < 30000; ++iter) {
        std::memset(&cpu, 0, sizeof(cpu));
        const int range = iter % 5 == 0 ? 32767 : 4096;
        // Fills the packed matrices in one sweep. Translation and background lie between them but
        // hold one 32-bit value each, so they are skipped; the background and far colours are set
        // below.
        for (size_t i = GTE_RT11RT12; i <= GTE_LB3; ++i) {
            if (i >= GTE_TRX && i <= GTE_TRZ) continue;
            if (i >= GTE_RBK && i <= GTE_BBK) continue;
            R(i) = (uint32_t(rnd(-range, range)) & 0xFFFF) | (uint32_t(rnd(-range, range)) << 16);
        }
        for (size_t i : {GTE_RBK, GTE_GBK, GTE_BBK, GTE_RFC, GTE_GFC, GTE_BFC}) R(i) = uint32_t(rnd(-4096, 8192));
        for (int n = 0; n < 3; ++n) V(n, rnd(-range, range), rnd(-range, range), rnd(-range, range));
        for (size_t i = GTE_IR1; i <= GTE_IR3; ++i) R(i) = uint32_t(rnd(-range, range));
        // Slightly wider than 0..4096, so interpolation is also tried past both ends.
        R(GTE_IR0) = uint32_t(rnd(-100, 4200));
        for (size_t i = GTE_MAC1; i <= GTE_MAC3; ++i) R(i) = uint32_t(rnd(-100000, 100000));
        R(GTE_RGBC) = uint32_t(rng());
        R(GTE_RGB0) = uint32_t(rng());
        R(GTE_RGB1) = uint32_t(rng());
        R(GTE_RGB2) = uint32_t(rng());
        // Takes the opcodes in turn, which gives each of the 16 exactly 1875 of the 30000 rounds.
        const uint32_t op = ops[iter % 16];
        const bool sf = (rng() & 3) != 0;
        const bool lm = rng() & 1;
        const uint32_t cmd = 0x4A000000u | op | (sf ? 0x80000u : 0) | (lm ? 0x400u : 0);
        CpuState before = cpu;
        Run(cmd);

        // Model state.
        uint32_t reg[64];
        std::memcpy(reg, &before.r[GTE_DATA], sizeof(reg));
        model::Flags fl;
        auto mat = [&](size_t base, int k) {
            return (k & 1) ? model::Hi(reg[base + size_t(k / 2)]) : model::Lo(reg[base + size_t(k / 2)]);
        };
        auto irv = [&](int n) { return model::Lo(reg[GTE_IR1 + size_t(n)]); };
        // Writes MAC only. IR stays as it was until irFromMac, because the commands still read it
        // while the remaining components are computed.
        auto setMacIr = [&](int n, double sum) {
            double mac = model::Mac(fl, n, sum, sf);
            reg[GTE_MAC1 + size_t(n)] = uint32_t(uint64_t(int64_t(mac)));
        };
        auto irFromMac = [&]() {
            for (int n = 0; n < 3; ++n)
                reg[GTE_IR1 + size_t(n)] = uint32_t(int32_t(model::Ir(fl, n, double(int32_t(reg[GTE_MAC1 + size_t(n)])), lm)));
        };
        // The shared ending of the colour commands: MAC goes to IR, the FIFO moves down, and MAC /
        // 16 becomes the new channel, so 0x800 gives 0x80. The older entries must move before RGB2
        // is replaced.
        auto finalStep = [&]() {
            irFromMac();
            reg[GTE_RGB0] = reg[GTE_RGB1];
            reg[GTE_RGB1] = reg[GTE_RGB2];
            uint32_t c = reg[GTE_RGBC] & 0xFF000000u;
            for (int n = 0; n < 3; ++n)
                c |= model::Col(fl, n, std::floor(double(int32_t(reg[GTE_MAC1 + size_t(n)])) / 16)) << (8 * n);
            reg[GTE_RGB2] = c;
        };
        // Takes the vector as a copied array, since irFromMac overwrites the IR registers that
        // colourMatrix loads it from.
        auto matStep = [&](size_t base, const double t[3], const double x[3]) {
            for (int n = 0; n < 3; ++n)
                setMacIr(n, t[n] * 4096 + mat(base, 3 * n) * x[0] + mat(base, 3 * n + 1) * x[1] + mat(base, 3 * n + 2) * x[2]);
            irFromMac();
        };
        auto light = [&](int v) {
            const double x[3] = {model::Lo(reg[2 * size_t(v)]), model::Hi(reg[2 * size_t(v)]), model::Lo(reg[2 * size_t(v) + 1])};
            const double z[3] = {0, 0, 0};
            matStep(GTE_L11L12, z, x);
        };
        auto colourMatrix = [&]() {
            const double bk[3] = {double(int32_t(reg[GTE_RBK])), double(int32_t(reg[GTE_GBK])), double(int32_t(reg[GTE_BBK]))};
            const double x[3] = {irv(0), irv(1), irv(2)};
            matStep(GTE_LR1LR2, bk, x);
        };
        // Channel times IR, raised by four bits. A red of 0x80 lit with 0x1000 makes 0x800000;
        // with sf that is 0x800 in MAC and 0x80 again in the FIFO.
        auto colourProducts = [&](double p[3]) {
            for (int n = 0; n < 3; ++n) p[n] = double((reg[GTE_RGBC] >> (8 * n)) & 0xFF) * irv(n) * 16;
        };
        // Interpolates from p towards the far colour: the difference is saturated to 16 bits,
        // scaled by IR0 and added to p. With sf and IR0 = 0x1000 the p terms cancel and MAC
        // becomes the far colour, unless the difference was clamped. The intermediate steps raise
        // flags too.
        auto depthCue = [&](const double p[3]) {
            const double ir0 = model::Lo(reg[GTE_IR0]);
            for (int n = 0; n < 3; ++n) {
                const double fc = double(int32_t(reg[GTE_RFC + size_t(n)]));
                const double tm = model::Mac(fl, n, fc * 4096 - p[n], sf);
                const double tv = model::Ir(fl, n, double(int32_t(uint32_t(uint64_t(int64_t(tm))))), false);
                setMacIr(n, tv * ir0 + p[n]);
            }
        };
        double p[3];
        switch (op) {
        case 0x1E: light(0), colourMatrix(), finalStep(); break;
        case 0x20: for (int v = 0; v < 3; ++v) light(v), colourMatrix(), finalStep(); break;
        case 0x1B:
        case 0x3F:
            for (int v = 0; v < (op == 0x1B ? 1 : 3); ++v) {
                light(v), colourMatrix(), colourProducts(p);
                for (int n = 0; n < 3; ++n) setMacIr(n, p[n]);
                finalStep();
            }
            break;
        case 0x13:
        case 0x16:
            for (int v = 0; v < (op == 0x13 ? 1 : 3); ++v) light(v), colourMatrix(), colourProducts(p), depthCue(p), finalStep();
            break;
        case 0x1C:
            colourMatrix(), colourProducts(p);
            for (int n = 0; n < 3; ++n) setMacIr(n, p[n]);
            finalStep();
            break;
        case 0x14: colourMatrix(), colourProducts(p), depthCue(p), finalStep(); break;
        case 0x29: colourProducts(p), depthCue(p), finalStep(); break;
        case 0x10:
            // The channel itself is the starting colour here, shifted by 16: 0x20 becomes 0x200 in
            // MAC after sf and 0x20 again after the division by 16.
            for (int n = 0; n < 3; ++n) p[n] = double((reg[GTE_RGBC] >> (8 * n)) & 0xFF) * 65536;
            depthCue(p), finalStep();
            break;
        case 0x2A:
            for (int i = 0; i < 3; ++i) {
                // Reads RGB0 in each round, because finalStep has just moved the next colour into
                // it. Three rounds replace the whole FIFO.
                for (int n = 0; n < 3; ++n) p[n] = double((reg[GTE_RGB0] >> (8 * n)) & 0xFF) * 65536;
                depthCue(p), finalStep();
            }
            break;
        case 0x11:
            for (int n = 0; n < 3; ++n) p[n] = irv(n) * 4096;
            depthCue(p), finalStep();
            break;
        case 0x3D:
            for (int n = 0; n < 3; ++n) setMacIr(n, irv(n) * model::Lo(reg[GTE_IR0]));
            finalStep();
            break;
        case 0x3E:
            for (int n = 0; n < 3; ++n) {
                const double mac = double(int32_t(reg[GTE_MAC1 + size_t(n)]));
                // The old MAC is the base of the sum. With sf it is raised by 12 bits first, so
                // the common shift brings it back to its own scale.
                setMacIr(n, (sf ? mac * 4096 : mac) + irv(n) * model::Lo(reg[GTE_IR0]));
            }
            finalStep();
            break;
        case 0x28:
            // Like the cross product below, this ends in IR and pushes no colour.
            for (int n = 0; n < 3; ++n) setMacIr(n, irv(n) * irv(n));
            irFromMac();
            break;
        case 0x0C: {
            // The cross product of the rotation diagonal, taken from the low halves, with the IR
            // vector.
            const double d1 = model::Lo(reg[GTE_RT11RT12]), d2 = model::Lo(reg[GTE_RT22RT23]), d3 = model::Lo(reg[GTE_RT33]);
            const double i1 = irv(0), i2 = irv(1), i3 = irv(2);
            setMacIr(0, i3 * d2 - i2 * d3);
            setMacIr(1, i1 * d3 - i3 * d1);
            setMacIr(2, i2 * d1 - i1 * d2);
            irFromMac();
            break;
        }
        }
        reg[GTE_FLAG] = model::Finish(fl.f);
        for (size_t i = 0; i < 64; ++i)
            ASSERT_EQ(R(i), reg[i]) << "iter " << iter << " op " << std::hex << op << " reg " << std::dec << i;
    }
}

TEST_F(GteTest, InPlaceCommandMatchesHostFileRoundTrip) {
    // Core_GteCommand works on CpuState directly; it must leave what a copy
    // into GteRegisterFile, GTE_Execute and a copy back leave.
    std::mt19937 rng(99);
    for (int iter = 0; iter < 5000; ++iter) {
        // The random shift of up to 19 bits mixes large and small register values.
        for (size_t i = 0; i < 64; ++i) R(i) = uint32_t(rng()) >> (rng() % 20);
        // Draws from all 64 opcodes, so unknown ones are compared along both paths as well.
        const uint32_t cmd = (uint32_t(rng()) & 0x01FFFFC0u) | (rng() % 64);
        // Copied before the run, so both paths start from the same registers.
        CpuState copy = cpu;
        Run(cmd);
        GTE_LoadFromCpu(copy);
        GTE_Execute(cmd);
        GTE_StoreToCpu(copy);
        for (size_t i = 0; i < 64; ++i) ASSERT_EQ(R(i), copy.r[GTE_DATA + i]) << iter << " " << i;
    }
}

TEST_F(GteTest, TransformVertexOnHostFile) {
    // The host register file is global and keeps what earlier tests stored, so it is cleared by
    // hand.
    std::memset(GteRegisterFile, 0, sizeof(GteRegisterFile));
    GteRegisterFile[GTE_RT11RT12] = 0x1000;
    GteRegisterFile[GTE_RT22RT23] = 0x1000;
    GteRegisterFile[GTE_RT33] = 0x1000;
    GteRegisterFile[GTE_H] = 1000;
    GteRegisterFile[GTE_VXY1] = 40 | (20u << 16);
    GteRegisterFile[GTE_VZ1] = 2000;
    GteRegisterFile[GTE_FLAG] = 0x00001000;  // ORed into, not cleared
    GTE_Execute(0x4A000000u | 0x80000u | 0x3F);  // leaves sf = 1 for the step
    // The command above wrote FLAG itself, so the marker bit is planted again just before the
    // step.
    GteRegisterFile[GTE_FLAG] = 0x00001000;
    const uint32_t q = GTE_TransformVertex(1, 0);
    EXPECT_EQ(q, GTE_Divide(1000, 2000));
    EXPECT_EQ(GteRegisterFile[GTE_SZ3], 2000u);
    // Vertex 1 is (40, 20, 2000) and H is 1000, so both coordinates are halved. The marker bit is
    // the only one left in FLAG, which shows that the step added none.
    EXPECT_EQ(GteRegisterFile[GTE_SXY2], 20u | (10u << 16));
    EXPECT_EQ(GteRegisterFile[GTE_FLAG], 0x00001000u);
}
