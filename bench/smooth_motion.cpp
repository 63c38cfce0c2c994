// Smooth motion's cost: the demo disc's map 0 played in real time (the
// game's own pacing by the host clock, as the program runs it) for ten
// seconds of a scripted run, with smooth motion on and off.
// BM_Play/<motion>/<smooth>/<window width>/<internal>/<nearest>: the player
// stands (motion 0), turns right (1: D held) or walks a circle through the
// hall (2: W and D held), in a window of that width (height three quarters
// of it), drawn at the window's size (internal 0) or that many times the
// console's display size, scaled with the linear filter (nearest 0, the
// default) or the nearest (1); the window,
// smooth motion and the internal resolution come from a Duskmoor.toml the
// case writes, as a player's would. Counters:
//   presents_per_s     pictures put on the window a second (on: the game's
//                      20 and the pictures between at the refresh rate);
//   game_frames_per_s  frames of the game's loop a second (20 either way);
//   cpu_percent        the process's CPU time (every thread: llvmpipe
//                      rasterises on threads of its own) over the wall time,
//                      in percent of one core;
//   between_per_s      pictures between a second (on);
//   and where the refresh instants went (on): slots_per_s, the display's
//   instants inside pacing sleeps that had a pair to draw for;
//   skipped_per_s, those not drawn because their picture could not go up
//   in time; slowed_per_s, sleeps whose rate was lowered to what the
//   machine draws; unpaired_per_s, pacing sleeps with no pair;
//   stills_per_s, pairs whose camera stood still; draw_ms, the time a
//   picture between took to draw and put up; sleep_ms, the pacing sleep of
//   a game frame;
// and BM_BlackFrames, the platform's own frame loop at the game's pace
// with nothing drawn, for scale.
// For the CPU of the whole process, run one case per process (a
// --benchmark_filter naming it) under /usr/bin/time -v, a case against
// another in pairs.
// BM_SmoothMotionWork/<smooth>/<motion>/<window width>/<internal>/<nearest>/
// <camera> (camera 1: window.smooth_motion_camera_only, pictures between
// only where the camera moves) plays the
// same 200 frames of a script as BM_Play does, on a clock that only the
// pacing's sleeps move, so nothing waits and every picture between is
// drawn: the CPU time of all threads a game frame costs, off and on
// (cpu_ms_per_game_frame), whatever else the machine does with its time;
// of that the main thread's own (main_cpu_ms_per_game_frame: the game, the
// platform and the GL driver's front end, llvmpipe's rasteriser threads
// left out, roughly what the CPU pays where a GPU draws)
// (run them under valgrind --tool=callgrind for counts of instructions). Per game frame they also give the VRAM rows uploaded
// (vram_rows, out of 512 a whole upload sends), the main thread's time
// in the uploads of video memory, the read-backs of the picture into it and
// the frame end's copy of it (frame_end_ms, the present left out; of that
// the main thread's own CPU time, without its waits for the GPU,
// frame_end_cpu_ms) and, on,
// what the lookup of
// projected words by value found: the polygons the packet parser built
// (polygons), those found in the coprocessor's log (found), those with a
// corner in the log but drawn unmoved (left_out), the corners whose word
// two different points gave (shared_corners), the log's vertices (records),
// distinct words (words) and words of more than one point (shared_words),
// frames whose log ran out of room (overflow_frames), and per picture
// between, the polygons it left out (hidden_per_between).
// Built with -DDUSKMOOR_RAM_SHADOW_PROBE=ON (a measurement build, see
// bench/ram_shadow_probe.h) the work cases run with the RAM accessors
// keeping a shadow of the coprocessor's words, and give its counts per game
// frame (shadow_loads, shadow_stores, shadow_narrow_stores, shadow_carried,
// shadow_tagged); BM_SmoothMotionWork/smooth:0 then is the cost of that
// shadow with smooth motion off.
// Run under a display (xvfb-run) with LIBGL_ALWAYS_SOFTWARE=1 for llvmpipe.
// The figures depend on the machine's load: run it on a quiet machine, or
// compare the two cases run by run.
#include <SDL.h>
#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "app/startup.h"
#include "console/system/exe_entry.h"
#include "console/system/vsync.h"
#include "core/console_ram.h"
#include "game/core/game_main.h"
#include "game/menus/menu_frame.h"
#include "platform/geometry/gte.h"
#include "platform/geometry/projection_log.h"
#include "platform/gpu/kept_frame.h"
#include "platform/gpu/vram.h"
#include "platform/host/zeri_host.h"
#include "platform/input/pad.h"
#include "platform/render/frame.h"
#include "platform/render/renderer.h"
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

