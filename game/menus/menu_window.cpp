/*
 * Draws the menus' windows, prompts and lists from records in console memory, and runs one
 * two-choice screen on top of them. The routines read their arguments from the CPU registers, and
 * Core_Call passes arguments in those same registers, so each routine copies its own into locals
 * before its first call. SetListCursor stores a list's first visible entry and cursor row in the
 * list record, and DrawMenuList takes its scroll position from there, so the cursor must be set
 * before the list is drawn. Rows and numbers are built in a work text on the console stack, whose
 * position has to be written before each draw.
 */
#include "game/menus/menu_window.h"

#include "core/arith.h"
#include "core/call.h"
#include "core/console_ram.h"
#include "core/routine_list.h"
#include "game/menus/menu_frame.h"
#include "game/menus/item_view.h"
#include "game/menus/menu_mode.h"
#include "game/menus/screen_text.h"
#include "game/player/player_record.h"

namespace {

// A host-side copy of one glyph record, widened so that the size arithmetic below can be done in
// signed 32-bit values.
struct Sprite {
    uint16_t tpage, clut;
    uint32_t u, v;
    int32_t w, h;
};
// Only the low byte of u and v is kept, as a texture coordinate is a position inside one 256-texel
// page; width and height keep all 16 bits and are read as unsigned.
Sprite ReadSprite(const uint8_t* ram, uint32_t record) {
    return Sprite{Ram_Read16(ram, record + GF_TPAGE), Ram_Read16(ram, record + GF_CLUT),
                  uint32_t(Ram_Read16(ram, record + GF_U) & 0xFF), uint32_t(Ram_Read16(ram, record + GF_V) & 0xFF),
                  int32_t(Ram_Read16(ram, record + GF_W)), int32_t(Ram_Read16(ram, record + GF_H))};
}

// A panel, bar or window piece: the record's texture at (x, y), drawn at
// (w, h), white and semi-transparent, under the text.
void DrawPiece(uint8_t* ram, CpuState& cpu, const Sprite& s, int32_t x, int32_t y, int32_t w, int32_t h) {
    // The texture rectangle is measured with the record's own size and the screen rectangle with
    // the caller's, so a 28-pixel piece drawn 134 wide still samples 28 texels and is stretched
    // across the rest.
    PutMenuQuad(ram, cpu,
                MenuQuad{x, y, x + w, y + h, s.u, s.v, s.u + uint32_t(s.w), s.v + uint32_t(s.h), s.tpage, s.clut, 255,
                         255, 255, true, MENU_DEPTH_SPRITE});
}
void DrawSprite(uint8_t* ram, CpuState& cpu, uint32_t record, int32_t x, int32_t y) {
    const Sprite s = ReadSprite(ram, record);
    DrawPiece(ram, cpu, s, x, y, s.w, s.h);
}

// Positions are signed 16-bit values: a stored 0xFFFB reads back as -5. The menus treat an x of 0
// as "no title here", so a title cannot stand at the left screen edge.
int16_t TextX(const uint8_t* ram, uint32_t text) { return S16(Ram_Read16(ram, text + GT_X)); }
int16_t TextY(const uint8_t* ram, uint32_t text) { return S16(Ram_Read16(ram, text + GT_Y)); }
// The coordinates are cut to their low 16 bits, which keeps negative positions intact for TextX
// and TextY.
void SetTextXY(uint8_t* ram, uint32_t text, int32_t x, int32_t y) {
    Ram_Write16(ram, text + GT_X, uint16_t(x));
    Ram_Write16(ram, text + GT_Y, uint16_t(y));
}
// The two addresses differ in kind: "to" is a text record, whose codes start at GT_CODES, while
// "from" points straight at the codes. With n above the 24 codes a text holds, the copy would run
// past the record.
void CopyCodes(uint8_t* ram, uint32_t to, uint32_t from, uint32_t n) {
    for (uint32_t i = 0; i < n; ++i) Ram_Write8(ram, to + GT_CODES + i, Ram_Read8(ram, from + i));
}

void DrawFramedText(uint8_t* ram, CpuState& cpu, uint32_t frame, uint32_t text) {
    Core_Call(ram, cpu, DrawLabelFrame, {frame, text});
    Core_Call(ram, cpu, DrawGlyphString, {MENU_FONT_TEXT, text});
}

// A number in the digit font at the work text's position.
void DrawNumber(uint8_t* ram, CpuState& cpu, uint32_t work, int32_t value, uint32_t width, uint32_t format) {
    // The digits are written over the codes already in the work text, so whatever it held must
    // have been drawn before this. Its position is left alone, which lets the caller place the
    // number first.
    Core_Call(ram, cpu, FormatNumberGlyphs, {U32(value), width, 0, format, work + GT_CODES});
    Core_Call(ram, cpu, DrawDigitString, {MENU_FONT_DIGITS, work});
}

}  // namespace

