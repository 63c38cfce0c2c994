// The CD-ROM sector check against the format's own facts: the EDC is the
// catalogued CRC-32/CD-ROM-EDC, our writer's P and Q parity satisfy the
// format's parity-check equations and are taken by chdman (MAME's CD image
// tool, which keeps only parity it cannot regenerate itself), and a damage
// the parity can place is mended while one it cannot is left as read.
#include "core/sector_check.h"

#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "tests/support/guest_fixture.h"
#include "tools/lib/disc_writer.h"

namespace {

constexpr size_t RAW = 2352;

std::vector<uint8_t> RandomBlock(uint32_t seed) {
    std::mt19937 rng(seed);
    std::vector<uint8_t> d(2048);
    for (uint8_t& b : d) b = uint8_t(rng());
    return d;
}

uint32_t Le32(const uint8_t* p) {
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

// The catalogue's check value of CRC-32/CD-ROM-EDC (poly 0x8001801B,
// reflected, init 0, no xorout) over "123456789", and the EDC fields our
// writer fills: Mode 2 Form 1 over bytes 16-2071 at 2072, Mode 1 over bytes
// 0-2063 at 2064.
TEST(SectorCheck, TheEdcIsTheCdRomCrc) {
    const char* check = "123456789";
    EXPECT_EQ(Sector_Edc(reinterpret_cast<const uint8_t*>(check), 9), 0x6EC2EDC4u);
    EXPECT_EQ(Sector_Edc(nullptr, 0), 0u);
    const std::vector<uint8_t> data = RandomBlock(1);
    uint8_t raw[RAW];
    tools::WriteRawSector(raw, 100, data.data());
    EXPECT_EQ(Le32(raw + 2072), Sector_Edc(raw + 16, 2056));
    EXPECT_NE(Le32(raw + 2072), 0u);
    tools::WriteRawMode1Sector(raw, 100, data.data());
    EXPECT_EQ(Le32(raw + 2064), Sector_Edc(raw, 2064));
    EXPECT_EQ(0, std::memcmp(raw + 16, data.data(), 2048));
    for (int i = 2068; i < 2076; ++i) EXPECT_EQ(raw[i], 0) << i;
}

// GF(2^8) of x^8 + x^4 + x^3 + x^2 + 1, for the checks below.
uint8_t Times2(uint8_t v) { return uint8_t((v << 1) ^ ((v & 0x80) ? 0x1D : 0)); }

// The parity-check equations of the format: bytes 12-2351 are 1170 words
// S(n) (bytes 12 + 2n and 13 + 2n, each coded on its own); a P vector Np
// (0-42) is S(Np + 43 Mp) for Mp = 0..25, a Q vector Nq (0-25) is
// S((44 Mq + 43 Nq) mod 1118) for Mq = 0..42, then S(1118 + Nq) and
// S(1144 + Nq); each vector V of n bytes satisfies sum V(i) = 0 and
// sum alpha^(n-1-i) V(i) = 0.
int FailedParityChecks(const uint8_t* raw, bool headerAsZero) {
    std::vector<uint8_t> s(raw, raw + RAW);
    if (headerAsZero) std::memset(s.data() + 12, 0, 4);
    auto byte = [&](uint32_t word, int half) { return s[12 + 2 * word + uint32_t(half)]; };
    int failed = 0;
    auto check = [&](const std::vector<uint32_t>& words, int half) {
        uint8_t sum = 0, weighted = 0;
        const size_t n = words.size();
        for (size_t i = 0; i < n; ++i) {
            uint8_t term = byte(words[i], half);
            sum ^= term;
            for (size_t k = 0; k < n - 1 - i; ++k) term = Times2(term);
            weighted ^= term;
        }
        failed += (sum != 0) + (weighted != 0);
    };
    for (int half = 0; half < 2; ++half) {
        for (uint32_t np = 0; np < 43; ++np) {
            std::vector<uint32_t> v;
            for (uint32_t mp = 0; mp < 26; ++mp) v.push_back(np + 43 * mp);
            check(v, half);
        }
        for (uint32_t nq = 0; nq < 26; ++nq) {
            std::vector<uint32_t> v;
            for (uint32_t mq = 0; mq < 43; ++mq) v.push_back((44 * mq + 43 * nq) % 1118);
            v.push_back(1118 + nq);
            v.push_back(1144 + nq);
            check(v, half);
        }
    }
    return failed;
}

TEST(SectorCheck, TheWrittenParityMeetsTheFormatsChecks) {
    for (uint32_t seed = 1; seed <= 3; ++seed) {
        SCOPED_TRACE(seed);
        const std::vector<uint8_t> data = RandomBlock(seed);
        uint8_t raw[RAW];
        tools::WriteRawSector(raw, 1000 * seed, data.data());
        EXPECT_EQ(FailedParityChecks(raw, true), 0) << "Mode 2 Form 1: the header taken as zero";
        EXPECT_NE(FailedParityChecks(raw, false), 0) << "the header is not part of the Mode 2 parity";
        EXPECT_EQ(Sector_Check(raw), SECTOR_GOOD);
        tools::WriteRawMode1Sector(raw, 1000 * seed, data.data());
        EXPECT_EQ(FailedParityChecks(raw, false), 0) << "Mode 1: the header is coded";
        EXPECT_EQ(Sector_Check(raw), SECTOR_GOOD);
    }
}

bool HaveChdman() { return RunProcess("command -v chdman", "/").exitCode == 0; }

// chdman stores a CD sector's parity only when it is not the one the format
// gives (it regenerates the format's own): 200 sectors of random data with
// our parity take some 276 bytes a sector less room than the same sectors
// with one byte of each one's parity changed.
TEST(SectorCheck, ChdmanTakesOurParityAsTheFormatsOwn) {
    ASSERT_TRUE(HaveChdman()) << "chdman is needed for this test (Debian package mame-tools)";
    TempDir dir("dm_chdman");
    constexpr uint32_t SECTORS = 200;
    for (const char* mode : {"MODE2/2352", "MODE1/2352"}) {
        SCOPED_TRACE(mode);
        auto chdSize = [&](const char* name, bool alter) {
            std::vector<uint8_t> image(SECTORS * RAW);
            for (uint32_t s = 0; s < SECTORS; ++s) {
                const std::vector<uint8_t> data = RandomBlock(s + 100);
                uint8_t* raw = &image[s * RAW];
                if (mode[4] == '2') tools::WriteRawSector(raw, s, data.data());
                else tools::WriteRawMode1Sector(raw, s, data.data());
                if (alter) raw[2076 + s % 276] ^= 0x01;
            }
            const std::string bin = dir.File(std::string(name) + ".bin"), cue = dir.File(std::string(name) + ".cue");
            EXPECT_TRUE(tools::WriteFileBytes(bin, image));
            const std::string sheet = "FILE \"" + std::string(name) + ".bin\" BINARY\n  TRACK 01 " + mode +
                                      "\n    INDEX 01 00:00:00\n";
            EXPECT_TRUE(tools::WriteFileBytes(cue, std::vector<uint8_t>(sheet.begin(), sheet.end())));
            ProcessResult r = RunProcess("chdman createcd -f -i " + cue + " -o " + name + ".chd", dir.path);
            EXPECT_EQ(r.exitCode, 0) << r.output;
            std::vector<uint8_t> chd;
            EXPECT_TRUE(tools::ReadFileBytes(dir.File(std::string(name) + ".chd"), chd));
            return double(chd.size());
        };
        const double ours = chdSize("ours", false), altered = chdSize("altered", true);
        EXPECT_GT(altered - ours, 0.8 * 276 * SECTORS) << "ours is regenerated, the altered one stored";
    }
}

// Damage to one sector, by where it lies, and what the check makes of it.
struct DamageCase {
    const char* name;
    bool mode1;
    std::vector<size_t> bytes;  // each XORed with a byte of its own, from xorWith on
    SectorVerdict verdict;
    uint8_t xorWith = 0x5A;
};

// Words of one P column (word c + 43 r) and of one Q diagonal (word
// (44 i + 43 d) mod 1118), as the format lays them out.
uint32_t ColumnOf(uint32_t word) { return word % 43; }
uint32_t DiagonalOf(uint32_t word) {
    for (uint32_t d = 0; d < 26; ++d)
        for (uint32_t i = 0; i < 43; ++i)
            if ((44 * i + 43 * d) % 1118 == word) return d;
    return 99;
}
std::vector<uint32_t> DiagonalWords(uint32_t d) {
    std::vector<uint32_t> w;
    for (uint32_t i = 0; i < 43; ++i) w.push_back((44 * i + 43 * d) % 1118);
    return w;
}

// Four data words (one byte each) that the first round cannot all mend: a
// and b share a Q diagonal, c and d another, a and c a P column; the first
// Q pass places none, the P pass mends b and d, and a second round's Q pass
// mends a and c.
std::vector<size_t> NeedsASecondRound() {
    const auto data = [](uint32_t w) { return w >= 6 && w < 1030; };  // past header and subheader, before the EDC
    const uint32_t a = 200;
    for (uint32_t b : DiagonalWords(DiagonalOf(a)))
        for (uint32_t c = ColumnOf(a); c < 1032; c += 43)
            for (uint32_t d : DiagonalWords(DiagonalOf(c))) {
                if (!data(b) || !data(c) || !data(d) || b == a || c == a || d == c) continue;
                if (DiagonalOf(c) == DiagonalOf(a) || ColumnOf(b) == ColumnOf(a) || ColumnOf(d) == ColumnOf(a) ||
                    ColumnOf(d) == ColumnOf(b))
                    continue;
                return {12 + 2 * size_t(a), 12 + 2 * size_t(b), 12 + 2 * size_t(c), 12 + 2 * size_t(d)};
            }
    return {};
}

TEST(SectorCheck, DamageTheParityCanPlaceIsMendedTheRestIsLeftAsRead) {
    std::vector<size_t> burst;
    for (size_t i = 600; i < 700; ++i) burst.push_back(i);
    const std::vector<size_t> twoRounds = NeedsASecondRound();
    ASSERT_EQ(twoRounds.size(), 4u);
    std::vector<size_t> twoRoundsSecondBytes;  // the same words' other bytes
    for (size_t at : twoRounds) twoRoundsSecondBytes.push_back(at + 1);
    // Two bytes in one P column of one half (words 300 and 343): P cannot
    // place them, Q (different diagonals) mends each.
    const size_t sameColumn1 = 12 + 2 * 300, sameColumn2 = 12 + 2 * 343;
    const DamageCase cases[] = {
        {"none", false, {}, SECTOR_GOOD},
        {"a data byte", false, {24 + 1000}, SECTOR_CORRECTED},
        {"the first data byte", false, {24}, SECTOR_CORRECTED},
        {"the last data byte", false, {2071}, SECTOR_CORRECTED},
        {"a subheader byte", false, {18}, SECTOR_CORRECTED},
        {"an EDC byte", false, {2073}, SECTOR_CORRECTED},
        {"both bytes of one word", false, {500, 501}, SECTOR_CORRECTED},
        {"two bytes of one P column", false, {sameColumn1, sameColumn2}, SECTOR_CORRECTED},
        {"three bytes far apart", false, {40, 1200, 2050}, SECTOR_CORRECTED},
        {"four bytes that need a second round", false, twoRounds, SECTOR_CORRECTED},
        {"the same in the words' second bytes", false, twoRoundsSecondBytes, SECTOR_CORRECTED},
        {"one bit of a data byte", false, {24 + 333}, SECTOR_CORRECTED, 0x01},
        {"the top bit of a data byte", false, {24 + 1999}, SECTOR_CORRECTED, 0x80},
        {"a P parity byte (the data is whole)", false, {2100}, SECTOR_GOOD},
        {"a Q parity byte (the data is whole)", false, {2300}, SECTOR_GOOD},
        {"the header (Mode 2 does not code it)", false, {13}, SECTOR_GOOD},
        {"the sync", false, {5}, SECTOR_GOOD},
        {"a burst of 100 bytes", false, burst, SECTOR_DAMAGED},
        {"Mode 1: a data byte", true, {16 + 77}, SECTOR_CORRECTED},
        {"Mode 1: a header byte", true, {12}, SECTOR_CORRECTED},
        {"Mode 1: a burst", true, burst, SECTOR_DAMAGED},
    };
    const std::vector<uint8_t> data = RandomBlock(5);
    for (const DamageCase& c : cases) {
        SCOPED_TRACE(c.name);
        uint8_t written[RAW], raw[RAW];
        if (c.mode1) tools::WriteRawMode1Sector(written, 4321, data.data());
        else tools::WriteRawSector(written, 4321, data.data());
        std::memcpy(raw, written, RAW);
        uint8_t flip = c.xorWith;
        for (size_t at : c.bytes) raw[at] ^= flip++;
        uint8_t asRead[RAW];
        std::memcpy(asRead, raw, RAW);
        EXPECT_EQ(Sector_Check(raw), c.verdict);
        const size_t data0 = c.mode1 ? 16 : 24;
        if (c.verdict == SECTOR_DAMAGED) {
            EXPECT_EQ(0, std::memcmp(raw, asRead, RAW)) << "left as it was read";
        } else {
            EXPECT_EQ(0, std::memcmp(raw + data0, data.data(), 2048)) << "the data as written";
        }
        if (c.verdict == SECTOR_CORRECTED) {
            // Everything the parity codes is back as written (a Mode 2
            // header stays as read: the parity does not code it).
            const size_t from = c.mode1 ? 12 : 16;
            EXPECT_EQ(0, std::memcmp(raw + from, written + from, RAW - from));
            EXPECT_EQ(0, std::memcmp(raw, asRead, from)) << "sync and header as read";
        }
    }
}

// A sector written without an EDC (zero) is taken as it is, even where its
// bytes differ from what a parity would say; Form 2 (both submode copies
// with bit 5) has its EDC at 2348 and no parity: a wrong one cannot be
// mended.
TEST(SectorCheck, SectorsWithoutEdcAndForm2Sectors) {
    const std::vector<uint8_t> data = RandomBlock(6);
    uint8_t raw[RAW];
    tools::WriteRawSector(raw, 50, data.data());
    std::memset(raw + 2072, 0, RAW - 2072);
    raw[100] ^= 0xFF;
    EXPECT_EQ(Sector_Check(raw), SECTOR_NO_EDC);
    EXPECT_EQ(raw[100], uint8_t(data[100 - 24] ^ 0xFF)) << "nothing changed";

    // Form 2: subheader submode 0x20 in both copies, 2324 bytes of data.
    std::mt19937 rng(4);
    for (size_t i = 24; i < 2348; ++i) raw[i] = uint8_t(rng());
    raw[18] = raw[22] = 0x20;
    const uint32_t edc = Sector_Edc(raw + 16, 2348 - 16);
    for (int i = 0; i < 4; ++i) raw[2348 + i] = uint8_t(edc >> (8 * i));
    EXPECT_EQ(Sector_Check(raw), SECTOR_GOOD);
    raw[2000] ^= 1;
    uint8_t asRead[RAW];
    std::memcpy(asRead, raw, RAW);
    EXPECT_EQ(Sector_Check(raw), SECTOR_DAMAGED);
    EXPECT_EQ(0, std::memcmp(raw, asRead, RAW)) << "left as it was read";
    std::memset(raw + 2348, 0, 4);
    EXPECT_EQ(Sector_Check(raw), SECTOR_NO_EDC);
    // One copy of the submode damaged: still Form 1, and the parity mends it.
    tools::WriteRawSector(raw, 50, data.data());
    raw[18] ^= 0x20;
    EXPECT_EQ(Sector_Check(raw), SECTOR_CORRECTED);
    EXPECT_EQ(raw[18], 0x08);
}

}  // namespace
