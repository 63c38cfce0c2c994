// The demo disc's talker, booted through the game harness and played on
// the scripted pad: the player is put in front of it and presses the action
// button. Its pages show on the still screen: each is told by its own
// colour read back from the framebuffer where the page lies, a press
// while it fades in cuts the fade short, and the frames after it darken
// the page toward black by the fade's level. Later talks follow its script (the part
// repeated, the resume label once the story flag is set, the flag it sets
// itself), and each talk ends in shop 0 from the executable's tables: three
// items bought at 50 with 150 gold leave no gold, a fourth is refused, and
// selling one pays the sell row's price; with its end code changed the
// talk opens the service shop, the exchange and the item choice: each
// screen is told by the list it shows, read where the screen keeps it
// (tests/game/menus/shop_list_seen.h).
#include <algorithm>
#include <cmath>
#include <vector>

#include "console/system/vsync.h"
#include "core/call.h"
#include "core/function_map.h"
#include "game/core/body_collision.h"
#include "game/core/progress.h"
#include "game/objects/enemy.h"
#include "game/player/player_record.h"
#include "game/player/talk_script.h"
#include "game/render/graphics.h"
#include "game/render/still_screen.h"
#include "platform/input/pad.h"
#include "tests/game/menus/shop_list_seen.h"
#include "tests/support/game_harness.h"
#include "tools/lib/demo_talk.h"

using namespace tools;

namespace {

constexpr uint32_t P = PLAYER_RECORD;
constexpr int32_t FLOOR_Y = -100 * 128;

// A still screen's frames draw with its small packet buffers (so do the
// menus, told apart by their menu frames).
bool SmallBuffers(const uint8_t* ram) {
    return Ram_Read32(ram, PACKET_BUFFERS + PB_END) - Ram_Read32(ram, PACKET_BUFFERS + PB_START) ==
           STILL_PACKET_BUFFER_SIZE;
}

// The page's level in each frame of its still screen when the press comes
// at fade-in frame PRESS_FRAME: in from 0 by the step; the poll after that
// frame sees the press at the next level, and the fade out runs from there
// down by the step while the level stays above 0.
constexpr uint32_t PRESS_FRAME = 8;
constexpr int32_t PRESS_LEVEL = int32_t(PRESS_FRAME + 1) * STILL_FADE_STEP;
constexpr uint32_t STILL_FRAMES = PRESS_FRAME + 1 + uint32_t(PRESS_LEVEL / STILL_FADE_STEP);
int32_t LevelAt(uint32_t j) {
    if (j <= PRESS_FRAME) return int32_t(j) * STILL_FADE_STEP;
    return PRESS_LEVEL - int32_t(j - PRESS_FRAME - 1) * STILL_FADE_STEP;
}

// The pixel in the middle of the page quad (32, 10)-(287, 265), clear of
// its darker edge: the RGB of the read-back.
struct Rgb {
    double c[3];
};
Rgb PageMiddle(const GameHarness::Picture& pic) {
    const int x = 160 * pic.w / 320, y = 128 * pic.h / 240;
    const size_t i = (size_t(y) * size_t(pic.w) + size_t(x)) * 4;
    return {{double(pic.rgba[i]), double(pic.rgba[i + 1]), double(pic.rgba[i + 2])}};
}

// The fade's rule where the page lies, in 8 bits: the scene darkened to
// (128 - level / 2) / 128 under the page's texel modulated by level / 128
// through the add then subtract pair, which leaves the brighter of the two.
double FadeRule(double scene, uint16_t colour, int channel, int32_t level) {
    const double texel = double((colour >> (5 * channel)) & 31) * 255.0 / 31.0;
    return std::max(scene * (128.0 - level / 2) / 128.0, texel * level / 128.0);
}
constexpr double PIXEL_TOLERANCE = 8;

// A wait for the pad that no press ends would spin for ever: past this many
// polls in a row the test fails and the pad flips between a button and
// none, so the wait ends whatever it waits for.
constexpr uint32_t WAIT_POLL_BOUND = 5000;
GameHarness* g_harness = nullptr;
uint64_t g_now = 0;
uint32_t g_polls = 0;

// The menu buttons of the demo's button words.
constexpr int CONFIRM = PAD_CIRCLE, CANCEL = PAD_TRIANGLE, DOWN = PAD_DOWN, MORE = PAD_RIGHT;

}  // namespace

