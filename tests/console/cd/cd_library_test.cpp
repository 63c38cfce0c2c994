#include <string>
#include <vector>

#include "console/cd/cd_library.h"
#include "console/cd/stream_ring.h"
#include "console/system/interrupts.h"
#include "console/system/vsync.h"
#include "core/cd_emulation.h"
#include "core/disc_image.h"
#include "core/function_map.h"
#include "platform/system/zeri_system.h"
#include "tests/support/guest_fixture.h"
#include "tools/lib/disc_writer.h"

namespace {

constexpr uint32_t DEST = 0x80100000;
constexpr uint32_t REQUEST = 0x801B0000;

// What a routine reached through the function map was called with.
struct Recorded {
    uint32_t a0, a1;
};
std::vector<Recorded> g_calls;
void Recorder(uint8_t*, CpuState& cpu) { g_calls.push_back({cpu[A0], cpu[A1]}); }

size_t Count(const std::string& text, const std::string& what) {
    size_t n = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
    return n;
}

// A raw image of n sectors whose data bytes are all the sector's number.
struct CdTest : GuestFixture {
    TempDir dir{"dm_cd"};
    void OpenImage(uint32_t sectors) {
        std::vector<uint8_t> iso(size_t(sectors) * tools::ISO_SECTOR);
        for (uint32_t s = 0; s < sectors; ++s)
            for (uint32_t i = 0; i < tools::ISO_SECTOR; ++i) iso[size_t(s) * tools::ISO_SECTOR + i] = uint8_t(s + (i == 0 ? 0x80 : 0));
        ASSERT_TRUE(tools::WriteFileBytes(dir.File("disc.bin"), tools::WrapIsoToRaw(iso)));
        ASSERT_TRUE(Disc_Open(dir.File("disc.bin").c_str()));
    }
    void TearDown() override {
        Disc_Close();
        GuestFixture::TearDown();
    }
    uint32_t Read(uint32_t n, uint32_t dst) {
        Args(n, dst, 128);
        Call(ReadDiscSectors);
        return Result();
    }
};

TEST_F(CdTest, PositionConversions) {
    struct Case {
        int32_t sector;
        uint8_t m, s, f;
    };
    for (const Case& c : std::vector<Case>{{0, 0x00, 0x02, 0x00}, {16, 0x00, 0x02, 0x16}, {74, 0x00, 0x02, 0x74},
                                           {75, 0x00, 0x03, 0x00}, {4349, 0x00, 0x59, 0x74}, {4350, 0x01, 0x00, 0x00}, {4351, 0x01, 0x00, 0x01},
                                           {333000 - 150, 0x74, 0x00, 0x00}}) {
        SCOPED_TRACE(c.sector);
        W8(DEST + 3, 0xAB);
        Args(uint32_t(c.sector), DEST);
        Call(LbaToMsf);
        EXPECT_EQ(ReadBytes(DEST, 4), (std::vector<uint8_t>{c.m, c.s, c.f, 0xAB})) << "byte 3 untouched";
        Args(DEST);
        Call(MsfToLba);
        EXPECT_EQ(int32_t(Result()), c.sector);
    }
}

// A damaged directory record may hold any position: the console's 32-bit
// add of the lead-in wraps, and the conversion goes on from the wrapped sum
// (the sanitizer build reports a signed overflow here otherwise).
TEST_F(CdTest, PositionsNearTheTopOfTheRangeWrapAsTheConsolesAdd) {
    auto bcd = [](uint64_t v) { return uint8_t(((v / 10) % 10) << 4 | (v % 10)); };
    for (uint32_t sector : {0x7FFFFF69u, 0x7FFFFF6Au, 0x7FFFFFFFu, 0x80000000u, 0xFFFFFF6Au, 0xFFFFFFFFu}) {
        SCOPED_TRACE(sector);
        const uint64_t frames = (uint64_t(sector) + 150) % (uint64_t(1) << 32);
        W8(DEST + 3, 0xAB);
        Args(sector, DEST);
        Call(LbaToMsf);
        EXPECT_EQ(ReadBytes(DEST, 4),
                  (std::vector<uint8_t>{bcd(frames / 4500), bcd(frames / 75 % 60), bcd(frames % 75), 0xAB}));
    }
}

TEST_F(CdTest, ReadDiscSectorsReadsFromTheCurrentPositionAndMarksOnlyItsRequest) {
    OpenImage(40);
    CurrentLba = 20;
    // A count of 0 reads one sector.
    EXPECT_EQ(Read(0, DEST), 1u);
    EXPECT_EQ(R8(DEST), 0x80 + 20);
    EXPECT_EQ(R8(DEST + 1), 20u);
    EXPECT_EQ(R8(DEST + 2048), 0u);
    EXPECT_EQ(CurrentLba, 21);
    EXPECT_EQ(Read(3, DEST), 1u);
    EXPECT_EQ(R8(DEST + 2 * 2048 + 5), 23u);
    EXPECT_EQ(CurrentLba, 24);

    // The head request is done only when this read filled its buffer.
    W32(CD_CURRENT_REQUEST_WORD, REQUEST);
    W32(REQUEST + 12, DEST);
    CurrentLba = 5;
    Read(1, 0x80120000);
    EXPECT_EQ(R8(REQUEST + 36), 0u) << "a read into another buffer leaves the request alone";
    Read(1, DEST);
    EXPECT_EQ(R8(REQUEST + 36), 1u);
    // An empty head slot: nothing is written at address 36.
    W32(CD_CURRENT_REQUEST_WORD, 0);
    W8(0x80000024, 0x77);
    Read(1, DEST);
    EXPECT_EQ(R8(0x80000024), 0x77u);
}

TEST_F(CdTest, ReadsStayInsideRamAndTheImage) {
    OpenImage(8);
    // Past the image's end the destination keeps its bytes.
    CurrentLba = 6;
    Ram_Fill(ram, DEST, 0xCC, 4 * 2048);
    EXPECT_EQ(Read(4, DEST), 1u);
    EXPECT_EQ(R8(DEST + 1), 6u);
    EXPECT_EQ(R8(DEST + 2048 + 1), 7u);
    EXPECT_EQ(R8(DEST + 2 * 2048), 0xCCu);
    EXPECT_EQ(R8(DEST + 3 * 2048 + 100), 0xCCu);
    // A huge count at the top of RAM is cut at the end of RAM (the test
    // runs under the address sanitizer).
    CurrentLba = 5;
    EXPECT_EQ(Read(0xFFFFFFFF, 0x801FFC00), 1u);
    EXPECT_EQ(R8(0x801FFC00), 0x85u);
    EXPECT_EQ(R8(0x801FFFFF), 5u);
    EXPECT_EQ(R8(0x80000000), 0u) << "nothing wraps round to the bottom of RAM";
    EXPECT_EQ(CurrentLba, 6);
}

TEST_F(CdTest, NoImageMeansTheReadFails) {
    Disc_Close();
    W32(CD_CURRENT_REQUEST_WORD, REQUEST);
    W32(REQUEST + 12, DEST);
    CurrentLba = 3;
    EXPECT_EQ(Read(1, DEST), 0u);
    EXPECT_EQ(R8(REQUEST + 36), 0u);
    EXPECT_EQ(CurrentLba, 3);
    Args(DEST, 2);
    Call(ReadDiscSectorsPlain);
    EXPECT_EQ(Result(), 0u);
    EXPECT_EQ(CurrentLba, 3);
}

TEST_F(CdTest, ThePlainReadUsesTheSameLoop) {
    OpenImage(10);
    CurrentLba = 2;
    Args(DEST, 2);
    Call(ReadDiscSectorsPlain);
    EXPECT_EQ(Result(), 0u);
    EXPECT_EQ(R8(DEST + 2048 + 9), 3u);
    EXPECT_EQ(CurrentLba, 4);
}

TEST_F(CdTest, StatusAndCallbackWords) {
    Ram_Fill(ram, CD_RESULT_AREA, 0x5A, 8);
    Args(0, 0);
    Call(Cd_TakeStatus);
    EXPECT_EQ(Result(), 0u);
    EXPECT_EQ(R32(CD_RESULT_AREA), 1u);
    EXPECT_EQ(R32(CD_RESULT_AREA + 4), 0x5A5A5A5Au);
    Args(0, DEST);
    Call(Cd_TakeStatus);
    EXPECT_EQ(ReadBytes(DEST, 8), (std::vector<uint8_t>{1, 0, 0, 0, 0x5A, 0x5A, 0x5A, 0x5A}));

    W32(CD_CALLBACK_WORD, 0x11111111);
    Args(0x80022222);
    Call(Cd_SetCallbackWord);
    EXPECT_EQ(Result(), 0x11111111u);
    EXPECT_EQ(R32(CD_CALLBACK_WORD), 0x80022222u);

    StartCapture();
    Call(Cd_Start);
    std::string out = EndCapture();
    EXPECT_EQ(out, "DM_CdLastCom\nDMCD_CdSyncCallback r4 : <0x8004F3C8>\nDMCD_CdReadyCallback r4 : <0x8004F3F0>\n");
    EXPECT_EQ(Result(), 1u);
    EXPECT_EQ(R32(CD_CALLBACK_WORD), 0x8004F3A0u);
    EXPECT_EQ(CdSyncCallbackAddress, 0x8004F3C8u);
    EXPECT_EQ(CdReadyCallbackAddress, 0x8004F3F0u);

    Call(Cd_EventReady);
    EXPECT_EQ(cpu[A0], 0xF0000003u);
    EXPECT_EQ(cpu[A1], 32u);
    cpu[A0] = 0;
    Call(Cd_EventDone);
    EXPECT_EQ(cpu[A0], 0xF0000003u);
    EXPECT_EQ(cpu[A1], 64u);
}

TEST_F(CdTest, TracedStubs) {
    struct Stub {
        HostFunction fn;
        const char* trace;
        uint32_t v0;
    };
    const std::vector<Stub> stubs = {
        {DM_CdMode, "DM_CdMode\n", 0},         {DM_CdLastCom, "DM_CdLastCom\n", 1},
        {CdFlush, "CdFlush\n", 0},             {DM_CdIntstr, "DM_CdIntstr\n", 0},
        {Cd_VolumeInit, "[SPU] HW Init done\n", 0}, {Cd_TraceStubZero, "sub_8004EFD4\n", 0},
        {Cd_TraceStubOne, "sub_8004CEBC\n\nsub_8004EFD4\n", 1},
    };
    for (const Stub& s : stubs) {
        cpu[V0] = 0x99;
        EXPECT_EQ(CallCapture(s.fn), s.trace);
        EXPECT_EQ(Result(), s.v0) << s.trace;
    }
    Args(0x1234);
    EXPECT_EQ(CallCapture(CD_cw_8004DBE0), "[CD_cw_8004DBE0] cmd=0x34\n");
    EXPECT_EQ(Result(), 1u);
    Args(0, DEST);
    EXPECT_EQ(CallCapture(CdWaitForCompletion), "-->CdWaitForCompletion\n");
    EXPECT_EQ(R8(DEST), 2u);
    Args(0x80031234);
    EXPECT_EQ(CallCapture(DMCD_CdSyncCallback), "DMCD_CdSyncCallback r4 : <0x80031234>\n");
    EXPECT_EQ(CdSyncCallbackAddress, 0x80031234u);
}

TEST_F(CdTest, CommandEntryGoesToTheEmulation) {
    // Set position, then get position, through the library's entry.
    W8(DEST, 0x00);
    W8(DEST + 1, 0x02);
    W8(DEST + 2, 0x16);
    Args(2, DEST, 0);
    Call(CdControl);
    EXPECT_EQ(Result(), 1u);
    EXPECT_EQ(CurrentLba, 16);
    Args(0x11, DEST + 8, 0);
    Call(CdControl);
    EXPECT_EQ(ReadBytes(DEST + 8, 4), (std::vector<uint8_t>{0x00, 0x02, 0x16, 1}));
}

TEST_F(CdTest, TheTranslatedCommandWait) {
    // A completion byte set: its result area is copied, the byte cleared.
    Ram_Fill(ram, CD_RESULT_AREA2, 0x42, 8);
    W8(CD_INTR_BYTES + 2, 3);
    cpu[V0] = 100;
    Args(0, DEST);
    Call(Cd_WaitCommandDone);
    EXPECT_EQ(Result(), 3u);
    EXPECT_EQ(R8(CD_INTR_BYTES + 2), 0u);
    EXPECT_EQ(R32(DEST + 4), 0x42424242u);
    EXPECT_EQ(R32(CD_WAIT_DEADLINE), 580u);
    // Nothing done and a non-zero mode: 0 at once.
    Args(1, DEST);
    Call(Cd_WaitCommandDone);
    EXPECT_EQ(Result(), 0u);
    // Nothing done, blocking mode: the wait gives up with -1 after its passes.
    Args(0, DEST);
    Call(Cd_WaitCommandDone);
    EXPECT_EQ(Result(), 0xFFFFFFFFu);
    EXPECT_EQ(R8(CD_INTR_BYTES), 2u) << "the register set-up ran";
}

TEST_F(CdTest, TheTranslatedReadHandlerCountsSectorsAndEnds) {
    W32(CD_READ_BUFFER, DEST);
    W32(CD_READ_SECTOR_WORDS, 512);
    W32(CD_READ_LEFT, 2);
    W32(CD_CALLBACK_WORD2, 0x80033330);
    StartCapture();
    Args(1);
    Call(Cd_ReadSectorHandler);
    EXPECT_EQ(R32(CD_READ_BUFFER), DEST + 2048);
    EXPECT_EQ(R32(CD_READ_LEFT), 1u);
    Args(1);
    Call(Cd_ReadSectorHandler);
    std::string out = EndCapture();
    EXPECT_EQ(R32(CD_READ_LEFT), 0u);
    EXPECT_EQ(R32(CD_CALLBACK_WORD), 0x80033330u) << "the callback words come back at the end";
    EXPECT_NE(out.find("sub_8004F418"), std::string::npos);
}

// The results of the small entries, each over a v0 that held something
// else: the callback setters and the status take 0, the epilogue fragment
// 1 (with ra from sp + 16 and 24 bytes of stack popped), the DMA callback
// stub 0; a read without an image fails with 0.
TEST_F(CdTest, TheSmallEntriesLeaveTheirResults) {
    struct Entry {
        HostFunction fn;
        uint32_t v0;
    };
    cpu[SP] = 0x801F0000;
    W32(0x801F0000 + 16, 0x80045678);
    for (const Entry& e : {Entry{DMCD_CdSyncCallback, 0}, Entry{DMCD_CdReadyCallback, 0}, Entry{Cd_TakeStatus, 0},
                           Entry{Cd_DmaCallbackStub, 0}, Entry{ReadDiscSectors, 0}, Entry{Cd_TraceStub, 0x5A5A5A5A},
                           Entry{CD_cw_8004DBE0, 1}, Entry{CdWaitForCompletion, 0}, Entry{Cd_WaitDmaIdle, 0}}) {
        cpu[V0] = 0x5A5A5A5A;
        Args(0x80031234, 0, 0);
        CallCapture(e.fn);
        EXPECT_EQ(Result(), e.v0);
    }
    EXPECT_EQ(CdReadyCallbackAddress, 0x80031234u);
    cpu[V0] = 0x5A5A5A5A;
    Call(Cd_ReturnOneTail);
    EXPECT_EQ(Result(), 1u);
    EXPECT_EQ(cpu[RA], 0x80045678u);
    EXPECT_EQ(cpu[SP], 0x801F0000u + 24);
}

// The library's dormant reset: the callback words 0x8006F478..0x8006F47F,
// the last status and mode 0x8006F488 and 0x8006F48C and the ten words from
// 0x8006F758 are cleared (not the word after them), the VSync hook is taken
// and cleared, and the interrupt handler 0x8004F0C4 is installed for
// interrupt 2 through the interrupt-callback setter.
struct CdResetTest : GuestFixture {
    static constexpr uint32_t TABLE = 0x80077000, SETTER = 0x80040000;
    void SetUp() override {
        GuestFixture::SetUp();
        g_calls.clear();
        Core_ClearFunctionMap();
        W32(INTERRUPT_FUNCTION_TABLE_PTR, TABLE);
        W32(TABLE + 8, SETTER);
        Core_MapFunction(SETTER, Recorder);
        for (uint32_t a = 0x8006F478; a < 0x8006F490; a += 4) W32(a, 0x5A5A5A5A);
        for (uint32_t i = 0; i < 11; ++i) W32(0x8006F758 + 4 * i, 0x5A5A5A5A);
        Args(0x80031234);
        Call(SetVSyncCallback);
        ASSERT_NE(VSyncHook.load(), nullptr);
    }
    void TearDown() override {
        Args(0);
        Call(SetVSyncCallback);
        Core_ClearFunctionMap();
        GuestFixture::TearDown();
    }
    void ExpectReset() {
        for (uint32_t a : {0x8006F478u, 0x8006F47Cu, 0x8006F488u, 0x8006F48Cu}) EXPECT_EQ(R32(a), 0u) << std::hex << a;
        EXPECT_EQ(R32(0x8006F480), 0x5A5A5A5Au) << "the read-end word is not a state word";
        EXPECT_EQ(R32(0x8006F484), 0x5A5A5A5Au) << "the message level stays";
        for (uint32_t i = 0; i < 10; ++i) EXPECT_EQ(R32(0x8006F758 + 4 * i), 0u) << "word " << i;
        EXPECT_EQ(R32(0x8006F758 + 40), 0x5A5A5A5Au) << "only ten words";
        EXPECT_EQ(VSyncHook.load(), nullptr);
        ASSERT_EQ(g_calls.size(), 1u);
        EXPECT_EQ(g_calls[0].a0, 2u);
        EXPECT_EQ(g_calls[0].a1, 0x8004F0C4u);
    }
};

TEST_F(CdResetTest, InstallInterruptClearsTheStateWordsAndInstallsTheHandler) {
    Call(Cd_InstallInterrupt);
    ExpectReset();
}

// The full reset does the same, prints two game messages, initialises the
// registers and issues command 1 (status) again while the status byte has
// bit 0x10 and the retries are below the limit word 0x8006F494.
TEST_F(CdResetTest, InitBodyResetsThenRetriesTheStatusCommandUpToTheLimit) {
    struct Case {
        uint8_t status;
        uint32_t limit;
        size_t commands;
    };
    const Case cases[] = {{0x02, 5, 1}, {0x12, 1, 1}, {0x12, 3, 3}, {0x10, 5, 5}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "status " << int(c.status) << " limit " << c.limit);
        if (!g_calls.empty()) SetUp();
        W8(0x80076498, c.status);  // the emulation leaves the status byte as RAM holds it
        W32(0x8006F494, c.limit);
        W8(0x8006F754, 0x77);
        StartCapture();
        Call(Cd_InitBody);
        std::string out = EndCapture();
        ExpectReset();
        EXPECT_EQ(Count(out, "Unhandled command 0x01"), c.commands) << out;
        EXPECT_EQ(Count(out, "Unhandled command"), c.commands) << "only the status command: " << out;
        EXPECT_EQ(Count(out, "[GAME] "), 2u) << out;
        EXPECT_EQ(R8(0x8006F754), 2u) << "the register set-up ran";
        EXPECT_EQ(Result(), 1u);
    }
}

