// Save loading and the map-state walks on any bytes: the input is a save
// file (cut or padded to 16384 bytes); its first byte chooses whether the
// checksum is made to hold, so the checks behind the sum are reached, and
// whether a shorter input stays as short as it is (a save cut short). The
// load must end with 0, 1 or 2, with 2 for a file shorter than a save;
// after a load, restoring and storing every map must end.
//
// Each step is held to the bytes it may write, worked out from the file:
// the load to the buffer the file is read into and, when it takes the save,
// to the ranges the save image fills (each at its own place with its own
// size, the learned spells one byte per spell record); each restore to the
// members its map's record names (the record's own block length bounds it):
// an enemy pair's activity byte, a talk triple's two progress bytes, an
// object code's members or, for a rebuilt object, its slot; each store to
// the map-state heap and its offsets. Inside those the results are checked
// against the bytes they come from: every range the load fills holds the
// image's bytes; after every restore the enemy slots, the action data and
// the objects are what the record makes of what they held; after every
// store the map's block holds the record the tables give, and every other
// map's record is as it was.
#include <algorithm>
#include <cstdint>
#include <iterator>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <unistd.h>
#include <vector>

#include "core/console_ram.h"
#include "core/cpu_state.h"
#include "core/function_map.h"
#include "core/memcard.h"
#include "game/core/progress.h"
#include "game/core/save_files.h"
#include "tests/fuzz/fuzz_support.h"
#include "tests/fuzz/ram_guard.h"
#include "tools/lib/save_writer.h"

