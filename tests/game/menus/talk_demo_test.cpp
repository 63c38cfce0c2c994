// The demo disc's talker, booted through the game harness and played on
// the scripted pad: the player is put in front of it and presses the action
// button. Its pages go to the still screen (recorded here: the picture
// itself is the world renderer's), later talks follow its script (the part
// repeated, the resume label once the story flag is set, the flag it sets
// itself), and each talk ends in shop 0 from the executable's tables: three
// items bought at 50 with 150 gold leave no gold, a fourth is refused, and
// selling one pays the sell row's price; with its end code changed the
// talk opens the service shop, the exchange and the item choice. The item
// pages' list builders and item view are stand-ins
// (tests/game/menus/item_list_stand_ins.h).
#include <vector>

#include "core/call.h"
#include "core/function_map.h"
#include "game/core/body_collision.h"
#include "game/core/progress.h"
#include "game/objects/enemy.h"
#include "game/player/player_record.h"
#include "game/player/talk_script.h"
#include "platform/input/pad.h"
#include "tests/game/menus/item_list_stand_ins.h"
#include "tests/support/game_harness.h"
#include "tools/lib/demo_talk.h"

using namespace tools;

namespace {

constexpr uint32_t SHOW_STILL = 0x800378A0;
constexpr uint32_t P = PLAYER_RECORD;
constexpr int32_t FLOOR_Y = -100 * 128;

std::vector<uint32_t> g_pages;
void Still(uint8_t*, CpuState& cpu) { g_pages.push_back(cpu[A0] << 16 | cpu[A1]); }

uint32_t Page(uint32_t b) { return DEMO_TALK_ARCHIVE << 16 | (DEMO_TALK_FIRST_PAGE + b); }

// The menu buttons of the demo's button words.
constexpr int CONFIRM = PAD_CIRCLE, CANCEL = PAD_TRIANGLE, DOWN = PAD_DOWN, MORE = PAD_RIGHT;

}  // namespace

