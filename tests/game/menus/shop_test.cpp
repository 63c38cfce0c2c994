// The shops on the menus' fixture, played on a scripted pad: each press is
// held for two menu frames and let go for two (one read of the screens'
// loops sees it, their waits for no button never do), and once the script
// is out every further press is a cancel, which backs out of any screen.
// The lists the screens show are read at each menu frame from where each
// screen keeps its list (tests/game/menus/shop_list_seen.h), as the item
// pages' builders wrote them; the item view resets the quantity to 1 at each
// screen's entry.
//
// Buying within the gold and below a count of 100, refusals, selling at the
// shop's sell row, the cursors a shop menu keeps, shop 3's once-only item,
// the 40-entry buy lists, shops the tables do not hold, the empty list, the
// service shop, the exchange in item 96 and in tens of item 117, the item
// choice and its kept cursor; and the screens a talk's end code opens.
#include <algorithm>
#include <string>
#include <vector>

#include "console/system/vsync.h"
#include "core/call.h"
#include "core/function_map.h"
#include "game/core/progress.h"
#include "game/menus/item_exchange.h"
#include "game/menus/menu_frame.h"
#include "game/menus/menu_mode.h"
#include "game/menus/menu_window.h"
#include "game/menus/shop_menu.h"
#include "game/menus/shop_screens.h"
#include "game/objects/enemy.h"
#include "game/player/player_record.h"
#include "game/player/talk_script.h"
#include "tests/game/menus/shop_list_seen.h"
#include "tests/game/menus/menu_fixture.h"

namespace {

using shop_seen::Visits;
constexpr uint32_t GOLD = PLAYER_RECORD + PLAYER_GOLD;

std::vector<uint32_t> g_stills;
int g_renders = 0;

// The talk's own display, recorded.
void Still(uint8_t*, CpuState&, uint32_t group, uint32_t index, void*) { g_stills.push_back(group << 16 | index); }
void Render(uint8_t*, CpuState&, void*) { ++g_renders; }
const TalkDisplay RECORDED = {Still, Render, nullptr};

struct ShopTest : MenuFixture {
    std::vector<uint32_t> presses;
    uint32_t frames = 0;
    Visits visits;
    uint32_t inMenuMode = 0, outOfMenuMode = 0;  // frames drawn in menu mode and outside it

    static void OnFrame(uint8_t* ram, CpuState& cpu, uint32_t, void* self) {
        auto* t = static_cast<ShopTest*>(self);
        t->visits.See(ram, cpu);
        // Menu mode: PacketBuffer record 0 (0x80180140: start, end) of 25600 bytes.
        const bool halved = Ram_Read32(ram, 0x80180144) - Ram_Read32(ram, 0x80180140) == 25600;
        (halved ? t->inMenuMode : t->outOfMenuMode) += 1;
        const uint32_t f = t->frames++;
        uint32_t mask = 0;
        // Frames 0 and 1 are the screens' opening frames.
        if (f >= 2 && (f - 2) % 4 < 2) {
            const uint32_t i = (f - 2) / 4;
            mask = i < t->presses.size() ? t->presses[i] : t->Button(MENU_BUTTON_CANCEL);
        }
        t->SetPad(mask);
    }

    void SetUp() override {
        MenuFixture::SetUp();
        g_stills.clear();
        g_renders = 0;
        MenuFrame_SetHook(OnFrame, this);
        // Tables of the test's own: nothing offered, nothing priced.
        for (uint32_t i = 0; i < SHOP_STOCK_ROWS * SHOP_STOCK_ROW_SIZE; ++i) W8(SHOP_STOCK_LISTS + i, 0);
        for (uint32_t i = 0; i < PRICE_ROWS * PRICE_ROW_SIZE; i += 2) W16(PRICE_TABLE + i, 0);
        for (uint32_t i = 0; i < INVENTORY_ITEMS; ++i) W8(INVENTORY + i, 0);
        W8(PLAYER_RECORD + PLAYER_WEAPON, 255);
        W8(PLAYER_RECORD + PLAYER_QUICK_ITEM, 255);
        for (uint32_t e = 0; e < PLAYER_EQUIPMENT_COUNT; ++e) W8(PLAYER_RECORD + PLAYER_EQUIPMENT + e, 255);
    }

