// The tick thread that stands for the vertical blank: its schedule, its lock
// around the hook, its stop, and the wait that sleeps until the next tick.
// Each holds on a busy machine: the schedule is read from the tick thread's
// own clock, the waits are checked by what they wait for, not by how long
// they take (the rate by the wall clock, the lateness of the ticks and their
// cost are bench_tick's).
#include <SDL.h>
#include <time.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "platform/host/zeri_host.h"
#include "platform/system/zeri_system.h"
#include "tests/support/guest_fixture.h"

namespace {

using Clock = std::chrono::steady_clock;

double Seconds(Clock::duration d) { return std::chrono::duration<double>(d).count(); }

struct TickTest : ::testing::Test {
    TempDir dir{"dm_zeri_tick"};
    void SetUp() override {
        dir.Enter();
        VideoMode = 1;
        VSyncHook = nullptr;
        ASSERT_TRUE(ZerI_Initialise("Duskmoor")) << ZerI_StartupFailure();
    }
    void TearDown() override {
        ZerI_Finalise();
        VSyncHook = nullptr;
        VideoMode = 0;
    }
};

// Waits until done() holds, at most a generous bound against a hang (not a
// measure: a busy machine only makes it take longer).
template <typename Fn>
bool Eventually(Fn done) {
    const Clock::time_point start = Clock::now();
    while (!done()) {
        if (Seconds(Clock::now() - start) > 60) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

uint64_t MonotonicNs() {
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return uint64_t(ts.tv_sec) * 1000000000ull + uint64_t(ts.tv_nsec);
}

// What the hook saw of each tick: the thread's schedule of it, the count
// before it, and the hook's own end by the same clock.
struct TickSeen {
    ZerI_TickTimes times;
    uint32_t counter;
    uint64_t hookEnd;
};
constexpr int TICKS_SEEN = 80;
std::atomic<int> g_seen{0};
TickSeen g_ticks[TICKS_SEEN];
void RecordTick() {
    const int i = g_seen.load();
    if (i >= TICKS_SEEN) return;
    g_ticks[i].times = ZerI_Sys_CurrentTick();
    g_ticks[i].counter = VSyncCounter.load();
    g_ticks[i].hookEnd = MonotonicNs();
    g_seen.store(i + 1);
}

// Every tick by the thread's own clock: due one period of the video mode
// after the previous tick ended (its hook and its count done), less no more
// lateness than the previous tick had; never seen before it is due; one
// count for each. A busy machine makes ticks late, never early or more.
TEST_F(TickTest, EachTickIsDueOnePeriodAfterThePreviousHookEndedByTheThreadsOwnClock) {
    struct Mode {
        uint32_t videoMode;
        uint64_t periodNs;  // 0.02 s at 50 Hz, 1/60 s at 60 Hz
    };
    for (Mode m : {Mode{1, 20000000}, Mode{0, 16666666}}) {
        SCOPED_TRACE(m.videoMode);
        VideoMode = m.videoMode;
        ZerI_Sys_WaitForTick();
        ZerI_Sys_WaitForTick();  // the new mode's period is in use
        g_seen = 0;
        VSyncHook = RecordTick;
        ASSERT_TRUE(Eventually([] { return g_seen.load() == TICKS_SEEN; }));
        VSyncHook = nullptr;
        for (int i = 1; i < TICKS_SEEN; ++i) {
            SCOPED_TRACE(i);
            const TickSeen &before = g_ticks[i - 1], &t = g_ticks[i];
            EXPECT_EQ(t.times.due + t.times.credit - t.times.previousEnd, m.periodNs);
            EXPECT_GE(t.times.seen, t.times.due) << "seen before it was due";
            EXPECT_GE(t.times.previousEnd, before.hookEnd) << "the period runs from the end of the hook";
            EXPECT_LE(t.times.credit, before.times.seen - before.times.due) << "more taken off than was late";
            EXPECT_EQ(t.counter, before.counter + 1);
        }
    }
}

TEST_F(TickTest, TheHookRunsUnderIntrMutex) {
    static std::atomic<bool> inHook;
    static std::atomic<bool> release;
    static std::atomic<int> calls;
    inHook = false;
    release = false;
    calls = 0;
    VSyncHook = +[] {
        calls.fetch_add(1);
        inHook = true;
        while (!release) std::this_thread::sleep_for(std::chrono::milliseconds(1));
        inHook = false;
    };
    ASSERT_TRUE(Eventually([] { return inHook.load(); }));
    // The tick thread holds the mutex while its hook runs.
    EXPECT_EQ(SDL_TryLockMutex(IntrMutex), SDL_MUTEX_TIMEDOUT);
    uint32_t during = VSyncCounter.load();
    release = true;
    VSyncHook = nullptr;
    while (inHook) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    ZerI_Sys_WaitForTick();
    EXPECT_GT(VSyncCounter.load(), during);
    // A holder of the mutex keeps the tick from counting: at most the one
    // count of a tick already past the lock lands. (No wait for a tick while
    // holding it: none would come.)
    ASSERT_EQ(SDL_LockMutex(IntrMutex), 0);
    uint32_t held = VSyncCounter.load();
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_LE(VSyncCounter.load(), held + 1);
    held = VSyncCounter.load();
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_EQ(VSyncCounter.load(), held);
    SDL_UnlockMutex(IntrMutex);
    ZerI_Sys_WaitForTick();
    ZerI_Sys_WaitForTick();
    EXPECT_GE(VSyncCounter.load(), held + 2);
}

// A wait after ticks were missed returns without a new one, and the next
// waits for one: told with the tick thread held inside its hook, so no tick
// can come while the waits are watched.
TEST_F(TickTest, WaitForTickSkipsMissedTicks) {
    static std::atomic<bool> inHook, release;
    inHook = false;
    release = false;
    ZerI_Sys_WaitForTick();
    const uint32_t seen = VSyncCounter.load();
    ASSERT_TRUE(Eventually([&] { return VSyncCounter.load() >= seen + 2; }));  // two ticks missed
    VSyncHook = +[] {
        inHook = true;
        while (!release) std::this_thread::sleep_for(std::chrono::milliseconds(1));
        inHook = false;
    };
    ASSERT_TRUE(Eventually([] { return inHook.load(); }));
    const uint32_t frozen = VSyncCounter.load();
    std::atomic<int> returned{0};
    std::thread waiter([&] {
        ZerI_Sys_WaitForTick();  // ticks were missed: at once
        returned = 1;
        ZerI_Sys_WaitForTick();  // not again at once: it waits for a new tick
        returned = 2;
    });
    EXPECT_TRUE(Eventually([&] { return returned.load() >= 1; }));
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_EQ(returned.load(), 1) << "returned without a tick";
    EXPECT_EQ(VSyncCounter.load(), frozen);
    VSyncHook = nullptr;
    release = true;
    EXPECT_TRUE(Eventually([&] { return returned.load() == 2; }));
    waiter.join();
    EXPECT_GT(VSyncCounter.load(), frozen);
}

TEST_F(TickTest, ShutdownStopsTheThread) {
    static std::atomic<int> calls;
    calls = 0;
    VSyncHook = +[] { calls.fetch_add(1); };
    ZerI_Sys_WaitForTick();
    ZerI_Sys_WaitForTick();
    ZerI_Finalise();
    int callsAtStop = calls.load();
    uint32_t counterAtStop = VSyncCounter.load();
    EXPECT_GT(callsAtStop, 0);
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_EQ(calls.load(), callsAtStop);
    EXPECT_EQ(VSyncCounter.load(), counterAtStop);
    EXPECT_EQ(IntrMutex, nullptr);
    // With no tick thread the wait returns instead of hanging.
    std::atomic<bool> returned{false};
    std::thread waiter([&] {
        ZerI_Sys_WaitForTick();
        returned = true;
    });
    EXPECT_TRUE(Eventually([&] { return returned.load(); }));
    if (returned) waiter.join();
    else waiter.detach();
}

// The wait blocks: a thread inside it sleeps until the tick instead of
// spinning, so it uses next to no processor time of its own over ten ticks,
// however long a busy machine makes them (a spinning wait would use its
// share of all that time). How little the wait and the tick thread cost is
// measured by bench_tick.
TEST_F(TickTest, TheWaitSleepsUntilTheTick) {
    double cpuMs = 0;
    std::thread waiter([&] {
        ZerI_Sys_WaitForTick();
        timespec a{}, b{};
        clock_gettime(CLOCK_THREAD_CPUTIME_ID, &a);
        for (int i = 0; i < 10; ++i) ZerI_Sys_WaitForTick();
        clock_gettime(CLOCK_THREAD_CPUTIME_ID, &b);
        cpuMs = double(b.tv_sec - a.tv_sec) * 1e3 + double(b.tv_nsec - a.tv_nsec) * 1e-6;
    });
    waiter.join();
    EXPECT_LT(cpuMs, 20.0) << "ms of the waiter's own processor time over ten ticks of 20 ms";
}

}  // namespace
