// Smooth motion's cost: the demo disc's map 0 played in real time (the
// game's own pacing by the host clock, as the program runs it), the player
// turning and walking for ten seconds, with smooth motion on and off.
// Counters:
//   presents_per_s     pictures put on the window a second (on: the game's
//                      20 and the pictures between at the refresh rate);
//   game_frames_per_s  frames of the game's loop a second (20 either way);
//   cpu_percent        the process's CPU time (every thread: llvmpipe
//                      rasterises on threads of its own) over the wall time,
//                      in percent of one core;
//   between_per_s      pictures between a second (on);
// and BM_BlackFrames, the platform's own frame loop at the game's pace
// with nothing drawn, for scale.
// BM_SmoothMotionWork/0 and /1 play the same 200 frames on a clock that only
// the pacing's sleeps move, so nothing waits: the CPU time a game frame
// costs, off and on (cpu_ms_per_game_frame), whatever else the machine
// does with its time (run them under valgrind --tool=callgrind for counts
// of instructions).
// Run under a display (xvfb-run) with LIBGL_ALWAYS_SOFTWARE=1 for llvmpipe.
// The figures depend on the machine's load: run it on a quiet machine, or
// compare the two cases run by run.
#include <SDL.h>
#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <string>

#include "console/system/exe_entry.h"
#include "console/system/vsync.h"
#include "core/console_ram.h"
#include "core/disc_image.h"
#include "core/function_map.h"
#include "core/loader.h"
#include "game/core/game_main.h"
#include "game/menus/menu_frame.h"
#include "platform/input/pad.h"
#include "platform/render/frame.h"
#include "platform/render/smooth_motion.h"
#include "platform/system/zeri_system.h"
#include "tools/lib/demo_disc.h"
#include "tools/lib/disc_writer.h"

