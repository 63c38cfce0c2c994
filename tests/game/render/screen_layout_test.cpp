// The HUD and the still pages as a player sees them on the demo disc: the
// platform's F3 notices stand clear of the HUD and show whole, at 4:3 and in
// widescreen; after Right Alt + Return the widescreen picture, HUD bars
// included, lies inside the window the X server gives; a talk page shows
// its frame on all four sides inside the screen, and nothing of the scene
// behind it, the HUD included.
#include <SDL.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <string>
#include <vector>

#include "console/system/vsync.h"
#include "core/call.h"
#include "core/console_ram.h"
#include "game/render/scene_pass.h"
#include "game/render/still_screen.h"
#include "platform/geometry/gte.h"
#include "platform/gpu/vram.h"
#include "platform/input/pad.h"
#include "platform/render/render_context.h"
#include "platform/system/notice.h"
#include "platform/system/zeri_system.h"
#include "tests/support/game_harness.h"
#include "tests/support/screen_layout.h"
#include "tools/lib/demo_hud.h"
#include "tools/lib/demo_talk.h"

namespace {

using Picture = GameHarness::Picture;

// The HUD's pieces where the demo's HudModel records put them (their
// models' sizes: the frames round the numbers 28 x 20 from 2 up and left,
// three digits 8 apart, the caps beside them, the bars' frame, and the
// compass needle's reach).
std::vector<ScreenRect> HudRects() {
    const tools::DemoHudPlace hp = tools::DEMO_HP_PLACE, mp = tools::DEMO_MP_PLACE, g = tools::DEMO_GAUGE_PLACE,
                              c = tools::DEMO_COMPASS_PLACE;
    return {
        {hp.x - 8, hp.y - 2, hp.x + 26, hp.y + 18, "HP and its cap"},
        {mp.x - 2, mp.y - 2, mp.x + 38, mp.y + 18, "MP and its cap"},
        {g.x - 4, g.y - 3, g.x - 4 + tools::DEMO_GAUGE_FRAME_W, g.y - 3 + tools::DEMO_GAUGE_FRAME_H, "the bars"},
        {c.x - 20, c.y - 24, c.x + 20, c.y + 24, "the compass"},
    };
}

// A notice's glyphs: x 100 + 7 per glyph, y 200, 8 x 15 each.
ScreenRect NoticeRect() {
    int n = 0;
    while (n < NOTICE_CODE_COUNT && NoticeState.codes[n] != 255) ++n;
    return {NoticeState.x, NoticeState.y, NoticeState.x + 7 * (n - 1) + 8, NoticeState.y + 15, "the notice"};
}

Picture Render(GameHarness& g) {
    Core_StackFrame frame(g.cpu, 32);
    const uint32_t eye = frame.Base(), angles = frame.Base() + 16;
    for (uint32_t k = 0; k < 32; k += 4) Ram_Write32(g.ram, eye + k, 0);
    Ram_Write32(g.ram, eye, 71680);
    Ram_Write32(g.ram, eye + 4, uint32_t(-12800 - 1600));
    Ram_Write32(g.ram, eye + 8, 98304);
    Core_Call(g.ram, g.cpu, RenderGameFrame, {eye, angles});
    return g.ReadFramebuffer();
}

// The notice's glyph pixels: the notice font's ink texels (as the disc put
// the font in video memory) show the brighter of the scene without the
// notice and the ink at the notice's level; every other pixel of the
// notice's row is the scene. The count of ink pixels seen, and of pixels
// that are neither.
struct NoticeSeen {
    int ink = 0, wrong = 0;
};
NoticeSeen NoticeShows(const Picture& with, const Picture& without) {
    NoticeSeen s;
    // Page 29 (832, 256), 8 x 15 cells; palette (576, 509).
    const auto texel = [](int code, int x, int y) {
        const int u = (code & 15) * 8 + x, v = ((code >> 4) & 7) * 15 + y;
        const uint16_t word = VRAM[size_t(256 + v) * 1024 + size_t(832 + u / 4)];
        return VRAM[size_t(509) * 1024 + size_t(576 + ((word >> (4 * (u % 4))) & 15))];
    };
    const auto pixel = [](const Picture& p, int x, int y, int k) {
        return int(p.rgba[(size_t(y) * size_t(p.w) + size_t(x)) * 4 + size_t(k)]);
    };
    int n = 0;
    while (n < NOTICE_CODE_COUNT && NoticeState.codes[n] != 255) ++n;
    for (int y = 0; y < 15; ++y)
        for (int x = NoticeState.x; x < NoticeState.x + 7 * (n - 1) + 8; ++x) {
            // The topmost glyph at this pixel: a later glyph's quad lies
            // over the last column of the one before.
            uint16_t ink = 0;
            for (int i = 0; i < n; ++i) {
                const int cx = x - (NoticeState.x + 7 * i);
                if (cx < 0 || cx >= 8) continue;
                const uint16_t t = texel(NoticeState.codes[i], cx, y);
                if (t & 0x7FFF) ink = t;
            }
            bool ok = true;
            for (int k = 0; k < 3; ++k) {
                const int scene = pixel(without, x, NoticeState.y + y, k);
                const int want = ink ? std::max(scene, ShadeOf(ink & 0x7FFF, NoticeState.alpha)[size_t(k)]) : scene;
                ok = ok && std::abs(pixel(with, x, NoticeState.y + y, k) - want) <= 12;
            }
            if (ok && ink) ++s.ink;
            if (!ok) ++s.wrong;
        }
    return s;
}

// F3 in a 16:9 window turns widescreen on with "WIDESCREEN", F3 again off
// with "ORIGINAL": each notice, in its hold, stands clear of every piece of
// the HUD and shows all its glyphs over the scene.
TEST(ScreenLayout, TheF3NoticesStandClearOfTheHudAndShowWhole) {
    GameHarness h;
    ASSERT_TRUE(h.Boot()) << h.Failure();
    std::array<uint8_t, SDL_NUM_SCANCODES> keys{};
    const uint8_t* sdlKeys = PadKeyboardState;
    struct Seen {
        bool wide = false;
        ScreenRect notice;
        NoticeSeen shown;
        int32_t state = 0;
    };
    std::vector<Seen> seen;
    h.Run(40, [&](GameHarness& g, uint32_t frame) {
        if (frame == 0) SDL_SetWindowSize(GR_Window, 854, 480);
        if (frame == 2) ZerI_Pad_SetKeyboardState(keys.data());
        keys[SDL_SCANCODE_F3] = (frame == 3 || frame == 20) ? 1 : 0;
        if (frame == 12 || frame == 30) {
            Seen s;
            s.wide = WidescreenEnabled != 0;
            s.state = NoticeState.state;
            s.notice = NoticeRect();
            const Picture with = Render(g);
            const uint8_t active = NoticeState.active;
            NoticeState.active = 0;
            const Picture without = Render(g);
            NoticeState.active = active;
            s.shown = NoticeShows(with, without);
            seen.push_back(s);
        }
    });
    ZerI_Pad_SetKeyboardState(sdlKeys);
    WidescreenEnabled = 0;
    GTE_SetWidescreen(false, AspectFactor);
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_TRUE(seen[0].wide) << "F3 turned widescreen on";
    EXPECT_FALSE(seen[1].wide) << "F3 again turned it off";
    for (const Seen& s : seen) {
        SCOPED_TRACE(s.wide ? "WIDESCREEN" : "ORIGINAL");
        EXPECT_EQ(s.state, NOTICE_HOLD);
        std::vector<ScreenRect> rects = HudRects();
        rects.push_back(s.notice);
        for (const std::string& o : Overlapping(rects))
            EXPECT_EQ(o.find("the notice"), std::string::npos) << o;
        EXPECT_GT(s.shown.ink, 100) << "the notice's ink";
        EXPECT_EQ(s.shown.wrong, 0);
    }
}

// Right Alt + Return, then F3: without a window manager the window is laid
// over the whole display, and in widescreen the picture is the largest 16:9
// area centred in it. The HUD's bars, read back from the window, stand where
// the 320 x 240 display maps onto that area: inside it, as the frame's own
// picture shows them.
TEST(ScreenLayout, InWidescreenAfterAFullscreenRequestTheBarsLieInsideTheWindow) {
    GameHarness h;
    ASSERT_TRUE(h.Boot()) << h.Failure();
    std::array<uint8_t, SDL_NUM_SCANCODES> keys{};
    const uint8_t* sdlKeys = PadKeyboardState;
    const auto key = [](SDL_EventType type, SDL_Scancode sc) {
        SDL_Event e{};
        e.type = type;
        e.key.state = type == SDL_KEYDOWN ? SDL_PRESSED : SDL_RELEASED;
        e.key.keysym.scancode = sc;
        e.key.keysym.sym = SDL_GetKeyFromScancode(sc);
        e.key.windowID = SDL_GetWindowID(GR_Window);
        SDL_PushEvent(&e);
        ZerI_Sys_PumpEvents();
    };
    Picture window, frame;
    bool xKnown = false;
    h.Run(14, [&](GameHarness& g, uint32_t f) {
        (void)g;
        if (f == 2) {
            key(SDL_KEYDOWN, SDL_SCANCODE_RALT);
            key(SDL_KEYDOWN, SDL_SCANCODE_RETURN);
            key(SDL_KEYUP, SDL_SCANCODE_RETURN);
            key(SDL_KEYUP, SDL_SCANCODE_RALT);
        }
        if (f == 4) ZerI_Pad_SetKeyboardState(keys.data());
        keys[SDL_SCANCODE_F3] = f == 5 ? 1 : 0;
        if (f == 12) {
            int w = 0, hh = 0;
            xKnown = XWindowSize(&w, &hh);
            window = ReadWindow();
            frame = h.ReadFramebuffer();
        }
    });
    ZerI_Pad_SetKeyboardState(sdlKeys);
    const bool wide = WidescreenEnabled != 0;
    WidescreenEnabled = 0;
    GTE_SetWidescreen(false, AspectFactor);
    if (!xKnown) GTEST_SKIP() << "the window does not run on X";
    EXPECT_TRUE(wide);
    ASSERT_GT(window.w, 0);
    ASSERT_EQ(frame.w, 320);
    // Along the bars and their frame, the window shows the frame's picture
    // at the place the 16:9 area gives it.
    int ax = 0, ay = 0, aw = window.w, ah = window.h;
    if (window.w * 9 > window.h * 16) {
        aw = window.h * 16 / 9;
        ax = (window.w - aw) / 2;
    } else {
        ah = window.w * 9 / 16;
        ay = (window.h - ah) / 2;
    }
    const tools::DemoHudPlace g = tools::DEMO_GAUGE_PLACE;
    int differing = 0, looked = 0;
    for (int dx = g.x - 4; dx < g.x - 4 + tools::DEMO_GAUGE_FRAME_W; dx += 3)
        for (int dy = g.y - 3; dy < g.y - 3 + tools::DEMO_GAUGE_FRAME_H; dy += 3) {
            const int wx = ax + (2 * dx + 1) * aw / 640, wy = ay + (2 * dy + 1) * ah / 480;
            const std::array<int, 3> a = WindowPixel(window, wx, wy), b = WindowPixel(frame, dx, dy);
            ++looked;
            for (int k = 0; k < 3; ++k)
                if (std::abs(a[size_t(k)] - b[size_t(k)]) > 40) {
                    ++differing;
                    break;
                }
        }
    EXPECT_LT(differing, looked / 10) << "of " << looked << " points along the bars";
}

// ---- The talk pages --------------------------------------------------------

// The talker's pages on the still screen, at the fade-in's last level (108,
// when the wait for a press begins): the picture's quad covers (32, 10) to
// (287, 265), texels 0-255 over 255 pixels, so its columns 0-254 and rows
// 0-229 are on the screen. Every pixel there shows the page's texel at that
// level, the brighter of page and darkened scene: the scene, HUD included,
// shows nowhere through it. The page's frame runs round its part on the
// screen (columns 0 and 254, rows 0 and 229), and nothing of it lies below
// the screen.
TEST(ScreenLayout, ATalkPageShowsItsFrameOnTheScreenAndHidesTheSceneAndHud) {
    GameHarness h;
    ASSERT_TRUE(h.Boot()) << h.Failure();
    static GameHarness* harness = nullptr;
    static uint64_t now = 0;
    static int ticks = 0;
    static bool capture = false;
    static Picture picture;
    static std::vector<uint16_t> texels, palette;
    harness = &h;
    struct PageSeen {
        Picture picture;
        std::vector<uint16_t> texels;  // 256 x 256, as 15-bit colours
    };
    std::vector<PageSeen> pages;
    h.Run(3 + tools::DEMO_TALK_PAGES, [&](GameHarness& g, uint32_t frame) {
        if (frame < 3) return;
        const uint32_t b = frame - 3;
        ticks = 0;
        capture = true;
        g.SetButtons({});
        // The fade in draws ten frames (levels 0 to 108); then the wait for
        // a press draws the last of them again frame after frame. At the
        // tick wait of frame 12 the window shows frame 11, the wait's first;
        // a press at the next frame ends the wait.
        VSync_SetTiming({[] { return now += 50000000ull; }, [](uint32_t) {},
                         [] {
                             ++ticks;
                             if (capture && ticks == 12) {
                                 capture = false;
                                 picture = harness->ReadFramebuffer();
                                 texels.assign(256 * 256, 0);
                                 for (int y = 0; y < 256; ++y)
                                     for (int x = 0; x < 256; ++x) {
                                         const uint16_t word = VRAM[size_t(256 + y) * 1024 + size_t(960 + x / 4)];
                                         const int index = (word >> (4 * (x % 4))) & 15;
                                         texels[size_t(y * 256 + x)] = VRAM[size_t(511) * 1024 + size_t(576 + index)];
                                     }
                             }
                             if (ticks == 13) harness->SetButtons({PAD_CROSS});
                         }});
        Core_Call(g.ram, g.cpu, ShowStillScreen, {tools::DEMO_TALK_ARCHIVE, tools::DEMO_TALK_FIRST_PAGE + b});
        VSync_SetTiming({[] { return now += 50000000ull; }, [](uint32_t) {}, [] {}});
        g.SetButtons({});
        pages.push_back({picture, texels});
    });
    ASSERT_EQ(pages.size(), size_t(tools::DEMO_TALK_PAGES));
    constexpr int LEVEL = 108, ON_SCREEN = 240 - 10;
    for (size_t b = 0; b < pages.size(); ++b) {
        SCOPED_TRACE("page " + std::to_string(b));
        const PageSeen& s = pages[b];
        ASSERT_EQ(s.picture.w, 320);
        ASSERT_EQ(s.texels.size(), 256u * 256u);
        const auto texel = [&](int x, int y) { return uint16_t(s.texels[size_t(y * 256 + x)] & 0x7FFF); };
        // The frame: the on-screen part's edges are one colour, unlike the
        // page inside; no texel of the picture below the screen.
        const uint16_t frameColour = texel(0, 0), body = texel(128, ON_SCREEN / 2);
        EXPECT_NE(frameColour, body) << "a frame round the page";
        int offFrame = 0, below = 0;
        for (int x = 0; x < 255; ++x) {
            offFrame += texel(x, 0) != frameColour;
            offFrame += texel(x, ON_SCREEN - 1) != frameColour;
        }
        for (int y = 0; y < ON_SCREEN; ++y) {
            offFrame += texel(0, y) != frameColour;
            offFrame += texel(254, y) != frameColour;
        }
        for (int y = ON_SCREEN; y < 256; ++y)
            for (int x = 0; x < 256; ++x) below += texel(x, y) != 0;
        EXPECT_EQ(offFrame, 0) << "edge texels of the on-screen part that are not the frame";
        EXPECT_EQ(below, 0) << "texels of the page below the screen";
        // On the screen: each pixel the page's texel at the level.
        int wrong = 0, wrongInHud = 0;
        const std::vector<ScreenRect> hud = HudRects();
        for (int y = 10; y < 240; ++y)
            for (int x = 32; x < 32 + 255; ++x) {
                const std::array<int, 3> want = ShadeOf(texel(x - 32, y - 10), LEVEL);
                const std::array<int, 3> got = WindowPixel(s.picture, x, y);
                bool ok = true;
                for (int k = 0; k < 3; ++k) ok = ok && std::abs(got[size_t(k)] - want[size_t(k)]) <= 10;
                if (ok) continue;
                ++wrong;
                for (const ScreenRect& r : hud) wrongInHud += x >= r.x0 && x < r.x1 && y >= r.y0 && y < r.y1;
            }
        EXPECT_EQ(wrong, 0) << "pixels of the page that show the scene; " << wrongInHud << " of them in the HUD";
    }
}

}  // namespace
