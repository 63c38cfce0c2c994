// Save files on the host card folder: the file SaveGame writes against our
// writer's layout, reading it back, slot choice, listing, title digits,
// hostile files, and a process killed while it saves.
#include "game/core/save_files.h"

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <optional>
#include <random>
#include <set>
#include <thread>

#include "console/system/heap.h"
#include "console/system/pad_card.h"
#include "core/memcard.h"
#include "game/core/save_data.h"
#include "platform/gpu/vram.h"
#include "tests/game/core/save_state_support.h"
#include "tests/support/guest_fixture.h"
#include "tools/lib/demo_disc.h"
#include "tools/lib/demo_saves.h"
#include "tools/lib/save_writer.h"

namespace fs = std::filesystem;

namespace {

using namespace save_support;

constexpr uint32_t BUFFER = 0x801E0000;   // the save buffer, as Card_Start would hand it out
constexpr uint32_t NAME = 0x80100000;
constexpr uint32_t OUT = 0x80100100;      // three s32: EXP, level, slot
constexpr uint32_t ENTRIES = 0x80100200;  // 15 x 40
constexpr uint32_t COUNT = 0x80100500;

std::vector<uint8_t> Slurp(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}
void Spit(const std::string& path, const std::vector<uint8_t>& bytes) {
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}
std::vector<uint8_t> Cut(std::vector<uint8_t> bytes, size_t n) {
    bytes.resize(n);
    return bytes;
}
std::set<std::string> Folder() {
    std::set<std::string> names;
    for (const auto& e : fs::directory_iterator("memcard")) names.insert(e.path().filename().string());
    return names;
}

// An icon pixel in VRAM: every pixel of the save icons' area different.
uint16_t IconPixel(int x, int y) { return uint16_t((x * 131 + y * 7) ^ 0x5A5A); }

// The three icon frames of a slot as the header holds them: the 4 x 16
// units at (800 + 4f, 240 + 16 slot), row by row.
std::vector<uint8_t> IconBytes(int slot) {
    std::vector<uint8_t> b;
    for (int f = 0; f < 3; ++f)
        for (int y = 0; y < 16; ++y)
            for (int x = 0; x < 4; ++x) {
                uint16_t p = IconPixel(800 + 4 * f + x, 240 + 16 * slot + y);
                b.push_back(uint8_t(p));
                b.push_back(uint8_t(p >> 8));
            }
    return b;
}

struct SaveFilesTest : GuestFixture {
    TempDir dir{"dm_saves"};
    tools::SaveStateDef state = tools::SampleSaveState();

    void SetUp() override {
        GuestFixture::SetUp();
        dir.Enter();
        MC_Reset();
        // The executable's data as the demo disc carries it.
        tools::DemoDisc disc;
        disc.exe = tools::BuildDemoExe();
        tools::DemoAddSaves(disc);
        Ram_CopyIn(ram, disc.exe.loadAddress, disc.exe.text.data(), disc.exe.text.size());
        W32(SAVE_BUFFER, BUFFER);
        for (int y = 256; y < 400; ++y)
            for (int x = 800; x < 812; ++x) VRAM[y * 1024 + x] = IconPixel(x, y);
        fs::create_directory("memcard");
    }
    void TearDown() override {
        MC_Reset();
        GuestFixture::TearDown();
    }