// The register set-up: the reset pattern 2, 3, 32 through the index and
// request registers (the index left 0, so the wait on its low bits ends),
// the three interrupt and completion bytes cleared and then 0x8006F754 := 2,
// 4901 into the delay register.
TEST_F(CdTest, TheRegisterSetUpLeavesItsPattern) {
    Ram_Fill(ram, CD_INTR_BYTES, 0x77, 3);
    W32(0x1F801018, 0);
    Call(Cd_HwInitRegisters);
    EXPECT_EQ(R8(0x1F801800), 0u);
    EXPECT_EQ(R8(0x1F801803), 32u);
    EXPECT_EQ(R8(0x8006F754), 2u);
    EXPECT_EQ(R8(0x8006F755), 0u);
    EXPECT_EQ(R8(0x8006F756), 0u);
    EXPECT_EQ(R32(0x1F801018), 4901u);
}

// The wait's other completion byte: 0x8006F755 set copies the 8 bytes at
// 0x80076498 and clears the byte; the game message of a timeout is printed
// only at a message level above 0.
TEST_F(CdTest, TheCommandWaitsReadyByteAndItsTimeoutMessage) {
    Ram_Fill(ram, CD_RESULT_AREA, 0x37, 8);
    W8(CD_INTR_BYTES + 2, 0);
    W8(CD_INTR_BYTES + 1, 5);
    Args(0, DEST);
    Call(Cd_WaitCommandDone);
    EXPECT_EQ(Result(), 5u);
    EXPECT_EQ(R8(CD_INTR_BYTES + 1), 0u);
    EXPECT_EQ(R32(DEST), 0x37373737u);
    EXPECT_EQ(R32(DEST + 4), 0x37373737u);
    for (int32_t level : {0, 1}) {
        W32(0x8006F484, uint32_t(level));
        W32(CD_WAIT_NAME, 0);
        Ram_Fill(ram, CD_INTR_BYTES, 0, 3);
        Args(0, DEST);
        std::string out = CallCapture(Cd_WaitCommandDone);
        EXPECT_EQ(Result(), 0xFFFFFFFFu);
        EXPECT_EQ(out.find("[GAME] ") != std::string::npos, level > 0) << level << ": " << out;
    }
}

