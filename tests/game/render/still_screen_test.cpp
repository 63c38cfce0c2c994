// Still screens on the booted demo disc, scripted from the frame hook: the
// picture of archive 6 fades in over the darkened scene, waits for a press
// (sleeping between its pad polls, the voices stopped), fades out, and the
// packet buffers and the video memory under the capture rectangle are as
// they were. A press during the fade in skips the wait; a file larger than
// the packet area is refused.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "console/sound/sequencer.h"
#include "console/system/vsync.h"
#include "core/call.h"
#include "core/console_ram.h"
#include "game/render/graphics.h"
#include "game/render/still_screen.h"
#include "platform/gpu/vram.h"
#include "platform/input/pad.h"
#include "tests/support/game_harness.h"

namespace {

using Picture = GameHarness::Picture;

// The pacing's clock and sleeps, scripted: frames ends and pad-poll sleeps
// counted, the picture of each finished frame kept, and a button pressed
// at a chosen sleep or frame.
struct Script {
    static Script* current;
    GameHarness* h = nullptr;
    uint64_t now = 0;
    bool active = false;
    std::vector<Picture> frames;  // frame n - 1 at frame n's end
    uint32_t waitSleeps = 0;
    uint8_t pausedInWait = 0;  // the sound-paused flag seen during the wait
    int pressAtSleep = -1, pressAtFrame = -1;
    bool pressed = false;

