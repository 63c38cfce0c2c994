// The menu frame: every menu screen draws itself as flat textured quads over
// the kept game picture. BeginMenuFrame opens a frame, the drawers build
// 40-byte quads at MenuPrimPointer and link them into the current ordering
// table, EndMenuFrame paces the frame, loads the saved picture under
// everything and hands the table to the GPU library. Also here: the glyph,
// digit, cursor and frame drawers, number formatting and the label builder,
// with the executable's sprite and menu string tables they read.
#pragma once
#include <cstdint>

#include "core/cpu_state.h"

// ---- Menu words of the small-data area ------------------------------------
constexpr uint32_t MENU_PRIM_POINTER = 0x800763B0;       // u32, where the next quad is built
constexpr uint32_t MENU_PULSE = 0x80076330;              // s32, cursor animation step 0..7
constexpr uint32_t MENU_PULSE_DIRECTION = 0x80076334;    // s32, 0 rising, 1 falling, -1 stopped
constexpr uint32_t MENU_BACKGROUND_PIXELS = 0x800763B8;  // u32, the saved 320 x 240 picture
constexpr uint32_t MENU_BACKGROUND_RECT = 0x800763BC;    // 4 x s16 x, y, w, h of its VRAM rectangle
constexpr int32_t MENU_PULSE_STEPS = 8;

// ---- Menu quad: one textured four-point polygon (GPU code 0x2C) ------------
constexpr uint32_t MENU_QUAD_SIZE = 40;
constexpr uint32_t MENU_QUAD_WORDS = 9;  // tag length byte
constexpr uint8_t MENU_QUAD_CODE = 0x2C;
constexpr uint8_t MENU_QUAD_SEMI_TRANSPARENT = 0x02;
constexpr uint8_t MENU_QUAD_SHADE = 104;  // a little darker than the texture
enum : uint32_t {
    MQ_TAG = 0,
    MQ_RGB = 4,
    MQ_CODE = 7,
    MQ_XY0 = 8,  // top left
    MQ_UV0 = 12,
    MQ_CLUT = 14,
    MQ_XY1 = 16,  // top right
    MQ_UV1 = 20,
    MQ_TPAGE = 22,
    MQ_XY2 = 24,  // bottom left
    MQ_UV2 = 28,
    MQ_XY3 = 32,  // bottom right
    MQ_UV3 = 36,
};
// Ordering-table depths: text over sprites, frames and panels.
constexpr uint32_t MENU_DEPTH_TEXT = 10;
constexpr uint32_t MENU_DEPTH_SPRITE = 20;

// ---- GlyphFont: a named rectangle of texture (12 bytes) --------------------
constexpr uint32_t GLYPH_FONT_SIZE = 12;
enum : uint32_t { GF_TPAGE = 0, GF_CLUT = 2, GF_U = 4, GF_V = 6, GF_W = 8, GF_H = 10 };

// ---- MenuSpriteTable: 20 GlyphFont records of the executable --------------
constexpr uint32_t MENU_SPRITE_TABLE = 0x80067AA8;
constexpr uint32_t MENU_SPRITE_COUNT = 20;
constexpr uint32_t MENU_FONT_DIGITS = 0x80067AA8;
constexpr uint32_t MENU_FONT_TEXT = 0x80067AB4;
constexpr uint32_t MENU_SPRITE_CURSOR = 0x80067AC0;
constexpr uint32_t MENU_FRAME_LABEL = 0x80067ACC;         // two-choice prompts
constexpr uint32_t MENU_FRAME_LABEL_CHOSEN = 0x80067AD8;
constexpr uint32_t MENU_FRAME_ENTRY = 0x80067AE4;         // titles and entries
constexpr uint32_t MENU_FRAME_ENTRY_CHOSEN = 0x80067AF0;
constexpr uint32_t MENU_PANEL_TOP = 0x80067AFC;
constexpr uint32_t MENU_PANEL_ROW = 0x80067B08;
constexpr uint32_t MENU_PANEL_BOTTOM = 0x80067B14;
constexpr uint32_t MENU_PANEL_ROW_CURSOR = 0x80067B20;
constexpr uint32_t MENU_WINDOW_PIECES = 0x80067B2C;       // 9 pieces, row by row
constexpr uint32_t MENU_WINDOW_PIECE_COUNT = 9;
// The cursor's CLUT rows 500-507 at x 576, one per pulse step.
constexpr uint16_t MENU_CURSOR_CLUT = 0x7D24;
constexpr uint16_t MENU_CURSOR_CLUT_STEP = 64;

// ---- GlyphText: s16 x, s16 y, 24 glyph codes (255 ends) --------------------
constexpr uint32_t GLYPH_TEXT_SIZE = 28;
constexpr uint32_t GLYPH_TEXT_CODES = 24;
enum : uint32_t { GT_X = 0, GT_Y = 2, GT_CODES = 4 };
constexpr uint8_t GLYPH_END = 255;
constexpr int32_t GLYPH_ADVANCE = 7;
// Text font: cells of 8 x 15 from the texture page's origin, 16 columns by
// 8 rows (bit 7 of a code is ignored). Digit font: codes 0-10 in a column of
// 15-pixel cells at the font's u, codes 11 and up in a second column 7 to
// the right.
constexpr int32_t GLYPH_CELL_W = 8, GLYPH_CELL_H = 15;
constexpr uint8_t DIGIT_BLANK = 10;
constexpr uint8_t DIGIT_FIRST_MARKER = 11;
constexpr int32_t DIGIT_MARKER_COLUMN = 7;

