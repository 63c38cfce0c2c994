#include <random>
#include <vector>

#include "console/system/heap.h"
#include "core/call.h"
#include "game/core/disc_queue.h"
#include "game/core/game_heap.h"
#include "tests/support/guest_fixture.h"

namespace {

struct BlockHeapTest : GuestFixture {
    void SetUp() override {
        GuestFixture::SetUp();
        // An idle disc queue: head and tail on the first, empty slot.
        W32(CD_QUEUE_HEAD, CD_QUEUE_SLOTS);
        W32(CD_QUEUE_TAIL, CD_QUEUE_SLOTS);
    }
    void Init(uint32_t arena, uint32_t size) { Core_Call(ram, cpu, BlockHeap_Init, {arena, size}); }
    uint32_t Alloc(uint32_t arena, uint32_t size, uint32_t owner = 0) {
        return Core_Call(ram, cpu, BlockHeap_Alloc, {arena, size, owner});
    }
    void Compact(uint32_t arena) { Core_Call(ram, cpu, BlockHeap_Compact, {arena}); }
    void Free(uint32_t data) { Core_Call(ram, cpu, BlockHeap_Free, {data}); }
    void SetState(uint32_t data, uint8_t s) { Core_Call(ram, cpu, BlockHeap_SetState, {data, s}); }

    // A block header written by hand.
    void Block(uint32_t h, uint8_t state, uint32_t size, uint32_t owner = 0) {
        W8(h, state);
        W32(h + BLOCK_SIZE, size);
        W32(h + BLOCK_OWNER, owner);
        if (owner) W32(owner, h + BLOCK_HEADER_SIZE);
    }

