#include "game/menus/item_pages.h"

#include "core/arith.h"
#include "core/call.h"
#include "core/console_ram.h"
#include "core/core_log.h"
#include "core/routine_list.h"
#include "game/core/archive.h"
#include "game/core/game_globals.h"
#include "game/core/game_heap.h"
#include "game/core/map_load.h"
#include "game/menus/item_view.h"
#include "game/menus/shop_menu.h"
#include "game/menus/menu_frame.h"
#include "game/menus/menu_mode.h"
#include "game/menus/menu_window.h"
#include "game/objects/effect.h"
#include "game/player/item_use.h"
#include "game/player/player_record.h"
#include "game/render/model_packs.h"

namespace {

constexpr uint32_t P = PLAYER_RECORD;

// The list modes of the pages.
constexpr uint32_t MODE_ITEMS = 1, MODE_MAGIC = 2, MODE_DETAILS = 7;
constexpr uint32_t MAGIC_LIST_Y = 131, MAGIC_ROWS = 6;

// The columns a page keeps on its console stack: the list, names, counts,
// values, ids, and the confirmed and result words.
struct PageFrame {
    uint32_t list, names, counts, values, ids, confirmed, result;
};
constexpr uint32_t PageFrameBytes(uint32_t entries) {
    return MENU_LIST_SIZE + entries * NAME_CODES + 4 * entries + 4 * entries + 4 * entries + 8;
}
PageFrame Lay(uint32_t base, uint32_t entries) {
    PageFrame f;
    f.list = base;
    f.names = f.list + MENU_LIST_SIZE;
    f.values = f.names + entries * NAME_CODES;
    f.counts = f.values + 4 * entries;
    f.ids = f.counts + 4 * entries;
    f.confirmed = f.ids + 4 * entries;
    f.result = f.confirmed + 4;
    return f;
}

void CopyName(uint8_t* ram, uint32_t to, uint32_t from) {
    for (uint32_t k = 0; k < NAME_CODES; ++k) Ram_Write8(ram, to + k, Ram_Read8(ram, from + k));
}

// The item list's walk, with the test of an id and the count it lists.
template <typename Count>
uint32_t BuildList(uint8_t* ram, CpuState& cpu, Count count) {
    const uint32_t counts = cpu[A0], names = cpu[A1], countsOut = cpu[A2], idsOut = cpu[A3];
    const uint32_t first = Core_StackArg(ram, cpu, 0), last = Core_StackArg(ram, cpu, 1);
    uint32_t n = 0;
    // Ids past the name table have no entry (a caller's range is the bound).
    for (uint32_t id = first; id <= last && id < ITEM_NAME_COUNT; ++id) {
        const uint32_t c = count(id, Ram_Read8(ram, counts + id));
        if (c == 0) continue;
        CopyName(ram, names + NAME_CODES * n, ItemNameAddr(ram, id));
        Ram_Write8(ram, countsOut + n, uint8_t(c));
        Ram_Write8(ram, idsOut + n, uint8_t(id));
        ++n;
    }
    return n;
}

bool InUse(const uint8_t* ram, uint32_t id) {
    if (Ram_Read8(ram, P + PLAYER_WEAPON) == id || Ram_Read8(ram, P + PLAYER_QUICK_ITEM) == id) return true;
    for (uint32_t k = 0; k < PLAYER_EQUIPMENT_COUNT; ++k)
        if (Ram_Read8(ram, P + PLAYER_EQUIPMENT + k) == id) return true;
    return false;
}

int32_t Word(const uint8_t* ram, uint32_t a) { return S32(Ram_Read32(ram, a)); }
uint32_t CursorEntry(const uint8_t* ram, uint32_t list) { return Ram_Read8(ram, list + ML_CURSOR); }

void FillHead(uint8_t* ram, CpuState& cpu, const PageFrame& f, uint32_t entry, uint32_t n, bool values) {
    Core_Call(ram, cpu, BuildTextLabel, {f.list, MENU_GROUP_PAGES, entry});
    Ram_Write8(ram, f.list + ML_ENTRIES, uint8_t(n));
    Ram_Write8(ram, f.list + ML_NAME_CODES, uint8_t(NAME_CODES));
    Ram_Write32(ram, f.list + MLS_NAMES, f.names);
    Ram_Write32(ram, f.list + MLS_COUNTS, values ? 0 : f.counts);
    Ram_Write32(ram, f.list + MLS_VALUES, values ? f.values : 0);
}

void Frames(uint8_t* ram, CpuState& cpu, uint32_t list, uint32_t mode, uint32_t model) {
    for (int k = 0; k < 2; ++k) {
        Core_Call(ram, cpu, BeginMenuFrame);
        if (model != ITEM_NONE) Core_Call(ram, cpu, DrawMenuItemModel, {model});
        Core_Call(ram, cpu, DrawMenuList, {list, mode});
        Core_Call(ram, cpu, EndMenuFrame);
    }
}

}  // namespace

