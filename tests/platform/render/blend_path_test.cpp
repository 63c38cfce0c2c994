// Batches that differ only in semi-transparency mode drawn as one: the
// dual-source and framebuffer-fetch paths must give the picture of the
// switching path (one blend state per batch) pixel for pixel, keep the draw
// order, the clip and the single primitives on top, and take fewer draws.
// The expected colours of the four modes side by side in one draw come from
// the console's equations.
#include <algorithm>
#include <cstdio>
#include <string>

#include "platform/gpu/draw_splits.h"
#include "platform/gpu/gpu_state.h"
#include "platform/gpu/vram.h"
#include "platform/render/frame.h"
#include "platform/render/gl_api.h"
#include "platform/render/renderer.h"
#include "tests/platform/render/render_fixture.h"

namespace {
uint32_t Vtx(int x, int y) { return (uint32_t(uint16_t(y)) << 16) | uint16_t(x); }
uint32_t Col(uint32_t code, int r, int g, int b) {
    return (code << 24) | (uint32_t(b) << 16) | (uint32_t(g) << 8) | uint32_t(r);
}
uint32_t Tex(int u, int v, uint16_t extra) { return (uint32_t(extra) << 16) | (uint32_t(v) << 8) | uint32_t(u); }
uint32_t Size(int w, int h) { return (uint32_t(h) << 16) | uint32_t(w); }
uint16_t Px(int r5, int g5, int b5, bool semi = false) {
    return uint16_t(r5 | (g5 << 5) | (b5 << 10) | (semi ? 0x8000 : 0));
}
uint16_t Page(int xBase64, int format, int blend, bool dither = false) {
    return uint16_t(xBase64 | (blend << 5) | (format << 7) | (dither ? 0x200 : 0));
}
uint16_t ClutId(int x, int y) { return uint16_t((x >> 4) | (y << 6)); }

constexpr int TEX_X = 640;  // textures right of the display
constexpr int CLUT_Y = 500;

const char* PathName(int path) {
    return path == GR_BLEND_PATH_DUAL_SOURCE ? "dual-source" : path == GR_BLEND_PATH_FRAMEBUFFER_FETCH ? "fetch"
                                                                                                       : "switching";
}

struct BlendPathTest : RenderFixture {
    int startPath = 0;
    void SetUp() override {
        RenderFixture::SetUp();
        startPath = GR_BlendPath();
    }
    void TearDown() override {
        GR_UseBlendPath(startPath);
        RenderFixture::TearDown();
    }

    // Textures: a 16-bit one of opaque, semi-transparent and transparent
    // texels; a 4-bit and an 8-bit one through palettes with the same mix.
    void MakeTextures() {
        for (int v = 0; v < 32; ++v)
            for (int u = 0; u < 32; ++u) {
                int k = (u * 7 + v * 13) % 40;
                VRAM[v * 1024 + TEX_X + u] = k == 0 ? 0 : Px(k % 32, (k * 5) % 32, 31 - k % 32, (u + v) % 3 == 0);
            }
        for (int i = 0; i < 256; ++i) {
            VRAM[CLUT_Y * 1024 + i] = i % 17 == 0 ? 0 : Px(i % 32, (i / 8) % 32, (i * 3) % 32, i % 2 == 1);
        }
        for (int v = 0; v < 32; ++v)
            for (int w = 0; w < 16; ++w) {
                // 4-bit at x 704 (page 11): four indices per word; 8-bit at 768 (page 12): two.
                VRAM[v * 1024 + 704 + w] = uint16_t(((v + w) & 15) | (((v * 3 + w) & 15) << 4) |
                                                    (((v + 2 * w) & 15) << 8) | (((v ^ w) & 15) << 12));
                VRAM[v * 1024 + 768 + w] = uint16_t(((v * 16 + w * 7) & 255) | (((v * 5 + w * 11) & 255) << 8));
            }
        VramDirty = true;
    }