    struct Seen {
        uint32_t header;
        uint8_t state;
        uint32_t size;
        uint32_t owner;
        bool operator==(const Seen&) const = default;
    };
    // The chain in RAM from arena to its end marker (which must be reached
    // exactly).
    std::vector<Seen> Chain(uint32_t arena, uint32_t size) {
        std::vector<Seen> out;
        uint32_t h = arena, marker = arena + size - 4;
        while (h < marker) {
            // A free header's owner word means nothing (compaction leaves
            // whatever stood there).
            uint8_t state = R8(h);
            out.push_back({h, state, R32(h + BLOCK_SIZE), state == BLOCK_FREE ? 0u : R32(h + BLOCK_OWNER)});
            h += BLOCK_HEADER_SIZE + R32(h + BLOCK_SIZE);
        }
        EXPECT_EQ(h, marker) << "the chain misses the end marker";
        EXPECT_EQ(R8(marker), BLOCK_END);
        return out;
    }
};

constexpr uint32_t ARENA = 0x80100000;
constexpr uint32_t OWNERS = 0x80180000;  // a table of owner pointers

TEST_F(BlockHeapTest, FreshArenaIsOneFreeBlockTakenWholeWithoutSplit) {
    Init(MODEL_PACK_HEAP, MODEL_PACK_HEAP_SIZE);
    EXPECT_EQ(R8(MODEL_PACK_HEAP), BLOCK_FREE);
    EXPECT_EQ(R32(MODEL_PACK_HEAP + BLOCK_SIZE), MODEL_PACK_HEAP_SIZE - 16);
    EXPECT_EQ(R8(MODEL_PACK_HEAP + MODEL_PACK_HEAP_SIZE - 4), BLOCK_END);

    uint32_t p = Alloc(MODEL_PACK_HEAP, MODEL_PACK_HEAP_SIZE - 16, OWNERS);
    EXPECT_EQ(p, MODEL_PACK_HEAP + 12);
    EXPECT_EQ(R32(OWNERS), p);
    auto chain = Chain(MODEL_PACK_HEAP, MODEL_PACK_HEAP_SIZE);
    ASSERT_EQ(chain.size(), 1u);
    EXPECT_EQ(chain[0], (Seen{MODEL_PACK_HEAP, BLOCK_USED, MODEL_PACK_HEAP_SIZE - 16, OWNERS}));
    // Nothing is left: a second request finds no room, even after compaction.
    EXPECT_EQ(Alloc(MODEL_PACK_HEAP, 4), 0u);
    EXPECT_EQ(R32(OWNERS), p);
}

// A free block of 10000 bytes splits only when 2060 data bytes or more would
// remain.
TEST_F(BlockHeapTest, SplitNeedsARemainderOf2060Bytes) {
    struct Case {
        uint32_t want;
        std::vector<Seen> chain;
    };
    const uint32_t size = 10000 + 16;
    for (const Case& c : {Case{7928, {{ARENA, BLOCK_USED, 7928, 0}, {ARENA + 12 + 7928, BLOCK_FREE, 2060, 0}}},
                          Case{7929, {{ARENA, BLOCK_USED, 10000, 0}}},
                          Case{10000, {{ARENA, BLOCK_USED, 10000, 0}}}}) {
        Init(ARENA, size);
        ASSERT_EQ(Alloc(ARENA, c.want), ARENA + 12) << c.want;
        EXPECT_EQ(Chain(ARENA, size), c.chain) << c.want;
    }
}

TEST_F(BlockHeapTest, ARunOfCachedBlocksIsReclaimedAsOneAndItsOwnersCleared) {
    // [cached 1000][cached 1000][cached 1000][used 1000] and the marker.
    const uint32_t size = 4 * 1012 + 4;
    Init(ARENA, size);
    for (uint32_t i = 0; i < 4; ++i)
        Block(ARENA + 1012 * i, i < 3 ? BLOCK_CACHED : BLOCK_USED, 1000, OWNERS + 4 * i);
    W8(ARENA + size - 4, BLOCK_END);

    // 3024 = 3 x 1000 + 2 x 12 fits exactly; 3025 does not (and the used
    // block is not moved by the compaction that follows).
    EXPECT_EQ(Alloc(ARENA, 3025, OWNERS + 16), 0u);
    for (uint32_t i = 0; i < 3; ++i) EXPECT_EQ(R32(OWNERS + 4 * i), 0u) << "compaction discards cached block " << i;
    Init(ARENA, size);
    for (uint32_t i = 0; i < 4; ++i)
        Block(ARENA + 1012 * i, i < 3 ? BLOCK_CACHED : BLOCK_USED, 1000, OWNERS + 4 * i);
    EXPECT_EQ(Alloc(ARENA, 3024, OWNERS + 16), ARENA + 12);
    for (uint32_t i = 0; i < 3; ++i) EXPECT_EQ(R32(OWNERS + 4 * i), 0u);
    EXPECT_EQ(R32(OWNERS + 12), ARENA + 3 * 1012 + 12) << "the used block keeps its owner";
    EXPECT_EQ(R32(OWNERS + 16), ARENA + 12);
    EXPECT_EQ(Chain(ARENA, size), (std::vector<Seen>{{ARENA, BLOCK_USED, 3024, OWNERS + 16},
                                                     {ARENA + 3036, BLOCK_USED, 1000, OWNERS + 12}}));
}

TEST_F(BlockHeapTest, CompactionSlidesUsedBlocksDownAndFixesTheirOwners) {
    // [free 100][used 200][cached 300][used 400 with data][free rest]
    const uint32_t size = 4096;
    Init(ARENA, size);
    uint32_t h = ARENA;
    Block(h, BLOCK_FREE, 100);
    h += 112;
    Block(h, BLOCK_USED, 200, OWNERS);
    uint32_t usedA = h;
    h += 212;
    Block(h, BLOCK_CACHED, 300, OWNERS + 4);
    h += 312;
    Block(h, BLOCK_USED, 400, OWNERS + 8);
    W16(h + BLOCK_TAG, 77);
    for (uint32_t i = 0; i < 100; ++i) W32(h + 12 + 4 * i, 0xA5000000u + i);
    h += 412;
    Block(h, BLOCK_FREE, ARENA + size - 4 - h - 12);
    (void)usedA;

    Compact(ARENA);
    EXPECT_EQ(R32(OWNERS), ARENA + 12);
    EXPECT_EQ(R32(OWNERS + 4), 0u);
    EXPECT_EQ(R32(OWNERS + 8), ARENA + 212 + 12);
    for (uint32_t i = 0; i < 100; ++i) ASSERT_EQ(R32(ARENA + 212 + 12 + 4 * i), 0xA5000000u + i);
    EXPECT_EQ(int16_t(R16(ARENA + 212 + BLOCK_TAG)), 77);
    auto chain = Chain(ARENA, size);
    ASSERT_EQ(chain.size(), 3u);
    EXPECT_EQ(chain[0], (Seen{ARENA, BLOCK_USED, 200, OWNERS}));
    EXPECT_EQ(chain[1], (Seen{ARENA + 212, BLOCK_USED, 400, OWNERS + 8}));
    EXPECT_EQ(chain[2].state, BLOCK_FREE);
    EXPECT_EQ(chain[2].header + 12 + chain[2].size, ARENA + size - 4) << "the free block ends at the marker";
}

TEST_F(BlockHeapTest, CompactionOfAFullArenaKeepsTheMarker) {
    const uint32_t size = 2 * 512 + 4;
    Init(ARENA, size);
    Block(ARENA, BLOCK_USED, 500, OWNERS);
    Block(ARENA + 512, BLOCK_USED, 500, OWNERS + 4);
    W32(ARENA + size, 0x12345678);  // the word after the arena
    Compact(ARENA);
    EXPECT_EQ(Chain(ARENA, size), (std::vector<Seen>{{ARENA, BLOCK_USED, 500, OWNERS},
                                                     {ARENA + 512, BLOCK_USED, 500, OWNERS + 4}}));
    EXPECT_EQ(R32(ARENA + size), 0x12345678u);
}

// A gap of exactly one header left above the used blocks still lies below
// the end marker: it becomes a free block of 0 bytes, and the used block
// before it keeps its size.
TEST_F(BlockHeapTest, CompactionLeavingExactlyAHeaderWritesAFreeBlockOf0Bytes) {
    // [used 100][free 0][used 200][marker]
    const uint32_t size = 112 + 12 + 212 + 4;
    Init(ARENA, size);
    Block(ARENA, BLOCK_USED, 100, OWNERS);
    Block(ARENA + 112, BLOCK_FREE, 0);
    Block(ARENA + 124, BLOCK_USED, 200, OWNERS + 4);
    Compact(ARENA);
    EXPECT_EQ(Chain(ARENA, size), (std::vector<Seen>{{ARENA, BLOCK_USED, 100, OWNERS},
                                                     {ARENA + 112, BLOCK_USED, 200, OWNERS + 4},
                                                     {ARENA + 324, BLOCK_FREE, 0, 0}}));
    EXPECT_EQ(R32(OWNERS + 4), ARENA + 112 + 12);
}

// A damaged chain that stops less than a header short of the marker: the
// last block takes the rest, so the chain ends at the marker again.
TEST_F(BlockHeapTest, CompactionOfAChainThatStopsShortOfTheMarkerClosesIt) {
    const uint32_t size = 1024;
    Init(ARENA, size);
    Block(ARENA, BLOCK_USED, 100, OWNERS);
    Block(ARENA + 112, BLOCK_USED, 888, OWNERS + 4);  // ends 8 bytes before the marker
    Compact(ARENA);
    EXPECT_EQ(Chain(ARENA, size), (std::vector<Seen>{{ARENA, BLOCK_USED, 100, OWNERS},
                                                     {ARENA + 112, BLOCK_USED, 896, OWNERS + 4}}));
    EXPECT_EQ(R32(OWNERS + 4), ARENA + 112 + 12);
}

// A block left in the loading state with no disc request in flight would be
// waited on for ever; with the queue idle it is freed instead.
TEST_F(BlockHeapTest, AnOrphanedLoadingBlockIsFreedWhenTheQueueIsIdle) {
    for (HostFunction fn : {BlockHeap_WaitLoads, BlockHeap_Compact}) {
        const uint32_t size = 3 * 112 + 4;
        Init(ARENA, size);
        Block(ARENA, BLOCK_USED, 100, OWNERS);
        Block(ARENA + 112, BLOCK_LOADING, 100, OWNERS + 4);
        Block(ARENA + 224, BLOCK_USED, 100, OWNERS + 8);
        Core_Call(ram, cpu, fn, {ARENA});
        EXPECT_EQ(R32(OWNERS + 4), 0u);
        if (fn == BlockHeap_WaitLoads) {
            EXPECT_EQ(Chain(ARENA, size), (std::vector<Seen>{{ARENA, BLOCK_USED, 100, OWNERS},
                                                             {ARENA + 112, BLOCK_FREE, 100, 0},
                                                             {ARENA + 224, BLOCK_USED, 100, OWNERS + 8}}));
        } else {
            EXPECT_EQ(Chain(ARENA, size), (std::vector<Seen>{{ARENA, BLOCK_USED, 100, OWNERS},
                                                             {ARENA + 112, BLOCK_USED, 100, OWNERS + 8},
                                                             {ARENA + 224, BLOCK_FREE, 100, 0}}));
            EXPECT_EQ(R32(OWNERS + 8), ARENA + 112 + 12);
        }
    }
}

// Size words that a damaged save or a stray write left behind end every walk
// at the arena's end: nothing past it is read as a block or written.
TEST_F(BlockHeapTest, WalksOverDamagedSizesStayInsideTheArena) {
    const uint32_t size = 1024;
    struct Damage {
        uint32_t firstSize;  // the first block's size word
        uint8_t firstState;
    };
    for (Damage d : {Damage{0xFFFFFFF0u, BLOCK_FREE}, Damage{0xFFFFFFF0u, BLOCK_CACHED},
                     Damage{2000, BLOCK_USED}, Damage{1012, BLOCK_FREE}, Damage{1009, BLOCK_CACHED}}) {
        std::memset(ram, 0, RAM_SIZE);
        W32(CD_QUEUE_HEAD, CD_QUEUE_SLOTS);
        W32(CD_QUEUE_TAIL, CD_QUEUE_SLOTS);
        Init(ARENA, size);
        // Behind the arena: a pattern that a walk would take for blocks.
        for (uint32_t i = 0; i < 256; ++i) W32(ARENA + size + 4 * i, 0x00000010u);
        std::vector<uint8_t> behind = ReadBytes(ARENA + size, 1024);
        Block(ARENA, d.firstState, d.firstSize);
        for (HostFunction fn : {BlockHeap_FindFree, BlockHeap_WaitLoads, BlockHeap_Compact, BlockHeap_MergeFree}) {
            Core_Call(ram, cpu, fn, {ARENA, 64});
            ASSERT_EQ(ReadBytes(ARENA + size, 1024), behind) << d.firstSize;
        }
        Alloc(ARENA, 64);
        EXPECT_EQ(ReadBytes(ARENA + size, 1024), behind) << d.firstSize;
        EXPECT_EQ(R8(ARENA + size - 4), BLOCK_END);
    }
}

TEST_F(BlockHeapTest, StateAndTagAccessors) {
    Init(ARENA, 4096);
    uint32_t p = Alloc(ARENA, 64);
    EXPECT_EQ(Core_Call(ram, cpu, BlockHeap_GetState, {p}), BLOCK_USED);
    SetState(p, BLOCK_CACHED);
    EXPECT_EQ(R8(p - 12), BLOCK_CACHED);
    Core_Call(ram, cpu, BlockHeap_SetTag, {p, 0xFFFFFF85u});
    EXPECT_EQ(int16_t(R16(p - 10)), -123);
    EXPECT_EQ(Core_Call(ram, cpu, BlockHeap_GetState, {p}), BLOCK_CACHED);
}

// --- Random runs against a host model --------------------------------------

// The chain and the owner pointers as the heap's rules say they must be.
struct HeapModel {
    struct B {
        uint32_t off;  // header offset from the arena
        uint8_t state;
        uint32_t size;
        uint32_t owner;
    };
    uint32_t arenaSize;
    std::vector<B> blocks;
    std::vector<uint32_t> ownerValue;  // the expected value of each owner pointer slot

