/*
 * Runs the in-game menu of the booted demo for a test and reads back what it shows and sounds.
 * RunPage boots a harness whose one menu hook first plays the boot menus and then, once the game
 * runs, the test's presses. From its own onMenuFrame hook a test can call ListVisits::See, which
 * carries lastAt from call to call, and MenuSoundSounding.
 */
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
        // Read as signed, a voice of 0xFFFF is -1 and is rejected before it becomes a shift count.
        // Voice 5 counts as playing when 0x20 is set in the mask. A matching slot whose voice has
        // stopped does not end the search, as a later slot may hold the same effect.
        if (Ram_Read16(ram, SoundEffectSlotAddr(s) + SEV_EFFECT) == id && voice >= 0 && voice < 24 &&
            (playing >> voice & 1))
            return true;
    }
    return false;
}

void ListVisits::See(const uint8_t* ram, uint32_t sp) {
    uint32_t at = 0;
    // The scan climbs from sp rounded up to a word, so the first match is the innermost list.
    for (uint32_t a = (sp + 3) & ~3u; a < 0x80200000 - 52 && a < sp + 0x10000; a += 4)
        if (Ram_Read32(ram, a + 36) == a + 52) {
            at = a;
            break;
        }
    // Storing 0 when no list is found ends the visit, so a list that returns at the same address
    // is recorded again.
    if (at == 0 || at == lastAt) {
        lastAt = at;
        return;
    }
    lastAt = at;
    ListVisit v;
    v.at = at;
    v.y = Ram_Read8(ram, at + 29);
    v.entries = Ram_Read8(ram, at + 30);
    v.rows = Ram_Read8(ram, at + 31);
    v.cursor = Ram_Read8(ram, at + 33);
    v.codes = Ram_Read8(ram, at + 35);
    const uint32_t names = Ram_Read32(ram, at + 36), counts = Ram_Read32(ram, at + 44), values = Ram_Read32(ram, at + 48);
    for (uint32_t e = 0; e < uint32_t(v.entries); ++e) {
        std::vector<uint8_t> name;
        for (uint32_t k = 0; k < 24; ++k) name.push_back(Ram_Read8(ram, names + 24 * e + k));
        v.names.push_back(name);
        v.counts.push_back(counts != 0 ? int(Ram_Read8(ram, counts + e)) : -1);
        if (values != 0) v.values.push_back(int32_t(Ram_Read32(ram, values + 4 * e)));
    }
    seen.push_back(v);
}

void RunPage(PageSession& s, int page, std::vector<int> presses, const std::function<void(GameHarness&)>& setUp,
             const std::function<void(GameHarness&, uint32_t frame)>& after, uint32_t frames) {
    GameHarness h;
    ASSERT_TRUE(h.Boot()) << h.Failure();
    // The harness is local to this call: s.h is for the callbacks, not for use after RunPage
    // returns.
    s.h = &h;
    // Down to the page's entry and confirm, then the page's own presses.
    s.presses.assign(size_t(page), PAD_DOWN);
    // Page 2 gives down, down, circle, then the page's presses.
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
            // Emptied before setUp runs, so the items setUp gives stay.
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
