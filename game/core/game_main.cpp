/*
 * Brings the console libraries up, builds the game's starting state in RAM, then runs frames until
 * an exit code appears. GameMain starts the libraries and calls GameLoop, which runs
 * StartLifeCycle once and then repeats RunFrame. The steps share state through console RAM, so
 * their order matters: tables are cleared before subsystems start, and the map is loaded before
 * its init hook and the player's spawn. Within a frame, GameLoop_UpdateFrame advances the world
 * and fills in the view, and RenderGameFrame then draws from the same eye and angle records on
 * GameLoop's stack.
 */
#include "game/core/game_main.h"

#include "console/cd/cd_library.h"
#include "console/system/heap.h"
#include "console/system/pad_card.h"
#include "console/system/vsync.h"
#include "core/arith.h"
#include "core/call.h"
#include "core/console_ram.h"
#include "core/core_log.h"
#include "core/routine_list.h"
#include "game/core/game_globals.h"
#include "game/core/archive.h"
#include "game/core/disc_queue.h"
#include "game/core/game_heap.h"
#include "game/core/map_load.h"
#include "game/core/progress.h"
#include "game/core/sound_effects.h"
#include "game/core/sound_system.h"
#include "game/menus/title_menu.h"
#include "game/objects/effect.h"
#include "game/objects/effect_pool.h"
#include "game/objects/enemy.h"
#include "game/objects/enemy_spawn.h"
#include "game/objects/object_update.h"
#include "game/objects/world_object.h"
#include "game/player/controller.h"
#include "game/player/player_record.h"
#include "game/player/player_spawn.h"
#include "game/render/graphics.h"
#include "game/render/map_lighting.h"
#include "game/render/model_draw.h"
#include "game/render/overlays.h"
#include "game/render/scene_pass.h"
#include "game/render/scroll_textures.h"
#include "platform/gpu/vram.h"

