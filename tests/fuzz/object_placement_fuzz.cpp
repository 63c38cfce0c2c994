// A map's object placement records (the contents file's third section) and
// the object types they name, as Map_InitializeObjects builds objects
// 0-349 from them on map 0's grid. Whatever the records and types hold,
// placement writes only objects 0-349, the grid and its own stack, every
// kind without a set-up of its own reaches the map module's hook with its
// object and type, and the walk ends.
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "core/call.h"
#include "core/console_ram.h"
#include "core/cpu_state.h"
#include "game/core/map_grid.h"
#include "game/core/map_load.h"
#include "game/objects/object_place.h"
#include "game/objects/world_object.h"
#include "tests/fuzz/fuzz_support.h"
#include "tests/fuzz/ram_guard.h"
#include "tests/fuzz/world_fuzz_support.h"
#include "tools/lib/demo_maps.h"
#include "tools/lib/demo_objects.h"
#include "tools/lib/map_contents_writer.h"

namespace {

constexpr uint32_t STACK = fuzz::STACK_TOP;
constexpr uint32_t PLACEMENTS = LOAD_BUFFER;
constexpr uint32_t PLACEMENT_BYTES = OBJECT_PLACED_COUNT * OBJECT_PLACEMENT_SIZE;  // 8400
constexpr uint32_t TYPE_BYTES = OBJECT_TYPE_COUNT * OBJECT_TYPE_SIZE;              // 7680
constexpr uint32_t HOOK = 0x8001F000;

constexpr RamArea WRITABLE[] = {
    {WORLD_OBJECTS, OBJECT_PLACED_COUNT * WORLD_OBJECT_SIZE},
    {MAP_GRID, MAP_GRID_SIZE},
    {STACK - 0x1000, 0x1000},
};

// The kinds whose set-up is the map module's.
bool HookKind(uint8_t k) {
    switch (k) {
        case 2: case 3: case 4: case 5: case 8: case 9: case 11: case 13: case 15: case 17: case 18: case 19:
        case 20: case 21: case 22: case 31: case 33: case 34: case 48: case 64: case 81: case 83: case 84:
        case 88: case 89: case 224: case 225: case 226: case 240: case 255:
            return false;
        default: return true;
    }
}

uint32_t g_hookCalls = 0;
bool g_hookBad = false;

void PlacedHook(uint8_t* ram, CpuState& cpu) {
    ++g_hookCalls;
    const uint32_t o = cpu[A0];
    const uint32_t index = (o - WORLD_OBJECTS) / WORLD_OBJECT_SIZE;
    if (o < WORLD_OBJECTS || (o - WORLD_OBJECTS) % WORLD_OBJECT_SIZE != 0 || index >= OBJECT_PLACED_COUNT) {
        g_hookBad = true;
        return;
    }
    const uint16_t type = Ram_Read16(ram, o + OBJECT_TYPE_ID);
    if (type == OBJECT_TYPE_NONE || cpu[A1] != ObjectTypeAddr(type)) g_hookBad = true;
    if (!HookKind(Ram_Read8(ram, cpu[A1] + OBJECT_TYPE_KIND))) g_hookBad = true;
    if (Ram_Read8(ram, o + OBJECT_CLASS) != OBJECT_CLASS_NONE) g_hookBad = true;
    cpu[V0] = 1;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const bool mapped = fuzz::MapProgram({{HOOK, PlacedHook}});
    (void)mapped;
    static RamGuard guard(29, WRITABLE);
    CpuState& cpu = fuzz::FreshRegisters();
    uint8_t* ram = ConsoleRAM;
    guard.Reset(ram);
    fuzzworld::WriteMathAndGrid(ram);
    fuzzworld::SetDefaultHooks(ram);
    Ram_Write32(ram, DEFAULT_MAP_HOOK_TABLE + MAP_HOOK_ON_OBJECT_PLACED, HOOK);
    // The input: the placement records, then the type table (what it does
    // not cover keeps the RAM's pattern).
    const size_t placed = size < PLACEMENT_BYTES ? size : PLACEMENT_BYTES;
    Ram_CopyIn(ram, PLACEMENTS, data, placed);
    if (size > PLACEMENT_BYTES) {
        const size_t types = size - PLACEMENT_BYTES < TYPE_BYTES ? size - PLACEMENT_BYTES : TYPE_BYTES;
        Ram_CopyIn(ram, OBJECT_TYPES, data + PLACEMENT_BYTES, types);
    }
    guard.Snapshot(ram);
    g_hookCalls = 0;
    g_hookBad = false;

    Core_Call(ram, cpu, Map_InitializeObjects, {PLACEMENTS});

    if (cpu[SP] != STACK) std::abort();
    if (!guard.OnlyAllowedWrites(ram)) std::abort();
    if (g_hookBad) std::abort();
    // Each record's object: free exactly when its type is 0xFFFF or 255,
    // and the hook called once for each object of a hook kind.
    uint32_t hookObjects = 0, others = 0;
    for (uint32_t i = 0; i < OBJECT_PLACED_COUNT; ++i) {
        const uint16_t placedType = Ram_Read16(ram, PLACEMENTS + OBJECT_PLACEMENT_SIZE * i + PLACEMENT_TYPE);
        const uint16_t type = Ram_Read16(ram, WorldObjectAddr(i) + OBJECT_TYPE_ID);
        if (type != (placedType == 0xFFFF ? OBJECT_TYPE_NONE : placedType)) std::abort();
        // A type id past the table names a "record" elsewhere in RAM, which
        // placement itself may change (the grid): only the table's own
        // types are counted.
        if (type == OBJECT_TYPE_NONE) continue;
        if (type >= OBJECT_TYPE_COUNT) {
            ++others;
        } else if (HookKind(Ram_Read8(ram, ObjectTypeAddr(type) + OBJECT_TYPE_KIND))) {
            ++hookObjects;
        }
    }
    if (g_hookCalls < hookObjects || g_hookCalls > hookObjects + others) std::abort();
    return 0;
}

// Map 0's placements with the demo's types, and a map of every kind: 350
// records cycling through 256 types of kinds 0-255 with parameters and
// cells of all sizes, some off the grid.
std::vector<std::vector<uint8_t>> DM_FuzzSeeds() {
    std::vector<std::vector<uint8_t>> seeds;
    std::vector<uint8_t> demo = tools::ObjectPlacementBytes(tools::DemoMapContents(0));
    std::vector<uint8_t> types = tools::DemoObjectTypes();
    demo.insert(demo.end(), types.begin(), types.end());
    seeds.push_back(demo);

    tools::MapContents every;
    for (uint32_t i = 0; i < OBJECT_PLACED_COUNT; ++i) {
        tools::ObjectPlacementRecord& r = every.objects[i];
        r.type = uint16_t(i % 256);
        r.layer = uint8_t(i % 4);
        r.cellX = uint8_t((i * 37) % (i % 7 == 0 ? 256 : 80));
        r.cellZ = uint8_t((i * 53) % (i % 11 == 0 ? 256 : 80));
        r.angle = uint16_t(i * 611);
        r.xOffset = int16_t(i % 5 == 0 ? 255 : int32_t(i * 97 % 4096) - 1024);
        r.zOffset = int16_t(int32_t(i * 89 % 4096) - 1024);
        r.heightOffset = int16_t(int32_t(i * 31 % 2000) - 1000);
        for (uint32_t k = 0; k < 8; ++k) r.params[k] = uint8_t(i * (k + 3) + k * 71);
    }
    std::vector<uint8_t> all = tools::ObjectPlacementBytes(every);
    std::vector<uint8_t> kinds(TYPE_BYTES, 0);
    for (uint32_t t = 0; t < 256; ++t) {
        uint8_t* rec = kinds.data() + OBJECT_TYPE_SIZE * t;
        rec[0] = uint8_t(t);
        rec[1] = uint8_t(t % 40);
        rec[3] = uint8_t(t * 5);
        rec[4] = uint8_t(t % 3 == 0 ? 0 : t * 13);  // collision size
        rec[5] = uint8_t(t % 2);
        for (uint32_t b = 6; b < OBJECT_TYPE_SIZE; ++b) rec[b] = uint8_t(t * b);
    }
    all.insert(all.end(), kinds.begin(), kinds.end());
    seeds.push_back(all);
    return seeds;
}
