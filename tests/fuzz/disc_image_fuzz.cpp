// The disc image, its sectors' check and its ISO 9660 walk as the core
// reads them at start-up: the image is looked over as the start-up does
// before it loads anything (every folder walked for the sectors its files
// take), searched for the executable and for another root file, read
// sector by sector as the game reads it (each sector checked by its EDC and
// mended by its parity where that can), its sectors named, and checked
// whole as the background check does.
//
// Input: u8 flags (bit 0: the rest is the raw image as it is, else the rest
// is 2048-byte data sectors made raw sectors with their EDC and parity, as
// a pressed disc carries them; bit 1: those as Mode 1 sectors, not Mode 2
// Form 1; bit 2: the whole-image check too; bit 3: the file cut to half its
// size after the look, as a copy cut under the running game), u16 bytes to
// cut from the end,
// u16 sectors of zeros (sectors without an EDC; at most 600, for folders
// past the walk's 1 MB) put after the image before the cut, u8 damages (at
// most 16), each u32 byte offset in the raw image, u8 byte XORed there and
// u8 more bytes in a row; then the image. A mutation of a sealed sector's
// data is a new disc (its EDC and parity follow it), not a damage that the
// parity would undo.
//
// Beyond the sanitizers: the report is the file's own measure; a sector
// whose raw bytes took exactly one damaged byte reads as it was written (a
// single byte is always within the parity's reach); a damage beyond the
// parity is reported once a run, and on a sealed image only for a sector a
// damage hit; every name the lines give is printable.
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <unordered_map>
#include <vector>

#include "core/disc_image.h"
#include "tests/fuzz/fuzz_support.h"
#include "tools/lib/disc_writer.h"
#include "tools/lib/exe_writer.h"