    uint32_t Confirm() const { return Button(MENU_BUTTON_CONFIRM); }
    uint32_t Cancel() const { return Button(MENU_BUTTON_CANCEL); }
    uint32_t Down() const { return Button(MENU_BUTTON_DOWN); }
    uint32_t Up() const { return Button(MENU_BUTTON_UP); }
    uint32_t More() const { return Button(MENU_BUTTON_MORE); }
    uint32_t Less() const { return Button(MENU_BUTTON_LESS); }

    void Offer(uint32_t row, uint32_t item, uint16_t price, uint16_t sellPrice = 0) {
        W8(ShopStockRow(row) + item, 1);
        W16(PriceAddr(row, item), price);
        if (row < SHOP_COUNT) W16(PriceAddr(PRICE_ROW_SELL + row, item), sellPrice);
    }
    int32_t Gold() const { return int32_t(R32(GOLD)); }
    uint8_t Count(uint32_t item) const { return R8(INVENTORY + item); }

    // q pressed up from 1 (every press one read), then confirm.
    std::vector<uint32_t> Quantity(int q) const {
        std::vector<uint32_t> p(size_t(q - 1), More());
        p.push_back(Confirm());
        return p;
    }
    void Add(const std::vector<uint32_t>& p) { presses.insert(presses.end(), p.begin(), p.end()); }
    void Run(HostFunction fn, uint32_t a0 = 0) {
        Args(a0);
        Call(fn);
    }
};

// The two column builders fill entries first to end - 1 and nothing past
// them: the count the player carries and the price of row r (u16 at
// 0x8006D658 + 240 r + 2 id), or the price of sell row 6 + m (0x8006DBF8 +
// 240 m + 2 id); nothing at all when first >= end.
TEST_F(ShopTest, TheColumnBuildersFillTheirEntriesAndNoMore) {
    constexpr uint32_t COUNTS = 0x80143000, VALUES = 0x80143100, IDS = 0x80143200;
    const uint8_t ids[5] = {3, 74, 119, 0, 50};
    for (uint32_t k = 0; k < 5; ++k) W8(IDS + k, ids[k]);
    for (uint32_t id : {3u, 74u, 119u, 0u, 50u}) W8(0x8009DE70 + id, uint8_t(id / 2 + 1));
    struct Case {
        uint32_t first, end;
    };
    for (const Case c : {Case{1, 3}, Case{0, 5}, Case{2, 2}, Case{4, 1}}) {
        SCOPED_TRACE(std::to_string(c.first) + "-" + std::to_string(c.end));
        Ram_Fill(ram, COUNTS, 0xEE, 8);
        Ram_Fill(ram, VALUES, 0xEE, 32);
        Args(0x8009DE70, COUNTS, VALUES, IDS);
        StackArg(0, c.first);
        StackArg(1, c.end);
        StackArg(2, 2);
        Call(SetListBuyColumns);
        for (uint32_t k = 0; k < 6; ++k) {
            const bool in = k >= c.first && k < c.end;
            EXPECT_EQ(R8(COUNTS + k), in ? uint32_t(ids[k] / 2 + 1) : 0xEEu) << "count " << k;
            EXPECT_EQ(R32(VALUES + 4 * k), in ? uint32_t(R16(0x8006D658 + 240 * 2 + 2 * ids[k])) : 0xEEEEEEEEu)
                << "price " << k;
        }
        Ram_Fill(ram, VALUES, 0xEE, 32);
        Args(VALUES, IDS, c.first, c.end);
        StackArg(0, 1);
        Call(SetListSellValues);
        for (uint32_t k = 0; k < 6; ++k) {
            const bool in = k >= c.first && k < c.end;
            EXPECT_EQ(R32(VALUES + 4 * k), in ? uint32_t(R16(0x8006DBF8 + 240 * 1 + 2 * ids[k])) : 0xEEEEEEEEu)
                << "sell price " << k;
        }
    }
}

// The item exchange and the item choice for a talker each draw their frames
// in menu mode (the packet buffers halved) and leave it afterwards.
TEST_F(ShopTest, TheExchangeAndTheItemChoiceRunInMenuMode) {
    W8(INVENTORY + 74, 1);
    Offer(SHOP_STOCK_EXCHANGE, 60, 4);
    const uint32_t size = R32(0x80180144) - R32(0x80180140);
    for (HostFunction fn : {ItemExchangeScreen, ChooseItemForNpc}) {
        inMenuMode = outOfMenuMode = 0;
        presses = {Cancel()};
        frames = 0;
        Run(fn);
        EXPECT_GT(inMenuMode, 0u);
        EXPECT_EQ(outOfMenuMode, 0u);
        EXPECT_EQ(R32(0x80180144) - R32(0x80180140), size) << "menu mode left";
    }
}

TEST_F(ShopTest, ThreeBoughtWithTheGoldTheyCostAndAFourthRefused) {
    Offer(0, 71, 50);
    W32(GOLD, 150);
    W8(INVENTORY + 71, 2);
    W32(MENU_QUANTITY, 7);
    // The shop menu: buy. The list: quantity 3, confirm, the prompt's yes.
    Add({Confirm()});
    Add(Quantity(3));
    Add({0, Confirm()});
    // Buy again: quantity 1 is refused with no gold (no prompt: the next
    // confirm is a new attempt, refused too), then cancel out.
    Add({Confirm(), Confirm(), Confirm(), Cancel(), Cancel()});
    Run(ShopMenu, 0);
    EXPECT_EQ(Gold(), 0);
    EXPECT_EQ(Count(71), 5);
    ASSERT_GE(visits.seen.size(), 2u) << "the buy list shown on each entry";
    EXPECT_EQ(visits.seen[0].ids, std::vector<uint8_t>{71}) << "shop 0's stock row";
    EXPECT_EQ(visits.seen[0].quantity, 1u) << "the item view starts the quantity at 1";
    EXPECT_EQ(visits.seen[0].nameCodes, 24u) << "24 codes per name";
    EXPECT_EQ(visits.seen[1].ids, std::vector<uint8_t>{71});
    EXPECT_EQ(visits.seen[1].quantity, 1u) << "and again after a purchase of 3";
}

TEST_F(ShopTest, PurchasesStopShortOfACountOf100AndBeyondTheGold) {
    struct Case {
        int carried, gold, q;
        bool bought;
    };
    const std::vector<Case> cases = {
        {97, 1000, 2, true}, {97, 1000, 3, false}, {0, 149, 3, false}, {0, 150, 3, true}, {0, 200, 4, true},
        {98, 1000, 1, true}, {99, 1000, 1, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.carried << " carried, " << c.gold << " gold, q " << c.q);
        Offer(1, 30, 50);
        W32(GOLD, uint32_t(c.gold));
        W8(INVENTORY + 30, uint8_t(c.carried));
        presses.clear();
        frames = 0;
        Add({Confirm()});
        Add(Quantity(c.q));
        Add({0, Confirm()});  // a prompt's yes, or (refused) a confirm of quantity 1
        Add({0, Cancel(), Cancel(), Cancel(), Cancel()});
        Run(ShopMenu, 1);
        if (c.bought) {
            EXPECT_EQ(Count(30), c.carried + c.q);
            EXPECT_EQ(Gold(), c.gold - 50 * c.q);
        } else {
            // The refused confirm asked nothing; the confirm after it (the
            // quantity still q) is refused again.
            EXPECT_EQ(Count(30), c.carried);
            EXPECT_EQ(Gold(), c.gold);
        }
    }
}

TEST_F(ShopTest, SellingPaysTheShopsSellRowAndTheItemLeavesTheList) {
    Offer(2, 40, 100, 30);
    W16(PriceAddr(PRICE_ROW_SELL, 40), 999);  // shop 0's sell price: not shop 2's
    W8(INVENTORY + 40, 2);
    W32(GOLD, 10);
    // The menu: down to sell, confirm; quantity 2, yes; sell again: the list
    // is built anew without the item, and the first button cancels it.
    Add({Down(), Confirm()});
    Add(Quantity(2));
    Add({0, Confirm(), Confirm(), Confirm(), Cancel()});
    Run(ShopMenu, 2);
    EXPECT_EQ(Gold(), 70);
    EXPECT_EQ(Count(40), 0);
    ASSERT_GE(visits.seen.size(), 2u);
    EXPECT_EQ(visits.seen[0].ids, std::vector<uint8_t>{40}) << "the carried item, not shop 2's stock";
    EXPECT_EQ(visits.seen[0].counts, std::vector<uint8_t>{2});
    EXPECT_EQ(visits.seen[0].nameCodes, 24u) << "24 codes per name";
    EXPECT_TRUE(visits.seen[1].ids.empty());
    EXPECT_EQ(visits.seen[1].quantity, 2u) << "no model loaded for the empty list: the quantity of the sale stays";
}

TEST_F(ShopTest, SellingMoreThanTheListedCountIsRefused) {
    Offer(0, 20, 100, 25);
    W8(INVENTORY + 20, 3);
    W8(PLAYER_RECORD + PLAYER_WEAPON, 20);  // one unit held back: 2 to sell
    W32(GOLD, 0);
    Add({Down(), Confirm()});
    Add(Quantity(3));  // refused
    Add({0, Less(), Confirm(), 0, Confirm()});  // 2, yes
    Run(ShopMenu, 0);
    EXPECT_EQ(Gold(), 50);
    EXPECT_EQ(Count(20), 1);
}

TEST_F(ShopTest, TheMenuKeepsEachScreensCursorWhileItIsOpen) {
    Offer(0, 10, 1);
    Offer(0, 11, 1);
    Offer(0, 12, 1);
    W32(GOLD, 100);
    // Buy: down twice, buy one of item 12; buy again: the cursor is on it.
    Add({Confirm(), Down(), Down(), Confirm(), 0, Confirm(), 0, Confirm(), Cancel()});
    Run(ShopMenu, 0);
    EXPECT_EQ(Count(12), 1);
    ASSERT_GE(visits.seen.size(), 2u);
    EXPECT_EQ(visits.seen[0].ids, (std::vector<uint8_t>{10, 11, 12}));
    EXPECT_EQ(visits.seen[0].firstItem, 10u) << "the first visit starts at the first entry";
    EXPECT_EQ(visits.seen[1].firstItem, 12u) << "the second starts where the first left";
    // A new visit to the shop starts at the first entry again.
    visits.Clear();
    presses = {Confirm(), Cancel(), Cancel()};
    frames = 0;
    Run(ShopMenu, 0);
    ASSERT_FALSE(visits.seen.empty());
    EXPECT_EQ(visits.seen[0].firstItem, 10u);
}

TEST_F(ShopTest, ShopThreeOffersItem51OnlyToAPlayerWithoutOne) {
    for (uint8_t carried : {0, 1}) {
        SCOPED_TRACE(int(carried));
        W8(ShopStockRow(3) + 51, carried);  // the opposite of what it will be
        W8(INVENTORY + 51, carried);
        W8(ShopStockRow(3) + 52, 1);  // a second item, always offered
        visits.Clear();
        presses = {Confirm(), Cancel(), Cancel()};
        frames = 0;
        Run(ShopMenu, 3);
        ASSERT_FALSE(visits.seen.empty());
        EXPECT_EQ(R8(ShopStockRow(3) + 51), carried ? 0 : 1);
        EXPECT_EQ(visits.seen[0].ids, (carried ? std::vector<uint8_t>{52} : std::vector<uint8_t>{51, 52}));
    }
}

TEST_F(ShopTest, BuyListsShowFortyEntriesAndShopsPastTheTablesOpenNothing) {
    // Every id offered: the list stops at 40 entries (up from the first
    // wraps to the last: id 39).
    for (uint32_t id = 0; id < INVENTORY_ITEMS; ++id) W8(ShopStockRow(0) + id, 1);
    presses = {Confirm(), Up(), Cancel(), Cancel()};
    Run(ShopMenu, 0);
    ASSERT_EQ(visits.seen.size(), 1u);
    ASSERT_EQ(visits.seen[0].ids.size(), 40u);
    for (uint32_t e = 0; e < 40; ++e) EXPECT_EQ(visits.seen[0].ids[e], e);
    EXPECT_EQ(visits.seen[0].firstItem, 0u);
    EXPECT_EQ(visits.seen[0].lastItem, 39u);
    // Shops 4-15 would take other rows as stock and read sell rows past the
    // table: no menu, the line in the log.
    for (uint32_t n : {4u, 5u, 15u}) {
        frames = 0;
        visits.Clear();
        StartCapture();
        Run(ShopMenu, n);
        const std::string log = EndCapture();
        EXPECT_EQ(frames, 0u);
        EXPECT_TRUE(visits.seen.empty());
        EXPECT_NE(log.find("[ERROR] ShopMenu: no shop " + std::to_string(n) + "\n"), std::string::npos) << log;
    }
}

TEST_F(ShopTest, TheServiceShopsCatalogueAndPaidService) {
    Offer(SHOP_STOCK_CATALOGUE, 74, 80);
    Offer(SHOP_STOCK_CATALOGUE, 119, 80);  // the last id is listed too
    W32(GOLD, 300);
    // Catalogue: buy 2 at 80.
    Add({Confirm()});
    Add(Quantity(2));
    Add({0, Confirm()});
    // The service list: items 99-109 carried and serviced; 100 at 30, 101
    // not serviced. Buy 3 more of item 100.
    Add({0, Down(), Confirm()});
    Add(Quantity(3));
    Add({0, Confirm(), 0, Cancel()});
    for (uint32_t i = 0; i < INVENTORY_ITEMS; ++i) W16(PriceAddr(PRICE_ROW_SERVICE, i), PRICE_NOT_SERVICED);
    W16(PriceAddr(PRICE_ROW_SERVICE, 100), 30);
    W8(INVENTORY + 100, 1);
    W8(INVENTORY + 101, 1);
    // Serviced but outside items 99-109.
    W16(PriceAddr(PRICE_ROW_SERVICE, 98), 30);
    W16(PriceAddr(PRICE_ROW_SERVICE, 110), 30);
    W8(INVENTORY + 98, 1);
    W8(INVENTORY + 110, 1);
    Run(BuyOnlyShopMenu);
    EXPECT_EQ(Count(74), 2);
    EXPECT_EQ(Count(100), 4);
    EXPECT_EQ(Count(101), 1);
    EXPECT_EQ(Gold(), 300 - 160 - 90);
    ASSERT_GE(visits.seen.size(), 2u);
    EXPECT_EQ(visits.seen[0].ids, (std::vector<uint8_t>{74, 119})) << "the catalogue's stock row, ids 0-119";
    EXPECT_EQ(visits.seen[0].nameCodes, 24u) << "24 codes per name";
    EXPECT_EQ(visits.seen[1].nameCodes, 24u);
    EXPECT_EQ(visits.seen[1].ids, std::vector<uint8_t>{100}) << "carried, serviced, within 99-109";
    EXPECT_EQ(visits.seen[1].counts, std::vector<uint8_t>{1});
}

TEST_F(ShopTest, TheExchangeChargesItem96AndTradesItem117InTens) {
    struct Case {
        uint32_t item;
        int price, tokens, carried, q;
        int expectTokens, expectCount;
    };
    const std::vector<Case> cases = {
        {60, 4, 12, 0, 3, 0, 3},     // 3 x 4 with 12: allowed
        {60, 4, 11, 0, 3, 11, 0},    // with 11: refused
        {117, 1, 50, 75, 2, 48, 95},  // 75 + 20
        {117, 1, 50, 75, 3, 50, 75},  // to 105: refused
        {60, 4, 4, 98, 1, 0, 99},    // a count that stays below 100
        {60, 4, 4, 99, 1, 4, 99},    // one that would reach 100: refused
        {117, 1, 50, 79, 2, 48, 99},  // 79 + 20
        {117, 1, 50, 80, 2, 50, 80},  // to exactly 100: refused
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "item " << c.item << " q " << c.q << " tokens " << c.tokens);
        for (uint32_t i = 0; i < SHOP_STOCK_ROW_SIZE; ++i) W8(ShopStockRow(SHOP_STOCK_EXCHANGE) + i, 0);
        Offer(SHOP_STOCK_EXCHANGE, c.item, uint16_t(c.price));
        W8(INVENTORY + EXCHANGE_TOKEN_ITEM, uint8_t(c.tokens));
        W8(INVENTORY + c.item, uint8_t(c.carried));
        visits.Clear();
        presses.clear();
        frames = 0;
        Add(Quantity(c.q));
        Add({0, Confirm(), 0, Cancel(), Cancel()});
        Run(ItemExchangeScreen);
        EXPECT_EQ(Count(EXCHANGE_TOKEN_ITEM), c.expectTokens);
        EXPECT_EQ(Count(c.item), c.expectCount);
        ASSERT_EQ(visits.seen.size(), 1u) << "one list, built once";
        EXPECT_EQ(visits.seen[0].ids, std::vector<uint8_t>{uint8_t(c.item)}) << "the exchange's stock row";
    }
}

