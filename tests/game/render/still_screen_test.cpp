// Still screens on the booted demo disc, scripted from the frame hook: the
// picture of archive 6 fades in over the darkened scene, stays (its frame
// drawn again and again, the voices stopped) until a press, fades out, and
// the packet buffers and the video memory under the capture rectangle are
// as they were. A press during the fade in skips the wait; a file larger than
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
#include "tools/lib/demo_hud.h"

namespace {

using Picture = GameHarness::Picture;

// The frames the still screen presents, each read back at its end, and the
// pad scripted by them: from the start the buttons `held`, let go at the end
// of frame `releaseAt`, a press from the end of frame `pressAt` on (0:
// never). The sound-paused flag is kept for every frame.
struct Script {
    bool active = false;
    std::vector<Picture> frames;
    std::vector<uint8_t> paused;
    int releaseAt = 0, pressAt = 0;

    void Install(GameHarness& h) {
        h.presentHook = [this](GameHarness& g, uint32_t) {
            if (!active) return;
            frames.push_back(g.ReadFramebuffer());
            paused.push_back(SoundPausedFlag);
            const int n = int(frames.size());
            if (n == releaseAt) g.SetButtons({});
            if (n == pressAt) g.SetButtons({PAD_CROSS});
        };
    }
};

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
    uint32_t frames = 0;  // of the game's loop
    Snapshot before, after;
    uint8_t pausedAfter = 1;
    std::string log;
};
StillRun RunStill(GameHarness& h, Script& script, uint32_t file, bool heldAtStart = false) {
    StillRun run;
    script.Install(h);
    run.frames = h.Run(6, [&](GameHarness& g, uint32_t frame) {
        if (frame == 5) g.SetButtons({});
        if (frame != 3) return;
        if (heldAtStart) g.SetButtons({PAD_CROSS});
        else g.SetButtons({});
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

// A frame of the fade at level L over `scene` (the fade's frame at level 0,
// where the picture adds nothing): the scene darkened to (128 - L / 2) / 128, and where the picture
// is brighter the picture at L: its moon at (32 + 180, 10 + 60) at L x 2 x
// its colour (30, 29, 25 of 32); outside the picture (x below 32) only the
// darkened scene.
::testing::AssertionResult ShowsPicture(const Picture& p, const Picture& scene, int level) {
    if (p.w != scene.w || p.h != scene.h || p.w < 320 || p.h < 240) return ::testing::AssertionFailure() << "size";
    const size_t i = (size_t(70) * size_t(p.w) + 212) * 4;
    const double dim = (128.0 - level / 2) / 128.0;
    const double moon[3] = {std::max(30.0 / 32 * level * 2, scene.rgba[i] * dim),
                            std::max(29.0 / 32 * level * 2, scene.rgba[i + 1] * dim),
                            std::max(25.0 / 32 * level * 2, scene.rgba[i + 2] * dim)};
    for (int c = 0; c < 3; ++c)
        if (std::abs(p.rgba[i + size_t(c)] - moon[c]) > 10)
            return ::testing::AssertionFailure() << "the moon's component " << c << " is " << int(p.rgba[i + size_t(c)])
                                                 << ", not " << moon[c];
    int darkened = 0, other = 0;
    for (int y = 100; y < 200; y += 5)
        for (int x = 2; x < 30; x += 3) {
            const size_t k = (size_t(y) * size_t(p.w) + size_t(x)) * 4;
            const double expected = scene.rgba[k] * dim;
            if (std::abs(p.rgba[k] - expected) <= 10) ++darkened;
            else ++other;
        }
    if (other != 0 || darkened == 0)
        return ::testing::AssertionFailure() << other << " of the scene's pixels not darkened to level " << level;
    return ::testing::AssertionSuccess();
}

// The picture's top edge: its quad starts at screen row 10, where the
// picture's frame (its rows 0-2, colour 20, 17, 11 of 32) shows at L x 2
// wherever it is brighter than the darkened scene; row 9 above it is the
// darkened scene alone.
::testing::AssertionResult PictureStartsAtRow10(const Picture& p, const Picture& scene, int level) {
    const double dim = (128.0 - level / 2) / 128.0;
    const double frame[3] = {20.0 / 32 * level * 2, 17.0 / 32 * level * 2, 11.0 / 32 * level * 2};
    // Along the columns where the frame outshines the scene at both rows.
    int columns = 0;
    for (int x = 40; x < 280; x += 2) {
        const size_t above = (size_t(9) * size_t(p.w) + size_t(x)) * 4, top = above + size_t(p.w) * 4;
        if (scene.rgba[above] * dim > frame[0] - 30 || scene.rgba[top] * dim > frame[0] - 30) continue;
        ++columns;
        for (int c = 0; c < 3; ++c) {
            const double want = std::max(frame[c], scene.rgba[top + size_t(c)] * dim);
            if (std::abs(p.rgba[top + size_t(c)] - want) > 10)
                return ::testing::AssertionFailure() << "row 10, x " << x << ": component " << c << " is "
                                                     << int(p.rgba[top + size_t(c)]) << ", not " << want;
        }
        if (std::abs(p.rgba[above] - scene.rgba[above] * dim) > 10)
            return ::testing::AssertionFailure() << "row 9, x " << x << " is " << int(p.rgba[above]) << ", not the scene's "
                                                 << scene.rgba[above] * dim;
    }
    if (columns < 10) return ::testing::AssertionFailure() << "only " << columns << " columns tell the rows apart";
    return ::testing::AssertionSuccess();
}

// The fade in runs to its end (levels 0, 12, ..., 108, ending at 120) and
// the picture stays: its frame is drawn again and again while the still
// screen waits, with the buttons held from the start first for them to be
// let go and then for a press, with none held for a press. Every frame of
// the wait shows the fade's last level, the voices stopped. The press ends
// it: the fade out runs from 80 (80 ... 8, 7 frames), everything borrowed is
// given back and the game's loop goes on.
TEST(StillScreen, ThePictureStaysOnItsFramesUntilAPressThenFadesOutAndGivesEverythingBack) {
    struct Case {
        const char* what;
        bool held;
        int releaseAt, pressAt;  // at the end of these frames of the still screen
    };
    const Case cases[] = {
        {"a button held from the start", true, 13, 16},
        {"none held", false, 0, 14},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        GameHarness h;
        ASSERT_TRUE(h.Boot()) << h.Failure();
        Script script;
        script.releaseAt = c.releaseAt;
        script.pressAt = c.pressAt;
        const StillRun run = RunStill(h, script, tools::DEMO_STILL_SCREEN_FILE, c.held);
        // 10 frames in; the wait's frames up to the one after which the
        // press came (a release alone does not end it); 7 out. Frame n
        // (from 1) is read back at the end of frame n + 1: frames[n]
        // (frames[0] is the game's frame before), so frames[1] is level 0.
        const size_t wait = size_t(c.pressAt) - 10;
        ASSERT_EQ(script.frames.size(), 10 + wait + 7);
        const Picture& scene = script.frames[1];
        EXPECT_TRUE(ShowsPicture(script.frames[10], scene, 108)) << "the fade in's last frame";
        EXPECT_TRUE(PictureStartsAtRow10(script.frames[10], scene, 108));
        for (size_t k = 11; k <= 10 + wait; ++k) {
            EXPECT_TRUE(ShowsPicture(script.frames[k], scene, 108)) << "frame " << k - 10 << " of the wait";
            EXPECT_EQ(script.paused[k], 1u) << "the voices are stopped while it waits";
        }
        EXPECT_TRUE(ShowsPicture(script.frames[11 + wait], scene, 80)) << "the fade out starts from 80";
        EXPECT_TRUE(ShowsPicture(script.frames[16 + wait], scene, 20)) << "its last frame but one";
        // Everything borrowed is back, and the game goes on.
        EXPECT_EQ(run.after.buffers, run.before.buffers);
        EXPECT_EQ(run.after.buffers[1] - run.after.buffers[0], PACKET_BUFFER_SIZE);
        EXPECT_TRUE(run.after.captured == run.before.captured) << "video memory under the capture rectangle";
        EXPECT_EQ(run.after.tileModel, run.before.tileModel);
        EXPECT_EQ(run.pausedAfter, 0u);
        EXPECT_EQ(run.frames, 6u) << "the game's loop ran on after the still screen";
    }
}

// Over a scene bright above and under the picture's top edge: the picture
// is added and subtracted from row 10 on, so row 9 keeps the darkened scene
// while row 10 already shows the picture's frame where it is brighter.
TEST(StillScreen, OverABrightSceneRow9KeepsTheDarkenedSceneAndRow10ThePicture) {
    GameHarness h;
    ASSERT_TRUE(h.Boot()) << h.Failure();
    Script script;
    script.pressAt = 14;
    script.Install(h);
    h.Run(6, [&](GameHarness& g, uint32_t frame) {
        if (frame == 5) g.SetButtons({});
        if (frame != 3) return;
        g.SetButtons({});
        // The scene just drawn, in both drawing areas: its top 20 rows a
        // light grey.
        for (int area : {0, 240})
            for (int y = 0; y < 20; ++y)
                for (int x = 0; x < 320; ++x) VRAM[(area + y) * VRAM_WIDTH + x] = GR_PackColour(200, 200, 200);
        VramDirty = true;
        script.active = true;
        Core_Call(g.ram, g.cpu, ShowStillScreen, {6, tools::DEMO_STILL_SCREEN_FILE});
        script.active = false;
    });
    ASSERT_EQ(script.frames.size(), 10u + 4 + 7);
    const Picture& scene = script.frames[1];
    const Picture& p = script.frames[10];  // level 108
    const double dim = (128.0 - 108 / 2) / 128.0;
    int bright = 0;
    for (int x = 40; x < 280; x += 2) {
        const size_t above = (size_t(9) * size_t(p.w) + size_t(x)) * 4;
        if (scene.rgba[above] < 150) continue;
        ++bright;
        for (int c = 0; c < 3; ++c)
            EXPECT_NEAR(p.rgba[above + size_t(c)], scene.rgba[above + size_t(c)] * dim, 10) << "row 9, x " << x;
    }
    EXPECT_GT(bright, 100) << "the scene is bright at row 9";
    // Row 10: the frame (20, 17, 11 of 32 at 108 x 2) or the darkened scene,
    // whichever is brighter.
    const double frameColour[3] = {20.0 / 32 * 216, 17.0 / 32 * 216, 11.0 / 32 * 216};
    for (int x = 40; x < 280; x += 2) {
        const size_t top = (size_t(10) * size_t(p.w) + size_t(x)) * 4;
        if (scene.rgba[top] < 150) continue;
        for (int c = 0; c < 3; ++c)
            EXPECT_NEAR(p.rgba[top + size_t(c)], std::max(frameColour[c], scene.rgba[top + size_t(c)] * dim), 10)
                << "row 10, x " << x;
    }
}

TEST(StillScreen, APressDuringTheFadeInSkipsTheWait) {
    GameHarness h;
    ASSERT_TRUE(h.Boot()) << h.Failure();
    Script script;
    // Pressed at the end of the fifth fade-in frame (level 48): the fade in
    // stops at 60 and the fade out runs 60, 48, ..., 12.
    script.pressAt = 5;
    const StillRun run = RunStill(h, script, tools::DEMO_STILL_SCREEN_FILE);
    EXPECT_EQ(script.frames.size(), 10u) << "no frame of a wait";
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


// A file that fills the packet area exactly (100 sectors of 2048 bytes) is
// read and shown: the fade in, the wait up to the press, the fade out.
TEST(StillScreen, AFileFillingThePacketAreaIsShown) {
    GameHarness h;
    h.disc.SetMember(6, 1, std::vector<uint8_t>(100 * 2048, 0x5A));
    ASSERT_TRUE(h.Boot()) << h.Failure();
    Script script;
    script.pressAt = 14;
    const StillRun run = RunStill(h, script, 1);
    EXPECT_EQ(run.log.find("[ERROR] ShowStillScreen"), std::string::npos) << run.log.substr(0, 2000);
    EXPECT_EQ(script.frames.size(), 10u + 4u + 7u);
    EXPECT_EQ(run.after.buffers, run.before.buffers);
}
}  // namespace