    // A fixed pseudo-random frame: groups of primitives sharing a texture
    // and format, each primitive with its own semi-transparency flag and
    // mode, heavily overlapping; clip changes between some groups and a
    // single primitive drawn outside the table first.
    uint32_t seed = 12345;
    int Next(int n) {
        seed = seed * 1103515245u + 12345u;
        return int((seed >> 8) % uint32_t(n));
    }
    void Scene() {
        seed = 12345;
        SinglePrimitiveMode = 1;
        CurrentDrawEnv.texPage = Page(0, 2, 1);
        Packet({0, Col(0x62, 250, 40, 90), Vtx(300, 200), Size(60, 50)});
        SinglePrimitiveMode = 0;
        // An opaque gouraud background with dither.
        Packet({0, Col(0x38, 30, 60, 200), Vtx(0, 0), Col(0, 220, 20, 40), Vtx(640, 0), Col(0, 10, 240, 90),
                Vtx(0, 480), Col(0, 250, 250, 250), Vtx(640, 480)});
        for (int group = 0; group < 24; ++group) {
            const int kind = Next(4);
            if (Next(5) == 0) {
                CurrentDrawEnv.clipX = int16_t(Next(200));
                CurrentDrawEnv.clipY = int16_t(Next(150));
                CurrentDrawEnv.clipW = int16_t(200 + Next(440 - CurrentDrawEnv.clipX));
                CurrentDrawEnv.clipH = int16_t(150 + Next(330 - CurrentDrawEnv.clipY));
            } else if (Next(3) == 0) {
                OneToOneDisplay();
            }
            const int count = 8 + Next(40);
            for (int i = 0; i < count; ++i) {
                const int blend = Next(4);
                const bool semi = Next(3) != 0;
                const uint32_t semiBit = semi ? 2u : 0u;
                const int x = Next(600) - 20, y = Next(450) - 20, w = 8 + Next(90), h = 8 + Next(90);
                const int r = Next(256), g = Next(256), b = Next(256);
                const bool dither = Next(2) == 0;
                switch (kind) {
                    case 0: {  // untextured: flat rectangles and gouraud triangles
                        CurrentDrawEnv.texPage = Page(0, 0, blend, dither);
                        if (Next(2) == 0) {
                            Packet({0, Col(0x60 | semiBit, r, g, b), Vtx(x, y), Size(w, h)});
                        } else {
                            Packet({0, Col(0x30 | semiBit, r, g, b), Vtx(x, y), Col(0, g, b, r), Vtx(x + w, y + h / 3),
                                    Col(0, b, r, g), Vtx(x + w / 2, y + h)});
                        }
                        break;
                    }
                    case 1: {  // 16-bit sprites, colours past 128 saturate
                        CurrentDrawEnv.texPage = Page(TEX_X / 64, 2, blend, dither);
                        Packet({0, Col(0x64 | semiBit, r, g, b), Vtx(x, y), Tex(Next(8), Next(8), 0),
                                Size(std::min(w, 24), std::min(h, 24))});
                        break;
                    }
                    case 2: {  // 4-bit textured quads: the page comes with the primitive
                        const uint16_t page = Page(704 / 64, 0, blend, dither);
                        const uint16_t clut = ClutId(16 * Next(8), CLUT_Y);
                        Packet({0, Col(0x2C | semiBit, r, g, b), Vtx(x, y), Tex(0, 0, clut), Vtx(x + w, y),
                                Tex(63, 0, page), Vtx(x, y + h), Tex(0, 31, 0), Vtx(x + w, y + h), Tex(63, 31, 0)});
                        break;
                    }
                    default: {  // 8-bit gouraud textured triangles
                        const uint16_t page = Page(768 / 64, 1, blend, dither);
                        Packet({0, Col(0x34 | semiBit, r, g, b), Vtx(x, y), Tex(0, 0, ClutId(0, CLUT_Y)),
                                Col(0, g, b, r), Vtx(x + w, y), Tex(31, 0, page), Col(0, b, r, g), Vtx(x, y + h),
                                Tex(0, 31, 0)});
                        break;
                    }
                }
            }
        }
    }

