// The movable-block heap's chain walks over hostile arenas (a damaged save,
// a stray write): every allocation, free, compaction, merge and wait must
// end and write nothing outside the arena but the owner pointers the blocks
// name; the end marker stays in place.
//
// Input: [u16 arena size][arena bytes][operations: a byte each, then a u16]
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "core/call.h"
#include "core/console_ram.h"
#include "core/cpu_state.h"
#include "game/core/disc_queue.h"
#include "game/core/game_heap.h"
#include "tests/fuzz/fuzz_support.h"

namespace {
constexpr uint32_t ARENA = 0x80100000;
constexpr uint32_t OWNERS = 0x80180000;  // the owner pointers the operations use
constexpr uint32_t GUARD = 256;
constexpr uint32_t MAX_ARENA = 8192;
constexpr size_t MAX_OPS = 64;

void CheckAt(bool ok, int line) {
    if (ok) return;
    std::fprintf(stderr, "block_heap_fuzz: check at line %d failed\n", line);
    std::abort();
}
#define Check(ok) CheckAt((ok), __LINE__)
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 2) return 0;
    CpuState& cpu = fuzz::FreshRegisters();
    uint8_t* ram = ConsoleRAM;
    // An idle disc queue: a loading block has nothing to wait for.
    Ram_Write32(ram, CD_QUEUE_HEAD, CD_QUEUE_SLOTS);
    Ram_Write32(ram, CD_QUEUE_TAIL, CD_QUEUE_SLOTS);
    Ram_Write8(ram, CD_QUEUE_SLOTS, 0);

    const uint32_t arenaSize = 64 + ((Buf_Read16(data) % (MAX_ARENA - 64)) & ~3u);
    Core_Call(ram, cpu, BlockHeap_Init, {ARENA, arenaSize});
    Ram_Fill(ram, ARENA - GUARD, 0xA5, arenaSize + 2 * GUARD);
    Ram_Fill(ram, OWNERS, 0, 64);
    const size_t arenaBytes = size - 2 < arenaSize ? size - 2 : arenaSize;
    Ram_CopyIn(ram, ARENA, data + 2, arenaBytes);
    const uint32_t marker = ARENA + arenaSize - 4;
    Ram_Write8(ram, marker, BLOCK_END);

    // Owner words may name any address: the heap writes there by design.
    // So a byte outside the arena (in the guards beside it, or the marker)
    // may change only where some word of the arena pointed before the
    // operation; anything else is the heap writing where it must not.
    const uint32_t g1 = (ARENA - GUARD) & RAM_MASK, g2 = (ARENA + arenaSize) & RAM_MASK, mk = marker & RAM_MASK;
    std::vector<uint8_t> snap(2 * GUARD + 1), arenaCopy(arenaSize);
    auto slot = [&](uint32_t off) -> int {
        if (off >= g1 && off < g1 + GUARD) return int(off - g1);
        if (off >= g2 && off < g2 + GUARD) return int(GUARD + off - g2);
        if (off == mk) return int(2 * GUARD);
        return -1;
    };
    // True when some word of the arena copy names a byte of the arena.
    auto namesArena = [&] {
        for (uint32_t i = 0; i + 4 <= arenaSize; ++i) {
            uint32_t w = Buf_Read32(arenaCopy.data() + i) & RAM_MASK;
            if (w + 3 >= (ARENA & RAM_MASK) && w < mk + 4) return true;
        }
        return false;
    };
    auto prepare = [&] {
        std::memcpy(arenaCopy.data(), ram + (ARENA & RAM_MASK), arenaSize);
        for (uint32_t i = 0; i < GUARD; ++i) {
            snap[i] = ram[g1 + i];
            snap[GUARD + i] = ram[g2 + i];
        }
        snap[2 * GUARD] = ram[mk];
    };
    // An owner word that names the end marker has the heap write over it,
    // by design: the chain has no end to reach after that.
    bool markerWritten = false;
    // Only when a byte changed: was it named by a word of the arena as it
    // stood before the operation?
    auto verify = [&] {
        std::vector<uint8_t> reach;
        auto allowed = [&](int at) {
            if (reach.empty()) {
                reach.assign(2 * GUARD + 1, 0);
                for (uint32_t i = 0; i + 4 <= arenaSize; ++i) {
                    uint32_t w = Buf_Read32(arenaCopy.data() + i) & RAM_MASK;
                    for (uint32_t k = 0; k < 4; ++k) {
                        int j = slot((w + k) & RAM_MASK);
                        if (j >= 0) reach[size_t(j)] = 1;
                    }
                }
            }
            return reach[size_t(at)] != 0;
        };
        for (uint32_t i = 0; i < GUARD; ++i) {
            if (ram[g1 + i] != snap[i]) Check(allowed(int(i)));
            if (ram[g2 + i] != snap[GUARD + i]) Check(allowed(int(GUARD + i)));
        }
        if (ram[mk] != snap[2 * GUARD]) {
            Check(allowed(int(2 * GUARD)));
            markerWritten = true;
        }
    };

    std::vector<uint32_t> live;
    const uint8_t* op = data + 2 + arenaBytes;
    const uint8_t* end = data + size;
    for (size_t n = 0; n < MAX_OPS && op + 3 <= end; ++n, op += 3) {
        const uint32_t arg = Buf_Read16(op + 1);
        prepare();
        switch (op[0] % 7) {
            case 0: {
                uint32_t owner = (arg & 1) ? OWNERS + 4 * (op[0] >> 4) : 0;
                uint32_t p = Core_Call(ram, cpu, BlockHeap_Alloc, {ARENA, (arg & ~1u) * 2, owner});
                if (p) {
                    Check(p >= ARENA + 12 && p + (arg & ~1u) * 2 <= marker);
                    live.push_back(p);
                }
                break;
            }
            case 1:
                if (!live.empty()) Core_Call(ram, cpu, BlockHeap_Free, {live[arg % live.size()]});
                break;
            case 2: Core_Call(ram, cpu, BlockHeap_Compact, {ARENA}); live.clear(); break;
            case 3: {
                uint32_t h = Core_Call(ram, cpu, BlockHeap_FindFree, {ARENA, arg * 4});
                Check(h == 0 || (h >= ARENA && h + 12 + arg * 4 <= marker));
                break;
            }
            case 4: Core_Call(ram, cpu, BlockHeap_MergeFree, {ARENA}); break;
            case 5: Core_Call(ram, cpu, BlockHeap_WaitLoads, {ARENA}); break;
            default:
                if (!live.empty()) Core_Call(ram, cpu, BlockHeap_SetState, {live[arg % live.size()], uint32_t(op[0] >> 5) & 3});
                break;
        }
        verify();
    }
    // A last compaction leaves a chain that reaches the marker, unless an
    // owner pointer it writes lands in the arena itself (or one already
    // wrote over the marker).
    prepare();
    Core_Call(ram, cpu, BlockHeap_Compact, {ARENA});
    verify();
    if (!namesArena() && !markerWritten) {
        Check(Ram_Read8(ram, marker) == BLOCK_END);
        uint32_t h = ARENA;
        for (int steps = 0; h < marker && steps < 10000; ++steps) h += 12 + Ram_Read32(ram, h + BLOCK_SIZE);
        Check(h == marker);
    }
    return 0;
}