    void Install(GameHarness& harness) {
        h = &harness;
        current = this;
        VSync_SetTiming({[] { return current->now += 50000000ull; },
                         [](uint32_t ms) {
                             Script& s = *current;
                             if (!s.active || ms != STILL_WAIT_POLL_MS) return;
                             ++s.waitSleeps;
                             s.pausedInWait = SoundPausedFlag;
                             if (int(s.waitSleeps) == s.pressAtSleep) s.Press();
                         },
                         [] {
                             Script& s = *current;
                             if (!s.active) return;
                             s.frames.push_back(s.h->ReadFramebuffer());
                             if (int(s.frames.size()) == s.pressAtFrame) s.Press();
                         }});
    }
    void Press() {
        h->SetButtons({PAD_CROSS});
        pressed = true;
    }
};
Script* Script::current = nullptr;

struct Snapshot {
    std::vector<uint32_t> buffers;
    std::vector<uint16_t> captured;
    std::vector<uint8_t> tileModel;
};
Snapshot Take(const uint8_t* ram) {
    Snapshot s;
    // Each buffer's start and end (the current pointer moves with every frame).
    for (uint32_t b = 0; b < 2; ++b)
        for (uint32_t field : {PB_START, PB_END})
            s.buffers.push_back(Ram_Read32(ram, PACKET_BUFFERS + PACKET_BUFFER_RECORD_SIZE * b + field));
    s.captured.resize(320 * 240);
    GR_VramRead(VramRect{320, 0, 320, 240}, s.captured.data(), s.captured.size());
    const uint8_t* tiles = Ram_Ptr(ram, 0x80130A90);
    s.tileModel.assign(tiles, tiles + 4096);
    return s;
}

// Runs a still screen of archive 6 from the hook of frame 3.
struct StillRun {
    Snapshot before, after;
    uint8_t pausedAfter = 1;
    std::string log;
};
StillRun RunStill(GameHarness& h, Script& script, uint32_t file) {
    StillRun run;
    script.Install(h);
    h.Run(6, [&](GameHarness& g, uint32_t frame) {
        if (frame == 5) g.SetButtons({});
        if (frame != 3) return;
        run.before = Take(g.ram);
        script.active = true;
        Core_Call(g.ram, g.cpu, ShowStillScreen, {6, file});
        script.active = false;
        run.after = Take(g.ram);
        run.pausedAfter = SoundPausedFlag;
    });
    run.log = h.Log();
    return run;
}

TEST(StillScreen, TheScriptedPictureFadesInWaitsFadesOutAndGivesEverythingBack) {
    GameHarness h;
    ASSERT_TRUE(h.Boot()) << h.Failure();
    Script script;
    script.pressAtSleep = 5;
    const StillRun run = RunStill(h, script, 0);
    // In from 0 by 12 (levels 0 ... 108), then the wait, then out from 80
    // (80 ... 8): 17 frames.
    EXPECT_EQ(script.frames.size(), 17u);
    EXPECT_EQ(script.waitSleeps, 5u) << "a millisecond between two polls of the wait";
    EXPECT_TRUE(script.pressed);
    EXPECT_EQ(script.pausedInWait, 1u) << "the voices are stopped while it waits";
    // Everything borrowed is back.
    EXPECT_EQ(run.after.buffers, run.before.buffers);
    EXPECT_EQ(run.after.buffers[1] - run.after.buffers[0], PACKET_BUFFER_SIZE);
    EXPECT_TRUE(run.after.captured == run.before.captured) << "video memory under the capture rectangle";
    EXPECT_EQ(run.after.tileModel, run.before.tileModel);
    EXPECT_EQ(run.pausedAfter, 0u);

    // The last fade-in frame (level 108, the picture over the scene at
    // 128 - 54): the moon of the picture at (32 + 180, 10 + 60) shows at
    // 108 x 2 x its colour (30, 29, 25 of 32), brighter than the scene.
    ASSERT_GE(script.frames.size(), 11u);
    const Picture& in = script.frames[10];
    const size_t i = (size_t(70) * size_t(in.w) + 212) * 4;
    EXPECT_NEAR(in.rgba[i], 30.0 / 32 * 108 * 2, 10);
    EXPECT_NEAR(in.rgba[i + 1], 29.0 / 32 * 108 * 2, 10);
    EXPECT_NEAR(in.rgba[i + 2], 25.0 / 32 * 108 * 2, 10);
    // Outside the picture (x below 32) the scene shows darkened to 74/128
    // of the frame before the still screen.
    const Picture& scene = script.frames[0];
    int darker = 0, brighter = 0;
    for (int y = 100; y < 200; y += 5)
        for (int x = 2; x < 30; x += 3) {
            const size_t k = (size_t(y) * size_t(in.w) + size_t(x)) * 4;
            const double expected = scene.rgba[k] * 74.0 / 128.0;
            if (std::abs(in.rgba[k] - expected) <= 10) ++darker;
            else ++brighter;
        }
    EXPECT_EQ(brighter, 0);
    EXPECT_GT(darker, 0);
}

TEST(StillScreen, APressDuringTheFadeInSkipsTheWait) {
    GameHarness h;
    ASSERT_TRUE(h.Boot()) << h.Failure();
    Script script;
    // Pressed at the end of the fifth fade-in frame (level 48): the fade in
    // stops at 60 and the fade out runs 60, 48, ..., 12.
    script.pressAtFrame = 5;
    const StillRun run = RunStill(h, script, 0);
    EXPECT_EQ(script.frames.size(), 10u);
    EXPECT_EQ(script.waitSleeps, 0u);
    EXPECT_EQ(run.after.buffers, run.before.buffers);
    EXPECT_TRUE(run.after.captured == run.before.captured);
}

TEST(StillScreen, AFileLargerThanThePacketAreaIsRefused) {
    GameHarness h;
    // 101 sectors: past the packet area, into the map's tile models.
    h.disc.SetMember(6, 1, std::vector<uint8_t>(STILL_SCREEN_FILE_ROOM + 2048, 0x5A));
    ASSERT_TRUE(h.Boot()) << h.Failure();
    Script script;
    const StillRun run = RunStill(h, script, 1);
    EXPECT_NE(run.log.find("[ERROR] ShowStillScreen: file 1 of archive 6 has 206848 bytes"), std::string::npos)
        << run.log.substr(0, 2000);
    EXPECT_TRUE(script.frames.empty()) << "nothing shown";
    EXPECT_EQ(run.after.buffers, run.before.buffers);
    EXPECT_EQ(run.after.tileModel, run.before.tileModel);
    EXPECT_TRUE(run.after.captured == run.before.captured);
}

// The fade loop draws a frame at each level and goes on while the next
// level lies in 1..119: a level that reaches 119 or 1 exactly is still
// drawn, 120 and 0 end the loop; run to its end without a press it
// returns -1 or -2.
TEST(StillScreen, TheFadeDrawsLevels119And1AndStopsAt120And0) {
    GameHarness h;
    ASSERT_TRUE(h.Boot()) << h.Failure();
    Script script;
    script.Install(h);
    struct Case {
        int32_t start, step;
        size_t frames;
    };
    // 95, 107, 119; 96, 108 (120 ends); 25, 13, 1; 24, 12 (0 ends); 119
    // alone by +1 (120 ends); 1 alone by -1.
    const Case cases[] = {{95, 12, 3}, {96, 12, 2}, {25, -12, 3}, {24, -12, 2}, {119, 1, 1}, {1, -1, 1}, {118, 1, 2}};
    std::vector<size_t> frames;
    std::vector<int32_t> results;
    h.Run(4, [&](GameHarness& g, uint32_t frame) {
        if (frame != 3) return;
        for (const Case& c : cases) {
            script.frames.clear();
            script.active = true;
            Core_Call(g.ram, g.cpu, FadeCapturedScreen, {uint32_t(c.start), uint32_t(c.step)});
            script.active = false;
            frames.push_back(script.frames.size());
            results.push_back(int32_t(g.cpu[V0]));
        }
    });
    ASSERT_EQ(frames.size(), std::size(cases));
    for (size_t i = 0; i < std::size(cases); ++i) {
        EXPECT_EQ(frames[i], cases[i].frames) << "from " << cases[i].start << " by " << cases[i].step;
        EXPECT_TRUE(results[i] == -1 || results[i] == -2) << results[i];
    }
}

}  // namespace
