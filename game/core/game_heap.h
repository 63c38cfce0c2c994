// The game's dynamic memory: thin wrappers over the console library's heap
// for small long-lived blocks, and the movable-block heap (BlockHeap) for
// large replaceable data, where every used block names the pointer that owns
// it so the heap can slide the block and fix the owner, or clear the owner
// when it throws the block away.
#pragma once
#include <cstdint>

#include "core/cpu_state.h"

// BlockHeader: 12 bytes in front of each block's data.
constexpr uint32_t BLOCK_HEADER_SIZE = 12;
constexpr uint32_t BLOCK_STATE = 0;   // byte, one of the BLOCK_* states below
constexpr uint32_t BLOCK_TAG = 2;     // s16 (the model-pack slot of a ModelPackHeap block)
constexpr uint32_t BLOCK_SIZE = 4;    // u32 data bytes, a multiple of 4
constexpr uint32_t BLOCK_OWNER = 8;   // u32 console address of the owner pointer, 0 none

constexpr uint8_t BLOCK_FREE = 0;
constexpr uint8_t BLOCK_CACHED = 1;   // in memory, reclaimable
constexpr uint8_t BLOCK_USED = 2;
constexpr uint8_t BLOCK_LOADING = 3;  // a disc read into it is in flight
constexpr uint8_t BLOCK_END = 255;    // the end marker, 4 bytes before the arena's end

// A remainder smaller than this stays inside the allocated block.
constexpr int32_t BLOCK_SPLIT_MIN = 2060;

// The two arenas of the game.
constexpr uint32_t MODEL_PACK_HEAP = 0x8009E11C;
constexpr uint32_t MODEL_PACK_HEAP_SIZE = 0x5F000;
// MapStateHeap: game/core/progress.h.

// GameHeap wrappers.
void Mem_Alloc(uint8_t* ram, CpuState& cpu);         // a0 size; v0 block in main RAM, or 0
void Mem_AllocAligned(uint8_t* ram, CpuState& cpu);  // a0 size, rounded up to 4
void Mem_Free(uint8_t* ram, CpuState& cpu);          // a0 block (0 is ignored)

// BlockHeap.
void BlockHeap_Init(uint8_t* ram, CpuState& cpu);       // a0 arena, a1 size
void BlockHeap_Alloc(uint8_t* ram, CpuState& cpu);      // a0 arena, a1 size, a2 owner or 0; v0 data or 0
void BlockHeap_FindFree(uint8_t* ram, CpuState& cpu);   // a0 arena, a1 size; v0 header or 0
void BlockHeap_Compact(uint8_t* ram, CpuState& cpu);    // a0 arena
void BlockHeap_MergeFree(uint8_t* ram, CpuState& cpu);  // a0 header of a free block
void BlockHeap_FreeBlock(uint8_t* ram, CpuState& cpu);  // a0 header
void BlockHeap_Free(uint8_t* ram, CpuState& cpu);       // a0 data
void BlockHeap_WaitLoads(uint8_t* ram, CpuState& cpu);  // a0 arena
void BlockHeap_GetState(uint8_t* ram, CpuState& cpu);   // a0 data; v0 state
void BlockHeap_SetState(uint8_t* ram, CpuState& cpu);   // a0 data, a1 state
void BlockHeap_SetTag(uint8_t* ram, CpuState& cpu);     // a0 data, a1 tag

// The address of an arena's end marker: known for the game's two arenas and
// for every arena laid out by BlockHeap_Init in this run; for any other
// start, the walks are bounded by the end of RAM only.
uint32_t BlockHeap_EndMarker(uint32_t arena);
