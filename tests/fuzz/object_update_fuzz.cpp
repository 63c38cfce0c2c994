// The objects' per-frame update on any object records: the input is the
// 396 world objects as map data, placement and the map's own code may
// leave them (their classes, states, parameters and the indices of linked
// objects, leaves, sockets and flags among them), then the object types,
// then the player's cell. A few frames of UpdateObjects run on map 0's
// grid. Every frame must end, the stack must be put back, and nothing
// outside what the classes may change (the objects, the grid, the player,
// the event flags, the collision result, the sound slots, the map request)
// may change: an index past its table names nothing, an event flag past
// the 256-byte block is not written.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "core/call.h"
#include "core/console_ram.h"
#include "core/cpu_state.h"
#include "game/core/body_collision.h"
#include "game/core/disc_queue.h"
#include "game/core/game_globals.h"
#include "game/core/map_grid.h"
#include "game/core/map_load.h"
#include "game/objects/object_query.h"
#include "game/objects/object_update.h"
#include "game/objects/world_object.h"
#include "game/player/player_record.h"
#include "tests/fuzz/fuzz_support.h"
#include "tests/fuzz/ram_guard.h"
#include "tests/fuzz/world_fuzz_support.h"
#include "tools/lib/demo_maps.h"
#include "tools/lib/demo_objects.h"
#include "tools/lib/demo_player.h"

