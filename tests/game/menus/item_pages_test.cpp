// The item and equipment pages on the demo disc, played on the harness's
// scripted pad through the in-game menu: the menu button opens it, a page
// is chosen and played, and what it chose goes back to the game's trigger
// code, which uses the item in the world. A restorative raises HP to its
// cap with its sound; the teaching item learns the bolt, which the
// equipment page puts on the magic button, which casts it; the demo armour
// changes the defence; the iron key opens the locked door; with the 3D view
// on the item's model is on screen behind the list, with it off nothing is.
// A map picture's frame: the picture, and the player's arrow over it where
// the player stands, in the frame of the arrow's heading. A map picture
// chosen on the items page stays on screen, drawn frame after frame, until
// a press and its release; then the list is back and the menu leads back
// to the game with the picture item still carried.
#include <algorithm>
#include <cstdlib>
#include <functional>

#include "console/system/vsync.h"
#include "core/call.h"
#include "core/console_ram.h"
#include "core/function_map.h"
#include "game/core/progress.h"
#include "game/core/sound_effects.h"
#include "game/menus/equipment_page.h"
#include "game/menus/item_pages.h"
#include "game/menus/item_view.h"
#include "game/menus/menu_mode.h"
#include "game/menus/shop_menu.h"
#include "game/objects/effect.h"
#include "game/objects/world_object.h"
#include "game/player/item_use.h"
#include "game/player/player_record.h"
#include "game/player/spells.h"
#include "platform/input/pad.h"
#include "platform/sound/spu_platform.h"
#include "tests/game/menus/menu_fixture.h"
#include "tests/game/menus/page_session.h"
#include "tests/support/game_harness.h"
#include "tests/support/guest_fixture.h"
#include "tests/support/menu_ink.h"
#include "tools/lib/demo_effects.h"
#include "tools/lib/demo_items.h"
#include "tools/lib/demo_menus.h"
#include "tools/lib/demo_objects.h"
#include "tools/lib/tim_writer.h"

namespace {

using Picture = GameHarness::Picture;
constexpr uint32_t P = PLAYER_RECORD;

// The pad's steps: confirm a list entry, then the prompt's first choice.
const std::vector<int> CHOOSE_FIRST = {PAD_CIRCLE, PAD_CIRCLE};

}  // namespace

// The taken restorative (item 74, as the close-up leaves it: one in the
// inventory) from the items page: HP up by 40 to its maximum, the item
// gone, the sound of a restorative.
TEST(ItemPages, TheTakenItemIsUsedFromTheItemsPage) {
    PageSession s;
    uint16_t maxHp = 0, hp = 0;
    uint8_t left = 99;
    bool heard = false;
    RunPage(
        s, MENU_PAGE_ITEMS, CHOOSE_FIRST,
        [&](GameHarness& g) {
            Ram_Write8(g.ram, INVENTORY + tools::DEMO_TYPE_ITEM, 1);
            maxHp = Ram_Read16(g.ram, P + PLAYER_MAX_HP);
            Ram_Write16(g.ram, P + PLAYER_HP, uint16_t(maxHp - 25));
        },
        [&](GameHarness& g, uint32_t frame) {
            if (frame >= 3) heard = heard || MenuSoundSounding(g.ram, 13);
            if (frame != 5) return;
            hp = Ram_Read16(g.ram, P + PLAYER_HP);
            left = Ram_Read8(g.ram, INVENTORY + tools::DEMO_TYPE_ITEM);
        });
    ASSERT_GT(maxHp, 40);
    EXPECT_EQ(hp, maxHp) << "raised by 40, capped";
    EXPECT_EQ(left, 0);
    EXPECT_TRUE(heard) << "sound 13 on a voice";
}

