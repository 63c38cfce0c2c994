#include "core/disc_image.h"

#include <cstring>
#include <filesystem>
#include <map>
#include <random>
#include <set>
#include <utility>

#include "tests/support/guest_fixture.h"
#include "tools/lib/demo_disc.h"
#include "tools/lib/disc_writer.h"

namespace {

void SetLe32(std::vector<uint8_t>& b, size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) b[at + size_t(i)] = uint8_t(v >> (8 * i));
}

// A small valid image as 2048-byte sectors, to be damaged by each case.
std::vector<uint8_t> BaseIso() {
    return tools::BuildIso({{"GAME.EXE", std::vector<uint8_t>(100, 9), 0}, {"A.DAT", {1}, 0}}).sectors;
}

constexpr size_t PVD = 16 * 2048;
constexpr size_t ROOT_RECORD = PVD + 156;

struct Damage {
    const char* name;
    void (*apply)(std::vector<uint8_t>& iso);
};

// A damaged directory is walked only inside the image and inside each
// record's sector; the lookup ends with "not found" or a sane find, never a
// read outside host buffers or a hang.
TEST(DiscImage, DamagedDirectoriesAreWalkedSafely) {
    const Damage cases[] = {
        {"root length of 4 GB", [](std::vector<uint8_t>& iso) { SetLe32(iso, ROOT_RECORD + 10, 0xFFFFFFFF); }},
        {"root extent past the image", [](std::vector<uint8_t>& iso) { SetLe32(iso, ROOT_RECORD + 2, 0x7FFFFFFF); }},
        {"root extent at the last sector",
         [](std::vector<uint8_t>& iso) {
             SetLe32(iso, ROOT_RECORD + 2, uint32_t(iso.size() / 2048 - 1));
             SetLe32(iso, ROOT_RECORD + 10, 0x100000);
         }},
        {"records of length 1",
         [](std::vector<uint8_t>& iso) {
             uint32_t lba = uint32_t(iso[ROOT_RECORD + 2]) | uint32_t(iso[ROOT_RECORD + 3]) << 8;
             for (size_t i = 0; i < 2048; ++i) iso[lba * 2048 + i] = 1;
         }},
        {"name length past the record",
         [](std::vector<uint8_t>& iso) {
             uint32_t lba = uint32_t(iso[ROOT_RECORD + 2]) | uint32_t(iso[ROOT_RECORD + 3]) << 8;
             for (size_t pos = lba * 2048; iso[pos] != 0; pos += iso[pos]) iso[pos + 32] = 255;
         }},
        {"record running over its sector's end",
         [](std::vector<uint8_t>& iso) {
             uint32_t lba = uint32_t(iso[ROOT_RECORD + 2]) | uint32_t(iso[ROOT_RECORD + 3]) << 8;
             iso[lba * 2048 + 2040] = 200;
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir("dm_disc");
        std::vector<uint8_t> iso = BaseIso();
        c.apply(iso);
        std::string path = dir.File("disc.bin");
        ASSERT_TRUE(tools::WriteFileBytes(path, tools::WrapIsoToRaw(iso)));
        ASSERT_TRUE(Disc_Open(path.c_str()));
        ::testing::internal::CaptureStdout();
        DiscFileInfo info = Disc_FindGameExe();
        std::string out = ::testing::internal::GetCapturedStdout();
        if (info.found) {
            EXPECT_NE(out.find("[CD] Found 'GAME.EXE'"), std::string::npos);
        } else {
            EXPECT_EQ(out, "[CD] File 'GAME.EXE' not found\n");
        }
        Disc_Close();
    }
}

// The look at the image before the game runs: every folder's records are
// taken for the sectors their files need (a file deep in a folder, placed
// by the test at sectors 300-302, ends the file system at 303); an image
// one sector short of that is cut short; folders that point back up are
// walked once and the look ends.
TEST(DiscImage, ExamineFindsWhereTheFilesEndInEveryFolder) {
    std::vector<uint8_t> exe(4096, 0);
    std::memcpy(exe.data(), "PS-X EXE", 8);
    const tools::IsoImage img = tools::BuildIso(
        {{"GAME.EXE", exe, 0}, {"DM/SUB/LAST.BIN", std::vector<uint8_t>(5000, 7), 300}, {"DM/A.DAT", {1}, 0}});
    ASSERT_EQ(img.entries.at("DM/SUB/LAST.BIN").lba, 300u);
    struct Case {
        const char* name;
        size_t sectors;        // the raw image cut to this many sectors (0: whole)
        bool loop;             // DM's record points at the root, SUB's at DM
        DiscProblem problem;
    };
    const Case cases[] = {
        {"whole", 0, false, DISC_OK},
        {"ending with the last file", 303, false, DISC_OK},
        {"a sector short", 302, false, DISC_CUT_SHORT},
        {"folders in a loop", 0, true, DISC_OK},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<uint8_t> iso = img.sectors;
        if (c.loop) {
            const uint32_t root = img.entries.at("").lba, dm = img.entries.at("DM").lba;
            // Each folder's records after "." and "..": point the one folder
            // record up.
            for (auto [folder, target] : {std::pair{root, root}, std::pair{dm, dm}}) {
                for (size_t pos = folder * 2048; iso[pos] != 0; pos += iso[pos])
                    if (iso[pos + 25] & 2 && iso[pos + 32] > 1) SetLe32(iso, pos + 2, target);
            }
        }
        std::vector<uint8_t> raw = tools::WrapIsoToRaw(iso);
        if (c.sectors) raw.resize(c.sectors * 2352);
        TempDir dir("dm_disc");
        ASSERT_TRUE(tools::WriteFileBytes(dir.File("disc.bin"), raw));
        ASSERT_TRUE(Disc_Open(dir.File("disc.bin").c_str()));
        ::testing::internal::CaptureStdout();
        const DiscReport r = Disc_Examine();
        EXPECT_EQ(::testing::internal::GetCapturedStdout(), "") << "the look prints nothing";
        EXPECT_EQ(r.problem, c.problem);
        EXPECT_EQ(r.sectors, raw.size() / 2352);
        if (!c.loop) {
            EXPECT_EQ(r.directoryEnd, 303u);
        }
        Disc_Close();
    }
}

TEST(DiscImage, SectorAddressingAndTheImageEnd) {
    TempDir dir("dm_disc");
    std::vector<uint8_t> iso(20 * 2048);
    for (uint32_t s = 0; s < 20; ++s) SetLe32(iso, s * 2048, 0x5EC00000 + s);
    std::vector<uint8_t> raw = tools::WrapIsoToRaw(iso);
    // The last sector loses its EDC/ECC tail but keeps all its data bytes.
    raw.resize(raw.size() - 200);
    std::string path = dir.File("disc.bin");
    ASSERT_TRUE(tools::WriteFileBytes(path, raw));
    ASSERT_TRUE(Disc_Open(path.c_str()));
    EXPECT_EQ(Disc_SectorOffset(16), 37656u);
    EXPECT_EQ(Disc_SectorOffset(3000000), 3000000ull * 2352 + 24) << "64-bit offsets";
    EXPECT_EQ(Disc_SectorCount(), 20u);
    uint8_t buf[2048];
    for (uint32_t s : {0u, 7u, 19u}) {
        ASSERT_TRUE(Disc_ReadSector(s, buf));
        EXPECT_EQ(uint32_t(buf[0]) | uint32_t(buf[3]) << 24 | uint32_t(buf[1]) << 8 | uint32_t(buf[2]) << 16,
                  0x5EC00000u + s);
    }
    std::memset(buf, 0xCC, sizeof buf);
    EXPECT_FALSE(Disc_ReadSector(20, buf));
    EXPECT_EQ(buf[0], 0xCC) << "a sector past the end leaves the buffer";
    Disc_Close();
    EXPECT_FALSE(Disc_ReadSector(0, buf));
    EXPECT_EQ(Disc_SectorCount(), 0u);
}

// The raw layout of one sector: sync, BCD address with the 150-frame
// lead-in, mode 2, subheader twice, data at 24.
TEST(DiscImage, RawSectorLayout) {
    uint8_t data[2048];
    for (int i = 0; i < 2048; ++i) data[i] = uint8_t(i * 3);
    uint8_t raw[2352];
    tools::WriteRawSector(raw, 16, data);
    const uint8_t head[24] = {0x00, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x00,
                              0x00, 0x02, 0x16, 0x02, 0x00, 0x00, 0x08, 0x00, 0x00, 0x00, 0x08, 0x00};
    EXPECT_EQ(0, std::memcmp(raw, head, 24));
    EXPECT_EQ(0, std::memcmp(raw + 24, data, 2048));
    tools::WriteRawSector(raw, 4500 - 150 + 74, data);  // 01:00:74
    EXPECT_EQ(raw[12], 0x01);
    EXPECT_EQ(raw[13], 0x00);
    EXPECT_EQ(raw[14], 0x74);
}

// ---- Damaged sectors of the demo disc --------------------------------------

// The demo disc as its files lie: the raw image, the 2048-byte sectors it
// was made from, and where each file is.
struct DemoImage {
    std::vector<uint8_t> raw, iso;
    std::map<std::string, tools::IsoEntry> entries;
};
const DemoImage& Demo() {
    static const DemoImage demo = [] {
        const tools::IsoImage img = tools::BuildIso(tools::DemoDiscFiles());
        return DemoImage{tools::WrapIsoToRaw(img.sectors), img.sectors, img.entries};
    }();
    return demo;
}

// A file's name in the lines: its path from the root, as stored.
std::string Stored(const std::string& path) {
    std::string s = "\\" + path + ";1";
    for (char& c : s)
        if (c == '/') c = '\\';
    return s;
}

// The files of the demo disc with at least `sectors` sectors, GAME.EXE first.
std::vector<std::string> FilesOf(uint32_t sectors) {
    std::vector<std::string> files{"GAME.EXE"};
    for (const auto& [path, e] : Demo().entries)
        if (!e.isDirectory && path != "GAME.EXE" && e.size >= sectors * 2048) files.push_back(path);
    return files;
}

struct DamageSeen {
    uint32_t lba;
    std::string owner;
};
std::vector<DamageSeen> g_damageSeen;
void RecordDamage(uint32_t lba, const char* owner) { g_damageSeen.push_back({lba, owner}); }

// Flips one byte of the data of a sector (one the parity places).
void SpoilByte(std::vector<uint8_t>& raw, uint32_t lba, size_t at) { raw[size_t(lba) * 2352 + 24 + at] ^= 0xA5; }
// Flips 200 data bytes in a row: beyond the parity.
void SpoilRun(std::vector<uint8_t>& raw, uint32_t lba) {
    for (size_t i = 0; i < 200; ++i) raw[size_t(lba) * 2352 + 24 + 300 + i] ^= uint8_t(0x11 + i);
}

struct DamagedDisc {
    TempDir dir{"dm_damaged"};
    std::string path = dir.File("Duskmoor.bin");
    explicit DamagedDisc(const std::vector<uint8_t>& raw) {
        EXPECT_TRUE(tools::WriteFileBytes(path, raw));
        EXPECT_TRUE(Disc_Open(path.c_str()));
        EXPECT_EQ(Disc_Examine().problem, DISC_OK);
        g_damageSeen.clear();
        Disc_SetDamageHandler(RecordDamage);
    }
    ~DamagedDisc() {
        Disc_Close();
        Disc_SetDamageHandler(nullptr);
    }
};

// Each read checks its sector: a byte the parity places comes back as
// written, with one line naming the file and the sector however often it is
// read; a damage beyond the parity comes back as read, with its line, and
// the first of a run is handed to the damage handler once.
TEST(DiscDamage, AReadMendsWhatTheParityPlacesAndNamesTheFileOfWhatItCannot) {
    const std::vector<std::string> files = FilesOf(2);
    ASSERT_GE(files.size(), 3u);
    const uint32_t mended = Demo().entries.at(files[0]).lba + 1;  // GAME.EXE's first text sector
    const uint32_t beyond1 = Demo().entries.at(files[1]).lba + 1, beyond2 = Demo().entries.at(files[2]).lba;
    std::vector<uint8_t> raw = Demo().raw;
    SpoilByte(raw, mended, 100);
    SpoilRun(raw, beyond1);
    SpoilRun(raw, beyond2);
    DamagedDisc disc(raw);
    uint8_t buf[2048];
    ::testing::internal::CaptureStdout();
    for (int pass = 0; pass < 2; ++pass) {
        EXPECT_TRUE(Disc_ReadSector(mended, buf));
        EXPECT_EQ(0, std::memcmp(buf, &Demo().iso[size_t(mended) * 2048], 2048)) << "mended";
        for (uint32_t lba : {beyond1, beyond2}) {
            EXPECT_TRUE(Disc_ReadSector(lba, buf));
            EXPECT_EQ(0, std::memcmp(buf, &raw[size_t(lba) * 2352 + 24], 2048)) << "as read";
        }
    }
    const std::string out = ::testing::internal::GetCapturedStdout();
    EXPECT_EQ(out, "[CD] Sector " + std::to_string(mended) + " of " + Stored(files[0]) +
                       " is damaged: corrected by its ECC\n" + "[CD] Sector " + std::to_string(beyond1) + " of " +
                       Stored(files[1]) + " is damaged beyond correction: read as it is\n" + "[CD] Sector " +
                       std::to_string(beyond2) + " of " + Stored(files[2]) +
                       " is damaged beyond correction: read as it is\n");
    ASSERT_EQ(g_damageSeen.size(), 1u) << "one report a run";
    EXPECT_EQ(g_damageSeen[0].lba, beyond1);
    EXPECT_EQ(g_damageSeen[0].owner, Stored(files[1]));
    // The sectors that belong to no file are named by what they are.
    EXPECT_EQ(Disc_SectorOwner(3), "the disc's system area");
    EXPECT_EQ(Disc_SectorOwner(16), "the disc's file system");
    EXPECT_EQ(Disc_SectorOwner(Demo().entries.at("").lba), "the root folder \\");
}

// As a player met it: ten copies of the demo disc, each with 64 random
// bytes spoiled inside file sectors. Every file reads as it was written;
// each sector with a spoiled byte its EDC covers gets its one line, and none
// is beyond correction.
TEST(DiscDamage, TenCopiesWithSixtyFourRandomBytesSpoiledReadAsWritten) {
    std::vector<uint32_t> fileSectors;
    for (const auto& [path, e] : Demo().entries)
        if (!e.isDirectory)
            for (uint32_t s = 0; s < (e.size + 2047) / 2048; ++s) fileSectors.push_back(e.lba + s);
    for (uint32_t copy = 1; copy <= 10; ++copy) {
        SCOPED_TRACE(copy);
        std::mt19937 rng(copy);
        std::vector<uint8_t> raw = Demo().raw;
        std::set<uint32_t> covered;  // sectors with a spoiled byte in 16-2075
        for (int i = 0; i < 64; ++i) {
            const uint32_t lba = fileSectors[rng() % fileSectors.size()];
            const size_t at = rng() % 2352;
            raw[size_t(lba) * 2352 + at] ^= uint8_t(1 + rng() % 255);
            if (at >= 16 && at < 2076) covered.insert(lba);
        }
        DamagedDisc disc(raw);
        ::testing::internal::CaptureStdout();
        uint8_t buf[2048];
        std::vector<uint32_t> otherwise;  // sectors that do not read as written
        for (uint32_t lba : fileSectors)
            if (!Disc_ReadSector(lba, buf) || std::memcmp(buf, &Demo().iso[size_t(lba) * 2048], 2048) != 0)
                otherwise.push_back(lba);
        const std::string out = ::testing::internal::GetCapturedStdout();
        EXPECT_EQ(otherwise, std::vector<uint32_t>{});
        std::string expected;
        for (uint32_t lba : fileSectors)
            if (covered.count(lba))
                expected += "[CD] Sector " + std::to_string(lba) + " of " + Disc_SectorOwner(lba) +
                            " is damaged: corrected by its ECC\n";
        EXPECT_FALSE(covered.empty());
        EXPECT_EQ(out, expected);
        EXPECT_TRUE(g_damageSeen.empty());
    }
}

// The whole image is checked once in the background: every damaged sector
// gets its line (once, whichever check meets it first), the first damage
// beyond correction is handed over at the main thread's next read, and an
// image found mendable is recorded (size and time of change) and not checked
// again until it changes; one with damage beyond correction is not recorded.
TEST(DiscDamage, TheWholeImageIsCheckedOnceInTheBackground) {
    const std::vector<std::string> files = FilesOf(1);
    const uint32_t mended = Demo().entries.at(files.back()).lba, beyond = Demo().entries.at(files[1]).lba;
    const std::string mendedLine =
        "[CD] Sector " + std::to_string(mended) + " of " + Stored(files.back()) + " is damaged: corrected by its ECC\n";
    std::vector<uint8_t> raw = Demo().raw;
    SpoilByte(raw, mended, 2000);
    {
        std::vector<uint8_t> worse = raw;
        SpoilRun(worse, beyond);
        DamagedDisc disc(worse);
        const std::string record = disc.dir.File("checked");
        ::testing::internal::CaptureStdout();
        Disc_StartFullCheck(record.c_str());
        Disc_WaitFullCheck();
        EXPECT_TRUE(g_damageSeen.empty()) << "handed over on the main thread, at a read";
        uint8_t buf[2048];
        EXPECT_TRUE(Disc_ReadSector(16, buf));
        EXPECT_TRUE(Disc_ReadSector(beyond, buf));
        const std::string out = ::testing::internal::GetCapturedStdout();
        const std::string beyondLine = "[CD] Sector " + std::to_string(beyond) + " of " + Stored(files[1]) +
                                       " is damaged beyond correction: read as it is\n";
        EXPECT_EQ(out, beyond < mended ? beyondLine + mendedLine : mendedLine + beyondLine);
        ASSERT_EQ(g_damageSeen.size(), 1u);
        EXPECT_EQ(g_damageSeen[0].lba, beyond);
        EXPECT_FALSE(std::filesystem::exists(record)) << "an image with damage beyond correction is checked again";
    }
    DamagedDisc disc(raw);
    const std::string record = disc.dir.File("checked");
    auto check = [&] {
        ::testing::internal::CaptureStdout();
        Disc_StartFullCheck(record.c_str());
        Disc_WaitFullCheck();
        return ::testing::internal::GetCapturedStdout();
    };
    EXPECT_EQ(check(), mendedLine);
    ASSERT_TRUE(std::filesystem::exists(record));
    ASSERT_TRUE(Disc_Open(disc.path.c_str()));
    EXPECT_EQ(check(), "") << "checked already";
    // A new copy (another time of change) is checked again.
    std::filesystem::last_write_time(disc.path, std::filesystem::last_write_time(disc.path) - std::chrono::hours(1));
    ASSERT_TRUE(Disc_Open(disc.path.c_str()));
    EXPECT_EQ(check(), mendedLine);
    EXPECT_TRUE(g_damageSeen.empty());
}

}  // namespace
