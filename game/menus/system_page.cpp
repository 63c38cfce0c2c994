/*
 * Runs the system page, its quit question and the options page, each as a loop that handles the
 * previous choice, reads input and draws two menu frames. The first two share a pattern:
 * MenuChoiceInput reports through three words on the console stack, which must be reset before the
 * loop, and the result word ends the loop when it leaves its running value. The options page reads
 * the buttons itself and edits a copy of the switches, which goes back to the player record on the
 * way out. The two routines with results return them in v0.
 */
#include "game/menus/system_page.h"

#include "console/sound/sequencer.h"
#include "console/system/vsync.h"
#include "core/arith.h"
#include "core/call.h"
#include "core/console_ram.h"
#include "core/routine_list.h"
#include "game/core/sound_system.h"
#include "game/menus/card_screens.h"
#include "game/menus/menu_frame.h"
#include "game/menus/menu_mode.h"
#include "game/menus/menu_window.h"
#include "game/menus/screen_text.h"
#include "game/player/player_record.h"

namespace {

// Must differ from the values a screen can end with: 0 and the SYSTEM_PAGE results -1 to -3.
constexpr int32_t STILL_RUNNING = -99;
constexpr int32_t NONE = -1;

// The page state words MenuChoiceInput writes: they live on the console
// stack, as the console kept them.
struct PageWords {
    uint32_t chosen, confirmed, result;
    explicit PageWords(uint32_t base) : chosen(base), confirmed(base + 4), result(base + 8) {}
    static constexpr uint32_t SIZE = 12;
};

int32_t Read(const uint8_t* ram, uint32_t word) { return S32(Ram_Read32(ram, word)); }
void Write(uint8_t* ram, uint32_t word, int32_t v) { Ram_Write32(ram, word, U32(v)); }

void Reset(uint8_t* ram, const PageWords& w) {
    Write(ram, w.chosen, NONE);
    Write(ram, w.confirmed, 0);
    Write(ram, w.result, STILL_RUNNING);
}

// last is the index of the last entry, not a count: 2 for the three system entries, 1 for a yes/no
// pair. The new cursor is returned, and the rest comes back through the words.
int32_t ChoiceInput(uint8_t* ram, CpuState& cpu, int32_t cursor, int32_t last, const PageWords& w) {
    return S32(Core_Call(ram, cpu, MenuChoiceInput, {U32(cursor), U32(last), w.chosen, w.confirmed, w.result}));
}

constexpr uint32_t SYSTEM_ENTRIES = 3;   // load, quit, back
constexpr uint32_t OPTIONS_ENTRIES = 7;  // six switches, back
constexpr int16_t QUIT_LABEL_X = 101, QUIT_YES_Y = 123, QUIT_NO_Y = 149;
constexpr int16_t OPTION_ON_X = 180, OPTION_OFF_X = 254, OPTION_LABEL_Y = 45;

}  // namespace

