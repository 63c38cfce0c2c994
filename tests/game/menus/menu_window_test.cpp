// Menu windows and lists: the nine-piece window's layout and stretch, the
// two-choice prompt, titled choices, option switches, the list cursor, the
// list's rows, bars and number columns by mode, the money panel, and the
// two-choice screen over a list run on a scripted pad.
#include "game/menus/menu_window.h"

#include <algorithm>
#include <map>

#include "core/arith.h"
#include "core/call.h"
#include "core/function_map.h"
#include "game/menus/menu_frame.h"
#include "game/menus/menu_mode.h"
#include "game/menus/screen_text.h"
#include "game/player/player_record.h"
#include "tests/game/menus/menu_fixture.h"
#include "tools/lib/demo_menus.h"

namespace {

constexpr uint32_t TEXT_A = 0x80140000, TEXT_B = 0x80140020, OPTIONS = 0x80140040;
constexpr uint32_t LIST = 0x80141000, NAMES = 0x80141100, SECOND = 0x80141400, COUNTS = 0x80141700,
                   VALUES = 0x80141800;
constexpr uint16_t DIGIT_CLUT = 0x7C64;

struct Piece {
    int u, v, w, h;
};
// The demo's records as the sprite table holds them.
Piece PieceOf(const uint8_t* ram, uint32_t record) {
    return {Ram_Read16(ram, record + GF_U) & 0xFF, Ram_Read16(ram, record + GF_V) & 0xFF, Ram_Read16(ram, record + GF_W),
            Ram_Read16(ram, record + GF_H)};
}

struct MenuWindowTest : MenuFixture {
    // The quads in the order they were added (the reverse of the draw
    // order within a depth), sprites (depth 20) first.
    std::vector<MenuQuadSeen> Added(uint32_t depth) const {
        std::vector<MenuQuadSeen> out;
        for (const MenuQuadSeen& q : Quads())
            if (q.depth == depth) out.insert(out.begin(), q);
        return out;
    }
    // Digit-font quads by their row's y: the x of each.
    std::map<int, std::vector<int>> DigitColumns() const {
        std::map<int, std::vector<int>> rows;
        for (const MenuQuadSeen& q : Added(MENU_DEPTH_TEXT))
            if (q.clut == DIGIT_CLUT) rows[q.y0].push_back(q.x0);
        return rows;
    }
    size_t TextQuads() const {
        size_t n = 0;
        for (const MenuQuadSeen& q : Added(MENU_DEPTH_TEXT)) n += q.clut != DIGIT_CLUT;
        return n;
    }
    void ExpectSprite(const MenuQuadSeen& q, uint32_t record, int x, int y, int w, int h, const std::string& what) {
        const Piece p = PieceOf(ram, record);
        EXPECT_TRUE(q.rectangle) << what;
        EXPECT_TRUE(q.Semi()) << what;
        EXPECT_EQ(q.r, 255) << what;
        EXPECT_EQ(q.x0, x) << what;
        EXPECT_EQ(q.y0, y) << what;
        EXPECT_EQ(q.x1, x + w) << what;
        EXPECT_EQ(q.y1, y + h) << what;
        EXPECT_EQ(q.u0, p.u) << what;
        EXPECT_EQ(q.v0, p.v) << what;
        EXPECT_EQ(q.u1, p.u + p.w) << what;
        EXPECT_EQ(q.v1, p.v + p.h) << what;
    }

