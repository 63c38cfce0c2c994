// The menu frame: number formatting, the label builder, the quads of the
// glyph, digit, cursor and frame drawers and the order they are drawn in,
// the bound of the menu's packet buffer, the frame pair's buffers, pulse
// and viewport, and a frame of text read back from Mesa against the font's
// own pixels placed by the drawing rules.
#include "game/menus/menu_frame.h"

#include <algorithm>

#include "core/arith.h"
#include "core/call.h"
#include "game/player/player_record.h"
#include "game/render/graphics.h"
#include "platform/gpu/vram.h"
#include "platform/input/pad.h"
#include "platform/render/frame.h"
#include "platform/render/render_context.h"
#include "tests/game/menus/menu_fixture.h"
#include "tools/lib/demo_menus.h"

namespace {

constexpr uint32_t TEXT = 0x80140000;  // clear of the packet buffers
constexpr uint32_t DEST = 0x80141000;
constexpr uint16_t TEXT_CLUT = 0x7C24, DIGIT_CLUT = 0x7C64;

struct MenuFrameTest : MenuFixture {
    std::vector<uint8_t> Format(int32_t value, int32_t width, uint32_t zero, uint32_t format) {
        Ram_Fill(ram, DEST - 8, 0xAA, 48);
        Args(U32(value), U32(width), zero, format);
        StackArg(0, DEST);
        Call(FormatNumberGlyphs);
        std::vector<uint8_t> out;
        for (uint32_t i = 0; i < 32; ++i) {
            out.push_back(R8(DEST + i));
            if (out.back() == 255) break;
        }
        return out;
    }
};

TEST_F(MenuFrameTest, FormatNumberGlyphsFillsMarksAndRightAlignsTheDigits) {
    struct Case {
        int32_t value, width;
        uint32_t zero, format;
        std::vector<uint8_t> codes;
    };
    const Case cases[] = {
        {0, 3, 0, 0, {10, 10, 0, 255}},
        {7, 3, 1, 0, {0, 0, 7, 255}},
        {12345, 3, 0, 0, {3, 4, 5, 255}},              // the lowest digits stay
        {5, 2, 0, 1, {19, 10, 5, 255}},                // count: x in front
        {5, 2, 0, 2, {10, 5, 13, 255}},                // gold: G behind
        {5, 2, 0, 3, {15, 16, 10, 5, 255}},            // MP in front
        {5, 2, 0, 4, {12, 18, 16, 10, 5, 255}},        // EXP in front
        {42, 3, 0, 5, {14, 17, 10, 4, 2, 255}},        // Lv in front
        {7, 2, 0, 6, {10, 7, 11, 255}},                // the token behind
        {123, 2, 0, 1, {1, 2, 3, 255}},                // the marker's place taken by a digit
        {0, 0, 0, 0, {255}},
        {9876543, 7, 0, 4, {12, 18, 16, 9, 8, 7, 6, 5, 4, 3, 255}},
        {40, 4, 1, 2, {0, 0, 4, 0, 13, 255}},
        {7, 1, 0, 0, {7, 255}},                        // one place: its digit
        {7, 0, 0, 1, {7, 255}},                        // the count's one place
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Format(c.value, c.width, c.zero, c.format), c.codes)
            << c.value << " width " << c.width << " format " << c.format;
        for (uint32_t i = 1; i <= 8; ++i) EXPECT_EQ(R8(DEST - i), 0xAA) << "nothing before the array";
    }
}

TEST_F(MenuFrameTest, FormatNumberGlyphsWritesNothingLeftOfTheArray) {
    // A width of -1 leaves formats 2 and 6 no place for their marker: the
    // console wrote it into the byte before the array.
    for (uint32_t format : {2u, 6u}) {
        EXPECT_EQ(Format(5, -1, 0, format), std::vector<uint8_t>{255}) << format;
        for (uint32_t i = 1; i <= 8; ++i) EXPECT_EQ(R8(DEST - i), 0xAA) << format;
    }
    // A width below the markers' places writes no terminator either.
    Format(5, -3, 0, 0);
    for (uint32_t i = 0; i < 16; ++i) EXPECT_EQ(R8(DEST - 8 + i), 0xAA) << i;
}

