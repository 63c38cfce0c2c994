/*
 * Looks up menu strings in the current language, builds message labels from them and shows those
 * labels in a window. The builders only write to the buffer whose address is in a0;
 * ShowMessageWindow then draws that buffer, so it needs the same address and the number of labels
 * the builder made. The text is copied into the labels, so a later change of language does not
 * reach labels already built.
 */
#include "game/menus/screen_text.h"

#include <initializer_list>

#include "core/arith.h"
#include "core/call.h"
#include "core/console_ram.h"
#include "core/core_log.h"
#include "core/routine_list.h"
#include "game/menus/menu_frame.h"
#include "game/menus/menu_window.h"

namespace {

// The y of each label of a set of one, two or three lines.
constexpr int16_t LINES1_Y[] = {112};
// Lines stand 15 pixels apart, and each added line starts the set 7 higher (112, 105, 98), which
// keeps it centred on nearly the same height.
constexpr int16_t LINES2_Y[] = {105, 120};
constexpr int16_t LINES3_Y[] = {98, 113, 128};

// The title of the save screens: record 4 of group 1.
constexpr uint32_t SAVE_SCREEN_TITLE = 3;
constexpr int32_t TITLE_NONE_FROM = 6;

// Writes the labels of a set: position, then the string's 24 bytes copied
// whole (the 255 end code and whatever follows it included).
void BuildLabels(uint8_t* ram, uint32_t buffer, std::initializer_list<uint32_t> strings) {
    const int16_t* ys = strings.size() == 1 ? LINES1_Y : strings.size() == 2 ? LINES2_Y : LINES3_Y;
    uint32_t i = 0;
    for (uint32_t k : strings) {
        const uint32_t label = buffer + GLYPH_TEXT_SIZE * i;
        Ram_Write16(ram, label + GT_X, uint16_t(MESSAGE_LABEL_X));
        Ram_Write16(ram, label + GT_Y, uint16_t(ys[i]));
        const uint32_t text = ScreenTextAddr(ram, k);
        for (uint32_t b = 0; b < SCREEN_TEXT_SIZE; ++b) Ram_Write8(ram, label + GT_CODES + b, Ram_Read8(ram, text + b));
        ++i;
    }
}

}  // namespace

// In language 1, string 53 lies 1680 + 24 * 53 = 2952 bytes into the table. k is not checked: 70
// in language 0 would give string 0 of language 1.
uint32_t ScreenTextAddr(const uint8_t* ram, uint32_t k) {
    return SCREEN_TEXT_TABLE + SCREEN_TEXT_LANGUAGE_SIZE * MenuLanguage(ram) + SCREEN_TEXT_SIZE * k;
}

// Writes the same label layout as BuildLabels, but at a position the caller picks.
void SetScreenTextLabel(uint8_t* ram, uint32_t label, int32_t x, int32_t y, uint32_t k) {
    Ram_Write16(ram, label + GT_X, uint16_t(x));
    Ram_Write16(ram, label + GT_Y, uint16_t(y));
    const uint32_t text = ScreenTextAddr(ram, k);
    for (uint32_t b = 0; b < SCREEN_TEXT_SIZE; ++b) Ram_Write8(ram, label + GT_CODES + b, Ram_Read8(ram, text + b));
}

void InitCardCheckLabels(uint8_t* ram, CpuState& cpu) {
    BuildLabels(ram, cpu[A0], {TEXT_CARD_CHECK1, TEXT_CARD_CHECK2});
}

void InitNoSaveFoundLabels(uint8_t* ram, CpuState& cpu) {
    Core_Log("InitNoSaveFoundLabels\n");
    // The strings of a message need not be neighbours in the table (36, 32 and 33 here), so each
    // is named instead of counted up from the first.
    BuildLabels(ram, cpu[A0], {TEXT_NO_SAVE1, TEXT_NO_SAVE2, TEXT_NO_SAVE3});
}

void LoadMemCardErrorLabels(uint8_t* ram, CpuState& cpu) {
    Core_Log("LoadMemCardErrorLabels\n");
    BuildLabels(ram, cpu[A0], {TEXT_CARD_ERROR1, TEXT_CARD_ERROR2});
}

void InitSaveFailedLabels(uint8_t* ram, CpuState& cpu) {
    // The second and third lines are shared with the load failure message; changing either string
    // changes both messages.
    BuildLabels(ram, cpu[A0], {TEXT_SAVE_FAILED1, TEXT_FAILED_LINE2, TEXT_FAILED_LINE3});
}

