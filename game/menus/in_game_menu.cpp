/*
 * Runs the menu over the game and turns what the player does there into one result for the caller.
 * InGameMenu keeps three state words on the console stack, which MenuChoiceInput fills. A chosen
 * page runs its own loop inside RunPage, and its answer either keeps the menu going or ends it.
 * Entering and leaving menu mode frame the whole loop, and a spell is cast only after menu mode is
 * left. The mouse capture is released at the start and restored at the end, so every way out must
 * pass through the last steps.
 */
#include "game/menus/in_game_menu.h"

#include "core/arith.h"
#include "core/call.h"
#include "core/console_ram.h"
#include "core/routine_list.h"
#include "game/core/game_globals.h"
#include "game/core/map_load.h"
#include "game/menus/equipment_page.h"
#include "game/menus/item_pages.h"
#include "game/menus/menu_frame.h"
#include "game/menus/menu_mode.h"
#include "game/menus/menu_window.h"
#include "game/menus/status_pages.h"
#include "game/menus/system_page.h"
#include "game/player/controller.h"
#include "game/player/player_record.h"
#include "game/player/spells.h"
#include "platform/input/pad.h"

namespace {

// Kept apart from every real result: the menu's own are -1 to -3, and item ids start at 0.
constexpr int32_t STILL_RUNNING = -99;
// Stands for no page chosen in the chosen word, and for a page that was simply left in a page's
// answer.
constexpr int32_t NONE = -1;

// Whether mouse look was on when the menu opened: the menu gives the
// cursor back while it is open and takes the mouse again afterwards.
uint8_t g_mouseWasCaptured = 0;

// The menu's state words, on the console stack for MenuChoiceInput.
struct MenuWords {
    // These are console addresses, not values. The routines called write through them, so the
    // current state must be read from memory each time.
    uint32_t chosen, confirmed, result;
    explicit MenuWords(uint32_t base) : chosen(base), confirmed(base + 4), result(base + 8) {}
    static constexpr uint32_t SIZE = 12;
};

int32_t Read(const uint8_t* ram, uint32_t word) { return S32(Ram_Read32(ram, word)); }
void Write(uint8_t* ram, uint32_t word, int32_t v) { Ram_Write32(ram, word, U32(v)); }

void DrawLocationCode(uint8_t* ram, CpuState& cpu) {
    // The glyph text record exists for this one call: position first, then the digits, which
    // FormatNumberGlyphs writes directly into it.
    Core_StackFrame frame(cpu, GLYPH_TEXT_SIZE);
    const uint32_t text = frame.Base();
    Ram_Write16(ram, text + GT_X, uint16_t(LOCATION_CODE_X));
    Ram_Write16(ram, text + GT_Y, uint16_t(LOCATION_CODE_Y));
    Core_Call(ram, cpu, FormatNumberGlyphs, {U32(LocationCode(ram)), LOCATION_CODE_DIGITS, 1, 0, text + GT_CODES});
    Core_Call(ram, cpu, DrawDigitString, {MENU_FONT_DIGITS, text});
}

void PageMenuFrame(uint8_t* ram, CpuState& cpu, int32_t choice, uint32_t confirmed, bool locationCode) {
    Core_Call(ram, cpu, BeginMenuFrame);
    if (locationCode) DrawLocationCode(ram, cpu);
    Core_Call(ram, cpu, DrawStatusPage);
    Core_Call(ram, cpu, DrawMenuTitleLabels, {MENU_GROUP_PAGES, IN_GAME_MENU_ENTRIES, U32(choice), confirmed});
    Core_Call(ram, cpu, EndMenuFrame);
}

// A page whose answer counts: -1 (back) keeps the menu running.
int32_t PageResult(uint32_t v0) {
    // A page's -1 would otherwise be taken for the menu's own left result and close it. Other
    // answers, such as -2 for the quit, pass through and end the menu.
    const int32_t r = S32(v0);
    return r == NONE ? STILL_RUNNING : r;
}

int32_t RunPage(uint8_t* ram, CpuState& cpu, int32_t page) {
    switch (page) {
        case PAGE_ITEMS:
            return PageResult(Core_Call(ram, cpu, ItemsPage));
        case PAGE_MAGIC:
            return PageResult(Core_Call(ram, cpu, MagicPage));
        case PAGE_EQUIPMENT:
            Core_Call(ram, cpu, EquipmentPage);
            break;
        case PAGE_STATUS:
            Core_Call(ram, cpu, StatusView);
            break;
        case PAGE_ITEM_DETAILS:
            Core_Call(ram, cpu, ItemDetailsPage);
            break;
        case PAGE_SYSTEM:
            return PageResult(Core_Call(ram, cpu, SystemPage));
        case PAGE_OPTIONS:
            Core_Call(ram, cpu, OptionsPage);
            break;
        default:
            break;
    }
    // Pages without an answer of their own come here, so the menu goes on after them.
    return STILL_RUNNING;
}

}  // namespace

