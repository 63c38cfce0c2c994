// The enemy tests' world: console RAM with the math tables, a flat map (the
// lower layer's floor at y -128 everywhere, a wall block where a test puts
// one), a map hook table whose hooks record their calls, and an action hook
// (the map module's behaviour of the ids the AI has no code for) that
// records the enemy the AI tick was running. Types, actions and
// enemies are written by hand; the player is placed by the test.
#pragma once
#include <cstdint>
#include <functional>
#include <vector>

#include "console/system/bios_stubs.h"
#include "core/bios.h"
#include "core/call.h"
#include "core/function_map.h"
#include "game/core/map_grid.h"
#include "game/core/map_load.h"
#include "game/objects/enemy.h"
#include "game/player/player_record.h"
#include "tests/support/guest_fixture.h"
#include "tools/lib/collision_writer.h"
#include "tools/lib/map_grid_writer.h"
#include "tools/lib/math_tables.h"

namespace enemy_test {

constexpr uint32_t HOOK_TABLE = 0x80100000;
constexpr uint32_t HOOK_ROUTINE = 0x80101000;   // every hook but the move-target one
constexpr uint32_t MOVE_TARGET_HOOK = 0x80101010;
constexpr uint32_t ACTION_HOOK = 0x80101020;      // OnEnemyAction
// An action id of the map module's own: the AI tick hands it to ACTION_HOOK.
constexpr uint8_t MAP_DEFINED_ACTION = 200;
constexpr int32_t FLOOR_Y = -128;
// Shapes of the test map: 1 a wall block the height of two tiles; then
// floors above (-) and below (+) the cell's base floor by 300, 300, 800,
// 801, 1200 and 1100.
constexpr uint8_t SHAPE_WALL = 1, SHAPE_RAISED = 2, SHAPE_SUNK = 3, SHAPE_STEP_800 = 4, SHAPE_STEP_801 = 5,
                  SHAPE_DROP_1200 = 6, SHAPE_DROP_1100 = 7;
// A surface 300 above the base floor: a floor only to a body whose height
// word has its floor bit (bit 31), a ceiling to one with bit 30.
constexpr uint8_t SHAPE_SURFACE = 8;

struct HookCall {
    uint32_t a0, a1;
};
inline std::vector<HookCall> g_hookCalls;
inline std::vector<uint32_t> g_aiCalls;  // CurrentEnemy at each map-defined action's tick
inline uint32_t g_moveTargetAnswer = 1;
inline std::function<void(uint8_t*, CpuState&)> g_aiTick;

inline void RecordHook(uint8_t*, CpuState& cpu) {
    g_hookCalls.push_back({cpu[A0], cpu[A1]});
    cpu[V0] = 1;
}
inline void MoveTargetHook(uint8_t*, CpuState& cpu) {
    g_hookCalls.push_back({cpu[A0], cpu[A1]});
    cpu[V0] = g_moveTargetAnswer;
}
inline void RecordAiTick(uint8_t* ram, CpuState& cpu) {
    g_aiCalls.push_back(Ram_Read32(ram, CURRENT_ENEMY));
    if (g_aiTick) g_aiTick(ram, cpu);
}

inline uint32_t U(int32_t v) { return uint32_t(v); }

struct EnemyFixture : GuestFixture {
    uint32_t nextAction = 0;  // the next free offset in EnemyTypeData

    void SetUp() override {
        GuestFixture::SetUp();
        nextAction = 0;
        tools::WriteMathTables(ram);
        Bios_SetRandSeed(12345);
        tools::MapGridImage grid;
        tools::MapLayerRecord lower;
        lower.model = 0;
        lower.height = 1;
        lower.shape = 0;
        grid.Fill(0, lower);
        tools::MapLayerRecord upper;
        upper.height = 0;
        upper.shape = 0;
        grid.Fill(1, upper);
        SetGrid(grid);
        tools::CollisionShape flat, wall;
        flat.ops = {tools::FlatFloor(0)};
        wall.ops = {tools::FlatFloor(0), tools::WallBlock(2048, 0, -4096, 0)};
        std::vector<tools::CollisionShape> shapes = {flat, wall};
        for (int16_t d : {int16_t(-300), int16_t(300), int16_t(-800), int16_t(-801), int16_t(1200), int16_t(1100)}) {
            tools::CollisionShape f;
            f.ops = {tools::FlatFloor(d)};
            shapes.push_back(f);
        }
        tools::CollisionShape surface;
        surface.ops = {tools::FlatFloor(0), tools::Surface(-300)};
        shapes.push_back(surface);
        const std::vector<uint8_t> t = tools::BuildCollisionTable(shapes);
        WriteBytes(COLLISION_PROGRAM, t);
        // The hooks.
        for (uint32_t i = 0; i < MAP_HOOK_TABLE_WORDS; ++i) W32(HOOK_TABLE + 4 * i, HOOK_ROUTINE);
        W32(HOOK_TABLE + MAP_HOOK_ON_ENEMY_MOVE_TARGET, MOVE_TARGET_HOOK);
        W32(HOOK_TABLE + MAP_HOOK_ON_ENEMY_ACTION, ACTION_HOOK);
        W32(MAP_HOOK_TABLE_PTR, HOOK_TABLE);
        Core_MapFunction(HOOK_ROUTINE, RecordHook);
        Core_MapFunction(MOVE_TARGET_HOOK, MoveTargetHook);
        Core_MapFunction(ACTION_HOOK, RecordAiTick);
        g_hookCalls.clear();
        g_aiCalls.clear();
        g_aiTick = nullptr;
        g_moveTargetAnswer = 1;
        // No types loaded, every slot free.
        for (uint32_t t2 = 0; t2 < ENEMY_TYPE_COUNT; ++t2) W8(EnemyTypeAddr(t2) + ENEMY_TYPE_END, 255);
        for (uint32_t i = 0; i < ENEMY_SLOT_COUNT; ++i) W8(EnemySlotAddr(i) + ENEMY_KIND, ENEMY_KIND_FREE);
        W32(ENEMY_MOVE_MASK, 0x93);
        // The player far away, not swinging.
        PlacePlayer(0x20000, FLOOR_Y, 0x20000);
        W16(PLAYER_RECORD + PLAYER_SWING_FRAME, uint16_t(PLAYER_NO_SWING));
    }
    void TearDown() override {
        g_aiTick = nullptr;
        Core_ClearFunctionMap();
        GuestFixture::TearDown();
    }

