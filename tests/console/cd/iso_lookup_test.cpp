#include <algorithm>
#include <cstdio>
#include <fstream>
#include <map>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "console/cd/cd_library.h"
#include "console/cd/iso_lookup.h"
#include "core/cd_emulation.h"
#include "core/disc_image.h"
#include "tests/support/guest_fixture.h"
#include "tools/lib/disc_writer.h"

namespace {

constexpr uint32_t RECORD = 0x80100000;
constexpr uint32_t PATH = 0x80100100;

struct Reported {
    uint32_t lba;
    uint32_t size;
};

struct IsoLookupTest : GuestFixture {
    TempDir dir{"dm_iso"};

    void MakeFile(const std::string& relative, size_t size) {
        std::string full = dir.File("root/" + relative);
        std::string folder = full.substr(0, full.rfind('/'));
        ASSERT_EQ(RunProcess("mkdir -p '" + folder + "'", dir.path).exitCode, 0);
        std::vector<uint8_t> bytes(size);
        for (size_t i = 0; i < size; ++i) bytes[i] = uint8_t(i * 7 + relative.size());
        ASSERT_TRUE(tools::WriteFileBytes(full, bytes));
    }
    void MakeDir(const std::string& relative) {
        ASSERT_EQ(RunProcess("mkdir -p 'root/" + relative + "'", dir.path).exitCode, 0);
    }

    // xorriso builds the image and reports where it put every file; the
    // image is wrapped into raw sectors and opened as the disc.
    std::map<std::string, Reported> BuildWithXorriso(const std::string& options = "") {
        ProcessResult mk = RunProcess("xorriso -as mkisofs " + options + " -o disc.iso root", dir.path);
        EXPECT_EQ(mk.exitCode, 0) << mk.output;
        ProcessResult rep = RunProcess("xorriso -indev disc.iso -find / -exec report_lba --", dir.path);
        EXPECT_EQ(rep.exitCode, 0) << rep.output;
        std::map<std::string, Reported> files;
        std::regex line(R"(File data lba:\s*\d+\s*,\s*(\d+)\s*,\s*\d+\s*,\s*(\d+)\s*,\s*'([^']+)')");
        std::istringstream in(rep.output);
        for (std::string l; std::getline(in, l);) {
            std::smatch m;
            if (std::regex_search(l, m, line)) files[m[3]] = {uint32_t(std::stoul(m[1])), uint32_t(std::stoul(m[2]))};
        }
        std::vector<uint8_t> iso;
        EXPECT_TRUE(tools::ReadFileBytes(dir.File("disc.iso"), iso));
        EXPECT_TRUE(tools::WriteFileBytes(dir.File("disc.bin"), tools::WrapIsoToRaw(iso)));
        EXPECT_TRUE(Disc_Open(dir.File("disc.bin").c_str()));
        // A fresh library: the table is built on the first lookup.
        W32(CD_VOLUME_COUNTER, 0);
        W32(CD_TABLE_VOLUME, 0);
        return files;
    }

    void TearDown() override {
        Disc_Close();
        GuestFixture::TearDown();
    }

