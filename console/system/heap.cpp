#include "console/system/heap.h"

#include "core/arith.h"
#include "core/console_ram.h"
#include "core/routine_list.h"

namespace {

// A chain that guest code has overwritten could send the walk round RAM for
// ever; no real heap has more blocks than RAM has words.
constexpr uint32_t MAX_WALK_STEPS = 2 * (RAM_SIZE / 4);

uint32_t R(const uint8_t* ram, uint32_t a) { return Ram_Read32(ram, a); }
void W(uint8_t* ram, uint32_t a, uint32_t v) { Ram_Write32(ram, a, v); }

// The game's heap shares its top part with the console stack (the stack
// pointer starts at 0x801F0000, inside the heap). A block carved there would
// be overwritten by the frames below the stack pointer, and the header after
// it with them, which breaks the chain for every later walk: a size from
// outside (a file's, from a damaged directory) could ask for one. A new
// block ends this far below the stack in use, room for the frames the caller
// pushes next (a sector buffer and the calls under it).
constexpr uint32_t STACK_RESERVE = 4096;

// The address no new block may reach: the stack pointer less the reserve,
// when the stack lies inside the heap; else none.
uint32_t StackLimit(const uint8_t* ram, const CpuState& cpu) {
    const uint32_t sp = cpu[SP];
    if (sp < R(ram, HEAP_CURSOR) || sp > R(ram, HEAP_END) || sp < STACK_RESERVE) return 0xFFFFFFFFu;
    return sp - STACK_RESERVE;
}

int32_t Extend(uint8_t* ram, uint32_t n, uint32_t limit) {
    uint32_t cursor = R(ram, HEAP_CURSOR);
    uint32_t end = R(ram, HEAP_END);
    if (n == 0) {
        if (cursor >= end) return -1;
        W(ram, cursor, HEAP_END_MARKER);
        W(ram, cursor - 4, 0 | 1);
        W(ram, HEAP_CURSOR, cursor + 4);
        return 0;
    }
    int32_t growth = S32(R(ram, HEAP_GROWTH_SIZE));
    int32_t want = S32(n);
    int32_t low = want < growth ? want : growth;
    int32_t high = want < growth ? growth : want;
    int32_t room = SubWrap(S32((end - cursor) & ~3u), 8);
    int32_t size;
    if (room >= high) size = high;
    else if (room >= low) size = low;
    else return -1;
    // The block and the end marker after it stay clear of the stack.
    if (cursor <= limit && uint64_t(cursor) + uint32_t(size) + 4 > limit) return -1;
    W(ram, cursor + U32(size), HEAP_END_MARKER);
    W(ram, cursor - 4, U32(size) | 1);
    W(ram, HEAP_CURSOR, cursor + U32(size) + 4);
    return 0;
}

uint32_t Allocate(uint8_t* ram, uint32_t n, uint32_t limit) {
    uint32_t need = (n + 3) & ~3u;
    int passes = 2;
    if (R(ram, HEAP_INITIALISED) == 0) {
        uint32_t cursor = R(ram, HEAP_CURSOR);
        if (cursor >= R(ram, HEAP_END)) return 0;
        W(ram, cursor, HEAP_END_MARKER);
        W(ram, HEAP_ROVER, cursor);
        W(ram, HEAP_CURSOR, cursor + 4);
        if (Extend(ram, need, limit) != 0) return 0;
        W(ram, HEAP_INITIALISED, 1);
        W(ram, HEAP_FIRST_BLOCK, R(ram, HEAP_ROVER));
    }
    uint32_t first = R(ram, HEAP_FIRST_BLOCK);
    uint32_t rover = first;
    for (uint32_t steps = 0;; ++steps) {
        if (steps > MAX_WALK_STEPS) return 0;
        W(ram, HEAP_ROVER, rover);
        uint32_t h = R(ram, rover);
        if (h == HEAP_END_MARKER) {
            if (--passes > 0) {
                rover = first;
                continue;
            }
            // The extension writes the new free block's header where the
            // marker stood, so the rover looks at it next.
            if (Extend(ram, need, limit) != 0) return 0;
            continue;
        }
        uint32_t size = h & ~3u;
        if ((h & 1) == 0) {
            rover = rover + size + 4;
            continue;
        }
        if (h == (need | 1)) {
            W(ram, rover, need);
            break;
        }
        if ((h & ~1u) > need) {
            W(ram, rover + need + 4, h - need - 4);
            W(ram, rover, need);
            break;
        }
        uint32_t next = rover + size + 4;
        uint32_t nh = R(ram, next);
        if (nh == HEAP_END_MARKER) {
            // A free block too small at the top goes back to the top.
            W(ram, rover, HEAP_END_MARKER);
            W(ram, HEAP_CURSOR, rover + 4);
        } else if (nh & 1) {
            W(ram, rover, h + (nh & ~1u) + 4);
        } else {
            rover = next + (nh & ~3u) + 4;
        }
    }
    return rover + 4;
}

}  // namespace

