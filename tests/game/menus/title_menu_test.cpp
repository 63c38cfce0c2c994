// The title menu on the demo disc, played on the harness's scripted pad and
// read back from the framebuffer: with an empty card the card message and
// then the language choice (the group's texts in our font at their places,
// the cursor pulsing), language 1 chosen and its data loaded, map 0
// started; with a save on the card the two title choices, and a load that
// comes back to them. Menu sounds reach a voice; in play, the music pauses
// in menu mode and resumes after it.
#include "game/menus/title_menu.h"

#include <SDL.h>

#include <algorithm>
#include <filesystem>
#include <map>

#include "console/sound/sequencer.h"
#include "console/system/vsync.h"
#include "core/call.h"
#include "core/console_ram.h"
#include "game/core/archive.h"
#include "game/core/save_files.h"
#include "game/core/sound_effects.h"
#include "game/core/sound_system.h"
#include "game/menus/menu_frame.h"
#include "game/menus/menu_mode.h"
#include "game/menus/screen_text.h"
#include "game/player/player_record.h"
#include "platform/gpu/vram.h"
#include "platform/input/pad.h"
#include "platform/sound/spu_platform.h"
#include "tests/game/menus/menu_fixture.h"
#include "tests/game/menus/page_session.h"
#include "tests/support/game_harness.h"
#include "tests/support/screen_layout.h"
#include "tools/lib/demo_menus.h"
#include "tools/lib/disc_writer.h"
#include "tools/lib/save_writer.h"

