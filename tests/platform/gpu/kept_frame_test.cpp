// The frame kept for the pictures between game frames: the coprocessor's
// projections found again by their screen words when the packet parser
// builds a polygon, a word two models gave told apart by the set-up every
// corner shares, the world told from the camera's own space by where the
// translation came from, and the corners projected again for a moved
// camera.
//
// Expected screen places come from the perspective rule: x = 160 + 200 x
// X / Z and y = 120 + 200 x Y / Z, in whole units (the projection distance
// 200, the screen offset (160, 120)).
#include "platform/gpu/kept_frame.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "platform/geometry/gte.h"
#include "platform/geometry/projection_log.h"
#include "platform/gpu/packet_parser.h"
#include "tests/platform/gpu/render_stand_ins.h"

namespace {

uint32_t W(int x, int y) { return (uint32_t(uint16_t(y)) << 16) | uint16_t(x); }

// The camera's matrix as the game keeps it in RAM: a GeoMatrix (nine s16,
// a pad, three s32 of translation), here the identity at the origin.
struct GeoMatrix {
    int16_t m[9];
    int16_t pad;
    int32_t t[3];
};
static_assert(sizeof(GeoMatrix) == 32, "the console's GeoMatrix");

struct KeptFrameTest : GpuFixture {
    GeoMatrix camera{{4096, 0, 0, 0, 4096, 0, 0, 0, 4096}, 0, {0, 0, 0}};
    uint32_t r[GTE_REGISTER_COUNT] = {};

