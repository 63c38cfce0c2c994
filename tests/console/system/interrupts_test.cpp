/*
 * Drives the interrupt manager, its DMA, vertical-blank and root-counter routines and a few
 * helpers by calling them as host functions over guest memory. A test first writes the guest words
 * a routine reads, such as the started flag, the table pointer or a callback slot. It then loads
 * arguments, makes the call, and checks the result register, the changed words and the captured
 * BIOS trace. Guest callback addresses are mapped to small host recorders, which log into globals
 * so that call order and arguments can be checked. Many steps build on state left by earlier steps
 * of the same test, so their order matters.
 */
#include <string>
#include <vector>

#include "console/system/interrupts.h"
#include "core/function_map.h"
#include "tests/support/guest_fixture.h"

namespace {

struct Recorded {
    uint32_t a0, a1, gp;
};
std::vector<Recorded> g_calls;
// Logs the arguments of each call in order and answers 0x4242, a value that shows the result
// register was passed back from the mapped routine.
void Recorder(uint8_t*, CpuState& cpu) {
    g_calls.push_back({cpu[A0], cpu[A1], cpu[GP]});
    cpu[V0] = 0x4242;
}

struct InterruptsTest : GuestFixture {
    static constexpr uint32_t TABLE = 0x80077000;
    void SetUp() override {
        GuestFixture::SetUp();
        // The log is a global that outlives a test, so without this clear the size checks would
        // count calls made by an earlier test.
        g_calls.clear();
        Core_ClearFunctionMap();
    }
    void TearDown() override {
        Core_ClearFunctionMap();
        GuestFixture::TearDown();
    }
};

TEST_F(InterruptsTest, TableCallsTakeTheRoutineFromTheExecutablesTable) {
    // The routines reach the table through this pointer word, so both the pointer and the entries
    // must be written. Entries are 4-byte words: offsets 8, 20 and 24 are entries 2, 5 and 6.
    W32(INTERRUPT_FUNCTION_TABLE_PTR, TABLE);
    W32(TABLE + 8, 0x80040000);
    W32(TABLE + 20, 0x80040100);
    W32(TABLE + 24, 0x80040200);
    Core_MapFunction(0x80040000, Recorder);
    Core_MapFunction(0x80040100, Recorder);
    Core_MapFunction(0x80040200, Recorder);
    uint32_t sp = cpu[SP];
    cpu[RA] = 0x80011111;
    // The list order fixes the log order, so g_calls[0] below belongs to SetInterruptCallback.
    // Equal sp and ra after each call show that the stack frame was released and the return
    // address reloaded.
    for (HostFunction fn : {SetInterruptCallback, CallInterruptSlot20, CallInterruptSlot24}) {
        Args(3, 0x80050000);
        Call(fn);
        EXPECT_EQ(Result(), 0x4242u);
        EXPECT_EQ(cpu[SP], sp);
        EXPECT_EQ(cpu[RA], 0x80011111u);
    }
    ASSERT_EQ(g_calls.size(), 3u);
    EXPECT_EQ(g_calls[0].a0, 3u);
    EXPECT_EQ(g_calls[0].a1, 0x80050000u);
    // The frame keeps ra across a routine that uses its own.
    Core_MapFunction(0x80040000, [](uint8_t*, CpuState& c) { c[RA] = 0x80099999; });
    cpu[RA] = 0x80011111;
    Call(SetInterruptCallback);
    EXPECT_EQ(cpu[RA], 0x80011111u);
    EXPECT_EQ(cpu[SP], sp);
}

TEST_F(InterruptsTest, StartRunsOnceAndSetsUpTheDormantModules) {
    W32(INTERRUPT_FUNCTION_TABLE_PTR, TABLE);
    W32(TABLE + 8, 0x80040000);
    Core_MapFunction(0x80040000, Recorder);  // the handler setter
    // The three words start nonzero so that the zero checks after the start prove they were
    // cleared.
    W32(RAM_TICK_COUNTER, 77);
    W32(VSYNC_CALLBACK_WORDS + 4, 5);
    W32(DMA_CALLBACK_WORDS + 8, 6);
    StartCapture();
    Call(Intr_Start);
    std::string out = EndCapture();
    EXPECT_NE(Result(), 0u);
    // rfind with position 0 can match at the very beginning alone, so this is a starts-with check.
    EXPECT_EQ(out.rfind("setjmp_recomp\n", 0), 0u) << out;
    EXPECT_NE(out.find("A-function: 0x72"), std::string::npos) << "the start ends with BIOS A(72h): " << out;
    EXPECT_EQ(R16(INTR_STARTED_FLAG), 1u);
    EXPECT_EQ(R32(0x80075080), 0x8007605Cu);
    EXPECT_EQ(R32(RAM_TICK_COUNTER), 0u);
    EXPECT_EQ(R32(VSYNC_CALLBACK_WORDS + 4), 0u);
    EXPECT_EQ(R32(DMA_CALLBACK_WORDS + 8), 0u);
    // The start writes entries 5 and 1 of the table itself, while entry 2, set above, is called
    // twice: first for source 0, then for source 3.
    EXPECT_EQ(R32(TABLE + 20), 0x800625E4u);
    EXPECT_EQ(R32(TABLE + 4), 0x8006243Cu);
    ASSERT_EQ(g_calls.size(), 2u);
    EXPECT_EQ(g_calls[0].a0, 0u);
    EXPECT_EQ(g_calls[0].a1, 0x80062568u);
    EXPECT_EQ(g_calls[1].a0, 3u);
    EXPECT_EQ(g_calls[1].a1, 0x800622B8u);
    // Already started: nothing happens, 0.
    StartCapture();
    Call(Intr_Start);
    EXPECT_EQ(EndCapture(), "");
    EXPECT_EQ(Result(), 0u);
}

TEST_F(InterruptsTest, HandlerAndCallbackSlots) {
    // Not started: the handler is not stored.
    Args(4, 0x80040000);
    Call(Intr_SetHandler);
    EXPECT_EQ(R32(INTR_HANDLER_WORDS + 16), 0u);
    // The flag is written by hand instead of running Intr_Start, so the setter can be tested
    // without a function table or the start's own handlers.
    W16(INTR_STARTED_FLAG, 1);
    Args(4, 0x80040000);
    std::string out = CallCapture(Intr_SetHandler);
    EXPECT_EQ(Result(), 0u);
    EXPECT_EQ(R32(INTR_HANDLER_WORDS + 16), 0x80040000u);
    EXPECT_NE(out.find("0x0A"), std::string::npos) << "a root-counter source calls C(0Ah)";
    // Storing 0 removes the handler, and the setter answers the one it replaced, which is why the
    // result is the address from the call before.
    Args(4, 0);
    Call(Intr_SetHandler);
    EXPECT_EQ(Result(), 0x80040000u);
    W32(INTR_HANDLER_WORDS + 44, 0);
    // The result register gets a junk value first, so a 0 afterwards must have been written by the
    // routine and not left over.
    cpu[V0] = 0x5A5A5A5A;
    Args(11, 0x80040000);
    Call(Intr_SetHandler);
    EXPECT_EQ(Result(), 0u) << "index past the 11 sources";
    EXPECT_EQ(R32(INTR_HANDLER_WORDS + 44), 0u) << "no twelfth source";

    // Both setters keep the same contract: answer the old slot value, store the new one, refuse an
    // index of 8 or more. Slot 2 is at base + 8, and the first word past the table is at base +
    // 32.
    for (auto [fn, base, count] : std::vector<std::tuple<HostFunction, uint32_t, uint32_t>>{
             {Dma_SetCallback, DMA_CALLBACK_WORDS, 8}, {RCnt_SetVSyncSlot, VSYNC_CALLBACK_WORDS, 8}}) {
        Args(2, 0x80041000);
        Call(fn);
        EXPECT_EQ(Result(), 0u);
        Args(2, 0x80042000);
        Call(fn);
        EXPECT_EQ(Result(), 0x80041000u);
        EXPECT_EQ(R32(base + 8), 0x80042000u);
        W32(base + 4 * count, 0x99);
        cpu[V0] = 0x5A5A5A5A;
        Args(count, 0x80043000);
        Call(fn);
        EXPECT_EQ(R32(base + 4 * count), 0x99u) << "a slot past the table is not written";
        EXPECT_EQ(Result(), 0u);
    }

    // The vertical-blank handler counts and calls its slots.
    Core_MapFunction(0x80042000, Recorder);
    // The loop above left 0x80042000 in vertical-blank slot 2, now mapped to the recorder, hence
    // the single logged call.
    W32(RAM_TICK_COUNTER, 10);
    Call(RCnt_VSyncHandler);
    EXPECT_EQ(R32(RAM_TICK_COUNTER), 11u);
    EXPECT_EQ(g_calls.size(), 1u);
}

TEST_F(InterruptsTest, RootCountersAndTheTickWait) {
    // This word holds the base address of the counter registers, which lie 16 bytes apart. For
    // counter 1 the value 1000 lands at 0x1F801118 and 0x58 at 0x1F801114.
    W32(0x80076144, 0x1F801100);
    for (uint32_t counter : {0u, 1u, 2u}) {
        Args(counter, 1000, 0x58);
        Call(RCnt_Set);
        EXPECT_EQ(Result(), 1u);
        EXPECT_EQ(R32(0x1F801100 + 16 * counter + 8), 1000u);
        EXPECT_EQ(R32(0x1F801100 + 16 * counter + 4), 0x58u);
        // RCnt_Set has just left 1 here, so without the junk value a reset that sets no result
        // would still pass.
        cpu[V0] = 0x5A5A5A5A;
        Args(counter);
        Call(RCnt_Reset);
        EXPECT_EQ(Result(), 1u);
    }
    Args(3, 1000, 0x58);
    Call(RCnt_Set);
    EXPECT_EQ(Result(), 0u);
    cpu[V0] = 0x5A5A5A5A;
    Args(3);
    Call(RCnt_Reset);
    EXPECT_EQ(Result(), 0u);

    // Nothing raises the RAM tick counter: the wait runs out and reports.
    W32(RAM_TICK_COUNTER, 0);
    Args(5, 1);
    std::string out = CallCapture(VSync_WaitCount);
    // The time-out's calls: B(3Fh), which the host BIOS routes to the CD
    // control, then C(0Ah).
    const size_t b3f = out.find("[BIOS] B-Call : CdControl\n");
    EXPECT_NE(b3f, std::string::npos) << out;
    EXPECT_EQ(out.find("[BIOS] B-Call: 0x"), std::string::npos) << "no other B-call: " << out;
    // The search starts where the B-call was found, which checks the order of the two calls.
    // Position 0 stands in when that call was not found.
    EXPECT_NE(out.find("[BIOS] 0x0A  -> Forcing r2 = 1!\n", b3f == std::string::npos ? 0 : b3f), std::string::npos)
        << out;
    // A counter already at the target returns at once.
    W32(RAM_TICK_COUNTER, 5);
    Args(5, 1);
    EXPECT_EQ(CallCapture(VSync_WaitCount), "");

    Ram_Fill(ram, 0x80100000, 0xFF, 32);
    // Three words from 0x80100004 cover 04, 08 and 0C. The words at 00 and 10 keep their 0xFF
    // fill, showing that the clear stays inside its range.
    Args(0x80100004, 3);
    Call(ClearWords);
    EXPECT_EQ(R32(0x80100000), 0xFFFFFFFFu);
    EXPECT_EQ(R32(0x80100004), 0u);
    EXPECT_EQ(R32(0x8010000C), 0u);
    EXPECT_EQ(R32(0x80100010), 0xFFFFFFFFu);
}

// The dormant dispatchers and the mask words of the interrupt manager:
// Intr_Dispatch calls the routine of each of the 11 sources pending in
// status and mask, lowest first, and clears just those status bits;
// Dma_Dispatch calls channels 0-6 whose flag bit (24 + channel) is set;
// the handler setter sets and clears the source's mask bit and the DMA
// callback setter the channel's enable bit (16 + channel); stop and
// restart save, clear and restore the words; the start clears them and
// answers the manager's address; the root counters' count word is cleared.
std::vector<uint32_t> g_order;
// The template number labels a handler, giving each mapped address its own routine to log. It need
// not equal the source or channel the handler is installed for.
template <uint32_t N>
void Numbered(uint8_t*, CpuState&) {
    g_order.push_back(N);
}

TEST_F(InterruptsTest, TheDormantDispatchersAndTheMaskWords) {
    constexpr uint32_t STAT = 0x1F801070, MASK = 0x1F801074, DICR = 0x1F8010F4;
    Core_MapFunction(0x80040000, Numbered<0>);
    Core_MapFunction(0x80040010, Numbered<3>);
    Core_MapFunction(0x80040020, Numbered<10>);
    Core_MapFunction(0x80040030, Numbered<11>);
    Core_MapFunction(0x80040040, Numbered<5>);
    W32(INTR_HANDLER_WORDS + 0, 0x80040000);
    W32(INTR_HANDLER_WORDS + 12, 0x80040010);
    W32(INTR_HANDLER_WORDS + 40, 0x80040020);
    W32(INTR_HANDLER_WORDS + 44, 0x80040030);  // the word past the 11
    W32(INTR_HANDLER_WORDS + 20, 0x80040040);
    // Source 5 is pending but masked off, and bit 11 is set in both words but lies past the last
    // source. Neither is called, and both status bits stay set.
    W32(STAT, (1u << 0) | (1u << 3) | (1u << 5) | (1u << 10) | (1u << 11));
    W32(MASK, (1u << 0) | (1u << 3) | (1u << 10) | (1u << 11));
    g_order.clear();
    Call(Intr_Dispatch);
    EXPECT_EQ(g_order, (std::vector<uint32_t>{0, 3, 10}));
    EXPECT_EQ(R32(STAT), (1u << 5) | (1u << 11));

    W32(DMA_CALLBACK_WORDS + 0, 0x80040000);
    W32(DMA_CALLBACK_WORDS + 24, 0x80040010);
    W32(DMA_CALLBACK_WORDS + 28, 0x80040020);
    // Bits 24 and 30 stand for channels 0 and 6. Channel 6 has its callback at offset 24 and
    // carries the label 3, so the 3 in the expected order means channel 6.
    W32(DICR, (1u << 24) | (1u << 30) | (1u << 31));
    g_order.clear();
    Call(Dma_Dispatch);
    EXPECT_EQ(g_order, (std::vector<uint32_t>{0, 3})) << "channels 0 and 6; 7 is not dispatched";

    // The handler setter stores nothing until the flag is set, so the mask checks below depend on
    // this line.
    W16(INTR_STARTED_FLAG, 1);
    W32(MASK, 0);
    Args(2, 0x80040000);
    Call(Intr_SetHandler);
    EXPECT_EQ(R32(MASK), 1u << 2);
    Args(2, 0);
    Call(Intr_SetHandler);
    EXPECT_EQ(R32(MASK), 0u);
    W32(DICR, 0);
    Args(5, 0x80040000);
    Call(Dma_SetCallback);
    EXPECT_EQ(R32(DICR), 1u << 21);
    Args(5, 0);
    Call(Dma_SetCallback);
    EXPECT_EQ(R32(DICR), 0u);

    W32(MASK, 0x7F);
    W32(STAT, 0x15);
    // The stop must come before the restart: it saves the mask 0x7F before clearing it, and the
    // restart brings that saved value back.
    EXPECT_NE(CallCapture(Intr_Stop).find("B-Call: 0x18"), std::string::npos);
    EXPECT_EQ(R32(MASK), 0u);
    EXPECT_EQ(R32(STAT), 0u);
    EXPECT_NE(CallCapture(Intr_Restart).find("B-Call: 0x19 (a0=0x8007507C)"), std::string::npos);
    EXPECT_EQ(R32(MASK), 0x7Fu);

    W32(INTERRUPT_FUNCTION_TABLE_PTR, TABLE);
    W32(TABLE + 8, 0x80040040);
    // With the flag still at 1 the start would return 0 at once and leave the mask and status
    // words as they are.
    W16(INTR_STARTED_FLAG, 0);
    W32(MASK, 0x7F);
    W32(STAT, 0x15);
    Args(0);
    const std::string out = CallCapture(Intr_Start);
    EXPECT_NE(out.find("B-Call: 0x19 (a0=0x8007507C)"), std::string::npos) << out;
    EXPECT_EQ(Result(), INTR_STARTED_FLAG);
    EXPECT_EQ(R32(MASK), 0u);
    EXPECT_EQ(R32(STAT), 0u);

    W32(0x80076144, 0x1F801100);
    // The count is the first word of a counter's registers: 0x1F801100 + 16 * 1 for counter 1, and
    // 0x1F801120 for counter 2.
    W32(0x1F801110, 0x1234);
    Args(1, 1000, 0x58);
    Call(RCnt_Set);
    EXPECT_EQ(R32(0x1F801110), 0u) << "the count word cleared";
    W32(0x1F801120, 0x1234);
    Args(2);
    Call(RCnt_Reset);
    EXPECT_EQ(R32(0x1F801120), 0u);
}

}  // namespace
