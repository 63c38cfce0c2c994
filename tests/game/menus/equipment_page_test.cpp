// The equipment page's rules on the demo disc: the list builders' counts
// (units in use held back on page 4), the rows' names, the second ring
// hand's list with the first hand's ring set aside (and a worn ring of
// count 0 left alone, where the console's count wrapped to 255 and offered
// it), and the quick button's list without the two exchange tokens, its
// entries assigning a spell or an item. Each list as the player opens it:
// its rows, place, entries, MP costs and none entry, a full one included.
#include <string>
#include <vector>

#include "core/call.h"
#include "core/console_ram.h"
#include "game/menus/equipment_page.h"
#include "game/menus/item_pages.h"
#include "game/menus/screen_text.h"
#include "game/objects/effect.h"
#include "game/player/player_record.h"
#include "platform/input/pad.h"
#include "tests/game/menus/page_session.h"
#include "tools/lib/demo_items.h"

namespace {

constexpr uint32_t P = PLAYER_RECORD;
constexpr uint32_t OUT = 0x80100000;  // the builders' columns
constexpr uint32_t NAMES = OUT, COUNTS = OUT + 0x1000, IDS = OUT + 0x1200;

// Row 9 (up from row 0), the quick screen's presses, then the page and the
// menu left.
std::vector<int> Quick(std::vector<int> presses) {
    presses.insert(presses.begin(), {PAD_UP, PAD_CIRCLE});
    presses.insert(presses.end(), {PAD_TRIANGLE, PAD_TRIANGLE});
    return presses;
}

std::vector<uint8_t> Bytes(const uint8_t* ram, uint32_t at, uint32_t n) {
    std::vector<uint8_t> v;
    for (uint32_t k = 0; k < n; ++k) v.push_back(Ram_Read8(ram, at + k));
    return v;
}

}  // namespace

// Page 4's list holds back a unit in use: an item carried once and worn is
// not listed, one carried twice and worn is listed once; the plain builder
// lists every carried id of the range with its count and name.
TEST(EquipmentPage, TheListBuildersCountsAndNames) {
    PageSession s;
    RunPage(s, MENU_PAGE_ITEMS, {PAD_TRIANGLE, PAD_TRIANGLE}, [&](GameHarness& g) {
        uint8_t* ram = g.ram;
        Ram_Write8(ram, INVENTORY + 21, 1);
        Ram_Write8(ram, INVENTORY + 28, 2);
        Ram_Write8(ram, INVENTORY + 74, 3);
        Ram_Write8(ram, INVENTORY + 90, 1);
        Ram_Write8(ram, P + PLAYER_EQUIPMENT + 0, 21);
        Ram_Write8(ram, P + PLAYER_EQUIPMENT + 1, 28);
        Ram_Write8(ram, P + PLAYER_QUICK_ITEM, 90);
        uint32_t n = Core_Call(ram, g.cpu, BuildSellList, {INVENTORY, NAMES, COUNTS, IDS, 0, 119});
        // Besides the new game's own items, what this test gave.
        std::vector<uint8_t> ids = Bytes(ram, IDS, n), counts = Bytes(ram, COUNTS, n);
        auto countOf = [&](uint8_t id) {
            for (size_t k = 0; k < ids.size(); ++k)
                if (ids[k] == id) return int(counts[k]);
            return -1;
        };
        EXPECT_EQ(countOf(21), -1) << "carried once and worn";
        EXPECT_EQ(countOf(28), 1) << "carried twice and worn";
        EXPECT_EQ(countOf(74), 3);
        EXPECT_EQ(countOf(90), -1) << "the quick item";
        n = Core_Call(ram, g.cpu, BuildItemList, {INVENTORY, NAMES, COUNTS, IDS, 67, 119});
        ASSERT_EQ(n, 2u);
        EXPECT_EQ(Bytes(ram, IDS, 2), (std::vector<uint8_t>{74, 90}));
        EXPECT_EQ(Bytes(ram, COUNTS, 2), (std::vector<uint8_t>{3, 1}));
        EXPECT_EQ(Bytes(ram, NAMES + NAME_CODES, NAME_CODES), Bytes(ram, ItemNameAddr(ram, 90), NAME_CODES));
        // The rows' names: the weapon's, the magic button's spell, an empty
        // row's 255; row 9 the quick spell's name when there is one, else the
        // quick item's.
        Ram_Write8(ram, SpellRecordAddr(1) + SPELL_LEARNED, 1);
        Ram_Write8(ram, P + PLAYER_MAGIC_SPELL, 1);
        Ram_Write8(ram, P + PLAYER_EQUIPMENT + 2, 255);
        Ram_Write8(ram, P + PLAYER_QUICK_SPELL, 255);
        Core_Call(ram, g.cpu, BuildEquipmentNames, {NAMES});
        EXPECT_EQ(Bytes(ram, NAMES + 1 * NAME_CODES, NAME_CODES), Bytes(ram, SpellNameAddr(ram, 1), NAME_CODES));
        EXPECT_EQ(Ram_Read8(ram, NAMES + 2 * NAME_CODES), 255) << "nothing on the head";
        EXPECT_EQ(Bytes(ram, NAMES + 3 * NAME_CODES, NAME_CODES), Bytes(ram, ItemNameAddr(ram, 21), NAME_CODES));
        EXPECT_EQ(Bytes(ram, NAMES + 9 * NAME_CODES, NAME_CODES), Bytes(ram, ItemNameAddr(ram, 90), NAME_CODES));
        Ram_Write8(ram, P + PLAYER_QUICK_SPELL, 1);
        Core_Call(ram, g.cpu, BuildEquipmentNames, {NAMES});
        EXPECT_EQ(Bytes(ram, NAMES + 9 * NAME_CODES, NAME_CODES), Bytes(ram, SpellNameAddr(ram, 1), NAME_CODES));
    });
}

