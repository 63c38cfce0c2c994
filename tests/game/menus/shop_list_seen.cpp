/*
 * Searches the stack for a list whose stored column pointers equal the addresses computed from its
 * own position, and turns the per-frame results into visits, with lastAt deciding whether a frame
 * opens a new visit or extends the last one.
 */
#include "tests/game/menus/shop_list_seen.h"

#include "core/console_ram.h"
#include "game/menus/menu_frame.h"
#include "game/menus/menu_mode.h"
#include "game/menus/menu_window.h"
#include "game/menus/shop_screens.h"

namespace shop_seen {

namespace {
// The console stack's top, and how far above sp a screen's frame can lie
// (the shop menu's and the talk's frames between).
constexpr uint32_t RAM_END = 0x80200000, SEARCH = 0x10000;
constexpr uint8_t NONE = 255;
}  // namespace

uint32_t FindShopList(const uint8_t* ram, uint32_t sp) {
    // Rounds up to a word boundary, so 0x801FF001 becomes 0x801FF004, and the scan then steps by
    // whole words.
    const uint32_t from = (sp + 3) & ~3u;
    for (uint32_t a = from; a < from + SEARCH && a + SHOP_LIST_FRAME_SIZE <= RAM_END; a += 4) {
        const ShopList l = ShopList_At(a);
        if (Ram_Read32(ram, a + MLS_NAMES) == l.names && Ram_Read32(ram, a + MLS_COUNTS) == l.counts &&
            Ram_Read32(ram, a + MLS_VALUES) == l.values)
            return a;
    }
    return 0;
}

void Visits::See(const uint8_t* ram, const CpuState& cpu) {
    const uint32_t at = FindShopList(ram, cpu[SP]);
    if (at == 0) {
        // Forgetting the address makes a list reopened at the same spot count as a new visit.
        lastAt = 0;
        return;
    }
    const ShopList l = ShopList_At(at);
    const uint32_t entries = Ram_Read8(ram, at + ML_ENTRIES);
    const uint32_t cursor = Ram_Read8(ram, at + ML_CURSOR);
    const uint32_t item = cursor < entries ? Ram_Read8(ram, l.ids + cursor) : NONE;
    if (at != lastAt) {
        Visit v;
        v.at = at;
        for (uint32_t e = 0; e < entries && e < 120; ++e) {
            v.ids.push_back(Ram_Read8(ram, l.ids + e));
            v.counts.push_back(Ram_Read8(ram, l.counts + e));
        }
        v.firstItem = item;
        v.quantity = Ram_Read32(ram, MENU_QUANTITY);
        v.nameCodes = Ram_Read8(ram, at + 35);
        seen.push_back(v);
    }
    // A visit exists by now: lastAt starts at 0 and at is nonzero, so the first sighting pushes
    // one.
    seen.back().lastItem = item;
    lastAt = at;
}

}  // namespace shop_seen
