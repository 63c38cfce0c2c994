// Memory-card files through the BIOS B-vector in a scratch working folder:
// open, write, close, reopen, seek, read, list, delete; refused names; the
// descriptor table; saves that survive a crash in the middle.
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <sstream>
#include <vector>

#include "core/bios.h"
#include "core/memcard.h"
#include "tests/support/guest_fixture.h"

namespace fs = std::filesystem;

namespace {

constexpr uint32_t NAME = 0x80100000;
constexpr uint32_t BUF = 0x80100100;
constexpr uint32_t ENTRY = 0x80100800;
constexpr uint32_t TOP = 0x80200000;

std::string Slurp(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

void Spit(const std::string& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary);
    out << bytes;
}

struct Card : GuestFixture {
    TempDir dir{"dm_card"};

    void SetUp() override {
        GuestFixture::SetUp();
        dir.Enter();
        MC_Reset();
    }
    void TearDown() override {
        MC_Reset();
        GuestFixture::TearDown();
    }
    uint32_t B(uint32_t fn, uint32_t a0 = 0, uint32_t a1 = 0, uint32_t a2 = 0) {
        cpu[T1] = fn;
        Args(a0, a1, a2);
        Call(Bios_CallB);
        return cpu[V0];
    }
    int32_t Open(const std::string& name, uint32_t flags) {
        WriteString(NAME, name);
        return int32_t(B(0x32, NAME, flags));
    }
    int32_t Write(int32_t fd, const std::string& bytes) {
        WriteString(BUF, bytes);
        return int32_t(B(0x35, uint32_t(fd), BUF, uint32_t(bytes.size())));
    }
    std::string Read(int32_t fd, uint32_t n) {
        std::memset(ram + (BUF & RAM_MASK), 0, n);
        int32_t got = int32_t(B(0x34, uint32_t(fd), BUF, n));
        if (got < 0) return "<fail>";
        auto bytes = ReadBytes(BUF, uint32_t(got));
        return std::string(bytes.begin(), bytes.end());
    }
    std::vector<std::pair<std::string, uint32_t>> List() {
        std::vector<std::pair<std::string, uint32_t>> names;
        WriteString(NAME, "bu00:*");
        for (uint32_t e = B(0x42, NAME, ENTRY); e != 0; e = B(0x43, ENTRY)) {
            EXPECT_EQ(e, ENTRY);
            names.push_back({ReadString(ENTRY), R32(ENTRY + 24)});
        }
        return names;
    }
};

TEST_F(Card, CreateWriteCloseReopenSeekAndRead) {
    // A console name with the device prefix and trailing blanks.
    StartCapture();
    int32_t fd = Open("bu00:BEDUSK-04417A  ", 0x200);
    EXPECT_EQ(EndCapture(), "");
    EXPECT_EQ(fd, 1);  // the first open of the run
    EXPECT_EQ(Write(fd, "0123456789"), 10);
    EXPECT_EQ(int32_t(B(0x37, uint32_t(fd), BUF, 4)), 4);
    EXPECT_EQ(B(0x36, uint32_t(fd)), 0u);
    EXPECT_EQ(Slurp("memcard/BEDUSK-04417A"), "01234567890123");

    fd = Open("bu00:BEDUSK-04417A", 1);
    EXPECT_EQ(fd, 2);
    EXPECT_EQ(Read(fd, 4), "0123");
    EXPECT_EQ(B(0x33, uint32_t(fd), 2, 1), 6u);                 // from the current position
    EXPECT_EQ(Read(fd, 2), "67");
    EXPECT_EQ(B(0x33, uint32_t(fd), uint32_t(-3), 2), 11u);      // from the end
    EXPECT_EQ(Read(fd, 10), "123");
    EXPECT_EQ(B(0x33, uint32_t(fd), uint32_t(-5), 7), 9u);       // any other origin: from the end
    EXPECT_EQ(B(0x33, uint32_t(fd), 1, 0), 1u);                  // from the start
    EXPECT_EQ(Read(fd, 3), "123");
    EXPECT_EQ(B(0x36, uint32_t(fd)), 0u);

    // Reading and writing stop at the end of console RAM.
    fd = Open("bu10:BEDUSK-04417A", 2);
    ASSERT_GT(fd, 0);
    EXPECT_EQ(int32_t(B(0x34, uint32_t(fd), TOP - 5, 100)), 5);
    EXPECT_EQ(int32_t(B(0x35, uint32_t(fd), TOP - 3, 100)), 3);
    B(0x36, uint32_t(fd));
    EXPECT_EQ(Slurp("memcard/BEDUSK-04417A").size(), 14u);
}

TEST_F(Card, ListingInByteOrderWithoutTempAndForeignNames) {
    // No folder yet: the first-file call makes it and finds nothing.
    EXPECT_EQ(B(0x42, NAME, ENTRY), 0u);
    EXPECT_TRUE(fs::is_directory("memcard"));

    Spit("memcard/BEDUSK-04417B", std::string(8192, 'b'));
    Spit("memcard/BEDUSK-04417A", std::string(100, 'a'));
    Spit("memcard/BEDUSKTEMP", "t");
    Spit("memcard/OTHER", "o");
    Spit("memcard/BEDUSK-04417-LONGNAME-XY", "0123");  // 24 characters
    fs::create_directory("memcard/BEDUSK-FOLDER");
    // An unfinished save's temporary file is not a card file either.
    int32_t fd = Open("bu00:BEDUSK-04417C", 0x200);
    ASSERT_GT(fd, 0);
    Write(fd, "partial");

    std::memset(ram + (ENTRY & RAM_MASK), 0xEE, 40);
    auto names = List();
    std::vector<std::pair<std::string, uint32_t>> expected = {
        {"BEDUSK-04417-LONGNAM", 4}, {"BEDUSK-04417A", 100}, {"BEDUSK-04417B", 8192}};
    EXPECT_EQ(names, expected);
    // The entry is 40 bytes: the name zero-filled to +24, the size, zeros.
    std::vector<uint8_t> entry = ReadBytes(ENTRY, 40);
    for (size_t i = 13; i < 24; ++i) EXPECT_EQ(entry[i], 0) << i;
    for (size_t i = 28; i < 40; ++i) EXPECT_EQ(entry[i], 0) << i;

    // The list is the one made by the last first-file call.
    Spit("memcard/BEDUSK-04417D", "d");
    EXPECT_EQ(B(0x43, ENTRY), 0u);
    EXPECT_EQ(List().size(), 4u);
}

TEST_F(Card, NamesThatWouldLeaveTheFolderAreRefused) {
    struct Case {
        std::string name;
        std::string path;
    };
    const Case cases[] = {
        {"bu00:BEDUSK-04417A  ", "memcard/BEDUSK-04417A"},
        {"bu10:X", "memcard/X"},
        {"BU00:X", "memcard/BU00:X"},  // the prefix is exact
        {"bu0:X", "memcard/bu0:X"},
        {"bu00:../x", ""},
        {"bu00:..", ""},
        {"bu00:a/b", ""},
        {"bu00:a\\b", ""},
        {"/etc/passwd", ""},
        {"bu00:", ""},
        {"bu00:   ", ""},
        {std::string("bu00:BEDUSK\0/x", 14), ""},
        {"bu00:.TEMP-BEDUSK-044171", ""},  // a save's temporary file
        {"bu00:.TEMP", ""},
        {"bu00:X.TEMP-BEDUSK-044171", "memcard/X.TEMP-BEDUSK-044171"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(MC_MapPath(c.name), c.path);
    }

    fs::create_directory("memcard");
    for (const char* name : {"bu00:../x", "bu00:..", "bu00:sub/x", "bu10:..\\x"}) {
        SCOPED_TRACE(name);
        StartCapture();
        EXPECT_EQ(Open(name, 0x200), -1);
        EXPECT_EQ(EndCapture(), std::string("[MC] open FAIL '") + name + "'\n");
    }
    EXPECT_FALSE(fs::exists("x"));
    EXPECT_FALSE(fs::exists("memcard/sub"));
    EXPECT_EQ(std::distance(fs::directory_iterator("memcard"), fs::directory_iterator()), 0);

    // Delete with such a name removes nothing and still answers 0.
    Spit("victim", "keep");
    WriteString(NAME, "bu00:../victim");
    EXPECT_EQ(B(0x41, NAME), 0u);
    EXPECT_EQ(Slurp("victim"), "keep");
}

TEST_F(Card, OpenFailuresAndBadDescriptors) {
    StartCapture();
    EXPECT_EQ(Open("bu00:BEDUSK-MISSING", 1), -1);
    EXPECT_EQ(Open("bu00:BEDUSK-MISSING", 2), -1);
    EXPECT_EQ(EndCapture(), "[MC] open FAIL 'bu00:BEDUSK-MISSING'\n[MC] open FAIL 'bu00:BEDUSK-MISSING'\n");
    EXPECT_FALSE(fs::exists("memcard/BEDUSK-MISSING"));

    // A folder under a card name opens for reading but cannot be read: the
    // read gives the card's failure answer, not a count of 0.
    fs::create_directories("memcard/BEDUSK-FOLDER");
    int32_t fd = Open("bu00:BEDUSK-FOLDER", 1);
    ASSERT_GT(fd, 0);
    EXPECT_EQ(int32_t(B(0x34, uint32_t(fd), BUF, 16)), -1);
    B(0x36, uint32_t(fd));

    for (uint32_t fd : {0u, 3u, 15u, 16u, 0xFFFFFFFFu}) {
        SCOPED_TRACE(fd);
        StartCapture();
        EXPECT_EQ(B(0x33, fd, 0, 0), uint32_t(-1));
        EXPECT_EQ(B(0x34, fd, BUF, 4), uint32_t(-1));
        EXPECT_EQ(B(0x37, fd, BUF, 4), uint32_t(-1));
        EXPECT_EQ(B(0x36, fd), 0u);
        EXPECT_EQ(EndCapture(), "");
        StartCapture();
        EXPECT_EQ(B(0x35, fd, BUF, 4), uint32_t(-1));
        EXPECT_EQ(EndCapture(), "[MC] write FAIL fd=" + std::to_string(int32_t(fd)) + "\n");
    }
}

TEST_F(Card, DescriptorsStillOpenAreNeverTakenOver) {
    std::vector<int32_t> fds;
    for (int i = 0; i < 15; ++i) fds.push_back(Open("bu00:BEDUSK-F" + std::to_string(i), 0x200));
    for (int i = 0; i < 15; ++i) EXPECT_EQ(fds[size_t(i)], i + 1);
    StartCapture();
    EXPECT_EQ(Open("bu00:BEDUSK-F15", 0x200), -1);
    EXPECT_EQ(EndCapture(), "[MC] open FAIL 'bu00:BEDUSK-F15'\n");
    // Descriptor 1 still belongs to its file.
    EXPECT_EQ(Write(1, "one"), 3);

    B(0x36, 3);
    B(0x36, 9);
    EXPECT_EQ(Open("bu00:BEDUSK-G", 0x200), 3);  // next in turn is 1: open, 2: open, 3: free
    EXPECT_EQ(Open("bu00:BEDUSK-H", 0x200), 9);
    StartCapture();
    EXPECT_EQ(Open("bu00:BEDUSK-I", 0x200), -1);
    EXPECT_EQ(EndCapture(), "[MC] open FAIL 'bu00:BEDUSK-I'\n");
    for (int fd = 1; fd <= 15; ++fd) B(0x36, uint32_t(fd));
    EXPECT_EQ(Slurp("memcard/BEDUSK-F0"), "one");
    EXPECT_EQ(Open("bu00:BEDUSK-F0", 1), 10);  // in turn after 9
}

TEST_F(Card, ASaveCutShortLeavesTheOldFileWhole) {
    fs::create_directory("memcard");
    Spit("memcard/BEDUSK-044171", "OLD SAVE");

    // Written but not yet closed: the old file is untouched, and the same
    // descriptor reads back what was written.
    int32_t fd = Open("bu00:BEDUSK-044171", 0x200);
    ASSERT_EQ(fd, 1);
    EXPECT_EQ(Write(fd, "NEW SAVE DATA"), 13);
    EXPECT_EQ(Slurp("memcard/BEDUSK-044171"), "OLD SAVE");
    EXPECT_EQ(B(0x33, uint32_t(fd), 4, 0), 4u);
    EXPECT_EQ(Read(fd, 4), "SAVE");
    EXPECT_EQ(B(0x36, uint32_t(fd)), 0u);
    EXPECT_EQ(Slurp("memcard/BEDUSK-044171"), "NEW SAVE DATA");

    // A process that dies in the middle of a save.
    std::fflush(stdout);
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        int32_t f = MC_Open("bu00:BEDUSK-044171", 0x200);
        const char junk[] = "HALF";
        std::memcpy(ConsoleRAM + 0x100, junk, 4);
        MC_Write(f, ConsoleRAM, 0x80000100, 4);
        _exit(0);
    }
    int status = 0;
    waitpid(child, &status, 0);
    EXPECT_EQ(Slurp("memcard/BEDUSK-044171"), "NEW SAVE DATA");
    auto names = List();
    ASSERT_EQ(names.size(), 1u);
    EXPECT_EQ(names[0].first, "BEDUSK-044171");
    EXPECT_EQ(names[0].second, 13u);

    // Opened for update: changes land only when it is closed.
    fd = Open("bu00:BEDUSK-044171", 2);
    ASSERT_GT(fd, 0);
    EXPECT_EQ(B(0x33, uint32_t(fd), 0, 0), 0u);
    EXPECT_EQ(Write(fd, "OLD"), 3);
    EXPECT_EQ(Slurp("memcard/BEDUSK-044171"), "NEW SAVE DATA");
    B(0x36, uint32_t(fd));
    EXPECT_EQ(Slurp("memcard/BEDUSK-044171"), "OLD SAVE DATA");
}

// One save as the game makes it: create, write, close. On its own it checks
// the file; the trace test below runs it under strace.
TEST_F(Card, ASaveForTheSyncTrace) {
    fs::create_directory("memcard");
    Spit("memcard/BEDUSK-044173", "OLD SAVE");
    int32_t fd = Open("bu00:BEDUSK-044173", 0x200);
    ASSERT_GT(fd, 0);
    EXPECT_EQ(Write(fd, "NEW SAVE"), 8);
    EXPECT_EQ(B(0x36, uint32_t(fd)), 0u);
    EXPECT_EQ(Slurp("memcard/BEDUSK-044173"), "NEW SAVE");
}
// The start of a run after a killed save: a temporary file alone (kept under
// its unfinished name), and one beside its whole save (removed).
TEST_F(Card, AKeptTempForTheSyncTrace) {
    fs::create_directory("memcard");
    Spit("memcard/.TEMP-BEDUSK-044172", "HALF");
    List();
    EXPECT_EQ(Slurp("memcard/BEDUSK-04417-UNF2"), "HALF");
}
TEST_F(Card, ARemovedTempForTheSyncTrace) {
    fs::create_directory("memcard");
    Spit("memcard/BEDUSK-044171", "WHOLE");
    Spit("memcard/.TEMP-BEDUSK-044171", "HALF");
    List();
    EXPECT_FALSE(fs::exists("memcard/.TEMP-BEDUSK-044171"));
}

// The order of the system calls, as strace sees them: the new file's bytes
// are synced before the rename puts it in the old one's place, and the
// folder holding the renamed entry is synced after it; the folder is synced
// too after the start of a run kept or removed a killed save's temporary
// file.
TEST_F(Card, ASaveIsOnTheDiskBeforeItReplacesTheOldFile) {
    ASSERT_EQ(std::system("command -v strace >/dev/null"), 0) << "strace (Debian package strace) is needed";
    struct Case {
        const char* subject;
        std::string syncedBefore;  // a file synced before the change, or ""
        std::string change;        // the folder's change
    };
    const std::string temp = "memcard/.TEMP-BEDUSK-044173";
    const Case cases[] = {
        {"ASaveForTheSyncTrace", temp, "rename " + temp + " memcard/BEDUSK-044173"},
        {"AKeptTempForTheSyncTrace", "", "rename memcard/.TEMP-BEDUSK-044172 memcard/BEDUSK-04417-UNF2"},
        {"ARemovedTempForTheSyncTrace", "", "unlink memcard/.TEMP-BEDUSK-044171"},
    };
    const std::string self = fs::read_symlink("/proc/self/exe").string();
    const std::string trace = dir.File("trace.txt");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.subject);
        const std::string calls = "openat,fsync,fdatasync,rename,renameat,renameat2,unlink,unlinkat";
        ProcessResult run = RunProcess(
            "strace -f -qq -o " + trace + " -e trace=" + calls + " " + self + " --gtest_filter=Card." + c.subject,
            dir.path);
        ASSERT_EQ(run.exitCode, 0) << run.output;
        std::istringstream lines(Slurp(trace));
        const std::regex open(R"re(openat\(AT_FDCWD, "([^"]+)", ([^)]*)\) = (\d+))re");
        const std::regex sync(R"re(f(?:data)?sync\((\d+)\)\s*= 0)re");
        const std::regex rename(R"re(rename(?:at2?)?\((?:AT_FDCWD, )?"([^"]+)", (?:AT_FDCWD, )?"([^"]+)")re");
        const std::regex unlink(R"re(unlink(?:at)?\((?:AT_FDCWD, )?"([^"]+)"(?:, 0)?\)\s*= 0)re");
        std::map<std::string, std::string> pathOfFd;
        std::vector<std::string> events;  // "sync <path>", "rename <from> <to>", "unlink <path>" in order
        for (std::string line; std::getline(lines, line);) {
            std::smatch m;
            if (std::regex_search(line, m, open)) pathOfFd[m[3]] = m[1];
            else if (std::regex_search(line, m, sync)) events.push_back("sync " + pathOfFd[m[1]]);
            else if (std::regex_search(line, m, rename)) events.push_back("rename " + m[1].str() + " " + m[2].str());
            else if (std::regex_search(line, m, unlink)) events.push_back("unlink " + m[1].str());
        }
        auto at = [&](const std::string& e) { return std::find(events.begin(), events.end(), e) - events.begin(); };
        const auto changed = at(c.change);
        const auto none = std::ptrdiff_t(events.size());
        ASSERT_NE(changed, none) << testing::PrintToString(events);
        if (!c.syncedBefore.empty()) {
            EXPECT_LT(at("sync " + c.syncedBefore), changed) << testing::PrintToString(events);
        }
        const auto syncFolder = std::find(events.begin() + changed, events.end(), "sync memcard") - events.begin();
        EXPECT_NE(syncFolder, none) << "the folder synced after the change: " << testing::PrintToString(events);
    }
}