// The second hand's list with a ring worn on the first, its cursor on the
// none entry (the hand is empty), one up and yes: with one ring carried the
// list holds only the none entry, so the hand stays empty; with two the ring
// is above it (worn then on both hands); the count is put back either way. A worn ring whose count is 0 is not lowered (the
// console's count wrapped to 255 and offered a ring the player does not
// have, and took the 255 back to 0 afterwards).
TEST(EquipmentPage, TheOtherHandsRingIsSetAside) {
    struct Case {
        const char* name;
        uint8_t carried;
        uint8_t wornAfter;
    };
    for (const Case& c : {Case{"one ring", 1, 255}, Case{"two rings", 2, 53}, Case{"worn, none carried", 0, 255}}) {
        SCOPED_TRACE(c.name);
        PageSession s;
        uint8_t second = 0, count = 0;
        RunPage(
            s, MENU_PAGE_EQUIPMENT,
            {PAD_DOWN, PAD_DOWN, PAD_DOWN, PAD_DOWN, PAD_DOWN, PAD_DOWN, PAD_DOWN, PAD_DOWN, PAD_CIRCLE, PAD_UP,
             PAD_CIRCLE, PAD_CIRCLE, PAD_TRIANGLE, PAD_TRIANGLE},
            [&](GameHarness& g) {
                Ram_Write8(g.ram, INVENTORY + 53, c.carried);
                Ram_Write8(g.ram, P + PLAYER_EQUIPMENT + 5, 53);
                Ram_Write8(g.ram, P + PLAYER_EQUIPMENT + 6, 255);
            },
            [&](GameHarness& g, uint32_t frame) {
                if (frame != 5) return;
                second = Ram_Read8(g.ram, P + PLAYER_EQUIPMENT + 6);
                count = Ram_Read8(g.ram, INVENTORY + 53);
            });
        EXPECT_EQ(second, c.wornAfter);
        EXPECT_EQ(count, c.carried);
    }
}