namespace {

// Both are set together by GameLoop_SetFrameHook. The loop reads them again before every frame, so
// a hook can be changed or removed while the loop runs.
GameFrameHook g_frameHook = nullptr;
void* g_frameHookContext = nullptr;

constexpr uint32_t VIDEO_MODE_PAL = 1;
constexpr uint32_t PAD_PORT_MODE = 0;
constexpr uint32_t CARD_START_MODE = 1;


// The memory card's event words.
constexpr uint32_t CARD_EVENT_WORDS = 0x800763D8;
// One 32-bit word per event: StartLifeCycle zeroes 0x800763D8 through 0x800763E4 and the bytes of
// that last word, 16 bytes in all.
constexpr uint32_t CARD_EVENT_COUNT = 4;


// The return address of the hook calls: inside GameLoop.
constexpr uint32_t GAME_LOOP_ADDRESS = 0x80013ACC;

// The map's five scrolling textures: x, y, a2, a3; mode, width, height.
struct ScrollingTexture {
    // The field order is the argument order StartLifeCycle uses for AddScrollingTexture, so the
    // two must change together.
    uint32_t x, y, a2, a3, mode, width, height;
};
constexpr ScrollingTexture SCROLLING_TEXTURES[] = {
    {320, 256, 0, 1, 1, 64, 64}, {408, 448, 0, 1, 1, 32, 32}, {416, 448, 0, 4, 1, 32, 32},
    {336, 320, 0, 2, 1, 64, 64}, {336, 256, 0, 4, 1, 64, 64},
};

// The eye position and the view angles: two 16-byte records on the stack.
constexpr uint32_t VIEW_PAIR_BYTES = 32;

// The count is in 32-bit words, not bytes: PlayerRecord's 89 words clear 356 bytes.
void ClearWords(uint8_t* ram, uint32_t start, uint32_t words) { Ram_Fill(ram, start, 0, size_t(words) * 4); }

// The language as one halfword, bounded to the three the game has.
uint32_t Language(const uint8_t* ram) {
    const uint32_t l = Ram_Read16(ram, PLAYER_RECORD + PLAYER_LANGUAGE);
    // A value past the last language becomes the last one, so a stored 7 gives 2.
    return l < PLAYER_LANGUAGE_COUNT ? l : PLAYER_LANGUAGE_COUNT - 1;
}

// Runs once per GameLoop call, before the first frame. The clearing has to come first: later steps
// write their starting values into the same areas, and clearing afterwards would wipe them.
void StartLifeCycle(uint8_t* ram, CpuState& cpu) {
    // 1-2. The game's RAM tables.
    ClearWords(ram, MAP_LOAD_BLOCK, MAP_LOAD_BLOCK_WORDS);
    for (const ClearedArea& a : LIFE_CYCLE_CLEARED_AREAS) ClearWords(ram, a.start, a.words);
    // 3.
    Ram_Write8(ram, LOADING_ANIMATION_ENABLED, 1);
    // 4. The disc request queue, empty (the queue's own start-up steps).
    Core_Call(ram, cpu, CdQueue_Init);
    // 5.
    Core_Call(ram, cpu, InitGraphics);
    Core_Call(ram, cpu, InitSoundSystem);
    // 6. No objects.
    for (uint32_t i = 0; i < WORLD_OBJECT_COUNT; ++i) {
        const uint32_t o = WorldObjectAddr(i);
        Ram_Write8(ram, o + OBJECT_CLASS, OBJECT_CLASS_NONE);
        Ram_Write16(ram, o + OBJECT_TYPE_ID, OBJECT_TYPE_NONE);
        Ram_Write32(ram, o + OBJECT_ANIM_OWNER, 0);
        Ram_Write32(ram, o + OBJECT_PARAM0, 0);
        Ram_Write32(ram, o + OBJECT_PARAM4, 0);
    }
    Ram_Write16(ram, OBJECT_SERIAL_POOL_EFFECT, 0);
    Ram_Write32(ram, OBJECT_SERIAL_POOL_DROP, 0);  // and the projectile pool's beside it
    // 7. No enemies.
    for (uint32_t i = 0; i < ENEMY_SLOT_COUNT; ++i) {
        const uint32_t e = EnemySlotAddr(i);
        Ram_Write8(ram, e + ENEMY_KIND, ENEMY_KIND_FREE);
        Ram_Write8(ram, e + ENEMY_ACTIVITY, 0);
        Ram_Write32(ram, e + ENEMY_ANIM_OWNER, 0);
    }
    Ram_Write8(ram, ENEMY_COLLISION_MASK, 0);
    Ram_Write32(ram, ENEMY_FRAME_COUNTER, 0);
    // 8. No effects.
    for (uint32_t i = 0; i < EFFECT_SLOT_COUNT; ++i) Ram_Write8(ram, EffectSlotAddr(i) + EFFECT_KIND, EFFECT_FREE);
    // 9.
    Core_Call(ram, cpu, LoadStartupData);
    // New-game values go in before the menu runs. After the menu, this reset would overwrite a
    // save chosen there.
    Core_Call(ram, cpu, NewGameReset);
    // 10.
    for (uint32_t i = 0; i < CARD_EVENT_COUNT; ++i) Ram_Write32(ram, CARD_EVENT_WORDS + 4 * i, 0);
    // 11.
    Core_Call(ram, cpu, ResetMapLighting);
    Ram_Write32(ram, LIGHT_DIRTY_FLAG, 1);
    Core_Call(ram, cpu, RotateLightMatrices);
    // 12.
    Ram_Write8(ram, LOADING_ANIMATION_ENABLED, 0);
    GR_VramClear(VramRect{0, 0, 320, 480}, 0, 0, 0);
    // 13. The title menu; a save it chose is already in RAM.
    if (S32(Core_Call(ram, cpu, ShowLoadOrNewGameMenu)) != TITLE_RESULT_NEW_GAME)
        Core_Call(ram, cpu, LoadSave);
    // 14. Talk files, and the language's own data.
    Core_Call(ram, cpu, LoadTalkFiles);
    // Read only after the menu and LoadSave have run, so the language they leave in the player
    // record is the one used.
    const uint32_t language = Ram_Read16(ram, PLAYER_RECORD + PLAYER_LANGUAGE);
    if (language == 1 || language == 2) Core_Call(ram, cpu, LoadLanguageData);
    // 15. The first map, synchronously.
    Core_Log("InitTileMap\n");
    Map_LoadCurrentMapNow(ram, cpu);
    // 16-17.
    Ram_Write32(ram, TMD_SLOT_TABLE, MAP_TILE_MODEL);
    // The init hook runs with the map already in RAM, which is why the load above has to finish at
    // once, and before the player is spawned.
    Map_CallHook(ram, cpu, MAP_HOOK_ON_INIT, GAME_LOOP_ADDRESS);
    // 18.
    Core_Call(ram, cpu, Player_Spawn);
    // 19.
    for (const ScrollingTexture& t : SCROLLING_TEXTURES)
        Core_Call(ram, cpu, AddScrollingTexture, {t.x, t.y, t.a2, t.a3, t.mode, t.width, t.height});
    // 20. The database's read area becomes the model-pack heap: one free
    // block and its end marker.
    Ram_Write8(ram, MODEL_PACK_HEAP + BLOCK_STATE, BLOCK_FREE);
    // The 16 bytes taken off are the block's 12-byte header and the 4-byte end marker: 0x5F000 -
    // 16 = 0x5EFF0 data bytes. Header plus data then end exactly where the marker is written, so a
    // walk by block sizes lands on it.
    Ram_Write32(ram, MODEL_PACK_HEAP + BLOCK_SIZE, MODEL_PACK_HEAP_SIZE - 16);
    Ram_Write8(ram, MODEL_PACK_HEAP + MODEL_PACK_HEAP_SIZE - 4, BLOCK_END);
    // 21.
    Core_Call(ram, cpu, FadeScreen, {TINT_FADE_FROM_BLACK, 4096, 0, uint32_t(-128)});
    // 22.
    Ram_Write32(ram, EXIT_CODE, 0);
}

}  // namespace