void InitSpareCardLabels(uint8_t* ram, CpuState& cpu) {
    BuildLabels(ram, cpu[A0], {TEXT_SPARE_CARD1, TEXT_SPARE_CARD2, TEXT_SPARE_CARD3});
}

void InitCardFullLabels(uint8_t* ram, CpuState& cpu) {
    BuildLabels(ram, cpu[A0], {TEXT_CARD_FULL1, TEXT_CARD_FULL2, TEXT_CARD_FULL3});
}

void InitSavingLabels(uint8_t* ram, CpuState& cpu) { BuildLabels(ram, cpu[A0], {TEXT_SAVING}); }

void InitLoadingLabels(uint8_t* ram, CpuState& cpu) { BuildLabels(ram, cpu[A0], {TEXT_LOADING}); }

void InitLoadFailedLabels(uint8_t* ram, CpuState& cpu) {
    // Only error 1 selects the read text; every other value, 0 included, gets the general one.
    const uint32_t first = cpu[A1] == 1 ? TEXT_LOAD_FAILED_READ : TEXT_LOAD_FAILED;
    BuildLabels(ram, cpu[A0], {first, TEXT_FAILED_LINE2, TEXT_FAILED_LINE3});
}

// The labels keep their own screen positions and do not follow the window, so moving the window
// means rebuilding or moving them as well.
void ShowMessageWindow(uint8_t* ram, CpuState& cpu) {
    const int32_t title = S32(cpu[A0]);
    const uint32_t labels = cpu[A1];
    const int32_t n = S32(cpu[A2]);
    const uint32_t x = cpu[A3];
    uint32_t window[5];
    // Read before the first Core_Call, while the stack arguments are still those of this call.
    for (uint32_t i = 0; i < 5; ++i) window[i] = Core_StackArg(ram, cpu, i);
    for (int frame = 0; frame < 2; ++frame) {
        Core_Call(ram, cpu, BeginMenuFrame, {});
        // Title t is record t + 1, so 0 to 5 use records 1 to 6. The comparison is signed and a
        // negative title would pass it, so an untitled window needs 6 or more.
        if (title < TITLE_NONE_FROM) {
            const uint32_t record = MenuStringRecord(ram, MENU_GROUP_SYSTEM, uint32_t(title + 1));
            Core_Call(ram, cpu, DrawLabelFrame, {MENU_FRAME_ENTRY, record});
            Core_Call(ram, cpu, DrawGlyphString, {MENU_FONT_TEXT, record});
        }
        for (int32_t i = 0; i < n; ++i)
            Core_Call(ram, cpu, DrawGlyphString, {MENU_FONT_TEXT, labels + GLYPH_TEXT_SIZE * uint32_t(i)});
        Core_Call(ram, cpu, DrawMenuWindow, {x, window[0], window[1], window[2], window[3], window[4]});
        Core_Call(ram, cpu, EndMenuFrame, {});
    }
}

void ShowSaveMessageWindow(uint8_t* ram, CpuState& cpu) {
    const uint32_t labels = cpu[A0], n = cpu[A1], x = cpu[A2], y = cpu[A3];
    uint32_t size[4];
    for (uint32_t i = 0; i < 4; ++i) size[i] = Core_StackArg(ram, cpu, i);
    // Putting the title in front moves every argument one place along: y, which arrived in a3,
    // becomes the first stack argument, followed by the four sizes.
    Core_Call(ram, cpu, ShowMessageWindow, {SAVE_SCREEN_TITLE, labels, n, x, y, size[0], size[1], size[2], size[3]});
}

DM_ROUTINES(DM_ROUTINE(0x8001C58C, ShowMessageWindow), DM_ROUTINE(0x8001D474, LoadMemCardErrorLabels),
            DM_ROUTINE(0x8001D5A8, InitNoSaveFoundLabels), DM_ROUTINE(0x8001E184, InitCardCheckLabels),
            DM_ROUTINE(0x8001E2B8, InitSaveFailedLabels), DM_ROUTINE(0x8001E480, InitSpareCardLabels),
            DM_ROUTINE(0x8001E648, InitCardFullLabels), DM_ROUTINE(0x8001E810, InitSavingLabels),
            DM_ROUTINE(0x8001E938, InitLoadingLabels), DM_ROUTINE(0x8001EA60, InitLoadFailedLabels),
            DM_ROUTINE(0x8001EDE0, ShowSaveMessageWindow));
