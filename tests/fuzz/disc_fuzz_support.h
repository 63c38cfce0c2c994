// Shared by the disc fuzz targets: one generated disc with a folder F and an
// archive in it, opened as the game's disc once per process, whose member
// sectors each input overwrites in place; the executable's names and
// messages the archive code reads, written into RAM.
#pragma once
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <unistd.h>
#include <vector>

#include "console/system/heap.h"
#include "core/call.h"
#include "core/cd_emulation.h"
#include "core/console_ram.h"
#include "core/disc_image.h"
#include "core/function_map.h"
#include "game/core/archive.h"
#include "game/core/disc_queue.h"
#include "tools/lib/archive_writer.h"
#include "tools/lib/disc_writer.h"

namespace fuzzdisc {

struct Disc {
    std::string path;
    uint32_t archiveLba = 0;  // the archive file's first sector
    uint32_t memberSectors = 0;
};

// The archive "F/A.BIN" of one member of memberSectors sectors. Standard
// output goes to /dev/null: the game's messages and the dispatcher's lines
// would fill the log of every run.
inline Disc& Open(uint32_t memberSectors) {
    static Disc disc;
    if (!disc.path.empty()) return disc;
    std::fflush(stdout);
    FILE* devnull = std::fopen("/dev/null", "w");
    if (devnull) dup2(fileno(devnull), 1);
    static char dir[] = "/tmp/dm_fuzz_disc_XXXXXX";
    if (!mkdtemp(dir)) std::abort();
    std::atexit([] {
        std::error_code ec;
        std::filesystem::remove_all(dir, ec);
    });
    disc.path = std::string(dir) + "/disc.bin";
    tools::IsoImage iso = tools::BuildIso(
        {tools::IsoFile{"F/A.BIN", tools::BuildArchive({std::vector<uint8_t>(memberSectors * 2048, 0)}), 0}});
    if (!tools::WriteFileBytes(disc.path, tools::WrapIsoToRaw(iso.sectors)) || !Disc_Open(disc.path.c_str()))
        std::abort();
    disc.archiveLba = iso.entries.at("F/A.BIN").lba;
    disc.memberSectors = memberSectors;
    Core_InitFunctionMap();
    return disc;
}

// Overwrites sectors of the archive file from sector `first` on with bytes
// (zero-padded to whole sectors), in one write of the raw sectors (only their
// data bytes are ever read).
inline void Patch(const Disc& disc, uint32_t first, const uint8_t* bytes, size_t size, uint32_t sectors) {
    static FILE* f = std::fopen(disc.path.c_str(), "r+b");
    if (!f) std::abort();
    static std::vector<uint8_t> raw;
    raw.assign(size_t(sectors) * RAW_SECTOR_SIZE, 0);
    for (uint32_t s = 0; s < sectors; ++s) {
        size_t at = size_t(s) * 2048;
        if (at < size)
            std::memcpy(raw.data() + size_t(s) * RAW_SECTOR_SIZE + SECTOR_DATA_OFFSET, bytes + at,
                        size - at < 2048 ? size - at : 2048);
    }
    fseeko(f, off_t(Disc_SectorOffset(disc.archiveLba + first) - SECTOR_DATA_OFFSET), SEEK_SET);
    std::fwrite(raw.data(), 1, raw.size(), f);
    std::fflush(f);
}

// The executable's strings for archive 0 named "A.BIN" in folder F, the
// lookup's data, an empty heap and queue.
inline void PrepareRam(uint8_t* ram, CpuState& cpu) {
    std::memset(&cpu, 0, sizeof(cpu));
    cpu[SP] = 0x801F0000;
    g_CpuState = &cpu;
    auto put = [&](uint32_t at, const char* s) { Ram_CopyIn(ram, at, s, std::strlen(s) + 1); };
    put(PATH_PREFIX, "\\F\\");
    put(PATH_SUFFIX, ";1");
    put(ARCHIVE_NAMES, "A.BIN");
    for (uint32_t m : {MSG_ARCHIVE_NOT_FOUND, MSG_ARCHIVE_INDEX, MSG_TALK_NOT_FOUND, MSG_TALK_FOUND, MSG_LANGUAGE_INDEX})
        put(m, "%d");
    put(0x800130B0, "CD001");
    put(0x800131A0, ".");
    put(0x800131A4, "..");
    FileSizeByLba.clear();
    Core_Call(ram, cpu, Heap_Init, {GAME_HEAP_START, GAME_HEAP_SIZE});
    Core_Call(ram, cpu, CdQueue_Init);
}

inline void CheckAt(bool ok, const char* target, int line) {
    if (ok) return;
    std::fprintf(stderr, "%s: check at line %d failed\n", target, line);
    std::abort();
}

}  // namespace fuzzdisc
