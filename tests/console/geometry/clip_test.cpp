// Projection, the frustum clipper against a floating-point Sutherland-Hodgman
// clipper on every plane (bow-tie order included), its bounds, and the
// coprocessor and depth-cue set-up.
#include <cmath>
#include <random>

#include "console/geometry/clip.h"
#include "platform/geometry/gte.h"
#include "tests/support/guest_fixture.h"

namespace {

constexpr uint32_t WORK = 0x80194B1C;   // the renderer's work area
constexpr uint32_t LISTS = 0x80194ACC;  // its record-pointer lists
constexpr uint32_t VERTS = 0x80120000;  // input vertices (odd offsets allowed)
constexpr uint32_t UVS = 0x80121000;

struct V3 {
    double x, y, z, u, v;
};

struct ClipTest : GuestFixture {
    int32_t nearZ = 100, farZ = 1000;
    int32_t slopeX = 0, slopeY = 0, invX = 0, invY = 0;

    void SetUp() override {
        GuestFixture::SetUp();
        InitClipWith(WORK, 320, 240, 100, nearZ, farZ);
        // Identity rotation, no translation: view = model coordinates.
        G(GTE_RT11RT12) = 0x1000;
        G(GTE_RT22RT23) = 0x1000;
        G(GTE_RT33) = 0x1000;
        G(GTE_H) = 160;
        G(GTE_OFX) = 160u << 16;
        G(GTE_OFY) = 120u << 16;
    }
    uint32_t& G(size_t n) { return cpu.r[GTE_DATA + n]; }
    std::string InitClipWith(uint32_t work, int32_t w, int32_t h, int32_t d, int32_t nz, int32_t fz) {
        Args(work, uint32_t(w), uint32_t(h), uint32_t(d));
        StackArg(0, uint32_t(nz));
        StackArg(1, uint32_t(fz));
        std::string out = CallCapture(InitClip);
        slopeX = int32_t(R32(CLIP_SLOPE_X));
        slopeY = int32_t(R32(CLIP_SLOPE_Y));
        invX = int32_t(R32(CLIP_INV_SLOPE_X));
        invY = int32_t(R32(CLIP_INV_SLOPE_Y));
        return out;
    }
    void PutVertex(int k, int x, int y, int z, int u, int v, uint32_t misalign = 0) {
        const uint32_t a = VERTS + 16 * uint32_t(k) + misalign;
        const int16_t w[4] = {int16_t(x), int16_t(y), int16_t(z), 0x5A5A};
        for (int i = 0; i < 4; ++i) {
            W8(a + 2 * uint32_t(i), uint8_t(w[i]));
            W8(a + 2 * uint32_t(i) + 1, uint8_t(uint16_t(w[i]) >> 8));
        }
        W8(UVS + 4 * uint32_t(k) + misalign, uint8_t(u));
        W8(UVS + 4 * uint32_t(k) + misalign + 1, uint8_t(v));
    }
    uint32_t ClipTri(uint32_t misalign = 0) {
        Args(VERTS + misalign, VERTS + 16 + misalign, VERTS + 32 + misalign, UVS + misalign);
        StackArg(0, UVS + 4 + misalign);
        StackArg(1, UVS + 8 + misalign);
        StackArg(2, LISTS);
        Call(ClipTriangle);
        return Result();
    }
    uint32_t ClipQ() {
        Args(VERTS, VERTS + 16, VERTS + 32, VERTS + 48);
        for (int i = 0; i < 4; ++i) StackArg(i, UVS + 4 * uint32_t(i));
        StackArg(4, LISTS);
        Call(ClipQuad);
        return Result();
    }
    using GuestFixture::Result;
    V3 Record(uint32_t rec) {
        return {double(int32_t(R32(rec + CV_VIEW_X))), double(int32_t(R32(rec + CV_VIEW_Y))),
                double(int32_t(R32(rec + CV_VIEW_Z))), double(R8(rec + CV_UV)), double(R8(rec + CV_UV + 1))};
    }
    std::vector<V3> Result(uint32_t n) {
        std::vector<V3> out;
        for (uint32_t i = 0; i < n; ++i) out.push_back(Record(R32(LISTS + 4 * i)));
        return out;
    }

