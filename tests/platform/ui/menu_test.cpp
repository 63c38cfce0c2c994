// The settings menu over the demo disc's game, under the virtual display:
// opened by F2 and by the controller chord (Back + Start) through SDL's
// virtual joystick, its tabs walked with the shoulder buttons, a button
// rebound by pressing a key. While it is open no game frame runs (RAM and
// VRAM stand still, the game's clock and the sound too); the picture under
// it is the last game frame, dimmed; and the game after it is the game of a
// run that never opened it, frame for frame. Its quit asks first and ends
// the program as the window's close does.
#include <SDL.h>
#include <gtest/gtest-spi.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "console/system/vsync.h"
#include "core/console_ram.h"
#include "platform/geometry/gte.h"
#include "platform/gpu/vram.h"
#include "platform/input/pad.h"
#include "platform/render/gl_api.h"
#include "platform/render/render_context.h"
#include "platform/sound/spu_platform.h"
#include "platform/system/settings.h"
#include "platform/system/zeri_system.h"
#include "platform/ui/menu.h"
#include "tests/support/game_harness.h"
#include "tests/support/pad_steering.h"
#include "tests/support/png_writer.h"

namespace {

using Picture = GameHarness::Picture;

uint64_t Fnv(const void* data, size_t n) {
    const uint8_t* p = static_cast<const uint8_t*>(data);
    uint64_t h = 1469598103934665603ull;
    for (size_t i = 0; i < n; ++i) h = (h ^ p[i]) * 1099511628211ull;
    return h;
}

// What the game is at one frame: all of RAM and VRAM, and the two pad
// ports it reads (their type byte too: Back + Start is the console's
// SELECT + START, which switches a port's analog mode).
struct GameState {
    uint64_t ram, vram, pads;
    int32_t x, z;
    bool operator==(const GameState& o) const { return ram == o.ram && vram == o.vram && pads == o.pads; }
};
GameState StateOf(const uint8_t* ram) {
    uint8_t pads[16];
    std::memcpy(pads, PadBuffer1, 8);
    std::memcpy(pads + 8, PadBuffer2, 8);
    return {Fnv(ram, RAM_SIZE), Fnv(VRAM, sizeof VRAM), Fnv(pads, sizeof pads), PlayerX(ram), PlayerZ(ram)};
}

std::string ReadFile(const std::string& path) {
    std::ifstream f(path, std::ios::binary);
    std::stringstream s;
    s << f.rdbuf();
    return s.str();
}

std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> out;
    std::istringstream in(text);
    for (std::string l; std::getline(in, l);) out.push_back(l);
    return out;
}

// The window's back buffer, rows from the top.
Picture ReadWindow() {
    Picture p;
    p.w = RenderWidth;
    p.h = RenderHeight;
    std::vector<uint8_t> up(size_t(p.w) * p.h * 4);
    gl::BindFramebuffer(GL_READ_FRAMEBUFFER, 0);
    gl::PixelStorei(GL_PACK_ALIGNMENT, 1);
    gl::ReadPixels(0, 0, p.w, p.h, GL_RGBA, GL_UNSIGNED_BYTE, up.data());
    p.rgba.resize(up.size());
    for (int y = 0; y < p.h; ++y)
        std::memcpy(&p.rgba[size_t(y) * p.w * 4], &up[size_t(p.h - 1 - y) * p.w * 4], size_t(p.w) * 4);
    return p;
}

const uint8_t* Pixel(const Picture& p, int x, int y) { return &p.rgba[(size_t(y) * p.w + x) * 4]; }

// The reports of the assertions that failed inside the harness's run (its
// standard output holds them), for the test's own output.
void ShowRunFailures(const GameHarness& h) {
    if (!::testing::Test::HasFailure()) return;
    const std::vector<std::string> lines = Lines(h.Log());
    for (size_t i = 0; i < lines.size(); ++i)
        if (lines[i].find("menu_test.cpp:") != std::string::npos)
            for (size_t j = i; j < lines.size() && j < i + 8; ++j) std::fprintf(stderr, "%s\n", lines[j].c_str());
}