TEST_F(MenuFrameTest, GlyphStringsBuildOneQuadPerCodeFromTheFontGrid) {
    MenuTablesOnly();
    // "Az" and the same letters with bit 7 set.
    PutText(TEXT, 40, 50, {'A', 'z', 0x80 | 'A', 0x80 | 'z'});
    Args(MENU_FONT_TEXT, TEXT);
    Call(DrawGlyphString);
    const auto quads = Quads();
    ASSERT_EQ(quads.size(), 4u);
    // One depth: the first added is drawn last.
    for (size_t k = 0; k < 4; ++k) {
        const MenuQuadSeen& q = quads[3 - k];
        const uint8_t code = k % 2 == 0 ? 'A' : 'z';
        SCOPED_TRACE(k);
        EXPECT_TRUE(q.rectangle);
        EXPECT_EQ(q.depth, MENU_DEPTH_TEXT);
        EXPECT_EQ(q.code, 0x2C);
        EXPECT_EQ(q.r, 104);
        EXPECT_EQ(q.g, 104);
        EXPECT_EQ(q.b, 104);
        EXPECT_EQ(q.x0, 40 + 7 * int(k));
        EXPECT_EQ(q.x1, 48 + 7 * int(k));
        EXPECT_EQ(q.y0, 50);
        EXPECT_EQ(q.y1, 65);
        EXPECT_EQ(q.u0, (code & 15) * 8);
        EXPECT_EQ(q.v0, (code >> 4) * 15);
        EXPECT_EQ(q.u1, q.u0 + 8);
        EXPECT_EQ(q.v1, q.v0 + 15);
        EXPECT_EQ(q.tpage, tools::DEMO_FONT_TPAGE);
        EXPECT_EQ(q.clut, TEXT_CLUT);
    }

    // A text whose first code ends it draws nothing; 24 codes and no end
    // draw exactly 24.
    MenuTablesOnly();
    PutText(TEXT, 0, 0, {255, 'A'});
    Args(MENU_FONT_TEXT, TEXT);
    Call(DrawGlyphString);
    EXPECT_TRUE(Quads().empty());
    PutText(TEXT, 0, 0, std::vector<uint8_t>(24, 'B'));
    W8(TEXT + 28, 'C');  // the byte after the 24 codes
    Args(MENU_FONT_TEXT, TEXT);
    Call(DrawGlyphString);
    EXPECT_EQ(Quads().size(), 24u);
}

TEST_F(MenuFrameTest, DigitStringsTakeTheirTwoColumns) {
    MenuTablesOnly();
    PutText(TEXT, 100, 20, {0, 9, 10, 11, 19});
    Args(MENU_FONT_DIGITS, TEXT);
    Call(DrawDigitString);
    const auto quads = Quads();
    ASSERT_EQ(quads.size(), 5u);
    const int us[5] = {128, 128, 128, 135, 135}, vs[5] = {0, 135, 150, 0, 120};
    for (size_t k = 0; k < 5; ++k) {
        const MenuQuadSeen& q = quads[4 - k];
        SCOPED_TRACE(k);
        EXPECT_EQ(q.u0, us[k]);
        EXPECT_EQ(q.v0, vs[k]);
        EXPECT_EQ(q.u1, us[k] + 7);
        EXPECT_EQ(q.v1, vs[k] + 15);
        EXPECT_EQ(q.x0, 100 + 7 * int(k));
        EXPECT_EQ(q.x1, 107 + 7 * int(k));
        EXPECT_EQ(q.clut, DIGIT_CLUT);
        EXPECT_EQ(q.depth, MENU_DEPTH_TEXT);
    }
}

