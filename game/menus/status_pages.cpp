/*
 * Draws the player's figures as text and number labels, reading them straight from the player
 * record on each call. Each page opens a console stack frame for a few GlyphText labels, and the
 * helpers fill a label with a position and codes, then hand it to a glyph routine. The labels are
 * reused from line to line, so a label must be drawn before the next text or figure overwrites it.
 * The order of lines matters too, since the HP and MP lines build on what the previous line left
 * in the text label.
 */
#include "game/menus/status_pages.h"

#include "core/arith.h"
#include "core/call.h"
#include "core/console_ram.h"
#include "core/routine_list.h"
#include "game/menus/menu_frame.h"
#include "game/menus/menu_window.h"
#include "game/menus/screen_text.h"
#include "game/player/player_record.h"

namespace {

// The labels are GlyphText records on the console stack: a text label, a
// second one for the condition word and one for the number codes.
struct Labels {
    uint32_t text, second, number;
};

void SetXY(uint8_t* ram, uint32_t label, int32_t x, int32_t y) {
    Ram_Write16(ram, label + GT_X, uint16_t(x));
    Ram_Write16(ram, label + GT_Y, uint16_t(y));
}

// A string of the screen texts at (x, y), its 24 codes copied whole.
void DrawText(uint8_t* ram, CpuState& cpu, uint32_t label, int32_t x, int32_t y, uint32_t string) {
    SetXY(ram, label, x, y);
    const uint32_t codes = ScreenTextAddr(ram, string);
    for (uint32_t i = 0; i < SCREEN_TEXT_SIZE; ++i) Ram_Write8(ram, label + GT_CODES + i, Ram_Read8(ram, codes + i));
    Core_Call(ram, cpu, DrawGlyphString, {MENU_FONT_TEXT, label});
}

// The figure is formatted into the label's own codes, replacing what was there, so one label
// serves a whole page of numbers.
void DrawNumber(uint8_t* ram, CpuState& cpu, uint32_t label, int32_t x, int32_t y, int32_t value, int32_t width) {
    SetXY(ram, label, x, y);
    Core_Call(ram, cpu, FormatNumberGlyphs, {U32(value), U32(width), 0, 0, label + GT_CODES});
    Core_Call(ram, cpu, DrawDigitString, {MENU_FONT_DIGITS, label});
}

uint32_t U16At(const uint8_t* ram, uint32_t member) { return Ram_Read16(ram, PLAYER_RECORD + member); }
// Sign-extends the halfword, so a stored 0xFFFF is shown as -1 where U16At would give 65535. The
// attack and defence values use this one.
int32_t S16At(const uint8_t* ram, uint32_t member) { return S16(Ram_Read16(ram, PLAYER_RECORD + member)); }

// A figure with its maximum: the figure, the separator, the maximum.
void DrawFraction(uint8_t* ram, CpuState& cpu, const Labels& l, int32_t y, uint32_t value, uint32_t max) {
    DrawNumber(ram, cpu, l.number, STATUS_HP_X, y, int32_t(value), 4);
    SetXY(ram, l.number, STATUS_SEPARATOR_X, y);
    Ram_Write8(ram, l.number + GT_CODES, DIGIT_SEPARATOR);
    // The end code is needed because the label still holds the digits of the figure just drawn.
    Ram_Write8(ram, l.number + GT_CODES + 1, GLYPH_END);
    Core_Call(ram, cpu, DrawDigitString, {MENU_FONT_DIGITS, l.number});
    DrawNumber(ram, cpu, l.number, STATUS_MAX_X, y, int32_t(max), 4);
}

// The HP and MP lines keep the label of the line before and change only
// its first three codes.
void DrawShortLabel(uint8_t* ram, CpuState& cpu, uint32_t label, int32_t y, const uint8_t (&codes)[3]) {
    SetXY(ram, label, STATUS_LABEL_X, y);
    // Codes from the fourth on are left alone, so the label must already have been filled by
    // DrawText; on the status page the level line does that.
    for (uint32_t i = 0; i < 3; ++i) Ram_Write8(ram, label + GT_CODES + i, codes[i]);
    Core_Call(ram, cpu, DrawGlyphString, {MENU_FONT_TEXT, label});
}

// Row k sits at 46 + 18 * k and reads the halfword at values + 2 * k: row 2 is at y 82 and 4 bytes
// in. With x 24 its figure starts at 108. The labels array must hold at least rows entries.
void DrawColumn(uint8_t* ram, CpuState& cpu, const Labels& l, int32_t x, uint32_t heading, const uint32_t* labels,
                uint32_t rows, uint32_t values) {
    DrawText(ram, cpu, l.text, x, STATS_HEADING_Y, heading);
    for (uint32_t k = 0; k < rows; ++k) {
        const int32_t y = STATS_FIRST_ROW_Y + STATS_ROW_STEP * int32_t(k);
        DrawText(ram, cpu, l.text, x, y, labels[k]);
        DrawNumber(ram, cpu, l.number, x + STATS_VALUE_DX, y, S16At(ram, values + 2 * k), 6);
    }
}

}  // namespace