// The issuer tails: the command write with the completion routine word set
// aside and put back; v0 = 1.
TEST_F(CdTest, TheIssuerTailsKeepTheCallbackWord) {
    for (HostFunction fn : {Cd_IssueRetryTail, Cd_IssueCommandTail}) {
        W32(0x8006F478, 0x80034560);
        cpu[V0] = 0;
        Args(0x1B);
        EXPECT_EQ(CallCapture(fn), "[CD_cw_8004DBE0] cmd=0x1B\n");
        EXPECT_EQ(R32(0x8006F478), 0x80034560u);
        EXPECT_EQ(Result(), 1u);
    }
}

// The DMA-callback stub completes the ring's sector: the slot at the read
// index gets status 2 and the read index takes the write index.
TEST_F(CdTest, TheDmaCallbackStubCompletesTheStreamSector) {
    constexpr uint32_t RING = 0x80120000;
    W32(0x801DEF58, RING);
    W32(0x801BA2DC, 1);
    W32(0x801BA2D8, 3);
    W16(RING + 32, 0);
    W32(0x8009DEE8, 0);
    Args(0x80031234);
    Call(Cd_DmaCallbackStub);
    EXPECT_EQ(R16(RING + 32), 2u);
    EXPECT_EQ(R32(0x801BA2DC), 3u);
    EXPECT_EQ(Result(), 0u);
}

