// The disc code against images made by xorriso, which nobody here wrote.
#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <regex>

#include "core/disc_image.h"
#include "core/loader.h"
#include "tests/support/guest_fixture.h"
#include "tools/lib/disc_writer.h"
#include "tools/lib/exe_writer.h"

namespace {

struct XorrisoEntry {
    uint32_t lba = 0, size = 0;
    bool found = false;
};

// xorriso's own account of where a file lies: "File data lba: xt , lba ,
// blocks , size , 'path'".
XorrisoEntry XorrisoReport(const std::string& iso, const std::string& isoPath, const std::string& cwd) {
    ProcessResult r = RunProcess("xorriso -indev " + iso + " -find / -exec report_lba", cwd);
    EXPECT_EQ(r.exitCode, 0) << r.output;
    std::regex line("File data lba: *[0-9]+ *, *([0-9]+) *, *[0-9]+ *, *([0-9]+) *, *'([^']*)'");
    XorrisoEntry e;
    for (std::sregex_iterator it(r.output.begin(), r.output.end(), line), end; it != end; ++it)
        if ((*it)[3] == isoPath) {
            e.lba = uint32_t(std::stoul((*it)[1]));
            e.size = uint32_t(std::stoul((*it)[2]));
            e.found = true;
        }
    return e;
}

// One past the last sector of any file, by xorriso's account.
uint32_t XorrisoFilesEnd(const std::string& iso, const std::string& cwd) {
    ProcessResult r = RunProcess("xorriso -indev " + iso + " -find / -exec report_lba", cwd);
    EXPECT_EQ(r.exitCode, 0) << r.output;
    std::regex line("File data lba: *[0-9]+ *, *([0-9]+) *, *([0-9]+) *, *[0-9]+ *,");
    uint32_t end = 0;
    for (std::sregex_iterator it(r.output.begin(), r.output.end(), line), stop; it != stop; ++it)
        end = std::max(end, uint32_t(std::stoul((*it)[1]) + std::stoul((*it)[2])));
    return end;
}

bool HaveXorriso() { return RunProcess("command -v xorriso", "/").exitCode == 0; }

struct XorrisoTest : GuestFixture {
    TempDir dir{"dm_xorriso"};
    void SetUp() override {
        GuestFixture::SetUp();
        ASSERT_TRUE(HaveXorriso()) << "xorriso is needed for this test (Debian package xorriso)";
    }
    void TearDown() override {
        Disc_Close();
        GuestFixture::TearDown();
    }
};

TEST_F(XorrisoTest, FindsAndLoadsGameExeFromAnXorrisoImage) {
    namespace fs = std::filesystem;
    fs::create_directories(dir.File("src/DATA"));
    // Enough files that the root directory spills into a second sector.
    for (int i = 0; i < 60; ++i) {
        char name[40];
        std::snprintf(name, sizeof name, "FILE_%03d.DAT", i);
        std::ofstream(dir.File("src/" + std::string(name))) << "file " << i;
    }
    std::ofstream(dir.File("src/DATA/GAME.EXE")) << "a decoy in a sub-directory";

    tools::PsxExe exe;
    exe.pc = 0x80010010;
    exe.loadAddress = 0x80010000;
    for (uint32_t i = 0; i < 2500; ++i) exe.PlaceWord(0x80010000 + 4 * i, 0xA5000000u + i);
    exe.bssStart = 0x80020000;
    exe.bssSize = 0x1000;
    ASSERT_TRUE(tools::WriteFileBytes(dir.File("src/game.exe"), exe.Build()));

    ProcessResult mk = RunProcess(
        "xorriso -outdev game.iso -compliance lowercase -volid DUSKMOOR -map src / -commit", dir.path);
    ASSERT_EQ(mk.exitCode, 0) << mk.output;
    XorrisoEntry e = XorrisoReport("game.iso", "/game.exe", dir.path);
    ASSERT_TRUE(e.found);

    std::vector<uint8_t> iso;
    ASSERT_TRUE(tools::ReadFileBytes(dir.File("game.iso"), iso));
    // The name is stored in lower case with its version suffix.
    std::string bytes(iso.begin(), iso.end());
    ASSERT_NE(bytes.find("game.exe;1"), std::string::npos);
    // The root directory really is longer than one sector.
    uint32_t rootLen = uint32_t(iso[16 * 2048 + 156 + 10]) | uint32_t(iso[16 * 2048 + 156 + 11]) << 8;
    ASSERT_GT(rootLen, 2048u);

    ASSERT_TRUE(tools::WriteFileBytes(dir.File("Duskmoor.bin"), tools::WrapIsoToRaw(iso)));
    ASSERT_TRUE(Disc_Open(dir.File("Duskmoor.bin").c_str()));
    std::memset(ram + 0x20000, 0xEE, 0x1000);
    StartCapture();
    bool ok = Loader_LoadExe(cpu);
    std::string out = EndCapture();
    ASSERT_TRUE(ok) << out;
    char found[80];
    std::snprintf(found, sizeof found, "[CD] Found 'GAME.EXE' at LBA=%u size=%u\n", e.lba, e.size);
    EXPECT_EQ(out.rfind(found, 0), 0u) << out;
    for (uint32_t i = 0; i < 2500; ++i) ASSERT_EQ(R32(0x80010000 + 4 * i), 0xA5000000u + i) << i;
    for (uint32_t a = 0x80020000; a < 0x80021000; a += 4) ASSERT_EQ(R32(a), 0u);
    EXPECT_EQ(cpu[PC], 0x80010010u);

    // The look before the game runs finds the files' end where xorriso puts
    // it (the image may stop there); one sector less is an image cut short.
    const uint32_t end = XorrisoFilesEnd("game.iso", dir.path);
    ASSERT_GT(end, 0u);
    DiscReport whole = Disc_Examine();
    EXPECT_EQ(whole.problem, DISC_OK);
    EXPECT_EQ(whole.directoryEnd, end);
    for (uint32_t sectors : {end, end - 1}) {
        SCOPED_TRACE(sectors);
        std::vector<uint8_t> raw = tools::WrapIsoToRaw(iso);
        raw.resize(size_t(sectors) * 2352);
        ASSERT_TRUE(tools::WriteFileBytes(dir.File("Duskmoor.bin"), raw));
        ASSERT_TRUE(Disc_Open(dir.File("Duskmoor.bin").c_str()));
        const DiscReport r = Disc_Examine();
        EXPECT_EQ(r.problem, sectors == end ? DISC_OK : DISC_CUT_SHORT);
        EXPECT_EQ(r.sectors, sectors);
        EXPECT_EQ(r.directoryEnd, end);
    }
}

// Our own writer's layout, read back by xorriso: the sectors and sizes we
// record are the ones an outside reader finds.
TEST_F(XorrisoTest, OurWriterAgreesWithXorriso) {
    std::vector<tools::IsoFile> files = {
        {"GAME.EXE", std::vector<uint8_t>(5000, 1), 0},
        {"DATA/MAPS/MAP01.BIN", std::vector<uint8_t>(3, 2), 0},
        {"DATA/SOUND.VAB", std::vector<uint8_t>(70000, 3), 400},
        {"DATA/MAPS/MAP02.BIN", std::vector<uint8_t>(2048, 4), 0},
    };
    tools::IsoImage img = tools::BuildIso(files);
    ASSERT_TRUE(tools::WriteFileBytes(dir.File("ours.iso"), img.sectors));
    for (const auto& f : files) {
        SCOPED_TRACE(f.path);
        XorrisoEntry e = XorrisoReport("ours.iso", "/" + f.path, dir.path);
        ASSERT_TRUE(e.found);
        EXPECT_EQ(e.lba, img.entries.at(f.path).lba);
        EXPECT_EQ(e.size, f.data.size());
    }
    EXPECT_EQ(img.entries.at("DATA/SOUND.VAB").lba, 400u);
    // xorriso checks the volume as a whole without complaint.
    ProcessResult r = RunProcess("xorriso -indev ours.iso -check_media --", dir.path);
    EXPECT_EQ(r.exitCode, 0) << r.output;
}

}  // namespace