// The main thread's own CPU time: the game, the platform and the GL
// driver's front end, without llvmpipe's rasteriser threads.
double MainThreadCpuSeconds() { return double(GR_ThreadCpuNs()) * 1e-9; }

CpuState g_cpu{};
uint8_t g_keys[SDL_NUM_SCANCODES] = {};

// The pacing's clock of the work cases: only sleeps move it.
uint64_t g_virtualNow = 0;
bool g_virtual = false;

// What a case plays: the player's motion (0 standing, 1 turning, 2 walking
// a circle), the window and the settings file's other lines.
struct Script {
    int motion = 2;
    bool smooth = true;
    int width = 640;
    std::string settings;  // further lines of the [window] and [graphics] tables
};

bool Boot(const Script& script, std::string& why) {
    const std::filesystem::path dir = std::filesystem::temp_directory_path() / "dm_bench_smooth_motion";
    std::filesystem::create_directories(dir);
    std::filesystem::current_path(dir);
    if (!tools::WriteFileBytes((dir / "Duskmoor.bin").string(), tools::BuildDemoDisc())) {
        why = "cannot write the demo disc";
        return false;
    }
    // The player's settings, as the program reads them at its start.
    const std::string toml = "[window]\nwidth = " + std::to_string(script.width) +
                             "\nheight = " + std::to_string(script.width * 3 / 4) +
                             "\nsmooth_motion = " + (script.smooth ? "true" : "false") + "\n" + script.settings;
    if (!tools::WriteFileBytes((dir / "Duskmoor.toml").string(), std::vector<uint8_t>(toml.begin(), toml.end()))) {
        why = "cannot write the settings";
        return false;
    }
    if (g_virtual) {
        g_virtualNow = 0;
        VSync_SetTiming({[] { return g_virtualNow; }, [](uint32_t ms) { g_virtualNow += uint64_t(ms) * 1000000u; },
                         [] {}});
    } else {
        VSync_UseHostTiming();
    }
#ifdef DUSKMOOR_RAM_SHADOW_PROBE_BUILT
    // Translated code keeps the coprocessor's registers in the register file.
    RamShadowSxy = &g_cpu[GTE_DATA + GTE_SXY0];
#endif
    // The program's own start-up.
    if (!Program_Start(g_cpu)) {
        why = "the program did not start (run under xvfb-run)";
        return false;
    }
    return true;
}

// The title menu and the language choice: the confirm key pressed for two
// menu frames and let go for two.
void PlayMenus(uint8_t*, CpuState&, uint32_t frame, void*) {
    g_keys[SDL_SCANCODE_SPACE] = frame >= 2 && (frame - 2) % 4 < 2 ? 1 : 0;
}

// What the lookup by value found, summed over the measured frames.
struct LookupSums {
    double polygons = 0, found = 0, leftOut = 0, sharedCorners = 0;
    double records = 0, words = 0, sharedWords = 0, overflowFrames = 0;
};

struct Run {
    Script script;
    uint32_t warmUp = 40, frames = 200;
    Clock::time_point t0;
    double cpu0 = 0, wall = 0, cpu = 0;
    double mainCpu0 = 0, mainCpu = 0;  // the main thread's own
    double statsCpu = 0, statsMainCpu = 0;  // the hook's own counting, taken out of cpu and mainCpu
    uint64_t presents0 = 0, presents = 0, between0 = 0, between = 0;
    uint64_t hidden0 = 0, hidden = 0, rows0 = 0, rows = 0, uploads0 = 0, uploads = 0;
    ZerI_SmoothCounters smooth0{}, smooth{};
    GR_FrameEndTimes ends0{}, ends{};
    LookupSums lookup;
#ifdef DUSKMOOR_RAM_SHADOW_PROBE_BUILT
    RamShadowProbeCounters shadow0{}, shadow{};
#endif
};
Run g_run;

