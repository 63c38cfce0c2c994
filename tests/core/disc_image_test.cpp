#include "core/disc_image.h"

#include <cstring>
#include <utility>

#include "tests/support/guest_fixture.h"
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

}  // namespace
