// The fixture of the object-update tests: the object fixture on map 1's
// flat grid and collision shapes (a floor at y -12800 on the upper layer),
// the doors' footprint table, the demo executable's data and the program's
// routines (a call through 0 fails the test), a map hook table whose hooks
// record their calls, and recording stand-ins for the routines of other parts that the
// object classes call by address.
#pragma once
#include <cstdint>
#include <vector>

#include "console/system/vsync.h"
#include "core/call.h"
#include "core/function_map.h"
#include "game/core/body_collision.h"
#include "game/core/game_globals.h"
#include "game/core/map_load.h"
#include "game/objects/object_query.h"
#include "game/objects/object_update.h"
#include "tests/game/objects/object_fixture.h"
#include "tests/support/program_ram.h"
#include "tools/lib/collision_writer.h"
#include "tools/lib/demo_maps.h"
#include "tools/lib/demo_objects.h"
#include "tools/lib/map_grid_writer.h"

// One recorded call: the routine's address (or a hook's byte offset for a
// hook), a0-a3 and the stack arguments, and CurrentObject at the call.
struct RecordedCall {
    uint32_t address;
    std::vector<uint32_t> args;
    uint32_t currentObject;
};

struct UpdateFixture : ObjectFixture {
    static inline std::vector<RecordedCall> calls;
    static constexpr uint32_t HOOK_TABLE = 0x80100000;
    static constexpr uint32_t HOOK_CODE = 0x80100100;  // the stand-ins' addresses, 4 x slot on
    static constexpr int32_t FLOOR = -12800;

    template <uint32_t Address, unsigned StackArgs>
    static void Record(uint8_t* ram, CpuState& cpu) {
        RecordedCall c{Address, {cpu[A0], cpu[A1], cpu[A2], cpu[A3]}, Ram_Read32(ram, CURRENT_OBJECT)};
        for (unsigned k = 0; k < StackArgs; ++k) c.args.push_back(Core_StackArg(ram, cpu, k));
        calls.push_back(c);
        cpu[V0] = 0;
    }

    void SetUp() override {
        ObjectFixture::SetUp();
        // The program's routines and the executable's tables, which the
        // frames of a teleport's fades draw through.
        LoadDemoExeData(ram);
        MapProgramRoutines();
        calls.clear();
        WriteBytes(MAP_GRID, tools::BuildMapGrid(tools::DemoMap1Grid()));
        WriteBytes(COLLISION_PROGRAM, tools::DemoCollisionTable());
        WriteBytes(DOOR_FOOTPRINT_TABLE, tools::DemoDoorFootprintTable());
        for (uint32_t k = 0; k < MAP_HOOK_TABLE_WORDS; ++k) W32(HOOK_TABLE + 4 * k, HOOK_CODE + 4 * k);
        W32(MAP_HOOK_TABLE_PTR, HOOK_TABLE);
        Core_MapFunction(HOOK_CODE + MAP_HOOK_ON_AREA_EVENT, Record<MAP_HOOK_ON_AREA_EVENT, 0>);
        Core_MapFunction(HOOK_CODE + MAP_HOOK_ON_OBJECT_UPDATE, Record<MAP_HOOK_ON_OBJECT_UPDATE, 0>);
        // The player far from everything, its footprint on its cell.
        PlayerAt(Centre(70), FLOOR, Centre(70));
    }
    // A test may pace the frames with a clock of its own (the teleport's
    // fades): the host's pacing back.
    void TearDown() override {
        VSync_UseHostTiming();
        ObjectFixture::TearDown();
    }

    static int32_t Centre(int cell) { return cell * 2048 + 1024; }
    void Update() { V(UpdateObjects, {}); }
    void Updates(int n) {
        for (int i = 0; i < n; ++i) Update();
    }
    std::vector<RecordedCall> CallsTo(uint32_t address) const {
        std::vector<RecordedCall> out;
        for (const RecordedCall& c : calls)
            if (c.address == address) out.push_back(c);
        return out;
    }

    // The player standing somewhere, with its footprint (the body tests of
    // MoveWithCollision look only at occupied cells).
    void PlayerAt(int32_t x, int32_t y, int32_t z) {
        if (placed_) V(MarkFootprint, {R32(PLAYER_RECORD + PLAYER_X), R32(PLAYER_RECORD + PLAYER_Z), 800, uint32_t(-1)});
        PlacePlayer(x, y, z);
        V(MarkFootprint, {uint32_t(x), uint32_t(z), 800, 1});
        placed_ = true;
    }

    int16_t State(uint32_t i) const { return int16_t(R16(Obj(i) + OBJECT_STATE)); }
    void SetState(uint32_t i, int16_t s) { W16(Obj(i) + OBJECT_STATE, uint16_t(s)); }
    uint16_t Time(uint32_t i) const { return R16(Obj(i) + OBJECT_ANIM_TIME); }
    void Params(uint32_t i, std::initializer_list<uint8_t> p) {
        uint32_t k = 0;
        for (uint8_t v : p) W8(Obj(i) + OBJECT_PARAM0 + k++, v);
    }
    uint8_t UpperShape(int x, int z) const { return R8(Cell(uint32_t(x), uint32_t(z)) + MAP_UPPER_LAYER + LAYER_SHAPE); }
    uint8_t UpperModel(int x, int z) const { return R8(Cell(uint32_t(x), uint32_t(z)) + MAP_UPPER_LAYER + LAYER_MODEL); }

   private:
    bool placed_ = false;
};