// The middle row and column take up all the difference from the natural size of 94, so the corners
// keep their recorded size. With w = 200 the stretch is 106: the columns start at x, x + 33 and x
// + 167, and the middle pieces are drawn 106 wider than recorded. The extra width and height
// enlarge only the middle pieces and do not move the third row or column.
void DrawMenuWindow(uint8_t* ram, CpuState& cpu) {
    const int32_t x = S32(cpu[A0]), y = S32(cpu[A1]), w = S32(cpu[A2]), h = S32(cpu[A3]);
    const int32_t ew = S32(Core_StackArg(ram, cpu, 0)), eh = S32(Core_StackArg(ram, cpu, 1));
    const int32_t stretchW = w - WINDOW_NATURAL, stretchH = h - WINDOW_NATURAL;
    const int32_t rowY[3] = {y, y + WINDOW_EDGE, y + WINDOW_EDGE + WINDOW_MIDDLE + stretchH};
    const int32_t colX[3] = {x, x + WINDOW_EDGE, x + WINDOW_EDGE + WINDOW_MIDDLE + stretchW};
    for (uint32_t row = 0; row < 3; ++row) {
        // A row's height comes from its first piece and is used for all three, so the pieces of
        // one row line up even if their records differ in height.
        int32_t height = ReadSprite(ram, MENU_WINDOW_PIECES + GLYPH_FONT_SIZE * 3 * row).h;
        if (row == 1) height += stretchH + eh;
        for (uint32_t col = 0; col < 3; ++col) {
            // The nine records lie row by row: the piece at row 1, column 2 is record 5.
            const Sprite piece = ReadSprite(ram, MENU_WINDOW_PIECES + GLYPH_FONT_SIZE * (3 * row + col));
            int32_t width = piece.w;
            if (col == 1) width += stretchW + ew;
            DrawPiece(ram, cpu, piece, colX[col], rowY[row], width, height);
        }
    }
}

// Any chosen value other than 0 selects B, for the cursor as well as the frame. The chosen frame
// appears only in mode 1; before that both labels look alike and the cursor alone shows the
// selection.
void DrawTwoChoice(uint8_t* ram, CpuState& cpu) {
    const uint32_t a = cpu[A0], b = cpu[A1], chosen = cpu[A2], mode = cpu[A3];
    Core_Call(ram, cpu, DrawMenuCursor, {MENU_SPRITE_CURSOR, chosen != 0 ? b : a});
    const bool confirmed = mode == 1;
    Core_Call(ram, cpu, DrawLabelFrame,
              {confirmed && chosen == 0 ? MENU_FRAME_LABEL_CHOSEN : MENU_FRAME_LABEL, a});
    Core_Call(ram, cpu, DrawLabelFrame,
              {confirmed && chosen != 0 ? MENU_FRAME_LABEL_CHOSEN : MENU_FRAME_LABEL, b});
    Core_Call(ram, cpu, DrawGlyphString, {MENU_FONT_TEXT, a});
    Core_Call(ram, cpu, DrawGlyphString, {MENU_FONT_TEXT, b});
}