    // The floating-point clipper: the same planes, the same walk. Returns
    // false when a vertex lies too close to a plane for the integer and the
    // floating results to be compared.
    bool Reference(std::vector<V3> poly, std::vector<V3>& out) {
        const double margin = 4;
        for (int pass = 0; pass < 6 && !poly.empty(); ++pass) {
            auto dist = [&](const V3& p) {
                // Positive inside.
                switch (pass) {
                case 0: return double(farZ) - 0.5 - p.z;
                case 1: return p.z - double(nearZ) + 0.5;
                case 2: return p.y + p.z * slopeY / 4096;
                case 3: return p.z * slopeY / 4096 - p.y;
                case 4: return p.x + p.z * slopeX / 4096;
                default: return p.z * slopeX / 4096 - p.x;
                }
            };
            auto planeValue = [&](const V3& p) {
                // The side planes' functions f and g of the interpolation
                // (zero on the plane).
                switch (pass) {
                case 2: return p.z + invY * p.y / 4096;
                case 3: return p.z - invY * p.y / 4096;
                case 4: return p.z + invX * p.x / 4096;
                default: return p.z - invX * p.x / 4096;
                }
            };
            std::vector<V3> next;
            for (size_t i = 0; i < poly.size(); ++i) {
                const V3& p = poly[i];
                const V3& n = poly[(i + 1) % poly.size()];
                const double dp = dist(p), dn = dist(n);
                if (std::fabs(dp) < margin || std::fabs(dn) < margin) return false;
                if (dp > 0) next.push_back(p);
                if ((dp > 0) != (dn > 0)) {
                    const V3& a = dp > 0 ? n : p;  // outside
                    const V3& b = dp > 0 ? p : n;  // inside
                    // An edge meeting the plane at a shallow angle turns the
                    // rounding of the integer clipper into a long slide along
                    // the edge: such cases are not compared.
                    const double df = pass < 2 ? std::fabs(a.z - b.z) : std::fabs(planeValue(a) - planeValue(b));
                    if (df < 0.1 * std::hypot(a.x - b.x, a.y - b.y, a.z - b.z)) return false;
                    const double t = pass < 2 ? ((pass == 0 ? farZ : nearZ) - a.z) / (b.z - a.z)
                                              : planeValue(a) / (planeValue(a) - planeValue(b));
                    next.push_back({a.x + t * (b.x - a.x), a.y + t * (b.y - a.y), a.z + t * (b.z - a.z),
                                    a.u + t * (b.u - a.u), a.v + t * (b.v - a.v)});
                }
            }
            poly.swap(next);
        }
        out = poly;
        return true;
    }
    static std::string Show(const std::vector<V3>& p) {
        std::string s;
        for (const V3& v : p) s += " (" + std::to_string(v.x) + "," + std::to_string(v.y) + "," + std::to_string(v.z) + " uv " + std::to_string(v.u) + "," + std::to_string(v.v) + ")";
        return s;
    }
    void ExpectSame(const std::vector<V3>& got, const std::vector<V3>& want, const std::string& what0) {
        const std::string what = what0 + "\n got" + Show(got) + "\n want" + Show(want);
        ASSERT_EQ(got.size(), want.size()) << what;
        // A new vertex is made from model positions rounded down (two floors
        // per interpolation, and a vertex may be remade on later planes), so
        // it may sit a few units off and slide along its edge where the edge
        // meets the plane at a shallow angle; it must stay on the reference
        // outline and near its vertex.
        const size_t n = got.size();
        for (size_t i = 0; i < n; ++i) {
            const V3& g = got[i];
            // The nearer of the two reference edges at vertex i, and the
            // texture coordinates there.
            double t0, t1;
            const V3 &p0 = want[(i + n - 1) % n], &w = want[i], &p1 = want[(i + 1) % n];
            const double d0 = SegmentDistance(g, p0, w, t0), d1 = SegmentDistance(g, w, p1, t1);
            const double onEdge = std::min(d0, d1);
            const double u = d0 < d1 ? p0.u + t0 * (w.u - p0.u) : w.u + t1 * (p1.u - w.u);
            const double v = d0 < d1 ? p0.v + t0 * (w.v - p0.v) : w.v + t1 * (p1.v - w.v);
            EXPECT_LT(onEdge, 8.0) << what << " vertex " << i;
            EXPECT_LT(std::hypot(g.x - w.x, g.y - w.y, g.z - w.z), 40.0) << what << " vertex " << i;
            // Texture coordinates: those of the reference vertex, or, when
            // the vertex slid, those at its place on the reference edge.
            const bool atVertex = std::fabs(g.u - w.u) < 6 && std::fabs(g.v - w.v) < 6;
            const bool onTheEdge = std::fabs(g.u - u) < 6 && std::fabs(g.v - v) < 6;
            EXPECT_TRUE(atVertex || onTheEdge) << what << " vertex " << i << " uv " << u << "," << v;
        }
    }
    static double SegmentDistance(const V3& p, const V3& a, const V3& b, double& t) {
        const double dx = b.x - a.x, dy = b.y - a.y, dz = b.z - a.z;
        const double len2 = dx * dx + dy * dy + dz * dz;
        t = len2 > 0 ? ((p.x - a.x) * dx + (p.y - a.y) * dy + (p.z - a.z) * dz) / len2 : 0;
        t = std::clamp(t, 0.0, 1.0);
        return std::hypot(p.x - (a.x + t * dx), p.y - (a.y + t * dy), p.z - (a.z + t * dz));
    }
};

}  // namespace