namespace {

using Clock = std::chrono::steady_clock;

double CpuSeconds() {
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return double(u.ru_utime.tv_sec + u.ru_stime.tv_sec) + double(u.ru_utime.tv_usec + u.ru_stime.tv_usec) * 1e-6;
}

CpuState g_cpu{};
uint8_t g_keys[SDL_NUM_SCANCODES] = {};

// The pacing's clock of the work cases: only sleeps move it.
uint64_t g_virtualNow = 0;
bool g_virtual = false;

bool Boot(std::string& why) {
    const std::filesystem::path dir = std::filesystem::temp_directory_path() / "dm_bench_smooth_motion";
    std::filesystem::create_directories(dir);
    std::filesystem::current_path(dir);
    if (!tools::WriteFileBytes((dir / "Duskmoor.bin").string(), tools::BuildDemoDisc())) {
        why = "cannot write the demo disc";
        return false;
    }
    if (g_virtual) {
        g_virtualNow = 0;
        VSync_SetTiming({[] { return g_virtualNow; }, [](uint32_t ms) { g_virtualNow += uint64_t(ms) * 1000000u; },
                         [] {}});
    } else {
        VSync_UseHostTiming();
    }
    std::memset(&g_cpu, 0, sizeof(g_cpu));
    g_CpuState = &g_cpu;
    if (!Disc_Open("Duskmoor.bin") || !Loader_LoadExe(g_cpu)) {
        why = "GAME.EXE did not load";
        return false;
    }
    Core_InitFunctionMap();
    g_cpu[SP] = 0x801F0000;
    g_cpu[GP] = 0x800762C0;
    if (!ZerI_Initialise("Duskmoor smooth motion bench")) {
        why = "no platform (run under xvfb-run)";
        return false;
    }
    g_ZerI_Memory = ConsoleRAM;
    ZerI_Pad_Update();
    return true;
}

// The title menu and the language choice: the confirm key pressed for two
// menu frames and let go for two.
void PlayMenus(uint8_t*, CpuState&, uint32_t frame, void*) {
    g_keys[SDL_SCANCODE_SPACE] = frame >= 2 && (frame - 2) % 4 < 2 ? 1 : 0;
}

struct Run {
    uint32_t warmUp = 40, frames = 200;
    Clock::time_point t0;
    double cpu0 = 0, wall = 0, cpu = 0;
    uint64_t presents0 = 0, presents = 0, between0 = 0, between = 0;
};
Run g_run;

// From the loop's frame 10 the player turns right and walks (D and W): a
// circle through the hall. The measured stretch starts once the map has
// faded in and the walk is under way.
bool InLoop(uint8_t*, CpuState&, uint32_t frame, void*) {
    g_keys[SDL_SCANCODE_SPACE] = 0;
    if (frame == 10) g_keys[SDL_SCANCODE_D] = g_keys[SDL_SCANCODE_W] = 1;
    Run& r = g_run;
    if (frame == r.warmUp) {
        r.t0 = Clock::now();
        r.cpu0 = CpuSeconds();
        r.presents0 = SmoothCounters.presents;
        r.between0 = SmoothCounters.between;
    }
    if (frame == r.warmUp + r.frames) {
        r.wall = std::chrono::duration<double>(Clock::now() - r.t0).count();
        r.cpu = CpuSeconds() - r.cpu0;
        r.presents = SmoothCounters.presents - r.presents0;
        r.between = SmoothCounters.between - r.between0;
        return false;
    }
    return true;
}

void Play(benchmark::State& state, bool smooth) {
    for (auto _ : state) {
        std::string why;
        if (!Boot(why)) {
            state.SkipWithError(why.c_str());
            return;
        }
        ZerI_Smooth_SetEnabled(smooth);
        g_run = Run{};
        const uint8_t* keyboard = PadKeyboardState;
        std::memset(g_keys, 0, sizeof(g_keys));
        ZerI_Pad_SetKeyboardState(g_keys);
        MenuFrame_SetHook(PlayMenus, nullptr);
        GameLoop_SetFrameHook(InLoop, nullptr);
        ExeEntry(ConsoleRAM, g_cpu);
        GameLoop_SetFrameHook(nullptr, nullptr);
        MenuFrame_SetHook(nullptr, nullptr);
        ZerI_Pad_SetKeyboardState(keyboard);
        ZerI_Finalise();
        Disc_Close();
        VSync_UseHostTiming();
        g_CpuState = nullptr;
    }
    const Run& r = g_run;
    if (r.wall <= 0) return;
    if (g_virtual) {
        state.counters["cpu_ms_per_game_frame"] = benchmark::Counter(1000.0 * r.cpu / double(r.frames));
        state.counters["presents_per_game_frame"] = benchmark::Counter(double(r.presents) / double(r.frames));
        return;
    }
    state.counters["presents_per_s"] = benchmark::Counter(double(r.presents) / r.wall);
    state.counters["game_frames_per_s"] = benchmark::Counter(double(r.frames) / r.wall);
    state.counters["cpu_percent"] = benchmark::Counter(100.0 * r.cpu / r.wall);
    state.counters["between_per_s"] = benchmark::Counter(double(r.between) / r.wall);
}

void BM_SmoothMotionOn(benchmark::State& state) { Play(state, true); }
void BM_SmoothMotionOff(benchmark::State& state) { Play(state, false); }
BENCHMARK(BM_SmoothMotionOff)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();
BENCHMARK(BM_SmoothMotionOn)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

void BM_SmoothMotionWork(benchmark::State& state) {
    g_virtual = true;
    Play(state, state.range(0) != 0);
    g_virtual = false;
}
BENCHMARK(BM_SmoothMotionWork)->Arg(0)->Arg(1)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

// The platform's frame loop alone at the game's pace: frame begin and end
// with nothing drawn, the vertical-blank wait between, for ten seconds.
void BM_BlackFrames(benchmark::State& state) {
    std::string why;
    for (auto _ : state) {
        VSync_UseHostTiming();
        if (!ZerI_Initialise("Duskmoor smooth motion bench")) {
            state.SkipWithError("no platform (run under xvfb-run)");
            return;
        }
        g_ZerI_Memory = ConsoleRAM;
        std::memset(&g_cpu, 0, sizeof(g_cpu));
        VSync_ResetClocks();
        const auto t0 = Clock::now();
        const double cpu0 = CpuSeconds();
        const uint64_t presents0 = SmoothCounters.presents;
        for (int i = 0; i < 200; ++i) {
            GR_FrameBegin();
            g_cpu[A0] = 0;
            WaitVBlank(ConsoleRAM, g_cpu);
            GR_FrameEnd();
        }
        const double wall = std::chrono::duration<double>(Clock::now() - t0).count();
        state.counters["presents_per_s"] = benchmark::Counter(double(SmoothCounters.presents - presents0) / wall);
        state.counters["cpu_percent"] = benchmark::Counter(100.0 * (CpuSeconds() - cpu0) / wall);
        ZerI_Finalise();
    }
}
BENCHMARK(BM_BlackFrames)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