// Record 0 of the group is the title and the choices follow from record 1, so choice i, counted
// from 0 like the cursor, is record i + 1. A cursor outside 0 to count - 1 draws no cursor and no
// chosen frame.
void DrawMenuTitleLabels(uint8_t* ram, CpuState& cpu) {
    const uint32_t group = cpu[A0];
    const int32_t count = S32(cpu[A1]), cursor = S32(cpu[A2]);
    const bool confirmed = cpu[A3] == 1;
    const uint32_t title = MenuStringRecord(ram, group, 0);
    if (TextX(ram, title) != 0) DrawFramedText(ram, cpu, MENU_FRAME_ENTRY, title);
    for (int32_t i = 0; i < count; ++i) {
        const uint32_t entry = MenuStringRecord(ram, group, uint32_t(i) + 1);
        Core_Call(ram, cpu, DrawLabelFrame,
                  {i == cursor && confirmed ? MENU_FRAME_ENTRY_CHOSEN : MENU_FRAME_ENTRY, entry});
        if (i == cursor) Core_Call(ram, cpu, DrawMenuCursor, {MENU_SPRITE_CURSOR, entry});
        Core_Call(ram, cpu, DrawGlyphString, {MENU_FONT_TEXT, entry});
    }
}

// One pair of labels serves all six rows: it is drawn, moved down 26 pixels in console memory and
// drawn again. A byte of 1 marks the first choice; every other value, 0 included, marks the
// second.
void DrawOptionSwitches(uint8_t* ram, CpuState& cpu) {
    const uint32_t first = cpu[A0], second = cpu[A1], options = cpu[A2];
    const int16_t firstY = TextY(ram, first), secondY = TextY(ram, second);
    constexpr int32_t ROW_STEP = 26;
    for (uint32_t k = 0; k < 6; ++k) {
        const bool onFirst = Ram_Read8(ram, options + k) == 1;
        Core_Call(ram, cpu, DrawMenuCursorDim, {MENU_SPRITE_CURSOR, onFirst ? first : second});
        Core_Call(ram, cpu, DrawLabelFrame, {onFirst ? MENU_FRAME_LABEL_CHOSEN : MENU_FRAME_LABEL, first});
        Core_Call(ram, cpu, DrawLabelFrame, {onFirst ? MENU_FRAME_LABEL : MENU_FRAME_LABEL_CHOSEN, second});
        Core_Call(ram, cpu, DrawGlyphString, {MENU_FONT_TEXT, first});
        Core_Call(ram, cpu, DrawGlyphString, {MENU_FONT_TEXT, second});
        Ram_Write16(ram, first + GT_Y, uint16_t(TextY(ram, first) + ROW_STEP));
        Ram_Write16(ram, second + GT_Y, uint16_t(TextY(ram, second) + ROW_STEP));
    }
    // By now both labels stand 6 * 26 = 156 pixels too low. Without putting the saved y back, the
    // next call would start drawing from there.
    Ram_Write16(ram, first + GT_Y, uint16_t(firstY));
    Ram_Write16(ram, second + GT_Y, uint16_t(secondY));
}

// Puts the chosen entry on the top row where enough entries follow to fill the list, and otherwise
// shows the last page. With 20 entries and 8 rows, entry 5 gives first 5, row 0, while entry 17
// gives first 12, row 5. In a list of 5 entries, entry 3 gives first 0, row 3. First plus row
// equals the entry in each case.
void SetListCursor(uint8_t* ram, CpuState& cpu) {
    const uint32_t list = cpu[A0];
    int32_t entry = S32(cpu[A1]);
    const int32_t n = Ram_Read8(ram, list + ML_ENTRIES);
    // An empty list keeps its old cursor fields; n - 1 would otherwise turn the entry into -1,
    // stored as 255.
    if (n == 0) return;
    // Only the upper end is clamped, so the entry must not be negative.
    if (entry > n - 1) entry = n - 1;
    Ram_Write8(ram, list + ML_CURSOR, uint8_t(entry));
    const int32_t r = Ram_Read8(ram, list + ML_ROWS);
    int32_t first, row;
    if (n - entry >= r) {
        first = entry;
        row = 0;
    } else if (n < r) {
        first = 0;
        row = entry;
    } else {
        first = n - r;
        row = entry - (n - r);
    }
    Ram_Write8(ram, list + ML_FIRST, uint8_t(first));
    Ram_Write8(ram, list + ML_CURSOR_ROW, uint8_t(row));
}

