// The picture read back into VRAM as the game's frames ask for it: the
// game's frame end reads back after the frame begin's background clear (the
// framebuffer texture still holds the last frame then) and the platform's
// frame end reads back again. Each read-back delivers the picture of two
// read-backs before; a texture that has not changed since the previous
// read-back is not read from the GPU again. The picture read back is left
// out of the uploads to the GPU's copy of VRAM until a primitive samples
// it.
#include "platform/gpu/draw_splits.h"
#include "platform/gpu/gpu_state.h"
#include "platform/gpu/vram.h"
#include "platform/render/frame.h"
#include "platform/gpu/render_calls.h"
#include "platform/render/renderer.h"
#include "tests/platform/render/render_fixture.h"

namespace {
uint32_t Vtx(int x, int y) { return (uint32_t(uint16_t(y)) << 16) | uint16_t(x); }
uint32_t Size(int w, int h) { return (uint32_t(h) << 16) | uint32_t(w); }

int Shade(int c) { return ToByte(c * 31 / 32.0); }
uint16_t ReadBack(int r, int g, int b) {
    uint16_t v = uint16_t((Shade(r) >> 3) | ((Shade(g) >> 3) << 5) | ((Shade(b) >> 3) << 10));
    return v ? uint16_t(v | 0x8000) : 0;
}

struct ReadbackTest : RenderFixture {
    void SetUp() override {
        RenderFixture::SetUp();
        GameDisplay();
        CurrentDrawEnv.isbg = 1;  // the game clears its background
    }
    // One game frame of a full-screen colour; returns VRAM's pixel after the
    // game's own read-back (before drawing) and after the frame end.
    std::pair<uint16_t, uint16_t> GameFrame(int r, int g, int b) {
        EXPECT_TRUE(GR_FrameBegin());
        EXPECT_TRUE(FramebufferDirty) << "the background clear changed the window";
        GR_VramReadback();
        const uint16_t mid = VRAM[100 * 1024 + 100];
        Packet({0, (0x60u << 24) | (uint32_t(b) << 16) | (uint32_t(g) << 8) | uint32_t(r), Vtx(0, 0),
                Size(320, 240)});
        GR_VramUpload();
        GR_UpdateVertexBuffer();
        GR_FrameEnd();
        return {mid, VRAM[100 * 1024 + 100]};
    }
};

TEST_F(ReadbackTest, TwoReadBacksAFrameKeepTheirLatencyAndReadTheGpuOnce) {
    const int colours[][3] = {{255, 0, 0}, {0, 255, 0}, {0, 0, 255}, {255, 255, 0}, {0, 255, 255}, {255, 0, 255}};
    // The ring's first two fetches of the run, if these are they, read their
    // pictures when their slots come round.
    GameFrame(0, 0, 0);
    GameFrame(0, 0, 0);
    const uint32_t readsBefore = PixelPackRing.reads;
    const uint32_t fetchesBefore = PixelPackRing.fetches;
    std::vector<std::pair<uint16_t, uint16_t>> got;
    for (const auto& c : colours) got.push_back(GameFrame(c[0], c[1], c[2]));
    EXPECT_EQ(PixelPackRing.fetches - fetchesBefore, 12u);
    EXPECT_EQ(PixelPackRing.reads - readsBefore, 6u) << "the read-back after the clear reads nothing new";
    // Frame n's own read-back delivers frame n - 2, its frame end frame
    // n - 1 (fetch k converts what fetch k - 2 read).
    for (size_t n = 2; n < got.size(); ++n) {
        const auto& two = colours[n - 2];
        const auto& one = colours[n - 1];
        EXPECT_EQ(got[n].first, ReadBack(two[0], two[1], two[2])) << "frame " << n << " before drawing";
        EXPECT_EQ(got[n].second, ReadBack(one[0], one[1], one[2])) << "frame " << n << " at its end";
    }
}

TEST_F(ReadbackTest, AGameWriteIntoThePictureAreaIsOverwrittenByEachReadBack) {
    GameFrame(255, 0, 0);
    GameFrame(0, 255, 0);
    // A write into the display area between frames: the next read-back puts
    // the (unchanged) picture over it, whether or not the GPU is read.
    GR_VramFill(90, 90, 20, 20, 8, 16, 24);
    EXPECT_EQ(VRAM[100 * 1024 + 100], 0x0C41);
    EXPECT_TRUE(GR_FrameBegin());
    GR_VramReadback();
    EXPECT_EQ(VRAM[100 * 1024 + 100], ReadBack(255, 0, 0));
    GR_FrameEnd();
    EXPECT_EQ(VRAM[100 * 1024 + 100], ReadBack(0, 255, 0));
}
// Both copies of VRAM on the GPU hold a blue display area; then four red
// frames are read back into it. An upload for a change elsewhere sends that
// change's one row, not the read-back's 240 (the GPU drew them), and a
// 16-bit sprite whose page covers the display area then shows the red
// picture read back, not the blue the copy had.
TEST_F(ReadbackTest, TheReadBackReachesTheGpuCopyWhenAPrimitiveSamplesIt) {
    GR_VramFill(0, 0, 320, 240, 0, 0, 255);
    GR_VramUpload();
    VramDirty = true;
    GR_VramUpload();
    for (int i = 0; i < 4; ++i) GameFrame(255, 0, 0);
    const uint16_t red = ReadBack(255, 0, 0);
    ASSERT_EQ(VRAM[100 * 1024 + 100], red);
    VRAM[300 * 1024 + 700] = 0x1234;
    VramDirty = true;
    const GR_VramUploadCounters before = GR_VramUploads;
    GR_VramUpload();
    EXPECT_EQ(GR_VramUploads.rows - before.rows, 1u) << "the change's row only";

    EXPECT_TRUE(GR_FrameBegin());
    CurrentDrawEnv.isbg = 0;
    CurrentDrawEnv.dither = 0;
    CurrentDrawEnv.texPage = 2 << 7;  // 16-bit, page 0: VRAM (0, 0) to (255, 255)
    Packet({0, 0x64808080u, Vtx(0, 0), 0, Size(200, 200)});
    Draw();
    EXPECT_GT(GR_VramUploads.settles, before.settles);
    // The texel's red 30 of 32, at the sprite's colour 128 (as itself).
    EXPECT_RGB_NEAR(Pixel(2 * 100, 2 * 100), ToByte(30 / 32.0 * 255), 0, 0, 1, "the read-back red");
    GR_FrameEnd();
}
}  // namespace
