// An enemy's attack script (action 25) from map data: the action record
// with its key frames and its script of control words, joint numbers and
// data blocks, anywhere in the type data, run by the AI tick for a number
// of frames, its attacks launched by the built EnemyAttack into a free
// effect pool, and the effects the attacks leave updated every frame as the
// game loop does (UpdateEffects: their motion, their hits on the player and
// on a second enemy standing between, which takes their damage), with the
// demo database's spells behind the effect types. Whatever the script
// holds, every burst ends, the script is read only inside the type data,
// and nothing is written outside the enemy
// tables, the grid's footprints, the collision result, the stack and what
// the attacks and their effects touch (the effect pool and its globals, the
// sound effects' voices, the player record, the HUD's messages, the map's
// lights).
//
// Input: u16 the action's offset in the type data, u8 frames, then the
// action record from its first byte (short input read as zeros).
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "core/call.h"
#include "core/console_ram.h"
#include "core/cpu_state.h"
#include "game/core/map_grid.h"
#include "game/core/map_load.h"
#include "game/core/sound_effects.h"
#include "game/objects/effect.h"
#include "game/objects/effect_pool.h"
#include "game/objects/enemy.h"
#include "game/objects/enemy_actions.h"
#include "game/objects/enemy_ai.h"
#include "game/player/player_record.h"
#include "game/render/hud.h"
#include "game/render/map_lighting.h"
#include "tests/fuzz/fuzz_support.h"
#include "tests/fuzz/ram_guard.h"
#include "tests/fuzz/world_fuzz_support.h"
#include "tools/lib/database_writer.h"
#include "tools/lib/demo_enemies.h"
#include "tools/lib/demo_maps.h"
#include "tools/lib/demo_player.h"

namespace {
constexpr uint32_t STACK = fuzz::STACK_TOP;
constexpr uint32_t HOOK_TABLE = 0x80100000, HOOK = 0x80101000;
constexpr size_t HEAD = 3;
constexpr uint32_t SLOT_INDEX = 7;

constexpr RamArea WRITABLE[] = {
    {ENEMY_SLOTS, 0x801779D4 - ENEMY_SLOTS},  // slots, types, type data, the context block
    {MAP_GRID, MAP_GRID_SIZE},                 // footprints
    {COLLISION_CELL, CONTACT_BODY_HEIGHT + 2 - COLLISION_CELL},
    {STACK - 0x1000, 0x1000},
    {EFFECT_POOL, EFFECT_SLOT_COUNT * EFFECT_SLOT_SIZE},
    {CURRENT_SPELL, CURRENT_EFFECT_INDEX + 4 - CURRENT_SPELL},
    {SOUND_EFFECT_VOICES, SOUND_EFFECT_SLOTS * SOUND_EFFECT_SLOT_SIZE},
    // What the effects' update touches: the motion's and trails' globals,
    // the player (the hits), the HUD's message queue, the map's lights.
    {EFFECT_HALF_STEP, 6},
    {TRAIL_BUFFER_INDEX, 4},
    {EFFECT_SOUND_NEXT_TICK, 4},
    {PLAYER_RECORD, 0x164},
    {HUD_MESSAGE_IDS, HUD_MESSAGE_HOLD + 1 - HUD_MESSAGE_IDS},
    {LIGHT_DIRTY_FLAG, LIGHT_RECORDS + LIGHT_RECORD_COUNT * LIGHT_RECORD_SIZE - LIGHT_DIRTY_FLAG},  // flashes
};

void Hook(uint8_t*, CpuState& cpu) { cpu[V0] = 0; }

constexpr uint32_t TARGET_INDEX = 8;

const std::vector<uint8_t>& DemoSpells() {
    static const std::vector<uint8_t> spells = [] {
        tools::GameDatabaseSections db;
        tools::DemoAddDatabaseTables(db);
        return db.spells;
    }();
    return spells;
}

void CheckAt(bool ok, int line) {
    if (ok) return;
    std::fprintf(stderr, "attack_script_fuzz: check at line %d failed\n", line);
    std::abort();
}
#define Check(ok) CheckAt((ok), __LINE__)
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const bool mapped = fuzz::MapProgram({{HOOK, Hook}});
    (void)mapped;
    static RamGuard guard(31, WRITABLE);
    CpuState& cpu = fuzz::FreshRegisters();
    uint8_t* ram = ConsoleRAM;
    guard.Reset(ram);
    fuzzworld::WriteMap0(ram);
    fuzzworld::SetHookTable(ram, HOOK_TABLE, HOOK);
    fuzzworld::PlacePlayer(ram, tools::DEMO_ENEMY_HOME_X + 3000, tools::DEMO_MAP0_FLOOR_Y, tools::DEMO_ENEMY_HOME_Z);

