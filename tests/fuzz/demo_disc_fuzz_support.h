// Shared by the fuzz targets that run the game's own loading on the demo
// disc: the whole demo disc on an image file, opened as the game's disc once
// per process, each archive (and each named file) given room to grow; the
// members an input damages are written back in place, and put back as the
// demo has them before the next input damages others. GAME.EXE comes from
// the image through the program's own loader.
//
// Input edits, one after the other until the input ends:
//   [u8 archive][u16 member][u24 size][u24 offset][u24 n][n bytes]
// the member resized to size bytes (zeros after its own bytes), then the n
// bytes written from offset (offset taken modulo the size). n reaches past
// a whole map file, so an input may carry one and the fuzzer mutate it
// field by field.
#pragma once
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <sys/types.h>
#include <unistd.h>
#include <vector>

#include "console/cd/cd_library.h"
#include "console/sound/vab.h"
#include "console/system/heap.h"
#include "console/system/pad_card.h"
#include "console/system/vsync.h"
#include "core/call.h"
#include "core/cd_emulation.h"
#include "core/console_ram.h"
#include "core/cpu_state.h"
#include "core/disc_image.h"
#include "core/loader.h"
#include "game/core/disc_queue.h"
#include "game/core/game_heap.h"
#include "game/core/game_main.h"
#include "game/core/map_load.h"
#include "game/core/sound_system.h"
#include "game/objects/effect.h"
#include "game/objects/enemy.h"
#include "game/objects/world_object.h"
#include "game/render/graphics.h"
#include "platform/gpu/vram.h"
#include "platform/sound/spu_platform.h"
#include "tests/fuzz/fuzz_support.h"
#include "tools/lib/archive_writer.h"
#include "tools/lib/demo_core.h"
#include "tools/lib/demo_disc.h"
#include "tools/lib/disc_writer.h"

