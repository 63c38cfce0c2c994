// The GPU mirror of VRAM gives the shaders every byte exactly: an 8-bit
// texture whose texels are the indices 0-255 (low and high bytes of its
// words) drawn through a palette of 256 distinct colours; each window pixel
// must be its own palette entry. Uploads after a change reach the next draw.
#include <vector>

#include "platform/gpu/draw_splits.h"
#include "platform/gpu/gpu_state.h"
#include "platform/gpu/vram.h"
#include "platform/render/frame.h"
#include "platform/render/gl_api.h"
#include "platform/render/renderer.h"
#include "tests/platform/render/render_fixture.h"

namespace {
uint32_t Vtx(int x, int y) { return (uint32_t(uint16_t(y)) << 16) | uint16_t(x); }
uint32_t Tex(int u, int v, uint16_t extra) { return (uint32_t(extra) << 16) | (uint32_t(v) << 8) | uint32_t(u); }
uint32_t Size(int w, int h) { return (uint32_t(h) << 16) | uint32_t(w); }

constexpr int TEX_X = 768;  // page 12
constexpr int CLUT_Y = 500;

// Palette entry i: red i mod 32, green from i / 32, blue 7; never 0.
int Red5(int i) { return i & 31; }
int Green5(int i) { return (i >> 5) * 4 + 1; }

struct VramTextureTest : RenderFixture {
    void Fill(int shift) {
        for (int w = 0; w < 128; ++w)
            for (int row = 0; row < 2; ++row) {
                const int lo = (2 * w + shift) & 255, hi = (2 * w + 1 + shift) & 255;
                VRAM[row * 1024 + TEX_X + w] = uint16_t(lo | (hi << 8));
            }
        for (int i = 0; i < 256; ++i) VRAM[CLUT_Y * 1024 + i] = uint16_t(Red5(i) | (Green5(i) << 5) | (7 << 10));
        VramDirty = true;
    }
    void DrawStrip() {
        BeginFrame(0, 0, 0);
        CurrentDrawEnv.texPage = uint16_t((TEX_X / 64) | (1 << 7));  // 8-bit
        const uint16_t clut = uint16_t(CLUT_Y << 6);
        // 255 texels one to one (u + w is capped at 255, so a 256-wide sprite
        // would be squeezed); the second fill's shift brings index 255.
        Packet({0, 0x64808080u, Vtx(100, 100), Tex(0, 0, clut), Size(255, 2)});
        Draw();
    }
    void Expect(int shift) {
        for (int u = 0; u < 255; ++u) {
            const int i = (u + shift) & 255;
            EXPECT_RGB_NEAR(Pixel(100 + u, 100), Red5(i) * 8, Green5(i) * 8, 56, 0, "index " << i);
        }
    }
};

TEST_F(VramTextureTest, EveryByteValueIsReadAsItselfAndChangesReachTheNextFrame) {
    Fill(0);
    DrawStrip();
    Expect(0);
    GR_FrameEnd();
    // A change after the upload: the next frame's upload brings it.
    Fill(77);
    DrawStrip();
    Expect(77);
    GR_FrameEnd();
}
}  // namespace

namespace {
// An upload sends only what differs from the mirror it fills, yet each
// mirror, once filled, holds every pixel of VRAM as it was then: the second
// mirror's first upload is whole, and the first one's next upload brings
// both the change it missed (made before the second's upload) and the
// newest one, a rectangle of each band of changed rows.
struct VramUploadTest : RenderFixture {
    std::vector<uint16_t> Mirror(uint32_t texture) {
        std::vector<uint16_t> out(size_t(1024) * 512);
        gl::BindTexture(GL_TEXTURE_2D, texture);
        gl::PixelStorei(GL_PACK_ALIGNMENT, 2);
        gl::GetTexImage(GL_TEXTURE_2D, 0, GL_RG, GL_UNSIGNED_BYTE, out.data());
        GR_ForgetBoundTexture();
        return out;
    }
    static void Paint(int x, int y, int w, int h, uint16_t seed) {
        for (int j = 0; j < h; ++j)
            for (int i = 0; i < w; ++i) VRAM[(y + j) * 1024 + x + i] = uint16_t(seed + i * 7 + j * 13);
    }
};

TEST_F(VramUploadTest, EachMirrorHoldsAllOfVideoMemoryAfterItsUpload) {
    for (int i = 0; i < 1024 * 512; ++i) VRAM[i] = uint16_t(i * 2654435761u >> 16);
    VramDirty = true;
    GR_VramUpload();
    const uint32_t first = CurrentVramTexture;
    const std::vector<uint16_t> atFirst(VRAM, VRAM + 1024 * 512);
    Paint(100, 50, 30, 20, 1000);  // a change written straight into VRAM
    VramDirty = true;
    GR_VramUpload();
    const uint32_t second = CurrentVramTexture;
    ASSERT_NE(second, first);
    const std::vector<uint16_t> atSecond(VRAM, VRAM + 1024 * 512);
    Paint(700, 300, 8, 4, 5000);
    VramDirty = true;
    const GR_VramUploadCounters before = GR_VramUploads;
    GR_VramUpload();
    ASSERT_EQ(CurrentVramTexture, first);
    const std::vector<uint16_t> now(VRAM, VRAM + 1024 * 512);
    EXPECT_TRUE(Mirror(first) == now) << "the first mirror: the change it missed and the newest";
    EXPECT_TRUE(Mirror(second) == atSecond) << "the second mirror: VRAM as it was at its upload";
    EXPECT_TRUE(atFirst != atSecond && atSecond != now);
    // Two bands: rows 50-69 (columns 100-129) and rows 300-303 (700-707).
    EXPECT_EQ(GR_VramUploads.rows - before.rows, 24u);
    EXPECT_EQ(GR_VramUploads.pixels - before.pixels, 30u * 20 + 8u * 4);
}
}  // namespace
