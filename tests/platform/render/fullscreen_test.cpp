// The picture's framing in the window the player has: after Right Alt +
// Return and after a resize, each frame's 4:3 (or widescreen) area is laid
// out on the drawable as the X server has it, read back from the window.
// Without a window manager the virtual display never gives the window the
// fullscreen size SDL reports at once; the picture must still fill the
// window it has, not be shifted and cropped for a size it does not have.
#include <SDL.h>

#include <array>
#include <string>

#include "platform/gpu/draw_splits.h"
#include "platform/gpu/gpu_state.h"
#include "platform/gpu/packet_parser.h"
#include "platform/gpu/render_calls.h"
#include "platform/geometry/gte.h"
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
        ZerI_Pad_SetWidescreen(false, false);
        GR_SetFullscreen(false);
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

    // One frame: the display grey, red at its top-left corner, blue at its
    // bottom-right, green in the middle, read back from the window as it
    // goes up (just before the swap).
    GameHarness::Picture Frame() {
        static GameHarness::Picture* shown = nullptr;
        GameHarness::Picture p;
        shown = &p;
        SmoothPictureHook = [](int, const void*, uint32_t, double) { *shown = ReadWindow(); };
        EXPECT_TRUE(GR_FrameBegin());
        GR_ClearWindow(0, 0, 0);
        Rect(100, 100, 100, 0, 0, 320, 240);
        Rect(255, 0, 0, 0, 0, 8, 8);
        Rect(0, 0, 255, 312, 232, 8, 8);
        Rect(0, 255, 0, 156, 116, 8, 8);
        GR_VramUpload();
        GR_UpdateVertexBuffer();
        GR_FrameEnd();
        SmoothPictureHook = nullptr;
        return p;
    }

    // The frame's area by the drawable's size: the largest centred area of
    // 16:9 in widescreen, of 4:3 otherwise.
    struct Area {
        double x, y, w, h;
    };
    static Area Expected(int w, int h, bool wide) {
        if (wide) {
            if (double(w) / h > 16.0 / 9.0) {
                const int vw = int(h * 16.0 / 9.0);
                return {double((w - vw) / 2), 0, double(vw), double(h)};
            }
            const int vh = int(w * 9.0 / 16.0);
            return {0, double((h - vh) / 2), double(w), double(vh)};
        }
        if (double(w) / h > 1.3333334) {
            const int vw = int(float(h) * 1.3333334f);
            return {double((w - vw) / 2), 0, double(vw), double(h)};
        }
        const int vh = int(float(w) / 1.3333334f);
        return {0, double((h - vh) / 2), double(w), double(vh)};
    }

    void ExpectFramed(const GameHarness::Picture& p, bool wide, const std::string& what) {
        int w = 0, h = 0;
        ASSERT_TRUE(XWindowSize(&w, &h));
        ExpectFramedIn(p, Expected(w, h, wide), what);
    }
    static bool Black(const std::array<int, 3>& c) { return c[0] >= 0 && c[0] < 30 && c[1] < 30 && c[2] < 30; }
    // The display's grey (100 in 5 bits a component, within a step).
    static bool Grey(const std::array<int, 3>& c) {
        for (int v : c)
            if (v < 88 || v > 112) return false;
        return true;
    }
    // The three squares where the area puts them (their centres), the grey
    // display just inside its edges, and black bars beside or above and
    // below it where it leaves them.
    void ExpectFramedIn(const GameHarness::Picture& p, const Area& a, const std::string& what) {
        SCOPED_TRACE(what);
        int w = 0, h = 0;
        ASSERT_TRUE(XWindowSize(&w, &h));
        ASSERT_EQ(p.w, w);
        const auto at = [&](double dx, double dy) {
            return WindowPixel(p, int(a.x + dx * a.w / 320), int(a.y + dy * a.h / 240));
        };
        const auto red = at(4, 4), blue = at(316, 236), green = at(160, 120);
        EXPECT_GT(red[0], 200) << "red at the top-left corner";
        EXPECT_LT(red[2], 60);
        EXPECT_GT(blue[2], 200) << "blue at the bottom-right corner";
        EXPECT_LT(blue[0], 60);
        EXPECT_GT(green[1], 200) << "green in the middle";
        EXPECT_TRUE(Grey(WindowPixel(p, int(a.x) + 1, int(a.y + a.h / 2)))) << "the picture's left edge";
        EXPECT_TRUE(Grey(WindowPixel(p, int(a.x + a.w) - 2, int(a.y + a.h / 2)))) << "its right edge";
        EXPECT_TRUE(Grey(WindowPixel(p, int(a.x + a.w / 2), int(a.y) + 1))) << "its top edge";
        EXPECT_TRUE(Grey(WindowPixel(p, int(a.x + a.w / 2), int(a.y + a.h) - 2))) << "its bottom edge";
        if (a.x >= 2) {
            EXPECT_TRUE(Black(WindowPixel(p, int(a.x) - 2, h / 2))) << "a bar left of the picture";
            EXPECT_TRUE(Black(WindowPixel(p, int(a.x + a.w) + 1, h / 2))) << "a bar right of the picture";
        }
        if (a.y >= 2) {
            EXPECT_TRUE(Black(WindowPixel(p, w / 2, int(a.y) - 2))) << "a bar above the picture";
            EXPECT_TRUE(Black(WindowPixel(p, w / 2, int(a.y + a.h) + 1))) << "a bar below the picture";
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

    // A real resize of the window: letterboxed at 4:3 and at 16:9.
    ResizeTo(960, 480);
    ExpectFramed(Frame(), false, "960 x 480");
    WidescreenEnabled = 1;
    ExpectFramed(Frame(), true, "960 x 480 in widescreen");
    WidescreenEnabled = 0;
    ResizeTo(W, H);
    ExpectFramed(Frame(), false, "640 x 480 again");
}

// Widescreen keeps 16:9 in a window of any shape, as 4:3 keeps 4:3: the
// picture (its HUD with it) in the largest centred area of its shape, black
// bars where the window is wider or taller. Stretched over the whole window
// a 900 x 300 picture was squashed and a 400 x 700 one drawn tall, and in a
// 640 x 480 window F3 changed nothing. The projection widens by 16:9 over
// 4:3 whatever the window.
TEST_F(FullscreenTest, EachShapeKeepsItsAspectWithBlackBarsInAnyWindow) {
    int w = 0, h = 0;
    if (!XWindowSize(&w, &h)) GTEST_SKIP() << "the window does not run on X";
    struct Case {
        int w, h;
        bool wide;
        Area area;
    };
    // The first frame in the window first, as the program's start-up shows
    // one before the game: before the window's first swap the GL driver
    // keeps the drawable's buffers at the size they were made with.
    Frame();
    const Case cases[] = {
        {900, 300, false, {250, 0, 400, 300}},   // 300 x 4 / 3 = 400 wide
        {900, 300, true, {183, 0, 533, 300}},    // 300 x 16 / 9 = 533.3 wide
        {400, 700, false, {0, 200, 400, 300}},   // 400 x 3 / 4 = 300 high
        {400, 700, true, {0, 237, 400, 225}},    // 400 x 9 / 16 = 225 high
        {640, 480, true, {0, 60, 640, 360}},     // 640 x 9 / 16 = 360 high
    };
    for (const Case& c : cases) {
        const std::string what = std::to_string(c.w) + " x " + std::to_string(c.h) + (c.wide ? " 16:9" : " 4:3");
        ResizeTo(c.w, c.h);
        ZerI_Pad_SetWidescreen(c.wide, true);
        const GameHarness::Picture p = Frame();
        ExpectFramedIn(p, c.area, what);
        if (c.wide) {
            EXPECT_NEAR(GteAspectFactor, (16.0 / 9.0) / (4.0 / 3.0), 1e-4) << what;
        }
    }
    ZerI_Pad_SetWidescreen(false, false);
    ResizeTo(W, H);
}

// Right Alt + Return where no window manager takes SDL's request (the
// virtual display has none): the window covers the screen and its picture
// fills it, at 4:3 and in widescreen; leaving puts the window back where it
// was. Before, only the setting was written and the window stayed as it was.
TEST_F(FullscreenTest, RightAltReturnFillsTheScreenWithoutAWindowManager) {
    int x0 = 0, y0 = 0, w0 = 0, h0 = 0;
    if (!XWindowGeometry(&x0, &y0, &w0, &h0)) GTEST_SKIP() << "the window does not run on X";
    SDL_Rect screen;
    ASSERT_EQ(SDL_GetDisplayBounds(SDL_GetWindowDisplayIndex(GR_Window), &screen), 0);
    ExpectFramed(Frame(), false, "the first frame, in the window");
    testing::internal::CaptureStdout();
    ToggleFullscreen();
    const std::string said = testing::internal::GetCapturedStdout();
    EXPECT_TRUE(GR_IsFullscreen());
    EXPECT_EQ(said, "[Zer-I] Full screen: no window manager took the request; the window covers the display (" +
                        std::to_string(screen.w) + " x " + std::to_string(screen.h) + ")\n");
    int x = -1, y = -1, w = 0, h = 0;
    ASSERT_TRUE(XWindowGeometry(&x, &y, &w, &h));
    EXPECT_EQ(x, screen.x);
    EXPECT_EQ(y, screen.y);
    EXPECT_EQ(w, screen.w);
    EXPECT_EQ(h, screen.h);
    ExpectFramed(Frame(), false, "full screen at 4:3");
    ZerI_Pad_SetWidescreen(true, false);
    ExpectFramed(Frame(), true, "full screen in widescreen");
    ZerI_Pad_SetWidescreen(false, false);
    ToggleFullscreen();
    EXPECT_FALSE(GR_IsFullscreen());
    ASSERT_TRUE(XWindowGeometry(&x, &y, &w, &h));
    EXPECT_EQ(x, x0);
    EXPECT_EQ(y, y0);
    EXPECT_EQ(w, w0);
    EXPECT_EQ(h, h0);
    ExpectFramed(Frame(), false, "back in the window");
}

}  // namespace