// The game harness's program with smooth motion off: every frame is shown
// as it is drawn, so the last picture shown is the last frame's.
// The file is the first run's, every key in it.
void WriteSettings(GameHarness& h) {
    ZerI_Settings_SetDefaults();
    ZerI_Settings.smoothMotion = false;
    std::ofstream f(h.Folder().File("Duskmoor.toml"), std::ios::binary);
    f << ZerI_Settings_DefaultText();
    ZerI_Settings_SetDefaults();
}

// The menu key by default.
constexpr int MENU_KEY = SDL_SCANCODE_F2;

// A script of the menu's frames: steps run one after the other, each until
// it says it is done; checks at every frame.
struct MenuScript {
    GameHarness* h = nullptr;
    std::vector<std::function<bool(int frame)>> steps;
    std::function<void(int frame)> every;
    size_t at = 0;
    int frames = 0;
    int openings = 0;

    static void Hook(int frame, void* context) {
        MenuScript& s = *static_cast<MenuScript*>(context);
        if (frame == 0) ++s.openings;
        ++s.frames;
        if (std::getenv("DM_MENU_TRACE"))
            std::fprintf(stderr, "menu frame %d step %zu focus %s tab %d\n", frame, s.at,
                         ZerI_Menu_FocusedItem().c_str(), ZerI_Menu_Tab());
        if (s.every) s.every(frame);
        if (s.at < s.steps.size() && s.steps[s.at](frame)) ++s.at;
    }
    void Install() { ZerI_Menu_SetFrameHook(Hook, this); }
    ~MenuScript() { ZerI_Menu_SetFrameHook(nullptr, nullptr); }

    // A press of console buttons on the virtual controller at one frame,
    // let go at the next.
    void Press(std::initializer_list<int> buttons) {
        Hold(buttons);
        Hold({});
    }
    // Console buttons held on the virtual controller from this frame on.
    void Hold(std::initializer_list<int> buttons) {
        std::vector<int> b(buttons);
        steps.push_back([this, b](int) {
            h->SetButtons(b);
            return true;
        });
    }
    void Then(std::function<void()> f) {
        steps.push_back([f](int) {
            f();
            return true;
        });
    }
    // The d-pad (down, or another way), pressed and let go, until the focus
    // is on the item (at most 100 presses).
    void WalkTo(const std::string& item, int way = PAD_DOWN) {
        auto presses = std::make_shared<int>(0);
        steps.push_back([this, item, presses, way](int frame) {
            if (ZerI_Menu_FocusedItem() == item) {
                h->SetButtons({});
                return true;
            }
            if (*presses >= 200) {  // 100 presses, each let go
                ADD_FAILURE() << "the focus never came to " << item << " (it is on " << ZerI_Menu_FocusedItem()
                              << ")";
                return true;
            }
            ++*presses;
            if (frame % 2 == 0)
                h->SetButtons({way});
            else
                h->SetButtons({});
            return false;
        });
    }
    void Check(std::function<void()> f) { Then(std::move(f)); }
    // An item taken with cross (a slider held, a list opened), the d-pad
    // pressed `steps` times one way, and cross again (let go, chosen).
    void Step(const std::string& item, int way, int steps) {
        WalkTo(item);
        Press({PAD_CROSS});
        for (int i = 0; i < steps; ++i) Press({way});
        Press({PAD_CROSS});
    }
    // Waits a few frames for the focus to come to an item (a move is
    // applied a frame or two after its press, a wrap a frame later).
    void FocusBecomes(std::function<bool(const std::string&)> good, const char* what) {
        auto waited = std::make_shared<int>(0);
        steps.push_back([good, what, waited](int) {
            if (good(ZerI_Menu_FocusedItem())) return true;
            if (++*waited < 6) return false;
            ADD_FAILURE() << "the focus is on " << ZerI_Menu_FocusedItem() << ", not " << what;
            return true;
        });
    }
    void Text(const std::string& text) {
        steps.push_back([text](int) {
            SDL_Event e{};
            e.type = SDL_TEXTINPUT;
            std::snprintf(e.text.text, sizeof e.text.text, "%s", text.c_str());
            SDL_PushEvent(&e);
            return true;
        });
        steps.push_back([](int) { return true; });
    }
    // The menu key: the menu closes before its next frame.
    void Close() {
        steps.push_back([this](int) {
            h->TapKey(MENU_KEY);
            return true;
        });
    }
    void Key(int scancode) {
        steps.push_back([this, scancode](int) {
            h->TapKey(scancode);
            return true;
        });
        // The key's events are taken at the next frame.
        steps.push_back([](int) { return true; });
    }
};