// Distinct screen words of the frame last kept and those that records of
// points more than two units apart gave (neighbouring models round one
// shared corner a unit or two apart).
void CountWords(const ProjectionFrame& f, LookupSums& sums) {
    static std::vector<uint32_t> order;
    order.resize(f.recordCount);
    for (uint32_t i = 0; i < f.recordCount; ++i) order[i] = i;
    std::sort(order.begin(), order.end(), [&](uint32_t a, uint32_t b) { return f.records[a].sxy < f.records[b].sxy; });
    constexpr int64_t SAME = 2 * 4096;
    for (uint32_t i = 0; i < f.recordCount;) {
        uint32_t j = i + 1;
        bool shared = false;
        const ProjectionRecord& first = f.records[order[i]];
        for (; j < f.recordCount && f.records[order[j]].sxy == first.sxy; ++j)
            for (int c = 0; c < 3; ++c) {
                const int64_t d = f.records[order[j]].sum[c] - first.sum[c];
                shared |= d > SAME || d < -SAME;
            }
        sums.words += 1;
        sums.sharedWords += shared ? 1 : 0;
        i = j;
    }
    sums.records += f.recordCount;
}

void Mark(Run& r) {
    r.t0 = Clock::now();
    r.cpu0 = CpuSeconds();
    r.mainCpu0 = MainThreadCpuSeconds();
    r.presents0 = SmoothCounters.presents;
    r.between0 = SmoothCounters.between;
    r.hidden0 = SmoothCounters.hiddenPolygons;
    r.rows0 = GR_VramUploads.rows;
    r.uploads0 = GR_VramUploads.uploads;
    r.smooth0 = SmoothCounters;
    r.ends0 = FrameEndTimes;
#ifdef DUSKMOOR_RAM_SHADOW_PROBE_BUILT
    r.shadow0 = RamShadowProbe;
#endif
}

void Finish(Run& r) {
    r.wall = std::chrono::duration<double>(Clock::now() - r.t0).count();
    r.cpu = CpuSeconds() - r.cpu0 - r.statsCpu;
    r.mainCpu = MainThreadCpuSeconds() - r.mainCpu0 - r.statsMainCpu;
    r.presents = SmoothCounters.presents - r.presents0;
    r.between = SmoothCounters.between - r.between0;
    r.hidden = SmoothCounters.hiddenPolygons - r.hidden0;
    r.rows = GR_VramUploads.rows - r.rows0;
    r.uploads = GR_VramUploads.uploads - r.uploads0;
    r.smooth = SmoothCounters;
    r.ends = FrameEndTimes;
#ifdef DUSKMOOR_RAM_SHADOW_PROBE_BUILT
    r.shadow = RamShadowProbe;
#endif
}

// The frame last kept, counted (in the work cases, smooth motion on).
void CountFrame(Run& r) {
    if (!g_virtual || !ZerI_Smooth_Enabled()) return;
    const double c0 = CpuSeconds(), m0 = MainThreadCpuSeconds();
    const KeptFrameTagStats& t = KeptFrameLastTags;
    r.lookup.polygons += t.polygons;
    r.lookup.found += t.tagged;
    r.lookup.leftOut += t.partial;
    r.lookup.sharedCorners += t.sharedCorners;
    r.lookup.overflowFrames += KeptFrame.overflow ? 1 : 0;
    if (KeptFrame.projections) CountWords(*KeptFrame.projections, r.lookup);
    r.statsCpu += CpuSeconds() - c0;
    r.statsMainCpu += MainThreadCpuSeconds() - m0;
}

// From the loop's frame 10 the player turns right (D), or turns and walks
// (D and W: a circle through the hall). The measured stretch starts once
// the map has faded in and the motion is under way.
bool InLoop(uint8_t*, CpuState&, uint32_t frame, void*) {
    g_keys[SDL_SCANCODE_SPACE] = 0;
    Run& r = g_run;
    if (frame == 10) {
        g_keys[SDL_SCANCODE_D] = r.script.motion != 0;
        g_keys[SDL_SCANCODE_W] = r.script.motion == 2;
    }
    if (frame == r.warmUp) Mark(r);
    if (frame > r.warmUp) CountFrame(r);
    if (frame == r.warmUp + r.frames) {
        Finish(r);
        return false;
    }
    return true;
}