    uint32_t Find(const std::string& path) {
        WriteString(PATH, path);
        Ram_Fill(ram, RECORD, 0xEE, 24);
        Args(RECORD, PATH);
        Call(FindDiscFile);
        return Result();
    }
    // The record's position as a sector.
    int32_t FoundSector() { return Cd_MsfToSector(R8(RECORD), R8(RECORD + 1), R8(RECORD + 2)); }
};

// Console paths: backslashes and the version suffix.
std::string ConsolePath(const std::string& isoPath) {
    std::string p = isoPath;
    for (char& c : p)
        if (c == '/') c = '\\';
    return p + ";1";
}

TEST_F(IsoLookupTest, NestedPathsGiveThePositionAndSizeXorrisoReports) {
    MakeFile("AAA/BBB/CCC/DEEP.BIN", 5000);
    MakeFile("AAA/MID.DAT", 3000);
    MakeFile("TOP.TXT", 3);
    MakeFile("AAA/BBB/OTHER.BIN", 70000);
    MakeFile("ZZZ/CCC/DEEP.BIN", 10);  // the same names under another parent
    std::map<std::string, Reported> files = BuildWithXorriso();
    ASSERT_EQ(files.size(), 5u);
    for (const auto& [isoPath, rep] : files) {
        SCOPED_TRACE(isoPath);
        uint32_t found = Find(ConsolePath(isoPath));
        ASSERT_NE(found, 0u);
        EXPECT_GE(found, CD_FILE_TABLE);
        EXPECT_LT(found, CD_FILE_TABLE + CD_MAX_FILES * CD_FILE_RECORD_SIZE);
        EXPECT_EQ(FoundSector(), int32_t(rep.lba));
        EXPECT_EQ(R32(RECORD + 4), rep.size);
        std::string name = isoPath.substr(isoPath.rfind('/') + 1) + ";1";
        EXPECT_EQ(ReadString(RECORD + 8), name);
        EXPECT_EQ(ReadBytes(RECORD, 24), ReadBytes(found, 24)) << "the table record copied whole";
    }
}

TEST_F(IsoLookupTest, PathsThatAreNotFound) {
    MakeFile("AAA/BBB/FILE.BIN", 100);
    BuildWithXorriso();
    for (const char* path : {"AAA\\BBB\\FILE.BIN;1",      // no leading backslash
                             "\\AAA\\FILE.BIN;1",          // wrong directory
                             "\\AAA\\BBB\\FILE.BIN",       // the name is compared with its suffix
                             "\\AAA\\XXX\\FILE.BIN;1",     // no such directory
                             "\\aaa\\BBB\\FILE.BIN;1",     // case counts
                             "\\AAA\\BBB\\NOPE.BIN;1", ""}) {
        SCOPED_TRACE(path);
        EXPECT_EQ(Find(path), 0u);
        EXPECT_EQ(R8(RECORD), 0xEEu) << "the caller's record is left alone";
    }
    EXPECT_NE(Find("\\AAA\\BBB\\FILE.BIN;1"), 0u);
}

TEST_F(IsoLookupTest, SixDirectoriesDeepIsFoundSevenIsNot) {
    MakeFile("D1/D2/D3/D4/D5/D6/SIX.BIN", 2049);
    MakeFile("D1/D2/D3/D4/D5/D6/D7/SEVEN.BIN", 10);
    std::map<std::string, Reported> files = BuildWithXorriso();
    ASSERT_EQ(files.count("/D1/D2/D3/D4/D5/D6/SIX.BIN"), 1u);
    ASSERT_NE(Find("\\D1\\D2\\D3\\D4\\D5\\D6\\SIX.BIN;1"), 0u);
    EXPECT_EQ(FoundSector(), int32_t(files["/D1/D2/D3/D4/D5/D6/SIX.BIN"].lba));
    EXPECT_EQ(R32(RECORD + 4), 2049u);
    EXPECT_EQ(Find("\\D1\\D2\\D3\\D4\\D5\\D6\\D7\\SEVEN.BIN;1"), 0u);
}

TEST_F(IsoLookupTest, OnlyTheFirst128DirectoriesAreKnown) {
    // The root and 129 folders of 4-character names all fit the path
    // table's first sector; entries 129 and 130 are past the table.
    char name[32];
    for (int i = 0; i < 129; ++i) {
        std::snprintf(name, sizeof(name), "D%03d/F.BIN", i);
        MakeFile(name, 16);
    }
    BuildWithXorriso();
    EXPECT_NE(Find("\\D000\\F.BIN;1"), 0u);
    EXPECT_NE(Find("\\D126\\F.BIN;1"), 0u);  // directory number 128
    EXPECT_EQ(Find("\\D127\\F.BIN;1"), 0u);
    EXPECT_EQ(Find("\\D128\\F.BIN;1"), 0u);
}

TEST_F(IsoLookupTest, OnlyTheDirectorysFirstSectorIsRead) {
    // 60 files of 8.3 names: the records spill into the directory's second
    // sector, whose files are not found.
    char name[32];
    for (int i = 0; i < 60; ++i) {
        std::snprintf(name, sizeof(name), "DIR/F%07d.BIN", i);
        MakeFile(name, 1);
    }
    // Without Rock Ridge fields: "." and ".." take 34 bytes each, every
    // file 48, so 41 files fill the first 2048 bytes.
    BuildWithXorriso("--norock");
    EXPECT_NE(Find("\\DIR\\F0000000.BIN;1"), 0u);
    EXPECT_NE(Find("\\DIR\\F0000040.BIN;1"), 0u);
    EXPECT_EQ(Find("\\DIR\\F0000041.BIN;1"), 0u);
    EXPECT_EQ(Find("\\DIR\\F0000059.BIN;1"), 0u);
}

TEST_F(IsoLookupTest, NamesAreComparedOnTwelveCharactersFirstInDirectoryOrderWins) {
    MakeFile("LONGFILENAME01.DAT", 111);
    MakeFile("LONGFILENAME02.DAT", 222);
    BuildWithXorriso("-iso-level 2");
    ASSERT_NE(Find("\\LONGFILENAME02.DAT;1"), 0u);
    EXPECT_EQ(R32(RECORD + 4), 111u);
    // The table holds 15 characters of a longer name.
    EXPECT_EQ(ReadString(RECORD + 8), "LONGFILENAME01.");
}

TEST_F(IsoLookupTest, ASecondLookupInTheSameDirectoryReadsNoSector) {
    MakeFile("SND/A.VAB", 10);
    MakeFile("SND/B.VAB", 20);
    MakeFile("MAP/C.BIN", 30);
    BuildWithXorriso();
    ASSERT_NE(Find("\\SND\\A.VAB;1"), 0u);
    CurrentLba = 1234;
    ASSERT_NE(Find("\\SND\\B.VAB;1"), 0u);
    EXPECT_EQ(CurrentLba, 1234) << "no sector was read";
    EXPECT_EQ(R32(RECORD + 4), 20u);
    ASSERT_NE(Find("\\MAP\\C.BIN;1"), 0u);
    EXPECT_NE(CurrentLba, 1234) << "another directory is read";
    // A volume change rebuilds the table.
    W32(CD_VOLUME_COUNTER, 1);
    CurrentLba = 1234;
    ASSERT_NE(Find("\\MAP\\C.BIN;1"), 0u);
    EXPECT_NE(CurrentLba, 1234);
    EXPECT_EQ(R32(CD_TABLE_VOLUME), 1u);
}

TEST_F(IsoLookupTest, DamagedStructuresAndNoImageFailCleanly) {
    MakeFile("A/B.BIN", 10);
    BuildWithXorriso();
    // No image: nothing is found, nothing read.
    Disc_Close();
    EXPECT_EQ(Find("\\A\\B.BIN;1"), 0u);

    // A path table past the image's end.
    std::vector<uint8_t> iso;
    ASSERT_TRUE(tools::ReadFileBytes(dir.File("disc.iso"), iso));
    std::vector<uint8_t> bad = iso;
    uint32_t far = 0x7FFFFFF0;
    for (int i = 0; i < 4; ++i) bad[16 * 2048 + 140 + i] = uint8_t(far >> (8 * i));
    ASSERT_TRUE(tools::WriteFileBytes(dir.File("bad.bin"), tools::WrapIsoToRaw(bad)));
    ASSERT_TRUE(Disc_Open(dir.File("bad.bin").c_str()));
    W32(CD_VOLUME_COUNTER, 7);
    EXPECT_EQ(Find("\\A\\B.BIN;1"), 0u);

    // Not a volume descriptor.
    bad = iso;
    bad[16 * 2048 + 1] = 'X';
    ASSERT_TRUE(tools::WriteFileBytes(dir.File("bad.bin"), tools::WrapIsoToRaw(bad)));
    ASSERT_TRUE(Disc_Open(dir.File("bad.bin").c_str()));
    W32(CD_VOLUME_COUNTER, 8);
    EXPECT_EQ(Find("\\A\\B.BIN;1"), 0u);

    // Directory records with lengths that run past the sector, and a path
    // table record with a long name: parsed only inside the buffer.
    bad = iso;
    uint32_t pathTable = uint32_t(bad[16 * 2048 + 140]) | uint32_t(bad[16 * 2048 + 141]) << 8;
    bad[size_t(pathTable) * 2048 + 10] = 250;  // the second record's name length
    ASSERT_TRUE(tools::WriteFileBytes(dir.File("bad.bin"), tools::WrapIsoToRaw(bad)));
    ASSERT_TRUE(Disc_Open(dir.File("bad.bin").c_str()));
    W32(CD_VOLUME_COUNTER, 9);
    Find("\\A\\B.BIN;1");
    EXPECT_LT(Ram_StrLen(ram, CD_DIR_TABLE + CD_DIR_RECORD_SIZE + 12), size_t(CD_DIR_NAME_ROOM));

    // A path longer than any the tables could hold.
    ASSERT_TRUE(Disc_Open(dir.File("disc.bin").c_str()));
    W32(CD_VOLUME_COUNTER, 10);
    EXPECT_EQ(Find("\\" + std::string(600, 'A') + "\\B.BIN;1"), 0u);
    EXPECT_EQ(Find("\\A\\" + std::string(600, 'B')), 0u);
    EXPECT_NE(Find("\\A\\B.BIN;1"), 0u);
}

TEST_F(IsoLookupTest, ARequiredFileThatIsMissingEndsAfterBoundedRetries) {
    MakeFile("A/B.BIN", 10);
    BuildWithXorriso();
    WriteString(PATH, "\\A\\MISSING.BIN;1");
    StartCapture();
    uint32_t r = Cd_FindDiscFileRetry(ram, cpu, RECORD, PATH, CD_FIND_RETRY_LIMIT);
    std::string out = EndCapture();
    EXPECT_EQ(r, 0u);
    EXPECT_NE(out.find("[CD] File '\\A\\MISSING.BIN;1' not found after 10 attempts\n"), std::string::npos) << out;
    // Each attempt is one lookup: at message level 1, one "not found" each.
    W32(CD_MESSAGE_LEVEL, 1);
    StartCapture();
    Cd_FindDiscFileRetry(ram, cpu, RECORD, PATH, 3);
    out = EndCapture();
    size_t lookups = 0;
    for (size_t at = out.find("[GAME] "); at != std::string::npos; at = out.find("[GAME] ", at + 1)) ++lookups;
    EXPECT_EQ(lookups, 3u) << out;
    W32(CD_MESSAGE_LEVEL, 0);
    WriteString(PATH, "\\A\\B.BIN;1");
    EXPECT_NE(Cd_FindDiscFileRetry(ram, cpu, RECORD, PATH, CD_FIND_RETRY_LIMIT), 0u);
}

TEST_F(IsoLookupTest, HelperRoutines) {
    WriteString(PATH, "ABCDEFGHIJKLmore");
    WriteString(PATH + 64, "ABCDEFGHIJKLless");
    Args(PATH, PATH + 64);
    Call(Cd_NameEquals12);
    EXPECT_EQ(Result(), 1u);
    W8(PATH + 11, 'x');
    Args(PATH, PATH + 64);
    Call(Cd_NameEquals12);
    EXPECT_EQ(Result(), 0u);
    Args(RECORD, PATH, 5);
    Call(Cd_CopyBytes);
    EXPECT_EQ(ReadString(RECORD).substr(0, 5), "ABCDE");
    W8(RECORD + 40, 9);
    Args(RECORD + 40, PATH, 0);
    Call(Cd_CopyBytes);
    EXPECT_EQ(R8(RECORD + 40), 9u);
}

// A sector read at a sector number copies exactly count sectors of the
// image, the last ones included, and refuses a range that runs past the
// image's end, leaving its destination as it was.
TEST_F(IsoLookupTest, ASectorReadTakesExactlyItsSectorsUpToTheImagesEnd) {
    MakeFile("A/B.BIN", 10);
    BuildWithXorriso();
    std::vector<uint8_t> iso;
    ASSERT_TRUE(tools::ReadFileBytes(dir.File("disc.iso"), iso));
    const uint32_t have = Disc_SectorCount();
    ASSERT_EQ(have * 2048, iso.size());
    constexpr uint32_t DST = 0x80120000;
    struct Case {
        uint32_t count, sector;
        bool ok;
    };
    const Case cases[] = {{1, 16, true},        {1, have - 1, true}, {3, have - 3, true}, {1, have, false},
                          {2, have - 1, false}, {4, have - 3, false}, {1, 0xFFFFFFFF, false}};
    for (const Case& c : cases) {
        Ram_Fill(ram, DST, 0xA5, 5 * 2048);
        cpu[V0] = 0xDEADBEEF;
        Args(c.count, c.sector, DST);
        Call(Cd_ReadSectorsAt);
        EXPECT_EQ(Result(), c.ok ? 1u : 0u) << c.count << " at " << c.sector;
        const uint32_t read = c.ok ? c.count * 2048 : 0;
        for (uint32_t i = 0; i < read; ++i) {
            if (R8(DST + i) != iso[size_t(c.sector) * 2048 + i]) {
                ADD_FAILURE() << "byte " << i << " of " << c.count << " at " << c.sector;
                break;
            }
        }
        for (uint32_t i = read; i < 5 * 2048; ++i) {
            if (R8(DST + i) != 0xA5) {
                ADD_FAILURE() << "byte " << i << " written by " << c.count << " at " << c.sector;
                break;
            }
        }
    }
}

// The lookup's game messages by the message level word: failures above 0,
// the search and the find above 1, nothing at 0.
TEST_F(IsoLookupTest, TheLookupsMessagesFollowTheMessageLevel) {
    MakeFile("A/B.BIN", 10);
    MakeDir("1/2/3/4/5/6/7");
    BuildWithXorriso();
    struct Case {
        const char* path;
        int lines[3];  // at levels 0, 1, 2
    };
    const Case cases[] = {
        {"\\A\\B.BIN;1", {0, 0, 2}},                  // searching, found
        {"\\A\\C.BIN;1", {0, 1, 2}},                  // searching, not found
        {"\\Z\\B.BIN;1", {0, 1, 1}},                  // dir not found
        {"\\1\\2\\3\\4\\5\\6\\7\\X.BIN;1", {0, 1, 1}},  // path level too deep
        {"\\ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789\\B.BIN;1", {0, 1, 1}},  // a directory name past 31
    };
    for (const Case& c : cases) {
        for (int level = 0; level < 3; ++level) {
            W32(CD_MESSAGE_LEVEL, uint32_t(level));
            StartCapture();
            Find(c.path);
            const std::string out = EndCapture();
            int lines = 0;
            for (size_t at = out.find("[GAME] "); at != std::string::npos; at = out.find("[GAME] ", at + 1)) ++lines;
            EXPECT_EQ(lines, c.lines[level]) << c.path << " at level " << level << ":\n" << out;
        }
    }
    W32(CD_MESSAGE_LEVEL, 0);
}


// The path table's records: record k becomes directory k + 1 with its
// number, parent and sector, records are taken while they lie inside the
// buffer (a record whose name would end one byte past it is not), the
// entry after the last gets the end mark, and the cached directory number
// is cleared.
TEST_F(IsoLookupTest, PathTableRecordsAreTakenWhileTheyLieInsideTheBuffer) {
    MakeFile("A/B.BIN", 10);
    BuildWithXorriso();
    std::vector<uint8_t> iso;
    ASSERT_TRUE(tools::ReadFileBytes(dir.File("disc.iso"), iso));
    const uint32_t table = uint32_t(iso[16 * 2048 + 140]) | uint32_t(iso[16 * 2048 + 141]) << 8;
    uint8_t* sector = &iso[size_t(table) * 2048];
    std::fill(sector, sector + 2048, 0);
    // 51 records of 31-character names (8 + 31 + 1 pad = 40 bytes) fill
    // 2040 bytes; the 52nd, a one-character name, would end at 2049.
    for (uint32_t k = 0; k < 52; ++k) {
        uint8_t* r = sector + 40 * k;
        const uint8_t len = k < 51 ? 31 : 1;
        r[0] = len;
        r[2] = uint8_t(100 + k);             // extent sector (low byte)
        r[6] = uint8_t(k == 0 ? 1 : k);      // parent
        std::fill(r + 8, r + 8 + len, uint8_t('A' + k % 26));
    }
    ASSERT_TRUE(tools::WriteFileBytes(dir.File("table.bin"), tools::WrapIsoToRaw(iso)));
    ASSERT_TRUE(Disc_Open(dir.File("table.bin").c_str()));
    Ram_Fill(ram, CD_DIR_TABLE, 0xEE, 128 * 44);
    W32(CD_CACHED_DIRECTORY, 5);
    cpu[V0] = 0;
    Call(Cd_LoadPathTable);
    EXPECT_EQ(Result(), 1u);
    for (uint32_t k : {0u, 1u, 50u}) {
        const uint32_t e = 0x80076AB4 + 44 * k;
        EXPECT_EQ(R32(e), k + 1) << k;
        EXPECT_EQ(R32(e + 4), k == 0 ? 1u : k) << k;
        EXPECT_EQ(R32(e + 8), 100 + k) << k;
        EXPECT_EQ(ReadString(e + 12), std::string(31, char('A' + k % 26))) << k;
    }
    EXPECT_EQ(R32(0x80076AB4 + 44 * 51 + 4), 0u) << "the end mark after the 51 records";
    EXPECT_EQ(R32(0x80076AB4 + 44 * 51), 0xEEEEEEEEu) << "the 52nd record was not taken";
    EXPECT_EQ(R32(CD_CACHED_DIRECTORY), 0u);
}

// The table's routines fail with their own results: a volume that is not
// ISO 9660 and a path table past the image give 0 and a game message only
// at a message level above 0; a directory not in the table gives -1, a
// directory whose sector cannot be read -1.
TEST_F(IsoLookupTest, TheTableRoutinesFailures) {
    MakeFile("A/B.BIN", 10);
    BuildWithXorriso();
    std::vector<uint8_t> iso;
    ASSERT_TRUE(tools::ReadFileBytes(dir.File("disc.iso"), iso));
    std::vector<uint8_t> notIso = iso, farTable = iso;
    notIso[16 * 2048 + 1] = 'X';
    for (int i = 0; i < 4; ++i) farTable[16 * 2048 + 140 + i] = uint8_t(0x00100000u >> (8 * i));
    ASSERT_TRUE(tools::WriteFileBytes(dir.File("notiso.bin"), tools::WrapIsoToRaw(notIso)));
    ASSERT_TRUE(tools::WriteFileBytes(dir.File("far.bin"), tools::WrapIsoToRaw(farTable)));
    for (const char* image : {"notiso.bin", "far.bin"}) {
        ASSERT_TRUE(Disc_Open(dir.File(image).c_str()));
        for (uint32_t level : {0u, 1u}) {
            SCOPED_TRACE(testing::Message() << image << " at level " << level);
            W32(CD_MESSAGE_LEVEL, level);
            cpu[V0] = 0x5A5A5A5A;
            std::string out = CallCapture(Cd_LoadPathTable);
            EXPECT_EQ(Result(), 0u);
            EXPECT_EQ(out.find("[GAME] ") != std::string::npos, level > 0) << out;
        }
    }
    W32(CD_MESSAGE_LEVEL, 0);
    ASSERT_TRUE(Disc_Open(dir.File("disc.bin").c_str()));
    Call(Cd_LoadPathTable);
    ASSERT_EQ(Result(), 1u);
    WriteString(PATH, "NOPE");
    Args(1, PATH);
    Call(Cd_FindDirectory);
    EXPECT_EQ(Result(), 0xFFFFFFFFu);
    cpu[V0] = 0x5A5A5A5A;
    Args(2, PATH);  // no directory has A as its parent
    Call(Cd_FindDirectory);
    EXPECT_EQ(Result(), 0xFFFFFFFFu);
    for (uint32_t number : {0u, 129u}) {
        W32(CD_CACHED_DIRECTORY, 5);
        cpu[V0] = 0x5A5A5A5A;
        Args(number);
        Call(Cd_LoadDirectory);
        EXPECT_EQ(Result(), 0xFFFFFFFFu) << "no directory " << number;
    }
    WriteString(PATH, "A");
    Args(1, PATH);
    Call(Cd_FindDirectory);
    const uint32_t a = Result();
    ASSERT_GE(a, 2u);
    W32(0x80076AB4 + 44 * (a - 1) + 8, 0x00100000);  // its extent past the image
    W32(CD_CACHED_DIRECTORY, 0);
    Args(a);
    Call(Cd_LoadDirectory);
    EXPECT_EQ(Result(), 0xFFFFFFFFu);
    // The lookup through it: the message only above level 0.
    W32(CD_TABLE_VOLUME, R32(CD_VOLUME_COUNTER));
    for (uint32_t level : {0u, 1u}) {
        W32(CD_MESSAGE_LEVEL, level);
        W32(CD_CACHED_DIRECTORY, 0);
        StartCapture();
        EXPECT_EQ(Find("\\A\\B.BIN;1"), 0u);
        const std::string out = EndCapture();
        EXPECT_EQ(out.find("[GAME] ") != std::string::npos, level > 0) << level << ": " << out;
    }
    W32(CD_MESSAGE_LEVEL, 0);
}

// Directory names have room for 31 characters: a directory of a
// 31-character name is found. (The image's tool writes at most 30, so the
// path table's last record gets one character more.)
TEST_F(IsoLookupTest, ADirectoryNameOf31CharactersIsFound) {
    const std::string name30 = "D" + std::string(29, 'X');
    MakeFile(name30 + "/F.BIN", 10);
    BuildWithXorriso("-l");
    std::vector<uint8_t> iso;
    ASSERT_TRUE(tools::ReadFileBytes(dir.File("disc.iso"), iso));
    const uint32_t table = uint32_t(iso[16 * 2048 + 140]) | uint32_t(iso[16 * 2048 + 141]) << 8;
    uint8_t* r = &iso[size_t(table) * 2048 + 10];  // after the root's 10-byte record
    ASSERT_EQ(r[0], 30u);
    ASSERT_EQ(std::string(reinterpret_cast<const char*>(r + 8), 30), name30);
    r[0] = 31;
    r[8 + 30] = 'Y';
    r[8 + 31] = 0;
    ASSERT_TRUE(tools::WriteFileBytes(dir.File("long.bin"), tools::WrapIsoToRaw(iso)));
    ASSERT_TRUE(Disc_Open(dir.File("long.bin").c_str()));
    EXPECT_NE(Find("\\" + name30 + "Y\\F.BIN;1"), 0u);
    EXPECT_EQ(Find("\\" + name30 + "\\F.BIN;1"), 0u);
}

// A directory whose records fill its first sector to the last byte: the
// record that ends exactly at the sector's end is taken (ISO 9660 records
// never cross a sector, so a full sector is a valid one).
TEST_F(IsoLookupTest, ARecordEndingExactlyAtTheSectorsEndIsTaken) {
    // Without Rock Ridge fields: "." and ".." take 34 bytes each, a name of
    // 13 characters with its ";1" 46, one of 14 characters 48:
    // 68 + 42 x 46 + 48 = 2048. The longer name sorts last.
    char name[32];
    for (int i = 0; i < 42; ++i) {
        std::snprintf(name, sizeof(name), "DIR/F%06d.BIN", i);
        MakeFile(name, 1);
    }
    MakeFile("DIR/G0000000.BIN", 77);
    std::map<std::string, Reported> files = BuildWithXorriso("--norock");
    ASSERT_EQ(files.count("/DIR/G0000000.BIN"), 1u);

    // The image's directory sector, walked as ISO 9660 lays it out.
    std::vector<uint8_t> iso;
    ASSERT_TRUE(tools::ReadFileBytes(dir.File("disc.iso"), iso));
    const uint32_t table = uint32_t(iso[16 * 2048 + 140]) | uint32_t(iso[16 * 2048 + 141]) << 8;
    const uint8_t* second = &iso[size_t(table) * 2048 + 10];  // after the root's 10-byte record
    const uint32_t extent = uint32_t(second[2]) | uint32_t(second[3]) << 8 | uint32_t(second[4]) << 16;
    const uint8_t* sector = &iso[size_t(extent) * 2048];
    uint32_t pos = 0, last = 0;
    while (pos < 2048 && sector[pos] != 0) {
        last = pos;
        pos += sector[pos];
    }
    ASSERT_EQ(pos, 2048u) << "the records fill the sector";
    ASSERT_EQ(std::string(reinterpret_cast<const char*>(sector + last + 33), sector[last + 32]), "G0000000.BIN;1");

    ASSERT_NE(Find("\\DIR\\G0000000.BIN;1"), 0u);
    EXPECT_EQ(FoundSector(), int32_t(files["/DIR/G0000000.BIN"].lba));
    EXPECT_EQ(R32(RECORD + 4), 77u);
    EXPECT_NE(Find("\\DIR\\F000041.BIN;1"), 0u);
}

}  // namespace
