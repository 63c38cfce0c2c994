// A map's enemies from the disc: the contents file's enemy types with their
// action data and the 200 placements, as map loading takes them (the types
// copied and their action offsets made addresses, the slots filled), then a
// few frames of the enemy loop with the player wherever the input puts them,
// the action choice asking the map's hook, the AI tick running every
// action, and the queries over every slot. Whatever the data holds, nothing
// is written outside the enemy tables, the grid's footprints, the collision
// result, the player's record (the enemies' hits), the objects' spawn pools
// (the items enemies spawn) and the stack, every action word
// points into the type data or is 0, and every filled slot names a loaded
// type.
//
// Input: s32 player x, s32 player z, u8 frames, u8 the hook's answer, then
// the enemy type section (12992 bytes) and the placements (3200 bytes),
// short input read as zeros.
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "core/call.h"
#include "core/console_ram.h"
#include "core/cpu_state.h"
#include "game/core/map_grid.h"
#include "game/core/map_load.h"
#include "game/objects/enemy.h"
#include "game/objects/enemy_actions.h"
#include "game/objects/enemy_query.h"
#include "game/objects/enemy_slots.h"
#include "game/objects/enemy_spawn.h"
#include "game/objects/world_object.h"
#include "game/player/player_record.h"
#include "tests/fuzz/fuzz_support.h"
#include "tests/fuzz/ram_guard.h"
#include "tests/fuzz/world_fuzz_support.h"
#include "tools/lib/demo_enemies.h"
#include "tools/lib/demo_maps.h"
#include "tools/lib/map_contents_writer.h"