// The read handler's end: the callback words come back, command 9 (pause)
// goes to the emulation, and the read-end routine 0x8006F480 is called
// with a0 = 2 when every sector came, 5 when some are outstanding, and a1
// the result area 0x80076498. Kind 1 with no sectors left ends too.
TEST_F(CdTest, TheReadHandlersEndCallsTheReadEndRoutine) {
    struct Case {
        uint32_t kind, left, a0;
    };
    const Case cases[] = {{1, 0, 2}, {1, 1, 2}, {3, 2, 5}};
    Core_ClearFunctionMap();
    Core_MapFunction(0x80033400, Recorder);
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "kind " << c.kind << " left " << c.left);
        g_calls.clear();
        W32(CD_READ_BUFFER, DEST);
        W32(CD_READ_SECTOR_WORDS, 512);
        W32(CD_READ_LEFT, c.left);
        W32(0x8006F47C, 0x80033330);
        W32(0x8006F478, 0);
        W32(0x8006F480, 0x80033400);
        Args(c.kind);
        std::string out = CallCapture(Cd_ReadSectorHandler);
        EXPECT_EQ(out.find("Unhandled"), std::string::npos) << out;
        EXPECT_EQ(R32(0x8006F478), 0x80033330u);
        EXPECT_EQ(R32(CD_READ_BUFFER), c.kind == 1 && c.left > 0 ? DEST + 2048 : DEST);
        ASSERT_EQ(g_calls.size(), 1u);
        EXPECT_EQ(g_calls[0].a0, c.a0);
        EXPECT_EQ(g_calls[0].a1, 0x80076498u);
    }
    Core_ClearFunctionMap();
}

