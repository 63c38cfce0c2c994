// Model files and model packs from outside (the game database, archive 0):
// registration, the animation cache's decoding, single animated vertices,
// the entity drawer and the loaded-pack check must stay inside the file, the
// heap block, the work array and the packet buffer, and end.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "console/gpu/ordering_table.h"
#include "console/system/heap.h"
#include "core/call.h"
#include "core/console_ram.h"
#include "core/cpu_state.h"
#include "game/core/game_heap.h"
#include "game/render/anim_cache.h"
#include "game/render/entity_draw.h"
#include "game/render/graphics.h"
#include "game/render/model_draw.h"
#include "game/render/model_packs.h"
#include "game/render/vertex_cache.h"
#include "tools/lib/database_writer.h"
#include "tools/lib/model_pack_writer.h"

namespace {
constexpr uint32_t FILE_AT = 0x80120000;
// A file cut to this size ends, with its guard, at 0x80130040, below the scratch words at
// 0x80150000, so the two areas never overlap.
constexpr uint32_t MAX_FILE = 0x10000;
constexpr uint32_t GUARD = 64;
// Above zero so that a pack registered into a lower slot shows up when the whole table is walked.
constexpr uint32_t FIRST_SLOT = 40;
// Scratch shared by the calls below: four owner words at +0, the address handed to
// GetAnimatedVertex at +32 and one for the drawer at +48.
constexpr uint32_t OWNERS = 0x80150000;
constexpr uint32_t POSITION = 0x80150100, ANGLES = 0x80150110;
constexpr uint32_t WORK_END = ANIM_WORK_VERTICES + ANIM_VERTEX_SIZE * ANIM_WORK_VERTEX_COUNT;

void CheckAt(bool ok, int line) {
    if (ok) return;
    std::fprintf(stderr, "model_pack_fuzz: check at line %d failed\n", line);
    std::abort();
}
#define Check(ok) CheckAt((ok), __LINE__)

// True while the 64 bytes from this address still hold the pattern; a stray write of that same
// value goes unnoticed.
bool Guarded(uint32_t at, uint8_t value) {
    for (uint32_t i = 0; i < GUARD; ++i)
        if (Ram_Read8(ConsoleRAM, at + i) != value) return false;
    return true;
}

// Gives the drawers only 4096 bytes of packets. It runs once per input and the current pointer is
// not rewound between models, so later draws start with the room the earlier ones left.
void SmallFrame(uint8_t* ram, CpuState& cpu, uint32_t start) {
    Ram_Write32(ram, CURRENT_PACKET_BUFFER, PACKET_BUFFERS);
    Ram_Write32(ram, PACKET_BUFFERS + PB_START, start);
    Ram_Write32(ram, PACKET_BUFFERS + PB_END, start + 4096);
    Ram_Write32(ram, PACKET_BUFFERS + PB_CURRENT, start);
    Ram_Write32(ram, CURRENT_ORDERING_TABLE, FRAME_ORDERING_TABLES);
    Core_Call(ram, cpu, InitOrderingTableReverse, {FRAME_ORDERING_TABLES, FRAME_OT_ENTRIES});
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > MAX_FILE) size = MAX_FILE;
    uint8_t* ram = ConsoleRAM;
    CpuState cpu{};
    cpu[SP] = 0x801F0000;
    // Must come before the copy: the pattern then remains directly behind the file whatever its
    // size, and even a file of MAX_FILE bytes keeps 64 guard bytes.
    std::memset(ram + (FILE_AT & RAM_MASK), 0x5A, MAX_FILE + GUARD);
    Ram_CopyIn(ram, FILE_AT, data, size);
    // Console RAM outlives a run, and an entry left by the previous input would be taken for a
    // pack of this one.
    for (uint32_t s = 0; s < MODEL_PACK_SLOTS; ++s) Ram_Write32(ram, ModelPackEntry(s), 0);
    Ram_Write32(ram, CURRENT_VERTEX_ARRAY, 0xC0FFEE00);
    // Cache slots and owner words are cleared along with the new heap, so nothing from the
    // previous input refers to blocks of the old one.
    Ram_Fill(ram, ANIM_CACHE_SLOTS, 0, ANIM_CACHE_SLOT_SIZE * ANIM_CACHE_SLOT_COUNT);
    Ram_Fill(ram, OWNERS, 0, 64);
    Core_Call(ram, cpu, Heap_Init, {GAME_HEAP_START, GAME_HEAP_SIZE});

