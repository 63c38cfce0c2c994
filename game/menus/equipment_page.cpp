/*
 * Shows the ten equipment rows with what each holds, and changes a row through a sub-screen.
 * EquipmentPage runs the outer loop. A confirmed row opens one of three choosers, and the
 * right-hand names are then rebuilt from the player record. Each chooser lays out its list,
 * parallel arrays and state words in one console stack frame, fills them with a builder call, adds
 * an entry that clears the row, and hands over to RunList. The entry number must mean the same in
 * every parallel array, because the result is looked up by the cursor. A cancelled chooser leaves
 * the assignment as it was.
 */
#include "game/menus/equipment_page.h"

#include "core/arith.h"
#include "core/call.h"
#include "core/console_ram.h"
#include "core/core_log.h"
#include "core/routine_list.h"
#include "game/menus/item_pages.h"
#include "game/menus/item_view.h"
#include "game/menus/menu_frame.h"
#include "game/menus/menu_mode.h"
#include "game/menus/menu_window.h"
#include "game/menus/screen_text.h"
#include "game/objects/effect.h"
#include "game/player/player_record.h"
#include "game/player/player_stats.h"

namespace {

constexpr uint32_t P = PLAYER_RECORD;

// What each row of the page assigns: the player's byte, the item ids its
// sub-screen lists and the EquipItem slot it goes through (row 0 is the
// weapon, rows 1 and 9 the buttons).
struct RowRule {
    // member is an offset into the player record, and first and last are both included in the id
    // range. slot is read for rows 2 to 8 alone: the weapon goes through EquipWeapon, which takes
    // no slot, and rows 1 and 9 have their own choosers.
    uint32_t member, first, last, slot;
};
// Indexed by the row number, so the order must follow the page's rows. The slot cannot be worked
// out from the byte offset: row 2 keeps its id at PLAYER_EQUIPMENT + 2 but equips through slot 4,
// and row 5 uses + 3 with slot 2. The two ring rows, 7 and 8, share the ids 53-59 and differ in
// byte and slot.
constexpr RowRule ROWS[EQUIPMENT_ROWS] = {
    {PLAYER_WEAPON, 0, 20, 0},
    {PLAYER_MAGIC_SPELL, 0, 0, 0},
    {PLAYER_EQUIPMENT + 2, 34, 40, 4},
    {PLAYER_EQUIPMENT + 0, 21, 27, 0},
    {PLAYER_EQUIPMENT + 1, 28, 33, 1},
    {PLAYER_EQUIPMENT + 3, 41, 46, 2},
    {PLAYER_EQUIPMENT + 4, 47, 52, 3},
    {PLAYER_EQUIPMENT + 5, 53, 59, 5},
    {PLAYER_EQUIPMENT + 6, 53, 59, 6},
    {PLAYER_QUICK_ITEM, 0, 0, 0},
};

// The page's and the sub-screens' list modes, rows shown and list y.
constexpr uint32_t MODE_PAGE = 3, MODE_CHANGE = 5, MODE_MAGIC = 4, MODE_QUICK = 16;
constexpr uint32_t PAGE_Y = 39, LIST_Y = 159, MAGIC_Y = 131;
constexpr uint32_t LIST_ROWS = 4, MAGIC_ROWS = 6;

// Rounds up to the next multiple of four: 5 becomes 8, and 8 stays 8. The choosers use it where
// byte arrays stand in front of the state words.
constexpr uint32_t Align4(uint32_t a) { return (a + 3) & ~3u; }
// Signed, so that the state words compare directly with PAGE_RUNNING and PAGE_CANCEL.
int32_t Word(const uint8_t* ram, uint32_t a) { return S32(Ram_Read32(ram, a)); }
uint32_t Cursor(const uint8_t* ram, uint32_t list) { return Ram_Read8(ram, list + ML_CURSOR); }

// Copies the full fixed width without stopping at an end code, so both addresses need NAME_CODES
// bytes.
void CopyName(uint8_t* ram, uint32_t to, uint32_t from) {
    for (uint32_t k = 0; k < NAME_CODES; ++k) Ram_Write8(ram, to + k, Ram_Read8(ram, from + k));
}

// The sub-screens' list: the head, y, rows shown and columns.
void Head(uint8_t* ram, CpuState& cpu, uint32_t list, uint32_t y, uint32_t rows, uint32_t entries, uint32_t names,
          uint32_t counts, uint32_t values) {
    // The label call comes first because the writes below change fields of the record it builds.
    // Callers pass 0 as the address of a column their list does not have.
    Core_Call(ram, cpu, BuildTextLabel, {list, MENU_GROUP_PAGES, 2});
    Ram_Write8(ram, list + ML_LIST_Y, uint8_t(y));
    Ram_Write8(ram, list + ML_ROWS, uint8_t(rows));
    Ram_Write8(ram, list + ML_ENTRIES, uint8_t(entries));
    Ram_Write8(ram, list + ML_NAME_CODES, uint8_t(NAME_CODES));
    Ram_Write32(ram, list + MLS_NAMES, names);
    Ram_Write32(ram, list + MLS_COUNTS, counts);
    Ram_Write32(ram, list + MLS_VALUES, values);
}

// The entry that clears the row.
void NoneEntry(uint8_t* ram, uint32_t names, uint32_t counts, uint32_t values, uint32_t ids, uint32_t k) {
    // k is the first free entry, so the caller's arrays need room for one entry more than the
    // builder returned. An address of 0 skips that column.
    CopyName(ram, names + NAME_CODES * k, ScreenTextAddr(ram, TEXT_NONE_ENTRY));
    if (counts != 0) Ram_Write8(ram, counts + k, MENU_COUNT_NONE);
    if (values != 0) Ram_Write32(ram, values + 4 * k, U32(MENU_VALUE_NONE));
    // Choosing this entry yields PLAYER_NONE like any other id, so the choosers need no separate
    // path for clearing a row.
    Ram_Write8(ram, ids + k, PLAYER_NONE);
}

// The sub-screens' loop: the two-choice prompt after a confirmation, the
// list input, two frames; `chosen` turns the cursor entry into the result.
template <typename Chosen>
int32_t RunList(uint8_t* ram, CpuState& cpu, uint32_t list, uint32_t inputIds, uint32_t modelIds, uint32_t mode,
                uint32_t confirmed, uint32_t result, Chosen chosen) {
    // Reads the cursor anew at each call, so the model drawn after the input belongs to the entry
    // just moved to. Lists without models pass 0 and get ITEM_NONE.
    auto model = [&] { return modelIds != 0 ? uint32_t(Ram_Read8(ram, modelIds + Cursor(ram, list))) : ITEM_NONE; };
    // Both words live in console memory because MenuListInput is given their addresses and reports
    // through them. They must be set before the first pass, which tests them ahead of any input.
    Ram_Write32(ram, confirmed, 0);
    Ram_Write32(ram, result, U32(PAGE_RUNNING));
    for (;;) {
        // Waits for the button that confirmed or ended the list, so the same press does not also
        // answer the prompt or act on the screen behind.
        if (Word(ram, confirmed) != 0 || Word(ram, result) != PAGE_RUNNING) WaitMenuButtonsUp(ram);
        if (Word(ram, confirmed) == 1) {
            const int32_t r = S32(Core_Call(ram, cpu, MenuListScreenFrame, {list, 0, mode, model()}));
            // An answer of 0 takes the entry under the cursor. Any other answer puts the result
            // back to running, and the list carries on.
            Ram_Write32(ram, result, r == 0 ? U32(chosen(Cursor(ram, list))) : U32(PAGE_RUNNING));
        }
        // Tested after the prompt and before new input, so an accepted choice and an end reported
        // by MenuListInput leave by the same way.
        if (Word(ram, result) != PAGE_RUNNING) return Word(ram, result);
        Core_Call(ram, cpu, MenuListInput, {list, inputIds, confirmed, result});
        if (Word(ram, confirmed) == 1) Core_Call(ram, cpu, PlayMenuSound, {MENU_SOUND_CONFIRM});
        // Input is read once for every two frames drawn, which sets the pace of the cursor.
        for (int f = 0; f < 2; ++f) {
            Core_Call(ram, cpu, BeginMenuFrame);
            if (modelIds != 0) Core_Call(ram, cpu, DrawMenuItemModel, {model()});
            Core_Call(ram, cpu, DrawMenuList, {list, mode});
            Core_Call(ram, cpu, EndMenuFrame);
        }
    }
}

}  // namespace