namespace {

constexpr uint8_t RAW_INPUT = 1, MODE1 = 2, WHOLE_CHECK = 4, CUT_UNDER_THE_GAME = 8;
// A folder is read to at most 1 MB (512 sectors): 600 sectors reach past it.
constexpr uint32_t MAX_DAMAGES = 16, MAX_PAD_SECTORS = 600, MAX_READS = 64;

struct Damage {
    uint32_t at;
    uint8_t xorWith, run;
};

// Sealing a sector is the costly part of an input, and most of an input's
// sectors are those of a seed: a sealed sector is kept by its block's hash
// (and its place and mode), and taken again only for the same block.
struct Sealed {
    uint32_t lba;
    bool mode1;
    std::vector<uint8_t> block, raw;
};
void Seal(uint8_t* raw, uint32_t lba, const uint8_t* block, bool mode1) {
    static std::unordered_map<uint64_t, Sealed> made;
    uint64_t key = 1469598103934665603ull ^ (uint64_t(lba) << 1) ^ uint64_t(mode1);
    for (size_t i = 0; i < SECTOR_DATA_SIZE; ++i) key = (key ^ block[i]) * 1099511628211ull;
    auto it = made.find(key);
    if (it != made.end() && it->second.lba == lba && it->second.mode1 == mode1 &&
        std::memcmp(it->second.block.data(), block, SECTOR_DATA_SIZE) == 0) {
        std::memcpy(raw, it->second.raw.data(), RAW_SECTOR_SIZE);
        return;
    }
    if (mode1) tools::WriteRawMode1Sector(raw, lba, block);
    else tools::WriteRawSector(raw, lba, block);
    if (made.size() >= 4096) made.clear();
    made[key] = Sealed{lba, mode1, std::vector<uint8_t>(block, block + SECTOR_DATA_SIZE),
                       std::vector<uint8_t>(raw, raw + RAW_SECTOR_SIZE)};
}

[[noreturn]] void Fail(const char* what, unsigned long long a, unsigned long long b) {
    std::fprintf(stderr, "disc_image_fuzz: %s (%llu, %llu)\n", what, a, b);
    __builtin_trap();
}

bool Printable(const std::string& s) {
    for (char c : s)
        if (c < 0x20 || c > 0x7E) return false;
    return true;
}

// The reports the program would show the player: a sector beyond its
// parity, a sector the image's directory places in it that cannot be read.
uint32_t g_failures = 0, g_failedLba = 0;
void OnFailure(const DiscFailure& f) {
    ++g_failures;
    g_failedLba = f.lba;
}
uint32_t g_reports = 0, g_reportedLba = 0;
void OnDamage(uint32_t lba, const char* owner) {
    ++g_reports;
    g_reportedLba = lba;
    if (!Printable(owner)) Fail("unprintable name in the report", lba, 0);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::Reader in{data, size};
    const uint8_t flags = in.U8();
    const uint32_t cut = in.U16(), pad = in.U16() % (MAX_PAD_SECTORS + 1);
    const uint32_t damageCount = in.U8() % (MAX_DAMAGES + 1);
    std::vector<Damage> damages;
    for (uint32_t i = 0; i < damageCount; ++i) {
        const uint32_t at = in.U32();
        const uint8_t x = in.U8(), run = in.U8();
        damages.push_back({at, x, run});
    }
    // Kept from input to input: a large image's pages are not taken and
    // given back each time.
    static std::vector<uint8_t> image, written;  // written: each sector's data as made (sealed images)
    image.clear();
    written.clear();
    const bool sealed = !(flags & RAW_INPUT);
    if (sealed) {
        const size_t sectors = (in.RestSize() + SECTOR_DATA_SIZE - 1) / SECTOR_DATA_SIZE;
        written.assign(sectors * SECTOR_DATA_SIZE, 0);
        if (in.RestSize()) std::memcpy(written.data(), in.Rest(), in.RestSize());
        image.assign(sectors * RAW_SECTOR_SIZE, 0);
        for (size_t s = 0; s < sectors; ++s)
            Seal(image.data() + s * RAW_SECTOR_SIZE, uint32_t(s), written.data() + s * SECTOR_DATA_SIZE,
                 (flags & MODE1) != 0);
    } else {
        image.assign(in.Rest(), in.Rest() + in.RestSize());
    }
    // Zero sectors after it: sectors written without an EDC.
    image.resize(image.size() + size_t(pad) * RAW_SECTOR_SIZE, 0);
    image.resize(cut < image.size() ? image.size() - cut : 0);
    // Bytes of each sector the damages changed.
    std::vector<uint32_t> hits(image.size() / RAW_SECTOR_SIZE + 1, 0);
    for (const Damage& d : damages)
        for (uint32_t k = 0; k <= d.run && d.xorWith != 0; ++k) {
            const uint64_t at = uint64_t(d.at) + k;
            if (at >= image.size()) break;
            image[at] ^= d.xorWith;
            ++hits[at / RAW_SECTOR_SIZE];
        }
    // A byte XORed twice is whole again: hits only over-count, and a sector
    // is held to its written data only with a single hit.

    g_reports = 0;
    Disc_SetDamageHandler(OnDamage);
    if (!fuzz::OpenDiscImage(image)) return 0;
    const DiscReport r = Disc_Examine();
    // The report is the file's own measure: its size, the sectors whose
    // data bytes it holds whole, and a cut-short verdict only where the
    // directory reaches past them.
    const size_t bytes = image.size();
    const uint32_t whole = bytes < SECTOR_DATA_OFFSET + SECTOR_DATA_SIZE
                               ? 0
                               : uint32_t((bytes - SECTOR_DATA_OFFSET - SECTOR_DATA_SIZE) / RAW_SECTOR_SIZE + 1);
    if (r.bytes != bytes || r.sectors != whole || r.problem < DISC_OK || r.problem > DISC_CUT_SHORT)
        Fail("report", r.bytes, r.sectors);
    if (r.problem == DISC_CUT_SHORT && r.directoryEnd <= r.sectors) Fail("cut short", r.directoryEnd, r.sectors);
    if (r.problem == DISC_OK && r.directoryEnd > r.sectors) Fail("not cut short", r.directoryEnd, r.sectors);
    Disc_FindGameExe();
    Disc_FindRootFile("SYSTEM.CNF");
    const uint32_t directoryEnd = r.problem == DISC_OK ? r.directoryEnd : 0;
    uint64_t readable = bytes;
    if ((flags & CUT_UNDER_THE_GAME) && ftruncate(fuzz::DiscImageFd(), off_t(bytes / 2)) == 0) readable = bytes / 2;
    g_failures = 0;
    Disc_SetFailureHandler(OnFailure);

    // The sectors as the game reads them, the first and last few and those
    // the damages hit.
    std::vector<uint32_t> reads{0, 16, Disc_SectorCount() - 1, Disc_SectorCount(), 0xFFFFFFFFu};
    for (const Damage& d : damages) reads.push_back(d.at / RAW_SECTOR_SIZE);
    for (uint32_t s = 17; s < 17 + 8 && s < Disc_SectorCount(); ++s) reads.push_back(s);
    if (reads.size() > MAX_READS) reads.resize(MAX_READS);
    uint8_t sector[SECTOR_DATA_SIZE];
    for (uint32_t lba : reads) {
        const bool read = Disc_ReadSector(lba, sector);
        // Mode 1 data lies at byte 16 of the raw sector: the reads take
        // byte 24 on, the Mode 2 Form 1 place, and are held to nothing.
        const bool inWritten = uint64_t(lba) < written.size() / SECTOR_DATA_SIZE &&
                               (uint64_t(lba) + 1) * RAW_SECTOR_SIZE <= bytes;
        if (sealed && !(flags & MODE1) && read && inWritten && hits[lba] <= 1 &&
            std::memcmp(sector, written.data() + size_t(lba) * SECTOR_DATA_SIZE, SECTOR_DATA_SIZE) != 0)
            Fail("a sector with one damaged byte reads otherwise than written", lba, hits[lba]);
        if (!Printable(Disc_SectorOwner(lba))) Fail("unprintable name", lba, 0);
    }
    Disc_SetFailureHandler(nullptr);
    // A read fails to the handler only for a sector of the good image's
    // file system that the file no longer holds whole.
    if (g_failures && (g_failedLba >= directoryEnd ||
                       uint64_t(g_failedLba) * RAW_SECTOR_SIZE + SECTOR_DATA_OFFSET + SECTOR_DATA_SIZE <= readable))
        Fail("a failure of a sector the image holds or that is no file's", g_failedLba, directoryEnd);
    // One report a run, and on a sealed image only of a sector a damage hit.
    if (g_reports > 1) Fail("more than one report", g_reports, g_reportedLba);
    if (g_reports == 1 && sealed && (g_reportedLba >= hits.size() || hits[g_reportedLba] == 0))
        Fail("a report of a sector no damage hit", g_reportedLba, 0);
    if (flags & WHOLE_CHECK) {
        Disc_StartFullCheck("/dev/null");
        Disc_WaitFullCheck();
    }
    Disc_Close();
    return 0;
}

// An input seals its sectors, reads up to 64 of them with their check and
// may check the whole image on a thread of its own: fewer mutations in the
// test builds' run.
extern "C" const long DM_FuzzRounds = 8000;

namespace {

// The input's front: flags, cut, pad, damages.
std::vector<uint8_t> Front(uint8_t flags, uint16_t cut, uint16_t pad, const std::vector<Damage>& damages) {
    std::vector<uint8_t> s{flags, uint8_t(cut), uint8_t(cut >> 8), uint8_t(pad), uint8_t(pad >> 8),
                           uint8_t(damages.size())};
    for (const Damage& d : damages) {
        fuzz::AppendWord(s, d.at);
        s.push_back(d.xorWith);
        s.push_back(d.run);
    }
    return s;
}

std::vector<uint8_t> With(std::vector<uint8_t> front, const std::vector<uint8_t>& image) {
    front.insert(front.end(), image.begin(), image.end());
    return front;
}

}  // namespace

// The seeds: file systems from our disc writer, as data sectors to be sealed
// (with damages: one byte, a burst, the EDC field, across two sectors) and
// as raw images (one cut short, one Form 2 sector, the bare ISO sectors).
std::vector<std::vector<uint8_t>> DM_FuzzSeeds() {
    std::vector<std::vector<uint8_t>> seeds;
    tools::PsxExe exe;
    exe.PlaceWord(0x80010000, 0x03E00008);
    const std::vector<uint8_t> game = exe.Build();
    auto iso = [](const std::vector<tools::IsoFile>& files, const tools::IsoOptions& options = {}) {
        return tools::BuildIso(files, options);
    };
    const tools::IsoImage plain = iso({{"GAME.EXE", game}, {"SYSTEM.CNF", fuzz::Bytes("BOOT=cdrom:\\GAME.EXE;1\n")}});
    const uint32_t exeSector = plain.entries.at("GAME.EXE").lba;
    const uint32_t raw = RAW_SECTOR_SIZE;
    seeds.push_back(With(Front(0, 0, 0, {}), plain.sectors));
    seeds.push_back(With(Front(MODE1, 0, 0, {}), plain.sectors));
    // Damage the parity places, damage beyond it, a damaged EDC, and the
    // whole-image check over them.
    seeds.push_back(With(Front(0, 0, 0, {{exeSector * raw + 100, 0x5A, 0}, {16 * raw + 30, 0x01, 0}}), plain.sectors));
    seeds.push_back(With(Front(WHOLE_CHECK, 0, 0, {{exeSector * raw + 400, 0x33, 120}}), plain.sectors));
    seeds.push_back(With(Front(WHOLE_CHECK, 0, 0, {{(exeSector + 1) * raw + 2072, 0xFF, 3}}), plain.sectors));
    seeds.push_back(With(Front(MODE1, 0, 0, {{exeSector * raw + 12, 0x80, 0}, {exeSector * raw + 900, 0x11, 60}}),
                         plain.sectors));
    // Lower-case names without suffix; folders to the walk's depth and past
    // it; a folder that points back at the root; a directory over 1 MB read
    // from an image padded with zero sectors.
    tools::IsoOptions lower;
    lower.lowerCaseNames = true;
    lower.versionSuffix = false;
    seeds.push_back(With(Front(0, 0, 0, {}), iso({{"GAME.EXE", game}, {"SYSTEM.CNF", {1}}}, lower).sectors));
    seeds.push_back(With(Front(0, 0, 0, {}), iso({{"A/B/C/D/E/F/G/H/I/J/DEEP.BIN", std::vector<uint8_t>(3000, 7)},
                                                  {"GAME.EXE", game}})
                                                 .sectors));
    tools::IsoImage loop = iso({{"DATA/MAPS/MAP01.BIN", std::vector<uint8_t>(3000, 7)}, {"GAME.EXE", game}});
    {
        const uint32_t data = loop.entries.at("DATA").lba, root = loop.entries.at("").lba;
        uint8_t* records = loop.sectors.data() + size_t(data) * SECTOR_DATA_SIZE;
        for (size_t pos = 0; records[pos] != 0; pos += records[pos])
            if ((records[pos + 25] & 2) && records[pos + 32] > 1)
                for (int i = 0; i < 4; ++i) records[pos + 2 + i] = uint8_t(root >> (8 * i));
    }
    seeds.push_back(With(Front(WHOLE_CHECK, 0, 0, {}), loop.sectors));
    seeds.push_back(With(Front(CUT_UNDER_THE_GAME | WHOLE_CHECK, 0, 0, {}), plain.sectors));
    tools::IsoImage big = plain;
    {
        uint8_t* rootRecord = big.sectors.data() + 16 * SECTOR_DATA_SIZE + 156;
        const uint32_t length = 2u << 20;
        for (int i = 0; i < 4; ++i) rootRecord[10 + i] = uint8_t(length >> (8 * i));
    }
    seeds.push_back(With(Front(0, 0, MAX_PAD_SECTORS, {}), big.sectors));

    // Raw images: cut inside the last sector's tail and short of the files'
    // end; a Form 2 sector with its EDC and one damaged; bare ISO sectors.
    const std::vector<uint8_t> rawImage = tools::WrapIsoToRaw(plain.sectors);
    seeds.push_back(With(Front(RAW_INPUT, 200, 0, {}), rawImage));
    seeds.push_back(With(Front(RAW_INPUT, uint16_t(3 * raw), 0, {}), rawImage));
    std::vector<uint8_t> form2 = rawImage;
    {
        uint8_t* s = form2.data() + size_t(exeSector + 1) * raw;
        s[18] = s[22] = 0x20;
        uint32_t crc = 0;  // the EDC of bytes 16-2347, stored at 2348
        for (uint32_t i = 16; i < 2348; ++i) {
            crc ^= s[i];
            for (int k = 0; k < 8; ++k) crc = (crc & 1) ? (crc >> 1) ^ 0xD8018001u : crc >> 1;
        }
        for (int i = 0; i < 4; ++i) s[2348 + i] = uint8_t(crc >> (8 * i));
    }
    seeds.push_back(With(Front(RAW_INPUT, 0, 0, {}), form2));
    seeds.push_back(With(Front(RAW_INPUT, 0, 0, {{(exeSector + 1) * raw + 1000, 0x40, 0}}), form2));
    seeds.push_back(With(Front(RAW_INPUT, 0, 0, {}), plain.sectors));
    seeds.push_back(Front(RAW_INPUT, 0, 0, {}));
    return seeds;
}