    // A list of n entries, names "Entry k" of 20 codes, counts and values.
    void MakeList(uint8_t n, uint8_t rows, uint8_t first, uint8_t cursorRow, const std::vector<uint8_t>& counts,
                  const std::vector<int32_t>& values) {
        Ram_Fill(ram, LIST, 0, MENU_LIST_SIZE);
        PutText(LIST, 17, 19, tools::MenuText("List"));
        const uint8_t layout[8] = {42, 131, n, rows, first, uint8_t(first + cursorRow), cursorRow, 20};
        for (uint32_t i = 0; i < 8; ++i) W8(LIST + 28 + i, layout[i]);
        W32(LIST + MLS_NAMES, NAMES);
        W32(LIST + MLS_SECOND_NAMES, SECOND);
        W32(LIST + MLS_COUNTS, COUNTS);
        W32(LIST + MLS_VALUES, VALUES);
        for (uint32_t k = 0; k < n; ++k) {
            std::vector<uint8_t> name = tools::MenuText("Entry " + std::to_string(k));
            name.resize(20, 255);
            WriteBytes(NAMES + 20 * k, name);
            std::vector<uint8_t> second = tools::MenuText("Second");
            second.resize(24, 255);
            WriteBytes(SECOND + 24 * k, second);
            W8(COUNTS + k, k < counts.size() ? counts[k] : 255);
            W32(VALUES + 4 * k, U32(k < values.size() ? values[k] : -1));
        }
    }
    void DrawList(uint32_t mode) {
        MenuTablesOnly();
        Args(LIST, mode);
        Call(DrawMenuList);
    }
};

TEST_F(MenuWindowTest, TheWindowOfItsNaturalSizeDrawsEveryPieceAtItsOwnSize) {
    MenuTablesOnly();
    Args(50, 60, 94, 94);
    StackArg(0, 0);
    StackArg(1, 0);
    Call(DrawMenuWindow);
    const auto q = Added(MENU_DEPTH_SPRITE);
    ASSERT_EQ(q.size(), 9u);
    const int xs[3] = {50, 83, 111}, ys[3] = {60, 93, 121};
    for (uint32_t k = 0; k < 9; ++k) {
        const uint32_t piece = MENU_WINDOW_PIECES + 12 * k;
        const Piece p = PieceOf(ram, piece);
        ExpectSprite(q[k], piece, xs[k % 3], ys[k / 3], p.w, PieceOf(ram, MENU_WINDOW_PIECES + 36 * (k / 3)).h,
                     "piece " + std::to_string(k));
    }
}

TEST_F(MenuWindowTest, ALargerWindowStretchesTheMiddleColumnAndRow) {
    // The message windows of the card screens: 206 x 66 with 2 extra.
    MenuTablesOnly();
    Args(56, 87, 206, 66);
    StackArg(0, 2);
    StackArg(1, 0);
    Call(DrawMenuWindow);
    auto q = Added(MENU_DEPTH_SPRITE);
    ASSERT_EQ(q.size(), 9u);
    const int xs[3] = {56, 89, 56 + 206 - 33}, ws[3] = {33, 28 + 112 + 2, 33};
    const int ys[3] = {87, 120, 120}, hs[3] = {33, 0, 33};
    for (uint32_t k = 0; k < 9; ++k)
        ExpectSprite(q[k], MENU_WINDOW_PIECES + 12 * k, xs[k % 3], ys[k / 3], ws[k % 3], hs[k / 3],
                     "piece " + std::to_string(k));
    // And one taller than natural: the middle row takes the extra height.
    MenuTablesOnly();
    Args(10, 10, 94, 150);
    StackArg(0, 0);
    StackArg(1, 3);
    Call(DrawMenuWindow);
    q = Added(MENU_DEPTH_SPRITE);
    ASSERT_EQ(q.size(), 9u);
    EXPECT_EQ(q[4].y1 - q[4].y0, 28 + 56 + 3);
    EXPECT_EQ(q[6].y0, 10 + 150 - 33);
}

TEST_F(MenuWindowTest, TheTwoChoicePromptFramesTheChosenLabelWhenConfirmed) {
    PutText(TEXT_A, 64, 100, tools::MenuText("Yes"));
    PutText(TEXT_B, 190, 100, tools::MenuText("No"));
    struct Case {
        uint32_t chosen, mode;
        uint32_t frameA, frameB;
    };
    for (Case c : {Case{1, 1, MENU_FRAME_LABEL, MENU_FRAME_LABEL_CHOSEN}, Case{0, 1, MENU_FRAME_LABEL_CHOSEN, MENU_FRAME_LABEL},
                   Case{1, 0, MENU_FRAME_LABEL, MENU_FRAME_LABEL}}) {
        SCOPED_TRACE(c.chosen * 10 + c.mode);
        MenuTablesOnly();
        Args(TEXT_A, TEXT_B, c.chosen, c.mode);
        Call(DrawTwoChoice);
        const auto s = Added(MENU_DEPTH_SPRITE);
        ASSERT_EQ(s.size(), 3u);
        EXPECT_EQ(s[0].x1, (c.chosen ? 190 : 64) - 8) << "the cursor first, at the chosen label";
        const Piece fa = PieceOf(ram, c.frameA), fb = PieceOf(ram, c.frameB);
        ExpectSprite(s[1], c.frameA, 58, 94, fa.w, fa.h, "A's frame before B's");
        ExpectSprite(s[2], c.frameB, 184, 94, fb.w, fb.h, "B's frame");
        const auto t = Added(MENU_DEPTH_TEXT);
        ASSERT_EQ(t.size(), 5u);
        EXPECT_EQ(t[0].x0, 64) << "A's text first";
        EXPECT_EQ(t[3].x0, 190);
    }
}

TEST_F(MenuWindowTest, TitledChoicesComeFromTheGroupOfTheCurrentLanguage) {
    for (uint16_t language : {uint16_t(0), uint16_t(1)}) {
        W16(PLAYER_RECORD + PLAYER_LANGUAGE, language);
        MenuTablesOnly();
        Args(7, 3, 1, 1);
        Call(DrawMenuTitleLabels);
        const auto s = Added(MENU_DEPTH_SPRITE);
        ASSERT_EQ(s.size(), 5u);
        auto at = [&](uint32_t r) {
            return std::pair<int, int>{int16_t(R16(Record(7, r))), int16_t(R16(Record(7, r) + 2))};
        };
        ExpectSprite(s[0], MENU_FRAME_ENTRY, at(0).first - 6, at(0).second - 6, 124, 25, "title");
        ExpectSprite(s[1], MENU_FRAME_ENTRY, at(1).first - 6, at(1).second - 6, 124, 25, "entry 0");
        ExpectSprite(s[2], MENU_FRAME_ENTRY_CHOSEN, at(2).first - 6, at(2).second - 6, 124, 25, "the confirmed entry");
        EXPECT_EQ(s[3].x1, at(2).first - 8) << "the cursor at entry 1";
        EXPECT_EQ(s[3].y0, at(2).second);
        ExpectSprite(s[4], MENU_FRAME_ENTRY, at(3).first - 6, at(3).second - 6, 124, 25, "entry 2");
        size_t codes = 0;
        for (uint32_t r = 0; r < 4; ++r)
            codes += tools::MenuText(tools::DemoMenuStringAt(language, 7, int(r)).text).size();
        EXPECT_EQ(TextQuads(), codes);
    }
    // A title at x 0 is not drawn; mode 0 frames no entry as confirmed.
    W16(PLAYER_RECORD + PLAYER_LANGUAGE, 0);
    W16(Record(6, 0), 0);
    MenuTablesOnly();
    Args(6, 2, 0, 0);
    Call(DrawMenuTitleLabels);
    const auto s = Added(MENU_DEPTH_SPRITE);
    ASSERT_EQ(s.size(), 3u);
    EXPECT_EQ(s[0].u0, 0);
    EXPECT_EQ(s[0].v0, 48);
    EXPECT_EQ(s[2].u0, 0) << "not confirmed";
}

TEST_F(MenuWindowTest, OptionSwitchesShowEachByteAndPutTheTextsBack) {
    PutText(TEXT_A, 200, 40, tools::MenuText("On"));
    PutText(TEXT_B, 250, 40, tools::MenuText("Off"));
    const uint8_t options[6] = {1, 0, 1, 1, 0, 2};
    for (uint32_t k = 0; k < 6; ++k) W8(OPTIONS + k, options[k]);
    MenuTablesOnly();
    Args(TEXT_A, TEXT_B, OPTIONS);
    Call(DrawOptionSwitches);
    const auto s = Added(MENU_DEPTH_SPRITE);
    ASSERT_EQ(s.size(), 18u);
    for (uint32_t k = 0; k < 6; ++k) {
        SCOPED_TRACE(k);
        const bool first = options[k] == 1;
        const int y = 40 + 26 * int(k);
        EXPECT_EQ(s[3 * k].x1, (first ? 200 : 250) - 7) << "the dim cursor at the chosen text";
        EXPECT_EQ(s[3 * k].y0, y);
        EXPECT_EQ(s[3 * k].clut, 0x7D24);
        const uint32_t fa = first ? MENU_FRAME_LABEL_CHOSEN : MENU_FRAME_LABEL;
        const uint32_t fb = first ? MENU_FRAME_LABEL : MENU_FRAME_LABEL_CHOSEN;
        ExpectSprite(s[3 * k + 1], fa, 194, y - 6, PieceOf(ram, fa).w, PieceOf(ram, fa).h, "first");
        ExpectSprite(s[3 * k + 2], fb, 244, y - 6, PieceOf(ram, fb).w, PieceOf(ram, fb).h, "second");
    }
    EXPECT_EQ(TextQuads(), 6u * 5u);
    EXPECT_EQ(R16(TEXT_A + 2), 40u);
    EXPECT_EQ(R16(TEXT_B + 2), 40u);
}

TEST_F(MenuWindowTest, SetListCursorShowsAFullPageAfterTheCursorElseTheLastPage) {
    struct Case {
        uint8_t n, rows;
        int32_t entry;
        uint8_t cursor, first, row;
    };
    const Case cases[] = {{10, 4, 3, 3, 3, 0}, {10, 4, 8, 8, 6, 2}, {10, 4, 12, 9, 6, 3},
                          {2, 4, 1, 1, 0, 1},  {10, 4, 6, 6, 6, 0}, {5, 5, 4, 4, 0, 4}};
    for (const Case& c : cases) {
        MakeList(c.n, c.rows, 0, 0, {}, {});
        Args(LIST, U32(c.entry));
        Call(SetListCursor);
        EXPECT_EQ(R8(LIST + ML_CURSOR), c.cursor) << int(c.n) << " entries, entry " << c.entry;
        EXPECT_EQ(R8(LIST + ML_FIRST), c.first) << int(c.n) << " entries, entry " << c.entry;
        EXPECT_EQ(R8(LIST + ML_CURSOR_ROW), c.row) << int(c.n) << " entries, entry " << c.entry;
    }
    // No entries: nothing changes.
    MakeList(0, 4, 0, 0, {}, {});
    W8(LIST + ML_CURSOR, 7);
    Args(LIST, 3);
    Call(SetListCursor);
    EXPECT_EQ(R8(LIST + ML_CURSOR), 7u);
}

// An entry past the list's last (n - 1) puts the cursor on the last entry,
// from n itself on; the last entry then sits on the last row of the last
// page.
TEST_F(MenuWindowTest, SetListCursorPastTheListTakesTheLastEntry) {
    struct Case {
        uint8_t n, rows;
        int32_t entry;
        uint8_t cursor, first, row;
    };
    const Case cases[] = {{10, 4, 9, 9, 6, 3},  {10, 4, 10, 9, 6, 3}, {10, 4, 11, 9, 6, 3}, {10, 4, 255, 9, 6, 3},
                          {3, 4, 2, 2, 0, 2},   {3, 4, 3, 2, 0, 2},   {1, 4, 1, 0, 0, 0},   {4, 4, 4, 3, 0, 3},
                          {5, 4, 5, 4, 1, 3}};
    for (const Case& c : cases) {
        MakeList(c.n, c.rows, 0, 0, {}, {});
        Args(LIST, U32(c.entry));
        Call(SetListCursor);
        EXPECT_EQ(R8(LIST + ML_CURSOR), c.cursor) << int(c.n) << " entries, entry " << c.entry;
        EXPECT_EQ(R8(LIST + ML_FIRST), c.first) << int(c.n) << " entries, entry " << c.entry;
        EXPECT_EQ(R8(LIST + ML_CURSOR_ROW), c.row) << int(c.n) << " entries, entry " << c.entry;
    }
}

TEST_F(MenuWindowTest, AListDrawsItsRowsOverAllItsBarsAndTheCountColumn) {
    // Two entries, four rows shown, the cursor on row 1.
    MakeList(2, 4, 0, 1, {5, 255}, {});
    DrawList(1);
    const auto s = Added(MENU_DEPTH_SPRITE);
    ASSERT_EQ(s.size(), 1u + 1u + 4u + 1u) << "title frame, panel top, four bars, bottom";
    ExpectSprite(s[0], MENU_FRAME_ENTRY, 11, 13, 124, 25, "title");
    ExpectSprite(s[1], MENU_PANEL_TOP, 42, 131, 240, 5, "top");
    for (int o = 0; o < 4; ++o)
        ExpectSprite(s[2 + size_t(o)], o == 1 ? MENU_PANEL_ROW_CURSOR : MENU_PANEL_ROW, 42, 136 + 14 * o, 240, 14,
                     "bar " + std::to_string(o));
    ExpectSprite(s[6], MENU_PANEL_BOTTOM, 42, 136 + 56, 240, 5, "bottom");
    // Names at x + 5 on their rows; the count of entry 0 ("x 5") at x + 208.
    size_t names = 0;
    for (const MenuQuadSeen& q : Added(MENU_DEPTH_TEXT))
        if (q.clut != DIGIT_CLUT && q.x0 == 47) ++names;
    EXPECT_EQ(names, 2u) << "the two names' first letters";
    const auto digits = DigitColumns();
    ASSERT_EQ(digits.size(), 1u);
    EXPECT_EQ(digits.begin()->first, 136);
    EXPECT_EQ(digits.begin()->second, (std::vector<int>{250, 257, 264}));
}

TEST_F(MenuWindowTest, ColumnsFollowTheRowsPreviousTextAndSkippedOnesMoveTheNextLeft) {
    // Mode 8 (the load list): EXP 98 further, level 91 further; an EXP of
    // -1 is not drawn and the level moves left to x + 96.
    MakeList(3, 6, 0, 0, {7, 12, 255}, {1234, -1, -1});
    DrawList(8);
    auto d = DigitColumns();
    ASSERT_EQ(d.size(), 2u);
    // Row 0: "EXP   1234" at 42 + 5 + 98, then "Lv  7" 91 further.
    std::vector<int> row0;
    for (int i = 0; i < 10; ++i) row0.push_back(145 + 7 * i);
    for (int i = 0; i < 5; ++i) row0.push_back(236 + 7 * i);
    EXPECT_EQ(d[136], row0);
    std::vector<int> row1;
    for (int i = 0; i < 5; ++i) row1.push_back(138 + 7 * i);
    EXPECT_EQ(d[150], row1);

    // Mode 10 (buying): the price is drawn even at -1 (its digits give
    // five blanks and the end code), 140 after the name, then the money
    // panel.
    MakeList(1, 4, 0, 0, {255}, {-1});
    W32(PLAYER_RECORD + PLAYER_GOLD, 77);
    W32(MENU_QUANTITY, 3);
    DrawList(10);
    d = DigitColumns();
    ASSERT_EQ(d.count(136), 1u);
    EXPECT_EQ(d[136], (std::vector<int>{187, 194, 201, 208, 215}));
    EXPECT_EQ(d.count(33), 1u) << "the money panel's gold";
    EXPECT_EQ(d.count(61), 1u) << "and its quantity";

    // Mode 3 (equipment): the second name at x + 89; mode 16: count 203
    // further, then the value 189 further.
    MakeList(1, 4, 0, 0, {4}, {30});
    DrawList(3);
    size_t second = 0;
    for (const MenuQuadSeen& q : Added(MENU_DEPTH_TEXT))
        if (q.y0 == 136 && q.x0 >= 131 && q.clut != DIGIT_CLUT) ++second;
    EXPECT_EQ(second, 6u) << "\"Second\" at 131";
    DrawList(16);
    d = DigitColumns();
    EXPECT_EQ(d[136], (std::vector<int>{250, 257, 264, 439, 446, 453, 460, 467}));
}

TEST_F(MenuWindowTest, TheListStartsAtItsFirstShownEntryInEveryColumn) {
    MakeList(6, 2, 3, 0, {1, 2, 3, 4, 5, 6}, {});
    DrawList(1);
    const auto d = DigitColumns();
    ASSERT_EQ(d.size(), 2u);
    // Counts 4 and 5: the last digit of each row.
    std::vector<uint8_t> lastDigits;
    for (const MenuQuadSeen& q : Added(MENU_DEPTH_TEXT))
        if (q.clut == DIGIT_CLUT && q.x0 == 264) lastDigits.push_back(uint8_t(q.v0 / 15));
    EXPECT_EQ(lastDigits, (std::vector<uint8_t>{4, 5}));
}

// Row o shows entry first + o: its name, and in mode 2 its value (the
// values column follows the first shown entry). The glyphs a row draws are
// the glyphs the same entry draws on the top row of a list that starts
// with it.
TEST_F(MenuWindowTest, EachRowShowsTheNextEntrysNameAndValue) {
    struct Glyph {
        int x, u, v;
        uint16_t clut;
        bool operator==(const Glyph&) const = default;
    };
    auto row = [&](int y) {
        std::vector<Glyph> out;
        for (const MenuQuadSeen& q : Added(MENU_DEPTH_TEXT))
            if (q.y0 == y) out.push_back({q.x0, q.u0, q.v0, q.clut});
        return out;
    };
    const std::vector<int32_t> values = {10, 21, 32, 43, 54, 65};
    MakeList(6, 2, 3, 0, {}, values);
    DrawList(2);
    const std::vector<Glyph> top = row(136), second = row(150);
    ASSERT_FALSE(top.empty());
    ASSERT_FALSE(second.empty());
    EXPECT_NE(top, second) << "entries 3 and 4 differ in their names and values";
    MakeList(6, 2, 4, 0, {}, values);
    DrawList(2);
    EXPECT_EQ(row(136), second) << "entry 4 on the top row draws as on the second";
    // Mode 2's value column: 189 further than the name at x + 5.
    EXPECT_EQ(DigitColumns()[136], (std::vector<int>{236, 243, 250, 257, 264}));
}

// The shop modes 10, 11, 13 and 14: the price 140 after the name, the
// count at the list's x + 208 (two digits, as in mode 1), and the money
// panel with the gold and the quantity.
TEST_F(MenuWindowTest, TheShopModesDrawTheCountAndTheMoneyPanel) {
    for (uint32_t mode : {10u, 11u, 13u, 14u}) {
        SCOPED_TRACE(mode);
        MakeList(1, 4, 0, 0, {5}, {100});
        DrawList(mode);
        auto d = DigitColumns();
        ASSERT_EQ(d.count(136), 1u);
        const std::vector<int>& row = d[136];
        ASSERT_GE(row.size(), 3u);
        EXPECT_EQ(std::vector<int>(row.end() - 3, row.end()), (std::vector<int>{250, 257, 264})) << "the count";
        EXPECT_EQ(row.front(), 187) << "the price";
        EXPECT_EQ(d.count(33), 1u) << "the money panel's gold";
        EXPECT_EQ(d.count(61), 1u) << "and its quantity";
    }
}

// A name that fills its 20 codes has no end code: the row's text goes on
// with the work text's last four codes, which start out as end codes, so
// the row shows the 20 glyphs and nothing after them, whatever the stack
// held.
TEST_F(MenuWindowTest, ANameFillingItsCodesShowsJustItsGlyphs) {
    MakeList(1, 4, 0, 0, {}, {});
    std::vector<uint8_t> name = tools::MenuText("ABCDEFGHIJKLMNOPQRST");
    ASSERT_EQ(name.size(), 20u);
    WriteBytes(NAMES, name);
    Ram_Fill(ram, cpu[SP] - 1024, 0x05, 1024);
    DrawList(0);
    size_t glyphs = 0;
    for (const MenuQuadSeen& q : Added(MENU_DEPTH_TEXT)) glyphs += q.y0 == 136;
    EXPECT_EQ(glyphs, 20u);
}

TEST_F(MenuWindowTest, TheMoneyPanelShowsGoldOrTokensAndTheQuantity) {
    W32(PLAYER_RECORD + PLAYER_GOLD, 1234);
    W32(MENU_QUANTITY, 3);
    W8(INVENTORY + 96, 9);
    for (uint32_t kind : {1u, 2u, 3u}) {
        SCOPED_TRACE(kind);
        MenuTablesOnly();
        Args(kind);
        Call(DrawMoneyPanel);
        const auto s = Added(MENU_DEPTH_SPRITE);
        ASSERT_EQ(s.size(), kind == 2 ? 1u : 2u);
        ExpectSprite(s[0], MENU_FRAME_ENTRY, 177, 27, 124, 25, "heading");
        if (kind != 2) ExpectSprite(s[1], MENU_FRAME_ENTRY, 177, 55, 124, 25, "quantity label");
        const auto d = DigitColumns();
        ASSERT_EQ(d.count(33), 1u);
        EXPECT_EQ(d.at(33).size(), 8u) << "seven places and the marker";
        EXPECT_EQ(d.at(33).front(), 239);
        if (kind == 2) {
            EXPECT_EQ(d.count(61), 0u);
        } else {
            ASSERT_EQ(d.count(61), 1u);
            EXPECT_EQ(d.at(61), (std::vector<int>{274, 281, 288}));
        }
        const std::string heading = tools::DemoScreenText(0, kind == 3 ? 67 : 23);
        size_t headingQuads = 0;
        for (const MenuQuadSeen& q : Added(MENU_DEPTH_TEXT))
            if (q.clut != DIGIT_CLUT && q.y0 == 33) ++headingQuads;
        EXPECT_EQ(headingQuads, tools::MenuText(heading).size());
    }
}

// ---- The two-choice screen over a list -------------------------------------

// The prompt's two labels stand where records 1 and 2 of the system group
// (group 1 of MenuStringTable at 0x80067B98: 11 texts of 28 bytes a group)
// put them, with the codes of screen texts 53 and 54 (24 bytes each from
// 0x80069878): here one glyph and two.
TEST_F(MenuWindowTest, TheListScreensLabelsTakeTheirPlacesAndScreenTexts) {
    MakeList(2, 4, 0, 0, {1, 2}, {});
    const uint32_t group = 0x80067B98 + 308 * 1;
    W16(group + 28 * 1, 60);
    W16(group + 28 * 1 + 2, 170);
    W16(group + 28 * 2, 200);
    W16(group + 28 * 2 + 2, 170);
    Ram_Fill(ram, 0x80069878 + 24 * 53, 255, 48);
    W8(0x80069878 + 24 * 53, 5);
    W8(0x80069878 + 24 * 54, 6);
    W8(0x80069878 + 24 * 54 + 1, 6);
    presses = {{0, Button(MENU_BUTTON_CONFIRM)}, {2, 0}};
    W32(MENU_BUTTON_PRESSED, 1);
    Args(LIST, 0, 1, 74);
    ASSERT_TRUE(RunMenu(MenuListScreenFrame));
    std::vector<int> xs;
    for (const MenuQuadSeen& q : Added(MENU_DEPTH_TEXT))
        if (q.y0 == 170) xs.push_back(q.x0);
    std::sort(xs.begin(), xs.end());
    ASSERT_EQ(xs.size(), 3u) << "one glyph of text 53, two of text 54";
    EXPECT_EQ(xs[0], 60);
    EXPECT_EQ(xs[1], 200);
}

TEST_F(MenuWindowTest, TheListScreenReturnsZeroOnlyForAConfirmedFirstChoice) {
    MakeList(2, 4, 0, 0, {1, 2}, {});
    const uint32_t confirm = Button(MENU_BUTTON_CONFIRM), down = Button(MENU_BUTTON_DOWN),
                   up = Button(MENU_BUTTON_UP), cancel = Button(MENU_BUTTON_CANCEL),
                   cancel2 = Button(MENU_BUTTON_CANCEL2);
    ASSERT_NE(confirm, 0u);
    struct Case {
        std::vector<uint32_t> presses;
        int32_t result;
        uint32_t frames;
    };
    const Case cases[] = {
        {{confirm}, 0, 4},
        {{down, confirm}, -1, 8},
        {{down, up, confirm}, 0, 12},
        {{cancel}, -1, 4},
        {{cancel2}, -1, 4},
    };
    for (const Case& c : cases) {
        presses.clear();
        for (size_t k = 0; k < c.presses.size(); ++k) {
            presses[uint32_t(4 * k)] = c.presses[k];
            presses[uint32_t(4 * k + 2)] = 0;
        }
        W32(MENU_BUTTON_PRESSED, 1);
        // The cursor's pulse stopped (direction -1 at 0x80076334, step 0 at
        // 0x80076330): only a move of the choice restarts it.
        W32(0x80076330, 0);
        W32(0x80076334, uint32_t(-1));
        Args(LIST, 0, 1, 74);
        ASSERT_TRUE(RunMenu(MenuListScreenFrame));
        const int32_t result = S32(Result());
        EXPECT_EQ(result, c.result) << c.presses.size();
        const bool moved = c.presses.size() > 1;
        if (moved) {
            EXPECT_NE(S32(R32(0x80076334)), -1) << "restarted: rising or, past step 7, falling";
            EXPECT_GT(S32(R32(0x80076330)), 0);
        } else {
            EXPECT_EQ(S32(R32(0x80076334)), -1) << "no move: the pulse stays stopped";
            EXPECT_EQ(S32(R32(0x80076330)), 0);
        }
        // Two frames a pass, a press read in every other pass; the pass that
        // ends the screen still draws its two frames.
        EXPECT_EQ(framesRun, c.frames);
        EXPECT_EQ(R32(MENU_BUTTON_PRESSED), 0u);
        EXPECT_EQ(cpu[SP], TEST_STACK);
        // The last frame: the list under the prompt, the chosen label framed
        // when a choice was confirmed.
        size_t bars = 0, chosenFrames = 0;
        for (const MenuQuadSeen& q : Quads()) {
            bars += q.u0 == 0 && (q.v0 == 88 || q.v0 == 112);
            chosenFrames += q.u0 == 80 && q.v0 == 16;
        }
        EXPECT_EQ(bars, 4u);
        EXPECT_EQ(chosenFrames, c.presses.back() == confirm ? 1u : 0u);
    }
}

}  // namespace