namespace {

using Picture = GameHarness::Picture;

struct Rgb {
    int r, g, b;
};
Rgb At(const Picture& p, int x, int y) {
    const size_t i = (size_t(y) * size_t(p.w) + size_t(x)) * 4;
    return {p.rgba[i], p.rgba[i + 1], p.rgba[i + 2]};
}

// The share of a text's ink texels (the font's own, placed 7 pixels a
// glyph from the text's position) that show the ink colour at the menus'
// colour 104.
double InkShown(const Picture& p, int x, int y, const std::vector<uint8_t>& codes) {
    const uint16_t ink = tools::DemoMenuPalette(tools::DEMO_TEXT_CLUT_ROW)[1];
    auto shade = [](int c5) { return c5 / 32.0 * 104 * 2; };
    const double want[3] = {shade(ink & 31), shade((ink >> 5) & 31), shade((ink >> 10) & 31)};
    int total = 0, shown = 0;
    for (size_t i = 0; i < codes.size(); ++i) {
        const auto cell = tools::DemoTextGlyph(codes[i]);
        for (int cy = 0; cy < 15; ++cy)
            for (int cx = 0; cx < 8; ++cx) {
                if (cell[size_t(cy * 8 + cx)] != 1) continue;
                ++total;
                const Rgb got = At(p, x + 7 * int(i) + cx, y + cy);
                shown += std::abs(got.r - want[0]) <= 8 && std::abs(got.g - want[1]) <= 8 &&
                         std::abs(got.b - want[2]) <= 8;
            }
    }
    return total ? double(shown) / total : 0.0;
}
double InkOfRecord(const Picture& p, int language, int group, int record) {
    const tools::DemoMenuString s = tools::DemoMenuStringAt(language, group, record);
    return InkShown(p, s.x, s.y, tools::MenuText(s.text));
}

// The cursor's place left of a text, as pixels.
std::vector<int> CursorPixels(const Picture& p, int x, int y) {
    std::vector<int> out;
    for (int cy = y; cy < y + 13; ++cy)
        for (int cx = x - 20; cx < x - 8; ++cx) {
            const Rgb c = At(p, cx, cy);
            out.push_back(c.r << 16 | c.g << 8 | c.b);
        }
    return out;
}
bool Lit(const std::vector<int>& pixels) {
    for (int v : pixels)
        if (v != 0) return true;
    return false;
}

::testing::AssertionResult InOrder(const std::string& log, const std::vector<std::string>& texts) {
    size_t at = 0;
    for (const std::string& t : texts) {
        const size_t found = log.find(t, at);
        if (found == std::string::npos) return ::testing::AssertionFailure() << "missing or out of order: " << t;
        at = found + t.size();
    }
    return ::testing::AssertionSuccess();
}

void PutSave(GameHarness& h) {
    std::filesystem::create_directories(h.Folder().File("memcard"));
    ASSERT_TRUE(tools::WriteFileBytes(h.Folder().File("memcard/" + tools::SaveFileName(1)),
                                      tools::BuildSaveFixture(tools::SaveFixture::Good)));
}

TEST(TitleMenu, AnEmptyCardShowsItsMessageThenTheLanguageChoiceAndLanguageOneStartsMapZero) {
    GameHarness h;
    ASSERT_TRUE(h.Boot()) << h.Failure();
    std::map<uint32_t, Picture> pictures;  // the picture of frame f - 1, taken at frame f
    bool moveHeard = false, confirmHeard = false;
    h.menuHook = [&](GameHarness& g, uint32_t frame) {
        if (frame >= 1 && frame <= 8) pictures[frame] = g.ReadFramebuffer();
        moveHeard = moveHeard || MenuSoundSounding(g.ram, MENU_SOUND_MOVE);
        confirmHeard = confirmHeard || MenuSoundSounding(g.ram, MENU_SOUND_CONFIRM);
        g.PlayMenus(frame, {PAD_DOWN});
    };
    EXPECT_EQ(h.Run(3), 3u) << "map 0's loop runs";
    const std::string log = h.Log();
    EXPECT_TRUE(InOrder(log, {"ShowLoadOrNewGameMenu\n", "Menu_SelectLanguage\n", "InitTileMap\n",
                              "Map_Load callback state Ready\n"}));
    EXPECT_EQ(log.find("InitNoSaveFoundLabels"), std::string::npos) << "no message of its own for an empty card";
    ASSERT_EQ(pictures.size(), 8u);

    // Frame 0: the card message, two lines at x 74.
    const Picture& card = pictures[1];
    ASSERT_EQ(card.w, 320);
    EXPECT_GT(InkShown(card, 74, 105, tools::MenuText(tools::DemoScreenText(0, 24))), 0.9);
    EXPECT_GT(InkShown(card, 74, 120, tools::MenuText(tools::DemoScreenText(0, 25))), 0.9);
    EXPECT_LT(InkOfRecord(card, 0, 7, 0), 0.1) << "no language choice yet";
    EXPECT_LT(InkOfRecord(card, 0, 7, 3), 0.1);

    // Frames 2 and 3: the language choice, in language 0, the cursor on
    // language 0 and pulsing from one frame to the next.
    for (uint32_t f : {3u, 4u})
        for (int r = 0; r < 4; ++r) EXPECT_GT(InkOfRecord(pictures[f], 0, 7, r), 0.9) << "record " << r << " frame " << f - 1;
    const tools::DemoMenuString first = tools::DemoMenuStringAt(0, 7, 1), second = tools::DemoMenuStringAt(0, 7, 2);
    const auto cursorA = CursorPixels(pictures[3], first.x, first.y), cursorB = CursorPixels(pictures[4], first.x, first.y);
    EXPECT_TRUE(Lit(cursorA));
    EXPECT_TRUE(Lit(cursorB));
    EXPECT_NE(cursorA, cursorB) << "the cursor pulses";
    EXPECT_FALSE(Lit(CursorPixels(pictures[3], second.x, second.y)));
    // Down read after frame 3: the cursor on language 1 from frame 4.
    EXPECT_TRUE(Lit(CursorPixels(pictures[5], second.x, second.y)));
    EXPECT_FALSE(Lit(CursorPixels(pictures[5], first.x, first.y)));
    EXPECT_TRUE(moveHeard) << "the move's sound on a voice";
    EXPECT_TRUE(confirmHeard) << "the confirm's sound on a voice";

    // Language 1 written; its talk and picture archives and its image in.
    EXPECT_EQ(Ram_Read16(h.ram, PLAYER_RECORD + PLAYER_LANGUAGE), 1u);
    EXPECT_EQ(Ram_Read32(h.ram, ArchiveEntry(3) + ARCHIVE_POSITION), Ram_Read32(h.ram, TALK_FILE_TABLE + 24 * 2));
    EXPECT_EQ(Ram_Read32(h.ram, ArchiveEntry(6) + ARCHIVE_POSITION), Ram_Read32(h.ram, TALK_FILE_TABLE + 24 * 3));
    // Its image: a TIM for (992, 0) whose blue is 8 x the language.
    EXPECT_EQ((VRAM[992] >> 10) & 31, 8) << "language 1's image at (992, 0)";
    // The menu left: the packet buffers whole again, drawing clears again.
    EXPECT_EQ(Ram_Read32(h.ram, 0x80180140 + 4) - Ram_Read32(h.ram, 0x80180140), 102400u);
    EXPECT_EQ(Ram_Read8(h.ram, 0x80190160 + 24), 1u);
}

TEST(TitleMenu, WithASaveOnTheCardTheTwoChoicesAppearAndNewGameGoesToTheLanguage) {
    GameHarness h;
    ASSERT_TRUE(h.Boot()) << h.Failure();
    PutSave(h);
    std::map<uint32_t, Picture> pictures;
    h.menuHook = [&](GameHarness& g, uint32_t frame) {
        if (frame == 3 || frame == 9) pictures[frame] = g.ReadFramebuffer();
        g.PlayMenus(frame);
    };
    EXPECT_EQ(h.Run(2), 2u);
    const std::string log = h.Log();
    EXPECT_TRUE(InOrder(log, {"ShowLoadOrNewGameMenu\n", "Menu_SelectLanguage\n", "InitTileMap\n"}));
    for (int r = 0; r < 3; ++r) EXPECT_GT(InkOfRecord(pictures[3], 0, 6, r), 0.9) << "title record " << r;
    EXPECT_LT(InkOfRecord(pictures[3], 0, 7, 1), 0.1);
    // After new game is confirmed: the language choice.
    for (int r = 0; r < 4; ++r) EXPECT_GT(InkOfRecord(pictures[9], 0, 7, r), 0.9) << "language record " << r;
    EXPECT_EQ(Ram_Read16(h.ram, PLAYER_RECORD + PLAYER_LANGUAGE), 0u);
}

TEST(TitleMenu, ALoadThatComesBackReturnsToTheTwoChoicesWithTheCursorOnLoad) {
    GameHarness h;
    ASSERT_TRUE(h.Boot()) << h.Failure();
    PutSave(h);
    std::map<uint32_t, Picture> pictures;
    h.menuHook = [&](GameHarness& g, uint32_t frame) {
        if (frame >= 8 && frame <= 30) pictures[frame] = g.ReadFramebuffer();
        // Down to load, confirm: the load screen's list; cancel it, up,
        // confirm new game, then the language's first entry.
        g.PlayMenus(frame, {PAD_DOWN, PAD_CIRCLE, PAD_TRIANGLE, PAD_UP, PAD_CIRCLE});
    };
    EXPECT_EQ(h.Run(2), 2u);
    const std::string log = h.Log();
    EXPECT_TRUE(InOrder(log, {"ShowLoadOrNewGameMenu\n", "Menu_SelectLanguage\n", "InitTileMap\n"}));
    EXPECT_EQ(Ram_Read8(h.ram, LAST_SAVE_SLOT), 0u) << "nothing loaded";
    // The load screen's list: the save of slot 1 as "DATA1" at the list's
    // first row (x 42 + 5, y 131 + 5).
    const std::vector<uint8_t> name = {3, 0, 19, 0, 33};
    uint32_t listFrame = 0;
    for (const auto& [f, p] : pictures)
        if (listFrame == 0 && InkShown(p, 47, 136, name) > 0.9) listFrame = f;
    ASSERT_NE(listFrame, 0u) << "the load screen's list was shown";
    // After it, the two choices again, the cursor still on load.
    const tools::DemoMenuString newGame = tools::DemoMenuStringAt(0, 6, 1), loadEntry = tools::DemoMenuStringAt(0, 6, 2);
    bool backOnLoad = false;
    for (const auto& [f, p] : pictures) {
        if (f <= listFrame || backOnLoad) continue;
        bool title = true;
        for (int r = 0; r < 3; ++r) title = title && InkOfRecord(p, 0, 6, r) > 0.9;
        backOnLoad = title && InkShown(p, 47, 136, name) < 0.1 && Lit(CursorPixels(p, loadEntry.x, loadEntry.y)) &&
                     !Lit(CursorPixels(p, newGame.x, newGame.y));
    }
    EXPECT_TRUE(backOnLoad) << "the title's choices with the cursor on load, after the list";
    EXPECT_EQ(Ram_Read16(h.ram, PLAYER_RECORD + PLAYER_LANGUAGE), 0u);
}

// A key tapped faster than a frame (down and up again before the next pad
// read, as a desktop player taps) moves the title's cursor once, whichever
// of a pass's two frames it falls in: the title reads the pad once a pass,
// and the display refresh of each frame between must not use the tap up.
TEST(TitleMenu, AKeyTappedWithinAFrameMovesTheCursorOnce) {
    for (uint32_t tapFrame : {4u, 5u}) {
        SCOPED_TRACE(tapFrame);
        GameHarness h;
        ASSERT_TRUE(h.Boot()) << h.Failure();
        PutSave(h);
        std::map<uint32_t, Picture> pictures;  // the picture of frame f - 1, taken at frame f
        h.menuHook = [&](GameHarness& g, uint32_t frame) {
            if (frame >= 3 && frame <= 12) pictures[frame] = g.ReadFramebuffer();
            if (frame == tapFrame) g.TapKey(SDL_SCANCODE_S);
            // Then up (back to new game) and the confirm, to end the menus.
            if (frame >= 14) g.PlayMenus(frame - 12, {PAD_UP});
        };
        EXPECT_EQ(h.Run(1), 1u);
        EXPECT_TRUE(InOrder(h.Log(), {"ShowLoadOrNewGameMenu\n", "Menu_SelectLanguage\n", "InitTileMap\n"}));
        const tools::DemoMenuString newGame = tools::DemoMenuStringAt(0, 6, 1),
                                    loadEntry = tools::DemoMenuStringAt(0, 6, 2);
        // Passes of two frames from frame 2; the tap is read by the pass
        // that begins at frame 6.
        for (uint32_t f = 3; f <= 12; ++f) {
            const bool onLoad = f >= 7;
            EXPECT_EQ(Lit(CursorPixels(pictures[f], loadEntry.x, loadEntry.y)), onLoad) << "frame " << f - 1;
            EXPECT_EQ(Lit(CursorPixels(pictures[f], newGame.x, newGame.y)), !onLoad) << "frame " << f - 1;
        }
    }
}

// The language choice wraps at both ends, a cancel only sounds, and a move
// restarts the cursor's pulse.
TEST(TitleMenu, TheLanguageChoiceWrapsAndCancelOnlySounds) {
    struct Case {
        std::vector<int> presses;
        uint16_t language;
    };
    const Case cases[] = {
        {{PAD_UP}, 2},                      // back from language 0 gives language 2
        {{PAD_DOWN, PAD_DOWN, PAD_DOWN}, 0},  // forward from 2 gives 0
        {{PAD_TRIANGLE, PAD_START, PAD_DOWN}, 1},  // the cancel buttons change nothing
    };
    for (const Case& c : cases) {
        GameHarness h;
        ASSERT_TRUE(h.Boot()) << h.Failure();
        bool cancelHeard = false;
        int32_t pulseAfter = 0;
        h.menuHook = [&](GameHarness& g, uint32_t frame) {
            cancelHeard = cancelHeard || MenuSoundSounding(g.ram, MENU_SOUND_CANCEL);
            // The cursor's pulse stopped (MenuPulseDirection 0x80076334 -1,
            // MenuPulse 0x80076330 0) until the first press: a move restarts it.
            if (frame <= 2) {
                Ram_Write32(g.ram, 0x80076330, 0);
                Ram_Write32(g.ram, 0x80076334, uint32_t(-1));
            } else {
                pulseAfter = std::max(pulseAfter, int32_t(Ram_Read32(g.ram, 0x80076330)));
            }
            g.PlayMenus(frame, c.presses);
        };
        EXPECT_EQ(h.Run(1), 1u);
        EXPECT_EQ(Ram_Read16(h.ram, PLAYER_RECORD + PLAYER_LANGUAGE), c.language) << c.presses.size();
        if (c.presses[0] == PAD_TRIANGLE) {
            EXPECT_TRUE(cancelHeard);
        } else {
            EXPECT_GT(pulseAfter, 0) << "the move restarted the pulse";
        }
    }
}

TEST(MenuModeInPlay, TheMusicPausesInMenuModeAndResumesAfter) {
    GameHarness h;
    ASSERT_TRUE(h.Boot()) << h.Failure();
    uint32_t before = 0, inMenu = 0, menuLater = 0, after = 0;
    int pausedFlag = -1;
    h.Run(12, [&](GameHarness& g, uint32_t frame) {
        if (frame != 10) return;
        ASSERT_EQ(Ram_Read32(g.ram, MUSIC_PLAYING), 1u) << "map 0's music";
        // The loop's frames are not paced yet (no world frame): the
        // vertical blanks that run the score are waited for here.
        for (int i = 0; i < 40 && before == 0; ++i) {
            Core_Call(g.ram, g.cpu, WaitVBlank, {0});
            before = ZerI_SPUAL_PlayingMask();
        }
        Core_Call(g.ram, g.cpu, EnterMenuMode);
        inMenu = ZerI_SPUAL_PlayingMask();
        pausedFlag = SoundPausedFlag;
        // A second of menu frames' vertical blanks: the paused score keys
        // no note.
        for (int i = 0; i < 20; ++i) Core_Call(g.ram, g.cpu, WaitVBlank, {0});
        menuLater = ZerI_SPUAL_PlayingMask();
        Core_Call(g.ram, g.cpu, LeaveMenuMode, {0});
        for (int i = 0; i < 20 && after == 0; ++i) {
            Core_Call(g.ram, g.cpu, WaitVBlank, {0});
            after = ZerI_SPUAL_PlayingMask();
        }
    });
    EXPECT_NE(before, 0u) << "notes sounding before the menu";
    EXPECT_EQ(inMenu, 0u) << "every source stopped";
    EXPECT_EQ(pausedFlag, 1);
    EXPECT_EQ(menuLater, 0u);
    EXPECT_NE(after, 0u) << "the score plays on";
    EXPECT_EQ(SoundPausedFlag, 0);
    EXPECT_TRUE(InOrder(h.Log(), {"DM_SsSeqPause\n\n", "DM_SsSeqReplay\n"}));
}

}  // namespace