// The streaming ring's sector handler: a frame's first sector (its header's
// sector 0, type 352, the filtered channel) clears the first word of the
// slots its frame will fill, from the slot at the write index on and round
// to the ring's first slot, and never a word past the ring.
struct StreamRingTest : GuestFixture {};

TEST_F(StreamRingTest, AFramesFirstSectorClearsItsSlotsInsideTheRing) {
    constexpr uint32_t RING = 0x80120000, HEADER = 0x80121000;
    W32(STREAM_RING_BASE_WORD, RING);
    W32(0x801BA2E8, 4);                // four slots
    W32(STREAM_WRITE_INDEX, 2);
    W32(0x801BA2E0, HEADER);           // headers from the second buffer
    W16(0x801BA2E4, 1);                // channel 1
    for (uint32_t k = 0; k < 5; ++k) W32(RING + 32 * k, k == 2 ? 0 : 0x11111111u);  // slot 2 free; k = 4 is past the ring
    W16(HEADER + 4, 352);
    W16(HEADER + 6, 1);
    W16(HEADER + 8, 0);                // the frame's first sector
    W16(HEADER + 10, 3);               // of three
    W32(HEADER, 0x22222222);
    Call(Stream_SectorHandler);
    EXPECT_EQ(R32(RING + 32 * 2), 0u) << "the header's slot";
    EXPECT_EQ(R32(RING + 32 * 3), 0u);
    EXPECT_EQ(R32(RING + 32 * 0), 0u) << "round to the first slot";
    EXPECT_EQ(R32(RING + 32 * 1), 0x11111111u) << "not the frame's";
    EXPECT_EQ(R32(RING + 32 * 4), 0x11111111u) << "nothing past the ring";
    EXPECT_EQ(R32(STREAM_WRITE_INDEX), 3u);
    EXPECT_EQ(R32(STREAM_BUSY_WORD), 0u);
}


