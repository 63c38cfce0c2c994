// Game frames of the demo disc's map 0, booted as the program boots it
// (generated image, loader, function map, platform layer, the game's start
// routine), measured from the main loop once the map has faded in; the
// title menu is passed with the confirm key. Two places:
//   BM_GameFrame      the new game's view of the hall from the spawn: one
//                     whole scene pass per iteration, in the order
//                     RenderGameFrame runs it;
//   BM_GameFrameBusy  the busiest place of the map: the player south-west
//                     of the golem, facing it and the hall's walls,
//                     the golem awake and fighting, the player's swings
//                     and bolts on the pad (the magic button every 24
//                     frames, the attack every 16), the HUD up. One whole
//                     frame of the game's loop per iteration, its update
//                     steps included; the player's HP, MP and magic gauge
//                     and the golem's HP are topped up between frames so
//                     that the fight goes on.
// Counters, per frame:
//   game_cpu_us   the main thread's CPU time of the game's own work (the
//                 busy case: objects, player, enemies, effects, the map's
//                 hook, the view and the listener, the disc and sound
//                 services; both: camera, textures, HUD, visible tiles,
//                 weapon, HUD models and sprites, map, world entities,
//                 overlays, their packets built);
//   logic_cpu_us  (busy) the update steps' part of game_cpu_us;
//   end_cpu_us    the main thread's CPU time of the frame's end: the
//                 ordering-table walk through the platform's packet parser
//                 into draw batches, the GL submission, the sound ticks;
//   and the iteration's wall time (with glFinish), which adds llvmpipe's
//   drawing on its own threads: the frame's wall time.
// The pacing is a clock that never waits (the 50 ms frame pace is the
// game's, not its cost). Each case boots the game afresh.
// Run under a display (xvfb-run) with LIBGL_ALWAYS_SOFTWARE=1 for llvmpipe.
#include <SDL.h>
#include <benchmark/benchmark.h>

#include <cstring>
#include <ctime>
#include <filesystem>
#include <string>

#include "app/startup.h"
#include "console/gpu/ordering_table.h"
#include "console/system/exe_entry.h"
#include "console/system/vsync.h"
#include "core/call.h"
#include "core/console_ram.h"
#include "game/core/body_collision.h"
#include "game/core/game_globals.h"
#include "game/core/game_main.h"
#include "game/core/map_load.h"
#include "game/core/sound_effects.h"
#include "game/core/sound_system.h"
#include "game/menus/menu_frame.h"
#include "game/objects/effect.h"
#include "game/objects/effect_pool.h"
#include "game/objects/enemy.h"
#include "game/objects/enemy_spawn.h"
#include "game/objects/object_update.h"
#include "game/player/controller.h"
#include "game/player/player_record.h"
#include "game/player/spells.h"
#include "game/player/player_spawn.h"
#include "game/render/anim_cache.h"
#include "game/render/entity_draw.h"
#include "game/render/graphics.h"
#include "game/render/hud.h"
#include "game/render/map_lighting.h"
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
#include "tools/lib/demo_effects.h"
#include "tools/lib/demo_enemies.h"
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
    // The program's own start-up.
    if (!Program_Start(g_cpu)) {
        why = "the program did not start (run under xvfb-run)";
        return false;
    }
    return true;
}

struct Run {
    benchmark::State* state = nullptr;
    double gameCpu = 0, logicCpu = 0, endCpu = 0;
    uint32_t packets = 0, packetBytes = 0;
    double effects = 0, enemyActive = 0;
};

// One scene pass in RenderGameFrame's order, the frame's end timed apart.
void Frame(Run& r, uint32_t eye, uint32_t angles) {
    uint8_t* ram = ConsoleRAM;
    CpuState& cpu = g_cpu;
    const double c0 = ThreadCpuSeconds();
    Scene_Prepare(ram, cpu, eye, angles);
    const double c1 = ThreadCpuSeconds();
    Core_Call(ram, cpu, BeginFrame);  // the platform's frame begin
    const double c2 = ThreadCpuSeconds();
    Scene_Draw(ram, cpu);
    const uint32_t buffer = Ram_Read32(ram, CURRENT_PACKET_BUFFER);
    r.packetBytes = Ram_Read32(ram, buffer + PB_CURRENT) - Ram_Read32(ram, buffer + PB_START);
    const double c3 = ThreadCpuSeconds();
    Core_Call(ram, cpu, EndFrame);
    const double c4 = ThreadCpuSeconds();
    Scene_Finish(ram, cpu);
    const double c5 = ThreadCpuSeconds();
    gl::Finish();
    r.gameCpu += (c1 - c0) + (c3 - c2) + (c5 - c4);
    r.endCpu += c4 - c3;
    r.packets = LastOtWalkPackets;
}

