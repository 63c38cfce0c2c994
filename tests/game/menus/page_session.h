// The in-game pages' runs on the demo disc: the harness boots the demo, the
// menu button opens one page in menu mode (a stand-in for the in-game
// menu's page loop, which runs a page the same way), the harness's menu
// player presses the given buttons on it, and the page's result goes back
// to the game's trigger code. The magic button's casts are recorded.
#pragma once
#include <cstdint>
#include <functional>
#include <vector>

#include "core/cpu_state.h"
#include "core/function_map.h"
#include "tests/support/game_harness.h"

struct PageSession {
    GameHarness* h = nullptr;
    HostFunction page = nullptr;  // the page the menu button opens
    bool pageHasResult = false;   // the items page and the magic page answer
    std::vector<int> presses;     // the pad's presses on the page
    uint32_t start = 0;           // the page's first menu frame
    int32_t result = -99;
    bool opened = false;
    bool consumableHeard = false;  // sound 13 on a voice after the page
    std::vector<uint32_t> casts;
    // Runs at every menu frame of the page, with its number from 0.
    std::function<void(GameHarness&, uint32_t rel)> onMenuFrame;
};

// A menu sound on a voice the platform reports playing.
bool MenuSoundSounding(const uint8_t* ram, uint32_t id);

// Boots the demo disc; at frame 0 the inventory is emptied, `setUp`
// prepares the player and the stand-ins are mapped; at frame 2 the menu
// button opens the page, which the presses play; `after` runs at the start
// of every frame.
void RunPage(PageSession& s, HostFunction page, std::vector<int> presses, const std::function<void(GameHarness&)>& setUp,
             const std::function<void(GameHarness&, uint32_t frame)>& after = {}, uint32_t frames = 6);
