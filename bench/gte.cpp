// Geometry coprocessor throughput as translated code drives it: per triangle
// three vertex loads, RTPT, NCLIP, AVSZ3 and the result reads, all through
// Core_GteCommand on the register file.
#include <benchmark/benchmark.h>

#include <cstring>

#include "core/gte_command.h"
#include "platform/geometry/gte.h"


namespace {

// Clearing the whole state first gives each run the same start and leaves every register not set
// below at zero. The paired matrix registers hold two signed 16-bit elements, the first in the low
// half, so 0xFF00 in the high half is -256.
void SetUpCamera(CpuState& cpu) {
    std::memset(&cpu, 0, sizeof(cpu));
    uint32_t* r = &cpu.r[GTE_DATA];
    r[GTE_RT11RT12] = 0x0F00 | (0x0100u << 16);
    r[GTE_RT13RT21] = 0x0080 | (0xFF00u << 16);
    r[GTE_RT22RT23] = 0x0F80 | (0x0040u << 16);
    r[GTE_RT31RT32] = 0x0020 | (0xFFC0u << 16);
    r[GTE_RT33] = 0x0FF0;
    r[GTE_TRX] = 100;
    r[GTE_TRY] = uint32_t(-50);
    r[GTE_TRZ] = 3000;
    r[GTE_H] = 1000;
    r[GTE_OFX] = 160u << 16;
    r[GTE_OFY] = 120u << 16;
    r[GTE_DQA] = 0xFFFFEF9E;
    r[GTE_DQB] = 0x140000;
    // AVSZ3 multiplies the sum of three depths by this and shifts right by 12: three depths of
    // 3000 give 9000 * 341 / 4096, about 749.
    r[GTE_ZSF3] = 341;
}

void BM_RtptNclipAvsz3(benchmark::State& state) {
    CpuState cpu;
    SetUpCamera(cpu);
    uint32_t i = 0, sink = 0;
    for (auto _ : state) {
        // The mask keeps both coordinates in 0..1023, so adding 64 below reaches at most 1087 and
        // never carries from x into y's half. For i = 30, x is 86 and y is 682.
        const uint32_t x = (i * 37) & 0x3FF, y = (i * 91) & 0x3FF;
        cpu[GTE_DATA + GTE_VXY0] = x | (y << 16);
        cpu[GTE_DATA + GTE_VZ0] = 100;
        cpu[GTE_DATA + GTE_VXY1] = (x + 64) | (y << 16);
        cpu[GTE_DATA + GTE_VZ1] = 120;
        cpu[GTE_DATA + GTE_VXY2] = x | ((y + 64) << 16);
        cpu[GTE_DATA + GTE_VZ2] = 80;
        Core_GteCommand(cpu, 0x4A280030);  // RTPT
        Core_GteCommand(cpu, 0x4B400006);  // NCLIP
        // Read before AVSZ3, which overwrites MAC0.
        sink += cpu[GTE_DATA + GTE_MAC0];
        Core_GteCommand(cpu, 0x4B58002D);  // AVSZ3
        sink += cpu[GTE_DATA + GTE_OTZ];
        ++i;
    }
    benchmark::DoNotOptimize(sink);
    state.counters["triples/s"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_RtptNclipAvsz3);

// Widescreen on: the horizontal quotient is divided a second time.
void BM_RtptNclipAvsz3Widescreen(benchmark::State& state) {
    CpuState cpu;
    SetUpCamera(cpu);
    // This setting lives outside cpu, so SetUpCamera does not reset it; it stays on until the call
    // after the loop.
    GTE_SetWidescreen(true, 1.3333333f);
    uint32_t i = 0, sink = 0;
    for (auto _ : state) {
        const uint32_t x = (i * 37) & 0x3FF, y = (i * 91) & 0x3FF;
        cpu[GTE_DATA + GTE_VXY0] = x | (y << 16);
        cpu[GTE_DATA + GTE_VXY1] = (x + 64) | (y << 16);
        cpu[GTE_DATA + GTE_VXY2] = x | ((y + 64) << 16);
        Core_GteCommand(cpu, 0x4A280030);
        Core_GteCommand(cpu, 0x4B400006);
        sink += cpu[GTE_DATA + GTE_MAC0];
        Core_GteCommand(cpu, 0x4B58002D);
        sink += cpu[GTE_DATA + GTE_OTZ];
        ++i;
    }
    GTE_SetWidescreen(false, 1.0f);
    benchmark::DoNotOptimize(sink);
    state.counters["triples/s"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_RtptNclipAvsz3Widescreen);

}  // namespace

BENCHMARK_MAIN();