TEST(TalkDemo, TheTalkerFollowsItsScriptAndItsShopTrades) {
    GameHarness h;
    ASSERT_TRUE(h.Boot()) << h.Failure();
    shop_seen::Visits visits;
    // The harness's pacing (a frame on at every look, the present hook at
    // each frame's tick) with the pad waits bounded.
    g_harness = &h;
    g_polls = 0;
    VSync_SetTiming({[] { return g_now += 50000000ull; },
                     [](uint32_t) {
                         if (++g_polls < WAIT_POLL_BOUND) return;
                         if (g_polls == WAIT_POLL_BOUND) ADD_FAILURE() << "a wait for the pad never got its press";
                         if (g_polls & 1) g_harness->SetButtons({PAD_CROSS});
                         else g_harness->SetButtons({});
                     },
                     [] {
                         g_polls = 0;
                         g_harness->NotifyPresent();
                     }});

    // Each still screen's frames while a talk runs: released at its first
    // frame (the press that began the talk), a press at PRESS_FRAME, and
    // the read-backs kept (each shows the frame before it, the first the
    // scene the still screen starts from). At its end the page is the one
    // whose colour fits every frame by the fade's rule.
    struct Still {
        uint32_t page;
        double worst;
        uint32_t frames;
        uint32_t darker;  // fade-out frames darker than the one before
    };
    std::vector<Still> stills;
    std::vector<Rgb> reads;
    bool talking = false;
    const auto endStill = [&] {
        if (reads.empty()) return;
        Still best{0, 1e9, uint32_t(reads.size()), 0};
        for (uint32_t b = 0; b < DEMO_TALK_PAGES; ++b) {
            double worst = 0;
            for (uint32_t j = 1; j < reads.size() && j <= STILL_FRAMES; ++j)
                for (int k = 0; k < 3; ++k)
                    worst = std::max(worst, std::abs(reads[j].c[k] - FadeRule(reads[0].c[k], DemoTalkPageColour(b), k,
                                                                               LevelAt(j - 1))));
            if (worst < best.worst) best = {b, worst, best.frames, 0};
        }
        // The page's brightest channel, frame by frame after the press while
        // the page still shows over the scene.
        int k = 0;
        for (int c = 1; c < 3; ++c)
            if (((DemoTalkPageColour(best.page) >> (5 * c)) & 31) > ((DemoTalkPageColour(best.page) >> (5 * k)) & 31)) k = c;
        for (uint32_t j = PRESS_FRAME + 3; j < reads.size(); ++j)
            if (reads[j].c[k] < reads[j - 1].c[k]) ++best.darker;
        stills.push_back(best);
        reads.clear();
    };
    h.presentHook = [&](GameHarness& g, uint32_t) {
        if (!talking || !SmallBuffers(g.ram)) {
            endStill();
            return;
        }
        const uint32_t j = uint32_t(reads.size());
        reads.push_back(PageMiddle(g.ReadFramebuffer()));
        if (j == 0) g.SetButtons({});
        if (j == PRESS_FRAME) g.SetButtons({PAD_CROSS});
    };

    // The shop's presses, one per menu read; past them every press cancels.
    std::vector<int> presses;
    uint32_t shopFrames = 0;
    bool inGame = false;
    h.menuHook = [&](GameHarness& g, uint32_t frame) {
        if (!inGame) {
            g.PlayMenus(frame);
            return;
        }
        talking = false;
        endStill();
        visits.See(g.ram, g.cpu);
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
        std::vector<Still> stills;
        int32_t gold;
        uint8_t count, flag, position;
        std::vector<uint8_t> firstIds;  // the first list its screens showed (none: empty)
        std::vector<uint8_t> carried;   // the ids carried after it
    };
    std::vector<After> after;
    uint32_t next = 0, pressAt = 0;
    const auto carriedIn = [](const uint8_t* ram) {
        std::vector<uint8_t> ids;
        for (uint32_t id = 0; id < INVENTORY_ITEMS; ++id)
            if (Ram_Read8(ram, INVENTORY + id) != 0) ids.push_back(uint8_t(id));
        return ids;
    };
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
            visits.Clear();
            presses = talks[next].presses;
            shopFrames = 0;
            stills.clear();
            talking = true;
            g.SetButtons({PAD_CIRCLE});
        } else if (frame == pressAt + 1) {
            // The talk and its shop ran inside the last frame.
            talking = false;
            endStill();
            g.SetButtons({});
        } else if (frame == pressAt + 3) {
            const uint32_t script = Talk_ScriptOf(ram, slot);
            after.push_back({stills, int32_t(Ram_Read32(ram, P + PLAYER_GOLD)),
                             Ram_Read8(ram, INVENTORY + DEMO_SHOP_ITEM), Ram_Read8(ram, EVENT_FLAGS + DEMO_TALK_FLAG),
                             uint8_t(script ? Ram_Read8(ram, script + TALK_POSITION) : 255),
                             visits.seen.empty() ? std::vector<uint8_t>{} : visits.seen[0].ids, carriedIn(ram)});
            ++next;
            pressAt = frame + 3;
        }
    });
    ASSERT_EQ(after.size(), talks.size()) << h.Log().substr(0, 4000);
    // Each talk showed one page, faded in to the press and out from it by
    // the fade's rule (darker at each frame after the press), in the frames
    // the rule gives.
    const auto pagesOf = [&](size_t t) {
        std::vector<uint32_t> pages;
        for (const Still& st : after[t].stills) {
            EXPECT_LE(st.worst, PIXEL_TOLERANCE) << "talk " << t << " page " << st.page;
            EXPECT_EQ(st.frames, STILL_FRAMES) << "talk " << t;
            EXPECT_GE(st.darker, 3u) << "talk " << t << ": the frames after the press darken";
            pages.push_back(st.page);
        }
        return pages;
    };
    // The first talk: the greeting, then the shop.
    EXPECT_EQ(pagesOf(0), std::vector<uint32_t>{0});
    EXPECT_EQ(after[0].position, DEMO_TALK_AT_GREETING + 1);
    const int32_t sold = DEMO_SHOP_SELL_PRICE;
    EXPECT_EQ(after[0].gold, 150 - 3 * DEMO_SHOP_PRICE + sold) << "three at 50, a fourth refused, one sold";
    EXPECT_EQ(after[0].count, 3 - 1);
    // The end of part repeats the greeting.
    EXPECT_EQ(pagesOf(1), std::vector<uint32_t>{0});
    // The flag set by the story: the header resumes at the label, the talk
    // shows page 1 and sets the flag to 2.
    EXPECT_EQ(pagesOf(2), std::vector<uint32_t>{1});
    EXPECT_EQ(after[2].flag, 2);
    EXPECT_EQ(after[2].position, DEMO_TALK_AT_LATER);
    EXPECT_EQ(pagesOf(3), std::vector<uint32_t>{2});
    EXPECT_EQ(after[3].gold, after[0].gold) << "the later shops were left at once";
    EXPECT_EQ(after[0].firstIds, (std::vector<uint8_t>{DEMO_SHOP_ITEM, DEMO_SHOP_ITEM_2, DEMO_SHOP_TOME})) << "shop 0's stock row";
    for (size_t t = 1; t < 4; ++t) EXPECT_TRUE(after[t].firstIds.empty()) << "shop " << t << " left from its menu";
    EXPECT_EQ(after[4].firstIds, std::vector<uint8_t>{DEMO_CATALOGUE_ITEM}) << "the catalogue";
    EXPECT_EQ(after[5].firstIds, std::vector<uint8_t>{DEMO_EXCHANGE_ITEM}) << "the exchange's goods";
    EXPECT_FALSE(after[6].carried.empty());
    EXPECT_EQ(after[6].firstIds, after[6].carried) << "the item choice lists what is carried";
    for (size_t t = 4; t < after.size(); ++t) EXPECT_EQ(pagesOf(t), std::vector<uint32_t>{2}) << t;
}
