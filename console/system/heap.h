// The console C library's heap: blocks end to end from the first block, a
// 32-bit header each (size in bytes, bit 0 set when free), -2 ending the
// chain. First fit, merging free neighbours while an allocation walks.
#pragma once
#include "core/cpu_state.h"

// Heap state words in console RAM.
constexpr uint32_t HEAP_CURSOR = 0x80076404;       // just past the top block's header area
constexpr uint32_t HEAP_GROWTH_SIZE = 0x8007640C;  // preferred size of an extension
constexpr uint32_t HEAP_END = 0x80076414;          // start + (size & ~3) + 4
constexpr uint32_t HEAP_INITIALISED = 0x8007641C;  // 0 until the first block is laid out
constexpr uint32_t HEAP_ROVER = 0x8009DE68;        // block under examination
constexpr uint32_t HEAP_FIRST_BLOCK = 0x8009E114;  // header address of the first block

constexpr uint32_t HEAP_END_MARKER = 0xFFFFFFFEu;

// The game's own heap.
constexpr uint32_t GAME_HEAP_START = 0x801DF038;
constexpr uint32_t GAME_HEAP_SIZE = 102344;

// a0 size; v0 0 on success, -1 when the heap has no room.
void Heap_Extend(uint8_t* ram, CpuState& cpu);
// a0 user pointer, a1 size; v0 the pointer, or 0.
void Heap_Resize(uint8_t* ram, CpuState& cpu);
// a0 start, a1 size.
void Heap_Init(uint8_t* ram, CpuState& cpu);
// a0 size; v0 the user pointer, or 0.
void Heap_Allocate(uint8_t* ram, CpuState& cpu);
// a0 user pointer; v0 the new header word.
void Heap_Release(uint8_t* ram, CpuState& cpu);
