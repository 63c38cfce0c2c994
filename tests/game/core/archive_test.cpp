#include <algorithm>
#include <string>
#include <vector>

#include "console/system/heap.h"
#include "core/call.h"
#include "core/cd_emulation.h"
#include "core/function_map.h"
#include "game/core/archive.h"
#include "game/core/disc_queue.h"
#include "game/core/game_globals.h"
#include "game/core/game_heap.h"
#include "game/player/player_record.h"
#include "platform/gpu/vram.h"
#include "tests/game/core/disc_fixture.h"
#include "tests/game/core/startup_archives.h"
#include "tools/lib/archive_writer.h"
#include "tools/lib/demo_core.h"

namespace {

std::vector<uint8_t> Pattern(size_t n, uint32_t seed) {
    std::vector<uint8_t> v(n);
    uint32_t s = seed * 2891336453u + 7;
    for (auto& b : v) {
        s = s * 1664525u + 1013904223u;
        b = uint8_t(s >> 24);
    }
    return v;
}

int CountOf(const std::string& text, const std::string& what) {
    int n = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
    return n;
}

constexpr uint32_t DEST = 0x80100000;
constexpr uint8_t SENTINEL = 0xEE;

struct ArchiveTest : DiscFixture {
    tools::DemoDisc content;

    // The demo's executable data, with archive 1 holding members of many
    // sizes: empty ones, one sector, and more than one 16-sector chunk.
    void SetUp() override {
        DiscFixture::SetUp();
        content.exe = tools::BuildDemoExe();
        tools::DemoAddCore(content);
        const size_t sizes[] = {2048, 0, 100, 16 * 2048, 16 * 2048 + 1, 0, 40 * 2048 - 3, 5000};
        for (uint32_t i = 0; i < 8; ++i) content.SetMember(1, i, Pattern(sizes[i], i + 1));
        content.SetMember(6, 0, Pattern(3000, 99));
        content.languageArchives[1][0] = {Pattern(4096, 200), Pattern(10, 201)};
        content.languageArchives[1][1] = {Pattern(2048, 202)};
    }
    void Make() {
        tools::DemoFinishCore(content);
        MakeGameDisc(content);
    }
    std::string RegisterAll() {
        StartCapture();
        for (const StartupArchive& s : STARTUP_ARCHIVES) Core_Call(ram, cpu, LoadFileByIndex, {s.archive, s.name});
        return EndCapture();
    }
    uint32_t Size(uint32_t a, uint32_t i) { return Core_Call(ram, cpu, Archive_FileSize, {a, i}); }
    std::string Path(const char* name) const { return std::string(tools::DEMO_FOLDER) + "/" + name; }
};

TEST_F(ArchiveTest, TheSevenArchivesAreRegisteredByName) {
    Make();
    std::string out = RegisterAll();
    std::string expectLines;
    for (const StartupArchive& s : STARTUP_ARCHIVES)
        expectLines += std::string("LoadFileByIndex <") + tools::DEMO_ARCHIVE_FILE_NAMES[s.archive] + ">\n";
    std::string seen;
    for (size_t at = out.find("LoadFileByIndex <"); at != std::string::npos; at = out.find("LoadFileByIndex <", at + 1))
        seen += out.substr(at, out.find('\n', at) - at + 1);
    EXPECT_EQ(seen, expectLines);
    for (uint32_t a = 0; a < ARCHIVE_COUNT; ++a) {
        SCOPED_TRACE(a);
        const tools::IsoEntry& file = iso.entries.at(Path(tools::DEMO_ARCHIVE_FILE_NAMES[a]));
        uint32_t entry = ArchiveEntry(a);
        PutPosition(0x80180000, file.lba);
        EXPECT_EQ(ReadBytes(entry + ARCHIVE_POSITION, 3), ReadBytes(0x80180000, 3));
        EXPECT_EQ(R32(entry + ARCHIVE_BYTES), file.size);
        std::vector<uint16_t> offsets = tools::ArchiveOffsets(content.archives[a]);
        ASSERT_EQ(Archive_MemberCount(a), offsets.size() - 1);
        uint32_t table = R32(entry + ARCHIVE_OFFSETS);
        ASSERT_GE(table, GAME_HEAP_START);
        for (size_t i = 0; i < offsets.size(); ++i) ASSERT_EQ(R16(table + 2 * uint32_t(i)), offsets[i]) << i;
        // The game's message with the index's bytes.
        EXPECT_NE(out.find("[GAME] index of " + std::to_string(offsets.size() * 2) + " bytes\n"), std::string::npos);
    }
    EXPECT_EQ(Archive_MemberCount(0), 448u);
    EXPECT_EQ(Archive_MemberCount(4), 322u);
    EXPECT_EQ(Archive_MemberCount(5), 50u);
}

// Every member read through the queue, and read synchronously, equals the
// bytes the writer put in; nothing is written past a member's sectors.
TEST_F(ArchiveTest, EveryMemberReadsBackAsWritten) {
    Make();
    RegisterAll();
    const auto& members = content.archives[1];
    // The table of 8 + 1 offsets is a heap block of 18 bytes rounded up to
    // 20: the heap's header word before it holds the size.
    ASSERT_EQ(members.size(), 8u);
    EXPECT_EQ(R32(R32(ArchiveEntry(1) + ARCHIVE_OFFSETS) - 4), 20u);
    for (uint32_t i = 0; i < members.size(); ++i) {
        SCOPED_TRACE(i);
        uint32_t sectors = uint32_t((members[i].size() + 2047) / 2048);
        EXPECT_EQ(Size(1, i), sectors * 2048);
        Ram_Fill(ram, DEST, SENTINEL, 0x40000);
        completions.clear();
        Core_Call(ram, cpu, Archive_QueueLoad, {1, i, DEST, RECORD_COMPLETION});
        Core_Call(ram, cpu, CdQueue_WaitIdle);
        ASSERT_EQ(completions.size(), 1u);
        EXPECT_EQ(completions[0].a0, DEST);
        EXPECT_EQ(ReadBytes(DEST, members[i].size()), members[i]);
        EXPECT_EQ(R8(DEST + sectors * 2048), SENTINEL) << "read past the member";
        if (sectors == 0) {
            EXPECT_EQ(R8(DEST), SENTINEL) << "an empty member reads nothing";
        }

        Ram_Fill(ram, DEST, SENTINEL, 0x40000);
        EXPECT_EQ(Core_Call(ram, cpu, Archive_ReadSync, {1, i, DEST}), 0u);
        EXPECT_EQ(ReadBytes(DEST, members[i].size()), members[i]);
        EXPECT_EQ(R8(DEST + sectors * 2048), SENTINEL);
        if (sectors == 0) {
            EXPECT_EQ(R8(DEST), SENTINEL);
        }
    }
    // A member's size is recorded by its first sector for the CD emulation;
    // the read takes the entry away.
    Core_Call(ram, cpu, Archive_Locate, {1, 6, 0});
    EXPECT_EQ(FileSizeByLba.size(), 1u);
    EXPECT_EQ(FileSizeByLba.begin()->second, 40u * 2048);
    Core_Call(ram, cpu, Archive_Locate, {1, 6, 0});
    EXPECT_EQ(FileSizeByLba.size(), 1u) << "located twice: the same entry";
    completions.clear();
    Core_Call(ram, cpu, Archive_QueueLoad, {1, 6, DEST, RECORD_COMPLETION});
    Core_Call(ram, cpu, CdQueue_WaitIdle);
    EXPECT_TRUE(FileSizeByLba.empty());
    // Read whole at once, the completion gets the count the CD emulation
    // left: the sectors of the last 16-sector chunk (40 = 2 x 16 + 8).
    EXPECT_EQ(completions, (std::vector<Completion>{{DEST, 8}}));
}

// An archive of offsets {0, 4, 4, 9}: member 1 is empty, member 2 starts four
// sectors in and is 10240 bytes long.
TEST_F(ArchiveTest, PositionsAndSizesFollowTheOffsets) {
    std::vector<uint8_t> file(9 * 2048, 0);
    const uint16_t words[] = {3, 0, 4, 4, 9};
    for (size_t i = 0; i < 5; ++i) {
        file[2 * i] = uint8_t(words[i]);
        file[2 * i + 1] = uint8_t(words[i] >> 8);
    }
    content.archives[2].clear();
    Make();
    // Archive 2's file replaced by the hand-made one.
    for (auto& f : content.files)
        if (f.path == Path(tools::DEMO_ARCHIVE_FILE_NAMES[2])) f.data = file;
    MakeGameDisc(content);
    RegisterAll();
    EXPECT_EQ(Size(2, 0), 8192u);
    EXPECT_EQ(Size(2, 1), 0u);
    EXPECT_EQ(Size(2, 2), 10240u);
    W32(0x80180000, 0xAAAAAAAA);
    EXPECT_EQ(Core_Call(ram, cpu, Archive_Locate, {2, 2, 0x80180000}), 10240u);
    PutPosition(0x80180010, Lba(Path(tools::DEMO_ARCHIVE_FILE_NAMES[2])) + 4);
    EXPECT_EQ(ReadBytes(0x80180000, 4), ReadBytes(0x80180010, 4));
    // The empty member 1 stands where its offset puts it, four sectors in.
    W32(0x80180000, 0xAAAAAAAA);
    EXPECT_EQ(Core_Call(ram, cpu, Archive_Locate, {2, 1, 0x80180000}), 0u);
    EXPECT_EQ(ReadBytes(0x80180000, 4), ReadBytes(0x80180010, 4));
    FileSizeByLba.clear();
    W32(0x80180000, 0xAAAAAAAA);
    EXPECT_EQ(Core_Call(ram, cpu, Archive_Locate, {2, 2, 0}), 10240u);
    EXPECT_EQ(R32(0x80180000), 0xAAAAAAAAu) << "no position asked for, none written";
    EXPECT_EQ(FileSizeByLba.at(Lba(Path(tools::DEMO_ARCHIVE_FILE_NAMES[2])) + 4), 10240u);
}

// A file found by the directory lookup is read in whole sectors: its size
// (or the size asked for) rounded up to 2048 bytes, and not a sector more.
TEST_F(ArchiveTest, AFoundFileIsReadInWholeSectorsOfItsSize) {
    Make();
    RegisterAll();
    constexpr uint32_t RECORD = 0x80180000;
    W32(RECORD, R32(ArchiveEntry(1) + ARCHIVE_POSITION));
    struct Case {
        uint32_t recordSize, asked, sectors;
    } cases[] = {{100, 0, 1}, {2048, 0, 1}, {2049, 0, 2}, {9000, 3000, 2}, {100, 4096, 2}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.recordSize << " " << c.asked);
        W32(RECORD + 4, c.recordSize);
        Ram_Fill(ram, DEST, SENTINEL, 0x4000);
        Core_Call(ram, cpu, Cd_ReadFoundFile, {DEST, RECORD, c.asked});
        EXPECT_NE(R8(DEST + 2048 * c.sectors - 1), SENTINEL);
        EXPECT_EQ(ReadBytes(DEST + 2048 * c.sectors, 2048), std::vector<uint8_t>(2048, SENTINEL));
    }
}