TEST_F(MenuFrameTest, CursorsStandLeftOfTheirTextAndFramesAroundIt) {
    MenuTablesOnly();
    PutText(TEXT, 130, 146, {});
    for (int32_t pulse : {0, 3, 7}) {
        MenuTablesOnly();
        W32(MENU_PULSE, U32(pulse));
        Args(MENU_SPRITE_CURSOR, TEXT);
        Call(DrawMenuCursor);
        const auto q = Quads();
        ASSERT_EQ(q.size(), 1u);
        SCOPED_TRACE(pulse);
        EXPECT_EQ(q[0].clut, 0x7D24 + 64 * pulse) << "CLUT row 500 + pulse at x 576";
        EXPECT_EQ(q[0].u0, 16 * pulse);
        EXPECT_EQ(q[0].u1, 16 * pulse + 12);
        EXPECT_EQ(q[0].v0, 0);
        EXPECT_EQ(q[0].v1, 13);
        EXPECT_EQ(q[0].x0, 130 - 12 - 8);
        EXPECT_EQ(q[0].x1, 130 - 8);
        EXPECT_EQ(q[0].y0, 146);
        EXPECT_EQ(q[0].y1, 159);
        EXPECT_EQ(q[0].r, 64);
        EXPECT_EQ(q[0].g, 64);
        EXPECT_EQ(q[0].b, 64);
        EXPECT_EQ(q[0].code, 0x2C);
        EXPECT_EQ(q[0].depth, MENU_DEPTH_SPRITE);
    }

    MenuTablesOnly();
    W32(MENU_PULSE, 5);
    Args(MENU_SPRITE_CURSOR, TEXT);
    Call(DrawMenuCursorDim);
    Args(MENU_FRAME_LABEL_CHOSEN, TEXT);
    Call(DrawLabelFrame);
    const auto q = Quads();
    ASSERT_EQ(q.size(), 2u);
    const MenuQuadSeen& dim = q[1];  // added first, drawn last
    EXPECT_EQ(dim.clut, 0x7D24) << "no animation";
    EXPECT_EQ(dim.u0, 0);
    EXPECT_EQ(dim.x0, 130 - 12 - 7);
    EXPECT_EQ(dim.x1, 130 - 7);
    EXPECT_EQ(dim.r, 56);
    EXPECT_EQ(dim.g, 56);
    EXPECT_EQ(dim.b, 56);
    const MenuQuadSeen& frame = q[0];
    EXPECT_TRUE(frame.Semi());
    EXPECT_EQ(frame.code, 0x2E);
    EXPECT_EQ(frame.r, 255);
    EXPECT_EQ(frame.x0, 124);
    EXPECT_EQ(frame.y0, 140);
    EXPECT_EQ(frame.x1, 124 + int(R16(MENU_FRAME_LABEL_CHOSEN + GF_W)));
    EXPECT_EQ(frame.y1, 140 + int(R16(MENU_FRAME_LABEL_CHOSEN + GF_H)));
    EXPECT_EQ(frame.u0, 80);
    EXPECT_EQ(frame.v0, 16);
    EXPECT_EQ(frame.tpage, R16(MENU_FRAME_LABEL_CHOSEN));
    EXPECT_EQ(frame.clut, R16(MENU_FRAME_LABEL_CHOSEN + 2));
    EXPECT_EQ(frame.depth, MENU_DEPTH_SPRITE);
}

TEST_F(MenuFrameTest, QuadsOfOneDepthLieInReverseOrderAndTextOverSprites) {
    MenuTablesOnly();
    PutText(TEXT, 60, 60, {'A'});
    Args(MENU_FRAME_ENTRY, TEXT);
    Call(DrawLabelFrame);  // depth 20, first
    Args(MENU_SPRITE_CURSOR, TEXT);
    Call(DrawMenuCursor);  // depth 20, second
    Args(MENU_FONT_TEXT, TEXT);
    Call(DrawGlyphString);  // depth 10
    const auto q = Quads();
    ASSERT_EQ(q.size(), 3u);
    EXPECT_EQ(q[0].clut & 0xFFC0, 0x7D00) << "the cursor, added last at 20, is drawn first";
    EXPECT_TRUE(q[1].Semi()) << "then the frame, added first at 20";
    EXPECT_EQ(q[2].depth, MENU_DEPTH_TEXT) << "the text over both";
    const uint32_t start = R32(PACKET_BUFFERS + PB_START);
    EXPECT_EQ(R32(MENU_PRIM_POINTER), start + 3 * 40);
    EXPECT_EQ(R32(PACKET_BUFFERS + PB_CURRENT), start + 3 * 40) << "the buffer's current word follows";
}