// The quick button's list: the carried items of 70-116 but the two
// exchange tokens, then the learned spells, then none. With item 74 and the
// bolt: entry 0 assigns the item and clears the spell, entry 1 the spell and
// clears the item, entry 2 (none; it would be token 96 if the tokens were
// listed) clears both; the tokens' counts stay. The cursor starts on the
// entry of the current assignment.
TEST(EquipmentPage, TheQuickButtonsListAndItsAssignments) {
    struct Case {
        std::vector<int> presses;
        uint8_t spellBefore, itemBefore, spellAfter, itemAfter;
    };
    const Case cases[] = {
        {{PAD_CIRCLE, PAD_CIRCLE}, 255, 255, 255, 74},
        {{PAD_DOWN, PAD_CIRCLE, PAD_CIRCLE}, 255, 255, 1, 255},
        {{PAD_DOWN, PAD_DOWN, PAD_CIRCLE, PAD_CIRCLE}, 255, 255, 255, 255},
        {{PAD_UP, PAD_CIRCLE, PAD_CIRCLE}, 1, 255, 255, 74},      // from the bolt's entry
        {{PAD_DOWN, PAD_CIRCLE, PAD_CIRCLE}, 255, 74, 1, 255},    // from the item's entry
        {{PAD_TRIANGLE}, 1, 255, 1, 255},                          // cancelled: unchanged
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.presses.size() << " presses from " << int(c.spellBefore) << "/"
                                        << int(c.itemBefore));
        PageSession s;
        uint8_t spell = 0, item = 0, tokens[2] = {0, 0};
        RunPage(
            s, MENU_PAGE_EQUIPMENT, Quick(c.presses),
            [&](GameHarness& g) {
                Ram_Write8(g.ram, INVENTORY + 74, 1);
                Ram_Write8(g.ram, INVENTORY + 96, 5);
                Ram_Write8(g.ram, INVENTORY + 97, 3);
                Ram_Write8(g.ram, SpellRecordAddr(1) + SPELL_LEARNED, 1);
                Ram_Write8(g.ram, P + PLAYER_QUICK_SPELL, c.spellBefore);
                Ram_Write8(g.ram, P + PLAYER_QUICK_ITEM, c.itemBefore);
            },
            [&](GameHarness& g, uint32_t frame) {
                if (frame != 5) return;
                spell = Ram_Read8(g.ram, P + PLAYER_QUICK_SPELL);
                item = Ram_Read8(g.ram, P + PLAYER_QUICK_ITEM);
                tokens[0] = Ram_Read8(g.ram, INVENTORY + 96);
                tokens[1] = Ram_Read8(g.ram, INVENTORY + 97);
            });
        EXPECT_EQ(spell, c.spellAfter);
        EXPECT_EQ(item, c.itemAfter);
        EXPECT_EQ(tokens[0], 5);
        EXPECT_EQ(tokens[1], 3);
    }
}

namespace {

int16_t Language(const uint8_t* ram) { return int16_t(Ram_Read16(ram, 0x8019B59A)); }
std::vector<uint8_t> ScreenTextCodes(const uint8_t* ram, uint32_t k) {
    return Bytes(ram, 0x80069878 + 1680 * uint32_t(Language(ram)) + 24 * k, 24);
}
std::vector<uint8_t> ItemName(const uint8_t* ram, uint32_t id) {
    return Bytes(ram, 0x8006AC28 + 2880 * uint32_t(Language(ram)) + 24 * id, 24);
}
std::vector<uint8_t> SpellName(const uint8_t* ram, uint32_t s) {
    return Bytes(ram, 0x8006CDE8 + 480 * uint32_t(Language(ram)) + 24 * s, 24);
}

}  // namespace