// Opened by F2, its tabs walked with the shoulder buttons both ways, closed
// by F2; opened again by Back + Start on the virtual controller and closed
// by them. Meanwhile RAM, VRAM, the game's clock, the sound ticks and the
// sound stand still, and the picture under the menu is the last frame's,
// dimmed. Frame for frame, the game is that of a run that never opened it.
TEST(SettingsMenu, OpensByTheKeyAndTheChordAndTheGameGoesOnAsIfItNeverOpened) {
    constexpr uint32_t FRAMES = 32;
    // The same play in both runs: a walk before the menus, a turn after.
    auto play = [](GameHarness& g, uint32_t f) {
        if (f == 15) g.SetButtons({});
        if (f == 2) g.SetButtons({PAD_UP});
        if (f == 9) g.SetButtons({});
        if (f == 22) g.SetButtons({PAD_L1});
        if (f == 28) g.SetButtons({});
    };
    std::vector<GameState> never;
    Picture neverPicture;
    {
        GameHarness h("dm_menu_never");
        WriteSettings(h);
        ASSERT_TRUE(h.Boot()) << h.Failure();
        h.Run(FRAMES, [&](GameHarness& g, uint32_t f) {
            play(g, f);
            never.push_back(StateOf(g.ram));
            if (f == 20) neverPicture = g.ReadFramebuffer();
        });
    }
    ASSERT_EQ(never.size(), FRAMES);
    EXPECT_NE(never[9].z, never[2].z) << "the player walked";

    GameHarness h("dm_menu_opened");
    WriteSettings(h);
    ASSERT_TRUE(h.Boot()) << h.Failure();
    MenuScript s;
    s.h = &h;
    std::vector<GameState> opened;
    Picture openedPicture, lastFrame;
    GameState atOpen{};
    uint64_t clockAtOpen = 0, ticksAtOpen = 0;
    std::vector<int> tabs;
    s.every = [&](int frame) {
        if (frame == 0) {
            atOpen = StateOf(h.ram);
            clockAtOpen = ZerI_Sys_GameClockNs();
            ticksAtOpen = VSync_SoundTickCount();
            // The picture under the menu: beside its window (which covers
            // the middle 92 % of the window), the last frame's at the
            // window's scale (two window pixels a console pixel here),
            // dimmed to 102/255 of its light.
            const Picture w = ReadWindow();
            ASSERT_EQ(w.w, 2 * lastFrame.w);
            ASSERT_EQ(w.h, 2 * lastFrame.h);
            int lit = 0, unlike = 0;
            for (int y = 0; y < lastFrame.h; ++y)
                for (int x = 0; x < 10; ++x) {
                    const uint8_t* f = Pixel(lastFrame, x, y);
                    if (f[0] + f[1] + f[2] > 30) ++lit;
                    bool found = false;
                    for (int dy = 0; dy < 2 && !found; ++dy)
                        for (int dx = 0; dx < 2 && !found; ++dx) {
                            const uint8_t* m = Pixel(w, 2 * x + dx, 2 * y + dy);
                            bool same = true;
                            for (int c = 0; c < 3; ++c) same &= std::abs(int(m[c]) - (f[c] * 102 + 127) / 255) <= 1;
                            found = same;
                        }
                    if (!found) ++unlike;
                }
            EXPECT_GT(lit, 50) << "the strip beside the menu shows the map";
            EXPECT_EQ(unlike, 0) << "the strip beside the menu is the last frame, dimmed";
        }
        EXPECT_TRUE(StateOf(h.ram) == atOpen) << "menu frame " << frame << ": RAM or VRAM changed";
        EXPECT_EQ(ZerI_Sys_GameClockNs(), clockAtOpen) << "the game's clock stands still";
        EXPECT_EQ(VSync_SoundTickCount(), ticksAtOpen) << "no sound tick";
        EXPECT_EQ(ZerI_SPUAL_PlayingMask(), 0u) << "the sound is paused";
        tabs.push_back(ZerI_Menu_Tab());
    };
    // The first opening: the shoulder buttons walk the tabs, R1 forward
    // past the last back to the first, L1 back past the first.
    std::vector<int> walked;
    // Each tab as it is last shown on the walk (the menu's first frame has
    // no tab bar yet): the README's screenshots.
    const char* const SHOTS[MENU_TAB_COUNT] = {"menu_general.png", "menu_controls.png", "menu_graphics.png",
                                               "menu_sound.png"};
    auto note = [&] {
        const int tab = ZerI_Menu_Tab();
        if (!walked.empty()) {
            const Picture w = ReadWindow();
            EXPECT_TRUE(WriteScreenshot(SHOTS[tab], w.w, w.h, w.rgba)) << SHOTS[tab];
        }
        walked.push_back(tab);
    };
    s.Then(note);
    for (int i = 0; i < 4; ++i) {
        s.Press({PAD_R1});
        s.Then(note);
    }
    s.Press({PAD_L1});
    s.Then(note);
    // Up held down as the menu closes, and into the game's frames: a press
    // of the menu's, held back from the game until it is let go.
    s.Hold({PAD_UP});
    s.Close();
    // The second, by the chord: let go of it, then pressed again to close.
    s.Hold({});
    s.Hold({PAD_SELECT, PAD_START});
    s.Install();
    uint32_t playing = 0;
    h.Run(FRAMES, [&](GameHarness& g, uint32_t f) {
        play(g, f);
        if (f == 12) g.TapKey(MENU_KEY);
        if (f == 16) g.SetButtons({PAD_SELECT, PAD_START});
        if (f == 18) g.SetButtons({});
        if (f == 13) playing = ZerI_SPUAL_PlayingMask();
        if (f == 14) {
            EXPECT_EQ(ZerI_SPUAL_PlayingMask() & playing, playing) << "the sound plays on";
        }
        opened.push_back(StateOf(g.ram));
        if (f == 20) openedPicture = g.ReadFramebuffer();
        lastFrame = g.ReadFramebuffer();
    });
    EXPECT_EQ(s.openings, 2) << "opened by F2, then by Back + Start";
    EXPECT_EQ(walked, (std::vector<int>{MENU_TAB_GENERAL, MENU_TAB_CONTROLS, MENU_TAB_GRAPHICS, MENU_TAB_SOUND,
                                        MENU_TAB_GENERAL, MENU_TAB_SOUND}));
    EXPECT_FALSE(ZerI_Menu_IsOpen());
    ASSERT_EQ(opened.size(), FRAMES);
    for (uint32_t f = 0; f < FRAMES; ++f)
        EXPECT_TRUE(opened[f] == never[f]) << "frame " << f << ": the game differs from the run without the menu ("
                                           << opened[f].x << ", " << opened[f].z << " against " << never[f].x << ", "
                                           << never[f].z << ")";
    EXPECT_EQ(openedPicture.rgba, neverPicture.rgba) << "the picture after the menu is the one without it";
    EXPECT_NE(h.PlatformLog().find("[Zer-I] Settings menu opened\n"), std::string::npos);
    EXPECT_EQ(h.PlatformLog().find("ANALOG"), std::string::npos) << "the chord switched no port's analog mode";
    ShowRunFailures(h);
}

