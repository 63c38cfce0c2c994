#include "core/function_map.h"

#include <algorithm>
#include <vector>

#include "core/bios.h"
#include "core/console_ram.h"
#include "core/core_log.h"
#include "core/interpreter.h"

// The map is a sorted array of physical addresses beside their routines:
// one binary search over a few kilobytes of keys per lookup. It is filled
// once at start-up and only read afterwards, from any thread.
namespace {
std::vector<uint32_t> g_mapKeys;
std::vector<HostFunction> g_mapFns;

constexpr uint32_t PHYS_MASK = 0x1FFFFFFF;
constexpr uint32_t INTERP_FIRST = 0x180000;
constexpr uint32_t INTERP_LAST = 0x1FFFFF;
}  // namespace

uint32_t InterpreterStartAddress = 0;
uint32_t GuestVSyncCallback = 0;

void DoNothing(uint8_t*, CpuState&) {}
void ReturnZero(uint8_t*, CpuState& cpu) { cpu[V0] = 0; }
void ReturnOne(uint8_t*, CpuState& cpu) { cpu[V0] = 1; }

void Core_MapFunction(uint32_t address, HostFunction fn) {
    uint32_t key = address & PHYS_MASK;
    auto it = std::lower_bound(g_mapKeys.begin(), g_mapKeys.end(), key);
    size_t i = size_t(it - g_mapKeys.begin());
    if (it != g_mapKeys.end() && *it == key) {
        g_mapFns[i] = fn;
        return;
    }
    g_mapKeys.insert(it, key);
    g_mapFns.insert(g_mapFns.begin() + ptrdiff_t(i), fn);
}

void Core_ClearFunctionMap() {
    g_mapKeys.clear();
    g_mapFns.clear();
}

size_t Core_FunctionMapSize() { return g_mapKeys.size(); }

void Core_FillFunctionMap(const FunctionTableEntry* table, size_t count) {
    // Collect (key, position) and sort stably, so that of two equal keys the
    // later entry wins, as with repeated inserts into an ordered map.
    std::vector<std::pair<uint32_t, size_t>> order;
    order.reserve(count);
    for (size_t i = 0; i < count; ++i) order.emplace_back((table[i].offset + FUNCTION_TABLE_BASE) & PHYS_MASK, i);
    std::stable_sort(order.begin(), order.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    Core_ClearFunctionMap();
    g_mapKeys.reserve(count);
    g_mapFns.reserve(count);
    for (const auto& [key, idx] : order) {
        if (!g_mapKeys.empty() && g_mapKeys.back() == key) {
            g_mapFns.back() = table[idx].fn;
        } else {
            g_mapKeys.push_back(key);
            g_mapFns.push_back(table[idx].fn);
        }
    }
}

HostFunction Core_LookupFunction(uint32_t address) {
    uint32_t phys = address & PHYS_MASK;
    if (phys == 0xA0) return Bios_CallA;
    if (phys == 0xB0) return Bios_CallB;
    if (phys == 0xC0) return Bios_CallC;

    auto it = std::lower_bound(g_mapKeys.begin(), g_mapKeys.end(), phys);
    if (it != g_mapKeys.end() && *it == phys) return g_mapFns[size_t(it - g_mapKeys.begin())];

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
