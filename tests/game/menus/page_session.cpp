#include "tests/game/menus/page_session.h"

#include <gtest/gtest.h>

#include "core/call.h"
#include "core/console_ram.h"
#include "core/function_map.h"
#include "game/core/sound_effects.h"
#include "game/player/player_record.h"
#include "platform/input/pad.h"
#include "platform/sound/spu_platform.h"
#include "tests/support/loopback_sound.h"

// The programs of this folder mix their sound in game time (the loopback
// device), so a sound plays for its length in game frames, however long the
// machine takes over each frame.
bool MenuSoundSounding(const uint8_t* ram, uint32_t id) {
    if (!LoopbackSound_Ready()) ADD_FAILURE() << "the sound is not mixed in game time";
    const uint32_t playing = ZerI_SPUAL_PlayingMask();
    for (uint32_t s = 0; s < SOUND_EFFECT_SLOTS; ++s) {
        const int16_t voice = int16_t(Ram_Read16(ram, SoundEffectSlotAddr(s) + SEV_VOICE));
        if (Ram_Read16(ram, SoundEffectSlotAddr(s) + SEV_EFFECT) == id && voice >= 0 && voice < 24 &&
            (playing >> voice & 1))
            return true;
    }
    return false;
}

void RunPage(PageSession& s, int page, std::vector<int> presses, const std::function<void(GameHarness&)>& setUp,
             const std::function<void(GameHarness&, uint32_t frame)>& after, uint32_t frames) {
    GameHarness h;
    ASSERT_TRUE(h.Boot()) << h.Failure();
    s.h = &h;
    // Down to the page's entry and confirm, then the page's own presses.
    s.presses.assign(size_t(page), PAD_DOWN);
    s.presses.push_back(PAD_CIRCLE);
    s.presses.insert(s.presses.end(), presses.begin(), presses.end());
    bool inGame = false, menuOpen = false;
    h.menuHook = [&](GameHarness& g, uint32_t frame) {
        if (!inGame) {
            g.PlayMenus(frame);
            return;
        }
        if (!menuOpen) {
            menuOpen = true;
            s.opened = true;
            s.start = frame;
        }
        const uint32_t rel = frame - s.start;
        // The menu button let go while the menu draws its first frames.
        if (rel == 0) g.SetButtons({});
        if (s.onMenuFrame) s.onMenuFrame(g, rel);
        g.PlayMenus(rel, s.presses);
    };
    h.Run(frames, [&](GameHarness& g, uint32_t frame) {
        if (frame == 0) {
            inGame = true;
            for (uint32_t k = 0; k < INVENTORY_ITEMS; ++k) Ram_Write8(g.ram, INVENTORY + k, 0);
            setUp(g);
        }
        if (frame == 2) g.SetButtons({PAD_TRIANGLE});
        if (frame == 3) g.SetButtons({});
        if (after) after(g, frame);
    });
    EXPECT_TRUE(s.opened) << "the menu button opened the menu";
    if (::testing::Test::HasFailure()) ADD_FAILURE() << h.Log().substr(0, 20000);
}