// A key of the keyboard's state as the pads read it (the harness's events
// reach the menu; the keys held are read from this array).
uint8_t g_keys[SDL_NUM_SCANCODES];

// Up's third key bound by pressing I in the Controls tab: the game then
// walks with I as the run without the menu walks with W, frame for frame,
// and the settings file has that one line changed.
TEST(SettingsMenu, AKeyBoundByPressingIsWhatTheGameReadsAndItsLineIsKept) {
    constexpr uint32_t FRAMES = 26;
    auto play = [](GameHarness&, uint32_t f, SDL_Scancode key) {
        if (f == 12) g_keys[key] = 1;
        if (f == 24) g_keys[key] = 0;
    };
    std::vector<GameState> withW;
    {
        GameHarness h("dm_menu_w");
        WriteSettings(h);
        ASSERT_TRUE(h.Boot()) << h.Failure();
        std::memset(g_keys, 0, sizeof g_keys);
        ZerI_Pad_SetKeyboardState(g_keys);
        h.Run(FRAMES, [&](GameHarness& g, uint32_t f) {
            play(g, f, SDL_SCANCODE_W);
            withW.push_back(StateOf(g.ram));
        });
    }
    ASSERT_EQ(withW.size(), FRAMES);
    EXPECT_NE(withW[24].z, withW[12].z) << "W walks";

    GameHarness h("dm_menu_i");
    WriteSettings(h);
    ASSERT_TRUE(h.Boot()) << h.Failure();
    std::memset(g_keys, 0, sizeof g_keys);
    ZerI_Pad_SetKeyboardState(g_keys);
    const std::string file = h.Folder().File("Duskmoor.toml");
    MenuScript s;
    s.h = &h;
    s.Press({PAD_R1});
    s.WalkTo("keyboard.up/0");
    s.WalkTo("keyboard.up/2", PAD_RIGHT);
    s.Press({PAD_CROSS});
    s.Check([] { EXPECT_TRUE(ZerI_Menu_Capturing()) << "the binding waits for its key"; });
    s.Key(SDL_SCANCODE_I);
    s.Check([] {
        EXPECT_FALSE(ZerI_Menu_Capturing());
        EXPECT_EQ(ZerI_Menu_Message(), "") << "kept";
        EXPECT_EQ(ZerI_Settings.keys[PAD_UP][2], SDL_SCANCODE_I);
    });
    s.Close();
    s.Install();
    std::string before;
    std::vector<GameState> withI;
    h.Run(FRAMES, [&](GameHarness& g, uint32_t f) {
        if (f == 6) {
            before = ReadFile(file);
            g.TapKey(MENU_KEY);
        }
        play(g, f, SDL_SCANCODE_I);
        withI.push_back(StateOf(g.ram));
    });
    EXPECT_EQ(s.openings, 1);
    EXPECT_EQ(s.at, s.steps.size()) << "the script ran to its end";
    ASSERT_EQ(withI.size(), FRAMES);
    for (uint32_t f = 0; f < FRAMES; ++f)
        EXPECT_TRUE(withI[f] == withW[f]) << "frame " << f << ": I does not walk as W does (" << withI[f].z
                                          << " against " << withW[f].z << ")";
    // The file: up's line, and nothing else.
    const std::vector<std::string> a = Lines(before), b = Lines(ReadFile(file));
    ASSERT_EQ(a.size(), b.size());
    std::vector<std::string> changed;
    for (size_t i = 0; i < a.size(); ++i)
        if (a[i] != b[i]) changed.push_back(a[i] + " -> " + b[i]);
    EXPECT_EQ(changed, (std::vector<std::string>{"up = [\"W\", \"Up\"] -> up = [\"W\", \"Up\", \"I\"]"}));
    ShowRunFailures(h);
}

