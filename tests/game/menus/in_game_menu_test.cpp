// The in-game menu's location code from the player record and the map
// block: map x 100000 + layer x 10000 + tile x x 100 + tile z, the tiles
// the position's arithmetic shift by 11 (2048 units a tile); and its
// drawing: six zero-filled digits of the digit font from (252, 205). The
// status view (page 3) on the demo disc: its values on screen until a press;
// entry 6, the options page; the menu's answer -1 when it is left.
#include "game/menus/in_game_menu.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <vector>

#include "core/console_ram.h"
#include "core/arith.h"
#include "game/core/map_load.h"
#include "game/menus/item_pages.h"
#include "game/menus/menu_frame.h"
#include "game/menus/menu_mode.h"
#include "game/player/player_record.h"
#include "platform/input/pad.h"
#include "tests/game/menus/menu_fixture.h"
#include "tests/game/menus/page_session.h"
#include "tests/support/guest_fixture.h"
#include "tests/support/menu_ink.h"
#include "tools/lib/demo_menus.h"

namespace {

using Picture = GameHarness::Picture;

// (The harness's runs come first in this program: the read-back of its
// window is taken before the fixtures' own GL contexts come and go.)

// Page 3 of the menu, the status view, then a press that closes it and the
// cancel that leaves the menu: each menu frame's picture tells whether the
// view's attack and defence values are on screen and whether the page
// menu's names are; and whether the cancel sound (18) plays.
struct StatusViewSeen {
    std::vector<bool> view, pageMenu, cancelSound;
};

StatusViewSeen WatchTheStatusView() {
    StatusViewSeen seen;
    PageSession s;
    s.onMenuFrame = [&](GameHarness& g, uint32_t rel) {
        if (rel == 0) {
            Ram_Write16(g.ram, 0x8019B4F4, 4321);           // attack value 0
            Ram_Write16(g.ram, 0x8019B506 + 2 * 8, 765);    // defence value 8
        }
        // The view reads the pad at each of its frames and then waits for no
        // button without drawing one: its closing press (the fifth, down at
        // menu frame 18) is let go after one frame, before that wait.
        if (rel == 19) g.SetButtons({});
        if (rel < 4 || rel > 48) return;
        const Picture p = g.ReadFramebuffer();
        seen.view.push_back(Shows(MenuNumberInk(p, 108, 46, 4321, 6)) &&
                            Shows(MenuNumberInk(p, 252, 46 + 18 * 8, 765, 6)));
        const tools::DemoMenuString first = tools::DemoMenuStringAt(0, 0, 1);
        seen.pageMenu.push_back(MenuTextInk(p, first.x, first.y, tools::MenuText(first.text)).ink > 0.9);
        seen.cancelSound.push_back(MenuSoundSounding(g.ram, 18));
    };
    RunPage(s, 3, {PAD_CIRCLE, PAD_TRIANGLE}, [](GameHarness&) {});
    return seen;
}

}  // namespace

// The status view shows the attack and defence columns (not the page menu)
// until any button: that press plays the cancel sound and brings the page
// menu back, still open, which the cancel then leaves.
TEST(StatusView, ShowsTheValuesUntilAPressThenThePageMenuIsBack) {
    const StatusViewSeen seen = WatchTheStatusView();
    const auto first = std::find(seen.view.begin(), seen.view.end(), true);
    ASSERT_NE(first, seen.view.end()) << "the attack and defence values on screen";
    const size_t on = size_t(first - seen.view.begin());
    EXPECT_TRUE(seen.pageMenu[on - 1]) << "the page menu before";
    EXPECT_FALSE(seen.pageMenu[on]) << "the view in its place";
    EXPECT_FALSE(seen.cancelSound[on - 1]) << "no cancel before the view";
    const size_t off = size_t(std::find(seen.view.begin() + long(on), seen.view.end(), false) - seen.view.begin());
    ASSERT_LT(off, seen.view.size()) << "the press closes the view";
    EXPECT_TRUE(seen.pageMenu[off]) << "the page menu again";
    bool heard = false;
    for (size_t k = on; k < off; ++k) heard = heard || seen.cancelSound[k];
    EXPECT_TRUE(heard) << "the closing press's sound";
    // The menu stays open with the page menu until the cancel.
    size_t menuFrames = 0;
    for (size_t k = off; k < seen.pageMenu.size() && seen.pageMenu[k]; ++k) ++menuFrames;
    EXPECT_GE(menuFrames, 2u);
}

