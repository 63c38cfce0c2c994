// The objects' per-frame update on any object records: the input is the
// 396 world objects as map data, placement and the map's own code may
// leave them (their classes, states, parameters and the indices of linked
// objects, leaves, sockets and flags among them), then the object types,
// then the player's cell. A few frames of UpdateObjects run on map 0's
// grid. Every frame must end and the stack must be put back.
//
// What the frames may write is worked out from the input's objects: the
// slots of the objects whose class has a behaviour of its own and of the
// objects they name (a double door's second leaf, a linked, hidden or grown
// object, a stand's or socket's item and a socket's door), the lock byte of
// the classes a switch opens, and, when a teleport pad draws frames in its
// fade, the drawn bit of every object and an ambient emitter's next play
// time; of the event flags, the warp words only when a stand is there,
// flag 0 (the highest map entered) only when a map exit is, and the byte
// each event area of the flag mode names (none past the 256-byte block);
// besides these, what the frame itself and the classes' calls keep (the
// grid, the player, the collision result, the sound slots, the map request,
// the HUD). An object the map module updates (its hook here answers 0 and
// writes nothing) and an object nobody names stays as it was. Inside the
// areas, what the classes define is checked frame by frame: a teleport
// pad's frame steps by 64, a bobbing item turns by 128 and stays within 64
// of its rest height, a one-shot hider has no class after its frame, a
// flag written holds an event area's value or an exit's map, a warp word
// cleared holds 0xFFFF.
#include <algorithm>
#include <cstdint>
#include <iterator>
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
constexpr uint32_t OBJECT_BYTES_ALL = WORLD_OBJECT_COUNT * WORLD_OBJECT_SIZE;
constexpr uint32_t TYPE_BYTES = OBJECT_TYPE_COUNT * OBJECT_TYPE_SIZE;

// What the frame and the classes' calls may write besides the objects and
// the event flags, in address order.
constexpr RamRange ALLOWED[] = {
    {0x80001814, 0x80001818},  // the GPU status word the frame's vertical-blank wait marks ready
    {0x8006E238, 0x8006E2B6},  // the HUD's sprite records, set up by the frame's HUD
    {0x8006E2B8, 0x8006E2B8 + 36 * 15},  // the HUD's model records (the compass, the gauges' models)
    {0x80076370, 0x80076374},  // the compass's velocity, stepped by the frame's HUD
    {0x801779D4, 0x801779D8},  // the map load block: loading flag and state (the exit's request)
    {0x801779E4, 0x801779EE},  // its requested ids and world shift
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
    {0x801B8AB0, 0x801B8AD0},  // the visible tiles' ring walk state
    {0x801BA5A8, 0x801BA848},  // the disc request queue: its counters, requests and tail
    {0x801CBD74, 0x801CBD74 + 64000},  // the map grid (footprints, doors, blocks)
    {0x801DD574, 0x801DD5B8},  // collision result
    {STACK - 0x4000, STACK},
};

constexpr uint32_t OBJECTS_AT = 0x801797F0, OBJECT_BYTES = 68, OBJECTS_N = 396;
constexpr uint32_t FLAGS_AT = 0x801B519C;
constexpr uint32_t CURRENT_MAP_AT = 0x801779D8;
constexpr uint32_t WARP_WORDS[] = {40, 44, 48};  // the stands' warp destinations in the flags
constexpr uint32_t AREA_FLAGS_FIRST = 64;         // an event area's flag n is flag byte 64 + n

uint32_t ObjectAt(uint32_t i) { return OBJECTS_AT + OBJECT_BYTES * i; }

// The classes with a behaviour of their own; every other class goes to the
// map module's hook.
bool BuiltIn(uint8_t cls) {
    constexpr uint8_t CLASSES[] = {2,  3,  4,  5,  8,  9,  15, 16, 17, 18, 19, 22,
                                   34, 81, 83, 84, 88, 89, 96, 97, 98, 224, 225};
    return std::find(std::begin(CLASSES), std::end(CLASSES), cls) != std::end(CLASSES);
}

// What this input's frames may write, from its objects as they stand before
// the first frame; also the objects others name, whose own checks are off.
struct Plan {
    std::vector<RamRange> areas;
    std::vector<bool> named = std::vector<bool>(OBJECTS_N, false);
    std::vector<uint8_t> flagValues[256];  // the values an event area may write to each flag byte
    bool warps = false;
};