    const uint32_t at = size >= 2 ? uint32_t(data[0] | data[1] << 8) % ENEMY_TYPE_DATA_SIZE : 0;
    const uint32_t frames = size > 2 ? data[2] % 24 + 1 : 4;
    // The golem's type with the action of the input as its only one.
    Ram_Fill(ram, ENEMY_TYPES, 0, ENEMY_TYPE_COUNT * ENEMY_TYPE_SIZE + ENEMY_TYPE_DATA_SIZE);
    for (uint32_t t = 1; t < ENEMY_TYPE_COUNT; ++t) Ram_Write8(ram, EnemyTypeAddr(t) + ENEMY_TYPE_END, ENEMY_TYPE_LIST_END);
    const tools::EnemyTypeRecord type = tools::DemoEnemyType();
    Ram_CopyIn(ram, EnemyTypeAddr(0), type.bytes.data(), type.bytes.size());
    const uint32_t action = ENEMY_TYPE_DATA + at;
    for (uint32_t k = 0; k < ENEMY_TYPE_ACTION_COUNT; ++k) Ram_Write32(ram, EnemyTypeAddr(0) + ENEMY_TYPE_FIRST_ACTION + 4 * k, 0);
    Ram_Write32(ram, EnemyTypeAddr(0) + ENEMY_TYPE_FIRST_ACTION, action);
    for (size_t i = 0; HEAD + i < size && at + i < ENEMY_TYPE_DATA_SIZE; ++i) Ram_Write8(ram, action + uint32_t(i), data[HEAD + i]);
    if (at + ENEMY_ACTION_SOUND < ENEMY_TYPE_DATA_SIZE) Ram_Write8(ram, action + ENEMY_ACTION_SOUND, 255);
    Ram_Write8(ram, action + ENEMY_ACTION_ID, ENEMY_ACT_25);
    // One active enemy running it.
    Ram_Fill(ram, ENEMY_CONTEXT_BLOCK, 0, ENEMY_CONTEXT_BYTES);
    Ram_Fill(ram, ENEMY_SLOTS, 0, ENEMY_SLOT_COUNT * ENEMY_SLOT_SIZE);
    for (uint32_t i = 0; i < ENEMY_SLOT_COUNT; ++i) Ram_Write8(ram, EnemySlotAddr(i) + ENEMY_KIND, ENEMY_KIND_FREE);
    const uint32_t s = EnemySlotAddr(SLOT_INDEX);
    Ram_Write8(ram, s + ENEMY_KIND, ENEMY_KIND_REMEMBERED);
    Ram_Write8(ram, s + ENEMY_TYPE, 0);
    Ram_Write8(ram, s + ENEMY_ACTIVITY, ENEMY_ACTIVITY_ACTIVE);
    Ram_Write8(ram, s + ENEMY_HOME_LAYER, 2);
    Ram_Write16(ram, s + ENEMY_RADIUS, tools::DEMO_ENEMY_RADIUS);
    Ram_Write16(ram, s + ENEMY_HEIGHT, tools::DEMO_ENEMY_HEIGHT);
    for (uint32_t k = 0; k < 3; ++k) Ram_Write16(ram, s + ENEMY_SCALE_X + 2 * k, 4096);
    Ram_Write32(ram, s + ENEMY_X, uint32_t(tools::DEMO_ENEMY_HOME_X));
    Ram_Write32(ram, s + ENEMY_Y, uint32_t(tools::DEMO_MAP0_FLOOR_Y));
    Ram_Write32(ram, s + ENEMY_Z, uint32_t(tools::DEMO_ENEMY_HOME_Z));
    // A second golem of the same type between it and the player, idle,
    // where the attacks' effects may hit it.
    const uint32_t target = EnemySlotAddr(TARGET_INDEX);
    std::memcpy(ram + (target & RAM_MASK), ram + (s & RAM_MASK), ENEMY_SLOT_SIZE);
    Ram_Write32(ram, target + ENEMY_X, uint32_t(tools::DEMO_ENEMY_HOME_X + 1500));
    Ram_Write16(ram, target + ENEMY_HP, 200);
    Ram_Write16(ram, s + ENEMY_HP, 200);
    // A free pool: the attacks the script fires leave their effects, whose
    // types are the demo's spells.
    for (uint32_t i = 0; i < EFFECT_SLOT_COUNT; ++i) Ram_Write8(ram, EffectSlotAddr(i) + EFFECT_KIND, EFFECT_FREE);
    Ram_CopyIn(ram, SPELL_TABLE, DemoSpells().data(), DemoSpells().size());
    guard.Snapshot(ram);

