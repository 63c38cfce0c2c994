// The in-game pages' runs on the demo disc: the harness boots the demo, the
// menu button opens the in-game menu, the harness's menu player presses the
// buttons that choose the page (down to its entry, confirm) and then the
// given ones on the page; what the page chose goes back through the menu to
// the game.
#pragma once
#include <cstdint>
#include <functional>
#include <vector>

#include "core/cpu_state.h"
#include "tests/support/game_harness.h"

struct PageSession {
    GameHarness* h = nullptr;
    std::vector<int> presses;  // every press from the menu's first frame on
    uint32_t start = 0;        // the menu's first menu frame
    bool opened = false;       // menu frames ran after the menu button
    // Runs at every menu frame of the menu, with its number from 0.
    std::function<void(GameHarness&, uint32_t rel)> onMenuFrame;
};

// A menu sound on a voice the platform reports playing.
bool MenuSoundSounding(const uint8_t* ram, uint32_t id);

// The in-game menu's entries.
enum MenuPage : int { MENU_PAGE_ITEMS = 0, MENU_PAGE_MAGIC = 1, MENU_PAGE_EQUIPMENT = 2, MENU_PAGE_DETAILS = 4 };

// Boots the demo disc; at frame 0 the inventory is emptied, `setUp`
// prepares the player; at frame 2
// the menu button opens the menu, where page `page` is chosen and the
// presses play on it; `after` runs at the start of every frame.
// What a list screen shows, read from console RAM at a menu frame: the
// innermost MenuList live above sp whose names array follows its 52 bytes
// (the pages and sub-screens keep their lists so on their stacks). A visit
// is a run of menu frames with the list at one address; it keeps the
// list's bytes and columns at its first frame.
struct ListVisit {
    uint32_t at = 0;
    int y = 0, entries = 0, rows = 0, cursor = 0, codes = 0;
    std::vector<std::vector<uint8_t>> names;  // 24 codes each
    std::vector<int> counts;                  // -1 where the list has no counts
    std::vector<int32_t> values;              // empty where the list has no values
};
struct ListVisits {
    std::vector<ListVisit> seen;
    uint32_t lastAt = 0;
    // Call at each menu frame with the stack pointer.
    void See(const uint8_t* ram, uint32_t sp);
};

void RunPage(PageSession& s, int page, std::vector<int> presses, const std::function<void(GameHarness&)>& setUp,
             const std::function<void(GameHarness&, uint32_t frame)>& after = {}, uint32_t frames = 6);