// Seeds: arenas the heap itself lays out, with blocks of every state.
std::vector<std::vector<uint8_t>> DM_FuzzSeeds() {
    std::vector<std::vector<uint8_t>> seeds;
    for (uint32_t size : {1024u, 4096u, 8000u}) {
        std::vector<uint8_t> s(2 + size + 3 * 24, 0);
        s[0] = uint8_t(size - 64);
        s[1] = uint8_t((size - 64) >> 8);
        // Blocks of 100, 200 and 300 bytes in states free, used and cached,
        // the rest one free block.
        uint32_t at = 0;
        const uint32_t blocks[3][2] = {{100, 0}, {200, 2}, {300, 1}};
        for (const auto& b : blocks) {
            s[2 + at] = uint8_t(b[1]);
            s[2 + at + 4] = uint8_t(b[0]);
            s[2 + at + 5] = uint8_t(b[0] >> 8);
            at += 12 + b[0];
        }
        uint32_t rest = size - 4 - at - 12;
        s[2 + at + 4] = uint8_t(rest);
        s[2 + at + 5] = uint8_t(rest >> 8);
        // Operations: allocations with owners, frees, states, compactions.
        uint8_t* op = s.data() + 2 + size;
        const uint8_t ops[24][3] = {{0x10, 0x41, 0}, {0x20, 0x81, 1}, {1, 0, 0},  {0x26, 1, 0}, {3, 200, 0},
                                    {0x30, 0x11, 0}, {4, 0, 0},       {2, 0, 0},  {0x46, 0, 0}, {5, 0, 0},
                                    {0x50, 0x21, 2}, {1, 1, 0},       {0x60, 9, 0}, {2, 0, 0}, {0, 0x10, 0}};
        for (size_t i = 0; i < 24; ++i) std::memcpy(op + 3 * i, ops[i], 3);
        seeds.push_back(s);
    }
    // A run that found the end marker written over by an owner word that
    // named it (a cached block's, told of its discard by a compaction) and
    // the word gone by the last compaction: the smallest arena, one
    // allocation.
    seeds.push_back({
        0x00, 0x00, 0x01, 0x02, 0xA6, 0x05, 0x00, 0x00, 0x00, 0x00, 0x3C, 0x00, 0x10, 0x00, 0xFF, 0xFF, 0xFF, 0xFF,
        0xFF, 0xFF, 0x00, 0x00, 0xA2, 0x71, 0x05, 0x00, 0x60, 0x60, 0xFF, 0x04, 0xFF, 0xA6, 0x91, 0x91, 0x91, 0x91,
        0x00, 0x00, 0x00, 0x04, 0x91, 0x91, 0x00, 0x00, 0x00, 0x00, 0x60, 0x60, 0x71, 0xA0, 0x00, 0x00, 0x00, 0x00,
        0x00, 0x00, 0x00, 0x04, 0x91, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x04});
    return seeds;
}
