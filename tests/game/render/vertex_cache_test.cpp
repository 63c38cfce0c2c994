// The camera's view matrix against a double-precision model, the vertex
// passes' positions, depths and fog curves, and the cache's 1000-entry
// bound.
#include "game/render/vertex_cache.h"

#include <cmath>

#include "game/render/scroll_textures.h"
#include "platform/geometry/gte.h"
#include "tests/support/guest_fixture.h"
#include "tools/lib/math_tables.h"

namespace {

constexpr uint32_t VERTICES = 0x80100000;
// The cache and everything after it up to the clipper's lists.
constexpr uint32_t WATCHED_END = 0x80194ACC;
// Fills the watched range before a pass, so a byte that still holds it counts as unwritten.
constexpr uint8_t SENTINEL = 0xA5;

struct VertexCacheTest : GuestFixture {
    void SetUp() override {
        GuestFixture::SetUp();
        tools::WriteMathTables(ram);
        // Identity rotation, no translation, projection distance 200, screen
        // centre (160, 120).
        auto& g = cpu.r;
        // Each of these registers packs two matrix elements, the first in the low half; 0x1000 is
        // 1.0 and leaves the second at 0.
        g[GTE_DATA + GTE_RT11RT12] = 0x1000;
        g[GTE_DATA + GTE_RT22RT23] = 0x1000;
        g[GTE_DATA + GTE_RT33] = 0x1000;
        g[GTE_DATA + GTE_H] = 200;
        // The screen offsets are 16.16 fixed point.
        g[GTE_DATA + GTE_OFX] = 160u << 16;
        g[GTE_DATA + GTE_OFY] = 120u << 16;
        W32(CURRENT_VERTEX_ARRAY, VERTICES);
        Ram_Fill(ram, SCREEN_VERTEX_CACHE, SENTINEL, WATCHED_END - SCREEN_VERTEX_CACHE);
    }
    // Vertices are 8 bytes apart; the fourth halfword is left as it was.
    void Vertex(uint32_t i, int x, int y, int z) {
        W16(VERTICES + 8 * i, uint16_t(x));
        W16(VERTICES + 8 * i + 2, uint16_t(y));
        W16(VERTICES + 8 * i + 4, uint16_t(z));
    }
    // A depth-cue factor of exactly v for every vertex: DQA 0, DQB v << 12.
    void DepthCue(int32_t v) {
        cpu.r[GTE_DATA + GTE_DQA] = 0;
        cpu.r[GTE_DATA + GTE_DQB] = uint32_t(v) << 12;
    }
    // A cache entry is four halfwords: x, y, depth and fog. The view-space passes put the low half
    // of z in the fog slot instead.
    int16_t X(uint32_t i) const { return int16_t(R16(SCREEN_VERTEX_CACHE + 8 * i)); }
    int16_t Y(uint32_t i) const { return int16_t(R16(SCREEN_VERTEX_CACHE + 8 * i + 2)); }
    int16_t Depth(uint32_t i) const { return int16_t(R16(SCREEN_VERTEX_CACHE + 8 * i + 4)); }
    int16_t Fog(uint32_t i) const { return int16_t(R16(SCREEN_VERTEX_CACHE + 8 * i + 6)); }
    // Returns the number of bytes before the first changed one, or the whole length to WATCHED_END
    // when nothing changed, so a failure shows how far in the stray write lies.
    size_t UntouchedFrom(uint32_t from) const {
        for (uint32_t a = from; a < WATCHED_END; ++a)
            if (R8(a) != SENTINEL) return a - from;
        return WATCHED_END - from;
    }
};

TEST_F(VertexCacheTest, ProjectingPassesPlaceVerticesWhereAPerspectiveModelDoes) {
    // Each z is well beyond 100, half the projection distance, so no divide overflows. The first
    // vertex lands at x = 160 + 100 * 200 / 1000 = 180 and y = 110.
    const int v[][3] = {{100, -50, 1000}, {-300, 200, 2000}, {0, 0, 400}, {1234, 567, 8000}, {-2000, -1500, 30000}};
    for (uint32_t i = 0; i < 5; ++i) Vertex(i, v[i][0], v[i][1], v[i][2]);
    DepthCue(0);
    for (HostFunction pass : {CalcVertexDepthFog, CalcVertexDepthFogClip, CalcVertexProjected}) {
        // Refilled for each pass so that one pass cannot succeed on the results of the one before.
        // The 64 bytes cover eight entries, which includes the sixth, checked below.
        Ram_Fill(ram, SCREEN_VERTEX_CACHE, SENTINEL, 64);
        Args(5);
        Call(pass);
        for (uint32_t i = 0; i < 5; ++i) {
            const double sx = 160 + v[i][0] * 200.0 / v[i][2], sy = 120 + v[i][1] * 200.0 / v[i][2];
            EXPECT_NEAR(X(i), sx, 1.0) << i;
            EXPECT_NEAR(Y(i), sy, 1.0) << i;
            // With a factor of 0 the clip pass replaces the depth of these vertices by -1, as the
            // clip test below shows, so z / 4 is expected from the other two passes only.
            if (pass != CalcVertexDepthFogClip) {
                EXPECT_EQ(Depth(i), v[i][2] >> 2) << i;
            }
        }
        EXPECT_EQ(R8(SCREEN_VERTEX_CACHE + 40), SENTINEL) << "vertex 5 is not written";
    }
}

TEST_F(VertexCacheTest, FogCurvesFollowTheFogDistance) {
    Vertex(0, 0, 0, 1000);
    struct Case {
        int32_t distance, ir0, fog, clipFog;
    };
    // This is -9768. It shares its low 16 bits with the positive 0x8000 + 23000 but selects a
    // different curve, so the distance has to be compared as a full signed word.
    const int32_t second = int16_t(0x8000 + 23000);  // an s16 fog distance with bit 15, sign-extended
    // Below 32000 the factor passes unchanged up to 2800 and then climbs three times as fast: 4096
    // gives 2800 + 3 * 1296 = 6688. From 32000 up the fog is 0. For the negative distance the
    // plain pass gives 0 up to 800 and twice the excess after it, so 2048 gives 2 * 1248 = 2496,
    // while the clip pass stays on the first curve.
    const Case cases[] = {
        {23000, 0, 0, 0},         {23000, 2799, 2799, 2799}, {23000, 2800, 2800, 2800},
        {23000, 4096, 6688, 6688}, {0, 3000, 3400, 3400},      {31999, 1000, 1000, 1000},
        {32000, 4096, 0, 0},      {32768, 2000, 0, 0},       {0x8000 + 23000, 4096, 0, 0},
        {second, 799, 0, 799},    {second, 800, 0, 800},     {second, 2048, 2496, 2048},
        {second, 4096, 6592, 6688},
    };
    for (const Case& c : cases) {
        W32(FOG_DISTANCE, uint32_t(c.distance));
        DepthCue(c.ir0);
        Args(1);
        Call(CalcVertexDepthFog);
        EXPECT_EQ(Fog(0), int16_t(c.fog)) << c.distance << " " << c.ir0;
        EXPECT_EQ(Depth(0), 250) << "depth is written whatever the fog";
        Args(1);
        Call(CalcVertexDepthFogClip);
        EXPECT_EQ(Fog(0), int16_t(c.clipFog)) << "clip pass " << c.distance << " " << c.ir0;
        Args(1);
        Call(CalcVertexProjected);
        // The clip pass has just filled this slot, in many cases with a nonzero value, so the 0
        // must be written by this pass.
        EXPECT_EQ(Fog(0), 0);
    }
}

// The depth survives only when the depth-cue range bit is the one flag raised. Vertex 1 overflows
// the divide because 200 is at least 2 * 90, so it stays marked even when the range bit is set
// too. Vertex 2 follows it and is kept, which shows that flags do not carry over from one vertex
// to the next.
TEST_F(VertexCacheTest, ClipPassMarksEveryVertexWhoseProjectionFlaggedAnythingButTheDepthCueRange) {
    Vertex(0, 0, 0, 1000);  // in range: FLAG 0 still marks it
    Vertex(1, 0, 0, 90);    // nearer than half the projection distance: divide overflow
    Vertex(2, 0, 0, 1000);
    W32(FOG_DISTANCE, 23000);
    DepthCue(2000);
    Args(2);
    Call(CalcVertexDepthFogClip);
    EXPECT_EQ(Depth(0), -1);
    EXPECT_EQ(Depth(1), -1);
    // A factor beyond 4096 sets only the depth-cue range bit: kept.
    DepthCue(5000);
    Args(3);
    Call(CalcVertexDepthFogClip);
    EXPECT_EQ(Depth(0), 250);
    EXPECT_EQ(Depth(2), 250);
    EXPECT_EQ(Depth(1), -1);
}

TEST_F(VertexCacheTest, ViewSpacePassesKeepTheRotatedCoordinatesWithoutDivide) {
    Vertex(0, 100, 200, 30000);
    Vertex(1, -7, 8, -5000);
    // Pushes x past 16 bits: 100 + 100000 = 100100 is stored as 34564. The z of 43000 also exceeds
    // a signed halfword, yet its depth is 10750, so the shift has to come before the truncation.
    cpu.r[GTE_DATA + GTE_TRX] = 100000;
    cpu.r[GTE_DATA + GTE_TRY] = uint32_t(-20);
    cpu.r[GTE_DATA + GTE_TRZ] = 13000;
    Args(2);
    Call(CalcVertexViewSpace);
    EXPECT_EQ(R16(SCREEN_VERTEX_CACHE), uint16_t(100100));  // low 16 bits of X
    EXPECT_EQ(Y(0), 180);
    EXPECT_EQ(Depth(0), 43000 >> 2);
    EXPECT_EQ(R16(SCREEN_VERTEX_CACHE + 6), uint16_t(43000));
    EXPECT_EQ(Depth(1), 8000 >> 2);
    // The second argument replaces the depth for every vertex, cut to its low 16 bits, while the
    // slot after it still receives the vertex's own z.
    Args(2, 0x12345);
    Call(CalcVertexViewSpaceFixedDepth);
    EXPECT_EQ(R16(SCREEN_VERTEX_CACHE + 4), 0x2345u);
    EXPECT_EQ(R16(SCREEN_VERTEX_CACHE + 12), 0x2345u);
    EXPECT_EQ(R16(SCREEN_VERTEX_CACHE + 14), uint16_t(8000));
    EXPECT_EQ(R16(SCREEN_VERTEX_CACHE + 8), uint16_t(99993));
    cpu.r[GTE_DATA + GTE_TRZ] = uint32_t(-1000);
    Args(2);
    Call(CalcVertexViewSpace);
    EXPECT_EQ(Depth(1), -6000 / 4) << "an arithmetic shift of a negative z";
    EXPECT_EQ(Fog(1), -6000);
}

TEST_F(VertexCacheTest, EveryPassStopsAtTheCachesThousandEntries) {
    // One vertex more than the cache holds, so entry 1000 would have real data to write if the
    // bound failed.
    for (uint32_t i = 0; i < 1001; ++i) Vertex(i, int(i % 50), 7, 1000 + int(i));
    DepthCue(100);
    struct Pass {
        HostFunction fn;
        const char* name;
    };
    const Pass passes[] = {{CalcVertexDepthFog, "CalcVertexDepthFog"},
                           {CalcVertexDepthFogClip, "CalcVertexDepthFogClip"},
                           {CalcVertexViewSpace, "CalcVertexViewSpace"},
                           {CalcVertexViewSpaceFixedDepth, "CalcVertexViewSpaceFixedDepth"},
                           {CalcVertexProjected, "CalcVertexProjected"}};
    for (const Pass& p : passes) {
        Ram_Fill(ram, SCREEN_VERTEX_CACHE, SENTINEL, WATCHED_END - SCREEN_VERTEX_CACHE);
        // The last count would be -1 if taken as signed; it must be refused like the other large
        // ones, not treated as empty.
        for (uint32_t n : {1001u, 5000u, 0xFFFFFFFFu}) {
            // A known value in the result register, so the -1 expected from CalcVertexDepthFog has
            // to come from the call.
            cpu[V0] = 7;
            Args(n, 3);
            const std::string out = CallCapture(p.fn);
            EXPECT_EQ(out, std::string("[WARN] ") + p.name + ": vertex count too large, skipping!\n");
            EXPECT_EQ(UntouchedFrom(SCREEN_VERTEX_CACHE), WATCHED_END - SCREEN_VERTEX_CACHE) << p.name << " " << n;
            if (p.fn == CalcVertexDepthFog) {
                EXPECT_EQ(Result(), 0xFFFFFFFFu);
            }
        }
        // A count of zero is valid: it writes nothing and prints no warning. As neither this nor
        // the refused calls touch the cache, the 1000-entry run needs no refill.
        Args(0, 3);
        EXPECT_EQ(CallCapture(p.fn), "");
        EXPECT_EQ(UntouchedFrom(SCREEN_VERTEX_CACHE), WATCHED_END - SCREEN_VERTEX_CACHE) << p.name << ": n = 0";
        Args(1000, 3);
        EXPECT_EQ(CallCapture(p.fn), "");
        // This reads the low byte of the last x, so that vertex must not produce 0xA5. Here the
        // projecting passes give 160 + 49 * 200 / 1999, cut to 164 or 0xA4, and the view-space
        // passes give 49.
        EXPECT_NE(R8(SCREEN_VERTEX_CACHE + 8 * 999), SENTINEL) << p.name << ": the last entry is written";
        EXPECT_EQ(UntouchedFrom(SCREEN_VERTEX_CACHE + 8 * 1000), WATCHED_END - (SCREEN_VERTEX_CACHE + 8000))
            << p.name << ": nothing past the cache";
    }
}

// RotationMatrixX, Y and Z as the game defines them, in doubles.
using M3 = std::array<std::array<double, 3>, 3>;
M3 Mul(const M3& a, const M3& b) {
    M3 r{};
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            for (int k = 0; k < 3; ++k) r[i][j] += a[i][k] * b[k][j];
    return r;
}
M3 RotX(double a) { return {{{1, 0, 0}, {0, std::cos(a), -std::sin(a)}, {0, std::sin(a), std::cos(a)}}}; }
// The sine signs are the reverse of the usual right-handed Y rotation, which matters when the yaw
// is negated below.
M3 RotY(double a) { return {{{std::cos(a), 0, -std::sin(a)}, {0, 1, 0}, {std::sin(a), 0, std::cos(a)}}}; }
M3 RotZ(double a) { return {{{std::cos(a), -std::sin(a), 0}, {std::sin(a), std::cos(a), 0}, {0, 0, 1}}}; }
// A full turn is 4096 units, so 1024 is a quarter turn.
double Rad(int a) { return a * 2 * M_PI / 4096.0; }

TEST_F(VertexCacheTest, CameraViewIsRotXRotZRotYOfTheNegatedYaw) {
    constexpr uint32_t EYE = 0x80101000, ANGLES = 0x80101011;  // angles at an odd address
    const int32_t pos[4] = {-70000, -12800, 98304, 77};
    for (uint32_t i = 0; i < 4; ++i) W32(EYE + 4 * i, uint32_t(pos[i]));
    struct Pose {
        int ax, ay, az;
    };
    for (const Pose p : {Pose{0, 0, 0}, Pose{300, 2500, 0}, Pose{-200, 1000, 150}, Pose{3900, -700, -90}}) {
        const int16_t a[4] = {int16_t(p.ax), int16_t(p.ay), int16_t(p.az), 0x5555};
        // Written byte by byte, low byte first, because the address is odd: -200 is 0xFF38 and
        // goes in as 0x38, 0xFF.
        for (uint32_t i = 0; i < 8; ++i) W8(ANGLES + i, uint8_t(uint16_t(a[i / 2]) >> (8 * (i % 2))));
        Args(EYE, ANGLES);
        Call(UpdateCamera);
        EXPECT_EQ(cpu[SP], TEST_STACK);
        // Applied to a column vector, the yaw acts first, then the roll, then the pitch. The
        // product of three table-based rotations gets a tolerance of 6 in 4096; the pitch alone
        // gets 2.
        const M3 want = Mul(RotX(Rad(p.ax)), Mul(RotZ(Rad(p.az)), RotY(Rad(-p.ay))));
        const M3 pitch = RotX(Rad(p.ax));
        for (int i = 0; i < 3; ++i)
            for (int j = 0; j < 3; ++j) {
                EXPECT_NEAR(int16_t(R16(VIEW_MATRIX + 6 * i + 2 * j)), want[i][j] * 4096, 6)
                    << p.ax << "," << p.ay << "," << p.az << " element " << i << j;
                EXPECT_NEAR(int16_t(R16(PITCH_MATRIX + 6 * i + 2 * j)), pitch[i][j] * 4096, 2);
            }
        EXPECT_EQ(R32(VIEW_MATRIX + 20), 0u) << "the translation stays 0";
        EXPECT_EQ(int16_t(R16(VIEW_ANGLES + 2)), p.ay);
        EXPECT_EQ(R16(VIEW_ANGLES + 6), 0x5555u);
    }
    for (uint32_t i = 0; i < 4; ++i) EXPECT_EQ(int32_t(R32(VIEW_POSITION + 4 * i)), pos[i]);
    // -70000 / 2048 is about -34.2, and the shift rounds it down to -35 where a division would
    // give -34.
    EXPECT_EQ(int32_t(R32(CAMERA_CELL_X)), -70000 >> 11);  // -35: an arithmetic shift
    EXPECT_EQ(int32_t(R32(CAMERA_CELL_Z)), 48);

    // Zero addresses keep what was stored; the matrix is built again from
    // the stored angles.
    W32(EYE, 5);
    W16(VIEW_ANGLES + 2, 1024);
    Args(0, 0);
    Call(UpdateCamera);
    EXPECT_EQ(int32_t(R32(VIEW_POSITION)), -70000);
    const M3 want = Mul(RotX(Rad(3900)), Mul(RotZ(Rad(-90)), RotY(Rad(-1024))));
    EXPECT_NEAR(int16_t(R16(VIEW_MATRIX)), want[0][0] * 4096, 6);
    EXPECT_NEAR(int16_t(R16(VIEW_MATRIX + 4)), want[0][2] * 4096, 6);
}

// A new position alone moves the camera and keeps its angles: the four
// position words at 0x80194F2C are followed by the angles at 0x80194F3C.
TEST_F(VertexCacheTest, APositionAloneLeavesTheViewAngles) {
    constexpr uint32_t EYE = 0x80101000;
    // Eight distinct words although the position takes four: copying too many would put 0x5555 and
    // the values after it over the angles and be caught below.
    for (uint32_t i = 0; i < 8; ++i) W32(EYE + 4 * i, 0x11111111u * (i + 1));
    const int16_t angles[4] = {300, 2500, -90, 0x2222};
    for (uint32_t i = 0; i < 4; ++i) W16(0x80194F3C + 2 * i, uint16_t(angles[i]));
    Args(EYE, 0);
    Call(UpdateCamera);
    for (uint32_t i = 0; i < 4; ++i) EXPECT_EQ(R32(0x80194F2C + 4 * i), 0x11111111u * (i + 1));
    for (uint32_t i = 0; i < 4; ++i) EXPECT_EQ(int16_t(R16(0x80194F3C + 2 * i)), angles[i]) << "angle " << i;
}

}  // namespace
