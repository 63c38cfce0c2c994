/*
 * Runs the shops' list screens through one shared open-and-loop pair, driven by a ShopScreen
 * record that picks the builder, price row, title and trade rule. Opening fills the list columns
 * in a console stack frame and loads the item model; the loop then reads input, checks a confirmed
 * entry, asks, and ends once the result word changes. The trade comes last and alters gold and
 * inventory in console RAM. The confirmed and result words live in that frame, so opening must
 * come before the loop and the frame must outlast both.
 */
#include "game/menus/shop_screens.h"

#include <algorithm>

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
#include "game/player/player_record.h"

namespace {

constexpr int32_t RUNNING = -99, CANCELLED = -1;
constexpr uint32_t GOLD = PLAYER_RECORD + PLAYER_GOLD;
constexpr uint32_t EXCHANGE_TENS_ITEM = 117;  // traded in tens

int32_t Gold(const uint8_t* ram) { return S32(Ram_Read32(ram, GOLD)); }
// The id is taken modulo INVENTORY_ITEMS, so the read stays inside the inventory whatever byte an
// id column holds.
uint8_t Count(const uint8_t* ram, uint32_t item) { return Ram_Read8(ram, INVENTORY + (item % INVENTORY_ITEMS)); }

void LoadModel(uint8_t* ram, CpuState& cpu, uint32_t item) {
    Core_Call(ram, cpu, LoadMenuItemModel, {item});
}
void FreeModel(uint8_t* ram, CpuState& cpu) {
    Core_Call(ram, cpu, FreeMenuItemModel);
}

// The check on a confirmed entry: true when the trade may be asked for.
bool Allowed(const uint8_t* ram, ShopCheck check, int64_t q, int64_t price, uint32_t item, uint8_t listed) {
    // q is 64 bits wide here, so q * price cannot overflow before it is compared. A buy must also
    // leave the count under the limit: with 95 carried, 4 more gives 99 and passes, 5 gives 100
    // and is refused.
    switch (check) {
        case ShopCheck::Buy: return Gold(ram) >= q * price && Count(ram, item) + q < SHOP_COUNT_LIMIT;
        case ShopCheck::Sell: return listed >= q;
        case ShopCheck::Exchange:
            if (Count(ram, EXCHANGE_TOKEN_ITEM) < q * price) return false;
            // For this item q counts lots of ten: with 80 carried, one lot gives 90 and passes,
            // two give 100 and are refused.
            if (item == EXCHANGE_TENS_ITEM) return Count(ram, EXCHANGE_TENS_ITEM) + 10 * q < SHOP_COUNT_LIMIT;
            return Count(ram, item) + q < SHOP_COUNT_LIMIT;
    }
    return false;
}

// Applies a trade without checking it: funds, limits and the range of item are for the caller to
// settle first. Counts go back as single bytes, so a result outside 0 to 255 would wrap.
void Trade(uint8_t* ram, ShopCheck check, int32_t q, int32_t price, uint32_t item) {
    const uint32_t at = INVENTORY + item;
    switch (check) {
        case ShopCheck::Buy:
            Ram_Write32(ram, GOLD, U32(SubWrap(Gold(ram), MulWrap(price, q))));
            Ram_Write8(ram, at, uint8_t(Ram_Read8(ram, at) + q));
            break;
        case ShopCheck::Sell:
            Ram_Write32(ram, GOLD, U32(AddWrap(Gold(ram), MulWrap(price, q))));
            Ram_Write8(ram, at, uint8_t(Ram_Read8(ram, at) - q));
            break;
        case ShopCheck::Exchange: {
            const uint32_t token = INVENTORY + EXCHANGE_TOKEN_ITEM;
            // The price is in tokens: at a price of 3, a q of 2 takes 6 tokens and adds 2 of an
            // ordinary item, or 20 of EXCHANGE_TENS_ITEM.
            Ram_Write8(ram, token, uint8_t(Ram_Read8(ram, token) - q * price));
            Ram_Write8(ram, at, uint8_t(Ram_Read8(ram, at) + (item == EXCHANGE_TENS_ITEM ? 10 * q : q)));
            break;
        }
    }
}

}  // namespace

// Lays the parts end to end from base. With the sizes SHOP_LIST_FRAME_SIZE is summed from, the
// names start at 52, counts at 2932, ids at 3052, values at 3172, confirmed at 3652 and result at
// 3656, which ends at 3660, the frame's size. A change to one column has to be made in both
// places.
ShopList ShopList_At(uint32_t base) {
    ShopList l;
    l.list = base;
    l.names = l.list + MENU_LIST_SIZE;
    l.counts = l.names + INVENTORY_ITEMS * NAME_CODES;
    l.ids = l.counts + INVENTORY_ITEMS;
    l.values = l.ids + INVENTORY_ITEMS;
    l.confirmed = l.values + 4 * INVENTORY_ITEMS;
    l.result = l.confirmed + 4;
    return l;
}

