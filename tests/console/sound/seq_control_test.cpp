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

namespace {

using SeqTable = SeqFixture;

// The table set-up: SeqTable words for count sequences of seps players of
// 172 bytes, and every player's reset; nothing past the last.
TEST_F(SeqTable, SetTableSizeResetsEveryPlayerAndNoMore) {
    const uint32_t area = 0x80170000;
    for (uint32_t o = 0; o < 5 * 172; ++o) W8(area + o, 0x5A);
    W32(0x801DDDB8 + 8, 0x12345678);
    StartCapture();
    Args(area, 2, 2);
    Call(DM_SsSetTableSize);
    EXPECT_EQ(EndCapture(), "DM_SsSetTableSize\n");
    EXPECT_EQ(R16(0x801DE638), 2);
    EXPECT_EQ(R16(0x801DE640), 2);
    EXPECT_EQ(R32(0x801DDDB8), area);
    EXPECT_EQ(R32(0x801DDDB8 + 4), area + 2 * 172);
    EXPECT_EQ(R32(0x801DDDB8 + 8), 0x12345678u) << "no third sequence";
    for (uint32_t k = 0; k < 4; ++k) {
        uint32_t p = area + 172 * k;
        EXPECT_EQ(R32(p + 144), 0u) << k;
        EXPECT_EQ(R8(p + 60), 255) << k;
        EXPECT_EQ(R8(p + 0), 0) << k;
        for (uint32_t o : {62u, 64u, 66u, 68u}) EXPECT_EQ(R16(p + o), 0) << k << " +" << o;
        for (uint32_t o : {148u, 152u, 156u, 160u, 164u}) EXPECT_EQ(R32(p + o), 0u) << k << " +" << o;
        for (uint32_t o : {116u, 118u, 120u, 122u}) EXPECT_EQ(R16(p + o), 127) << k << " +" << o;
    }
    EXPECT_EQ(R8(area + 4 * 172 + 60), 0x5A) << "the player after the last is not touched";
}

// Sound start-up: the default register values copied (24 x 8 voice
// halfwords, 16 common ones), the voice manager on 24 voices, the marker
// table cleared, 60 ticks a second, no sequence open, not busy.
TEST_F(SeqTable, SoundInitCopiesTheRegisterDefaultsAndResetsTheWords) {
    for (HostFunction init : {Sound_Init, Sound_InitDefault}) {
        for (uint32_t i = 0; i < 24 * 8 + 1; ++i) W16(0x8006FFF0 + 2 * i, uint16_t(0x100 + i));
        for (uint32_t i = 0; i < 24 * 8 + 1; ++i) W16(0x1F801C00 + 2 * i, 0);
        for (uint32_t i = 0; i < 17; ++i) W16(0x1F801D80 + 2 * i, 0);
        for (uint32_t i = 0; i < 17; ++i) W16(0x80070000 + 2 * i, uint16_t(0x200 + i));
        W32(0x801DDE38, 0x80012345);
        W32(0x801DDE38 + 32 * 64 - 4, 0x80012345);
        W32(0x801BA2D0, 50);
        W32(0x8019E6C8, 3);
        W32(0x8016DA90, 1);
        W8(0x8019B628, 5);
        Args(0);
        CallCapture(init);
        EXPECT_EQ(R16(0x1F801C00), 0x100);
        EXPECT_EQ(R16(0x1F801C00 + 2 * 191), 0x100 + 191) << "the last of 24 x 8 halfwords";
        EXPECT_EQ(R16(0x1F801D80 + 2 * 15), 0x200 + 15);
        EXPECT_EQ(R16(0x1F801D80 + 2 * 16), 0) << "16 common halfwords";
        EXPECT_EQ(R8(0x8019B628), 24) << "voices";
        EXPECT_EQ(R32(0x801DDE38), 0u);
        EXPECT_EQ(R32(0x801DDE38 + 32 * 64 - 4), 0u);
        EXPECT_EQ(R32(0x801BA2D0), 60u);
        EXPECT_EQ(R32(0x8019E6C8), 0u);
        EXPECT_EQ(R32(0x8016DA90), 0u);
    }
}

// Open failures answer -1: no number below the count, every bit taken, a
// score of the wrong version.
TEST_F(SeqTable, OpenFailuresAnswerMinusOne) {
    SeqScore s;
    s.End(0);
    auto bytes = s.Build();
    W32(0x8019E6C8, 0x3);  // both numbers of the table taken
    cpu[V0] = 0;
    EXPECT_EQ(Open(bytes), -1);
    W32(0x8019E6C8, 0xFFFFFFFF);
    cpu[V0] = 0;
    StartCapture();
    EXPECT_EQ(Open(bytes), -1);
    EndCapture();
    W32(0x8019E6C8, 0);
    bytes[7] = 2;
    cpu[V0] = 0;
    StartCapture();
    EXPECT_EQ(Open(bytes), -1);
    EndCapture();
}

// Start, restart and stop of a sep: the flags each one clears and sets and
// the members each one resets.
TEST_F(SeqTable, StartRestartAndStopSetTheirMembers) {
    RecordVoiceCalls();
    SeqScore s;
    s.NoteOn(7, 0, 60, 100);
    s.End(0);
    ASSERT_EQ(Open(s.Build()), 0);
    uint32_t p = Player(0);
    // Start, mode 1: flags lose 0x200 and 4 and gain 1; +70 count, +72 0,
    // +43 1.
    W32(p + 144, 0x200 | 0x4 | 0x40);
    W16(p + 72, 5);
    W8(p + 43, 0);
    CallArgs(Seq_StartSep, {0, 0, 1, 3});
    EXPECT_EQ(R32(p + 144), 0x40u | 0x1u);
    EXPECT_EQ(R16(p + 70), 3);
    EXPECT_EQ(R16(p + 72), 0);
    EXPECT_EQ(R8(p + 43), 1);
    // Restart: +70 1, +72 0, flags lose 0x100, 8, 2, 4, 0x200 and gain 1,
    // +4 the first event, +43 1.
    W32(p + 144, 0x100 | 0x8 | 0x2 | 0x4 | 0x200 | 0x40);
    W16(p + 70, 9);
    W16(p + 72, 9);
    W32(p + 4, 0x80100000);
    W8(p + 43, 0);
    CallArgs(Seq_RestartSep, {0, 0});
    EXPECT_EQ(R32(p + 144), 0x40u | 0x1u);
    EXPECT_EQ(R16(p + 70), 1);
    EXPECT_EQ(R16(p + 72), 0);
    EXPECT_EQ(R32(p + 4), R32(p + 8));
    EXPECT_EQ(R8(p + 43), 1);
    // Stop through DM_SsSeqStop, whatever a1 holds: sep 0.
    for (uint32_t o : {16u, 17u, 19u, 20u, 21u, 22u, 39u, 40u, 41u, 42u}) W8(p + o, 9);
    W32(p + 128, 999);
    W16(p + 72, 2);
    W32(p + 136, 1);
    W32(p + 140, 1);
    W16(p + 112, 1);
    W32(p + 12, 0x80100000);
    for (uint32_t c = 0; c < 16; ++c) {
        W8(p + 44 + c, 99);
        W8(p + 23 + c, 1);
        W16(p + 78 + 2 * c, 3);
    }
    W16(p + 120, 5);
    W16(p + 122, 6);
    W32(p + 144, 0x1 | 0x2 | 0x8 | 0x40);
    StartCapture();
    Args(0, 1);
    Call(DM_SsSeqStop);
    EXPECT_EQ(EndCapture(), "DM_SsSeqStop\n");
    EXPECT_EQ(R32(p + 144), 0x40u | 0x4u);
    EXPECT_EQ(R8(p + 43), 0);
    EXPECT_EQ(R32(p + 128), 0u);
    for (uint32_t o : {16u, 17u, 19u, 20u, 21u, 22u, 39u, 40u, 41u, 42u}) EXPECT_EQ(R8(p + o), 0) << "+" << o;
    EXPECT_EQ(R16(p + 72), 0);
    EXPECT_EQ(R32(p + 136), R32(p + 124));
    EXPECT_EQ(R32(p + 140), R32(p + 132));
    EXPECT_EQ(R16(p + 112), R16(p + 114));
    EXPECT_EQ(R32(p + 4), R32(p + 8));
    EXPECT_EQ(R32(p + 12), R32(p + 8));
    for (uint32_t c = 0; c < 16; ++c) {
        EXPECT_EQ(R8(p + 44 + c), c);
        EXPECT_EQ(R8(p + 23 + c), 64);
        EXPECT_EQ(R16(p + 78 + 2 * c), 127);
    }
    EXPECT_EQ(R16(p + 120), 127);
    EXPECT_EQ(R16(p + 122), 127);
    EXPECT_EQ(R8(p + 60), 255) << "16 channels, no more";
    auto off = Calls("keyoffseq");
    ASSERT_EQ(off.size(), 1u);
    EXPECT_EQ(off[0].id, 0u);
    // Play and pause through their entries name sep 0 whatever a1 holds.
    W32(Player(1) + 144, 0);
    SoundPausedFlag = 0;
    StartCapture();
    Args(0, 1);
    Call(DM_SsSeqPause);
    EndCapture();
    EXPECT_EQ(R32(p + 144) & 0x2u, 0x2u);
    EXPECT_EQ(SoundPausedFlag, 1);
    EXPECT_EQ(R32(Player(1) + 144), 0u);
}

}  // namespace