TEST_F(ClipTest, InitClipTraceAndTraps) {
    const std::string out = InitClipWith(WORK, 320, 240, 100, 0, 0x10000);
    EXPECT_EQ(out, "[InitClip] r4=-2145826020 r6=0 r7=65536 r8=2560 r5=3413 r3=6553 r2=4915\n");
    EXPECT_EQ(R32(CLIP_WORK_AREA), WORK);
    EXPECT_EQ(R32(CLIP_FAR), 0x10000u);
    // A zero width traps once (its inverse slope), a zero distance twice.
    std::string w0 = InitClipWith(WORK, 1, 240, 100, 0, 10);
    EXPECT_NE(w0.find("[PS1] BREAK instruction hit! Code: "), std::string::npos);
    EXPECT_EQ(R32(CLIP_INV_SLOPE_X), 0u);
    EXPECT_EQ(R32(CLIP_SLOPE_X), 0u);
    std::string d0 = InitClipWith(WORK, 320, 240, 0, 0, 10);
    size_t count = 0;
    for (size_t p = d0.find("BREAK"); p != std::string::npos; p = d0.find("BREAK", p + 1)) ++count;
    EXPECT_EQ(count, 2u);
    EXPECT_NE(d0.find("[InitClip] "), std::string::npos);
}

TEST_F(ClipTest, TriangleInsideIsKeptInOrder) {
    PutVertex(0, -20, -10, 300, 1, 2);
    PutVertex(1, 30, -10, 400, 3, 4);
    PutVertex(2, 0, 25, 500, 5, 6);
    // Vertices at odd addresses are read byte by byte.
    PutVertex(0, -20, -10, 300, 1, 2, 1);
    PutVertex(1, 30, -10, 400, 3, 4, 1);
    PutVertex(2, 0, 25, 500, 5, 6, 1);
    ASSERT_EQ(ClipTri(1), 3u);
    for (uint32_t k = 0; k < 3; ++k) EXPECT_EQ(R32(LISTS + 4 * k), WORK + 44 * k);
    EXPECT_EQ(R16(WORK + 0), uint16_t(-20));
    EXPECT_EQ(R16(WORK + 4), 300);
    EXPECT_EQ(int32_t(R32(WORK + 44 + CV_VIEW_Z)), 400);
    EXPECT_EQ(R8(WORK + 88 + CV_UV), 5);
    EXPECT_EQ(int32_t(R32(WORK + CV_Y_LIMIT)), (300 * slopeY) >> 12);
    EXPECT_EQ(int32_t(R32(WORK + CV_X_LIMIT)), (300 * slopeX) >> 12);
}