// An image stream's request counts the file's sectors (+32) and, past the
// first 16-sector chunk, the sectors still to come (+34); the first chunk is
// 0x8000 bytes, or the whole of a smaller file (+16 counts its sectors).
TEST_F(ArchiveTest, AnImageStreamRequestCountsTheFilesSectors) {
    Make();
    RegisterAll();
    struct Case {
        uint32_t index;
        uint16_t total, further;
        uint32_t firstSectors;
    } cases[] = {{0, 1, 0, 1}, {3, 16, 0, 16}, {4, 17, 1, 16}, {6, 40, 24, 16}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.index);
        const uint32_t tail = R32(0x801BA844);
        const uint32_t request = Core_Call(ram, cpu, Archive_QueueImageStream, {1, c.index, DEST, 0});
        EXPECT_EQ(request, tail);
        EXPECT_EQ(R8(request), 64);
        EXPECT_EQ(R16(request + 32), c.total);
        EXPECT_EQ(R16(request + 34), c.further);
        EXPECT_EQ(R32(request + 16), c.firstSectors);
        Core_Call(ram, cpu, CdQueue_Init);
    }
}

// Indexes past the count and offsets that run backwards or past the archive
// give an empty member instead of a negative or foreign size.
TEST_F(ArchiveTest, BadIndexesAndOffsetsGiveEmptyMembers) {
    Make();
    RegisterAll();
    StartCapture();
    EXPECT_EQ(Size(1, 8), 0u);
    EXPECT_EQ(Size(1, 0xFFFF), 0u);
    EXPECT_EQ(Size(7, 0), 0u);
    uint32_t table = R32(ArchiveEntry(1) + ARCHIVE_OFFSETS);
    // Offsets {1, 2, 2, 3, 19, ...}: member 2 ends and member 3 begins past
    // the archive's 79 sectors, then member 2 runs backwards.
    W16(table + 2 * 3, 200);
    EXPECT_EQ(Size(1, 2), 0u);
    EXPECT_EQ(Size(1, 3), 0u);
    W16(table + 2 * 3, 1);
    EXPECT_EQ(Size(1, 2), 0u);
    EXPECT_EQ(Size(1, 3), 18u * 2048);
    Ram_Fill(ram, DEST, SENTINEL, 0x1000);
    Core_Call(ram, cpu, Archive_ReadSync, {1, 2, DEST});
    Core_Call(ram, cpu, Archive_QueueLoad, {1, 2, DEST, RECORD_COMPLETION});
    Core_Call(ram, cpu, CdQueue_WaitIdle);
    std::string out = EndCapture();
    EXPECT_EQ(CountOf(out, "[CD] Archive 1 has no member 8 (8 members)"), 1) << out;
    EXPECT_GE(CountOf(out, "[CD] Archive 1 member 2 lies outside the archive (sectors 2-200 of 79)"), 1) << out;
    EXPECT_GE(CountOf(out, "[CD] Archive 1 member 3 lies outside the archive (sectors 200-19 of 79)"), 1) << out;
    EXPECT_EQ(R8(DEST), SENTINEL);
    EXPECT_EQ(completions, (std::vector<Completion>{{DEST, 0}}));
}