// The teaching item from the items page goes back to the game, which uses
// it: the bolt (spell 1) is learned and the item gone. The equipment page
// then offers the bolt for the magic button (row 1: the learned spells and
// the none entry); chosen, it is on the button, and the magic button casts
// it.
TEST(ItemPages, TheTeachingItemLearnsTheBoltWhichTheEquipmentPagePutsOnTheMagicButton) {
    uint8_t learned = 0, left = 99;
    {
        PageSession s;
            RunPage(
            s, MENU_PAGE_ITEMS, CHOOSE_FIRST,
            [&](GameHarness& g) { Ram_Write8(g.ram, INVENTORY + tools::DEMO_TEACHING_ITEM, 1); },
            [&](GameHarness& g, uint32_t frame) {
                if (frame != 5) return;
                learned = Ram_Read8(g.ram, SpellRecordAddr(tools::DEMO_SPELL_BOLT) + SPELL_LEARNED);
                left = Ram_Read8(g.ram, INVENTORY + tools::DEMO_TEACHING_ITEM);
            });
        EXPECT_EQ(learned, 1);
        EXPECT_EQ(left, 0);
    }
    // Row 1 (down once), its list (the bolt, then none), the bolt with the
    // prompt's yes, back on the page, the page left (the menu button).
    PageSession s;
    uint8_t button = 0;
    uint16_t mpBefore = 0, mpAfter = 0, cost = 0;
    uint32_t boltsBefore = 0, boltsAfter = 0;
    // Effects of the bolt's type in the pool.
    auto bolts = [](const uint8_t* ram) {
        uint32_t n = 0;
        for (uint32_t k = 0; k < EFFECT_SLOT_COUNT; ++k) {
            const uint32_t e = EFFECT_POOL + k * EFFECT_SLOT_SIZE;
            n += Ram_Read8(ram, e + EFFECT_KIND) != EFFECT_FREE && Ram_Read8(ram, e + EFFECT_TYPE) == tools::DEMO_SPELL_BOLT;
        }
        return n;
    };
    RunPage(
        s, MENU_PAGE_EQUIPMENT, {PAD_DOWN, PAD_CIRCLE, PAD_CIRCLE, PAD_CIRCLE, PAD_TRIANGLE, PAD_TRIANGLE},
        [&](GameHarness& g) {
            Ram_Write8(g.ram, SpellRecordAddr(tools::DEMO_SPELL_BOLT) + SPELL_LEARNED, 1);
            Ram_Write8(g.ram, P + PLAYER_MAGIC_SPELL, PLAYER_NONE);
            // MP and a full gauge for the cast.
            Ram_Write16(g.ram, P + PLAYER_MP, Ram_Read16(g.ram, P + PLAYER_MAX_MP));
            Ram_Write16(g.ram, P + PLAYER_MAGIC_GAUGE, SPELL_GAUGE_FULL);
        },
        [&](GameHarness& g, uint32_t frame) {
            if (frame == 5) button = Ram_Read8(g.ram, P + PLAYER_MAGIC_SPELL);
            if (frame == 6) {
                mpBefore = Ram_Read16(g.ram, P + PLAYER_MP);
                cost = Ram_Read16(g.ram, SpellRecordAddr(tools::DEMO_SPELL_BOLT) + SPELL_MP_COST);
                boltsBefore = bolts(g.ram);
                g.SetButtons({PAD_SQUARE});
            }
            if (frame == 7) g.SetButtons({});
            if (frame == 8) {
                mpAfter = Ram_Read16(g.ram, P + PLAYER_MP);
                boltsAfter = bolts(g.ram);
            }
        },
        9);
    EXPECT_EQ(button, tools::DEMO_SPELL_BOLT);
    // The magic button casts it: the bolt's MP paid, its effect in flight.
    EXPECT_GT(cost, 0);
    EXPECT_EQ(mpBefore - mpAfter, cost) << "the bolt's MP paid";
    EXPECT_EQ(boltsAfter, boltsBefore + 1) << "the bolt in flight";
}

// The three list pages as the player opens them, one after the other (each
// left with a cancel): the items page lists the carried ids 67-119 at y 159
// in four rows; the magic page the learned spells 14-19 with their MP costs
// at y 131 in six rows; page 4 every carried id, a unit in use held back
// (an option byte after the seven equipment bytes is no equipment).
TEST(ItemPages, EachPageShowsItsListWithItsRowsAndPlace) {
    PageSession s;
    ListVisits visits;
    s.onMenuFrame = [&](GameHarness& g, uint32_t) { visits.See(g.ram, g.cpu[SP]); };
    auto name = [](const uint8_t* ram, uint32_t table, uint32_t perLanguage, uint32_t id) {
        std::vector<uint8_t> v;
        const uint32_t at = table + perLanguage * uint32_t(int16_t(Ram_Read16(ram, 0x8019B59A))) + 24 * id;
        for (uint32_t k = 0; k < 24; ++k) v.push_back(Ram_Read8(ram, at + k));
        return v;
    };
    std::vector<uint8_t> item[120], spell[20];
    RunPage(s, MENU_PAGE_ITEMS,
            {PAD_TRIANGLE,                                // the items page
             PAD_DOWN, PAD_CIRCLE, PAD_TRIANGLE,          // the magic page
             PAD_DOWN, PAD_DOWN, PAD_DOWN, PAD_CIRCLE,    // page 4
             PAD_TRIANGLE, PAD_TRIANGLE},
            [&](GameHarness& g) {
                uint8_t* ram = g.ram;
                for (auto [id, n] : {std::pair{1, 1}, {21, 1}, {28, 2}, {67, 1}, {74, 3}, {119, 2}})
                    Ram_Write8(ram, INVENTORY + uint32_t(id), uint8_t(n));
                Ram_Write8(ram, 0x8019B55F, 255);  // no weapon
                Ram_Write8(ram, 0x8019B55D, 255);  // no quick item
                for (uint32_t k = 0; k < 7; ++k) Ram_Write8(ram, 0x8019B584 + k, 255);
                Ram_Write8(ram, 0x8019B584, 21);
                Ram_Write8(ram, 0x8019B585, 28);
                Ram_Write8(ram, 0x8019B58B, 1);  // the first option byte: item 1's id
                for (uint32_t k = 0; k < 20; ++k) Ram_Write8(ram, 0x8019E700 + 26 * k, 0);
                for (uint32_t k : {1u, 14u, 19u}) Ram_Write8(ram, 0x8019E700 + 26 * k, 1);
                Ram_Write16(ram, 0x8019E700 + 26 * 14 + 22, 9);
                Ram_Write16(ram, 0x8019E700 + 26 * 19 + 22, 30);
                for (uint32_t k = 0; k < 120; ++k) item[k] = name(ram, 0x8006AC28, 2880, k);
                for (uint32_t k = 0; k < 20; ++k) spell[k] = name(ram, 0x8006CDE8, 480, k);
            },
            {}, 8);
    // The page menu has no list: the three pages are the visits.
    ASSERT_EQ(visits.seen.size(), 3u);
    const ListVisit& items = visits.seen[0];
    EXPECT_EQ(items.y, 159);
    EXPECT_EQ(items.rows, 4);
    EXPECT_EQ(items.codes, 24);
    EXPECT_EQ(items.names, (std::vector<std::vector<uint8_t>>{item[67], item[74], item[119]}));
    EXPECT_EQ(items.counts, (std::vector<int>{1, 3, 2}));

    const ListVisit& magic = visits.seen[1];
    EXPECT_EQ(magic.y, 131);
    EXPECT_EQ(magic.rows, 6);
    EXPECT_EQ(magic.codes, 24);
    EXPECT_EQ(magic.names, (std::vector<std::vector<uint8_t>>{spell[14], spell[19]}));
    EXPECT_EQ(magic.values, (std::vector<int32_t>{9, 30}));

    const ListVisit& details = visits.seen[2];
    EXPECT_EQ(details.y, 159);
    EXPECT_EQ(details.rows, 4);
    EXPECT_EQ(details.codes, 24);
    EXPECT_EQ(details.names, (std::vector<std::vector<uint8_t>>{item[1], item[28], item[67], item[74], item[119]}));
    EXPECT_EQ(details.counts, (std::vector<int>{1, 1, 1, 3, 2}));
}