// The order of the tests is the priority: a player both slowed and poisoned is shown as slowed,
// and poison appears once the slow value is zero.
uint32_t StatusConditionText(const uint8_t* ram) {
    if (U16At(ram, PLAYER_PARALYSIS) != 0) return STATUS_TEXT_PARALYSED;
    if (U16At(ram, PLAYER_WEAKNESS) != 0) return STATUS_TEXT_WEAKENED;
    if (U16At(ram, PLAYER_SLOW) != 0) return STATUS_TEXT_SLOWED;
    if (U16At(ram, PLAYER_POISON) != 0) return STATUS_TEXT_POISONED;
    if (U16At(ram, PLAYER_DARKNESS) != 0) return STATUS_TEXT_BLINDED;
    return STATUS_TEXT_WELL;
}

void DrawStatusPage(uint8_t* ram, CpuState& cpu) {
    Core_StackFrame frame(cpu, 3 * GLYPH_TEXT_SIZE);
    const Labels l{frame.Base(), frame.Base() + GLYPH_TEXT_SIZE, frame.Base() + 2 * GLYPH_TEXT_SIZE};
    auto lineY = [](int k) { return int32_t(STATUS_FIRST_Y + STATUS_LINE_STEP * k); };
    // At seven pixels a digit both kinds of figure end at the same edge: 245 + 7 * 7 and 252 + 6 *
    // 7 are both 294. The four-digit maximum at 266 ends there too, so a new width needs a new x.
    constexpr int32_t FIGURE_X = 245, STRENGTH_X = 252;

    DrawText(ram, cpu, l.text, STATUS_LABEL_X, lineY(0), STATUS_TEXT_EXP);
    DrawNumber(ram, cpu, l.number, FIGURE_X, lineY(0), S32(Ram_Read32(ram, PLAYER_RECORD + PLAYER_EXP)), 7);
    DrawText(ram, cpu, l.text, STATUS_LABEL_X, lineY(1), STATUS_TEXT_LEVEL);
    DrawNumber(ram, cpu, l.number, FIGURE_X, lineY(1), Ram_Read8(ram, PLAYER_RECORD + PLAYER_LEVEL), 7);

    DrawShortLabel(ram, cpu, l.text, lineY(2), STATUS_HP_CODES);
    DrawFraction(ram, cpu, l, lineY(2), U16At(ram, PLAYER_HP), U16At(ram, PLAYER_MAX_HP));
    DrawShortLabel(ram, cpu, l.text, lineY(3), STATUS_MP_CODES);
    DrawFraction(ram, cpu, l, lineY(3), U16At(ram, PLAYER_MP), U16At(ram, PLAYER_MAX_MP));

    DrawText(ram, cpu, l.text, STATUS_LABEL_X, lineY(4), STATUS_TEXT_STR);
    DrawNumber(ram, cpu, l.number, STRENGTH_X, lineY(4), int32_t(U16At(ram, PLAYER_STR)), 6);
    DrawText(ram, cpu, l.text, STATUS_LABEL_X, lineY(5), STATUS_TEXT_MAG);
    DrawNumber(ram, cpu, l.number, STRENGTH_X, lineY(5), int32_t(U16At(ram, PLAYER_MAG)), 6);

    DrawText(ram, cpu, l.text, STATUS_LABEL_X, lineY(6), STATUS_TEXT_CONDITION);
    DrawText(ram, cpu, l.second, STATUS_CONDITION_X, lineY(6), StatusConditionText(ram));

    DrawText(ram, cpu, l.text, STATUS_LABEL_X, lineY(7), STATUS_TEXT_GOLD);
    DrawNumber(ram, cpu, l.number, FIGURE_X, lineY(7), S32(Ram_Read32(ram, PLAYER_RECORD + PLAYER_GOLD)), 7);

    Core_Call(ram, cpu, DrawMenuWindow, {161, 14, 140, 205, 1, 2});
}

void DrawAttackDefencePage(uint8_t* ram, CpuState& cpu) {
    Core_StackFrame frame(cpu, 2 * GLYPH_TEXT_SIZE);
    // The second label is 0 because DrawColumn uses just the text and number labels; the frame has
    // room for those two.
    const Labels l{frame.Base(), 0, frame.Base() + GLYPH_TEXT_SIZE};
    DrawColumn(ram, cpu, l, STATS_ATTACK_X, STATUS_TEXT_ATTACK, STATS_ATTACK_LABELS, PLAYER_ATTACK_COUNT,
               PLAYER_ATTACK);
    DrawColumn(ram, cpu, l, STATS_DEFENCE_X, STATUS_TEXT_DEFENCE, STATS_DEFENCE_LABELS, PLAYER_DEFENCE_COUNT,
               PLAYER_DEFENCE);
    // Each window's first figure is 7 less than its column's x (24 - 17 and 168 - 161), so a
    // column and its window have to be moved together.
    Core_Call(ram, cpu, DrawMenuWindow, {17, 14, 140, 205, 1, 2});
    Core_Call(ram, cpu, DrawMenuWindow, {161, 14, 140, 205, 1, 2});
}

DM_ROUTINES(DM_ROUTINE(0x80020ABC, DrawStatusPage), DM_ROUTINE(0x800213E8, DrawAttackDefencePage));
