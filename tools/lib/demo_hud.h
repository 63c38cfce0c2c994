// The demo disc's HUD and screen overlays: the HudSprite and HudModel lists,
// the capture rectangle, the view-attached matrix and the GPU library's
// routine table in GAME.EXE; the overlay windows, the notice font, the
// message pictures and the sprite digits with their palettes in the start-up
// image stream (archive 5 file 47); a still picture in archive 6. All
// pictures are drawn from one small bitmap font of our own.
#pragma once
#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "tools/lib/demo_disc.h"
#include "tools/lib/image_stream_writer.h"

namespace tools {

// One glyph of the demo's 5 x 7 font (rows top down, bit 4 the left
// column); characters without a glyph are blank. Letters are upper case.
std::array<uint8_t, 7> DemoGlyph(char c);

// Video memory of the pictures (all 4-bit):
// - the overlay windows: page 55 (448, 256), texels u 128-159, v 192-223,
//   every texel palette index 1; palette (448, 495);
// - the notice font: page 29 (832, 256), 8 x 15 cells, 16 to a row, the
//   cell of code c at u = (c & 15) x 8, v = ((c >> 4) & 7) x 15; palette
//   (576, 509);
// - the message pictures: page 26 (640, 256), 128 x 14 each, message id n at
//   u = (n / 18) x 128, v = (n % 18) x 14; the sprite digits: page 27
//   (704, 256), 8 x 15 cells, digit d at v = 15 d, the blank at v = 150;
//   both with the palette (576, 510).
// Ink is palette index 1, its shadow index 2; index 0 is transparent. The
// ink is semi-transparent, so that the sprites' two passes leave the
// brighter of picture and scene.
constexpr uint16_t DEMO_HUD_MESSAGE_PAGE = 26, DEMO_HUD_DIGIT_PAGE = 27;
constexpr int DEMO_HUD_CLUT_X = 576, DEMO_HUD_CLUT_Y = 510;
constexpr int DEMO_NOTICE_CLUT_X = 576, DEMO_NOTICE_CLUT_Y = 509;
constexpr int DEMO_OVERLAY_CLUT_X = 448, DEMO_OVERLAY_CLUT_Y = 495;
constexpr uint16_t DEMO_HUD_INK = 0x8000 | 0x7BDE;     // near white, semi-transparent
constexpr uint16_t DEMO_HUD_SHADOW = 0x8000 | 0x0842;  // near black
constexpr uint16_t DEMO_OVERLAY_TEXEL = 0x8000 | 0x7FFF;
std::vector<ImageStreamBlock> DemoHudPictures();

// The message pictures' texts by id ("" for an id the demo does not use).
// Map m's module posts DEMO_MAP_MESSAGE_FIRST + m when it is entered.
constexpr uint8_t DEMO_MAP_MESSAGE_FIRST = 2;
std::string DemoHudMessageText(uint32_t id);
// The pictures are drawn with the font's 5 x 7 glyphs 6 texels apart, from
// row 3 of their 14, each with its shadow; the game draws one texel to a
// pixel of its 320 x 240 picture, two of the 640 x 480 window, which leaves
// letters 14 pixels high with strokes of 2 there. The level-up notice
// (message 0) is drawn in large letters: each pixel of the font a square of
// DEMO_LARGE_LETTER_SCALE texels, glyphs 6 x DEMO_LARGE_LETTER_SCALE apart,
// the text centred in the picture's 128 texels and filling its 14 rows
// (no room for a shadow): 28 pixels high in the window, strokes of 4.
constexpr uint32_t DEMO_LARGE_MESSAGE = 0;
constexpr int DEMO_LARGE_LETTER_SCALE = 2;

// The HudSprite list's screen places: the message (record 0), the amount's
// label (record 1) and its four digits (records 2-5, units at the right).
constexpr int16_t DEMO_MESSAGE_X = 96, DEMO_MESSAGE_Y = 40;
constexpr int16_t DEMO_AMOUNT_LABEL_X = 64, DEMO_AMOUNT_DIGITS_X = 200;
std::vector<uint8_t> DemoHudSprites();  // the 126 bytes of the seven records and the end byte

// The HudModel list (14 records and the end byte) in view space, screen
// pixels: HP and MP in their frames at the top left, the compass at the
// top right, the two bars in their frame along the bottom. All lit by
// light record DEMO_HUD_LIGHT, which lights from the eye.
// The places keep the HUD inside the still screens' picture, (32, 10) to
// (287, 239) on screen, whose bright pages then hide it, and keep the bars
// below the platform's notices (x 100 on, y 200-214).
struct DemoHudPlace {
    int16_t x, y, z;
};
constexpr uint32_t DEMO_HUD_LIGHT = 79;
constexpr DemoHudPlace DEMO_COMPASS_PLACE{264, 34, 48};  // the needle reaches 20 pixels round it
constexpr DemoHudPlace DEMO_HP_PLACE{44, 14, 16};  // the hundreds; tens and units 8 and 16 further
constexpr DemoHudPlace DEMO_MP_PLACE{80, 14, 16};
constexpr DemoHudPlace DEMO_GAUGE_PLACE{40, 219, 16};
constexpr DemoHudPlace DEMO_LIMIT_PLACE{40, 227, 16};
// The bars' frame: 212 x 20 pixels round both bars, 4 left of them and 3
// above the gauge.
constexpr int16_t DEMO_GAUGE_FRAME_W = 212, DEMO_GAUGE_FRAME_H = 20;
constexpr int16_t DEMO_DIGIT_ADVANCE = 8;
std::vector<uint8_t> DemoHudModels();

// The still screen of archive 6 file 120: one 4-bit 256 x 256 picture at
// (960, 256) with its palette at (576, 511), as a TIM chain. It stands
// among the pictures (the map objects' still pictures are file 120 + their
// number): archive 6's files are also the items' models, at index = item
// id, and the menus' item view reads file 0 as the model of item 0, the
// short sword.
constexpr uint32_t DEMO_STILL_SCREEN_FILE = 120;
std::vector<uint8_t> DemoStillScreenFile();

// The view-attached matrix (identity) and the capture rectangle (320, 0,
// 320, 240).
constexpr uint32_t DEMO_VIEW_ATTACHED_MATRIX = 0x800679F4;
constexpr uint32_t DEMO_CAPTURE_RECT = 0x80076378;
// The GPU library's routine table (its queue-add, table-walk and reset
// routines) and the word that points at it.
constexpr uint32_t DEMO_GPU_FUNCTION_TABLE = 0x80076158;

void DemoAddHud(DemoDisc& disc);

}  // namespace tools
