// The vertex animation cache on a 960-vertex model (the orb's cube
// repeated): a frame on the key frame the slot holds costs one copy and one
// blend of the listed vertices; a frame on a new key frame decodes it first.
// Twelve such models drawn in a frame are the cache's most.
#include <benchmark/benchmark.h>

#include "console/system/heap.h"
#include "core/call.h"
#include "core/console_ram.h"
#include "game/render/anim_cache.h"
#include "game/render/model_draw.h"
#include "game/render/model_packs.h"
#include "tools/lib/model_pack_writer.h"

namespace {
constexpr uint32_t PACK = 0x80140000, OWNER = 0x80160000, SLOT = 42, VERTICES = 960;

struct Scene {
    CpuState cpu{};
    uint8_t* ram = ConsoleRAM;
    Scene() {
        cpu[SP] = 0x801F0000;
        Core_Call(ram, cpu, Heap_Init, {GAME_HEAP_START, GAME_HEAP_SIZE});
        std::vector<tools::TmdVector> base, pulse;
        for (uint32_t i = 0; i < VERTICES; ++i) {
            base.push_back({int16_t(i % 40 * 20), int16_t(-int(i / 40) * 30), int16_t(i % 7 * 50)});
            pulse.push_back({int16_t(base.back().x * 3 / 2), int16_t(base.back().y * 3 / 2), int16_t(base.back().z + 90)});
        }
        tools::TmdObject o;
        o.vertices = base;
        o.normals = {{0, 0, -4096}};
        tools::ModelPack p;
        p.objects = {o};
        p.animated = true;
        p.streams = {tools::FullStream(base), tools::FullStream(pulse)};
        tools::KeyFrame a, b;
        a.duration = b.duration = 16;
        a.target = 1;
        a.build = {0};
        b.target = 0;
        b.build = {1};
        p.animations = {tools::Animation{{a, b}}};
        const auto bytes = tools::BuildModelPack(p);
        Ram_CopyIn(ram, PACK, bytes.data(), bytes.size());
        Core_Call(ram, cpu, RegisterModelPack, {SLOT, PACK});
    }
    void Get(uint32_t owner, uint32_t frame) {
        Ram_Write32(ram, CURRENT_TMD, PACK + Ram_Read32(ram, PACK + PACK_TMD));
        Core_Call(ram, cpu, AnimCacheGetVertices, {owner, SLOT, 0, frame, VERTICES});
    }
};

void SameKeyFrame(benchmark::State& state) {
    Scene s;
    uint32_t frame = 0;
    for (auto _ : state) {
        s.Get(OWNER, frame);
        frame = (frame + 1) % 16;  // all on key frame 0
    }
}
BENCHMARK(SameKeyFrame);

void NewKeyFrameEveryCall(benchmark::State& state) {
    Scene s;
    uint32_t frame = 0;
    for (auto _ : state) {
        s.Get(OWNER, frame);
        frame = (frame + 16) % 32;  // key frames 0 and 1 by turns
    }
}
BENCHMARK(NewKeyFrameEveryCall);

void TwelveModelsAFrame(benchmark::State& state) {
    Scene s;
    uint32_t frame = 0;
    for (auto _ : state) {
        Core_Call(s.ram, s.cpu, AnimCacheAge);
        for (uint32_t m = 0; m < ANIM_CACHE_SLOT_COUNT; ++m) s.Get(OWNER + 4 * m, (frame + m) % 32);
        Core_Call(s.ram, s.cpu, AnimCacheFreeUnused);
        ++frame;
    }
}
BENCHMARK(TwelveModelsAFrame);

}  // namespace

BENCHMARK_MAIN();
