// The tick thread that stands for the vertical blank, measured: how late each
// tick comes against its 20 ms schedule, and what the tick thread and the
// game's wait for it cost while the game waits. Needs a display (the layer
// starts its window); reports its figures as counters.
#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

#include "platform/host/zeri_host.h"
#include "platform/system/zeri_system.h"

namespace {

using Clock = std::chrono::steady_clock;

double Seconds(Clock::duration d) { return std::chrono::duration<double>(d).count(); }

double CpuSeconds() {
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return double(u.ru_utime.tv_sec + u.ru_stime.tv_sec) + double(u.ru_utime.tv_usec + u.ru_stime.tv_usec) * 1e-6;
}

constexpr int MAX_STAMPS = 1024;
std::atomic<int> g_stampCount{0};
Clock::time_point g_stamps[MAX_STAMPS];
void StampHook() {
    int i = g_stampCount.fetch_add(1);
    if (i < MAX_STAMPS) g_stamps[i] = Clock::now();
}

bool StartLayer(benchmark::State& state) {
    VideoMode = 1;
    VSyncHook = nullptr;
    if (ZerI_Initialise("Duskmoor")) return true;
    state.SkipWithError("the platform layer did not start (no display?)");
    return false;
}

// Each tick against the schedule the ticks before it keep: its offset from
// i periods after the first, less the smallest such offset of the ten ticks
// before (a stall moves the schedule on, as ticks are not caught up).
void BM_TickLateness(benchmark::State& state) {
    if (!StartLayer(state)) return;
    std::vector<double> errors;
    for (auto _ : state) {
        g_stampCount = 0;
        VSyncHook = StampHook;
        std::this_thread::sleep_for(std::chrono::milliseconds(2100));
        VSyncHook = nullptr;
        int n = std::min(g_stampCount.load(), MAX_STAMPS);
        std::vector<double> offset(static_cast<size_t>(n));
        for (int i = 0; i < n; ++i) offset[size_t(i)] = (Seconds(g_stamps[i] - g_stamps[0]) - 0.02 * i) * 1000.0;
        for (int i = 10; i < n; ++i) {
            double base = *std::min_element(offset.begin() + (i - 10), offset.begin() + i + 1);
            errors.push_back(offset[size_t(i)] - base);
        }
    }
    ZerI_Finalise();
    if (errors.empty()) return;
    std::sort(errors.begin(), errors.end());
    state.counters["median_ms"] = errors[errors.size() / 2];
    state.counters["p95_ms"] = errors[errors.size() * 95 / 100];
    state.counters["max_ms"] = errors.back();
    state.counters["within_1ms"] =
        double(std::count_if(errors.begin(), errors.end(), [](double e) { return e <= 1.0; })) / double(errors.size());
}
BENCHMARK(BM_TickLateness)->Iterations(1)->Unit(benchmark::kMillisecond);

// Ticks a second by the wall clock, in 50 Hz and 60 Hz mode, between two
// tick edges 2 s apart (what a busy machine can change; the tests check the
// schedule by the tick thread's own clock instead).
void BM_TickRate(benchmark::State& state) {
    if (!StartLayer(state)) return;
    double rates[2] = {};
    for (auto _ : state) {
        for (uint32_t mode : {1u, 0u}) {
            VideoMode = mode;
            ZerI_Sys_WaitForTick();
            ZerI_Sys_WaitForTick();
            const uint32_t c0 = VSyncCounter.load();
            const Clock::time_point t0 = Clock::now();
            std::this_thread::sleep_for(std::chrono::seconds(2));
            ZerI_Sys_WaitForTick();  // at once: ticks passed during the sleep
            ZerI_Sys_WaitForTick();  // on the edge of the next one
            rates[mode] = double(VSyncCounter.load() - c0) / Seconds(Clock::now() - t0);
        }
    }
    VideoMode = 1;
    ZerI_Finalise();
    state.counters["hz_50_mode"] = rates[1];
    state.counters["hz_60_mode"] = rates[0];
}
BENCHMARK(BM_TickRate)->Iterations(1)->Unit(benchmark::kMillisecond);

// The share of one core the tick thread and the wait take over 100 waits.
void BM_WaitCpuShare(benchmark::State& state) {
    if (!StartLayer(state)) return;
    double share = 0;
    for (auto _ : state) {
        ZerI_Sys_WaitForTick();
        double cpu0 = CpuSeconds();
        Clock::time_point t0 = Clock::now();
        for (int i = 0; i < 100; ++i) ZerI_Sys_WaitForTick();
        share = (CpuSeconds() - cpu0) / Seconds(Clock::now() - t0);
    }
    ZerI_Finalise();
    state.counters["cpu_share_pct"] = share * 100;
}
BENCHMARK(BM_WaitCpuShare)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