// Page 4 throws away one unit of the entry chosen and confirmed with yes,
// item 0 (the first id) as any other; no leaves the count.
TEST(ItemPages, PageFourThrowsAwayOneUnitOfTheChosenItem) {
    struct Case {
        std::vector<int> presses;
        uint8_t after;
    };
    for (const Case& c : {Case{{PAD_CIRCLE, PAD_CIRCLE, PAD_TRIANGLE}, 1},
                          Case{{PAD_CIRCLE, PAD_DOWN, PAD_CIRCLE, PAD_TRIANGLE, PAD_TRIANGLE}, 2}}) {
        SCOPED_TRACE(c.presses.size());
        PageSession s;
        uint8_t count = 0;
        RunPage(
            s, MENU_PAGE_DETAILS, c.presses,
            [&](GameHarness& g) {
                Ram_Write8(g.ram, INVENTORY + 0, 2);
                Ram_Write8(g.ram, 0x8019B55F, 255);  // no weapon: item 0 is not in use
                Ram_Write8(g.ram, 0x8007633A, 0);    // the page's cursor on its first entry
            },
            [&](GameHarness& g, uint32_t frame) {
                if (frame == 5) count = Ram_Read8(g.ram, INVENTORY + 0);
            });
        EXPECT_EQ(count, c.after);
    }
}

// The first and the last picture item (67 and 69) are looked at, not used:
// confirming either on the items page shows its picture (its trace), and
// the item stays.
TEST(ItemPages, TheFirstAndTheLastPictureItemShowTheirPicture) {
    for (uint32_t id : {67u, 69u}) {
        SCOPED_TRACE(id);
        PageSession s;
        uint8_t count = 0;
        bool shown = false;
        RunPage(
            s, MENU_PAGE_ITEMS, {PAD_CIRCLE, PAD_CIRCLE, PAD_TRIANGLE, PAD_TRIANGLE},
            [&](GameHarness& g) { Ram_Write8(g.ram, INVENTORY + id, 1); },
            [&](GameHarness& g, uint32_t frame) {
                if (frame != 5) return;
                count = Ram_Read8(g.ram, INVENTORY + id);
                shown = g.Log().find("DM -> DrawTexture loading animation?\n") != std::string::npos;
            });
        EXPECT_TRUE(shown) << "the picture";
        EXPECT_EQ(count, 1);
    }
}

// The items page holds the cursor item's model while it is open and lets it
// go when it is left (MenuModelLoaded 0x80076324: 1 while a model is held).
TEST(ItemPages, TheItemsPageLetsItsModelGoWhenLeft) {
    PageSession s;
    bool held = false;
    int32_t after = -1;
    s.onMenuFrame = [&](GameHarness& g, uint32_t rel) {
        if (rel == 8) held = Ram_Read32(g.ram, 0x80076324) == 1;
    };
    RunPage(
        s, MENU_PAGE_ITEMS, {PAD_TRIANGLE, PAD_TRIANGLE},
        [&](GameHarness& g) {
            Ram_Write8(g.ram, INVENTORY + tools::DEMO_TYPE_ITEM, 1);
            Ram_Write8(g.ram, P + PLAYER_OPTION_ITEM_VIEW, 1);
        },
        [&](GameHarness& g, uint32_t frame) {
            if (frame == 5) after = int32_t(Ram_Read32(g.ram, 0x80076324));
        });
    EXPECT_TRUE(held) << "the model while the page is open";
    EXPECT_EQ(after, 0) << "let go with the page";
}

