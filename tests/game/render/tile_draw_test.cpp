// The depth-cued tile drawers at the packet level: what each polygon becomes
// (gouraud textured packets lit once and faded per vertex), where it is
// linked, which polygons go through the clipper, the clipped polygon's fan,
// and the subdivided copy of a tile object.
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstdint>
#include <set>
#include <vector>

#include "console/geometry/clip.h"
#include "core/call.h"
#include "game/render/graphics.h"
#include "game/render/model_draw.h"
#include "game/render/scroll_textures.h"
#include "game/render/tile_draw.h"
#include "game/render/vertex_cache.h"
#include "tests/game/render/tile_support.h"
#include "tests/support/guest_fixture.h"

using namespace tiletest;
using tools::TmdObject;
using tools::TmdPolygon;
using tools::TmdVector;

namespace {

constexpr uint32_t SENTINEL = 0x5EEDF00D;

TmdPolygon Textured(uint32_t header, std::array<uint16_t, 4> v, uint16_t normal, uint16_t tpage, uint16_t clut) {
    TmdPolygon p;
    p.header = header;
    p.vertex = v;
    p.normal = {normal, normal, normal, normal};
    p.tpage = tpage;
    p.clut = clut;
    for (int i = 0; i < 4; ++i) {
        p.u[size_t(i)] = uint8_t(10 + 40 * i);
        p.v[size_t(i)] = uint8_t(200 - 30 * i);
    }
    return p;
}

struct TileDrawTest : GuestFixture {
    Lighting light;

    void SetUp() override {
        GuestFixture::SetUp();
        FrameTables(ram, cpu);
        Core_Call(ram, cpu, InitClip, {0x80194B1C, 320, 240, 100, 0, 0x10000});
        // One light from above (y is negative upward), reddish, on a dim
        // blue-green back colour.
        light.light = {0, -4096, 0, 0, 0, 0, 0, 0, 0};
        light.colour = {3000, 0, 0, 1500, 0, 0, 500, 0, 0};
        light.back = {20, 60, 90};
        for (uint32_t i = 0; i < 20; ++i) W32(CLIP_RECORD_LISTS + 4 * i, SENTINEL);
    }

    void View(int32_t tz, uint32_t h, int32_t fog) {
        SetView(ram, cpu, tz, h, light);
        Core_Call(ram, cpu, SetFogDistance, {uint32_t(fog)});
    }

    uint32_t Current() const { return R32(PACKET_BUFFERS + PB_CURRENT); }
    bool ClipperRan() const { return R32(CLIP_RECORD_LISTS) != SENTINEL; }

    void DrawTiles(uint32_t obj) {
        Core_Call(ram, cpu, SelectTmdObject, {obj});
        Core_Call(ram, cpu, DrawTilePolygons, {obj});
    }
    void DrawDepthCued(uint32_t obj, uint32_t offset) {
        Core_Call(ram, cpu, SelectTmdObject, {obj});
        Core_Call(ram, cpu, DrawDepthCuedModel, {obj, offset, 0});
    }

    struct Entry {
        uint32_t xy;
        int32_t depth, fog;
    };
    Entry CacheEntry(uint32_t vertex) const {
        const uint32_t e = SCREEN_VERTEX_CACHE + 8 * vertex;
        return Entry{R32(e), int16_t(R16(e + 4)), int16_t(R16(e + 6))};
    }