// The other kinds of change, each in force at once and kept: widescreen from
// the Graphics tab (the projection told), the master volume stepped down on
// the Sound tab's slider, and square's controller input bound by pushing
// the right stick down.
TEST(SettingsMenu, ChangesOfEachTabAreInForceAtOnceAndKept) {
    GameHarness h("dm_menu_tabs");
    WriteSettings(h);
    ASSERT_TRUE(h.Boot()) << h.Failure();
    const std::string file = h.Folder().File("Duskmoor.toml");
    MenuScript s;
    s.h = &h;
    // The mouse's sensitivity stepped down with the d-pad on its slider.
    s.Step("mouse.sensitivity", PAD_LEFT, 3);
    s.Check([] {
        EXPECT_EQ(ZerI_Menu_Message(), "");
        EXPECT_LT(ZerI_Settings.mouseSensitivity, 0.99f) << "three steps down from 1.0";
    });
    s.Press({PAD_R1});
    s.WalkTo("keyboard.square/0");
    s.WalkTo("controller.buttons.square", PAD_RIGHT);
    s.Press({PAD_CROSS});
    s.Then([&] { h.SetSticks({{SDL_CONTROLLER_AXIS_RIGHTY, 32767}}); });
    s.Then([&] { h.SetSticks({}); });
    s.Check([] {
        EXPECT_EQ(ZerI_Menu_Message(), "");
        EXPECT_EQ(ZerI_Settings.buttons[PAD_SQUARE], PAD_BIND_AXIS + SDL_CONTROLLER_AXIS_RIGHTY);
        EXPECT_EQ(ZerI_Menu_FocusedItem(), "controller.buttons.square") << "the focus stays on it";
    });
    s.Press({PAD_R1});
    s.WalkTo("window.widescreen");
    s.Press({PAD_CROSS});
    s.Check([] {
        EXPECT_EQ(WidescreenEnabled, 1) << "at once";
        EXPECT_EQ(GteWidescreenEnabled, 1) << "the projection is told";
    });
    // The internal resolution from its list: the window's pixels first,
    // then 1x, then 2x.
    s.Step("graphics.internal_resolution", PAD_DOWN, 2);
    s.Check([] {
        EXPECT_EQ(ZerI_Menu_Message(), "");
        EXPECT_EQ(ZerI_Settings.internalResolution, 2) << "two times the console's 320 x 240";
    });
    s.Press({PAD_R1});
    s.Step("sound.master", PAD_LEFT, 3);  // the change when the slider is let go
    s.Check([] { EXPECT_EQ(ZerI_Settings.masterVolume, 97); });
    s.Close();
    s.Install();
    std::string before;
    h.Run(6, [&](GameHarness& g, uint32_t f) {
        if (f == 2) {
            before = ReadFile(file);
            g.TapKey(MENU_KEY);
        }
    });
    EXPECT_EQ(s.at, s.steps.size()) << "the script ran to its end";
    const std::vector<std::string> a = Lines(before), b = Lines(ReadFile(file));
    ASSERT_EQ(a.size(), b.size());
    std::vector<std::string> changed;
    for (size_t i = 0; i < a.size(); ++i)
        if (a[i] != b[i]) changed.push_back(b[i]);
    ASSERT_EQ(changed.size(), 5u);
    EXPECT_EQ(changed[1].rfind("internal_resolution = \"2x\"  # ", 0), 0u) << changed[1];
    EXPECT_EQ(changed[2].rfind("sensitivity = 0.", 0), 0u) << changed[2];
    changed.erase(changed.begin() + 1, changed.begin() + 3);
    EXPECT_EQ(changed, (std::vector<std::string>{"widescreen = true     # F3 changes it in play",
                                                 "square = \"+righty\"", "master = 97   # volumes in percent (0 to 100)"}));
    WidescreenEnabled = 0;
    ZerI_Settings.internalResolution = SETTINGS_RESOLUTION_WINDOW;
    ShowRunFailures(h);
}