namespace {

constexpr uint32_t BUFFER = 0x801E0000;
constexpr uint32_t STACK = fuzz::STACK_TOP;
constexpr uint32_t FILE_BYTES = 16384;
constexpr uint32_t IMAGE_AT = 1024;  // the save image's place in the file

// The save image's ranges: offset in the image, console address, bytes.
struct ImageRange {
    uint32_t offset, at, bytes;
};
constexpr ImageRange IMAGE_RANGES[] = {
    {0, 0x801779D8, 5},        // map, texture, image, bank, music ids
    {5, 0x801B519C, 256},      // event flags
    {261, 0x801B529C, 14336},  // map-state heap
    {14598, 0x801B8A9C, 20},   // map-state offsets
    {14618, 0x8009DE70, 120},  // inventory
    {14804, 0x8019B59C, 12},   // player position
    {14816, 0x8019B5A8, 4},
    {14820, 0x8019B5BC, 8},    // view angles
    {14828, 0x8019B4C4, 4},    // EXP
    {14832, 0x8019B4C8, 4},    // EXP for the next level
    {14836, 0x8019B4F0, 4},    // gold
    {14840, 0x8019B5EC, 2},    // layer offset
    {14842, 0x8019B4D6, 8},    // max HP, HP, max MP, MP
    {14850, 0x8019B4E8, 2},    // base STR
    {14852, 0x8019B4EA, 2},    // base MAG
    {14854, 0x8019B4E4, 2},    // STR uses
    {14856, 0x8019B4E6, 2},    // MAG uses
    {14858, 0x8019B518, 28},   // status and buff timers
    {14894, 0x8019B4CC, 1},    // level
    {14895, 0x8019B4CD, 1},
    {14896, 0x8019B584, 7},    // equipment
    {14903, 0x8019B55B, 3},    // selections
    {14906, 0x8019B55F, 1},    // weapon
    {14907, 0x8019B58B, 4},    // options
    {14911, 0x8019B58F, 1},
    {14912, 0x8019B590, 1},
    {14914, 0x8019B59A, 2},    // language
};
constexpr uint32_t MAP_IDS_AT = 0x801779D8;
constexpr uint32_t LEARNED_OFFSET = 14738;  // one byte per spell record
constexpr uint32_t SPELLS_AT = 0x8019E700, SPELL_BYTES = 26, SPELLS_N = 64;
constexpr uint32_t LAST_SLOT_AT = 0x8007633C;

constexpr uint32_t HEAP_AT = 0x801B529C, HEAP_BYTES = 14336, OFFSETS_AT = 0x801B8A9C, MAPS = 10;
constexpr uint32_t HEAP_END_HEADER = HEAP_AT + HEAP_BYTES - 4;
constexpr uint32_t HEADER_BYTES = 12;  // +0 state, +4 data size, +8 owner word
constexpr uint8_t BLOCK_IN_USE = 2;
constexpr uint32_t ENEMY_SLOTS_AT = 0x8016E608, ENEMY_SLOT_BYTES = 124, ENEMY_SLOTS_N = 200;
constexpr uint32_t ENEMY_TYPES_AT = 0x801746E8, ENEMY_TYPE_BYTES = 120, ENEMY_TYPES_N = 40;
constexpr uint32_t ACTIONS_AT = 0x801759A8, ACTION_DATA_BYTES = 8192;
constexpr uint8_t TALK_ACTION = 112;
constexpr uint32_t OBJECT_TYPES_AT = 0x801779F0, OBJECT_TYPE_BYTES = 24;
constexpr uint32_t OBJECTS_AT = 0x801797F0, OBJECT_BYTES = 68, OBJECTS_N = 396;
constexpr uint32_t COLLISION_RESULT_AT = 0x801DD574, COLLISION_RESULT_END = 0x801DD5B8;

uint32_t EnemySlot(uint32_t i) { return ENEMY_SLOTS_AT + ENEMY_SLOT_BYTES * i; }
uint32_t Object(uint32_t i) { return OBJECTS_AT + OBJECT_BYTES * i; }

std::vector<uint8_t> g_baseline;
std::vector<RamRange> g_written;  // the last input's areas, put back before the next
std::string g_dir;

// Interaction kinds of the object types, one for each type in turn: every
// way a store records an object (kind 83 both ways by its lock byte).
constexpr uint8_t TYPE_KINDS[] = {64, 0, 15, 17, 83, 64, 170, 7, 164, 22, 64};

void SetUpOnce() {
    if (!g_baseline.empty()) return;
    std::filesystem::path base = std::filesystem::is_directory("/dev/shm") ? std::filesystem::path("/dev/shm")
                                                                          : std::filesystem::temp_directory_path();
    g_dir = (base / ("dm_save_fuzz_" + std::to_string(getpid()))).string();
    std::filesystem::create_directories(g_dir + "/memcard");
    std::atexit([] {
        std::error_code ec;
        std::filesystem::remove_all(g_dir, ec);
    });
    // The routines' traces would drown the fuzzer's own output.
    if (!std::freopen("/dev/null", "w", stdout)) std::abort();
    // The program's routines, the store's word copy among them.
    fuzz::MapProgram();

    uint8_t* ram = ConsoleRAM;
    std::memset(ram, 0, RAM_SIZE);
    std::memcpy(ram + (0x8006E0A8 & RAM_MASK), "BEDUSK-04417", 12);
    // Enemy types whose first actions are talk scripts in the action data,
    // but for every seventh, whose first action is something else.
    for (uint32_t t = 0; t < ENEMY_TYPES_N; ++t) {
        Ram_Write32(ram, ENEMY_TYPES_AT + ENEMY_TYPE_BYTES * t + 56, ACTIONS_AT + 32 * t);
        Ram_Write8(ram, ACTIONS_AT + 32 * t, t % 7 == 6 ? 3 : TALK_ACTION);
        Ram_Write8(ram, ACTIONS_AT + 32 * t + 16, uint8_t(t));
        Ram_Write8(ram, ACTIONS_AT + 32 * t + 19, uint8_t(t * 3));
    }
    // Enemy slots of every kind, a few of them dead.
    for (uint32_t i = 0; i < ENEMY_SLOTS_N; ++i) {
        Ram_Write8(ram, EnemySlot(i), i % 3 == 0 ? 1 : i % 3 == 1 ? 255 : 2);
        Ram_Write8(ram, EnemySlot(i) + 9, i % 4 == 0 ? 3 : uint8_t(i % 5));
    }
    for (uint32_t t = 0; t < 256; ++t)
        Ram_Write8(ram, OBJECT_TYPES_AT + OBJECT_TYPE_BYTES * t, TYPE_KINDS[t % sizeof TYPE_KINDS]);
    // Objects of the classes a store looks at, every eleventh slot free.
    constexpr uint8_t CLASSES[] = {96, 97, 98, 112, 5, 255};
    for (uint32_t i = 0; i < OBJECTS_N; ++i) {
        const uint32_t o = Object(i);
        Ram_Write16(ram, o + 6, i % 11 == 10 ? 255 : i % 250);
        Ram_Write8(ram, o + 4, CLASSES[i % sizeof CLASSES]);
        Ram_Write32(ram, o + 20, i * 4099 - 70000);
        Ram_Write32(ram, o + 24, uint32_t(-int32_t(i) * 37));
        Ram_Write32(ram, o + 28, i * 977 + 3);
        Ram_Write16(ram, o + 38, i * 131);
        Ram_Write8(ram, o + 56, uint8_t(i % 4));
        Ram_Write8(ram, o + 57, uint8_t(i * 7));
        Ram_Write16(ram, o + 58, i * 13);
    }
    Ram_Write32(ram, 0x800763F8, BUFFER);
    g_baseline.assign(ram, ram + RAM_SIZE);
}

bool Same(const uint8_t* ram, uint32_t at, const uint8_t* bytes, uint32_t n) {
    return std::memcmp(ram + (at & RAM_MASK), bytes, n) == 0;
}
void Fail(const char* what) {
    std::fprintf(stderr, "save_load_fuzz: %s\n", what);
    std::abort();
}

// The load: what it may write, and, when it took the save, every range
// holding the image's bytes (the four ids after the map id become the map
// id; the learned bytes go to byte +0 of each spell record).
void CheckLoad(const uint8_t* ram, const uint8_t* image, bool taken, uint32_t fileBytes, std::vector<RamRange>& areas) {
    areas.push_back({BUFFER, BUFFER + fileBytes});
    areas.push_back({STACK - 0x4000, STACK});
    if (taken) {
        for (const ImageRange& r : IMAGE_RANGES) {
            areas.push_back({r.at, r.at + r.bytes});
            if (r.at != MAP_IDS_AT && !Same(ram, r.at, image + r.offset, r.bytes)) Fail("a range is not the image's");
        }
        for (uint32_t i = 0; i < 5; ++i)
            if (Ram_Read8(ram, MAP_IDS_AT + i) != image[0]) Fail("the map ids do not follow the map id");
        for (uint32_t i = 0; i < SPELLS_N; ++i) {
            areas.push_back({SPELLS_AT + SPELL_BYTES * i, SPELLS_AT + SPELL_BYTES * i + 1});
            if (Ram_Read8(ram, SPELLS_AT + SPELL_BYTES * i) != image[LEARNED_OFFSET + i]) Fail("a learned byte is wrong");
        }
        areas.push_back({LAST_SLOT_AT, LAST_SLOT_AT + 1});
        if (Ram_Read8(ram, LAST_SLOT_AT) != 1) Fail("the last slot is not the loaded one");
    }
    if (!OnlyRangesWritten(ram, g_baseline, InAddressOrder(areas))) Fail("the load wrote outside its areas");
}

// A map's record as it stands in the heap: its block's data, as long as the
// block's own size says (never past the heap). Empty for no record.
struct Record {
    uint32_t at = 0, end = 0;
};
Record RecordOf(const uint8_t* ram, uint32_t map) {
    const uint16_t off = Ram_Read16(ram, OFFSETS_AT + 2 * map);
    if (off == 0xFFFF) return {};
    const uint32_t at = HEAP_AT + off;
    if (at < HEAP_AT + HEADER_BYTES || at > HEAP_END_HEADER) return {};
    const uint32_t size = Ram_Read32(ram, at - HEADER_BYTES + 4);
    return {at, at + std::min(size, HEAP_END_HEADER - at)};
}

// The tables a restore changes, as they were before it, changed by the
// record as its codes say.
struct Tables {
    std::vector<uint8_t> enemies, actions, objects;
    void Take(const uint8_t* ram) {
        auto take = [&](std::vector<uint8_t>& v, uint32_t at, uint32_t n) {
            v.assign(ram + (at & RAM_MASK), ram + (at & RAM_MASK) + n);
        };
        take(enemies, ENEMY_SLOTS_AT, ENEMY_SLOTS_N * ENEMY_SLOT_BYTES);
        take(actions, ACTIONS_AT, ACTION_DATA_BYTES);
        take(objects, OBJECTS_AT, OBJECTS_N * OBJECT_BYTES);
    }
};
void Put16(uint8_t* p, uint32_t v) {
    p[0] = uint8_t(v);
    p[1] = uint8_t(v >> 8);
}
void Put32(uint8_t* p, uint32_t v) {
    for (int b = 0; b < 4; ++b) p[b] = uint8_t(v >> (8 * b));
}

// An object rebuilt from its record: the reset's members first (layer 0,
// animation 128, draw 255, class and second light 255, frame, depth offset,
// light blend and rotation 0, scale 4096), then the class and type id.
void Rebuilt(uint8_t* o, uint8_t cls, uint8_t type) {
    o[0] = 0, o[1] = 128, o[2] = 255, o[5] = 255;
    Put16(o + 10, 0), Put16(o + 14, 0), Put16(o + 16, 0);
    for (uint32_t k = 36; k <= 40; k += 2) Put16(o + k, 0);
    for (uint32_t k = 44; k <= 48; k += 2) Put16(o + k, 4096);
    o[4] = cls;
    Put16(o + 6, type);
}

// One restore of map m: its record applied to the tables by the codes'
// rules, the areas it may write added, then the tables compared.
void CheckRestore(uint8_t* ram, CpuState& cpu, uint32_t map, std::vector<RamRange>& areas) {
    Tables t;
    t.Take(ram);
    Tables want = t;
    const Record rec = RecordOf(ram, map);
    uint32_t at = rec.at;
    auto has = [&](uint32_t n) { return rec.end - at >= n; };
    auto u8 = [&] { return Ram_Read8(ram, at++); };
    auto u16 = [&] {
        const uint16_t v = Ram_Read16(ram, at);
        at += 2;
        return v;
    };
    // Objects rebuilt as items: their layers follow the floor, a class-98
    // item's word gets a random 0-3.
    std::vector<uint32_t> items, word98;
    bool ended = rec.at == 0;
    while (!ended) {
        if (!has(1)) ended = true;
        else if (const uint8_t i = u8(); i == 255) break;
        else if (!has(1)) ended = true;
        else if (const uint8_t v = u8(); i < ENEMY_SLOTS_N) {
            want.enemies[ENEMY_SLOT_BYTES * i + 9] = v;
            areas.push_back({EnemySlot(i) + 9, EnemySlot(i) + 10});
        }
    }
    while (!ended) {
        if (!has(1)) ended = true;
        else if (const uint8_t k = u8(); k == 255) break;
        else if (!has(2)) ended = true;
        else if (const uint8_t a = u8(), b = u8(); k < ENEMY_TYPES_N) {
            // Only a first action that is a talk script takes the progress.
            const uint32_t action = Ram_Read32(ram, ENEMY_TYPES_AT + ENEMY_TYPE_BYTES * k + 56);
            if (action < ACTIONS_AT || action + 20 > ACTIONS_AT + ACTION_DATA_BYTES) continue;
            if (Ram_Read8(ram, action) != TALK_ACTION) continue;
            want.actions[action - ACTIONS_AT + 16] = a;
            want.actions[action - ACTIONS_AT + 19] = b;
            areas.push_back({action + 16, action + 17});
            areas.push_back({action + 19, action + 20});
        }
    }
    for (uint32_t i = 0; i < OBJECTS_N && !ended && has(1); ++i) {
        uint8_t* o = want.objects.data() + OBJECT_BYTES * i;
        const uint32_t obj = Object(i);
        const uint8_t c = u8();
        const uint32_t data = c == 240 || c == 242 ? 8 : c == 241 ? 7 : c == 243 || c == 244 ? 2 : c == 253 ? 1 : 0;
        if (!has(data)) break;
        if (c >= 240 && c <= 242) {
            const uint8_t type = u8();
            const uint16_t x = u16(), z = u16(), y = u16();
            Rebuilt(o, uint8_t(96 + (c - 240)), type);
            Put32(o + 20, uint32_t(x) * 4);
            Put32(o + 28, uint32_t(z) * 4);
            Put32(o + 24, uint32_t(int32_t(int16_t(y))));
            if (c == 240) Put16(o + 40, 1024), Put16(o + 38, uint32_t(u8()) << 4);
            if (c == 242) {
                Put16(o + 58, uint32_t(u8()) * 4);
                if (type == 103) Put16(o + 36, 1024);
                word98.push_back(i);
            }
            Put16(o + 8, 99);
            o[56] = 255;
            items.push_back(i);
            areas.push_back({obj, obj + OBJECT_BYTES});
        } else if (c == 243) {
            Rebuilt(o, 112, u8());
            o[56] = u8();
            areas.push_back({obj, obj + OBJECT_BYTES});
        } else if (c == 253) {
            o[56] = u8();
            areas.push_back({obj + 56, obj + 57});
        } else if (c == 244) {
            o[56] = u8(), o[57] = u8();
            areas.push_back({obj + 56, obj + 58});
        } else if (c == 255) {
            Put16(o + 6, 255);
            areas.push_back({obj + 6, obj + 8});
        }
    }

    // A rebuilt item's floor look-up leaves its collision result.
    if (!items.empty()) areas.push_back({COLLISION_RESULT_AT, COLLISION_RESULT_END});
    cpu[A0] = map;
    RestoreMapState(ram, cpu);

    // What the floor and the random number gave, checked for range and
    // then taken as they are.
    for (uint32_t i : items) {
        const uint8_t layer = Ram_Read8(ram, Object(i));
        if (layer != 1 && layer != 2) Fail("a rebuilt item's layer is neither floor");
        want.objects[OBJECT_BYTES * i] = layer;
    }
    for (uint32_t i : word98) {
        const uint16_t got = Ram_Read16(ram, Object(i) + 58), base = Buf_Read16(want.objects.data() + OBJECT_BYTES * i + 58);
        if (got < base || got > base + 3) Fail("a bouncing item's word is not its stored one plus 0-3");
        Put16(want.objects.data() + OBJECT_BYTES * i + 58, got);
    }
    if (!Same(ram, ENEMY_SLOTS_AT, want.enemies.data(), uint32_t(want.enemies.size()))) Fail("restore: enemy slots");
    if (!Same(ram, ACTIONS_AT, want.actions.data(), uint32_t(want.actions.size()))) Fail("restore: talk progress");
    if (!Same(ram, OBJECTS_AT, want.objects.data(), uint32_t(want.objects.size()))) Fail("restore: objects");
}

// The record the tables give, by the store's rules.
std::vector<uint8_t> RecordFromTables(const uint8_t* ram) {
    std::vector<uint8_t> r;
    for (uint32_t i = 0; i < ENEMY_SLOTS_N; ++i)
        if (Ram_Read8(ram, EnemySlot(i)) == 1) r.push_back(uint8_t(i)), r.push_back(Ram_Read8(ram, EnemySlot(i) + 9) == 3 ? 3 : 0);
    r.push_back(255);
    for (uint32_t t = 0; t < ENEMY_TYPES_N && Ram_Read8(ram, ENEMY_TYPES_AT + ENEMY_TYPE_BYTES * t) != 255; ++t) {
        const uint32_t action = Ram_Read32(ram, ENEMY_TYPES_AT + ENEMY_TYPE_BYTES * t + 56);
        if (action != 0 && Ram_Read8(ram, action) == TALK_ACTION)
            r.insert(r.end(), {uint8_t(t), Ram_Read8(ram, action + 16), Ram_Read8(ram, action + 19)});
    }
    r.push_back(255);
    constexpr uint8_t PARAM0_KINDS[] = {0, 2, 3, 4, 5, 8, 22, 80, 81, 84, 88, 95, 160, 161, 163, 164};
    for (uint32_t i = 0; i < OBJECTS_N; ++i) {
        const uint32_t o = Object(i);
        const uint16_t type = Ram_Read16(ram, o + 6);
        const uint8_t k = Ram_Read8(ram, OBJECT_TYPES_AT + OBJECT_TYPE_BYTES * type);
        const uint8_t p0 = Ram_Read8(ram, o + 56), cls = Ram_Read8(ram, o + 4);
        const bool param0 = std::find(std::begin(PARAM0_KINDS), std::end(PARAM0_KINDS), k) != std::end(PARAM0_KINDS);
        auto moved = [&](uint8_t code) {
            const uint32_t x = Ram_Read32(ram, o + 20) >> 2, z = Ram_Read32(ram, o + 28) >> 2, y = Ram_Read32(ram, o + 24);
            r.insert(r.end(), {code, uint8_t(type), uint8_t(x), uint8_t(x >> 8), uint8_t(z), uint8_t(z >> 8), uint8_t(y),
                               uint8_t(y >> 8)});
        };
        if (type == 255) r.push_back(255);
        else if (k > 164) r.push_back(254);
        else if (param0 || (k == 83 && p0 >= 2)) r.insert(r.end(), {253, p0});
        else if (k == 15 || k == 17) r.insert(r.end(), {244, p0, Ram_Read8(ram, o + 57)});
        else if (k == 64 && cls == 96) moved(240), r.push_back(uint8_t(Ram_Read16(ram, o + 38) >> 4));
        else if (k == 64 && cls == 97) moved(241);
        else if (k == 64 && cls == 98) moved(242), r.push_back(uint8_t(Ram_Read16(ram, o + 58) >> 2));
        else if (k == 64 && cls == 112) r.insert(r.end(), {243, uint8_t(type), p0});
        else if (k == 64) r.insert(r.end(), {253, p0});
        else r.push_back(254);
    }
    return r;
}

// One store of map m: the map's block holds the record the tables give
// (its size the record's rounded up to a word, or the whole free block it
// took; owned at rest by the map's entry) or the map has none (no room);
// every other map keeps its record's bytes, moved or not; the chain still
// runs block by block to the end header.
void CheckStore(uint8_t* ram, CpuState& cpu, uint32_t map, const std::vector<uint8_t>& want) {
    std::vector<uint8_t> others[MAPS];
    for (uint32_t k = 0; k < MAPS; ++k) {
        const Record r = RecordOf(ram, k);
        if (k != map && r.at) others[k].assign(ram + (r.at & RAM_MASK), ram + (r.end & RAM_MASK));
    }
    cpu[A0] = map;
    StoreMapState(ram, cpu);
    const Record got = RecordOf(ram, map);
    if (got.at) {
        const uint32_t h = got.at - HEADER_BYTES;
        if (Ram_Read8(ram, h) != BLOCK_IN_USE || Ram_Read32(ram, h + 8) != 4 * map) Fail("store: the block is not the map's");
        // The heap hands out a free block whole when what is left of it
        // would be under 2060 bytes of data with its header.
        const uint32_t rounded = uint32_t(want.size() + 3) & ~3u, bytes = got.end - got.at;
        if (bytes < rounded || bytes >= rounded + 12 + 2060) Fail("store: the block's size is not the record's");
        if (!Same(ram, got.at, want.data(), uint32_t(want.size()))) Fail("store: the record is not the tables'");
    }
    for (uint32_t k = 0; k < MAPS; ++k) {
        if (k == map || others[k].empty()) continue;
        const Record r = RecordOf(ram, k);
        if (r.end - r.at != others[k].size() || !Same(ram, r.at, others[k].data(), uint32_t(others[k].size())))
            Fail("store: another map's record changed");
    }
    uint32_t h = HEAP_AT;
    while (h + HEADER_BYTES <= HEAP_END_HEADER && Ram_Read32(ram, h + 4) <= HEAP_END_HEADER - h - HEADER_BYTES)
        h += HEADER_BYTES + Ram_Read32(ram, h + 4);
    if (h != HEAP_END_HEADER || Ram_Read8(ram, h) != 255) Fail("store: the heap's chain does not reach its end");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    SetUpOnce();
    uint8_t* ram = ConsoleRAM;
    RestoreRanges(ram, g_baseline, g_written);
    g_written.clear();

    std::vector<uint8_t> file(FILE_BYTES, 0);
    std::memcpy(file.data(), data, size < file.size() ? size : file.size());
    if (size > 0 && (data[0] & 1)) {
        uint32_t sum = 0;
        for (size_t i = IMAGE_AT; i < FILE_BYTES; ++i) sum += file[i];
        for (int i = 0; i < 4; ++i) file[512 + size_t(i)] = uint8_t(sum >> (8 * i));
    }
    const bool cut = size > 0 && (data[0] & 4) && size < file.size();
    if (cut) file.resize(size);
    std::string cwd = std::filesystem::current_path().string();
    std::filesystem::current_path(g_dir);
    if (FILE* f = std::fopen("memcard/BEDUSK-044171", "wb")) {
        std::fwrite(file.data(), 1, file.size(), f);
        std::fclose(f);
    }

    CpuState& cpu = fuzz::FreshRegisters();
    MC_Reset();
    cpu[A0] = 1;
    LoadGame(ram, cpu);
    if (cpu[V0] > 2 || (cut && cpu[V0] != 2)) std::abort();
    const bool taken = cpu[V0] == 0;
    const uint8_t* image = file.data() + IMAGE_AT;
    CheckLoad(ram, image, taken, uint32_t(file.size()), g_written);
    if (taken) {
        // Each walk keeps to its own areas: the restores leave the heap and
        // its offsets as the load left them, the stores the tables and the
        // collision result as the restores left them, and neither touches
        // what the load filled besides.
        const std::vector<uint8_t> heap(ram + (HEAP_AT & RAM_MASK), ram + (OFFSETS_AT & RAM_MASK) + 2 * MAPS);
        for (uint32_t m = 0; m < MAPS; ++m) CheckRestore(ram, cpu, m, g_written);
        if (!Same(ram, HEAP_AT, heap.data(), uint32_t(heap.size()))) Fail("a restore changed the map-state heap");
        Tables tables;
        tables.Take(ram);
        const std::vector<uint8_t> result(ram + (COLLISION_RESULT_AT & RAM_MASK), ram + (COLLISION_RESULT_END & RAM_MASK));
        // The stores only read the tables: one record for all ten.
        const std::vector<uint8_t> record = RecordFromTables(ram);
        for (uint32_t m = 0; m < MAPS; ++m) CheckStore(ram, cpu, m, record);
        Tables after;
        after.Take(ram);
        if (after.enemies != tables.enemies || after.actions != tables.actions || after.objects != tables.objects ||
            !Same(ram, COLLISION_RESULT_AT, result.data(), uint32_t(result.size())))
            Fail("a store changed the tables it reads");
        for (const ImageRange& r : IMAGE_RANGES)
            if (r.at != MAP_IDS_AT && r.at != HEAP_AT && r.at != OFFSETS_AT && !Same(ram, r.at, image + r.offset, r.bytes))
                Fail("a walk changed what the load filled");
        if (!OnlyRangesWritten(ram, g_baseline, InAddressOrder(g_written))) Fail("a walk wrote outside its areas");
    }
    std::filesystem::current_path(cwd);
    if (cpu[SP] != STACK) std::abort();
    return 0;
}

namespace {
using namespace tools;

// Save files: the writer's fixtures (byte 0 odd asks the target to make
// the checksum hold; the changed-byte save keeps its wrong sum) and a save
// with records for every map.
std::vector<std::vector<uint8_t>> SaveSeeds() {
    std::vector<std::vector<uint8_t>> seeds;
    for (SaveFixture f : {SaveFixture::Good, SaveFixture::ChangedByte, SaveFixture::AllZero,
                          SaveFixture::BrokenHeapChain, SaveFixture::MapId200, SaveFixture::Language7}) {
        seeds.push_back(BuildSaveFixture(f));
        if (f == SaveFixture::ChangedByte) seeds.back()[0] = 'R';
    }
    SaveStateDef full = SampleSaveState();
    for (size_t m = 0; m < 10; ++m) {
        MapRecordDef r;
        r.enemies = {{uint8_t(m), 3}, {uint8_t(199 - m), 0}};
        r.talk = {{uint8_t(m), 1, 2}};
        for (int o = 0; o < 396; ++o) {
            switch ((o + int(m)) % 8) {
                case 0: r.Item96(uint8_t(o), 2048 * (o % 70), -128 * o, 4096, int16_t(o * 16)); break;
                case 1: r.Item97(uint8_t(o), 1024, 0, 1024); break;
                case 2: r.Item98(uint8_t(o), 512, -4000, 8192, uint16_t(o)); break;
                case 3: r.Linked(uint8_t(o), 7); break;
                case 4: r.Params01(1, 2); break;
                case 5: r.Param0(3); break;
                case 6: r.Empty(); break;
                default: r.Nothing(); break;
            }
        }
        full.records[m] = r;
    }
    seeds.push_back(BuildSaveFile(full, 2));
    // A save cut to 600 bytes (byte 0 asks for the cut).
    std::vector<uint8_t> cut = BuildSaveFixture(SaveFixture::Good);
    cut.resize(600);
    cut[0] = 4;
    seeds.push_back(cut);
    return seeds;
}

}  // namespace

std::vector<std::vector<uint8_t>> DM_FuzzSeeds() { return SaveSeeds(); }
