// A map's contents file from the disc (archive 5 file 3m + 1), as map
// loading takes it from the staging buffer (read in whole sectors over what
// an earlier file left there): the enemy types copied and
// their action offsets made pointers, the placement and decoration
// sections found by the length words and handed on. Whatever the file
// holds, the walk ends inside it or the file is refused, and nothing is
// written outside the enemy, object and decoration tables.
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "core/console_ram.h"
#include "core/cpu_state.h"
#include "game/core/map_load.h"
#include "game/objects/enemy.h"
#include "game/objects/world_object.h"
#include "tests/fuzz/fuzz_support.h"
#include "tests/fuzz/ram_guard.h"
#include "tests/fuzz/world_fuzz_support.h"
#include "tools/lib/demo_maps.h"
#include "tools/lib/map_contents_writer.h"
#include "tools/lib/section_chain.h"

namespace {
constexpr uint32_t STACK = fuzz::STACK_TOP;
// What the placement routines own once they are in the program: the enemy
// slots and types, the object types and world objects, the decorations and
// the grid cells objects mark, and the floor query's result block (each
// decoration is stood on its floor).
constexpr RamArea WRITABLE[] = {
    {ENEMY_SLOTS, 0x801779D4 - ENEMY_SLOTS},
    {OBJECT_TYPES, WORLD_OBJECTS + WORLD_OBJECT_COUNT * WORLD_OBJECT_SIZE - OBJECT_TYPES},
    {0x80197228, 128 * 24},
    {MAP_GRID, MAP_GRID_SIZE},
    {COLLISION_CELL, CONTACT_BODY_HEIGHT + 2 - COLLISION_CELL},
    {STACK - 0x1000, 0x1000},
};
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const bool mapped = fuzz::MapProgram();
    (void)mapped;
    if (size > LOAD_BUFFER_SIZE) size = LOAD_BUFFER_SIZE;  // larger files are refused before the read
    static RamGuard guard(13, WRITABLE);
    CpuState& cpu = fuzz::FreshRegisters();
    uint8_t* ram = ConsoleRAM;
    guard.Reset(ram);
    // Whole sectors, as the disc queue reads a member, over what an earlier
    // file left in the buffer (the guard's pattern past the file).
    uint32_t fileSize = uint32_t((size + 2047) & ~size_t(2047));
    if (fileSize > LOAD_BUFFER_SIZE) fileSize = LOAD_BUFFER_SIZE;
    Ram_Fill(ram, LOAD_BUFFER, 0, fileSize);
    Ram_CopyIn(ram, LOAD_BUFFER, data, size);
    // The map module's hooks (objects of kinds without a set-up reach
    // OnObjectPlaced) are the executable's defaults while a map loads.
    fuzzworld::SetDefaultHooks(ram);
    guard.Snapshot(ram);

    const bool taken = Map_TakeContents(ram, cpu, fileSize);

    if (cpu[SP] != STACK) std::abort();
    // A refused file changes nothing; a taken one only the tables.
    if (!taken && guard.Changed(ram, 0, RAM_SIZE)) std::abort();
    if (!guard.OnlyAllowedWrites(ram)) std::abort();
    if (taken) {
        // The types' fixed copy came from inside their section, and the
        // sections lie inside the file.
        const uint8_t* file = guard.before.data() + (LOAD_BUFFER & RAM_MASK);
        uint64_t at = 0;
        for (int k = 0; k < 4; ++k) {
            if (at + 4 > fileSize) std::abort();
            at += 4 + uint64_t(Buf_Read32(file + at));
        }
        if (at > fileSize || Buf_Read32(file) < MAP_ENEMY_TYPE_WORDS * 4) std::abort();
        // Every relocated action word of a listed type points into the
        // type data (an offset inside it) or is 0.
        for (uint32_t t = 0; t < ENEMY_TYPE_COUNT; ++t) {
            const uint32_t type = EnemyTypeAddr(t);
            if (Ram_Read8(ram, type + ENEMY_TYPE_END) == 255) break;
            for (uint32_t k = 0; k < ENEMY_TYPE_ACTION_COUNT; ++k) {
                const uint32_t v = Ram_Read32(ram, type + ENEMY_TYPE_FIRST_ACTION + 4 * k);
                const uint32_t src = Ram_Read32(ram, LOAD_BUFFER + 4 + (type - ENEMY_TYPES) + ENEMY_TYPE_FIRST_ACTION + 4 * k);
                if (src >= ENEMY_TYPE_DATA_SIZE ? v != 0 : v != src + ENEMY_TYPE_DATA) std::abort();
            }
        }
    }
    return 0;
}

// The demo maps' contents, one with a type list and placements of its own,
// and that one with its type section a type short.
std::vector<std::vector<uint8_t>> DM_FuzzSeeds() {
    std::vector<std::vector<uint8_t>> seeds{tools::BuildMapContentsFile(tools::DemoMapContents(0)),
                                            tools::BuildMapContentsFile(tools::DemoMapContents(1))};
    tools::MapContents c = tools::DemoMapContents(0);
    c.enemyTypes[0].bytes[0] = 1;
    c.enemyTypes[0].SetActionOffset(0, 0);
    c.enemyTypes[0].SetActionOffset(3, 120);
    c.enemyTypes[1].bytes[0] = 2;
    c.enemies[0].kind = 1;
    c.objects[0].type = 0;
    seeds.push_back(tools::BuildMapContentsFile(c));
    // Four sections that chain inside the file, the first a type short of
    // the types' fixed size: the file the type-size check refuses, which the
    // fuzzer would otherwise have to build from a chain it breaks.
    std::vector<uint8_t> types = tools::EnemyTypeSectionBytes(c);
    types.resize(types.size() > 120 ? types.size() - 120 : 0);  // one type of 120 bytes
    seeds.push_back(tools::BuildSectionChain(
        {types, tools::EnemyPlacementBytes(c), tools::ObjectPlacementBytes(c), tools::DecorationBytes(c)}));
    return seeds;
}
