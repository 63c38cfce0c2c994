// The function table, the function map built from it, and the dispatcher of
// computed jumps and calls.
#pragma once
#include <cstddef>
#include <cstdint>

#include "core/cpu_state.h"

// One table entry: the host routine and its console address minus
// 0x80010000.
struct FunctionTableEntry {
    HostFunction fn;
    uint32_t offset;
    uint32_t zero;
};

constexpr uint32_t FUNCTION_TABLE_BASE = 0x80010000;

// The table of every console routine: the union of the modules' routine
// lists (core/routine_list.h), sorted by address. Built on first use.
struct RoutineEntry;
const FunctionTableEntry* Core_FunctionTable();
size_t Core_FunctionTableCount();
// The entry of the table under a console address, or null.
const RoutineEntry* Core_FindRoutine(uint32_t address);

// Fills the map from a table (entries in table order, a later duplicate key
// replacing an earlier one). Replaces whatever the map held.
void Core_FillFunctionMap(const FunctionTableEntry* table, size_t count);

// Start-up: fills the map from the function table and prints the table line.
void Core_InitFunctionMap();

// Tests and tools: add or replace one routine under a console address.
void Core_MapFunction(uint32_t address, HostFunction fn);
void Core_ClearFunctionMap();
size_t Core_FunctionMapSize();

// The dispatcher. Never returns null: the BIOS vectors, a mapped routine, the
// interpreter for the top 512 KB of RAM, or DoNothing after a "[FATAL]" line.
HostFunction Core_LookupFunction(uint32_t address);

// Looks the address up and calls the result at once with the same RAM and
// registers: the one way translated code makes a computed call. Returns v0.
inline uint32_t Core_CallAddress(uint8_t* ram, CpuState& cpu, uint32_t address) {
    Core_LookupFunction(address)(ram, cpu);
    return cpu[V0];
}

// The console address the interpreter trampoline starts its next run at.
extern uint32_t InterpreterStartAddress;

// Runs the interpreter from InterpreterStartAddress.
void Core_RunInterpreterAt(uint8_t* ram, CpuState& cpu);

// The console address of the game's vertical-blank callback (0 = none), and
// the routine that runs it through the dispatcher on the one register file.
extern uint32_t GuestVSyncCallback;
void Core_CallGuestCallback();

// Shared routines for console functions the system disables.
void DoNothing(uint8_t* ram, CpuState& cpu);
void ReturnZero(uint8_t* ram, CpuState& cpu);
void ReturnOne(uint8_t* ram, CpuState& cpu);