// The game loop's frame before its scene pass, the loop's own steps.
void UpdateSteps(Run& r, uint32_t eye, uint32_t angles) {
    const double c0 = ThreadCpuSeconds();
    GameLoop_UpdateFrame(ConsoleRAM, g_cpu, eye, angles);
    const double c1 = ThreadCpuSeconds();
    r.logicCpu += c1 - c0;
    r.gameCpu += c1 - c0;
}

// The title menu and the language choice before the loop: the confirm
// key (space) pressed for two menu frames and let go for two, which takes
// the first entry of each (a new game in language 0).
uint8_t g_keys[SDL_NUM_SCANCODES] = {};
void PlayMenus(uint8_t*, CpuState&, uint32_t frame, void*) {
    g_keys[SDL_SCANCODE_SPACE] = frame >= 2 && (frame - 2) % 4 < 2 ? 1 : 0;
}

// The mouse's buttons as the pad reads them (left: attack, right: magic).
uint32_t g_mouseButtons = 0;
uint32_t ReadMouse(int* dx, int* dy) {
    *dx = 0;
    *dy = 0;
    return g_mouseButtons;
}

bool InLoopQuiet(uint8_t*, CpuState& cpu, uint32_t frame, void* context) {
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

// Moves the player between two frames as a warp does, its footprint with
// it, standing on the floor and facing yaw.
void MovePlayer(uint8_t* ram, CpuState& cpu, int32_t x, int32_t z, int16_t yaw) {
    constexpr uint32_t P = PLAYER_RECORD;
    Core_Call(ram, cpu, MarkFootprint,
              {Ram_Read32(ram, P + PLAYER_X), Ram_Read32(ram, P + PLAYER_Z), 800, uint32_t(-1)});
    Ram_Write32(ram, P + PLAYER_X, uint32_t(x));
    Ram_Write32(ram, P + PLAYER_Z, uint32_t(z));
    Ram_Write16(ram, P + PLAYER_YAW, uint16_t(yaw));
    Ram_Write16(ram, P + PLAYER_PITCH, 0);
    Core_Call(ram, cpu, MarkFootprint, {uint32_t(x), uint32_t(z), 800, 1});
}

// The golem wakes when the player comes into its ring from outside (one
// already inside it when the map starts holds it asleep): first the ring's
// edge, two tiles south of its home; once it is up, the fight's place:
// south-west of it, facing north-east towards it. The bolt is learned and
// chosen as the magic.
const uint32_t GOLEM = EnemySlotAddr(tools::DEMO_ENEMY_SLOT);
void PlaceAtTheRing(uint8_t* ram, CpuState& cpu) {
    MovePlayer(ram, cpu, tools::DEMO_ENEMY_HOME_X, tools::DEMO_ENEMY_HOME_Z + 4400, 2048);
    Ram_Write8(ram, SpellRecordAddr(tools::DEMO_SPELL_BOLT) + SPELL_LEARNED, 1);
    Ram_Write8(ram, PLAYER_RECORD + PLAYER_MAGIC_SPELL, uint8_t(tools::DEMO_SPELL_BOLT));
}
void PlaceAtTheFight(uint8_t* ram, CpuState& cpu) {
    MovePlayer(ram, cpu, tools::DEMO_ENEMY_HOME_X - 2890, tools::DEMO_ENEMY_HOME_Z + 4869, 2537);
}

// Between two frames of the fight: the pad's script for frame n and the
// top-ups that keep both sides in it (untimed).
void FightScript(uint8_t* ram, uint32_t n) {
    constexpr uint32_t P = PLAYER_RECORD;
    Ram_Write16(ram, P + PLAYER_HP, Ram_Read16(ram, P + PLAYER_MAX_HP));
    Ram_Write16(ram, P + PLAYER_MP, Ram_Read16(ram, P + PLAYER_MAX_MP) > 20 ? Ram_Read16(ram, P + PLAYER_MAX_MP) : 20);
    Ram_Write16(ram, GOLEM + ENEMY_HP, tools::DEMO_ENEMY_HP);
    g_mouseButtons = 0;
    if (n % 24 < 3) {
        Ram_Write16(ram, P + PLAYER_MAGIC_GAUGE, SPELL_GAUGE_FULL);
        g_mouseButtons |= SDL_BUTTON(SDL_BUTTON_RIGHT);
    }
    if (n % 16 >= 8 && n % 16 < 10) g_mouseButtons |= SDL_BUTTON(SDL_BUTTON_LEFT);
}

uint32_t LiveEffects(const uint8_t* ram) {
    uint32_t n = 0;
    for (uint32_t i = 0; i < EFFECT_SLOT_COUNT; ++i)
        if (Ram_Read8(ram, EffectSlotAddr(i) + EFFECT_KIND) != EFFECT_FREE) ++n;
    return n;
}

// Frames of the game's own loop before the measured ones: the golem wakes
// when the player is in its ring, then fights for a while.
constexpr uint32_t WAKE_BOUND = 200;
constexpr uint32_t FIGHT_WARM_UP = 40;

struct BusyRun : Run {
    uint32_t awakeAt = 0;
    bool failed = false;
};

bool InLoopBusy(uint8_t* ram, CpuState& cpu, uint32_t frame, void* context) {
    g_keys[SDL_SCANCODE_SPACE] = 0;
    BusyRun& r = *static_cast<BusyRun*>(context);
    if (frame == 2) PlaceAtTheRing(ram, cpu);
    if (frame < 3) return true;
    if (r.awakeAt == 0) {
        if (Ram_Read8(ram, GOLEM + ENEMY_ACTIVITY) == ENEMY_ACTIVITY_ACTIVE) {
            r.awakeAt = frame;
            PlaceAtTheFight(ram, cpu);
        }
        if (frame > WAKE_BOUND) {
            r.failed = true;
            return false;
        }
        return true;
    }
    FightScript(ram, frame);
    if (frame < r.awakeAt + FIGHT_WARM_UP) return true;
    // The measured frames, the loop's own steps one frame after another.
    Core_StackFrame pair(cpu, 32);
    const uint32_t eye = pair.Base(), angles = pair.Base() + 16;
    Core_Call(ram, cpu, GetPlayerView, {eye, angles});
    uint32_t n = frame;
    for (auto _ : *r.state) {
        FightScript(ram, n++);
        UpdateSteps(r, eye, angles);
        Frame(r, eye, angles);
        r.effects += LiveEffects(ram);
        r.enemyActive += Ram_Read8(ram, GOLEM + ENEMY_ACTIVITY) == ENEMY_ACTIVITY_ACTIVE ? 1 : 0;
    }
    return false;
}

// Boots, runs the game with the loop's frame hook until the hook ends it,
// and shuts down.
void RunGame(benchmark::State& state, GameFrameHook hook, Run& r) {
    std::string why;
    if (!Boot(why)) {
        state.SkipWithError(why.c_str());
        return;
    }
    r.state = &state;
    const uint8_t* keyboard = PadKeyboardState;
    std::memset(g_keys, 0, sizeof(g_keys));
    g_mouseButtons = 0;
    ZerI_Pad_SetKeyboardState(g_keys);
    ZerI_Pad_SetMouseReader(ReadMouse);
    MenuFrame_SetHook(PlayMenus, nullptr);
    GameLoop_SetFrameHook(hook, &r);
    ExeEntry(ConsoleRAM, g_cpu);
    GameLoop_SetFrameHook(nullptr, nullptr);
    MenuFrame_SetHook(nullptr, nullptr);
    ZerI_Pad_SetMouseReader(nullptr);
    ZerI_Pad_SetKeyboardState(keyboard);
    Program_Shutdown();
    VSync_UseHostTiming();
    g_CpuState = nullptr;
}

void Report(benchmark::State& state, const Run& r) {
    const double n = double(state.iterations());
    if (n == 0) return;
    state.counters["game_cpu_us"] = benchmark::Counter(r.gameCpu * 1e6 / n);
    state.counters["end_cpu_us"] = benchmark::Counter(r.endCpu * 1e6 / n);
    state.counters["packets"] = double(r.packets);
    state.counters["packet_bytes"] = double(r.packetBytes);
}

void BM_GameFrame(benchmark::State& state) {
    Run r;
    RunGame(state, InLoopQuiet, r);
    Report(state, r);
}
BENCHMARK(BM_GameFrame)->Iterations(300)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_GameFrameBusy(benchmark::State& state) {
    BusyRun r;
    RunGame(state, InLoopBusy, r);
    if (r.failed) {
        state.SkipWithError("the golem did not wake");
        return;
    }
    Report(state, r);
    const double n = double(state.iterations());
    if (n == 0) return;
    state.counters["logic_cpu_us"] = benchmark::Counter(r.logicCpu * 1e6 / n);
    state.counters["effects"] = benchmark::Counter(r.effects / n);
    state.counters["golem_awake"] = benchmark::Counter(r.enemyActive / n);
}
BENCHMARK(BM_GameFrameBusy)->Iterations(300)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