// The demo armour (the leather vest, item 21) on row 3 (the armour byte):
// its list holds the vest and the none entry, the cursor starts on none
// (nothing worn); up, yes: worn, and the defence figures rise.
TEST(ItemPages, EquippingTheDemoArmourChangesTheDefence) {
    PageSession s;
    int32_t before = 0, after = 0;
    uint8_t worn = 0;
    RunPage(
        s, MENU_PAGE_EQUIPMENT,
        {PAD_DOWN, PAD_DOWN, PAD_DOWN, PAD_CIRCLE, PAD_UP, PAD_CIRCLE, PAD_CIRCLE, PAD_TRIANGLE, PAD_TRIANGLE},
        [&](GameHarness& g) {
            Ram_Write8(g.ram, INVENTORY + 21, 1);
            before = int16_t(Ram_Read16(g.ram, P + PLAYER_DEFENCE));
        },
        [&](GameHarness& g, uint32_t frame) {
            if (frame != 5) return;
            after = int16_t(Ram_Read16(g.ram, P + PLAYER_DEFENCE));
            worn = Ram_Read8(g.ram, P + PLAYER_EQUIPMENT + 0);
        });
    EXPECT_EQ(worn, 21);
    EXPECT_GT(after, before);
}

// The iron key (99) used from the items page in front of the locked door
// (its lock set to the key's): the lock opens (255), the use counts (no
// message 20), the key stays.
TEST(ItemPages, TheKeyOpensTheLockedDoorByItemUse) {
    PageSession s;
    uint8_t lock = 0, key = 0;
    uint32_t used = 0;
    const uint32_t door = WorldObjectAddr(tools::DEMO_OBJECT_LOCKED_DOOR);
    RunPage(
        s, MENU_PAGE_ITEMS, CHOOSE_FIRST,
        [&](GameHarness& g) {
            Ram_Write8(g.ram, INVENTORY + 99, 1);
            Ram_Write8(g.ram, door + OBJECT_PARAM0, 99);
            // West of the door, facing it (+x).
            const int32_t x = int32_t(Ram_Read32(g.ram, door + OBJECT_X)) - 1200;
            Ram_Write32(g.ram, P + PLAYER_X, uint32_t(x));
            Ram_Write32(g.ram, P + PLAYER_Z, Ram_Read32(g.ram, door + OBJECT_Z));
            Ram_Write16(g.ram, P + PLAYER_YAW, 3072);
        },
        [&](GameHarness& g, uint32_t frame) {
            if (frame != 5) return;
            lock = Ram_Read8(g.ram, door + OBJECT_PARAM0);
            key = Ram_Read8(g.ram, INVENTORY + 99);
            used = Ram_Read32(g.ram, ACTION_FLAG);
        });
    EXPECT_EQ(lock, 255) << "unlocked by the key";
    EXPECT_EQ(used, 1u);
    EXPECT_EQ(key, 1);
}

// With the 3D view on, the item under the cursor is drawn behind the list:
// the picture differs from the same page with the view off only round the
// screen's middle, where the model stands (a cube of half size 150 at
// distance 1000 with projection 200: at most about 45 pixels out however it
// turns), and there in many pixels.
TEST(ItemPages, WithTheViewOnTheItemModelIsOnScreen) {
    Picture pictures[2];
    for (int on = 0; on < 2; ++on) {
        PageSession s;
        s.onMenuFrame = [&](GameHarness& g, uint32_t rel) {
            if (rel == 8) pictures[on] = g.ReadFramebuffer();
        };
            RunPage(s, MENU_PAGE_ITEMS, {PAD_TRIANGLE, PAD_TRIANGLE}, [&](GameHarness& g) {
            Ram_Write8(g.ram, INVENTORY + tools::DEMO_TYPE_ITEM, 1);
            Ram_Write8(g.ram, P + PLAYER_OPTION_ITEM_VIEW, uint8_t(on));
        });
    }
    ASSERT_EQ(pictures[0].w, 320);
    ASSERT_EQ(pictures[1].w, 320);
    int inside = 0, outside = 0;
    for (int y = 0; y < pictures[0].h; ++y)
        for (int x = 0; x < pictures[0].w; ++x) {
            const size_t i = (size_t(y) * size_t(pictures[0].w) + size_t(x)) * 4;
            bool differs = false;
            for (int c = 0; c < 3; ++c) differs = differs || std::abs(int(pictures[0].rgba[i + c]) - int(pictures[1].rgba[i + c])) > 8;
            if (!differs) continue;
            if (std::abs(x - 160) <= 50 && std::abs(y - 120) <= 50) ++inside;
            else ++outside;
        }
    EXPECT_GT(inside, 1500) << "the model's pixels";
    EXPECT_EQ(outside, 0);
}

