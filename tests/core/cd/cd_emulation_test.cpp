// CD command emulation and the read-request service on a generated disc
// whose sectors each say their own number.
#include <vector>

#include "core/cd_emulation.h"
#include "core/disc_image.h"
#include "tests/support/guest_fixture.h"
#include "tools/lib/disc_writer.h"

namespace {

// The read cases lean on this size: 63 is the last sector, so a read of 6 from sector 60 finds 4,
// and sector 64 is the first one outside.
constexpr uint32_t SECTORS = 64;
// The request lies clear of the data. The longest fill at DEST is 48 sectors and ends at
// 0x80118000, and the end-of-RAM test fills from 0x801FF000 up.
constexpr uint32_t REQ = 0x801BB000;
constexpr uint32_t DEST = 0x80100000;
constexpr uint32_t PARAM = 0x80090000;

// Word i of sector n's data is (n << 16) | i.
uint32_t SectorWord(uint32_t lba, uint32_t i) { return (lba << 16) | i; }

// Each test starts with the generated disc open and the emulation's globals reset. Those globals
// outlive a test, so a leftover sector, file size or pending stream read would otherwise leak into
// the next one.
struct Cd : GuestFixture {
    TempDir dir{"dm_cd"};

    void SetUp() override {
        GuestFixture::SetUp();
        std::vector<uint8_t> image(SECTORS * tools::RAW_SECTOR);
        std::vector<uint8_t> data(2048);
        for (uint32_t lba = 0; lba < SECTORS; ++lba) {
            for (uint32_t i = 0; i < 512; ++i) {
                // The two halves cannot collide, since i stays below 512 and lba below 64. A word
                // read back from RAM therefore names both its sector and its place in it.
                uint32_t w = SectorWord(lba, i);
                std::memcpy(&data[4 * i], &w, 4);
            }
            // One data buffer serves every sector because the loop above rewrites all 512 words
            // each time.
            tools::WriteRawSector(&image[lba * tools::RAW_SECTOR], lba, data.data());
        }
        ASSERT_TRUE(tools::WriteFileBytes(dir.File("disc.bin"), image));
        ASSERT_TRUE(Disc_Open(dir.File("disc.bin").c_str()));
        ASSERT_EQ(Disc_SectorCount(), SECTORS);
        CurrentLba = 0;
        FileSizeByLba.clear();
        PendingStreamRead = {0, 0, 0};
    }
    // The disc is closed while dir, a member of the fixture, still exists.
    void TearDown() override {
        Disc_Close();
        FileSizeByLba.clear();
        GuestFixture::TearDown();
    }