// The ring's small routines: the word copy takes exactly its count, the
// clear the first word of each of its count slots (nothing for 0), and the
// completion calls a set stream callback once per sector and clears the
// busy word.
TEST_F(StreamRingTest, CopyClearAndCompletion) {
    constexpr uint32_t SRC = 0x80120000, DST = 0x80121000, RING = 0x80122000;
    for (uint32_t i = 0; i < 8; ++i) W32(SRC + 4 * i, 0x1000 + i);
    Ram_Fill(ram, DST, 0xEE, 32);
    Args(DST, SRC, 3);
    Call(Cd_CopyWords);
    EXPECT_EQ(R32(DST), 0x1000u);
    EXPECT_EQ(R32(DST + 8), 0x1002u);
    EXPECT_EQ(R32(DST + 12), 0xEEEEEEEEu);

    for (uint32_t k = 0; k < 4; ++k) {
        W32(RING + 32 * k, 0x11111111);
        W32(RING + 32 * k + 4, 0x22222222);
    }
    Args(RING, 0);
    Call(StreamRing_Clear);
    EXPECT_EQ(R32(RING), 0x11111111u) << "nothing for a count of 0";
    Args(RING + 32, 2);
    Call(StreamRing_Clear);
    EXPECT_EQ(R32(RING), 0x11111111u);
    EXPECT_EQ(R32(RING + 32), 0u);
    EXPECT_EQ(R32(RING + 64), 0u);
    EXPECT_EQ(R32(RING + 96), 0x11111111u) << "two slots only";
    EXPECT_EQ(R32(RING + 36), 0x22222222u) << "only the first word of a slot";

    g_calls.clear();
    Core_ClearFunctionMap();
    Core_MapFunction(0x80033500, Recorder);
    W32(0x801DEF58, RING);
    W32(0x8009DEE8, 0x80033500);
    W32(0x80180134, 1);
    W32(0x801BA2DC, 2);
    W32(0x801BA2D8, 3);
    Call(CompleteStreamSector);
    EXPECT_EQ(R16(RING + 64), 2u);
    EXPECT_EQ(R32(0x801BA2DC), 3u);
    EXPECT_EQ(R32(0x80180134), 0u);
    Call(CompleteStreamSector);
    EXPECT_EQ(g_calls.size(), 2u) << "once per sector";
    Core_ClearFunctionMap();
    W32(0x8009DEE8, 0);
}