TEST_F(MenuFrameTest, QuadsPastTheBufferEndAreNeitherBuiltNorLinked) {
    MenuTablesOnly();
    // Menu mode's first buffer: 25600 bytes, the second buffer after it.
    const uint32_t start = R32(PACKET_BUFFERS + PB_START), end = start + 25600;
    W32(PACKET_BUFFERS + PB_END, end);
    Ram_Fill(ram, end, 0x5A, 256);
    W32(MENU_PRIM_POINTER, end - 100);  // room for two quads
    PutText(TEXT, 0, 0, {'a', 'b', 'c', 'd', 'e'});
    Args(MENU_FONT_TEXT, TEXT);
    Call(DrawGlyphString);
    EXPECT_EQ(Quads().size(), 2u);
    EXPECT_EQ(R32(MENU_PRIM_POINTER), end - 20);
    for (uint32_t i = 0; i < 256; ++i) ASSERT_EQ(R8(end + i), 0x5A) << "byte " << i << " past the buffer";
    // AddMenuQuad alone at the end changes nothing.
    const uint32_t link = R32(R32(CURRENT_ORDERING_TABLE) + 4 * 20);
    Args(20);
    Call(AddMenuQuad);
    EXPECT_EQ(R32(MENU_PRIM_POINTER), end - 20);
    EXPECT_EQ(R32(R32(CURRENT_ORDERING_TABLE) + 4 * 20), link);
    // 640 quads fill a whole buffer.
    W32(MENU_PRIM_POINTER, start);
    W32(PACKET_BUFFERS + PB_CURRENT, start);
    PutText(TEXT, 0, 0, std::vector<uint8_t>(24, 'x'));
    for (int i = 0; i < 30; ++i) {
        Args(MENU_FONT_TEXT, TEXT);
        Call(DrawGlyphString);
    }
    EXPECT_EQ(R32(MENU_PRIM_POINTER), end);
    for (uint32_t i = 0; i < 256; ++i) ASSERT_EQ(R8(end + i), 0x5A) << "byte " << i << " past the buffer";
}

TEST_F(MenuFrameTest, BuildTextLabelCopiesTheRecordAndSetsTheListLayout) {
    constexpr uint32_t LABEL = 0x80142000;
    for (int16_t language : {int16_t(0), int16_t(2)}) {
        W16(PLAYER_RECORD + PLAYER_LANGUAGE, uint16_t(language));
        const uint32_t record = 0x80067B98 + 2464 * uint32_t(language) + 308 * 1 + 28 * 4;
        // Bytes after the end code are copied as they are.
        W8(record + 4 + 20, 0x33);
        Ram_Fill(ram, LABEL, 0xEE, 40);
        Args(LABEL, 1, 3);
        Call(BuildTextLabel);
        EXPECT_EQ(R16(LABEL), 17u);
        EXPECT_EQ(R16(LABEL + 2), 19u);
        EXPECT_EQ(ReadBytes(LABEL + 4, 24), ReadBytes(record + 4, 24)) << language;
        EXPECT_EQ(R8(LABEL + 24), 0x33);
        EXPECT_EQ(ReadBytes(LABEL + 28, 8), (std::vector<uint8_t>{42, 159, 0, 4, 0, 0, 0, 20}));
        EXPECT_EQ(R8(LABEL + 36), 0xEE) << "36 bytes and no more";
    }
}

TEST_F(MenuFrameTest, ALanguageOutsideTheThreeReadsLanguageZero) {
    constexpr uint32_t LABEL = 0x80142000;
    const std::vector<uint8_t> zero = ReadBytes(0x80067B98 + 308 * 6 + 28 + 4, 24);
    for (int16_t language : {int16_t(3), int16_t(7), int16_t(-1), int16_t(0x0101)}) {
        W16(PLAYER_RECORD + PLAYER_LANGUAGE, uint16_t(language));
        EXPECT_EQ(MenuLanguage(ram), 0u) << language;
        Args(LABEL, 6, 0);
        Call(BuildTextLabel);
        EXPECT_EQ(ReadBytes(LABEL + 4, 24), zero) << language;
    }
    W16(PLAYER_RECORD + PLAYER_LANGUAGE, 2);
    EXPECT_EQ(MenuStringRecord(ram, 7, 3), 0x80067B98u + 2 * 2464 + 7 * 308 + 3 * 28);
}

// InitMenuQuad at the prim pointer: the tag's word count 9, the code 0x2C
// and the colour 104, 104, 104, whatever the bytes held.
TEST_F(MenuFrameTest, InitMenuQuadWritesTheWordCountCodeAndShade) {
    MenuTablesOnly();
    const uint32_t p = R32(MENU_PRIM_POINTER);
    Ram_Fill(ram, p, 0xEE, 40);
    Call(InitMenuQuad);
    EXPECT_EQ(R8(p + 3), 9u);
    EXPECT_EQ(R8(p + 4), 104u);
    EXPECT_EQ(R8(p + 5), 104u);
    EXPECT_EQ(R8(p + 6), 104u);
    EXPECT_EQ(R8(p + 7), 0x2Cu);
    EXPECT_EQ(R8(p + 8), 0xEEu) << "the rest is the drawer's";
}

