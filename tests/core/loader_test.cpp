/*
 * Checks the executable loader against generated disc images. A test typically builds a PS-X EXE,
 * packs it into an ISO image, wraps that into raw sectors in a temporary file and opens it; Load
 * then runs the loader and captures its output. The expectations cover the printed text, guest
 * memory and the cpu registers. The open disc is shared state, so tests that loop over several
 * discs close one before opening the next.
 */
#include <cstdio>
#include <regex>

#include "core/disc_image.h"
#include "core/loader.h"
#include "tests/support/guest_fixture.h"
#include "tools/lib/disc_writer.h"
#include "tools/lib/exe_writer.h"

namespace {

// Patches four bytes in place, low byte first; the vector must already reach at + 4.
void SetLe32(std::vector<uint8_t>& b, size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) b[at + size_t(i)] = uint8_t(v >> (8 * i));
}

// Writes a raw disc holding the given files into dir and opens it.
std::string OpenDisc(const TempDir& dir, const std::vector<tools::IsoFile>& files, const tools::IsoOptions& o = {}) {
    std::string path = dir.File("disc.bin");
    // EXPECT rather than ASSERT, because gtest's ASSERT macros return without a value and this
    // function returns a string.
    EXPECT_TRUE(tools::WriteFileBytes(path, tools::WrapIsoToRaw(tools::BuildIso(files, o).sectors)));
    EXPECT_TRUE(Disc_Open(path.c_str()));
    return path;
}

struct LoaderTest : GuestFixture {
    TempDir dir{"dm_loader"};
    void TearDown() override {
        // Runs before dir is destroyed, so the image is closed before its folder goes. Tests may
        // already have closed it, so Disc_Close has to accept a repeated call.
        Disc_Close();
        GuestFixture::TearDown();
    }
    // Runs the loader and returns what it printed.
    std::string Load(bool& ok) {
        StartCapture();
        ok = Loader_LoadExe(cpu);
        return EndCapture();
    }
};

// The words at 0x80010000 and 0x800107FC mark both ends of a 2048-byte text, exactly one sector.
// BSS starts at 0x80011000, clear of the text.
tools::PsxExe SmallExe() {
    tools::PsxExe exe;
    exe.pc = 0x80012345;
    exe.gp = 0x80076000;
    exe.loadAddress = 0x80010000;
    exe.PlaceWord(0x80010000, 0x11111111);
    exe.PlaceWord(0x800107FC, 0x22222222);
    exe.bssStart = 0x80011000;
    exe.bssSize = 0x100;
    exe.stackBase = 0x801FF000;
    exe.stackSize = 0x800;
    return exe;
}

TEST_F(LoaderTest, LoadsTextClearsBssAndSetsStartRegisters) {
    // The 30 asks for a fixed sector, which the expected "LBA=30" line relies on. The size of 4096
    // there is the 2048-byte header sector plus 2048 bytes of text.
    OpenDisc(dir, {{"SYSTEM.CNF", {'x'}, 0}, {"GAME.EXE", SmallExe().Build(), 30}});
    // Something the loader must clear, and BSS garbage it must zero.
    W32(0x80100000, 0xDEADBEEF);
    bool ok = false;
    std::string out = Load(ok);
    ASSERT_TRUE(ok) << out;
    EXPECT_EQ(out,
              "[CD] Found 'GAME.EXE' at LBA=30 size=4096\n"
              "[LOADER] EXE from CD:\n"
              "  PC: 0x80012345\n"
              "  GP: 0x80076000\n"
              "  Load Addr: 0x80010000\n"
              "  Text Size: 2048 bytes\n"
              "[LOADER] Game loaded from CD: 2048 bytes\n");
    EXPECT_EQ(R32(0x80010000), 0x11111111u);
    EXPECT_EQ(R32(0x800107FC), 0x22222222u);
    // This address lies outside both text and BSS, so only a wider clearing of RAM can zero it.
    EXPECT_EQ(R32(0x80100000), 0u);
    EXPECT_EQ(cpu[PC], 0x80012345u);
    EXPECT_EQ(cpu[GP], 0x80076000u);
    EXPECT_EQ(cpu[FP], 0x801FF000u);
    // SP is stack base plus size: 0x801FF000 + 0x800 = 0x801FF800, while FP gets the base alone.
    EXPECT_EQ(cpu[SP], 0x801FF800u);
}