// One run of the script (the program booted, played, shut down) into
// g_run; false with why when it could not run.
bool PlayOnce(const Script& script, std::string& why) {
    if (!Boot(script, why)) return false;
    if (ZerI_Smooth_Enabled() != script.smooth) {
        why = "the settings file did not set smooth motion";
        return false;
    }
    g_run = Run{};
    g_run.script = script;
    const uint8_t* keyboard = PadKeyboardState;
    std::memset(g_keys, 0, sizeof(g_keys));
    ZerI_Pad_SetKeyboardState(g_keys);
    MenuFrame_SetHook(PlayMenus, nullptr);
    GameLoop_SetFrameHook(InLoop, nullptr);
    ExeEntry(ConsoleRAM, g_cpu);
    GameLoop_SetFrameHook(nullptr, nullptr);
    MenuFrame_SetHook(nullptr, nullptr);
    ZerI_Pad_SetKeyboardState(keyboard);
    Program_Shutdown();
    VSync_UseHostTiming();
    g_CpuState = nullptr;
    return true;
}

void Play(benchmark::State& state, const Script& script) {
    for (auto _ : state) {
        std::string why;
        if (!PlayOnce(script, why)) {
            state.SkipWithError(why.c_str());
            return;
        }
    }
    const bool smooth = script.smooth;
    const Run& r = g_run;
    if (r.wall <= 0) return;
    const double frames = double(r.frames);
    state.counters["vram_rows"] = benchmark::Counter(double(r.rows) / frames);
    state.counters["vram_uploads"] = benchmark::Counter(double(r.uploads) / frames);
    state.counters["frame_end_ms"] = benchmark::Counter(double(r.ends.ns - r.ends0.ns) / 1e6 / frames);
    state.counters["frame_end_cpu_ms"] = benchmark::Counter(double(r.ends.cpuNs - r.ends0.cpuNs) / 1e6 / frames);
    if (g_virtual) {
        state.counters["cpu_ms_per_game_frame"] = benchmark::Counter(1000.0 * r.cpu / frames);
        state.counters["main_cpu_ms_per_game_frame"] = benchmark::Counter(1000.0 * r.mainCpu / frames);
        state.counters["presents_per_game_frame"] = benchmark::Counter(double(r.presents) / frames);
#ifdef DUSKMOOR_RAM_SHADOW_PROBE_BUILT
        state.counters["shadow_loads"] = benchmark::Counter(double(r.shadow.loads - r.shadow0.loads) / frames);
        state.counters["shadow_stores"] = benchmark::Counter(double(r.shadow.stores - r.shadow0.stores) / frames);
        state.counters["shadow_narrow_stores"] =
            benchmark::Counter(double(r.shadow.narrowStores - r.shadow0.narrowStores) / frames);
        state.counters["shadow_carried"] = benchmark::Counter(double(r.shadow.carried - r.shadow0.carried) / frames);
        state.counters["shadow_tagged"] = benchmark::Counter(double(r.shadow.tagged - r.shadow0.tagged) / frames);
#endif
        if (!smooth) return;
        const double counted = frames;  // the frames kept before each measured loop frame
        const LookupSums& l = r.lookup;
        state.counters["polygons"] = benchmark::Counter(l.polygons / counted);
        state.counters["found"] = benchmark::Counter(l.found / counted);
        state.counters["left_out"] = benchmark::Counter(l.leftOut / counted);
        state.counters["shared_corners"] = benchmark::Counter(l.sharedCorners / counted);
        state.counters["records"] = benchmark::Counter(l.records / counted);
        state.counters["words"] = benchmark::Counter(l.words / counted);
        state.counters["shared_words"] = benchmark::Counter(l.sharedWords / counted);
        state.counters["overflow_frames"] = benchmark::Counter(l.overflowFrames);
        state.counters["hidden_per_between"] =
            benchmark::Counter(r.between ? double(r.hidden) / double(r.between) : 0.0);
        return;
    }
    state.counters["presents_per_s"] = benchmark::Counter(double(r.presents) / r.wall);
    state.counters["game_frames_per_s"] = benchmark::Counter(double(r.frames) / r.wall);
    state.counters["cpu_percent"] = benchmark::Counter(100.0 * r.cpu / r.wall);
    state.counters["between_per_s"] = benchmark::Counter(double(r.between) / r.wall);
    if (!smooth) return;
    const ZerI_SmoothCounters& a = r.smooth0;
    const ZerI_SmoothCounters& b = r.smooth;
    state.counters["slots_per_s"] = benchmark::Counter(double(b.slots - a.slots) / r.wall);
    state.counters["skipped_per_s"] = benchmark::Counter(double(b.skipped - a.skipped) / r.wall);
    state.counters["slowed_per_s"] = benchmark::Counter(double(b.slowed - a.slowed) / r.wall);
    state.counters["unpaired_per_s"] = benchmark::Counter(double(b.unpaired - a.unpaired) / r.wall);
    state.counters["stills_per_s"] = benchmark::Counter(double(b.stills - a.stills) / r.wall);
    state.counters["cuts"] = benchmark::Counter(double(b.cuts - a.cuts));
    state.counters["draw_ms"] =
        benchmark::Counter(r.between ? double(b.drawNs - a.drawNs) / 1e6 / double(r.between) : 0.0);
    state.counters["sleep_ms"] =
        benchmark::Counter(b.sleeps > a.sleeps ? double(b.sleptNs - a.sleptNs) / 1e6 / double(b.sleeps - a.sleeps) : 0.0);
}