void BuildEquipmentNames(uint8_t* ram, CpuState& cpu) {
    const uint32_t dest = cpu[A0];
    const uint8_t quickSpell = Ram_Read8(ram, P + PLAYER_QUICK_SPELL);
    for (uint32_t r = 0; r < EQUIPMENT_ROWS; ++r) {
        const uint32_t slot = dest + NAME_CODES * r;
        // The quick row can hold a spell or an item. An assigned quick spell takes precedence, and
        // the row's item byte is used only when there is none. This flag also selects the name
        // table and its limit below.
        const bool spell = r == EQUIP_ROW_MAGIC || (r == EQUIP_ROW_QUICK && quickSpell != PLAYER_NONE);
        const uint32_t id = r == EQUIP_ROW_QUICK && spell ? quickSpell : Ram_Read8(ram, P + ROWS[r].member);
        // An id past its name table (a damaged save) shows as empty.
        if (id == PLAYER_NONE || id >= (spell ? SPELL_NAME_COUNT : ITEM_NAME_COUNT)) {
            // One end code is enough for an empty name. The rest of the slot keeps its old codes,
            // so readers must stop at the end code.
            Ram_Write8(ram, slot, GLYPH_END);
            continue;
        }
        CopyName(ram, slot, spell ? SpellNameAddr(ram, id) : ItemNameAddr(ram, id));
    }
}

