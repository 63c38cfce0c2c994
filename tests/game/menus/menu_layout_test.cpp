// The menus as a player sees them on the demo disc, at 4:3 and in
// widescreen: the places the drawing rules give every text, frame, cursor
// and window (laid out from the game's tables in RAM) overlap nowhere, and
// the read-back picture shows each where the rules put it. The status panel
// in three languages; the system page, whose entries the up and down
// buttons move through (left and right move nothing), and its quit
// question; the options page with one cursor and a marker at every
// switch's chosen value; the message windows without a line through their
// body; the yes/no prompts that confirm a purchase and a save, and the
// saving message.
#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "core/call.h"
#include "core/console_ram.h"
#include "game/menus/card_screens.h"
#include "game/menus/menu_mode.h"
#include "game/menus/screen_text.h"
#include "game/menus/shop_menu.h"
#include "game/objects/world_object.h"
#include "game/player/action_buttons.h"
#include "game/player/player_record.h"
#include "platform/gpu/vram.h"
#include "platform/input/pad.h"
#include "tests/support/game_harness.h"
#include "tests/support/menu_ink.h"
#include "tests/support/screen_layout.h"
#include "tools/lib/demo_menus.h"
#include "tools/lib/demo_objects.h"
#include "tools/lib/demo_talk.h"