    uint32_t Save(uint32_t slot) {
        Args(slot);
        Call(SaveGame);
        return Result();
    }
    uint32_t Load(uint32_t slot) {
        Args(slot);
        Call(LoadGame);
        return Result();
    }
    // A save of the sample state for a slot, as our writer makes it.
    std::vector<uint8_t> WriterFile(const tools::SaveStateDef& s, int slot) {
        return tools::BuildSaveFile(s, slot, IconBytes(slot));
    }
    void ScrambleState() {
        std::mt19937 rng(7);
        for (auto [addr, size] : SavedRanges())
            for (uint32_t i = 0; i < size; ++i) W8(addr + i, uint8_t(rng()));
    }
    // Everything but the save buffer and the console stack below sp.
    std::vector<std::pair<uint32_t, uint32_t>> BufferAndStack() const {
        return {{BUFFER, BUFFER + SAVE_FILE_SIZE}, {TEST_STACK - 0x4000, TEST_STACK}};
    }
};

// The first save of a game: slot 1, the file our writer makes of the same
// state (header, title, palette, icons from VRAM, checksum, image), read
// back by the header reader and by the load.
TEST_F(SaveFilesTest, FirstSaveWritesSlotOneAndReadsBack) {
    PlaceState(ram, state);
    W8(LAST_SAVE_SLOT, 0);
    // The buffer and the console stack hold what earlier work left there:
    // the file is built on 16384 zero bytes, and its name ends where it
    // ends.
    Ram_Fill(ram, BUFFER, 0xEE, SAVE_FILE_SIZE);
    Ram_Fill(ram, TEST_STACK - 0x4000, 'A', 0x4000);
    ASSERT_EQ(Save(255), 0u);
    EXPECT_EQ(R8(LAST_SAVE_SLOT), 1);
    ASSERT_EQ(Folder(), std::set<std::string>{"BEDUSK-044171"});
    std::vector<uint8_t> file = Slurp("memcard/BEDUSK-044171");
    ASSERT_EQ(file.size(), 16384u);
    std::vector<uint8_t> want = WriterFile(state, 1);
    for (size_t i = 0; i < want.size(); ++i) ASSERT_EQ(file[i], want[i]) << "file byte " << i;
    uint32_t sum = 0;
    for (size_t i = 1024; i < 16384; ++i) sum += file[i];
    EXPECT_EQ(Buf_Read32(&file[512]), sum);

    WriteString(NAME, "BEDUSK-044171");
    Args(NAME, OUT, OUT + 4, OUT + 8);
    Call(ReadSaveHeader);
    EXPECT_EQ(Result(), 0u);
    EXPECT_EQ(R32(OUT), 1234u);
    EXPECT_EQ(R32(OUT + 4), 25u);
    EXPECT_EQ(R32(OUT + 8), 1u);

    ScrambleState();
    W8(LAST_SAVE_SLOT, 0);
    Ram_Fill(ram, TEST_STACK - 0x4000, 'A', 0x4000);
    EXPECT_EQ(Load(1), 0u);
    EXPECT_EQ(R8(LAST_SAVE_SLOT), 1);
    ExpectState(ram, state);
}

// A load makes three attempts: a missing file fails its open three times.
TEST_F(SaveFilesTest, ALoadTriesThreeTimes) {
    Args(4);
    const std::string log = CallCapture(LoadGame);
    EXPECT_EQ(Result(), 1u);
    size_t fails = 0;
    for (size_t at = log.find("[MC] open FAIL"); at != std::string::npos; at = log.find("[MC] open FAIL", at + 1)) ++fails;
    EXPECT_EQ(fails, 3u) << log;
}

// A save whose file cannot be written makes four attempts and answers 1.
// Here a folder stands under slot 1's name: the file is created once, and
// no attempt puts it in the folder's place.
TEST_F(SaveFilesTest, ASaveThatCannotWriteTriesFourTimesAndCreatesOnce) {
    fs::create_directory("memcard/BEDUSK-044171");
    PlaceState(ram, state);
    W8(LAST_SAVE_SLOT, 0);
    Args(255);
    const std::string log = CallCapture(SaveGame);
    EXPECT_EQ(Result(), 1u);
    auto count = [&](const std::string& text) {
        size_t n = 0;
        for (size_t at = log.find(text); at != std::string::npos; at = log.find(text, at + 1)) ++n;
        return n;
    };
    // The first attempt creates the file and writes it through the same
    // descriptor; the close cannot put it in the folder's place. The three
    // after it fail to open it for writing.
    EXPECT_EQ(count("[MC] open FAIL"), 3u) << log;
    EXPECT_EQ(count("not completed"), 1u) << "created once: " << log;
    EXPECT_EQ(count("write FAIL"), 0u) << "nothing written through a failed open: " << log;
    EXPECT_EQ(R8(LAST_SAVE_SLOT), 0u);

    // A new file that cannot be created at all (a folder stands where its
    // working copy would go) ends the save with 1 at once, with no attempt
    // after it.
    fs::remove_all("memcard");
    fs::create_directories("memcard/.TEMP-BEDUSK-044171");
    Args(255);
    const std::string created = CallCapture(SaveGame);
    EXPECT_EQ(Result(), 1u);
    EXPECT_EQ(created, "[MC] open FAIL 'bu00:BEDUSK-044171'\n");
    EXPECT_FALSE(fs::exists("memcard/BEDUSK-044171"));
    EXPECT_EQ(R8(LAST_SAVE_SLOT), 0u);
}

// An empty file of this game holds no save: the lowest free slot counts
// only non-empty files, so slot 1 is chosen, and its file (listed, so it
// exists) is overwritten with the save.
TEST_F(SaveFilesTest, AnEmptyFileIsNoSaveAndIsOverwritten) {
    Spit("memcard/BEDUSK-044171", {});
    PlaceState(ram, state);
    ASSERT_EQ(Save(255), 0u);
    EXPECT_EQ(R8(LAST_SAVE_SLOT), 1);
    EXPECT_EQ(Folder(), std::set<std::string>{"BEDUSK-044171"});
    EXPECT_EQ(Slurp("memcard/BEDUSK-044171"), WriterFile(state, 1));
}

// Which slot a save goes to, and when there is no room.
TEST_F(SaveFilesTest, SlotChoiceAndRoom) {
    struct Case {
        const char* what;
        std::vector<int> present;  // slots with a 16384-byte save
        std::vector<int> small;    // slots with a 100-byte file
        uint32_t asked;
        uint32_t result;
        int written;  // slot whose file now holds the new save (0 none)
    };
    const std::vector<Case> cases = {
        {"no saves, lowest free", {}, {}, 255, 0, 1},
        {"1 and 3, lowest free", {1, 3}, {}, 255, 0, 2},
        {"1 and 3, a new slot 5 takes the lowest free", {1, 3}, {}, 5, 0, 2},
        {"1 and 3, slot 3 is overwritten", {1, 3}, {}, 3, 0, 3},
        {"six saves leave room", {1, 2, 3, 4, 5, 6}, {}, 255, 0, 7},
        {"seven saves fill the card", {1, 2, 3, 4, 5, 6, 7}, {}, 255, 2, 0},
        {"a full card still overwrites", {1, 2, 3, 4, 5, 6, 7}, {}, 4, 0, 4},
        {"a full card has no new slot 8", {1, 2, 3, 4, 5, 6, 7}, {}, 8, 2, 0},
        {"slots 1-8 held, slot 9 is the lowest free", {}, {1, 2, 3, 4, 5, 6, 7, 8}, 255, 0, 9},
        {"slots 1-9 held, no tenth", {}, {1, 2, 3, 4, 5, 6, 7, 8, 9}, 255, 2, 0},
        {"slots 1-9 held, a new slot 12 has no room", {}, {1, 2, 3, 4, 5, 6, 7, 8, 9}, 12, 2, 0},
        {"slots 1-9 held, slot 9 is overwritten", {}, {1, 2, 3, 4, 5, 6, 7, 8, 9}, 9, 0, 9},
    };
    tools::SaveStateDef old = tools::SampleSaveState();
    old.exp = 5;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        fs::remove_all("memcard");
        fs::create_directory("memcard");
        for (int s : c.present) Spit("memcard/" + tools::SaveFileName(s), WriterFile(old, s));
        for (int s : c.small) Spit("memcard/" + tools::SaveFileName(s), std::vector<uint8_t>(100, 1));
        std::set<std::string> before = Folder();
        PlaceState(ram, state);
        W8(LAST_SAVE_SLOT, 77);
        EXPECT_EQ(Save(c.asked), c.result);
        std::set<std::string> after = Folder();
        if (c.written == 0) {
            EXPECT_EQ(after, before);
            EXPECT_EQ(R8(LAST_SAVE_SLOT), 77);
            for (int s : c.present) EXPECT_EQ(Slurp("memcard/" + tools::SaveFileName(s)), WriterFile(old, s));
            continue;
        }
        before.insert(tools::SaveFileName(c.written));
        EXPECT_EQ(after, before);
        EXPECT_EQ(R8(LAST_SAVE_SLOT), c.written);
        EXPECT_EQ(Slurp("memcard/" + tools::SaveFileName(c.written)), WriterFile(state, c.written));
        for (int s : c.present) {
            if (s == c.written) continue;
            EXPECT_EQ(Slurp("memcard/" + tools::SaveFileName(s)), WriterFile(old, s));
        }
    }
}