namespace {

// The step rule at the slow bound: R x T x 10 below S x 60 is the slow
// mode (+110 = +112 = S x 600 / (R x T)); from there on the normal mode
// (+110 = -1, +112 = R x T x 10 / (S x 60), one more when the remainder
// passes S x 30). Here S = 60.
TEST_F(SeqTable, StepRuleAtTheSlowBoundAndItsRounding) {
    struct {
        uint16_t resolution;
        uint32_t tempoUs;
        int16_t slow;
        uint16_t step;
    } cases[] = {
        {3, 500000, -1, 1},    // 3600 = 3600: normal
        {2, 500000, 150, 150},  // 2400 < 3600: slow, 36000 / 240
        {7, 500000, -1, 2},     // remainder 1200
        {8, 500000, -1, 3},     // remainder 2400 > 1800
        {9, 1000000, -1, 1},    // remainder 1800, not above
    };
    for (auto& c : cases) {
        W32(0x801BA2D0, 60);
        SeqScore s;
        s.resolution = c.resolution;
        s.tempoUs = c.tempoUs;
        s.End(0);
        WriteBytes(SCORE, s.Build());
        StartCapture();
        Args(0, 0, SCORE);
        Call(Seq_InitFromData);
        EndCapture();
        EXPECT_EQ(int16_t(R16(Player(0) + 110)), c.slow) << c.resolution;
        EXPECT_EQ(R16(Player(0) + 112), c.step) << c.resolution;
        EXPECT_EQ(R16(Player(0) + 114), c.step) << c.resolution;
    }
}

// A tick with nothing due: the slow countdown runs down by one; at 0 it is
// set to the step and the time left drops by one; in normal mode the time
// left drops by the step.
TEST_F(SeqTable, TickSepWithNothingDue) {
    uint32_t p = Player(0);
    struct {
        int16_t w;
        int16_t wAfter;
        uint32_t leftAfter;
    } cases[] = {{3, 2, 500}, {1, 0, 500}, {0, 100, 499}, {-1, -1, 400}};
    for (auto& c : cases) {
        W32(p + 136, 500);
        W16(p + 112, 100);
        W16(p + 110, uint16_t(c.w));
        CallArgs(Seq_TickSep, {0, 0});
        EXPECT_EQ(int16_t(R16(p + 110)), c.wAfter) << c.w;
        EXPECT_EQ(R32(p + 136), c.leftAfter) << c.w;
    }
    W8(p + 43, 0);
    W32(p + 144, 0x8 | 0x1);
    CallArgs(Seq_ApplyResume, {0, 0});
    EXPECT_EQ(R8(p + 43), 1);
    EXPECT_EQ(R32(p + 144), 0x1u);
}

// One step of a tempo change (S = 60, R = 480): by the rate's size when the
// rate is 0 or below, by 1 on multiples of a positive rate, never past the
// target; the step from the new tempo, the flags cleared at the end.
TEST_F(SeqTable, TempoChangeStepsTowardsItsTarget) {
    uint32_t p = Player(0);
    struct {
        uint32_t tempo, target;
        int16_t rate;
        uint32_t left;  // before the call
        uint32_t after;
        bool ends;
    } cases[] = {
        {100, 90, -3, 10, 97, false}, {100, 98, -3, 10, 98, true}, {100, 110, -3, 10, 103, false},
        {100, 90, 0, 10, 100, false}, {100, 90, 2, 5, 99, false},  {100, 90, 2, 4, 100, false},
        {100, 90, -3, 1, 97, true},
    };
    for (auto& c : cases) {
        W32(0x801BA2D0, 60);
        W16(p + 74, 480);
        W32(p + 140, c.tempo);
        W32(p + 164, c.target);
        W16(p + 68, uint16_t(c.rate));
        W32(p + 160, c.left);
        W32(p + 144, 0x1 | 0x40 | 0x80);
        StartCapture();
        Args(0, 0);
        Call(_SsSndTempo);
        EXPECT_EQ(EndCapture(), "_SsSndTempo\n");
        EXPECT_EQ(R32(p + 160), c.left - 1);
        EXPECT_EQ(R32(p + 140), c.after) << c.tempo << " to " << c.target << " rate " << c.rate;
        EXPECT_EQ(R16(p + 112), 480 * c.after * 10 / 3600) << c.after;
        EXPECT_EQ(R32(p + 144), c.ends ? 0x1u : 0x1u | 0x40u | 0x80u) << c.after;
    }
}

// One step of a volume change, down (flag 0x20) and up (0x10): a negative
// rate moves by its size every call, a positive one by 1 on its multiples;
// the limit bounds the ticks elapsed times the step; the change ends when
// the counter reaches 0.
TEST_F(SeqTable, VolumeChangeStepsAndEnds) {
    RecordVoiceCalls();
    uint32_t p = Player(0);
    struct {
        HostFunction fn;
        uint32_t flag;
        int16_t rate, counter, limit;
        uint32_t length, left;  // left before the call
        int16_t volume, after, counterAfter;
        bool ends;
    } cases[] = {
        {Seq_StepVolumeChange, 0x20, -3, 30, 0, 20, 10, 100, 97, 27, false},
        {Seq_StepVolumeChangeOther, 0x10, -3, 30, 0, 20, 10, 100, 103, 27, false},
        {Seq_StepVolumeChange, 0x20, 2, 5, 0, 20, 9, 100, 99, 4, false},
        {Seq_StepVolumeChange, 0x20, 2, 1, 0, 20, 9, 100, 99, 0, true},
        {Seq_StepVolumeChange, 0x20, -3, 3, 0, 20, 10, 100, 97, 0, true},
        // Elapsed 20 - 9 = 11 ticks x 3 = 33: a limit of 33 still moves, 32
        // does not.
        {Seq_StepVolumeChange, 0x20, -3, 30, 33, 20, 10, 100, 97, 27, false},
        {Seq_StepVolumeChange, 0x20, -3, 30, 32, 20, 10, 100, 100, 27, false},
    };
    for (auto& c : cases) {
        W16(p + 66, uint16_t(c.rate));
        W16(p + 64, uint16_t(c.counter));
        W16(p + 62, uint16_t(c.limit));
        W32(p + 148, c.length);
        W32(p + 152, c.left);
        W16(p + 116, uint16_t(c.volume));
        W16(p + 118, uint16_t(c.volume));
        W32(p + 144, 0x1 | c.flag);
        CallArgs(c.fn, {0, 0});
        EXPECT_EQ(R16(p + 116), c.after) << c.rate << " limit " << c.limit;
        EXPECT_EQ(R16(p + 120), c.after) << "the saved copy";
        EXPECT_EQ(int16_t(R16(p + 64)), c.counterAfter) << c.rate << " counter " << c.counter;
        EXPECT_EQ(R32(p + 144), c.ends ? 0x1u : 0x1u | c.flag) << c.rate << " counter " << c.counter;
    }
}

// The tick source's bytes: the start clears the half-rate byte and the
// saved callback; the end clears the hook-tick or saved callback it used.
// The half-rate trap runs the tick routine on every second call.
TEST_F(ClockFixture, TickSourceBytesAndTheHalfRateTrap) {
    W32(0x80070030, 0);
    W32(0x8007002C, 2);
    W8(0x8007003D, 1);
    W32(0x80070038, 0x80012340);
    StartCapture();
    Call(DM_SsStart2);
    std::string out = EndCapture();
    EXPECT_EQ(out.rfind("DM_SsStart2\n", 0), 0u) << out;
    EXPECT_EQ(R8(0x8007003D), 0);
    EXPECT_EQ(R32(0x80070038), 0u);
    EXPECT_EQ(R8(0x8007003E), 6);
    // The end with the hook tick: its byte back to 0.
    W8(0x8007003C, 1);
    W8(0x8007003D, 1);
    CallArgs(DM_SsEnd, {});
    EXPECT_EQ(R8(0x8007003C), 0);
    EXPECT_EQ(R8(0x8007003D), 0);
    // The end with the vertical-blank trap: the saved callback back to 0.
    W8(0x8007003E, 0);
    W32(0x80070038, 0x80012340);
    CallArgs(DM_SsEnd, {});
    EXPECT_EQ(R32(0x80070038), 0u);
    // The half-rate trap.
    constexpr uint32_t ROUTINE = 0x80123450;
    Core_MapFunction(ROUTINE, TickRoutineStandIn);
    W32(0x80070034, ROUTINE);
    W32(0x80070040, 0);
    g_tickRoutineRuns = 0;
    for (int i = 0; i < 4; ++i) {
        StartCapture();
        Call(_SsSeqCalledTbyT_1per2);
        EXPECT_EQ(EndCapture(), "_SsSeqCalledTbyT_1per2\n");
        EXPECT_EQ(R32(0x80070040), i % 2 == 0 ? 1u : 0u) << i;
        EXPECT_EQ(g_tickRoutineRuns, uint32_t((i + 1) / 2)) << i;
    }
}

}  // namespace

