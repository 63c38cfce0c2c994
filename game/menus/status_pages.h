// The player's figures in the in-game menu: the status panel on the right
// half of the screen (experience, level, HP and MP with their maxima, the
// effective strength and magic, the condition and the gold) and the
// two-panel view of the eight attack and nine defence values. Both only
// build quads for the menu frame that is open and keep no state.
#pragma once
#include <cstdint>

#include "core/cpu_state.h"

// Screen texts of the panels (ScreenTextTable strings).
enum StatusText : uint32_t {
    STATUS_TEXT_EXP = 12,
    STATUS_TEXT_LEVEL = 13,
    STATUS_TEXT_ATTACK = 14,
    STATUS_TEXT_DEFENCE = 15,
    STATUS_TEXT_CONDITION = 16,
    STATUS_TEXT_PARALYSED = 17,
    STATUS_TEXT_WEAKENED = 18,
    STATUS_TEXT_SLOWED = 19,
    STATUS_TEXT_POISONED = 20,
    STATUS_TEXT_BLINDED = 21,
    STATUS_TEXT_WELL = 22,
    STATUS_TEXT_GOLD = 23,
    STATUS_TEXT_STR = 51,
    STATUS_TEXT_MAG = 52,
};

// The status panel's layout: a line every 23 pixels from y 30, labels at
// x 168; the figures of the HP and MP lines, the separator between them.
constexpr int16_t STATUS_LABEL_X = 168;
constexpr int16_t STATUS_FIRST_Y = 30, STATUS_LINE_STEP = 23;
constexpr int16_t STATUS_HP_X = 231, STATUS_SEPARATOR_X = 259, STATUS_MAX_X = 266;
constexpr int16_t STATUS_CONDITION_X = 224;
// The digit font's separator between a figure and its maximum.
constexpr uint8_t DIGIT_SEPARATOR = 20;
// "HP" and "MP" in the text font's letters (A = 0).
constexpr uint8_t STATUS_HP_CODES[3] = {7, 15, 255};
constexpr uint8_t STATUS_MP_CODES[3] = {12, 15, 255};

// The attack and defence view: rows 18 apart from y 46 under a heading at
// y 28, each value 84 pixels right of its label.
constexpr int16_t STATS_HEADING_Y = 28, STATS_FIRST_ROW_Y = 46, STATS_ROW_STEP = 18, STATS_VALUE_DX = 84;
constexpr int16_t STATS_ATTACK_X = 24, STATS_DEFENCE_X = 168;
constexpr uint32_t STATS_ATTACK_LABELS[8] = {48, 49, 50, 60, 61, 62, 63, 64};
constexpr uint32_t STATS_DEFENCE_LABELS[9] = {48, 49, 50, 65, 66, 61, 62, 63, 64};

// The condition word of the status panel: the first of paralysis,
// weakness, slow, poison and darkness whose timer runs, else "well".
uint32_t StatusConditionText(const uint8_t* ram);

void DrawStatusPage(uint8_t* ram, CpuState& cpu);
void DrawAttackDefencePage(uint8_t* ram, CpuState& cpu);
