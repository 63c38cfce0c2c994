// Screen texts: the nine label-set builders (positions, the strings of the
// current language copied whole, nothing more written), their traces, the
// language clamp, and the message windows' two frames with and without a
// title.
#include "game/menus/screen_text.h"

#include "core/call.h"
#include "game/menus/menu_frame.h"
#include "game/player/player_record.h"
#include "tests/game/menus/menu_fixture.h"
#include "tests/support/screen_layout.h"
#include "tools/lib/demo_menus.h"

namespace {

constexpr uint32_t LABELS = 0x80140000;

// Builds label sets at LABELS and checks them in RAM, or draws them in a message window and checks
// the quads. A label is 28 bytes: x and y of two bytes each, then 24 text codes.
struct ScreenTextTest : MenuFixture {
    uint32_t frames = 0;
    // The hook is a plain function, so the fixture comes back through self.
    static void CountFrames(uint8_t*, CpuState&, uint32_t, void* self) { ++static_cast<ScreenTextTest*>(self)->frames; }
    std::vector<MenuQuadSeen> Sprites() const {
        std::vector<MenuQuadSeen> out;
        // Quads come in draw order, the reverse of the order they were added within a depth;
        // inserting at the front restores the order the expectations index by.
        for (const MenuQuadSeen& q : Quads())
            if (q.depth == MENU_DEPTH_SPRITE) out.insert(out.begin(), q);
        return out;
    }
    size_t TextQuadsAt(int y) const {
        size_t n = 0;
        for (const MenuQuadSeen& q : Quads()) n += q.depth == MENU_DEPTH_TEXT && q.y0 == y;
        return n;
    }
};

TEST_F(ScreenTextTest, EachBuilderWritesItsLabelsAndNothingElse) {
    struct Case {
        HostFunction fn;
        uint32_t error;
        std::vector<uint32_t> strings;
        const char* trace;
    };
    const Case cases[] = {
        {InitCardCheckLabels, 0, {24, 25}, nullptr},
        {InitNoSaveFoundLabels, 0, {36, 32, 33}, "InitNoSaveFoundLabels\n"},
        {LoadMemCardErrorLabels, 0, {41, 42}, "LoadMemCardErrorLabels\n"},
        {InitSaveFailedLabels, 0, {26, 27, 10}, nullptr},
        {InitSpareCardLabels, 0, {30, 31, 38}, nullptr},
        {InitCardFullLabels, 0, {43, 44, 45}, nullptr},
        {InitSavingLabels, 0, {35}, nullptr},
        {InitLoadingLabels, 0, {37}, nullptr},
        {InitLoadFailedLabels, 1, {34, 27, 10}, nullptr},
        {InitLoadFailedLabels, 2, {40, 27, 10}, nullptr},  // the checksum error
        {InitLoadFailedLabels, 0, {40, 27, 10}, nullptr},
    };
    // Indexed by the number of labels, then by the label: three labels stand at 98, 113 and 128.
    // Row 0 is empty because each case has at least one string.
    const int16_t ys[4][3] = {{}, {112}, {105, 120}, {98, 113, 128}};
    for (uint16_t language : {uint16_t(0), uint16_t(2)}) {
        W16(PLAYER_RECORD + PLAYER_LANGUAGE, language);
        for (const Case& c : cases) {
            SCOPED_TRACE(std::to_string(language) + " " + std::to_string(c.strings[0]));
            // Refilled for each case, so a label left by the case before can't pass for a new one.
            // The longest set has three labels, which leaves a fourth slot to show a write past
            // the end.
            Ram_Fill(ram, LABELS, 0xEE, 4 * 28);
            Args(LABELS, c.error);
            const std::string out = CallCapture(c.fn);
            EXPECT_EQ(out, c.trace ? c.trace : "");
            const size_t n = c.strings.size();
            for (size_t i = 0; i < n; ++i) {
                const uint32_t label = LABELS + 28 * uint32_t(i);
                EXPECT_EQ(R16(label), 74u);
                EXPECT_EQ(int16_t(R16(label + 2)), ys[n][i]);
                // A language's strings take 1680 bytes, 70 texts of 24. Text 24 of language 2 is
                // thus 3360 + 576 bytes into the table.
                const uint32_t text = 0x80069878 + 1680 * uint32_t(language) + 24 * c.strings[i];
                EXPECT_EQ(ReadBytes(label + 4, 24), ReadBytes(text, 24));
                std::vector<uint8_t> want = tools::MenuText(tools::DemoScreenText(language, int(c.strings[i])));
                // The label holds all 24 codes, so a shorter text is padded with the end code 255
                // before comparing.
                want.resize(24, 255);
                EXPECT_EQ(ReadBytes(label + 4, 24), want) << "the demo's own text";
            }
            for (uint32_t b = 0; b < 28; ++b) ASSERT_EQ(R8(LABELS + 28 * uint32_t(n) + b), 0xEE);
        }
    }
    // Language 2's card check: 3360 bytes after language 0's strings.
    EXPECT_EQ(ScreenTextAddr(ram, 24), 0x80069878u + 3360 + 24 * 24);
    // The same address with text 24's offset already added: 0x80069878 + 0x240 is 0x80069AB8. Both
    // checks rely on language 2, left set by the loop's last pass.
    EXPECT_EQ(ScreenTextAddr(ram, 24), 0x80069AB8u + 3360);
}

// Language 7 must give the texts of language 0 for both labels; the second label's codes start at
// 28 + 4 = 32.
TEST_F(ScreenTextTest, ALanguageFromADamagedSaveReadsLanguageZero) {
    W16(PLAYER_RECORD + PLAYER_LANGUAGE, 7);
    Args(LABELS);
    Call(InitCardCheckLabels);
    EXPECT_EQ(ReadBytes(LABELS + 4, 24), ReadBytes(0x80069878 + 24 * 24, 24));
    EXPECT_EQ(ReadBytes(LABELS + 32, 24), ReadBytes(0x80069878 + 24 * 25, 24));
}

TEST_F(ScreenTextTest, AMessageWindowDrawsTwoFramesWithItsTitleLabelsAndWindow) {
    MenuFrame_SetHook(CountFrames, this);
    Args(LABELS);
    Call(InitCardFullLabels);
    struct Case {
        uint32_t title, n;
        bool titled;
    };
    // Titles 0 and 4 draw a heading, 6 and 9 none, whatever the number of lines. All cases share
    // the three labels built above, so n alone decides how many of them appear.
    for (Case c : {Case{4, 3, true}, Case{9, 3, false}, Case{9, 0, false}, Case{0, 0, true}, Case{6, 1, false}}) {
        SCOPED_TRACE(std::to_string(c.title) + " " + std::to_string(c.n));
        frames = 0;
        Args(c.title, LABELS, c.n, 56);
        StackArg(0, 80);
        StackArg(1, 206);
        StackArg(2, 80);
        StackArg(3, 2);
        StackArg(4, 0);
        Call(ShowMessageWindow);
        EXPECT_EQ(frames, 2u);
        EXPECT_EQ(cpu[SP], TEST_STACK);
        const auto s = Sprites();
        ASSERT_EQ(s.size(), c.titled ? 10u : 9u);
        size_t w = 0;
        if (c.titled) {
            // Title t takes record t + 1 of group 1, so title 4 is headed by record 5.
            const uint32_t record = Record(1, c.title + 1);
            EXPECT_EQ(s[0].x0, int16_t(R16(record)) - 6) << "the title's frame first";
            EXPECT_EQ(s[0].u0, 0);
            EXPECT_EQ(s[0].v0, 48);
            w = 1;
        }
        EXPECT_EQ(s[w].x0, 56) << "then the window";
        EXPECT_EQ(s[w].y0, 80);
        // The ninth piece is the bottom right corner. It ends at 262, so the extra width of 2 does
        // not move the window's right edge.
        EXPECT_EQ(s[w + 8].x1, 56 + 206);
        EXPECT_EQ(s[w + 8].y1, 80 + 80);
        // The extra width (2) widens the middle column, the extra height (0)
        // the middle row: each piece's own size plus the stretch of the
        // window's size past 94.
        const MenuSprite middle = ReadMenuSprite(ram, 0x80067B2C + 12), left = ReadMenuSprite(ram, 0x80067B2C + 3 * 12);
        EXPECT_EQ(s[w + 1].x1 - s[w + 1].x0, middle.w + (206 - 94) + 2) << "the top row's middle piece";
        // The window is 14 shorter than the natural 94, so the stretch is negative and the middle
        // row shrinks by 14.
        EXPECT_EQ(s[w + 3].y1 - s[w + 3].y0, left.h + (80 - 94) + 0) << "the middle row's left piece";
        const int ys[3] = {98, 113, 128};
        // Lines from n on must draw no text, though their labels are filled in.
        for (uint32_t i = 0; i < 3; ++i) {
            const size_t want = i < c.n ? tools::MenuText(tools::DemoScreenText(0, int(43 + i))).size() : 0;
            EXPECT_EQ(TextQuadsAt(ys[i]), want) << "line " << i;
        }
    }
    // The save screens' window: under record 4 of group 1.
    frames = 0;
    // No title is passed here: the line count follows the labels directly, and the heading is the
    // one title 3 would select by the rule above.
    Args(LABELS, 1, 56, 87);
    StackArg(0, 206);
    StackArg(1, 66);
    StackArg(2, 2);
    StackArg(3, 0);
    Call(ShowSaveMessageWindow);
    EXPECT_EQ(frames, 2u);
    const auto s = Sprites();
    ASSERT_EQ(s.size(), 10u);
    EXPECT_EQ(s[0].x0, int16_t(R16(Record(1, 4))) - 6);
    EXPECT_EQ(s[0].y0, int16_t(R16(Record(1, 4) + 2)) - 6);
    EXPECT_EQ(s[1].y0, 87);
    EXPECT_EQ(TextQuadsAt(98), tools::MenuText(tools::DemoScreenText(0, 43)).size());
}

}  // namespace