TEST_F(ShopTest, TheItemChoiceReturnsTheItemAndKeepsItsCursor) {
    W8(INVENTORY + 5, 1);
    W8(INVENTORY + 9, 2);
    W8(INVENTORY + 30, 1);
    W8(CHOOSE_ITEM_CURSOR, 0);
    // Down to item 9, confirm, answer no (back to the list), confirm, yes.
    presses = {Down(), Confirm(), Down(), Confirm(), 0, Confirm(), 0, Confirm()};
    Run(ChooseItemForNpc);
    EXPECT_EQ(Result(), 9u);
    EXPECT_EQ(R8(CHOOSE_ITEM_CURSOR), 1);
    EXPECT_EQ(Count(9), 2) << "the choice takes nothing itself";
    // The next visit starts on entry 1; cancelling answers -1.
    visits.Clear();
    presses = {Cancel()};
    frames = 0;
    Run(ChooseItemForNpc);
    EXPECT_EQ(Result(), uint32_t(-1));
    ASSERT_FALSE(visits.seen.empty());
    EXPECT_EQ(visits.seen[0].ids, (std::vector<uint8_t>{5, 9, 30})) << "what is carried";
    EXPECT_EQ(visits.seen[0].counts, (std::vector<uint8_t>{1, 2, 1}));
    EXPECT_EQ(visits.seen[0].firstItem, 9u);
    // With the entry gone the cursor is clamped into the list.
    W8(INVENTORY + 5, 0);
    W8(INVENTORY + 30, 0);
    visits.Clear();
    presses = {Confirm(), 0, Confirm()};
    frames = 0;
    Run(ChooseItemForNpc);
    EXPECT_EQ(Result(), 9u);
    // An empty inventory: the first button cancels, no model is loaded.
    W8(INVENTORY + 9, 0);
    W32(MENU_QUANTITY, 5);
    visits.Clear();
    presses = {Confirm()};
    frames = 0;
    Run(ChooseItemForNpc);
    EXPECT_EQ(Result(), uint32_t(-1));
    ASSERT_FALSE(visits.seen.empty());
    EXPECT_TRUE(visits.seen[0].ids.empty());
    EXPECT_EQ(visits.seen[0].firstItem, 255u);
    EXPECT_EQ(R32(MENU_QUANTITY), 5u) << "no model loaded";
}