uint32_t ItemNameAddr(const uint8_t* ram, uint32_t id) {
    return ITEM_NAME_TABLE + MenuLanguage(ram) * ITEM_NAME_COUNT * NAME_CODES + id * NAME_CODES;
}
uint32_t SpellNameAddr(const uint8_t* ram, uint32_t spell) {
    return SPELL_NAME_TABLE + MenuLanguage(ram) * SPELL_NAME_COUNT * NAME_CODES + spell * NAME_CODES;
}

void BuildItemList(uint8_t* ram, CpuState& cpu) {
    cpu[V0] = BuildList(ram, cpu, [](uint32_t, uint32_t c) { return c; });
}

void BuildSellList(uint8_t* ram, CpuState& cpu) {
    cpu[V0] = BuildList(ram, cpu, [&](uint32_t id, uint32_t c) { return c != 0 && InUse(ram, id) ? c - 1 : c; });
}

void BuildServiceList(uint8_t* ram, CpuState& cpu) {
    cpu[V0] = BuildList(
        ram, cpu, [&](uint32_t id, uint32_t c) { return Ram_Read16(ram, PRICE_TABLE + PRICE_ROW_SERVICE * PRICE_ROW_SIZE + 2 * id) == PRICE_NOT_SERVICED ? 0 : c; });
}

void BuildSpellList(uint8_t* ram, CpuState& cpu) {
    const uint32_t spells = cpu[A0], names = cpu[A1], values = cpu[A2], ids = cpu[A3];
    const uint32_t first = Core_StackArg(ram, cpu, 0), last = Core_StackArg(ram, cpu, 1);
    uint32_t n = 0;
    for (uint32_t s = first; s <= last && s < SPELL_NAME_COUNT; ++s) {
        const uint32_t record = spells + SPELL_RECORD_SIZE * s;
        if (Ram_Read8(ram, record + SPELL_LEARNED) != 1) continue;
        CopyName(ram, names + NAME_CODES * n, SpellNameAddr(ram, s));
        Ram_Write32(ram, values + 4 * n, Ram_Read16(ram, record + SPELL_MP_COST));
        Ram_Write8(ram, ids + n, uint8_t(s));
        ++n;
    }
    cpu[V0] = n;
}

void ItemsPage(uint8_t* ram, CpuState& cpu) {
    constexpr uint32_t entries = LAST_PAGE_ITEM - FIRST_PAGE_ITEM + 1;
    Core_StackFrame frame(cpu, PageFrameBytes(entries));
    const PageFrame f = Lay(frame.Base(), entries);
    const uint32_t n = Core_Call(ram, cpu, BuildItemList,
                                 {INVENTORY, f.names, f.counts, f.ids, FIRST_PAGE_ITEM, LAST_PAGE_ITEM});
    FillHead(ram, cpu, f, 0, n, false);
    Core_Call(ram, cpu, SetListCursor, {f.list, Ram_Read8(ram, ITEMS_PAGE_CURSOR)});
    uint32_t a = n != 0 ? Ram_Read8(ram, f.ids + CursorEntry(ram, f.list)) : ITEM_NONE;
    if (n != 0) Core_Call(ram, cpu, LoadMenuItemModel, {a});

    Ram_Write32(ram, f.confirmed, 0);
    Ram_Write32(ram, f.result, U32(PAGE_RUNNING));
    for (;;) {
        if (Word(ram, f.confirmed) != 0 || Word(ram, f.result) != PAGE_RUNNING) WaitMenuButtonsUp(ram);
        if (Word(ram, f.confirmed) == 1) {
            const int32_t r = S32(Core_Call(ram, cpu, MenuListScreenFrame, {f.list, 0, MODE_ITEMS, a}));
            Ram_Write32(ram, f.result, r == 0 ? a : U32(PAGE_RUNNING));
        }
        const int32_t result = Word(ram, f.result);
        if (result != PAGE_RUNNING) {
            Core_Call(ram, cpu, FreeMenuItemModel);
            if (result >= int32_t(FIRST_CONSUMABLE_ITEM) && result <= int32_t(LAST_CONSUMABLE_ITEM))
                Core_Call(ram, cpu, ApplyConsumableItem, {U32(result)});
            cpu[V0] = U32(result);
            return;
        }
        Core_Call(ram, cpu, MenuListInput, {f.list, f.ids, f.confirmed, f.result});
        Ram_Write8(ram, ITEMS_PAGE_CURSOR, uint8_t(CursorEntry(ram, f.list)));
        a = n != 0 ? Ram_Read8(ram, f.ids + CursorEntry(ram, f.list)) : ITEM_NONE;
        if (Word(ram, f.confirmed) == 1) {
            Core_Call(ram, cpu, PlayMenuSound, {MENU_SOUND_CONFIRM});
            if (a >= FIRST_PICTURE_ITEM && a <= LAST_PICTURE_ITEM) {
                Core_Call(ram, cpu, FreeMenuItemModel);
                Core_Call(ram, cpu, ShowItemPicture, {a});
                Core_Call(ram, cpu, PlayMenuSound, {MENU_SOUND_CANCEL});
                Core_Call(ram, cpu, LoadMenuItemModel, {a});
                Ram_Write32(ram, f.confirmed, 0);
            }
        }
        Frames(ram, cpu, f.list, MODE_ITEMS, n != 0 ? a : ITEM_NONE);
    }
}