    // Registration: the table's words after it stay, every pack lies in the
    // file, nothing past the file is touched.
    ModelPacks_RegisterFile(ram, cpu, FIRST_SLOT, FILE_AT, uint32_t(size));
    Check(Ram_Read32(ram, CURRENT_VERTEX_ARRAY) == 0xC0FFEE00);
    Check(Guarded(FILE_AT + uint32_t(size), 0x5A));
    std::vector<uint32_t> slots;
    for (uint32_t s = 0; s < MODEL_PACK_SLOTS; ++s) {
        const uint32_t pack = Ram_Read32(ram, ModelPackEntry(s));
        if (pack == 0) continue;
        Check(s >= FIRST_SLOT && pack >= FILE_AT + 4 && pack < FILE_AT + size);
        // Added in 64 bits because the length comes from the file: offset 4 with length 0xFFFFFFFC
        // would wrap to 0 in 32 bits and pass, but here gives 0x100000000 and fails.
        Check(uint64_t(pack - FILE_AT) + Ram_Read32(ram, pack + PACK_LENGTH) <= size);
        slots.push_back(s);
    }

    // Every registered pack animated and drawn a few ways.
    const uint32_t packets = PACKET_AREA_START + GUARD;
    Ram_Fill(ram, packets - GUARD, 0xC3, 4096 + 2 * GUARD);
    SmallFrame(ram, cpu, packets);
    // Copied after registration, so the comparison at the end counts only changes made by
    // animating and drawing.
    const std::vector<uint8_t> file(ram + (FILE_AT & RAM_MASK), ram + (FILE_AT & RAM_MASK) + size);
    for (size_t i = 0; i < slots.size() && i < 8; ++i) {
        const uint32_t s = slots[i], pack = Ram_Read32(ram, ModelPackEntry(s));
        const uint32_t tmd = pack + Ram_Read32(ram, pack + PACK_TMD);
        // The first object's record follows the 12-byte TMD header. Its vertex count is passed on
        // without a clamp here, so the guard behind the work array tests the decoder's own limit.
        const uint32_t count = Ram_Read32(ram, tmd + 12 + TMD_OBJ_VERTEX_COUNT);
        // The clip lists after the work array are the depth-cued drawer's.
        Ram_Fill(ram, WORK_END, 0xA5, GUARD);
        for (uint32_t animation : {0u, 1u, 2u, 200u}) {
            for (uint32_t frame : {0u, 3u, 17u, 0xFFFFu}) {
                Ram_Write32(ram, CURRENT_TMD, tmd);
                // Owner words repeat after four packs: the pack at index 4 asks with the word that
                // index 0 used, while the cache may still know it.
                Core_Call(ram, cpu, AnimCacheGetVertices, {OWNERS + 4 * uint32_t(i % 4), s, animation, frame, count});
                Check(Guarded(WORK_END, 0xA5));
                for (uint32_t v = 0; v < 4; ++v)
                    Core_Call(ram, cpu, GetAnimatedVertex, {s, animation, frame, v, OWNERS + 32});
            }
        }
        // Twenty draws per pack; only draw byte 1 passes 0 in place of the view matrix.
        for (uint32_t model : {0u, 1u, 128u, 129u, 255u})
            for (uint32_t drawByte : {255u, 254u, 128u, 1u})
                Core_Call(ram, cpu, DrawEntityModel,
                          {2, s, POSITION, ANGLES, 0, OWNERS + 48, drawByte == 1 ? 0u : VIEW_MATRIX, model, 5, 70, 2048,
                           drawByte, 10});
        Core_Call(ram, cpu, AnimCacheAge);
        Core_Call(ram, cpu, AnimCacheFreeUnused);
    }
    Core_Call(ram, cpu, AnimCacheFreeAll);
    Check(Guarded(packets - GUARD, 0xC3) && Guarded(packets + 4096, 0xC3));
    // Decoding never writes into the pack.
    Check(size == 0 || std::memcmp(file.data(), ram + (FILE_AT & RAM_MASK), size) == 0);