// The DMA set-up of a channel: the channel's enable bit (bit 3 of its four
// in the control register 0x1F8010F0), then its address, block size and
// count, and control words at 0x1F801080 + 16 x channel; a busy bit that
// stays set is waited for and reported.
TEST_F(StreamRingTest, TheDmaSetUpWritesTheChannelsRegisters) {
    constexpr uint32_t CH3 = 0x1F801080 + 16 * 3;
    W32(0x1F8010F0, 0x00000001);
    W32(CH3 + 8, 0);
    cpu[SP] = TEST_STACK;
    StackArg(0, 0x11000000);
    cpu[V0] = 0x5A5A5A5A;
    Args(3, 0x80120000, 0x12345, 5);  // the block size's low 16 bits
    std::string out = CallCapture(Cd_StartDma);
    EXPECT_EQ(out, "");
    EXPECT_EQ(R32(0x1F8010F0), 0x00008001u);
    EXPECT_EQ(R32(CH3 + 0), 0x80120000u);
    EXPECT_EQ(R32(CH3 + 4), (5u << 16) | 0x2345u);
    EXPECT_EQ(R32(CH3 + 8), 0x11000000u);
    EXPECT_EQ(Result(), 0u);
    W32(CH3 + 8, 0x01000000);  // busy, and it stays so
    Args(3, 0x80120000, 8, 5);
    out = CallCapture(Cd_StartDma);
    EXPECT_NE(out, "");
    EXPECT_EQ(R32(CH3 + 8), 0x11000000u);
}

// The dormant sector handler's roles: busy (word 0x80180134 = 1), it
// returns at once; with a second buffer whose DMA (channel 3) still runs,
// it only counts the sector; otherwise it takes the header through the DMA
// set-up (channel 3, the slot, 8 words, 1 block), moves the write index
// and, on a frame's last sector, calls the stream callback; the busy word
// ends 0.
// A frame of one sector is complete with its first: the stream callback
// runs once; with no callback stored nothing is called.
TEST_F(StreamRingTest, AFrameOfOneSectorIsCompleteWithIt) {
    constexpr uint32_t RING = 0x80120000, HEADER = 0x80121000;
    Core_ClearFunctionMap();
    Core_MapFunction(0x80033600, Recorder);
    for (uint32_t callback : {0x80033600u, 0u}) {
        SCOPED_TRACE(callback);
        g_calls.clear();
        W32(STREAM_RING_BASE_WORD, RING);
        W32(0x801BA2E8, 4);
        W32(STREAM_WRITE_INDEX, 1);
        W32(0x801BA2E0, HEADER);
        W16(0x801BA2E4, 1);
        W32(RING + 32, 0);
        W16(HEADER + 4, 352);
        W16(HEADER + 6, 1);
        W16(HEADER + 8, 0);   // sector 0
        W16(HEADER + 10, 1);  // of one
        W32(0x8009DEE8, callback);
        std::string out = CallCapture(Stream_SectorHandler);
        EXPECT_EQ(g_calls.size(), callback != 0 ? 1u : 0u);
        EXPECT_EQ(out, "") << "no call of address 0";
        EXPECT_EQ(R32(STREAM_WRITE_INDEX), 2u);
    }
    W32(0x8009DEE8, 0);
    Core_ClearFunctionMap();
}