void MagicPage(uint8_t* ram, CpuState& cpu) {
    constexpr uint32_t entries = SPELL_NAME_COUNT;
    Core_StackFrame frame(cpu, PageFrameBytes(entries));
    const PageFrame f = Lay(frame.Base(), entries);
    const uint32_t n = Core_Call(ram, cpu, BuildSpellList,
                                 {SPELL_TABLE, f.names, f.values, f.ids, FIRST_PAGE_SPELL, LAST_PAGE_SPELL});
    FillHead(ram, cpu, f, 1, n, true);
    Ram_Write8(ram, f.list + ML_LIST_Y, uint8_t(MAGIC_LIST_Y));
    Ram_Write8(ram, f.list + ML_ROWS, uint8_t(MAGIC_ROWS));
    Core_Call(ram, cpu, SetListCursor, {f.list, Ram_Read8(ram, MAGIC_PAGE_CURSOR)});

    Ram_Write32(ram, f.confirmed, 0);
    Ram_Write32(ram, f.result, U32(PAGE_RUNNING));
    for (;;) {
        if (Word(ram, f.confirmed) != 0 || Word(ram, f.result) != PAGE_RUNNING) WaitMenuButtonsUp(ram);
        if (Word(ram, f.confirmed) == 1) {
            const int32_t r = S32(Core_Call(ram, cpu, MenuListScreenFrame, {f.list, 0, MODE_MAGIC, ITEM_NONE}));
            Ram_Write32(ram, f.result,
                        r == 0 ? Ram_Read8(ram, f.ids + CursorEntry(ram, f.list)) : U32(PAGE_RUNNING));
        }
        const int32_t result = Word(ram, f.result);
        if (result != PAGE_RUNNING) {
            cpu[V0] = U32(result == PAGE_CANCEL ? result : result + PAGE_RESULT_SPELL);
            return;
        }
        Core_Call(ram, cpu, MenuListInput, {f.list, 0, f.confirmed, f.result});
        Ram_Write8(ram, MAGIC_PAGE_CURSOR, uint8_t(CursorEntry(ram, f.list)));
        if (Word(ram, f.confirmed) == 1) Core_Call(ram, cpu, PlayMenuSound, {MENU_SOUND_CONFIRM});
        Frames(ram, cpu, f.list, MODE_MAGIC, ITEM_NONE);
    }
}

void ItemDetailsPage(uint8_t* ram, CpuState& cpu) {
    constexpr uint32_t entries = INVENTORY_ITEMS;
    Core_StackFrame frame(cpu, PageFrameBytes(entries));
    const PageFrame f = Lay(frame.Base(), entries);
    const uint32_t n =
        Core_Call(ram, cpu, BuildSellList, {INVENTORY, f.names, f.counts, f.ids, 0, INVENTORY_ITEMS - 1});
    FillHead(ram, cpu, f, 4, n, false);
    Core_Call(ram, cpu, SetListCursor, {f.list, Ram_Read8(ram, DETAILS_PAGE_CURSOR)});
    auto cursorId = [&] { return n != 0 ? uint32_t(Ram_Read8(ram, f.ids + CursorEntry(ram, f.list))) : ITEM_NONE; };
    if (n != 0) Core_Call(ram, cpu, LoadMenuItemModel, {cursorId()});

    Ram_Write32(ram, f.confirmed, 0);
    Ram_Write32(ram, f.result, U32(PAGE_RUNNING));
    for (;;) {
        if (Word(ram, f.confirmed) != 0 || Word(ram, f.result) != PAGE_RUNNING) WaitMenuButtonsUp(ram);
        if (Word(ram, f.confirmed) == 1) {
            const int32_t r = S32(Core_Call(ram, cpu, MenuListScreenFrame, {f.list, 0, MODE_DETAILS, cursorId()}));
            Ram_Write32(ram, f.result, r == 0 ? cursorId() : U32(PAGE_RUNNING));
        }
        if (Word(ram, f.result) != PAGE_RUNNING) break;
        Core_Call(ram, cpu, MenuListInput, {f.list, f.ids, f.confirmed, f.result});
        Ram_Write8(ram, DETAILS_PAGE_CURSOR, uint8_t(CursorEntry(ram, f.list)));
        if (Word(ram, f.confirmed) == 1) Core_Call(ram, cpu, PlayMenuSound, {MENU_SOUND_CONFIRM});
        Frames(ram, cpu, f.list, MODE_DETAILS, cursorId());
    }
    Core_Call(ram, cpu, FreeMenuItemModel);
    const int32_t result = Word(ram, f.result);
    if (result >= 0 && uint32_t(result) < INVENTORY_ITEMS) {
        const uint8_t c = Ram_Read8(ram, INVENTORY + uint32_t(result));
        if (c != 0) Ram_Write8(ram, INVENTORY + uint32_t(result), uint8_t(c - 1));
    }
}

