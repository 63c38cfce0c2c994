// The status pages: every figure on its line and column, and the status
// panel's condition word: the first running timer of
// paralysis, weakness, slow, poison and darkness, in that order, else
// "well".
#include "game/menus/status_pages.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <vector>

#include "core/call.h"
#include "game/player/player_record.h"
#include "tests/game/menus/menu_fixture.h"
#include "tests/support/guest_fixture.h"

namespace {

struct ConditionTest : GuestFixture {};

TEST_F(ConditionTest, TheFirstRunningTimerByPriority) {
    struct Case {
        uint16_t paralysis, weakness, slow, poison, darkness;
        uint32_t text;
    };
    const Case cases[] = {
        {0, 0, 0, 0, 0, STATUS_TEXT_WELL},
        {5, 0, 0, 9, 0, STATUS_TEXT_PARALYSED},  // poison and paralysis: paralysis
        {0, 1, 1, 1, 1, STATUS_TEXT_WEAKENED},
        {0, 0, 0x8000, 1, 1, STATUS_TEXT_SLOWED},  // any non-zero value runs
        {0, 0, 0, 1, 1, STATUS_TEXT_POISONED},
        {0, 0, 0, 0, 0xFFFF, STATUS_TEXT_BLINDED},
    };
    for (const Case& c : cases) {
        W16(PLAYER_RECORD + PLAYER_PARALYSIS, c.paralysis);
        W16(PLAYER_RECORD + PLAYER_WEAKNESS, c.weakness);
        W16(PLAYER_RECORD + PLAYER_SLOW, c.slow);
        W16(PLAYER_RECORD + PLAYER_POISON, c.poison);
        W16(PLAYER_RECORD + PLAYER_DARKNESS, c.darkness);
        EXPECT_EQ(StatusConditionText(ram), c.text) << c.paralysis << c.weakness << c.slow << c.poison << c.darkness;
    }
}

}  // namespace

namespace {

// The digit font's quads (the font at 0x80067AA8 draws with its own CLUT)
// and the text font's, by the y of their line: the x of each.
struct StatusPageTest : MenuFixture {
    static constexpr uint16_t DIGIT_CLUT = 0x7C64;
    std::map<int, std::vector<int>> Columns(bool digits) const {
        std::map<int, std::vector<int>> rows;
        for (const MenuQuadSeen& q : Quads())
            if (q.depth == 10 && (q.clut == DIGIT_CLUT) == digits) rows[q.y0].push_back(q.x0);
        for (auto& [y, xs] : rows) std::sort(xs.begin(), xs.end());
        return rows;
    }
    // Every glyph of a number of width w is a quad, 7 pixels apart from x.
    static std::vector<int> Glyphs(int x, int w) {
        std::vector<int> out;
        for (int i = 0; i < w; ++i) out.push_back(x + 7 * i);
        return out;
    }
    static std::vector<int> Join(std::vector<int> a, const std::vector<int>& b) {
        a.insert(a.end(), b.begin(), b.end());
        std::sort(a.begin(), a.end());
        return a;
    }
};

}  // namespace

// The main panel: eight lines 23 apart from y 30, each label at x 168; EXP,
// level and gold 7 wide at 245, HP and MP 4 wide at 231, the separator at
// 259 and the maximum 4 wide at 266, STR and MAG 6 wide at 252, the status
// word as a second label at 224.
TEST_F(StatusPageTest, TheMainPanelPutsEveryFigureOnItsLine) {
    W32(0x8019B4C4, 1234567);
    W8(0x8019B4CC, 12);
    W16(0x8019B4D6, 340);
    W16(0x8019B4D8, 12);
    W16(0x8019B4DA, 90);
    W16(0x8019B4DC, 45);
    W16(0x8019B4EC, 321);
    W16(0x8019B4EE, 123);
    W32(0x8019B4F0, 7654321);
    MenuTablesOnly();
    Call(DrawStatusPage);
    auto digits = Columns(true);
    const std::vector<int> fraction = Join(Join(Glyphs(231, 4), {259}), Glyphs(266, 4));
    const std::map<int, std::vector<int>> want = {
        {30, Glyphs(245, 7)},  {53, Glyphs(245, 7)},  {76, fraction},
        {99, fraction},        {122, Glyphs(252, 6)}, {145, Glyphs(252, 6)},
        {191, Glyphs(245, 7)},
    };
    EXPECT_EQ(digits, want);
    auto text = Columns(false);
    for (int line = 0; line < 8; ++line) {
        const int y = 30 + 23 * line;
        ASSERT_EQ(text.count(y), 1u) << "line " << line;
        EXPECT_EQ(text[y].front(), 168) << "line " << line;
    }
    const std::vector<int>& status = text[168];
    EXPECT_NE(std::find(status.begin(), status.end(), 224), status.end()) << "the status word at x 224";
}

// The attack and defence columns: headings at y 28, rows 18 apart from
// y 46, each value 6 wide 84 to the right of its label (attack labels at 24,
// defence at 168), eight attack rows and nine defence rows.
TEST_F(StatusPageTest, TheAttackAndDefenceColumnsPutEveryValueOnItsRow) {
    for (uint32_t k = 0; k < 8; ++k) W16(0x8019B4F4 + 2 * k, uint16_t(10 + k));
    for (uint32_t k = 0; k < 9; ++k) W16(0x8019B506 + 2 * k, uint16_t(20 + k));
    MenuTablesOnly();
    Call(DrawAttackDefencePage);
    auto digits = Columns(true);
    std::map<int, std::vector<int>> want;
    for (int k = 0; k < 9; ++k) {
        const int y = 46 + 18 * k;
        want[y] = k < 8 ? Join(Glyphs(108, 6), Glyphs(252, 6)) : Glyphs(252, 6);
    }
    EXPECT_EQ(digits, want);
    auto text = Columns(false);
    ASSERT_EQ(text.count(28), 1u);
    EXPECT_EQ(text[28].front(), 24);
    EXPECT_NE(std::find(text[28].begin(), text[28].end(), 168), text[28].end());
}