namespace {
constexpr uint32_t STACK = fuzz::STACK_TOP;
constexpr uint32_t PLACEMENTS = 0x80120000;
constexpr uint32_t HOOK_TABLE = 0x80100000, HOOK = 0x80101000;
constexpr uint32_t OUT = 0x801EF000;  // query outputs, inside the stack's page
constexpr size_t HEAD = 10;
constexpr size_t TYPE_BYTES = ENEMY_TYPE_COUNT * ENEMY_TYPE_SIZE + ENEMY_TYPE_DATA_SIZE;
constexpr size_t PLACEMENT_BYTES = ENEMY_SLOT_COUNT * ENEMY_PLACEMENT_SIZE;

constexpr RamArea WRITABLE[] = {
    {ENEMY_SLOTS, 0x801779D4 - ENEMY_SLOTS},  // slots, types, type data, the context block
    {MAP_GRID, MAP_GRID_SIZE},                 // footprints
    {COLLISION_CELL, CONTACT_BODY_HEIGHT + 2 - COLLISION_CELL},
    {PLAYER_RECORD, PLAYER_RECORD_SIZE},
    {STACK - 0x1000, 0x1000},
    // The items enemy actions spawn (drops, thrown items) in the objects'
    // spawn pools, and the pools' serials.
    {WORLD_OBJECTS + OBJECT_PLACED_COUNT * WORLD_OBJECT_SIZE, (WORLD_OBJECT_COUNT - OBJECT_PLACED_COUNT) * WORLD_OBJECT_SIZE},
    {OBJECT_SERIAL_POOL_EFFECT, OBJECT_SERIAL_POOL_PROJECTILE + 2 - OBJECT_SERIAL_POOL_EFFECT},
};

uint32_t g_hookAnswer = 0;
void Hook(uint8_t*, CpuState& cpu) { cpu[V0] = g_hookAnswer; }

uint32_t Word(const uint8_t* d, size_t n, size_t at) {
    uint32_t v = 0;
    for (size_t b = 0; b < 4; ++b) v |= uint32_t(at + b < n ? d[at + b] : 0) << (8 * b);
    return v;
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const bool mapped = fuzz::MapProgram({{HOOK, Hook}});
    (void)mapped;
    static RamGuard guard(29, WRITABLE);
    CpuState& cpu = fuzz::FreshRegisters();
    uint8_t* ram = ConsoleRAM;
    guard.Reset(ram);
    fuzzworld::WriteMap0(ram);
    fuzzworld::SetHookTable(ram, HOOK_TABLE, HOOK);
    fuzzworld::PlacePlayer(ram, int32_t(Word(data, size, 0)), -12800, int32_t(Word(data, size, 4)));
    const uint32_t frames = size > 8 ? data[8] % 12 : 4;
    g_hookAnswer = size > 9 ? data[9] : 1;
    // The sections as the staging buffer would hold them.
    std::vector<uint8_t> types(TYPE_BYTES, 0), places(PLACEMENT_BYTES, 0xFF);
    for (size_t i = 0; i < TYPE_BYTES && HEAD + i < size; ++i) types[i] = data[HEAD + i];
    for (size_t i = 0; i < PLACEMENT_BYTES && HEAD + TYPE_BYTES + i < size; ++i) places[i] = data[HEAD + TYPE_BYTES + i];
    Ram_CopyIn(ram, ENEMY_TYPES, types.data(), types.size());
    Ram_CopyIn(ram, PLACEMENTS, places.data(), places.size());
    Ram_Fill(ram, ENEMY_CONTEXT_BLOCK, 0, ENEMY_CONTEXT_BYTES);
    Ram_Fill(ram, ENEMY_SLOTS, 0, ENEMY_SLOT_COUNT * ENEMY_SLOT_SIZE);
    for (uint32_t i = 0; i < ENEMY_SLOT_COUNT; ++i) Ram_Write8(ram, EnemySlotAddr(i) + ENEMY_KIND, ENEMY_KIND_FREE);
    // The enemy-activation flag ends the run as it starts, cleared.
    Ram_Write8(ram, PLAYER_RECORD + PLAYER_ALL_AI, 0);
    guard.Snapshot(ram);

    Enemy_RelocateTypes(ram);
    Core_Call(ram, cpu, SpawnMapEnemies, {PLACEMENTS});
    // The player's spawn frame, then plain frames.
    Ram_Write8(ram, PLAYER_RECORD + PLAYER_ALL_AI, 1);
    for (uint32_t f = 0; f < frames; ++f) {
        Core_Call(ram, cpu, UpdateEnemies);
        Ram_Write8(ram, PLAYER_RECORD + PLAYER_ALL_AI, 0);
    }
    Ram_Write8(ram, PLAYER_RECORD + PLAYER_ALL_AI, 0);
    // Every slot asked and queried as the other parts ask.
    for (uint32_t n = 0; n < ENEMY_SLOT_COUNT; ++n) {
        const uint32_t s = EnemySlotAddr(n);
        if (Ram_Read8(ram, s + ENEMY_KIND) == ENEMY_KIND_FREE) continue;
        Core_Call(ram, cpu, SetCurrentEnemy, {s});
        Core_Call(ram, cpu, ReconsiderEnemyAction);
        Core_Call(ram, cpu, GetEnemyHitCentre, {s, OUT});
        Core_Call(ram, cpu, GetEnemyJointPosition, {s, Word(data, size, HEAD + n) & 0x3FF, OUT + 16});
    }
    Core_Call(ram, cpu, SetCurrentEnemy, {0});
    Core_Call(ram, cpu, FindEnemyTarget,
              {PLAYER_RECORD + PLAYER_X, 0, 0, 30000, 4096, 4096, OUT + 32, uint32_t(size > 0 ? int32_t(data[0]) - 1 : -1)});

    if (cpu[SP] != STACK) std::abort();
    // Outside the enemy tables only the grid's footprints, the collision
    // result and the stack may change; the query outputs lie in the stack's
    // page.
    if (!guard.OnlyAllowedWrites(ram)) std::abort();
    // Of the grid only the footprint bits change.
    if (!fuzzworld::OnlyFootprintsChanged(ram)) std::abort();
    for (uint32_t t = 0; t < ENEMY_TYPE_COUNT; ++t) {
        const uint32_t type = EnemyTypeAddr(t);
        if (Ram_Read8(ram, type + ENEMY_TYPE_END) == ENEMY_TYPE_LIST_END) break;
        for (uint32_t k = 0; k < ENEMY_TYPE_ACTION_COUNT; ++k) {
            const uint32_t v = Ram_Read32(ram, type + ENEMY_TYPE_FIRST_ACTION + 4 * k);
            if (v != 0 && (v < ENEMY_TYPE_DATA || v >= ENEMY_TYPE_DATA + ENEMY_TYPE_DATA_SIZE)) std::abort();
        }
    }
    for (uint32_t n = 0; n < ENEMY_SLOT_COUNT; ++n) {
        const uint32_t s = EnemySlotAddr(n);
        if (Ram_Read8(ram, s + ENEMY_KIND) != ENEMY_KIND_FREE && !Enemy_TypeIsLoaded(ram, Ram_Read8(ram, s + ENEMY_TYPE)))
            std::abort();
    }
    return 0;
}

// The demo's map 0 with its golem, and one with children, hit zones, riders,
// summons, start actions and map-defined actions of its own.
std::vector<std::vector<uint8_t>> DM_FuzzSeeds() {
    auto input = [](int32_t px, int32_t pz, uint8_t frames, const tools::MapContents& c) {
        std::vector<uint8_t> d;
        for (int32_t v : {px, pz})
            for (int b = 0; b < 4; ++b) d.push_back(uint8_t(uint32_t(v) >> (8 * b)));
        d.push_back(frames);
        d.push_back(1);
        const std::vector<uint8_t> types = tools::EnemyTypeSectionBytes(c), places = tools::EnemyPlacementBytes(c);
        d.insert(d.end(), types.begin(), types.end());
        d.insert(d.end(), places.begin(), places.end());
        return d;
    };
    std::vector<std::vector<uint8_t>> seeds;
    const tools::MapContents map0 = tools::DemoMapContents(0);
    seeds.push_back(input(tools::DEMO_ENEMY_HOME_X - 5000, tools::DEMO_ENEMY_HOME_Z, 8, map0));
    seeds.push_back(input(tools::DEMO_ENEMY_HOME_X, tools::DEMO_ENEMY_HOME_Z, 3, map0));

    tools::MapContents c = map0;
    tools::EnemyTypeRecord child = tools::DemoEnemyType();
    child.bytes[52] = 0x10;  // attached
    child.SetActionOffset(0, 160);
    child.SetActionOffset(1, 8191);
    c.enemyTypes[1] = child;
    tools::EnemyTypeRecord rider = tools::DemoEnemyType();
    rider.bytes[54] = 0x01;  // rides a map object
    rider.SetActionOffset(2, 192);
    c.enemyTypes[2] = rider;
    c.enemyTypeData[160] = 21;   // a start action
    c.enemyTypeData[192] = 130;  // a map-defined action
    c.enemyTypeData[193] = 112;
    tools::EnemyPlacementRecord p = tools::DemoEnemyPlacement();
    for (uint32_t n = 1; n < 12; ++n) {
        p.kind = uint8_t(n % 6);
        p.type = uint8_t(n % 3);
        p.link = int16_t(n == 3 ? 250 : int(n % 5));
        p.xOffset = int16_t(n == 4 ? -1 : 300);
        p.heightOffset = int16_t(n == 5 ? -1 : 0);
        c.enemies[n] = p;
    }
    p.kind = 5;
    c.enemies[195] = p;
    seeds.push_back(input(tools::DEMO_ENEMY_HOME_X - 4500, tools::DEMO_ENEMY_HOME_Z - 300, 11, c));
    return seeds;
}