TEST_F(SaveFilesTest, ListingTakesThisGamesFilesSortedAndCountsTheRoom) {
    const std::vector<std::pair<std::string, size_t>> files = {
        {"BEDUSK-044172TEMP", 16384}, {"BEDUSK-044173", 16384},   {"OTHER-GAME", 16384},
        {"BEDUSK-044171", 16384},     {"BEDUSK-04417", 5},        {"BEDUSKX-04417", 9},
        {"BEDUSK-04417-AND-A-VERY-LONG-NAME", 3},
    };
    for (auto& [name, size] : files) Spit("memcard/" + name, std::vector<uint8_t>(size, 0));
    fs::create_directory("memcard/BEDUSK-044179");  // a folder is not a file
    Ram_Fill(ram, ENTRIES, 0xCC, 15 * 40);
    Args(ENTRIES, COUNT);
    Call(ListSaveFiles);
    EXPECT_EQ(Result(), 0u);
    const std::vector<std::pair<std::string, uint32_t>> want = {
        {"BEDUSK-04417", 5}, {"BEDUSK-04417-AND-A-V", 3}, {"BEDUSK-044171", 16384}, {"BEDUSK-044173", 16384}};
    ASSERT_EQ(R32(COUNT), want.size());
    for (uint32_t i = 0; i < 15; ++i) {
        uint32_t e = ENTRIES + 40 * i;
        std::vector<uint8_t> entry = ReadBytes(e, 40);
        std::vector<uint8_t> expect(40, 0);
        if (i < want.size()) {
            std::memcpy(expect.data(), want[i].first.data(), want[i].first.size());
            for (int b = 0; b < 4; ++b) expect[24 + size_t(b)] = uint8_t(want[i].second >> (8 * b));
        }
        EXPECT_EQ(entry, expect) << "entry " << i;
    }

    // Room: the card holds 15 blocks of 8192 bytes less two.
    for (int n : {6, 7}) {
        fs::remove_all("memcard");
        fs::create_directory("memcard");
        for (int s = 1; s <= n; ++s) Spit("memcard/" + tools::SaveFileName(s), std::vector<uint8_t>(16384, 0));
        Args(ENTRIES, COUNT);
        Call(ListSaveFiles);
        EXPECT_EQ(Result(), n == 7 ? 1u : 0u) << n << " saves";
        EXPECT_EQ(R32(COUNT), uint32_t(n));
    }
    // At most 15 entries, the first 15 by name.
    fs::remove_all("memcard");
    fs::create_directory("memcard");
    for (int i = 0; i < 17; ++i) Spit("memcard/BEDUSK-04417" + std::string(1, char('A' + i)), {1});
    Args(ENTRIES, COUNT);
    Call(ListSaveFiles);
    EXPECT_EQ(R32(COUNT), 15u);
    EXPECT_EQ(ReadString(ENTRIES + 14 * 40), "BEDUSK-04417O");
}

