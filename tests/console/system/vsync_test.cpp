#include <atomic>
#include <thread>
#include <vector>

#include "console/system/vsync.h"
#include "core/function_map.h"
#include "core/interpreter.h"
#include "platform/sound/envelope.h"
#include "platform/sound/spu_platform.h"
#include "platform/system/zeri_system.h"
#include "tools/lib/mips_encode.h"
#include "tests/support/guest_fixture.h"

namespace {

// The test's clock: nanoseconds that move only when the test or a sleep
// moves them.
uint64_t g_now = 0;
std::vector<uint32_t> g_delays;
int g_tickWaits = 0;
uint64_t FakeNow() { return g_now; }
void FakeDelay(uint32_t ms) {
    g_delays.push_back(ms);
    g_now += uint64_t(ms) * 1'000'000;
}
// A tick wait that is one tick of the tick thread: the hook under the
// tick, then the counter.
void FakeTick() {
    ++g_tickWaits;
    if (ZerI_HookFn hook = VSyncHook.load()) hook();
    VSyncCounter.fetch_add(1);
}

constexpr uint64_t MS = 1'000'000;

struct VSyncTest : GuestFixture {
    void SetUp() override {
        GuestFixture::SetUp();
        g_now = 1000 * MS;
        g_delays.clear();
        g_tickWaits = 0;
        VSync_SetTiming({FakeNow, FakeDelay, FakeTick});
        VSync_ResetClocks();
        VSyncHook.store(nullptr);
        GuestVSyncCallback = 0;
    }
    void TearDown() override {
        VSyncHook.store(nullptr);
        GuestVSyncCallback = 0;
        Core_ClearFunctionMap();
        VSync_UseHostTiming();
        GuestFixture::TearDown();
    }
    uint64_t Wait(int32_t a0) {
        uint64_t before = VSync_SoundTickCount();
        Args(uint32_t(a0));
        Call(WaitVBlank);
        return VSync_SoundTickCount() - before;
    }
};

TEST_F(VSyncTest, TwoQuickCallsSleepToFiftyMillisecondsAndWaitForATick) {
    Wait(0);  // the first frame ends its pacing at 1050 ms
    g_delays.clear();
    g_now += 3 * MS;
    uint32_t ticksBefore = VSyncCounter.load();
    Wait(0);
    ASSERT_EQ(g_delays.size(), 1u);
    EXPECT_EQ(g_delays[0], 47u);
    EXPECT_EQ(g_tickWaits, 2);
    EXPECT_EQ(Result(), ticksBefore + 1);
    EXPECT_EQ(R32(0x80000000 + GPU_STATUS_WORD_OFFSET), 0x1C000000u);
}

TEST_F(VSyncTest, PacingRounding) {
    struct Case {
        uint64_t frameNs;
        std::vector<uint32_t> delays;
    };
    for (const Case& c : std::vector<Case>{{0, {50}},
                                           {48'500'000, {}},     // 1.5 ms left: truncated to 1, not slept
                                           {47'900'000, {2}},    // 2.1 ms left: 2
                                           {47'000'001, {2}},    // 2.999999 ms left: 2
                                           {47'000'000, {3}},    // 3 ms left: 3
                                           {49'999'999, {}},
                                           {50 * MS, {}},
                                           {70 * MS, {}}}) {
        Wait(0);
        g_delays.clear();
        g_now += c.frameNs;
        Wait(0);
        EXPECT_EQ(g_delays, c.delays) << c.frameNs;
    }
}

// The sound ticks of a frame: its elapsed time (what the frame took, plus
// the pacing's sleep to 50 ms when it took less) in 20 ms ticks, the part
// of a tick carried to the next frame, and at most 8 ticks for a frame
// however long it stalled. Each row runs its frames from a fresh clock.
TEST_F(VSyncTest, ElapsedTimeBecomesSoundTicks) {
    struct Frame {
        uint64_t took;                 // the frame's own time before the wait
        uint64_t ticks;                // the sound ticks its wait runs
        std::vector<uint32_t> sleeps;  // the pacing's sleeps, in ms
    };
    struct Case {
        const char* what;
        std::vector<Frame> frames;
    };
    const Case cases[] = {
        {"exactly five ticks", {{100 * MS, 5, {}}}},
        {"60 ms less a nanosecond hold two ticks", {{60 * MS - 1, 2, {}}}},
        {"a frame of a tenth of a second keeps the remainder",
         {{0, 2, {50}},          // paced to 50 ms: two ticks, 10 ms carried
          {100 * MS, 5, {}},     // 10 + 100 = 110 ms: five ticks, 10 ms carried; a long frame is not slept
          {30 * MS, 3, {20}},    // 10 + 30 and a 20 ms sleep = 60 ms: three ticks, nothing left
          {50 * MS, 2, {}},      // 50 ms: two, 10 carried
          {55 * MS, 3, {}},      // 10 + 55 = 65 ms: 5 ms carried
          {45 * MS, 2, {5}}}},   // 5 + 45 and a 5 ms sleep = 55 ms: 15 ms carried
        {"a long stall is worked off only up to the catch-up bound",
         {{0, 2, {50}},
          {3000 * MS + 7 * MS, 8, {}},  // 3 s of stall and 10 ms carried: 8 ticks, 17 ms of a tick kept
          {33 * MS, 3, {17}}}},         // 17 + 33 and a 17 ms sleep = 67 ms: three ticks
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        g_now = 1000 * MS;
        VSync_ResetClocks();
        for (size_t i = 0; i < c.frames.size(); ++i) {
            const Frame& f = c.frames[i];
            g_delays.clear();
            g_now += f.took;
            EXPECT_EQ(Wait(0), f.ticks) << "frame " << i;
            EXPECT_EQ(g_delays, f.sleeps) << "frame " << i;
        }
    }
}

// Each sound tick runs the sequencer, whose tick first hands the voice
// register image to the platform (a dirty byte of 0x02 alone is cleared),
// and steps every platform voice's envelope by 0.02 s.
TEST_F(VSyncTest, EachSoundTickRunsTheSequencerAndStepsTheEnvelopes) {
    constexpr uint32_t VOICE_DIRTY_FLAGS = 0x80078A38, VOICE_COUNT = 0x8019B628;
    W8(VOICE_COUNT, 24);
    W8(VOICE_DIRTY_FLAGS + 5, 0x02);
    const uint32_t savedReady = SpuReady;
    const PlatformVoice saved = PlatformVoices[3];
    PlatformVoices[3] = PlatformVoice{};
    PlatformVoices[3].envelope.attackTime = 1.0f;
    PlatformVoices[3].envelope.decayTime = 1.0f;
    PlatformVoices[3].envelope.sustainLevel = 0.5f;
    PlatformVoices[3].envelope.releaseTime = 1.0f;
    PlatformVoices[3].envelope.phase = ENV_PHASE_ATTACK;
    // No device is open: a source name that names nothing lets the envelope
    // move while the gain update finds no playing source.
    PlatformVoices[3].source = 0x7FFFFFFF;
    SpuReady = 1;
    g_now += 100 * MS;
    EXPECT_EQ(Wait(0), 5u);
    const VoiceEnvelope env = PlatformVoices[3].envelope;
    PlatformVoices[3] = saved;
    SpuReady = savedReady;
    EXPECT_EQ(R8(VOICE_DIRTY_FLAGS + 5), 0u);
    EXPECT_EQ(env.phase, ENV_PHASE_ATTACK);
    EXPECT_NEAR(env.phaseTime, 0.1f, 1e-4f) << "five steps of 0.02 s";
    EXPECT_NEAR(env.level, 0.1f, 1e-3f);
}

TEST_F(VSyncTest, ANegativeArgumentPacesAndTicksButDoesNotWait) {
    g_now += 40 * MS;
    uint32_t ticks = VSyncCounter.load();
    EXPECT_EQ(Wait(-1), 2u);  // 40 ms + a 10 ms sleep
    EXPECT_EQ(g_tickWaits, 0);
    EXPECT_EQ(g_delays, std::vector<uint32_t>{10});
    EXPECT_EQ(Result(), ticks);
}

TEST_F(VSyncTest, ArgumentAndReturnAddressSurviveTheSoundTicks) {
    g_now += 200 * MS;
    cpu[RA] = 0x80012345;
    Wait(7);
    EXPECT_EQ(cpu[A0], 7u);
    EXPECT_EQ(cpu[RA], 0x80012345u);

    // Also when the sequencer's tick calls a routine: sequence 0's first
    // sep with a stop request is stopped with (0, 0) in a0 and a1.
    constexpr uint32_t SEQ_TABLE = 0x801DDDB8, SEQ_COUNT = 0x801DE638, SEQ_SEPS = 0x801DE640;
    constexpr uint32_t SEQ_OPEN_MASK = 0x8019E6C8, PLAYER = 0x80130000;
    W32(SEQ_TABLE, PLAYER);
    W16(SEQ_COUNT, 1);
    W16(SEQ_SEPS, 1);
    W32(SEQ_OPEN_MASK, 1);
    W32(PLAYER + 144, 4);
    g_now += 100 * MS;
    cpu[RA] = 0x80012345;
    Wait(7);
    EXPECT_EQ(R32(PLAYER + 144), 0u) << "the tick stopped the sep";
    EXPECT_EQ(cpu[A0], 7u);
    EXPECT_EQ(cpu[RA], 0x80012345u);
}

// The guest callback: records that it ran, on which thread, and whether
// translated code was running at that moment.
std::atomic<bool> g_translatedRunning{false};
std::atomic<int> g_callbackRuns{0};
std::atomic<int> g_overlaps{0};
std::atomic<int> g_offThread{0};
std::thread::id g_mainThread;
void GuestCallback(uint8_t* ram, CpuState& cpu) {
    if (g_translatedRunning.load()) g_overlaps.fetch_add(1);
    if (std::this_thread::get_id() != g_mainThread) g_offThread.fetch_add(1);
    g_callbackRuns.fetch_add(1);
    // It clobbers registers as any routine may.
    cpu[T0] = 0xBAD;
    cpu[A0] = 0xBAD;
    Ram_Write32(ram, 0x80100000, Ram_Read32(ram, 0x80100000) + 1);
}
constexpr uint32_t CALLBACK_ADDRESS = 0x80030000;

TEST_F(VSyncTest, TheCallbackRunsOncePerTickOnTheMainThreadInsideTheWait) {
    Core_MapFunction(CALLBACK_ADDRESS, GuestCallback);
    g_mainThread = std::this_thread::get_id();
    g_callbackRuns = 0;
    Args(CALLBACK_ADDRESS);
    Call(SetVSyncCallback);
    EXPECT_EQ(Result(), 0u);
    EXPECT_EQ(VSyncHook.load(), VSync_CountGuestTick);

    // The tick thread's hook only counts: no guest code on that call.
    VSyncHook.load()();
    VSyncHook.load()();
    EXPECT_EQ(g_callbackRuns.load(), 0);
    EXPECT_EQ(VSync_PendingGuestTicks(), 2u);

    cpu[T0] = 0x1111;
    g_now += 60 * MS;
    Wait(0);  // two counted ticks and the tick of the wait
    EXPECT_EQ(g_callbackRuns.load(), 3);
    EXPECT_EQ(R32(0x80100000), 3u);
    EXPECT_EQ(cpu[T0], 0x1111u) << "the interrupted code's registers are kept";
    EXPECT_EQ(cpu[A0], 0u);
    EXPECT_EQ(VSync_PendingGuestTicks(), 0u);

    // Removal: no more runs; the "hook is set" answer is 0 or 1.
    cpu[V0] = 0x5A5A5A5A;
    Args(CALLBACK_ADDRESS);
    Call(SetVSyncCallback);
    EXPECT_EQ(Result(), 0u) << "the setter answers 0";
    Call(TakeVSyncCallback);
    EXPECT_EQ(Result(), 1u);
    EXPECT_EQ(VSyncHook.load(), nullptr);
    Call(TakeVSyncCallback);
    EXPECT_EQ(Result(), 0u);
    Args(CALLBACK_ADDRESS);
    Call(SetVSyncCallback);
    Args(0);
    Call(SetVSyncCallback);
    EXPECT_EQ(VSyncHook.load(), nullptr);
    Call(TakeVSyncCallback);
    EXPECT_EQ(Result(), 0u);
    g_callbackRuns = 0;
    g_now += 60 * MS;
    Wait(0);
    EXPECT_EQ(g_callbackRuns.load(), 0);
}

TEST_F(VSyncTest, ARealTickThreadNeverRunsTheCallbackBesideTranslatedCode) {
    Core_MapFunction(CALLBACK_ADDRESS, GuestCallback);
    g_mainThread = std::this_thread::get_id();
    g_callbackRuns = 0;
    g_overlaps = 0;
    g_offThread = 0;
    Args(CALLBACK_ADDRESS);
    Call(SetVSyncCallback);

    // A tick thread as the platform's: the hook, then the counter, as fast
    // as it can.
    std::atomic<bool> stop{false};
    std::atomic<int> ticks{0};
    std::thread tickThread([&] {
        while (!stop.load()) {
            if (ZerI_HookFn hook = VSyncHook.load()) hook();
            ticks.fetch_add(1);
            std::this_thread::sleep_for(std::chrono::microseconds(50));
        }
    });
    // No real tick wait: the counted ticks are what the callback follows.
    VSync_SetTiming({FakeNow, FakeDelay, [] {}});
    int before = 0;
    for (int frame = 0; frame < 200; ++frame) {
        g_translatedRunning = true;
        for (int spin = 0; spin < 2000; ++spin) cpu[T3] += uint32_t(spin);  // the frame's translated code
        g_translatedRunning = false;
        before = g_callbackRuns.load();
        Wait(0);
        EXPECT_LE(g_callbackRuns.load() - before, int(VSYNC_MAX_CALLBACK_RUNS));
    }
    // Let at least one more tick be counted, then drain it.
    int seen = ticks.load();
    while (ticks.load() < seen + 2) std::this_thread::yield();
    Wait(0);
    stop = true;
    tickThread.join();
    EXPECT_EQ(g_overlaps.load(), 0);
    EXPECT_EQ(g_offThread.load(), 0);
    EXPECT_GT(g_callbackRuns.load(), 0);
    EXPECT_LE(g_callbackRuns.load(), ticks.load());
}

// A modal screen that map code opens (a talk, a menu, a still screen): a
// host routine that draws its frames, each running the map's per-frame hook
// and ending in the frame's vertical-blank wait.
constexpr uint32_t MODAL_SCREEN = 0x80031000;
constexpr uint32_t MAP_HOOK = 0x801C0000;
constexpr uint32_t MAP_CODE = 0x801A1190;
constexpr uint32_t HOOK_RUNS = 0x80100000;
constexpr uint32_t MODAL_FRAMES = 5000;
void ModalScreen(uint8_t* ram, CpuState& cpu) {
    const uint32_t ra = cpu[RA];
    for (uint32_t frame = 0; frame < MODAL_FRAMES; ++frame) {
        cpu[RA] = 0x80023450;  // the translated caller of the hook
        Core_CallAddress(ram, cpu, MAP_HOOK);
        cpu[A0] = 0;
        WaitVBlank(ram, cpu);
    }
    cpu[RA] = ra;
}

// The hooks of a modal screen are runs nested in the map code that opened
// it. A frame presented is progress: every one of 5000 frames runs its hook
// (about 100 instructions each, five times the bound between them), and the
// map code goes on after the screen closes.
TEST_F(VSyncTest, EveryFrameOfAModalScreenRunsTheNestedMapHook) {
    using namespace enc;
    Core_MapFunction(MODAL_SCREEN, ModalScreen);
    auto load = [&](uint32_t at, std::initializer_list<uint32_t> words) {
        for (uint32_t w : words) {
            W32(at, w);
            at += 4;
        }
    };
    // The hook: 48 rounds of a spin, then one more hook run counted.
    load(MAP_HOOK, {addiu(t0, zero, 48), addiu(t0, t0, -1), bne(t0, zero, -2), nop, lui(t1, 0x8010),
                    lw(t2, 0, t1), addiu(t2, t2, 1), sw(t2, 0, t1), jr(ra), nop});
    // The map code: opens the screen, then says it went on.
    load(MAP_CODE, {addiu(sp, sp, -8), sw(ra, 0, sp), jal(MODAL_SCREEN), nop, addiu(v0, zero, 77), lw(ra, 0, sp),
                    jr(ra), addiu(sp, sp, 8)});
    W32(HOOK_RUNS, 0);
    cpu[V0] = 0;
    cpu[RA] = 0x80012340;
    StartCapture();
    Interp_Run(ram, cpu, MAP_CODE);
    EXPECT_EQ(EndCapture(), "") << "no bound was hit";
    EXPECT_EQ(R32(HOOK_RUNS), MODAL_FRAMES);
    EXPECT_EQ(cpu[V0], 77u) << "the map code's rest after the screen";
    EXPECT_EQ(cpu[SP], TEST_STACK);
    EXPECT_EQ(g_tickWaits, int(MODAL_FRAMES));
}

TEST_F(VSyncTest, SwapVideoModeReturnsThePreviousMode) {
    VideoMode.store(0xFFFFFFFF);
    Args(1);
    Call(SwapVideoMode);
    EXPECT_EQ(Result(), 0xFFFFFFFFu);
    EXPECT_EQ(VideoMode.load(), 1u);
    Args(0);
    Call(SwapVideoMode);
    EXPECT_EQ(Result(), 1u);
    EXPECT_EQ(VideoMode.load(), 0u);
    EXPECT_DOUBLE_EQ(ZerI_Sys_TickPeriod(VideoMode.load()), 1.0 / 60.0);
    VideoMode.store(1);
}

}  // namespace