// An index that names more members than its first sector holds, and a heap
// with no room for the table: the archive is registered with no members and
// nothing is copied to address 0.
TEST_F(ArchiveTest, AnIndexThatCannotBeTakenLeavesTheArchiveEmpty) {
    Make();
    // A count of 2000 in archive 1's index sector.
    for (auto& f : content.files) {
        if (f.path != Path(tools::DEMO_ARCHIVE_FILE_NAMES[1])) continue;
        f.data[0] = uint8_t(2000 & 0xFF);
        f.data[1] = uint8_t(2000 >> 8);
    }
    MakeGameDisc(content);
    StartCapture();
    Core_Call(ram, cpu, LoadFileByIndex, {1, StartupArchiveName(1)});
    std::string out = EndCapture();
    EXPECT_NE(out.find("[CD] Archive 1: an index of 2000 members does not fit its first sector"), std::string::npos);
    EXPECT_EQ(Archive_MemberCount(1), 0u);
    EXPECT_EQ(R32(ArchiveEntry(1) + ARCHIVE_OFFSETS), 0u);

    // A heap of 16 bytes: no room for archive 0's 898-byte table.
    Core_Call(ram, cpu, Heap_Init, {GAME_HEAP_START, 16});
    std::vector<uint8_t> low = ReadBytes(0x80000000, 4096);
    StartCapture();
    Core_Call(ram, cpu, LoadFileByIndex, {0, StartupArchiveName(0)});
    out = EndCapture();
    EXPECT_NE(out.find("[CD] Archive 0: no memory for its index of 448 members"), std::string::npos) << out;
    EXPECT_EQ(R32(ArchiveEntry(0) + ARCHIVE_OFFSETS), 0u);
    EXPECT_EQ(ReadBytes(0x80000000, 4096), low);
    EXPECT_EQ(Size(0, 0), 0u);
}

