/*
 * Runs the title flow in two polling loops that share one pattern: read the buttons, change the
 * cursor or record a choice, draw two frames, and act on the choice at the top of the next pass.
 * ShowLoadOrNewGameMenu enters menu mode and starts the card, and both of its exits stop the card
 * before leaving menu mode. Menu_SelectLanguage does neither, so it relies on its caller having
 * menu mode open. Results travel through console state: the title's in v0, the language in the
 * player record.
 */
#include "game/menus/title_menu.h"

#include "core/arith.h"
#include "core/call.h"
#include "core/console_ram.h"
#include "core/core_log.h"
#include "core/memcard.h"
#include "core/routine_list.h"
#include "game/core/disc_queue.h"
#include "game/core/save_files.h"
#include "game/menus/card_screens.h"
#include "game/menus/menu_frame.h"
#include "game/menus/menu_mode.h"
#include "game/menus/menu_window.h"
#include "game/menus/screen_text.h"
#include "game/player/player_record.h"

namespace {

// Must differ from every real result. -1 would not do, since it already means a new game.
constexpr int32_t STILL_RUNNING = -99;
// Shares its value with TITLE_RESULT_NEW_GAME, so a -1 from the load screen must never be passed
// on as the menu's result.
constexpr int32_t NONE = -1;

// The card-check message: two lines without a title, in the window of two
// lines.
constexpr uint32_t NO_TITLE = 9;
constexpr uint32_t CARD_WINDOW[6] = {56, 87, 206, 66, 2, 0};

// The title loop flips its cursor between 0 and 1 by itself, so raising this count alone would not
// make a third entry reachable.
constexpr uint32_t TITLE_ENTRIES = 2;  // new game, load
constexpr uint32_t LANGUAGE_ENTRIES = 3;

// Input is read once per call, so a cursor move or a confirmed entry stays on screen for two
// frames before the loop goes on.
void TwoFrames(uint8_t* ram, CpuState& cpu, uint32_t group, uint32_t entries, int32_t cursor, int32_t confirmed) {
    for (int f = 0; f < 2; ++f) {
        Core_Call(ram, cpu, BeginMenuFrame, {});
        Core_Call(ram, cpu, DrawMenuTitleLabels, {group, entries, U32(cursor), U32(confirmed)});
        Core_Call(ram, cpu, EndMenuFrame, {});
    }
}

}  // namespace

void ShowLoadOrNewGameMenu(uint8_t* ram, CpuState& cpu) {
    Core_Log("ShowLoadOrNewGameMenu\n");
    // The start-up data the menus draw and sound with (the font and
    // pictures of the start-up image stream, the common bank) is queued on
    // the disc and comes in only while the queue is pumped, which nothing
    // does before the first map: without this the title would be drawn
    // before its textures and without its sounds.
    Core_Call(ram, cpu, CdQueue_WaitIdle, {});
    Core_Call(ram, cpu, EnterMenuMode, {});

    // One block of console stack holds two label texts, then the directory entries, then the save
    // count, because the called routines take console addresses.
    Core_StackFrame frame(cpu, 2 * GLYPH_TEXT_SIZE + CARD_DIR_ENTRIES * CARD_DIR_ENTRY_SIZE + 8);
    const uint32_t labels = frame.Base();
    const uint32_t entries = labels + 2 * GLYPH_TEXT_SIZE;
    const uint32_t count = entries + CARD_DIR_ENTRIES * CARD_DIR_ENTRY_SIZE;

    Core_Call(ram, cpu, InitCardCheckLabels, {labels});
    Core_Call(ram, cpu, ShowMessageWindow,
              {NO_TITLE, labels, 2, CARD_WINDOW[0], CARD_WINDOW[1], CARD_WINDOW[2], CARD_WINDOW[3], CARD_WINDOW[4],
               CARD_WINDOW[5]});
    Core_Call(ram, cpu, Card_Start, {});
    MC_EnsureFolder();

    // The count is tested even if a listing leaves it untouched, so it must start at 0.
    Ram_Write32(ram, count, 0);
    // Stops at the first nonzero count; only after ten empty listings is the card taken to hold no
    // save.
    for (int listing = 0; listing < TITLE_CARD_LISTINGS; ++listing) {
        Core_Call(ram, cpu, ListSaveFiles, {entries, count});
        if (S32(Ram_Read32(ram, count)) != 0) break;
    }
    if (S32(Ram_Read32(ram, count)) == 0) {
        // No save: a new game in the language chosen now.
        Core_Call(ram, cpu, Card_Stop, {});
        Core_Call(ram, cpu, Menu_SelectLanguage, {});
        Core_Call(ram, cpu, LeaveMenuMode, {0});
        cpu[V0] = U32(TITLE_RESULT_NEW_GAME);
        return;
    }

    Core_Call(ram, cpu, PlayMenuSound, {MENU_SOUND_MOVE});
    // A button still held from before the menu would otherwise count as the first input.
    WaitMenuButtonsUp(ram);

    int32_t cursor = 0, chosen = NONE, confirmed = 0, result = STILL_RUNNING;
    for (;;) {
        // Lets go of the confirming press before the next screen reads the buttons.
        if (chosen != NONE) WaitMenuButtonsUp(ram);
        if (chosen == 0) {
            result = TITLE_RESULT_NEW_GAME;
            Core_Call(ram, cpu, Menu_SelectLanguage, {});
        } else if (chosen == 1) {
            // Any value but -1 ends the menu as its result: 2 returns 2, while -1 reopens the
            // choice.
            const int32_t loaded = S32(Core_Call(ram, cpu, TitleLoadScreen));
            if (loaded != NONE) {
                result = loaded;
            } else {
                // A failed or cancelled load: back to the two choices.
                result = STILL_RUNNING;
                chosen = NONE;
            }
        }
        if (result != STILL_RUNNING) {
            Core_Call(ram, cpu, Card_Stop, {});
            Core_Call(ram, cpu, LeaveMenuMode, {0});
            cpu[V0] = U32(result);
            return;
        }

        Core_Call(ram, cpu, WaitMenuPadRelease, {});
        const uint32_t mask = ReadMenuButtons(ram);
        // With two entries, up and down both just switch to the other one.
        if (MenuButton(ram, mask, MENU_BUTTON_UP) || MenuButton(ram, mask, MENU_BUTTON_DOWN)) {
            Ram_Write32(ram, MENU_PULSE_DIRECTION, 0);
            Core_Call(ram, cpu, PlayMenuSound, {MENU_SOUND_MOVE});
            cursor = cursor == 0 ? 1 : 0;
        } else if (MenuButton(ram, mask, MENU_BUTTON_CONFIRM)) {
            Core_Call(ram, cpu, PlayMenuSound, {MENU_SOUND_CONFIRM});
            // Only recorded here; the next pass acts on it, after the confirmed entry has been
            // drawn.
            chosen = cursor;
            confirmed = 1;
        }
        TwoFrames(ram, cpu, MENU_GROUP_TITLE, TITLE_ENTRIES, cursor, confirmed);
    }
}