TEST_F(StreamRingTest, TheSectorHandlersRoles) {
    constexpr uint32_t RING = 0x80120000, CH3 = 0x1F801080 + 16 * 3, COUNTER = 0x801BA2EC;
    W32(STREAM_RING_BASE_WORD, RING);
    W32(0x801BA2E8, 4);
    W32(STREAM_WRITE_INDEX, 1);
    W16(0x801BA2E4, 2);  // channel 2
    W32(COUNTER, 0);
    // The header as the drive would have put it into slot 1: the last of a
    // frame of two sectors.
    const uint32_t slot = RING + 32;
    W16(slot + 0, 0);
    W16(slot + 4, 352);
    W16(slot + 6, 2);
    W16(slot + 8, 1);
    W16(slot + 10, 2);
    W32(0x80180134, 1);
    Call(Stream_SectorHandler);
    EXPECT_EQ(R32(STREAM_WRITE_INDEX), 1u) << "busy: nothing";

    W32(0x80180134, 0);
    W32(0x801BA2E0, 0x80121000);
    W32(CH3 + 8, 0x01000000);
    Call(Stream_SectorHandler);
    EXPECT_EQ(R32(COUNTER), 1u);
    EXPECT_EQ(R32(STREAM_WRITE_INDEX), 1u);
    EXPECT_EQ(R32(0x80180134), 0u) << "counting only";

    // The drive programmed for the header (index register 0, request
    // 0x80), the header through the DMA set-up, the callback on the frame's
    // last sector while the busy word is 1.
    W32(0x801BA2E0, 0);
    W32(CH3 + 8, 0);
    W8(0x1F801800, 0x55);
    W8(0x1F801803, 0x55);
    g_calls.clear();
    Core_ClearFunctionMap();
    static uint32_t busyInCallback;
    busyInCallback = 0;
    Core_MapFunction(0x80033600, [](uint8_t* r, CpuState& c) {
        busyInCallback = Ram_Read32(r, 0x80180134);
        Recorder(r, c);
    });
    W32(0x8009DEE8, 0x80033600);
    Call(Stream_SectorHandler);
    EXPECT_EQ(R8(0x1F801800), 0u);
    EXPECT_EQ(R8(0x1F801803), 0x80u);
    EXPECT_EQ(R32(CH3 + 0), slot);
    EXPECT_EQ(R32(CH3 + 4), (1u << 16) | 8u);
    EXPECT_EQ(R32(STREAM_WRITE_INDEX), 2u);
    EXPECT_EQ(g_calls.size(), 1u) << "the frame is complete";
    EXPECT_EQ(busyInCallback, 1u);
    EXPECT_EQ(R32(0x80180134), 0u);
    // Another channel's sector is not the stream's: no index move, no call.
    W16(RING + 64 + 6, 5);
    W16(RING + 64 + 4, 352);
    W16(RING + 64 + 8, 1);
    W16(RING + 64 + 10, 2);
    Call(Stream_SectorHandler);
    EXPECT_EQ(R32(STREAM_WRITE_INDEX), 2u);
    EXPECT_EQ(g_calls.size(), 1u);
    // From a second buffer whose DMA is idle: the 32-byte header, 8 words
    // and no more, copied into the slot at the write index.
    constexpr uint32_t SECOND = 0x80121000;
    for (uint32_t i = 0; i < 10; ++i) W32(SECOND + 4 * i, 0x30000000u + i);
    W32(0x801BA2E0, SECOND);
    W32(RING + 64, 0);
    W32(RING + 96, 0x44444444);
    Call(Stream_SectorHandler);
    EXPECT_EQ(R32(RING + 64 + 28), 0x30000007u);
    EXPECT_EQ(R32(RING + 96), 0x44444444u) << "eight words";
    Core_ClearFunctionMap();
    W32(0x8009DEE8, 0);
    W32(0x801BA2E0, 0);
}
}  // namespace