// The list record begins as a text label, so the list address itself serves as its title. The rows
// are drawn first, then the panel pieces, and in the buying and selling modes the money panel
// last.
void DrawMenuList(uint8_t* ram, CpuState& cpu) {
    const uint32_t list = cpu[A0], mode = cpu[A1];
    if (TextX(ram, list) != 0) DrawFramedText(ram, cpu, MENU_FRAME_ENTRY, list);

    const int32_t lx = Ram_Read8(ram, list + ML_LIST_X), ly = Ram_Read8(ram, list + ML_LIST_Y);
    const int32_t n = Ram_Read8(ram, list + ML_ENTRIES), rows = Ram_Read8(ram, list + ML_ROWS);
    const uint32_t f = Ram_Read8(ram, list + ML_FIRST), c = Ram_Read8(ram, list + ML_NAME_CODES);
    // Each column address is moved to the first visible entry by its own entry size: c codes for a
    // name, 24 for a second name, one byte for a count and four for a value.
    uint32_t names = Ram_Read32(ram, list + MLS_NAMES) + f * c;
    uint32_t second = Ram_Read32(ram, list + MLS_SECOND_NAMES) + f * GLYPH_TEXT_CODES;
    uint32_t counts = Ram_Read32(ram, list + MLS_COUNTS) + f;
    uint32_t values = Ram_Read32(ram, list + MLS_VALUES) + 4 * f;

    // The row's work text, on the console stack as the game kept it. A
    // name copies at most the 24 codes the text holds.
    Core_StackFrame frame(cpu, GLYPH_TEXT_SIZE);
    const uint32_t work = frame.Base();
    // Filled once before the rows, so a first name of fewer than 24 codes is followed by end
    // codes.
    Ram_Fill(ram, work + GT_CODES, GLYPH_END, GLYPH_TEXT_CODES);
    const uint32_t nameCodes = c < GLYPH_TEXT_CODES ? c : GLYPH_TEXT_CODES;

    // The number of rows is not reduced by the first entry, so the list must satisfy first + rows
    // <= n, or first = 0 when it is shorter than the panel. SetListCursor leaves it that way.
    for (int32_t o = 0; o < n && o < rows; ++o) {
        int32_t x = lx + LIST_INSET;
        const int32_t y = ly + LIST_INSET + LIST_ROW_HEIGHT * o;
        SetTextXY(ram, work, x, y);
        CopyCodes(ram, work, names, nameCodes);
        // The step is the full c even when the copy was cut to 24; stepping by nameCodes would
        // lose the start of the next name.
        names += c;
        Core_Call(ram, cpu, DrawGlyphString, {MENU_FONT_TEXT, work});

        // The mode's columns: "at" places a column from the list's x,
        // "further" from where the row's previous text was drawn; every
        // column takes its array entry whether it is drawn or not.
        auto at = [&](int32_t dx) {
            x = lx + dx;
            SetTextXY(ram, work, x, y);
        };
        auto further = [&](int32_t dx) {
            x += dx;
            SetTextXY(ram, work, x, y);
        };
        // The pointer moves on even when the count turns out to be 255. If it stayed, the next row
        // would show this row's count.
        auto takeCount = [&] { return Ram_Read8(ram, counts++); };
        auto takeValue = [&] {
            const int32_t v = S32(Ram_Read32(ram, values));
            values += 4;
            return v;
        };
        // Modes not listed here show names only. The name has been drawn by this point, so the
        // columns are free to overwrite the work text.
        switch (mode) {
            case 1: case 5: case 7: case 12: {
                const uint8_t count = takeCount();
                if (count != MENU_COUNT_NONE) {
                    at(208);
                    DrawNumber(ram, cpu, work, count, 2, 1);
                }
                break;
            }
            case 2: case 4: {
                const int32_t value = takeValue();
                if (value != MENU_VALUE_NONE) {
                    // x is still lx + 5 from the name, which puts the number at lx + 194.
                    further(189);
                    DrawNumber(ram, cpu, work, value, 3, 3);
                }
                break;
            }
            case 3:
                at(89);
                CopyCodes(ram, work, second, GLYPH_TEXT_CODES);
                second += GLYPH_TEXT_CODES;
                Core_Call(ram, cpu, DrawGlyphString, {MENU_FONT_TEXT, work});
                break;
            // The second step builds on the first: the value stands at lx + 103 and the count at
            // lx + 194. When the value is -1 its step is skipped too, and the count moves to lx +
            // 96.
            case 8: case 9: {
                const int32_t value = takeValue();
                if (value != MENU_VALUE_NONE) {
                    further(98);
                    DrawNumber(ram, cpu, work, value, 7, 4);
                }
                const uint8_t count = takeCount();
                if (count != MENU_COUNT_NONE) {
                    further(91);
                    DrawNumber(ram, cpu, work, count, 3, 5);
                }
                break;
            }
            // The value is drawn without a test for -1, so each entry in these modes needs a real
            // one. The count uses "at", so its place does not depend on the value's step.
            case 10: case 11: case 13: case 14: case 15: {
                further(140);
                DrawNumber(ram, cpu, work, takeValue(), 6, mode == 15 ? 6 : 2);
                const uint8_t count = takeCount();
                if (count != MENU_COUNT_NONE) {
                    at(208);
                    DrawNumber(ram, cpu, work, count, 2, 1);
                }
                break;
            }
            case 16: {
                const uint8_t count = takeCount();
                if (count != MENU_COUNT_NONE) {
                    further(203);
                    DrawNumber(ram, cpu, work, count, 2, 1);
                }
                // When the count is 255 no step has been taken, and the value stands at lx + 194
                // as in modes 2 and 4.
                const int32_t value = takeValue();
                if (value != MENU_VALUE_NONE) {
                    further(189);
                    DrawNumber(ram, cpu, work, value, 3, 3);
                }
                break;
            }
            default:
                break;
        }
    }

    DrawSprite(ram, cpu, MENU_PANEL_TOP, lx, ly);
    const int32_t cursorRow = Ram_Read8(ram, list + ML_CURSOR_ROW);
    // All rows of the panel are drawn, filled or not, so a short list keeps its full height. With
    // 8 rows the bottom piece lands at ly + 5 + 112 = ly + 117.
    for (int32_t o = 0; o < rows; ++o)
        DrawSprite(ram, cpu, o == cursorRow ? MENU_PANEL_ROW_CURSOR : MENU_PANEL_ROW, lx,
                   ly + LIST_INSET + LIST_ROW_HEIGHT * o);
    DrawSprite(ram, cpu, MENU_PANEL_BOTTOM, lx, ly + LIST_INSET + LIST_ROW_HEIGHT * rows);

    if (mode == 10 || mode == 11 || mode == 13 || mode == 14) Core_Call(ram, cpu, DrawMoneyPanel, {1});
    else if (mode == 15) Core_Call(ram, cpu, DrawMoneyPanel, {3});
}