void EquipmentPage(uint8_t* ram, CpuState& cpu) {
    // Offsets from the start of the frame: the list record, the row titles, the assigned names,
    // then the two state words. With names of 24 codes, each block of ten takes 240 bytes.
    constexpr uint32_t names = MENU_LIST_SIZE, second = names + EQUIPMENT_ROWS * NAME_CODES,
                       words = second + EQUIPMENT_ROWS * NAME_CODES;
    Core_StackFrame frame(cpu, words + 8);
    const uint32_t list = frame.Base(), confirmed = list + words, result = confirmed + 4;
    for (uint32_t r = 0; r < EQUIPMENT_ROWS; ++r)
        CopyName(ram, list + names + NAME_CODES * r, ScreenTextAddr(ram, TEXT_EQUIPMENT_ROWS + r));
    // The list record keeps the address of this block, so writing the names again in place after a
    // chooser is enough to refresh the page.
    Core_Call(ram, cpu, BuildEquipmentNames, {list + second});
    Core_Call(ram, cpu, BuildTextLabel, {list, MENU_GROUP_PAGES, 2});
    Ram_Write8(ram, list + ML_LIST_Y, uint8_t(PAGE_Y));
    Ram_Write8(ram, list + ML_ENTRIES, uint8_t(EQUIPMENT_ROWS));
    Ram_Write8(ram, list + ML_ROWS, uint8_t(EQUIPMENT_ROWS));
    Ram_Write8(ram, list + ML_NAME_CODES, uint8_t(NAME_CODES));
    Ram_Write32(ram, list + MLS_NAMES, list + names);
    Ram_Write32(ram, list + MLS_SECOND_NAMES, list + second);
    Ram_Write32(ram, list + MLS_COUNTS, 0);
    Ram_Write32(ram, list + MLS_VALUES, 0);

    Ram_Write32(ram, confirmed, 0);
    Ram_Write32(ram, result, U32(PAGE_RUNNING));
    for (;;) {
        if (Word(ram, confirmed) != 0 || Word(ram, result) != PAGE_RUNNING) WaitMenuButtonsUp(ram);
        // The row is the cursor's entry number, so the titles must stay in the order of ROWS. A
        // chooser's outcome does not end the page; that comes from the result word, which
        // MenuListInput sets.
        if (Word(ram, confirmed) == 1) {
            const uint32_t row = Cursor(ram, list);
            if (row == EQUIP_ROW_MAGIC) Core_Call(ram, cpu, ChooseMagicSpellScreen);
            else if (row == EQUIP_ROW_QUICK) Core_Call(ram, cpu, ChooseQuickScreen);
            else Core_Call(ram, cpu, ChangeEquipmentScreen, {row});
            // Runs after a cancelled chooser too, where it gives the same names again.
            Core_Call(ram, cpu, BuildEquipmentNames, {list + second});
        }
        if (Word(ram, result) != PAGE_RUNNING) return;
        Core_Call(ram, cpu, MenuListInput, {list, 0, confirmed, result});
        if (Word(ram, confirmed) == 1) Core_Call(ram, cpu, PlayMenuSound, {MENU_SOUND_CONFIRM});
        for (int f = 0; f < 2; ++f) {
            Core_Call(ram, cpu, BeginMenuFrame);
            Core_Call(ram, cpu, DrawMenuList, {list, MODE_PAGE});
            Core_Call(ram, cpu, EndMenuFrame);
        }
    }
}

