// Menu texts and figures as a player sees them: how well the demo disc's
// menu fonts show a text or a number at a place of a read-back picture.
#pragma once
#include <cstdint>
#include <vector>

#include "tests/support/game_harness.h"

// The share of the glyphs' ink texels (7 pixels a glyph from the text's
// place) that show the font's ink (the palette's entry 1 at the menus'
// colour 104), and the share of their empty texels that show it too.
struct InkSeen {
    double ink = 0, stray = 0;
};
InkSeen MenuTextInk(const GameHarness::Picture& p, int x, int y, const std::vector<uint8_t>& codes);
// Codes of the digit font (0-9 the digits, 20 the separator), 7 pixels a
// glyph.
InkSeen MenuDigitInk(const GameHarness::Picture& p, int x, int y, const std::vector<uint8_t>& codes);
// A number as the menus lay it out with zero fill 0 and format 0:
// right-aligned in `width` places in the digit font; only its digits are
// looked at.
InkSeen MenuNumberInk(const GameHarness::Picture& p, int x, int y, int32_t value, int width);
// Most of the ink and hardly any stray.
inline bool Shows(const InkSeen& s) { return s.ink > 0.9 && s.stray < 0.1; }
