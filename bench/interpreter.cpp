// Speed of the map-code interpreter on compiled code: the byte checksum of
// the interpreter tests' programs, built for the console with Debian's
// mipsel cross compiler (-march=r3000, linked at the map-module address),
// against the same C compiled for the host. Prints guest instructions per
// second and the ratio of interpreted to native time.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <random>
#include <string>
#include <vector>

#include <unistd.h>

#include "core/console_ram.h"
#include "core/cpu_state.h"
#include "core/function_map.h"
#include "core/interpreter.h"

// The host build of the very same programs.
#include "tests/core/interpreter/mips/programs.c"

namespace fs = std::filesystem;

namespace {

constexpr uint32_t MODULE = 0x801A1190;
constexpr uint32_t DATA = 0x80100000;
constexpr uint32_t ENTRY_RA = 0x80012340;
// Short enough that one run stays inside the interpreter's bound of 100000
// steps (the loop takes five steps a byte: its branch and delay slot count
// as one).
constexpr uint32_t BYTES = 16384;

bool g_ready = false;
uint32_t g_checksumEntry = 0;
uint32_t g_loopInstructions = 0;  // instructions of one round of the byte loop
std::vector<uint8_t> g_bytes;

// Builds the module from the test sources with the cross compiler, in a
// scratch folder, and loads it into console RAM.
bool LoadModule() {
    fs::path root = fs::path(__FILE__).parent_path().parent_path();
    fs::path src = root / "tests/core/interpreter/mips";
    fs::path tmp = fs::temp_directory_path() / ("dm_bench_interp_" + std::to_string(::getpid()));
    fs::create_directories(tmp);
    std::string elf = (tmp / "module.elf").string(), bin = (tmp / "module.bin").string();
    std::string cmd = "mipsel-linux-gnu-gcc -march=r3000 -mfp32 -msoft-float -mno-abicalls -fno-pic -O2 -G0 "
                      "-ffreestanding -nostdlib -fno-stack-protector -no-pie -static -Wl,--build-id=none -T " +
                      (src / "module.ld").string() + " -o " + elf + " " + (src / "module.c").string() + " " +
                      (src / "programs.c").string() + " && mipsel-linux-gnu-objcopy -O binary " + elf + " " + bin;
    bool ok = std::system(cmd.c_str()) == 0;
    std::vector<uint8_t> module;
    if (ok) {
        FILE* f = std::fopen(bin.c_str(), "rb");
        ok = f != nullptr;
        if (f) {
            int c;
            while ((c = std::fgetc(f)) != EOF) module.push_back(uint8_t(c));
            std::fclose(f);
        }
    }
    std::error_code ec;
    fs::remove_all(tmp, ec);
    if (!ok || module.size() < 4 * FX_COUNT) {
        std::fprintf(stderr,
                     "bench_interpreter: building the MIPS module failed; mipsel-linux-gnu-gcc is needed "
                     "(Debian package gcc-mipsel-linux-gnu)\n");
        return false;
    }
    Ram_CopyIn(ConsoleRAM, MODULE, module.data(), module.size());
    g_checksumEntry = Ram_Read32(ConsoleRAM, MODULE + 4 * FX_CHECKSUM);

    // The byte loop is the first backward branch of the routine: its round
    // runs from the branch target through the branch's delay slot.
    for (uint32_t pc = g_checksumEntry; pc < g_checksumEntry + 256; pc += 4) {
        uint32_t w = Ram_Read32(ConsoleRAM, pc);
        uint32_t op = w >> 26;
        int32_t off = int16_t(w & 0xFFFF);
        if ((op == 4 || op == 5 || op == 1 || op == 6 || op == 7) && off < 0) {
            g_loopInstructions = uint32_t(-off) + 1;
            break;
        }
    }
    return g_loopInstructions != 0;
}

bool Ready() {
    if (!g_ready) {
        if (!LoadModule()) return false;
        std::mt19937 rng(7);
        g_bytes.resize(BYTES);
        for (auto& b : g_bytes) b = uint8_t(rng());
        Ram_CopyIn(ConsoleRAM, DATA, g_bytes.data(), BYTES);
        g_ready = true;
    }
    return true;
}

void BM_InterpretedChecksum(benchmark::State& state) {
    if (!Ready()) {
        state.SkipWithError("no MIPS module (mipsel-linux-gnu-gcc missing)");
        return;
    }
    static CpuState cpu;
    uint32_t expected = fx_checksum(g_bytes.data(), BYTES);
    for (auto _ : state) {
        cpu = CpuState{};
        cpu[SP] = 0x801F0000;
        cpu[RA] = ENTRY_RA;
        cpu[A0] = DATA;
        cpu[A1] = BYTES;
        Interp_Run(ConsoleRAM, cpu, g_checksumEntry);
        benchmark::DoNotOptimize(cpu[V0]);
    }
    if (cpu[V0] != expected) state.SkipWithError("the interpreted checksum is wrong");
    // One round per byte, plus the entry test, the set-up and the return.
    double perRun = double(g_loopInstructions) * BYTES + 5;
    state.counters["guest_ips"] = benchmark::Counter(perRun, benchmark::Counter::kIsIterationInvariantRate);
    state.SetItemsProcessed(int64_t(state.iterations()) * BYTES);
}
BENCHMARK(BM_InterpretedChecksum)->Unit(benchmark::kMicrosecond)->Repetitions(5);

void BM_NativeChecksum(benchmark::State& state) {
    if (!Ready()) {
        state.SkipWithError("no MIPS module (mipsel-linux-gnu-gcc missing)");
        return;
    }
    const uint8_t* p = g_bytes.data();
    for (auto _ : state) {
        benchmark::DoNotOptimize(p);
        uint32_t h = fx_checksum(p, BYTES);
        benchmark::DoNotOptimize(h);
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * BYTES);
}
BENCHMARK(BM_NativeChecksum)->Unit(benchmark::kMicrosecond)->Repetitions(5);

// The console report, and the fastest repetition of each benchmark kept for
// the ratio (on a shared machine the minimum is the least disturbed figure).
struct RatioReporter : benchmark::ConsoleReporter {
    std::map<std::string, double> times;
    double guestIps = 0;
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& r : runs) {
            if (r.error_occurred || r.run_type != Run::RT_Iteration) continue;
            std::string name = r.run_name.function_name;
            double t = r.GetAdjustedRealTime();
            if (times.count(name) && times[name] <= t) continue;
            times[name] = t;
            auto it = r.counters.find("guest_ips");
            if (it != r.counters.end()) guestIps = it->second.value;
        }
        ConsoleReporter::ReportRuns(runs);
    }
};

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    auto interp = reporter.times.find("BM_InterpretedChecksum");
    auto native = reporter.times.find("BM_NativeChecksum");
    if (interp != reporter.times.end() && native != reporter.times.end() && native->second > 0) {
        std::printf("interpreter: %.1f million guest instructions/s; interpreted / native time: %.1f\n",
                    reporter.guestIps / 1e6, interp->second / native->second);
    }
    benchmark::Shutdown();
    return 0;
}