    // The packet must be the gouraud form of polygon p: corners from the
    // cache, texture words from the primitive, colours lit and faded per
    // corner.
    void ExpectPacket(uint32_t packet, const TmdPolygon& p, const std::array<int, 3>& normal, uint8_t code) {
        const int n = (p.header >> 24 & 0x08) ? 4 : 3;
        const auto words = tools::EncodeTmdPolygon(p);
        EXPECT_EQ(R8(packet + 3), n == 4 ? 12 : 9);
        EXPECT_EQ(R8(packet + 7), code);
        for (int i = 0; i < n; ++i) {
            const Entry e = CacheEntry(p.vertex[size_t(i)]);
            const uint32_t at = packet + 12 * uint32_t(i);
            EXPECT_EQ(R32(at + 8), e.xy) << "corner " << i;
            EXPECT_EQ(R32(at + 12), words[size_t(i)]) << "corner " << i;
            const auto want = ExpectedColour(light, normal, e.fog);
            const auto got = Channels(R32(at + 4));
            for (int c = 0; c < 3; ++c)
                EXPECT_NEAR(got[size_t(c)], want[size_t(c)], 1.01) << "corner " << i << " channel " << c << " fog " << e.fog;
        }
    }
};

TEST_F(TileDrawTest, PlainDrawerLightsOnceAndFadesEachCornerByItsFog) {
    // Fog distance 4000: the depth-cue factor runs from 0 at z 2000 to 4096
    // at z 10000, so corners at z 4096..8096 fade each by its own amount.
    View(4096, 256, 4000);
    TmdObject o;
    o.vertices = {{0, 0, 0}, {600, 0, 2000}, {0, 600, 4000}, {600, 600, 1000}, {-600, 0, 3000}};
    o.normals = {{0, -4096, 0}, {0, -2896, -2896}};
    o.polygons = {
        Textured(FT3_LIT, {0, 1, 2, 0}, 0, 0x0108, 0x7C20),          // front-facing triangle
        Textured(FT4_LIT, {0, 1, 2, 3}, 1, 0x0109, 0x7C21),          // front-facing quad
        Textured(FT3_LIT | 0x02000000, {0, 3, 2, 0}, 0, 0x012A, 0),  // semi-transparent
        Textured(FT3_LIT, {0, 2, 1, 0}, 0, 0x0108, 0),               // back face
        Textured(GT3_LIT, {0, 1, 2, 0}, 0, 0x0108, 0),               // not a tile kind
    };
    PlaceTmd(ram, cpu, {o});
    const uint32_t start = Current();
    DrawTiles(0);
    // Three packets: 40 + 52 + 40 bytes; the culled and the skipped
    // primitives take no room.
    EXPECT_EQ(Current() - start, 132u);
    const auto linked = AllLinked(ram);
    ASSERT_EQ(linked.size(), 3u);
    auto indexOf = [&](std::initializer_list<uint16_t> vs) {
        int32_t sum = 0;
        for (uint16_t v : vs) sum += CacheEntry(v).depth;
        return uint32_t((vs.size() == 3 ? sum / 3 : sum >> 2) + 240);
    };
    ASSERT_EQ(PacketsAt(ram, indexOf({0, 1, 2})).size() + PacketsAt(ram, indexOf({0, 1, 2, 3})).size() +
                  PacketsAt(ram, indexOf({0, 3, 2})).size(),
              3u);
    // Packets in allocation order.
    ExpectPacket(start, o.polygons[0], {0, -4096, 0}, 0x34);
    ExpectPacket(start + 40, o.polygons[1], {0, -2896, -2896}, 0x3C);
    ExpectPacket(start + 92, o.polygons[2], {0, -4096, 0}, 0x36);
    EXPECT_EQ(PacketsAt(ram, indexOf({0, 1, 2}))[0], start);
    EXPECT_EQ(PacketsAt(ram, indexOf({0, 1, 2, 3}))[0], start + 40);
    // The corners really were faded by different amounts.
    EXPECT_NE(CacheEntry(0).fog, CacheEntry(2).fog);
}

TEST_F(TileDrawTest, PlainDrawerLinksOnlyInsideTheTable) {
    // All corners at one depth: mean depth + 240 is the entry.
    TmdObject o;
    o.vertices = {{0, 0, 0}, {3000, 0, 0}, {0, 3000, 0}};
    o.normals = {{0, -4096, 0}};
    o.polygons = {Textured(FT3_LIT, {0, 1, 2, 0}, 0, 0x0108, 0)};
    PlaceTmd(ram, cpu, {o});
    struct Case {
        int32_t z;
        bool linked;
        uint32_t index;
    } cases[] = {{31804, true, 8191}, {31808, false, 0}, {4000, true, 1240}};
    for (const auto& c : cases) {
        FrameTables(ram, cpu);
        View(c.z, 256, 23000);
        const uint32_t start = Current();
        DrawTiles(0);
        EXPECT_EQ(Current() - start, 40u) << "z " << c.z;  // built either way
        const auto linked = AllLinked(ram);
        if (!c.linked) {
            EXPECT_TRUE(linked.empty()) << "z " << c.z;
            continue;
        }
        ASSERT_EQ(linked.size(), 1u) << "z " << c.z;
        EXPECT_EQ(linked[0].index, c.index) << "z " << c.z;
    }
}

TEST_F(TileDrawTest, AFullPacketBufferEndsTheFrame) {
    View(4096, 256, 23000);
    TmdObject o;
    o.vertices = {{0, 0, 0}, {600, 0, 0}, {0, 600, 0}};
    o.normals = {{0, -4096, 0}};
    o.polygons = {Textured(FT3_LIT, {0, 1, 2, 0}, 0, 0x0108, 0), Textured(FT3_LIT, {0, 1, 2, 0}, 0, 0x0108, 0),
                  Textured(FT3_LIT, {0, 1, 2, 0}, 0, 0x0108, 0)};
    PlaceTmd(ram, cpu, {o});
    const uint32_t start = Current();
    W32(PACKET_BUFFERS + PB_END, start + 40 + 39);  // room for one packet
    const uint32_t after = start + 40;
    W32(after, 0xAAAAAAAA);
    DrawTiles(0);
    EXPECT_EQ(AllLinked(ram).size(), 1u);
    EXPECT_EQ(Current(), start + 80);  // the failed reservation stays
    EXPECT_EQ(R32(after), 0xAAAAAAAAu);
    DrawTiles(0);  // and every later one fails too
    EXPECT_EQ(AllLinked(ram).size(), 1u);
}

TEST_F(TileDrawTest, HostileObjectsDrawNothingAndEnd) {
    View(4096, 256, 23000);
    TmdObject o;
    o.vertices = {{0, 0, 0}, {600, 0, 0}, {0, 600, 0}};
    o.normals = {{0, -4096, 0}};
    o.polygons = {Textured(FT3_LIT, {0, 1, 2, 0}, 0, 0x0108, 0)};
    PlaceTmd(ram, cpu, {o});
    // An object the table does not have.
    DrawTiles(1);
    Core_Call(ram, cpu, DrawDepthCuedModel, {7, 240, 0});
    EXPECT_TRUE(AllLinked(ram).empty());
    // A primitive count that runs through all of RAM ends, and the packets
    // stay in the packet buffer.
    W32(TILE_TMD + 12 + 20, 0xFFFFFFFF);
    const auto t0 = std::chrono::steady_clock::now();
    DrawTiles(0);
    Core_Call(ram, cpu, DrawDepthCuedModel, {0, 240, 0});
    EXPECT_LT(std::chrono::steady_clock::now() - t0, std::chrono::seconds(20));
    for (const auto& l : AllLinked(ram)) {
        EXPECT_GE(l.packet, PACKET_AREA_START);
        EXPECT_LT(l.packet, PACKET_AREA_START + PACKET_BUFFER_SIZE);
    }
}

TEST_F(TileDrawTest, DepthCuedDrawerClampsItsIndexAndWraps) {
    // The direct path needs every corner's coprocessor flag to be the
    // depth-cue range bit alone: the factor out of range and no overflow.
    struct Case {
        int32_t z;
        uint32_t h, offset;
        int32_t fog;
        int16_t size;  // about 50 pixels on screen
        uint32_t index;
    } cases[] = {
        {20, 16, 0, 23000, 60, 16},        // mean depth 5, raised to 16
        {32000, 200, 240, 2000, 8000, 48},  // mean depth 8000: 8240 & 0x1FFF
        {4000, 200, 100, 23000, 1000, 1100},
    };
    for (const auto& c : cases) {
        TmdObject o;
        o.vertices = {{0, 0, 0}, {c.size, 0, 0}, {0, c.size, 0}};
        o.normals = {{0, -4096, 0}};
        o.polygons = {Textured(FT3_LIT | 0x02000000, {0, 1, 2, 0}, 0, 0x0108, 0x7C00)};
        PlaceTmd(ram, cpu, {o});
        FrameTables(ram, cpu);
        View(c.z, c.h, c.fog);
        DrawDepthCued(0, c.offset);
        EXPECT_FALSE(ClipperRan()) << "z " << c.z;
        const auto linked = AllLinked(ram);
        ASSERT_EQ(linked.size(), 1u) << "z " << c.z;
        EXPECT_EQ(linked[0].index, c.index) << "z " << c.z;
        EXPECT_EQ(R8(linked[0].packet + 7), 0x36) << "z " << c.z;
        const auto words = tools::EncodeTmdPolygon(o.polygons[0]);
        for (int i = 0; i < 3; ++i) EXPECT_EQ(R32(linked[0].packet + 12 + 12 * uint32_t(i)), words[size_t(i)]);
    }
}

TEST_F(TileDrawTest, LongScreenEdgesAndFlaggedCornersGoThroughTheClipper) {
    // Fog distance 0 puts every factor out of range, so only the polygon's
    // size decides. The projected y of a vertex is measured first, so the
    // span is exact whatever the division rounds.
    const int32_t z = 1000;
    const uint32_t h = 200;
    auto projectedY = [&](int16_t y) {
        View(z, h, 0);
        TmdObject one;
        one.vertices = {{0, y, 0}};
        PlaceTmd(ram, cpu, {one}, 0x80120000);
        Core_Call(ram, cpu, SelectTmdObject, {0});
        Core_Call(ram, cpu, CalcVertexDepthFogClip, {1});
        return int(int16_t(R16(SCREEN_VERTEX_CACHE + 2)));
    };
    const int top = projectedY(-1200);
    int16_t y511 = -1200, y512 = -1200;
    for (int16_t y = 1000; y < 1800; ++y) {
        const int span = projectedY(y) - top;
        if (span == 511) y511 = y;
        if (span == 512 && y512 == -1200) y512 = y;
    }
    ASSERT_NE(y511, -1200);
    ASSERT_NE(y512, -1200);
    for (int16_t y : {y511, y512}) {
        FrameTables(ram, cpu);
        for (uint32_t i = 0; i < 20; ++i) W32(CLIP_RECORD_LISTS + 4 * i, SENTINEL);
        View(z, h, 0);
        TmdObject o;
        o.vertices = {{0, -1200, 0}, {300, -1200, 0}, {0, y, 0}};
        o.normals = {{0, -4096, 0}};
        o.polygons = {Textured(FT3_LIT, {0, 1, 2, 0}, 0, 0x0108, 0)};
        PlaceTmd(ram, cpu, {o});
        DrawDepthCued(0, 240);
        EXPECT_EQ(ClipperRan(), y == y512) << "span " << (y == y512 ? 512 : 511);
        // Either way the triangle is drawn.
        EXPECT_GE(AllLinked(ram).size(), 1u);
    }

    // A quad whose outline edges are short enough but whose diagonal 1-2
    // is 1200 pixels wide.
    FrameTables(ram, cpu);
    View(200, 200, 0);
    TmdObject q;
    q.vertices = {{0, -300, 0}, {600, 0, 0}, {-600, 0, 0}, {0, 300, 0}};
    q.normals = {{0, -4096, 0}};
    q.polygons = {Textured(FT4_LIT, {0, 1, 2, 3}, 0, 0x0108, 0)};
    PlaceTmd(ram, cpu, {q});
    DrawDepthCued(0, 240);
    EXPECT_TRUE(ClipperRan());
}

// A horizontal screen edge beyond 1023 pixels, either way, sends a triangle
// through the clipper; 1023 is drawn directly. Each of the three edges is
// tested: here only one edge of each triangle is long (the third corner
// lies half-way), the edge 0-1 one way and the other, and the closing edge
// 2-0 one way and the other.
TEST_F(TileDrawTest, HorizontalEdgesBeyond1023PixelsEitherWayGoThroughTheClipper) {
    const int32_t z = 1000;
    const uint32_t h = 200;
    auto projectedX = [&](int16_t x) {
        View(z, h, 0);
        TmdObject one;
        one.vertices = {{x, 0, 0}};
        PlaceTmd(ram, cpu, {one}, 0x80120000);
        Core_Call(ram, cpu, SelectTmdObject, {0});
        Core_Call(ram, cpu, CalcVertexDepthFogClip, {1});
        return int(int16_t(R16(SCREEN_VERTEX_CACHE)));
    };
    const int16_t left = -2560;
    const int leftX = projectedX(left);
    int16_t x1023 = left, x1024 = left;
    for (int16_t x = 2000; x < 3200; ++x) {
        const int span = projectedX(x) - leftX;
        if (span == 1023) x1023 = x;
        if (span == 1024 && x1024 == left) x1024 = x;
    }
    ASSERT_NE(x1023, left);
    ASSERT_NE(x1024, left);
    for (int16_t right : {x1023, x1024}) {
        const int16_t mid = int16_t((left + right) / 2);
        const TmdVector l{left, 0, 0}, r{right, 0, 0}, m{mid, 300, 0};
        // Front-facing on screen (x right, y down) when the corners run
        // clockwise: those are drawn, by either path.
        const struct {
            const char* what;
            std::vector<TmdVector> corners;
            bool front;
        } shapes[] = {
            {"edge 0-1 left to right", {l, r, m}, true},
            {"edge 0-1 right to left", {r, l, m}, false},
            {"edge 1-2 left to right", {m, l, r}, true},
            {"edge 1-2 right to left", {m, r, l}, false},
            {"edge 2-0 right to left", {l, m, r}, false},
            {"edge 2-0 left to right", {r, m, l}, true},
        };
        for (const auto& shape : shapes) {
            FrameTables(ram, cpu);
            for (uint32_t i = 0; i < 20; ++i) W32(CLIP_RECORD_LISTS + 4 * i, SENTINEL);
            View(z, h, 0);
            TmdObject o;
            o.vertices = shape.corners;
            o.normals = {{0, -4096, 0}};
            o.polygons = {Textured(FT3_LIT, {0, 1, 2, 0}, 0, 0x0108, 0)};
            PlaceTmd(ram, cpu, {o});
            DrawDepthCued(0, 240);
            EXPECT_EQ(ClipperRan(), right == x1024)
                << shape.what << ", span " << (right == x1024 ? 1024 : 1023);
            EXPECT_EQ(!AllLinked(ram).empty(), shape.front)
                << shape.what << ", span " << (right == x1024 ? 1024 : 1023);
        }
    }
}

// A triangle whose corners fall on one screen line has no area (NCLIP 0):
// neither drawer draws it, also when its length sends it through the
// clipper.
TEST_F(TileDrawTest, ATriangleWithoutAreaIsNotDrawn) {
    View(1000, 200, 0);
    TmdObject o;
    o.vertices = {{-400, 0, 0}, {0, 0, 0}, {400, 0, 0}, {-2800, 0, 0}, {2800, 0, 0}};
    o.normals = {{0, -4096, 0}};
    o.polygons = {Textured(FT3_LIT, {0, 1, 2, 0}, 0, 0x0108, 0)};
    PlaceTmd(ram, cpu, {o});
    const uint32_t start = Current();
    DrawTiles(0);
    EXPECT_EQ(Current(), start) << "no packet taken";
    EXPECT_TRUE(AllLinked(ram).empty());
    DrawDepthCued(0, 240);
    EXPECT_FALSE(ClipperRan());
    EXPECT_TRUE(AllLinked(ram).empty());

    // 1120 pixels long: through the clipper, and still nothing drawn.
    FrameTables(ram, cpu);
    View(1000, 200, 0);
    TmdObject wide = o;
    wide.polygons = {Textured(FT3_LIT, {3, 1, 4, 0}, 0, 0x0108, 0)};
    PlaceTmd(ram, cpu, {wide});
    DrawDepthCued(0, 240);
    EXPECT_TRUE(ClipperRan());
    EXPECT_TRUE(AllLinked(ram).empty());
}

// The direct path culls a triangle whose NCLIP is below 1: the smallest
// front-facing triangle, one pixel right and one pixel down (NCLIP 1), is
// drawn.
TEST_F(TileDrawTest, ATriangleOfNclip1IsDrawnDirectly) {
    auto projected = [&](int16_t x, int16_t y) {
        View(1000, 200, 0);
        TmdObject one;
        one.vertices = {{x, y, 0}};
        PlaceTmd(ram, cpu, {one}, 0x80120000);
        Core_Call(ram, cpu, SelectTmdObject, {0});
        Core_Call(ram, cpu, CalcVertexDepthFogClip, {1});
        return R32(SCREEN_VERTEX_CACHE);
    };
    const uint32_t origin = projected(0, 0);
    int16_t right = 0, down = 0;
    for (int16_t d = 1; d < 40 && (right == 0 || down == 0); ++d) {
        const uint32_t px = projected(d, 0), py = projected(0, d);
        if (right == 0 && int16_t(px) == int16_t(origin) + 1 && (px >> 16) == (origin >> 16)) right = d;
        if (down == 0 && int16_t(py >> 16) == int16_t(origin >> 16) + 1 && int16_t(py) == int16_t(origin)) down = d;
    }
    ASSERT_NE(right, 0);
    ASSERT_NE(down, 0);
    FrameTables(ram, cpu);
    for (uint32_t i = 0; i < 20; ++i) W32(CLIP_RECORD_LISTS + 4 * i, SENTINEL);
    View(1000, 200, 0);
    TmdObject o;
    o.vertices = {{0, 0, 0}, {right, 0, 0}, {0, down, 0}};
    o.normals = {{0, -4096, 0}};
    o.polygons = {Textured(FT3_LIT, {0, 1, 2, 0}, 0, 0x0108, 0)};
    PlaceTmd(ram, cpu, {o});
    DrawDepthCued(0, 240);
    EXPECT_FALSE(ClipperRan());
    EXPECT_EQ(AllLinked(ram).size(), 1u);
}

TEST_F(TileDrawTest, ANearQuadIsClippedAtTheEyeAndDrawnAsAFan) {
    // A floor quad under the eye reaching behind it: the corners behind the
    // eye flag their polygons, the clipper cuts the quad at the near plane
    // and the fan's triangles all lie in front of it.
    FrameTables(ram, cpu);
    View(0, 200, 23000);
    TmdObject q;
    q.vertices = {{-1024, 300, 2048}, {1024, 300, 2048}, {-1024, 300, -1024}, {1024, 300, -1024}};
    q.normals = {{0, -4096, 0}};
    q.polygons = {Textured(FT4_LIT, {0, 1, 2, 3}, 0, 0x0108, 0x7C00)};
    PlaceTmd(ram, cpu, {q});
    DrawDepthCued(0, 240);
    ASSERT_TRUE(ClipperRan());
    const auto linked = AllLinked(ram);
    ASSERT_GE(linked.size(), 2u);
    for (const auto& l : linked) {
        EXPECT_EQ(R8(l.packet + 3), 9);
        EXPECT_EQ(R8(l.packet + 7), 0x34);
        EXPECT_EQ(R32(l.packet + 12) >> 16, 0x7C00u);
        EXPECT_EQ(R32(l.packet + 24) >> 16, 0x0108u);
    }
    // The clipped outline's vertices: none behind the near plane.
    uint32_t n = 0;
    while (n < CLIP_LIST_CAPACITY && R32(CLIP_RECORD_LISTS + 4 * n) != SENTINEL) ++n;
    EXPECT_EQ(linked.size(), size_t(n - 2));
    for (uint32_t i = 0; i < n; ++i) EXPECT_GE(int32_t(R32(R32(CLIP_RECORD_LISTS + 4 * i) + CV_VIEW_Z)), 0);
    // The clipper took each corner's texture coordinates from the quad:
    // the two corners in front of the eye keep theirs, (10, 200) and
    // (50, 170).
    std::set<uint32_t> uvs;
    for (const auto& l : linked)
        for (uint32_t i = 0; i < 3; ++i) uvs.insert(R32(l.packet + 12 + 12 * i) & 0xFFFF);
    EXPECT_EQ(uvs.count(10u | (200u << 8)), 1u);
    EXPECT_EQ(uvs.count(50u | (170u << 8)), 1u);
}

TEST_F(TileDrawTest, TheFanLightsOnceAndFadesEachVertexByHalfItsFactor) {
    View(1000, 200, 23000);
    const uint32_t records = 0x80120000, normal = 0x80121000;
    W16(normal, 0);
    W16(normal + 2, uint16_t(-4096));
    W16(normal + 4, 0);
    // A pentagon, counter-clockwise on screen as the console draws front
    // faces: (x, y, view z, factor, u, v).
    struct V {
        int x, y, z, ir0, u, v;
    } vs[] = {{100, 50, 4000, 0, 0, 0},     {180, 60, 4400, 1000, 64, 0}, {200, 140, 5200, 2400, 64, 64},
              {120, 180, 4800, 4096, 0, 64}, {70, 120, 4100, 600, 10, 30}};
    for (uint32_t i = 0; i < 5; ++i) {
        const uint32_t r = records + CLIP_VERTEX_SIZE * i;
        W32(r + CV_VIEW_Z, uint32_t(vs[i].z));
        W32(r + CV_DEPTH_CUE, uint32_t(vs[i].ir0));
        W32(r + CV_SCREEN_XY, (uint32_t(vs[i].y) << 16) | uint32_t(vs[i].x));
        W8(r + CV_UV, uint8_t(vs[i].u));
        W8(r + CV_UV + 1, uint8_t(vs[i].v));
        W32(CLIP_RECORD_LISTS + 4 * i, r);
    }
    auto fan = [&](uint32_t offset, uint32_t blend) {
        FrameTables(ram, cpu);
        Core_Call(ram, cpu, DrawClippedPolygon, {5, normal, 0x7C11, 0x0128, blend, offset});
    };
    fan(100, 2);
    const auto linked = AllLinked(ram);
    ASSERT_EQ(linked.size(), 3u);
    std::vector<uint32_t> packets;
    const uint32_t start = R32(PACKET_BUFFERS + PB_START);
    for (uint32_t k = 0; k < 3; ++k) packets.push_back(start + 40 * k);
    for (uint32_t k = 1; k <= 3; ++k) {
        const uint32_t p = packets[k - 1];
        const uint32_t corner[3] = {0, k, k + 1};
        EXPECT_EQ(R8(p + 3), 9);
        EXPECT_EQ(R8(p + 7), 0x36);
        for (uint32_t i = 0; i < 3; ++i) {
            const V& v = vs[corner[i]];
            EXPECT_EQ(R32(p + 8 + 12 * i), (uint32_t(v.y) << 16) | uint32_t(v.x));
            const uint32_t upper = i == 0 ? 0x7C11u : (i == 1 ? 0x0128u : 0u);
            EXPECT_EQ(R32(p + 12 + 12 * i), uint32_t(v.u | v.v << 8) | upper << 16);
            const auto want = ExpectedColour(light, {0, -4096, 0}, v.ir0 >> 1);
            const auto got = Channels(R32(p + 4 + 12 * i));
            for (int c = 0; c < 3; ++c) EXPECT_NEAR(got[size_t(c)], want[size_t(c)], 1.01);
        }
        const int32_t mean = (vs[0].z + vs[k].z + vs[k + 1].z) / 12;
        bool found = false;
        for (const auto& l : linked) found |= (l.packet == p && l.index == 100 + uint32_t(mean));
        EXPECT_TRUE(found) << "triangle " << k;
    }
    // The colours stay in the records' free word.
    EXPECT_EQ(R32(records + CLIP_VERTEX_SIZE * 2 + CV_COLOUR), R32(packets[0] + 28));

    // Near entries are raised to 16, far ones wrap.
    for (uint32_t i = 0; i < 5; ++i) W32(records + CLIP_VERTEX_SIZE * i + CV_VIEW_Z, 12);
    fan(0, 0);
    for (const auto& l : AllLinked(ram)) EXPECT_EQ(l.index, 16u);
    for (uint32_t i = 0; i < 5; ++i) W32(records + CLIP_VERTEX_SIZE * i + CV_VIEW_Z, 32000);
    fan(240, 0);
    for (const auto& l : AllLinked(ram)) EXPECT_EQ(l.index, 48u);

    // Wound the other way: nothing.
    std::swap(vs[1], vs[4]);
    for (uint32_t i = 0; i < 5; ++i)
        W32(records + CLIP_VERTEX_SIZE * i + CV_SCREEN_XY, (uint32_t(vs[i].y) << 16) | uint32_t(vs[i].x));
    fan(100, 0);
    EXPECT_TRUE(AllLinked(ram).empty());
    // Three vertices (a triangle the clip left whole): one triangle.
    std::swap(vs[1], vs[4]);
    for (uint32_t i = 0; i < 5; ++i)
        W32(records + CLIP_VERTEX_SIZE * i + CV_SCREEN_XY, (uint32_t(vs[i].y) << 16) | uint32_t(vs[i].x));
    FrameTables(ram, cpu);
    Core_Call(ram, cpu, DrawClippedPolygon, {3, normal, 0, 0, 0, 0});
    EXPECT_EQ(AllLinked(ram).size(), 1u) << "three vertices";
    // Fewer than three vertices, or a count past the list: nothing, and no
    // read of records nobody made.
    for (uint32_t n : {0u, 2u}) {
        FrameTables(ram, cpu);
        Core_Call(ram, cpu, DrawClippedPolygon, {n, normal, 0, 0, 0, 0});
        EXPECT_TRUE(AllLinked(ram).empty());
    }
}

struct SubdivideTest : TileDrawTest {
    static constexpr uint32_t BUFFER = 0x80140000;