// A value the file cannot hold, and a key another button already has, are
// refused with their reason shown, and the old value stays in force and in
// the file; the focus walks round the list from its last item to its first.
TEST(SettingsMenu, ARefusedEntryShowsWhyAndKeepsTheOldValue) {
    GameHarness h("dm_menu_refused");
    WriteSettings(h);
    ASSERT_TRUE(h.Boot()) << h.Failure();
    const std::string file = h.Folder().File("Duskmoor.toml");
    std::string before;
    MenuScript s;
    s.h = &h;
    // Lists wrap: past the General tab's last item, the first.
    s.WalkTo("general.back");
    s.WalkTo("general.quit", PAD_RIGHT);
    s.Press({PAD_DOWN});
    s.FocusBecomes([](const std::string& f) { return f.rfind("tab.", 0) == 0; }, "a tab, the top of the list");
    s.Press({PAD_UP});
    s.FocusBecomes([](const std::string& f) { return f.rfind("general.", 0) == 0; }, "the foot of the list");
    s.Press({PAD_R1});
    s.WalkTo("keyboard.up/0");
    s.WalkTo("keyboard.up/2", PAD_RIGHT);
    s.Press({PAD_CROSS});
    s.Key(SDL_SCANCODE_Q);
    s.Check([] {
        EXPECT_EQ(ZerI_Menu_Message(), "keyboard.up: \"Q\" already presses triangle");
        EXPECT_EQ(ZerI_Settings.keys[PAD_UP][2], 0) << "the old value stays";
    });
    s.Press({PAD_R1});
    s.WalkTo("window.width");
    s.Key(SDL_SCANCODE_RETURN);
    s.Text("99999");
    s.Key(SDL_SCANCODE_RETURN);
    s.WalkTo("window.size", PAD_RIGHT);
    s.Press({PAD_CROSS});
    s.Check([] {
        const std::string m = ZerI_Menu_Message();
        EXPECT_EQ(m.rfind("window.width: ", 0), 0u) << m;
        EXPECT_NE(m.find("99999 is out of range (160 to 16384)"), std::string::npos) << m;
        EXPECT_EQ(ZerI_Settings.windowWidth, 640);
        int w = 0, hh = 0;
        SDL_GetWindowSize(GR_Window, &w, &hh);
        EXPECT_EQ(w, 640) << "the window keeps its size";
    });
    s.Close();
    s.Install();
    h.Run(8, [&](GameHarness& g, uint32_t f) {
        if (f == 2) {
            before = ReadFile(file);
            g.TapKey(MENU_KEY);
        }
    });
    EXPECT_EQ(s.at, s.steps.size()) << "the script ran to its end";
    EXPECT_EQ(ReadFile(file), before) << "nothing refused is written";
    ShowRunFailures(h);
}