struct MissingFile {
    uint32_t name;
    HostFunction fn;
};

void RegisterMissing(void* arg) {
    auto* f = static_cast<ArchiveTest*>(arg);
    f->WriteString(StartupArchiveName(3), "NOFILE.BIN");
    f->cpu[A0] = 3;
    f->cpu[A1] = StartupArchiveName(3);
    LoadFileByIndex(f->ram, f->cpu);
}

void TalkFilesMissing(void* arg) {
    auto* f = static_cast<ArchiveTest*>(arg);
    f->WriteString(TALK_FILE_NAMES + 20 * 5, "NOTALK.BIN");
    LoadTalkFiles(f->ram, f->cpu);
}

// A file the game needs and the disc does not hold: a few lookups, each with
// the game's message, then the "[ERROR]" line naming it and exit code 1.
TEST_F(ArchiveTest, AMissingFileEndsTheProgramWithAnErrorLine) {
    Make();
    ProcessResult r = RunInChild(RegisterMissing, this);
    EXPECT_EQ(r.exitCode, 1) << r.output;
    EXPECT_EQ(CountOf(r.output, "[GAME] \\DM\\NOFILE.BIN;1 not found, looking again (2048)\n"), REQUIRED_FILE_TRIES)
        << r.output;
    EXPECT_NE(r.output.find("[ERROR] Required file \\DM\\NOFILE.BIN;1 is not on the disc\n"), std::string::npos)
        << r.output;
    r = RunInChild(TalkFilesMissing, this);
    EXPECT_EQ(r.exitCode, 1) << r.output;
    EXPECT_EQ(CountOf(r.output, "[GAME] \\DM\\TALK2.BIN;1 found\n"), 1) << r.output;
    EXPECT_EQ(CountOf(r.output, "[GAME] \\DM\\NOTALK.BIN;1 not found, again\n"), REQUIRED_FILE_TRIES) << r.output;
    EXPECT_NE(r.output.find("[ERROR] Required file \\DM\\NOTALK.BIN;1 is not on the disc\n"), std::string::npos);
}