void ChangeEquipmentScreen(uint8_t* ram, CpuState& cpu) {
    const uint32_t row = cpu[A0];
    // Rows 1 and 9 have screens of their own; no other row exists.
    if (row >= EQUIPMENT_ROWS || row == EQUIP_ROW_MAGIC || row == EQUIP_ROW_QUICK) {
        // An unexpected row is logged and leaves the player record and the inventory untouched.
        Core_Log("Switch error in %s at %08X, target %08X\n", "sub_8001AEF4", 0x8001AEF4u, row);
        return;
    }
    const RowRule& rule = ROWS[row];
    // Both ends of the id range count, and one more entry clears the row. For row 2 that is 40 -
    // 34 + 2 = 8: seven items and the none entry.
    const uint32_t entries = rule.last - rule.first + 2;
    // Each entry takes its name, one count byte and one id byte. The last 12 bytes hold the two
    // state words and up to three bytes lost to Align4.
    Core_StackFrame frame(cpu, MENU_LIST_SIZE + entries * (NAME_CODES + 2) + 12);
    const uint32_t list = frame.Base(), names = list + MENU_LIST_SIZE, counts = names + entries * NAME_CODES,
                   ids = counts + entries, confirmed = Align4(ids + entries), result = confirmed + 4;

    // 1. A ring worn on the other hand is not offered a second time. Only a
    // count that is there is lowered: the console took one from a count of
    // 0, which wrapped to 255 while the screen ran and offered the ring.
    uint32_t setAside = INVENTORY_ITEMS;
    if (row == EQUIP_ROW_FIRST_RING || row == EQUIP_ROW_SECOND_RING) {
        // Looks at the opposite hand: row 7 reads the byte of row 8, and row 8 that of row 7.
        const uint32_t other = Ram_Read8(ram, P + ROWS[row == EQUIP_ROW_FIRST_RING ? 8 : 7].member);
        if (other < INVENTORY_ITEMS && Ram_Read8(ram, INVENTORY + other) != 0) {
            setAside = other;
            // Must happen before BuildItemList reads the inventory. A count of 1 drops to 0, while
            // a count of 2 drops to 1 and leaves a ring for this hand.
            Ram_Write8(ram, INVENTORY + other, uint8_t(Ram_Read8(ram, INVENTORY + other) - 1));
        }
    }
    // 2-3.
    const uint32_t n = Core_Call(ram, cpu, BuildItemList, {INVENTORY, names, counts, ids, rule.first, rule.last});
    NoneEntry(ram, names, counts, 0, ids, n);
    Head(ram, cpu, list, LIST_Y, LIST_ROWS, n + 1, names, counts, 0);
    const uint32_t current = Ram_Read8(ram, P + rule.member);
    uint32_t start = 0;
    // Includes entry n, the none entry, so an empty row starts there. An assigned id that is not
    // in the list leaves the start at 0.
    for (uint32_t k = 0; k <= n; ++k)
        if (Ram_Read8(ram, ids + k) == current) {
            start = k;
            break;
        }
    Core_Call(ram, cpu, SetListCursor, {list, start});
    // Follows SetListCursor because the first model is that of the entry the cursor now stands on.
    Core_Call(ram, cpu, LoadMenuItemModel, {Ram_Read8(ram, ids + Cursor(ram, list))});
    // 4.
    const int32_t chosen = RunList(ram, cpu, list, ids, ids, MODE_CHANGE, confirmed, result,
                                   [&](uint32_t c) { return int32_t(Ram_Read8(ram, ids + c)); });
    // 5-6.
    Core_Call(ram, cpu, FreeMenuItemModel);
    // The none entry arrives here as PLAYER_NONE and goes through the same equip calls as an item.
    if (chosen != PAGE_CANCEL) {
        if (row == EQUIP_ROW_WEAPON) Core_Call(ram, cpu, EquipWeapon, {U32(chosen)});
        else Core_Call(ram, cpu, EquipItem, {U32(chosen), rule.slot});
    }
    // Gives the ring back after the equip call, and after a cancel as well; without it each visit
    // would cost the player one. It adds to the present count instead of restoring a saved one, so
    // a change made in between is kept.
    if (setAside < INVENTORY_ITEMS)
        Ram_Write8(ram, INVENTORY + setAside, uint8_t(Ram_Read8(ram, INVENTORY + setAside) + 1));
}