    void SetUp() override {
        GpuFixture::SetUp();
        ProjectionLog_SetRecording(true, reinterpret_cast<const uint8_t*>(&camera));
        KeptFrame_ForgetBuilding();
        r[GTE_H] = 200;
        r[GTE_OFX] = 160u << 16;
        r[GTE_OFY] = 120u << 16;
    }
    void TearDown() override {
        ProjectionLog_SetRecording(false, nullptr);
        GpuFixture::TearDown();
    }
    // RT = the camera's matrix (identity), TR as given.
    void Place(int32_t x, int32_t y, int32_t z) {
        r[GTE_RT11RT12] = 4096;
        r[GTE_RT13RT21] = 0;
        r[GTE_RT22RT23] = 4096;
        r[GTE_RT31RT32] = 0;
        r[GTE_RT33] = 4096;
        r[GTE_TRX] = uint32_t(x);
        r[GTE_TRY] = uint32_t(y);
        r[GTE_TRZ] = uint32_t(z);
    }
    // The game's way into the world: RotateTranslate of a position under the
    // camera's matrix (MVMVA sf 1, RT x V0 + TR), its result the model's TR.
    void PlaceThroughCamera(int16_t x, int16_t y, int16_t z) {
        Place(0, 0, 0);
        r[GTE_VXY0] = W(x, y);
        r[GTE_VZ0] = uint32_t(uint16_t(z));
        GTE_ExecuteOn(r, 0x4A480012);
        Place(int32_t(r[GTE_MAC1]), int32_t(r[GTE_MAC2]), int32_t(r[GTE_MAC3]));
    }
    // RTPS (sf 1) of one model vertex: its screen word.
    uint32_t Project(int16_t x, int16_t y, int16_t z) {
        r[GTE_VXY0] = W(x, y);
        r[GTE_VZ0] = uint32_t(uint16_t(z));
        GTE_ExecuteOn(r, 0x4A180001);
        return r[GTE_SXY2];
    }
    // A flat triangle (code 0x20) of three screen words; its first vertex.
    uint32_t Triangle(uint32_t a, uint32_t b, uint32_t c) {
        const uint32_t first = VertexCount;
        const uint32_t packet[5] = {4u << 24, 0x20808080u, a, b, c};
        ParsePrimitive(packet, 5);
        return first;
    }
    const KeptPolygon* TagOf(uint32_t firstVertex) const {
        for (uint32_t i = 0; i < KeptFrame.polygonCount; ++i)
            if (KeptFrame.polygons[i].firstVertex == firstVertex) return &KeptFrame.polygons[i];
        return nullptr;
    }
};

// Two models give (160, 120): one at depth 1000, the other at 2000. Each
// triangle takes the record of the set-up its other corners share; a
// triangle whose corners no one set-up gave, or one with a corner nothing
// projected, is drawn as it is.
TEST_F(KeptFrameTest, AScreenWordTwoModelsGaveIsFoundUnderThePolygonsOwnSetUp) {
    PlaceThroughCamera(0, 0, 1000);
    const uint32_t a0 = Project(0, 0, 0), a1 = Project(100, 0, 0), a2 = Project(0, 100, 0);
    PlaceThroughCamera(0, 0, 2000);
    const uint32_t b0 = Project(0, 0, 0), b1 = Project(100, 0, 0), b2 = Project(0, 100, 0);
    ASSERT_EQ(a0, W(160, 120));
    ASSERT_EQ(b0, a0) << "one screen word from two points";
    ASSERT_NE(a1, b1);
    ASSERT_NE(a2, b2);

    const uint32_t near = Triangle(a0, a1, a2);
    const uint32_t far = Triangle(b0, b1, b2);
    const uint32_t mixed = Triangle(a0, a1, b1);
    const uint32_t flat2d = Triangle(a0, a1, W(5, 5));
    EXPECT_EQ(KeptFrameTags.polygons, 4u);
    EXPECT_EQ(KeptFrameTags.tagged, 2u);
    EXPECT_GE(KeptFrameTags.sharedCorners, 2u) << "(160, 120) in the near and the far triangle";
    KeptFrame_Capture(VertexCount);
    const ProjectionFrame& f = *KeptFrame.projections;
    const KeptPolygon* n = TagOf(near);
    const KeptPolygon* fa = TagOf(far);
    ASSERT_NE(n, nullptr);
    ASSERT_NE(fa, nullptr);
    EXPECT_EQ(f.records[n->record[0]].sum[2], int64_t(1000) * 4096);
    EXPECT_EQ(f.records[fa->record[0]].sum[2], int64_t(2000) * 4096);
    EXPECT_EQ(f.records[fa->record[1]].sum[0], int64_t(100) * 4096);
    EXPECT_EQ(TagOf(mixed), nullptr) << "no set-up gave all three corners";
    EXPECT_EQ(TagOf(flat2d), nullptr) << "a corner the coprocessor never projected";
    EXPECT_TRUE(n->world && fa->world);
}

// A model whose translation is the camera's transform of a position is in
// the world; one whose translation is its own (a weapon held in front of
// the eye) is in the camera's space and keeps its place when the camera
// moves.
TEST_F(KeptFrameTest, TheWorldIsWhatTheCameraPlaced) {
    PlaceThroughCamera(0, 0, 2000);
    const uint32_t w0 = Project(0, 0, 0), w1 = Project(100, 0, 0), w2 = Project(0, 100, 0);
    Place(0, 0, 1500);  // not a transform of the camera's
    const uint32_t v0 = Project(-40, 0, 0), v1 = Project(40, 0, 0), v2 = Project(0, 60, 0);
    // The camera's matrix with a translation of its own: a transform under
    // it is the camera's only with that translation.
    camera.t[2] = 7;
    PlaceThroughCamera(0, 0, 3000);
    const uint32_t o0 = Project(0, 0, 0), o1 = Project(50, 0, 0), o2 = Project(0, 50, 0);
    const uint32_t world = Triangle(w0, w1, w2), held = Triangle(v0, v1, v2), other = Triangle(o0, o1, o2);
    KeptFrame_Capture(VertexCount);
    ASSERT_NE(TagOf(world), nullptr);
    ASSERT_NE(TagOf(held), nullptr);
    ASSERT_NE(TagOf(other), nullptr);
    EXPECT_TRUE(TagOf(world)->world);
    EXPECT_FALSE(TagOf(held)->world);
    EXPECT_FALSE(TagOf(other)->world) << "RT matched, TR did not";
    EXPECT_EQ(KeptFrame.worldPolygons, 1u);
}

// The camera moved 500 units forward: the world's triangle at depth 2000
// comes to 1500 and its corners to 160 + 200 x 100 / 1500 = 173.3 and
// 120 + 200 x 100 / 1500 = 133.3; the held one stays; the vertex list's
// other entries (the untagged 2D triangle) are copied. A corner that comes
// behind the camera leaves its triangle out (all three on one point).
TEST_F(KeptFrameTest, AMovedCameraProjectsTheKeptCornersAgain) {
    PlaceThroughCamera(0, 0, 2000);
    const uint32_t world = Triangle(Project(0, 0, 0), Project(100, 0, 0), Project(0, 100, 0));
    PlaceThroughCamera(0, 0, 400);
    const uint32_t near = Triangle(Project(0, 0, 0), Project(100, 0, 0), Project(0, 100, 200));
    Place(0, 0, 1500);
    const uint32_t held = Triangle(Project(-40, 0, 0), Project(40, 0, 0), Project(0, 60, 0));
    const uint32_t flat2d = Triangle(W(10, 10), W(20, 10), W(10, 20));
    KeptFrame_Capture(VertexCount);
    std::vector<BatchVertex> out(KeptFrame.vertexCount);

    CameraMove still{{1, 0, 0, 0, 1, 0, 0, 0, 1}, {0, 0, 0}};
    KeptFrame_Reproject(still, out.data());
    for (uint32_t i = 0; i < KeptFrame.vertexCount; ++i) {
        EXPECT_EQ(out[i].x, KeptFrame.vertices[i].x) << i;
        EXPECT_EQ(out[i].y, KeptFrame.vertices[i].y) << i;
    }

    // A camera-space point c goes to D x (c + t): forward by 500 is t =
    // (0, 0, -500).
    CameraMove forward{{1, 0, 0, 0, 1, 0, 0, 0, 1}, {0, 0, -500}};
    const ReprojectStats st = KeptFrame_Reproject(forward, out.data());
    auto at = [&](uint32_t v) { return std::pair<int, int>(out[v].x, out[v].y); };
    EXPECT_EQ(at(world + 0), std::make_pair(160, 120));
    EXPECT_EQ(at(world + 1), std::make_pair(173, 120));
    EXPECT_EQ(at(world + 2), std::make_pair(160, 133));
    EXPECT_EQ(at(held + 0), std::make_pair(int(KeptFrame.vertices[held].x), int(KeptFrame.vertices[held].y)));
    EXPECT_EQ(at(held + 2), std::make_pair(int(KeptFrame.vertices[held + 2].x), int(KeptFrame.vertices[held + 2].y)));
    EXPECT_EQ(at(flat2d + 1), std::make_pair(20, 10));
    // The near triangle's corners come to depths -100 and 100: left out.
    EXPECT_EQ(st.polygonsHidden, 1u);
    EXPECT_EQ(at(near + 1), at(near + 0));
    EXPECT_EQ(at(near + 2), at(near + 0));
    EXPECT_EQ(st.polygonsMoved, 2u);

    // Turned a quarter about the vertical axis (x to z): the far triangle's
    // corner (100, 0, 2000) comes to (2000, 0, -100) - behind the camera.
    CameraMove turned{{0, 0, 1, 0, 1, 0, -1, 0, 0}, {0, 0, 0}};
    KeptFrame_Reproject(turned, out.data());
    EXPECT_EQ(at(world + 1), at(world + 0));
}

}  // namespace