// The page applies the restoratives 71 to 80 itself, both ends: 71 ends a
// paralysis, 80 gives HP + 100 and MP + 50 and leaves a flask (item 82),
// each alone in the inventory.
TEST(ItemPages, TheFirstAndTheLastRestorativeAreAppliedByThePage) {
    struct Case {
        uint8_t item;
        int hp, mp, paralysis, flasks;
    };
    for (const Case& c : {Case{71, 0, 0, 0, 0}, Case{80, 100, 50, 100, 1}}) {
        PageSession s;
        uint16_t hp = 0, mp = 0;
        int16_t paralysis = -1;
        uint8_t left = 99, flasks = 99;
        RunPage(
            s, MENU_PAGE_ITEMS, CHOOSE_FIRST,
            [&](GameHarness& g) {
                Ram_Write8(g.ram, INVENTORY + c.item, 1);
                Ram_Write16(g.ram, P + PLAYER_MAX_HP, 900);
                Ram_Write16(g.ram, P + PLAYER_MAX_MP, 900);
                Ram_Write16(g.ram, P + PLAYER_HP, 300);
                Ram_Write16(g.ram, P + PLAYER_MP, 300);
                Ram_Write16(g.ram, P + PLAYER_PARALYSIS, 100);
            },
            [&](GameHarness& g, uint32_t frame) {
                if (frame == 0) Ram_Write16(g.ram, P + PLAYER_PARALYSIS, 100);
                if (frame != 5) return;
                hp = Ram_Read16(g.ram, P + PLAYER_HP);
                mp = Ram_Read16(g.ram, P + PLAYER_MP);
                paralysis = int16_t(Ram_Read16(g.ram, P + PLAYER_PARALYSIS));
                left = Ram_Read8(g.ram, INVENTORY + c.item);
                flasks = Ram_Read8(g.ram, INVENTORY + 82);
            });
        EXPECT_EQ(hp, 300 + c.hp) << "item " << int(c.item);
        EXPECT_EQ(mp, 300 + c.mp) << "item " << int(c.item);
        if (c.item == 71) {
            EXPECT_EQ(paralysis, 0) << "item 71 ends the paralysis";
        }
        EXPECT_EQ(left, 0) << "item " << int(c.item);
        EXPECT_EQ(flasks, c.flasks) << "item " << int(c.item);
    }
}

// The list builders, on RAM of their own: the ids from first to last, both
// included, that are carried (learned); the sell list holds one unit back of
// an item in use and leaves out one whose count comes to 0 so; the service
// list leaves out items whose service price (row 10) is 50000.
struct ItemListTest : GuestFixture {
    static constexpr uint32_t COUNTS = 0x80120000, NAMES = 0x80121000, COUNTS_OUT = 0x80123000,
                              IDS_OUT = 0x80123200, SPELLS = 0x80124000;
    std::vector<uint32_t> Build(HostFunction fn, uint32_t table, uint32_t first, uint32_t last, uint32_t& n) {
        Ram_Fill(ram, IDS_OUT, 0xEE, 128);
        cpu[V0] = 0x5A5A5A5A;
        n = Core_Call(ram, cpu, fn, {table, NAMES, COUNTS_OUT, IDS_OUT, first, last});
        std::vector<uint32_t> ids;
        for (uint32_t i = 0; i < n && i < 128; ++i) ids.push_back(R8(IDS_OUT + i));
        return ids;
    }
};

