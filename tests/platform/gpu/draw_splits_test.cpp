// Draw splits: a split opens on each state change and only then; the frame's
// upload and drawing; the split and vertex limits; the GPU reset.
#include "platform/gpu/draw_splits.h"

#include <string>
#include <vector>

#include "platform/gpu/packet_parser.h"
#include "tests/platform/gpu/render_stand_ins.h"

namespace {
constexpr const char* SPLIT_LIMIT_LINE =
    "[Zer-I] [AddSplit] - MAX_DRAW_SPLITS reached (too many blend modes, texture formats, drawEnv clip rects, dfe "
    "switches), expect rendering errors\n";
constexpr const char* VERTEX_LIMIT_LINE =
    "[Zer-I] [GR_UpdateVertexBuffer] - MAX_VERTEX_BUFFER_SIZE reached, expect rendering errors\n";

size_t Occurrences(const std::string& text, const std::string& what) {
    size_t n = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
    return n;
}

struct DrawSplitsTest : GpuFixture {
    void SetUp() override {
        GpuFixture::SetUp();
        CurrentDrawEnv.clipW = 320;
        CurrentDrawEnv.clipH = 240;
        CurrentDrawEnv.texPage = 0x0020;  // blend bits 1
    }
    static uint32_t Run(std::vector<uint32_t> words) {
        words.insert(words.begin(), (uint32_t(words.size()) << 24) | 0xFFFFFF);
        return ParsePrimitive(words.data(), uint32_t(words.size()));
    }
    static void FlatTriangle(bool semi = false) { Run({(semi ? 0x22000000u : 0x20000000u) | 0x102030, 0, 1, 2}); }
    static void FlatQuad() { Run({0x28000000u, 0, 1, 2, 3}); }
    static void Sprite16() { Run({0x7C808080u, 0, 0}); }
};

TEST_F(DrawSplitsTest, ASplitOpensOnEachStateChangeAndOnlyThen) {
    struct Step {
        const char* what;
        void (*change)();   // state change before the primitive, or null
        void (*draw)();
        uint32_t splitsAfter;
    };
    const Step steps[] = {
        {"first primitive", nullptr, [] { FlatTriangle(); }, 1},
        {"same state", nullptr, [] { FlatTriangle(); }, 1},
        {"quad, same state", nullptr, [] { FlatQuad(); }, 1},
        {"semi-transparency on", nullptr, [] { FlatTriangle(true); }, 2},
        {"semi again", nullptr, [] { FlatTriangle(true); }, 2},
        {"blend mode of the page", [] { CurrentDrawEnv.texPage = 0x0040; }, [] { FlatTriangle(true); }, 3},
        {"page change that keeps blend and format", [] { CurrentDrawEnv.texPage = 0x0045; },
         [] { FlatTriangle(true); }, 3},
        {"texture format of the page", [] { CurrentDrawEnv.texPage = 0x00C5; }, [] { FlatTriangle(true); }, 4},
        {"textured", nullptr, [] { Sprite16(); }, 5},
        {"textured, same state", nullptr, [] { Sprite16(); }, 5},
        {"environment words alone", [] { Run({0xE5000000 | 4u}); }, [] { Sprite16(); }, 5},
        {"clip x", [] { CurrentDrawEnv.clipX = 8; }, [] { Sprite16(); }, 6},
        {"clip h", [] { CurrentDrawEnv.clipH = 238; }, [] { Sprite16(); }, 7},
        {"dfe", [] { CurrentDrawEnv.dfe = 1; }, [] { Sprite16(); }, 8},
        {"drawing offset alone", [] { CurrentDrawEnv.offsetX = 40; }, [] { Sprite16(); }, 8},
        {"display area alone", [] { CurrentDispEnv.dispY = 240; }, [] { Sprite16(); }, 8},
        {"video memory upload switches the texture", [] { VramDirty = true; GR_VramUpload(); },
         [] { Sprite16(); }, 9},
        {"untextured after the upload: white texture as before", nullptr, [] { FlatTriangle(); }, 10},
        {"single-primitive mode", [] { SinglePrimitiveMode = 1; }, [] { FlatTriangle(); }, 11},
        {"host texture for textured primitives", [] { CustomTexture = {77, 16, 16}; }, [] { Sprite16(); }, 12},
        {"host texture, untextured primitive unchanged", nullptr, [] { FlatTriangle(); }, 13},
        {"host texture, untextured again", nullptr, [] { FlatTriangle(); }, 13},
    };
    for (const auto& s : steps) {
        SCOPED_TRACE(s.what);
        if (s.change) s.change();
        s.draw();
        EXPECT_EQ(SplitCount, s.splitsAfter);
    }
    EXPECT_EQ(RenderSplits[1].firstVertex, 0u);
    EXPECT_EQ(RenderSplits[2].firstVertex, 12u);  // 3 + 3 + 6 vertices before it
    EXPECT_EQ(RenderSplits[3].blendMode, 3);
    EXPECT_EQ(RenderSplits[4].format, 1);
    EXPECT_EQ(RenderSplits[5].texture, STANDIN_VRAM_TEXTURE_A);
    EXPECT_EQ(RenderSplits[9].texture, STANDIN_VRAM_TEXTURE_B);
    EXPECT_EQ(RenderSplits[10].texture, STANDIN_WHITE_TEXTURE);
    EXPECT_EQ(RenderSplits[11].stencilMode, 1);
    EXPECT_EQ(RenderSplits[12].format, SPLIT_FORMAT_HOST);
    EXPECT_EQ(RenderSplits[12].texture, 77u);
    EXPECT_EQ(RenderSplits[12].drawEnv.texWindowW, 16);
    EXPECT_EQ(RenderSplits[13].format, 1);
    EXPECT_EQ(RenderSplits[13].texture, STANDIN_WHITE_TEXTURE);
    // A split keeps the environments it opened with.
    EXPECT_EQ(RenderSplits[7].drawEnv.clipH, 238);
    EXPECT_EQ(RenderSplits[7].drawEnv.clipX, 8);
    EXPECT_EQ(RenderSplits[6].drawEnv.clipH, 240);
    EXPECT_EQ(RenderSplits[8].dispEnv.dispY, 0);

    // Drawing the frame: one upload, every split in order with its count.
    const uint32_t total = VertexCount;
    GR_UpdateVertexBuffer();
    ASSERT_EQ(Recorded.vertexUploads.size(), 1u);
    EXPECT_EQ(Recorded.vertexUploads[0], total);
    ASSERT_EQ(Recorded.splits.size(), 13u);
    uint32_t sum = 0;
    for (size_t i = 0; i < Recorded.splits.size(); ++i) {
        EXPECT_EQ(Recorded.splits[i].firstVertex, sum) << i;
        sum += Recorded.splits[i].vertexCount;
    }
    EXPECT_EQ(sum, total);
    EXPECT_EQ(Recorded.splits[0].vertexCount, 12u);
    EXPECT_EQ(Recorded.splits[12].vertexCount, 6u);
    // Both lists are empty, and the next primitive always opens a split even
    // in the state of the last one.
    EXPECT_EQ(VertexCount, 0u);
    EXPECT_EQ(SplitCount, 0u);
    FlatTriangle();
    EXPECT_EQ(SplitCount, 1u);
    EXPECT_EQ(RenderSplits[1].firstVertex, 0u);
}

TEST_F(DrawSplitsTest, AnEmptyFrameUploadsNothingAndDrawsNothing) {
    GR_UpdateVertexBuffer();
    ASSERT_EQ(Recorded.vertexUploads.size(), 1u);
    EXPECT_EQ(Recorded.vertexUploads[0], 0u);
    EXPECT_TRUE(Recorded.splits.empty());
}

TEST_F(DrawSplitsTest, PastTheSplitLimitPrimitivesJoinTheLastSplitAndTheLimitIsLoggedOnce) {
    StartCapture();
    // 4200 state changes: splits 1..4095 open, the rest join split 4095.
    for (int i = 0; i < 4200; ++i) FlatTriangle(i & 1);
    std::string out = EndCapture();
    EXPECT_EQ(SplitCount, MAX_DRAW_SPLITS - 1);
    EXPECT_EQ(Occurrences(out, SPLIT_LIMIT_LINE), 1u);
    EXPECT_EQ(out, SPLIT_LIMIT_LINE);
    EXPECT_EQ(VertexCount, 4200u * 3);
    // The last split keeps the state it opened with (primitive 4094, opaque).
    EXPECT_EQ(RenderSplits[4095].blendMode, 0);
    EXPECT_EQ(RenderSplits[4095].firstVertex, 4094u * 3);
    GR_UpdateVertexBuffer();
    ASSERT_EQ(Recorded.splits.size(), 4095u);
    EXPECT_EQ(Recorded.splits.back().vertexCount, (4200u - 4094u) * 3);
    // The next frame reports its own overflow again, once.
    StartCapture();
    for (int i = 0; i < 4097; ++i) FlatTriangle(i & 1);
    out = EndCapture();
    EXPECT_EQ(Occurrences(out, SPLIT_LIMIT_LINE), 1u);
    // Exactly 4095 state changes stay below the limit.
    GR_ResetDrawLists();
    StartCapture();
    for (int i = 0; i < 4095; ++i) FlatTriangle(i & 1);
    EXPECT_EQ(EndCapture(), "");
    EXPECT_EQ(SplitCount, 4095u);
}

TEST_F(DrawSplitsTest, TheVertexListIsBoundedWhilePrimitivesAreAdded) {
    // 21845 triangles fill 65535 vertices; the next triangle (65538) and any
    // quad no longer fit and are dropped whole.
    for (int i = 0; i < 21845; ++i) FlatTriangle();
    EXPECT_EQ(VertexCount, 65535u);
    FlatTriangle();
    FlatQuad();
    Sprite16();
    EXPECT_EQ(VertexCount, 65535u);
    EXPECT_EQ(SplitCount, 1u);  // a dropped primitive opens no split either
    StartCapture();
    GR_UpdateVertexBuffer();
    EXPECT_EQ(EndCapture(), VERTEX_LIMIT_LINE);
    ASSERT_EQ(Recorded.vertexUploads.size(), 1u);
    EXPECT_EQ(Recorded.vertexUploads[0], 65535u);
    ASSERT_EQ(Recorded.splits.size(), 1u);
    EXPECT_EQ(Recorded.splits[0].vertexCount, 65535u);
    // The limit was the frame's: the next one starts clean.
    FlatTriangle();
    StartCapture();
    GR_UpdateVertexBuffer();
    EXPECT_EQ(EndCapture(), "");
}

TEST_F(DrawSplitsTest, AFirstVertexOrCountOf65536DoesNotWrap) {
    // The whole list in one split: its count is 65536, not 0.
    for (int i = 0; i < 21845; ++i) FlatTriangle();
    ASSERT_NE(ReserveVertices(1), nullptr);
    EXPECT_EQ(VertexCount, MAX_VERTEX_BUFFER_SIZE);
    EXPECT_EQ(ReserveVertices(1), nullptr);
    // A state change at the full list opens a split at vertex 65536.
    FlatTriangle(true);
    AddSplit(true, false);
    EXPECT_EQ(SplitCount, 2u);
    EXPECT_EQ(RenderSplits[2].firstVertex, 65536u);
    StartCapture();
    GR_UpdateVertexBuffer();
    EXPECT_EQ(EndCapture(), VERTEX_LIMIT_LINE);
    EXPECT_EQ(Recorded.vertexUploads[0], 65536u);
    ASSERT_EQ(Recorded.splits.size(), 2u);
    EXPECT_EQ(Recorded.splits[0].vertexCount, 65536u);
    EXPECT_EQ(Recorded.splits[1].firstVertex, 65536u);
    EXPECT_EQ(Recorded.splits[1].vertexCount, 0u);
}

TEST_F(DrawSplitsTest, ShapeBuilders) {
    BatchVertex v[6] = {};
    // Sprite texture words capped at 255, in the rectangle's corner order.
    MakeSpriteTexcoords(v, 200, 250, 0x95, 0x7800, 64, 10);
    const int wantU[6] = {200, 200, 255, 200, 255, 255};
    const int wantV[6] = {250, 255, 250, 255, 250, 255};
    for (int i = 0; i < 6; ++i) {
        EXPECT_EQ(v[i].u, wantU[i]) << i;
        EXPECT_EQ(v[i].v, wantV[i]) << i;
        EXPECT_EQ(v[i].page, 0x95);
        EXPECT_EQ(v[i].clut, 0x7800);
        EXPECT_EQ(v[i].multiplier, 2);
    }
    // Quad colours: the four colours in corner order, or grey for all.
    MakeQuadColours(v, true, 0x000001, 0x000002, 0x000003, 0x000004);
    const int wantR[6] = {1, 2, 4, 2, 4, 3};
    for (int i = 0; i < 6; ++i) {
        EXPECT_EQ(v[i].r, wantR[i]) << i;
        EXPECT_EQ(v[i].a, 255);
    }
    MakeQuadColours(v, false, 0x010203, 0x010203, 0x010203, 0x010203);
    for (int i = 0; i < 6; ++i) {
        EXPECT_EQ(v[i].r, 128);
        EXPECT_EQ(v[i].g, 128);
        EXPECT_EQ(v[i].b, 128);
        EXPECT_EQ(v[i].a, 255);
    }
    // A horizontal line from x 0 to x 10 is 11 pixels long.
    MakeLineQuad(v, {0, 0}, {10, 0});
    int minX = 1000, maxX = -1000;
    for (const auto& p : v) {
        minX = std::min<int>(minX, p.x);
        maxX = std::max<int>(maxX, p.x);
    }
    EXPECT_EQ(maxX - minX, 11);
}

TEST_F(DrawSplitsTest, GpuResetModes) {
    CurrentDrawEnv.clipX = 10;
    CurrentDrawEnv.clipY = 20;
    CurrentDrawEnv.clipW = 4;
    CurrentDrawEnv.clipH = 2;
    for (auto& p : VRAM) p = 0x1111;
    FlatTriangle();
    // Other modes do nothing.
    EXPECT_EQ(GR_ResetGPU(2), 0);
    EXPECT_EQ(GR_ResetGPU(-1), 0);
    EXPECT_EQ(VertexCount, 3u);
    EXPECT_EQ(Recorded.frameEnds, 0);
    EXPECT_EQ(Recorded.clears, 0);
    // Mode 1: lists emptied and the frame ended; video memory untouched.
    EXPECT_EQ(GR_ResetGPU(1), 0);
    EXPECT_EQ(VertexCount, 0u);
    EXPECT_EQ(SplitCount, 0u);
    EXPECT_EQ(Recorded.frameEnds, 1);
    EXPECT_EQ(Recorded.clears, 0);
    EXPECT_EQ(VRAM[20 * 1024 + 10], 0x1111);
    EXPECT_TRUE(Recorded.splits.empty());  // nothing was drawn
    // Mode 0: the clip rectangle of video memory cleared, the window cleared
    // black, the picture marked changed, then as mode 1.
    FlatTriangle();
    EXPECT_EQ(GR_ResetGPU(0), 0);
    EXPECT_EQ(VRAM[20 * 1024 + 10], 0);
    EXPECT_EQ(VRAM[21 * 1024 + 13], 0);
    EXPECT_EQ(VRAM[21 * 1024 + 14], 0x1111);
    EXPECT_EQ(VRAM[22 * 1024 + 10], 0x1111);
    EXPECT_EQ(VRAM[20 * 1024 + 9], 0x1111);
    EXPECT_TRUE(VramDirty);
    EXPECT_TRUE(FramebufferDirty);
    EXPECT_EQ(Recorded.clears, 1);
    EXPECT_EQ(Recorded.clearColour[0], 0);
    EXPECT_EQ(VertexCount, 0u);
    EXPECT_EQ(Recorded.frameEnds, 2);
    FlatTriangle();
    EXPECT_EQ(SplitCount, 1u);
}
}  // namespace