// The card's room is 13 blocks of 8192 bytes: files that fill it exactly
// still fit (result 0), one byte more does not (1).
TEST_F(SaveFilesTest, FilesThatFillTheCardExactlyStillFit) {
    for (const size_t extra : {size_t(8192), size_t(8193)}) {
        fs::remove_all("memcard");
        fs::create_directory("memcard");
        for (int s = 1; s <= 6; ++s) Spit("memcard/" + tools::SaveFileName(s), std::vector<uint8_t>(16384, 0));
        Spit("memcard/BEDUSK-04417Z", std::vector<uint8_t>(extra, 0));
        cpu[V0] = 0x5A5A5A5A;
        Args(ENTRIES, COUNT);
        Call(ListSaveFiles);
        EXPECT_EQ(Result(), extra == 8192 ? 0u : 1u) << 6 * 16384 + extra << " bytes";
    }
}

// The title's digits, two-byte characters 0x82, 0x4F + d (0x81, 0x40 a
// blank): the save's number 4 at character 15, 1234 experience points
// right-aligned in characters 20-25 with blanks before them (at most six
// digits), level 25 in characters 29-30; and for a table of values the
// writer's title and the header reader's reading.
TEST_F(SaveFilesTest, TitleDigitsAndTheirReading) {
    constexpr uint32_t HEADER = 0x80110000;
    auto titleChar = [&](uint32_t k) { return std::make_pair(R8(HEADER + 4 + 2 * k), R8(HEADER + 5 + 2 * k)); };
    auto prepare = [&](int32_t exp, uint8_t level) {
        Ram_Fill(ram, HEADER, 0, 128);
        std::vector<uint8_t> t = tools::SaveTitleTemplate();
        WriteBytes(HEADER + 4, t);
        W32(EXP, uint32_t(exp));
        W8(LEVEL, level);
    };
    using P = std::pair<uint8_t, uint8_t>;
    const P blank{0x81, 0x40};
    auto digit = [](int d) { return P{0x82, uint8_t(0x4F + d)}; };

    prepare(1234, 25);
    Args(HEADER, 4);
    Call(WriteSaveTitleDigits);
    EXPECT_EQ(titleChar(15), digit(4));
    EXPECT_EQ(titleChar(20), blank);
    EXPECT_EQ(titleChar(21), blank);
    for (int k = 0; k < 4; ++k) EXPECT_EQ(titleChar(22 + uint32_t(k)), digit(k + 1));
    EXPECT_EQ(titleChar(29), digit(2));
    EXPECT_EQ(titleChar(30), digit(5));

    // At most six digits: the seventh of 1234567 leaves character 19 to
    // the template.
    prepare(1234567, 25);
    const P nineteen = titleChar(19);
    Args(HEADER, 4);
    Call(WriteSaveTitleDigits);
    EXPECT_EQ(titleChar(19), nineteen);
    for (int k = 0; k < 6; ++k) EXPECT_EQ(titleChar(20 + uint32_t(k)), digit(k + 2));

    prepare(0, 1);
    Args(HEADER, 1);
    Call(WriteSaveTitleDigits);
    EXPECT_EQ(titleChar(25), digit(0));
    EXPECT_EQ(titleChar(24), blank);
    EXPECT_EQ(titleChar(29), blank);
    EXPECT_EQ(titleChar(30), digit(1));

    struct Case {
        int32_t exp;
        uint8_t level;
        int slot;
    };
    for (Case c : {Case{0, 1, 1}, Case{7, 9, 2}, Case{10, 10, 3}, Case{100000, 99, 8}, Case{999999, 42, 9},
                   Case{54321, 12, 5}}) {
        SCOPED_TRACE(c.exp);
        prepare(c.exp, c.level);
        Args(HEADER, uint32_t(c.slot));
        Call(WriteSaveTitleDigits);
        EXPECT_EQ(ReadBytes(HEADER + 4, 64), tools::SaveTitle(c.slot, c.exp, c.level));
        tools::SaveStateDef s;
        s.exp = c.exp;
        s.level = c.level;
        Spit("memcard/" + tools::SaveFileName(c.slot), tools::BuildSaveFile(s, c.slot));
        WriteString(NAME, tools::SaveFileName(c.slot));
        Args(NAME, OUT, OUT + 4, OUT + 8);
        Call(ReadSaveHeader);
        EXPECT_EQ(Result(), 0u);
        EXPECT_EQ(int32_t(R32(OUT)), c.exp);
        EXPECT_EQ(R32(OUT + 4), c.level);
        EXPECT_EQ(R32(OUT + 8), uint32_t(c.slot));
    }

}

