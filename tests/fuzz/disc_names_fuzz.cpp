// Files the game loads by name from a damaged demo disc, after the start-up
// data: the six talk files found (LoadTalkFiles), then the language's data
// (LoadLanguageData: its image read whole by name with LoadFileByName and
// uploaded, the two language archives re-pointed at the language's talk
// files, their indexes read from the files' first sectors), for one
// language and then another, and the members of the new archives located
// and read. The damage: the sizes the folder's directory gives the nine
// files, and the files' bytes. Whatever they hold, nothing is written
// outside the talk-file table, the two archive entries, the game heap's
// chain as far as the blocks the loads take can reach, the CD library's and
// heap's words, the read's destination and the stack; the
// heap's chain stays whole, the image's block is given back, the indexes
// are heap blocks, and every member read stays inside its member's sectors.
//
// Input: u8 first language, u8 second language (values past 2 as a damaged
// save has them), u8 count of size patches (at most 4), each [u8 file][u32
// size], then byte edits, each [u8 file][u24 offset][u8 n][n bytes]; the
// files are the talk files of languages 0-2 (talk, pictures) and the three
// language images.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <iterator>
#include <cstring>
#include <string>
#include <vector>

#include "console/cd/iso_lookup.h"
#include "console/gpu/tim_reader.h"
#include "core/call.h"
#include "game/core/archive.h"
#include "game/core/progress.h"
#include "game/player/player_record.h"
#include "tests/fuzz/demo_disc_fuzz_support.h"
#include "tests/fuzz/ram_guard.h"
#include "tools/lib/tim_writer.h"