TEST_F(MenuFrameTest, FramesAlternateTheBuffersAndThePulseRisesFallsAndStops) {
    W32(MENU_PULSE, 0);
    W32(MENU_PULSE_DIRECTION, 0);
    std::vector<int32_t> pulses, directions;
    for (int frame = 0; frame < 17; ++frame) {
        W16(MENU_BACKGROUND_RECT, 0x1234);
        const uint32_t index = uint32_t(frame & 1);  // the set-up leaves 255: the first frame draws buffer 0
        W32(PACKET_BUFFERS + 12 * index + PB_CURRENT, 0x80100000);
        Call(BeginMenuFrame);
        SCOPED_TRACE(frame);
        ASSERT_EQ(R8(FRAME_BUFFER_INDEX), index);
        EXPECT_EQ(R32(CURRENT_PACKET_BUFFER), PACKET_BUFFERS + 12 * index);
        const uint32_t table = FRAME_ORDERING_TABLES + 0x8000 * index;
        EXPECT_EQ(R32(CURRENT_ORDERING_TABLE), table);
        EXPECT_EQ(R32(table + 4 * 8191), (table + 4 * 8190) & 0xFFFFFF) << "the table is cleared";
        const uint32_t start = R32(PACKET_BUFFERS + 12 * index + PB_START);
        EXPECT_EQ(R32(PACKET_BUFFERS + 12 * index + PB_CURRENT), start);
        EXPECT_EQ(R32(MENU_PRIM_POINTER), start);
        EXPECT_EQ(R16(MENU_BACKGROUND_RECT), 0u);
        EXPECT_EQ(R16(MENU_BACKGROUND_RECT + 2), index ? 240u : 0u);
        pulses.push_back(S32(R32(MENU_PULSE)));
        directions.push_back(S32(R32(MENU_PULSE_DIRECTION)));
        Call(EndMenuFrame);
        EXPECT_FALSE(FrameOpen);
        EXPECT_EQ(cpu[SP], TEST_STACK);
    }
    EXPECT_EQ(pulses, (std::vector<int32_t>{1, 2, 3, 4, 5, 6, 7, 7, 6, 5, 4, 3, 2, 1, 0, 0, 0}));
    // Falling onto 0 is still falling: only a step below 0 stops the pulse.
    EXPECT_EQ(directions, (std::vector<int32_t>{0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 1, 1, 1, 1, -1, -1}));
    EXPECT_EQ(S32(R32(MENU_PULSE_DIRECTION)), -1);
}

// The menu frame's end refreshes the display as the GPU library does: the
// platform's frame callback once a frame, while the frame is still open
// (after the read-back, before the wait and the frame end).
int g_presents = 0, g_presentsInOpenFrame = 0;
void CountPresent() {
    ++g_presents;
    if (FrameOpen && !FramebufferDirty) ++g_presentsInOpenFrame;
}

TEST_F(MenuFrameTest, EachMenuFrameCallsThePresentHookOnceBeforeItEnds) {
    g_presents = g_presentsInOpenFrame = 0;
    PresentHook = CountPresent;
    for (int frame = 0; frame < 3; ++frame) {
        Call(BeginMenuFrame);
        FramebufferDirty = true;
        Call(EndMenuFrame);
    }
    PresentHook = nullptr;
    EXPECT_EQ(g_presents, 3);
    EXPECT_EQ(g_presentsInOpenFrame, 3);
}