uint32_t ShopList_Build(uint8_t* ram, CpuState& cpu, ShopBuilder builder, uint32_t source, const ShopList& l,
                        uint32_t first, uint32_t last) {
    uint32_t k = 0;
    switch (builder) {
        case ShopBuilder::Items:
            k = Core_Call(ram, cpu, BuildItemList, {source, l.names, l.counts, l.ids, first, last});
            break;
        case ShopBuilder::Sell:
            k = Core_Call(ram, cpu, BuildSellList, {source, l.names, l.counts, l.ids, first, last});
            break;
        case ShopBuilder::Service:
            k = Core_Call(ram, cpu, BuildServiceList, {source, l.names, l.counts, l.ids, first, last});
            break;
    }
    // The sign is tested first: a negative return taken as unsigned would be huge and clamp to a
    // full list instead of an empty one.
    return S32(k) < 0 ? 0 : std::min<uint32_t>(k, INVENTORY_ITEMS);
}

void ShopList_SetHead(uint8_t* ram, CpuState& cpu, const ShopList& l, uint32_t k, uint32_t group, uint32_t entry) {
    Core_Call(ram, cpu, BuildTextLabel, {l.list, group, entry});
    Ram_Write8(ram, l.list + ML_ENTRIES, uint8_t(k));
    Ram_Write8(ram, l.list + ML_NAME_CODES, NAME_CODES);
    // The head keeps the columns' addresses, not their contents, so the stack frame must stay open
    // while the list is in use.
    Ram_Write32(ram, l.list + MLS_NAMES, l.names);
    Ram_Write32(ram, l.list + MLS_SECOND_NAMES, 0);
    Ram_Write32(ram, l.list + MLS_COUNTS, l.counts);
    Ram_Write32(ram, l.list + MLS_VALUES, l.values);
}

void ShopList_Frames(uint8_t* ram, CpuState& cpu, const ShopList& l, uint32_t k, uint32_t item, uint32_t mode) {
    for (int f = 0; f < 2; ++f) {
        Core_Call(ram, cpu, BeginMenuFrame);
        if (k != 0) Core_Call(ram, cpu, DrawMenuItemModel, {item});
        Core_Call(ram, cpu, DrawMenuList, {l.list, mode});
        Core_Call(ram, cpu, EndMenuFrame);
    }
}

uint32_t ShopScreen_Open(uint8_t* ram, CpuState& cpu, const ShopScreen& s, const ShopList& l) {
    // The loop tests both words before it has read any input, so they need their starting values
    // here.
    Ram_Write32(ram, l.confirmed, 0);
    Ram_Write32(ram, l.result, U32(RUNNING));
    uint32_t k = ShopList_Build(ram, cpu, s.builder, s.source, l, s.first, s.last);
    k = std::min(k, s.maxEntries);
    if (s.buyColumns)
        Core_Call(ram, cpu, SetListBuyColumns, {INVENTORY, l.counts, l.values, l.ids, 0, k, s.priceRow});
    else
        Core_Call(ram, cpu, SetListSellValues, {l.values, l.ids, 0, k, s.priceRow});
    ShopList_SetHead(ram, cpu, l, k, s.titleGroup, s.titleEntry);
    Core_Call(ram, cpu, SetListCursor, {l.list, s.cursor});
    // The cursor is read back from the list instead of taken from s.cursor, so the model matches
    // the entry the list really holds.
    const uint32_t item = Ram_Read8(ram, l.ids + Ram_Read8(ram, l.list + ML_CURSOR));
    // An empty list has no entry under the cursor: no model to load.
    if (k != 0) LoadModel(ram, cpu, item);
    return k;
}

// A confirm spans two passes. In the first, input sets the confirmed word, Allowed checks the
// entry and the frames are drawn; in the next, the buttons are let go, so the same press does not
// answer the question, and MenuListScreenFrame asks. A return of 0 stores the item id as the
// result, which ends the loop.
uint32_t ShopScreen_Loop(uint8_t* ram, CpuState& cpu, const ShopScreen& s, const ShopList& l, uint32_t k) {
    uint32_t e = Ram_Read8(ram, l.list + ML_CURSOR);
    uint32_t item = Ram_Read8(ram, l.ids + e);
    for (;;) {
        const bool confirmed = Ram_Read32(ram, l.confirmed) == 1;
        if (confirmed || S32(Ram_Read32(ram, l.result)) != RUNNING) WaitMenuButtonsUp(ram);
        if (confirmed && Core_Call(ram, cpu, MenuListScreenFrame, {l.list, 0, s.mode, item}) == 0)
            Ram_Write32(ram, l.result, item);
        if (S32(Ram_Read32(ram, l.result)) != RUNNING) break;
        Core_Call(ram, cpu, MenuListInput, {l.list, l.ids, l.confirmed, l.result});
        e = Ram_Read8(ram, l.list + ML_CURSOR);
        item = Ram_Read8(ram, l.ids + e);
        if (Ram_Read32(ram, l.confirmed) == 1) {
            const int32_t q = S32(Ram_Read32(ram, MENU_QUANTITY));
            const int32_t price = S32(Ram_Read32(ram, l.values + 4 * e));
            if (Allowed(ram, s.check, q, price, item, Ram_Read8(ram, l.counts + e))) {
                Core_Call(ram, cpu, PlayMenuSound, {MENU_SOUND_CONFIRM});
            } else {
                Core_Call(ram, cpu, PlayMenuSound, {MENU_SOUND_CANCEL});
                // Clearing the word turns the confirm into a refusal: the next pass skips the
                // question and the list carries on.
                Ram_Write32(ram, l.confirmed, 0);
            }
        }
        ShopList_Frames(ram, cpu, l, k, item, s.mode);
    }

    FreeModel(ram, cpu);
    const int32_t result = S32(Ram_Read32(ram, l.result));
    // The unsigned comparison drops other negative results and ids past the inventory as well,
    // which keeps the address Trade forms in range. The price still comes from entry e, the last
    // one under the cursor.
    if (result != CANCELLED && uint32_t(result) < INVENTORY_ITEMS)
        Trade(ram, s.check, S32(Ram_Read32(ram, MENU_QUANTITY)), S32(Ram_Read32(ram, l.values + 4 * e)),
              uint32_t(result));
    return e;
}

