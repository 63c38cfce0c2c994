// Pixels read back from the real GL framebuffer for console primitives. Every
// expected colour is computed here from the console's rules: 5-bit texels
// modulated by the vertex colour (128 = 1.0 for textured primitives), the
// white texel of untextured primitives at 31/32, transparent colour 0, the
// four semi-transparency equations, the 4 x 4 dither table, the drawing
// offset and the clip rectangle.
#include "platform/gpu/draw_splits.h"
#include "platform/gpu/gpu_state.h"
#include "platform/gpu/vram.h"
#include "platform/render/frame.h"
#include "platform/render/gl_api.h"
#include "platform/render/renderer.h"
#include "tests/platform/render/render_fixture.h"

namespace {
// Both coordinates pass through uint16_t so that a negative x can't sign-extend over the y half.
// Vtx(10, 110) gives 0x006E000A.
uint32_t Vtx(int x, int y) { return (uint32_t(uint16_t(y)) << 16) | uint16_t(x); }
uint32_t Col(uint32_t code, int r, int g, int b) { return (code << 24) | (uint32_t(b) << 16) | (uint32_t(g) << 8) | uint32_t(r); }
uint32_t Tex(int u, int v, uint16_t extra) { return (uint32_t(extra) << 16) | (uint32_t(v) << 8) | uint32_t(u); }
uint32_t Size(int w, int h) { return (uint32_t(h) << 16) | uint32_t(w); }
// Components must be 0 to 31; nothing is masked, so a larger value would run into the next field.
// Px(8, 16, 31, true) gives 0xFE08.
uint16_t Px(int r5, int g5, int b5, bool semi = false) { return uint16_t(r5 | (g5 << 5) | (b5 << 10) | (semi ? 0x8000 : 0)); }
// The base is counted in steps of 64 VRAM words and the format is 0, 1 or 2 for 4-bit, 8-bit and
// 16-bit texels. Page(10, 2, 0) gives 0x10A, the 16-bit page at x 640.
uint16_t Page(int xBase64, int format, int blend, bool dither = false) {
    return uint16_t(xBase64 | (blend << 5) | (format << 7) | (dither ? 0x200 : 0));
}
// The low four bits of x are dropped, so a palette has to start at a multiple of 16. ClutId(256,
// 501) gives 0x7D50.
uint16_t ClutId(int x, int y) { return uint16_t((x >> 4) | (y << 6)); }

// Textures live right of the 640 x 480 display, palettes below it.
constexpr int TEX_X = 640;
constexpr int CLUT_Y = 500;

struct PixelTest : RenderFixture {};

// Red 200 becomes 193.75 and is expected as 194. The long edge runs where x + y is 120, so (100,
// 100) must still show the exact clear colour, hence the tolerance of 0 there.
TEST_F(PixelTest, FlatTriangleIsItsColourAtThirtyOneThirtySeconds) {
    BeginFrame(20, 40, 60);
    Packet({0, Col(0x20, 200, 100, 50), Vtx(10, 10), Vtx(110, 10), Vtx(10, 110)});
    Draw();
    EXPECT_RGB_NEAR(Pixel(20, 20), ToByte(200 * 31 / 32.0), ToByte(100 * 31 / 32.0), ToByte(50 * 31 / 32.0), 1, "inside");
    EXPECT_RGB_NEAR(Pixel(100, 100), 20, 40, 60, 0, "beyond the long edge");
    EXPECT_RGB_NEAR(Pixel(5, 20), 20, 40, 60, 0, "left of the triangle");
}

TEST_F(PixelTest, GouraudTriangleInterpolatesAndDithers) {
    BeginFrame(0, 0, 0);
    Packet({0, Col(0x30, 255, 0, 0), Vtx(0, 0), Col(0, 0, 255, 0), Vtx(200, 0), Col(0, 0, 0, 255), Vtx(0, 200)});
    Draw();
    const int points[][2] = {{5, 5}, {100, 20}, {20, 100}, {60, 60}, {150, 30}, {31, 142}, {2, 190}};
    for (auto& p : points) {
        // Barycentric weights are taken at the pixel centre, hence the half. At (100, 20) they are
        // w1 0.5025, w2 0.1025 and w0 0.395.
        double w1 = (p[0] + 0.5) / 200.0, w2 = (p[1] + 0.5) / 200.0, w0 = 1.0 - w1 - w2;
        // The table is indexed by GL rows, which count from the bottom, so y is flipped. For (100,
        // 20) the GL row is 459 and the offset is 1, making red 97.58 + 1, rounded to 99.
        int d = DitherOffset(p[0], H - 1 - p[1]);
        EXPECT_RGB_NEAR(Pixel(p[0], p[1]), ToByte(255 * w0 * 31 / 32 + d), ToByte(255 * w1 * 31 / 32 + d),
                        ToByte(255 * w2 * 31 / 32 + d), 2, "at " << p[0] << "," << p[1]);
    }
}

// A 16 x 16 texture whose texel (u, v) has palette index (u + v) % 16, and a
// palette whose entry 0 is the transparent colour.
uint16_t PaletteEntry(int i) { return i == 0 ? 0 : Px(i * 2 - 1, 31 - i, (i * 7) % 32, i == 9); }

TEST_F(PixelTest, FourBitSpriteReadsNibblesThroughThePaletteAndSkipsColourZero) {
    for (int v = 0; v < 16; ++v)
        for (int w = 0; w < 4; ++w) {
            uint16_t word = 0;
            // The lowest nibble is the leftmost texel. Word 0 of row 0 is 0x3210, and word 0 of
            // row 15 wraps to 0x210F.
            for (int n = 0; n < 4; ++n) word |= uint16_t(((w * 4 + n + v) % 16) << (4 * n));
            VRAM[(v)*1024 + TEX_X + w] = word;
        }
    // Entry 9 carries the semi-transparency bit, yet its texels are expected opaque, because
    // packet code 0x64 doesn't ask for blending as 0x66 does.
    for (int i = 0; i < 16; ++i) VRAM[CLUT_Y * 1024 + i] = PaletteEntry(i);
    VramDirty = true;
    BeginFrame(20, 40, 60);
    // A sprite packet has no page word, so its page comes from the drawing environment and must be
    // set before the packet is parsed. The quads in other tests carry theirs in the second
    // vertex's texture word.
    CurrentDrawEnv.texPage = Page(TEX_X / 64, 0, 0);
    // A texture window is stored but not applied: the sprite reads its texels
    // unwrapped.
    Packet({0, 0xE2000000u | 0x1F | (0x1F << 5)});
    Packet({0, Col(0x64, 128, 128, 128), Vtx(100, 100), Tex(0, 0, ClutId(0, CLUT_Y)), Size(16, 16)});
    Draw();
    for (int v = 0; v < 16; ++v)
        for (int u = 0; u < 16; ++u) {
            uint16_t c = PaletteEntry((u + v) % 16);
            if (c == 0) {
                EXPECT_RGB_NEAR(Pixel(100 + u, 100 + v), 20, 40, 60, 0, "transparent texel " << u << "," << v);
            } else {
                // With colour 128 and multiplier 2 a component c becomes c * 8. Entry 1 is (1, 30,
                // 7) and so is expected as (8, 240, 56).
                EXPECT_RGB_NEAR(Pixel(100 + u, 100 + v), ToByte(Modulate(c & 31, 128, 2)),
                                ToByte(Modulate((c >> 5) & 31, 128, 2)), ToByte(Modulate((c >> 10) & 31, 128, 2)), 1,
                                "texel " << u << "," << v);
            }
        }
}

TEST_F(PixelTest, EightBitSpriteReadsBytesThroughThePalette) {
    // Texel (u, v) has index (u * 16 + v) & 255; the palette spans 256 entries.
    for (int v = 0; v < 16; ++v)
        for (int w = 0; w < 8; ++w) {
            // Two texels share a word, the left one in the low byte. Row 3, word 1 holds indices
            // 35 and 51, stored as 0x3323. Over the 16 x 16 sprite each index from 0 to 255 occurs
            // once.
            int i0 = ((w * 2) * 16 + v) & 255, i1 = ((w * 2 + 1) * 16 + v) & 255;
            VRAM[v * 1024 + TEX_X + w] = uint16_t(i0 | (i1 << 8));
        }
    auto entry = [](int i) -> uint16_t { return i == 0 ? 0 : Px(i & 31, (i >> 3) & 31, 31 - (i & 31)); };
    // The palette starts at x 256 rather than 0, so the x part of the palette id is tested as well
    // as the row.
    for (int i = 0; i < 256; ++i) VRAM[(CLUT_Y + 1) * 1024 + 256 + i] = entry(i);
    VramDirty = true;
    BeginFrame(20, 40, 60);
    CurrentDrawEnv.texPage = Page(TEX_X / 64, 1, 0);
    // A different factor per channel shows up any mix-up between them: 64 halves, 128 keeps, and
    // 255 nearly doubles and can saturate. Index 35 is (3, 4, 28), expected as 12, 32 and 446
    // clamped to 255.
    Packet({0, Col(0x64, 64, 128, 255), Vtx(300, 200), Tex(0, 0, ClutId(256, CLUT_Y + 1)), Size(16, 16)});
    Draw();
    for (int v = 0; v < 16; ++v)
        for (int u = 0; u < 16; ++u) {
            uint16_t c = entry((u * 16 + v) & 255);
            if (c == 0) {
                EXPECT_RGB_NEAR(Pixel(300 + u, 200 + v), 20, 40, 60, 0, "transparent texel");
                continue;
            }
            EXPECT_RGB_NEAR(Pixel(300 + u, 200 + v), ToByte(Modulate(c & 31, 64, 2)),
                            ToByte(Modulate((c >> 5) & 31, 128, 2)), ToByte(Modulate((c >> 10) & 31, 255, 2)), 1,
                            "texel " << u << "," << v);
        }
}

TEST_F(PixelTest, SixteenBitQuadReadsDirectColourAndDrawsSemiBlackAsBlack) {
    // Blue is 31 - u, at least 16 here, so no texel of the pattern is 0x0000 by accident. The two
    // words overwritten below are the special cases.
    for (int v = 0; v < 16; ++v)
        for (int u = 0; u < 16; ++u) VRAM[v * 1024 + TEX_X + u] = Px(u * 2, v * 2, 31 - u);
    VRAM[3 * 1024 + TEX_X + 3] = 0x0000;  // transparent
    VRAM[5 * 1024 + TEX_X + 7] = 0x8000;  // black with the semi-transparency bit
    VramDirty = true;
    BeginFrame(20, 40, 60);
    const uint16_t page = Page(TEX_X / 64, 2, 0);
    // Corners go top left, top right, bottom left, bottom right. The far texture coordinate is 16,
    // one past the last texel, so that 16 texels map one to one onto 16 pixels.
    Packet({0, Col(0x2C, 128, 128, 128), Vtx(50, 300), Tex(0, 0, 0), Vtx(66, 300), Tex(16, 0, page), Vtx(50, 316),
            Tex(0, 16, 0), Vtx(66, 316), Tex(16, 16, 0)});
    Draw();
    for (int v = 0; v < 16; ++v)
        for (int u = 0; u < 16; ++u) {
            Rgb got = Pixel(50 + u, 300 + v);
            if (u == 3 && v == 3) {
                EXPECT_RGB_NEAR(got, 20, 40, 60, 0, "0x0000 is transparent");
            } else if (u == 7 && v == 5) {
                EXPECT_RGB_NEAR(got, 0, 0, 0, 0, "0x8000 is drawn black");
            } else {
                EXPECT_RGB_NEAR(got, (u * 2) * 8, (v * 2) * 8, (31 - u) * 8, 1, "texel " << u << "," << v);
            }
        }
}

TEST_F(PixelTest, FourSemiTransparencyModesOverAKnownBackground) {
    const uint16_t semiTexel = Px(8, 16, 31, true), solidTexel = Px(4, 4, 4, false);
    for (int v = 0; v < 8; ++v)
        for (int u = 0; u < 8; ++u) VRAM[v * 1024 + TEX_X + u] = u < 4 ? semiTexel : solidTexel;
    VramDirty = true;
    // The values are picked so that the clamps matter: mode 1 takes green to 256 and blue to 408,
    // both held at 255, and mode 2 takes blue to -88, held at 0. Mode 3 gives (112, 160, 222).
    const int B[3] = {96, 128, 160};
    const int F[3] = {64, 128, 248};  // the semi texel modulated by 128
    struct Mode {
        int mode;
        int want[3];
    };
    const Mode modes[] = {
        {0, {(B[0] + F[0]) / 2, (B[1] + F[1]) / 2, (B[2] + F[2]) / 2}},
        {1, {std::min(B[0] + F[0], 255), std::min(B[1] + F[1], 255), std::min(B[2] + F[2], 255)}},
        {2, {std::max(B[0] - F[0], 0), std::max(B[1] - F[1], 0), std::max(B[2] - F[2], 0)}},
        {3, {B[0] + F[0] / 4, B[1] + F[1] / 4, B[2] + F[2] / 4}},
    };
    for (const auto& m : modes) {
        // Each pass is a whole frame of its own: the lists are emptied first, and GR_FrameEnd
        // closes the frame before the next pass opens one.
        GR_ResetDrawLists();
        BeginFrame(uint8_t(B[0]), uint8_t(B[1]), uint8_t(B[2]));
        CurrentDrawEnv.texPage = Page(TEX_X / 64, 2, m.mode);
        Packet({0, Col(0x66, 128, 128, 128), Vtx(200, 200), Tex(0, 0, 0), Size(8, 8)});
        Draw();
        EXPECT_RGB_NEAR(Pixel(201, 202), m.want[0], m.want[1], m.want[2], 2, "mode " << m.mode);
        if (m.mode == 0) {
            // Columns 4 to 7 hold the solid texel, so x 205 samples 4 * 8 = 32 per channel,
            // although the packet itself asks for blending.
            EXPECT_RGB_NEAR(Pixel(205, 202), 32, 32, 32, 1, "a texel without the bit stays opaque in mode 0");
        }
        GR_FrameEnd();
    }
}

TEST_F(PixelTest, UntexturedSemiRectangleAveragesWithTheBackground) {
    BeginFrame(200, 100, 0);
    // An untextured rectangle also takes its blend mode from the page, here mode 0. Green is then
    // 50 + 48.44, expected as 98.
    CurrentDrawEnv.texPage = Page(0, 0, 0);
    Packet({0, Col(0x62, 0, 100, 200), Vtx(10, 10), Size(20, 20)});
    Draw();
    EXPECT_RGB_NEAR(Pixel(15, 15), ToByte(200 / 2.0), ToByte(100 / 2.0 + 100 * 31 / 64.0), ToByte(200 * 31 / 64.0), 2,
                    "half background, half the colour at 31/32");
}

TEST_F(PixelTest, DrawingOffsetMovesAndClipRectangleCuts) {
    BeginFrame(0, 0, 0);
    CurrentDrawEnv.dfe = 1;
    CurrentDrawEnv.offsetX = 100;
    CurrentDrawEnv.offsetY = 50;
    // Code 0x70 is a fixed 8 x 8 tile without a size word, so it covers (100, 50) to (107, 57). It
    // lies outside the clip set below and must still show: a packet keeps the environment in force
    // when it was parsed.
    Packet({0, Col(0x70, 255, 255, 255), Vtx(0, 0)});
    CurrentDrawEnv.dfe = 0;
    CurrentDrawEnv.clipX = 200;
    CurrentDrawEnv.clipY = 100;
    CurrentDrawEnv.clipW = 120;
    CurrentDrawEnv.clipH = 80;
    // The offset fields still hold 100 and 50, but with dfe 0 the rectangle is expected at its own
    // coordinates. Shifted, it would start at x 250 and leave (200, 100) black.
    Packet({0, Col(0x60, 0, 255, 0), Vtx(150, 50), Size(300, 200)});
    Draw();
    const int white = ToByte(255 * 31 / 32.0), green = white;
    EXPECT_RGB_NEAR(Pixel(103, 53), white, white, white, 1, "offset tile");
    EXPECT_RGB_NEAR(Pixel(107, 57), white, white, white, 1, "offset tile corner");
    EXPECT_RGB_NEAR(Pixel(99, 53), 0, 0, 0, 0, "left of the offset tile");
    EXPECT_RGB_NEAR(Pixel(3, 3), 0, 0, 0, 0, "where the tile would be without the offset");
    EXPECT_RGB_NEAR(Pixel(250, 150), 0, green, 0, 1, "inside the clip");
    EXPECT_RGB_NEAR(Pixel(200, 100), 0, green, 0, 1, "clip top-left");
    // The right and bottom edges are exclusive: 200 + 120 - 1 is 319 and 100 + 80 - 1 is 179.
    EXPECT_RGB_NEAR(Pixel(319, 179), 0, green, 0, 1, "clip bottom-right");
    EXPECT_RGB_NEAR(Pixel(199, 150), 0, 0, 0, 0, "left of the clip");
    EXPECT_RGB_NEAR(Pixel(320, 150), 0, 0, 0, 0, "right of the clip");
    EXPECT_RGB_NEAR(Pixel(250, 99), 0, 0, 0, 0, "above the clip");
    EXPECT_RGB_NEAR(Pixel(250, 180), 0, 0, 0, 0, "below the clip");
}

TEST_F(PixelTest, DitherAddsTheTableOnlyWhenTheFlagIsSet) {
    for (int v = 0; v < 16; ++v)
        for (int u = 0; u < 16; ++u) VRAM[v * 1024 + TEX_X + u] = Px(16, 16, 16);
    VramDirty = true;
    for (bool dither : {false, true}) {
        GR_ResetDrawLists();
        BeginFrame(0, 0, 0);
        const uint16_t page = Page(TEX_X / 64, 2, 0, dither);
        Packet({0, Col(0x2C, 128, 128, 128), Vtx(40, 40), Tex(0, 0, 0), Vtx(56, 40), Tex(16, 0, page), Vtx(40, 56),
                Tex(0, 16, 0), Vtx(56, 56), Tex(16, 16, 0)});
        Draw();
        for (int y = 40; y < 56; ++y)
            for (int x = 40; x < 56; ++x) {
                // Texel 16 at colour 128 is exactly 128, so any difference is the dither itself.
                // At (40, 40) the GL row is 439, the offset 1 and the result 129. The 16 x 16 area
                // repeats the table four times in each direction.
                int want = 128 + (dither ? DitherOffset(x, H - 1 - y) : 0);
                EXPECT_RGB_NEAR(Pixel(x, y), want, want, want, 1, "dither " << dither << " at " << x << "," << y);
            }
        GR_FrameEnd();
    }
}

TEST_F(PixelTest, SinglePrimitivesStayOnTopOfTheWalk) {
    BeginFrame(0, 0, 0);
    // The red rectangle is parsed first, so in plain parse order the larger blue one would cover
    // it. Red at (15, 15) shows that packets parsed in this mode are drawn after the others.
    SinglePrimitiveMode = 1;
    Packet({0, Col(0x60, 255, 0, 0), Vtx(10, 10), Size(20, 20)});
    SinglePrimitiveMode = 0;
    Packet({0, Col(0x60, 0, 0, 255), Vtx(0, 0), Size(40, 40)});
    Draw();
    const int full = ToByte(255 * 31 / 32.0);
    EXPECT_RGB_NEAR(Pixel(15, 15), full, 0, 0, 1, "the single primitive");
    EXPECT_RGB_NEAR(Pixel(35, 35), 0, 0, full, 1, "the walk's rectangle around it");
}
}  // namespace