// The page and three of its sub-screens as the player opens them (each
// left with a cancel): the page's ten rows at y 39; the magic button's
// learned spells 0-13 with their MP costs at y 131 in six rows, the cursor
// on entry 0 while the button holds no spell; row 4's carried ids 28-33
// (an id of row 3's range and one of row 2's are not offered) in four rows
// at y 159, the cursor on the none entry of the empty row; the quick
// button's items then spells. Every sub-screen list ends with the none
// entry: string 11, count 255, value -1.
TEST(EquipmentPage, EachListShowsItsEntriesRowsAndPlace) {
    PageSession s;
    ListVisits visits;
    s.onMenuFrame = [&](GameHarness& g, uint32_t) { visits.See(g.ram, g.cpu[SP]); };
    std::vector<uint8_t> none, rowNames[10], item28, item33, item74, spell1, spell3;
    RunPage(s, MENU_PAGE_EQUIPMENT,
            {PAD_DOWN, PAD_CIRCLE, PAD_TRIANGLE,                              // row 1, the magic button
             PAD_DOWN, PAD_DOWN, PAD_DOWN, PAD_CIRCLE, PAD_TRIANGLE,          // row 4
             PAD_DOWN, PAD_DOWN, PAD_DOWN, PAD_DOWN, PAD_DOWN, PAD_CIRCLE,    // row 9, the quick button
             PAD_TRIANGLE, PAD_TRIANGLE, PAD_TRIANGLE},
            [&](GameHarness& g) {
                uint8_t* ram = g.ram;
                for (uint32_t sp = 0; sp < 20; ++sp) Ram_Write8(ram, 0x8019E700 + 26 * sp, 0);
                for (uint32_t sp : {1u, 3u}) Ram_Write8(ram, 0x8019E700 + 26 * sp, 1);
                Ram_Write16(ram, 0x8019E700 + 26 * 1 + 22, 7);
                Ram_Write16(ram, 0x8019E700 + 26 * 3 + 22, 12);
                Ram_Write8(ram, 0x8019B55B, 255);  // the magic button
                Ram_Write8(ram, 0x8019B55C, 255);  // the quick button's spell
                Ram_Write8(ram, 0x8019B55D, 255);  // and item
                Ram_Write8(ram, 0x8019B585, 255);  // equipment byte 1 (row 4)
                for (auto [id, n] : {std::pair{27, 1}, {28, 2}, {33, 1}, {34, 1}, {74, 3}})
                    Ram_Write8(ram, INVENTORY + uint32_t(id), uint8_t(n));
                none = ScreenTextCodes(ram, 11);
                for (uint32_t r = 0; r < 10; ++r) rowNames[r] = ScreenTextCodes(ram, r);
                item28 = ItemName(ram, 28);
                item33 = ItemName(ram, 33);
                item74 = ItemName(ram, 74);
                spell1 = SpellName(ram, 1);
                spell3 = SpellName(ram, 3);
            },
            {}, 8);
    // The page, then each sub-screen and the page again after it.
    ASSERT_GE(visits.seen.size(), 7u);
    const ListVisit& page = visits.seen[0];
    EXPECT_EQ(page.y, 39);
    EXPECT_EQ(page.entries, 10);
    EXPECT_EQ(page.rows, 10);
    EXPECT_EQ(page.codes, 24);
    EXPECT_EQ(page.cursor, 0);
    for (int r = 0; r < page.entries && r < 10; ++r) EXPECT_EQ(page.names[size_t(r)], rowNames[r]) << "row " << r;

    const ListVisit& magic = visits.seen[1];
    EXPECT_EQ(magic.y, 131);
    EXPECT_EQ(magic.rows, 6);
    EXPECT_EQ(magic.codes, 24);
    EXPECT_EQ(magic.cursor, 0) << "no spell on the button: the first entry";
    ASSERT_EQ(magic.entries, 3);
    EXPECT_EQ(magic.names, (std::vector<std::vector<uint8_t>>{spell1, spell3, none}));
    EXPECT_EQ(magic.values, (std::vector<int32_t>{7, 12, -1}));
    EXPECT_EQ(visits.seen[2].at, page.at);

    const ListVisit& change = visits.seen[3];
    EXPECT_EQ(change.y, 159);
    EXPECT_EQ(change.rows, 4);
    EXPECT_EQ(change.codes, 24);
    ASSERT_EQ(change.entries, 3);
    EXPECT_EQ(change.names, (std::vector<std::vector<uint8_t>>{item28, item33, none}));
    EXPECT_EQ(change.counts, (std::vector<int>{2, 1, 255}));
    EXPECT_EQ(change.cursor, 2) << "the empty row: the none entry";
    EXPECT_EQ(visits.seen[4].at, page.at);

    const ListVisit& quick = visits.seen[5];
    EXPECT_EQ(quick.y, 159);
    EXPECT_EQ(quick.rows, 4);
    EXPECT_EQ(quick.codes, 24);
    ASSERT_EQ(quick.entries, 4);
    EXPECT_EQ(quick.names, (std::vector<std::vector<uint8_t>>{item74, spell1, spell3, none}));
    EXPECT_EQ(quick.counts, (std::vector<int>{3, 255, 255, 255}));
    EXPECT_EQ(quick.values, (std::vector<int32_t>{-1, 7, 12, -1}));
    EXPECT_EQ(visits.seen[6].at, page.at);
}

// Row 2's list with every id of its range carried (34-40, two of each):
// seven entries and the none entry after them, each entry's count its own.
TEST(EquipmentPage, AFullSubScreenListKeepsEveryCount) {
    PageSession s;
    ListVisits visits;
    s.onMenuFrame = [&](GameHarness& g, uint32_t) { visits.See(g.ram, g.cpu[SP]); };
    std::vector<uint8_t> none;
    RunPage(s, MENU_PAGE_EQUIPMENT, {PAD_DOWN, PAD_DOWN, PAD_CIRCLE, PAD_TRIANGLE, PAD_TRIANGLE, PAD_TRIANGLE},
            [&](GameHarness& g) {
                for (uint32_t id = 34; id <= 40; ++id) Ram_Write8(g.ram, INVENTORY + id, 2);
                Ram_Write8(g.ram, 0x8019B586, 255);  // equipment byte 2 (row 2)
                none = ScreenTextCodes(g.ram, 11);
            });
    ASSERT_GE(visits.seen.size(), 2u);
    const ListVisit& change = visits.seen[1];
    ASSERT_EQ(change.entries, 8);
    EXPECT_EQ(change.counts, (std::vector<int>{2, 2, 2, 2, 2, 2, 2, 255}));
    EXPECT_EQ(change.names[7], none);
}
