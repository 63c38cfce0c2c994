// The TMD slots, the index conversion with its checks of the image, and the
// three lit drawers' packets against words worked out by hand from the
// coprocessor's published lighting formulas.
#include "game/render/model_draw.h"

#include <chrono>

#include "game/render/graphics.h"
#include "game/render/vertex_cache.h"
#include "platform/geometry/gte.h"
#include "tests/game/render/world_render_fixture.h"
#include "tools/lib/tmd_writer.h"

namespace {

constexpr uint32_t MODEL = 0x80140000;  // clear of the two packet buffers
constexpr uint32_t OT = FRAME_ORDERING_TABLES;
constexpr uint32_t PACKETS = PACKET_AREA_START;

uint32_t Xy(int x, int y) { return (uint32_t(uint16_t(y)) << 16) | uint16_t(x); }
uint32_t Tex(int u, int v, uint32_t high) { return uint32_t(u) | uint32_t(v) << 8 | high << 16; }
uint32_t ColourWord(int r, int g, int b, uint32_t code) { return uint32_t(r) | uint32_t(g) << 8 | uint32_t(b) << 16 | code << 24; }
// An ordering-table entry's link before anything is put in (the table is
// reverse-linked: entry i leads to entry i - 1).
uint32_t EmptyLink(uint32_t index) { return (OT + 4 * (index - 1)) & 0xFFFFFF; }

struct ModelDrawTest : WorldRenderFixture {
    // Four screen vertices (a front-facing 0, 1, 2), four normals whose lit
    // red/green/blue are 128/64/32 x (1, 1/2, 1/4, 0) with the light set
    // below.
    void SetUp() override {
        WorldRenderFixture::SetUp();
        FrameTablesOnly();
        W32(BASE_COLOUR, 0x00808080);
        const int xy[4][2] = {{10, 20}, {50, 20}, {10, 60}, {50, 60}};
        for (uint32_t i = 0; i < 4; ++i) Vertex(i, xy[i][0], xy[i][1], int16_t(100 * (i + 1)), 0);
        // Light matrix: row 0 = (4096, 0, 0); colour matrix column 0 =
        // (4096, 2048, 1024); no back colour, far colour black.
        for (size_t r = GTE_L11L12; r <= GTE_BFC; ++r) cpu.r[GTE_DATA + r] = 0;
        cpu.r[GTE_DATA + GTE_L11L12] = 0x1000;
        cpu.r[GTE_DATA + GTE_LR1LR2] = 0x1000;
        cpu.r[GTE_DATA + GTE_LR3LG1] = 0x0800u << 16;
        cpu.r[GTE_DATA + GTE_LB1LB2] = 0x0400;
    }

    void Vertex(uint32_t i, int x, int y, int16_t depth, int16_t fog) {
        const uint32_t e = SCREEN_VERTEX_CACHE + 8 * i;
        W32(e, Xy(x, y));
        W16(e + 4, uint16_t(depth));
        W16(e + 6, uint16_t(fog));
    }

