// Routines a map's code calls with arguments of its own, on data of its own
// (its module's bytes): AddScrollingTexture (a rectangle of video memory
// copied into a heap buffer), the per-frame UpdateScrollingTextures that
// writes it back rotated, RegisterModelPack (a pack inside the module put in
// a slot, its TMD converted in place), and DrawFixedModel (object 0 of the
// TMD in slot 3, drawn into the packet buffer). Whatever the arguments and
// bytes, video memory changes only inside the registered rectangles, the
// module changes only inside the packs it asked to register, the packets stay
// in the packet buffer, the heap's chain stays whole, and nothing else is
// written outside the routines' own tables. (Registration checks a pack's
// TMD in place, inside the pack's own length, before it takes or refuses
// it.)
//
// Input: calls, one after the other: u8 op (0 add a texture: u16 x, u16 y,
// u8 delay, u8 step, u8 mode, u16 width argument, u16 height; 1 register a
// pack: u16 slot, u16 offset in the module; 2 draw: u16 offset of the TMD in
// the module; 3 frames: u8 count), up to a 0xFF op; then the module's bytes.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "console/gpu/ordering_table.h"
#include "console/system/heap.h"
#include "core/call.h"
#include "core/function_map.h"
#include "game/core/map_load.h"
#include "game/render/graphics.h"
#include "game/render/model_draw.h"
#include "game/render/model_packs.h"
#include "game/render/scroll_textures.h"
#include "game/render/vertex_cache.h"
#include "platform/gpu/vram.h"
#include "tests/fuzz/fuzz_support.h"
#include "tests/fuzz/ram_guard.h"
#include "tools/lib/model_pack_writer.h"
#include "tools/lib/tmd_writer.h"