void Heap_Init(uint8_t* ram, CpuState& cpu) {
    uint32_t start = cpu[A0];
    uint32_t size = cpu[A1];
    W(ram, HEAP_CURSOR, start);
    W(ram, start, 0);
    W(ram, HEAP_END, start + (size & ~3u) + 4);
    W(ram, HEAP_GROWTH_SIZE, size - 4);
    W(ram, HEAP_INITIALISED, 0);
}

void Heap_Extend(uint8_t* ram, CpuState& cpu) { cpu[V0] = U32(Extend(ram, cpu[A0], StackLimit(ram, cpu))); }

void Heap_Allocate(uint8_t* ram, CpuState& cpu) { cpu[V0] = Allocate(ram, cpu[A0], StackLimit(ram, cpu)); }

void Heap_Release(uint8_t* ram, CpuState& cpu) {
    uint32_t header = cpu[A0] - 4;
    uint32_t h = R(ram, header) | 1;
    W(ram, header, h);
    cpu[V0] = h;
}

void Heap_Resize(uint8_t* ram, CpuState& cpu) {
    uint32_t p = cpu[A0];
    uint32_t want = (cpu[A1] + 3) & ~3u;
    uint32_t header = p - 4;
    uint32_t h = R(ram, header);
    if (h == HEAP_END_MARKER) {
        cpu[V0] = 0;
        return;
    }
    uint32_t freeBit = h & 1;
    uint32_t size = h & ~1u;
    for (uint32_t steps = 0; size < want && steps < MAX_WALK_STEPS; ++steps) {
        uint32_t pos = header + size + 4;
        uint32_t nh = R(ram, pos);
        if (nh == HEAP_END_MARKER) {
            int32_t missing = S32(want - size);
            int32_t roomWords = SubWrap(S32((R(ram, HEAP_END) - pos) / 4), 4);
            if (roomWords >= missing) {
                size = want;
                W(ram, header + size + 4, HEAP_END_MARKER);
                W(ram, HEAP_CURSOR, header + size + 8);
            }
            break;
        }
        if ((nh & 1) == 0) break;
        size += (nh & ~1u) + 4;
    }
    if (size > want) {
        W(ram, header + want + 4, (size - want - 4) | 1);
        W(ram, header, want | freeBit);
        cpu[V0] = p;
        return;
    }
    if (size < want) {
        // Nothing is written: the blocks looked at stay as they were.
        cpu[V0] = 0;
        return;
    }
    W(ram, header, size | freeBit);
    cpu[V0] = p;
}

DM_ROUTINES(
    DM_ROUTINE(0x8004C264, Heap_Extend),
    DM_ROUTINE(0x8004C358, Heap_Resize),
    DM_ROUTINE(0x8004C500, Heap_Init),
    DM_ROUTINE(0x8004C540, Heap_Allocate),
    DM_ROUTINE(0x8004C774, Heap_Release));
