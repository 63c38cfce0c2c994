// Menu windows and lists: the nine-piece window of any size, the two-choice
// prompt, a page of titled choices from the menu string table, the six
// option switches, the scrolling list with its panel, number columns and
// money panel, the list cursor, and the common two-choice screen over a list.
#pragma once
#include <cstdint>

#include "core/cpu_state.h"

// ---- MenuList: a MenuLabel and the addresses of its columns (52 bytes) ----
constexpr uint32_t MENU_LIST_SIZE = 52;
enum : uint32_t {
    MLS_NAMES = 36,         // u32: one name of (+35) codes per entry
    MLS_SECOND_NAMES = 40,  // u32: 24 codes per entry (mode 3)
    MLS_COUNTS = 44,        // u32: one byte per entry, 255 none
    MLS_VALUES = 48,        // u32: one s32 per entry, -1 none where tested
};
constexpr uint8_t MENU_COUNT_NONE = 255;
constexpr int32_t MENU_VALUE_NONE = -1;

// The window's layout: second row and column 33 pixels in, the third 28
// after the second plus the stretch; 94 is the size at which nothing
// stretches.
constexpr int32_t WINDOW_EDGE = 33, WINDOW_MIDDLE = 28, WINDOW_NATURAL = 94;
// List rows stand 14 pixels apart, 5 below the panel's top.
constexpr int32_t LIST_ROW_HEIGHT = 14, LIST_INSET = 5;

// The item whose count the exchange screens show as money.
constexpr uint32_t EXCHANGE_TOKEN_ITEM = 96;

// ---- Routines (HostFunction) -----------------------------------------------
// a0 x, a1 y, a2 width, a3 height, sp+16 extra width, sp+20 extra height.
void DrawMenuWindow(uint8_t* ram, CpuState& cpu);
// a0 GlyphText A, a1 GlyphText B, a2 chosen (0 = A), a3 mode (1 confirmed).
void DrawTwoChoice(uint8_t* ram, CpuState& cpu);
// a0 group, a1 number of entries, a2 entry under the cursor, a3 mode.
void DrawMenuTitleLabels(uint8_t* ram, CpuState& cpu);
// a0 GlyphText of the first choice, a1 of the second, a2 six option bytes.
void DrawOptionSwitches(uint8_t* ram, CpuState& cpu);
void DrawMenuList(uint8_t* ram, CpuState& cpu);   // a0 MenuList, a1 mode
void DrawMoneyPanel(uint8_t* ram, CpuState& cpu); // a0 kind 1, 2 or 3
void SetListCursor(uint8_t* ram, CpuState& cpu);  // a0 MenuList, a1 entry
// a0 MenuList, a2 list mode, a3 item id for the 3D view; v0 0 when the
// first choice is confirmed, -1 for the second or a cancel.
void MenuListScreenFrame(uint8_t* ram, CpuState& cpu);