namespace {

// The language choice on the menus' fixture: a confirm held over menu
// frames 2 and 3 is read after them, and the two frames drawn after the
// read (4 and 5) show the entry confirmed, which the frames before did not:
// the last frame differs from frame 3 (the cursor's own animation apart).
struct LanguageChoiceFrames : MenuFixture {
    std::vector<MenuQuadSeen> frame3;
    static void Hook(uint8_t*, CpuState&, uint32_t frame, void* self) {
        auto* t = static_cast<LanguageChoiceFrames*>(self);
        if (frame == 4) t->frame3 = t->Quads();  // frame 3's table, before frame 4 is begun
        t->SetPad(frame == 2 || frame == 3 ? t->Button(MENU_BUTTON_CONFIRM) : 0);
    }
    void TearDown() override {
        MenuFrame_SetHook(nullptr, nullptr);
        MenuFixture::TearDown();
    }
};

std::vector<std::vector<int>> Look(const std::vector<MenuQuadSeen>& q) {
    std::vector<std::vector<int>> k;
    for (const MenuQuadSeen& e : q)
        if (e.r != 64)  // the cursor's shade
            k.push_back({int(e.code), e.r, e.g, e.b, e.x0, e.y0, e.x1, e.y1, e.u0, e.v0, e.u1, e.v1, e.tpage, e.clut});
    return k;
}

TEST_F(LanguageChoiceFrames, TheLastTwoFramesShowTheChoiceConfirmed) {
    SetPad(0);
    MenuFrame_SetHook(Hook, this);
    Call(Menu_SelectLanguage);
    ASSERT_FALSE(frame3.empty());
    EXPECT_NE(Look(Quads()), Look(frame3));
}

}  // namespace