// What the header reader makes of each file, for its row in the lists: a
// save's EXP, level and slot (0); no file of this game, the outputs
// untouched (1); a file of this game that holds no whole save (2) or a save
// a process left unfinished (3), both with EXP -1 and level 255 (nothing to
// draw) and the slot the name gives. No file is changed.
TEST_F(SaveFilesTest, TheHeaderReaderSaysWhatEachFileIs) {
    tools::SaveStateDef s;
    s.exp = 4321;
    s.level = 17;
    const std::vector<uint8_t> good = tools::BuildSaveFile(s, 6);
    auto cut = [&](size_t n) { return std::vector<uint8_t>(good.begin(), good.begin() + long(n)); };
    std::vector<uint8_t> notCard = good, longer = good;
    notCard[0] = 'X';
    longer.push_back(7);
    struct Case {
        const char* what;
        std::string name;
        std::optional<std::vector<uint8_t>> file;  // none: no file
        uint32_t result;
        int32_t exp, level, slot;  // for results 0, 2, 3
    };
    const Case cases[] = {
        {"a save", "BEDUSK-044176", good, 0, 4321, 17, 6},
        {"a save with a longer tail", "BEDUSK-044176", longer, 0, 4321, 17, 6},
        {"another game's name", "OTHERGAME-001", good, 1, 0, 0, 0},
        {"a name short of the game code", "BEDUSK-0441", good, 1, 0, 0, 0},
        {"no file", "BEDUSK-044174", std::nullopt, 1, 0, 0, 0},
        {"an empty file", "BEDUSK-044172", std::vector<uint8_t>{}, 2, -1, 255, 2},
        {"cut to 600 bytes", "BEDUSK-044173", cut(600), 2, -1, 255, 3},
        {"cut one byte inside the header", "BEDUSK-044173", cut(639), 2, -1, 255, 3},
        {"the header whole, the rest cut", "BEDUSK-044173", cut(640), 2, -1, 255, 3},
        {"one byte short of a save", "BEDUSK-044173", cut(16383), 2, -1, 255, 3},
        {"no card file's header", "BEDUSK-044179", notCard, 2, -1, 255, 9},
        {"a damaged file of no slot", "BEDUSK-04417X", cut(600), 2, -1, 255, 0},
        {"an unfinished save, cut", "BEDUSK-04417-UNF3", cut(8192), 3, -1, 255, 0},
        {"an unfinished save, whole", "BEDUSK-04417-UNF3B", good, 3, -1, 255, 0},
        {"an unfinished save of a name with no slot", "BEDUSK-04417-UNF", good, 3, -1, 255, 0},
        {"a name that only begins like an unfinished one", "BEDUSK-04417-UN", good, 0, 4321, 17, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        fs::remove_all("memcard");
        fs::create_directory("memcard");
        if (c.file) Spit("memcard/" + c.name, *c.file);
        WriteString(NAME, c.name);
        Ram_Fill(ram, OUT, 0xAB, 12);
        Args(NAME, OUT, OUT + 4, OUT + 8);
        Call(ReadSaveHeader);
        EXPECT_EQ(Result(), c.result);
        if (c.result == 1) {
            for (uint32_t i = 0; i < 3; ++i) EXPECT_EQ(R32(OUT + 4 * i), 0xABABABABu);
        } else {
            EXPECT_EQ(int32_t(R32(OUT)), c.exp);
            EXPECT_EQ(int32_t(R32(OUT + 4)), c.level);
            EXPECT_EQ(int32_t(R32(OUT + 8)), c.slot);
        }
        if (c.file) {
            EXPECT_EQ(Slurp("memcard/" + c.name), *c.file) << "the file as it was";
        }
    }
}

// Saves that are not whole, not sound or not there: the load answers 2 (or
// 1 for a file it cannot read whole) on every attempt and the game's RAM
// stays as it was.
TEST_F(SaveFilesTest, HostileSavesAnswerTwoWithRamUntouched) {
    struct Case {
        const char* what;
        std::vector<uint8_t> file;
        uint32_t result;
    };
    std::vector<Case> cases = {
        {"one changed byte", tools::BuildSaveFixture(tools::SaveFixture::ChangedByte), 2},
        {"all zero", tools::BuildSaveFixture(tools::SaveFixture::AllZero), 2},
        {"broken heap chain", tools::BuildSaveFixture(tools::SaveFixture::BrokenHeapChain), 2},
        {"map id 200", tools::BuildSaveFixture(tools::SaveFixture::MapId200), 2},
        {"language 7", tools::BuildSaveFixture(tools::SaveFixture::Language7), 2},
        // A file that ends before a save does is damaged too; only a file
        // that cannot be opened or read is the card's failure.
        {"one byte short", Cut(tools::BuildSaveFixture(tools::SaveFixture::Good), 16383), 2},
        {"cut to 600 bytes", Cut(tools::BuildSaveFixture(tools::SaveFixture::Good), 600), 2},
        {"empty", {}, 2},
        {"a folder in its place", {}, 1},
        {"no file", {}, 1},
    };
    tools::SaveStateDef live = tools::SampleSaveState();
    live.exp = 42;
    live.records[3].reset();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        fs::remove_all("memcard/BEDUSK-044171");
        if (std::string(c.what) == "a folder in its place") fs::create_directory("memcard/BEDUSK-044171");
        else if (std::string(c.what) != "no file") Spit("memcard/BEDUSK-044171", c.file);
        PlaceState(ram, live);
        W8(LAST_SAVE_SLOT, 9);
        RamSnapshot before(ram);
        EXPECT_EQ(Load(1), c.result);
        EXPECT_EQ(before.ChangedOutside(ram, BufferAndStack()), "");
        if (fs::is_regular_file("memcard/BEDUSK-044171")) {
            EXPECT_EQ(Slurp("memcard/BEDUSK-044171"), c.file) << "the file as it was";
        }
    }
    // No save has a slot outside 1-9: the damaged and unfinished files of
    // the lists, which give 0, load as damaged and no file is opened, not
    // even one of that slot's name; slot 9's loads.
    fs::remove_all("memcard/BEDUSK-044171");
    for (uint32_t slot : {0u, 10u, 9u}) {
        SCOPED_TRACE(slot);
        Spit("memcard/BEDUSK-04417" + std::string(1, char('0' + slot)),
             tools::BuildSaveFixture(tools::SaveFixture::Good));
        PlaceState(ram, live);
        RamSnapshot before(ram);
        EXPECT_EQ(Load(slot), slot == 9 ? 0u : 2u);
        if (slot != 9) {
            EXPECT_EQ(before.ChangedOutside(ram, BufferAndStack()), "");
        }
    }
    // The good fixture, as a control, loads.
    Spit("memcard/BEDUSK-044171", tools::BuildSaveFixture(tools::SaveFixture::Good));
    EXPECT_EQ(Load(1), 0u);
    ExpectState(ram, tools::SampleSaveState());
}