TEST_F(ArchiveTest, LoadByNameReadsTheWholeFileIntoAHeapBlock) {
    Make();
    uint32_t p = Core_Call(ram, cpu, LoadFileByName, {LANGUAGE_IMAGE_NAMES + 10});
    ASSERT_NE(p, 0u);
    EXPECT_EQ(ReadBytes(p, content.languageImages[1].size()), content.languageImages[1]);
    EXPECT_EQ(R32(p - 4), (content.languageImages[1].size() + 2047) & ~2047u) << "the heap block of whole sectors";
    // A name the disc does not hold: 0, and nothing allocated.
    WriteString(0x80180000, "NONE.TIM");
    uint32_t cursor = R32(HEAP_CURSOR);
    StartCapture();
    EXPECT_EQ(Core_Call(ram, cpu, LoadFileByName, {0x80180000}), 0u);
    std::string out = EndCapture();
    EXPECT_NE(out.find("[CD] \\DM\\NONE.TIM;1 is not on the disc"), std::string::npos) << out;
    EXPECT_EQ(R32(HEAP_CURSOR), cursor);
}

// The game heap's top shares RAM with the console stack (from 0x801F0000
// down). A file whose block would reach the stack in use (with room for the
// frames pushed after it) gets no block and is not loaded: those frames
// would land on the block and on the heap's header after it. A smaller one
// is read, and the heap stays whole under a frame pushed after it.
TEST_F(ArchiveTest, LoadByNameGetsNoBlockThatWouldReachTheStack) {
    content.languageImages[1] = Pattern(64 * 1024, 7);  // from the heap's start to within 4 KB of the stack
    content.languageImages[2] = Pattern(48 * 1024, 8);
    Make();
    const uint32_t cursor = R32(HEAP_CURSOR);
    StartCapture();
    EXPECT_EQ(Core_Call(ram, cpu, LoadFileByName, {LANGUAGE_IMAGE_NAMES + 10}), 0u);
    const std::string out = EndCapture();
    EXPECT_NE(out.find("[CD] \\DM\\LANG1.TIM;1: no room in the heap for 65536 bytes: not loaded\n"),
              std::string::npos)
        << out;
    EXPECT_LE(R32(HEAP_CURSOR), cursor + 4) << "the heap did not grow to the stack";
    const uint32_t p = Core_Call(ram, cpu, LoadFileByName, {LANGUAGE_IMAGE_NAMES + 20});
    ASSERT_NE(p, 0u);
    EXPECT_EQ(ReadBytes(p, content.languageImages[2].size()), content.languageImages[2]);
    // A 2 KB frame pushed below the stack pointer and the chain still walks
    // from the block to the end marker.
    Ram_Fill(ram, TEST_STACK - 2048 - 64, 0, 2048);
    const uint32_t header = p - 4;
    EXPECT_EQ(R32(header + (R32(header) & ~3u) + 4), HEAP_END_MARKER);
}

