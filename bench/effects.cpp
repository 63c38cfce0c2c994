// The effect pool's per-frame cost: a frame of the effect loop over a full
// pool of 128 effects, each a spinning shard (type 4) flown one straight
// step with its contact test and its splash test (the work most types'
// updates do), and a spawn into the last free slot of an almost full pool,
// the longest scan.
#include <benchmark/benchmark.h>

#include <cstring>

#include "core/call.h"
#include "core/console_ram.h"
#include "game/core/map_grid.h"
#include "game/objects/effect.h"
#include "game/objects/effect_pool.h"
#include "tools/lib/collision_writer.h"
#include "tools/lib/map_grid_writer.h"
#include "tools/lib/math_tables.h"

namespace {

void SetUpWorld(uint8_t* ram) {
    using namespace tools;
    std::memset(ram, 0, RAM_SIZE);
    WriteMathTables(ram);
    MapGridImage grid;
    MapLayerRecord floor;
    floor.height = 1;
    grid.Fill(0, floor);
    const auto g = BuildMapGrid(grid);
    Ram_CopyIn(ram, MAP_GRID, g.data(), g.size());
    CollisionShape flat;
    flat.ops = {FlatFloor(0)};
    const auto t = BuildCollisionTable({flat});
    Ram_CopyIn(ram, COLLISION_PROGRAM, t.data(), t.size());
}

void BM_UpdateEffectsFullPool(benchmark::State& state) {
    uint8_t* ram = ConsoleRAM;
    SetUpWorld(ram);
    CpuState cpu{};
    cpu[SP] = 0x801F0000;
    for (uint32_t n = 0; n < EFFECT_SLOT_COUNT; ++n) {
        const uint32_t e = EffectSlotAddr(n);
        Ram_Write8(ram, e + EFFECT_KIND, 0x04);
        Ram_Write8(ram, e + EFFECT_TYPE, 4);
        Ram_Write16(ram, e + EFFECT_LIFE, uint16_t(EFFECT_ENDLESS));
        Ram_Write32(ram, e + EFFECT_X, 20 * 2048 + 16 * n);
        Ram_Write32(ram, e + EFFECT_Y, uint32_t(-1000));
        Ram_Write32(ram, e + EFFECT_Z, 20 * 2048);
        Ram_Write16(ram, e + EFFECT_VX, uint16_t(n & 1 ? 40 : -40));
        Ram_Write8(ram, e + EFFECT_SUBSTEP, n & 1);
    }
    // Over the floor, clear of everything; turned round every frame so that
    // they stay over the same cells however long the run.
    for (auto _ : state) {
        Core_Call(ram, cpu, UpdateEffects);
        for (uint32_t n = 0; n < EFFECT_SLOT_COUNT; ++n) {
            const uint32_t v = EffectSlotAddr(n) + EFFECT_VX;
            Ram_Write16(ram, v, uint16_t(-int16_t(Ram_Read16(ram, v))));
        }
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * EFFECT_SLOT_COUNT);
    for (uint32_t n = 0; n < EFFECT_SLOT_COUNT; ++n)
        if (Ram_Read8(ram, EffectSlotAddr(n) + EFFECT_KIND) == EFFECT_FREE) {
            state.SkipWithError("an effect met something and ended: the frames measured were not of a full pool");
            break;
        }
}
BENCHMARK(BM_UpdateEffectsFullPool);

void BM_SpawnIntoTheLastFreeSlot(benchmark::State& state) {
    uint8_t* ram = ConsoleRAM;
    SetUpWorld(ram);
    CpuState cpu{};
    cpu[SP] = 0x801F0000;
    for (uint32_t n = 0; n < EFFECT_SLOT_COUNT; ++n) Ram_Write8(ram, EffectSlotAddr(n) + EFFECT_KIND, 0x04);
    const uint32_t last = EffectSlotAddr(EFFECT_SLOT_COUNT - 1);
    for (auto _ : state) {
        Ram_Write8(ram, last + EFFECT_KIND, EFFECT_FREE);
        // Type 24: the common set-up only (no model, no sound).
        benchmark::DoNotOptimize(Core_Call(ram, cpu, SpawnParticleEntity, {0, 4, 24, 0, 0}));
    }
    state.SetItemsProcessed(int64_t(state.iterations()));
}
BENCHMARK(BM_SpawnIntoTheLastFreeSlot);

}  // namespace

BENCHMARK_MAIN();