// A death test's child reports its failures to nobody (gtest's listeners
// are off in it): each one is written into a file of the harness's folder
// as it happens, for the parent to report once the child has ended.
struct FailuresIntoFile : ::testing::ScopedFakeTestPartResultReporter {
    std::string path;
    FailuresIntoFile(const std::string& file, ::testing::TestPartResultArray* kept)
        : ScopedFakeTestPartResultReporter(INTERCEPT_ALL_THREADS, kept), path(file) {}
    void ReportTestPartResult(const ::testing::TestPartResult& r) override {
        if (!r.failed()) return;
        std::ofstream f(path, std::ios::app);
        f << (r.file_name() ? r.file_name() : "?") << ":" << r.line_number() << ": " << r.message() << "\n";
    }
};

// "Quit the game" asks "Quit without saving?" first. "No": the question
// goes (the menu looks as it did before it, the focus goes down from the
// quit button to the list's top again), the menu stays open, and "Back to
// the game" goes on with the game: its frames run and the player walks.
// Opened again, "Yes, quit": the menu closes, no game frame runs after it,
// and the program ends as a window's close ends it (exit code 0, the
// platform's shutdown, its log closed); the settings file is as it was.
TEST(SettingsMenu, QuitAsksFirstNoGoesOnWithTheGameAndYesEndsTheProgram) {
    GameHarness h("dm_menu_quit");
    WriteSettings(h);
    const std::string settings = h.Folder().File("Duskmoor.toml"), failures = h.Folder().File("child_failures.txt");
    const std::string before = ReadFile(settings);
    ASSERT_FALSE(before.empty());
    // The program's end is its process's: the run is a child's.
    auto play = [&] {
        ::testing::TestPartResultArray kept;
        FailuresIntoFile report(failures, &kept);
        if (!h.Boot()) {
            ADD_FAILURE() << h.Failure();
            std::exit(98);
        }
        MenuScript s;
        s.h = &h;
        bool quitChosen = false, backChosen = false;
        int framesSinceQuit = 0;
        Picture atQuit;
        // The first opening: the question, then "No".
        s.WalkTo("general.back");
        s.WalkTo("general.quit", PAD_RIGHT);
        s.Then([&] { atQuit = ReadWindow(); });
        s.Press({PAD_CROSS});
        s.Check([&] { EXPECT_FALSE(ReadWindow().rgba == atQuit.rgba) << "the question is shown"; });
        s.Press({PAD_DOWN});
        s.FocusBecomes([](const std::string& f) { return f.rfind("general.quit.", 0) == 0; },
                       "an answer, under the quit button");
        s.WalkTo("general.quit.no", PAD_RIGHT);
        s.Press({PAD_CROSS});
        s.WalkTo("general.quit", PAD_UP);
        s.Check([&] {
            EXPECT_TRUE(ZerI_Menu_IsOpen());
            EXPECT_TRUE(ReadWindow().rgba == atQuit.rgba) << "the menu as it was before the question";
        });
        s.Press({PAD_DOWN});
        s.FocusBecomes([](const std::string& f) { return f.rfind("tab.", 0) == 0; }, "a tab: no answer left");
        s.WalkTo("general.back");
        s.Then([&] { backChosen = true; });
        s.Press({PAD_CROSS});
        // The second opening: "Yes, quit".
        s.WalkTo("general.back");
        s.WalkTo("general.quit", PAD_RIGHT);
        s.Press({PAD_CROSS});
        s.Press({PAD_DOWN});
        s.FocusBecomes([](const std::string& f) { return f.rfind("general.quit.", 0) == 0; },
                       "an answer, under the quit button");
        s.WalkTo("general.quit.yes", PAD_LEFT);
        s.Then([&] { quitChosen = true; });
        s.Press({PAD_CROSS});
        // A "Yes" that does not close the menu would hold the run for
        // ever: a few frames later the menu key closes it.
        s.every = [&](int) {
            if (quitChosen && ++framesSinceQuit == 12) {
                ADD_FAILURE() << "the menu is still open after \"Yes, quit\"";
                h.TapKey(MENU_KEY);
            }
        };
        s.Install();
        h.presentHook = [&](GameHarness&, uint32_t present) {
            if (quitChosen) ADD_FAILURE() << "picture " << present << " presented after \"Yes, quit\"";
        };
        int backAt = -1;
        int32_t zBack = 0;
        h.Run(80, [&](GameHarness& g, uint32_t f) {
            if (quitChosen) {
                ADD_FAILURE() << "game frame " << f << " ran after \"Yes, quit\"";
                g.RequestStop();
                return;
            }
            if (f == 2) g.TapKey(MENU_KEY);
            if (backChosen && backAt < 0) {
                EXPECT_FALSE(ZerI_Menu_IsOpen());
                backAt = int(f);
                zBack = PlayerZ(g.ram);
                g.SetButtons({PAD_UP});
            }
            if (backAt >= 0 && int(f) == backAt + 8) {
                EXPECT_NE(PlayerZ(g.ram), zBack) << "the game goes on: the player walks";
                g.SetButtons({});
                g.TapKey(MENU_KEY);
            }
        });
        EXPECT_GE(backAt, 0) << "the game went on after \"Back to the game\"";
        ADD_FAILURE() << "the program did not end (" << s.openings << " openings, script at step " << s.at
                      << " of " << s.steps.size() << ")";
        std::exit(99);
    };
    EXPECT_EXIT(play(), ::testing::ExitedWithCode(0), "");
    const std::string inTheChild = ReadFile(failures);
    EXPECT_TRUE(inTheChild.empty()) << "the run's failures:\n" << inTheChild;
    EXPECT_EQ(ReadFile(settings), before) << "the settings file is kept as it was";
    // The platform's log: the menu twice, then the one shutdown.
    const std::string log = h.PlatformLog();
    const std::vector<std::string> lines = Lines(log);
    int opened = 0, closed = 0;
    for (const std::string& l : lines) {
        opened += l == "[Zer-I] Settings menu opened";
        closed += l == "[Zer-I] Settings menu closed";
    }
    EXPECT_EQ(opened, 2) << log;
    EXPECT_EQ(closed, 2) << log;
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines.back(), "---- LOG CLOSED ----");
    EXPECT_EQ(log.find("---- LOG CLOSED ----"), log.rfind("---- LOG CLOSED ----")) << "one shutdown";
}

}  // namespace