// The language image's pixels in video memory (one 16-bit TIM of 32 x 16
// at (992, 0): its pixels from byte 20 of the file).
std::vector<uint16_t> LanguagePicture() {
    std::vector<uint16_t> px(32 * 16);
    GR_VramRead(VramRect{992, 0, 32, 16}, px.data());
    return px;
}
std::vector<uint16_t> TimPixels(const std::vector<uint8_t>& tim) {
    std::vector<uint16_t> px(32 * 16);
    for (size_t i = 0; i < px.size(); ++i) px[i] = uint16_t(tim[20 + 2 * i] | tim[21 + 2 * i] << 8);
    return px;
}

TEST_F(ArchiveTest, TalkFilesAndTheLanguageData) {
    Make();
    RegisterAll();
    StartCapture();
    Core_Call(ram, cpu, LoadTalkFiles);
    std::string out = EndCapture();
    EXPECT_EQ(out.substr(0, 14), "LoadTalkFiles\n");
    for (uint32_t i = 0; i < TALK_FILE_COUNT; ++i) {
        const tools::IsoEntry& f = iso.entries.at(Path(tools::DEMO_TALK_FILE_NAMES_TEXT[i]));
        PutPosition(0x80180000, f.lba);
        EXPECT_EQ(ReadBytes(TALK_FILE_TABLE + 24 * i, 3), ReadBytes(0x80180000, 3)) << i;
        EXPECT_EQ(R32(TALK_FILE_TABLE + 24 * i + 4), f.size) << i;
        EXPECT_NE(out.find(std::string("[GAME] \\DM\\") + tools::DEMO_TALK_FILE_NAMES_TEXT[i] + ";1 found\n"),
                  std::string::npos);
    }

    // Language 2: its image by name (uploaded, then freed), archives 3 and 6
    // pointed at talk records 4 and 5, their old tables freed.
    GR_VramFill(992, 0, 32, 16, 0, 0, 0);
    // The used blocks of the game heap: the seven tables.
    auto usedBlocks = [&] {
        std::vector<uint32_t> used;
        uint32_t h = R32(HEAP_FIRST_BLOCK);
        for (int i = 0; i < 1000 && R32(h) != HEAP_END_MARKER; ++i, h += (R32(h) & ~3u) + 4)
            if ((R32(h) & 1) == 0) used.push_back(h + 4);
        return used;
    };
    ASSERT_EQ(usedBlocks().size(), 7u);
    W16(PLAYER_RECORD + PLAYER_LANGUAGE, 2);
    StartCapture();
    Core_Call(ram, cpu, LoadLanguageData);
    out = EndCapture();
    EXPECT_EQ(LanguagePicture(), TimPixels(content.languageImages[2]));
    // The image's block and the two old tables are freed: seven tables.
    std::vector<uint32_t> used = usedBlocks();
    EXPECT_EQ(used.size(), 7u);
    for (uint32_t archive = 0; archive < ARCHIVE_COUNT; ++archive)
        EXPECT_NE(std::find(used.begin(), used.end(), R32(ArchiveEntry(archive) + ARCHIVE_OFFSETS)), used.end());
    for (uint32_t k = 0; k < 2; ++k) {
        uint32_t archive = k == 0 ? 3 : 6;
        EXPECT_EQ(ReadBytes(ArchiveEntry(archive) + ARCHIVE_POSITION, 3), ReadBytes(TALK_FILE_TABLE + 24 * (4 + k), 3));
        EXPECT_EQ(R32(ArchiveEntry(archive) + ARCHIVE_BYTES), R32(TALK_FILE_TABLE + 24 * (4 + k) + 4));
    }
    EXPECT_EQ(Archive_MemberCount(3), 2u);
    EXPECT_EQ(Archive_MemberCount(6), 1u);
    EXPECT_EQ(CountOf(out, "[GAME] language index 6 bytes\n"), 1) << out;
    EXPECT_EQ(CountOf(out, "[GAME] language index 4 bytes\n"), 1) << out;
    Ram_Fill(ram, DEST, 0, 8192);
    Core_Call(ram, cpu, Archive_ReadSync, {3, 0, DEST});
    EXPECT_EQ(ReadBytes(DEST, 4096), content.languageArchives[1][0][0]);

    // Language 0: talk records 0 and 1 and the first image.
    GR_VramFill(992, 0, 32, 16, 0, 0, 0);
    W16(PLAYER_RECORD + PLAYER_LANGUAGE, 0);
    Core_Call(ram, cpu, LoadLanguageData);
    EXPECT_EQ(LanguagePicture(), TimPixels(content.languageImages[0]));
    for (uint32_t k = 0; k < 2; ++k) {
        uint32_t archive = k == 0 ? 3 : 6;
        EXPECT_EQ(ReadBytes(ArchiveEntry(archive) + ARCHIVE_POSITION, 3), ReadBytes(TALK_FILE_TABLE + 24 * k, 3));
        EXPECT_EQ(R32(ArchiveEntry(archive) + ARCHIVE_BYTES), R32(TALK_FILE_TABLE + 24 * k + 4));
    }

    // A language past the three the tables hold changes nothing.
    std::vector<uint8_t> table(ram + (ARCHIVE_TABLE & RAM_MASK), ram + (ARCHIVE_TABLE & RAM_MASK) + 84);
    GR_VramFill(992, 0, 32, 16, 0, 0, 0);
    W16(PLAYER_RECORD + PLAYER_LANGUAGE, 7);
    Core_Call(ram, cpu, LoadLanguageData);
    EXPECT_EQ(ReadBytes(ARCHIVE_TABLE, 84), table);
    EXPECT_EQ(LanguagePicture(), std::vector<uint16_t>(32 * 16, 0));
}

