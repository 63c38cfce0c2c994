#include "game/core/game_heap.h"

#include <algorithm>
#include <array>

#include "console/system/heap.h"
#include "core/arith.h"
#include "core/call.h"
#include "core/console_ram.h"
#include "core/routine_list.h"
#include "game/core/disc_queue.h"
#include "game/core/progress.h"

namespace {

uint8_t State(const uint8_t* ram, uint32_t h) { return Ram_Read8(ram, h + BLOCK_STATE); }
uint32_t Size(const uint8_t* ram, uint32_t h) { return Ram_Read32(ram, h + BLOCK_SIZE); }

// Arenas whose end the walks know. The game's two arenas are always known
// (the life cycle lays out ModelPackHeap by hand, and MapStateHeap comes back
// whole from a save, so neither need pass BlockHeap_Init in this run); other
// arenas are entered by BlockHeap_Init, the latest first.
struct Arena {
    uint32_t start;
    uint32_t end;  // one past the last byte
};
constexpr size_t MAX_EXTRA_ARENAS = 8;
std::array<Arena, MAX_EXTRA_ARENAS> g_extraArenas{};
size_t g_extraArenaCount = 0;

void RegisterArena(uint32_t start, uint32_t size) {
    Arena a{start, uint32_t(std::min<uint64_t>(uint64_t(start) + size, 0xFFFFFFFFull))};
    size_t keep = 0;
    std::array<Arena, MAX_EXTRA_ARENAS> next{};
    next[keep++] = a;
    for (size_t i = 0; i < g_extraArenaCount && keep < MAX_EXTRA_ARENAS; ++i)
        if (g_extraArenas[i].start != start) next[keep++] = g_extraArenas[i];
    g_extraArenas = next;
    g_extraArenaCount = keep;
}

// The walks of one arena. The console trusted every size word; a size that
// a damaged save or a stray write left behind would send it past the end
// marker into whatever follows. Here a block that does not end at or before
// the end marker ends the walk as the marker does.
struct Walk {
    const uint8_t* ram;
    uint32_t marker;

    // True while h holds a block whose data ends inside the arena.
    bool IsBlock(uint32_t h) const {
        if (uint64_t(h) + BLOCK_HEADER_SIZE > marker) return false;
        if (State(ram, h) == BLOCK_END) return false;
        return uint64_t(h) + BLOCK_HEADER_SIZE + Size(ram, h) <= marker;
    }
    uint32_t Next(uint32_t h) const { return h + BLOCK_HEADER_SIZE + Size(ram, h); }
};

Walk WalkOf(const uint8_t* ram, uint32_t addr) { return Walk{ram, BlockHeap_EndMarker(addr)}; }

// Discarding a block: it becomes free and whoever pointed at it learns that
// it is gone.
void Release(uint8_t* ram, uint32_t h) {
    Ram_Write8(ram, h + BLOCK_STATE, BLOCK_FREE);
    uint32_t owner = Ram_Read32(ram, h + BLOCK_OWNER);
    if (owner != 0) {
        Ram_Write32(ram, owner, 0);
        Ram_Write32(ram, h + BLOCK_OWNER, 0);
    }
}

// MergeFree's loop: the free blocks right after h join it.
void MergeAfter(uint8_t* ram, uint32_t h) {
    Walk w = WalkOf(ram, h);
    if (!w.IsBlock(h)) return;
    for (;;) {
        uint32_t next = w.Next(h);
        if (!w.IsBlock(next) || State(ram, next) != BLOCK_FREE) return;
        Ram_Write32(ram, h + BLOCK_SIZE, Size(ram, h) + BLOCK_HEADER_SIZE + Size(ram, next));
    }
}

// A block still marked loading once the queue has nothing left to read was
// orphaned (its request was dropped, or the state came back from a save):
// nothing will ever finish it, so it is freed instead of being waited on for
// ever.
void WaitForBlock(uint8_t* ram, CpuState& cpu, uint32_t h) {
    if (State(ram, h) != BLOCK_LOADING) return;
    if (!CdQueue_IsIdle(ram)) Core_Call(ram, cpu, CdQueue_WaitIdle);
    if (State(ram, h) == BLOCK_LOADING) Release(ram, h);
}

}  // namespace