// What a process killed in the middle of a save left in the folder, settled
// at the folder's first use in the next run, one log line each: a temporary
// file beside a non-empty file of its name goes (that file is the last whole
// save); one with no such file beside it is kept, never deleted, under the
// game code, "-UNF" and the rest of its name (a letter B-Z after it when that
// name is taken), which the listing shows and no slot's save is named.
TEST_F(Card, AtTheFirstUseTheTempFilesOfAnEarlierRunAreSettled) {
    struct Case {
        const char* temp;                // after ".TEMP-"
        std::string bytes;               // the temporary file's
        std::vector<std::pair<std::string, std::string>> beside;  // files there before
        std::string kept;                // its name afterwards, "" when it went
        std::string line;                // its log line
    };
    const std::string saved = "WHOLE SAVE", half = "HALF A SA";
    std::vector<Case> cases = {
        {"BEDUSK-044171", half, {{"BEDUSK-044171", saved}}, "",
         "[MC] removed '.TEMP-BEDUSK-044171', a save that never took the place of 'BEDUSK-044171'\n"},
        // One byte is a save of its own.
        {"BEDUSK-044172", half, {{"BEDUSK-044172", "s"}}, "",
         "[MC] removed '.TEMP-BEDUSK-044172', a save that never took the place of 'BEDUSK-044172'\n"},
        {"BEDUSK-044173", half, {}, "BEDUSK-04417-UNF3",
         "[MC] kept the unfinished save '.TEMP-BEDUSK-044173' as 'BEDUSK-04417-UNF3'\n"},
        // An empty file is no save: the temporary one is all there is of it.
        {"BEDUSK-044174", half, {{"BEDUSK-044174", ""}}, "BEDUSK-04417-UNF4",
         "[MC] kept the unfinished save '.TEMP-BEDUSK-044174' as 'BEDUSK-04417-UNF4'\n"},
        {"BEDUSK-044175", half, {{"BEDUSK-04417-UNF5", "EARLIER"}}, "BEDUSK-04417-UNF5B",
         "[MC] kept the unfinished save '.TEMP-BEDUSK-044175' as 'BEDUSK-04417-UNF5B'\n"},
        {"BEDUSK-044176", "", {}, "BEDUSK-04417-UNF6",
         "[MC] kept the unfinished save '.TEMP-BEDUSK-044176' as 'BEDUSK-04417-UNF6'\n"},
        {"OTHER", half, {}, "OTHER-UNF", "[MC] kept the unfinished save '.TEMP-OTHER' as 'OTHER-UNF'\n"},
        // Made by hand: the temporary file of a temporary file's name.
        {".TEMP-BEDUSK-04417A", half, {}, "BEDUSK-04417-UNFA",
         "[MC] kept the unfinished save '.TEMP-.TEMP-BEDUSK-04417A' as 'BEDUSK-04417-UNFA'\n"},
    };
    // Every one of the 26 names taken: the temporary file stays as it is.
    Case full{"BEDUSK-044178", half, {}, ".TEMP-BEDUSK-044178",
              "[MC] cannot keep the unfinished save '.TEMP-BEDUSK-044178' under another name: every name for it is "
              "taken\n"};
    full.beside.push_back({"BEDUSK-04417-UNF8", "TAKEN"});
    for (char c = 'B'; c <= 'Z'; ++c) full.beside.push_back({std::string("BEDUSK-04417-UNF8") + c, "TAKEN"});
    cases.push_back(full);
    // The lines come in the order of the temporary files' names.
    std::sort(cases.begin(), cases.end(), [](const Case& a, const Case& b) { return std::string(a.temp) < b.temp; });

    fs::create_directory("memcard");
    std::map<std::string, std::string> want;
    std::string lines;
    for (const Case& c : cases) {
        Spit(std::string("memcard/.TEMP-") + c.temp, c.bytes);
        for (const auto& [name, bytes] : c.beside) {
            Spit("memcard/" + name, bytes);
            want[name] = bytes;
        }
        if (!c.kept.empty()) want[c.kept] = c.bytes;
        lines += c.line;
    }
    // A folder of that name is no file of a save, nor a file whose name
    // only holds the mark further on.
    fs::create_directory("memcard/.TEMP-BEDUSK-044177");
    Spit("memcard/X.TEMP-BEDUSK-044172", half);
    want["X.TEMP-BEDUSK-044172"] = half;

    StartCapture();
    EXPECT_EQ(B(0x42, NAME, ENTRY), ENTRY);
    EXPECT_EQ(EndCapture(), lines);
    std::map<std::string, std::string> now;
    for (const auto& e : fs::directory_iterator("memcard"))
        if (e.is_regular_file()) now[e.path().filename().string()] = Slurp(e.path().string());
    EXPECT_EQ(now, want);
    EXPECT_TRUE(fs::is_directory("memcard/.TEMP-BEDUSK-044177"));
    auto names = List();
    for (const char* name : {"BEDUSK-04417-UNF3", "BEDUSK-04417-UNF4", "BEDUSK-04417-UNF5B", "BEDUSK-04417-UNF6"})
        EXPECT_NE(std::find_if(names.begin(), names.end(), [&](const auto& n) { return n.first == name; }), names.end())
            << name << " is listed";

    // Once a run: a temporary file that appears later is left to the next.
    Spit("memcard/.TEMP-BEDUSK-044179", half);
    StartCapture();
    List();
    EXPECT_EQ(Open("bu00:BEDUSK-044171", 1), 1);
    EXPECT_EQ(EndCapture(), "");
    EXPECT_TRUE(fs::exists("memcard/.TEMP-BEDUSK-044179"));
    MC_Reset();
    StartCapture();
    List();
    EXPECT_EQ(EndCapture(), full.line + "[MC] kept the unfinished save '.TEMP-BEDUSK-044179' as 'BEDUSK-04417-UNF9'\n");
    EXPECT_EQ(Slurp("memcard/BEDUSK-04417-UNF9"), half);
}

TEST_F(Card, DeleteRemovesTheFileAndAlwaysAnswersZero) {
    fs::create_directory("memcard");
    Spit("memcard/BEDUSK-044172", "x");
    WriteString(NAME, "bu00:BEDUSK-044172");
    EXPECT_EQ(B(0x41, NAME), 0u);
    EXPECT_FALSE(fs::exists("memcard/BEDUSK-044172"));
    EXPECT_EQ(B(0x41, NAME), 0u);
}

}  // namespace