namespace {

constexpr uint32_t STACK = fuzz::STACK_TOP;
constexpr int FRAMES = 4;
constexpr uint32_t OBJECT_BYTES = WORLD_OBJECT_COUNT * WORLD_OBJECT_SIZE;
constexpr uint32_t TYPE_BYTES = OBJECT_TYPE_COUNT * OBJECT_TYPE_SIZE;

// What the object classes may write, in address order.
constexpr RamRange ALLOWED[] = {
    {0x80001814, 0x80001818},  // the GPU status word the frame's vertical-blank wait marks ready
    {0x8006E238, 0x8006E2B6},  // the HUD's sprite records, set up by the frame's HUD
    {0x8006E2B8, 0x8006E2B8 + 36 * 15},  // the HUD's model records (the compass, the gauges' models)
    {0x80076370, 0x80076374},  // the compass's velocity, stepped by the frame's HUD
    {0x801779D4, 0x801779D8},  // the map load block: loading flag and state (the exit's request)
    {0x801779E4, 0x801779EE},  // its requested ids and world shift
    {0x801797F0, 0x80180120},  // world objects
    {0x80180124, 0x8018012C},  // the current object and its type
    {0x80180138, 0x80190160},  // the frame's buffer index, packet buffers and ordering tables
    {0x80194DDC, 0x80194DF9},  // the HUD's message queue, shown and read by the frame
    {0x80194DF9, 0x80194E04},  // screen tint and flash
    {0x80194ECC, 0x80194F5C},  // the frame's view: matrices, position, angles, camera cell, tile window
    {0x80194F60, 0x80194F60 + 24 * 24},  // the visible tile grid
    {0x80197224, 0x80197228},  // the decorations' frame counter
    {0x8019A654, 0x8019A654 + 130 * 8},  // the sound bank table: a bank the objects in view want
    {0x8019AA64, 0x8019AA8C},  // the sound effects' voice slots
    {0x8019B48C, 0x8019B4C4},  // the sound banks' header slots
    {0x8019B4C4, 0x8019B628},  // player record (teleports, hits)
    {0x801B519C, 0x801B529C},  // the event flags: 256 bytes, the map-state heap after them
    {0x801B8AB0, 0x801B8AD0},  // the visible tiles' ring walk state
    {0x801BA5A8, 0x801BA848},  // the disc request queue: its counters, requests and tail
    {0x801CBD74, 0x801CBD74 + 64000},  // the map grid (footprints, doors, blocks)
    {0x801DD574, 0x801DD5B8},  // collision result
    {STACK - 0x4000, STACK},
};

std::vector<uint8_t> g_baseline;

void SetUpOnce() {
    if (!g_baseline.empty()) return;
    if (!std::freopen("/dev/null", "w", stdout)) std::abort();
    fuzz::MapProgram();
    uint8_t* ram = ConsoleRAM;
    std::memset(ram, 0, RAM_SIZE);
    fuzzworld::WriteMap0(ram);
    const std::vector<uint8_t> doors = tools::DemoDoorFootprintTable();
    Ram_CopyIn(ram, DOOR_FOOTPRINT_TABLE, doors.data(), doors.size());
    fuzzworld::SetDefaultHooks(ram);
    // The disc request queue as the start-up leaves it: an object type's
    // sound bank wanted in view queues its load.
    Core_Call(ram, fuzz::FreshRegisters(), CdQueue_Init);
    // No map known as the current one: an exit's request stores no map
    // state, so the map-state heap after the event flags stays as it was
    // and a flag written past their block shows.
    Ram_Write8(ram, MAP_IDS, MAP_ID_UNKNOWN);
    Ram_Write16(ram, PLAYER_RECORD + PLAYER_MAX_HP, 120);
    Ram_Write16(ram, PLAYER_RECORD + PLAYER_HP, 120);
    Ram_Write32(ram, PLAYER_RECORD + PLAYER_Y, uint32_t(tools::DEMO_MAP0_FLOOR_Y));
    Ram_Write16(ram, PLAYER_RECORD + PLAYER_LAYER_OFFSET, 5);
    g_baseline.assign(ram, ram + RAM_SIZE);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    SetUpOnce();
    uint8_t* ram = ConsoleRAM;
    RestoreRanges(ram, g_baseline, ALLOWED);
    // The types are input too: put back what the last one wrote there.
    std::memcpy(ram + (OBJECT_TYPES & RAM_MASK), g_baseline.data() + (OBJECT_TYPES & RAM_MASK), TYPE_BYTES);

    fuzz::Reader in{data, size};
    in.Take(ram, WORLD_OBJECTS, OBJECT_BYTES);
    in.Take(ram, OBJECT_TYPES, TYPE_BYTES);
    // The player on a cell of the grid's inside, standing on its footprint.
    uint32_t cx = 35, cz = 48;
    if (in.RestSize() >= 2) {
        cx = 1 + in.U8() % 78u;
        cz = 1 + in.U8() % 78u;
    }
    const int32_t px = int32_t(cx) * 2048 + 1024, pz = int32_t(cz) * 2048 + 1024;
    Ram_Write32(ram, PLAYER_RECORD + PLAYER_X, uint32_t(px));
    Ram_Write32(ram, PLAYER_RECORD + PLAYER_Z, uint32_t(pz));
    std::vector<uint8_t> types(ram + (OBJECT_TYPES & RAM_MASK), ram + (OBJECT_TYPES & RAM_MASK) + TYPE_BYTES);

    CpuState& cpu = fuzz::FreshRegisters();
    Core_Call(ram, cpu, MarkFootprint, {uint32_t(px), uint32_t(pz), 800, 1});
    for (int f = 0; f < FRAMES; ++f) {
        UpdateObjects(ram, cpu);
        if (cpu[SP] != STACK) std::abort();
    }
    // The type table is read, never written.
    if (std::memcmp(ram + (OBJECT_TYPES & RAM_MASK), types.data(), TYPE_BYTES) != 0) std::abort();
    std::memcpy(ram + (OBJECT_TYPES & RAM_MASK), g_baseline.data() + (OBJECT_TYPES & RAM_MASK), TYPE_BYTES);

    if (!OnlyRangesWritten(ram, g_baseline, ALLOWED)) std::abort();
    return 0;
}

namespace {

// The classes with a behaviour of their own, and a few that go to the map
// module's hook.
constexpr uint8_t CLASSES[] = {2,  3,  4,  5,  8,  9,  15, 16, 17, 18, 19, 22,  34,  81,  83, 84,
                               88, 89, 96, 97, 98, 224, 225, 0, 31, 48, 112, 200, 254};

void Put16(std::vector<uint8_t>& v, size_t at, uint32_t x) {
    v[at] = uint8_t(x);
    v[at + 1] = uint8_t(x >> 8);
}
void Put32(std::vector<uint8_t>& v, size_t at, uint32_t x) {
    for (int b = 0; b < 4; ++b) v[at + size_t(b)] = uint8_t(x >> (8 * b));
}

// One object of a class at a cell with patterned members.
void Object(std::vector<uint8_t>& s, uint32_t i, uint8_t cls, uint32_t type, int cx, int cz, uint32_t salt) {
    const size_t o = size_t(i) * WORLD_OBJECT_SIZE;
    s[o + OBJECT_LAYER] = uint8_t(1 + salt % 2);
    s[o + OBJECT_CLASS] = cls;
    Put16(s, o + OBJECT_TYPE_ID, type);
    Put16(s, o + OBJECT_STATE, salt % 5 == 0 ? 20 : salt % 3);
    Put16(s, o + OBJECT_ANIM_TIME, salt * 977 % 4096);
    Put32(s, o + OBJECT_X, uint32_t(cx * 2048 + 1024));
    Put32(s, o + OBJECT_Y, uint32_t(tools::DEMO_MAP0_FLOOR_Y));
    Put32(s, o + OBJECT_Z, uint32_t(cz * 2048 + 1024));
    Put16(s, o + OBJECT_SCALE_X, 4096);
    for (uint32_t k = 0; k < 8; ++k) s[o + OBJECT_PARAM0 + k] = uint8_t(salt * (k + 7) + k * 53);
    Put16(s, o + 64, salt * 389);
    Put16(s, o + 66, salt * 131);
}

}  // namespace

// Every class round the player's cell with parameters of all sizes (linked
// objects, leaves and flags past their tables among them); the same with
// the player on the objects' cells; the event areas' three modes with
// every flag index; double doors without a second leaf.
std::vector<std::vector<uint8_t>> DM_FuzzSeeds() {
    std::vector<std::vector<uint8_t>> seeds;
    const std::vector<uint8_t> demoTypes = tools::DemoObjectTypes();
    auto blank = [&] {
        std::vector<uint8_t> s(OBJECT_BYTES + TYPE_BYTES + 2, 0);
        for (uint32_t i = 0; i < WORLD_OBJECT_COUNT; ++i) {
            s[size_t(i) * WORLD_OBJECT_SIZE + OBJECT_CLASS] = OBJECT_CLASS_NONE;
            Put16(s, size_t(i) * WORLD_OBJECT_SIZE + OBJECT_TYPE_ID, OBJECT_TYPE_NONE);
        }
        // Types 0-255: kinds and sizes patterned; the demo's after them.
        for (uint32_t t = 0; t < 256; ++t) {
            const size_t r = OBJECT_BYTES + size_t(t) * OBJECT_TYPE_SIZE;
            for (uint32_t b = 0; b < OBJECT_TYPE_SIZE; ++b) s[r + b] = uint8_t(t * (b + 1) + b);
            Put16(s, r + 4, t % 3 == 0 ? 0 : 200 + t * 7);  // collision size
        }
        std::copy(demoTypes.begin() + 120 * OBJECT_TYPE_SIZE, demoTypes.end(),
                  s.begin() + OBJECT_BYTES + 120 * OBJECT_TYPE_SIZE);
        s[OBJECT_BYTES + TYPE_BYTES] = 35;
        s[OBJECT_BYTES + TYPE_BYTES + 1] = 48;
        return s;
    };
    for (const uint32_t spread : {1u, 3u}) {
        std::vector<uint8_t> s = blank();
        for (uint32_t i = 0; i < WORLD_OBJECT_COUNT; ++i) {
            const uint8_t cls = CLASSES[i % sizeof CLASSES];
            Object(s, i, cls, i % 256, 35 + int(i % (2 * spread + 1)) - int(spread),
                   48 + int(i / 7 % (2 * spread + 1)) - int(spread), i * spread + 1);
        }
        seeds.push_back(s);
    }
    // Event areas of each mode, the flag index over its whole range, the
    // player inside.
    {
        std::vector<uint8_t> s = blank();
        for (uint32_t i = 0; i < 256; ++i) {
            Object(s, i, 225, 5, 35, 48, i);
            const size_t o = size_t(i) * WORLD_OBJECT_SIZE;
            s[o + OBJECT_PARAM0] = 2;
            s[o + OBJECT_PARAM1] = 2;
            s[o + OBJECT_PARAM2] = uint8_t(i % 3 | (i & 0x80));
            s[o + OBJECT_PARAM3] = uint8_t(i);
            s[o + OBJECT_PARAM4] = 0xA5;
        }
        seeds.push_back(s);
    }
    // Double doors swinging, leaves missing or past the table.
    {
        std::vector<uint8_t> s = blank();
        for (uint32_t i = 0; i < 64; ++i) {
            Object(s, i, 4, 122, 30 + int(i % 10), 40 + int(i / 10), i);
            const size_t o = size_t(i) * WORLD_OBJECT_SIZE;
            Put16(s, o + OBJECT_STATE, 1 + i % 3);
            s[o + OBJECT_PARAM5] = uint8_t(i % 4 == 0 ? 255 : i * 7);
            Put16(s, o + 64, i % 2 ? 299 : 24);
        }
        seeds.push_back(s);
    }
    return seeds;
}
