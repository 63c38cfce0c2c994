// The screen texts: one per-language table of short strings for the status,
// options and confirmation pages and the memory-card screens; the nine
// builders of message label sets (one to three GlyphText labels filled with
// table strings at fixed positions) and the two message window routines
// that show them over two frames.
#pragma once
#include <cstdint>

#include "core/cpu_state.h"

// ---- ScreenTextTable: 3 languages x 70 strings of 24 glyph codes ----------
constexpr uint32_t SCREEN_TEXT_TABLE = 0x80069878;
constexpr uint32_t SCREEN_TEXT_COUNT = 70;
constexpr uint32_t SCREEN_TEXT_SIZE = 24;
constexpr uint32_t SCREEN_TEXT_LANGUAGE_SIZE = SCREEN_TEXT_COUNT * SCREEN_TEXT_SIZE;  // 1680

// Strings the menus of this program read.
enum ScreenText : uint32_t {
    TEXT_EQUIPMENT_ROWS = 0,  // strings 0-9: the equipment page's rows
    TEXT_FAILED_LINE3 = 10,
    TEXT_NONE_ENTRY = 11,     // the sub-screens' entry that clears a row
    TEXT_GOLD = 23,
    TEXT_CARD_CHECK1 = 24,
    TEXT_CARD_CHECK2 = 25,
    TEXT_SAVE_FAILED1 = 26,
    TEXT_FAILED_LINE2 = 27,
    TEXT_SPARE_CARD1 = 30,
    TEXT_SPARE_CARD2 = 31,
    TEXT_NO_SAVE2 = 32,
    TEXT_NO_SAVE3 = 33,
    TEXT_LOAD_FAILED_READ = 34,
    TEXT_SAVING = 35,
    TEXT_NO_SAVE1 = 36,
    TEXT_LOADING = 37,
    TEXT_SPARE_CARD3 = 38,
    TEXT_LOAD_FAILED = 40,
    TEXT_CARD_ERROR1 = 41,
    TEXT_CARD_ERROR2 = 42,
    TEXT_CARD_FULL1 = 43,
    TEXT_CARD_FULL2 = 44,
    TEXT_CARD_FULL3 = 45,
    TEXT_YES = 53,
    TEXT_NO = 54,
    TEXT_ITEM96 = 67,
    TEXT_QUANTITY = 68,
};

// String k of the current language (the menus' language, clamped to 0-2).
uint32_t ScreenTextAddr(const uint8_t* ram, uint32_t k);
// A GlyphText label at (x, y) with the 24 codes of string k copied whole.
void SetScreenTextLabel(uint8_t* ram, uint32_t label, int32_t x, int32_t y, uint32_t k);

// Message labels stand at x 74; their y follow the number of lines.
constexpr int16_t MESSAGE_LABEL_X = 74;

// ---- Routines (HostFunction) -----------------------------------------------
// a0 console address of the label buffer (28 bytes a label).
void InitCardCheckLabels(uint8_t* ram, CpuState& cpu);
void InitNoSaveFoundLabels(uint8_t* ram, CpuState& cpu);
void LoadMemCardErrorLabels(uint8_t* ram, CpuState& cpu);
void InitSaveFailedLabels(uint8_t* ram, CpuState& cpu);
void InitSpareCardLabels(uint8_t* ram, CpuState& cpu);
void InitCardFullLabels(uint8_t* ram, CpuState& cpu);
void InitSavingLabels(uint8_t* ram, CpuState& cpu);
void InitLoadingLabels(uint8_t* ram, CpuState& cpu);
void InitLoadFailedLabels(uint8_t* ram, CpuState& cpu);  // a1 the load error
// a0 title index (6 and up: none), a1 first label, a2 label count, a3 window
// x; sp+16.. window y, width, height, extra width, extra height.
void ShowMessageWindow(uint8_t* ram, CpuState& cpu);
// a0 first label, a1 count, a2 x, a3 y; sp+16.. width, height, extra width,
// extra height: the message window under the save screens' title.
void ShowSaveMessageWindow(uint8_t* ram, CpuState& cpu);
