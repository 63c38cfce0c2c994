// Play, pause, replay, stop and close of a score, the tick modes and tick
// sources, and the real-time placement of notes through WaitVBlank on a
// clock the test drives.
#include <thread>

#include "console/system/c_library.h"
#include "console/system/vsync.h"
#include "platform/system/zeri_system.h"
#include "tests/console/sound/seq_support.h"

namespace {

using tools::SeqScore;
using SeqControl = SeqFixture;

std::vector<uint8_t> QuarterNotes(int count) {
    SeqScore s;
    for (int i = 0; i < count; ++i) s.NoteOn(i == 0 ? 0 : 480, 0, uint8_t(48 + i % 24), 100);
    s.End(480);
    return s.Build();
}

TEST_F(SeqControl, PlaySetsPlayingAndClearsThePausedFlag) {
    ASSERT_EQ(Open(QuarterNotes(4)), 0);
    SoundPausedFlag = 1;
    StartCapture();
    Args(0, 1, 3);
    Call(DM_SsSeqPlay);
    EXPECT_EQ(EndCapture(), "DM_SsSeqPlay\n");
    EXPECT_EQ(SoundPausedFlag, 0);
    EXPECT_EQ(Flags(0), SEQ_FLAG_PLAYING);
    EXPECT_EQ(R16(Player(0) + SP_PLAY_COUNT), 3);
    EXPECT_EQ(R8(Player(0) + SP_SOUNDING), 1);
    // Mode 0 stands paused at the position.
    CallArgs(Seq_StartSep, {1, 0, 0, 1});
    EXPECT_EQ(Flags(1), SEQ_FLAG_PAUSE);
}

TEST_F(SeqControl, PauseThenReplayBeforeATickKeysNothingOff) {
    RecordVoiceCalls();
    ASSERT_EQ(Open(QuarterNotes(4)), 0);
    Play(0, 1);
    Ticks(1);
    StartCapture();
    Args(0);
    Call(DM_SsSeqPause);
    EXPECT_EQ(EndCapture(), "DM_SsSeqPause\n\n");
    EXPECT_EQ(SoundPausedFlag, 1);
    EXPECT_EQ(Flags(0), SEQ_FLAG_PAUSE);
    StartCapture();
    Args(0);
    Call(DM_SsSeqReplay);
    EXPECT_EQ(EndCapture(), "DM_SsSeqReplay\n");
    EXPECT_EQ(SoundPausedFlag, 0);
    EXPECT_EQ(Flags(0), SEQ_FLAG_PLAYING | SEQ_FLAG_RESUME) << "the resume request replaces the pause";
    size_t before = Calls("keyoffseq").size();
    Ticks(1);
    EXPECT_EQ(Calls("keyoffseq").size(), before);
    EXPECT_EQ(Flags(0), SEQ_FLAG_PLAYING);
    EXPECT_EQ(R8(Player(0) + SP_SOUNDING), 1);
}

TEST_F(SeqControl, PauseTakesEffectOnTheNextTickAndHoldsThePosition) {
    RecordVoiceCalls();
    ASSERT_EQ(Open(QuarterNotes(8)), 0);
    Play(0, 1);
    Ticks(30);
    CallArgs(DM_SsSeqPause, {0});
    Ticks(1);
    EXPECT_EQ(Calls("keyoffseq").size(), 1u);
    EXPECT_EQ(Flags(0), 0u);
    EXPECT_EQ(R8(Player(0) + SP_SOUNDING), 0);
    size_t notes = Calls("on").size();
    Ticks(100);
    EXPECT_EQ(Calls("on").size(), notes) << "paused: no events";
    CallArgs(DM_SsSeqReplay, {0});
    Ticks(30);
    EXPECT_GT(Calls("on").size(), notes);
}

TEST_F(SeqControl, StopRewindsAndRefusesReplayUntilTheNextTick) {
    RecordVoiceCalls();
    ASSERT_EQ(Open(QuarterNotes(4)), 0);
    Play(0, 1);
    Ticks(40);
    StartCapture();
    Args(0);
    Call(DM_SsSeqStop);
    EXPECT_EQ(EndCapture(), "DM_SsSeqStop\n");
    EXPECT_EQ(Flags(0), SEQ_FLAG_STOP);
    EXPECT_EQ(R32(Player(0) + SP_POS), R32(Player(0) + SP_FIRST_EVENT));
    CallArgs(DM_SsSeqReplay, {0});
    EXPECT_EQ(Flags(0), SEQ_FLAG_STOP) << "replay refused while the stop is pending";
    Ticks(1);
    EXPECT_EQ(Flags(0), 0u);
    g_VmCalls.clear();
    CallArgs(DM_SsSeqReplay, {0});
    EXPECT_EQ(Flags(0), SEQ_FLAG_PLAYING | SEQ_FLAG_RESUME);
    Ticks(1);
    auto on = Calls("on");
    ASSERT_EQ(on.size(), 1u);
    EXPECT_EQ(on[0].a3, 48u) << "from the first event";
}

TEST_F(SeqControl, PauseAndStopInOneFrameEndWithAllFlagsClear) {
    RecordVoiceCalls();
    ASSERT_EQ(Open(QuarterNotes(4)), 0);
    Play(0, 1);
    Ticks(3);
    CallArgs(Seq_PauseSep, {0, 0});
    CallArgs(Seq_StopSep, {0, 0});
    Ticks(1);
    EXPECT_EQ(Flags(0), 0u);
    EXPECT_GE(Calls("keyoffseq").size(), 2u);
}

TEST_F(SeqControl, CloseResetsTheVolumeButNotTheSavedVolume) {
    ASSERT_EQ(Open(QuarterNotes(2)), 0);
    W16(Player(0) + SP_SAVED_VOL_L, 40);
    W16(Player(0) + SP_VOL_L, 20);
    StartCapture();
    Args(0);
    Call(DM_SsSeqClose);
    EndCapture();
    EXPECT_EQ(R32(SEQ_OPEN_MASK_ADDR), 0u);
    EXPECT_EQ(R16(Player(0) + SP_VOL_L), 127);
    EXPECT_EQ(R16(Player(0) + SP_SAVED_VOL_L), 40);
    EXPECT_EQ(R8(Player(0) + SP_NEXT_SEQ), 255);
}

TEST_F(SeqControl, SetVolumeReachesLaterNotesOnly) {
    ASSERT_EQ(Open(QuarterNotes(2)), 0);
    CallArgs(Seq_SetVolume, {0, 200, 64});
    EXPECT_EQ(R16(Player(0) + SP_VOL_L), 127);
    EXPECT_EQ(R16(Player(0) + SP_VOL_R), 64);
}

TEST_F(SeqControl, TickModes) {
    struct {
        int32_t mode, video;
        uint32_t perSecond, word, noIntr;
    } cases[] = {{4, 1, 50, 5, 0},   {4, 0, 50, 50, 0},  {0, 1, 50, 0, 0},      {0, 0, 60, 0, 0},
                 {1, 0, 60, 5, 0},   {1, 1, 60, 60, 0},  {2, 0, 240, 2, 0},     {3, 0, 120, 3, 0},
                 {5, 0, 60, 5, 0},   {5, 1, 50, 5, 0},   {100, 0, 100, 100, 0}, {0x1004, 1, 50, 5, 1}};
    for (auto& c : cases) {
        W32(LIBRARY_VIDEO_MODE_WORD, uint32_t(c.video));
        StartCapture();
        Args(uint32_t(c.mode));
        Call(DM_SsSetTickMode);
        std::string out = EndCapture();
        EXPECT_EQ(out, "DM_SsSetTickMode <" + std::to_string(c.mode) + ">\n");
        EXPECT_EQ(R32(SEQ_TICKS_PER_SECOND_ADDR), c.perSecond) << c.mode << "/" << c.video;
        EXPECT_EQ(R32(SEQ_TICK_WORD_ADDR), c.word) << c.mode << "/" << c.video;
        EXPECT_EQ(R32(SEQ_NO_INTR_ADDR), c.noIntr) << c.mode;
    }
}

uint32_t g_tickRoutineRuns = 0;
std::thread::id g_tickRoutineThread;
void TickRoutineStandIn(uint8_t*, CpuState&) {
    ++g_tickRoutineRuns;
    g_tickRoutineThread = std::this_thread::get_id();
}

uint64_t g_fakeNs = 0;
uint64_t FakeNow() { return g_fakeNs; }
void FakeDelay(uint32_t ms) { g_fakeNs += uint64_t(ms) * 1'000'000; }
void FakeWaitForTick() {}

struct ClockFixture : SeqFixture {
    void SetUp() override {
        SeqFixture::SetUp();
        g_fakeNs = 1'000'000'000;
        VSync_SetTiming({FakeNow, FakeDelay, FakeWaitForTick});
        VSync_ResetClocks();
    }
    void TearDown() override {
        VSync_UseHostTiming();
        VSyncHook.store(nullptr);
        GuestVSyncCallback = 0;
        SeqFixture::TearDown();
    }
};

TEST_F(ClockFixture, HookTickRunsTheTickRoutineOnTheMainThread) {
    constexpr uint32_t ROUTINE = 0x80123450;
    Core_MapFunction(ROUTINE, TickRoutineStandIn);
    W32(SEQ_TICK_ROUTINE_ADDR, ROUTINE);
    W32(LIBRARY_VIDEO_MODE_WORD, 1);
    CallArgs(DM_SsSetTickMode, {4});
    CallArgs(DM_SsStart2, {});
    EXPECT_EQ(R8(SEQ_HOOK_TICK_ADDR), 1);
    EXPECT_EQ(GuestVSyncCallback, ROUTINE);
    ASSERT_NE(VSyncHook.load(), nullptr);
    g_tickRoutineRuns = 0;
    // Two ticks of the tick thread: they are only counted there.
    std::thread tick([] {
        ZerI_HookFn hook = VSyncHook.load();
        hook();
        hook();
    });
    tick.join();
    EXPECT_EQ(g_tickRoutineRuns, 0u);
    Args(0);
    Call(WaitVBlank);
    EXPECT_EQ(g_tickRoutineRuns, 2u);
    EXPECT_EQ(g_tickRoutineThread, std::this_thread::get_id());
    StartCapture();
    Call(DM_SsEnd);
    EXPECT_EQ(EndCapture(), "DM_SsEnd\n");
    EXPECT_EQ(VSyncHook.load(), nullptr);
    EXPECT_EQ(GuestVSyncCallback, 0u);
    EXPECT_EQ(R8(SEQ_INTR_KIND_ADDR), 255);
    // The no-interrupt mode installs nothing for tick word 50.
    W32(LIBRARY_VIDEO_MODE_WORD, 0);
    CallArgs(DM_SsSetTickMode, {0x1004});
    CallArgs(DM_SsSetTickMode, {0x1000 | 50});
    CallArgs(Seq_StartTickTimer, {0});
    EXPECT_EQ(VSyncHook.load(), nullptr);
}

// The sound ticks WaitVBlank has run since play began stamp the recorded
// calls (tick n is the one that ends n x 20 ms after the start).
uint64_t g_ticksAtPlay = 0;
int SoundTicksSincePlay() { return int(VSync_SoundTickCount() - g_ticksAtPlay); }

TEST_F(ClockFixture, TenSecondsOfQuarterNotesSoundWithinOneTickOfTheirTime) {
    RecordVoiceCalls();
    // 480 ticks a quarter, 120 bpm: a note every 500 ms, 20 in 10 s.
    ASSERT_EQ(Open(QuarterNotes(21)), 0);
    CallArgs(DM_SsSetTickMode, {4});
    ASSERT_EQ(R32(SEQ_TICKS_PER_SECOND_ADDR), 50u);
    // The tick rate was set after the open: the game sets it first.
    CallArgs(Seq_CloseCore, {0});
    ASSERT_EQ(Open(QuarterNotes(21)), 0);
    Play(0, 1);
    g_ticksAtPlay = VSync_SoundTickCount();
    g_TickClock = SoundTicksSincePlay;
    // Frames of uneven length (the game's own work), each ended by
    // WaitVBlank, which paces to 50 ms and ticks once per whole 20 ms.
    const uint32_t work[] = {10, 35, 48, 70, 90, 5, 60};
    uint64_t start = g_fakeNs;
    for (int f = 0; g_fakeNs - start < 10'500'000'000ull; ++f) {
        g_fakeNs += uint64_t(work[f % 7]) * 1'000'000;
        Args(0);
        Call(WaitVBlank);
    }
    g_TickClock = nullptr;
    auto on = Calls("on");
    ASSERT_EQ(on.size(), 21u);
    for (size_t k = 0; k < on.size(); ++k) {
        // Tick n (counted from 1) ends n x 20 ms after play began.
        int64_t tickEndMs = int64_t(on[k].tick) * 20;
        int64_t noteMs = int64_t(k) * 500;
        EXPECT_GE(tickEndMs, noteMs) << "note " << k << " not before its time";
        EXPECT_LE(tickEndMs - noteMs, 20) << "note " << k << " within one tick";
    }
}

}  // namespace