void ChooseMagicSpellScreen(uint8_t* ram, CpuState& cpu) {
    // Spells 0 to 13 are fourteen entries, and the none entry makes fifteen.
    constexpr uint32_t entries = MAGIC_BUTTON_LAST_SPELL + 2;
    // Each id is given four bytes although the ids are read as single bytes. The arrays after the
    // names are thus whole words, and the state words need no rounding.
    Core_StackFrame frame(cpu, MENU_LIST_SIZE + entries * (NAME_CODES + 4 + 4) + 8);
    const uint32_t list = frame.Base(), names = list + MENU_LIST_SIZE, values = names + entries * NAME_CODES,
                   ids = values + 4 * entries, confirmed = ids + 4 * entries, result = confirmed + 4;
    const uint32_t n = Core_Call(ram, cpu, BuildSpellList, {SPELL_TABLE, names, values, ids, 0, MAGIC_BUTTON_LAST_SPELL});
    NoneEntry(ram, names, 0, values, ids, n);
    Head(ram, cpu, list, MAGIC_Y, MAGIC_ROWS, n + 1, names, 0, values);
    const uint8_t current = Ram_Read8(ram, P + PLAYER_MAGIC_SPELL);
    // Searches the n spells without the none entry. With no match SetListCursor is not called, and
    // the cursor stays where Head left it.
    for (uint32_t k = 0; k < n; ++k)
        if (Ram_Read8(ram, ids + k) == current) {
            Core_Call(ram, cpu, SetListCursor, {list, k});
            break;
        }
    const int32_t chosen = RunList(ram, cpu, list, 0, 0, MODE_MAGIC, confirmed, result,
                                   [&](uint32_t c) { return int32_t(Ram_Read8(ram, ids + c)); });
    // Written straight to the record, with no equip call. The none entry stores PLAYER_NONE.
    if (chosen != PAGE_CANCEL) Ram_Write8(ram, P + PLAYER_MAGIC_SPELL, uint8_t(chosen));
}