void DrawItemPicture(uint8_t* ram, CpuState& cpu) {
    // 819 world units a pixel (80 tiles on 200 pixels); the arrow's frame
    // is one of eight by the heading, 8 read as 0.
    const int32_t x = S32(Ram_Read32(ram, P + PLAYER_X)) / PICTURE_UNITS_PER_PIXEL;
    const int32_t z = S32(Ram_Read32(ram, P + PLAYER_Z)) / PICTURE_UNITS_PER_PIXEL;
    uint32_t k = (((Ram_Read16(ram, P + PLAYER_DRAWN_ANGLES + 2) & 0xFFF) + 256) >> 9);
    if (k == 8) k = 0;
    PutMenuQuad(ram, cpu, MenuQuad{60, 20, 260, 220, 0, 0, 200, 200, 31, 32740, 95, 95, 95, false, MENU_DEPTH_TEXT});
    PutMenuQuad(ram, cpu,
                MenuQuad{52 + x, 212 - z, 67 + x, 227 - z, 128 + 16 * k, 144, 143 + 16 * k, 159, 28, 32037, 127, 127, 127,
                         false, MENU_DEPTH_TEXT - 1});
    Core_Call(ram, cpu, DrawMenuWindow, {54, 14, 212, 212, 2, 2});
}

void ShowItemPicture(uint8_t* ram, CpuState& cpu) {
    const uint32_t item = cpu[A0];
    Core_Log("DM -> DrawTexture loading animation?\n");
    // 2. The picture of the current map for this item.
    const uint32_t map = Ram_Read8(ram, MAP_LOAD_BLOCK + MLB_LAST_TILE_MAP);
    const uint32_t file = PICTURE_FILE_FIRST + map + (item - FIRST_PICTURE_ITEM) * PICTURE_FILES_PER_ITEM;
    const uint32_t size = Core_Call(ram, cpu, Archive_Locate, {PICTURE_ARCHIVE, file, 0});
    const uint32_t block = size == 0 ? 0 : Core_Call(ram, cpu, Mem_Alloc, {(size + 3) & ~3u});
    // The console read the file to whatever the allocation gave, address 0
    // included; without room (or without the file) the picture is not shown.
    if (block == 0) {
        if (size != 0) Core_Log("[ERROR] ShowItemPicture: no room for picture file %u (%u bytes)\n", file, size);
        return;
    }
    Core_Call(ram, cpu, Archive_ReadSync, {PICTURE_ARCHIVE, file, block});
    Core_Call(ram, cpu, UploadTimChain, {block});

    // 3. The picture with the player's arrow on it, in its window.
    auto frames = [&] {
        for (int f = 0; f < 2; ++f) {
            Core_Call(ram, cpu, BeginMenuFrame);
            DrawItemPicture(ram, cpu);
            Core_Call(ram, cpu, EndMenuFrame);
        }
    };
    frames();
    // 4. Until a press and its release. The console's screen kept the last
    // frame while it polled the pad; here the two frames are drawn again
    // before each further look at it.
    AwaitMenuAcknowledge(ram, frames);
    Core_Call(ram, cpu, Mem_Free, {block});
}

DM_ROUTINES(DM_ROUTINE(0x80019A70, ItemsPage), DM_ROUTINE(0x80019CD0, BuildItemList),
            DM_ROUTINE(0x80019DD4, BuildSellList), DM_ROUTINE(0x80019F94, BuildServiceList),
            DM_ROUTINE(0x8001A428, ShowItemPicture), DM_ROUTINE(0x8001A824, MagicPage),
            DM_ROUTINE(0x8001A9E4, BuildSpellList), DM_ROUTINE(0x8001BCA0, ItemDetailsPage));