TEST_F(MenuFrameTest, WidescreenMenusKeepTheLargestCentredFourByThreeArea) {
    struct Case {
        int w, h;
        GR_Viewport v;
    };
    // A window narrower than 4:3 gets the full width and bars above and
    // below, never a viewport starting left of the window.
    const Case cases[] = {{1920, 1080, {240, 0, 1440, 1080}}, {600, 1000, {0, 275, 600, 450}},
                          {640, 480, {0, 0, 640, 480}}};
    for (const Case& c : cases) {
        WidescreenEnabled = 1;
        RenderWidth = c.w;
        RenderHeight = c.h;
        Call(BeginMenuFrame);
        const GR_Viewport got = FrameViewport;
        RenderWidth = W;
        RenderHeight = H;
        FrameViewport = GR_Viewport{0, 0, W, H};
        Call(EndMenuFrame);
        EXPECT_EQ(got.x, c.v.x) << c.w << " x " << c.h;
        EXPECT_EQ(got.y, c.v.y) << c.w << " x " << c.h;
        EXPECT_EQ(got.w, c.v.w) << c.w << " x " << c.h;
        EXPECT_EQ(got.h, c.v.h) << c.w << " x " << c.h;
    }
    // Without widescreen the frame keeps the platform's own viewport.
    WidescreenEnabled = 0;
    RenderWidth = 800;
    RenderHeight = 480;
    Call(BeginMenuFrame);
    const GR_Viewport got = FrameViewport;
    RenderWidth = W;
    RenderHeight = H;
    FrameViewport = GR_Viewport{0, 0, W, H};
    Call(EndMenuFrame);
    EXPECT_EQ(got.x, 80);
    EXPECT_EQ(got.w, 640);
}

// Expected colour of a texel of the demo font drawn at the menus' colour
// 104 (the texture modulated, 128 being its own colour).
RenderFixture::Rgb Shade(uint16_t texel) {
    return {ToByte(Modulate(texel & 31, 104, 2)), ToByte(Modulate((texel >> 5) & 31, 104, 2)),
            ToByte(Modulate((texel >> 10) & 31, 104, 2))};
}

TEST_F(MenuFrameTest, GlyphsDrawTheFontsPixelsWhereTheRulesPutThem) {
    // The first frame after the set-up shows the other display area.
    Call(BeginMenuFrame);
    Call(EndMenuFrame);
    const std::vector<uint8_t> text = tools::MenuText("Hgé");
    const std::vector<uint8_t> digits = {4, 2, 13};
    PutText(TEXT, 40, 50, text);
    PutText(TEXT + 28, 60, 100, digits);
    Call(BeginMenuFrame);
    Args(MENU_FONT_TEXT, TEXT);
    Call(DrawGlyphString);
    Args(MENU_FONT_DIGITS, TEXT + 28);
    Call(DrawDigitString);
    Call(EndMenuFrame);
    const Picture p = ReadPicture();
    ASSERT_EQ(p.w, 320);
    ASSERT_EQ(p.h, 240);

    auto check = [&](int x0, int y0, const uint8_t* cell, int cellW, const std::array<uint16_t, 16>& palette,
                     const char* what) {
        int ink = 0;
        for (int y = 0; y < 15; ++y) {
            for (int x = 0; x < cellW; ++x) {
                const uint8_t index = cell[y * cellW + x];
                const Rgb got = p.At(x0 + x, y0 + y);
                if (index == 0) {
                    EXPECT_LE(got.r + got.g + got.b, 12) << what << " transparent at " << x << "," << y;
                } else {
                    const Rgb want = Shade(palette[index]);
                    EXPECT_RGB_NEAR(got, want.r, want.g, want.b, 6, what << " at " << x << "," << y);
                    if (index == 1) ++ink;
                }
            }
        }
        EXPECT_GT(ink, 8) << what;
    };
    const auto textPalette = tools::DemoMenuPalette(tools::DEMO_TEXT_CLUT_ROW);
    const auto digitPalette = tools::DemoMenuPalette(tools::DEMO_DIGIT_CLUT_ROW);
    for (size_t i = 0; i < text.size(); ++i)
        check(40 + 7 * int(i), 50, tools::DemoTextGlyph(text[i]).data(), 8, textPalette, "text glyph");
    for (size_t i = 0; i < digits.size(); ++i)
        check(60 + 7 * int(i), 100, tools::DemoDigitGlyph(digits[i]).data(), 7, digitPalette, "digit glyph");
    // Nothing else on the screen.
    for (int y = 0; y < 240; y += 3)
        for (int x = 0; x < 320; x += 3) {
            const bool inText = y >= 50 && y < 65 && x >= 40 && x < 40 + 7 * 3 + 1;
            const bool inDigits = y >= 100 && y < 115 && x >= 60 && x < 60 + 7 * 3;
            if (inText || inDigits) continue;
            const Rgb got = p.At(x, y);
            ASSERT_LE(got.r + got.g + got.b, 12) << x << "," << y;
        }
}

}  // namespace