// ---- End codes -------------------------------------------------------------

struct EndCodeTest : ShopTest {
    uint32_t slot = EnemySlotAddr(4), script = ENEMY_TYPE_DATA + 0x300;
    void Talker(uint8_t endCode) {
        W8(slot + ENEMY_TYPE, 2);
        W8(slot + ENEMY_MODEL, 6);
        W32(EnemyTypeAddr(2) + ENEMY_TYPE_FIRST_ACTION, script);
        const std::vector<uint8_t> head = {ENEMY_ACTION_ID_TALK, 255, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
                                           0, 0, 0, 0, 0, 255, endCode, 0, 0xFE, 0xF3, 0xFF};
        WriteBytes(script, head);
    }
    void Talk() {
        frames = 0;
        Talk_Interact(ram, cpu, slot, RECORDED);
    }
};

TEST_F(EndCodeTest, EachEndCodeOpensItsScreen) {
    // Each stock row offers an item of its own (row r item 10 + r), the
    // player carries item 60 only: the first list a screen shows tells
    // which row (or the inventory) it was built from.
    for (uint32_t r = 0; r < SHOP_STOCK_ROWS; ++r) W8(ShopStockRow(r) + 10 + r, 1);
    ASSERT_EQ(ShopStockRow(0), 0x8006D388u);
    W8(INVENTORY + 60, 1);
    struct Case {
        uint8_t code;
        uint32_t item;  // the first list's one item; 0 no list
    };
    const std::vector<Case> cases = {
        {0x00, 10}, {0x02, 12}, {0x10, 15}, {0x1F, 15}, {0x21, 14}, {0x30, 60}, {0x05, 0}, {0x40, 0}, {0xFF, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << int(c.code));
        Talker(c.code);
        visits.Clear();
        // A shop menu's first entry opens its first screen; the exchange and
        // the choice are their screens.
        presses = c.code < 0x20 ? std::vector<uint32_t>{Confirm()} : std::vector<uint32_t>{};
        Talk();
        if (c.item == 0) {
            EXPECT_TRUE(visits.seen.empty());
            EXPECT_EQ(frames, 0u);
        } else {
            ASSERT_FALSE(visits.seen.empty());
            EXPECT_EQ(visits.seen[0].ids, std::vector<uint8_t>{uint8_t(c.item)});
        }
        EXPECT_EQ(R32(ACTION_FLAG), 1u);
    }
}

