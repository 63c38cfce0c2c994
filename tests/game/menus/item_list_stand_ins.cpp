/*
 * Builds item lists in console RAM from the carried counts and logs the calls made for them. Three
 * thin entries hand their own address constant to one builder, which picks its rule by that
 * constant and returns the entry count through V0. The logs are globals that outlive a test, so
 * MapItemListStandIns has to run first: it maps the routines and empties the logs.
 */
#include "tests/game/menus/item_list_stand_ins.h"

#include "core/call.h"
#include "core/console_ram.h"
#include "core/function_map.h"
#include "game/menus/menu_mode.h"
#include "game/menus/shop_menu.h"
#include "game/player/player_record.h"

namespace shop_test {

std::vector<Build> builds;
std::vector<uint32_t> loads;
int frees = 0;

namespace {

constexpr uint32_t ITEM_NAMES = 0x8006AC28, NAME_CODES = 24;

// One entry per id first..last with a count: a sell list holds back one
// unit of each item in use, the service list takes only items whose service
// price is not 50000.
uint32_t BuildList(uint8_t* ram, CpuState& cpu, uint32_t builder) {
    // The range's two ends are the fifth and sixth arguments, so they come from the stack.
    const uint32_t counts = cpu[A0], names = cpu[A1], countsOut = cpu[A2], idsOut = cpu[A3];
    const uint32_t first = Core_StackArg(ram, cpu, 0), last = Core_StackArg(ram, cpu, 1);
    uint32_t k = 0;
    // The last id is included; the second bound keeps a longer range inside the inventory.
    for (uint32_t id = first; id <= last && id < INVENTORY_ITEMS; ++id) {
        uint32_t c = Ram_Read8(ram, counts + id);
        // One flag covers every slot, so an item in two slots still loses one unit: 3 carried
        // gives 2. A count of 0 stays 0 instead of wrapping to 255.
        if (builder == BUILD_SELL_LIST) {
            bool used = id == Ram_Read8(ram, PLAYER_RECORD + PLAYER_WEAPON) ||
                        id == Ram_Read8(ram, PLAYER_RECORD + PLAYER_QUICK_ITEM);
            for (uint32_t e = 0; e < PLAYER_EQUIPMENT_COUNT; ++e)
                used |= id == Ram_Read8(ram, PLAYER_RECORD + PLAYER_EQUIPMENT + e);
            if (used && c > 0) c -= 1;
        }
        if (builder == BUILD_SERVICE_LIST && Ram_Read16(ram, PriceAddr(PRICE_ROW_SERVICE, id)) == PRICE_NOT_SERVICED)
            c = 0;
        if (c == 0) continue;
        // k advances only for listed items, so the columns stay packed: the third entry's name
        // starts at byte 48.
        for (uint32_t i = 0; i < NAME_CODES; ++i)
            Ram_Write8(ram, names + NAME_CODES * k + i, Ram_Read8(ram, ITEM_NAMES + NAME_CODES * id + i));
        Ram_Write8(ram, countsOut + k, uint8_t(c));
        Ram_Write8(ram, idsOut + k, uint8_t(id));
        ++k;
    }
    // Logged even when no entry was written.
    builds.push_back({builder, counts, first, last, k});
    return k;
}
void ItemList(uint8_t* ram, CpuState& cpu) { cpu[V0] = BuildList(ram, cpu, BUILD_ITEM_LIST); }
void SellList(uint8_t* ram, CpuState& cpu) { cpu[V0] = BuildList(ram, cpu, BUILD_SELL_LIST); }
void ServiceList(uint8_t* ram, CpuState& cpu) { cpu[V0] = BuildList(ram, cpu, BUILD_SERVICE_LIST); }
// Loading an item's model starts its quantity at 1.
void LoadModel(uint8_t* ram, CpuState& cpu) {
    loads.push_back(cpu[A0]);
    Ram_Write32(ram, MENU_QUANTITY, 1);
    cpu[V0] = 0;
}
void DrawModel(uint8_t*, CpuState&) {}
void FreeModel(uint8_t*, CpuState&) { ++frees; }

}  // namespace

void MapItemListStandIns() {
    Core_MapFunction(BUILD_ITEM_LIST, ItemList);
    Core_MapFunction(BUILD_SELL_LIST, SellList);
    Core_MapFunction(BUILD_SERVICE_LIST, ServiceList);
    Core_MapFunction(LOAD_ITEM_MODEL, LoadModel);
    Core_MapFunction(DRAW_ITEM_MODEL, DrawModel);
    Core_MapFunction(FREE_ITEM_MODEL, FreeModel);
    builds.clear();
    loads.clear();
    frees = 0;
}

}  // namespace shop_test
