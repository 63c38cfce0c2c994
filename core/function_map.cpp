#include "core/function_map.h"

#include <algorithm>
#include <vector>

#include "core/bios.h"
#include "core/console_ram.h"
#include "core/core_log.h"
#include "core/interpreter.h"
#include "core/routine_list.h"

// The linker puts a pointer to every module's RoutineList into this section
// and marks its ends with these two symbols (weak: a test program without any
// routine list has neither, and gets an empty table).
extern "C" {
extern const RoutineList* const __start_dm_routine_lists[] __attribute__((weak));
extern const RoutineList* const __stop_dm_routine_lists[] __attribute__((weak));
}

// The map is an open-addressed hash table of physical addresses beside their
// routines, at most a quarter full: a lookup touches one or two slots of a
// few kilobytes of keys. It is filled once at start-up and only read
// afterwards, from any thread.
namespace {
constexpr uint32_t PHYS_MASK = 0x1FFFFFFF;
constexpr uint32_t EMPTY_KEY = 0xFFFFFFFF;  // no physical address has bit 31
constexpr uint32_t INTERP_FIRST = 0x180000;
constexpr uint32_t INTERP_LAST = 0x1FFFFF;

std::vector<uint32_t> g_mapKeys(1024, EMPTY_KEY);
std::vector<HostFunction> g_mapFns(1024, nullptr);
uint32_t g_mapMask = 1023;
size_t g_mapCount = 0;

inline uint32_t Slot(uint32_t key) { return ((key >> 2) * 0x9E3779B1u) >> 7; }

void Insert(uint32_t key, HostFunction fn) {
    uint32_t i = Slot(key) & g_mapMask;
    while (g_mapKeys[i] != EMPTY_KEY && g_mapKeys[i] != key) i = (i + 1) & g_mapMask;
    if (g_mapKeys[i] == EMPTY_KEY) ++g_mapCount;
    g_mapKeys[i] = key;
    g_mapFns[i] = fn;
}

void Reserve(size_t count) {
    size_t size = 1024;
    while (size < count * 4) size *= 2;
    if (size <= g_mapKeys.size()) return;
    std::vector<uint32_t> keys;
    std::vector<HostFunction> fns;
    keys.swap(g_mapKeys);
    fns.swap(g_mapFns);
    g_mapKeys.assign(size, EMPTY_KEY);
    g_mapFns.assign(size, nullptr);
    g_mapMask = uint32_t(size - 1);
    g_mapCount = 0;
    for (size_t i = 0; i < keys.size(); ++i)
        if (keys[i] != EMPTY_KEY) Insert(keys[i], fns[i]);
}
}  // namespace

namespace {
struct BuiltTable {
    std::vector<FunctionTableEntry> table;
    std::vector<const RoutineEntry*> entries;  // beside table, same order
};

const BuiltTable& Table() {
    static const BuiltTable built = [] {
        BuiltTable b;
        for (const RoutineList* const* p = __start_dm_routine_lists; p < __stop_dm_routine_lists; ++p)
            for (size_t i = 0; i < (*p)->count; ++i) b.entries.push_back(&(*p)->entries[i]);
        // Sorted by address; of two equal addresses the order of the lists
        // is kept, so the map's "later wins" rule is deterministic (the table
        // test rejects such pairs anyway).
        std::stable_sort(b.entries.begin(), b.entries.end(),
                         [](const RoutineEntry* x, const RoutineEntry* y) { return x->address < y->address; });
        for (const RoutineEntry* e : b.entries)
            b.table.push_back(FunctionTableEntry{e->fn, e->address - FUNCTION_TABLE_BASE, 0});
        return b;
    }();
    return built;
}
}  // namespace

const FunctionTableEntry* Core_FunctionTable() { return Table().table.data(); }
size_t Core_FunctionTableCount() { return Table().table.size(); }

const RoutineEntry* Core_FindRoutine(uint32_t address) {
    const auto& entries = Table().entries;
    auto it = std::lower_bound(entries.begin(), entries.end(), address,
                               [](const RoutineEntry* e, uint32_t a) { return e->address < a; });
    return it != entries.end() && (*it)->address == address ? *it : nullptr;
}

uint32_t InterpreterStartAddress = 0;
uint32_t GuestVSyncCallback = 0;

void DoNothing(uint8_t*, CpuState&) {}
void ReturnZero(uint8_t*, CpuState& cpu) { cpu[V0] = 0; }
void ReturnOne(uint8_t*, CpuState& cpu) { cpu[V0] = 1; }

void Core_MapFunction(uint32_t address, HostFunction fn) {
    Reserve(g_mapCount + 1);
    Insert(address & PHYS_MASK, fn);
}

void Core_ClearFunctionMap() {
    std::fill(g_mapKeys.begin(), g_mapKeys.end(), EMPTY_KEY);
    std::fill(g_mapFns.begin(), g_mapFns.end(), nullptr);
    g_mapCount = 0;
}

size_t Core_FunctionMapSize() { return g_mapCount; }

void Core_FillFunctionMap(const FunctionTableEntry* table, size_t count) {
    Core_ClearFunctionMap();
    Reserve(count);
    // In table order, so that of two equal keys the later entry wins.
    for (size_t i = 0; i < count; ++i) Insert((table[i].offset + FUNCTION_TABLE_BASE) & PHYS_MASK, table[i].fn);
}

HostFunction Core_LookupFunction(uint32_t address) {
    uint32_t phys = address & PHYS_MASK;
    if (phys == 0xA0) return Bios_CallA;
    if (phys == 0xB0) return Bios_CallB;
    if (phys == 0xC0) return Bios_CallC;

    for (uint32_t i = Slot(phys) & g_mapMask;; i = (i + 1) & g_mapMask) {
        uint32_t key = g_mapKeys[i];
        if (key == phys) return g_mapFns[i];
        if (key == EMPTY_KEY) break;
    }

    if (phys >= INTERP_FIRST && phys <= INTERP_LAST) {
        InterpreterStartAddress = address;
        return Core_RunInterpreterAt;
    }
    Core_Log("[FATAL] JUMP TO NULL OR UNKNOWN: 0x%08X (Phys: 0x%08X)\n", address, phys);
    return DoNothing;
}

void Core_RunInterpreterAt(uint8_t* ram, CpuState& cpu) { Interp_Run(ram, cpu, InterpreterStartAddress); }

void Core_CallGuestCallback() {
    uint32_t target = GuestVSyncCallback;
    if (target == 0 || g_CpuState == nullptr) return;
    Core_CallAddress(ConsoleRAM, *g_CpuState, target);
}

void Core_InitFunctionMap() {
    Core_FillFunctionMap(Core_FunctionTable(), Core_FunctionTableCount());
    Core_Log("[CORE] Function table initialized: %zu functions mapped.\n", Core_FunctionTableCount());
}