TEST_F(EndCodeTest, AChosenItemIsShownAndASaleOfItem83SetsItsFlag) {
    Talker(0x30);
    W8(INVENTORY + 83, 1);
    W8(INVENTORY + 7, 1);
    presses = {Down(), Confirm(), 0, Confirm()};  // item 83, yes
    g_renders = 0;
    Talk();
    ASSERT_EQ(g_stills.size(), 1u);
    EXPECT_EQ(g_stills[0], (6u << 16) | (83 + 360));
    EXPECT_EQ(g_renders, 1) << "the frame before the picture";
    EXPECT_EQ(R8(EVENT_FLAGS + 28), 0) << "the choice itself takes nothing";
    // Shop 1 buys the item 83: the flag.
    Talker(0x01);
    W16(PriceAddr(PRICE_ROW_SELL + 1, 83), 5);
    presses = {Down(), Confirm(), Down(), Confirm(), 0, Confirm()};
    Talk();
    EXPECT_EQ(Count(83), 0);
    EXPECT_EQ(R8(EVENT_FLAGS + 28), 1);
}


// The shop menu opens with no entry confirmed, whatever the stack held
// where its words lie: its first frame is the same picture over a stack of
// 1s (the confirmed flag's value) as over a stack of 0s, but for the
// cursor's animation.
TEST_F(ShopTest, TheShopMenuOpensWithNoEntryConfirmed) {
    struct Watch {
        ShopTest* t;
        std::vector<MenuQuadSeen> first;
        static void Hook(uint8_t* ram, CpuState& cpu, uint32_t frame, void* self) {
            auto* w = static_cast<Watch*>(self);
            if (frame == 1) w->first = w->t->Quads();  // frame 0's table, before the next one is begun
            OnFrame(ram, cpu, frame, w->t);
        }
    };
    auto key = [](const std::vector<MenuQuadSeen>& q) {
        std::vector<std::vector<int>> k;
        for (const MenuQuadSeen& e : q)
            // (the cursor, of shade 64, runs its own animation from run to run)
            if (e.r != 64)
                k.push_back({int(e.code), e.r, e.g, e.b, e.x0, e.y0, e.x1, e.y1, e.u0, e.v0, e.u1, e.v1, e.tpage, e.clut});
        return k;
    };
    std::vector<std::vector<std::vector<int>>> seen;
    for (uint32_t fill : {0u, 1u}) {
        SCOPED_TRACE(fill);
        Watch w{this, {}};
        frames = 0;
        presses = {Cancel()};
        MenuFrame_SetHook(Watch::Hook, &w);
        for (uint32_t a = cpu[SP] - 256; a < cpu[SP]; a += 4) W32(a, fill);
        Run(ShopMenu, 0);
        ASSERT_FALSE(w.first.empty());
        seen.push_back(key(w.first));
    }
    EXPECT_EQ(seen[0], seen[1]);
}