namespace {
TEST_F(DrawSplitsTest, TheUploadCarriesEachSplitsBlendModeInItsVertices) {
    // Opaque, mode 1 (page blend bits 1), mode 2, opaque: the renderer draws
    // neighbours that differ only in blend mode as one batch, each vertex
    // telling its own.
    FlatTriangle();
    FlatTriangle(true);
    FlatQuad();  // opaque quad between: a split of its own
    CurrentDrawEnv.texPage = 0x0040;
    FlatTriangle(true);
    FlatTriangle(true);
    ASSERT_EQ(SplitCount, 4u);
    GR_UpdateVertexBuffer();
    const int8_t want[] = {0, 0, 0, 2, 2, 2, 0, 0, 0, 0, 0, 0, 3, 3, 3, 3, 3, 3};
    ASSERT_EQ(Recorded.uploaded.size(), sizeof want);
    for (size_t i = 0; i < sizeof want; ++i) {
        EXPECT_EQ(Recorded.uploaded[i].reserved[0], want[i]) << "vertex " << i;
        EXPECT_EQ(Recorded.uploaded[i].reserved[1], 0) << "vertex " << i;
    }
    ASSERT_EQ(Recorded.splits.size(), 4u);
    EXPECT_EQ(Recorded.splits[1].blendMode, 2);
    EXPECT_EQ(Recorded.splits[3].blendMode, 3);
}
}  // namespace
