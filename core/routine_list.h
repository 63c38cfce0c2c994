// Each module names its console routines once, at the end of its .cpp:
//
//     DM_ROUTINES(
//         DM_ROUTINE(0x800161C8, LoadStartupData),
//         DM_ROUTINE(0x80016CD0, Map_Load));
//
// The function table is the union of these lists (core/function_map.cpp
// gathers them from the linker section below when the map is filled), so no
// address is written twice and no shared file grows with every routine.
#pragma once
#include <cstddef>
#include <cstdint>

#include "core/cpu_state.h"

struct RoutineEntry {
    uint32_t address;  // console address (KSEG0)
    HostFunction fn;
    const char* name;  // the routine's name, for diagnostics and tests
};

struct RoutineList {
    const char* file;  // the module that declared it
    const RoutineEntry* entries;
    size_t count;
};

#define DM_ROUTINE(address, fn) RoutineEntry{uint32_t(address), fn, #fn}

// One list per translation unit. A pointer to each list is gathered by the
// linker into the section "dm_routine_lists" (see core/function_map.cpp);
// every library that holds them is linked whole, so a module only reached
// through the dispatcher is still in the program. The section holds plain
// pointers, not the records: the compiler may align a record more strictly
// than its size (24-byte records at 16-byte boundaries), which would leave
// gaps between the lists of two objects, while a pointer is aligned to its
// own size.
#define DM_ROUTINES(...)                                                                      \
    namespace {                                                                              \
    const RoutineEntry dm_module_routines[] = {__VA_ARGS__};                                  \
    const RoutineList dm_module_routine_list = {                                             \
        __FILE__, dm_module_routines, sizeof(dm_module_routines) / sizeof(RoutineEntry)};    \
    __attribute__((used, section("dm_routine_lists"))) const RoutineList* const dm_module_routine_list_ptr = \
        &dm_module_routine_list;                                                              \
    }