namespace {

#define Check(ok) fuzzdemo::CheckAt((ok), "disc_names_fuzz", __LINE__)

constexpr uint32_t FILE_COUNT = 9;
constexpr uint32_t DEST = 0x80100000, DEST_ROOM = 0x20000, GUARD = 256;

std::string FileName(uint32_t f) {
    return f < 6 ? tools::DEMO_TALK_FILE_NAMES_TEXT[f] : tools::DEMO_LANGUAGE_IMAGE_NAMES_TEXT[f - 6];
}

struct Files {
    uint32_t lba[FILE_COUNT] = {}, bytes[FILE_COUNT] = {};
    uint32_t dirLba = 0, dirBytes = 0;
    std::vector<uint8_t> dir;                // the folder's directory as the image has it
    uint32_t sizeField[FILE_COUNT] = {};     // each file's record: offset of its size in dir
};

const Files& Layout(const fuzzdemo::DemoImage& d) {
    static Files f;
    if (!f.dir.empty()) return f;
    for (uint32_t i = 0; i < FILE_COUNT; ++i) {
        const tools::IsoEntry& e = d.iso.entries.at(std::string(tools::DEMO_FOLDER) + "/" + FileName(i));
        f.lba[i] = e.lba;
        f.bytes[i] = e.size;
    }
    const tools::IsoEntry& dir = d.iso.entries.at(tools::DEMO_FOLDER);
    f.dirLba = dir.lba;
    f.dirBytes = dir.size;
    f.dir.assign(d.iso.sectors.begin() + long(size_t(dir.lba) * 2048),
                 d.iso.sectors.begin() + long(size_t(dir.lba) * 2048 + dir.size));
    for (uint32_t at = 0; at + 33 < f.dir.size();) {
        const uint32_t len = f.dir[at];
        if (len == 0) {
            at = (at / 2048 + 1) * 2048;
            continue;
        }
        const std::string name(f.dir.begin() + long(at + 33), f.dir.begin() + long(at + 33 + f.dir[at + 32]));
        for (uint32_t i = 0; i < FILE_COUNT; ++i)
            if (name == FileName(i) + ";1") f.sizeField[i] = at + 10;
        at += len;
    }
    for (uint32_t i = 0; i < FILE_COUNT; ++i) Check(f.sizeField[i] != 0);
    return f;
}

// The program after its start-up data on the clean disc; the folder's
// directory not yet read, as after a lookup in another folder.
const fuzzdemo::Baseline& AfterStartupData(fuzzdemo::DemoImage& d) {
    static fuzzdemo::Baseline b;
    if (!b.ram.empty()) return b;
    b = fuzzdemo::Started(d);
    CpuState& cpu = fuzzdemo::Restore(b);
    Core_Call(ConsoleRAM, cpu, LoadStartupData);
    Core_Call(ConsoleRAM, cpu, NewGameReset);
    Ram_Write32(ConsoleRAM, CD_CACHED_DIRECTORY, 0);
    b.ram.assign(ConsoleRAM, ConsoleRAM + RAM_SIZE);
    b.cpu = cpu;
    return b;
}

// The game heap's chain from its first block: whole, inside the heap, and
// the bytes its used blocks hold.
uint32_t HeapUsed(const uint8_t* ram) {
    uint32_t at = Ram_Read32(ram, HEAP_FIRST_BLOCK), used = 0;
    for (uint32_t steps = 0;; ++steps) {
        Check(steps < GAME_HEAP_SIZE / 4);
        Check(at >= GAME_HEAP_START && at < GAME_HEAP_START + GAME_HEAP_SIZE);
        const uint32_t h = Ram_Read32(ram, at);
        if (h == HEAP_END_MARKER) return used;
        if ((h & 1) == 0) used += h & ~3u;
        at += (h & ~3u) + 4;
    }
}

// What the loads may write, in address order.
const RamRange ALLOWED[] = {
    {CD_CACHED_DIRECTORY, CD_TABLE_VOLUME + 4},       // the lookup's cached directory
    {HEAP_CURSOR, CD_SECTOR_BUFFER + 2048},           // heap words, CD words, the lookup's tables and sector
    {TIM_CHAIN_POINTER, TIM_CHAIN_POINTER + 4},
    {HEAP_ROVER, HEAP_ROVER + 4},
    {DEST, DEST + DEST_ROOM + GUARD},
    {PLAYER_RECORD + PLAYER_LANGUAGE, PLAYER_RECORD + PLAYER_LANGUAGE + 2},  // set here
    {TALK_FILE_TABLE, TALK_FILE_TABLE + TALK_FILE_COUNT * CD_FILE_RECORD_SIZE},
    {CD_QUEUE_COUNTERS[0], ArchiveEntry(0)},           // the disc queue
    {ArchiveEntry(3), ArchiveEntry(3) + 12},
    {ArchiveEntry(6), ArchiveEntry(6) + 12},
    {fuzz::STACK_TOP - 0x4000, fuzz::STACK_TOP},  // the stack, in the game heap's top
};

// The address just past the game heap's chain: its end word and what is
// before it.
uint32_t HeapEnd(const uint8_t* ram) {
    uint32_t at = Ram_Read32(ram, HEAP_FIRST_BLOCK);
    for (uint32_t steps = 0; Ram_Read32(ram, at) != HEAP_END_MARKER; ++steps) {
        Check(steps < GAME_HEAP_SIZE / 4 && at >= GAME_HEAP_START && at < GAME_HEAP_START + GAME_HEAP_SIZE);
        at += (Ram_Read32(ram, at) & ~3u) + 4;
    }
    return at + 4;
}

// How far the heap's chain may reach after the loads: each of them may grow
// it by the blocks it takes, a header word and its size each: the language
// image, rounded up to whole sectors from the size its directory record
// gives (when it could fit), and the two new index tables, sized by the
// member counts at the start of the language's talk files (none past 1022).
// The image and the old tables are given back, and later blocks may take
// their place, so no load reaches further.
template <typename FirstHalfword>
uint32_t HeapReach(const uint8_t* ram, const Files& files, const std::vector<uint8_t>& dir,
                   const uint32_t languages[2], FirstHalfword count) {
    constexpr uint32_t HEAP_END = GAME_HEAP_START + GAME_HEAP_SIZE;
    uint64_t reach = HeapEnd(ram);
    for (int k = 0; k < 2; ++k) {
        const uint32_t language = languages[k];
        if (language > 2) continue;  // no such language: nothing is loaded
        const uint64_t image =
            (uint64_t(Buf_Read32(dir.data() + files.sizeField[6 + language])) + 2047) / 2048 * 2048;
        if (reach + image <= HEAP_END) reach += 4 + image;
        for (uint32_t f : {2 * language, 2 * language + 1}) {
            const uint32_t n = count(f);
            if (n <= ARCHIVE_MAX_MEMBERS) reach += 4 + ((n * 2 + 2 + 3) & ~3u);
        }
    }
    return uint32_t(std::min<uint64_t>(reach, HEAP_END));
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzzdemo::UseNullSound();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzzdemo::DemoImage& d = fuzzdemo::Open();
    const Files& files = Layout(d);
    const fuzzdemo::Baseline& base = AfterStartupData(d);
    uint8_t* ram = ConsoleRAM;
    CpuState& cpu = fuzzdemo::Restore(base);

    // The directory and the files as the demo has them, then this input's
    // damage.
    static std::vector<uint8_t> dir;
    dir = files.dir;
    static bool damaged[FILE_COUNT] = {};
    for (uint32_t i = 0; i < FILE_COUNT; ++i)
        if (damaged[i]) {
            std::vector<uint8_t> clean(d.iso.sectors.begin() + long(size_t(files.lba[i]) * 2048),
                                       d.iso.sectors.begin() + long(size_t(files.lba[i]) * 2048 + files.bytes[i]));
            fuzzdemo::WriteInPlace(d, files.lba[i], files.bytes[i], clean);
            damaged[i] = false;
        }
    fuzz::Reader in{data, size};
    const uint32_t languages[2] = {in.U8(), in.U8()};
    const uint32_t patches = in.U8() % 5;
    for (uint32_t k = 0; k < patches; ++k) {
        const uint32_t f = in.U8() % FILE_COUNT, bytes = in.U32();
        for (int b = 0; b < 4; ++b) {
            dir[files.sizeField[f] + uint32_t(b)] = uint8_t(bytes >> (8 * b));
            dir[files.sizeField[f] + 7 - uint32_t(b)] = uint8_t(bytes >> (8 * b));
        }
    }
    fuzzdemo::WriteInPlace(d, files.dirLba, files.dirBytes, dir);
    static std::vector<uint8_t> bytes[FILE_COUNT];
    bool edited[FILE_COUNT] = {};
    for (int e = 0; e < 8 && !in.Done(); ++e) {
        const uint32_t f = in.U8() % FILE_COUNT;
        const uint32_t offset = in.U16() | uint32_t(in.U8()) << 16;
        const uint32_t n = in.U8();
        if (!edited[f])
            bytes[f].assign(d.iso.sectors.begin() + long(size_t(files.lba[f]) * 2048),
                            d.iso.sectors.begin() + long(size_t(files.lba[f]) * 2048 + files.bytes[f]));
        edited[f] = true;
        for (uint32_t i = 0; i < n && !in.Done(); ++i) {
            const uint8_t v = in.U8();
            if (!bytes[f].empty()) bytes[f][(offset + i) % bytes[f].size()] = v;
        }
    }
    for (uint32_t f = 0; f < FILE_COUNT; ++f)
        if (edited[f]) {
            fuzzdemo::WriteInPlace(d, files.lba[f], files.bytes[f], bytes[f]);
            damaged[f] = true;
        }

    Core_Call(ram, cpu, LoadTalkFiles);
    Check(cpu[SP] == fuzz::STACK_TOP);
    std::vector<RamRange> allowed(std::begin(ALLOWED), std::end(ALLOWED));
    const uint32_t reach = HeapReach(ram, files, dir, languages, [&](uint32_t f) {
        const uint8_t* first = edited[f] ? bytes[f].data() : d.iso.sectors.data() + size_t(files.lba[f]) * 2048;
        return uint32_t(edited[f] && bytes[f].size() < 2 ? 0 : Buf_Read16(first));
    });
    allowed.push_back({GAME_HEAP_START, reach});
    const uint32_t usedBefore = HeapUsed(ram);
    for (uint32_t language : languages) {
        Ram_Write16(ram, PLAYER_RECORD + PLAYER_LANGUAGE, uint16_t(language));
        Core_Call(ram, cpu, LoadLanguageData);
        Check(cpu[SP] == fuzz::STACK_TOP);
        // The image's block is back and the old indexes with it: what the
        // heap holds is the indexes of the five other archives and the two
        // new ones.
        for (uint32_t a : {3u, 6u}) {
            const uint32_t table = Ram_Read32(ram, ArchiveEntry(a) + ARCHIVE_OFFSETS);
            Check(table == 0 || (table >= GAME_HEAP_START && table < GAME_HEAP_START + GAME_HEAP_SIZE));
            Check(Archive_MemberCount(a) <= ARCHIVE_MAX_MEMBERS);
            Check(table != 0 || Archive_MemberCount(a) == 0);
        }
    }
    const uint32_t usedAfter = HeapUsed(ram);
    const uint32_t tables = ((Archive_MemberCount(3) * 2 + 2 + 3) & ~3u) + ((Archive_MemberCount(6) * 2 + 2 + 3) & ~3u);
    Check(usedAfter <= usedBefore + tables);

    // Every member of the two archives: whole sectors inside its archive's
    // file, and a read of it stays inside them.
    for (uint32_t a : {3u, 6u}) {
        const uint64_t archiveSectors = (uint64_t(Ram_Read32(ram, ArchiveEntry(a) + ARCHIVE_BYTES)) + 2047) / 2048;
        const uint32_t n = Archive_MemberCount(a);
        for (uint32_t i = 0; i <= n && i < 64; ++i) {
            const uint32_t bytes = Core_Call(ram, cpu, Archive_FileSize, {a, i});
            Check(bytes % 2048 == 0 && bytes / 2048 <= archiveSectors);
            if (bytes > DEST_ROOM || (i % 7 != 0 && i != n - 1)) continue;
            Ram_Fill(ram, DEST, 0xC5, bytes + GUARD);
            Core_Call(ram, cpu, Archive_ReadSync, {a, i, DEST});
            for (uint32_t g = 0; g < GUARD; ++g) Check(Ram_Read8(ram, DEST + bytes + g) == 0xC5);
        }
    }
    Check(cpu[SP] == fuzz::STACK_TOP);
    Check(OnlyRangesWritten(ram, base.ram, InAddressOrder(allowed)));
    return 0;
}

// Seeds: language 1 then 2 on the clean disc; each file's size grown and cut
// in the directory; a language image whose chain has a damaged block length;
// a talk file whose index counts more members than its first sector holds;
// a language past the three.
std::vector<std::vector<uint8_t>> DM_FuzzSeeds() {
    std::vector<std::vector<uint8_t>> seeds;
    seeds.push_back({1, 2, 0});
    seeds.push_back({0, 1, 0});
    seeds.push_back({2, 7, 0});
    for (uint8_t f = 0; f < FILE_COUNT; ++f) {
        seeds.push_back({1, 2, 1, f, 0x00, 0x00, 0x10, 0x00});  // 1 MB
        seeds.push_back({1, 2, 1, f, 0x00, 0x01, 0x00, 0x00});  // 256 bytes
    }
    seeds.push_back({1, 2, 0, 7, 8, 0, 0, 4, 0xFF, 0xFF, 0xFF, 0x7F});   // LANG1: the first block's length
    seeds.push_back({1, 2, 0, 2, 0, 0, 0, 2, 0xFF, 0x03});                // TALK1: its index's count
    seeds.push_back({2, 1, 0, 5, 2, 0, 0, 4, 0xFF, 0xFF, 0x00, 0x00});    // PICT2: the first offsets
    return seeds;
}

// The driver run takes fewer mutations: each input reads a dozen files.
extern "C" const long DM_FuzzRounds = 1000;