    // Writes a sector number in the form a request holds it: three BCD bytes of minute, second and
    // frame, counted with the 150-frame lead-in. Sector 20 is frame 170 and becomes 00:02:20.
    void Position(uint32_t at, int32_t lba) {
        uint8_t bcd[3];
        Cd_LbaToBcd(lba, bcd);
        WriteBytes(at, {bcd[0], bcd[1], bcd[2]});
    }
    // The sectors found at DEST: the sector number each block says, or -1
    // for a block that was left alone.
    std::vector<int32_t> Blocks(uint32_t n) {
        std::vector<int32_t> out;
        for (uint32_t k = 0; k < n; ++k) {
            uint32_t at = DEST + k * 2048;
            uint32_t first = R32(at);
            // 0xEE is the fill the tests put at DEST. No sector's first word can equal it, since
            // sector numbers stay below 64.
            if (first == 0xEEEEEEEE) {
                out.push_back(-1);
                continue;
            }
            uint32_t lba = first >> 16;
            bool whole = true;
            // Every word must agree with the sector named by the first one. A block that is partly
            // written or mixed from two sectors gives -2, which no case expects.
            for (uint32_t i = 0; i < 512; ++i) whole = whole && R32(at + 4 * i) == SectorWord(lba, i);
            out.push_back(whole ? int32_t(lba) : -2);
        }
        return out;
    }
};

std::vector<int32_t> Range(int32_t first, int32_t n) {
    std::vector<int32_t> v;
    for (int32_t i = 0; i < n; ++i) v.push_back(first + i);
    return v;
}

// Joins an expected run of sectors to what follows it. The usual tail of {-1} makes a read of one
// sector too many fail the case.
std::vector<int32_t> Concat(std::vector<int32_t> a, const std::vector<int32_t>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// Each case builds one request in guest RAM, serves it, and checks everything the service leaves
// behind: printed lines, return value, data, count, current sector, done byte and the file size
// map.
TEST_F(Cd, ReadRequests) {
    struct Case {
        const char* name;
        // Command 16 reads from the start position; the other nonzero commands here, 6 and 48,
        // read from the current position.
        uint8_t command;
        int32_t start;      // start position (+6), as a sector
        int32_t current;    // current position (+2), as a sector
        // Sectors asked for. Together with further it gives the total: 10 and 6 read 16, while 3
        // and -5 make -2 and read nothing.
        uint16_t count;
        int16_t further;
        // In bytes, rounded up to whole sectors, and it can raise the total but not lower it: 8192
        // bytes are 4 sectors, 8193 are 5, and 2048 bytes leave a request for 5 as it is.
        uint32_t fileSize;  // FileSizeByLba entry for the start sector, 0 = none
        std::vector<int32_t> blocks;  // what DEST holds afterwards (-1 untouched)
        // A total above 16 is left as what remains after whole groups of 16, with a last full
        // group kept: 37 leaves 5, 17 leaves 1, 32 leaves 16. This counts sectors asked for, even
        // those past the image's end.
        uint16_t countAfter;
        // The start sector after a completed command 16. In the other cases it is 7, the value set
        // before the call, so the current sector was not moved.
        int32_t lbaAfter;
        uint8_t done;
        const char* log;
    };
    const std::vector<Case> cases = {
        {"3 sectors of a 10000-byte file read 5", 16, 20, 0, 3, 0, 10000, Concat(Range(20, 5), {-1}), 5, 20, 1,
         "[CdlReadN fix] lba=20 total 3 -> 5\n"},
        {"the same sector without an entry reads what it asks", 16, 20, 0, 3, 0, 0, Concat(Range(20, 3), {-1}), 3, 20, 1,
         ""},
        {"an entry smaller than the request changes nothing", 16, 8, 0, 5, 0, 2048, Concat(Range(8, 5), {-1}), 5, 8, 1,
         ""},
        {"an entry as large as the request changes nothing", 16, 8, 0, 3, 0, 6144, Concat(Range(8, 3), {-1}), 3, 8, 1,
         ""},
        {"a file of exactly 4 sectors reads 4", 16, 9, 0, 2, 0, 8192, Concat(Range(9, 4), {-1}), 4, 9, 1,
         "[CdlReadN fix] lba=9 total 2 -> 4\n"},
        {"a byte more reads a fifth", 16, 9, 0, 2, 0, 8193, Concat(Range(9, 5), {-1}), 5, 9, 1,
         "[CdlReadN fix] lba=9 total 2 -> 5\n"},
        {"37 sectors leave 5", 16, 1, 0, 37, 0, 0, Concat(Range(1, 37), {-1}), 5, 1, 1, ""},
        {"32 sectors leave 16", 16, 2, 0, 32, 0, 0, Concat(Range(2, 32), {-1}), 16, 2, 1, ""},
        {"17 sectors leave 1", 16, 2, 0, 17, 0, 0, Concat(Range(2, 17), {-1}), 1, 2, 1, ""},
        {"a count below zero reads nothing", 16, 2, 0, 3, -5, 0, {-1}, 0, 2, 1, ""},
        {"further sectors join the read", 16, 3, 0, 10, 6, 0, Concat(Range(3, 16), {-1}), 16, 3, 1, ""},
        {"a read past the image's end keeps the rest", 16, 60, 0, 6, 0, 0, Concat(Range(60, 4), {-1, -1, -1}), 6, 60,
         1, ""},
        {"other commands read from the current position", 6, 40, 30, 4, 0, 0, Concat(Range(30, 4), {-1}), 4, 7, 1, ""},
        // Completed all the same: the game's loops wait for the done byte.
        // A read with completion leaves its count and the current sector as
        // any read does.
        {"a start sector past the image's end reads nothing and is done", 16, 64, 0, 2, 0, 0, {-1, -1}, 2, 64, 1,
         "[DM_CD] Sector 64 is outside the disc image (64 sectors)\n"},
        {"37 sectors past the image's end leave 5", 16, 70, 0, 30, 7, 0, {-1, -1}, 5, 70, 1,
         "[DM_CD] Sector 70 is outside the disc image (64 sectors)\n"},
        {"a file past the image's end is counted whole", 16, 66, 0, 3, 0, 20000, {-1, -1}, 10, 66, 1,
         "[DM_CD] Sector 66 is outside the disc image (64 sectors)\n[CdlReadN fix] lba=66 total 3 -> 10\n"},
        {"a current sector past the image's end reads nothing and is done", 48, 0, 70, 2, 0, 0, {-1, -1}, 2, 7, 1,
         "[DM_CD] Sector 70 is outside the disc image (64 sectors)\n"},
        {"a zero command does nothing", 0, 5, 5, 2, 0, 0, {-1}, 2, 7, 0, ""},
        {"a zero count does nothing", 16, 5, 5, 0, 0, 0, {-1}, 0, 7, 0, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Refilled for each case so that data from the case before cannot pass for a fresh read.
        // 48 sectors cover the longest list, 37 read and one untouched.
        Ram_Fill(ram, DEST, 0xEE, 48 * 2048);
        // Clears the done byte too, so a 1 found there later was set by this call.
        Ram_Fill(ram, REQ, 0, 40);
        W32(CD_CURRENT_REQUEST_WORD, REQ);
        W8(REQ + CDREQ_COMMAND, c.command);
        Position(REQ + CDREQ_CURRENT_POS, c.current);
        Position(REQ + CDREQ_START_POS, c.start);
        W32(REQ + CDREQ_DEST, DEST);
        W16(REQ + CDREQ_COUNT, c.count);
        W16(REQ + CDREQ_FURTHER, uint16_t(c.further));
        if (c.fileSize) FileSizeByLba[uint32_t(c.start)] = c.fileSize;
        // No case starts at or reads from sector 7, so a 7 afterwards means the service left the
        // value alone.
        CurrentLba = 7;
        cpu[V0] = 0;
        EXPECT_EQ(CallCapture(DM_CdServeRequest), c.log);
        EXPECT_EQ(cpu[V0], 1u);
        EXPECT_EQ(Blocks(uint32_t(c.blocks.size())), c.blocks);
        EXPECT_EQ(R16(REQ + CDREQ_COUNT), c.countAfter);
        EXPECT_EQ(CurrentLba, c.lbaAfter);
        EXPECT_EQ(R8(REQ + CDREQ_DONE), c.done);
        if (c.command == 16 && c.done) {
            EXPECT_EQ(R16(REQ + CDREQ_FURTHER), 0u);
        }
        // The entry is used up by the request even when it did not raise the count, as with the
        // 2048-byte one. A later read of the same sector then gets just what it asks.
        EXPECT_TRUE(FileSizeByLba.empty());
    }
}

TEST_F(Cd, PositionsThatAreNotOnTheDiscReadNothingAndAreDone) {
    struct Case {
        std::vector<uint8_t> bcd;
        const char* log;
    };
    // The last position is valid BCD but too early: 1 second and 74 frames are 149 frames, less
    // the 150 of the lead-in.
    const Case cases[] = {
        {{0x00, 0x02, 0x1A}, "[DM_CD] Bad disc position 00:02:1A\n"},  // not BCD
        {{0xA0, 0x02, 0x00}, "[DM_CD] Bad disc position A0:02:00\n"},
        {{0x00, 0x01, 0x74}, "[DM_CD] Bad disc position 00:01:74\n"},  // inside the lead-in: sector -1
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.log);
        Ram_Fill(ram, DEST, 0xEE, 2048);
        Ram_Fill(ram, REQ, 0, 40);
        W32(CD_CURRENT_REQUEST_WORD, REQ);
        W8(REQ + CDREQ_COMMAND, 16);
        WriteBytes(REQ + CDREQ_START_POS, c.bcd);
        W32(REQ + CDREQ_DEST, DEST);
        W16(REQ + CDREQ_COUNT, 1);
        CurrentLba = 7;
        EXPECT_EQ(CallCapture(DM_CdServeRequest), c.log);
        EXPECT_EQ(Blocks(1), std::vector<int32_t>{-1});
        // Completed with nothing read, as a read of an empty file: the queue
        // behind it moves on.
        EXPECT_EQ(R8(REQ + CDREQ_DONE), 1u);
        EXPECT_EQ(R16(REQ + CDREQ_COUNT), 1u);
        EXPECT_EQ(CurrentLba, 7);

        // The same of another command, from its current position.
        Ram_Fill(ram, REQ, 0, 40);
        // The start position stays zero here, so a line showing this case's bytes proves that the
        // current position was the one read.
        W8(REQ + CDREQ_COMMAND, 48);
        WriteBytes(REQ + CDREQ_CURRENT_POS, c.bcd);
        W32(REQ + CDREQ_DEST, DEST);
        W16(REQ + CDREQ_COUNT, 1);
        EXPECT_EQ(CallCapture(DM_CdServeRequest), c.log);
        EXPECT_EQ(Blocks(1), std::vector<int32_t>{-1});
        EXPECT_EQ(R8(REQ + CDREQ_DONE), 1u);

        // Set position with the same bytes leaves the current sector alone.
        WriteBytes(PARAM, c.bcd);
        cpu[A0] = 0x02;
        cpu[A1] = PARAM;
        EXPECT_EQ(CallCapture(DM_CdControl), c.log);
        EXPECT_EQ(CurrentLba, 7);
        EXPECT_EQ(cpu[V0], 1u);
    }
}

TEST_F(Cd, ZeroRequestWordTouchesNothing) {
    for (uint32_t i = 0; i < 4096; ++i) W8(0x80100000 + i, uint8_t(i * 7));
    W32(CD_CURRENT_REQUEST_WORD, 0);
    // Taken after the request word is written, since that write itself changes RAM.
    std::vector<uint8_t> before = ReadBytes(0x80000000, RAM_SIZE);
    EXPECT_EQ(CallCapture(DM_CdServeRequest), "");
    EXPECT_EQ(cpu[V0], 1u);
    // Compared inside EXPECT_TRUE so that a failure does not print both copies of RAM.
    EXPECT_TRUE(ReadBytes(0x80000000, RAM_SIZE) == before);
}

TEST_F(Cd, ReadsStopAtTheEndOfRam) {
    Ram_Fill(ram, 0x801FF000, 0xEE, 0x1000);
    W32(0x80000000, 0x12345678);
    W32(CD_CURRENT_REQUEST_WORD, REQ);
    W8(REQ + CDREQ_COMMAND, 16);
    Position(REQ + CDREQ_START_POS, 10);
    // One sector below the end of RAM: 0x801FF800 + 2048 is 0x80200000. Of the 4 sectors asked
    // for, one fits.
    W32(REQ + CDREQ_DEST, 0x801FF800);
    W16(REQ + CDREQ_COUNT, 4);
    Call(DM_CdServeRequest);
    EXPECT_EQ(R32(0x801FF800), SectorWord(10, 0));
    EXPECT_EQ(R32(0x801FFFFC), SectorWord(10, 511));
    EXPECT_EQ(R32(0x80000000), 0x12345678u);  // nothing wrapped onto the bottom of RAM
    // The request is completed although the read was cut off.
    EXPECT_EQ(R8(REQ + CDREQ_DONE), 1u);
}

TEST_F(Cd, ControlCommands) {
    // Set position 00:02:16 is sector 16, the volume descriptor; get position
    // gives it back with 1 after it.
    WriteBytes(PARAM, {0x00, 0x02, 0x16});
    cpu[A0] = 0x02;
    cpu[A1] = PARAM;
    Call(DM_CdControl);
    EXPECT_EQ(CurrentLba, 16);
    cpu[A0] = 0x11;
    cpu[A1] = PARAM + 8;
    Call(DM_CdControl);
    EXPECT_EQ(ReadBytes(PARAM + 8, 4), (std::vector<uint8_t>{0x00, 0x02, 0x16, 0x01}));

    // BCD round trip over the frame, second and minute carries.
    for (int32_t lba : {0, 1, 74, 75, 224, 4349, 4350, 100000, 449849}) {
        // With the lead-in added, 74 and 75 lie on either side of a second (00:02:74, 00:03:00),
        // 4349 and 4350 on either side of a minute, and 449849 is 99:59:74, the highest position
        // two BCD digits a field can hold.
        SCOPED_TRACE(lba);
        uint8_t bcd[3];
        Cd_LbaToBcd(lba, bcd);
        // A value no sector in the list has, so a conversion that reports success without storing
        // a result is caught.
        int32_t back = -5;
        ASSERT_TRUE(Cd_BcdToLba(bcd[0], bcd[1], bcd[2], back));
        EXPECT_EQ(back, lba);
        CurrentLba = lba;
        cpu[A0] = 0x11;
        cpu[A1] = PARAM;
        Call(DM_CdControl);
        EXPECT_EQ(ReadBytes(PARAM, 3), (std::vector<uint8_t>{bcd[0], bcd[1], bcd[2]}));
        // A1 still points at PARAM, so set position takes the bytes get position just wrote. The
        // -1 below makes sure the sector comes from them.
        cpu[A0] = 0x02;
        CurrentLba = -1;
        Call(DM_CdControl);
        EXPECT_EQ(CurrentLba, lba);
    }
    uint8_t bcd[3];
    Cd_LbaToBcd(4350, bcd);  // 4500 frames: one minute exactly
    EXPECT_EQ(std::vector<uint8_t>(bcd, bcd + 3), (std::vector<uint8_t>{0x01, 0x00, 0x00}));

    struct Case {
        uint32_t a0;
        const char* log;
    };
    const Case cases[] = {
        {0x09, ""},
        {0x0E, ""},
        {0x133, "[DM_CD] Unhandled command 0x33\n"},  // only the low byte counts
        {0xA0, "0xA0 from <0x8001ABCD>\n[DM_CD] Unhandled command 0xA0\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.a0);
        cpu[A0] = c.a0;
        // The return address is what the 0xA0 line prints as its caller.
        cpu[RA] = 0x8001ABCD;
        cpu[V0] = 0;
        // None of these four commands may move the current sector, yet each returns 1, the
        // unhandled ones included.
        CurrentLba = 9;
        EXPECT_EQ(CallCapture(DM_CdControl), c.log);
        EXPECT_EQ(cpu[V0], 1u);
        EXPECT_EQ(CurrentLba, 9);
    }

    // The seeks serve the current request; the streaming read is left for the
    // BIOS completion.
    for (uint32_t seek : {0x15u, 0x16u}) {
        SCOPED_TRACE(seek);
        Ram_Fill(ram, DEST, 0xEE, 2 * 2048);
        // The request is rebuilt for each seek, since the first one has already set the done byte.
        Ram_Fill(ram, REQ, 0, 40);
        W32(CD_CURRENT_REQUEST_WORD, REQ);
        W8(REQ + CDREQ_COMMAND, 16);
        Position(REQ + CDREQ_START_POS, 33);
        W32(REQ + CDREQ_DEST, DEST);
        W16(REQ + CDREQ_COUNT, 1);
        cpu[A0] = seek;
        Call(DM_CdControl);
        EXPECT_EQ(Blocks(2), (std::vector<int32_t>{33, -1}));
        EXPECT_EQ(R8(REQ + CDREQ_DONE), 1u);
    }
    CurrentLba = 21;
    cpu[A0] = 0x1B;
    Call(DM_CdControl);
    // The command notes a read of one sector from the current one, 21, in PendingStreamRead.
    EXPECT_EQ(PendingStreamRead.flag, 1u);
    EXPECT_EQ(PendingStreamRead.start, 21);
    EXPECT_EQ(PendingStreamRead.count, 1u);
}

}  // namespace