void SystemPage(uint8_t* ram, CpuState& cpu) {
    Core_StackFrame frame(cpu, PageWords::SIZE);
    const PageWords w(frame.Base());
    int32_t cursor = 0;
    Reset(ram, w);
    for (;;) {
        // The choice is acted on one pass after it was made, so its confirmed look has been drawn
        // before a sub-screen takes over. Waiting for the buttons keeps the same press from acting
        // there.
        const int32_t chosen = Read(ram, w.chosen);
        if (chosen != NONE || Read(ram, w.result) != STILL_RUNNING) WaitMenuButtonsUp(ram);
        if (chosen == 0) {
            const int32_t r = S32(Core_Call(ram, cpu, LoadGameFromMenu));
            // 0 from a sub-screen means it went through and becomes this page's own code; another
            // value is passed on, and -1 is turned back into running below.
            Write(ram, w.result, r == 0 ? SYSTEM_PAGE_LOADED : r);
        } else if (chosen == 1) {
            const int32_t r = S32(Core_Call(ram, cpu, ConfirmQuitScreen));
            Write(ram, w.result, r == 0 ? SYSTEM_PAGE_QUIT : r);
        }
        // A sub-screen left without effect: the page stays.
        if (chosen != NONE && Read(ram, w.result) == NONE) Write(ram, w.result, STILL_RUNNING);
        // A result of -1 that gets here came with no entry chosen, so it means leaving the page,
        // the same value as SYSTEM_PAGE_BACK.
        if (Read(ram, w.result) != STILL_RUNNING) break;

        cursor = ChoiceInput(ram, cpu, cursor, int32_t(SYSTEM_ENTRIES) - 1, w);
        for (int f = 0; f < 2; ++f) {
            Core_Call(ram, cpu, BeginMenuFrame);
            Core_Call(ram, cpu, DrawMenuTitleLabels,
                      {MENU_GROUP_SYSTEM, SYSTEM_ENTRIES, U32(cursor), Ram_Read32(ram, w.confirmed)});
            Core_Call(ram, cpu, EndMenuFrame);
        }
    }

    const int32_t result = Read(ram, w.result);
    if (result == SYSTEM_PAGE_QUIT) {
        // The quit lets 30 blanks pass before the volume is set to 0 on both sides. The sequence
        // number is a halfword, sign-extended to fill the argument register.
        for (int i = 0; i < QUIT_VBLANKS; ++i) Core_Call(ram, cpu, WaitVBlank, {0});
        Core_Call(ram, cpu, Seq_SetVolume, {U32(int32_t(S16(Ram_Read16(ram, MUSIC_SEQ)))), 0, 0});
        Ram_Write8(ram, QUIT_FLAG_BYTE, 1);
    }
    cpu[V0] = U32(result);
}

// Entry 0 is yes and gives 0; otherwise the value MenuChoiceInput put in the result word is
// returned as it stands. The frame holds the two labels first and the page words after them.
void ConfirmQuitScreen(uint8_t* ram, CpuState& cpu) {
    Core_StackFrame frame(cpu, 2 * GLYPH_TEXT_SIZE + PageWords::SIZE);
    const uint32_t a = frame.Base(), b = a + GLYPH_TEXT_SIZE;
    const PageWords w(b + GLYPH_TEXT_SIZE);
    SetScreenTextLabel(ram, a, QUIT_LABEL_X, QUIT_YES_Y, TEXT_QUIT_YES);
    SetScreenTextLabel(ram, b, QUIT_LABEL_X, QUIT_NO_Y, TEXT_QUIT_NO);
    int32_t cursor = 0;
    Reset(ram, w);
    for (;;) {
        const int32_t chosen = Read(ram, w.chosen);
        if (chosen != NONE || Read(ram, w.result) != STILL_RUNNING) WaitMenuButtonsUp(ram);
        if (chosen == 0) Write(ram, w.result, 0);
        if (Read(ram, w.result) != STILL_RUNNING) break;
        cursor = ChoiceInput(ram, cpu, cursor, 1, w);
        for (int f = 0; f < 2; ++f) {
            Core_Call(ram, cpu, BeginMenuFrame);
            // The system page behind the question, its quit entry under a
            // still cursor.
            const uint32_t pulse = Ram_Read32(ram, MENU_PULSE);
            // The pulse is zero just for the background drawing. It is restored before
            // DrawTwoChoice, so the question's own cursor goes on pulsing and the count is not
            // lost between frames.
            Ram_Write32(ram, MENU_PULSE, 0);
            Core_Call(ram, cpu, DrawMenuTitleLabels, {MENU_GROUP_SYSTEM, SYSTEM_ENTRIES, 1, 1});
            Ram_Write32(ram, MENU_PULSE, pulse);
            Core_Call(ram, cpu, DrawTwoChoice, {a, b, U32(cursor), Ram_Read32(ram, w.confirmed)});
            Core_Call(ram, cpu, EndMenuFrame);
        }
    }
    cpu[V0] = Ram_Read32(ram, w.result);
}