// ---- Where the boxes stand ---------------------------------------------------

// The title's and the language choice's boxes (the entry frame, drawn from 6
// pixels left and above its text at its own width) stand in the middle of
// the 640 x 480 window: on each box's middle row the window shows the box
// from the place the rule gives it to its end, with black on both sides, and
// the box's middle is the window's (320) within two pixels. The entries
// under the cursor are left out: the cursor stands on those rows.
TEST(TitleMenu, TheTitleLanguageAndLoadBoxesStandInTheMiddleOfTheWindow) {
    struct Box {
        int group, record;
    };
    // The title needs a save on the card; the language choice comes first
    // without one.
    for (bool save : {true, false}) {
        SCOPED_TRACE(save ? "the title's choices" : "the language choice");
        const std::vector<Box> boxes = save ? std::vector<Box>{{6, 0}, {6, 2}} : std::vector<Box>{{7, 0}, {7, 2}, {7, 3}};
        GameHarness h;
        ASSERT_TRUE(h.Boot()) << h.Failure();
        if (save) PutSave(h);
        Picture window;
        int frameW = 0, frameH = 0;
        bool onX = false;
        h.menuHook = [&](GameHarness& g, uint32_t frame) {
            if (frame == 3) {
                int w = 0, wh = 0;
                onX = XWindowSize(&w, &wh);
                window = ReadWindow();
                frameW = Ram_Read16(g.ram, 0x80067AE4 + 8);
                frameH = Ram_Read16(g.ram, 0x80067AE4 + 10);
            }
            g.PlayMenus(frame);
        };
        h.Run(1);
        if (!onX) GTEST_SKIP() << "the window does not run on X";
        ASSERT_EQ(window.w, 640);
        ASSERT_EQ(window.h, 480);
        ASSERT_GT(frameW, 0);
        for (const Box& b : boxes) {
            const tools::DemoMenuString s = tools::DemoMenuStringAt(0, b.group, b.record);
            SCOPED_TRACE(s.text);
            // Two window pixels a screen pixel; the box's middle row.
            const int y = 2 * (s.y - 6 + frameH / 2);
            const auto lit = [&](int x) {
                const std::array<int, 3> c = WindowPixel(window, x, y);
                return c[0] > 8 || c[1] > 8 || c[2] > 8;
            };
            int left = 0, right = window.w - 1;
            while (left < window.w && !lit(left)) ++left;
            while (right >= 0 && !lit(right)) --right;
            EXPECT_NEAR(left, 2 * (s.x - 6), 2) << "the box's left edge";
            EXPECT_NEAR(right + 1, 2 * (s.x - 6 + frameW), 2) << "the box's right edge";
            EXPECT_NEAR((left + right + 1) / 2.0, 320.0, 2.0) << "the box's middle";
        }
    }
}
