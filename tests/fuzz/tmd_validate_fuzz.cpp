// Model images from outside (model packs, map tile files): the check of the
// image, the index conversion and the three drawers on whatever the check
// leaves must stay inside the image and the packet buffer, and end.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "console/gpu/ordering_table.h"
#include "core/console_ram.h"
#include "core/cpu_state.h"
#include "game/render/graphics.h"
#include "game/render/model_draw.h"
#include "game/render/vertex_cache.h"
#include "tools/lib/tmd_writer.h"

namespace {
constexpr uint32_t MODEL = 0x80120000;
constexpr uint32_t MAX_IMAGE = 0x40000;
constexpr uint32_t GUARD = 64;

void CheckAt(bool ok, int line) {
    if (ok) return;
    std::fprintf(stderr, "tmd_validate_fuzz: check at line %d failed\n", line);
    std::abort();
}
#define Check(ok) CheckAt((ok), __LINE__)
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > MAX_IMAGE) size = MAX_IMAGE;
    // The image in RAM with garbage after it, as a pack in a heap would have.
    std::memset(ConsoleRAM + (MODEL & RAM_MASK), 0x5A, MAX_IMAGE + GUARD);
    Ram_CopyIn(ConsoleRAM, MODEL, data, size);
    CpuState cpu{};
    cpu[SP] = 0x801F0000;
    uint8_t* ram = ConsoleRAM;

    const uint32_t objects = Tmd_Validate(ram, MODEL, uint32_t(size));
    // What the check leaves lies inside the image.
    if (objects > 0) {
        Check(12 + 28ull * objects <= size);
        for (uint32_t o = 0; o < objects; ++o) {
            const uint32_t rec = MODEL + 12 + 28 * o;
            auto f = [&](uint32_t off) { return Ram_Read32(ram, rec + off); };
            if (f(TMD_OBJ_VERTEX_COUNT)) Check(12ull + f(TMD_OBJ_VERTEX_OFFSET) + 8ull * f(TMD_OBJ_VERTEX_COUNT) <= size);
            if (f(TMD_OBJ_NORMAL_COUNT)) Check(12ull + f(TMD_OBJ_NORMAL_OFFSET) + 8ull * f(TMD_OBJ_NORMAL_COUNT) <= size);
            uint64_t at = 12ull + f(TMD_OBJ_PRIM_OFFSET);
            for (uint32_t k = 0; k < f(TMD_OBJ_PRIM_COUNT); ++k) {
                Check(at + 4 <= size);
                at += 4 + 4ull * ((Ram_Read32(ram, MODEL + uint32_t(at)) >> 8) & 0xFF);
                Check(at <= size);
            }
        }
    }
    // Shorter than a head it is no model: the loader registers none.
    if (size < 12) return 0;
    const auto before = std::vector<uint8_t>(ConsoleRAM + ((MODEL + size) & RAM_MASK),
                                             ConsoleRAM + ((MODEL + size) & RAM_MASK) + (MAX_IMAGE + GUARD - size));
    cpu[A0] = MODEL;
    DM_TMDIndicesToOffsets(ram, cpu);
    Check(std::memcmp(before.data(), ConsoleRAM + ((MODEL + size) & RAM_MASK), before.size()) == 0);

    // Draw every checked object with a frame whose packet buffer is small,
    // guarded on both sides.
    Ram_Write32(ram, CURRENT_TMD, MODEL);
    const uint32_t start = PACKET_AREA_START + GUARD, end = start + 4096;
    std::memset(ConsoleRAM + ((start - GUARD) & RAM_MASK), 0xC3, 4096 + 2 * GUARD);
    Ram_Write32(ram, CURRENT_PACKET_BUFFER, PACKET_BUFFERS);
    Ram_Write32(ram, PACKET_BUFFERS + PB_START, start);
    Ram_Write32(ram, PACKET_BUFFERS + PB_END, end);
    Ram_Write32(ram, CURRENT_ORDERING_TABLE, FRAME_ORDERING_TABLES);
    cpu[A0] = FRAME_ORDERING_TABLES;
    cpu[A1] = FRAME_OT_ENTRIES;
    InitOrderingTableReverse(ram, cpu);
    for (uint32_t o = 0; o < objects + 1 && o < 8; ++o) {
        for (int drawer = 0; drawer < 3; ++drawer) {
            Ram_Write32(ram, PACKET_BUFFERS + PB_CURRENT, start);
            cpu[A0] = o;
            cpu[A1] = 7;
            cpu[A2] = 100;
            if (drawer == 0) DrawLitModel(ram, cpu);
            if (drawer == 1) DrawLitModelFaded(ram, cpu);
            if (drawer == 2) DrawEnemyPolygons(ram, cpu);
        }
    }
    for (uint32_t i = 0; i < GUARD; ++i) {
        Check(Ram_Read8(ram, start - GUARD + i) == 0xC3);
        Check(Ram_Read8(ram, end + i) == 0xC3);
    }
    return 0;
}

// Seeds from our writer: the lit cube, a model of every published kind in
// both index forms, two objects.
std::vector<std::vector<uint8_t>> DM_FuzzSeeds() {
    using namespace tools;
    std::vector<std::vector<uint8_t>> seeds;
    seeds.push_back(BuildTmd({LitCube(200, 0x10A, 0, 15)}));
    TmdObject all;
    all.vertices.resize(4);
    all.normals.resize(4);
    for (uint32_t h : TmdPublishedHeaders()) {
        TmdPolygon p;
        p.header = h;
        p.vertex = {0, 1, 2, 3};
        p.normal = {3, 2, 1, 0};
        all.polygons.push_back(p);
    }
    seeds.push_back(BuildTmd({all}));
    seeds.push_back(BuildTmd({all, LitCube(50, 0, 0, 7)}, 0, TmdIndexForm::ByteOffsets));
    return seeds;
}