namespace fuzzdemo {

// Bytes each archive file may grow by, and the largest member size an edit
// asks for (past the areas every map file is read into).
constexpr uint32_t ARCHIVE_SLACK = 384 * 1024;
constexpr uint32_t MAX_MEMBER = 320 * 1024;

struct DemoImage {
    int fd = -1;  // an in-memory file: no input ever touches the real disk
    tools::DemoDisc content;  // finished: the archives' members as the demo has them
    struct Placed {
        uint32_t lba = 0, bytes = 0;  // the file's first sector and its size on the disc
    };
    Placed archives[tools::DEMO_ARCHIVE_COUNT];
    std::vector<tools::IsoFile> files;
    tools::IsoImage iso;
    bool dirty[tools::DEMO_ARCHIVE_COUNT] = {};
    std::vector<uint8_t> exeRam;  // RAM as the loader leaves it
    CpuState exeCpu{};
};

inline std::string ArchivePath(int a) {
    return std::string(tools::DEMO_FOLDER) + "/" + tools::DEMO_ARCHIVE_FILE_NAMES[size_t(a)];
}

// Writes bytes over the file's sectors (zeros past them, up to the file's
// size on the disc), each sealed whole as the disc writer masters it: its
// header, EDC and P and Q parity made for the new bytes. An edit stands for
// a disc mastered with those members, not for one damaged since: the
// reader checks every sector against its EDC and would mend a few changed
// bytes back to the demo's with the old parity.
inline void WriteInPlace(DemoImage& d, uint32_t lba, uint32_t fileBytes, const std::vector<uint8_t>& bytes) {
    const uint32_t sectors = (fileBytes + 2047) / 2048;
    static std::vector<uint8_t> raw;
    raw.assign(size_t(sectors) * RAW_SECTOR_SIZE, 0);
    uint8_t block[2048];
    for (uint32_t s = 0; s < sectors; ++s) {
        const size_t at = size_t(s) * 2048;
        std::memset(block, 0, sizeof block);
        if (at < bytes.size()) std::memcpy(block, bytes.data() + at, std::min<size_t>(2048, bytes.size() - at));
        tools::WriteRawSector(raw.data() + size_t(s) * RAW_SECTOR_SIZE, lba + s, block);
    }
    if (pwrite(d.fd, raw.data(), raw.size(), off_t(Disc_SectorOffset(lba) - SECTOR_DATA_OFFSET)) != ssize_t(raw.size()))
        std::abort();
}

// The demo disc, made once. Standard output goes to /dev/null: the game's
// messages would fill the log of every run.
inline DemoImage& Open() {
    static DemoImage d;
    if (d.fd >= 0) return d;
    std::fflush(stdout);
    if (FILE* devnull = std::fopen("/dev/null", "w")) dup2(fileno(devnull), 1);
    d.content = tools::BuildDemoDiscContent();
    tools::FinishDemoDisc(d.content);
    d.files = tools::DemoDiscFiles(d.content);
    // Room to grow behind every archive: zero bytes the index never names.
    for (tools::IsoFile& f : d.files)
        for (int a = 0; a < tools::DEMO_ARCHIVE_COUNT; ++a)
            if (f.path == ArchivePath(a)) f.data.resize(f.data.size() + ARCHIVE_SLACK, 0);
    d.iso = tools::BuildIso(d.files);
    const std::vector<uint8_t> raw = tools::WrapIsoToRaw(d.iso.sectors);
    if (!fuzz::OpenDiscImage(raw)) std::abort();
    d.fd = fuzz::DiscImageFd();
    for (int a = 0; a < tools::DEMO_ARCHIVE_COUNT; ++a) {
        const tools::IsoEntry& e = d.iso.entries.at(ArchivePath(a));
        d.archives[a] = {e.lba, e.size};
    }
    CpuState& cpu = fuzz::FreshRegisters();
    if (!Loader_LoadExe(cpu)) std::abort();
    d.exeRam.assign(ConsoleRAM, ConsoleRAM + RAM_SIZE);
    d.exeCpu = cpu;
    return d;
}

// Writes archive a from its members (cut at the file's size on the disc).
inline void WriteArchive(DemoImage& d, int a, const tools::ArchiveMembers& members) {
    std::vector<uint8_t> bytes = tools::BuildArchive(members);
    if (bytes.size() > d.archives[a].bytes) bytes.resize(d.archives[a].bytes);
    WriteInPlace(d, d.archives[a].lba, d.archives[a].bytes, bytes);
}

// Puts back the archives the last input damaged, then applies this input's
// edits (at most maxEdits of them); rule(archive, member, size) says which
// members and sizes an edit may take: -1 none, else the first byte of the
// member the edit's bytes may change. Returns the edits applied.
template <typename Rule>
int ApplyEdits(DemoImage& d, fuzz::Reader& in, int maxEdits, Rule rule) {
    for (int a = 0; a < tools::DEMO_ARCHIVE_COUNT; ++a)
        if (d.dirty[a]) {
            WriteArchive(d, a, d.content.archives[size_t(a)]);
            d.dirty[a] = false;
        }
    static tools::ArchiveMembers edited[tools::DEMO_ARCHIVE_COUNT];
    int applied = 0;
    while (!in.Done() && applied < maxEdits) {
        const int a = in.U8() % tools::DEMO_ARCHIVE_COUNT;
        const uint32_t member = in.U16();
        const uint32_t size = (in.U16() | uint32_t(in.U8()) << 16) % (MAX_MEMBER + 1);
        const uint32_t offset = in.U16() | uint32_t(in.U8()) << 16;
        const uint32_t n = in.U16() | uint32_t(in.U8()) << 16;
        const uint8_t* bytes = in.Rest();
        const uint32_t have = uint32_t(std::min<size_t>(n, in.RestSize()));
        in.pos += n;
        const tools::ArchiveMembers& base = d.content.archives[size_t(a)];
        if (member > base.size() + 1) continue;
        const int64_t firstWritable = rule(a, member, size);
        if (firstWritable < 0) continue;
        if (!d.dirty[a]) edited[a] = base;
        if (edited[a].size() <= member) edited[a].resize(member + 1);
        std::vector<uint8_t>& m = edited[a][member];
        m.resize(size, 0);
        for (uint32_t i = 0; i < have && size > 0; ++i) {
            const uint32_t at = uint32_t((uint64_t(offset) + i) % size);
            if (at >= firstWritable) m[at] = bytes[i];
        }
        d.dirty[a] = true;
        ++applied;
    }
    for (int a = 0; a < tools::DEMO_ARCHIVE_COUNT; ++a)
        if (d.dirty[a]) WriteArchive(d, a, edited[a]);
    return applied;
}

// RAM, sound memory, video memory and registers to start every input from.
struct Baseline {
    std::vector<uint8_t> ram, spu;
    std::vector<uint16_t> vram;
    CpuState cpu{};
};

// The program as its life cycle stands before the start-up data: the
// console libraries up (heap, video mode, CD, pads, card), the game's tables
// cleared, the disc queue, graphics and sound started, no objects, enemies
// or effects. The loading animation stays off: it only draws.
inline const Baseline& Started(DemoImage& d) {
    static Baseline b;
    if (!b.ram.empty()) return b;
    fuzz::MapProgram();
    // Frames pass at once: nothing here waits on the host clock.
    VSync_SetTiming({[] { static uint64_t t = 0; return t += 20'000'000; }, [](uint32_t) {}, [] {}});
    std::memcpy(ConsoleRAM, d.exeRam.data(), RAM_SIZE);
    CpuState& cpu = fuzz::FreshRegisters();
    cpu[GP] = 0x800762C0;
    uint8_t* ram = ConsoleRAM;
    Core_Call(ram, cpu, Heap_Init, {GAME_HEAP_START, GAME_HEAP_SIZE});
    Core_Call(ram, cpu, SwapVideoMode, {1});
    Core_Call(ram, cpu, Cd_Start);
    Core_Call(ram, cpu, InitPadPorts, {0});
    Core_Call(ram, cpu, InitCARD, {1});
    Ram_Fill(ram, MAP_LOAD_BLOCK, 0, 4 * MAP_LOAD_BLOCK_WORDS);
    for (const ClearedArea& a : LIFE_CYCLE_CLEARED_AREAS) Ram_Fill(ram, a.start, 0, size_t(a.words) * 4);
    Core_Call(ram, cpu, CdQueue_Init);
    Core_Call(ram, cpu, InitGraphics);
    Core_Call(ram, cpu, InitSoundSystem);
    for (uint32_t i = 0; i < WORLD_OBJECT_COUNT; ++i) {
        Ram_Write8(ram, WorldObjectAddr(i) + OBJECT_CLASS, OBJECT_CLASS_NONE);
        Ram_Write16(ram, WorldObjectAddr(i) + OBJECT_TYPE_ID, OBJECT_TYPE_NONE);
    }
    for (uint32_t i = 0; i < ENEMY_SLOT_COUNT; ++i) Ram_Write8(ram, EnemySlotAddr(i) + ENEMY_KIND, ENEMY_KIND_FREE);
    for (uint32_t i = 0; i < EFFECT_SLOT_COUNT; ++i) Ram_Write8(ram, EffectSlotAddr(i) + EFFECT_KIND, EFFECT_FREE);
    b.ram.assign(ram, ram + RAM_SIZE);
    b.spu.assign(SpuRAM, SpuRAM + SPU_REALMEMSIZE);
    b.vram.assign(VRAM, VRAM + VRAM_PIXELS);
    b.cpu = cpu;
    return b;
}

// Puts the baseline back and clears what the host keeps between inputs
// (the CD emulation's file sizes, the sound transfer's state).
inline CpuState& Restore(const Baseline& b) {
    std::memcpy(ConsoleRAM, b.ram.data(), RAM_SIZE);
    std::memcpy(SpuRAM, b.spu.data(), SPU_REALMEMSIZE);
    std::memcpy(VRAM, b.vram.data(), VRAM_PIXELS * 2);
    CpuState& cpu = fuzz::FreshRegisters();
    cpu = b.cpu;
    FileSizeByLba.clear();
    SpuTransferBusy = 0;
    VabTransferState = {0, 0, 0};
    return cpu;
}

// The sound processor's voices play on OpenAL Soft's null output.
inline void UseNullSound() { setenv("ALSOFT_DRIVERS", "null", 1); }

// One edit, as a seed writes it.
inline void AppendEdit(std::vector<uint8_t>& out, int archive, uint32_t member, uint32_t size, uint32_t offset,
                       const std::vector<uint8_t>& bytes) {
    out.push_back(uint8_t(archive));
    out.push_back(uint8_t(member));
    out.push_back(uint8_t(member >> 8));
    for (int i = 0; i < 3; ++i) out.push_back(uint8_t(size >> (8 * i)));
    for (int i = 0; i < 3; ++i) out.push_back(uint8_t(offset >> (8 * i)));
    const size_t n = std::min<size_t>(bytes.size(), 0xFFFFFF);
    for (int i = 0; i < 3; ++i) out.push_back(uint8_t(n >> (8 * i)));
    out.insert(out.end(), bytes.begin(), bytes.begin() + long(n));
}

// The archive's index as the disc now holds it (its first sector): the n + 1
// sector offsets of its n members.
inline std::vector<uint16_t> IndexOnDisc(const DemoImage& d, int a) {
    uint8_t sector[2048];
    if (pread(d.fd, sector, sizeof sector, off_t(Disc_SectorOffset(d.archives[a].lba))) != 2048) std::abort();
    const uint32_t n = std::min<uint32_t>(uint32_t(sector[0] | sector[1] << 8), 1022);
    std::vector<uint16_t> offsets(n + 1);
    for (uint32_t i = 0; i <= n; ++i) offsets[i] = uint16_t(sector[2 + 2 * i] | sector[3 + 2 * i] << 8);
    return offsets;
}

// A member's size as the game reads it from the index: whole sectors (0 for
// a member past the index).
inline uint32_t SizeOnDisc(const DemoImage& d, int a, uint32_t member) {
    const std::vector<uint16_t> o = IndexOnDisc(d, a);
    return member + 1 < o.size() && o[member + 1] > o[member] ? uint32_t(o[member + 1] - o[member]) * 2048 : 0;
}

// A member's bytes as the disc holds them, every sector of it read from the
// image (past the archive's own file too, as the game's read goes on there).
// False when the member lies past the index or the image's end.
inline bool MemberOnDisc(const DemoImage& d, int a, uint32_t member, std::vector<uint8_t>& out) {
    const std::vector<uint16_t> o = IndexOnDisc(d, a);
    if (member + 1 >= o.size() || o[member + 1] < o[member]) return false;
    const uint32_t sectors = uint32_t(o[member + 1] - o[member]);
    out.assign(size_t(sectors) * 2048, 0);
    for (uint32_t s = 0; s < sectors; ++s)
        if (pread(d.fd, out.data() + size_t(s) * 2048, 2048,
                  off_t(Disc_SectorOffset(d.archives[a].lba + o[member] + s))) != 2048)
            return false;
    return true;
}

// The size of a member as the demo has it.
inline uint32_t MemberSize(const DemoImage& d, int archive, uint32_t member) {
    const tools::ArchiveMembers& m = d.content.archives[size_t(archive)];
    return member < m.size() ? uint32_t(m[member].size()) : 0;
}

inline void CheckAt(bool ok, const char* target, int line) {
    if (ok) return;
    std::fprintf(stderr, "%s: check at line %d failed\n", target, line);
    std::abort();
}

}  // namespace fuzzdemo
