#include "tests/game/menus/page_session.h"

#include <gtest/gtest.h>

#include "console/system/vsync.h"
#include "core/call.h"
#include "core/console_ram.h"
#include "game/core/sound_effects.h"
#include "game/menus/item_pages.h"
#include "game/menus/menu_mode.h"
#include "game/player/player_record.h"
#include "platform/input/pad.h"
#include "platform/sound/spu_platform.h"

namespace {

constexpr uint32_t ADDR_IN_GAME_MENU = 0x800196F4, ADDR_TRY_CAST_MAGIC = 0x80029C4C;

PageSession* g_session = nullptr;

}  // namespace


bool MenuSoundSounding(const uint8_t* ram, uint32_t id) {
    const uint32_t playing = ZerI_SPUAL_PlayingMask();
    for (uint32_t s = 0; s < SOUND_EFFECT_SLOTS; ++s) {
        const int16_t voice = int16_t(Ram_Read16(ram, SoundEffectSlotAddr(s) + SEV_VOICE));
        if (Ram_Read16(ram, SoundEffectSlotAddr(s) + SEV_EFFECT) == id && voice >= 0 && voice < 24 &&
            (playing >> voice & 1))
            return true;
    }
    return false;
}

namespace {

// The in-game menu's part in these runs: menu mode round one page, the
// menu button let go first, the page's result (-1 for one without) back to
// the trigger code.
void MenuStandIn(uint8_t* ram, CpuState& cpu) {
    PageSession& s = *g_session;
    s.h->SetButtons({});
    s.opened = true;
    Core_Call(ram, cpu, EnterMenuMode);
    s.start = s.h->MenuFramesRun();
    const uint32_t v0 = Core_Call(ram, cpu, s.page);
    s.result = s.pageHasResult ? int32_t(v0) : -1;
    // The effect is keyed on at the next vertical blanks.
    for (int k = 0; k < 10 && !s.consumableHeard; ++k) {
        s.consumableHeard = MenuSoundSounding(ram, 13);
        Core_Call(ram, cpu, WaitVBlank, {0});
    }
    s.h->SetButtons({});
    Core_Call(ram, cpu, LeaveMenuMode, {0});
    cpu[V0] = uint32_t(s.result);
}
void CastStandIn(uint8_t*, CpuState& cpu) { g_session->casts.push_back(cpu[A0]); }

}  // namespace

void RunPage(PageSession& s, HostFunction page, std::vector<int> presses, const std::function<void(GameHarness&)>& setUp,
             const std::function<void(GameHarness&, uint32_t frame)>& after, uint32_t frames) {
    GameHarness h;
    ASSERT_TRUE(h.Boot()) << h.Failure();
    s.h = &h;
    s.page = page;
    s.presses = std::move(presses);
    g_session = &s;
    bool inGame = false;
    h.menuHook = [&](GameHarness& g, uint32_t frame) {
        if (!inGame) {
            g.PlayMenus(frame);
            return;
        }
        const uint32_t rel = frame - s.start;
        if (s.onMenuFrame) s.onMenuFrame(g, rel);
        g.PlayMenus(rel, s.presses);
    };
    h.Run(frames, [&](GameHarness& g, uint32_t frame) {
        if (frame == 0) {
            inGame = true;
            Core_MapFunction(ADDR_IN_GAME_MENU, MenuStandIn);
            Core_MapFunction(ADDR_TRY_CAST_MAGIC, CastStandIn);
            for (uint32_t k = 0; k < INVENTORY_ITEMS; ++k) Ram_Write8(g.ram, INVENTORY + k, 0);
            setUp(g);
        }
        if (frame == 2) g.SetButtons({PAD_TRIANGLE});
        if (frame == 3) g.SetButtons({});
        if (after) after(g, frame);
    });
    g_session = nullptr;
    EXPECT_TRUE(s.opened) << "the menu button opened the page";
    if (::testing::Test::HasFailure()) ADD_FAILURE() << h.Log().substr(0, 20000);
}