TEST_F(ItemListTest, TheBuildersTakeTheirRangeWithBothEnds) {
    Ram_Fill(ram, COUNTS, 0, 120);
    for (uint32_t id : {66u, 67u, 90u, 119u}) W8(COUNTS + id, 2);
    W8(PLAYER_RECORD + PLAYER_WEAPON, 255);
    W8(PLAYER_RECORD + PLAYER_QUICK_ITEM, 255);
    for (uint32_t k = 0; k < PLAYER_EQUIPMENT_COUNT; ++k) W8(PLAYER_RECORD + PLAYER_EQUIPMENT + k, 255);
    uint32_t n = 0;
    EXPECT_EQ(Build(BuildItemList, COUNTS, 67, 119, n), (std::vector<uint32_t>{67, 90, 119}));
    EXPECT_EQ(n, 3u);
    EXPECT_EQ(R8(COUNTS_OUT + 2), 2u);
    EXPECT_EQ(Build(BuildItemList, COUNTS, 67, 90, n), (std::vector<uint32_t>{67, 90}));
    EXPECT_EQ(Build(BuildItemList, COUNTS, 90, 90, n), (std::vector<uint32_t>{90}));
    // Selling: item 90 is the quick item (one held back, one listed), item
    // 67 in equipment byte 6 with a single unit is not listed.
    W8(COUNTS + 67, 1);
    W8(PLAYER_RECORD + PLAYER_QUICK_ITEM, 90);
    W8(PLAYER_RECORD + PLAYER_EQUIPMENT + 6, 67);
    EXPECT_EQ(Build(BuildSellList, COUNTS, 0, 119, n), (std::vector<uint32_t>{66, 90, 119}));
    EXPECT_EQ(R8(COUNTS_OUT + 1), 1u) << "one of the quick item's two held back";
    // Service: 119 is not serviced.
    W8(PLAYER_RECORD + PLAYER_QUICK_ITEM, 255);
    W8(PLAYER_RECORD + PLAYER_EQUIPMENT + 6, 255);
    for (uint32_t id = 0; id < 120; ++id) W16(PRICE_TABLE + PRICE_ROW_SERVICE * PRICE_ROW_SIZE + 2 * id, 100);
    W16(PRICE_TABLE + PRICE_ROW_SERVICE * PRICE_ROW_SIZE + 2 * 119, 50000);
    EXPECT_EQ(Build(BuildServiceList, COUNTS, 0, 119, n), (std::vector<uint32_t>{66, 67, 90}));
    // Spells 14 to 19: learned 14 and 19 (and 13, outside).
    Ram_Fill(ram, SPELLS, 0, 26 * 20);
    for (uint32_t s : {13u, 14u, 19u}) {
        W8(SPELLS + 26 * s + SPELL_LEARNED, 1);
        W16(SPELLS + 26 * s + SPELL_MP_COST, uint16_t(10 + s));
    }
    EXPECT_EQ(Build(BuildSpellList, SPELLS, 14, 19, n), (std::vector<uint32_t>{14, 19}));
    EXPECT_EQ(R32(COUNTS_OUT + 4), 29u) << "the MP cost as a word";
}

// Every one of the 120 item ids carried: 120 entries of 24 codes a name,
// and nothing written past the last name.
TEST_F(ItemListTest, AllOneHundredTwentyItemsListedInTheirNamesArea) {
    Ram_Fill(ram, COUNTS, 1, 120);
    W8(PLAYER_RECORD + PLAYER_WEAPON, 255);
    W8(PLAYER_RECORD + PLAYER_QUICK_ITEM, 255);
    for (uint32_t k = 0; k < PLAYER_EQUIPMENT_COUNT; ++k) W8(PLAYER_RECORD + PLAYER_EQUIPMENT + k, 255);
    Ram_Fill(ram, NAMES + 120 * 24, 0xEE, 16);
    uint32_t n = 0;
    const std::vector<uint32_t> ids = Build(BuildItemList, COUNTS, 0, 119, n);
    EXPECT_EQ(n, 120u);
    ASSERT_EQ(ids.size(), 120u);
    for (uint32_t id = 0; id < 120; ++id) EXPECT_EQ(ids[id], id);
    for (uint32_t k = 0; k < 16; ++k) EXPECT_EQ(R8(NAMES + 120 * 24 + k), 0xEEu) << "byte " << k << " past the names";
}

namespace {

struct ItemPictureTest : MenuFixture {};

// The arrow: 15 x 15 from (52 + x / 819, 212 - z / 819) (the divisions
// truncated toward zero), its texture (128 + 16 k, 144) with k = ((drawn
// yaw & 0xFFF) + 256) >> 9 and 8 read as 0: frame 0 for 0..255 and
// 3840..4095, frame 1 for 256..767; page 28, palette 32037, grey 127, one
// step in front of the picture, which fills (60, 20)-(260, 220) from
// (0, 0) of page 31 with palette 32740 at grey 95.
TEST_F(ItemPictureTest, TheArrowStandsWhereThePlayerIsInTheFrameOfItsHeading) {
    struct Case {
        int32_t x, z;
        uint16_t yaw;
        int frame;
    };
    const Case cases[] = {
        {71680, 98304, 0, 0},      {71680, 98304, 255, 0},    {71680, 98304, 256, 1},   {71680, 98304, 767, 1},
        {71680, 98304, 768, 2},    {71680, 98304, 3839, 7},   {71680, 98304, 3840, 0},  {71680, 98304, 4095, 0},
        {0, 0, 4096 + 300, 1},     {0, 0, 0xFF9C, 0},          {-1000, 163839, 2048, 4}, {818, 819, 1024, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.x) + "," + std::to_string(c.z) + " yaw " + std::to_string(c.yaw));
        W32(PLAYER_RECORD + PLAYER_X, uint32_t(c.x));
        W32(PLAYER_RECORD + PLAYER_Z, uint32_t(c.z));
        W16(PLAYER_RECORD + PLAYER_DRAWN_ANGLES + 2, c.yaw);
        MenuTablesOnly();
        Call(DrawItemPicture);
        const std::vector<MenuQuadSeen> q = Quads();
        auto arrow = std::find_if(q.begin(), q.end(), [](const MenuQuadSeen& m) { return m.tpage == 28; });
        auto picture = std::find_if(q.begin(), q.end(), [](const MenuQuadSeen& m) { return m.tpage == 31; });
        ASSERT_NE(arrow, q.end());
        ASSERT_NE(picture, q.end());
        const int x = c.x / 819, z = c.z / 819;
        EXPECT_EQ(arrow->x0, 52 + x);
        EXPECT_EQ(arrow->y0, 212 - z);
        EXPECT_EQ(arrow->x1, 67 + x);
        EXPECT_EQ(arrow->y1, 227 - z);
        EXPECT_EQ(arrow->u0, 128 + 16 * c.frame);
        EXPECT_EQ(arrow->u1, 143 + 16 * c.frame);
        EXPECT_EQ(arrow->v0, 144);
        EXPECT_EQ(arrow->v1, 159);
        EXPECT_EQ(arrow->clut, 32037);
        EXPECT_EQ(arrow->r, 127);
        EXPECT_EQ(arrow->depth, picture->depth - 1) << "in front of the picture";
        EXPECT_EQ(picture->x0, 60);
        EXPECT_EQ(picture->y0, 20);
        EXPECT_EQ(picture->x1, 260);
        EXPECT_EQ(picture->y1, 220);
        EXPECT_EQ(picture->u0, 0);
        EXPECT_EQ(picture->v1, 200);
        EXPECT_EQ(picture->clut, 32740);
        EXPECT_EQ(picture->r, 95);
    }
}

}  // namespace

