// Shop menus: the three-entry choice screens (buy, sell, leave) a talk's end
// code opens, the game's stock lists and price table that every shop screen
// reads, and the two routines that put counts and prices into a shop list.
#pragma once
#include <cstdint>

#include "core/cpu_state.h"

// ShopStockLists: rows of 120 bytes, one per item id, not 0 = offered. Rows
// 0-3 are the numbered shops, row 4 the item exchange's goods, row 5 the
// service shop's catalogue.
constexpr uint32_t SHOP_STOCK_LISTS = 0x8006D388;
constexpr uint32_t SHOP_STOCK_ROW_SIZE = 120;
constexpr uint32_t SHOP_STOCK_ROWS = 6;
// The shops ShopMenu has stock and sell rows for.
constexpr uint32_t SHOP_COUNT = 4;
constexpr uint32_t SHOP_STOCK_EXCHANGE = 4, SHOP_STOCK_CATALOGUE = 5;
// PriceTable: rows of 120 u16, one per item id.
constexpr uint32_t PRICE_TABLE = 0x8006D658;
constexpr uint32_t PRICE_ROW_SIZE = 240;
constexpr uint32_t PRICE_ROWS = 11;
enum : uint32_t {
    PRICE_ROW_EXCHANGE = 4,   // in units of item 96
    PRICE_ROW_CATALOGUE = 5,
    PRICE_ROW_SELL = 6,       // + shop number: gold paid for one item
    PRICE_ROW_SERVICE = 10,   // 50000 = not serviced
};
// The sell rows as SetListSellValues addresses them (row 6 + m).
constexpr uint32_t PRICE_SELL_ROWS = PRICE_TABLE + PRICE_ROW_SELL * PRICE_ROW_SIZE;
constexpr uint16_t PRICE_NOT_SERVICED = 50000;
// A buy screen's list shows at most 40 entries.
constexpr uint32_t SHOP_BUY_ENTRIES = 40;

inline uint32_t ShopStockRow(uint32_t n) { return SHOP_STOCK_LISTS + SHOP_STOCK_ROW_SIZE * n; }
inline uint32_t PriceAddr(uint32_t row, uint32_t item) { return PRICE_TABLE + PRICE_ROW_SIZE * row + 2 * item; }

// ---- Routines (HostFunction) -----------------------------------------------
void ShopMenu(uint8_t* ram, CpuState& cpu);         // a0 shop number
void BuyOnlyShopMenu(uint8_t* ram, CpuState& cpu);  // no arguments
// a0 Inventory, a1 count column, a2 value column, a3 item-id column, sp+16
// first entry, sp+20 end entry (exclusive), sp+24 price row.
void SetListBuyColumns(uint8_t* ram, CpuState& cpu);
// a0 value column, a1 item-id column, a2 first entry, a3 end entry
// (exclusive), sp+16 row offset m (PriceTable row 6 + m).
void SetListSellValues(uint8_t* ram, CpuState& cpu);
