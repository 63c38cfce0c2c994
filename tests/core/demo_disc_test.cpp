#include "core/disc_image.h"
#include "core/loader.h"
#include "core/sector_check.h"
#include "tests/support/guest_fixture.h"
#include "tools/lib/demo_disc.h"
#include "tools/lib/math_tables.h"

namespace {

// The demo disc's executable loads like the game's and brings the data
// tables later code reads at their console addresses.
TEST_F(GuestFixture, DemoDiscLoadsWithItsDataTables) {
    TempDir dir("dm_demo");
    ASSERT_TRUE(tools::WriteFileBytes(dir.File("Duskmoor.bin"), tools::BuildDemoDisc()));
    ASSERT_TRUE(Disc_Open(dir.File("Duskmoor.bin").c_str()));
    StartCapture();
    bool ok = Loader_LoadExe(cpu);
    std::string out = EndCapture();
    Disc_Close();
    ASSERT_TRUE(ok) << out;
    EXPECT_EQ(cpu[PC], 0x8004C254u);
    std::vector<uint32_t> sincos = tools::SinCosTableWords();
    for (size_t i = 0; i < sincos.size(); ++i) ASSERT_EQ(R32(tools::SIN_COS_TABLE_ADDRESS + 4 * uint32_t(i)), sincos[i]);
    std::vector<int16_t> roots = tools::ExeRootEntries();
    for (size_t i = 0; i < roots.size(); ++i)
        ASSERT_EQ(int16_t(R16(tools::EXE_ROOT_TABLE_ADDRESS + 2 * uint32_t(i))), roots[i]);
}

// Every sector of the demo disc carries its EDC and parity as a pressed
// disc does: each checks whole, none is taken for want of an EDC.
TEST(DemoDisc, EverySectorCarriesItsEdcAndParity) {
    std::vector<uint8_t> raw = tools::BuildDemoDisc();
    ASSERT_EQ(raw.size() % 2352, 0u);
    for (size_t at = 0; at < raw.size(); at += 2352) ASSERT_EQ(Sector_Check(&raw[at]), SECTOR_GOOD) << at / 2352;
}

}  // namespace