uint32_t BlockHeap_EndMarker(uint32_t addr) {
    for (size_t i = 0; i < g_extraArenaCount; ++i)
        if (addr >= g_extraArenas[i].start && addr < g_extraArenas[i].end) return g_extraArenas[i].end - 4;
    for (Arena a : {Arena{MODEL_PACK_HEAP, MODEL_PACK_HEAP + MODEL_PACK_HEAP_SIZE},
                    Arena{MAP_STATE_HEAP, MAP_STATE_HEAP + MAP_STATE_HEAP_SIZE}})
        if (addr >= a.start && addr < a.end) return a.end - 4;
    // The end of the 2 MB segment the address lies in.
    return (addr & ~RAM_MASK) + RAM_SIZE - 4;
}

void Mem_Alloc(uint8_t* ram, CpuState& cpu) {
    uint32_t p = Core_Call(ram, cpu, Heap_Allocate, {cpu[A0]});
    cpu[V0] = p >= 0x80000000u && p <= 0x801FFFFFu ? p : 0;
}

void Mem_AllocAligned(uint8_t* ram, CpuState& cpu) { Core_Call(ram, cpu, Mem_Alloc, {(cpu[A0] + 3) & ~3u}); }

void Mem_Free(uint8_t* ram, CpuState& cpu) {
    // Freeing nothing: the console set a bit at 0xFFFFFFFC, in the middle of
    // whatever the mask puts there.
    if (cpu[A0] == 0) return;
    Core_Call(ram, cpu, Heap_Release, {cpu[A0]});
}

void BlockHeap_Init(uint8_t* ram, CpuState& cpu) {
    uint32_t arena = cpu[A0], size = cpu[A1];
    Ram_Write8(ram, arena + BLOCK_STATE, BLOCK_FREE);
    Ram_Write32(ram, arena + BLOCK_SIZE, size - 16);
    Ram_Write8(ram, arena + size - 4, BLOCK_END);
    if (size >= 16) RegisterArena(arena, size);
}

void BlockHeap_FindFree(uint8_t* ram, CpuState& cpu) {
    uint32_t arena = cpu[A0], want = cpu[A1];
    Walk w = WalkOf(ram, arena);
    cpu[V0] = 0;
    // First fit.
    for (uint32_t h = arena; w.IsBlock(h); h = w.Next(h)) {
        if (State(ram, h) == BLOCK_FREE && Size(ram, h) >= want) {
            cpu[V0] = h;
            return;
        }
    }
    // Reclaim a run of cached blocks that is large enough as one block.
    uint32_t h = arena;
    while (w.IsBlock(h)) {
        if (State(ram, h) != BLOCK_CACHED) {
            h = w.Next(h);
            continue;
        }
        uint32_t after = h;
        while (w.IsBlock(after) && State(ram, after) == BLOCK_CACHED) after = w.Next(after);
        if (after - h - BLOCK_HEADER_SIZE >= want) {
            for (uint32_t b = h; b != after; b = w.Next(b)) Release(ram, b);
            MergeAfter(ram, h);
            cpu[V0] = h;
            return;
        }
        h = after;
    }
}

void BlockHeap_MergeFree(uint8_t* ram, CpuState& cpu) { MergeAfter(ram, cpu[A0]); }

void BlockHeap_FreeBlock(uint8_t* ram, CpuState& cpu) { Release(ram, cpu[A0]); }

void BlockHeap_Free(uint8_t* ram, CpuState& cpu) {
    Core_Call(ram, cpu, BlockHeap_FreeBlock, {cpu[A0] - BLOCK_HEADER_SIZE});
}

void BlockHeap_WaitLoads(uint8_t* ram, CpuState& cpu) {
    uint32_t arena = cpu[A0];
    Walk w = WalkOf(ram, arena);
    for (uint32_t h = arena; w.IsBlock(h); h = w.Next(h)) WaitForBlock(ram, cpu, h);
}

