// The tick thread that stands for the vertical blank: its rate, its lock
// around the hook, its stop, and the wait that sleeps until the next tick
// (the lateness of the ticks and their cost are bench_tick's).
#include <SDL.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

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

    // Ticks per second over the given time, between two tick edges.
    double MeasureRate(double seconds) {
        ZerI_Sys_WaitForTick();
        ZerI_Sys_WaitForTick();
        uint32_t c0 = VSyncCounter.load();
        Clock::time_point t0 = Clock::now();
        std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
        ZerI_Sys_WaitForTick();  // at once: ticks passed during the sleep
        ZerI_Sys_WaitForTick();  // on the edge of the next one
        uint32_t c1 = VSyncCounter.load();
        Clock::time_point t1 = Clock::now();
        return double(c1 - c0) / Seconds(t1 - t0);
    }
};

// A loaded machine can delay one measurement; three tries, one must hold.
TEST_F(TickTest, TicksFiftyTimesASecondIn50HzMode) {
    double best = 0;
    for (int attempt = 0; attempt < 3; ++attempt) {
        double rate = MeasureRate(2.0);
        std::printf("[ tick ] 50 Hz mode: %.3f ticks/s\n", rate);
        if (std::abs(rate - best) > std::abs(best - 50.0) || attempt == 0) best = rate;
        if (std::abs(rate - 50.0) <= 1.0) {
            best = rate;
            break;
        }
    }
    EXPECT_NEAR(best, 50.0, 1.0);
}

TEST_F(TickTest, TicksSixtyTimesASecondIn60HzMode) {
    VideoMode = 0;
    double best = 0;
    for (int attempt = 0; attempt < 3; ++attempt) {
        best = MeasureRate(1.5);
        std::printf("[ tick ] 60 Hz mode: %.3f ticks/s\n", best);
        if (std::abs(best - 60.0) <= 1.2) break;
    }
    EXPECT_NEAR(best, 60.0, 1.2);  // 2 %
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
    Clock::time_point start = Clock::now();
    while (!inHook && Seconds(Clock::now() - start) < 5) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    ASSERT_TRUE(inHook);
    // The tick thread holds the mutex while its hook runs.
    EXPECT_EQ(SDL_TryLockMutex(IntrMutex), SDL_MUTEX_TIMEDOUT);
    uint32_t during = VSyncCounter.load();
    release = true;
    VSyncHook = nullptr;
    while (inHook) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    ZerI_Sys_WaitForTick();
    EXPECT_GT(VSyncCounter.load(), during);
    // A holder of the mutex keeps the tick from counting. (No wait for a
    // tick while holding it: none would come.)
    ASSERT_EQ(SDL_LockMutex(IntrMutex), 0);
    std::this_thread::sleep_for(std::chrono::milliseconds(5));  // a count already past the lock lands
    uint32_t held = VSyncCounter.load();
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_EQ(VSyncCounter.load(), held);
    SDL_UnlockMutex(IntrMutex);
    ZerI_Sys_WaitForTick();
    ZerI_Sys_WaitForTick();
    EXPECT_GE(VSyncCounter.load(), held + 2);
}

TEST_F(TickTest, WaitForTickSkipsMissedTicks) {
    ZerI_Sys_WaitForTick();
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    Clock::time_point t0 = Clock::now();
    ZerI_Sys_WaitForTick();  // ticks passed meanwhile: at once
    double first = Seconds(Clock::now() - t0);
    uint32_t afterFirst = VSyncCounter.load();
    t0 = Clock::now();
    ZerI_Sys_WaitForTick();  // not again at once: it waits for a new tick
    double second = Seconds(Clock::now() - t0);
    EXPECT_LT(first, 0.005);
    EXPECT_GE(VSyncCounter.load(), afterFirst + 1);
    EXPECT_LT(second, 0.030);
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
    Clock::time_point t0 = Clock::now();
    ZerI_Sys_WaitForTick();
    EXPECT_LT(Seconds(Clock::now() - t0), 0.5);
}

// The wait blocks: a thread inside it sleeps (state S in its /proc stat)
// instead of spinning until the tick. How little it and the tick thread cost
// is measured by bench_tick.
TEST_F(TickTest, TheWaitSleepsUntilTheTick) {
    std::atomic<long> tid{0};
    std::atomic<bool> done{false};
    std::thread waiter([&] {
        tid = long(syscall(SYS_gettid));
        for (int i = 0; i < 10; ++i) ZerI_Sys_WaitForTick();
        done = true;
    });
    while (tid.load() == 0) std::this_thread::yield();
    const std::string stat = "/proc/self/task/" + std::to_string(tid.load()) + "/stat";
    int samples = 0, sleeping = 0;
    while (!done.load()) {
        std::ifstream in(stat);
        std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        // "pid (name) S ...": the state follows the name's closing bracket.
        size_t close = text.rfind(')');
        if (close != std::string::npos && close + 2 < text.size()) {
            ++samples;
            if (text[close + 2] == 'S') ++sleeping;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    waiter.join();
    ASSERT_GT(samples, 20);
    EXPECT_GT(sleeping * 10, samples * 9) << sleeping << " of " << samples << " samples asleep";
}

}  // namespace
