/*
 * Two screens that list items through the shared shop list helpers. The exchange screen only
 * describes itself in a ShopScreen and leaves input and trading to the common shop loop. The item
 * chooser runs its own loop, because it has to return the picked item and remember the cursor
 * between visits. Both keep their list in a console stack frame and pair EnterMenuMode with
 * LeaveMenuMode.
 */
#include "game/menus/item_exchange.h"

#include "core/arith.h"
#include "core/call.h"
#include "core/console_ram.h"
#include "core/routine_list.h"
#include "game/menus/item_pages.h"
#include "game/menus/item_view.h"
#include "game/menus/menu_frame.h"
#include "game/menus/menu_mode.h"
#include "game/menus/menu_window.h"
#include "game/menus/shop_menu.h"
#include "game/menus/shop_screens.h"
#include "game/player/player_record.h"

namespace {
// Cannot be mistaken for a chosen item, since ids run from 0.
constexpr int32_t RUNNING = -99;
}  // namespace

void ItemExchangeScreen(uint8_t* ram, CpuState& cpu) {
    Core_StackFrame frame(cpu, SHOP_LIST_FRAME_SIZE);
    const ShopList l = ShopList_At(frame.Base());
    Core_Call(ram, cpu, EnterMenuMode);
    const ShopScreen s{ShopBuilder::Items, ShopStockRow(SHOP_STOCK_EXCHANGE), 0, INVENTORY_ITEMS - 1,
                       SHOP_BUY_ENTRIES, true, PRICE_ROW_EXCHANGE, MENU_GROUP_EXCHANGE, 1, 0,
                       LIST_MODE_EXCHANGE, ShopCheck::Exchange};
    // Opening fills the list and gives the entry count k, which the frames and the loop need along
    // with the same s and l.
    const uint32_t k = ShopScreen_Open(ram, cpu, s, l);
    ShopList_Frames(ram, cpu, l, k, Ram_Read8(ram, l.ids), LIST_MODE_EXCHANGE);
    Core_Call(ram, cpu, PlayMenuSound, {MENU_SOUND_MOVE});
    WaitMenuButtonsUp(ram);
    ShopScreen_Loop(ram, cpu, s, l, k);
    Core_Call(ram, cpu, LeaveMenuMode, {0});
}

void ChooseItemForNpc(uint8_t* ram, CpuState& cpu) {
    // Room for the whole inventory: the player may carry every item.
    Core_StackFrame frame(cpu, SHOP_LIST_FRAME_SIZE);
    const ShopList l = ShopList_At(frame.Base());
    // Set before the loop, whose first pass tests both words ahead of any input.
    Ram_Write32(ram, l.confirmed, 0);
    Ram_Write32(ram, l.result, U32(RUNNING));
    Core_Call(ram, cpu, EnterMenuMode);
    const uint32_t k = ShopList_Build(ram, cpu, ShopBuilder::Items, INVENTORY, l, 0, INVENTORY_ITEMS - 1);
    ShopList_SetHead(ram, cpu, l, k, MENU_GROUP_EXCHANGE, 0);
    // Starts at the entry of the last visit. The item is then read through the cursor in the list
    // record, so it follows what SetListCursor made of the stored number.
    Core_Call(ram, cpu, SetListCursor, {l.list, Ram_Read8(ram, CHOOSE_ITEM_CURSOR)});
    uint32_t item = Ram_Read8(ram, l.ids + Ram_Read8(ram, l.list + ML_CURSOR));
    // An empty inventory gives k = 0 and no item to load a model for.
    if (k != 0) Core_Call(ram, cpu, LoadMenuItemModel, {item});
    ShopList_Frames(ram, cpu, l, k, item, LIST_MODE_CHOOSE_ITEM);
    Core_Call(ram, cpu, PlayMenuSound, {MENU_SOUND_MOVE});
    WaitMenuButtonsUp(ram);
    for (;;) {
        const bool confirmed = Ram_Read32(ram, l.confirmed) == 1;
        if (confirmed || S32(Ram_Read32(ram, l.result)) != RUNNING) WaitMenuButtonsUp(ram);
        // The prompt is reached only after a confirmation, and it asks about the item drawn in the
        // previous pass. An answer other than 0 leaves the result word alone.
        if (confirmed && Core_Call(ram, cpu, MenuListScreenFrame, {l.list, 0, LIST_MODE_CHOOSE_ITEM, item}) == 0)
            Ram_Write32(ram, l.result, item);
        if (S32(Ram_Read32(ram, l.result)) != RUNNING) break;
        Core_Call(ram, cpu, MenuListInput, {l.list, l.ids, l.confirmed, l.result});
        const uint32_t e = Ram_Read8(ram, l.list + ML_CURSOR);
        // Stored on every pass, so the place in the list is kept after a cancel as well as after a
        // choice.
        Ram_Write8(ram, CHOOSE_ITEM_CURSOR, uint8_t(e));
        item = Ram_Read8(ram, l.ids + e);
        if (Ram_Read32(ram, l.confirmed) == 1) Core_Call(ram, cpu, PlayMenuSound, {MENU_SOUND_CONFIRM});
        ShopList_Frames(ram, cpu, l, k, item, LIST_MODE_CHOOSE_ITEM);
    }
    Core_Call(ram, cpu, FreeMenuItemModel);
    Core_Call(ram, cpu, LeaveMenuMode, {0});
    // Either the chosen item's id or the value MenuListInput ended the list with. It is read while
    // the frame holding the word still exists.
    cpu[V0] = Ram_Read32(ram, l.result);
}

DM_ROUTINES(DM_ROUTINE(0x8001F77C, ChooseItemForNpc), DM_ROUTINE(0x8001F9B8, ItemExchangeScreen));