namespace {

// ---- A map picture held on screen -------------------------------------------

// The map pictures of items 67, 68 and 69 on map 0 are archive 6 files 480,
// 488 and 496 (480 + map + (item - 67) x 8). Each of ours is a 4-bit
// 256 x 256 image at video memory (960, 256) with its palette at (576, 511),
// where texture page word 31 and palette word 32740 point; the 200 x 200
// corner that the picture shows is four squares of 100 in four colours, in
// an order of each file's own (file k starts at colour k).
constexpr int PICTURE_COLOURS[4][3] = {{31, 0, 0}, {0, 31, 0}, {0, 0, 31}, {20, 20, 20}};
int SquareColour(int file, int square) { return (square + file) % 4; }

std::vector<uint8_t> MapPictureFile(int file) {
    tools::TimImage t;
    t.mode = tools::TIM_4BIT;
    t.hasPalette = true;
    t.paletteX = 576;
    t.paletteY = 511;
    t.paletteW = 16;
    t.paletteH = 1;
    t.palette.assign(16, 0);
    for (int square = 0; square < 4; ++square) {
        const int* c = PICTURE_COLOURS[SquareColour(file, square)];
        t.palette[size_t(1 + square)] = uint16_t(c[0] | c[1] << 5 | c[2] << 10);
    }
    t.palette[5] = uint16_t(8 | 8 << 5 | 8 << 10);  // past the corner shown
    t.x = 960;
    t.y = 256;
    t.w = 64;  // 256 pixels of 4 bits
    t.h = 256;
    t.pixels.assign(size_t(t.w) * size_t(t.h), 0);
    for (int v = 0; v < 256; ++v)
        for (int u = 0; u < 256; ++u) {
            const int index = (u < 200 && v < 200) ? 1 + (u >= 100 ? 1 : 0) + (v >= 100 ? 2 : 0) : 5;
            t.pixels[size_t(v) * 64 + size_t(u / 4)] |= uint16_t(index << (4 * (u % 4)));
        }
    return tools::BuildTimChain({t});
}

// The square centres as the picture's quad places them: texture (0, 0)-
// (200, 200) on screen (60, 20)-(260, 220).
constexpr int SQUARE_CENTRES[4][2] = {{60 + 50, 20 + 50}, {60 + 150, 20 + 50}, {60 + 50, 20 + 150}, {60 + 150, 20 + 150}};

// The picture of file k on screen: round each square's centre its colour at
// the quad's grey 95 (a texel's 5-bit component c shows as c x 95 / 128).
bool ShowsMapPicture(const Picture& p, int file) {
    if (p.w < 320 || p.h < 240) return false;
    for (int square = 0; square < 4; ++square) {
        const int* c = PICTURE_COLOURS[SquareColour(file, square)];
        for (int dy = -2; dy <= 2; ++dy)
            for (int dx = -2; dx <= 2; ++dx) {
                const size_t i =
                    (size_t(SQUARE_CENTRES[square][1] + dy) * size_t(p.w) + size_t(SQUARE_CENTRES[square][0] + dx)) * 4;
                for (int k = 0; k < 3; ++k)
                    if (std::abs(p.rgba[i + size_t(k)] - c[k] * 95.0 / 128.0 * 255.0 / 31.0) > 10) return false;
            }
    }
    return true;
}

// The best showing of a text in the list's part of the screen.
double BestInk(const Picture& p, const std::vector<uint8_t>& codes) {
    double best = 0;
    for (int y = 20; y < 220; ++y)
        for (int x = 20; x < 200; ++x) best = std::max(best, MenuTextInk(p, x, y, codes).ink);
    return best;
}

}  // namespace