// Random bytes behind a correct checksum: the load ends, answers 0 or 2,
// and writes nothing but the save buffer, its stack and, for an image it
// takes, the saved ranges.
TEST_F(SaveFilesTest, RandomSavesNeverWriteOutsideTheirPlaces) {
    std::mt19937 rng(99);
    std::vector<std::pair<uint32_t, uint32_t>> allowed = BufferAndStack();
    for (auto [a, n] : SavedRanges()) allowed.push_back({a, a + n});
    allowed.push_back({LAST_SAVE_SLOT, LAST_SAVE_SLOT + 1});
    int loaded = 0;
    for (int round = 0; round < 60; ++round) {
        std::vector<uint8_t> file(16384);
        for (auto& b : file) b = uint8_t(rng());
        if (round % 2 == 1) {
            // Half of them with a sound frame and random contents: a map of
            // 0-9, a language, and a heap of the writer's with random records.
            tools::SaveStateDef s = tools::SampleSaveState();
            for (auto& r : s.records) {
                r.reset();
                if (rng() % 2) continue;
                r.emplace();
                size_t n = rng() % 1500;
                for (size_t i = 0; i < n; ++i) r->objects.push_back(uint8_t(rng()));
            }
            std::vector<uint8_t> image = tools::BuildSaveData(s);
            image[0] = uint8_t(rng() % 10);
            std::copy(image.begin(), image.end(), file.begin() + 1024);
        }
        tools::FixSaveChecksum(file);
        Spit("memcard/BEDUSK-044171", file);
        RamSnapshot before(ram);
        uint32_t r = Load(1);
        EXPECT_TRUE(r == 0 || r == 2) << r;
        loaded += r == 0;
        ASSERT_EQ(before.ChangedOutside(ram, allowed), "") << "round " << round;
    }
    EXPECT_EQ(loaded, 30) << "every image with a sound frame loads";
}

// The process dies at random moments while it saves over and over: the
// file on the card is always one whole save, the old one or the new one,
// and loads.
TEST_F(SaveFilesTest, AProcessKilledWhileSavingLeavesAWholeSave) {
    tools::SaveStateDef a = tools::SampleSaveState(), b = tools::SampleSaveState();
    a.exp = 111;
    b.exp = 222222;
    b.gold = 1;
    PlaceState(ram, a);
    ASSERT_EQ(Save(1), 0u);
    const std::vector<uint8_t> fileA = WriterFile(a, 1), fileB = WriterFile(b, 1);
    ASSERT_EQ(Slurp("memcard/BEDUSK-044171"), fileA);

    std::mt19937 rng(5);
    int midSave = 0;
    for (int round = 0; round < 200 && midSave < 5; ++round) {
        std::fflush(stdout);
        pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            alarm(20);  // never outlive a parent that stopped waiting
            for (int i = 0;; ++i) {
                PlaceState(ram, i % 2 ? a : b);
                Args(1);
                SaveGame(ram, cpu);
            }
        }
        std::this_thread::sleep_for(std::chrono::microseconds(2000 + rng() % 20000));
        kill(child, SIGKILL);
        int status = 0;
        waitpid(child, &status, 0);
        ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL);
        for (const std::string& name : Folder())
            if (name.find("TEMP") != std::string::npos) {
                ++midSave;
                fs::remove("memcard/" + name);
            }
        std::vector<uint8_t> now = Slurp("memcard/BEDUSK-044171");
        ASSERT_TRUE(now == fileA || now == fileB) << "round " << round << ": " << now.size() << " bytes";
        MC_Reset();
        ScrambleState();
        ASSERT_EQ(Load(1), 0u);
        ExpectState(ram, now == fileA ? a : b);
    }
    EXPECT_GT(midSave, 0) << "no kill landed while a save was being written";
}

// The steps of a save on its way to the disk as the card layer's hook sees
// them: recorded, or in a child the one at which it stops: it tells the
// parent which step it reached and waits there for its kill.
std::vector<McSaveStep> g_steps;
void RecordStep(McSaveStep step) { g_steps.push_back(step); }
size_t g_stopAt = 0;
int g_toParent = -1;
void StopAtStep(McSaveStep step) {
    if (g_steps.size() != g_stopAt) {
        g_steps.push_back(step);
        return;
    }
    const uint8_t reached = uint8_t(step);
    if (write(g_toParent, &reached, 1) != 1) _exit(3);
    for (;;) pause();
}

