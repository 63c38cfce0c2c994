#include <string>
#include <vector>

#include "console/cd/cd_library.h"
#include "console/cd/stream_ring.h"
#include "core/cd_emulation.h"
#include "core/disc_image.h"
#include "tests/support/guest_fixture.h"
#include "tools/lib/disc_writer.h"

namespace {

constexpr uint32_t DEST = 0x80100000;
constexpr uint32_t REQUEST = 0x801B0000;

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
    Call(Cd_EventDone);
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
                           Entry{Cd_DmaCallbackStub, 0}, Entry{ReadDiscSectors, 0}, Entry{Cd_TraceStub, 0x5A5A5A5A}}) {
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

}  // namespace