    // The first record as a pack loaded into a ModelPackHeap block of its
    // sectors: used or given back, nothing past the block touched.
    if (size >= 8) {
        Core_Call(ram, cpu, BlockHeap_Init, {MODEL_PACK_HEAP, MODEL_PACK_HEAP_SIZE});
        // Skips the file's first word and rounds up to whole 2048-byte sectors: size 100 gives 96
        // and so 2048, size 2053 gives 2049 and so 4096.
        const uint32_t bytes = uint32_t(((size - 4) + 2047) & ~size_t(2047));
        const uint32_t block = Core_Call(ram, cpu, BlockHeap_Alloc, {MODEL_PACK_HEAP, bytes, ModelPackEntry(300)});
        Check(block != 0);
        Core_Call(ram, cpu, BlockHeap_SetState, {block, BLOCK_LOADING});
        // Fills the tail of the last sector too, so the result depends on the input alone and not
        // on old RAM.
        Ram_Fill(ram, block, 0x5A, bytes);
        Ram_CopyIn(ram, block, data + 4, size - 4);
        // Compared with a copy instead of a pattern, since these bytes can belong to the heap and
        // must not be overwritten by the test.
        const std::vector<uint8_t> after(ram + ((block + bytes) & RAM_MASK), ram + ((block + bytes) & RAM_MASK) + GUARD);
        Core_Call(ram, cpu, OnModelPackLoaded, {block, bytes / 2048});
        const uint8_t state = Ram_Read8(ram, block - BLOCK_HEADER_SIZE + BLOCK_STATE);
        // A block given back must also have its table entry cleared, or slot 300 would still point
        // at freed memory.
        Check(state == BLOCK_USED || (state == BLOCK_FREE && Ram_Read32(ram, ModelPackEntry(300)) == 0));
        Check(std::memcmp(after.data(), ram + ((block + bytes) & RAM_MASK), GUARD) == 0);
    }
    return 0;
}

// Seeds from our writers: model files of static, animated and empty records.
std::vector<std::vector<uint8_t>> DM_FuzzSeeds() {
    using namespace tools;
    auto square = [](int16_t h) {
        return std::vector<TmdVector>{{int16_t(-h), int16_t(-h), 0}, {h, int16_t(-h), 0}, {int16_t(-h), h, 0}, {h, h, 0}};
    };
    auto object = [&](int16_t h) {
        TmdObject o;
        o.vertices = square(h);
        o.normals = {{0, 0, -4096}};
        TmdPolygon p;
        p.header = 0x2C000709;
        p.vertex = {0, 1, 2, 3};
        o.polygons = {p};
        return o;
    };
    ModelPack animated;
    animated.objects = {object(100), object(50)};
    animated.animated = true;
    // The streams differ in form: one holds all four vertices, one leaves out vertex 1, and one is
    // put together by hand from runs and a single vertex.
    animated.streams = {FullStream(square(100)), SparseStream(square(300), {true, false, true, true}),
                        VertexStream{{StreamRun(0), StreamVertex(1, 2, 3), StreamRun(2)}}};
    // The last key frame has an empty list, and the third animation below has no key frames, so
    // the empty cases are in the seeds from the start.
    KeyFrame a{false, 6, 1, {0}}, b{true, 4, 2, {1, 2}}, c{false, 0, 0, {}};
    animated.animations = {Animation{{a, b}}, Animation{{c, a}}, Animation{}};
    std::vector<std::vector<uint8_t>> seeds;
    seeds.push_back(BuildModelFile({BuildModelPack(animated)}));
    // The empty record sits between two packs here and comes first in the next seed, so
    // registration meets it in both places.
    seeds.push_back(BuildModelFile({BuildStaticPack({object(20), object(40)}), EmptyModelPackRecord(),
                                    BuildModelPack(animated)}));
    seeds.push_back(BuildModelFile({EmptyModelPackRecord(), BuildStaticPack({LitCube(200, 0x10A, 0, 15)})}));
    return seeds;
}