namespace {
TEST_F(PixelTest, HostTextureSpriteSamplesItsTexelsModulated) {
    // A 4 x 2 host texture (packet code 0xB1 names it), each texel its own
    // colour; no discard in this format, even for black.
    const uint8_t texels[8][4] = {{255, 0, 0, 255}, {0, 255, 0, 255}, {0, 0, 255, 255}, {0, 0, 0, 255},
                                  {100, 50, 25, 255}, {10, 20, 30, 255}, {200, 200, 200, 255}, {255, 255, 0, 255}};
    GLuint tex = 0;
    gl::GenTextures(1, &tex);
    gl::BindTexture(GL_TEXTURE_2D, tex);
    gl::TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    gl::TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    gl::PixelStorei(GL_UNPACK_ALIGNMENT, 1);
    gl::TexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, 4, 2, 0, GL_RGBA, GL_UNSIGNED_BYTE, texels);
    // The texture was bound by direct GL calls that bypass the renderer, so its record of the
    // bound texture can't be relied on.
    GR_ForgetBoundTexture();
    BeginFrame(9, 9, 9);
    CurrentDrawEnv.texPage = Page(TEX_X / 64, 0, 0);  // says 4-bit; the host texture wins
    // The texture's GL name goes in the low 24 bits, and this packet has to come before the sprite
    // that uses it.
    Packet({0, 0xB1000000u | tex, Size(4, 2)});
    Packet({0, Col(0x64, 128, 64, 128), Vtx(20, 30), Tex(0, 0, 0), Size(4, 2)});
    // Resetting the record before Draw is deliberate: the sprite must already have taken its
    // texture when it was parsed. The GL texture itself has to live until Draw has finished.
    CustomTexture = CustomTextureRecord{0, 0, 0};
    Draw();
    gl::DeleteTextures(1, &tex);
    // GL may hand out a deleted name again, so a remembered binding could match a different
    // texture later.
    GR_ForgetBoundTexture();
    for (int v = 0; v < 2; ++v)
        for (int u = 0; u < 4; ++u) {
            const uint8_t* t = texels[v * 4 + u];
            // Host components are whole bytes, so the divisor is 255 and colour 128 scales by
            // 256/255. The fifth texel (100, 50, 25) becomes (100, 25, 25), with green halved by
            // colour 64. The black texel must replace the background 9.
            EXPECT_RGB_NEAR(Pixel(20 + u, 30 + v), ToByte(t[0] * 256.0 / 255), ToByte(t[1] * 128.0 / 255),
                            ToByte(t[2] * 256.0 / 255), 1, "host texel " << u << "," << v);
        }
}
}  // namespace