namespace {

// A pause stops every platform voice's source at once (OpenAL Soft's null
// backend), and play names sep 0 whatever its mode argument.
TEST_F(SeqTable, PauseStopsThePlatformSourcesAndPlayNamesSepZero) {
    setenv("ALSOFT_DRIVERS", "null", 1);
    StartCapture();
    int up = ZerI_SPUAL_InitSound();
    EndCapture();
    ASSERT_EQ(up, 1) << "OpenAL Soft's null backend";
    Voice_ResetPlatformOps();
    // VAG 2 of the bank: blocks of a square wave, the last with end + repeat.
    for (int b = 0; b < 128; ++b) {
        uint8_t* blk = SpuRAM + BANK_SPU_START + 0x800 + 16 * uint32_t(b);
        blk[0] = 0x00;
        blk[1] = b == 0 ? 0x04 : (b == 127 ? 0x03 : 0x00);
        for (int i = 2; i < 16; ++i) blk[i] = ((b * 14 + i) / 4) % 2 ? 0x77 : 0x88;
    }
    ASSERT_EQ(KeyOnTone(0, 1, 0, 60, 0, 127, 127), 0);
    Flush();
    ASSERT_EQ(ZerI_SPUAL_PlayingMask() & 1u, 1u);
    SeqScore s;
    s.End(0);
    ASSERT_EQ(Open(s.Build()), 0);
    StartCapture();
    Args(0, 1);
    Call(DM_SsSeqPause);
    EXPECT_EQ(EndCapture(), "DM_SsSeqPause\n\n");
    EXPECT_EQ(ZerI_SPUAL_PlayingMask() & 1u, 0u);
    W32(Player(0) + 144, 0);
    W32(Player(1) + 144, 0);
    StartCapture();
    Args(0, 1, 1);
    Call(DM_SsSeqPlay);
    EndCapture();
    EXPECT_EQ(R32(Player(0) + 144), 0x1u);
    EXPECT_EQ(R32(Player(1) + 144), 0u);
}

}  // namespace
