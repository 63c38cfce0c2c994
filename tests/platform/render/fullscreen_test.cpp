// The picture's framing in the window the player has: after Right Alt +
// Return and after a resize, each frame's 4:3 (or widescreen) area is laid
// out on the drawable as the X server has it, read back from the window.
// Without a window manager the virtual display never gives the window the
// fullscreen size SDL reports at once; the picture must still fill the
// window it has, not be shifted and cropped for a size it does not have.
#include <SDL.h>

#include <string>

#include "platform/gpu/draw_splits.h"
#include "platform/gpu/gpu_state.h"
#include "platform/gpu/packet_parser.h"
#include "platform/gpu/render_calls.h"
#include "platform/gpu/vram.h"
#include "platform/input/pad.h"
#include "platform/render/frame.h"
#include "platform/render/render_context.h"
#include "platform/render/renderer.h"
#include "platform/render/smooth_motion.h"
#include "platform/system/zeri_system.h"
#include "tests/platform/render/render_fixture.h"
#include "tests/support/screen_layout.h"

namespace {

struct FullscreenTest : RenderFixture {
    void SetUp() override {
        RenderFixture::SetUp();
        GameDisplay();
    }
    void TearDown() override {
        WidescreenEnabled = 0;
        if (SDL_GetWindowFlags(GR_Window) & SDL_WINDOW_FULLSCREEN) SDL_SetWindowFullscreen(GR_Window, 0);
        RenderFixture::TearDown();
    }

    void Key(SDL_EventType type, SDL_Scancode sc) {
        SDL_Event e{};
        e.type = type;
        e.key.state = type == SDL_KEYDOWN ? SDL_PRESSED : SDL_RELEASED;
        e.key.keysym.scancode = sc;
        e.key.keysym.sym = SDL_GetKeyFromScancode(sc);
        e.key.windowID = SDL_GetWindowID(GR_Window);
        SDL_PushEvent(&e);
        ZerI_Sys_PumpEvents();
    }
    void ToggleFullscreen() {
        Key(SDL_KEYDOWN, SDL_SCANCODE_RALT);
        Key(SDL_KEYDOWN, SDL_SCANCODE_RETURN);
        Key(SDL_KEYUP, SDL_SCANCODE_RETURN);
        Key(SDL_KEYUP, SDL_SCANCODE_RALT);
    }
    // A flat rectangle straight into the frame's batches.
    void Rect(int r, int g, int b, int x, int y, int w, int h) {
        Packet({0, 0x60000000u | (uint32_t(b) << 16) | (uint32_t(g) << 8) | uint32_t(r),
                (uint32_t(y) << 16) | uint32_t(x), (uint32_t(h) << 16) | uint32_t(w)});
    }

    // One frame: red at the display's top-left corner, blue at its
    // bottom-right, green in the middle, read back from the window as it
    // goes up (just before the swap).
    GameHarness::Picture Frame() {
        static GameHarness::Picture* shown = nullptr;
        GameHarness::Picture p;
        shown = &p;
        SmoothPictureHook = [](int, const void*, uint32_t, double) { *shown = ReadWindow(); };
        EXPECT_TRUE(GR_FrameBegin());
        GR_ClearWindow(0, 0, 0);
        Rect(255, 0, 0, 0, 0, 8, 8);
        Rect(0, 0, 255, 312, 232, 8, 8);
        Rect(0, 255, 0, 156, 116, 8, 8);
        GR_VramUpload();
        GR_UpdateVertexBuffer();
        GR_FrameEnd();
        SmoothPictureHook = nullptr;
        return p;
    }

    // The frame's area by the drawable's size: in widescreen the whole
    // drawable, otherwise the largest centred 4:3 area.
    struct Area {
        double x, y, w, h;
    };
    static Area Expected(int w, int h, bool wide) {
        if (wide) return {0, 0, double(w), double(h)};
        if (double(w) / h > 1.3333334) {
            const int vw = int(float(h) * 1.3333334f);
            return {double((w - vw) / 2), 0, double(vw), double(h)};
        }
        const int vh = int(float(w) / 1.3333334f);
        return {0, double((h - vh) / 2), double(w), double(vh)};
    }

    // The three squares where the area puts them (their centres), and black
    // beside the area where it leaves bars.
    void ExpectFramed(const GameHarness::Picture& p, bool wide, const std::string& what) {
        SCOPED_TRACE(what);
        int w = 0, h = 0;
        ASSERT_TRUE(XWindowSize(&w, &h));
        ASSERT_EQ(p.w, w);
        const Area a = Expected(w, h, wide);
        const auto at = [&](double dx, double dy) {
            return WindowPixel(p, int(a.x + dx * a.w / 320), int(a.y + dy * a.h / 240));
        };
        const auto red = at(4, 4), blue = at(316, 236), green = at(160, 120);
        EXPECT_GT(red[0], 200) << "red at the top-left corner";
        EXPECT_LT(red[2], 60);
        EXPECT_GT(blue[2], 200) << "blue at the bottom-right corner";
        EXPECT_LT(blue[0], 60);
        EXPECT_GT(green[1], 200) << "green in the middle";
        if (a.x >= 2) {
            EXPECT_LT(WindowPixel(p, int(a.x) - 2, h / 2)[1], 30) << "a bar left of the picture";
            EXPECT_LT(WindowPixel(p, int(a.x + a.w) + 1, h / 2)[1], 30) << "a bar right of the picture";
        }
    }

    void ResizeTo(int w, int h) {
        SDL_SetWindowSize(GR_Window, w, h);
        int xw = 0, xh = 0;
        for (int i = 0; i < 200; ++i) {
            SDL_PumpEvents();
            if (XWindowSize(&xw, &xh) && xw == w && xh == h) break;
            SDL_Delay(10);
        }
        ASSERT_EQ(xw, w);
        ASSERT_EQ(xh, h);
    }
};

TEST_F(FullscreenTest, FramesAreLaidOutOnTheDrawableAfterAToggleAndAfterAResize) {
    int w = 0, h = 0;
    if (!XWindowSize(&w, &h)) GTEST_SKIP() << "the window does not run on X";
    ExpectFramed(Frame(), false, "at start");

    // Full screen asked for: the frames follow the drawable whatever SDL
    // reports meanwhile, at 4:3 and in widescreen.
    ToggleFullscreen();
    for (int i = 0; i < 3; ++i) ExpectFramed(Frame(), false, "after the request, frame " + std::to_string(i));
    WidescreenEnabled = 1;
    ExpectFramed(Frame(), true, "widescreen after the request");
    WidescreenEnabled = 0;
    ToggleFullscreen();
    for (int i = 0; i < 3; ++i) ExpectFramed(Frame(), false, "back, frame " + std::to_string(i));

    // A real resize of the window: letterboxed at 4:3, whole in widescreen.
    ResizeTo(960, 480);
    ExpectFramed(Frame(), false, "960 x 480");
    WidescreenEnabled = 1;
    ExpectFramed(Frame(), true, "960 x 480 in widescreen");
    WidescreenEnabled = 0;
    ResizeTo(W, H);
    ExpectFramed(Frame(), false, "640 x 480 again");
}

}  // namespace