TEST_F(ClipTest, PlaneBoundaries) {
    // Exactly at the far plane is outside, exactly at the near plane inside,
    // exactly on a side plane inside.
    PutVertex(0, 0, 0, farZ, 0, 0);
    PutVertex(1, 10, 0, farZ, 0, 0);
    PutVertex(2, 0, 10, farZ, 0, 0);
    EXPECT_EQ(ClipTri(), 0u);
    PutVertex(0, 0, 0, nearZ, 0, 0);
    PutVertex(1, 10, 0, nearZ, 0, 0);
    PutVertex(2, 0, 10, nearZ, 0, 0);
    EXPECT_EQ(ClipTri(), 3u);
    const int32_t z = 500, lim = (z * slopeY) >> 12;
    PutVertex(0, 0, -lim, z, 0, 0);
    PutVertex(1, 10, -lim, z, 0, 0);
    PutVertex(2, 0, -lim, z + 10, 0, 0);
    EXPECT_EQ(ClipTri(), 3u);
    for (uint32_t k = 0; k < 3; ++k) EXPECT_EQ(R32(LISTS + 4 * k), WORK + 44 * k) << "no new records";
    // The other three side planes alike: y = y limit, x = -(x limit) and
    // x = x limit are inside (a vertex taken as outside would come back as
    // a new record on the plane).
    const int32_t limX = (z * slopeX) >> 12;
    struct Side {
        int sx, sy;  // which coordinate sits on its plane, and on which side
    };
    for (const Side& c : {Side{0, 1}, Side{-1, 0}, Side{1, 0}}) {
        SCOPED_TRACE(testing::Message() << c.sx << " " << c.sy);
        const int x = c.sx * limX, y = c.sy * lim;
        PutVertex(0, x, y, z, 0, 0);
        PutVertex(1, c.sx ? x : 10, c.sy ? y : 10, z, 0, 0);
        PutVertex(2, x, y, z + 10, 0, 0);
        EXPECT_EQ(ClipTri(), 3u);
        for (uint32_t k = 0; k < 3; ++k) EXPECT_EQ(R32(LISTS + 4 * k), WORK + 44 * k) << "no new records";
    }
}

TEST_F(ClipTest, EachPlaneAgainstFloatingClipper) {
    // A triangle well inside, with one vertex pushed out through each plane.
    const struct {
        const char* plane;
        int x, y, z;
    } out[] = {{"far", 0, 0, 1600}, {"near", 0, 0, 20}, {"bottom", 0, -900, 500},
               {"top", 0, 900, 500}, {"left", -1100, 0, 500}, {"right", 1100, 0, 500}};
    for (const auto& o : out) {
        PutVertex(0, -40, -30, 450, 10, 20);
        PutVertex(1, 50, -20, 520, 200, 30);
        PutVertex(2, o.x, o.y, o.z, 100, 250);
        const uint32_t n = ClipTri();
        std::vector<V3> ref;
        ASSERT_TRUE(Reference({{-40, -30, 450, 10, 20}, {50, -20, 520, 200, 30}, {double(o.x), double(o.y), double(o.z), 100, 250}}, ref));
        EXPECT_EQ(n, 4u) << o.plane;
        ExpectSame(Result(n), ref, o.plane);
    }
    // The new vertex on the near plane has view z = near within rounding.
    PutVertex(0, -40, -30, 450, 0, 0);
    PutVertex(1, 50, -20, 520, 0, 0);
    PutVertex(2, 0, 0, 20, 0, 0);
    const uint32_t n = ClipTri();
    bool sawNear = false;
    for (const V3& v : Result(n))
        if (std::fabs(v.z - nearZ) <= 2) sawNear = true;
    EXPECT_TRUE(sawNear);
}