void BlockHeap_Compact(uint8_t* ram, CpuState& cpu) {
    uint32_t arena = cpu[A0];
    Walk w = WalkOf(ram, arena);
    for (uint32_t h = arena; w.IsBlock(h); h = w.Next(h)) WaitForBlock(ram, cpu, h);

    uint32_t dst = arena, src = arena, lastUsed = 0;
    while (w.IsBlock(src)) {
        uint32_t size = Size(ram, src);
        uint32_t next = src + BLOCK_HEADER_SIZE + size;
        uint8_t state = State(ram, src);
        if (state == BLOCK_CACHED) Release(ram, src);
        if (state == BLOCK_USED) {
            if (dst != src) {
                // Word by word from the bottom up: the destination lies
                // below the source, so an overlap never reads a word the
                // copy has already written.
                uint32_t words = (size + BLOCK_HEADER_SIZE) / 4;
                for (uint32_t i = 0; i < words; ++i) Ram_Write32(ram, dst + 4 * i, Ram_Read32(ram, src + 4 * i));
                uint32_t owner = Ram_Read32(ram, dst + BLOCK_OWNER);
                if (owner != 0) Ram_Write32(ram, owner, dst + BLOCK_HEADER_SIZE);
            }
            lastUsed = dst;
            dst += BLOCK_HEADER_SIZE + size;
        }
        src = next;
    }
    // What is left above the last used block is one free block up to the
    // end marker. Used blocks that reach the marker leave no room for a
    // header: the marker stays where it is.
    if (uint64_t(dst) + BLOCK_HEADER_SIZE <= w.marker) {
        Ram_Write8(ram, dst + BLOCK_STATE, BLOCK_FREE);
        Ram_Write32(ram, dst + BLOCK_SIZE, w.marker - dst - BLOCK_HEADER_SIZE);
    } else if (dst < w.marker && lastUsed != 0) {
        // Less room than a header (only a damaged chain leaves that): the
        // last block takes it, so the chain still ends at the marker.
        Ram_Write32(ram, lastUsed + BLOCK_SIZE, Size(ram, lastUsed) + (w.marker - dst));
    }
}

void BlockHeap_Alloc(uint8_t* ram, CpuState& cpu) {
    uint32_t arena = cpu[A0], want = cpu[A1], owner = cpu[A2];
    uint32_t b = Core_Call(ram, cpu, BlockHeap_FindFree, {arena, want});
    if (b == 0) {
        Core_Call(ram, cpu, BlockHeap_Compact, {arena});
        b = Core_Call(ram, cpu, BlockHeap_FindFree, {arena, want});
        if (b == 0) {
            cpu[V0] = 0;
            return;
        }
    }
    uint32_t have = Size(ram, b);
    if (S32(have - want - BLOCK_HEADER_SIZE) >= BLOCK_SPLIT_MIN) {
        uint32_t rest = b + BLOCK_HEADER_SIZE + want;
        Ram_Write8(ram, rest + BLOCK_STATE, BLOCK_FREE);
        Ram_Write32(ram, rest + BLOCK_SIZE, have - want - BLOCK_HEADER_SIZE);
        Ram_Write32(ram, rest + BLOCK_OWNER, 0);
        Ram_Write32(ram, b + BLOCK_SIZE, want);
    }
    Ram_Write8(ram, b + BLOCK_STATE, BLOCK_USED);
    Ram_Write32(ram, b + BLOCK_OWNER, owner);
    if (owner != 0) Ram_Write32(ram, owner, b + BLOCK_HEADER_SIZE);
    cpu[V0] = b + BLOCK_HEADER_SIZE;
}

void BlockHeap_GetState(uint8_t* ram, CpuState& cpu) { cpu[V0] = Ram_Read8(ram, cpu[A0] - BLOCK_HEADER_SIZE); }

void BlockHeap_SetState(uint8_t* ram, CpuState& cpu) {
    Ram_Write8(ram, cpu[A0] - BLOCK_HEADER_SIZE + BLOCK_STATE, uint8_t(cpu[A1]));
}

void BlockHeap_SetTag(uint8_t* ram, CpuState& cpu) {
    Ram_Write16(ram, cpu[A0] - BLOCK_HEADER_SIZE + BLOCK_TAG, uint16_t(cpu[A1]));
}

DM_ROUTINES(
    DM_ROUTINE(0x8001772C, BlockHeap_MergeFree),
    DM_ROUTINE(0x800177B0, BlockHeap_FreeBlock),
    DM_ROUTINE(0x800177D0, BlockHeap_FindFree),
    DM_ROUTINE(0x80017920, BlockHeap_WaitLoads),
    DM_ROUTINE(0x800179BC, BlockHeap_Compact),
    DM_ROUTINE(0x80017AA4, BlockHeap_Init),
    DM_ROUTINE(0x80017AC4, BlockHeap_Alloc),
    DM_ROUTINE(0x80017B7C, BlockHeap_Free),
    DM_ROUTINE(0x80017B9C, BlockHeap_SetState),
    DM_ROUTINE(0x80017BA4, BlockHeap_GetState),
    DM_ROUTINE(0x80017BC4, BlockHeap_SetTag),
    DM_ROUTINE(0x80017BD8, Mem_Alloc),
    DM_ROUTINE(0x80017C18, Mem_AllocAligned),
    DM_ROUTINE(0x80017C40, Mem_Free));