// ---- MenuLabel: a GlyphText and eight layout bytes (the head of a MenuList) -
constexpr uint32_t MENU_LABEL_SIZE = 36;
enum : uint32_t {
    ML_LIST_X = 28,
    ML_LIST_Y = 29,
    ML_ENTRIES = 30,
    ML_ROWS = 31,
    ML_FIRST = 32,
    ML_CURSOR = 33,
    ML_CURSOR_ROW = 34,
    ML_NAME_CODES = 35,
};

// ---- MenuStringTable: 3 languages x 8 groups x 11 GlyphText records --------
constexpr uint32_t MENU_STRING_TABLE = 0x80067B98;
constexpr uint32_t MENU_STRING_GROUPS = 8;
constexpr uint32_t MENU_STRING_RECORDS = 11;  // record 0 the title, 1-10 the entries
constexpr uint32_t MENU_STRING_GROUP_SIZE = MENU_STRING_RECORDS * GLYPH_TEXT_SIZE;      // 308
constexpr uint32_t MENU_STRING_LANGUAGE_SIZE = MENU_STRING_GROUPS * MENU_STRING_GROUP_SIZE;  // 2464
constexpr uint32_t MENU_LANGUAGES = 3;
enum MenuStringGroup : uint32_t {
    MENU_GROUP_PAGES = 0,
    MENU_GROUP_SYSTEM = 1,
    MENU_GROUP_OPTIONS = 2,
    MENU_GROUP_SHOP = 3,
    MENU_GROUP_BUY_ONLY_SHOP = 4,
    MENU_GROUP_EXCHANGE = 5,
    MENU_GROUP_TITLE = 6,
    MENU_GROUP_LANGUAGE = 7,
};

// The language the menus read their tables in: the player's s16 language
// index, or language 0 when it holds anything but 0, 1 or 2 (an index from a
// damaged save would address past the three language blocks).
uint32_t MenuLanguage(const uint8_t* ram);
// Record r of group g of the current language in MenuStringTable.
uint32_t MenuStringRecord(const uint8_t* ram, uint32_t group, uint32_t record);

// ---- Routines (HostFunction) -----------------------------------------------
void BeginMenuFrame(uint8_t* ram, CpuState& cpu);
void EndMenuFrame(uint8_t* ram, CpuState& cpu);
void InitMenuQuad(uint8_t* ram, CpuState& cpu);
void AddMenuQuad(uint8_t* ram, CpuState& cpu);         // a0 ordering-table entry
void DrawGlyphString(uint8_t* ram, CpuState& cpu);     // a0 GlyphFont, a1 GlyphText
void DrawDigitString(uint8_t* ram, CpuState& cpu);     // a0 GlyphFont, a1 GlyphText
void DrawMenuCursor(uint8_t* ram, CpuState& cpu);      // a0 GlyphFont, a1 position
void DrawMenuCursorDim(uint8_t* ram, CpuState& cpu);   // a0 GlyphFont, a1 position
void DrawLabelFrame(uint8_t* ram, CpuState& cpu);      // a0 GlyphFont, a1 position
// a0 value, a1 width, a2 zero fill, a3 format 0-6, sp+16 destination codes.
void FormatNumberGlyphs(uint8_t* ram, CpuState& cpu);
void BuildTextLabel(uint8_t* ram, CpuState& cpu);      // a0 MenuLabel, a1 group, a2 entry index

// One quad as the drawers fill it: the screen rectangle (x0, y0)-(x1, y1)
// mapped onto the texture rectangle (u0, v0)-(u1, v1) (bytes: sums past 255
// wrap), modulated by (r, g, b).
struct MenuQuad {
    int32_t x0, y0, x1, y1;
    uint32_t u0, v0, u1, v1;
    uint16_t tpage, clut;
    uint8_t r, g, b;
    bool semiTransparent;
    uint32_t depth;
};
// Builds one quad at MenuPrimPointer and links it (InitMenuQuad, the
// fields, AddMenuQuad). A quad that would not fit before the end of the
// current packet buffer is not built: the menus' buffers are 25600 bytes,
// the saved picture lies right after the second, and a screen with more
// quads than that (or the item view's polygons in the same buffer) would
// otherwise write over the picture.
void PutMenuQuad(uint8_t* ram, CpuState& cpu, const MenuQuad& q);
// True when a quad of MENU_QUAD_SIZE bytes fits at MenuPrimPointer inside
// the current packet buffer.
bool MenuQuadFits(const uint8_t* ram);

// Tests' seam: a routine run at the start of every BeginMenuFrame with the
// number of menu frames begun so far. Null (the program's setting) runs
// none.
using MenuFrameHook = void (*)(uint8_t* ram, CpuState& cpu, uint32_t frame, void* context);
void MenuFrame_SetHook(MenuFrameHook hook, void* context);