// Item 68 chosen on the items page (the menu button, the items page, the
// item): its map picture (file 488) is drawn, and stays, its frames drawn
// on while the screen waits for the buttons to be let go, for a press and
// for its release. Then the cancel sound, the list with the item again, a
// cancel back to the menu's choices, one more out of the menu: the game
// goes on, the picture item still carried.
TEST(ItemPages, AMapPictureStaysOnItsFramesUntilAPressThenTheListIsBack) {
    GameHarness h;
    for (int k = 0; k < 3; ++k) h.disc.SetMember(6, 480 + 8 * uint32_t(k), MapPictureFile(k));
    ASSERT_TRUE(h.Boot()) << h.Failure();
    bool inGame = false, menuOpen = false;
    uint32_t start = 0, map = 255;
    int phase = 0;  // 0 before the picture, 1 while it shows, 2 after it
    uint32_t shown = 0, after = 0, framesAfterMenu = 0;
    bool cancelHeard = false, menuChoicesBack = false;
    double listInk = 0;
    const std::vector<uint8_t> name = tools::MenuText(tools::DemoItemName(0, 68));
    const tools::DemoMenuString itemsChoice = tools::DemoMenuStringAt(0, 0, 1);
    h.menuHook = [&](GameHarness& g, uint32_t frame) {
        if (!inGame) return g.PlayMenus(frame);
        if (!menuOpen) {
            menuOpen = true;
            start = frame;
        }
        const uint32_t rel = frame - start;
        if (rel == 0) g.SetButtons({});
        const Picture p = g.ReadFramebuffer();
        const bool showing = ShowsMapPicture(p, 1);
        if (phase == 0 && showing) phase = 1;
        if (phase == 1 && !showing) phase = 2;
        // A picture that never comes or never goes: out of the menu all
        // the same (the checks below fail).
        if ((phase == 0 && rel > 200) || (phase == 1 && shown > 200)) phase = 2;
        if (phase == 0) {
            g.PlayMenus(rel, {PAD_CIRCLE, PAD_CIRCLE});  // the items page, the item
        } else if (phase == 1) {
            // Let go, then a press of two frames once the picture has stood
            // for a while.
            ++shown;
            // The cancel sound that follows the picture, looked for from the
            // press on (the frame it starts on may still read back the
            // picture: the list's model loads before its frames).
            if (shown > 6) cancelHeard = cancelHeard || MenuSoundSounding(g.ram, 18);
            if (shown == 1) g.SetButtons({});
            if (shown == 6) g.SetButtons({PAD_CIRCLE});
            if (shown == 8) g.SetButtons({});
        } else {
            ++after;
            if (after <= 2) cancelHeard = cancelHeard || MenuSoundSounding(g.ram, 18);
            if (after == 3) listInk = BestInk(p, name);
            // Cancels: the page, then the menu (and more while a menu
            // frame still comes).
            if (after % 8 == 4) g.SetButtons({PAD_TRIANGLE});
            if (after % 8 == 6) g.SetButtons({});
            if (after == 11 && MenuTextInk(p, itemsChoice.x, itemsChoice.y, tools::MenuText(itemsChoice.text)).ink > 0.9)
                menuChoicesBack = true;
        }
    };
    uint8_t carried = 0;
    h.Run(40, [&](GameHarness& g, uint32_t frame) {
        if (frame == 0) {
            inGame = true;
            for (uint32_t k = 0; k < INVENTORY_ITEMS; ++k) Ram_Write8(g.ram, INVENTORY + k, 0);
            Ram_Write8(g.ram, INVENTORY + 68, 1);
            map = Ram_Read8(g.ram, 0x801779DD);  // the map byte of the map-loading block
        }
        if (frame == 2) g.SetButtons({PAD_TRIANGLE});  // the menu button
        if (frame == 3) g.SetButtons({});
        if (phase == 2) {
            ++framesAfterMenu;
            g.SetButtons({});
        }
        carried = Ram_Read8(g.ram, INVENTORY + 68);
    });
    ASSERT_EQ(map, 0u) << "the pictures of map 0";
    ASSERT_TRUE(menuOpen);
    EXPECT_GE(shown, 8u) << "the picture drawn frame after frame while it waits";
    EXPECT_EQ(phase, 2) << "a press took it away";
    EXPECT_TRUE(cancelHeard) << "sound 18 as the picture goes";
    EXPECT_GT(listInk, 0.9) << "the list with the item again";
    EXPECT_TRUE(menuChoicesBack) << "a cancel leaves the page for the menu's choices";
    EXPECT_GT(framesAfterMenu, 10u) << "the game goes on";
    EXPECT_EQ(carried, 1) << "a picture item is looked at, not used";
    // The square centres are clear of the player's arrow (52 + x / 819,
    // 212 - z / 819, 15 x 15).
    const int ax = 52 + int32_t(Ram_Read32(h.ram, P + PLAYER_X)) / 819;
    const int ay = 212 - int32_t(Ram_Read32(h.ram, P + PLAYER_Z)) / 819;
    for (const auto& c : SQUARE_CENTRES)
        EXPECT_FALSE(c[0] + 2 >= ax && c[0] - 2 <= ax + 15 && c[1] + 2 >= ay && c[1] - 2 <= ay + 15);
}