// A save killed with SIGKILL by its parent at each step of its way to the
// disk: the temporary file opened, each of its two blocks written, its
// bytes synced, closed, renamed into the save's place, the folder synced.
// A save to a new slot beside an earlier save, and one over the earlier
// save. After every kill the earlier save loads (unless the new one took
// its place whole), and the new one is there whole or not at all; the next
// run's first use of the card settles what the kill left: the unfinished
// new save kept under its unfinished name (which the lists show as such),
// the copy beside a whole save removed, each with its line.
TEST_F(SaveFilesTest, ASaveKilledAtEachStepLeavesTheEarlierSaveAndTheNewOneWholeOrAbsent) {
    tools::SaveStateDef a = tools::SampleSaveState(), b = tools::SampleSaveState();
    a.exp = 111;
    b.exp = 222222;
    b.gold = 1;
    const std::vector<uint8_t> fileA = WriterFile(a, 1);
    auto prepare = [&] {
        fs::remove_all("memcard");
        fs::create_directory("memcard");
        Spit("memcard/BEDUSK-044171", fileA);
        MC_Reset();
    };
    using S = McSaveStep;
    const std::vector<S> want = {S::TempOpened, S::BlockWritten, S::BlockWritten, S::TempSynced,
                                 S::TempClosed, S::Renamed,      S::FolderSynced};
    struct Case {
        const char* what;
        uint32_t asked;
        int slot;
    };
    for (const Case c : {Case{"a new slot", 255, 2}, Case{"over the earlier save", 1, 1}}) {
        SCOPED_TRACE(c.what);
        const std::vector<uint8_t> fileB = WriterFile(b, c.slot);
        const std::string name = "memcard/" + tools::SaveFileName(c.slot);
        const std::string temp = "memcard/.TEMP-" + tools::SaveFileName(c.slot);
        // A save that is let finish: the steps it takes.
        prepare();
        g_steps.clear();
        MC_SaveStepHook = RecordStep;
        PlaceState(ram, b);
        EXPECT_EQ(Save(c.asked), 0u);
        MC_SaveStepHook = nullptr;
        const std::vector<S> taken = g_steps;
        EXPECT_EQ(taken, want);
        ASSERT_EQ(Slurp(name), fileB);

        for (size_t k = 0; k < taken.size(); ++k) {
            SCOPED_TRACE("killed at step " + std::to_string(k));
            prepare();
            int pipeEnds[2];
            ASSERT_EQ(pipe(pipeEnds), 0);
            std::fflush(stdout);
            const pid_t child = fork();
            ASSERT_GE(child, 0);
            if (child == 0) {
                alarm(20);  // never outlive a parent that stopped waiting
                close(pipeEnds[0]);
                g_toParent = pipeEnds[1];
                g_steps.clear();
                g_stopAt = k;
                MC_SaveStepHook = StopAtStep;
                PlaceState(ram, b);
                Args(c.asked);
                SaveGame(ram, cpu);
                _exit(0);  // the save ended without meeting its step
            }
            close(pipeEnds[1]);
            uint8_t reached = 0xFF;
            const ssize_t got = read(pipeEnds[0], &reached, 1);
            close(pipeEnds[0]);
            kill(child, SIGKILL);
            int status = 0;
            waitpid(child, &status, 0);
            ASSERT_EQ(got, 1) << "the child reached its step";
            EXPECT_EQ(reached, uint8_t(taken[k]));
            ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL);

            // What the kill left: one whole save in the file of the slot
            // (for a new slot: the new one, or none), and the temporary file
            // until the new save took that place.
            const bool present = fs::exists(name);
            const std::vector<uint8_t> now = Slurp(name);
            const bool replaced = present && now == fileB;
            if (c.slot == 2) {
                EXPECT_EQ(Slurp("memcard/BEDUSK-044171"), fileA) << "the earlier save";
                EXPECT_TRUE(!present || replaced) << "the new save whole or not there: " << now.size() << " bytes";
            } else {
                EXPECT_TRUE(now == fileA || replaced) << "one whole save: " << now.size() << " bytes";
            }
            EXPECT_EQ(fs::exists(temp), !replaced);
            const std::vector<uint8_t> left = Slurp(temp);
            if (!replaced && taken == want) {
                // What had reached it: nothing or the earlier save's copy,
                // then the new save's first block over it, then all of it.
                std::vector<uint8_t> wantLeft = c.slot == 1 ? fileA : std::vector<uint8_t>{};
                if (k >= 1) {
                    wantLeft.resize(std::max<size_t>(wantLeft.size(), MC_BLOCK_SIZE));
                    std::copy(fileB.begin(), fileB.begin() + MC_BLOCK_SIZE, wantLeft.begin());
                }
                if (k >= 2) wantLeft = fileB;
                EXPECT_EQ(left, wantLeft) << left.size() << " bytes";
            }

            // The next run.
            MC_Reset();
            ScrambleState();
            StartCapture();
            const uint32_t loaded = Load(1);
            const std::string log = EndCapture();
            EXPECT_EQ(loaded, 0u);
            ExpectState(ram, c.slot == 1 && replaced ? b : a);
            std::string line;
            if (!replaced && c.slot == 2)
                line = "[MC] kept the unfinished save '.TEMP-BEDUSK-044172' as 'BEDUSK-04417-UNF2'\n";
            if (!replaced && c.slot == 1)
                line = "[MC] removed '.TEMP-BEDUSK-044171', a save that never took the place of 'BEDUSK-044171'\n";
            EXPECT_EQ(log, line);
            std::set<std::string> folder = {"BEDUSK-044171"};
            if (c.slot == 2) folder.insert(replaced ? tools::SaveFileName(2) : "BEDUSK-04417-UNF2");
            EXPECT_EQ(Folder(), folder);
            if (c.slot == 2 && !replaced) {
                EXPECT_EQ(Slurp("memcard/BEDUSK-04417-UNF2"), left) << "kept as it was";
                WriteString(NAME, "BEDUSK-04417-UNF2");
                Args(NAME, OUT, OUT + 4, OUT + 8);
                Call(ReadSaveHeader);
                EXPECT_EQ(Result(), SAVE_HEADER_UNFINISHED);
            }
            if (c.slot == 2 && replaced) {
                ScrambleState();
                EXPECT_EQ(Load(2), 0u);
                ExpectState(ram, b);
            }
        }
    }
}