Plan PlanFrames(const uint8_t* ram) {
    Plan p;
    p.areas.assign(std::begin(ALLOWED), std::end(ALLOWED));
    auto slot = [&](uint32_t i) {
        if (i < OBJECTS_N) p.areas.push_back({ObjectAt(i), ObjectAt(i) + OBJECT_BYTES});
    };
    auto name = [&](uint32_t i) {
        if (i >= OBJECTS_N) return;
        slot(i);
        p.named[i] = true;
    };
    for (uint32_t i = 0; i < OBJECTS_N; ++i) {
        const uint32_t o = ObjectAt(i);
        const uint8_t cls = Ram_Read8(ram, o + 4);
        if (BuiltIn(cls)) slot(i);
        // A switch opens the lock byte of these classes, the map module's
        // among them.
        if (cls == 80 || cls == 95 || cls == 162 || cls == 163) p.areas.push_back({o + 56, o + 57});
        switch (cls) {
            case 4: name(Ram_Read8(ram, o + 61)); break;  // the second leaf
            case 5: case 8: case 22: case 9: case 19: name(Ram_Read16(ram, o + 58)); break;
            case 15: name(380 + Ram_Read8(ram, o + 57)), p.warps = true; break;
            case 17: name(380 + Ram_Read8(ram, o + 57)), name(Ram_Read8(ram, o + 59)); break;
            case 224: {  // an exit's request raises flag 0, the highest map entered, to its map
                const uint8_t map = Ram_Read8(ram, o + 58);
                p.areas.push_back({FLAGS_AT, FLAGS_AT + 1});
                p.flagValues[0].push_back(map != 255 ? map : Ram_Read8(ram, CURRENT_MAP_AT));  // 255 keeps the map
                break;
            }
            case 225:
                if ((Ram_Read8(ram, o + 58) & 15) == 2 && AREA_FLAGS_FIRST + Ram_Read8(ram, o + 59) < 256) {
                    const uint32_t f = AREA_FLAGS_FIRST + Ram_Read8(ram, o + 59);
                    p.areas.push_back({FLAGS_AT + f, FLAGS_AT + f + 1});
                    p.flagValues[f].push_back(Ram_Read8(ram, o + 60));
                }
                break;
            default: break;
        }
    }
    if (p.warps)
        for (uint32_t w : WARP_WORDS) p.areas.push_back({FLAGS_AT + w, FLAGS_AT + w + 2});
    // A teleport pad fades the screen out and in with frames drawn: the
    // draw pass marks each object it looks at drawn or not (+3 bit 7) and
    // moves an ambient sound emitter's (class 31) next play time (+64).
    bool pad = false;
    for (uint32_t i = 0; i < OBJECTS_N; ++i) pad |= Ram_Read8(ram, ObjectAt(i) + 4) == 34;
    for (uint32_t i = 0; i < OBJECTS_N && pad; ++i) {
        const uint32_t o = ObjectAt(i);
        if (Ram_Read16(ram, o + 6) == 255) continue;
        p.areas.push_back({o + 3, o + 4});
        if (Ram_Read8(ram, o + 4) == 31) p.areas.push_back({o + 64, o + 68});
    }
    p.areas = InAddressOrder(p.areas);
    return p;
}

void Fail(const char* what, uint32_t index) {
    std::fprintf(stderr, "object_update_fuzz: %s (%u)\n", what, index);
    std::abort();
}

// One frame's changes to the objects nobody else names, as their classes
// define them; and the flags as the event areas and stands write them.
void CheckFrame(const uint8_t* ram, const std::vector<uint8_t>& before, const std::vector<uint8_t>& flagsBefore,
                const Plan& p) {
    for (uint32_t i = 0; i < OBJECTS_N; ++i) {
        if (p.named[i]) continue;
        const uint8_t* b = before.data() + OBJECT_BYTES * i;
        const uint8_t* a = ram + (ObjectAt(i) & RAM_MASK);
        switch (b[4]) {
            case 34:  // the pad's frame runs on by 64
                if (Buf_Read16(a + 10) != ((Buf_Read16(b + 10) + 64) & 0xFFF)) Fail("a teleport pad's frame", i);
                break;
            case 16: {  // turns by 128, rises and falls 64 about its rest height
                if (Buf_Read16(a + 38) != uint16_t(Buf_Read16(b + 38) + 128)) Fail("a bobbing item's turn", i);
                const int64_t d = int64_t(int32_t(Buf_Read32(a + 24))) - int32_t(Buf_Read32(a + 64));
                if (d < -64 || d > 64) Fail("a bobbing item's height", i);
                break;
            }
            case 9:  // runs once
                if (a[4] != 255) Fail("a one-shot hider kept its class", i);
                break;
            default: break;
        }
    }
    for (uint32_t f = 0; f < 256; ++f) {
        const uint8_t now = Ram_Read8(ram, FLAGS_AT + f);
        if (now == flagsBefore[f]) continue;
        const bool warp = p.warps && (f == 40 || f == 41 || f == 44 || f == 45 || f == 48 || f == 49);
        const std::vector<uint8_t>& v = p.flagValues[f];
        if (!(warp && now == 0xFF) && std::find(v.begin(), v.end(), now) == v.end())
            Fail("a flag took a value nothing writes there", f);
    }
}