    struct Picture {
        std::vector<uint8_t> pixels;
        uint32_t batches, draws;
    };
    Picture DrawScene(int path) {
        EXPECT_TRUE(GR_UseBlendPath(path)) << PathName(path);
        GR_ResetDrawLists();
        GR_ResetEnvironments();
        OneToOneDisplay();
        MakeTextures();
        BeginFrame(40, 80, 120);
        Scene();
        Draw();
        Picture p{pixels, GR_Stats.batches, GR_Stats.draws};
        GR_FrameEnd();
        return p;
    }
};

TEST_F(BlendPathTest, EveryPathDrawsTheSwitchingPathsPicture) {
    const Picture reference = DrawScene(GR_BLEND_PATH_SWITCHING);
    EXPECT_GT(reference.batches, 200u);
    EXPECT_EQ(reference.draws, reference.batches) << "switching: one draw per batch";
    int tried = 0;
    for (int path : {GR_BLEND_PATH_DUAL_SOURCE, GR_BLEND_PATH_FRAMEBUFFER_FETCH}) {
        if (!GR_BlendPathAvailable(path)) continue;
        ++tried;
        const Picture got = DrawScene(path);
        EXPECT_EQ(got.batches, reference.batches) << PathName(path);
        EXPECT_LT(got.draws * 2, reference.draws) << PathName(path) << ": runs of modes share draws";
        int differing = 0;
        std::string first;
        for (size_t i = 0; i < got.pixels.size(); i += 4) {
            if (got.pixels[i] == reference.pixels[i] && got.pixels[i + 1] == reference.pixels[i + 1] &&
                got.pixels[i + 2] == reference.pixels[i + 2])
                continue;
            if (differing++ < 4) {
                char line[160];
                const int x = int(i / 4) % W, y = H - 1 - int(i / 4) / W;
                std::snprintf(line, sizeof line, " (%d,%d): %d %d %d, switching %d %d %d;", x, y, got.pixels[i],
                              got.pixels[i + 1], got.pixels[i + 2], reference.pixels[i], reference.pixels[i + 1],
                              reference.pixels[i + 2]);
                first += line;
            }
        }
        EXPECT_EQ(differing, 0) << PathName(path) << ":" << first;
    }
    // Mesa's software rasteriser has both; a driver with neither still draws
    // through the switching path above.
    if (tried == 0) GTEST_SKIP() << "no merged blend path on this driver";
}

TEST_F(BlendPathTest, FourModesBetweenOpaqueSpritesInOneFrameFollowTheirEquations) {
    const uint16_t semiTexel = Px(8, 16, 31, true), solidTexel = Px(4, 4, 4, false);
    const int B[3] = {96, 128, 160};
    const int F[3] = {64, 128, 248};  // the semi texel modulated by 128
    int want[4][3];
    for (int c = 0; c < 3; ++c) {
        want[0][c] = (B[c] + F[c]) / 2;
        want[1][c] = std::min(B[c] + F[c], 255);
        want[2][c] = std::max(B[c] - F[c], 0);
        want[3][c] = B[c] + F[c] / 4;
    }
    // Opaque, mode 0, opaque, mode 1, opaque, mode 2, opaque, mode 3, opaque:
    // nine batches in a row, each an 8 x 8 sprite at its own place.
    struct Expect {
        int path;
        uint32_t draws;
    };
    const Expect paths[] = {{GR_BLEND_PATH_SWITCHING, 9},
                            {GR_BLEND_PATH_DUAL_SOURCE, 3},  // subtraction alone between two runs
                            {GR_BLEND_PATH_FRAMEBUFFER_FETCH, 1}};
    for (const auto& p : paths) {
        if (!GR_BlendPathAvailable(p.path)) continue;
        ASSERT_TRUE(GR_UseBlendPath(p.path));
        std::memset(VRAM, 0, sizeof(VRAM));
        for (int v = 0; v < 8; ++v)
            for (int u = 0; u < 8; ++u) VRAM[v * 1024 + TEX_X + u] = u < 4 ? semiTexel : solidTexel;
        VramDirty = true;
        GR_ResetDrawLists();
        BeginFrame(uint8_t(B[0]), uint8_t(B[1]), uint8_t(B[2]));
        for (int i = 0; i < 9; ++i) {
            const bool semi = i % 2 == 1;
            CurrentDrawEnv.texPage = Page(TEX_X / 64, 2, semi ? i / 2 : 0);
            Packet({0, Col(semi ? 0x66 : 0x64, 128, 128, 128), Vtx(20 + 20 * i, 200), Tex(0, 0, 0), Size(8, 8)});
        }
        Draw();
        EXPECT_EQ(GR_Stats.batches, 9u) << PathName(p.path);
        EXPECT_EQ(GR_Stats.draws, p.draws) << PathName(p.path);
        for (int i = 0; i < 9; ++i) {
            const int x = 20 + 20 * i;
            if (i % 2 == 1) {
                const int* w = want[i / 2];
                EXPECT_RGB_NEAR(Pixel(x + 1, 202), w[0], w[1], w[2], 2, PathName(p.path) << " mode " << i / 2);
                // Texels without the semi-transparency bit stay opaque in mode
                // 0; the other modes blend every texel.
                if (i == 1) EXPECT_RGB_NEAR(Pixel(x + 5, 202), 32, 32, 32, 1, PathName(p.path) << " mode 0 solid texel");
            } else {
                EXPECT_RGB_NEAR(Pixel(x + 1, 202), F[0], F[1], F[2], 1, PathName(p.path) << " opaque sprite " << i);
            }
            EXPECT_RGB_NEAR(Pixel(x + 10, 202), B[0], B[1], B[2], 0, PathName(p.path) << " between the sprites");
        }
        GR_FrameEnd();
    }
}

TEST_F(BlendPathTest, OverlapsInOneDrawKeepTheirOrderAndSinglePrimitivesStayOnTop) {
    // Three rectangles over each other, alternating opaque and additive, in
    // one merged draw: the last one drawn wins where it is opaque, and the
    // additive one adds to what was drawn before it, not after.
    for (int path : {GR_BLEND_PATH_SWITCHING, GR_BLEND_PATH_DUAL_SOURCE, GR_BLEND_PATH_FRAMEBUFFER_FETCH}) {
        if (!GR_BlendPathAvailable(path)) continue;
        ASSERT_TRUE(GR_UseBlendPath(path));
        GR_ResetDrawLists();
        BeginFrame(0, 0, 0);
        CurrentDrawEnv.texPage = Page(0, 0, 1);  // additive
        SinglePrimitiveMode = 1;
        Packet({0, Col(0x60, 0, 0, 160), Vtx(50, 50), Size(10, 10)});
        SinglePrimitiveMode = 0;
        Packet({0, Col(0x60, 160, 0, 0), Vtx(0, 0), Size(100, 100)});    // opaque red
        Packet({0, Col(0x62, 0, 128, 0), Vtx(20, 20), Size(60, 60)});    // + green
        Packet({0, Col(0x60, 64, 64, 64), Vtx(40, 40), Size(20, 20)});   // opaque grey on top
        Draw();
        const int red = ToByte(160 * 31 / 32.0), green = ToByte(128 * 31 / 32.0), grey = ToByte(64 * 31 / 32.0);
        const int blue = ToByte(160 * 31 / 32.0);
        EXPECT_RGB_NEAR(Pixel(10, 10), red, 0, 0, 1, PathName(path) << " red alone");
        EXPECT_RGB_NEAR(Pixel(30, 30), red, green, 0, 1, PathName(path) << " green added to red");
        EXPECT_RGB_NEAR(Pixel(45, 45), grey, grey, grey, 1, PathName(path) << " grey drawn last");
        EXPECT_RGB_NEAR(Pixel(55, 55), 0, 0, blue, 1, PathName(path) << " the single primitive on top");
        GR_FrameEnd();
    }
}
}  // namespace