TEST_F(LoaderTest, StackBaseZeroGivesTheDefaultStackAndKeepsFp) {
    tools::PsxExe exe = SmallExe();
    exe.stackBase = 0;
    // A size without a base must be ignored; the odd value would show up in SP if it were added.
    exe.stackSize = 0x1234;
    OpenDisc(dir, {{"GAME.EXE", exe.Build(), 0}});
    cpu[FP] = 0xABCD;
    bool ok = false;
    Load(ok);
    ASSERT_TRUE(ok);
    EXPECT_EQ(cpu[SP], 0x801FFFF0u);
    EXPECT_EQ(cpu[FP], 0xABCDu);
}

// The copy is exactly the header's text size, sector by sector.
TEST_F(LoaderTest, TextSizeDecidesHowManyBytesAreCopied) {
    struct Case {
        uint32_t textSize;
        uint32_t lastCopied;  // offset of the last byte that must arrive
    };
    // 4096 ends on a sector boundary, 4097 needs one byte of a third sector, and 1 takes a single
    // byte of the first.
    for (Case c : {Case{4096, 4095}, Case{4097, 4096}, Case{1, 0}}) {
        SCOPED_TRACE(c.textSize);
        tools::PsxExe exe = SmallExe();
        // With 4097 bytes the last one lands at 0x80011000, where SmallExe's BSS begins; clearing
        // BSS would erase the byte under test.
        exe.bssSize = 0;
        std::vector<uint8_t> text(3 * 2048);
        // No byte is zero, so a copied byte differs from cleared RAM. The period of 251 does not
        // divide 2048, so sectors differ too: byte 0 is 1, byte 2048 is 41.
        for (size_t i = 0; i < text.size(); ++i) text[i] = uint8_t(1 + i % 251);
        exe.text = text;
        std::vector<uint8_t> bytes = exe.Build();
        // Patched after Build, so the file still holds three sectors of nonzero text beyond the
        // size claimed.
        SetLe32(bytes, 0x1C, c.textSize);
        TempDir d("dm_loader_size");
        OpenDisc(d, {{"GAME.EXE", bytes, 0}});
        bool ok = false;
        Load(ok);
        ASSERT_TRUE(ok);
        EXPECT_EQ(R8(0x80010000 + c.lastCopied), text[c.lastCopied]);
        // Guest RAM is kept between rounds, so this also needs the loader to clear what a longer
        // earlier text left here.
        EXPECT_EQ(R8(0x80010000 + c.lastCopied + 1), 0u) << "one byte too many";
        Disc_Close();
    }
}

TEST_F(LoaderTest, LowerCaseNameWithVersionSuffixMatches) {
    tools::IsoOptions o;
    o.lowerCaseNames = true;
    OpenDisc(dir, {{"GAME.EXE", SmallExe().Build(), 0}}, o);
    bool ok = false;
    Load(ok);
    EXPECT_TRUE(ok);
}

TEST_F(LoaderTest, RootDirectorySpillingIntoLaterSectorsIsWalked) {
    std::vector<tools::IsoFile> files;
    // Enough entries that GAME.EXE lands in the root's third sector.
    for (int i = 0; i < 150; ++i) {
        char name[32];
        std::snprintf(name, sizeof name, "FILLER%03d.DAT", i);
        files.push_back({name, {uint8_t(i)}, 0});
    }
    files.push_back({"GAME.EXE", SmallExe().Build(), 0});
    // Built here instead of through OpenDisc because the expected line needs the sector and size
    // the writer chose.
    tools::IsoImage img = tools::BuildIso(files);
    ASSERT_GE(img.entries.at("").size, 3u * 2048);
    std::string path = dir.File("disc.bin");
    ASSERT_TRUE(tools::WriteFileBytes(path, tools::WrapIsoToRaw(img.sectors)));
    ASSERT_TRUE(Disc_Open(path.c_str()));
    bool ok = false;
    std::string out = Load(ok);
    ASSERT_TRUE(ok);
    char line[80];
    std::snprintf(line, sizeof line, "[CD] Found 'GAME.EXE' at LBA=%u size=%u\n", img.entries.at("GAME.EXE").lba,
                  img.entries.at("GAME.EXE").size);
    // Only the start is compared, since the loader's further lines follow.
    EXPECT_EQ(out.substr(0, std::strlen(line)), line);
}

