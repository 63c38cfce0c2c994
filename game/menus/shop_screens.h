// The list screens of the shops: buying and selling in a numbered shop, and
// the service shop's catalogue and paid service. Each shows a list of items
// with the player's count and a price, the spinning model of the item under
// the cursor and a quantity, and asks yes or no before the trade. The item
// exchange and the item choice of the talkers are members of the same
// family (game/menus/item_exchange.h).
#pragma once
#include <cstdint>

#include "core/cpu_state.h"

// Gold: the s32 at PLAYER_RECORD + PLAYER_GOLD (0x8019B4F0).
// A purchase never brings a carried count to 100.
constexpr uint32_t SHOP_COUNT_LIMIT = 100;
// Shop 3 offers item 51 only to a player who carries none.
constexpr uint32_t SHOP_ONCE_ONLY_SHOP = 3, SHOP_ONCE_ONLY_ITEM = 51;
// The service shop's list: items 99-109 the player carries.
constexpr uint32_t SERVICE_FIRST_ITEM = 99, SERVICE_LAST_ITEM = 109;
// The list screens' modes (DrawMenuList and the prompt).
enum : uint32_t {
    LIST_MODE_BUY = 10,
    LIST_MODE_SELL = 11,
    LIST_MODE_CHOOSE_ITEM = 12,
    LIST_MODE_CATALOGUE = 13,
    LIST_MODE_SERVICE = 14,
    LIST_MODE_EXCHANGE = 15,
};

// ---- Routines (HostFunction) -----------------------------------------------
// a0 shop number, a1 entry to put the cursor on; v0 the entry under the
// cursor at exit.
void ShopBuyScreen(uint8_t* ram, CpuState& cpu);
void ShopSellScreen(uint8_t* ram, CpuState& cpu);
void BuyFromCatalogueScreen(uint8_t* ram, CpuState& cpu);  // no arguments
void BuyFromListScreen(uint8_t* ram, CpuState& cpu);       // no arguments

// ---- Host helpers of the family --------------------------------------------
// A screen's list in its stack frame: the MenuList, then room for every item
// id in each column, so no list builder can write past them whatever the
// stock data offers.
struct ShopList {
    uint32_t list, names, counts, ids, values, confirmed, result;
};
constexpr uint32_t SHOP_LIST_FRAME_SIZE = 52 + 120 * 24 + 120 + 120 + 120 * 4 + 8;
ShopList ShopList_At(uint32_t base);

enum class ShopCheck { Buy, Sell, Exchange };
enum class ShopBuilder { Items, Sell, Service };  // BuildItemList, BuildSellList, BuildServiceList
struct ShopScreen {
    ShopBuilder builder;
    uint32_t source;        // its count array (a stock row or the Inventory)
    uint32_t first, last;   // item ids, both included
    uint32_t maxEntries;    // entries shown
    bool buyColumns;        // SetListBuyColumns (else SetListSellValues)
    uint32_t priceRow;      // the buy row, or the sell row offset m
    uint32_t titleGroup, titleEntry;
    uint32_t cursor;        // entry to start on
    uint32_t mode;
    ShopCheck check;
};
// Builds the list in a frame of SHOP_LIST_FRAME_SIZE (ShopList_At), puts the
// cursor on its entry and loads the model of the entry's item (none for an
// empty list); returns the number of entries.
uint32_t ShopScreen_Open(uint8_t* ram, CpuState& cpu, const ShopScreen& screen, const ShopList& l);
// The screen's loop to a trade or a cancel, then the model freed and the
// trade made. Returns the entry under the cursor.
uint32_t ShopScreen_Loop(uint8_t* ram, CpuState& cpu, const ShopScreen& screen, const ShopList& l, uint32_t k);
// Open, then the loop.
uint32_t ShopScreen_Run(uint8_t* ram, CpuState& cpu, const ShopScreen& screen, const ShopList& l);
// The list's columns and head (BuildTextLabel, entries, columns, 24 codes a
// name) for k entries.
void ShopList_SetHead(uint8_t* ram, CpuState& cpu, const ShopList& l, uint32_t k, uint32_t group, uint32_t entry);
// The screens' pair of frames: the item model when the list has entries,
// the list in its mode.
void ShopList_Frames(uint8_t* ram, CpuState& cpu, const ShopList& l, uint32_t k, uint32_t item, uint32_t mode);
// A list builder (BuildItemList, BuildSellList, BuildServiceList) over ids
// first..last into the columns; the count it returns, no more than the room.
uint32_t ShopList_Build(uint8_t* ram, CpuState& cpu, ShopBuilder builder, uint32_t source, const ShopList& l,
                        uint32_t first, uint32_t last);
