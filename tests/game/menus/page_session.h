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
void RunPage(PageSession& s, int page, std::vector<int> presses, const std::function<void(GameHarness&)>& setUp,
             const std::function<void(GameHarness&, uint32_t frame)>& after = {}, uint32_t frames = 6);