void ChooseQuickScreen(uint8_t* ram, CpuState& cpu) {
    constexpr uint32_t entries = QUICK_ENTRIES;
    // The entries needed are at most 66: 47 item ids less the two hidden ones, 20 spells and the
    // none entry. The frame has room for 74.
    Core_StackFrame frame(cpu, MENU_LIST_SIZE + entries * (NAME_CODES + 4 + 4 + 1 + 1) + 12);
    const uint32_t list = frame.Base(), names = list + MENU_LIST_SIZE, values = names + entries * NAME_CODES,
                   counts = values + 4 * entries, itemIds = counts + entries, spellIds = itemIds + entries,
                   confirmed = Align4(spellIds + entries), result = confirmed + 4;
    // 1.
    for (uint32_t k = 0; k < entries; ++k) {
        // Each builder below fills the columns of its own kind only. These presets give item
        // entries an empty spell and value, spell entries an empty item and count, and the none
        // entry all four.
        Ram_Write8(ram, counts + k, MENU_COUNT_NONE);
        Ram_Write32(ram, values + 4 * k, U32(MENU_VALUE_NONE));
        Ram_Write8(ram, itemIds + k, PLAYER_NONE);
        Ram_Write8(ram, spellIds + k, PLAYER_NONE);
    }
    // 2. The exchange tokens are never offered.
    uint8_t hidden[2];
    for (uint32_t k = 0; k < 2; ++k) {
        // The builder reads the inventory itself, so the two counts are set to 0 while it runs and
        // put back straight after it, before any screen is shown.
        hidden[k] = Ram_Read8(ram, INVENTORY + QUICK_HIDDEN_ITEMS[k]);
        Ram_Write8(ram, INVENTORY + QUICK_HIDDEN_ITEMS[k], 0);
    }
    const uint32_t c =
        Core_Call(ram, cpu, BuildItemList, {INVENTORY, names, counts, itemIds, QUICK_FIRST_ITEM, QUICK_LAST_ITEM});
    for (uint32_t k = 0; k < 2; ++k) Ram_Write8(ram, INVENTORY + QUICK_HIDDEN_ITEMS[k], hidden[k]);
    // Spells continue where the items end, so each address moves on by c entries, which is four
    // bytes apiece for the values. With c = 3 and d = 2, items are entries 0-2, spells 3-4, and
    // the none entry is 5.
    const uint32_t d = Core_Call(ram, cpu, BuildSpellList,
                                 {SPELL_TABLE, names + NAME_CODES * c, values + 4 * c, spellIds + c, 0, QUICK_LAST_SPELL});
    CopyName(ram, names + NAME_CODES * (c + d), ScreenTextAddr(ram, TEXT_NONE_ENTRY));
    Head(ram, cpu, list, LIST_Y, LIST_ROWS, c + d + 1, names, counts, values);
    // 3.
    const uint8_t quickSpell = Ram_Read8(ram, P + PLAYER_QUICK_SPELL), quickItem = Ram_Read8(ram, P + PLAYER_QUICK_ITEM);
    // With nothing assigned the search must be skipped: comparing item ids with PLAYER_NONE would
    // match the first spell entry.
    if (quickSpell != PLAYER_NONE || quickItem != PLAYER_NONE) {
        for (uint32_t k = 0; k < entries; ++k) {
            const bool match = quickSpell == PLAYER_NONE ? Ram_Read8(ram, itemIds + k) == quickItem
                                                         : Ram_Read8(ram, spellIds + k) == quickSpell;
            if (match) {
                Core_Call(ram, cpu, SetListCursor, {list, k});
                break;
            }
        }
    }
    // 4-5.
    Core_Call(ram, cpu, LoadMenuItemModel, {Ram_Read8(ram, itemIds + Cursor(ram, list))});
    // Returns the entry number, not an id, because an item and a spell may have the same number.
    // The two id arrays tell them apart afterwards.
    const int32_t k = RunList(ram, cpu, list, itemIds, itemIds, MODE_QUICK, confirmed, result,
                              [](uint32_t entry) { return int32_t(entry); });
    // The list's model is let go with the screen, as on every other list.
    Core_Call(ram, cpu, FreeMenuItemModel);
    // 6. A spell entry assigns the spell and clears the item, an item entry
    // the other way round, the none entry clears both.
    if (k != PAGE_CANCEL && k >= 0 && uint32_t(k) < entries) {
        const uint8_t spell = Ram_Read8(ram, spellIds + uint32_t(k)), item = Ram_Read8(ram, itemIds + uint32_t(k));
        // For spell 5 the entry's item is PLAYER_NONE, so the writes leave spell 5 and no item.
        // For item 70 the spell is PLAYER_NONE, so they leave item 70 and no spell. At most one of
        // the two bytes is set at the end, which BuildEquipmentNames relies on.
        Ram_Write8(ram, P + PLAYER_QUICK_SPELL, spell);
        if (spell != PLAYER_NONE) Ram_Write8(ram, P + PLAYER_QUICK_ITEM, PLAYER_NONE);
        Ram_Write8(ram, P + PLAYER_QUICK_ITEM, item);
        if (item != PLAYER_NONE) Ram_Write8(ram, P + PLAYER_QUICK_SPELL, PLAYER_NONE);
    }
}

// The address given for ChangeEquipmentScreen is also the one its log line prints, so the two
// should be kept the same.
DM_ROUTINES(DM_ROUTINE(0x8001AAF4, EquipmentPage), DM_ROUTINE(0x8001AD20, BuildEquipmentNames),
            DM_ROUTINE(0x8001AEF4, ChangeEquipmentScreen), DM_ROUTINE(0x8001B480, ChooseMagicSpellScreen),
            DM_ROUTINE(0x8001B7C0, ChooseQuickScreen));