struct FailCase {
    const char* name;
    std::vector<uint8_t> exe;       // contents of GAME.EXE, empty = no GAME.EXE
    bool truncateImage;             // cut the image right after the header sector
    const char* expected;           // what the loader prints (after any "Found" line)
};

TEST_F(LoaderTest, FailuresAreReportedAndReturnFalse) {
    std::vector<uint8_t> notExe(2048 * 2, 0x41);
    std::vector<uint8_t> exe = SmallExe().Build();
    const FailCase cases[] = {
        {"no GAME.EXE", {}, false, "[CD] File 'GAME.EXE' not found\n"},
        {"no signature", notExe, false, "[ERROR] Not a valid PS-X EXE!\n"},
        {"image ends inside the text", exe, true, "[ERROR] GAME.EXE text ends at sector"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir d("dm_loader_fail");
        std::vector<tools::IsoFile> files{{"OTHER.DAT", {1, 2, 3}, 0}};
        if (!c.exe.empty()) files.push_back({"GAME.EXE", c.exe, 40});
        std::vector<uint8_t> raw = tools::WrapIsoToRaw(tools::BuildIso(files).sectors);
        // GAME.EXE's header is at sector 40, so keeping 41 sectors (0 to 40) leaves the header
        // readable and cuts off all the text.
        if (c.truncateImage) raw.resize(41 * 2352);
        std::string path = d.File("disc.bin");
        ASSERT_TRUE(tools::WriteFileBytes(path, raw));
        ASSERT_TRUE(Disc_Open(path.c_str()));
        // Starts as true so that the false checked below must come from the loader.
        bool ok = true;
        std::string out = Load(ok);
        EXPECT_FALSE(ok);
        // A substring search, because a "Found" line can come first and the truncation message
        // continues past the expected part.
        EXPECT_NE(out.find(c.expected), std::string::npos) << out;
        EXPECT_EQ(out.find("Game loaded"), std::string::npos) << out;
        Disc_Close();
    }
}

TEST_F(LoaderTest, NotAnIsoImage) {
    std::string path = dir.File("disc.bin");
    // Forty whole raw sectors of filler: the image still opens, and the failure appears only when
    // the loader looks for a file system.
    ASSERT_TRUE(tools::WriteFileBytes(path, std::vector<uint8_t>(40 * 2352, 0x55)));
    ASSERT_TRUE(Disc_Open(path.c_str()));
    bool ok = true;
    EXPECT_EQ(Load(ok), "[CD] Not a valid ISO9660 image\n");
    EXPECT_FALSE(ok);
}

TEST_F(LoaderTest, NoImageFailsSilently) {
    Disc_Close();
    bool ok = true;
    EXPECT_EQ(Load(ok), "");
    EXPECT_FALSE(ok);
}

// Text and BSS that would pass the end of RAM are cut there, with the sum
// taken wide enough that a huge size cannot wrap into a small one.
TEST_F(LoaderTest, TextAndBssPastTheEndOfRamAreCut) {
    tools::PsxExe exe;
    // RAM ends at 0x80200000, leaving 2048 bytes for the text from here and 256 bytes for the BSS
    // from 0x801FFF00.
    exe.loadAddress = 0x801FF800;
    exe.text.assign(4096, 0x77);
    exe.bssStart = 0x801FFF00;
    exe.bssSize = 0xFFFFFF00;  // wraps to 0 in 32 bits
    std::vector<uint8_t> bytes = exe.Build();
    OpenDisc(dir, {{"GAME.EXE", bytes, 0}});
    bool ok = false;
    std::string out = Load(ok);
    ASSERT_TRUE(ok) << out;
    EXPECT_NE(out.find("[LOADER] Text of 4096 bytes at 0x801FF800 passes the end of RAM; cut to 2048 bytes"),
              std::string::npos)
        << out;
    EXPECT_NE(out.find("[LOADER] BSS of 4294967040 bytes at 0x801FFF00 passes the end of RAM; cut to 256 bytes"),
              std::string::npos)
        << out;
    EXPECT_EQ(R32(0x801FF800), 0x77777777u);
    EXPECT_EQ(R32(0x801FFEFC), 0x77777777u);
    // The text was copied over this address as well, so zero shows that BSS is cleared after the
    // copy.
    EXPECT_EQ(R32(0x801FFF00), 0u);
    // Nothing wrapped round to the bottom of RAM.
    EXPECT_EQ(R32(0x80000000), 0u);
}

}  // namespace
