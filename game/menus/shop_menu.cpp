/*
 * Runs the choice loop of the two shop menus and fills the count and price columns of shop lists.
 * RunShopMenu keeps its state in three words of console memory that MenuChoiceInput writes, and
 * calls back into the menu that started it to open a screen. The column routines stand apart from
 * that loop and turn item ids into table look-ups.
 */
#include "game/menus/shop_menu.h"

#include "core/arith.h"
#include "core/call.h"
#include "core/console_ram.h"
#include "core/core_log.h"
#include "core/routine_list.h"
#include "game/menus/menu_frame.h"
#include "game/menus/menu_mode.h"
#include "game/menus/menu_window.h"
#include "game/menus/shop_screens.h"
#include "game/player/player_record.h"

namespace {

// Values that mean nothing has happened yet; -1 cannot be confused with a choice, which counts
// from 0.
constexpr int32_t NONE_CHOSEN = -1, NOT_CANCELLED = -99;
constexpr uint32_t SHOP_CHOICES = 3, LAST_CHOICE = 2;

// The words MenuChoiceInput writes, in the menu's stack frame.
struct Words {
    uint32_t chosen, confirmed, cancel;
};

void Frames(uint8_t* ram, CpuState& cpu, uint32_t group, uint32_t cursor, const Words& w) {
    for (int f = 0; f < 2; ++f) {
        Core_Call(ram, cpu, BeginMenuFrame);
        // The confirmed word is read again for each frame, so a confirmation just made by
        // MenuChoiceInput shows at once.
        Core_Call(ram, cpu, DrawMenuTitleLabels, {group, SHOP_CHOICES, cursor, Ram_Read32(ram, w.confirmed)});
        Core_Call(ram, cpu, EndMenuFrame);
    }
}

// The loop both shop menus share; open(choice) enters the screen of entry
// 0 or 1.
template <typename Open>
void RunShopMenu(uint8_t* ram, CpuState& cpu, uint32_t group, Open open) {
    Core_StackFrame frame(cpu, 12);
    const Words w{frame.Base(), frame.Base() + 4, frame.Base() + 8};
    Ram_Write32(ram, w.chosen, U32(NONE_CHOSEN));
    Ram_Write32(ram, w.confirmed, 0);
    Ram_Write32(ram, w.cancel, U32(NOT_CANCELLED));
    uint32_t cursor = 0;
    Core_Call(ram, cpu, EnterMenuMode);
    Frames(ram, cpu, group, cursor, w);
    Core_Call(ram, cpu, PlayMenuSound, {MENU_SOUND_MOVE});
    WaitMenuButtonsUp(ram);
    for (;;) {
        // Input is acted on one pass later, after Frames has drawn it, so the player sees the
        // confirmed entry before its screen opens. The first pass finds nothing chosen and goes
        // straight to the input.
        const int32_t chosen = S32(Ram_Read32(ram, w.chosen));
        const bool cancelled = S32(Ram_Read32(ram, w.cancel)) != NOT_CANCELLED;
        // Waits for release so that the press which chose an entry is not also read by the screen
        // it opens.
        if (chosen != NONE_CHOSEN || cancelled) WaitMenuButtonsUp(ram);
        if (chosen == 0 || chosen == 1) open(uint32_t(chosen));
        if (cancelled) break;
        cursor = Core_Call(ram, cpu, MenuChoiceInput, {cursor, LAST_CHOICE, w.chosen, w.confirmed, w.cancel});
        Frames(ram, cpu, group, cursor, w);
    }
    Core_Call(ram, cpu, LeaveMenuMode, {0});
}

}  // namespace

void ShopMenu(uint8_t* ram, CpuState& cpu) {
    const uint32_t n = cpu[A0];
    // Only shops 0-3 have a stock row and a sell row of their own: from 4 on
    // the stock rows are the exchange's and the catalogue's and then price
    // bytes, and the sell rows run past the price table.
    if (n >= SHOP_COUNT) {
        Core_Log("[ERROR] ShopMenu: no shop %u\n", n);
        return;
    }
    // Each screen returns its cursor, which is handed back on the next visit; both start at 0
    // whenever the shop is opened.
    uint32_t buyCursor = 0, sellCursor = 0;
    RunShopMenu(ram, cpu, MENU_GROUP_SHOP, [&](uint32_t choice) {
        if (choice == 0) buyCursor = Core_Call(ram, cpu, ShopBuyScreen, {n, buyCursor});
        else sellCursor = Core_Call(ram, cpu, ShopSellScreen, {n, sellCursor});
    });
}

void BuyOnlyShopMenu(uint8_t* ram, CpuState& cpu) {
    RunShopMenu(ram, cpu, MENU_GROUP_BUY_ONLY_SHOP, [&](uint32_t choice) {
        if (choice == 0) Core_Call(ram, cpu, BuyFromCatalogueScreen);
        else Core_Call(ram, cpu, BuyFromListScreen);
    });
}

// Fills entries first to end - 1; nothing is written when first is not below end. For id 12 in
// price row 2 the price is read at PRICE_TABLE + 480 + 24. Ids must stay below 120, as a larger
// one reads from the next row.
void SetListBuyColumns(uint8_t* ram, CpuState& cpu) {
    const uint32_t inventory = cpu[A0], counts = cpu[A1], values = cpu[A2], ids = cpu[A3];
    const int32_t first = S32(Core_StackArg(ram, cpu, 0)), end = S32(Core_StackArg(ram, cpu, 1));
    const uint32_t row = Core_StackArg(ram, cpu, 2);
    for (int32_t k = first; k < end; ++k) {
        const uint32_t id = Ram_Read8(ram, ids + uint32_t(k));
        Ram_Write8(ram, counts + uint32_t(k), Ram_Read8(ram, inventory + id));
        Ram_Write32(ram, values + 4 * uint32_t(k), Ram_Read16(ram, PRICE_TABLE + PRICE_ROW_SIZE * row + 2 * id));
    }
}

// The row offset counts from price row 6: with m = 1, id 10 is read at PRICE_TABLE + 1440 + 240 +
// 20. Counts are left untouched.
void SetListSellValues(uint8_t* ram, CpuState& cpu) {
    const uint32_t values = cpu[A0], ids = cpu[A1];
    const int32_t first = S32(cpu[A2]), end = S32(cpu[A3]);
    const uint32_t m = Core_StackArg(ram, cpu, 0);
    for (int32_t k = first; k < end; ++k) {
        const uint32_t id = Ram_Read8(ram, ids + uint32_t(k));
        Ram_Write32(ram, values + 4 * uint32_t(k), Ram_Read16(ram, PRICE_SELL_ROWS + PRICE_ROW_SIZE * m + 2 * id));
    }
}

DM_ROUTINES(DM_ROUTINE(0x8001EF38, ShopMenu), DM_ROUTINE(0x8001F3F8, SetListBuyColumns),
            DM_ROUTINE(0x8001F728, SetListSellValues), DM_ROUTINE(0x8001FD28, BuyOnlyShopMenu));
