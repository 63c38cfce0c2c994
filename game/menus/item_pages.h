// The item pages of the in-game menu: the items page lists what the player
// carries and uses one (or shows a map picture), the magic page lists the
// learned spells and hands one back to be cast, and page 4 lists the whole
// inventory to throw one unit away. The list builders fill a MenuList's
// columns from the inventory and the spell table; the shops use them too.
#pragma once
#include <cstdint>

#include "core/cpu_state.h"

// a0 count byte per item id, a1 names out, a2 counts out, a3 ids out, sp+16
// first id, sp+20 last id; v0 entries.
void BuildItemList(uint8_t* ram, CpuState& cpu);
void BuildSellList(uint8_t* ram, CpuState& cpu);     // as BuildItemList, in-use units held back
void BuildServiceList(uint8_t* ram, CpuState& cpu);  // as BuildItemList, items the service takes
// a0 SpellTable, a1 names out, a2 values out (s32), a3 ids out, sp+16 first
// spell, sp+20 last; v0 entries.
void BuildSpellList(uint8_t* ram, CpuState& cpu);
void ItemsPage(uint8_t* ram, CpuState& cpu);        // v0 item id used, or -1
void MagicPage(uint8_t* ram, CpuState& cpu);        // v0 0x1000 + spell id, or -1
void ItemDetailsPage(uint8_t* ram, CpuState& cpu);
void ShowItemPicture(uint8_t* ram, CpuState& cpu);  // a0 item id 67, 68 or 69

// Names of 24 glyph codes in the executable's data, per language.
constexpr uint32_t ITEM_NAME_TABLE = 0x8006AC28;   // 120 item names a language
constexpr uint32_t SPELL_NAME_TABLE = 0x8006CDE8;  // 20 spell names a language
constexpr uint32_t NAME_CODES = 24;
constexpr uint32_t ITEM_NAME_COUNT = 120, SPELL_NAME_COUNT = 20;

// The pages' cursors, kept between visits (0x8007633B: the talkers' item
// choice).
constexpr uint32_t ITEMS_PAGE_CURSOR = 0x80076338;
constexpr uint32_t MAGIC_PAGE_CURSOR = 0x80076339;
constexpr uint32_t DETAILS_PAGE_CURSOR = 0x8007633A;

// The spell bit of a page result: the in-game menu casts it.
constexpr int32_t PAGE_RESULT_SPELL = 0x1000;
constexpr int32_t PAGE_RUNNING = -99, PAGE_CANCEL = -1;

// The items page lists ids 67-119; the first three are map pictures, looked
// at, not used. The magic page lists spells 14-19.
constexpr uint32_t FIRST_PAGE_ITEM = 67, LAST_PAGE_ITEM = 119;
constexpr uint32_t FIRST_PICTURE_ITEM = 67, LAST_PICTURE_ITEM = 69;
constexpr uint32_t FIRST_PAGE_SPELL = 14, LAST_PAGE_SPELL = 19;
// A picture: archive 6 file 480 + map + 8 x (item - 67).
constexpr uint32_t PICTURE_ARCHIVE = 6;
constexpr uint32_t PICTURE_FILE_FIRST = 480, PICTURE_FILES_PER_ITEM = 8;
constexpr int32_t PICTURE_UNITS_PER_PIXEL = 819;

// One frame's drawing of a map picture (between BeginMenuFrame and
// EndMenuFrame): the picture, the player's arrow on it, the window round it.
void DrawItemPicture(uint8_t* ram, CpuState& cpu);

// Host helpers the pages and the equipment page share.
// The address of item id's (spell s's) name in the current language.
uint32_t ItemNameAddr(const uint8_t* ram, uint32_t id);
uint32_t SpellNameAddr(const uint8_t* ram, uint32_t spell);
