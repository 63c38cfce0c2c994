// Map queries over hostile map data: the input gives the query, the dummy
// cell, the query's own cell and the collision-shape table. Every query must
// end, touch nothing outside the result block and leave a cell and layer
// offset that point into the grid (or at the dummy cell).
//
// Input: [u32 x][u32 y][u32 z][u32 radius][u32 height word][u32 selector]
//        [10 bytes dummy cell][10 bytes the query's cell][shape table...]
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "core/call.h"
#include "core/console_ram.h"
#include "core/cpu_state.h"
#include "game/core/body_collision.h"
#include "game/core/map_grid.h"
#include "tests/fuzz/fuzz_support.h"
#include "tools/lib/collision_writer.h"
#include "tools/lib/map_grid_writer.h"

namespace {
uint32_t Word(const uint8_t* p) { return Buf_Read32(p); }
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 44) return 0;
    CpuState& cpu = fuzz::FreshRegisters();
    uint8_t* ram = ConsoleRAM;
    Ram_Fill(ram, MAP_GRID, 0, MAP_GRID_SIZE);
    Ram_Fill(ram, COLLISION_PROGRAM, 0, COLLISION_PROGRAM_SIZE);

    const int32_t x = int32_t(Word(data)), y = int32_t(Word(data + 4)), z = int32_t(Word(data + 8));
    const int32_t radius = int32_t(Word(data + 12));
    const uint32_t height = Word(data + 16), selector = Word(data + 20);
    Ram_CopyIn(ram, MAP_DUMMY_CELL, data + 24, 10);
    Ram_CopyIn(ram, MapCellAt(x, z), data + 34, 10);
    const size_t table = size - 44 < COLLISION_PROGRAM_SIZE ? size - 44 : COLLISION_PROGRAM_SIZE;
    Ram_CopyIn(ram, COLLISION_PROGRAM, data + 44, table);

    const uint32_t args[] = {uint32_t(x), uint32_t(y), uint32_t(z), uint32_t(radius), height};
    switch (selector % 5) {
        case 0: Core_Call(ram, cpu, MapCollide, {args[0], args[1], args[2], args[3], args[4]}); break;
        case 1: Core_Call(ram, cpu, MapCollideBody, {args[0], args[1], args[2], args[3], args[4]}); break;
        case 2: Core_Call(ram, cpu, MapFloorHeightOnLayer, {selector >> 8 & 3, args[0], args[2], args[3], args[4]}); break;
        case 3:
            Core_Call(ram, cpu, MapFloorHeight, {args[0], args[1], args[2]});
            Core_Call(ram, cpu, Map_CalculatePhysics, {args[0], args[1], args[2], args[3], args[4]});
            break;
        default:
            // The map and player tests of the moving-body collision (the
            // enemy and object searches belong to other code).
            Core_Call(ram, cpu, MarkFootprint, {args[0], args[2], args[3], 1});
            Core_Call(ram, cpu, MoveWithCollision, {args[0], args[1], args[2], args[3], args[4], selector >> 8 & 0x83});
            break;
    }
    const uint32_t cell = Ram_Read32(ram, COLLISION_CELL);
    const uint32_t offset = Ram_Read16(ram, COLLISION_LAYER_OFFSET);
    if (cell != MAP_DUMMY_CELL && (cell < MAP_GRID || cell >= MAP_GRID + MAP_GRID_SIZE)) std::abort();
    if (selector % 5 != 4 && offset != 0 && offset != 5) std::abort();
    if (cpu[SP] != 0x801F0000) std::abort();
    return 0;
}

// Seeds made by our writers: one query over each opcode, layer switches.
namespace {
using namespace tools;


void Put32(std::vector<uint8_t>& b, uint32_t v) {
    for (int i = 0; i < 4; ++i) b.push_back(uint8_t(v >> (8 * i)));
}

// One collision query over one cell and a shape table.
std::vector<uint8_t> CollisionSeed(int32_t x, int32_t y, int32_t z, int32_t r, uint32_t height, uint32_t selector,
                                   const MapLayerRecord& lower, const MapLayerRecord& upper,
                                   const std::vector<CollisionShape>& shapes) {
    std::vector<uint8_t> b;
    for (uint32_t v : {uint32_t(x), uint32_t(y), uint32_t(z), uint32_t(r), height, selector}) Put32(b, v);
    b.insert(b.end(), 10, 0);  // the dummy cell
    MapGridImage grid;
    grid.At(0, 0, 0) = lower;
    grid.At(0, 0, 1) = upper;
    const std::vector<uint8_t> g = BuildMapGrid(grid);
    b.insert(b.end(), g.begin(), g.begin() + 10);
    const std::vector<uint8_t> t = BuildCollisionTable(shapes);
    b.insert(b.end(), t.begin(), t.end());
    return b;
}

std::vector<std::vector<uint8_t>> CollisionSeedList() {
    CollisionShape all;
    all.ops = {FlatFloor(-64),     Slab(-900, -1100),         Surface(-200),  Mark(-10),
               WallBlock(512, 0, -900, 1), InnerCorner(300, 0, -800, 2), OuterCorner(300, 0, -800, 3),
               DiagonalCorner(600, 0, -700, 0), Opening(100, 1900, 0, -1500, 0), Stairs(0, 0, 2047, 1, 128, 256),
               DiagonalStairs(0, 1000, 3000, 2, 100, 200), RawOp(99)};
    CollisionShape toggle;
    toggle.scale = 2048;
    toggle.ops = {SwitchLayer(), FlatFloor(-10)};
    CollisionShape second;
    second.ops = {Mark(5), SwitchLayer(), WallBlock(100, 0, -100, 0)};
    MapLayerRecord lower, upper;
    lower.height = 4;
    lower.shape = 0;
    upper.height = 9;
    upper.shape = 1;
    lower.rotation = 1;
    std::vector<std::vector<uint8_t>> seeds;
    for (uint32_t sel = 0; sel < 5; ++sel) {
        seeds.push_back(CollisionSeed(600, -300, 900, 100, 1700 | 0x80000000u, sel | 0x8300, lower, upper, {all, toggle}));
        seeds.push_back(CollisionSeed(1000, 0, 1000, 300, 500 | 0x40000000u, sel | 0x200, upper, lower, {toggle, second}));
    }
    return seeds;
}

}  // namespace

std::vector<std::vector<uint8_t>> DM_FuzzSeeds() { return CollisionSeedList(); }