TEST_F(ClipTest, RandomTrianglesAndQuadsAgainstFloatingClipper) {
    std::mt19937 rng(2024);
    auto rnd = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
    int compared = 0;
    for (int iter = 0; iter < 3000; ++iter) {
        const bool quad = iter % 2;
        std::vector<V3> in;
        for (int k = 0; k < (quad ? 4 : 3); ++k) {
            const int x = rnd(-700, 700), y = rnd(-600, 600), z = rnd(0, 1400), u = rnd(0, 255), v = rnd(0, 255);
            PutVertex(k, x, y, z, u, v);
            in.push_back({double(x), double(y), double(z), double(u), double(v)});
        }
        if (quad) {
            // A quad as the GPU orders it: its outline is 0, 1, 3, 2. Make
            // the four corners a convex quad around their centre.
            const int cx = rnd(-300, 300), cy = rnd(-300, 300), cz = rnd(200, 900), s = rnd(50, 600);
            const int corner[4][2] = {{-1, -1}, {1, -1}, {-1, 1}, {1, 1}};
            in.clear();
            for (int k = 0; k < 4; ++k) {
                const int x = cx + corner[k][0] * s, y = cy + corner[k][1] * s, z = cz + corner[k][0] * rnd(0, 300);
                PutVertex(k, x, y, z, 100 + 50 * corner[k][0], 100 + 50 * corner[k][1]);
                in.push_back({double(x), double(y), double(z), 100.0 + 50 * corner[k][0], 100.0 + 50 * corner[k][1]});
            }
            std::swap(in[2], in[3]);
        }
        std::vector<V3> ref;
        if (!Reference(in, ref)) continue;
        const uint32_t n = quad ? ClipQ() : ClipTri();
        ++compared;
        std::string what = "iteration " + std::to_string(iter) + ":";
        what += Show(in);
        ExpectSame(Result(n), ref, what);
        if (HasFailure()) break;
    }
    EXPECT_GT(compared, 1000);
}

TEST_F(ClipTest, BowTieOrderThroughClipPolygon) {
    // Records written directly, walked in the order given: a self-crossing
    // quad clips like the floating clipper walks the same outline.
    const double pts[4][3] = {{-300, -200, 400}, {300, -200, 400}, {-300, 200, 700}, {300, 200, 700}};
    std::vector<V3> in;
    for (uint32_t k = 0; k < 4; ++k) {
        const uint32_t rec = WORK + 44 * k;
        W32(rec + CV_MODEL_XY, (uint32_t(int32_t(pts[k][0])) & 0xFFFF) | (uint32_t(int32_t(pts[k][1])) << 16));
        W32(rec + CV_MODEL_Z, uint32_t(int32_t(pts[k][2])));
        Args(rec, rec + CV_VIEW_X, 0x80110000);
        Call(RotateTranslate);
        W32(rec + CV_X_LIMIT, uint32_t((int32_t(pts[k][2]) * slopeX) >> 12));
        W32(rec + CV_Y_LIMIT, uint32_t((int32_t(pts[k][2]) * slopeY) >> 12));
        W8(rec + CV_UV, uint8_t(k * 60));
        W8(rec + CV_UV + 1, uint8_t(k * 30));
        W32(LISTS + 4 * k, rec);
        in.push_back({pts[k][0], pts[k][1], pts[k][2], double(k * 60), double(k * 30)});
    }
    Args(4, LISTS);
    Call(ClipPolygon);
    std::vector<V3> ref;
    ASSERT_TRUE(Reference(in, ref));
    ExpectSame(Result(Result()), ref, "bow-tie");
    // The same corners through ClipQuad (the GPU's order) give the convex
    // outline 0, 1, 3, 2.
    for (int k = 0; k < 4; ++k) PutVertex(k, int(pts[k][0]), int(pts[k][1]), int(pts[k][2]), k * 60, k * 30);
    const uint32_t n = ClipQ();
    std::vector<V3> outline = {in[0], in[1], in[3], in[2]};
    ASSERT_TRUE(Reference(outline, ref));
    ExpectSame(Result(n), ref, "quad");
}