TEST_F(ArchiveTest, WordCopiesAndFills) {
    for (uint32_t i = 0; i < 8; ++i) W32(0x80100000 + 4 * i, 0x11110000 + i);
    Ram_Fill(ram, 0x80100100, 0, 64);
    EXPECT_EQ(Core_Call(ram, cpu, FillWords, {0x80100100, 0xCAFEF00D, 3}), 0x8010010Cu);
    EXPECT_EQ(R32(0x80100108), 0xCAFEF00Du);
    EXPECT_EQ(R32(0x8010010C), 0u) << "three words, twelve bytes";
    EXPECT_EQ(Core_Call(ram, cpu, FillWords, {0x80100100, 1, 0}), 0x80100100u);
    EXPECT_EQ(R32(0x80100100), 0xCAFEF00Du);
    EXPECT_EQ(Core_Call(ram, cpu, CopyWords, {0x80100200, 0x80100000, 5}), 0x80100014u);
    EXPECT_EQ(R32(0x80100210), 0x11110004u);
    EXPECT_EQ(R32(0x80100214), 0u);
    EXPECT_EQ(Core_Call(ram, cpu, CopyHalfwords, {0x80100300, 0x80100000, 3}), 0x80100006u);
    EXPECT_EQ(R16(0x80100304), 0x0001u);
    EXPECT_EQ(R16(0x80100306), 0u);
    EXPECT_EQ(Core_Call(ram, cpu, CopyWords, {0x80100400, 0x80100000, 0xFFFFFFFF}), 0x80100000u)
        << "a negative count copies nothing";
    EXPECT_EQ(R32(0x80100400), 0u);
}

}  // namespace
