/*
 * Measures how much of a text's glyph shapes shows in a read-back picture, by comparing pixels
 * with the font's ink colour. The public functions choose the font, palette row and cell width,
 * and Ink does the counting for them; MenuNumberInk gets there through MenuDigitInk.
 */
#include "tests/support/menu_ink.h"

#include <cstdlib>
#include <string>

#include "tools/lib/demo_menus.h"

namespace {

template <typename Glyph>
InkSeen Ink(const GameHarness::Picture& p, int x, int y, const std::vector<uint8_t>& codes, int clutRow, int cellW,
            Glyph glyph) {
    const uint16_t c = tools::DemoMenuPalette(clutRow)[1];
    auto shade = [](int c5) { return c5 / 32.0 * 104 * 2; };
    // Each 5-bit channel is scaled to the menus' colour: 31 becomes 31 / 32 * 208 = 201.5, matched
    // within 8.
    const double want[3] = {shade(c & 31), shade((c >> 5) & 31), shade((c >> 10) & 31)};
    int inkTotal = 0, inkShown = 0, emptyTotal = 0, emptyShown = 0;
    for (size_t i = 0; i < codes.size(); ++i) {
        const auto cell = glyph(codes[i]);
        for (int cy = 0; cy < 15; ++cy)
            for (int cx = 0; cx < cellW; ++cx) {
                const int px = x + 7 * int(i) + cx, py = y + cy;
                // Pixels off the picture count for neither share, so a text wholly outside scores
                // 0 ink.
                if (px < 0 || py < 0 || px >= p.w || py >= p.h) continue;
                const size_t at = (size_t(py) * size_t(p.w) + size_t(px)) * 4;
                const bool shows = std::abs(p.rgba[at] - want[0]) <= 8 && std::abs(p.rgba[at + 1] - want[1]) <= 8 &&
                                   std::abs(p.rgba[at + 2] - want[2]) <= 8;
                const uint8_t t = cell[size_t(cy * cellW + cx)];
                if (t == 1) {
                    ++inkTotal;
                    inkShown += shows;
                } else if (t == 0 && cx < 7) {
                    // Text cells are 8 wide but step by 7, so column 7 shares its pixels with the
                    // next glyph's column 0 and may rightly show ink.
                    ++emptyTotal;
                    emptyShown += shows;
                }
            }
    }
    return {inkTotal ? double(inkShown) / inkTotal : 0.0, emptyTotal ? double(emptyShown) / emptyTotal : 0.0};
}

}  // namespace

InkSeen MenuTextInk(const GameHarness::Picture& p, int x, int y, const std::vector<uint8_t>& codes) {
    return Ink(p, x, y, codes, tools::DEMO_TEXT_CLUT_ROW, 8, tools::DemoTextGlyph);
}

InkSeen MenuDigitInk(const GameHarness::Picture& p, int x, int y, const std::vector<uint8_t>& codes) {
    return Ink(p, x, y, codes, tools::DEMO_DIGIT_CLUT_ROW, 7, tools::DemoDigitGlyph);
}

InkSeen MenuNumberInk(const GameHarness::Picture& p, int x, int y, int32_t value, int width) {
    const std::string digits = std::to_string(value);
    // 42 in a width of 5 gives first = 3, so the digits start 21 pixels right of x.
    const int first = width - int(digits.size());
    std::vector<uint8_t> codes;
    for (char d : digits) codes.push_back(uint8_t(d - '0'));
    return MenuDigitInk(p, x + 7 * first, y, codes);
}