// The [graphics] table of a case: the internal resolution (0: "window") and
// the scale filter.
std::string GraphicsSettings(int64_t internal, bool nearest) {
    std::string t = "[graphics]\n";
    if (internal > 0) t += "internal_resolution = \"" + std::to_string(internal) + "x\"\n";
    if (nearest) t += "scale_filter = \"nearest\"\n";
    return t;
}

void BM_Play(benchmark::State& state) {
    Script s;
    s.motion = int(state.range(0));
    s.smooth = state.range(1) != 0;
    s.width = int(state.range(2));
    s.settings = GraphicsSettings(state.range(3), state.range(4) != 0);
    Play(state, s);
}
BENCHMARK(BM_Play)
    ->ArgNames({"motion", "smooth", "width", "internal", "nearest"})
    ->ArgsProduct({{0, 1, 2}, {0, 1}, {640}, {0}, {0}})
    ->ArgsProduct({{1}, {0, 1}, {1280}, {0, 2}, {0}})
    ->ArgsProduct({{1}, {0, 1}, {1280}, {2}, {1}})
    ->Iterations(1)
    ->Unit(benchmark::kSecond)
    ->UseRealTime();

void BM_SmoothMotionWork(benchmark::State& state) {
    g_virtual = true;
    Script s;
    s.smooth = state.range(0) != 0;
    s.motion = int(state.range(1));
    s.width = int(state.range(2));
    s.settings = std::string(state.range(5) != 0 ? "smooth_motion_camera_only = true\n" : "") +
                 GraphicsSettings(state.range(3), state.range(4) != 0);
    Play(state, s);
    g_virtual = false;
}
BENCHMARK(BM_SmoothMotionWork)
    ->ArgNames({"smooth", "motion", "width", "internal", "nearest", "camera"})
    ->ArgsProduct({{0, 1}, {0, 1, 2}, {640}, {0}, {0}, {0}})
    ->ArgsProduct({{1}, {0, 1, 2}, {640}, {0}, {0}, {1}})
    ->ArgsProduct({{0, 1}, {1}, {1280}, {0, 2}, {0}, {0}})
    ->ArgsProduct({{0, 1}, {1}, {1280}, {2}, {1}, {0}})
    ->Iterations(1)
    ->Unit(benchmark::kSecond)
    ->UseRealTime();