TEST(TalkDemo, TheTalkerFollowsItsScriptAndItsShopTrades) {
    GameHarness h;
    ASSERT_TRUE(h.Boot()) << h.Failure();
    shop_test::MapItemListStandIns();
    Core_MapFunction(SHOW_STILL, Still);
    g_pages.clear();

    // The shop's presses, one per menu read; past them every press cancels.
    std::vector<int> presses;
    uint32_t shopFrames = 0;
    bool inGame = false;
    h.menuHook = [&](GameHarness& g, uint32_t frame) {
        if (!inGame) {
            g.PlayMenus(frame);
            return;
        }
        const uint32_t f = shopFrames++;
        if (f < 2 || (f - 2) % 4 >= 2) {
            g.SetButtons({});
            return;
        }
        const uint32_t i = (f - 2) / 4;
        g.SetButtons({i < presses.size() ? presses[i] : CANCEL});
    };

    const uint32_t slot = EnemySlotAddr(DEMO_TALKER_SLOT);
    struct Talk {
        std::vector<int> presses;
        uint8_t flag;     // the story flag before the talk (255: leave it)
        uint8_t endCode = DEMO_TALK_END_CODE;
    };
    const std::vector<Talk> talks = {
        // Buy: quantity 3, yes; buy again: refused (no gold), cancel; sell:
        // one, yes; leave.
        {{CONFIRM, MORE, MORE, CONFIRM, CONFIRM, CONFIRM, CONFIRM, CANCEL, DOWN, CONFIRM, CONFIRM, CONFIRM, CANCEL}, 255},
        {{}, 255},  // the greeting again
        {{}, 1},    // the story moved on: the label
        {{}, 255},  // the flag the talk set keeps it from resuming there
        // The other end codes: the service shop (its first entry, the
        // catalogue), the exchange, the item choice.
        {{CONFIRM}, 255, 0x10},
        {{}, 255, 0x20},
        {{}, 255, 0x30},
    };
    struct After {
        std::vector<uint32_t> pages;
        int32_t gold;
        uint8_t count, flag, position;
        uint32_t firstList;  // the source of the first list its screens built, 0 none
    };
    std::vector<After> after;
    uint32_t next = 0, pressAt = 0;
    size_t builtBefore = 0;
    bool placed = false;
    h.Run(400, [&](GameHarness& g, uint32_t frame) {
        uint8_t* ram = g.ram;
        inGame = true;
        if (frame == 2) {
            // In front of the talker, facing it (west), with 150 gold.
            const int32_t x = DEMO_TALKER_X + 1300, z = DEMO_TALKER_Z;
            Core_Call(ram, g.cpu, MarkFootprint,
                      {Ram_Read32(ram, P + PLAYER_X), Ram_Read32(ram, P + PLAYER_Z), 800, uint32_t(-1)});
            Ram_Write32(ram, P + PLAYER_X, uint32_t(x));
            Ram_Write32(ram, P + PLAYER_Y, uint32_t(FLOOR_Y));
            Ram_Write32(ram, P + PLAYER_Z, uint32_t(z));
            Ram_Write16(ram, P + PLAYER_YAW, 1024);
            Core_Call(ram, g.cpu, MarkFootprint, {uint32_t(x), uint32_t(z), 800, 1});
            // Nothing carried, so the sell list holds only what is bought.
            Ram_Write32(ram, P + PLAYER_GOLD, 150);
            for (uint32_t i = 0; i < INVENTORY_ITEMS; ++i) Ram_Write8(ram, INVENTORY + i, 0);
            placed = true;
            return;
        }
        if (!placed || next > talks.size()) return;
        if (pressAt == 0) {
            // Once the talker has started near the player.
            if (Ram_Read8(ram, slot + ENEMY_ACTIVITY) != ENEMY_ACTIVITY_ACTIVE) return;
            pressAt = frame + 2;
        }
        if (frame == pressAt) {
            if (next == talks.size()) {
                ++next;
                g.RequestStop();
                return;
            }
            if (talks[next].flag != 255) Ram_Write8(ram, EVENT_FLAGS + DEMO_TALK_FLAG, talks[next].flag);
            Ram_Write8(ram, Talk_ScriptOf(ram, slot) + TALK_END_CODE, talks[next].endCode);
            builtBefore = shop_test::builds.size();
            presses = talks[next].presses;
            shopFrames = 0;
            g_pages.clear();
            g.SetButtons({PAD_CIRCLE});
        } else if (frame == pressAt + 1) {
            // The talk and its shop ran inside the last frame.
            g.SetButtons({});
        } else if (frame == pressAt + 3) {
            const uint32_t script = Talk_ScriptOf(ram, slot);
            after.push_back({g_pages, int32_t(Ram_Read32(ram, P + PLAYER_GOLD)),
                             Ram_Read8(ram, INVENTORY + DEMO_SHOP_ITEM), Ram_Read8(ram, EVENT_FLAGS + DEMO_TALK_FLAG),
                             uint8_t(script ? Ram_Read8(ram, script + TALK_POSITION) : 255),
                             shop_test::builds.size() > builtBefore ? shop_test::builds[builtBefore].source : 0});
            ++next;
            pressAt = frame + 3;
        }
    });
    ASSERT_EQ(after.size(), talks.size()) << h.Log().substr(0, 4000);
    // The first talk: the greeting, then the shop.
    EXPECT_EQ(after[0].pages, std::vector<uint32_t>{Page(0)});
    EXPECT_EQ(after[0].position, DEMO_TALK_AT_GREETING + 1);
    const int32_t sold = DEMO_SHOP_SELL_PRICE;
    EXPECT_EQ(after[0].gold, 150 - 3 * DEMO_SHOP_PRICE + sold) << "three at 50, a fourth refused, one sold";
    EXPECT_EQ(after[0].count, 3 - 1);
    ASSERT_GE(shop_test::builds.size(), 3u);
    EXPECT_EQ(shop_test::builds[0].source, DEMO_SHOP_STOCK_LISTS) << "shop 0's stock row";
    EXPECT_EQ(shop_test::builds[0].entries, 2u);
    // The end of part repeats the greeting.
    EXPECT_EQ(after[1].pages, std::vector<uint32_t>{Page(0)});
    // The flag set by the story: the header resumes at the label, the talk
    // shows page 1 and sets the flag to 2.
    EXPECT_EQ(after[2].pages, std::vector<uint32_t>{Page(1)});
    EXPECT_EQ(after[2].flag, 2);
    EXPECT_EQ(after[2].position, DEMO_TALK_AT_LATER);
    EXPECT_EQ(after[3].pages, std::vector<uint32_t>{Page(2)});
    EXPECT_EQ(after[3].gold, after[0].gold) << "the later shops were left at once";
    EXPECT_EQ(after[0].firstList, DEMO_SHOP_STOCK_LISTS);
    for (size_t t = 1; t < 4; ++t) EXPECT_EQ(after[t].firstList, 0u) << "shop " << t << " left from its menu";
    EXPECT_EQ(after[4].firstList, DEMO_SHOP_STOCK_LISTS + 5 * 120) << "the catalogue";
    EXPECT_EQ(after[5].firstList, DEMO_SHOP_STOCK_LISTS + 4 * 120) << "the exchange's goods";
    EXPECT_EQ(after[6].firstList, INVENTORY) << "the item choice lists what is carried";
    for (size_t t = 4; t < after.size(); ++t) EXPECT_EQ(after[t].pages, std::vector<uint32_t>{Page(2)}) << t;
}