    Ram_Write32(ram, CURRENT_ENEMY, s);
    Ram_Write32(ram, CURRENT_ENEMY_TYPE, EnemyTypeAddr(0));
    Ram_Write32(ram, ENEMY_LOOP_INDEX, SLOT_INDEX);
    Core_Call(ram, cpu, SetEnemyActionRecord, {s, action});
    for (uint32_t f = 0; f < frames; ++f) {
        // The action ends with its animation; a new one is chosen from the
        // type's list, which holds only this action.
        if (Ram_Read8(ram, s + ENEMY_ACTIVITY) != ENEMY_ACTIVITY_ACTIVE) break;
        Ram_Write32(ram, CURRENT_ENEMY, s);
        Ram_Write32(ram, CURRENT_ENEMY_TYPE, EnemyTypeAddr(0));
        Ram_Write32(ram, ENEMY_LOOP_INDEX, SLOT_INDEX);
        Core_Call(ram, cpu, UpdateEnemyAI);
        Ram_Write32(ram, ENEMY_FRAME_COUNTER, Ram_Read32(ram, ENEMY_FRAME_COUNTER) + 1);
        Core_Call(ram, cpu, UpdateEffects);
    }
    // The effects the last frame left run on without their enemy's AI.
    for (int f = 0; f < 8; ++f) Core_Call(ram, cpu, UpdateEffects);
    Check(cpu[SP] == STACK);
    Check(guard.OnlyAllowedWrites(ram));
    Check(fuzzworld::OnlyFootprintsChanged(ram));
    return 0;
}

// Scripts of every control word: joints, burst counts, offset and
// two-joint attacks, data blocks, restarts; only restarts; a burst that
// never runs out at the end of the type data.
std::vector<std::vector<uint8_t>> DM_FuzzSeeds() {
    auto input = [](uint16_t at, uint8_t frames, const std::vector<uint16_t>& script) {
        std::vector<uint8_t> d = {uint8_t(at), uint8_t(at >> 8), frames};
        std::vector<uint8_t> a(SCRIPT_START, 0);
        a[ENEMY_ACTION_ID] = ENEMY_ACT_25;
        a[ENEMY_ACTION_ANIMATION] = 1;
        a[ENEMY_ACTION_SOUND] = 255;
        auto put = [&](size_t off, uint16_t v) {
            a[off] = uint8_t(v);
            a[off + 1] = uint8_t(v >> 8);
        };
        put(ENEMY_ACTION_STEP, 512);
        a[12] = 9;
        put(14, 0);
        put(16, 3072);
        put(18, 512);
        put(24, 77);
        for (uint16_t w : script) {
            a.push_back(uint8_t(w));
            a.push_back(uint8_t(w >> 8));
        }
        d.insert(d.end(), a.begin(), a.end());
        return d;
    };
    return {
        input(64, 10, {3, 5, SCRIPT_RESTART}),
        input(64, 10, {SCRIPT_BURST, 2, 4, 6, SCRIPT_OFFSET_ATTACK, 100, uint16_t(-200), 300, SCRIPT_DATA, 2, 1, 2,
                       SCRIPT_TWO_JOINTS, 1, 2, 3, SCRIPT_RESTART}),
        input(0, 12, std::vector<uint16_t>(30, SCRIPT_RESTART)),
        input(ENEMY_TYPE_DATA_SIZE - 64, 4, {SCRIPT_BURST, 0, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7}),
        input(8000, 6, {SCRIPT_DATA, 0x7FFF, SCRIPT_BURST, uint16_t(-1), 2}),
    };
}

// The driver run takes fewer mutations: each input updates the effect pool
// for every frame.
extern "C" const long DM_FuzzRounds = 5000;