std::vector<uint8_t> g_baseline;
std::vector<uint8_t> g_blankObjects;  // the objects as the set-up leaves them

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
    g_blankObjects.assign(ram + (WORLD_OBJECTS & RAM_MASK), ram + (WORLD_OBJECTS & RAM_MASK) + OBJECT_BYTES_ALL);
}

std::vector<RamRange> g_written;  // the last input's areas, put back before the next

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    SetUpOnce();
    uint8_t* ram = ConsoleRAM;
    RestoreRanges(ram, g_baseline, g_written);
    // The objects and types are input: put back what the last one wrote there.
    std::memcpy(ram + (WORLD_OBJECTS & RAM_MASK), g_blankObjects.data(), OBJECT_BYTES_ALL);
    std::memcpy(ram + (OBJECT_TYPES & RAM_MASK), g_baseline.data() + (OBJECT_TYPES & RAM_MASK), TYPE_BYTES);

    fuzz::Reader in{data, size};
    in.Take(ram, WORLD_OBJECTS, OBJECT_BYTES_ALL);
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
    // The objects as the input gives them are what the frames start from:
    // the baseline's for this input.
    std::memcpy(g_baseline.data() + (WORLD_OBJECTS & RAM_MASK), ram + (WORLD_OBJECTS & RAM_MASK), OBJECT_BYTES_ALL);
    const Plan plan = PlanFrames(ram);
    g_written = plan.areas;

    CpuState& cpu = fuzz::FreshRegisters();
    Core_Call(ram, cpu, MarkFootprint, {uint32_t(px), uint32_t(pz), 800, 1});
    std::vector<uint8_t> before, flags;
    for (int f = 0; f < FRAMES; ++f) {
        before.assign(ram + (WORLD_OBJECTS & RAM_MASK), ram + (WORLD_OBJECTS & RAM_MASK) + OBJECT_BYTES_ALL);
        flags.assign(ram + (FLAGS_AT & RAM_MASK), ram + (FLAGS_AT & RAM_MASK) + 256);
        UpdateObjects(ram, cpu);
        if (cpu[SP] != STACK) std::abort();
        CheckFrame(ram, before, flags, plan);
    }
    // The type table is read, never written.
    if (std::memcmp(ram + (OBJECT_TYPES & RAM_MASK), types.data(), TYPE_BYTES) != 0) std::abort();
    std::memcpy(ram + (OBJECT_TYPES & RAM_MASK), g_baseline.data() + (OBJECT_TYPES & RAM_MASK), TYPE_BYTES);
    if (!OnlyRangesWritten(ram, g_baseline, plan.areas)) Fail("a write outside the objects' areas", 0);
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
// every flag index; double doors without a second leaf; stands whose items
// were taken.
std::vector<std::vector<uint8_t>> DM_FuzzSeeds() {
    std::vector<std::vector<uint8_t>> seeds;
    const std::vector<uint8_t> demoTypes = tools::DemoObjectTypes();
    auto blank = [&] {
        std::vector<uint8_t> s(OBJECT_BYTES_ALL + TYPE_BYTES + 2, 0);
        for (uint32_t i = 0; i < WORLD_OBJECT_COUNT; ++i) {
            s[size_t(i) * WORLD_OBJECT_SIZE + OBJECT_CLASS] = OBJECT_CLASS_NONE;
            Put16(s, size_t(i) * WORLD_OBJECT_SIZE + OBJECT_TYPE_ID, OBJECT_TYPE_NONE);
        }
        // Types 0-255: kinds and sizes patterned; the demo's after them.
        for (uint32_t t = 0; t < 256; ++t) {
            const size_t r = OBJECT_BYTES_ALL + size_t(t) * OBJECT_TYPE_SIZE;
            for (uint32_t b = 0; b < OBJECT_TYPE_SIZE; ++b) s[r + b] = uint8_t(t * (b + 1) + b);
            Put16(s, r + 4, t % 3 == 0 ? 0 : 200 + t * 7);  // collision size
        }
        std::copy(demoTypes.begin() + 120 * OBJECT_TYPE_SIZE, demoTypes.end(),
                  s.begin() + OBJECT_BYTES_ALL + 120 * OBJECT_TYPE_SIZE);
        s[OBJECT_BYTES_ALL + TYPE_BYTES] = 35;
        s[OBJECT_BYTES_ALL + TYPE_BYTES + 1] = 48;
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
    // Item stands whose items were taken (their linked objects free), the
    // warp items' codes among them: the stand clears the warp destination.
    {
        std::vector<uint8_t> s = blank();
        for (uint32_t i = 0; i < 6; ++i) {
            Object(s, i, 15, 60 + i, 33 + int(i), 46, i);
            const size_t o = size_t(i) * WORLD_OBJECT_SIZE;
            Put16(s, o + OBJECT_STATE, 1);
            s[o + OBJECT_PARAM0] = uint8_t(114 + i % 4);
            s[o + OBJECT_PARAM1] = uint8_t(i);
        }
        seeds.push_back(s);
    }
    return seeds;
}