// A card whose save buffer cannot be had ends the program after its
// trace; the other card helpers.
TEST_F(SaveFilesTest, CardStartWithoutABufferEndsTheProgram) {
    EXPECT_EXIT(
        {
            dup2(2, 1);
            Call(Card_Start);
            std::exit(99);
        },
        testing::ExitedWithCode(1), "^StartCARD\nDM_exit\n\\[BIOS\\] B-Call: 0x38 \\(a0=0x00000001\\)\n$");
}

// Start takes the save buffer from the game heap, stop gives it back and
// restarts the pads.
TEST_F(SaveFilesTest, CardStartAndStopBracketTheSaveBuffer) {
    Args(GAME_HEAP_START, GAME_HEAP_SIZE);
    Call(Heap_Init);
    W32(SAVE_BUFFER, 0);
    EXPECT_EQ(CallCapture(Card_Start), "StartCARD\n");
    uint32_t buffer = R32(SAVE_BUFFER);
    ASSERT_GE(buffer, GAME_HEAP_START);
    ASSERT_LE(buffer + SAVE_FILE_SIZE, GAME_HEAP_START + GAME_HEAP_SIZE);
    EXPECT_EQ(R32(buffer - 4) & 1, 0u) << "the block is in use";
    // The buffer carries a save and a load.
    PlaceState(ram, state);
    ASSERT_EQ(Save(255), 0u);
    ScrambleState();
    ASSERT_EQ(Load(1), 0u);
    ExpectState(ram, state);

    W32(PAD_PORT_MODE_WORD, 7);
    // The card stop is B(4Ch) with 1, which this BIOS serves as puts.
    const std::string stop = CallCapture(Card_Stop);
    EXPECT_NE(stop.find("[BIOS puts] "), std::string::npos) << stop;
    EXPECT_EQ(stop.find("B-Call"), std::string::npos) << stop;
    EXPECT_EQ(R32(buffer - 4) & 1, 1u) << "the block is free again";
    EXPECT_EQ(R32(PAD_PORT_MODE_WORD), 0u) << "the pads were started again";
}

TEST_F(SaveFilesTest, SmallCardRoutines) {
    // The four event words at 0x800763D8-0x800763E4, and not the word after.
    for (uint32_t i = 0; i < 5; ++i) W32(0x800763D8 + 4 * i, 0x11111111u * (i + 1));
    cpu[V0] = 9;
    Call(Card_InitEvents);
    EXPECT_EQ(Result(), 0u);
    for (uint32_t i = 0; i < 4; ++i) EXPECT_EQ(R32(0x800763D8 + 4 * i), 0u);
    EXPECT_EQ(R32(0x800763E8), 0x55555555u);
    EXPECT_EQ(CallCapture(Card_Bypass), "sub_80025D64 bypassed\n");
    cpu[V0] = 9;
    Call(Card_WaitEvent);
    EXPECT_EQ(Result(), 0u);
    fs::remove_all("memcard");
    cpu[V0] = 9;
    Call(Card_CreateFolder);
    EXPECT_EQ(Result(), 0u);
    EXPECT_TRUE(fs::is_directory("memcard"));
    // The BIOS delete of "bu00:" removes no file and answers 0, which the
    // format reports as a failure.
    Spit("memcard/BEDUSK-044171", {1, 2, 3});
    cpu[V0] = 1;
    Call(FormatCard);
    EXPECT_EQ(Result(), 1u);
    EXPECT_TRUE(fs::exists("memcard/BEDUSK-044171"));
    // The checksum routine: a byte sum of 15360 bytes.
    for (uint32_t i = 0; i < 15361; ++i) W8(BUFFER + i, 0xFF);
    Args(BUFFER);
    Call(SaveChecksum);
    EXPECT_EQ(Result(), 15360u * 255u);
}

}  // namespace
