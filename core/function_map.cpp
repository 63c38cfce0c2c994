#include "core/function_map.h"

#include <algorithm>
#include <vector>

#include "core/bios.h"
#include "core/console_ram.h"
#include "core/core_log.h"
#include "core/interpreter.h"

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
    Core_LookupFunction(target)(ConsoleRAM, *g_CpuState);
}
