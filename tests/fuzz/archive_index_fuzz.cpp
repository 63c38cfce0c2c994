// Archive indexes from the disc: the registration of an archive whose first
// sector and directory size are hostile, then lookups of every member it
// names and a few past them, queued and synchronous reads of some. Every
// size must be whole sectors inside the archive, every read must stay in its
// member's sectors, and every wait must end.
//
// Input: [u32 the archive's directory size][the archive's sectors]
#include <algorithm>

#include "tests/fuzz/disc_fuzz_support.h"

namespace {
constexpr uint32_t MEMBER_SECTORS = 23;      // the archive file: index and 23 sectors
constexpr uint32_t ARCHIVE_SECTORS = 1 + MEMBER_SECTORS;
constexpr uint32_t DEST = 0x80100000;
constexpr uint32_t GUARD = 1024;
#define Check(ok) fuzzdisc::CheckAt((ok), "archive_index_fuzz", __LINE__)
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 6) return 0;
    fuzzdisc::Disc& disc = fuzzdisc::Open(MEMBER_SECTORS);
    fuzzdisc::Patch(disc, 0, data + 4, size - 4, ARCHIVE_SECTORS);
    static CpuState cpu;
    uint8_t* ram = ConsoleRAM;
    fuzzdisc::PrepareRam(ram, cpu);

    Core_Call(ram, cpu, LoadFileByIndex, {0, ARCHIVE_NAMES});
    const uint32_t n = Archive_MemberCount(0);
    Check(n <= ARCHIVE_MAX_MEMBERS);
    // A directory size of at most twice the file (members may not pass it).
    const uint32_t archiveBytes = Buf_Read32(data) % (2 * ARCHIVE_SECTORS * 2048 + 1);
    Ram_Write32(ram, ArchiveEntry(0) + ARCHIVE_BYTES, archiveBytes);
    const uint32_t roomSectors = (archiveBytes + 2047) / 2048;

    for (uint32_t i = 0; i <= n + 1 && i < 1100; ++i) {
        uint32_t bytes = Core_Call(ram, cpu, Archive_FileSize, {0, i});
        Check(bytes % 2048 == 0 && bytes / 2048 <= roomSectors);
        Check(bytes == 0 || i < n);
    }
    const uint32_t probes[] = {0, 1, 2, n / 2, n ? n - 1 : 0, n, 0xFFFF};
    for (uint32_t i : probes) {
        uint32_t bytes = Core_Call(ram, cpu, Archive_FileSize, {0, i});
        Ram_Fill(ram, DEST, 0xC5, bytes + GUARD);
        Core_Call(ram, cpu, Archive_ReadSync, {0, i, DEST});
        for (uint32_t g = 0; g < GUARD; ++g) Check(Ram_Read8(ram, DEST + bytes + g) == 0xC5);
        Ram_Fill(ram, DEST, 0xC5, bytes + GUARD);
        Core_Call(ram, cpu, Archive_QueueLoad, {0, i, DEST, 0});
        Core_Call(ram, cpu, CdQueue_WaitIdle);
        Check(CdQueue_IsIdle(ram));
        for (uint32_t g = 0; g < GUARD; ++g) Check(Ram_Read8(ram, DEST + bytes + g) == 0xC5);
    }
    return 0;
}

// Seeds: archives from our writer, with their true sizes.
std::vector<std::vector<uint8_t>> DM_FuzzSeeds() {
    std::vector<std::vector<uint8_t>> seeds;
    const std::vector<tools::ArchiveMembers> sets = {
        {std::vector<uint8_t>(100, 1), {}, std::vector<uint8_t>(5000, 2)},
        {{}, {}, {}},
        {std::vector<uint8_t>(20 * 2048, 3), std::vector<uint8_t>(2048, 4)},
        tools::ArchiveMembers(300),
    };
    for (const auto& members : sets) {
        std::vector<uint8_t> a = tools::BuildArchive(members);
        std::vector<uint8_t> s(4 + a.size());
        uint32_t bytes = uint32_t(a.size());
        for (int i = 0; i < 4; ++i) s[size_t(i)] = uint8_t(bytes >> (8 * i));
        std::copy(a.begin(), a.end(), s.begin() + 4);
        seeds.push_back(s);
    }
    return seeds;
}
