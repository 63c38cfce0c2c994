// The map collision a body asks for every frame: MoveWithCollision with the
// map bits on a grid of walls, stairs and floors, on unoccupied cells (the
// common case the footprints are there for) and on occupied ones (the player
// test only; the enemy and object searches are other code).
#include <benchmark/benchmark.h>

#include <cstring>

#include "core/call.h"
#include "core/console_ram.h"
#include "game/core/body_collision.h"
#include "game/core/map_grid.h"
#include "tools/lib/collision_writer.h"
#include "tools/lib/map_grid_writer.h"

namespace {

void SetUpMap(uint8_t* ram) {
    using namespace tools;
    std::memset(ram, 0, RAM_SIZE);
    CollisionShape flat, wall, stairs;
    flat.ops = {FlatFloor(0)};
    wall.ops = {FlatFloor(0), WallBlock(512, 0, -2000, 0), InnerCorner(300, 0, -2000, 1), Opening(600, 1400, 0, -1800, 0)};
    stairs.ops = {FlatFloor(0), Stairs(0, 0, 2047, 2, 128, 256), Surface(-100), Mark(-50)};
    MapGridImage grid;
    for (int tz = 0; tz < 80; ++tz)
        for (int tx = 0; tx < 80; ++tx) {
            MapLayerRecord& l = grid.At(tx, tz, 0);
            l.height = uint8_t(1 + (tx + tz) % 8);
            l.shape = uint8_t((tx * 7 + tz * 3) % 3);
            l.rotation = uint8_t(tx & 3);
        }
    const auto g = BuildMapGrid(grid);
    Ram_CopyIn(ram, MAP_GRID, g.data(), g.size());
    const auto t = BuildCollisionTable({flat, wall, stairs});
    Ram_CopyIn(ram, COLLISION_PROGRAM, t.data(), t.size());
}

void BM_MoveWithCollision(benchmark::State& state) {
    uint8_t* ram = ConsoleRAM;
    SetUpMap(ram);
    CpuState cpu{};
    cpu[SP] = 0x801F0000;
    const bool occupied = state.range(0) != 0;
    if (occupied) {
        for (int32_t z = 1024; z < 0x28000; z += 2048)
            for (int32_t x = 1024; x < 0x28000; x += 2048)
                Core_Call(ram, cpu, MarkFootprint, {uint32_t(x), uint32_t(z), 100, 1});
    }
    uint32_t i = 0;
    for (auto _ : state) {
        const int32_t x = int32_t((i * 7919u) % 0x28000u), z = int32_t((i * 104729u) % 0x28000u);
        ++i;
        benchmark::DoNotOptimize(Core_Call(ram, cpu, MoveWithCollision,
                                           {uint32_t(x), uint32_t(-200), uint32_t(z), 800, 1700, 0x83}));
    }
    state.SetItemsProcessed(int64_t(state.iterations()));
}
BENCHMARK(BM_MoveWithCollision)->Arg(0)->Arg(1);

}  // namespace

BENCHMARK_MAIN();
