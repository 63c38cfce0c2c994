// The targets frames are drawn into: their size for the window and the
// internal resolution, never beyond what the GL implementation renders to,
// and the present that scales a picture drawn at another size into the
// window's 4:3 area.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "platform/gpu/draw_splits.h"
#include "platform/gpu/gpu_state.h"
#include "platform/gpu/render_calls.h"
#include "platform/gpu/vram.h"
#include "platform/input/pad.h"
#include "platform/render/frame.h"
#include "platform/render/gl_api.h"
#include "platform/render/render_context.h"
#include "platform/render/render_target.h"
#include "platform/render/renderer.h"
#include "platform/render/smooth_motion.h"
#include "platform/system/settings.h"
#include "tests/platform/render/render_fixture.h"

namespace {

// The target's size and the picture's area in it, worked from the rules:
// "window" is the window itself with its 4:3 (or widescreen) area; Nx is N
// times the display size, widened in widescreen by the window's width over
// 4:3 of its height (a 16:9 window: 16/9 over 4/3 = 4/3); a target beyond
// the limit on either side is cut on both by the same factor.
TEST(TargetLayout, TheWindowOrTheDisplaySizeTimesTheResolutionWithinTheLimit) {
    struct Case {
        const char* name;
        int windowW, windowH;
        bool wide;
        int resolution, dispW, dispH, limit;
        int w, h;
        GR_Viewport picture;
    };
    const Case cases[] = {
        {"window 640 x 480", 640, 480, false, 0, 320, 240, 16384, 640, 480, {0, 0, 640, 480}},
        {"window 1920 x 1080, 4:3 inside", 1920, 1080, false, 0, 320, 240, 16384, 1920, 1080, {240, 0, 1440, 1080}},
        {"1x in a large window", 1920, 1080, false, 1, 320, 240, 16384, 320, 240, {0, 0, 320, 240}},
        {"2x", 1280, 960, false, 2, 320, 240, 16384, 640, 480, {0, 0, 640, 480}},
        {"8x", 640, 480, false, 8, 320, 240, 16384, 2560, 1920, {0, 0, 2560, 1920}},
        {"2x before the game sets a display", 640, 480, false, 2, 0, 0, 16384, 640, 480, {0, 0, 640, 480}},
        {"2x of a 512 wide display", 640, 480, false, 2, 512, 240, 16384, 1024, 480, {0, 0, 1024, 480}},
        // 480 x 16 / 9 = 853.3.
        {"2x in widescreen, 16:9", 1280, 720, true, 2, 320, 240, 16384, 853, 480, {0, 0, 853, 480}},
        {"8x cut to a 2048 limit", 640, 480, false, 8, 320, 240, 2048, 2048, 1536, {0, 0, 2048, 1536}},
        {"8x at a limit of its width", 640, 480, false, 8, 320, 240, 2560, 2560, 1920, {0, 0, 2560, 1920}},
        {"8x one past the limit", 640, 480, false, 8, 320, 240, 2559, 2559, 1919, {0, 0, 2559, 1919}},
        {"a 16384 square window cut to 8192", 16384, 16384, false, 0, 320, 240, 8192, 8192, 8192,
         {0, 1024, 8192, 6144}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const GR_Surface s = GR_TargetLayout(c.windowW, c.windowH, c.wide, c.resolution, c.dispW, c.dispH, c.limit);
        EXPECT_EQ(s.width, c.w);
        EXPECT_EQ(s.height, c.h);
        EXPECT_EQ(s.viewport.x, c.picture.x);
        EXPECT_EQ(s.viewport.y, c.picture.y);
        EXPECT_EQ(s.viewport.w, c.picture.w);
        EXPECT_EQ(s.viewport.h, c.picture.h);
    }
}

struct RenderTargetTest : RenderFixture {
    void SetUp() override {
        RenderFixture::SetUp();
        GameDisplay();
    }
    void TearDown() override {
        ZerI_Settings.internalResolution = SETTINGS_RESOLUTION_WINDOW;
        ZerI_Settings.scaleLinear = true;
        SmoothPictureHook = nullptr;
        RenderFixture::TearDown();
    }
    // One frame of 320 columns one console pixel wide, red at even x and
    // blue at odd x, with a green 20 x 10 block at (100, 50): the window as
    // it goes up, rows from the bottom.
    std::vector<uint8_t> Frame() {
        static std::vector<uint8_t>* shown = nullptr;
        std::vector<uint8_t> window(size_t(W) * H * 4);
        shown = &window;
        SmoothPictureHook = [](int, const void*, uint32_t, double) {
            gl::BindFramebuffer(GL_READ_FRAMEBUFFER, 0);
            gl::PixelStorei(GL_PACK_ALIGNMENT, 1);
            gl::ReadPixels(0, 0, W, H, GL_RGBA, GL_UNSIGNED_BYTE, shown->data());
        };
        EXPECT_TRUE(GR_FrameBegin());
        GR_ClearWindow(0, 0, 0);
        for (int x = 0; x < 320; ++x) Packet({0, x % 2 == 0 ? 0x600000FFu : 0x60FF0000u, Vtx(x, 0), Size(1, 240)});
        Packet({0, 0x6000FF00u, Vtx(100, 50), Size(20, 10)});
        GR_VramUpload();
        GR_UpdateVertexBuffer();
        GR_FrameEnd();
        SmoothPictureHook = nullptr;
        return window;
    }
    static uint32_t Vtx(int x, int y) { return (uint32_t(uint16_t(y)) << 16) | uint16_t(x); }
    static uint32_t Size(int w, int h) { return (uint32_t(h) << 16) | uint32_t(w); }
    static const uint8_t* At(const std::vector<uint8_t>& p, int x, int y) {
        return &p[(size_t(H - 1 - y) * W + size_t(x)) * 4];
    }
};

// At 1x the picture is drawn at the console's 320 x 240 and each console
// pixel is shown as two by two window pixels of its colour (nearest); at
// "window" the 640 x 480 window draws it at its own size, and the same
// picture comes out.
TEST_F(RenderTargetTest, OneXDrawsAtTheConsoleSizeAndShowsEachPixelTwoByTwo) {
    ZerI_Settings.scaleLinear = false;
    ZerI_Settings.internalResolution = 1;
    const std::vector<uint8_t> small = Frame();
    EXPECT_EQ(FrameSurface.width, 320);
    EXPECT_EQ(FrameSurface.height, 240);
    ZerI_Settings.internalResolution = SETTINGS_RESOLUTION_WINDOW;
    const std::vector<uint8_t> big = Frame();
    EXPECT_EQ(FrameSurface.width, W);
    EXPECT_EQ(FrameSurface.height, H);
    int wrong = 0;
    for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x) {
            const int cx = x / 2, cy = y / 2;
            const bool green = cx >= 100 && cx < 120 && cy >= 50 && cy < 60;
            const bool red = !green && cx % 2 == 0;
            const uint8_t* p = At(small, x, y);
            const bool ok = green ? p[1] > 200 && p[0] < 20 : red ? p[0] > 200 && p[2] < 20 : p[2] > 200 && p[0] < 20;
            wrong += !ok || std::memcmp(p, At(big, x, y), 3) != 0;
        }
    EXPECT_EQ(wrong, 0);
}

// The targets' limit is the least of what the GL implementation reports for
// textures, renderbuffers and viewports; every target made stays within it.
TEST_F(RenderTargetTest, TheLimitIsWhatTheGlImplementationReports) {
    GLint texture = 0, renderbuffer = 0, viewport[2] = {0, 0};
    gl::GetIntegerv(GL_MAX_TEXTURE_SIZE, &texture);
    gl::GetIntegerv(GL_MAX_RENDERBUFFER_SIZE, &renderbuffer);
    gl::GetIntegerv(GL_MAX_VIEWPORT_DIMS, viewport);
    const int limit = GR_TargetSizeLimit();
    EXPECT_GT(limit, 0);
    EXPECT_EQ(limit, std::min({int(texture), int(renderbuffer), int(viewport[0]), int(viewport[1])}));
    ZerI_Settings.internalResolution = SETTINGS_MAX_RESOLUTION;
    Frame();
    EXPECT_EQ(FrameSurface.width, std::min(2560, limit));
    EXPECT_LE(FrameSurface.height, limit);
}

// The linear filter blends each window pixel from the console pixels
// around it: between the one-pixel columns every pixel is a mix of red and
// blue, none of them pure, while the middle of the green block stays green.
TEST_F(RenderTargetTest, TheLinearFilterBlendsNeighbouringPixels) {
    ZerI_Settings.scaleLinear = true;
    ZerI_Settings.internalResolution = 1;
    const std::vector<uint8_t> p = Frame();
    int pure = 0;
    for (int y = 200; y < 300; ++y)
        for (int x = 300; x < 400; ++x) {
            const uint8_t* c = At(p, x, y);
            pure += (c[0] > 200 && c[2] < 40) || (c[2] > 200 && c[0] < 40);
        }
    EXPECT_EQ(pure, 0) << "of 10000 pixels of the columns";
    const uint8_t* g = At(p, 220, 110);
    EXPECT_GT(g[1], 200);
    EXPECT_LT(g[0], 20);
}

}  // namespace
