#include <algorithm>
#include <string>
#include <vector>

#include "console/cd/cd_library.h"
#include "core/call.h"
#include "core/cd_emulation.h"
#include "core/disc_image.h"
#include "core/function_map.h"
#include "game/core/disc_queue.h"
#include "game/core/game_globals.h"
#include "game/core/game_heap.h"
#include "platform/gpu/vram.h"
#include "platform/render/frame.h"
#include "tests/game/core/disc_fixture.h"
#include "tools/lib/image_stream_writer.h"

namespace {

using tools::ImageStreamBlock;
using tools::IsoFile;

std::vector<uint8_t> Pattern(size_t n, uint32_t seed) {
    std::vector<uint8_t> v(n);
    uint32_t s = seed * 747796405u + 1;
    for (auto& b : v) {
        s = s * 1103515245u + 12345u;
        b = uint8_t(s >> 16);
    }
    return v;
}

int CountOf(const std::string& text, const std::string& what) {
    int n = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
    return n;
}

constexpr uint32_t POS = 0x80100000;    // positions handed to the queue
constexpr uint32_t DEST = 0x80110000;   // destinations
constexpr uint32_t SENTINEL = 0xEE;

struct QueueTest : DiscFixture {
    void Pump(int n = 1) {
        for (int i = 0; i < n; ++i) Core_Call(ram, cpu, PumpIO);
    }
    void WaitIdle() { Core_Call(ram, cpu, CdQueue_WaitIdle); }
    // A plain read of a whole disc file.
    uint32_t AddFile(const std::string& path, uint32_t posAt, uint32_t dest, uint32_t routine = RECORD_COMPLETION) {
        PutPosition(posAt, Lba(path));
        return Add(CD_CMD_READ, posAt, iso.entries.at(path).size, dest, routine);
    }
    // The tail request filled as the archive code fills an image stream's
    // before it queues it: no rows pending, not done, the sector counts.
    uint32_t AddStream(const std::string& path, uint32_t posAt, uint32_t staging = LOAD_BUFFER) {
        uint32_t tail = CdQueue_WaitForFreeTail(ram, cpu);
        uint32_t bytes = (iso.entries.at(path).size + 2047) & ~2047u;
        uint32_t total = bytes >> 11;
        W16(tail + CDREQ_RECT_H, 0);
        W8(tail + CDREQ_DONE, 0);
        W16(tail + CDREQ_TOTAL, uint16_t(total));
        W16(tail + CDREQ_FURTHER, uint16_t(total > 16 ? total - 16 : 0));
        PutPosition(posAt, Lba(path));
        return Add(CD_CMD_IMAGE_STREAM, posAt, total > 16 ? 0x8000 : bytes, staging, RECORD_COMPLETION);
    }
    static std::vector<uint16_t> VramRect(int x, int y, int w, int h) {
        std::vector<uint16_t> out;
        for (int r = 0; r < h; ++r)
            for (int c = 0; c < w; ++c) out.push_back(VRAM[size_t(y + r) * VRAM_WIDTH + size_t(x + c)]);
        return out;
    }
    void SetUp() override {
        DiscFixture::SetUp();
        std::fill(std::begin(VRAM), std::end(VRAM), 0);
    }
};

TEST_F(QueueTest, ARequestIsReadWhenItBecomesTheHead) {
    auto a = Pattern(3 * 2048, 1), b = Pattern(2 * 2048 - 100, 2);
    // A two-chunk image stream to stand at the head while B waits.
    std::vector<uint8_t> stream = tools::BuildImageStream({tools::MakePatternBlock(0, 0, 256, 100, 3)});
    MakeDisc({IsoFile{"A.BIN", a, 0}, IsoFile{"B.BIN", b, 0}, IsoFile{"S.BIN", stream, 0}});
    Ram_Fill(ram, DEST, SENTINEL, 0x20000);

    EXPECT_EQ(AddFile("A.BIN", POS, DEST), CD_QUEUE_SLOTS);
    EXPECT_EQ(ReadBytes(DEST, a.size()), a) << "added to an empty queue: read at once";
    // The next add lets the queue serve its head first: A completes.
    EXPECT_EQ(AddStream("S.BIN", POS + 4), CD_QUEUE_SLOTS + 40);
    EXPECT_EQ(completions, (std::vector<Completion>{{DEST, 3}}));
    EXPECT_EQ(AddFile("B.BIN", POS + 8, DEST + 0x10000), CD_QUEUE_SLOTS + 80);
    EXPECT_EQ(R8(DEST + 0x10000), SENTINEL) << "behind the stream: not read yet";
    Core_Call(ram, cpu, CdQueue_Service);
    EXPECT_EQ(R8(DEST + 0x10000), SENTINEL) << "the stream's first chunk";
    Core_Call(ram, cpu, CdQueue_Service);
    EXPECT_EQ(ReadBytes(DEST + 0x10000, b.size()), b) << "read when the stream retired";
    EXPECT_EQ(completions.size(), 1u);
    WaitIdle();
    EXPECT_EQ(completions, (std::vector<Completion>{{DEST, 3}, {DEST + 0x10000, 2}}));
    EXPECT_TRUE(QueueIdle());
    EXPECT_EQ(R8(DEST + 0x10000 + 4096), SENTINEL) << "nothing past the file's sectors";
}

// A request takes the four bytes of its position as its current (+2) and
// start (+6) positions, whatever follows them in the caller's record; the
// read comes from the start position.
TEST_F(QueueTest, ARequestTakesTheFourBytesOfItsPosition) {
    auto a = Pattern(2048, 1);
    MakeDisc({IsoFile{"A.BIN", a, 0}});
    Ram_Fill(ram, DEST, SENTINEL, 0x1000);
    PutPosition(POS, Lba("A.BIN"));
    W8(POS + 4, 0x55);
    const std::vector<uint8_t> pos = ReadBytes(POS, 4);
    const uint32_t slot = Add(CD_CMD_READ, POS, 2048, DEST, RECORD_COMPLETION);
    EXPECT_EQ(ReadBytes(slot + 2, 4), pos);
    EXPECT_EQ(ReadBytes(slot + 6, 4), pos);
    WaitIdle();
    EXPECT_EQ(ReadBytes(DEST, a.size()), a);
}

// More requests than the ring holds, queued without a pump between them:
// each one waits for a free slot instead of overwriting the one being
// served, and all complete in the order they were queued.
TEST_F(QueueTest, FortyRequestsInOneBurstCompleteInOrder) {
    std::vector<IsoFile> files;
    std::vector<std::vector<uint8_t>> data;
    for (uint32_t i = 0; i < 8; ++i) {
        data.push_back(Pattern(2048 * (1 + i / 2) - 7 * i, 10 + i));
        files.push_back(IsoFile{"F" + std::to_string(i) + ".BIN", data.back(), 0});
    }
    MakeDisc(files);
    constexpr uint32_t N = 40, STRIDE = 0x4000;
    Ram_Fill(ram, DEST, SENTINEL, N * STRIDE);
    std::vector<Completion> expect;
    for (uint32_t i = 0; i < N; ++i) {
        uint32_t f = (i * 5) % 8;
        AddFile("F" + std::to_string(f) + ".BIN", POS + 4 * i, DEST + STRIDE * i);
        expect.push_back({DEST + STRIDE * i, 1 + f / 2});
    }
    WaitIdle();
    EXPECT_TRUE(QueueIdle());
    EXPECT_EQ(completions, expect);
    for (uint32_t i = 0; i < N; ++i) {
        uint32_t f = (i * 5) % 8;
        ASSERT_EQ(ReadBytes(DEST + STRIDE * i, data[f].size()), data[f]) << "request " << i;
        EXPECT_EQ(R8(DEST + STRIDE * i + 2048 * (1 + f / 2)), SENTINEL) << "request " << i << " ran past its file";
    }
}

TEST_F(QueueTest, TheRingWrapsAfterTheLastSlot) {
    auto a = Pattern(2048, 3);
    MakeDisc({IsoFile{"A.BIN", a, 0}});
    for (uint32_t i = 0; i < CD_QUEUE_LENGTH - 1; ++i) AddFile("A.BIN", POS, DEST);
    WaitIdle();
    EXPECT_EQ(R32(CD_QUEUE_TAIL), CD_QUEUE_LAST_SLOT);
    EXPECT_EQ(R32(CD_QUEUE_HEAD), CD_QUEUE_LAST_SLOT);
    Ram_Fill(ram, DEST, 0, 2048);
    EXPECT_EQ(AddFile("A.BIN", POS, DEST), CD_QUEUE_LAST_SLOT);
    EXPECT_EQ(R32(CD_QUEUE_TAIL), CD_QUEUE_SLOTS);
    // This add first lets the queue finish the last slot's request: the head
    // wraps too, and the new request in the first slot is read at once.
    EXPECT_EQ(AddFile("A.BIN", POS, DEST + 0x1000), CD_QUEUE_SLOTS);
    EXPECT_EQ(R32(CD_QUEUE_HEAD), CD_QUEUE_SLOTS);
    EXPECT_EQ(ReadBytes(DEST, a.size()), a);
    EXPECT_EQ(ReadBytes(DEST + 0x1000, a.size()), a);
    WaitIdle();
    EXPECT_EQ(completions.size(), CD_QUEUE_LENGTH + 1);
}

// Requests with nothing to read (an empty archive member, a position past
// the image's end) complete at once instead of stalling the queue.
TEST_F(QueueTest, RequestsWithNothingToReadComplete) {
    auto a = Pattern(2048, 4);
    MakeDisc({IsoFile{"A.BIN", a, 0}});
    Ram_Fill(ram, DEST, SENTINEL, 0x10000);
    PutPosition(POS, Lba("A.BIN"));
    PutPosition(POS + 4, Disc_SectorCount() + 10);
    // An empty read, a read beyond the image, then a good read behind them.
    Add(CD_CMD_READ, POS, 0, DEST, RECORD_COMPLETION);
    StartCapture();
    Add(CD_CMD_READ, POS + 4, 4096, DEST + 0x4000, RECORD_COMPLETION);
    uint32_t transfer = Add(CD_CMD_CALLBACK, POS, 0, DEST + 0x6000, RECORD_TRANSFER);
    Add(CD_CMD_READ, POS, 2048, DEST + 0x8000, RECORD_COMPLETION);
    WaitIdle();
    EndCapture();
    ASSERT_EQ(completions.size(), 4u);
    EXPECT_EQ(completions[0], (Completion{DEST, 0}));
    EXPECT_EQ(completions[1].a0, DEST + 0x4000);
    // The transfer's routine is called with the request.
    EXPECT_EQ(completions[2].a0, transfer);
    EXPECT_EQ(completions[3], (Completion{DEST + 0x8000, 1}));
    EXPECT_TRUE(QueueIdle());
    EXPECT_EQ(ReadBytes(DEST + 0x8000, 2048), a);
    for (uint32_t at : {DEST, DEST + 0x4000, DEST + 0x6000})
        EXPECT_EQ(ReadBytes(at, 2048), std::vector<uint8_t>(2048, SENTINEL)) << std::hex << at;
}

// An image stream lands pixel-equal in video memory; every service uploads
// at most one 32768-byte chunk (16384 pixels, fewer by the headers), and the
// 400 x 100 block right after the first header goes up over three chunks:
// 40 rows (32752 / 800), 40 rows, 20 rows.
TEST_F(QueueTest, AnImageStreamLandsInVramOneChunkPerService) {
    std::vector<ImageStreamBlock> blocks = {
        tools::MakePatternBlock(100, 10, 400, 100, 1), tools::MakePatternBlock(960, 256, 16, 16, 2),
        tools::MakePatternBlock(512, 300, 64, 64, 3), tools::MakePatternBlock(0, 480, 1024, 20, 4),
        tools::MakePatternBlock(1023, 511, 1, 1, 5)};
    std::vector<uint8_t> stream = tools::BuildImageStream(blocks);
    MakeDisc({IsoFile{"S.BIN", stream, 0}});
    AddStream("S.BIN", POS);
    ASSERT_EQ(R8(CD_QUEUE_SLOTS + CDREQ_DONE), 1) << "the first chunk is read at once";

    std::vector<uint16_t> before(VRAM, VRAM + VRAM_PIXELS);
    std::vector<size_t> rowsOfFirst;
    int services = 0;
    while (!QueueIdle() && services < 100) {
        Core_Call(ram, cpu, CdQueue_Service);
        ++services;
        size_t changed = 0;
        for (size_t i = 0; i < VRAM_PIXELS; ++i) changed += VRAM[i] != before[i];
        EXPECT_LE(changed, 16384u) << "service " << services;
        before.assign(VRAM, VRAM + VRAM_PIXELS);
        auto rowIn = [&](size_t r) {
            auto from = blocks[0].pixels.begin() + long(r) * 400;
            return VramRect(100, 10 + int(r), 400, 1) == std::vector<uint16_t>(from, from + 400);
        };
        size_t rows = 0;
        while (rows < 100 && rowIn(rows)) ++rows;
        rowsOfFirst.push_back(rows);
    }
    EXPECT_TRUE(QueueIdle());
    EXPECT_EQ(size_t(services), (stream.size() + 32767) / 32768) << "one service per chunk";
    ASSERT_GE(rowsOfFirst.size(), 3u);
    EXPECT_EQ(rowsOfFirst[0], 40u);
    EXPECT_EQ(rowsOfFirst[1], 80u);
    EXPECT_EQ(rowsOfFirst[2], 100u);
    for (const auto& b : blocks) EXPECT_EQ(VramRect(b.x, b.y, b.w, b.h), b.pixels) << b.x << "," << b.y;
    // Nothing else was written.
    size_t written = 0;
    for (size_t i = 0; i < VRAM_PIXELS; ++i) written += VRAM[i] != 0;
    size_t expected = 0;
    for (const auto& b : blocks) expected += b.pixels.size();
    EXPECT_EQ(written, expected);
}

// A stream's blocks at the end of its first 32768-byte chunk: a block
// header needs 16 bytes of the chunk, so one that ends the chunk exactly
// (after 16 + 66 x 248 x 2 = 32752 bytes) is read where it stands; a block
// that fills the rest of its chunk exactly (16 + 184 x 89 x 2 = 32768
// bytes) is done, and the next chunk starts with the next block's header.
TEST_F(QueueTest, BlocksAtTheChunksEndAreReadWhereTheyStand) {
    struct Case {
        const char* what;
        int w, h;             // the first block
        size_t secondHeader;  // where the second block's header starts
    };
    const Case cases[] = {{"a header in the last 16 bytes of the chunk", 66, 248, 32752},
                          {"a block that ends its chunk exactly", 184, 89, 32768}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::fill(std::begin(VRAM), std::end(VRAM), 0);
        std::vector<ImageStreamBlock> blocks = {tools::MakePatternBlock(0, 0, c.w, c.h, 1),
                                                tools::MakePatternBlock(200, 300, 16, 16, 2)};
        std::vector<uint8_t> stream = tools::BuildImageStream(blocks);
        ASSERT_GE(stream.size(), c.secondHeader + 16);
        ASSERT_EQ(stream[c.secondHeader], 200) << "x 200, low byte";
        ASSERT_EQ(stream[c.secondHeader + 2], 44) << "y 300, low byte";
        MakeDisc({IsoFile{"S.BIN", stream, 0}});
        AddStream("S.BIN", POS);
        for (int services = 0; services < 10 && !QueueIdle(); ++services) Core_Call(ram, cpu, CdQueue_Service);
        EXPECT_TRUE(QueueIdle());
        for (const auto& b : blocks) EXPECT_EQ(VramRect(b.x, b.y, b.w, b.h), b.pixels) << b.x << "," << b.y;
    }
}

// A stream with a damaged block header starts again from its first sector,
// as the console did, but only a few times: then it is given up with a log
// line and the queue goes on with the next request.
TEST_F(QueueTest, AStreamWithABadHeaderIsGivenUpAfterThreeRestarts) {
    struct Bad {
        const char* what;
        uint16_t header[8];
    };
    const Bad cases[] = {
        {"copies differ", {10, 10, 8, 8, 10, 11, 8, 8}},
        {"no width", {10, 10, 0, 8, 10, 10, 0, 8}},
        {"no height", {10, 10, 8, 0, 10, 10, 8, 0}},
        {"past the right edge", {1020, 0, 8, 8, 1020, 0, 8, 8}},
        {"past the bottom edge", {0, 508, 8, 8, 0, 508, 8, 8}},
        {"size past 32 bits", {0, 0, 0xFFFF, 0xFFFF, 0, 0, 0xFFFF, 0xFFFF}},
    };
    auto a = Pattern(2048, 9);
    for (const Bad& bad : cases) {
        SCOPED_TRACE(bad.what);
        // One good chunk (a 128 x 127 block fills it), then the bad header at
        // the start of the second chunk.
        ImageStreamBlock good = tools::MakePatternBlock(0, 0, 128, 127, 7);
        std::vector<uint8_t> stream = tools::BuildImageStream({good});
        stream.resize(stream.size() - 16);  // without its end block
        stream.resize(32768);
        for (uint16_t h : bad.header) {
            stream.push_back(uint8_t(h));
            stream.push_back(uint8_t(h >> 8));
        }
        stream.resize(2 * 32768);
        MakeDisc({IsoFile{"S.BIN", stream, 0}, IsoFile{"A.BIN", a, 0}});
        Core_Call(ram, cpu, CdQueue_Init);
        completions.clear();
        AddStream("S.BIN", POS);
        AddFile("A.BIN", POS + 4, DEST);
        StartCapture();
        int services = 0;
        while (!completions.size() && services < 50) {
            Core_Call(ram, cpu, CdQueue_Service);
            Pump();
            ++services;
        }
        std::string out = EndCapture();
        EXPECT_EQ(CountOf(out, "has a bad block header: given up after 3 restarts"), 1) << out;
        // Four passes over the two chunks, then the read behind it.
        EXPECT_LE(services, 12);
        ASSERT_EQ(completions.size(), 1u);
        EXPECT_EQ(ReadBytes(DEST, 2048), a);
        EXPECT_EQ(VramRect(0, 0, 128, 127), good.pixels);
        Disc_Close();
    }
}

// A restart takes the stream back to the four bytes of its start position
// (+6..+9), whatever the slot's byte after them holds: the start stays
// where it was queued, and every pass reads the stream from its first
// sector again.
TEST_F(QueueTest, ARestartCopiesTheFourBytesOfTheStartPosition) {
    ImageStreamBlock good = tools::MakePatternBlock(0, 0, 128, 127, 7);
    std::vector<uint8_t> stream = tools::BuildImageStream({good});
    stream.resize(stream.size() - 16);
    stream.resize(32768);
    for (uint16_t h : {10, 10, 8, 8, 10, 11, 8, 8}) {  // copies that differ
        stream.push_back(uint8_t(h));
        stream.push_back(uint8_t(h >> 8));
    }
    stream.resize(2 * 32768);
    MakeDisc({IsoFile{"S.BIN", stream, 0}});
    Core_Call(ram, cpu, CdQueue_Init);
    completions.clear();
    const uint32_t slot = AddStream("S.BIN", POS);
    const std::vector<uint8_t> start = ReadBytes(POS, 4);
    W8(slot + 10, 0x12);
    StartCapture();
    for (int services = 0; services < 20 && !QueueIdle(); ++services) {
        Core_Call(ram, cpu, CdQueue_Service);
        Pump();
        EXPECT_EQ(ReadBytes(slot + 6, 4), start) << "service " << services;
    }
    const std::string out = EndCapture();
    EXPECT_EQ(CountOf(out, "has a bad block header: given up after 3 restarts"), 1) << out;
    EXPECT_EQ(CountOf(out, "ran out of sectors"), 0) << out;
    EXPECT_TRUE(QueueIdle());
    EXPECT_EQ(VramRect(0, 0, 128, 127), good.pixels);
    Disc_Close();
}

// A restarted stream's read is issued again: the restart clears the started
// byte (+1), so the next start of the head reads the chunk rather than
// handing the stream to its completion routine.
TEST_F(QueueTest, ARestartedStreamIsStartedAgain) {
    std::vector<uint8_t> stream;
    for (uint16_t h : {10, 10, 8, 8, 10, 11, 8, 8}) {  // copies that differ
        stream.push_back(uint8_t(h));
        stream.push_back(uint8_t(h >> 8));
    }
    stream.resize(32768);
    MakeDisc({IsoFile{"S.BIN", stream, 0}});
    Core_Call(ram, cpu, CdQueue_Init);
    completions.clear();
    const uint32_t slot = AddStream("S.BIN", POS);
    Core_Call(ram, cpu, CdQueue_StartHead);
    ASSERT_EQ(R8(slot + 1), 1u) << "the read issued";
    StartCapture();
    Core_Call(ram, cpu, CdQueue_Service);  // the bad header: a restart
    EndCapture();
    ASSERT_EQ(R8(slot + 0), 64u) << "the stream is still queued";
    Core_Call(ram, cpu, CdQueue_StartHead);
    EXPECT_TRUE(completions.empty()) << "the restarted stream was handed to its routine";
    EXPECT_EQ(R8(slot + 1), 1u);
    Disc_Close();
}

// A stream whose sectors end before its end block, and an empty one: each is
// ended, and what is queued behind it is read.
TEST_F(QueueTest, StreamsWithoutTheirEndBlockOrWithoutSectorsEnd) {
    // 15 rows of 2048 bytes after the header in the first chunk, 16 rows
    // filling the second: the file ends there, without its end block.
    ImageStreamBlock b = tools::MakePatternBlock(0, 0, 1024, 31, 8);
    std::vector<uint8_t> cut = tools::BuildImageStream({b});
    ASSERT_EQ(cut.size(), 2 * 32768u + 16);
    cut.resize(2 * 32768);
    auto a = Pattern(2048, 11);
    MakeDisc({IsoFile{"CUT.BIN", cut, 0}, IsoFile{"A.BIN", a, 0}});
    StartCapture();
    AddStream("CUT.BIN", POS);
    PutPosition(POS + 4, Lba("A.BIN"));
    uint32_t tail = CdQueue_WaitForFreeTail(ram, cpu);
    W16(tail + CDREQ_RECT_H, 0);
    W8(tail + CDREQ_DONE, 0);
    W16(tail + CDREQ_TOTAL, 0);
    W16(tail + CDREQ_FURTHER, 0);
    Add(CD_CMD_IMAGE_STREAM, POS + 4, 0, LOAD_BUFFER, RECORD_COMPLETION);
    AddFile("A.BIN", POS + 8, DEST);
    WaitIdle();
    std::string out = EndCapture();
    EXPECT_EQ(CountOf(out, "ran out of sectors before its end block"), 1) << out;
    EXPECT_EQ(CountOf(out, "has no sectors to read"), 1) << out;
    EXPECT_EQ(completions, (std::vector<Completion>{{DEST, 1}}));
    EXPECT_EQ(ReadBytes(DEST, 2048), a);
    EXPECT_EQ(VramRect(0, 0, 1024, 31), b.pixels);
}

// Requests at positions the image does not reach (past its last sector, or
// bytes that are no position): each is completed with nothing read, the
// plain read's routine is called, the stream ends, and the read queued
// behind them is read.
TEST_F(QueueTest, RequestsTheImageCannotServeCompleteWithNothingRead) {
    auto a = Pattern(2048, 21);
    MakeDisc({IsoFile{"A.BIN", a, 0}});
    const uint32_t past = Disc_SectorCount() + 10;
    Ram_Fill(ram, DEST + 0x10000, SENTINEL, 4 * 2048);
    StartCapture();
    PutPosition(POS, past);
    Add(CD_CMD_READ, POS, 2 * 2048, DEST + 0x10000, RECORD_COMPLETION);
    WriteBytes(POS + 4, {0x00, 0x02, 0x1A, 0x00});  // not BCD
    Add(CD_CMD_READ, POS + 4, 2048, DEST + 0x12000, RECORD_COMPLETION);
    uint32_t tail = CdQueue_WaitForFreeTail(ram, cpu);
    W16(tail + CDREQ_RECT_H, 0);
    W8(tail + CDREQ_DONE, 0);
    W16(tail + CDREQ_TOTAL, 2);
    W16(tail + CDREQ_FURTHER, 0);
    PutPosition(POS + 8, past);
    Add(CD_CMD_IMAGE_STREAM, POS + 8, 2 * 2048, LOAD_BUFFER, RECORD_COMPLETION);
    AddFile("A.BIN", POS + 12, DEST);
    WaitIdle();
    std::string out = EndCapture();
    EXPECT_TRUE(CdQueue_IsIdle(ram));
    EXPECT_EQ(CountOf(out, "has no sectors to read"), 1) << out;
    EXPECT_EQ(CountOf(out, "did not drain"), 0) << out;
    EXPECT_EQ(completions, (std::vector<Completion>{{DEST + 0x10000, 2}, {DEST + 0x12000, 1}, {DEST, 1}})) << out;
    EXPECT_EQ(ReadBytes(DEST + 0x10000, 4 * 2048), std::vector<uint8_t>(4 * 2048, SENTINEL)) << "nothing read";
    EXPECT_EQ(ReadBytes(DEST, 2048), a);
}

// A slot that last held a stream keeps its sector counts; a plain read put
// in it later reads its own sectors only (the CD emulation adds the further
// sectors of the slot to a plain read).
TEST_F(QueueTest, APlainReadInAStreamsOldSlotReadsOnlyItsSectors) {
    // A 40-sector stream whose end block is in its first chunk retires with
    // 24 sectors still counted.
    std::vector<uint8_t> stream = tools::BuildImageStream({tools::MakePatternBlock(0, 0, 16, 16, 1)});
    stream.resize(40 * 2048);
    auto a = Pattern(2048, 12);
    MakeDisc({IsoFile{"S.BIN", stream, 0}, IsoFile{"A.BIN", a, 0}, IsoFile{"AFTER.BIN", Pattern(64 * 2048, 13), 0}});
    AddStream("S.BIN", POS);
    WaitIdle();
    ASSERT_EQ(R16(CD_QUEUE_SLOTS + CDREQ_FURTHER), 24u);
    Core_Call(ram, cpu, CdQueue_Init);  // back to slot 0, counts kept
    Ram_Fill(ram, DEST, SENTINEL, 0x20000);
    AddFile("A.BIN", POS, DEST);
    WaitIdle();
    EXPECT_EQ(ReadBytes(DEST, 2048), a);
    EXPECT_EQ(ReadBytes(DEST + 2048, 24 * 2048), std::vector<uint8_t>(24 * 2048, SENTINEL));
}

TEST_F(QueueTest, APumpOverAnEmptyHeadWithALeftOverDoneByteDoesNothing) {
    // The slot holds a sound-bank chunk waiting for its copy (stage 2) of a
    // bank that is not there: the pump's body, through the sound-bank step,
    // would give the request up and move the head on.
    W8(CD_QUEUE_SLOTS + CDREQ_BANK_STAGE, 2);
    W16(CD_QUEUE_SLOTS + CDREQ_BANK_INDEX, 2);
    W8(CD_QUEUE_SLOTS + CDREQ_DONE, 1);
    VramDirty = false;
    Pump();
    EXPECT_EQ(R32(CD_QUEUE_HEAD), CD_QUEUE_SLOTS) << "nothing ran";
    // With the done byte clear the pump runs its body.
    W8(CD_QUEUE_SLOTS + CDREQ_COMMAND, CD_CMD_CALLBACK);
    W8(CD_QUEUE_SLOTS + CDREQ_DONE, 0);
    Pump();
    EXPECT_EQ(R32(CD_QUEUE_HEAD), CD_QUEUE_SLOTS + CD_REQUEST_SIZE) << "the sound-bank step ran";
}

// A ring full of transfers whose owner never retires them: the next add
// gives up waiting, drops the head with a log line and takes its slot.
// A ring full of image streams, which only the pump moves: the seventeenth
// request waits, pumping, for the head's slot to come free, and every image
// lands.
TEST_F(QueueTest, ARequestOnAFullRingOfStreamsWaitsWhileThePumpMovesIt) {
    std::vector<IsoFile> files;
    std::vector<ImageStreamBlock> blocks;
    for (int i = 0; i < 17; ++i) {
        blocks.push_back(tools::MakePatternBlock(32 * i, 100 + 8 * i, 16, 16, uint16_t(20 + i)));
        files.push_back(IsoFile{"S" + std::to_string(i) + ".BIN", tools::BuildImageStream({blocks.back()}), 0});
    }
    MakeDisc(files);
    Core_Call(ram, cpu, CdQueue_Init);
    StartCapture();
    for (int i = 0; i < 17; ++i) {
        AddStream("S" + std::to_string(i) + ".BIN", POS + 4 * uint32_t(i));
        if (i == 15) {
            ASSERT_NE(R8(R32(CD_QUEUE_TAIL) + CDREQ_COMMAND), CD_CMD_NONE) << "the ring is full";
        }
    }
    for (int services = 0; services < 100 && !QueueIdle(); ++services) Pump();
    const std::string out = EndCapture();
    EXPECT_EQ(CountOf(out, "full and stalled"), 0) << out;
    EXPECT_TRUE(QueueIdle());
    for (const auto& b : blocks) EXPECT_EQ(VramRect(b.x, b.y, b.w, b.h), b.pixels) << b.x << "," << b.y;
}

// Plain reads queued behind an image stream: each service finds the head
// read done, starts it (the read issued) and starts it again (its
// completion, and the head moves on): one read completes per service, in
// order, each with its own file's bytes.
TEST_F(QueueTest, EachServiceCompletesTheDoneReadAtTheHead) {
    ImageStreamBlock block = tools::MakePatternBlock(0, 0, 16, 16, 3);
    std::vector<IsoFile> files = {IsoFile{"S.BIN", tools::BuildImageStream({block}), 0}};
    std::vector<std::vector<uint8_t>> data;
    for (int i = 0; i < 5; ++i) {
        data.push_back(Pattern(2048, 40 + i));
        files.push_back(IsoFile{"F" + std::to_string(i) + ".BIN", data.back(), 0});
    }
    MakeDisc(files);
    // A fresh ring, and one whose slots all served before: a slot keeps the
    // started byte (+1) of its last read, and a new request clears it.
    for (bool usedRing : {false, true}) {
        SCOPED_TRACE(usedRing ? "slots used before" : "fresh slots");
        Core_Call(ram, cpu, CdQueue_Init);
        if (usedRing)
            for (uint32_t slot = 0; slot < 16; ++slot) Ram_Write8(ram, 0x801BA5C4 + 40 * slot + 1, 1);
        completions.clear();
        Ram_Fill(ram, DEST, SENTINEL, 5 * 0x1000);
        AddStream("S.BIN", POS);
        for (uint32_t i = 0; i < 5; ++i)
            AddFile("F" + std::to_string(i) + ".BIN", POS + 4 + 4 * i, DEST + 0x1000 * i);
        std::vector<size_t> done;
        for (int services = 0; services < 12 && !QueueIdle(); ++services) {
            Core_Call(ram, cpu, CdQueue_Service);
            done.push_back(completions.size());
            for (size_t k = 0; k < completions.size(); ++k) {
                EXPECT_EQ(ReadBytes(DEST + 0x1000 * uint32_t(k), 2048), data[k]) << "read " << k << ", " << services;
            }
        }
        EXPECT_TRUE(QueueIdle());
        EXPECT_EQ(done, (std::vector<size_t>{0, 1, 2, 3, 4, 5}));
    }
}

// A callback-driven transfer's routine is handed each arrived chunk once: the
// pump clears the done byte before it calls the routine, and a routine that
// has not asked for the next chunk yet is not called again.
TEST_F(QueueTest, ACallbackTransfersRoutineIsCalledOncePerArrivedChunk) {
    auto a = Pattern(2048, 9);
    MakeDisc({IsoFile{"A.BIN", a, 0}});
    Core_Call(ram, cpu, CdQueue_Init);
    completions.clear();
    PutPosition(POS, Lba("A.BIN"));
    const uint32_t slot = Add(48, POS, 2048, DEST, RECORD_COMPLETION);
    Pump(5);
    EXPECT_EQ(completions.size(), 1u);
    EXPECT_EQ(R8(slot + 36), 0u) << "done cleared for the next chunk";
    EXPECT_EQ(ReadBytes(DEST, 2048), a);
}

// A pump that completes a plain read issues the library's sector read from
// the request's start position, wherever another disc user left the drive
// after the data came in.
TEST_F(QueueTest, APumpReadsADoneRequestFromItsOwnStart) {
    auto a = Pattern(2048, 21), b = Pattern(2048, 22);
    MakeDisc({IsoFile{"A.BIN", a, 0}, IsoFile{"B.BIN", b, 0}});
    Core_Call(ram, cpu, CdQueue_Init);
    completions.clear();
    Ram_Fill(ram, DEST, SENTINEL, 0x1000);
    AddFile("A.BIN", POS, DEST);
    // The drive moved on to B (a set-position command, 0x02).
    PutPosition(POS + 4, Lba("B.BIN"));
    Core_Call(ram, cpu, DM_CdControl, {0x02, POS + 4, 0});
    Pump(1);
    EXPECT_EQ(ReadBytes(DEST, 2048), a) << "the sector read issued";
    Pump(1);
    EXPECT_EQ(completions.size(), 1u);
    EXPECT_EQ(ReadBytes(DEST, 2048), a);
}

namespace {
int g_presents = 0;
void CountPresent() { ++g_presents; }
}  // namespace

// Every pump refreshes the display once, whether the queue is empty or a
// read waits in it: a wait loop keeps the picture and the pads alive.
TEST_F(QueueTest, EveryPumpRefreshesTheDisplayOnce) {
    auto a = Pattern(2048, 5);
    MakeDisc({IsoFile{"A.BIN", a, 0}});
    Core_Call(ram, cpu, CdQueue_Init);
    g_presents = 0;
    PresentHook = CountPresent;
    Pump(3);
    EXPECT_EQ(g_presents, 3) << "an empty queue";
    AddStream("A.BIN", POS);
    g_presents = 0;
    Pump(2);
    EXPECT_EQ(g_presents, 2) << "a stream at the head";
    PresentHook = nullptr;
}

TEST_F(QueueTest, AFullRingThatNeverMovesDropsItsHead) {
    auto a = Pattern(2048, 14);
    MakeDisc({IsoFile{"A.BIN", a, 0}});
    PutPosition(POS, Lba("A.BIN"));
    for (uint32_t i = 0; i < CD_QUEUE_LENGTH; ++i) Add(CD_CMD_CALLBACK, POS, 2048, DEST, RECORD_COMPLETION);
    StartCapture();
    uint32_t slot = Add(CD_CMD_READ, POS, 2048, DEST + 0x1000, RECORD_COMPLETION);
    std::string out = EndCapture();
    EXPECT_EQ(CountOf(out, "Disc request queue full and stalled: dropping the request"), 1);
    EXPECT_EQ(slot, CD_QUEUE_SLOTS);
    EXPECT_EQ(R8(CD_QUEUE_SLOTS + CDREQ_COMMAND), CD_CMD_READ);
    EXPECT_EQ(R32(CD_QUEUE_HEAD), CD_QUEUE_SLOTS + 40);
}

// --- Disc positions -----------------------------------------------------------

TEST_F(QueueTest, PositionArithmetic) {
    struct Case {
        uint32_t in;  // BCD minute, second, frame
        uint32_t add;
        uint32_t out;
    };
    // Count = minute x 4500 + second x 75 + frame, without the lead-in.
    for (Case c : {Case{0x000200, 0, 0x000200}, Case{0x005974, 1, 0x010000}, Case{0x000074, 1, 0x000100},
                   Case{0x123456, 1000, 0x124806}, Case{0x000000, 449999, 0x995974}}) {
        W8(POS, uint8_t(c.in >> 16));
        W8(POS + 1, uint8_t(c.in >> 8));
        W8(POS + 2, uint8_t(c.in));
        W8(POS + 3, 0x77);
        uint32_t m = (c.in >> 20 & 15) * 10 + (c.in >> 16 & 15), s = (c.in >> 12 & 15) * 10 + (c.in >> 8 & 15),
                 f = (c.in >> 4 & 15) * 10 + (c.in & 15);
        EXPECT_EQ(Core_Call(ram, cpu, CdPosToSector, {POS}), m * 4500 + s * 75 + f);
        W32(POS + 4, 0xFFFFFFFF);
        Core_Call(ram, cpu, CdPosAddSectors, {POS, c.add, POS + 4});
        EXPECT_EQ(R8(POS + 4), uint8_t(c.out >> 16)) << std::hex << c.in;
        EXPECT_EQ(R8(POS + 5), uint8_t(c.out >> 8)) << std::hex << c.in;
        EXPECT_EQ(R8(POS + 6), uint8_t(c.out)) << std::hex << c.in;
        EXPECT_EQ(R8(POS + 7), 0);
    }
    for (uint32_t v = 0; v < 100; ++v) {
        uint32_t bcd = (v / 10) << 4 | v % 10;
        EXPECT_EQ(Core_Call(ram, cpu, IntToBcd, {v}), bcd);
        EXPECT_EQ(Core_Call(ram, cpu, BcdToInt, {bcd}), v);
    }
}

// --- Loading animation and ticks --------------------------------------------

struct LoadingTest : QueueTest {
    void SetUp() override {
        QueueTest::SetUp();
        // Icon frames: every 32 x 32 cell of the icon area its own colour.
        for (int y = 256; y < 512; ++y)
            for (int x = 960; x < 1024; ++x) VRAM[size_t(y) * VRAM_WIDTH + size_t(x)] = uint16_t(0x1000 + (y / 32) * 2 + (x - 960) / 32);
    }
    void Set(int32_t f, int32_t p, int32_t x, int32_t y) {
        W32(LOADING_ANIM_FRAME, uint32_t(f));
        W32(LOADING_ANIM_PHASE, uint32_t(p));
        W32(LOADING_ANIM_X, uint32_t(x));
        W32(LOADING_ANIM_Y, uint32_t(y));
    }
    static uint16_t Cell(int sx, int sy) { return uint16_t(0x1000 + (sy / 32) * 2 + (sx - 960) / 32); }
    // True when the 32 x 32 square at (x, y) shows the icon cell at (sx, sy).
    static bool Shows(int x, int y, int sx, int sy) {
        return VramRect(x, y, 32, 32) == std::vector<uint16_t>(32 * 32, Cell(sx, sy));
    }
};

TEST_F(LoadingTest, FramesStepThroughTheWalkAndThePhases) {
    struct Case {
        int32_t f, p, x, y;
        int sx, sy, dx, dy;      // the icon cell expected at (dx, dy)
        int32_t f2, p2, x2;      // the words after the call
    };
    const Case cases[] = {
        {0, 0, 100, 200, 960, 256, 103, 200, 1, 0, 103},    // walk frame 0
        {8, 3, 100, 200, 992, 256, 103, 200, 9, 3, 103},    // walk frame 1
        {24, 4, 100, 200, 960, 320, 103, 200, 25, 6, 103},  // walk frame 3, then phase 5's cell at once
        {40, 30, 100, 200, 992, 256, 105, 200, 41, 30, 105},  // past phase 26 the walk is faster
        {24, 30, 100, 200, 992, 288, 105, 200, 25, 31, 105},  // walk frame 3 shown past phase 26
        {16, 0, 290, 200, 960, 288, 290, 200, 17, 0, 290},  // no further than 288
        {0, 0, 288, 200, 960, 256, 288, 200, 1, 0, 288},    // at 288 the walk stands
        {0, 5, 100, 200, 960, 320, 100, 200, 1, 6, 100},    // phase 5 does not walk: cell k = 0 in place
        {8, 14, 50, 60, 992, 480, 102, 60, 9, 16, 50},      // phase 14: cell k = 9, then the first star
        {4, 14, 50, 60, 992, 480, 82, 60, 5, 15, 50},       // phase 14 on a frame of 4: the star alone
        {8, 7, 50, 60, 960, 352, 50, 60, 9, 8, 50},         // phase 7: cell k = 2
        {4, 16, 50, 60, 992, 480, 50 + 32 + 40, 60, 5, 17, 50},
        {4, 25, 50, 60, 992, 448, 50, 60, 0, 0, 0},          // phase 24 is passed with F := 1 below
        {8, 25, 50, 60, 992, 448, 50, 60, 10, 26, 50},
        {8, 26, 50, 60, 960, 480, 50, 60, 10, 27, 50},
    };
    for (const Case& c : cases) {
        if (c.f2 == 0) continue;
        std::fill(std::begin(VRAM), std::begin(VRAM) + 512 * 1024 / 2, 0);
        Set(c.f, c.p, c.x, c.y);
        Core_Call(ram, cpu, DrawLoadingFrame);
        EXPECT_TRUE(Shows(c.dx, c.dy, c.sx, c.sy)) << "F " << c.f << " P " << c.p;
        EXPECT_EQ(VramRect(c.dx, c.dy + 32, 32, 1), std::vector<uint16_t>(32, 0)) << "32 rows, no more";
        EXPECT_EQ(int32_t(R32(LOADING_ANIM_FRAME)), c.f2) << "F " << c.f << " P " << c.p;
        EXPECT_EQ(int32_t(R32(LOADING_ANIM_PHASE)), c.p2) << "F " << c.f << " P " << c.p;
        EXPECT_EQ(int32_t(R32(LOADING_ANIM_X)), c.x2) << "F " << c.f << " P " << c.p;
    }
    // A step of the walk clears the icon's old place first.
    std::fill(std::begin(VRAM), std::begin(VRAM) + 512 * 1024 / 2, 0);
    for (int y = 200; y < 232; ++y)
        for (int x = 100; x < 132; ++x) VRAM[size_t(y) * VRAM_WIDTH + size_t(x)] = 0x7FFF;
    Set(0, 0, 100, 200);
    Core_Call(ram, cpu, DrawLoadingFrame);
    EXPECT_TRUE(Shows(103, 200, 960, 256));
    EXPECT_EQ(VramRect(100, 200, 3, 32), std::vector<uint16_t>(3 * 32, 0));
    // Phase 23 is the last star: then phase 24 at once, and 25.
    Set(4, 23, 50, 60);
    Core_Call(ram, cpu, DrawLoadingFrame);
    EXPECT_EQ(R32(LOADING_ANIM_PHASE), 25u);
    EXPECT_EQ(R32(LOADING_ANIM_FRAME), 2u);
    // Phase 24 clears the strip at (256, Y) and starts the frame count again.
    Set(12, 24, 50, 60);
    for (int y = 60; y < 92; ++y)
        for (int x = 256; x < 320; ++x) VRAM[size_t(y) * VRAM_WIDTH + size_t(x)] = 0x7FFF;
    Core_Call(ram, cpu, DrawLoadingFrame);
    EXPECT_EQ(VramRect(256, 60, 64, 32), std::vector<uint16_t>(64 * 32, 0));
    EXPECT_EQ(R32(LOADING_ANIM_PHASE), 25u);
    EXPECT_EQ(R32(LOADING_ANIM_FRAME), 2u);
}

TEST_F(LoadingTest, TheWaitDrawsFourFramesWhenTheAnimationIsOn) {
    Set(0, 0, 100, 200);
    WaitIdle();
    EXPECT_EQ(R32(LOADING_ANIM_FRAME), 0u);
    W8(LOADING_ANIMATION_ENABLED, 1);
    WaitIdle();
    EXPECT_EQ(R32(LOADING_ANIM_FRAME), 4u);
    EXPECT_TRUE(Shows(103, 200, 960, 256));
}

// The routine for callers that only poll: the done byte, and 1.
TEST_F(QueueTest, MarkDoneSetsTheDoneByteAndAnswers1) {
    constexpr uint32_t REQUEST = 0x80120000;
    cpu[V0] = 0x1234;
    EXPECT_EQ(Core_Call(ram, cpu, CdQueue_MarkDone, {REQUEST}), 1u);
    EXPECT_EQ(R8(REQUEST + 36), 1);
}

TEST_F(QueueTest, TickWords) {
    Core_Call(ram, cpu, CountFrameTicks);
    Core_Call(ram, cpu, CountFrameTicks);
    EXPECT_EQ(R32(CD_FRAME_TICKS), 2u);
    EXPECT_EQ(R32(CD_TOTAL_TICKS), 2u);
    Core_Call(ram, cpu, ResetFrameTicks);
    EXPECT_EQ(R32(CD_FRAME_TICKS), 0u);
    EXPECT_EQ(R32(CD_TOTAL_TICKS), 2u);
    for (uint32_t w : CD_QUEUE_COUNTERS) W32(w, 5);
    Core_Call(ram, cpu, CdQueue_Init);
    for (uint32_t w : CD_QUEUE_COUNTERS) EXPECT_EQ(R32(w), 0u);
    cpu[V0] = 9;
    EXPECT_EQ(Core_Call(ram, cpu, StubReturnZero), 0u);
}

// The per-sector stream (command 32) is traced code that no request uses.
TEST_F(QueueTest, TheSectorStreamStepsAreTraced) {
    W8(CD_QUEUE_SLOTS + CDREQ_COMMAND, CD_CMD_SECTOR_STREAM);
    W32(CD_QUEUE_SLOTS + CDREQ_COUNT, 2);
    W32(CD_QUEUE_SLOTS + CDREQ_CALLBACK, RECORD_COMPLETION);
    W32(CD_QUEUE_TAIL, CD_QUEUE_SLOTS + 40);
    EXPECT_EQ(CallCapture(CdQueue_StartHead), "sub_8004F418\n");
    EXPECT_EQ(CallCapture(CdQueue_StartHead), "");
    EXPECT_EQ(CallCapture(CdQueue_OnSectorReady), "sub_80017F2C\nsub_8004CEBC\n\nsub_8004EFD4\n");
    EXPECT_EQ(R32(CD_QUEUE_SLOTS + CDREQ_COUNT), 1u);
    EXPECT_EQ(R32(CD_QUEUE_HEAD), CD_QUEUE_SLOTS);
    CallCapture(CdQueue_OnSectorReady);
    ASSERT_EQ(completions.size(), 2u);
    EXPECT_EQ(completions[0].a0, CD_QUEUE_SLOTS);
    EXPECT_EQ(completions[1].a0, CD_QUEUE_SLOTS);
    EXPECT_EQ(R32(CD_QUEUE_HEAD), CD_QUEUE_SLOTS + 40) << "retired at the last sector";
}

// --- The block heap waits for the loads in flight ---------------------------

constexpr uint32_t ARENA = 0x80150000;
constexpr uint32_t OWNER = 0x80180000;

void FinishBlockLoad(uint8_t* ram, CpuState& cpu) {
    Ram_Write8(ram, ARENA + 112, BLOCK_USED);
    cpu[V0] = 1;
}

TEST_F(QueueTest, CompactionWaitsForABlockThatIsBeingLoaded) {
    auto a = Pattern(2048, 15);
    MakeDisc({IsoFile{"A.BIN", a, 0}});
    Core_MapFunction(0x80011F30, FinishBlockLoad);
    Core_Call(ram, cpu, BlockHeap_Init, {ARENA, 4096});
    uint32_t p0 = Core_Call(ram, cpu, BlockHeap_Alloc, {ARENA, 100, OWNER});
    uint32_t p1 = Core_Call(ram, cpu, BlockHeap_Alloc, {ARENA, 2048, OWNER + 4});
    ASSERT_EQ(p1, ARENA + 112 + 12);
    Core_Call(ram, cpu, BlockHeap_SetState, {p1, BLOCK_LOADING});
    Core_Call(ram, cpu, BlockHeap_Free, {p0});
    PutPosition(POS, Lba("A.BIN"));
    Add(CD_CMD_READ, POS, 2048, p1, 0x80011F30);
    Core_Call(ram, cpu, BlockHeap_Compact, {ARENA});
    EXPECT_TRUE(QueueIdle());
    EXPECT_EQ(R32(OWNER + 4), ARENA + 12) << "the block arrived and was moved down";
    EXPECT_EQ(R8(ARENA), BLOCK_USED);
    EXPECT_EQ(ReadBytes(ARENA + 12, 2048), a);
}

}  // namespace