TEST_F(ClipTest, NothingWritesPastTheListsOrTheWorkArea) {
    // A ten-vertex zigzag crossing the side planes on every edge needs more
    // room than the lists and the 16 records have: the polygon is dropped and
    // nothing past them changes.
    const uint32_t lists = 0x80130000;
    const uint32_t guardList = lists + 80, guardWork = WORK + 44 * CLIP_MAX_RECORDS;
    W32(guardList, 0xDEADBEEF);
    for (uint32_t i = 0; i < 16; ++i) W32(guardWork + 4 * i, 0xC0FFEE00u + i);
    for (uint32_t k = 0; k < 10; ++k) {
        const uint32_t rec = WORK + 44 * k;
        const int32_t x = (k % 2) ? 900 : -900, y = int32_t(k) * 40 - 200, z = 500;
        W32(rec + CV_MODEL_XY, (uint32_t(x) & 0xFFFF) | (uint32_t(y) << 16));
        W32(rec + CV_MODEL_Z, uint32_t(z));
        Args(rec, rec + CV_VIEW_X, 0x80110000);
        Call(RotateTranslate);
        W32(rec + CV_X_LIMIT, uint32_t((z * slopeX) >> 12));
        W32(rec + CV_Y_LIMIT, uint32_t((z * slopeY) >> 12));
        W32(lists + 4 * k, rec);
    }
    Args(10, lists);
    Call(ClipPolygon);
    EXPECT_LE(Result(), CLIP_LIST_CAPACITY);
    EXPECT_EQ(R32(guardList), 0xDEADBEEFu);
    for (uint32_t i = 0; i < 16; ++i) EXPECT_EQ(R32(guardWork + 4 * i), 0xC0FFEE00u + i);
    // A count beyond the lists is refused.
    Args(11, lists);
    Call(ClipPolygon);
    EXPECT_EQ(Result(), 0u);
    EXPECT_EQ(R32(guardList), 0xDEADBEEFu);
}

TEST_F(ClipTest, InterpolateWithZeroDenominator) {
    const uint32_t a = WORK, b = WORK + 44, out = WORK + 88;
    W32(a + CV_MODEL_XY, 10 | (20u << 16));
    W32(a + CV_MODEL_Z, 300);
    W8(a + CV_UV, 7);
    W32(b + CV_MODEL_XY, 50 | (60u << 16));
    W32(b + CV_MODEL_Z, 700);
    Args(a, b, out, 123);
    StackArg(0, 0);
    Call(ClipInterpolate);
    // t = 0: the new vertex equals A.
    EXPECT_EQ(R32(out + CV_MODEL_XY), 10u | (20u << 16));
    EXPECT_EQ(R32(out + CV_MODEL_Z), 300u);
    EXPECT_EQ(R8(out + CV_UV), 7);
    EXPECT_EQ(int32_t(R32(out + CV_VIEW_Z)), 300);
    // Half way.
    Args(a, b, out, 1);
    StackArg(0, 2);
    Call(ClipInterpolate);
    EXPECT_EQ(R32(out + CV_MODEL_Z), 500u);
    EXPECT_EQ(int32_t(R32(out + CV_Y_LIMIT)), (500 * slopeY) >> 12);
}