uint32_t ShopScreen_Run(uint8_t* ram, CpuState& cpu, const ShopScreen& s, const ShopList& l) {
    return ShopScreen_Loop(ram, cpu, s, l, ShopScreen_Open(ram, cpu, s, l));
}

void ShopBuyScreen(uint8_t* ram, CpuState& cpu) {
    const uint32_t n = cpu[A0], c = cpu[A1];
    Core_StackFrame frame(cpu, SHOP_LIST_FRAME_SIZE);
    // Shop 3 offers item 51 only to a player without one.
    Ram_Write8(ram, ShopStockRow(SHOP_ONCE_ONLY_SHOP) + SHOP_ONCE_ONLY_ITEM,
               Count(ram, SHOP_ONCE_ONLY_ITEM) == 0 ? 1 : 0);
    // n selects both the stock row and the price row. The stock byte above is written before this
    // runs, because the builder reads the row.
    const ShopScreen s{ShopBuilder::Items, ShopStockRow(n), 0, INVENTORY_ITEMS - 1, SHOP_BUY_ENTRIES, true, n,
                       MENU_GROUP_SHOP, 0, c, LIST_MODE_BUY, ShopCheck::Buy};
    cpu[V0] = ShopScreen_Run(ram, cpu, s, ShopList_At(frame.Base()));
}

void ShopSellScreen(uint8_t* ram, CpuState& cpu) {
    const uint32_t n = cpu[A0], c = cpu[A1];
    Core_StackFrame frame(cpu, SHOP_LIST_FRAME_SIZE);
    // The inventory itself is the source and the entry cap is the whole inventory, so no carried
    // item is cut off the list.
    const ShopScreen s{ShopBuilder::Sell, INVENTORY, 0, INVENTORY_ITEMS - 1, INVENTORY_ITEMS, false, n,
                       MENU_GROUP_SHOP, 1, c, LIST_MODE_SELL, ShopCheck::Sell};
    cpu[V0] = ShopScreen_Run(ram, cpu, s, ShopList_At(frame.Base()));
}

void BuyFromCatalogueScreen(uint8_t* ram, CpuState& cpu) {
    Core_StackFrame frame(cpu, SHOP_LIST_FRAME_SIZE);
    const ShopScreen s{ShopBuilder::Items, ShopStockRow(SHOP_STOCK_CATALOGUE), 0, INVENTORY_ITEMS - 1,
                       SHOP_BUY_ENTRIES, true, PRICE_ROW_CATALOGUE, MENU_GROUP_BUY_ONLY_SHOP, 0, 0,
                       LIST_MODE_CATALOGUE, ShopCheck::Buy};
    ShopScreen_Run(ram, cpu, s, ShopList_At(frame.Base()));
}

void BuyFromListScreen(uint8_t* ram, CpuState& cpu) {
    Core_StackFrame frame(cpu, SHOP_LIST_FRAME_SIZE);
    // SetListSellValues takes a row offset counted from the sell rows, hence the subtraction to
    // reach the service row. The check is Buy, so the trade takes gold and raises the item's
    // count.
    const ShopScreen s{ShopBuilder::Service, INVENTORY, SERVICE_FIRST_ITEM, SERVICE_LAST_ITEM, SHOP_BUY_ENTRIES,
                       false, PRICE_ROW_SERVICE - PRICE_ROW_SELL, MENU_GROUP_BUY_ONLY_SHOP, 1, 0,
                       LIST_MODE_SERVICE, ShopCheck::Buy};
    ShopScreen_Run(ram, cpu, s, ShopList_At(frame.Base()));
}

DM_ROUTINES(DM_ROUTINE(0x8001F0D4, ShopBuyScreen), DM_ROUTINE(0x8001F46C, ShopSellScreen),
            DM_ROUTINE(0x8001FE98, BuyFromCatalogueScreen), DM_ROUTINE(0x80020158, BuyFromListScreen));
