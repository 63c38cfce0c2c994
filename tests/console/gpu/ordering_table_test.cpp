// Ordering tables and their link routines, the queue-add entries that run
// at once, and the ordering-table walk's bounds (a packet longer than its
// host copy, a link outside RAM, a list that loops).
#include "console/gpu/ordering_table.h"

#include <string>
#include <vector>

#include "console/system/vsync.h"
#include "core/cd_emulation.h"
#include "core/function_map.h"
#include "platform/geometry/projection_log.h"
#include "platform/gpu/draw_splits.h"
#include "platform/gpu/kept_frame.h"
#include "platform/gpu/vram.h"
#include "platform/input/pad.h"
#include "platform/render/frame.h"
#include "platform/system/zeri_system.h"
#include "tests/support/guest_fixture.h"

namespace {
struct OrderingTableTest : GuestFixture {};

// What the platform's frame callback finds when the display refresh calls
// it: whether video memory is up, the framebuffer back, and the button word
// the pad update has not yet written.
struct PresentSeen {
    int calls;
    bool vramUploaded, framebufferRead;
    uint16_t buttons;
};
PresentSeen g_present;
uint8_t g_padBuffer[PAD_BUFFER_SIZE];
void RecordPresent() {
    ++g_present.calls;
    g_present.vramUploaded = !VramDirty;
    g_present.framebufferRead = !FramebufferDirty;
    g_present.buttons = uint16_t(g_padBuffer[2] | g_padBuffer[3] << 8);
}

// RefreshDisplay: video memory up, the framebuffer back, the platform's frame
// callback when one is set, then the pads; v0 = 0. Without a callback the
// other steps run alone.
TEST_F(OrderingTableTest, RefreshDisplayCallsThePresentHookBetweenTheReadBackAndThePadUpdate) {
    const PadSlotRecord savedSlots[2] = {PadSlot[0], PadSlot[1]};
    const uint8_t savedInitialised = PadsInitialised;
    PadsInitialised = 1;
    PadSlot[0] = PadSlotRecord{-1, nullptr, g_padBuffer, 0, -1};
    PadSlot[1] = PadSlotRecord{-1, nullptr, nullptr, 0, -1};
    for (bool hooked : {true, false}) {
        SCOPED_TRACE(hooked);
        g_present = {};
        PresentHook = hooked ? RecordPresent : nullptr;
        VramDirty = true;
        FramebufferDirty = true;
        g_padBuffer[2] = g_padBuffer[3] = 0x00;  // everything held, until the pads are read
        cpu[V0] = 5;
        Call(RefreshDisplay);
        PresentHook = nullptr;
        EXPECT_EQ(Result(), 0u);
        EXPECT_FALSE(VramDirty);
        EXPECT_FALSE(FramebufferDirty);
        EXPECT_EQ(g_padBuffer[2] | g_padBuffer[3] << 8, 0xFFFF) << "the pads read: nothing held";
        EXPECT_EQ(g_present.calls, hooked ? 1 : 0);
        if (!hooked) continue;
        EXPECT_TRUE(g_present.vramUploaded);
        EXPECT_TRUE(g_present.framebufferRead);
        EXPECT_EQ(g_present.buttons, 0x0000) << "the callback comes before the pad update";
    }
    PadSlot[0] = savedSlots[0];
    PadSlot[1] = savedSlots[1];
    PadsInitialised = savedInitialised;
}

TEST_F(OrderingTableTest, ReverseTableLinksEachEntryToThePreviousAndEndsWithTheTerminator) {
    W32(GPU_OT_TERMINATOR_ADDRESS, 0xAB123456);
    Args(0x80100000, 3);
    Call(InitOrderingTableReverse);
    EXPECT_EQ(R32(0x80100008), 0x100004u);
    EXPECT_EQ(R32(0x80100004), 0x100000u);
    EXPECT_EQ(R32(0x80100000), 0x123456u);
    EXPECT_EQ(Result(), 0u);
}

TEST_F(OrderingTableTest, ForwardTableOfOneEntryWritesOnlyTheEnd) {
    W32(0x80100000, 0x11111111);
    W32(0x80100004, 0x22222222);
    Args(0x80100000, 1);
    Call(InitOrderingTable);
    EXPECT_EQ(R32(0x80100000), 0xFFFFFFu);
    EXPECT_EQ(R32(0x80100004), 0x22222222u);
    W32(0x80100010, 0x44444444);
    Args(0x80100000, 4);
    Call(InitOrderingTable);
    EXPECT_EQ(R32(0x80100000), 0xFFFFFFu);
    EXPECT_EQ(R32(0x80100004), 0x100000u);
    EXPECT_EQ(R32(0x80100008), 0x100004u);
    EXPECT_EQ(R32(0x8010000C), 0x100008u);
    EXPECT_EQ(R32(0x80100010), 0x44444444u) << "nothing past the fourth entry";
}

// A reverse table of one entry is its terminator alone.
TEST_F(OrderingTableTest, ReverseTableOfOneEntryWritesOnlyTheTerminator) {
    W32(GPU_OT_TERMINATOR_ADDRESS, 0xAB123456);
    W32(0x80100000, 0x11111111);
    W32(0x80100004, 0x22222222);
    Args(0x80100000, 1);
    Call(InitOrderingTableReverse);
    EXPECT_EQ(R32(0x80100000), 0x123456u);
    EXPECT_EQ(R32(0x80100004), 0x22222222u);
}

// A table of no entries writes nothing, either way round; both report 0.
TEST_F(OrderingTableTest, ATableOfNoEntriesWritesNothing) {
    W32(GPU_OT_TERMINATOR_ADDRESS, 0xAB123456);
    for (HostFunction init : {InitOrderingTable, InitOrderingTableReverse}) {
        W32(0x80100000, 0x11111111);
        W32(0x800FFFFC, 0x33333333);
        cpu[V0] = 0x5A5A5A5A;
        Args(0x80100000, 0);
        Call(init);
        EXPECT_EQ(R32(0x80100000), 0x11111111u);
        EXPECT_EQ(R32(0x800FFFFC), 0x33333333u);
        EXPECT_EQ(Result(), 0u);
    }
}

TEST_F(OrderingTableTest, LinkRoutinesKeepTopBytesAndPutTheNewPacketFirst) {
    const uint32_t entry = 0x80100000, a = 0x80110000, b = 0x80110100, c = 0x80110200;
    W32(entry, 0x00FFFFFF);
    W32(a, 0x04000000);
    W32(b, 0x05000000);
    Args(entry, a);
    Call(LinkPrimToOt);
    Args(entry, b);
    Call(LinkPrimToOt);
    EXPECT_EQ(R32(entry), 0x00110100u);
    EXPECT_EQ(R32(b), 0x05110000u);
    EXPECT_EQ(R32(a), 0x04FFFFFFu);

    // A chain b..c inserted after the entry: c links to what the entry did.
    W32(c, 0x03000000);
    Args(entry, c, c);
    Call(LinkPrimChainToOt);
    EXPECT_EQ(R32(entry), 0x00110200u);
    EXPECT_EQ(R32(c), 0x03110100u);

    Args(a);
    Call(IsPrimListEnd);
    EXPECT_EQ(Result(), 1u);
    Args(b);
    Call(IsPrimListEnd);
    EXPECT_EQ(Result(), 0u);
    Args(b);
    Call(FollowPrimLink);
    EXPECT_EQ(Result(), 0x80110000u);
    W32(0x80110300, 0x07000000);
    Args(0x80110300);
    Call(FollowPrimLink);
    EXPECT_EQ(Result(), 0xFFFFFFFFu);
    Args(0x80110300, 0x80123458);
    Call(SetPrimLink);
    EXPECT_EQ(R32(0x80110300), 0x07123458u);
    Args(0x80110300);
    Call(MarkPrimListEnd);
    EXPECT_EQ(R32(0x80110300), 0x07FFFFFFu);
}

uint32_t g_calls, g_a0, g_a1, g_a2, g_a3, g_sp;
void Recorder(uint8_t*, CpuState& cpu) {
    ++g_calls;
    g_a0 = cpu[A0];
    g_a1 = cpu[A1];
    g_a2 = cpu[A2];
    g_a3 = cpu[A3];
    g_sp = cpu[SP];
    cpu[RA] = 0xDEAD;  // a callee is free to change ra
    cpu[V0] = 0x77;
}

TEST_F(OrderingTableTest, DrawOrderingTableRunsTheTableRoutineThroughTheQueueAddAtOnce) {
    Core_MapFunction(0x80064CF8, GPU_SafeExecute);
    Core_MapFunction(0x80070000, Recorder);
    W32(GPU_FUNCTION_TABLE_ADDRESS, 0x80071000);
    W32(0x80071000 + 8, 0x80064CF8);
    W32(0x80071000 + 24, 0x80070000);
    g_calls = 0;
    cpu[RA] = 0x80012345;
    Ram_Write32(ram, GPU_STATUS_WORD_OFFSET, 0);
    Args(0x80100000);
    Call(DrawOrderingTable);
    EXPECT_EQ(g_calls, 1u);
    EXPECT_EQ(g_a0, 0x80100000u);
    EXPECT_EQ(cpu[RA], 0x80012345u) << "ra is kept around the call";
    EXPECT_EQ(cpu[SP], TEST_STACK);
    EXPECT_EQ(Ram_Read32(ram, GPU_STATUS_WORD_OFFSET), GPU_STATUS_READY);
    EXPECT_EQ(Result(), 0u);
    EXPECT_EQ(g_sp, TEST_STACK - 24) << "the routine runs inside the entry's 24-byte frame";
}

// The queue-add gets the table routine, the table and two zero words; the
// draw is traced only at a debug level above 1.
TEST_F(OrderingTableTest, DrawOrderingTablesQueueAddArgumentsAndTrace) {
    Core_MapFunction(0x80070000, Recorder);
    W32(GPU_FUNCTION_TABLE_ADDRESS, 0x80071000);
    W32(0x80071000 + 8, 0x80070000);
    W32(0x80071000 + 24, 0x80071234);
    for (uint8_t level : {0, 1, 2, 3}) {
        SCOPED_TRACE(int(level));
        W8(GPU_DEBUG_LEVEL_ADDRESS, level);
        g_calls = 0;
        Args(0x80100000, 0x11, 0x22, 0x33);
        std::string out = CallCapture(DrawOrderingTable);
        EXPECT_EQ(g_calls, 1u);
        EXPECT_EQ(g_a0, 0x80071234u);
        EXPECT_EQ(g_a1, 0x80100000u);
        EXPECT_EQ(g_a2, 0u);
        EXPECT_EQ(g_a3, 0u);
        if (level > 1) {
            EXPECT_NE(out.find("80100000"), std::string::npos) << out;
        } else {
            EXPECT_EQ(out, "");
        }
    }
    W8(GPU_DEBUG_LEVEL_ADDRESS, 0);
}

TEST_F(OrderingTableTest, ImageLoadThroughTheQueueAddCallsTheDiscRequestCallbackOnce) {
    // The second console address of LoadImage, the one the queue names.
    constexpr uint32_t LOAD_IMAGE_QUEUED = 0x800646F8;
    Core_MapFunction(LOAD_IMAGE_QUEUED, DoNothing);
    Core_MapFunction(0x80070100, Recorder);
    W32(CD_CURRENT_REQUEST_WORD, 0x80120000);
    W32(0x80120000 + 20, 0x80070100);
    g_calls = 0;
    cpu[RA] = 0x80012345;
    cpu[V0] = 0x5A5A5A5A;
    Args(LOAD_IMAGE_QUEUED, 0x80100000, 0x80100100);
    std::string out = CallCapture(GPU_SafeExecute);
    EXPECT_EQ(g_calls, 1u);
    EXPECT_EQ(g_a0, 0x80120000u);
    EXPECT_NE(out.find("[GPU_SafeExecute] CDStream callback_addr  0x80070100\n"), std::string::npos) << out;
    EXPECT_NE(out.find("[GPU_SafeExecute] LoadImage done, calling OnCDReadComplete\n"), std::string::npos);
    EXPECT_EQ(cpu[RA], 0x80012345u) << "ra is kept around the callback";
    EXPECT_EQ(Result(), 0u);

    // No request, or a request without a callback: nothing is called or
    // printed, whatever the words at the request's place hold.
    for (uint32_t request : {0x80000000u, 0x80120000u}) {
        SCOPED_TRACE(request);
        W32(CD_CURRENT_REQUEST_WORD, request == 0x80000000u ? 0 : request);
        W32(0x80000000 + 20, 0x80070100);
        if (request == 0x80120000u) W32(0x80120000 + 20, 0);
        g_calls = 0;
        Args(LOAD_IMAGE_QUEUED, 0x80100000, 0x80100100);
        EXPECT_EQ(CallCapture(GPU_SafeExecute), "");
        EXPECT_EQ(g_calls, 0u);
    }
    W32(0x80000000 + 20, 0);

    // The sized entry runs routine(x, y) with y from a3.
    g_calls = 0;
    W32(CD_CURRENT_REQUEST_WORD, 0);
    Args(0x80070100, 0x11, 0x22, 0x33);
    Call(GPU_SafeExecuteSized);
    EXPECT_EQ(g_calls, 1u);
    EXPECT_EQ(g_a0, 0x11u);
    EXPECT_EQ(g_a1, 0x33u);
    EXPECT_EQ(Result(), 0u);
}

TEST_F(OrderingTableTest, WaitGpuIdleReturnsAtOnceAndTimeoutsNeverExpire) {
    // The frame waits inside come back at once.
    VSync_SetTiming({[]() -> uint64_t { return 0; }, [](uint32_t) {}, [] {}});
    Ram_Write32(ram, GPU_STATUS_WORD_OFFSET, GPU_STATUS_READY);
    Args(0);
    Call(WaitGpuIdle);
    EXPECT_EQ(Result(), 0u);
    Args(1);
    Call(WaitGpuIdle);
    EXPECT_EQ(Result(), 0u);
    Ram_Write32(ram, GPU_DMA_CONTROL_WORD_OFFSET, GPU_DMA_BUSY_BIT);
    Args(1);
    Call(WaitGpuIdle);
    EXPECT_EQ(Result(), 1u) << "busy DMA with an empty queue";
    Call(LibraryTimeoutCheck);
    EXPECT_EQ(Result(), 0u);
    EXPECT_EQ(Ram_Read32(ram, GPU_DMA_CONTROL_WORD_OFFSET) & GPU_DMA_BUSY_BIT, 0u);
    VSync_UseHostTiming();
}

TEST_F(OrderingTableTest, QueueServiceRunsQueuedEntriesInOrder) {
    Core_MapFunction(0x80070200, Recorder);
    W32(GPU_QUEUE_ENTRIES_ADDRESS + 5 * GPU_QUEUE_ENTRY_SIZE, 0x80070200);
    W32(GPU_QUEUE_ENTRIES_ADDRESS + 5 * GPU_QUEUE_ENTRY_SIZE + 4, 0xA);
    W32(GPU_QUEUE_ENTRIES_ADDRESS + 5 * GPU_QUEUE_ENTRY_SIZE + 8, 0xB);
    W32(GPU_QUEUE_READ_ADDRESS, 5);
    W32(GPU_QUEUE_WRITE_ADDRESS, 6);
    g_calls = 0;
    Call(GpuQueueService);
    EXPECT_EQ(g_calls, 1u);
    EXPECT_EQ(g_a0, 0xAu);
    EXPECT_EQ(g_a1, 0xBu);
    EXPECT_EQ(R32(GPU_QUEUE_READ_ADDRESS), 6u);
    EXPECT_EQ(R32(GPU_LAST_QUEUE_ENTRY_ADDRESS + 4), 0xAu);
    EXPECT_EQ(Result(), 0u);
}

TEST_F(OrderingTableTest, OnePacketOutsideATableIsParsedInSinglePrimitiveMode) {
    GR_ResetDrawLists();
    // A flat triangle whose tag's length byte (0x20 and more) cannot head a
    // table: it is one packet, and its vertices wait for the next walk.
    W32(0x80100000, 0x20FFFFFF);
    W32(0x80100004, 0x20FF0000);
    W32(0x80100008, 0);
    W32(0x8010000C, 10);
    W32(0x80100010, 10 << 16);
    Args(0x80100000);
    Call(ParsePrimitivesLinkedList);
    EXPECT_EQ(SinglePrimitiveMode, 1);
    EXPECT_EQ(VertexCount, 3u);
    EXPECT_EQ(RenderSplits[SplitCount].stencilMode, 1);
    EXPECT_EQ(Ram_Read32(ram, GPU_STATUS_WORD_OFFSET), GPU_STATUS_READY);
    GR_ResetDrawLists();
}

// The walk's bounds on a damaged list: each ends the walk with its line, the
// packets before it are handed to the parser, the GPU reports ready.
TEST_F(OrderingTableTest, BadListsEndTheWalkWithALogLineAfterThePacketsBefore) {
    constexpr uint32_t OT = 0x80100000, PACKET = 0x80120000, ENTRIES = 32;
    struct Case {
        const char* what;
        OtWalkEnd end;
        const char* line;
    };
    const Case cases[] = {
        {"loop", OT_WALK_END_LOOP, "The list comes back to 0x"},
        {"link outside RAM", OT_WALK_END_BAD_LINK, "Link 0x345678 at 0x100028 is outside RAM; walk ended"},
        {"packet longer than its host copy", OT_WALK_END_LONG_PACKET,
         "Packet at 0x121000 has 255 command words, more than 62; walk ended"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        GR_ResetDrawLists();
        Args(OT, ENTRIES);
        Call(InitOrderingTableReverse);
        // A flat rectangle in the last entry, drawn first.
        W32(PACKET, (3u << 24) | (R32(OT + 4 * (ENTRIES - 1)) & 0xFFFFFF));
        W32(PACKET + 4, 0x60FFFFFFu);
        W32(PACKET + 8, 0);
        W32(PACKET + 12, (10u << 16) | 10u);
        W32(OT + 4 * (ENTRIES - 1), PACKET & 0xFFFFFF);
        if (c.end == OT_WALK_END_LOOP) {
            W32(OT + 4 * 10, (OT + 4 * 20) & 0xFFFFFF);  // entry 10 back to entry 20
        } else if (c.end == OT_WALK_END_BAD_LINK) {
            W32(OT + 4 * 10, 0x00345678);
        } else {
            W32(PACKET + 0x1000, 0xFF000000u | ((OT + 4 * 9) & 0xFFFFFF));
            W32(OT + 4 * 10, (PACKET + 0x1000) & 0xFFFFFF);
        }
        Ram_Write32(ram, GPU_STATUS_WORD_OFFSET, 0);
        Args(OT + 4 * (ENTRIES - 1));
        std::string out = CallCapture(ParsePrimitivesLinkedList);
        EXPECT_EQ(LastOtWalkEnd, c.end);
        EXPECT_NE(out.find(std::string("[Zer-I] [ParsePrimitivesLinkedList] - ") + c.line), std::string::npos) << out;
        EXPECT_EQ(LastOtWalkPackets, 1u) << "the rectangle before the damage";
        EXPECT_EQ(Ram_Read32(ram, GPU_STATUS_WORD_OFFSET), GPU_STATUS_READY);
    }
    GR_ResetDrawLists();
}

TEST_F(OrderingTableTest, WalkStartOutsideRamChangesNothing) {
    Ram_Write32(ram, GPU_STATUS_WORD_OFFSET, 0x12345678);
    cpu[V0] = 0x99;
    Args(0xA0100000);
    Call(ParsePrimitivesLinkedList);
    EXPECT_EQ(Result(), 0x99u);
    EXPECT_EQ(Ram_Read32(ram, GPU_STATUS_WORD_OFFSET), 0x12345678u);

    // KSEG0 RAM runs from 0x80000000 to 0x801FFFFF: its first and last
    // words are walked, the words either side of it are not.
    struct Case {
        uint32_t start;
        bool walked;
    };
    for (const Case& c : {Case{0x7FFFFFFC, false}, Case{0x80000000, true}, Case{0x801FFFFC, true},
                          Case{0x80200000, false}}) {
        SCOPED_TRACE(c.start);
        W32(c.start, 0x00FFFFFF);
        Ram_Write32(ram, GPU_STATUS_WORD_OFFSET, 0x12345678);
        cpu[V0] = 0x99;
        Args(c.start);
        Call(ParsePrimitivesLinkedList);
        EXPECT_EQ(Result(), c.walked ? 0u : 0x99u);
        EXPECT_EQ(Ram_Read32(ram, GPU_STATUS_WORD_OFFSET), c.walked ? GPU_STATUS_READY : 0x12345678u);
    }
}
}  // namespace

// The queue service and the idle wait, on entries put into the ring by
// hand (the queue-add replacements never leave one there).
namespace {
constexpr uint32_t QUEUE_ENTRIES = 0x801B98D0, QUEUE_WRITE = 0x800762A4, QUEUE_READ = 0x800762A8;
constexpr uint32_t SERVICE_FLAG = 0x800762B0, LAST_ENTRY = 0x80076294;
constexpr uint32_t DRAWSYNC_PENDING = 0x800761A8, DRAWSYNC_CALLBACK = 0x800761AC;
// The stream ring's words, which the run of the last entry completes.
constexpr uint32_t RING_BASE_WORD = 0x801DEF58, RING_WRITE = 0x801BA2D8, RING_READ = 0x801BA2DC;
constexpr uint32_t RING_BUSY = 0x80180134, RING = 0x80130000;

struct QueueRun {
    uint32_t routine, a0, a1;
    uint16_t ringSlotStatus;  // the stream slot's status when the entry ran
};
std::vector<QueueRun> g_runs;
bool g_setBusy = false;  // the entry leaves the DMA busy
void QueuedEntry(uint8_t* ram, CpuState& cpu) {
    g_runs.push_back({0, cpu[A0], cpu[A1], Ram_Read16(ram, RING + 32 * 3)});
    if (g_setBusy) {
        Ram_Write32(ram, GPU_DMA_CONTROL_WORD_OFFSET, Ram_Read32(ram, GPU_DMA_CONTROL_WORD_OFFSET) | (1u << 24));
    }
}
int g_drawSyncCalls = 0;
void DrawSyncCallback(uint8_t*, CpuState&) { ++g_drawSyncCalls; }

struct GpuQueueTest : GuestFixture {
    void SetUp() override {
        GuestFixture::SetUp();
        g_runs.clear();
        g_setBusy = false;
        g_drawSyncCalls = 0;
        Core_MapFunction(0x80070400, QueuedEntry);
        Core_MapFunction(0x80070500, DrawSyncCallback);
        Ram_Write32(ram, GPU_DMA_CONTROL_WORD_OFFSET, 0);
        Ram_Write32(ram, GPU_STATUS_WORD_OFFSET, 0x1C000000);
        W32(RING_BASE_WORD, RING);
        W32(RING_READ, 3);
        W32(RING_WRITE, 4);
        W32(RING_BUSY, 1);
        W32(SERVICE_FLAG, 1);
        W32(DRAWSYNC_PENDING, 0);
        W32(DRAWSYNC_CALLBACK, 0);
    }
    void TearDown() override {
        Core_ClearFunctionMap();
        GuestFixture::TearDown();
    }
    // Entries read..write-1 (round the 64), each (routine, 0x100 + slot, 0x200 + slot).
    void Queue(uint32_t read, uint32_t write) {
        for (uint32_t i = read; i != write; i = (i + 1) % 64) {
            W32(QUEUE_ENTRIES + 96 * i, 0x80070400);
            W32(QUEUE_ENTRIES + 96 * i + 4, 0x100 + i);
            W32(QUEUE_ENTRIES + 96 * i + 8, 0x200 + i);
        }
        W32(QUEUE_READ, read);
        W32(QUEUE_WRITE, write);
    }
};

// Every entry runs in order round the ring's end; the last one runs after
// the stream sector is completed (no draw-sync callback set); the copy of
// the last entry and the read index follow; the flag is cleared.
TEST_F(GpuQueueTest, TheServiceRunsTheEntriesRoundTheRingAndCompletesTheStreamBeforeTheLast) {
    Queue(62, 1);
    Call(GpuQueueService);
    ASSERT_EQ(g_runs.size(), 3u);
    const uint32_t slots[] = {62, 63, 0};
    for (size_t k = 0; k < 3; ++k) {
        SCOPED_TRACE(k);
        EXPECT_EQ(g_runs[k].a0, 0x100 + slots[k]);
        EXPECT_EQ(g_runs[k].a1, 0x200 + slots[k]);
        EXPECT_EQ(g_runs[k].ringSlotStatus, k == 2 ? 2u : 0u) << "the sector completes just before the last entry";
    }
    EXPECT_EQ(R32(RING_READ), 4u) << "the ring's read index takes its write index";
    EXPECT_EQ(R32(RING_BUSY), 0u);
    EXPECT_EQ(R32(QUEUE_READ), 1u);
    EXPECT_EQ(R32(LAST_ENTRY), 0x80070400u);
    EXPECT_EQ(R32(LAST_ENTRY + 4), 0x100u);
    EXPECT_EQ(R32(LAST_ENTRY + 8), 0x200u);
    EXPECT_EQ(R32(SERVICE_FLAG), 0u);
    EXPECT_EQ(Result(), 0u);
}

// With a draw-sync callback stored the stream sector is left alone; the
// callback runs once the queue is empty, the DMA idle and its flag set.
TEST_F(GpuQueueTest, TheDrawSyncCallbackRunsOnceTheQueueIsEmptyAndItsFlagSet) {
    struct Case {
        const char* what;
        uint8_t pending;
        uint32_t callback;
        bool entrySetsBusy;
        int calls;
        uint8_t pendingAfter;
        uint32_t result;
    };
    const Case cases[] = {
        {"pending and stored", 1, 0x80070500, false, 1, 0, 0},
        {"pending, none stored", 1, 0, false, 0, 1, 0},
        {"stored, not pending", 0, 0x80070500, false, 0, 0, 0},
        {"the DMA busy after the first entry", 1, 0x80070500, true, 0, 1, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        g_runs.clear();
        g_drawSyncCalls = 0;
        g_setBusy = c.entrySetsBusy;
        Ram_Write32(ram, GPU_DMA_CONTROL_WORD_OFFSET, 0);
        W16(RING + 32 * 3, 0);
        W8(DRAWSYNC_PENDING, c.pending);
        W32(DRAWSYNC_CALLBACK, c.callback);
        Queue(10, 12);
        Call(GpuQueueService);
        EXPECT_EQ(g_drawSyncCalls, c.calls);
        EXPECT_EQ(R8(DRAWSYNC_PENDING), c.pendingAfter);
        EXPECT_EQ(g_runs.size(), c.entrySetsBusy ? 1u : 2u) << "a busy DMA stops the service";
        EXPECT_EQ(R32(QUEUE_READ), c.entrySetsBusy ? 11u : 12u);
        EXPECT_EQ(Result(), c.result) << "the entries still queued";
        if (c.callback == 0 && !c.entrySetsBusy) {
            EXPECT_EQ(R16(RING + 32 * 3), 2u) << "no callback: the stream sector completes";
        } else if (c.callback != 0) {
            EXPECT_EQ(R16(RING + 32 * 3), 0u) << "a callback stored: the stream is left alone";
        }
    }
}

// A busy DMA at the start: 1, and nothing runs or changes.
TEST_F(GpuQueueTest, ABusyDmaReturnsOneAndRunsNothing) {
    Queue(5, 8);
    Ram_Write32(ram, GPU_DMA_CONTROL_WORD_OFFSET, 1u << 24);
    Call(GpuQueueService);
    EXPECT_EQ(Result(), 1u);
    EXPECT_TRUE(g_runs.empty());
    EXPECT_EQ(R32(QUEUE_READ), 5u);
    EXPECT_EQ(R32(SERVICE_FLAG), 1u);
}

// A clock that stands still: the frame waits come back at once, and each
// one's tick wait is counted.
int g_vblankTicks = 0;
uint64_t Clock() { return 0; }
void ClockDelay(uint32_t) {}
void ClockTick() { ++g_vblankTicks; }

// The idle wait: mode 1 answers the entries queued (running them) or 1 for
// a GPU not ready; mode 0 runs the queue and waits frames until the GPU is
// ready, then answers 0.
TEST_F(GpuQueueTest, TheIdleWaitCountsRunsAndWaits) {
    VSync_SetTiming({Clock, ClockDelay, ClockTick});
    struct Case {
        const char* what;
        uint32_t mode, read, write, status, dma;
        uint32_t result;
        size_t runs;
        int frames;
    };
    const Case cases[] = {
        {"mode 1, three queued", 1, 20, 23, 0x1C000000, 0, 3, 3, 0},
        {"mode 1, one queued", 1, 20, 21, 0x1C000000, 0, 1, 1, 0},
        {"mode 1, none, ready", 1, 20, 20, 0x1C000000, 0, 0, 0, 0},
        {"mode 1, none, bit 26 clear", 1, 20, 20, 0x18000000, 0, 1, 0, 0},
        {"mode 1, none, DMA busy", 1, 20, 20, 0x1C000000, 1u << 24, 1, 0, 0},
        {"mode 0, none, ready", 0, 20, 20, 0x1C000000, 0, 0, 0, 0},
        {"mode 0, two queued", 0, 63, 1, 0x1C000000, 0, 0, 2, 1},
        {"mode 0, none, bit 26 clear", 0, 20, 20, 0x18000000, 0, 0, 0, 1},
    };
    // A frame wait answers the tick counter, which the idle wait does not.
    const uint32_t saved = VSyncCounter.load();
    VSyncCounter.store(1000);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        g_runs.clear();
        g_vblankTicks = 0;
        Queue(c.read, c.write);
        Ram_Write32(ram, GPU_STATUS_WORD_OFFSET, c.status);
        Ram_Write32(ram, GPU_DMA_CONTROL_WORD_OFFSET, c.dma);
        cpu[V0] = 0x5A5A5A5A;
        Args(c.mode);
        Call(WaitGpuIdle);
        EXPECT_EQ(Result(), c.result);
        EXPECT_EQ(g_runs.size(), c.runs);
        EXPECT_EQ(g_vblankTicks, c.frames);
        EXPECT_EQ(R32(QUEUE_READ), c.write);
    }
    VSyncCounter.store(saved);
    VSync_UseHostTiming();
}

// The library's time-outs: the start is the counter plus 240; the check
// frees the DMA, waits one frame, and never times out.
TEST_F(GpuQueueTest, TheTimeoutStartAndCheck) {
    VSync_SetTiming({Clock, ClockDelay, ClockTick});
    const uint32_t saved = VSyncCounter.load();
    VSyncCounter.store(1000);
    Call(LibraryTimeoutStart);
    EXPECT_EQ(Result(), 1240u);
    g_vblankTicks = 0;
    Ram_Write32(ram, GPU_DMA_CONTROL_WORD_OFFSET, 0x01000123);
    Ram_Write32(ram, GPU_STATUS_WORD_OFFSET, 0);
    Args(0);
    Call(LibraryTimeoutCheck);
    EXPECT_EQ(Ram_Read32(ram, GPU_DMA_CONTROL_WORD_OFFSET), 0x00000123u);
    EXPECT_EQ(Ram_Read32(ram, GPU_STATUS_WORD_OFFSET) & 0x14000000u, 0x14000000u);
    EXPECT_EQ(g_vblankTicks, 1);
    EXPECT_EQ(Result(), 0u) << "not the frame wait's tick count";
    VSyncCounter.store(saved);
    VSync_UseHostTiming();
}
}  // namespace

// The walk, seen through the frame it keeps for the pictures between game
// frames: the vertices the walk's batches were drawn with.
namespace {
struct OrderingTableWalkTest : GuestFixture {
    void SetUp() override {
        GuestFixture::SetUp();
        GR_ResetDrawLists();
        ProjectionLog_SetRecording(true, nullptr);
        KeptFrame_ForgetBuilding();
        CurrentDrawEnv = {};
    }
    void TearDown() override {
        ProjectionLog_SetRecording(false, nullptr);
        GR_ResetDrawLists();
        GuestFixture::TearDown();
    }
    // A flat triangle packet at p with corners (x, y), (x + 10, y), (x, y + 10).
    void Triangle(uint32_t p, uint32_t link, int16_t x, int16_t y) {
        W32(p, (4u << 24) | (link & 0xFFFFFF));
        W32(p + 4, 0x20FF0000u);
        W32(p + 8, uint32_t(uint16_t(y)) << 16 | uint16_t(x));
        W32(p + 12, uint32_t(uint16_t(y)) << 16 | uint16_t(x + 10));
        W32(p + 16, uint32_t(uint16_t(y + 10)) << 16 | uint16_t(x));
    }
    uint32_t Walk(uint32_t start) {
        const uint32_t serial = KeptFrame.serial;
        Args(start);
        Call(ParsePrimitivesLinkedList);
        return KeptFrame.serial != serial ? KeptFrame.vertexCount : 0xFFFFFFFFu;
    }
};

// Each packet's command words reach the parser and the walk goes on along
// the links: to 0x10000 itself, and ends at a link below it (the packet
// there is not drawn) or at the end link.
TEST_F(OrderingTableWalkTest, TheWalkDrawsEveryPacketAlongTheLinksDownTo0x10000) {
    // Two packets side by side in a primitive buffer, a third at physical
    // 0x10000; the last links to 0xFFE0, where a packet is not drawn.
    Triangle(0x80120000, 0x120014, 20, 30);
    Triangle(0x80120014, 0x010000, 40, 50);
    Triangle(0x80010000, 0x00FFE0, 60, 70);
    Triangle(0x8000FFE0, 0xFFFFFF, 80, 90);
    // Bare table entries first, going up word by word (no loop).
    W32(0x80100000, 0x100004);
    W32(0x80100004, 0x100008);
    W32(0x80100008, 0x120000);
    SinglePrimitiveMode = 1;
    ASSERT_EQ(Walk(0x80100000), 9u);
    EXPECT_EQ(LastOtWalkEnd, OT_WALK_END_OK);
    EXPECT_EQ(LastOtWalkPackets, 3u);
    EXPECT_EQ(SinglePrimitiveMode, 0) << "a walked packet is drawn in table mode";
    const int16_t corners[3][2] = {{20, 30}, {40, 50}, {60, 70}};
    for (int t = 0; t < 3; ++t) {
        SCOPED_TRACE(t);
        EXPECT_EQ(KeptFrame.vertices[3 * t].x, corners[t][0]);
        EXPECT_EQ(KeptFrame.vertices[3 * t].y, corners[t][1]);
        EXPECT_EQ(KeptFrame.vertices[3 * t + 1].x, corners[t][0] + 10);
        EXPECT_EQ(KeptFrame.vertices[3 * t + 2].y, corners[t][1] + 10);
    }
}

// The host copy holds the tag and 62 command words: a packet of 62 is
// parsed, one of 63 ends the walk; so does a link just past RAM.
TEST_F(OrderingTableWalkTest, APacketOf62CommandWordsIsParsedAndTheBoundsPastIt) {
    struct Case {
        const char* what;
        uint32_t words, link;
        OtWalkEnd end;
        uint32_t packets;
    };
    const Case cases[] = {
        {"62 words", 62, 0xFFFFFF, OT_WALK_END_OK, 1},
        {"63 words", 63, 0xFFFFFF, OT_WALK_END_LONG_PACKET, 0},
        {"a link to the end of RAM", 4, 0x200000, OT_WALK_END_BAD_LINK, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Ram_Fill(ram, 0x80120000, 0, 0x200);
        Triangle(0x80120000, c.link, 20, 30);
        W32(0x80120000, (c.words << 24) | c.link);
        W32(0x80100000, 0x120000);
        Walk(0x80100000);
        EXPECT_EQ(LastOtWalkEnd, c.end);
        EXPECT_EQ(LastOtWalkPackets, c.packets);
    }
}

// The first word decides: a link in 0x10000..0x1FFFFF with a length below
// 0x20 is a table (walked), anything else one packet in single-primitive
// mode, parsed at a0 when the length or the lowest byte (above 0x20) says
// it is a tag, else at a0 + 4.
TEST_F(OrderingTableWalkTest, TheFirstWordDecidesBetweenATableAndOnePacket) {
    constexpr uint32_t START = 0x80100000;
    struct Case {
        const char* what;
        uint32_t first;
        bool walked;
    };
    const Case cases[] = {
        {"link 0x10000", 0x00010000, true},
        {"link 0xFFFC", 0x0000FFFC, false},
        {"link 0x1FFFFC", 0x001FFFFC, true},
        {"link 0x200000", 0x00200000, false},
        {"length 0x1F", 0x1F010000, true},
        {"length 0x20", 0x20010000, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        GR_ResetDrawLists();
        W32(0x80010000, 0x00FFFFFF);
        W32(0x801FFFFC, 0x00FFFFFF);
        W32(START, c.first);
        SinglePrimitiveMode = 5;
        const uint32_t serial = KeptFrame.serial;
        Args(START);
        Call(ParsePrimitivesLinkedList);
        EXPECT_EQ(KeptFrame.serial != serial, c.walked) << "the walk draws its batches";
        EXPECT_EQ(SinglePrimitiveMode, c.walked ? (c.first >> 24 != 0 ? 0 : 5) : 1);
    }

    // Where the one packet is parsed.
    struct At {
        const char* what;
        uint32_t first;
        uint32_t tagAt;
    };
    const At ats[] = {
        {"length 0, lowest byte 0x20", 0x00000020, START + 4},
        {"length 0, lowest byte 0x21", 0x00000021, START},
        {"length 1", 0x01000000, START},
    };
    for (const At& a : ats) {
        SCOPED_TRACE(a.what);
        GR_ResetDrawLists();
        Ram_Fill(ram, START, 0, 32);
        Triangle(a.tagAt, 0xFFFFFF, 20, 30);
        W32(START, a.first);
        Args(START);
        Call(ParsePrimitivesLinkedList);
        EXPECT_EQ(SinglePrimitiveMode, 1);
        ASSERT_EQ(VertexCount, 3u);
        EXPECT_EQ(VertexBuffer[0].x, 20);
        EXPECT_EQ(VertexBuffer[0].y, 30);
    }
}

// After a walk or a single packet the DMA's busy bit is clear (its other
// bits kept) and the status word reads ready; v0 = 0.
TEST_F(OrderingTableWalkTest, TheWalkLeavesTheDmaIdleAndTheGpuReady) {
    for (uint32_t first : {0x00FFFFFFu, 0x20FFFFFFu}) {
        SCOPED_TRACE(first);
        W32(0x80100000, first == 0x00FFFFFFu ? 0x00120000 : first);
        W32(0x80120000, first);
        Ram_Write32(ram, GPU_DMA_CONTROL_WORD_OFFSET, 0x01000201);
        Ram_Write32(ram, GPU_STATUS_WORD_OFFSET, 0);
        cpu[V0] = 0x5A5A5A5A;
        Args(0x80100000);
        Call(ParsePrimitivesLinkedList);
        EXPECT_EQ(Ram_Read32(ram, GPU_DMA_CONTROL_WORD_OFFSET), 0x00000201u);
        EXPECT_EQ(Ram_Read32(ram, GPU_STATUS_WORD_OFFSET), 0x1C000000u);
        EXPECT_EQ(Result(), 0u);
    }
}

// Inside a packet the parser goes on (r + 1) words further, r being the
// words the command took, or 1 for a command it does not know: after an
// unknown first command word the next call starts two words on, and the
// word after that start is the command it draws.
TEST_F(OrderingTableWalkTest, AfterAnUnknownCommandTheParserStepsTwoWords) {
    W32(0x80100000, 0x120000);
    W32(0x80120000, (6u << 24) | 0xFFFFFF);
    W32(0x80120004, 0x80000000u);  // a copy inside video memory, which the parser does not know
    W32(0x80120008, 0);
    W32(0x8012000C, 0x20FF0000u);
    W32(0x80120010, (30u << 16) | 20u);
    W32(0x80120014, (30u << 16) | 30u);
    W32(0x80120018, (40u << 16) | 20u);
    std::string out;
    StartCapture();
    const uint32_t drawn = Walk(0x80100000);
    out = EndCapture();
    ASSERT_EQ(drawn, 3u) << out;
    EXPECT_EQ(KeptFrame.vertices[0].x, 20);
    EXPECT_EQ(KeptFrame.vertices[0].y, 30);
    EXPECT_EQ(KeptFrame.vertices[2].y, 40);
    EXPECT_NE(out.find("Unhandled zero length 80 primitive"), std::string::npos) << out;
}

// The host copy's tag carries the packet's length: an environment packet
// of two words sets both (the texture page, the drawing area's corner).
TEST_F(OrderingTableWalkTest, AnEnvironmentPacketOfTwoWordsSetsBoth) {
    W32(0x80100000, 0x120000);
    W32(0x80120000, (2u << 24) | 0xFFFFFF);
    W32(0x80120004, 0xE1000123u);
    W32(0x80120008, 0xE3000000u | (6u << 10) | 5u);
    Walk(0x80100000);
    EXPECT_EQ(CurrentDrawEnv.texPage, 0x123);
    EXPECT_EQ(CurrentDrawEnv.clipX, 5);
    EXPECT_EQ(CurrentDrawEnv.clipY, 6);
    EXPECT_EQ(LastOtWalkPackets, 1u);

    // The same packet drawn on its own, outside any table.
    CurrentDrawEnv = {};
    Args(0x80120000);
    Call(ParsePrimitivesLinkedList);
    EXPECT_EQ(SinglePrimitiveMode, 1);
    EXPECT_EQ(CurrentDrawEnv.texPage, 0x123);
    EXPECT_EQ(CurrentDrawEnv.clipX, 5);
    EXPECT_EQ(CurrentDrawEnv.clipY, 6);
}

// An image loaded by a packet of the walk is in video memory's upload
// before the walk returns.
TEST_F(OrderingTableWalkTest, AnImageLoadedInTheWalkIsUploadedAfterIt) {
    W32(0x80100000, 0x120000);
    W32(0x80120000, (4u << 24) | 0xFFFFFF);
    W32(0x80120004, 0xA0000000u);
    W32(0x80120008, (100u << 16) | 200u);  // at (200, 100)
    W32(0x8012000C, (1u << 16) | 2u);      // 2 x 1 pixels
    W32(0x80120010, 0x7FFF001F);
    VramDirty = false;
    Walk(0x80100000);
    EXPECT_EQ(LastOtWalkPackets, 1u);
    EXPECT_FALSE(VramDirty);
}

// A word that links to itself ends the walk wherever it lies, also as the
// last word of a 64-word group.
TEST_F(OrderingTableWalkTest, AWordLinkingToItselfEndsTheWalk) {
    for (uint32_t at : {0x80100000u, 0x801000FCu, 0x80100100u}) {
        SCOPED_TRACE(at);
        W32(at, at & 0xFFFFFF);
        Args(at);
        std::string out = CallCapture(ParsePrimitivesLinkedList);
        EXPECT_EQ(LastOtWalkEnd, OT_WALK_END_LOOP);
        EXPECT_NE(out.find("The list comes back to 0x"), std::string::npos) << out;
    }
}
}  // namespace