    static tools::TmdObject Object(std::vector<tools::TmdPolygon> polygons) {
        tools::TmdObject o;
        o.vertices.resize(4);
        o.normals = {{4096, 0, 0}, {2048, 0, 0}, {1024, 0, 0}, {0, 0, 0}};
        o.polygons = std::move(polygons);
        return o;
    }
    void Register(const std::vector<tools::TmdObject>& objects) {
        const auto bytes = tools::BuildTmd(objects);
        WriteBytes(MODEL, bytes);
        Args(1, MODEL);
        Call(RegisterTmd);
    }
    std::vector<uint32_t> Words(uint32_t at, size_t n) const {
        std::vector<uint32_t> w;
        for (size_t i = 0; i < n; ++i) w.push_back(R32(at + 4 * uint32_t(i)));
        return w;
    }
    uint32_t Current() const { return R32(PACKET_BUFFERS + PB_CURRENT); }
    uint32_t Entry(uint32_t index) const { return R32(OT + 4 * index); }
};

tools::TmdPolygon Poly(uint32_t header, std::array<uint16_t, 4> vertex, std::array<uint16_t, 4> normal,
                       uint16_t tpage = 0x0089) {
    tools::TmdPolygon p;
    p.header = header;
    p.vertex = vertex;
    p.normal = normal;
    p.u = {1, 3, 5, 7};
    p.v = {2, 4, 6, 8};
    p.clut = 0x1234;
    p.tpage = tpage;
    p.colour = {0x204080, 0, 0, 0};
    return p;
}

constexpr uint32_t FT3_HEADER = 0x24000507, FT4_HEADER = 0x2C000709, GT3_HEADER = 0x34000609,
                   GT4_HEADER = 0x3C00080C, G3_HEADER = 0x30000406, G4_HEADER = 0x38000508;

TEST_F(ModelDrawTest, RegisteringConvertsIndicesToByteOffsetsOnceAndSelectsTheModel) {
    std::vector<tools::TmdPolygon> all;
    for (uint32_t h : tools::TmdPublishedHeaders()) all.push_back(Poly(h, {0, 1, 2, 3}, {3, 2, 1, 0}));
    const std::vector<tools::TmdObject> objects = {Object(all), Object({Poly(FT3_HEADER, {3, 2, 1, 0}, {2, 0, 0, 0})})};
    Register(objects);
    EXPECT_EQ(R32(TMD_SLOT_TABLE + 4), MODEL);
    EXPECT_EQ(R32(CURRENT_TMD), MODEL);
    // The converted image is the writer's byte-offset form: every lit kind's
    // indices times 8, the unlit kinds (mode bit 0) as they were.
    const auto want = tools::BuildTmd(objects, 0, tools::TmdIndexForm::ByteOffsets);
    EXPECT_EQ(ReadBytes(MODEL, want.size()), want);
    EXPECT_NE(want, tools::BuildTmd(objects));
    // One primitive by hand: the flat textured triangle of object 1 has its
    // normal at +12 and vertices at +14, +16, +18 after the header.
    const uint32_t prim = MODEL + 12 + R32(MODEL + 12 + 28 + 16);
    EXPECT_EQ(R16(prim + 4 + 12), 16u);
    EXPECT_EQ(R16(prim + 4 + 14), 24u);
    EXPECT_EQ(R16(prim + 4 + 16), 16u);
    EXPECT_EQ(R16(prim + 4 + 18), 8u);

    // The slot and object selectors.
    Args(3, 0x80123450);
    Call(SetTmdSlot);
    EXPECT_EQ(R32(TMD_SLOT_TABLE + 12), 0x80123450u);
    EXPECT_EQ(R32(CURRENT_TMD), MODEL);
    Args(0x10003);
    Call(SelectTmdSlot);
    EXPECT_EQ(R32(CURRENT_TMD), 0x80123450u);
    Args(1);
    Call(SelectTmdSlot);
    Args(0x10001);
    Call(GetTmdObject);
    EXPECT_EQ(Result(), MODEL + 12 + 28);
    Call(SelectTmdObject);
    EXPECT_EQ(R32(CURRENT_VERTEX_ARRAY), MODEL + 12 + R32(MODEL + 12 + 28));
    Args(0x80111110);
    Call(SetVertexArray);
    EXPECT_EQ(R32(CURRENT_VERTEX_ARRAY), 0x80111110u);
}

TEST_F(ModelDrawTest, LitDrawerWritesEachTexturedKindWithDepthCuedColoursAndLinksByMeanDepth) {
    // Fog of the four vertices: the flat kinds light with their mean, the
    // gouraud kinds with vertex 0's.
    const int16_t fogs[4] = {1000, 2000, 3144, 2048};
    for (uint32_t i = 0; i < 4; ++i) W16(SCREEN_VERTEX_CACHE + 8 * i + 6, uint16_t(fogs[i]));
    Register({Object({Poly(FT3_HEADER, {0, 1, 2, 0}, {0, 0, 0, 0}), Poly(FT4_HEADER, {0, 1, 2, 3}, {1, 0, 0, 0}),
                      Poly(GT3_HEADER, {0, 1, 2, 0}, {0, 1, 2, 0}), Poly(GT4_HEADER, {0, 1, 2, 3}, {0, 1, 2, 3}),
                      Poly(0x26000507, {0, 1, 2, 0}, {0, 0, 0, 0})})});
    Args(0, 10);
    Call(DrawLitModel);

    const uint32_t uv0 = Tex(1, 2, 0x1234), uv1 = Tex(3, 4, 0x0089), uv2 = Tex(5, 6, 0), uv3 = Tex(7, 8, 0);
    const uint32_t p0 = Xy(10, 20), p1 = Xy(50, 20), p2 = Xy(10, 60), p3 = Xy(50, 60);
    // Flat triangle: mean fog 2048 halves the lit (128, 64, 32); mean depth
    // (100 + 200 + 300) / 3 = 200, + 10.
    uint32_t at = PACKETS;
    EXPECT_EQ(Words(at, 8), (std::vector<uint32_t>{0x07000000u | EmptyLink(210), ColourWord(64, 32, 16, 0x24), p0, uv0, p1,
                                                   uv1, p2, uv2}));
    // Flat quad with normal 1 (lit 64, 32, 16): mean fog (1000 + 2000 +
    // 3144 + 2048) >> 2 = 2048; depth 1000 >> 2 = 250, + 10. Entry 260.
    at += 32;
    EXPECT_EQ(Words(at, 10), (std::vector<uint32_t>{0x09000000u | EmptyLink(260), ColourWord(32, 16, 8, 0x2C), p0, uv0, p1,
                                                    uv1, p2, uv2, p3, uv3}));
    // Gouraud triangle, fog 1000 of vertex 0 (factor 3096 / 4096): each
    // colour is (lit x 16 - ((lit x 16 x 4096 >> 12) x 1000)... worked out:
    // 128 -> 96.75 -> 96 and so on per corner. Entry 210 again, after the
    // flat triangle: its link is the flat triangle.
    at += 40;
    const auto g = [](int lit) {
        // NCDT with far colour 0: MAC = lit x 4096 x 16 >> 12 per unit of
        // IR, then MAC + (0 - MAC) x IR0 >> 12, shifted by 12 and / 16.
        const int64_t mac = int64_t(lit) * 16 * 4096;
        const int64_t ir = -(mac >> 12);
        return int(((ir * 1000 + mac) >> 12) / 16);
    };
    EXPECT_EQ(Words(at, 10),
              (std::vector<uint32_t>{0x09000000u | (PACKETS & 0xFFFFFF), ColourWord(g(128), g(64), g(32), 0x34), p0, uv0,
                                     ColourWord(g(64), g(32), g(16), 0), p1, uv1, ColourWord(g(32), g(16), g(8), 0), p2, uv2}));
    EXPECT_EQ(g(128), 96);
    // Gouraud quad: the fourth corner lit with NCDS on normal 3 (black).
    at += 40;
    EXPECT_EQ(Words(at, 13),
              (std::vector<uint32_t>{0x0C000000u | ((PACKETS + 32) & 0xFFFFFF), ColourWord(g(128), g(64), g(32), 0x3C), p0, uv0,
                                     ColourWord(g(64), g(32), g(16), 0), p1, uv1, ColourWord(g(32), g(16), g(8), 0), p2, uv2,
                                     ColourWord(0, 0, 0, 0), p3, uv3}));
    // The semi-transparent flat triangle keeps its mode as its code.
    at += 52;
    EXPECT_EQ(R8(at + 7), 0x26u);
    EXPECT_EQ(Current(), at + 32);
    // The ordering table leads from entry 260 to the quad, from 210 to the
    // last triangle, then the gouraud triangle, then the first one.
    EXPECT_EQ(Entry(260), (PACKETS + 72 + 40) & 0xFFFFFF);
    EXPECT_EQ(Entry(210), at & 0xFFFFFF);
    EXPECT_EQ(R32(at) & 0xFFFFFF, (PACKETS + 72) & 0xFFFFFF);
}

TEST_F(ModelDrawTest, FadedDrawerReplacesTheBlendBitsAndSetsTheSemiTransparentCodes) {
    Register({Object({Poly(FT3_HEADER, {0, 1, 2, 0}, {0, 0, 0, 0}, 0x00E9), Poly(FT4_HEADER, {0, 1, 2, 3}, {0, 0, 0, 0}, 0x00E9),
                      Poly(GT3_HEADER, {0, 1, 2, 0}, {0, 0, 0, 0}, 0x00E9), Poly(GT4_HEADER, {0, 1, 2, 3}, {0, 0, 0, 0}, 0x00E9)})});
    Args(0, 0, 2);
    Call(DrawLitModelFaded);
    const uint32_t offsets[4] = {0, 32, 72, 112};
    const uint32_t pageAt[4] = {20, 20, 24, 24};
    const uint32_t codes[4] = {0x26, 0x2E, 0x36, 0x3E};
    for (int i = 0; i < 4; ++i) {
        const uint32_t p = PACKETS + offsets[i];
        // Page 0xE9 with bits 5-6 = 3 becomes 0x89 | 2 << 5 = 0xC9.
        EXPECT_EQ(R32(p + pageAt[i]), Tex(3, 4, 0x00C9)) << i;
        EXPECT_EQ(R8(p + 7), codes[i]) << i;
        EXPECT_EQ(R8(p + 4), 128u) << i << ": no fog, normal 0 lit fully";
    }
}

TEST_F(ModelDrawTest, EnemyDrawerLightsWithoutFogAtOneIndexAndTakesUntexturedColoursFromThePrimitive) {
    Vertex(0, 10, 20, 100, 4096);  // fog is not used by this drawer
    Register({Object({Poly(G3_HEADER, {0, 1, 2, 0}, {0, 1, 2, 0}), Poly(G4_HEADER, {0, 1, 2, 3}, {0, 0, 0, 0}),
                      Poly(0x36000609, {0, 1, 2, 0}, {0, 0, 0, 0}, 0x00E9), Poly(GT4_HEADER, {0, 1, 2, 3}, {1, 1, 1, 1}),
                      Poly(FT3_HEADER, {0, 1, 2, 0}, {0, 0, 0, 0})})});
    Args(0, 1, 0x10005);  // index: the low 16 bits, 5
    Call(DrawEnemyPolygons);
    const uint32_t p0 = Xy(10, 20), p1 = Xy(50, 20), p2 = Xy(10, 60), p3 = Xy(50, 60);
    const uint32_t uv0 = Tex(1, 2, 0x1234), uv2 = Tex(5, 6, 0), uv3 = Tex(7, 8, 0);
    // The primitive's own colour (128, 64, 32) times the lit factors (1,
    // 1/2, 1/4) of normal 0, (1/2, 1/4, 1/8) of normal 1, (1/4, ...) of 2.
    uint32_t at = PACKETS;
    // The lighting copies the colour word's code byte into every result, so
    // the later colour words of an untextured packet carry it too.
    EXPECT_EQ(Words(at, 7), (std::vector<uint32_t>{0x06000000u | EmptyLink(5), ColourWord(128, 32, 8, 0x30), p0,
                                                   ColourWord(64, 16, 4, 0x30), p1, ColourWord(32, 8, 2, 0x30), p2}));
    at += 28;
    EXPECT_EQ(Words(at, 9), (std::vector<uint32_t>{0x08000000u | (PACKETS & 0xFFFFFF), ColourWord(128, 32, 8, 0x38), p0,
                                                   ColourWord(128, 32, 8, 0x38), p1, ColourWord(128, 32, 8, 0x38), p2,
                                                   ColourWord(128, 32, 8, 0x38), p3}));
    // Textured: the base colour (128) lit; page blend bits := a1 = 1; the
    // code 0x34 with the mode's semi-transparency bit.
    at += 36;
    EXPECT_EQ(Words(at, 10), (std::vector<uint32_t>{0x09000000u | ((PACKETS + 28) & 0xFFFFFF), ColourWord(128, 64, 32, 0x36),
                                                    p0, uv0, ColourWord(128, 64, 32, 0), p1, Tex(3, 4, 0x00A9),
                                                    ColourWord(128, 64, 32, 0), p2, uv2}));
    at += 40;
    EXPECT_EQ(Words(at, 13), (std::vector<uint32_t>{0x0C000000u | ((PACKETS + 64) & 0xFFFFFF), ColourWord(64, 32, 16, 0x3C), p0,
                                                    uv0, ColourWord(64, 32, 16, 0), p1, Tex(3, 4, 0x00A9), ColourWord(64, 32, 16, 0),
                                                    p2, uv2, ColourWord(64, 32, 16, 0), p3, uv3}));
    // The flat kind is not this drawer's.
    EXPECT_EQ(Current(), at + 52);
    EXPECT_EQ(Entry(5), at & 0xFFFFFF);

    // Index rule: the low 16 bits as a signed value must be 1..8191; the
    // packets are built either way.
    struct Case {
        uint32_t a2;
        bool linked;
    };
    for (const Case c : {Case{0, false}, Case{8191, true}, Case{8192, false}, Case{0xFFFF, false}, Case{0x20001, true}}) {
        FrameTablesOnly();
        Args(0, 0, c.a2);
        Call(DrawEnemyPolygons);
        EXPECT_EQ(Current(), PACKETS + 28 + 36 + 40 + 52) << c.a2;
        const uint32_t idx = c.a2 & 0xFFFF;
        if (c.linked) {
            EXPECT_EQ(Entry(idx), (PACKETS + 28 + 36 + 40) & 0xFFFFFF) << c.a2;
        }
        for (uint32_t e : {0u, 1u, 8191u}) {
            if (!(c.linked && e == idx)) {
                EXPECT_EQ(Entry(e), e == 0 ? 0u : EmptyLink(e)) << c.a2 << " entry " << e;
            }
        }
    }
}

TEST_F(ModelDrawTest, BackFacesTakeNoSpaceAndDepthRulesDecideTheLink) {
    // Vertices 0, 2, 1 wind the other way: culled before a packet is taken.
    Register({Object({Poly(FT3_HEADER, {0, 2, 1, 0}, {0, 0, 0, 0}), Poly(FT3_HEADER, {0, 1, 2, 0}, {0, 0, 0, 0})})});
    struct Case {
        int16_t d0, d1, d2;
        uint32_t offset;
        int linkAt;  // -1: built, not linked
    };
    const Case cases[] = {
        {0, 0, 0, 100, -1},      // mean depth 0: not drawn even with an offset
        {1, 1, 1, 0, 1},         // mean 1
        {-3, 2, 2, 50, -1},      // mean 1/3 rounds to 0
        {-9, 0, 0, 8000, -1},    // mean -3: not above 0
        {300, 300, 300, 7891, 8191},
        {300, 300, 300, 7892, -1},   // 8192: past the table
        {10, 10, 10, 0xFFFFFFF6, 0},  // mean 10 with offset -10: index 0 passes the unsigned test
    };
    for (const Case& c : cases) {
        FrameTablesOnly();
        W16(SCREEN_VERTEX_CACHE + 4, uint16_t(c.d0));
        W16(SCREEN_VERTEX_CACHE + 12, uint16_t(c.d1));
        W16(SCREEN_VERTEX_CACHE + 20, uint16_t(c.d2));
        Args(0, c.offset);
        Call(DrawLitModel);
        EXPECT_EQ(Current(), PACKETS + 32) << "one packet: the back face took none";
        uint32_t linkedAt = 0xFFFFFFFF;
        for (uint32_t e = 0; e < FRAME_OT_ENTRIES; ++e)
            if (Entry(e) == (PACKETS & 0xFFFFFF)) linkedAt = e;
        if (c.linkAt < 0) {
            EXPECT_EQ(linkedAt, 0xFFFFFFFFu) << c.d0 << " " << c.offset;
        } else {
            EXPECT_EQ(linkedAt, uint32_t(c.linkAt)) << c.d0 << " " << c.offset;
        }
    }
}

// The flat drawer's means are the integer quotients of the corners' own
// sums: depths 100, 100, 102 are linked at 100 and fogs 1000, 2000, 3146
// light with 2048 (red 128 x (4096 - 2048) / 4096 = 64). Corners on one
// line (NCLIP 0) are no face at all.
TEST_F(ModelDrawTest, FlatMeansAreTheCornersQuotientsAndALineIsNoFace) {
    Register({Object({Poly(FT3_HEADER, {0, 1, 2, 0}, {0, 0, 0, 0})})});
    const int16_t depth[3] = {100, 100, 102}, fog[3] = {1000, 2000, 3146};
    for (uint32_t i = 0; i < 3; ++i) {
        W16(SCREEN_VERTEX_CACHE + 8 * i + 4, uint16_t(depth[i]));
        W16(SCREEN_VERTEX_CACHE + 8 * i + 6, uint16_t(fog[i]));
    }
    Args(0, 0);
    Call(DrawLitModel);
    ASSERT_EQ(Current(), PACKETS + 32);
    EXPECT_EQ(Entry(100), PACKETS & 0xFFFFFF);
    EXPECT_EQ(R8(PACKETS + 4), 64u) << "red at a mean fog of 2048";

    FrameTablesOnly();
    W32(SCREEN_VERTEX_CACHE + 16, Xy(30, 20));  // vertex 2 between 0 and 1
    Args(0, 0);
    Call(DrawLitModel);
    EXPECT_EQ(Current(), PACKETS) << "no packet for a face without area";

    // A normal along z under a light along z: its z component lights it.
    tools::TmdObject o = Object({Poly(FT3_HEADER, {0, 1, 2, 0}, {0, 0, 0, 0})});
    o.normals = {{0, 0, 4096}};
    Register({o});
    FrameTablesOnly();
    for (uint32_t i = 0; i < 3; ++i) W16(SCREEN_VERTEX_CACHE + 8 * i + 6, 0);
    W32(SCREEN_VERTEX_CACHE + 16, Xy(10, 60));
    cpu.r[GTE_DATA + GTE_L11L12] = 0;
    cpu.r[GTE_DATA + GTE_L13L21] = 0x1000;
    cpu.r[GTE_DATA + GTE_VZ0] = 0;
    Args(0, 0);
    Call(DrawLitModel);
    ASSERT_EQ(Current(), PACKETS + 32);
    EXPECT_EQ(R8(PACKETS + 4), 128u) << "red of a normal along the light";
}

TEST_F(ModelDrawTest, FullPacketBufferEndsTheModelAndEveryLaterDrawer) {
    Register({Object({Poly(FT3_HEADER, {0, 1, 2, 0}, {0, 0, 0, 0}), Poly(FT3_HEADER, {0, 1, 2, 0}, {0, 0, 0, 0}),
                      Poly(FT3_HEADER, {0, 1, 2, 0}, {0, 0, 0, 0})})});
    // Room for one packet and a half.
    W32(PACKET_BUFFERS + PB_END, PACKETS + 48);
    Ram_Fill(ram, PACKETS + 32, 0xEE, 64);
    Args(0, 0);
    Call(DrawLitModel);
    EXPECT_EQ(Entry(200), PACKETS & 0xFFFFFF) << "the first one is linked";
    EXPECT_EQ(R32(PACKETS) & 0xFFFFFF, EmptyLink(200));
    EXPECT_EQ(Current(), PACKETS + 64) << "the one that did not fit stays reserved";
    EXPECT_EQ(R32(PACKETS + 32), 0xEEEEEEEEu) << "and nothing is written into it";
    EXPECT_EQ(R32(PACKETS + 60), 0xEEEEEEEEu);
    Args(0, 0, 5);
    Call(DrawEnemyPolygons);  // no gouraud kinds here; a lit drawer again:
    Call(DrawLitModel);
    EXPECT_EQ(Entry(200), PACKETS & 0xFFFFFF) << "later drawers of the frame draw nothing";
    EXPECT_EQ(R32(PACKETS + 64), 0xEEEEEEEEu);
    EXPECT_EQ(Current(), PACKETS + 96);

    // The enemy drawer's own polygons in a full buffer: nothing is written
    // anywhere (no packet at address 0) and nothing is linked.
    Register({Object({Poly(GT3_HEADER, {0, 1, 2, 0}, {0, 1, 2, 0}), Poly(GT3_HEADER, {0, 1, 2, 0}, {0, 1, 2, 0})})});
    FrameTablesOnly();
    W32(PACKET_BUFFERS + PB_END, R32(PACKET_BUFFERS + PB_CURRENT));
    Ram_Fill(ram, 0x80000000, 0xEE, 64);
    Args(0, 0, 5);
    Call(DrawEnemyPolygons);
    for (uint32_t a = 0; a < 64; a += 4) EXPECT_EQ(R32(0x80000000 + a), 0xEEEEEEEEu) << a;
    EXPECT_EQ(Entry(5), EmptyLink(5));
}

TEST_F(ModelDrawTest, UnlitModesAreNeitherConvertedNorDrawn) {
    tools::TmdPolygon unlit = Poly(0x25010607, {1, 2, 3, 0}, {0, 0, 0, 0});
    tools::TmdPolygon unlitFlat = Poly(0x21010304, {1, 2, 3, 0}, {0, 0, 0, 0});
    Register({Object({unlit, unlitFlat})});
    const uint32_t prim = MODEL + 12 + R32(MODEL + 12 + 16);
    // 0x25: three texture words, one colour word, then the vertices.
    EXPECT_EQ(R16(prim + 4 + 16), 1u);
    EXPECT_EQ(R16(prim + 4 + 18), 2u);
    Args(0, 0);
    Call(DrawLitModel);
    Args(0, 0, 5);
    Call(DrawEnemyPolygons);
    EXPECT_EQ(Current(), PACKETS);
}

// The camera-centred drawer handles the gouraud kinds 0x30, 0x34, 0x38 and
// 0x3C (either blend bit) and skips every other kind. Each case is a
// front-facing polygon of the nearest drawn kind (same corners and
// texturing) with its mode byte then set to the kind under test, so a kind
// let through would be drawn from well-formed words.
TEST_F(ModelDrawTest, EnemyDrawerDrawsOnlyTheFourGouraudKinds) {
    struct Case {
        uint8_t mode;
        bool drawn;
    };
    const Case cases[] = {
        {0x30, true},  {0x32, true},  {0x34, true},  {0x36, true},  {0x38, true},  {0x3A, true},
        {0x3C, true},  {0x3E, true},
        // Unlit (bit 0), the flat lit kinds, other bit patterns with the
        // gouraud bit.
        {0x31, false}, {0x35, false}, {0x39, false}, {0x3D, false}, {0x3F, false}, {0x20, false},
        {0x24, false}, {0x28, false}, {0x2C, false}, {0x11, false}, {0x10, false}, {0x14, false},
        {0x50, false}, {0x54, false}, {0x58, false}, {0x5C, false}, {0x70, false}, {0x74, false},
        {0x78, false}, {0x7C, false}, {0xB0, false}, {0xF4, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << "mode 0x" << std::hex << int(c.mode));
        const bool quad = (c.mode & 0x08) != 0, textured = (c.mode & 0x04) != 0;
        const uint32_t header = quad ? (textured ? GT4_HEADER : G4_HEADER) : (textured ? GT3_HEADER : G3_HEADER);
        FrameTablesOnly();
        Register({Object({Poly(header, {0, 1, 2, 3}, {0, 1, 2, 3})})});
        const uint32_t prim = MODEL + 12 + R32(MODEL + 12 + 16);
        W8(prim + 3, c.mode);
        Args(0, 0, 5);
        Call(DrawEnemyPolygons);
        EXPECT_EQ(Current() != PACKETS, c.drawn) << "a packet was built";
        EXPECT_EQ(Entry(5) != EmptyLink(5), c.drawn) << "a packet was linked";
    }
}

// A model image in RAM with the head and one object record as given.
struct Damaged {
    uint32_t objects, vertOff, vertCount, normOff, normCount, primOff, primCount;
};

TEST_F(ModelDrawTest, DamagedImagesAreRefusedOrCutAndNeverHang) {
    // A sound one-object model as the writer lays it out: one flat textured
    // triangle (24 bytes), then 4 vertices and 4 normals.
    const auto good = tools::BuildTmd({Object({Poly(FT3_HEADER, {0, 1, 2, 0}, {0, 0, 0, 0})})});
    const uint32_t size = uint32_t(good.size());
    struct Case {
        const char* what;
        uint32_t objects, field, value;  // field: byte offset in the object record, or 99 for none
        uint32_t wantObjects, wantVerts;
        int wantPrims;  // -1: cut to what lies inside the image
    };
    const Case cases[] = {
        {"sound", 1, 99, 0, 1, 4, 1},
        {"object count past the image", 0x10000000, 99, 0, 0, 4, 0},
        {"object count of 2^32 - 1", 0xFFFFFFFF, 99, 0, 0, 4, 0},
        {"primitive count of 2^32 - 1", 1, TMD_OBJ_PRIM_COUNT, 0xFFFFFFFF, 1, 4, -1},
        {"primitives start outside", 1, TMD_OBJ_PRIM_OFFSET, 0x7FFFFFF0, 1, 4, 0},
        {"vertex array outside", 1, TMD_OBJ_VERTEX_COUNT, 0x20000000, 1, 0, 0},
        {"normal array outside", 1, TMD_OBJ_NORMAL_OFFSET, size, 1, 0, 0},
    };
    for (const Case& c : cases) {
        Ram_Fill(ram, MODEL, 0, 0x40000);
        WriteBytes(MODEL, good);
        W32(MODEL + 8, c.objects);
        if (c.field != 99) W32(MODEL + 12 + c.field, c.value);
        StartCapture();
        const auto t0 = std::chrono::steady_clock::now();
        const uint32_t kept = Tmd_Validate(ram, MODEL, size);
        const std::string log = EndCapture();
        EXPECT_EQ(kept, c.wantObjects) << c.what;
        EXPECT_EQ(R32(MODEL + 8), c.wantObjects) << c.what;
        if (c.wantObjects) {
            EXPECT_EQ(R32(MODEL + 12 + TMD_OBJ_VERTEX_COUNT), c.wantVerts) << c.what;
            const uint32_t prims = R32(MODEL + 12 + TMD_OBJ_PRIM_COUNT);
            if (c.wantPrims >= 0) {
                EXPECT_EQ(prims, uint32_t(c.wantPrims)) << c.what;
            } else {
                // The data after the primitives reads as more of them; the
                // count is cut where the next one would leave the image.
                EXPECT_GE(prims, 1u) << c.what;
                uint64_t at = 12 + R32(MODEL + 12 + TMD_OBJ_PRIM_OFFSET);
                for (uint32_t k = 0; k < prims; ++k) at += 4 + 4 * ((R32(MODEL + uint32_t(at)) >> 8) & 0xFF);
                EXPECT_LE(at, size) << c.what;
                EXPECT_GT(at + 4 + 4 * ((R32(MODEL + uint32_t(at)) >> 8) & 0xFF), size) << c.what;
            }
        }
        EXPECT_EQ(log.empty(), c.field == 99 && c.objects == 1) << c.what << ": " << log;
        // A second check finds nothing more to change.
        StartCapture();
        EXPECT_EQ(Tmd_Validate(ram, MODEL, size), c.wantObjects) << c.what;
        EXPECT_EQ(EndCapture(), "") << c.what;
        // Converting and drawing whatever is left stays inside the image.
        FrameTablesOnly();
        Args(1, MODEL);
        Call(RegisterTmd);
        Args(0, 0);
        Call(DrawLitModel);
        EXPECT_EQ(Current(), PACKETS + (c.wantPrims != 0 ? 32u : 0u)) << c.what;
        EXPECT_LT(std::chrono::steady_clock::now() - t0, std::chrono::seconds(2)) << c.what;
    }

    // An object past the head's count is not drawn; a model never checked
    // at all (a count of 2^32 - 1 over empty RAM) ends its walk at the size
    // of RAM instead of looping.
    FrameTablesOnly();
    WriteBytes(MODEL, good);
    W32(CURRENT_TMD, MODEL);
    Args(1, 0);
    Call(DrawLitModel);
    EXPECT_EQ(Current(), PACKETS);
    W32(MODEL + 12 + TMD_OBJ_PRIM_COUNT, 0xFFFFFFFF);
    W32(MODEL + 12 + TMD_OBJ_PRIM_OFFSET, 0x100000);
    const auto t0 = std::chrono::steady_clock::now();
    Args(0, 0);
    Call(DrawLitModel);
    Args(0, 0, 5);
    Call(DrawEnemyPolygons);
    EXPECT_LT(std::chrono::steady_clock::now() - t0, std::chrono::seconds(5));
}

}  // namespace