// A confirm still held when the shop menu opens is waited out after its two
// opening frames: it opens nothing. (The pad is let go after a thousand
// polls with no frame drawn; then a cancel leaves the menu.)
ShopTest* g_holdOwner = nullptr;
uint32_t g_holdPolls = 0;
TEST_F(ShopTest, AConfirmHeldIntoTheShopMenuOpensNothing) {
    struct Hold {
        ShopTest* t;
        static void Hook(uint8_t* ram, CpuState& cpu, uint32_t frame, void* self) {
            auto* h = static_cast<Hold*>(self);
            g_holdPolls = 0;
            if (frame < 2) {
                h->t->frames++;
                h->t->visits.See(ram, cpu);
                h->t->SetPad(h->t->Confirm());
            } else {
                OnFrame(ram, cpu, frame, h->t);
            }
        }
    } hold{this};
    Offer(0, 71, 50);
    W32(GOLD, 150);
    g_holdOwner = this;
    g_holdPolls = 0;
    VSync_SetTiming({[] {
                         static uint64_t now = 0;
                         return now += 1000000ull;
                     },
                     [](uint32_t) {
                         if (++g_holdPolls > 1000 && g_holdOwner) g_holdOwner->SetPad(0);
                     },
                     [] {}});
    presses = {Cancel()};
    frames = 0;
    SetPad(Confirm());
    MenuFrame_SetHook(Hold::Hook, &hold);
    Run(ShopMenu, 0);
    g_holdOwner = nullptr;
    EXPECT_TRUE(visits.seen.empty()) << "no buy list";
    EXPECT_EQ(frames, 6u);
}

}  // namespace