int32_t LocationCode(const uint8_t* ram) {
    const int32_t map = Ram_Read8(ram, MAP_LOAD_BLOCK + MLB_LAST_TILE_MAP);
    const int32_t layer = Ram_Read16(ram, PLAYER_RECORD + PLAYER_LAYER_OFFSET);
    // The shift by 11 divides by 2048, the size of a tile, and rounds down for negative positions
    // too.
    const int32_t tileX = Sra(S32(Ram_Read32(ram, PLAYER_RECORD + PLAYER_X)), 11);
    const int32_t tileZ = Sra(S32(Ram_Read32(ram, PLAYER_RECORD + PLAYER_Z)), 11);
    // Map 3, layer 1, x 25000 and z 4096 give tiles 12 and 2, so 300000 + 10000 + 1200 + 2 =
    // 311202. The parts are added without limits: a tile x of 100 or more carries into the layer's
    // digit.
    return AddWrap(AddWrap(MulWrap(map, 100000), MulWrap(layer, 10000)), AddWrap(MulWrap(tileX, 100), tileZ));
}

void InGameMenu(uint8_t* ram, CpuState& cpu) {
    // 1. A captured mouse is let go while the menu is open.
    if (MouseCaptured != 0) {
        ZerI_Pad_SetMouseCapture(false);
        g_mouseWasCaptured = 1;
    } else {
        g_mouseWasCaptured = 0;
    }

    // 2-3.
    Core_StackFrame frame(cpu, MenuWords::SIZE);
    const MenuWords w(frame.Base());
    int32_t choice = 0;
    // The words are set before the first frames, which already read confirmed, and before the
    // loop, which tests the other two ahead of any input.
    Write(ram, w.chosen, NONE);
    Write(ram, w.confirmed, 0);
    Write(ram, w.result, STILL_RUNNING);
    Core_Call(ram, cpu, EnterMenuMode);
    for (int f = 0; f < 2; ++f) PageMenuFrame(ram, cpu, choice, Ram_Read32(ram, w.confirmed), false);
    Core_Call(ram, cpu, PlayMenuSound, {MENU_SOUND_MOVE});
    WaitMenuButtonsUp(ram);

    // 4. The page loop.
    for (;;) {
        const int32_t chosen = Read(ram, w.chosen);
        if (chosen != NONE || Read(ram, w.result) != STILL_RUNNING) WaitMenuButtonsUp(ram);
        // The leave entry, 7, lies outside this range and starts no page. A page the player backs
        // out of writes STILL_RUNNING, so the test below lets the loop continue.
        if (chosen >= PAGE_ITEMS && chosen <= PAGE_OPTIONS) Write(ram, w.result, RunPage(ram, cpu, chosen));
        if (Read(ram, w.result) != STILL_RUNNING) break;
        choice = S32(Core_Call(ram, cpu, MenuChoiceInput,
                               {U32(choice), IN_GAME_MENU_ENTRIES - 1, w.chosen, w.confirmed, w.result}));
        // Takes a fresh pad state for the mask below. While both sideways buttons are held, the
        // next two frames show the location code.
        ZerI_Pad_Update();
        const uint32_t held = MenuPadMask();
        const bool locationCode =
            MenuButton(ram, held, BUTTON_SIDEWAYS_UP) && MenuButton(ram, held, BUTTON_SIDEWAYS_DOWN);
        for (int f = 0; f < 2; ++f) PageMenuFrame(ram, cpu, choice, Ram_Read32(ram, w.confirmed), locationCode);
    }

    // 5-6. Quitting and loading leave without the music.
    int32_t result = Read(ram, w.result);
    const bool ends = result == IN_GAME_MENU_QUIT || result == IN_GAME_MENU_LOADED;
    Core_Call(ram, cpu, LeaveMenuMode, {ends ? 1u : 0u});
    // The left, quit and loaded results must be ruled out before the bit is tested, because as
    // negative numbers they have bit 0x1000 set as well. For spell 5 the result is 0x1005, and the
    // mask 0xFFF gives back 5.
    if (result != IN_GAME_MENU_LEFT && !ends && (result & IN_GAME_MENU_SPELL) != 0) {
        Core_Call(ram, cpu, TryCastMagic, {U32(result & 0xFFF)});
        // The spell is dealt with here, so the caller must not take its number for an item to use.
        result = IN_GAME_MENU_LEFT;
    }

    // 7. Mouse look again as it was.
    if (g_mouseWasCaptured == 1) {
        ZerI_Pad_SetMouseCapture(true);
        g_mouseWasCaptured = 0;
    }
    cpu[V0] = U32(result);
}

void StatusView(uint8_t* ram, CpuState& cpu) {
    int32_t result = STILL_RUNNING;
    while (result == STILL_RUNNING) {
        Core_Call(ram, cpu, WaitMenuPadRelease);
        // Any menu button closes the view. The pass that sees the press still draws its frame
        // before the loop ends.
        if (ReadMenuButtons(ram) != 0) {
            Core_Call(ram, cpu, PlayMenuSound, {MENU_SOUND_CANCEL});
            result = NONE;
        }
        Core_Call(ram, cpu, BeginMenuFrame);
        Core_Call(ram, cpu, DrawAttackDefencePage);
        Core_Call(ram, cpu, EndMenuFrame);
    }
    WaitMenuButtonsUp(ram);
    // RunPage ignores this mask; it is there for callers that want the buttons of the last read.
    cpu[V0] = MenuPadMask();
}

void PrintLocationCode(uint8_t* ram, CpuState& cpu) { DrawLocationCode(ram, cpu); }

DM_ROUTINES(DM_ROUTINE(0x800196F4, InGameMenu), DM_ROUTINE(0x80019998, PrintLocationCode),
            DM_ROUTINE(0x8001BC14, StatusView));
