// A game frame of the demo disc's map 0, booted as the program boots it
// (generated image, loader, function map, platform layer, the game's start
// routine) and measured from the main loop once the map has faded in.
// Each iteration is one whole scene pass from the new game's eye, in the
// order RenderGameFrame runs it, split in two:
//   game_cpu_us  the main thread's CPU time of the game's own work: camera,
//                textures, HUD, visible tiles, weapon, HUD models and
//                sprites, map, world entities, overlays (packets built);
//   end_cpu_us   the main thread's CPU time of the frame's end: the
//                ordering-table walk through the platform's packet parser
//                into draw batches, and the GL submission;
//   and the iteration's wall time (with glFinish), which adds llvmpipe's
//   drawing on its own threads.
// The pacing is a clock that never waits (the 50 ms frame pace is the
// game's, not its cost); the title menu is passed with the confirm key.
// Run under a display (xvfb-run) with LIBGL_ALWAYS_SOFTWARE=1 for llvmpipe.
#include <SDL.h>
#include <benchmark/benchmark.h>

#include <cstring>
#include <ctime>
#include <filesystem>
#include <string>

#include "console/gpu/ordering_table.h"
#include "console/system/exe_entry.h"
#include "console/system/vsync.h"
#include "core/call.h"
#include "core/console_ram.h"
#include "core/disc_image.h"
#include "core/function_map.h"
#include "core/loader.h"
#include "game/core/game_main.h"
#include "game/menus/menu_frame.h"
#include "game/player/player_spawn.h"
#include "game/render/anim_cache.h"
#include "game/render/entity_draw.h"
#include "game/render/graphics.h"
#include "game/render/hud.h"
#include "game/render/map_draw.h"
#include "game/render/overlays.h"
#include "game/render/scene_pass.h"
#include "game/render/scroll_textures.h"
#include "game/render/vertex_cache.h"
#include "game/render/visible_tiles.h"
#include "game/core/disc_queue.h"
#include "platform/gpu/gpu_state.h"
#include "platform/input/pad.h"
#include "platform/render/gl_api.h"
#include "platform/system/zeri_system.h"
#include "tools/lib/demo_disc.h"
#include "tools/lib/disc_writer.h"

namespace {

uint64_t g_now = 0;
CpuState g_cpu{};

double ThreadCpuSeconds() {
    timespec t;
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) + t.tv_nsec * 1e-9;
}

bool Boot(std::string& why) {
    const std::filesystem::path dir = std::filesystem::temp_directory_path() / "dm_bench_game_frame";
    std::filesystem::create_directories(dir);
    std::filesystem::current_path(dir);
    if (!tools::WriteFileBytes((dir / "Duskmoor.bin").string(), tools::BuildDemoDisc())) {
        why = "cannot write the demo disc";
        return false;
    }
    VSync_SetTiming({[] { return g_now += 50000000ull; }, [](uint32_t) {}, [] {}});
    std::memset(&g_cpu, 0, sizeof(g_cpu));
    g_CpuState = &g_cpu;
    if (!Disc_Open("Duskmoor.bin") || !Loader_LoadExe(g_cpu)) {
        why = "GAME.EXE did not load";
        return false;
    }
    Core_InitFunctionMap();
    g_cpu[SP] = 0x801F0000;
    g_cpu[GP] = 0x800762C0;
    if (!ZerI_Initialise("Duskmoor game frame bench")) {
        why = "no platform (run under xvfb-run)";
        return false;
    }
    g_ZerI_Memory = ConsoleRAM;
    ZerI_Pad_Update();
    return true;
}

struct Run {
    benchmark::State* state = nullptr;
    double gameCpu = 0, endCpu = 0;
    uint32_t packets = 0, packetBytes = 0;
};