void OptionsPage(uint8_t* ram, CpuState& cpu) {
    Core_StackFrame frame(cpu, 2 * GLYPH_TEXT_SIZE + 8);
    const uint32_t a = frame.Base(), b = a + GLYPH_TEXT_SIZE, copy = b + GLYPH_TEXT_SIZE;
    const uint32_t options = PLAYER_RECORD + PLAYER_OPTION_SOUND;
    // The six bytes are copied in record order and the cursor later serves as the index, so the
    // menu entries must stay in the same order as the bytes from PLAYER_OPTION_SOUND on.
    for (uint32_t k = 0; k < OPTION_SWITCHES; ++k) Ram_Write8(ram, copy + k, Ram_Read8(ram, options + k));
    SetScreenTextLabel(ram, a, OPTION_ON_X, OPTION_LABEL_Y, TEXT_OPTION_ON);
    SetScreenTextLabel(ram, b, OPTION_OFF_X, OPTION_LABEL_Y, TEXT_OPTION_OFF);
    constexpr int32_t BACK = int32_t(OPTIONS_ENTRIES) - 1;
    int32_t cursor = 0, exit = STILL_RUNNING;
    for (;;) {
        // exit is tested at the top, so the pass that sets it still draws its two frames before
        // the page closes.
        if (exit != STILL_RUNNING) {
            WaitMenuButtonsUp(ram);
            // Both ways out keep the flips.
            for (uint32_t k = 0; k < OPTION_SWITCHES; ++k) Ram_Write8(ram, options + k, Ram_Read8(ram, copy + k));
            return;
        }
        // Set afresh each pass, so an entry looks confirmed for one pair of frames after a press.
        uint32_t confirmed = 0;
        Core_Call(ram, cpu, WaitMenuPadRelease);
        const uint32_t m = ReadMenuButtons(ram);
        if (MenuButton(ram, m, MENU_BUTTON_UP)) {
            Ram_Write32(ram, MENU_PULSE_DIRECTION, 0);
            Core_Call(ram, cpu, PlayMenuSound, {MENU_SOUND_MOVE});
            // The cursor wraps at both ends: up from 0 goes to 6, the back entry, and down from 6
            // goes to 0.
            cursor = cursor == 0 ? BACK : cursor - 1;
        } else if (MenuButton(ram, m, MENU_BUTTON_DOWN)) {
            Ram_Write32(ram, MENU_PULSE_DIRECTION, 0);
            Core_Call(ram, cpu, PlayMenuSound, {MENU_SOUND_MOVE});
            cursor = cursor == BACK ? 0 : cursor + 1;
        } else if (MenuButton(ram, m, MENU_BUTTON_CONFIRM) || MenuButton(ram, m, MENU_BUTTON_MORE) ||
                   MenuButton(ram, m, MENU_BUTTON_LESS)) {
            // On a switch, confirm, more and less all do the same flip, whichever way the switch
            // stands. On the back entry just confirm acts; the other two pass without a sound.
            if (cursor < BACK) {
                Core_Call(ram, cpu, PlayMenuSound, {MENU_SOUND_CONFIRM});
                const uint32_t at = copy + uint32_t(cursor);
                // A nonzero byte becomes 0 and zero becomes 1, so a flipped switch holds 0 or 1
                // whatever was stored before.
                Ram_Write8(ram, at, Ram_Read8(ram, at) == 0 ? 1 : 0);
                confirmed = 1;
            } else if (MenuButton(ram, m, MENU_BUTTON_CONFIRM)) {
                Core_Call(ram, cpu, PlayMenuSound, {MENU_SOUND_CONFIRM});
                exit = NONE;
                confirmed = 1;
            }
        } else if (MenuButton(ram, m, MENU_BUTTON_CANCEL) || MenuButton(ram, m, MENU_BUTTON_CANCEL2)) {
            Core_Call(ram, cpu, PlayMenuSound, {MENU_SOUND_CANCEL});
            exit = NONE;
        }
        for (int f = 0; f < 2; ++f) {
            Core_Call(ram, cpu, BeginMenuFrame);
            Core_Call(ram, cpu, DrawMenuTitleLabels, {MENU_GROUP_OPTIONS, OPTIONS_ENTRIES, U32(cursor), confirmed});
            // Drawn from the copy, so a flip shows at once although the player record has not
            // changed yet.
            Core_Call(ram, cpu, DrawOptionSwitches, {a, b, copy});
            Core_Call(ram, cpu, EndMenuFrame);
        }
    }
}

DM_ROUTINES(DM_ROUTINE(0x8001BEC0, SystemPage), DM_ROUTINE(0x8001C700, ConfirmQuitScreen),
            DM_ROUTINE(0x8001C968, OptionsPage));