TEST_F(ClipTest, ProjectionRoutines) {
    W32(VERTS, 40 | (uint32_t(-20) << 16));
    W32(VERTS + 4, 800);
    Args(VERTS, 0x80110000, 0x80110004, 0x80110008);
    Call(ProjectVertex);
    EXPECT_EQ(Result(), 800u >> 2);
    EXPECT_EQ(R32(0x80110000), G(GTE_SXY2));
    EXPECT_EQ(int16_t(R32(0x80110000) & 0xFFFF), 160 + int32_t((GTE_Divide(160, 800) * 40) >> 16));
    EXPECT_EQ(R32(0x80110004), G(GTE_IR0));
    EXPECT_EQ(R32(0x80110008), G(GTE_FLAG));
    EXPECT_EQ(cpu[V1], G(GTE_FLAG));
    // Overflow still leaves the three words.
    W32(VERTS + 4, 0);
    Call(ProjectVertex);
    EXPECT_TRUE(R32(0x80110008) & 0x80020000u);
    EXPECT_EQ(R32(0x80110008), cpu[V1]);
    G(GTE_TRX) = 5;
    W32(VERTS + 4, 100);
    W32(0x80110020, 0xEEEEEEEE);
    Args(VERTS, 0x80110010, 0x80110020);
    Call(RotateTranslate);
    EXPECT_EQ(R32(0x80110020), G(GTE_FLAG)) << "FLAG to the word at a2";
    EXPECT_EQ(int32_t(R32(0x80110010)), 45);
    EXPECT_EQ(int32_t(R32(0x80110014)), -20);
    EXPECT_EQ(int32_t(R32(0x80110018)), 100);
    EXPECT_EQ(Result(), R32(0x80110020));
    // Clip and project: every output record gets its screen word and depth cue.
    G(GTE_TRX) = 0;
    PutVertex(0, -40, -30, 450, 0, 0);
    PutVertex(1, 50, -20, 520, 0, 0);
    PutVertex(2, 0, 0, 20, 0, 0);
    Args(VERTS, VERTS + 16, VERTS + 32, UVS);
    StackArg(0, UVS + 4);
    StackArg(1, UVS + 8);
    StackArg(2, LISTS);
    Call(ClipProjectTriangle);
    ASSERT_EQ(Result(), 4u);
    for (uint32_t i = 0; i < 4; ++i) {
        const uint32_t rec = R32(LISTS + 4 * i);
        W32(VERTS + 64, R32(rec));
        W32(VERTS + 68, R32(rec + 4));
        Args(VERTS + 64, 0x80110030, 0x80110034, 0x80110038);
        Call(ProjectVertex);
        EXPECT_EQ(R32(rec + CV_SCREEN_XY), R32(0x80110030)) << i;
        EXPECT_EQ(R32(rec + CV_DEPTH_CUE), R32(0x80110034)) << i;
    }
}

TEST_F(ClipTest, CoprocessorAndDepthCueSetUp) {
    for (size_t i = 0; i < 64; ++i) G(i) = 0;
    cpu[V0] = 0x5A5A5A5A;
    EXPECT_EQ(CallCapture(DM_InitGeom), "DM_InitGeom\n");
    EXPECT_EQ(G(GTE_ZSF3), 341u);
    EXPECT_EQ(G(GTE_ZSF4), 256u);
    EXPECT_EQ(G(GTE_H), 1000u);
    EXPECT_EQ(G(GTE_DQA), 0xFFFFEF9Eu);
    EXPECT_EQ(G(GTE_DQB), 0x140000u);
    EXPECT_EQ(G(GTE_OFX), 160u << 16);
    EXPECT_EQ(G(GTE_OFY), 120u << 16);
    EXPECT_EQ(Result(), 0u);
    for (size_t i = 0; i < 64; ++i) EXPECT_EQ(GteRegisterFile[i], G(i));
    cpu[V0] = 77;
    Args(100, 1000);
    Call(SetDepthCueNear);
    EXPECT_EQ(int32_t(G(GTE_DQA)), -32);
    EXPECT_EQ(G(GTE_DQB), 0x1400000u);
    EXPECT_EQ(GteRegisterFile[GTE_DQA], G(GTE_DQA));
    EXPECT_EQ(cpu[V0], 77u);
    // DQA keeps the low 16 bits of the quotient, sign-extended.
    Args(200000, 1);
    Call(SetDepthCueNear);
    EXPECT_EQ(G(GTE_DQA), uint32_t(int32_t(int16_t(uint16_t(uint32_t(200000 * -320))))));
    Args(100, 0);
    EXPECT_NE(CallCapture(SetDepthCueNear).find("[PS1] BREAK instruction hit! Code: "), std::string::npos);
    EXPECT_EQ(G(GTE_DQA), 0u);
}