// One frame's steps 1-13: everything before the scene pass.
void GameLoop_UpdateFrame(uint8_t* ram, CpuState& cpu, uint32_t eye, uint32_t angles) {
    Core_Call(ram, cpu, ResetMapLighting);
    Core_Call(ram, cpu, UpdateObjects);
    Core_Call(ram, cpu, _ControllerInput);
    Core_Call(ram, cpu, UpdateEnemies);
    Core_Call(ram, cpu, UpdateEffects);
    Ram_Write8(ram, PLAYER_RECORD + PLAYER_ALL_AI, 0);
    Map_CallHook(ram, cpu, MAP_HOOK_ON_FRAME, GAME_LOOP_ADDRESS, 0);
    Core_Call(ram, cpu, Map_Load);
    // The view is built after the updates above, so the sound listener and later the renderer use
    // this frame's position. Moved earlier, both would lag a frame behind.
    Core_Call(ram, cpu, GetPlayerView, {eye, angles});
    Core_Call(ram, cpu, UpdateSoundListener, {eye, angles});
    Core_Call(ram, cpu, RotateLightMatrices);
    Core_Call(ram, cpu, CdQueue_Service);
    Core_Call(ram, cpu, TransferSoundBank);
}

namespace {

// One frame, steps 1-14.
void RunFrame(uint8_t* ram, CpuState& cpu, uint32_t eye, uint32_t angles) {
    GameLoop_UpdateFrame(ram, cpu, eye, angles);
    Core_Call(ram, cpu, RenderGameFrame, {eye, angles});
}

}  // namespace

void GameLoop_SetFrameHook(GameFrameHook hook, void* context) {
    g_frameHook = hook;
    g_frameHookContext = context;
}

void GameMain(uint8_t* ram, CpuState& cpu) {
    Core_Call(ram, cpu, Heap_Init, {GAME_HEAP_START, GAME_HEAP_SIZE});
    Core_Call(ram, cpu, SwapVideoMode, {VIDEO_MODE_PAL});
    Core_Call(ram, cpu, Cd_Start);
    Core_Call(ram, cpu, InitPadPorts, {PAD_PORT_MODE});
    Core_Call(ram, cpu, InitCARD, {CARD_START_MODE});
    Core_Call(ram, cpu, GameLoop, {2});
}

void GameLoop(uint8_t* ram, CpuState& cpu) {
    // The view pair lives in this stack frame for the whole loop, the eye at offset 0 and the
    // angles at offset 16. Every frame gets these addresses, so the storage must outlast the loop.
    Core_StackFrame frame(cpu, VIEW_PAIR_BYTES);
    const uint32_t eye = frame.Base(), angles = frame.Base() + 16;
    // Until the player's view is built the pair keeps what it was given
    // here: the origin, looking ahead.
    Ram_Fill(ram, eye, 0, VIEW_PAIR_BYTES);

    StartLifeCycle(ram, cpu);

    // StartLifeCycle ends by zeroing the exit code, so a leftover value cannot stop the loop
    // before its first frame. The code is tested between frames: a frame that sets it still runs
    // to its end, rendering included.
    for (uint32_t n = 0; int32_t(Ram_Read32(ram, EXIT_CODE)) == 0; ++n) {
        if (g_frameHook && !g_frameHook(ram, cpu, n, g_frameHookContext)) return;
        RunFrame(ram, cpu, eye, angles);
    }

    const int32_t code = int32_t(Ram_Read32(ram, EXIT_CODE));
    // Other nonzero codes also end the loop but leave the exit record as it was.
    if (code == EXIT_CODE_END) {
        Ram_Write8(ram, EXIT_RECORD_KIND, 2);
        Ram_Write8(ram, EXIT_RECORD_PARAMETER, uint8_t(Language(ram)));
    } else if (code == EXIT_CODE_QUIT) {
        Ram_Write8(ram, EXIT_RECORD_KIND, 0);
        Ram_Write8(ram, EXIT_RECORD_PARAMETER, 1);
    }
}

DM_ROUTINES(DM_ROUTINE(0x80013A5C, GameMain), DM_ROUTINE(0x80013ACC, GameLoop));