// One scene pass in RenderGameFrame's order, the frame's end timed apart.
void Frame(Run& r, uint32_t eye, uint32_t angles) {
    uint8_t* ram = ConsoleRAM;
    CpuState& cpu = g_cpu;
    const double c0 = ThreadCpuSeconds();
    Core_Call(ram, cpu, UpdateCamera, {eye, angles});
    Core_Call(ram, cpu, UpdateScrollingTextures);
    Core_Call(ram, cpu, UpdateHudMessages);
    Core_Call(ram, cpu, UpdateVisibleTiles);
    const double c1 = ThreadCpuSeconds();
    Core_Call(ram, cpu, BeginFrame);  // the platform's frame begin
    const double c2 = ThreadCpuSeconds();
    Core_Call(ram, cpu, AnimCacheAge);
    Core_Call(ram, cpu, DrawWeaponModel);
    Hud_WriteValues(ram);
    Core_Call(ram, cpu, DrawHudModels);
    Core_Call(ram, cpu, ShowMouseNotice);
    Core_Call(ram, cpu, DrawMap);
    Core_Call(ram, cpu, DrawWorldEntities);
    Core_Call(ram, cpu, DrawBandOverlay1);
    Core_Call(ram, cpu, DrawBandOverlay2);
    Core_Call(ram, cpu, DrawScreenTint);
    Core_Call(ram, cpu, DrawScreenFlash);
    const uint32_t buffer = Ram_Read32(ram, CURRENT_PACKET_BUFFER);
    r.packetBytes = Ram_Read32(ram, buffer + PB_CURRENT) - Ram_Read32(ram, buffer + PB_START);
    const double c3 = ThreadCpuSeconds();
    Core_Call(ram, cpu, EndFrame);
    const double c4 = ThreadCpuSeconds();
    Ram_Write32(ram, CD_FRAME_TICKS, 0);
    Core_Call(ram, cpu, AnimCacheFreeUnused);
    const double c5 = ThreadCpuSeconds();
    gl::Finish();
    r.gameCpu += (c1 - c0) + (c3 - c2) + (c5 - c4);
    r.endCpu += c4 - c3;
    r.packets = LastOtWalkPackets;
}

// The title menu and the language choice before the loop: the confirm
// key (space) pressed for two menu frames and let go for two, which takes
// the first entry of each (a new game in language 0).
uint8_t g_keys[SDL_NUM_SCANCODES] = {};
void PlayMenus(uint8_t*, CpuState&, uint32_t frame, void*) {
    g_keys[SDL_SCANCODE_SPACE] = frame >= 2 && (frame - 2) % 4 < 2 ? 1 : 0;
}

bool InLoop(uint8_t*, CpuState& cpu, uint32_t frame, void* context) {
    g_keys[SDL_SCANCODE_SPACE] = 0;
    Run& r = *static_cast<Run*>(context);
    if (frame < 3) return true;
    // The new game's view of the hall: the eye the loop draws from.
    Core_StackFrame pair(cpu, 32);
    const uint32_t eye = pair.Base(), angles = pair.Base() + 16;
    Core_Call(ConsoleRAM, cpu, GetPlayerView, {eye, angles});
    for (auto _ : *r.state) Frame(r, eye, angles);
    return false;
}

void BM_GameFrame(benchmark::State& state) {
    static bool booted = false;
    static std::string why;
    if (!booted && !Boot(why)) {
        state.SkipWithError(why.c_str());
        return;
    }
    if (booted) {
        state.SkipWithError("the game runs once per process");
        return;
    }
    booted = true;
    Run r;
    r.state = &state;
    const uint8_t* keyboard = PadKeyboardState;
    ZerI_Pad_SetKeyboardState(g_keys);
    MenuFrame_SetHook(PlayMenus, nullptr);
    GameLoop_SetFrameHook(InLoop, &r);
    ExeEntry(ConsoleRAM, g_cpu);
    GameLoop_SetFrameHook(nullptr, nullptr);
    MenuFrame_SetHook(nullptr, nullptr);
    ZerI_Pad_SetKeyboardState(keyboard);
    const double n = double(state.iterations());
    state.counters["game_cpu_us"] = benchmark::Counter(r.gameCpu * 1e6 / n);
    state.counters["end_cpu_us"] = benchmark::Counter(r.endCpu * 1e6 / n);
    state.counters["packets"] = double(r.packets);
    state.counters["packet_bytes"] = double(r.packetBytes);
    ZerI_Finalise();
    Disc_Close();
    VSync_UseHostTiming();
}
BENCHMARK(BM_GameFrame)->Iterations(300)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
