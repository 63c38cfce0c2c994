// The demo disc's menus: the executable's button assignments and menu
// tables (the sprite table, the menu strings and screen texts of three
// languages, the item and spell names), and the menu pictures of the
// start-up image stream: a small bitmap font of our own (the text font's
// 16 x 8 cells and the digit font's two columns), the cursor's eight
// frames, the label and entry frames, the list panel and the nine window
// pieces, with their palettes. The menu sounds are the common bank's
// (tools/lib/demo_sound.h).
#pragma once
#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "tools/lib/demo_disc.h"
#include "tools/lib/image_stream_writer.h"

namespace tools {

// Languages of the demo's tables: 0 English, 1 French, 2 German.
constexpr int DEMO_LANGUAGES = 3;


// A text of the demo's tables as glyph codes, without an end code. The text
// font has the game's own layout, which the game writes itself (the save
// list's names, HP and MP): capitals A-Z at codes 0-25, digits at 32-41;
// our other characters and the accented letters of French and German fill
// the other cells.
std::vector<uint8_t> MenuText(const std::string& utf8);

// The VRAM layout of the menu pictures. The text font is 4-bit on texture
// page 5 (x 320, y 0); the digit font lies on the same page at u 128; the
// cursor, frames, panels and window pieces are 4-bit on page 6 (x 384,
// y 0), blended half and half where semi-transparent. Palettes: rows
// 496-499 at x 576 (text, digits, frames), the cursor's rows 500-507.
constexpr uint16_t DEMO_FONT_TPAGE = 5;
constexpr uint16_t DEMO_SPRITE_TPAGE = 6;
constexpr int DEMO_MENU_CLUT_X = 576;
constexpr int DEMO_TEXT_CLUT_ROW = 496, DEMO_DIGIT_CLUT_ROW = 497, DEMO_FRAME_CLUT_ROW = 498;
constexpr int DEMO_CURSOR_CLUT_ROW = 500;
inline uint16_t ClutWord(int x, int y) { return uint16_t((y << 6) | (x >> 4)); }

// One cell of the text font (8 x 15, code & 127) and of the digit font
// (7 x 15, codes 0-20) as palette indices (0 transparent, 1 ink, 2 shadow),
// row by row.
std::array<uint8_t, 8 * 15> DemoTextGlyph(uint8_t code);
std::array<uint8_t, 7 * 15> DemoDigitGlyph(uint8_t code);
// The palettes (16 colours each) of rows 496-507.
std::array<uint16_t, 16> DemoMenuPalette(int row);
// The cursor's frame k (0-7) as its sprite record shows it: 12 x 13 palette
// indices, row by row (frame 0 the resting cursor and the option switches'
// marker, 1-7 the pulse's arrow).
constexpr int DEMO_CURSOR_W = 12, DEMO_CURSOR_H = 13;
std::array<uint8_t, DEMO_CURSOR_W * DEMO_CURSOR_H> DemoCursorTexels(int frame);

// The start-up stream's blocks of the menu pictures and palettes.
std::vector<ImageStreamBlock> DemoMenuPictures();

// The tables' contents, for tests and for other areas that show them.
// Group g's record r of language l: position and text.
struct DemoMenuString {
    int16_t x, y;
    std::string text;
};
DemoMenuString DemoMenuStringAt(int language, int group, int record);
std::string DemoScreenText(int language, int k);
std::string DemoItemName(int language, int item);
std::string DemoSpellName(int language, int spell);

// Where the names lie in the executable (24 codes a name): 120 items and
// 20 spells per language.
constexpr uint32_t DEMO_ITEM_NAME_TABLE = 0x8006AC28;
constexpr uint32_t DEMO_SPELL_NAME_TABLE = 0x8006CDE8;
constexpr uint32_t DEMO_ITEM_NAMES = 120, DEMO_SPELL_NAMES = 20, DEMO_NAME_CODES = 24;

void DemoAddMenus(DemoDisc& disc);

}  // namespace tools