// Page 6, the options page, runs from the menu: a confirm on its first
// switch turns the first option byte over, and the cancel that leaves the
// page writes it back.
TEST(InGameMenu, TheOptionsPageRunsFromEntry6) {
    for (uint8_t before : {uint8_t(0), uint8_t(1)}) {
        SCOPED_TRACE(int(before));
        PageSession s;
        uint8_t after = 255;
        RunPage(
            s, 6, {PAD_CIRCLE, PAD_TRIANGLE, PAD_TRIANGLE},
            [&](GameHarness& g) { Ram_Write8(g.ram, 0x8019B58B, before); },
            [&](GameHarness& g, uint32_t frame) {
                if (frame == 5) after = Ram_Read8(g.ram, 0x8019B58B);
            });
        EXPECT_EQ(after, before ^ 1);
    }
}

namespace {

struct LocationCodeTest : GuestFixture {};

TEST_F(LocationCodeTest, MapLayerAndTilesMakeTheNumber) {
    struct Case {
        uint8_t map;
        uint16_t layer;
        int32_t x, z;
        int32_t code;
    };
    const Case cases[] = {
        {3, 0, 56 * 2048 + 5, 12 * 2048 + 2047, 305612},  // the tile the position lies in
        {0, 5, 35 * 2048, 48 * 2048, 53548},              // the upper layer
        {12, 5, 79 * 2048, 79 * 2048, 1257979},           // seven digits: the drawing shows the lowest six
        {1, 0, -1, -2049, 100000 - 100 - 2},              // west and north of the grid: the shift rounds down
    };
    for (const Case& c : cases) {
        W8(MAP_LOAD_BLOCK + MLB_LAST_TILE_MAP, c.map);
        W16(PLAYER_RECORD + PLAYER_LAYER_OFFSET, c.layer);
        W32(PLAYER_RECORD + PLAYER_X, uint32_t(c.x));
        W32(PLAYER_RECORD + PLAYER_Z, uint32_t(c.z));
        EXPECT_EQ(LocationCode(ram), c.code) << int(c.map) << " " << c.x << " " << c.z;
    }
}

struct LocationCodeDrawing : MenuFixture {};

// The digits' quads: 7 pixels apart from (252, 205), 7 x 15 each, the
// digit d at v = 15 d in the font's first column (u 128 in the demo's
// digit font); six of them, zero-filled, the lowest six of a longer number.
TEST_F(LocationCodeDrawing, SixZeroFilledDigitsFrom252x205) {
    struct Case {
        uint8_t map;
        uint16_t layer;
        int32_t x, z;
        std::vector<int> digits;
    };
    const Case cases[] = {
        {3, 0, 56 * 2048, 12 * 2048, {3, 0, 5, 6, 1, 2}},
        {0, 5, 35 * 2048, 48 * 2048, {0, 5, 3, 5, 4, 8}},
        {0, 0, 0, 7 * 2048, {0, 0, 0, 0, 0, 7}},
        {12, 5, 79 * 2048, 79 * 2048, {2, 5, 7, 9, 7, 9}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(int(c.map));
        W8(MAP_LOAD_BLOCK + MLB_LAST_TILE_MAP, c.map);
        W16(PLAYER_RECORD + PLAYER_LAYER_OFFSET, c.layer);
        W32(PLAYER_RECORD + PLAYER_X, uint32_t(c.x));
        W32(PLAYER_RECORD + PLAYER_Z, uint32_t(c.z));
        MenuTablesOnly();
        // The work text lies on the stack: what the stack held there is no
        // place of the digits.
        Ram_Fill(ram, cpu[SP] - 512, 0xEE, 512);
        Call(PrintLocationCode);
        std::vector<MenuQuadSeen> q = Quads();
        ASSERT_EQ(q.size(), 6u);
        std::sort(q.begin(), q.end(), [](const MenuQuadSeen& a, const MenuQuadSeen& b) { return a.x0 < b.x0; });
        for (size_t i = 0; i < 6; ++i) {
            SCOPED_TRACE(i);
            EXPECT_EQ(q[i].x0, 252 + 7 * int(i));
            EXPECT_EQ(q[i].y0, 205);
            EXPECT_EQ(q[i].x1, q[i].x0 + 7);
            EXPECT_EQ(q[i].y1, 205 + 15);
            EXPECT_EQ(q[i].u0, 128);
            EXPECT_EQ(q[i].v0, 15 * c.digits[i]);
            EXPECT_TRUE(q[i].rectangle);
        }
    }
}


// The menu run on the fixture's scripted pad: leaving it answers -1 in v0,
// by a cancel as by confirming the last entry (up from entry 0 wraps to it).
struct InGameMenuRun : MenuFixture {};

TEST_F(InGameMenuRun, LeavingAnswersMinusOne) {
    const uint32_t cancel = Button(MENU_BUTTON_CANCEL), up = Button(MENU_BUTTON_UP),
                   confirm = Button(MENU_BUTTON_CONFIRM);
    for (const auto& script : {std::map<uint32_t, uint32_t>{{0, 0}, {2, cancel}, {4, 0}},
                               std::map<uint32_t, uint32_t>{{0, 0}, {2, up}, {4, 0}, {6, confirm}, {8, 0}}}) {
        SCOPED_TRACE(script.size());
        presses = script;
        cpu[V0] = 0x1234;
        ASSERT_TRUE(RunMenu(InGameMenu));
        EXPECT_EQ(S32(cpu[V0]), -1);
    }
}

// Two frames of the page menu before the first read, then two a pass: a
// cancel held over menu frames 3 and 4 is read by the second pass, which
// draws frames 4 and 5, and the menu ends after six frames. (Past frame 20
// the pad goes on and off every frame, so that a menu drawing more frames a
// pass still ends.)
TEST_F(InGameMenuRun, TwoFramesOpenTheMenuAndTwoFramesAPass) {
    const uint32_t cancel = Button(MENU_BUTTON_CANCEL);
    presses = {{3, cancel}, {5, 0}};
    for (uint32_t f = 21; f <= 301; ++f) presses[f] = f % 2 == 0 ? cancel : 0;
    // The menu's words lie on the stack: a 3 there before (the status view's
    // entry) is no page chosen.
    for (uint32_t a = cpu[SP] - 256; a < cpu[SP]; a += 4) W32(a, 3);
    ASSERT_TRUE(RunMenu(InGameMenu));
    EXPECT_EQ(framesRun, 6u);
    EXPECT_EQ(S32(cpu[V0]), -1);
}

// The status view on its own: it draws a frame at each read of the pad; a
// press held from frame 3 on is read by the next pass, which draws frame 4
// and ends the view (let go at frame 4, the wait for no button after it
// does not wait), five frames in all.
TEST_F(InGameMenuRun, TheStatusViewEndsAtThePassThatReadsAPress) {
    presses = {{3, Button(MENU_BUTTON_CONFIRM)}, {4, 0}};
    ASSERT_TRUE(RunMenu(StatusView));
    EXPECT_EQ(framesRun, 5u);
}

// Entry 0, the first one, runs the items page: a confirm on the menu's
// first entry brings up the items page's list, the carried ids from 67 on
// (item 74 here, three of them; item 5, also carried, is no entry of it)
// at y 159 in four rows, whose cancel goes back to the menu, which the next
// cancel leaves.
TEST_F(InGameMenuRun, EntryZeroRunsTheItemsPage) {
    for (uint32_t i = 0; i < 120; ++i) W8(INVENTORY + i, 0);
    W8(INVENTORY + 5, 1);
    W8(INVENTORY + 74, 3);
    const uint32_t confirm = Button(MENU_BUTTON_CONFIRM), cancel = Button(MENU_BUTTON_CANCEL);
    presses = {{2, confirm}, {4, 0}};
    for (uint32_t f = 12; f <= 301; ++f)
        if (f % 6 == 0) presses[f] = cancel, presses[f + 2] = 0;
    ListVisits lists;
    onFrame = [&](uint32_t) { lists.See(ram, cpu[SP]); };
    ASSERT_TRUE(RunMenu(InGameMenu));
    EXPECT_EQ(S32(cpu[V0]), -1);
    ASSERT_EQ(lists.seen.size(), 1u) << "one list: the items page's";
    const ListVisit& items = lists.seen[0];
    // Item 74's name in the item name table of language 0.
    std::vector<uint8_t> name;
    for (uint32_t k = 0; k < 24; ++k) name.push_back(R8(0x8006AC28 + 24 * 74 + k));
    EXPECT_EQ(items.y, 159);
    EXPECT_EQ(items.rows, 4);
    EXPECT_EQ(items.names, std::vector<std::vector<uint8_t>>{name});
    EXPECT_EQ(items.counts, std::vector<int>{3});
}

// The items page opens with nothing confirmed, whatever the stack held
// where its words lie: over a stack of 1s (a confirm's value) the same
// script (a cancel from frame 6) draws the same number of frames as over
// 0s, and uses nothing.
TEST_F(InGameMenuRun, TheItemsPageOpensWithNothingConfirmed) {
    const uint32_t cancel = Button(MENU_BUTTON_CANCEL);
    std::vector<uint32_t> frames;
    for (uint32_t fill : {0u, 1u}) {
        SCOPED_TRACE(fill);
        for (uint32_t i = 0; i < 120; ++i) W8(INVENTORY + i, 0);
        W8(INVENTORY + 74, 3);  // an item of the page, three carried
        SetPad(0);
        presses.clear();
        for (uint32_t f = 6; f <= 301; f += 4) presses[f] = cancel, presses[f + 2] = 0;
        for (uint32_t a = cpu[SP] - 4096; a < cpu[SP]; a += 4) W32(a, fill);
        ASSERT_TRUE(RunMenu(ItemsPage));
        EXPECT_EQ(S32(cpu[V0]), -1);
        EXPECT_EQ(R8(INVENTORY + 74), 3u);
        frames.push_back(framesRun);
    }
    EXPECT_EQ(frames[0], frames[1]);
}

// A press still held when the status view ends is waited out: the view
// returns only once no button is held. No frame is drawn while it waits;
// the script lets go at the 20th poll of that wait, and the view returns
// at that poll's check, answering the empty mask.
TEST_F(InGameMenuRun, TheStatusViewReturnsOnceNoButtonIsHeld) {
    constexpr uint32_t LET_GO = 20;
    presses = {{3, Button(MENU_BUTTON_CONFIRM)}};
    onPoll = [&](uint32_t polls) {
        if (polls == LET_GO) SetPad(0);
    };
    cpu[V0] = 0x1234;
    ASSERT_TRUE(RunMenu(StatusView));
    EXPECT_EQ(framesRun, 5u);
    EXPECT_EQ(pollsAtEnd, LET_GO) << "the view waited for the release, and no longer";
    EXPECT_EQ(cpu[V0], 0u);
}
}  // namespace