    // The copy's object header and arrays.
    uint32_t Header() const { return BUFFER + SUBDIVISION_HEADER; }
    uint32_t Field(uint32_t off) const { return R32(Header() + off); }
    TmdVector Vertex(uint32_t offset) const {
        const uint32_t a = Header() + Field(TMD_OBJ_VERTEX_OFFSET) + offset;
        return TmdVector{int16_t(R16(a)), int16_t(R16(a + 2)), int16_t(R16(a + 4))};
    }
};

bool operator==(const TmdVector& a, const TmdVector& b) { return a.x == b.x && a.y == b.y && a.z == b.z; }

TEST_F(SubdivideTest, TrianglesAndQuadsSplitIntoFourTheRestIsCopied) {
    TmdObject o;
    o.vertices = {{0, 0, 0}, {1000, 0, 0}, {0, 0, 1000}, {1001, -7, 999}, {-51, 33, 17}, {5, 5, 5}, {9, 9, 9}};
    o.normals = {{0, -4096, 0}, {4096, 0, 0}};
    TmdPolygon tri = Textured(FT3_LIT, {0, 1, 2, 0}, 1, 0x0108, 0x7C01);
    TmdPolygon quad = Textured(FT4_LIT | 0x02000000, {0, 1, 2, 3}, 0, 0x0109, 0x7C02);  // mode 0x2E
    quad.u = {0, 63, 0, 63};
    quad.v = {0, 0, 63, 63};
    TmdPolygon other = Textured(GT3_LIT, {4, 5, 6, 0}, 0, 0x0108, 0);
    other.normal = {0, 1, 0, 0};
    o.polygons = {tri, quad, other};
    PlaceTmd(ram, cpu, {o});
    for (uint32_t i = 0; i < SUBDIVISION_BUFFER_SIZE; ++i) W8(BUFFER + i, 0xEE);
    W8(BUFFER + SUBDIVISION_BUFFER_SIZE, 0x77);

    EXPECT_EQ(Core_Call(ram, cpu, SubdivideTmdObject, {TILE_TMD, 0, BUFFER}), 1u);

    // 4 triangles of 24 bytes, 4 quads of 32, the gouraud triangle's 28.
    EXPECT_EQ(Field(TMD_OBJ_PRIM_OFFSET), 28u);
    EXPECT_EQ(Field(TMD_OBJ_PRIM_COUNT), 9u);
    EXPECT_EQ(Field(TMD_OBJ_VERTEX_OFFSET), 28u + 252u);
    EXPECT_EQ(Field(TMD_OBJ_VERTEX_COUNT), 15u);
    EXPECT_EQ(Field(TMD_OBJ_NORMAL_OFFSET), 280u + 8u * 15u);
    EXPECT_EQ(Field(TMD_OBJ_NORMAL_COUNT), 2u);
    EXPECT_EQ(R32(Header() + TMD_OBJ_SCALE), 0xEEEEEEEEu);  // not written
    for (uint32_t i = 0; i < 7; ++i) EXPECT_TRUE(Vertex(8 * i) == o.vertices[i]) << "vertex " << i;
    for (uint32_t i = 0; i < 2; ++i) {
        const uint32_t n = Header() + Field(TMD_OBJ_NORMAL_OFFSET) + 8 * i;
        EXPECT_EQ(int16_t(R16(n)), o.normals[i].x);
        EXPECT_EQ(int16_t(R16(n + 2)), o.normals[i].y);
        EXPECT_EQ(int16_t(R16(n + 4)), o.normals[i].z);
    }
    EXPECT_EQ(R8(BUFFER + SUBDIVISION_BUFFER_SIZE), 0x77);

    auto mid = [](const TmdVector& a, const TmdVector& b) {
        return TmdVector{int16_t((a.x + b.x) >> 1), int16_t((a.y + b.y) >> 1), int16_t((a.z + b.z) >> 1)};
    };
    auto uvMid = [](uint32_t a, uint32_t b) {
        return (((a & 0xFF) + (b & 0xFF)) >> 1) | ((((a >> 8) & 0xFF) + ((b >> 8) & 0xFF)) >> 1) << 8;
    };
    const auto triWords = tools::EncodeTmdPolygon(tri);
    const auto quadWords = tools::EncodeTmdPolygon(quad);
    const auto& v = o.vertices;
    // Each part: its corners as points and uv pairs.
    struct Corner {
        TmdVector p;
        uint32_t uv;
    };
    const uint32_t uv0 = triWords[0] & 0xFFFF, uv1 = triWords[1] & 0xFFFF, uv2 = triWords[2] & 0xFFFF;
    const Corner A{mid(v[0], v[1]), uvMid(uv0, uv1)}, B{mid(v[0], v[2]), uvMid(uv0, uv2)},
        C{mid(v[1], v[2]), uvMid(uv1, uv2)};
    const Corner P0{v[0], uv0}, P1{v[1], uv1}, P2{v[2], uv2};
    const std::vector<std::array<Corner, 3>> triParts = {{P0, A, B}, {A, P1, C}, {B, C, P2}, {A, C, B}};
    uint32_t at = Header() + 28;
    for (const auto& part : triParts) {
        EXPECT_EQ(R32(at), FT3_LIT);
        for (uint32_t i = 0; i < 3; ++i) {
            EXPECT_EQ(R32(at + 4 + 4 * i) & 0xFFFF, part[i].uv);
            EXPECT_EQ(R32(at + 4 + 4 * i) >> 16, triWords[i] >> 16);  // clut, page, pad kept
            EXPECT_TRUE(Vertex(R16(at + 18 + 2 * i)) == part[i].p);
        }
        EXPECT_EQ(R16(at + 16), 8u);  // the parent's normal (byte offset of normal 1)
        at += 24;
    }
    const uint32_t q[4] = {quadWords[0] & 0xFFFF, quadWords[1] & 0xFFFF, quadWords[2] & 0xFFFF,
                           quadWords[3] & 0xFFFF};
    const Corner Q0{v[0], q[0]}, Q1{v[1], q[1]}, Q2{v[2], q[2]}, Q3{v[3], q[3]};
    const Corner M01{mid(v[0], v[1]), uvMid(q[0], q[1])}, M02{mid(v[0], v[2]), uvMid(q[0], q[2])},
        K{mid(v[0], v[3]), uvMid(q[0], q[3])}, M23{mid(v[2], v[3]), uvMid(q[2], q[3])},
        M13{mid(v[1], v[3]), uvMid(q[1], q[3])};
    const std::vector<std::array<Corner, 4>> quadParts = {
        {Q0, M01, M02, K}, {M01, Q1, K, M13}, {M02, K, Q2, M23}, {K, M13, M23, Q3}};
    for (const auto& part : quadParts) {
        EXPECT_EQ(R32(at), FT4_LIT | 0x02000000);  // mode 0x2E kept
        for (uint32_t i = 0; i < 4; ++i) {
            EXPECT_EQ(R32(at + 4 + 4 * i) & 0xFFFF, part[i].uv);
            EXPECT_TRUE(Vertex(R16(at + 22 + 2 * i)) == part[i].p) << "quad corner " << i;
        }
        EXPECT_EQ(R16(at + 30), quadWords[6] >> 16) << "the quad's closing halfword kept";
        at += 32;
    }
    // The gouraud triangle as it was (its indices already byte offsets).
    const uint32_t source = TILE_TMD + 12 + 28 + 24 + 32;
    for (uint32_t i = 0; i < 7; ++i) EXPECT_EQ(R32(at + 4 * i), R32(source + 4 * i));
    // The new vertices: 3 of the triangle, then 5 of the quad, in that order.
    const TmdVector made[8] = {A.p, B.p, C.p, M01.p, M02.p, K.p, M23.p, M13.p};
    for (uint32_t i = 0; i < 8; ++i) EXPECT_TRUE(Vertex(8 * (7 + i)) == made[i]) << "new vertex " << i;
}

TEST_F(SubdivideTest, ACopyThatWouldNotFitIsNotMade) {
    // Four quads but 480 vertices: 40 + 512 + 8 x (480 + 20) + 8 bytes pass
    // 4096.
    TmdObject o;
    for (int i = 0; i < 480; ++i) o.vertices.push_back({int16_t(i), 0, 0});
    o.normals = {{0, -4096, 0}};
    for (int i = 0; i < 4; ++i) o.polygons.push_back(Textured(FT4_LIT, {0, 1, 2, 3}, 0, 0x0108, 0));
    PlaceTmd(ram, cpu, {o});
    for (uint32_t i = 0; i < SUBDIVISION_BUFFER_SIZE + 64; ++i) W8(BUFFER + i, 0xEE);
    EXPECT_EQ(Core_Call(ram, cpu, SubdivideTmdObject, {TILE_TMD, 0, BUFFER}), 0u);
    for (uint32_t i = 0; i < SUBDIVISION_BUFFER_SIZE + 64; ++i) ASSERT_EQ(R8(BUFFER + i), 0xEE) << i;
    // At the limit it fits: 40 + 512 + 8 x (V + 20) + 8 = 4096.
    o.vertices.resize(4096 / 8 - 20 - (40 + 512 + 8) / 8);
    PlaceTmd(ram, cpu, {o});
    EXPECT_EQ(Core_Call(ram, cpu, SubdivideTmdObject, {TILE_TMD, 0, BUFFER}), 1u);
    EXPECT_EQ(Field(TMD_OBJ_NORMAL_OFFSET) + 8 * Field(TMD_OBJ_NORMAL_COUNT) + SUBDIVISION_HEADER, 4096u);
}

TEST_F(SubdivideTest, TheSubdividedCopyIsDrawnFromItsOwnArrays) {
    // The copy names its own vertex array: the drawer makes it current and
    // draws four packets in place of one.
    View(4096, 256, 23000);
    TmdObject o;
    o.vertices = {{-600, -600, 0}, {600, -600, 0}, {-600, 600, 0}, {600, 600, 0}};
    o.normals = {{0, -4096, 0}};
    o.polygons = {Textured(FT4_LIT, {0, 1, 2, 3}, 0, 0x0108, 0)};
    PlaceTmd(ram, cpu, {o});
    ASSERT_EQ(Core_Call(ram, cpu, SubdivideTmdObject, {TILE_TMD, 0, BUFFER}), 1u);
    Core_Call(ram, cpu, DrawDepthCuedModel, {0, 240, BUFFER});
    EXPECT_EQ(R32(CURRENT_VERTEX_ARRAY), Header() + Field(TMD_OBJ_VERTEX_OFFSET));
    EXPECT_EQ(AllLinked(ram).size(), 4u);
}

}  // namespace