    void SetGrid(const tools::MapGridImage& grid) { WriteBytes(MAP_GRID, tools::BuildMapGrid(grid)); }
    // A wall block on the lower layer of one tile.
    void Wall(uint32_t tx, uint32_t tz) { W8(MapCellAddr(tx, tz) + LAYER_SHAPE, SHAPE_WALL); }
    void FloorHeight(uint32_t tx, uint32_t tz, uint8_t h) { W8(MapCellAddr(tx, tz) + LAYER_HEIGHT, h); }

    void PlacePlayer(int32_t x, int32_t y, int32_t z) {
        W32(PLAYER_RECORD + PLAYER_X, U(x));
        W32(PLAYER_RECORD + PLAYER_Y, U(y));
        W32(PLAYER_RECORD + PLAYER_Z, U(z));
    }

    // Type t in the loaded list (types before it must be loaded too).
    uint32_t Type(uint32_t t, uint8_t model = 3) {
        const uint32_t a = EnemyTypeAddr(t);
        Ram_Fill(ram, a, 0, ENEMY_TYPE_SIZE);
        W8(a + ENEMY_TYPE_MODEL, model);
        W8(a + ENEMY_TYPE_SPAWN_RADIUS, 4);
        W8(a + ENEMY_TYPE_DESPAWN_RADIUS, 8);
        W16(a + ENEMY_TYPE_RADIUS, 400);
        W16(a + ENEMY_TYPE_HEIGHT, 1200);
        W16(a + ENEMY_TYPE_HP, 50);
        W16(a + ENEMY_TYPE_SCALE, 4096);
        W8(a + ENEMY_TYPE_GRAVITY, 20);
        return a;
    }
    // An action of `size` bytes in the type data, listed as the type's next
    // action; returns its address.
    uint32_t Action(uint32_t t, uint8_t id, uint8_t weight = 10, uint8_t kept = 10, uint32_t size = 40) {
        const uint32_t a = ENEMY_TYPE_DATA + nextAction;
        nextAction += size;
        Ram_Fill(ram, a, 0, size);
        W8(a + ENEMY_ACTION_ID, id);
        W8(a + ENEMY_ACTION_ANIMATION, 1);
        W8(a + ENEMY_ACTION_WEIGHT, weight);
        W8(a + ENEMY_ACTION_WEIGHT_KEPT, kept);
        W8(a + ENEMY_ACTION_SOUND, 255);
        const uint32_t list = EnemyTypeAddr(t) + ENEMY_TYPE_FIRST_ACTION;
        for (uint32_t k = 0; k < ENEMY_TYPE_ACTION_COUNT; ++k) {
            if (R32(list + 4 * k) == 0) {
                W32(list + 4 * k, a);
                break;
            }
        }
        return a;
    }

    // An active enemy of type t standing at (x, y, z), as a started one is.
    uint32_t Enemy(uint32_t n, uint32_t t, int32_t x, int32_t y, int32_t z, uint8_t kind = ENEMY_KIND_REMEMBERED) {
        const uint32_t s = EnemySlotAddr(n), type = EnemyTypeAddr(t);
        Ram_Fill(ram, s, 0, ENEMY_SLOT_SIZE);
        W8(s + ENEMY_KIND, kind);
        W8(s + ENEMY_TYPE, uint8_t(t));
        W8(s + ENEMY_ACTIVITY, ENEMY_ACTIVITY_ACTIVE);
        W8(s + ENEMY_ACTION, 0);
        W8(s + ENEMY_PHASE, ENEMY_PHASE_NONE);
        W8(s + ENEMY_HOME_LAYER, 1);
        W16(s + ENEMY_RADIUS, R16(type + ENEMY_TYPE_RADIUS));
        W16(s + ENEMY_HEIGHT, R16(type + ENEMY_TYPE_HEIGHT));
        W32(s + ENEMY_FLAGS, R32(type + ENEMY_TYPE_FLAGS));
        for (uint32_t k = 0; k < 3; ++k) W16(s + ENEMY_SCALE_X + 2 * k, 4096);
        W32(s + ENEMY_X, U(x));
        W32(s + ENEMY_Y, U(y));
        W32(s + ENEMY_Z, U(z));
        return s;
    }
    void SetCurrent(uint32_t slot, uint32_t loopIndex = ENEMY_SLOT_COUNT) {
        W32(CURRENT_ENEMY, slot);
        W32(CURRENT_ENEMY_TYPE, EnemyTypeAddr(R8(slot + ENEMY_TYPE)));
        W32(ENEMY_LOOP_INDEX, loopIndex);
    }
    int32_t S32Of(uint32_t a) const { return int32_t(R32(a)); }
    int32_t S16Of(uint32_t a) const { return int16_t(R16(a)); }
    uint32_t CallWith(HostFunction fn, std::initializer_list<uint32_t> args) { return Core_Call(ram, cpu, fn, args); }
};

}  // namespace enemy_test