void Menu_SelectLanguage(uint8_t* ram, CpuState& cpu) {
    Core_Log("Menu_SelectLanguage\n");
    int32_t cursor = 0, chosen = NONE, confirmed = 0, cancel = STILL_RUNNING;
    const int32_t last = int32_t(LANGUAGE_ENTRIES) - 1;
    for (;;) {
        if (chosen != NONE || cancel != STILL_RUNNING) WaitMenuButtonsUp(ram);
        if (chosen != NONE) {
            Ram_Write16(ram, PLAYER_RECORD + PLAYER_LANGUAGE, uint16_t(chosen));
            return;
        }
        // The choice cannot be left: a cancel only plays its sound.
        cancel = STILL_RUNNING;

        Core_Call(ram, cpu, WaitMenuPadRelease, {});
        const uint32_t mask = ReadMenuButtons(ram);
        if (MenuButton(ram, mask, MENU_BUTTON_UP)) {
            Ram_Write32(ram, MENU_PULSE_DIRECTION, 0);
            Core_Call(ram, cpu, PlayMenuSound, {MENU_SOUND_MOVE});
            // Wraps at both ends: with three entries, up from 0 gives 2 and down from 2 gives 0.
            cursor = cursor == 0 ? last : cursor - 1;
        } else if (MenuButton(ram, mask, MENU_BUTTON_DOWN)) {
            Ram_Write32(ram, MENU_PULSE_DIRECTION, 0);
            Core_Call(ram, cpu, PlayMenuSound, {MENU_SOUND_MOVE});
            cursor = cursor == last ? 0 : cursor + 1;
        } else if (MenuButton(ram, mask, MENU_BUTTON_CONFIRM)) {
            Core_Call(ram, cpu, PlayMenuSound, {MENU_SOUND_CONFIRM});
            chosen = cursor;
            confirmed = 1;
        } else if (MenuButton(ram, mask, MENU_BUTTON_CANCEL) || MenuButton(ram, mask, MENU_BUTTON_CANCEL2)) {
            Core_Call(ram, cpu, PlayMenuSound, {MENU_SOUND_CANCEL});
            // Makes the next pass wait for release, so a held cancel button does not repeat its
            // sound; the marker is then reset.
            cancel = NONE;
        }
        TwoFrames(ram, cpu, MENU_GROUP_LANGUAGE, LANGUAGE_ENTRIES, cursor, confirmed);
    }
}

DM_ROUTINES(DM_ROUTINE(0x8001CD28, ShowLoadOrNewGameMenu), DM_ROUTINE(0x8001D050, Menu_SelectLanguage));
