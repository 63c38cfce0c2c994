#include <vector>

#include "console/system/heap.h"
#include "tests/support/guest_fixture.h"

namespace {

struct HeapTest : GuestFixture {
    void Init(uint32_t start, uint32_t size) {
        Args(start, size);
        Call(Heap_Init);
    }
    uint32_t Alloc(uint32_t n) {
        Args(n);
        Call(Heap_Allocate);
        return Result();
    }
    void Free(uint32_t p) {
        Args(p);
        Call(Heap_Release);
    }

    struct Block {
        uint32_t header;
        uint32_t word;
    };
    // Walks the chain from the first block to the end marker and checks
    // what must hold after every step: blocks end to end, sizes multiples
    // of 4, the marker at cursor - 4, nothing past the end.
    std::vector<Block> Chain() {
        std::vector<Block> out;
        uint32_t a = R32(HEAP_FIRST_BLOCK);
        for (int i = 0; i < 10000; ++i) {
            uint32_t h = R32(a);
            out.push_back({a, h});
            if (h == HEAP_END_MARKER) break;
            EXPECT_EQ(h & 2, 0u) << "size not a multiple of 4 at 0x" << std::hex << a;
            a += (h & ~3u) + 4;
            EXPECT_LT(a, R32(HEAP_END)) << "chain runs past the heap's end";
        }
        EXPECT_EQ(out.back().word, HEAP_END_MARKER);
        EXPECT_EQ(out.back().header, R32(HEAP_CURSOR) - 4) << "end marker not at cursor - 4";
        return out;
    }
    // The chain as (size, free) pairs, without the marker.
    std::vector<std::pair<uint32_t, bool>> Blocks() {
        std::vector<std::pair<uint32_t, bool>> s;
        for (const Block& b : Chain())
            if (b.word != HEAP_END_MARKER) s.emplace_back(b.word & ~1u, (b.word & 1) != 0);
        return s;
    }
};

using Layout = std::vector<std::pair<uint32_t, bool>>;
constexpr uint32_t S = GAME_HEAP_START;

TEST_F(HeapTest, InitLaysOutTheGamesHeap) {
    Init(GAME_HEAP_START, GAME_HEAP_SIZE);
    EXPECT_EQ(R32(HEAP_CURSOR), S);
    EXPECT_EQ(R32(S), 0u);
    EXPECT_EQ(R32(HEAP_END), 0x801F8004u);
    EXPECT_EQ(R32(HEAP_GROWTH_SIZE), 102340u);
    EXPECT_EQ(R32(HEAP_INITIALISED), 0u);

    // The end: start + the size rounded down to whole words + 4; the growth
    // size: the size less 4, as it was given.
    struct Case {
        uint32_t size, end, growth;
    };
    for (const Case& c : {Case{1027, 0x80100404, 1023}, Case{1028, 0x80100408, 1024}, Case{1029, 0x80100408, 1025}}) {
        SCOPED_TRACE(c.size);
        Init(0x80100000, c.size);
        EXPECT_EQ(R32(HEAP_END), c.end);
        EXPECT_EQ(R32(HEAP_GROWTH_SIZE), c.growth);
    }
}

// The walk steps over a used block by its size whatever the block holds.
TEST_F(HeapTest, TheWalkStepsOverUsedBlocksWhateverTheyHold) {
    Init(0x80100000, 1024);
    const uint32_t a = Alloc(4), b = Alloc(12), c = Alloc(4);
    ASSERT_EQ(b, a + 8);
    ASSERT_EQ(c, b + 16);
    for (uint32_t i = 0; i < 3; ++i) W32(b + 4 * i, 0x11111111u);  // data that would read as a free header
    W32(c, 0x11111111u);
    Free(a);
    // 8 bytes: the freed 4 are too small, b and c are used: the top grows.
    EXPECT_EQ(Alloc(8), c + 8);
    EXPECT_EQ(Blocks(), (Layout{{4, true}, {12, false}, {4, false}, {8, false}}));
    EXPECT_EQ(R32(b + 8), 0x11111111u);
}

TEST_F(HeapTest, ScriptedAllocationsAndFreesGiveTheWalkedAddresses) {
    Init(GAME_HEAP_START, GAME_HEAP_SIZE);
    struct Step {
        char op;        // 'a' allocate n, 'f' free the pointer of step n
        uint32_t n;
        uint32_t expect;  // allocation result
        Layout shape;
    };
    // The growth size never fits, so every extension is exactly the need.
    const std::vector<Step> steps = {
        {'a', 10, S + 4, {{12, false}}},
        {'a', 20, S + 20, {{12, false}, {20, false}}},
        {'a', 4, S + 44, {{12, false}, {20, false}, {4, false}}},
        {'a', 8, S + 52, {{12, false}, {20, false}, {4, false}, {8, false}}},
        // Free the first two neighbours: nothing merges yet.
        {'f', 0, 0, {{12, true}, {20, false}, {4, false}, {8, false}}},
        {'f', 1, 0, {{12, true}, {20, true}, {4, false}, {8, false}}},
        // 12 + 20 + 4: the walk merges them and the exact fit is used.
        {'a', 36, S + 4, {{36, false}, {4, false}, {8, false}}},
        // Free the top block: the next walk gives it back to the top and
        // extends by exactly what is needed there.
        {'f', 3, 0, {{36, false}, {4, false}, {8, true}}},
        {'a', 16, S + 52, {{36, false}, {4, false}, {16, false}}},
        // A split: free 36, ask for 8; the rest stays free after it.
        {'f', 6, 0, {{36, true}, {4, false}, {16, false}}},
        {'a', 8, S + 4, {{8, false}, {24, true}, {4, false}, {16, false}}},
    };
    std::vector<uint32_t> results;
    for (size_t i = 0; i < steps.size(); ++i) {
        const Step& st = steps[i];
        SCOPED_TRACE(testing::Message() << "step " << i);
        uint32_t r = 0;
        if (st.op == 'a') {
            r = Alloc(st.n);
            EXPECT_EQ(r, st.expect);
        } else {
            Free(results[st.n]);
            EXPECT_EQ(Result(), R32(results[st.n] - 4));
            EXPECT_EQ(Result() & 1, 1u);
        }
        results.push_back(r);
        EXPECT_EQ(Blocks(), st.shape);
        EXPECT_EQ(R32(HEAP_FIRST_BLOCK), S);
    }
}

// A request is rounded up to whole words: 13 bytes take 16, 1 takes 4,
// 6 take 8, 3 take 4.
TEST_F(HeapTest, RequestsRoundUpToWholeWords) {
    Init(0x80100000, 1024);
    EXPECT_EQ(Alloc(13), 0x80100004u);
    EXPECT_EQ(Alloc(1), 0x80100018u);
    EXPECT_EQ(Alloc(6), 0x80100020u);
    EXPECT_EQ(Alloc(3), 0x8010002Cu);
    EXPECT_EQ(Blocks(), (Layout{{16, false}, {4, false}, {8, false}, {4, false}}));
}

TEST_F(HeapTest, TwoFullPassesThenGrowthThenFailureWhenTheTopIsFull) {
    // A small heap: end = start + 68; each allocation finds no free block
    // in two passes and extends the top by exactly its need.
    Init(0x80100000, 64);
    EXPECT_EQ(Alloc(16), 0x80100004u);
    EXPECT_EQ(Alloc(16), 0x80100018u);
    EXPECT_EQ(Alloc(16), 0x8010002Cu);
    // The cursor is at start + 64: room = 4 - 8 < 0.
    EXPECT_EQ(Alloc(4), 0u);
    EXPECT_EQ(Blocks(), (Layout{{16, false}, {16, false}, {16, false}}));
    // A freed block is found again on the first pass.
    Free(0x80100018);
    EXPECT_EQ(Alloc(12), 0x80100018u);
    EXPECT_EQ(Blocks(), (Layout{{16, false}, {12, false}, {0, true}, {16, false}}));
}

TEST_F(HeapTest, FirstUseOnAFullHeapFails) {
    Init(0x80100000, 0);
    EXPECT_EQ(R32(HEAP_END), 0x80100004u);
    // Room is (4 - 4) - 8 < 0: no extension fits.
    EXPECT_EQ(Alloc(4), 0u);
    EXPECT_EQ(R32(HEAP_INITIALISED), 0u);

    // A heap with room for the first marker but not for the block: the
    // marker (-2) stays at the start, the cursor after it, still not set up.
    Init(0x80100000, 8);
    EXPECT_EQ(Alloc(64), 0u);
    EXPECT_EQ(R32(0x80100000), 0xFFFFFFFEu);
    EXPECT_EQ(R32(HEAP_CURSOR), 0x80100004u);
    EXPECT_EQ(R32(HEAP_INITIALISED), 0u);
    // The first use that succeeds sets the heap up: initialised = 1.
    Init(0x80100000, 1024);
    EXPECT_EQ(Alloc(4), 0x80100004u);
    EXPECT_EQ(R32(HEAP_INITIALISED), 1u);
    EXPECT_EQ(R32(HEAP_FIRST_BLOCK), 0x80100000u);
}

TEST_F(HeapTest, ExtendTakesTheGrowthSizeWhenItFits) {
    Init(0x80100000, 1024);
    // Lay out the first block by hand, as the first allocation does.
    W32(0x80100000, HEAP_END_MARKER);
    W32(HEAP_CURSOR, 0x80100004);
    Args(16);
    Call(Heap_Extend);
    EXPECT_EQ(Result(), 0u);
    // The growth size 1020 does not fit the room (1024 - 8): the need.
    EXPECT_EQ(R32(0x80100000), 16u | 1);
    Args(0);
    Call(Heap_Extend);
    EXPECT_EQ(Result(), 0u);
    EXPECT_EQ(R32(0x80100000 + 20), 1u);
    EXPECT_EQ(R32(0x80100000 + 24), HEAP_END_MARKER);

    Init(0x80100000, 1024);
    W32(0x80100000, HEAP_END_MARKER);
    W32(HEAP_CURSOR, 0x80100004);
    W32(HEAP_GROWTH_SIZE, 100);
    Args(16);
    Call(Heap_Extend);
    EXPECT_EQ(R32(0x80100000), 100u | 1) << "the larger of need and growth size when both fit";
    EXPECT_EQ(R32(HEAP_CURSOR), 0x80100004u + 104);
}

// An extension takes the larger of the need and the growth size when the
// room, ((end - cursor) & ~3) - 8, holds it, also when the room equals it
// exactly; else the smaller when the room holds that; else it fails. A
// heap of 1024 bytes at 0x80100000 with its first marker laid: the cursor
// at start + 4, the end at start + 1028, a room of 1016.
TEST_F(HeapTest, ExtendTakesTheLargerSizeWhenTheRoomEqualsIt) {
    struct Case {
        uint32_t growth, need;
        int32_t size;  // -1: no room
    };
    const Case cases[] = {
        {1016, 16, 1016},   // the growth size fills the room exactly
        {1020, 16, 16},     // one word past the room: the need
        {100, 1016, 1016},  // the need is the larger and fills the room exactly
        {100, 1020, 100},   // the need past the room: the growth size
        {2000, 1016, 1016}, // the smaller fills the room exactly
        {2000, 1020, -1},
    };
    auto check = [&](uint32_t heapSize, const Case& c) {
        SCOPED_TRACE(testing::Message() << heapSize << " " << c.growth << " " << c.need);
        Init(0x80100000, heapSize);
        W32(0x80100000, HEAP_END_MARKER);
        W32(HEAP_CURSOR, 0x80100004);
        W32(HEAP_GROWTH_SIZE, c.growth);
        Args(c.need);
        Call(Heap_Extend);
        if (c.size < 0) {
            EXPECT_EQ(int32_t(Result()), -1);
            EXPECT_EQ(R32(HEAP_CURSOR), 0x80100004u);
            return;
        }
        EXPECT_EQ(Result(), 0u);
        EXPECT_EQ(R32(0x80100000), uint32_t(c.size) | 1);
        EXPECT_EQ(R32(0x80100004 + uint32_t(c.size)), HEAP_END_MARKER);
        EXPECT_EQ(R32(HEAP_CURSOR), 0x80100004u + uint32_t(c.size) + 4);
    };
    for (const Case& c : cases) check(1024, c);
    // A heap of 1028 bytes: 1028 bytes from the cursor to the end, a room
    // of 1020; a growth size from a size that is no multiple of 4 (1025)
    // one byte past it.
    const Case more[] = {
        {1020, 16, 1020},
        {1021, 16, 16},
        {1024, 16, 16},
    };
    for (const Case& c : more) check(1028, c);
}

TEST_F(HeapTest, ResizeGrowsIntoFreeNeighboursAndTheTopAndShrinksBySplitting) {
    Init(GAME_HEAP_START, GAME_HEAP_SIZE);
    uint32_t a = Alloc(8);
    uint32_t b = Alloc(8);
    Alloc(8);
    Free(b);
    // Grow a over b: 8 + 8 + 4 = 20 >= 16, the 4 left are split off.
    Args(a, 16);
    Call(Heap_Resize);
    EXPECT_EQ(Result(), a);
    EXPECT_EQ(Blocks(), (Layout{{16, false}, {0, true}, {8, false}}));
    // Shrink: the rest becomes a free block.
    Args(a, 4);
    Call(Heap_Resize);
    EXPECT_EQ(Result(), a);
    EXPECT_EQ(Blocks(), (Layout{{4, false}, {8, true}, {0, true}, {8, false}}));
    // Stopped by a used block: 0.
    Args(a, 64);
    Call(Heap_Resize);
    EXPECT_EQ(Result(), 0u);
    // The top block grows at the end marker.
    uint32_t top = R32(HEAP_CURSOR) - 4 - 8 - 4;  // marker, 8 bytes, header
    Args(top + 4, 40);
    Call(Heap_Resize);
    EXPECT_EQ(Result(), top + 4);
    EXPECT_EQ(R32(top), 40u);
    Chain();

    // The size is rounded up to whole words (13 -> 16), and a free block
    // keeps its free bit through the resize.
    Init(0x80100000, 1024);
    const uint32_t p = Alloc(32);
    Alloc(4);
    Args(p, 13);
    Call(Heap_Resize);
    EXPECT_EQ(Result(), p);
    EXPECT_EQ(Blocks(), (Layout{{16, false}, {12, true}, {4, false}}));
    Free(p);
    Args(p, 5);
    Call(Heap_Resize);
    EXPECT_EQ(Result(), p);
    EXPECT_EQ(Blocks(), (Layout{{8, true}, {4, true}, {12, true}, {4, false}}));
    // The free block grows over its free neighbours, still free.
    Args(p, 24);
    Call(Heap_Resize);
    EXPECT_EQ(Result(), p);
    EXPECT_EQ(Blocks(), (Layout{{24, true}, {4, true}, {4, false}}));
}

// The heap at its edges: an empty extension at the end itself fails and
// one word before it succeeds; a first use with the cursor at the end
// fails; a walk steps over a used block that follows a free one too
// small, and the rover word is left at the block it gave out; Heap_Init
// over a used heap starts it afresh; a top block grows when the room,
// (end - position) / 4 - 4, equals the missing amount, and not past it.
TEST_F(HeapTest, TheHeapsEdges) {
    const uint32_t start = 0x80100000;
    Init(start, 16);  // end = start + 20
    W32(HEAP_CURSOR, start + 20);
    Args(0);
    Call(Heap_Extend);
    EXPECT_EQ(int32_t(Result()), -1);
    EXPECT_EQ(R32(HEAP_CURSOR), start + 20);
    W32(HEAP_CURSOR, start + 16);
    Args(0);
    Call(Heap_Extend);
    EXPECT_EQ(Result(), 0u);
    EXPECT_EQ(R32(start + 12), 1u);
    EXPECT_EQ(R32(start + 16), HEAP_END_MARKER);
    EXPECT_EQ(R32(HEAP_CURSOR), start + 20);

    Init(start, 16);
    W32(HEAP_CURSOR, start + 20);
    W32(start + 20, 0x12345678);
    EXPECT_EQ(Alloc(4), 0u);
    EXPECT_EQ(R32(HEAP_INITIALISED), 0u);
    EXPECT_EQ(R32(HEAP_CURSOR), start + 20);
    EXPECT_EQ(R32(start + 20), 0x12345678u) << "nothing written at the end";

    Init(GAME_HEAP_START, GAME_HEAP_SIZE);
    const uint32_t a = Alloc(8);
    Alloc(8);
    const uint32_t c = Alloc(16);
    Alloc(8);
    Free(a);
    Free(c);
    EXPECT_EQ(Alloc(12), c) << "past the free 8 and the used block after it";
    EXPECT_EQ(R32(HEAP_ROVER), c - 4);
    EXPECT_EQ(Blocks(), (Layout{{8, true}, {8, false}, {12, false}, {0, true}, {8, false}}));

    Init(GAME_HEAP_START, GAME_HEAP_SIZE);
    EXPECT_EQ(R32(GAME_HEAP_START), 0u);
    EXPECT_EQ(R32(HEAP_INITIALISED), 0u);
    EXPECT_EQ(Alloc(20), GAME_HEAP_START + 4) << "a fresh heap from its start";
    EXPECT_EQ(Blocks(), (Layout{{20, false}}));

    // A heap of 64 bytes (end start + 68): the first block of 16 at the
    // top, its marker at start + 20, a room of 48 / 4 - 4 = 8.
    // A heap of 76 bytes: 60 bytes from the marker to the end, a room of
    // 60 / 4 - 4 = 11, which a missing 12 is past.
    struct Case {
        uint32_t heapSize;
        uint32_t want;
        uint32_t result;
    } cases[] = {{64, 24, start + 4}, {64, 28, 0}, {76, 24, start + 4}, {76, 28, 0}};
    for (const Case& k : cases) {
        SCOPED_TRACE(k.heapSize);
        Init(start, k.heapSize);
        ASSERT_EQ(Alloc(16), start + 4);
        Args(start + 4, k.want);
        Call(Heap_Resize);
        EXPECT_EQ(Result(), k.result) << k.want;
        if (k.result != 0) {
            EXPECT_EQ(R32(start), k.want);
            EXPECT_EQ(R32(start + 4 + k.want), HEAP_END_MARKER);
            EXPECT_EQ(R32(HEAP_CURSOR), start + 8 + k.want);
        } else {
            EXPECT_EQ(R32(start), 16u);
        }
        Chain();
    }
}


// A resize of a "block" whose header is the end marker -2 answers 0.
TEST_F(HeapTest, ResizeAtTheEndMarkerAnswersZero) {
    const uint32_t at = 0x80100000;
    W32(at, 0xFFFFFFFE);
    cpu[V0] = 0x5A5A5A5A;
    Args(at + 4, 16);
    Call(Heap_Resize);
    EXPECT_EQ(Result(), 0u);
    EXPECT_EQ(R32(at), 0xFFFFFFFEu);
}
}  // namespace