namespace {

constexpr uint32_t MODULE = MAP_CODE_MODULE, MODULE_ROOM = 0x8000;
constexpr uint32_t PACKETS = PACKET_AREA_START, PACKET_ROOM = 8192;
constexpr int MAX_CALLS = 24;

void CheckAt(bool ok, int line) {
    if (ok) return;
    std::fprintf(stderr, "map_code_calls_fuzz: check at line %d failed\n", line);
    std::abort();
}
#define Check(ok) CheckAt((ok), __LINE__)

// Marks the pixels the write-back of a rectangle may reach, as LoadImage
// places them: inside it, wrapping at video memory's edges; one wider than
// video memory is a row-by-row stream of width x height pixels from (x, y).
void Mark(std::vector<uint8_t>& mask, int x, int y, int w, int h) {
    if (w <= 0 || h <= 0) return;
    if (w <= VRAM_WIDTH) {
        for (int r = 0; r < std::min(h, VRAM_HEIGHT); ++r)
            for (int c = 0; c < w; ++c)
                mask[size_t((y + r) & (VRAM_HEIGHT - 1)) * VRAM_WIDTH + size_t((x + c) & (VRAM_WIDTH - 1))] = 1;
        return;
    }
    const uint64_t at = uint64_t(y & (VRAM_HEIGHT - 1)) * VRAM_WIDTH + uint64_t(x & (VRAM_WIDTH - 1));
    for (uint64_t i = 0; i < uint64_t(w) * uint64_t(h) && i < VRAM_PIXELS; ++i) mask[size_t((at + i) % VRAM_PIXELS)] = 1;
}

bool HeapWhole(const uint8_t* ram) {
    if (Ram_Read32(ram, HEAP_INITIALISED) == 0) return true;
    uint32_t at = Ram_Read32(ram, HEAP_FIRST_BLOCK);
    for (uint32_t steps = 0; steps < GAME_HEAP_SIZE / 4; ++steps) {
        if (at < GAME_HEAP_START || at >= GAME_HEAP_START + GAME_HEAP_SIZE) return false;
        const uint32_t h = Ram_Read32(ram, at);
        if (h == HEAP_END_MARKER) return true;
        at += (h & ~3u) + 4;
    }
    return false;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const bool mapped = fuzz::MapProgram();
    (void)mapped;
    static RamGuard guard = [] {
        RamGuard g(29);
        g.Allow(0x80076404, 0x20);                     // the heap's words
        g.Allow(HEAP_ROVER, 4);
        g.Allow(HEAP_FIRST_BLOCK, 4);
        g.Allow(PACKETS, PACKET_ROOM);
        g.Allow(PACKET_BUFFERS, PACKET_BUFFER_RECORD_SIZE);  // its current pointer
        g.Allow(FRAME_ORDERING_TABLES, FRAME_OT_ENTRIES * 4);
        g.Allow(TMD_SLOT_TABLE, CURRENT_VERTEX_ARRAY + 4 - TMD_SLOT_TABLE);  // TMD slots, current TMD, packs, vertices
        g.Allow(SCREEN_VERTEX_CACHE, SCREEN_VERTEX_CACHE_ENTRIES * SVC_ENTRY_SIZE);
        g.Allow(CLIP_WORK_AREA_RECORDS, 0x80194DDC - CLIP_WORK_AREA_RECORDS);
        g.Allow(SCROLLING_TEXTURES, SCROLLING_TEXTURE_COUNT * SCROLLING_TEXTURE_SIZE);
        g.Allow(FOG_DISTANCE, 4);
        g.Allow(GAME_HEAP_START, GAME_HEAP_SIZE);     // the copies, the stack inside the heap
        return g;
    }();
    CpuState& cpu = fuzz::FreshRegisters();
    uint8_t* ram = ConsoleRAM;
    guard.Reset(ram);
    fuzz::Reader in{data, size};
    Core_Call(ram, cpu, Heap_Init, {GAME_HEAP_START, GAME_HEAP_SIZE});
    Core_Call(ram, cpu, ClearRendererTables);
    for (uint32_t s = 0; s < MODEL_PACK_SLOTS; ++s) Ram_Write32(ram, ModelPackEntry(s), 0);
    Ram_Write32(ram, CURRENT_PACKET_BUFFER, PACKET_BUFFERS);
    Ram_Write32(ram, PACKET_BUFFERS + PB_START, PACKETS);
    Ram_Write32(ram, PACKET_BUFFERS + PB_END, PACKETS + PACKET_ROOM);
    Ram_Write32(ram, PACKET_BUFFERS + PB_CURRENT, PACKETS);
    Ram_Write32(ram, CURRENT_ORDERING_TABLE, FRAME_ORDERING_TABLES);
    Core_Call(ram, cpu, InitOrderingTableReverse, {FRAME_ORDERING_TABLES, FRAME_OT_ENTRIES});

    // The calls first, the module's bytes after them.
    struct Call {
        uint8_t op;
        uint32_t a[7];
    };
    std::vector<Call> calls;
    while (!in.Done() && calls.size() < size_t(MAX_CALLS)) {
        Call c{};
        c.op = in.U8();
        if (c.op == 0xFF) break;
        switch (c.op % 4) {
            case 0:
                c.a[0] = in.U16(), c.a[1] = in.U16(), c.a[2] = in.U8(), c.a[3] = in.U8(), c.a[4] = in.U8();
                c.a[5] = in.U16(), c.a[6] = in.U16();
                break;
            case 1: c.a[0] = in.U16(), c.a[1] = in.U16(); break;
            case 2: c.a[0] = in.U16(); break;
            default: c.a[0] = in.U8(); break;
        }
        calls.push_back(c);
    }
    fuzz::Place(MODULE, in.Rest(), in.RestSize(), MODULE_ROOM);
    static const std::vector<uint16_t> vram = [] {
        std::vector<uint16_t> v(VRAM_PIXELS);
        for (size_t i = 0; i < VRAM_PIXELS; ++i) v[i] = uint16_t(i * 5 + 1);
        return v;
    }();
    std::memcpy(VRAM, vram.data(), VRAM_PIXELS * 2);
    // Nothing has drawn to the framebuffer: the display refresh that the
    // registration ends with reads nothing back.
    FramebufferDirty = false;
    guard.Snapshot(ram);

    std::vector<uint8_t> mask(VRAM_PIXELS, 0);
    std::vector<std::pair<uint32_t, uint32_t>> packs;  // registered from the module: [start, end)
    for (const Call& c : calls) {
        switch (c.op % 4) {
            case 0:
                Core_Call(ram, cpu, AddScrollingTexture, {c.a[0], c.a[1], c.a[2], c.a[3], c.a[4], c.a[5], c.a[6]});
                break;
            case 1: {
                // The pack's own bytes, by its length word, are the check's
                // and the conversion's to make safe (also when it is then
                // refused).
                const uint32_t pack = MODULE + (4 * c.a[1]) % MODULE_ROOM;
                const uint32_t length = Ram_Read32(ram, pack + PACK_LENGTH);
                Core_Call(ram, cpu, RegisterModelPack, {c.a[0], pack});
                packs.push_back({pack, uint32_t(std::min<uint64_t>(uint64_t(pack) + length, 0x80200000u))});
                break;
            }
            case 2:
                Ram_Write32(ram, TMD_SLOT_TABLE + 12, MODULE + (4 * c.a[0]) % MODULE_ROOM);
                Core_Call(ram, cpu, DrawFixedModel);
                break;
            default:
                for (uint32_t f = 0; f < c.a[0] % 16; ++f) Core_Call(ram, cpu, UpdateScrollingTextures);
                break;
        }
        Check(cpu[SP] == fuzz::STACK_TOP);
        // Every scrolling slot's rectangle may be written.
        for (uint32_t i = 0; i < SCROLLING_TEXTURE_COUNT; ++i) {
            const uint32_t s = SCROLLING_TEXTURES + SCROLLING_TEXTURE_SIZE * i;
            if (Ram_Read8(ram, s + ST_MODE) != ST_MODE_SCROLLING) continue;
            Mark(mask, int16_t(Ram_Read16(ram, s + ST_X)), int16_t(Ram_Read16(ram, s + ST_Y)),
                 int16_t(Ram_Read16(ram, s + ST_WIDTH)), int16_t(Ram_Read16(ram, s + ST_HEIGHT)));
        }
    }

    if (std::memcmp(VRAM, vram.data(), VRAM_PIXELS * 2) != 0)
        for (size_t i = 0; i < VRAM_PIXELS; ++i)
            if (!mask[i] && VRAM[i] != vram[i]) Check(false);
    Check(HeapWhole(ram));
    // The module (and RAM after it): only inside the packs asked for.
    const auto shared = guard.writable;
    for (const auto& [from, to] : packs) guard.Allow(from, to - from);
    Check(guard.OnlyAllowedWrites(ram));
    guard.writable = shared;
    return 0;
}

// Seeds: the game's own five textures and frames of their scrolling; packs
// from our writer registered in slots and one drawn as TMD slot 3; odd
// rectangles (at the edges, zero rows, a mode that only reserves).
std::vector<std::vector<uint8_t>> DM_FuzzSeeds() {
    using namespace tools;
    auto add = [](std::vector<uint8_t>& s, uint16_t x, uint16_t y, uint8_t delay, uint8_t step, uint8_t mode,
                  uint16_t w, uint16_t h) {
        s.insert(s.end(), {0, uint8_t(x), uint8_t(x >> 8), uint8_t(y), uint8_t(y >> 8), delay, step, mode, uint8_t(w),
                           uint8_t(w >> 8), uint8_t(h), uint8_t(h >> 8)});
    };
    TmdObject o;
    o.vertices = {{-100, -100, 0}, {100, -100, 0}, {-100, 100, 0}, {100, 100, 0}};
    o.normals = {{0, 0, -4096}};
    TmdPolygon p;
    p.header = 0x2C000709;
    p.vertex = {0, 1, 2, 3};
    o.polygons = {p};
    const std::vector<uint8_t> pack = BuildStaticPack({o});
    std::vector<std::vector<uint8_t>> seeds;
    {
        std::vector<uint8_t> s;
        add(s, 320, 256, 0, 1, 1, 64, 64);
        add(s, 408, 448, 0, 1, 1, 32, 32);
        add(s, 416, 448, 0, 4, 1, 32, 32);
        add(s, 336, 320, 0, 2, 1, 64, 64);
        add(s, 336, 256, 0, 4, 1, 64, 64);
        s.insert(s.end(), {3, 12, 0xFF});
        seeds.push_back(s);
    }
    {
        // Packs at the module's start in slots 40 and 7, the first one's TMD
        // drawn.
        const uint32_t tmd = uint32_t(pack[8] | pack[9] << 8) / 4;
        std::vector<uint8_t> s = {1, 40, 0, 0, 0, 1, 7, 0, 0, 0, 2, uint8_t(tmd), uint8_t(tmd >> 8), 0xFF};
        s.insert(s.end(), pack.begin(), pack.end());
        seeds.push_back(s);
    }
    {
        std::vector<uint8_t> s;
        add(s, 1020, 510, 1, 3, 1, 64, 8);
        add(s, 0, 0, 0, 1, 1, 64, 0);
        add(s, 100, 100, 0, 1, 7, 64, 64);
        add(s, 0xFFF0, 0xFFF0, 2, 200, 1, 16, 300);
        s.insert(s.end(), {3, 9, 0xFF});
        seeds.push_back(s);
    }
    return seeds;
}

// The driver run takes fewer mutations: each input compares the whole of RAM
// and video memory.
extern "C" const long DM_FuzzRounds = 3000;