// Kind 3 shows the held number of item 96 in place of gold, and kind 2 leaves out the quantity.
// One work text serves every label and number, so each is drawn before the next overwrites it.
void DrawMoneyPanel(uint8_t* ram, CpuState& cpu) {
    const uint32_t kind = cpu[A0];
    Core_StackFrame frame(cpu, GLYPH_TEXT_SIZE);
    const uint32_t work = frame.Base();
    auto text = [&](uint32_t k, int32_t x, int32_t y) {
        SetTextXY(ram, work, x, y);
        CopyCodes(ram, work, ScreenTextAddr(ram, k), SCREEN_TEXT_SIZE);
        DrawFramedText(ram, cpu, MENU_FRAME_ENTRY, work);
    };
    text(kind == 3 ? TEXT_ITEM96 : TEXT_GOLD, 183, 33);
    SetTextXY(ram, work, 239, 33);
    if (kind == 3) DrawNumber(ram, cpu, work, Ram_Read8(ram, INVENTORY + EXCHANGE_TOKEN_ITEM), 7, 6);
    else DrawNumber(ram, cpu, work, S32(Ram_Read32(ram, PLAYER_RECORD + PLAYER_GOLD)), 7, 2);
    if (kind != 2) {
        text(TEXT_QUANTITY, 183, 61);
        SetTextXY(ram, work, 274, 61);
        DrawNumber(ram, cpu, work, S32(Ram_Read32(ram, MENU_QUANTITY)), 2, 1);
    }
}