namespace {

using Picture = GameHarness::Picture;

// ---- The game's tables and the drawing rules --------------------------------
// The sprite records: digit font, text font, cursor, the label frame, the
// entry frame, the list panel's top, row and bottom, the nine window pieces
// (the frames' chosen looks at the next record of each are not measured).
constexpr uint32_t DIGIT_FONT = 0x80067AA8, TEXT_FONT = 0x80067AB4, CURSOR = 0x80067AC0;
constexpr uint32_t LABEL_FRAME = 0x80067ACC;
constexpr uint32_t ENTRY_FRAME = 0x80067AE4;
constexpr uint32_t PANEL_TOP = 0x80067AFC, PANEL_ROW = 0x80067B08, PANEL_BOTTOM = 0x80067B14;
constexpr uint32_t WINDOW_PIECES = 0x80067B2C;
constexpr uint32_t LANGUAGE = 0x8019B59A;
constexpr uint32_t OPTION_BYTES = 0x8019B58B;

// Record r of group g of the menu strings, and screen text k, in the current
// language.
uint32_t MenuString(const uint8_t* ram, uint32_t g, uint32_t r) {
    return 0x80067B98 + 2464 * uint32_t(int16_t(Ram_Read16(ram, LANGUAGE))) + 308 * g + 28 * r;
}
uint32_t ScreenText(const uint8_t* ram, uint32_t k) {
    return 0x80069878 + 1680 * uint32_t(int16_t(Ram_Read16(ram, LANGUAGE))) + 24 * k;
}

struct Text {
    int x, y;
    std::vector<uint8_t> codes;
};
Text TextAt(const uint8_t* ram, uint32_t glyphText) {
    return {int16_t(Ram_Read16(ram, glyphText)), int16_t(Ram_Read16(ram, glyphText + 2)), TextCodes(ram, glyphText + 4)};
}

// Glyphs stand 7 pixels apart, each a quad of the font's size.
ScreenRect TextRect(const uint8_t* ram, const Text& t, const std::string& what, int owner = -1) {
    const MenuSprite f = ReadMenuSprite(ram, TEXT_FONT);
    const int n = int(t.codes.size());
    return {t.x, t.y, t.x + 7 * (n - 1) + f.w, t.y + f.h, what, owner};
}
// A number in the digit font right-aligned in `width` places from x: the
// places its digits take.
ScreenRect NumberRect(const uint8_t* ram, int x, int y, int32_t value, int width, const std::string& what) {
    const MenuSprite f = ReadMenuSprite(ram, DIGIT_FONT);
    const int digits = int(std::to_string(value).size());
    return {x + 7 * (width - digits), y, x + 7 * (width - 1) + f.w, y + f.h, what};
}
// A label or entry frame: 6 pixels up and left of its text.
ScreenRect FrameRect(const uint8_t* ram, uint32_t record, const Text& t, const std::string& what, int owner) {
    const MenuSprite s = ReadMenuSprite(ram, record);
    return {t.x - 6, t.y - 6, t.x - 6 + s.w, t.y - 6 + s.h, what + " frame", owner};
}
// The cursor 8 pixels left of what it points at; the marker of an option's
// chosen value 7.
ScreenRect CursorRect(const uint8_t* ram, const Text& t, int gap, const std::string& what) {
    const MenuSprite s = ReadMenuSprite(ram, CURSOR);
    return {t.x - s.w - gap, t.y, t.x - gap, t.y + s.h, what};
}

// The cursor's frame k through palette row 500 + k at colour 64 (the
// pulsing cursor), or frame 0 through row 500 at colour 56 (the marker).
double CursorShows(const Picture& p, const ScreenRect& r, int frame, int colour) {
    const auto t = tools::DemoCursorTexels(frame);
    return SpriteShows(p, r.x0, r.y0, tools::DEMO_CURSOR_W, tools::DEMO_CURSOR_H,
                       std::vector<uint8_t>(t.begin(), t.end()), tools::DemoMenuPalette(500 + frame), colour);
}

std::string Join(const std::vector<std::string>& v) {
    std::string s;
    for (const std::string& x : v) s += "\n  " + x;
    return s;
}

// ---- A run of the menus -----------------------------------------------------
// The harness boots the demo (its menu player starts a new game in language
// 0), the screen mode is set up, and at OPEN_AT the frame hook opens a
// screen: the in-game menu by its button, or what `open` calls. From then on
// the menu player presses `presses` (each held two menu frames, let go two,
// from the screen's menu frame 2 on) and `onMenuFrame` sees every menu frame
// with its number from the screen's first. A screen's loop reads the pad
// once every two frames, so press i acts from frame 4 + 4i: the read-back at
// the start of frame 4 + 4i shows the screen before it, at 6 + 4i after it.
constexpr uint32_t OPEN_AT = ScreenMode::READY_FRAME + 1;
uint32_t Before(size_t press) { return 4 + 4 * uint32_t(press); }
uint32_t After(size_t press) { return 6 + 4 * uint32_t(press); }
constexpr uint32_t MENU_FRAME_BOUND = 400;

struct MenuRun {
    bool wide = false;
    int16_t language = 0;
    std::vector<int> presses;
    std::function<void(GameHarness&)> setUp;  // at OPEN_AT, before the screen opens
    std::function<void(GameHarness&)> open;   // null: the menu button opens the in-game menu
    std::function<void(GameHarness&, uint32_t rel)> onMenuFrame;
    std::function<void(GameHarness&, uint32_t frame)> afterFrame;
    uint32_t frames = OPEN_AT + 6;
    std::map<uint32_t, Picture> pictures;  // every menu frame's read-back, by its number
    std::map<uint32_t, int32_t> pulse;     // the cursor's pulse each of them was drawn with
    bool wideSeen = false;
};

void RunMenus(MenuRun& r) {
    GameHarness h;
    ASSERT_TRUE(h.Boot()) << h.Failure();
    ScreenMode mode(r.wide);
    bool inGame = false, opened = false;
    uint32_t start = 0;
    h.menuHook = [&](GameHarness& g, uint32_t f) {
        if (!inGame) {
            g.PlayMenus(f);
            return;
        }
        if (!opened) {
            opened = true;
            start = f;
        }
        const uint32_t rel = f - start;
        if (rel == 0) g.SetButtons({});
        r.pictures[rel] = g.ReadFramebuffer();
        r.pulse[rel] = int32_t(Ram_Read32(g.ram, 0x80076330));
        if (r.onMenuFrame) r.onMenuFrame(g, rel);
        if (rel > MENU_FRAME_BOUND) {
            // A script that does not leave its screen: cancel until it does,
            // in the menu player's rhythm (a button held through a wait for
            // no button would hold it for ever).
            if (rel == MENU_FRAME_BOUND + 1) ADD_FAILURE() << "the screen was not left";
            static const std::vector<int> cancels(200, PAD_TRIANGLE);
            g.PlayMenus(rel - MENU_FRAME_BOUND, cancels);
            return;
        }
        g.PlayMenus(rel, r.presses);
    };
    h.Run(r.frames, [&](GameHarness& g, uint32_t frame) {
        inGame = true;
        mode.Frame(g, frame);
        if (frame == OPEN_AT) {
            r.wideSeen = WidescreenEnabled != 0;
            Ram_Write16(g.ram, LANGUAGE, uint16_t(r.language));
            if (r.setUp) r.setUp(g);
            if (r.open) {
                r.open(g);
            } else {
                g.SetButtons({PAD_TRIANGLE});
            }
        }
        if (frame == OPEN_AT + 1 && !r.open) g.SetButtons({});
        if (r.afterFrame) r.afterFrame(g, frame);
    });
    EXPECT_TRUE(opened) << "the screen opened";
    EXPECT_EQ(r.wideSeen, r.wide) << "the screen mode";
}

const Picture& PictureAt(MenuRun& r, uint32_t rel) {
    static const Picture none;
    auto it = r.pictures.find(rel);
    EXPECT_NE(it, r.pictures.end()) << "menu frame " << rel;
    return it == r.pictures.end() ? none : it->second;
}

// ---- The screens' layouts, by the drawing rules ------------------------------
// A titled page of menu strings: the title and `count` entries of group g,
// each in its entry frame, the cursor at entry `cursor` (-1 none).
void AddTitleLabels(const uint8_t* ram, uint32_t g, int count, int cursor, std::vector<ScreenRect>& rects,
                    int& owner) {
    const Text title = TextAt(ram, MenuString(ram, g, 0));
    if (title.x != 0) {
        rects.push_back(TextRect(ram, title, "title", owner));
        rects.push_back(FrameRect(ram, ENTRY_FRAME, title, "title", owner++));
    }
    for (int i = 0; i < count; ++i) {
        const Text e = TextAt(ram, MenuString(ram, g, uint32_t(i) + 1));
        const std::string what = "entry " + std::to_string(i + 1);
        rects.push_back(TextRect(ram, e, what, owner));
        rects.push_back(FrameRect(ram, ENTRY_FRAME, e, what, owner++));
        if (i == cursor) rects.push_back(CursorRect(ram, e, 8, "cursor"));
    }
}

void ExpectTextsShow(const Picture& p, const std::vector<Text>& texts, const std::string& where) {
    for (const Text& t : texts) {
        const InkSeen s = MenuTextInk(p, t.x, t.y, t.codes);
        EXPECT_TRUE(Shows(s)) << where << ": the text at (" << t.x << ", " << t.y << "): ink " << s.ink << ", stray "
                              << s.stray;
    }
}

// The window body of the rules' nine pieces: the middle piece's texel at
// its centre, as the disc's picture put it in video memory.
uint16_t WindowBodyTexel(const uint8_t* ram) {
    const MenuSprite m = ReadMenuSprite(ram, WINDOW_PIECES + 12 * 4);
    const int pageX = (m.tpage & 15) * 64, pageY = ((m.tpage >> 4) & 1) * 256;
    const int u = m.u + m.w / 2, v = m.v + m.h / 2;
    const uint16_t word = VRAM[size_t(pageY + v) * 1024 + size_t(pageX + u / 4)];
    const int index = (word >> (4 * (u % 4))) & 15;
    const int clutX = (m.clut & 63) * 16, clutY = m.clut >> 6;
    return VRAM[size_t(clutY) * 1024 + size_t(clutX + index)];
}

// The body of a window drawn by the rules at (x, y, w, h): its nine pieces,
// the middle column and row widened by the extra size, overlap their
// neighbours by it. Inside its rounded border (12 pixels in) and outside
// the given rows of text, every pixel shows the body texel at colour 255:
// no column or row where two pieces meet differs from the rest. The
// finding, empty when the body is plain (assertions inside the harness's
// hooks would go to the game's log, so the caller asserts).
std::string BodyFinding(const uint8_t* ram, const Picture& p, int x, int y, int w, int h,
                        const std::vector<std::pair<int, int>>& textRows) {
    const uint16_t texel = WindowBodyTexel(ram);
    if (texel & 0x8000)
        return "the body texel is semi-transparent: drawn twice where the pieces overlap, it shows as a line";
    const std::array<int, 3> want = ShadeOf(texel, 255);
    std::map<int, int> wrongColumns;
    int wrong = 0;
    for (int py = y + 12; py < y + h - 12; ++py) {
        bool text = false;
        for (const auto& rows : textRows) text = text || (py >= rows.first && py < rows.second);
        if (text) continue;
        for (int px = x + 12; px < x + w - 12; ++px) {
            const size_t at = (size_t(py) * size_t(p.w) + size_t(px)) * 4;
            bool ok = true;
            for (int k = 0; k < 3; ++k) ok = ok && std::abs(int(p.rgba[at + size_t(k)]) - want[size_t(k)]) <= 8;
            if (!ok) {
                ++wrong;
                ++wrongColumns[px];
            }
        }
    }
    if (wrong == 0) return "";
    std::string columns;
    for (const auto& [cx, n] : wrongColumns)
        if (columns.size() < 80) columns += " " + std::to_string(cx) + "(" + std::to_string(n) + ")";
    return std::to_string(wrong) + " pixels of the body are not the body's colour, by column:" + columns;
}

// ---- The status panel ---------------------------------------------------------

// The page menu's status panel (its eight lines, 23 pixels apart from y 30,
// labels at x 168; the numbers at their places; the status word at 224),
// inside its window (161, 14, 140, 205), in each language and both modes.
TEST(MenuLayout, TheStatusPanelsLabelsFiguresAndWordStandApartInsideItsWindow) {
    for (bool wide : {false, true})
        for (int16_t language = 0; language < 3; ++language) {
            SCOPED_TRACE(std::string(wide ? "widescreen" : "4:3") + ", language " + std::to_string(language));
            MenuRun r;
            r.wide = wide;
            r.language = language;
            r.presses = {PAD_TRIANGLE};  // leave the menu
            std::vector<ScreenRect> rects;
            std::vector<Text> texts;
            struct Number {
                int x, y;
                int32_t value;
                int width;
            };
            std::vector<Number> numbers;
            std::string body = "not looked at";
            r.onMenuFrame = [&](GameHarness& g, uint32_t rel) {
                if (rel != Before(0)) return;
                const uint8_t* ram = g.ram;
                const auto label = [&](int line, std::vector<uint8_t> codes, const std::string& what) {
                    const Text t{168, 30 + 23 * line, std::move(codes)};
                    texts.push_back(t);
                    rects.push_back(TextRect(ram, t, what));
                };
                const auto number = [&](int line, int x, int32_t value, int width, const std::string& what) {
                    numbers.push_back({x, 30 + 23 * line, value, width});
                    rects.push_back(NumberRect(ram, x, 30 + 23 * line, value, width, what));
                };
                const uint32_t P = 0x8019B4C4;
                label(0, TextCodes(ram, ScreenText(ram, 12)), "EXP label");
                number(0, 245, int32_t(Ram_Read32(ram, P)), 7, "EXP");
                label(1, TextCodes(ram, ScreenText(ram, 13)), "level label");
                number(1, 245, Ram_Read8(ram, 0x8019B4CC), 7, "level");
                label(2, {7, 15}, "HP label");
                number(2, 231, Ram_Read16(ram, 0x8019B4D8), 4, "HP");
                rects.push_back({259, 76, 259 + 7, 76 + 15, "HP separator"});
                number(2, 266, Ram_Read16(ram, 0x8019B4D6), 4, "max HP");
                label(3, {12, 15}, "MP label");
                number(3, 231, Ram_Read16(ram, 0x8019B4DC), 4, "MP");
                rects.push_back({259, 99, 259 + 7, 99 + 15, "MP separator"});
                number(3, 266, Ram_Read16(ram, 0x8019B4DA), 4, "max MP");
                label(4, TextCodes(ram, ScreenText(ram, 51)), "strength label");
                number(4, 252, Ram_Read16(ram, 0x8019B4EC), 6, "strength");
                label(5, TextCodes(ram, ScreenText(ram, 52)), "magic label");
                number(5, 252, Ram_Read16(ram, 0x8019B4EE), 6, "magic");
                label(6, TextCodes(ram, ScreenText(ram, 16)), "status label");
                {
                    // No timer runs in a new game: the word of none (string 22).
                    const Text word{224, 30 + 23 * 6, TextCodes(ram, ScreenText(ram, 22))};
                    texts.push_back(word);
                    rects.push_back(TextRect(ram, word, "status word"));
                }
                label(7, TextCodes(ram, ScreenText(ram, 23)), "gold label");
                number(7, 245, int32_t(Ram_Read32(ram, 0x8019B4F0)), 7, "gold");
                // The window's body between the lines of text: one colour
                // where its pieces meet (the extra 1 x 2 gives one column and
                // two rows of overlap).
                std::vector<std::pair<int, int>> lines;
                for (int k = 0; k < 8; ++k) lines.push_back({30 + 23 * k, 30 + 23 * k + 15});
                body = BodyFinding(ram, r.pictures[rel], 161, 14, 140, 205, lines);
            };
            RunMenus(r);
            ASSERT_FALSE(rects.empty());
            EXPECT_EQ(Overlapping(rects), std::vector<std::string>{}) << Join(Overlapping(rects));
            // Inside the window, clear of its two-pixel border.
            const ScreenRect inside{161 + 2, 14 + 2, 161 + 140 - 2, 14 + 205 - 2, "the panel's window"};
            for (const ScreenRect& t : rects) EXPECT_TRUE(inside.Contains(t)) << t.what << " leaves the window";
            const Picture& p = PictureAt(r, Before(0));
            ExpectTextsShow(p, texts, "status panel");
            for (const Number& n : numbers)
                EXPECT_TRUE(Shows(MenuNumberInk(p, n.x, n.y, n.value, n.width))) << n.value << " at " << n.x;
            EXPECT_EQ(body, "") << "the panel's window";
        }
}

// ---- The system page and its quit question ------------------------------------

// Which of the given places shows the pulsing cursor of the picture's
// frame (-1 none, -2 more than one).
int CursorAt(const Picture& p, int32_t pulse, const std::vector<ScreenRect>& places) {
    int at = -1;
    for (size_t i = 0; i < places.size(); ++i)
        if (CursorShows(p, places[i], pulse, 64) > 0.9) at = at == -1 ? int(i) : -2;
    return at;
}

// Page 5 of the in-game menu: its title and three entries (load, quit,
// back) in their frames, the cursor 8 pixels left of the entry it is on.
// The page moves its cursor with the up and down buttons only: the entries
// stand in a column, load above quit above back, so that what moves the
// cursor is what a player sees, and left and right leave it where it is.
// Confirming quit asks the question at (101, 123) and (101, 149) over the
// page, which stays drawn behind with a still cursor on quit.
TEST(MenuLayout, TheSystemPageIsAColumnTheUpAndDownButtonsWalkAndItsQuitQuestionCoversNothing) {
    for (bool wide : {false, true}) {
        SCOPED_TRACE(wide ? "widescreen" : "4:3");
        MenuRun r;
        r.wide = wide;
        // Down to page 5 and in; right, left; down to quit; confirm; cancel
        // the question, the page, the menu.
        r.presses = {PAD_DOWN,  PAD_DOWN, PAD_DOWN, PAD_DOWN,     PAD_DOWN,     PAD_CIRCLE, PAD_RIGHT,
                     PAD_LEFT,  PAD_DOWN, PAD_CIRCLE, PAD_TRIANGLE, PAD_TRIANGLE, PAD_TRIANGLE};
        constexpr size_t RIGHT = 6, LEFT = 7, DOWN = 8, QUIT = 9;
        std::vector<Text> entries;
        std::vector<ScreenRect> cursorPlaces, pageRects, questionRects;
        std::vector<Text> question;
        double questionCursor = 0, stillCursor = 0;
        r.onMenuFrame = [&](GameHarness& g, uint32_t rel) {
            const uint8_t* ram = g.ram;
            if (rel == Before(RIGHT)) {
                for (uint32_t i = 0; i <= 3; ++i) entries.push_back(TextAt(ram, MenuString(ram, 1, i)));
                for (uint32_t i = 1; i <= 3; ++i) cursorPlaces.push_back(CursorRect(ram, entries[i], 8, "cursor"));
                int owner = 0;
                AddTitleLabels(ram, 1, 3, 0, pageRects, owner);
            }
            if (rel == Before(QUIT + 1)) {
                // The page behind the question, its cursor still on quit.
                int owner = 0;
                AddTitleLabels(ram, 1, 3, 1, questionRects, owner);
                question = {Text{101, 123, TextCodes(ram, ScreenText(ram, 58))},
                            Text{101, 149, TextCodes(ram, ScreenText(ram, 59))}};
                for (const Text& t : question) {
                    questionRects.push_back(TextRect(ram, t, "question choice", owner));
                    questionRects.push_back(FrameRect(ram, LABEL_FRAME, t, "question choice", owner++));
                }
                questionRects.push_back(CursorRect(ram, question[0], 8, "question cursor"));
                // The question's cursor on its first choice, the page's
                // still cursor (the resting frame) on quit.
                const Picture& asked = r.pictures[rel];
                questionCursor = CursorShows(asked, CursorRect(ram, question[0], 8, ""), r.pulse[rel], 64);
                stillCursor = cursorPlaces.size() == 3 ? CursorShows(asked, cursorPlaces[1], 0, 64) : 0;
            }
        };
        RunMenus(r);
        ASSERT_EQ(entries.size(), 4u);
        ASSERT_EQ(cursorPlaces.size(), 3u);
        EXPECT_EQ(Overlapping(pageRects), std::vector<std::string>{}) << Join(Overlapping(pageRects));
        EXPECT_EQ(Overlapping(questionRects), std::vector<std::string>{}) << Join(Overlapping(questionRects));
        // One column, in the order the down button walks it.
        EXPECT_EQ(entries[2].x, entries[1].x) << "quit stands under load";
        EXPECT_EQ(entries[3].x, entries[1].x) << "back stands under quit";
        EXPECT_GT(entries[2].y, entries[1].y);
        EXPECT_GT(entries[3].y, entries[2].y);

        const Picture& page = PictureAt(r, Before(RIGHT));
        ExpectTextsShow(page, entries, "system page");
        EXPECT_EQ(CursorAt(page, r.pulse[Before(RIGHT)], cursorPlaces), 0) << "the cursor on load";
        EXPECT_EQ(CursorAt(PictureAt(r, After(RIGHT)), r.pulse[After(RIGHT)], cursorPlaces), 0)
            << "right leaves the cursor on load";
        EXPECT_EQ(CursorAt(PictureAt(r, After(LEFT)), r.pulse[After(LEFT)], cursorPlaces), 0)
            << "left leaves the cursor on load";
        EXPECT_EQ(CursorAt(PictureAt(r, After(DOWN)), r.pulse[After(DOWN)], cursorPlaces), 1)
            << "down moves it to quit, the entry below";

        const Picture& asked = PictureAt(r, Before(QUIT + 1));
        ExpectTextsShow(asked, question, "quit question");
        ExpectTextsShow(asked, {entries[1], entries[2], entries[3]}, "system page behind the question");
        EXPECT_GT(questionCursor, 0.9) << "the question's cursor on its first choice";
        EXPECT_GT(stillCursor, 0.9) << "the page's still cursor on quit";
    }
}

// ---- The options page ---------------------------------------------------------

// Page 6: the title and seven entries (six switches, back) in their frames;
// per switch row k the two values at (180, 45 + 26k) and (254, 45 + 26k) in
// label frames, the chosen one lit and marked 7 pixels to its left with the
// cursor's resting frame, dimmed and still; the cursor itself 8 pixels left
// of its entry. Right after a move the cursor pulses: then the page shows
// one arrow, at the entry under the cursor, and a marker at every row's
// chosen value, none of which looks like the cursor.
TEST(MenuLayout, TheOptionsPageShowsOneCursorAndAMarkerAtEverySwitchsValue) {
    // The markers are the resting frame; the pulse's frames are what a
    // moving cursor shows: each differs from the marker in most of its ink.
    const auto ink = [](int frame) {
        std::vector<bool> m;
        for (uint8_t t : tools::DemoCursorTexels(frame)) m.push_back(tools::DemoMenuPalette(500 + frame)[t & 15] != 0);
        return m;
    };
    for (int k = 1; k < 8; ++k) {
        const std::vector<bool> marker = ink(0), arrow = ink(k);
        int both = 0, either = 0;
        for (size_t i = 0; i < marker.size(); ++i) {
            both += marker[i] && arrow[i];
            either += marker[i] || arrow[i];
        }
        EXPECT_LT(double(both) / either, 0.5) << "the cursor's frame " << k << " looks like the marker";
    }

    for (bool wide : {false, true}) {
        SCOPED_TRACE(wide ? "widescreen" : "4:3");
        MenuRun r;
        r.wide = wide;
        // Three switches set to their second value.
        r.setUp = [](GameHarness& g) {
            for (uint32_t k : {2u, 4u, 5u}) Ram_Write8(g.ram, OPTION_BYTES + k, 0);
        };
        // Down to page 6 and in, down one entry; leave the page and the menu.
        r.presses = {PAD_DOWN, PAD_DOWN,   PAD_DOWN, PAD_DOWN,     PAD_DOWN,
                     PAD_DOWN, PAD_CIRCLE, PAD_DOWN, PAD_TRIANGLE, PAD_TRIANGLE};
        constexpr size_t MOVE = 7;
        std::vector<ScreenRect> rects;
        std::vector<Text> texts;
        int32_t pulse = -1;
        std::vector<double> atEntries, arrowAtMarkers, markers;
        r.onMenuFrame = [&](GameHarness& g, uint32_t rel) {
            if (rel != After(MOVE)) return;
            const uint8_t* ram = g.ram;
            const Picture& p = r.pictures[rel];
            pulse = r.pulse[rel];
            int owner = 0;
            AddTitleLabels(ram, 2, 7, 1, rects, owner);
            for (uint32_t i = 0; i <= 7; ++i) texts.push_back(TextAt(ram, MenuString(ram, 2, i)));
            for (uint32_t i = 1; i <= 7; ++i)
                atEntries.push_back(CursorShows(p, CursorRect(ram, TextAt(ram, MenuString(ram, 2, i)), 8, ""), pulse, 64));
            for (int k = 0; k < 6; ++k) {
                const Text first{180, 45 + 26 * k, TextCodes(ram, ScreenText(ram, 56))};
                const Text second{254, 45 + 26 * k, TextCodes(ram, ScreenText(ram, 57))};
                const bool onFirst = Ram_Read8(ram, OPTION_BYTES + uint32_t(k)) == 1;
                const std::string row = "switch " + std::to_string(k);
                for (const Text* t : {&first, &second}) {
                    texts.push_back(*t);
                    rects.push_back(TextRect(ram, *t, row + " value", owner));
                    rects.push_back(FrameRect(ram, LABEL_FRAME, *t, row + " value", owner++));
                }
                const ScreenRect marker = CursorRect(ram, onFirst ? first : second, 7, row + " marker");
                rects.push_back(marker);
                markers.push_back(CursorShows(p, marker, 0, 56));
                arrowAtMarkers.push_back(CursorShows(p, marker, pulse, 64));
            }
        };
        RunMenus(r);
        ASSERT_GE(pulse, 1) << "the cursor pulses after the move";
        ASSERT_EQ(atEntries.size(), 7u);
        ASSERT_EQ(markers.size(), 6u);
        EXPECT_EQ(Overlapping(rects), std::vector<std::string>{}) << Join(Overlapping(rects));
        ExpectTextsShow(PictureAt(r, After(MOVE)), texts, "options page");
        for (size_t i = 0; i < atEntries.size(); ++i) {
            if (i == 1) {
                EXPECT_GT(atEntries[i], 0.9) << "the cursor at the entry it moved to";
            } else {
                EXPECT_LT(atEntries[i], 0.5) << "no cursor at entry " << i + 1;
            }
        }
        for (size_t k = 0; k < markers.size(); ++k) {
            EXPECT_GT(markers[k], 0.9) << "the marker at switch " << k << "'s value";
            EXPECT_LT(arrowAtMarkers[k], 0.5) << "no cursor at switch " << k << "'s value";
        }
    }
}

// ---- The message windows --------------------------------------------------------

// The card screens' messages: their labels at x 74 in a window of 206 x 80
// from (56, 80) for three lines, 206 x 66 from (56, 87) for one or two, both
// with the extra width 2 (the middle column two pixels into the right one).
// The body shows one colour everywhere, also where the pieces overlap, and
// the lines stand inside the window under the screen's title.
TEST(MenuLayout, TheCardMessagesWindowsHaveNoLineThroughTheirBody) {
    for (bool wide : {false, true}) {
        SCOPED_TRACE(wide ? "widescreen" : "4:3");
        GameHarness h;
        ASSERT_TRUE(h.Boot()) << h.Failure();
        ScreenMode mode(wide);
        struct Message {
            const char* what;
            void (*build)(uint8_t*, CpuState&);
            uint32_t error;  // the load error of InitLoadFailedLabels
            uint32_t lines;
            bool save;  // shown by the save screens' routine (their title)
        };
        const Message messages[] = {
            {"the save is damaged", InitLoadFailedLabels, 2, 3, false},
            {"the file is unreadable", InitLoadFailedLabels, 1, 3, false},
            {"the game was not saved", InitSaveFailedLabels, 0, 3, true},
            {"saving", InitSavingLabels, 0, 1, true},
        };
        // What each message showed, looked at after the run (an assertion
        // inside the frame hook would go to the game's log).
        struct Seen {
            Picture picture;
            std::vector<Text> lines;
            std::vector<std::string> overlapping;
            std::vector<bool> inside;
            std::string body;
        };
        std::vector<Seen> seen;
        h.Run(OPEN_AT + 2, [&](GameHarness& g, uint32_t frame) {
            mode.Frame(g, frame);
            if (frame != OPEN_AT) return;
            uint8_t* ram = g.ram;
            Core_Call(ram, g.cpu, RenderFrameWithHud);
            Core_Call(ram, g.cpu, EnterMenuMode);
            for (const Message& m : messages) {
                Core_StackFrame labels(g.cpu, 3 * 28);
                Core_Call(ram, g.cpu, m.build, {labels.Base(), m.error});
                const bool three = m.lines == 3;
                const int x = 56, y = three ? 80 : 87, w = 206, hgt = three ? 80 : 66;
                if (m.save) {
                    Core_Call(ram, g.cpu, ShowSaveMessageWindow,
                              {labels.Base(), m.lines, uint32_t(x), uint32_t(y), uint32_t(w), uint32_t(hgt), 2, 0});
                } else {
                    Core_Call(ram, g.cpu, ShowMessageWindow,
                              {4, labels.Base(), m.lines, uint32_t(x), uint32_t(y), uint32_t(w), uint32_t(hgt), 2, 0});
                }
                Seen s;
                s.picture = g.ReadFramebuffer();
                std::vector<ScreenRect> rects;
                std::vector<std::pair<int, int>> rows;
                const ScreenRect window{x, y, x + w, y + hgt, "window", 100};
                for (uint32_t i = 0; i < m.lines; ++i) {
                    const Text t = TextAt(ram, labels.Base() + 28 * i);
                    s.lines.push_back(t);
                    rects.push_back(TextRect(ram, t, "line " + std::to_string(i + 1), 100));
                    rows.push_back({t.y, t.y + 15});
                    s.inside.push_back(window.Contains(rects.back()));
                }
                // The title the window routines put over the screen:
                // record 5 (load) or 4 (save) of group 1.
                const Text title = TextAt(ram, MenuString(ram, 1, m.save ? 4 : 5));
                rects.push_back(TextRect(ram, title, "title", 101));
                rects.push_back(FrameRect(ram, ENTRY_FRAME, title, "title", 101));
                rects.push_back(window);
                s.overlapping = Overlapping(rects);
                s.body = BodyFinding(ram, s.picture, x, y, w, hgt, rows);
                seen.push_back(std::move(s));
            }
            Core_Call(ram, g.cpu, LeaveMenuMode, {0});
        });
        ASSERT_EQ(seen.size(), 4u);
        for (size_t i = 0; i < seen.size(); ++i) {
            SCOPED_TRACE(messages[i].what);
            EXPECT_EQ(seen[i].overlapping, std::vector<std::string>{}) << Join(seen[i].overlapping);
            for (size_t k = 0; k < seen[i].inside.size(); ++k)
                EXPECT_TRUE(seen[i].inside[k]) << "line " << k + 1 << " inside the window";
            ExpectTextsShow(seen[i].picture, seen[i].lines, messages[i].what);
            EXPECT_EQ(seen[i].body, "");
        }
    }
}

// ---- The confirmations -----------------------------------------------------------

// A yes/no prompt over a list: its two choices (strings 53 and 54) at the
// places of records 1 and 2 of group 1, each in a label frame, the cursor
// at the one chosen. The up and down buttons move between them: they stand
// in a column, yes above no.
struct Prompt {
    Text yes, no;
    std::vector<ScreenRect> rects;
    ScreenRect yesCursor, noCursor;
};
Prompt PromptAt(const uint8_t* ram) {
    Prompt pr;
    const Text a = TextAt(ram, MenuString(ram, 1, 1)), b = TextAt(ram, MenuString(ram, 1, 2));
    pr.yes = {a.x, a.y, TextCodes(ram, ScreenText(ram, 53))};
    pr.no = {b.x, b.y, TextCodes(ram, ScreenText(ram, 54))};
    pr.rects = {TextRect(ram, pr.yes, "yes", 200), FrameRect(ram, LABEL_FRAME, pr.yes, "yes", 200),
                TextRect(ram, pr.no, "no", 201), FrameRect(ram, LABEL_FRAME, pr.no, "no", 201)};
    pr.yesCursor = CursorRect(ram, pr.yes, 8, "yes cursor");
    pr.noCursor = CursorRect(ram, pr.no, 8, "no cursor");
    pr.rects.push_back(pr.yesCursor);
    return pr;
}
// The list under it: its title in an entry frame at (17, 19), its panel from
// (42, list y): the top, a row of 14 pixels per row shown, the bottom.
void AddList(const uint8_t* ram, uint32_t group, uint32_t entry, int listY, int rows, std::vector<ScreenRect>& rects) {
    const Text title{17, 19, TextCodes(ram, MenuString(ram, group, entry + 1) + 4)};
    rects.push_back(TextRect(ram, title, "list title", 300));
    rects.push_back(FrameRect(ram, ENTRY_FRAME, title, "list title", 300));
    const MenuSprite top = ReadMenuSprite(ram, PANEL_TOP), row = ReadMenuSprite(ram, PANEL_ROW),
                     bottom = ReadMenuSprite(ram, PANEL_BOTTOM);
    rects.push_back({42, listY, 42 + top.w, listY + 5 + 14 * rows + bottom.h, "list panel"});
    (void)row;
}
// The money panel of the shops: gold at (183, 33) with the amount at 239,
// the quantity at (183, 61) with its number at 274, in entry frames.
void AddMoneyPanel(const uint8_t* ram, std::vector<ScreenRect>& rects) {
    const Text gold{183, 33, TextCodes(ram, ScreenText(ram, 23))}, quantity{183, 61, TextCodes(ram, ScreenText(ram, 68))};
    rects.push_back(TextRect(ram, gold, "gold", 400));
    rects.push_back(FrameRect(ram, ENTRY_FRAME, gold, "gold", 400));
    rects.push_back({239, 33, 239 + 7 * 8, 33 + 15, "gold amount", 400});
    rects.push_back(TextRect(ram, quantity, "quantity", 401));
    rects.push_back(FrameRect(ram, ENTRY_FRAME, quantity, "quantity", 401));
    rects.push_back({274, 61, 274 + 7 * 3, 61 + 15, "quantity number", 401});
}

void ExpectPrompt(MenuRun& r, const Prompt& pr, uint32_t yesAt, uint32_t noAt, const std::string& where) {
    SCOPED_TRACE(where);
    EXPECT_EQ(pr.no.x, pr.yes.x) << "no stands under yes";
    EXPECT_GT(pr.no.y, pr.yes.y);
    const Picture& atYes = PictureAt(r, yesAt);
    ExpectTextsShow(atYes, {pr.yes, pr.no}, where + ", cursor on yes");
    EXPECT_GT(CursorShows(atYes, pr.yesCursor, r.pulse[yesAt], 64), 0.9) << "the cursor on yes";
    const Picture& atNo = PictureAt(r, noAt);
    ExpectTextsShow(atNo, {pr.yes, pr.no}, where + ", cursor on no");
    EXPECT_GT(CursorShows(atNo, pr.noCursor, r.pulse[noAt], 64), 0.9) << "down moved the cursor to no";
}

// A purchase: the shop menu's buy entry, an item of shop 0 confirmed, and
// the prompt over the list asks first; no buys nothing and goes back to the
// list, yes buys one (the price off the gold) and goes back to the shop menu.
TEST(MenuLayout, APurchaseIsConfirmedInAPromptThatCoversNothing) {
    for (bool wide : {false, true}) {
        SCOPED_TRACE(wide ? "widescreen" : "4:3");
        MenuRun r;
        r.wide = wide;
        r.setUp = [](GameHarness& g) {
            Ram_Write32(g.ram, 0x8019B4F0, 500);
            Ram_Write8(g.ram, 0x8009DE70 + tools::DEMO_SHOP_ITEM, 0);
        };
        r.open = [](GameHarness& g) {
            Core_Call(g.ram, g.cpu, RenderFrameWithHud);
            Core_Call(g.ram, g.cpu, ShopMenu, {0});
        };
        // Buy, the first item, down to no, no, the item again, yes, leave.
        r.presses = {PAD_CIRCLE, PAD_CIRCLE, PAD_DOWN, PAD_CIRCLE, PAD_CIRCLE, PAD_CIRCLE, PAD_TRIANGLE};
        // The list's confirmation asks in the next pass: the prompt shows
        // from two frames after the item's press.
        const uint32_t yesAt = After(1) + 2, noAt = After(2);
        Prompt pr;
        std::vector<ScreenRect> rects;
        int32_t goldAfterNo = -1, goldAfterYes = -1;
        uint8_t countAfterYes = 255;
        r.onMenuFrame = [&](GameHarness& g, uint32_t rel) {
            if (rel == yesAt) {
                pr = PromptAt(g.ram);
                rects = pr.rects;
                AddList(g.ram, 3, 0, 159, 4, rects);
                AddMoneyPanel(g.ram, rects);
            }
            if (rel == After(3) + 2) goldAfterNo = int32_t(Ram_Read32(g.ram, 0x8019B4F0));
            if (rel == After(5) + 2) {
                goldAfterYes = int32_t(Ram_Read32(g.ram, 0x8019B4F0));
                countAfterYes = Ram_Read8(g.ram, 0x8009DE70 + tools::DEMO_SHOP_ITEM);
            }
        };
        RunMenus(r);
        EXPECT_EQ(Overlapping(rects), std::vector<std::string>{}) << Join(Overlapping(rects));
        ExpectPrompt(r, pr, yesAt, noAt, "purchase");
        EXPECT_EQ(goldAfterNo, 500) << "no bought nothing";
        EXPECT_EQ(goldAfterYes, 500 - tools::DEMO_SHOP_PRICE) << "yes bought one";
        EXPECT_EQ(countAfterYes, 1);
    }
}

// A save: the save point's list, its new-file entry confirmed, and the
// prompt over the list asks first; no writes nothing, yes shows the saving
// message in its window and writes the file.
TEST(MenuLayout, ASaveIsConfirmedInAPromptAndShowsTheSavingMessage) {
    for (bool wide : {false, true}) {
        SCOPED_TRACE(wide ? "widescreen" : "4:3");
        MenuRun r;
        r.wide = wide;
        std::string folder;
        r.setUp = [&](GameHarness& g) {
            folder = g.Folder().File("memcard");
            // South of the save point, facing it.
            const uint32_t o = WorldObjectAddr(tools::DEMO_OBJECT_SAVE_POINT);
            Ram_Write32(g.ram, PLAYER_RECORD + PLAYER_X, Ram_Read32(g.ram, o + OBJECT_X));
            Ram_Write32(g.ram, PLAYER_RECORD + PLAYER_Z, Ram_Read32(g.ram, o + OBJECT_X + 8) + 1000);
            Ram_Write16(g.ram, PLAYER_RECORD + PLAYER_YAW, 2048);
        };
        // The action button at the save point, the frame after.
        r.open = [](GameHarness&) {};
        bool fileAtEnd = false;
        r.afterFrame = [&](GameHarness& g, uint32_t frame) {
            if (frame == OPEN_AT + 1) g.SetButtons({PAD_CIRCLE});
            if (frame == OPEN_AT + 2) g.SetButtons({});
            if (frame > OPEN_AT + 2)
                fileAtEnd = std::filesystem::is_directory(folder) && !std::filesystem::is_empty(folder);
        };
        // The new file, down to no, no, the new file again, yes.
        r.presses = {PAD_CIRCLE, PAD_DOWN, PAD_CIRCLE, PAD_CIRCLE, PAD_CIRCLE};
        const uint32_t yesAt = After(0) + 2, noAt = After(1);
        // The message's two frames follow the prompt's last two.
        const uint32_t savingAt = After(4) + 1;
        Prompt pr;
        std::vector<ScreenRect> rects;
        bool fileAfterNo = true;
        std::vector<ScreenRect> messageRects;
        Text saving{0, 0, {}};
        r.onMenuFrame = [&](GameHarness& g, uint32_t rel) {
            if (rel == yesAt) {
                pr = PromptAt(g.ram);
                rects = pr.rects;
                AddList(g.ram, 1, 3, 131, 6, rects);
            }
            if (rel == After(2) + 2)
                fileAfterNo = std::filesystem::is_directory(folder) && !std::filesystem::is_empty(folder);
            if (rel == savingAt) saving = Text{74, 112, TextCodes(g.ram, ScreenText(g.ram, 35))};
        };
        r.frames = OPEN_AT + 8;
        RunMenus(r);
        EXPECT_EQ(Overlapping(rects), std::vector<std::string>{}) << Join(Overlapping(rects));
        ExpectPrompt(r, pr, yesAt, noAt, "save");
        EXPECT_FALSE(fileAfterNo) << "no wrote nothing";
        ASSERT_FALSE(saving.codes.empty());
        ExpectTextsShow(PictureAt(r, savingAt), {saving}, "the saving message");
        EXPECT_TRUE(fileAtEnd) << "yes wrote the save";
    }
}


// ---- The choices in their frames ---------------------------------------------

// Every two-choice text of the menus stands in its label frame (from 6
// pixels left of the text, the frame's own width) with at least as many
// clear pixels between its last ink and the frame's right edge as between
// the frame's left edge and its first ink: the yes and no of every prompt
// (strings 53 and 54), the quit question's two choices (58 and 59) and the
// options' two values (56 and 57), in each language. The ink is the font's
// own: the glyph cells 7 pixels apart, their ink and its shadow.
TEST(MenuLayout, EveryChoiceOfAPromptLeavesItsFrameClearOnTheRight) {
    GameHarness h;
    ASSERT_TRUE(h.Boot()) << h.Failure();
    struct Seen {
        int language;
        uint32_t string;
        int left, right;
    };
    std::vector<Seen> seen;
    h.Run(1, [&](GameHarness& g, uint32_t) {
        const int frameW = ReadMenuSprite(g.ram, LABEL_FRAME).w;
        for (int16_t language = 0; language < 3; ++language) {
            Ram_Write16(g.ram, LANGUAGE, uint16_t(language));
            for (uint32_t k : {53u, 54u, 56u, 57u, 58u, 59u}) {
                const std::vector<uint8_t> codes = TextCodes(g.ram, ScreenText(g.ram, k));
                int first = 1 << 20, last = -1;
                for (size_t i = 0; i < codes.size(); ++i) {
                    const auto cell = tools::DemoTextGlyph(codes[i]);
                    for (int cy = 0; cy < 15; ++cy)
                        for (int cx = 0; cx < 8; ++cx)
                            if (cell[size_t(cy * 8 + cx)] != 0) {
                                first = std::min(first, 7 * int(i) + cx);
                                last = std::max(last, 7 * int(i) + cx);
                            }
                }
                // From the text's x: the frame covers -6 .. -6 + width - 1.
                seen.push_back({language, k, first + 6, (-6 + frameW - 1) - last});
            }
        }
        Ram_Write16(g.ram, LANGUAGE, 0);
    });
    ASSERT_EQ(seen.size(), 18u);
    for (const Seen& s : seen)
        EXPECT_GE(s.right, s.left) << "string " << s.string << " in language " << s.language << ": " << s.left
                                    << " pixels clear on the left, " << s.right << " on the right";
}

}  // namespace