    HeapModel(uint32_t size, size_t owners) : arenaSize(size), ownerValue(owners, 0) {
        blocks.push_back({0, BLOCK_FREE, size - 16, 0});
    }
    uint32_t Marker() const { return arenaSize - 4; }
    static uint32_t OwnerSlot(uint32_t owner) { return (owner - OWNERS) / 4; }

    void Release(B& b) {
        b.state = BLOCK_FREE;
        if (b.owner) {
            ownerValue[OwnerSlot(b.owner)] = 0;
            b.owner = 0;
        }
    }
    void MergeFrom(size_t i) {
        while (i + 1 < blocks.size() && blocks[i + 1].state == BLOCK_FREE) {
            blocks[i].size += 12 + blocks[i + 1].size;
            blocks.erase(blocks.begin() + long(i) + 1);
        }
    }
    long FindFree(uint32_t want) {
        for (size_t i = 0; i < blocks.size(); ++i)
            if (blocks[i].state == BLOCK_FREE && blocks[i].size >= want) return long(i);
        for (size_t i = 0; i < blocks.size();) {
            if (blocks[i].state != BLOCK_CACHED) {
                ++i;
                continue;
            }
            size_t j = i;
            uint32_t span = 0;
            while (j < blocks.size() && blocks[j].state == BLOCK_CACHED) span += 12 + blocks[j++].size;
            if (span - 12 >= want) {
                for (size_t k = i; k < j; ++k) Release(blocks[k]);
                MergeFrom(i);
                return long(i);
            }
            i = j;
        }
        return -1;
    }
    void Compact() {
        std::vector<B> kept;
        uint32_t dst = 0;
        for (B& b : blocks) {
            if (b.state == BLOCK_CACHED || b.state == BLOCK_LOADING) Release(b);  // the queue is idle
            if (b.state != BLOCK_USED) continue;
            b.off = dst;
            if (b.owner) ownerValue[OwnerSlot(b.owner)] = dst + 12;
            dst += 12 + b.size;
            kept.push_back(b);
        }
        if (dst < Marker()) kept.push_back({dst, BLOCK_FREE, Marker() - dst - 12, 0});
        blocks = kept;
    }
    // Returns the data offset, or -1.
    long Alloc(uint32_t want, uint32_t owner) {
        long i = FindFree(want);
        if (i < 0) {
            Compact();
            i = FindFree(want);
            if (i < 0) return -1;
        }
        B& b = blocks[size_t(i)];
        if (int32_t(b.size - want - 12) >= 2060) {
            B rest{b.off + 12 + want, BLOCK_FREE, b.size - want - 12, 0};
            b.size = want;
            blocks.insert(blocks.begin() + i + 1, rest);
        }
        B& a = blocks[size_t(i)];
        a.state = BLOCK_USED;
        a.owner = owner;
        if (owner) ownerValue[OwnerSlot(owner)] = a.off + 12;
        return long(a.off + 12);
    }
};

TEST_F(BlockHeapTest, RandomRunsAgreeWithAHostModel) {
    constexpr uint32_t SIZE = 96 * 1024;
    constexpr size_t OWNER_SLOTS = 48;
    for (uint32_t seed : {1u, 2u, 3u, 4u, 5u, 6u}) {
        std::memset(ram, 0, RAM_SIZE);
        W32(CD_QUEUE_HEAD, CD_QUEUE_SLOTS);
        W32(CD_QUEUE_TAIL, CD_QUEUE_SLOTS);
        std::mt19937 rng(seed);
        Init(ARENA, SIZE);
        HeapModel model(SIZE, OWNER_SLOTS);
        for (int step = 0; step < 3000; ++step) {
            std::vector<size_t> live;  // model blocks that are used, cached or loading
            for (size_t i = 0; i < model.blocks.size(); ++i)
                if (model.blocks[i].state != BLOCK_FREE) live.push_back(i);
            int op = int(rng() % 10);
            std::string what;
            if (op < 5 || live.empty()) {
                // Sizes around the split bound and the arena's size.
                uint32_t want = 4 * (1 + rng() % (rng() % 4 == 0 ? 8000 : 1500));
                uint32_t owner = 0;
                if (rng() % 5) {
                    size_t slot = rng() % OWNER_SLOTS;
                    if (model.ownerValue[slot] == 0) owner = OWNERS + 4 * uint32_t(slot);
                }
                long expect = model.Alloc(want, owner);
                uint32_t got = Alloc(ARENA, want, owner);
                ASSERT_EQ(got, expect < 0 ? 0u : ARENA + uint32_t(expect)) << "seed " << seed << " step " << step;
                what = "alloc";
            } else {
                HeapModel::B& b = model.blocks[live[rng() % live.size()]];
                uint32_t data = ARENA + b.off + 12;
                if (op == 5 || op == 6) {
                    model.Release(b);
                    Free(data);
                    what = "free";
                } else if (op == 7) {
                    uint8_t s = b.state == BLOCK_USED ? (rng() % 4 ? BLOCK_CACHED : BLOCK_LOADING) : BLOCK_USED;
                    b.state = s;
                    SetState(data, s);
                    what = "state";
                } else if (op == 8) {
                    model.Compact();
                    Compact(ARENA);
                    what = "compact";
                } else {
                    // The merge of a free block with the free blocks after it.
                    for (size_t i = 0; i < model.blocks.size(); ++i) {
                        if (model.blocks[i].state != BLOCK_FREE) continue;
                        Core_Call(ram, cpu, BlockHeap_MergeFree, {ARENA + model.blocks[i].off});
                        model.MergeFrom(i);
                        break;
                    }
                    what = "merge";
                }
            }
            std::vector<Seen> expect;
            for (const auto& b : model.blocks) expect.push_back({ARENA + b.off, b.state, b.size, b.owner});
            ASSERT_EQ(Chain(ARENA, SIZE), expect) << "seed " << seed << " step " << step << " after " << what;
            for (size_t s = 0; s < OWNER_SLOTS; ++s) {
                uint32_t v = model.ownerValue[s];
                ASSERT_EQ(R32(OWNERS + 4 * uint32_t(s)), v ? ARENA + v : 0u)
                    << "owner " << s << " seed " << seed << " step " << step << " after " << what;
            }
        }
    }
}

// --- GameHeap wrappers ------------------------------------------------------

struct MemTest : GuestFixture {
    void SetUp() override {
        GuestFixture::SetUp();
        Core_Call(ram, cpu, Heap_Init, {GAME_HEAP_START, GAME_HEAP_SIZE});
    }
};

TEST_F(MemTest, AllocServesFromTheGameHeapAndFreeSetsTheFreeBit) {
    uint32_t p = Core_Call(ram, cpu, Mem_Alloc, {10});
    EXPECT_EQ(p, GAME_HEAP_START + 4);
    EXPECT_EQ(R32(p - 4), 12u);
    uint32_t q = Core_Call(ram, cpu, Mem_AllocAligned, {13});
    EXPECT_EQ(q, p + 12 + 4);
    EXPECT_EQ(R32(q - 4), 16u);
    Core_Call(ram, cpu, Mem_Free, {p});
    EXPECT_EQ(R32(p - 4), 12u | 1u);
    EXPECT_EQ(R32(q - 4), 16u);
}

TEST_F(MemTest, AllocOfMoreThanTheHeapHoldsGivesZero) {
    EXPECT_EQ(Core_Call(ram, cpu, Mem_Alloc, {GAME_HEAP_SIZE}), 0u);
    EXPECT_NE(Core_Call(ram, cpu, Mem_Alloc, {100}), 0u);
}

// A block outside main RAM is no block: a heap laid over the hardware area
// hands out pointers the game could not use.
TEST_F(MemTest, AllocOutsideMainRamGivesZero) {
    Core_Call(ram, cpu, Heap_Init, {0x1F800000u, 0x400});
    EXPECT_EQ(Core_Call(ram, cpu, Mem_Alloc, {16}), 0u);
}

TEST_F(MemTest, FreeOfNothingWritesNothing) {
    std::vector<uint8_t> before(ram, ram + RAM_SIZE);
    Core_Call(ram, cpu, Mem_Free, {0});
    EXPECT_TRUE(std::equal(before.begin(), before.end(), ram)) << "Mem_Free(0) changed RAM";
}

}  // namespace

namespace {

// The heap's routines are reached by their console addresses (model packs
// and map states call them through the function table).
TEST_F(GuestFixture, HeapRoutinesAreInTheFunctionTable) {
    StartCapture();
    Core_InitFunctionMap();
    EndCapture();
    EXPECT_EQ(Core_LookupFunction(0x80017AC4), BlockHeap_Alloc);
    EXPECT_EQ(Core_LookupFunction(0x80017BD8), Mem_Alloc);
    EXPECT_EQ(Core_LookupFunction(0x80017C40), Mem_Free);
    // The table still holds the routines of the other modules' lists.
    EXPECT_EQ(Core_LookupFunction(0x800182A0), ReturnZero);
}

}  // namespace