// Loops until the player confirms or cancels, redrawing the whole screen on each pass. The labels
// take their positions from the menu string table but their words from the screen texts.
void MenuListScreenFrame(uint8_t* ram, CpuState& cpu) {
    const uint32_t list = cpu[A0], mode = cpu[A2], item = cpu[A3];
    Core_StackFrame frame(cpu, 2 * GLYPH_TEXT_SIZE);
    const uint32_t a = frame.Base(), b = a + GLYPH_TEXT_SIZE;
    for (uint32_t i = 0; i < 2; ++i) {
        const uint32_t label = i == 0 ? a : b;
        const uint32_t at = MenuStringRecord(ram, MENU_GROUP_SYSTEM, i + 1);
        SetTextXY(ram, label, TextX(ram, at), TextY(ram, at));
        // Relies on TEXT_NO directly following TEXT_YES in the table.
        CopyCodes(ram, label, ScreenTextAddr(ram, TEXT_YES + i), SCREEN_TEXT_SIZE);
    }

    uint32_t chosen = 0;
    // -99 means undecided; it has to differ from the two real results, 0 and -1.
    int32_t result = -99;
    while (result == -99) {
        uint32_t confirmed = 0;
        Core_Call(ram, cpu, WaitMenuPadRelease, {});
        const uint32_t mask = ReadMenuButtons(ram);
        if (MenuButton(ram, mask, MENU_BUTTON_UP) || MenuButton(ram, mask, MENU_BUTTON_DOWN)) {
            Ram_Write32(ram, MENU_PULSE_DIRECTION, 0);
            Core_Call(ram, cpu, PlayMenuSound, {MENU_SOUND_MOVE});
            // With two choices up and down do the same thing: 0 becomes 1 and 1 becomes 0.
            chosen = 1 - chosen;
        } else if (MenuButton(ram, mask, MENU_BUTTON_CONFIRM)) {
            Core_Call(ram, cpu, PlayMenuSound, {MENU_SOUND_CONFIRM});
            confirmed = 1;
            // The first choice gives 0 and the second -1, so confirming the second is the same to
            // the caller as cancelling.
            result = -int32_t(chosen);
        } else if (MenuButton(ram, mask, MENU_BUTTON_CANCEL) || MenuButton(ram, mask, MENU_BUTTON_CANCEL2)) {
            Core_Call(ram, cpu, PlayMenuSound, {MENU_SOUND_CANCEL});
            result = -1;
        }
        // The frames are drawn after the input is handled, so the final pass still shows the
        // chosen frame before the loop ends.
        for (int f = 0; f < 2; ++f) {
            Core_Call(ram, cpu, BeginMenuFrame, {});
            Core_Call(ram, cpu, DrawMenuItemModel, {item});
            Core_Call(ram, cpu, DrawMenuList, {list, mode});
            Core_Call(ram, cpu, DrawTwoChoice, {a, b, chosen, confirmed});
            Core_Call(ram, cpu, EndMenuFrame, {});
        }
    }
    WaitMenuButtonsUp(ram);
    cpu[V0] = U32(result);
}

DM_ROUTINES(DM_ROUTINE(0x80022354, DrawOptionSwitches), DM_ROUTINE(0x80022468, MenuListScreenFrame),
            DM_ROUTINE(0x80022774, DrawMenuTitleLabels), DM_ROUTINE(0x800228B4, DrawMenuList),
            DM_ROUTINE(0x80023294, DrawTwoChoice), DM_ROUTINE(0x800234CC, DrawMoneyPanel),
            DM_ROUTINE(0x80024298, DrawMenuWindow), DM_ROUTINE(0x80024A8C, SetListCursor));