// BM_SmoothModelsCost/<motion>: the work cases' script played with smooth
// motion's moving models and with camera-only pictures
// (window.smooth_motion_camera_only), in turns, three runs of each, on the
// clock only the pacing moves (every picture between drawn): cpu_ratio, the
// CPU of all threads a game frame costs with models over camera-only (the
// goal: 1.15 at most); for each, presents_per_game_frame and
// cpu_ms_per_game_frame; models_moved_per_pair, the models each pair moved.
void BM_SmoothModelsCost(benchmark::State& state) {
    g_virtual = true;
    Script models, camera;
    models.motion = camera.motion = int(state.range(0));
    camera.settings = "smooth_motion_camera_only = true\n";
    double cpu[2] = {0, 0}, presents[2] = {0, 0}, frames[2] = {0, 0};
    uint64_t moved = 0, pairs = 0;
    for (auto _ : state) {
        for (int round = 0; round < 3; ++round)
            for (int k = 0; k < 2; ++k) {
                std::string why;
                const uint64_t moved0 = SmoothCounters.modelsMoved, pairs0 = SmoothCounters.pairs;
                if (!PlayOnce(k == 0 ? camera : models, why)) {
                    state.SkipWithError(why.c_str());
                    g_virtual = false;
                    return;
                }
                cpu[k] += g_run.cpu;
                presents[k] += double(g_run.presents);
                frames[k] += double(g_run.frames);
                if (k == 1) moved += SmoothCounters.modelsMoved - moved0, pairs += SmoothCounters.pairs - pairs0;
            }
    }
    g_virtual = false;
    if (frames[0] <= 0 || frames[1] <= 0 || cpu[0] <= 0) return;
    state.counters["cpu_ratio"] = benchmark::Counter((cpu[1] / frames[1]) / (cpu[0] / frames[0]));
    state.counters["cpu_ms_per_game_frame_camera"] = benchmark::Counter(1000.0 * cpu[0] / frames[0]);
    state.counters["cpu_ms_per_game_frame_models"] = benchmark::Counter(1000.0 * cpu[1] / frames[1]);
    state.counters["presents_per_game_frame_camera"] = benchmark::Counter(presents[0] / frames[0]);
    state.counters["presents_per_game_frame_models"] = benchmark::Counter(presents[1] / frames[1]);
    state.counters["models_moved_per_pair"] = benchmark::Counter(pairs ? double(moved) / double(pairs) : 0.0);
}
BENCHMARK(BM_SmoothModelsCost)
    ->ArgNames({"motion"})
    ->Arg(0)
    ->Arg(2)
    ->Iterations(1)
    ->Unit(benchmark::kSecond)
    ->UseRealTime();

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

#ifdef DUSKMOOR_RAM_SHADOW_PROBE_BUILT
// The shadow's own cost per access, apart from the game: one game frame's
// worth of the accesses the work case counts (33 thousand 32-bit loads, 20
// thousand 32-bit stores, 9 thousand narrow stores) as copies of words
// through a 64 KB stretch of RAM (a packet buffer's size), arg 1 through the
// shadow's accessors, arg 0 through plain ones. Their difference over the
// accesses of a frame is what the shadow adds to every game frame.
#undef Ram_Read32
#undef Ram_Write32
#undef Ram_Write16
void BM_RamShadowAccess(benchmark::State& state) {
    const bool shadow = state.range(0) != 0;
    constexpr uint32_t BASE = 0x80100000, SPAN = 0x10000;
    uint32_t sum = 0;
    for (auto _ : state) {
        uint32_t a = 0;
        for (uint32_t i = 0; i < 20000; ++i) {
            const uint32_t from = BASE + ((a * 4) & (SPAN - 1)), to = BASE + (((a + 777) * 4) & (SPAN - 1));
            a += 13;
            if (shadow) {
                const uint32_t v = RamShadow_Read32(ConsoleRAM, from);
                sum += RamShadow_Read32(ConsoleRAM, from + 4);
                if (i % 3 == 0) sum += RamShadow_Read32(ConsoleRAM, from + 8);
                RamShadow_Write32(ConsoleRAM, to, v);
                if (i % 2 == 0) RamShadow_Write16(ConsoleRAM, to + 6, uint16_t(v));
            } else {
                const uint32_t v = Ram_Read32(ConsoleRAM, from);
                sum += Ram_Read32(ConsoleRAM, from + 4);
                if (i % 3 == 0) sum += Ram_Read32(ConsoleRAM, from + 8);
                Ram_Write32(ConsoleRAM, to, v);
                if (i % 2 == 0) Ram_Write16(ConsoleRAM, to + 6, uint16_t(v));
            }
        }
        benchmark::DoNotOptimize(sum);
        benchmark::ClobberMemory();
    }
    state.counters["accesses"] = 20000.0 + 20000.0 + 20000.0 / 3 + 10000.0;
}
BENCHMARK(BM_RamShadowAccess)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);
#endif

}  // namespace

BENCHMARK_MAIN();
