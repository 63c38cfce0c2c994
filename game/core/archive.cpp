#include "game/core/archive.h"

#include <algorithm>
#include <array>
#include <cstdlib>
#include <string>

#include "console/cd/cd_library.h"
#include "console/cd/iso_lookup.h"
#include "console/system/c_library.h"
#include "core/arith.h"
#include "core/call.h"
#include "core/cd_emulation.h"
#include "core/console_ram.h"
#include "core/core_log.h"
#include "core/disc_image.h"
#include "core/routine_list.h"
#include "game/core/disc_queue.h"
#include "game/core/game_globals.h"
#include "game/core/game_heap.h"
#include "game/player/player_record.h"
#include "game/render/model_packs.h"

namespace {

constexpr uint32_t CD_SET_POSITION = 0x02;
constexpr uint32_t CD_PAUSE = 0x09;
constexpr int CD_COMMAND_TRIES = 16;
constexpr uint32_t SUFFIX_ROOM = 8;
constexpr uint32_t NAME_ROOM = 64;  // a name passed to LoadFileByName
constexpr uint32_t PATH_ROOM = 96;  // prefix, name, suffix and the zero
constexpr uint32_t SECTOR = 2048;

// Members of each registered index; archives 3 and 6 change with the
// language.
std::array<uint32_t, ARCHIVE_COUNT> g_members{};

// prefix + name + suffix, each cut at its room (the executable's strings
// are zero-ended within it).
std::string BuildPath(const uint8_t* ram, uint32_t name, uint32_t nameRoom) {
    return Ram_ReadString(ram, PATH_PREFIX, PATH_PREFIX_ROOM) + Ram_ReadString(ram, name, nameRoom) +
           Ram_ReadString(ram, PATH_SUFFIX, SUFFIX_ROOM);
}

void PutPath(uint8_t* ram, uint32_t at, const std::string& path) {
    std::string p = path.substr(0, PATH_ROOM - 1);
    Ram_CopyIn(ram, at, p.c_str(), p.size() + 1);
}

// Looks up a file the game cannot do without, with the game's message after
// each miss; a file that is not there after a few tries ends the program.
void FindRequired(uint8_t* ram, CpuState& cpu, uint32_t record, uint32_t pathAt, uint32_t missFormat,
                  uint32_t missArg) {
    for (int i = 0; i < REQUIRED_FILE_TRIES; ++i) {
        if (Core_Call(ram, cpu, FindDiscFile, {record, pathAt}) != 0) return;
        Core_Call(ram, cpu, GamePrintf, {missFormat, pathAt, missArg});
    }
    const std::string path = Ram_ReadString(ram, pathAt, PATH_ROOM);
    Core_Log("[ERROR] Required file %s is not on the disc\n", path.c_str());
    // The program tells the player which file of the disc image is missing
    // and ends; without a report to make, the end is the same.
    Disc_Fail(DiscFailure{true, 0, path.c_str()});
    std::exit(1);
}

// The index in the first sector at buffer becomes the archive's offset table
// (the old one freed first when asked).
void TakeIndex(uint8_t* ram, CpuState& cpu, uint32_t archive, uint32_t buffer, uint32_t format, bool freeOld) {
    uint32_t entry = ArchiveEntry(archive);
    uint32_t n = Ram_Read16(ram, buffer);
    Core_Call(ram, cpu, GamePrintf, {format, n * 2 + 2});
    if (freeOld) Core_Call(ram, cpu, Mem_Free, {Ram_Read32(ram, entry + ARCHIVE_OFFSETS)});
    g_members[archive] = 0;
    Ram_Write32(ram, entry + ARCHIVE_OFFSETS, 0);
    // Offsets past the first sector would come from the stack beyond the
    // buffer.
    if (n > ARCHIVE_MAX_MEMBERS) {
        Core_Log("[CD] Archive %u: an index of %u members does not fit its first sector\n", archive, n);
        return;
    }
    uint32_t table = Core_Call(ram, cpu, Mem_Alloc, {(n * 2 + 2 + 3) & ~3u});
    Ram_Write32(ram, entry + ARCHIVE_OFFSETS, table);
    // No block: the offsets are not copied to address 0.
    if (table == 0) {
        Core_Log("[CD] Archive %u: no memory for its index of %u members\n", archive, n);
        return;
    }
    Core_Call(ram, cpu, CopyHalfwords, {table, buffer + 2, n + 1});
    g_members[archive] = n;
}

struct Member {
    bool valid = false;
    uint32_t first = 0;    // sector offset in the archive
    uint32_t sectors = 0;
};

// Member index of an archive, by its offset table. The console trusted the
// index and the offsets; an index past the count read the heap behind the
// table, and decreasing offsets gave negative sizes. Such a member is empty.
Member FindMember(const uint8_t* ram, uint32_t archive, uint32_t index) {
    Member m;
    if (archive >= ARCHIVE_COUNT) {
        Core_Log("[CD] There is no archive %u\n", archive);
        return m;
    }
    uint32_t entry = ArchiveEntry(archive);
    uint32_t table = Ram_Read32(ram, entry + ARCHIVE_OFFSETS);
    if (index >= g_members[archive] || table == 0) {
        Core_Log("[CD] Archive %u has no member %u (%u members)\n", archive, index, g_members[archive]);
        return m;
    }
    uint32_t o0 = Ram_Read16(ram, table + 2 * index), o1 = Ram_Read16(ram, table + 2 * index + 2);
    uint32_t archiveSectors = uint32_t((uint64_t(Ram_Read32(ram, entry + ARCHIVE_BYTES)) + SECTOR - 1) / SECTOR);
    if (o1 < o0 || o1 > archiveSectors) {
        Core_Log("[CD] Archive %u member %u lies outside the archive (sectors %u-%u of %u)\n", archive, index, o0, o1,
                 archiveSectors);
        return m;
    }
    m.valid = true;
    m.first = o0;
    m.sectors = o1 - o0;
    return m;
}

void QueueMember(uint8_t* ram, CpuState& cpu, uint32_t command) {
    uint32_t archive = cpu[A0], index = cpu[A1], dest = cpu[A2], routine = cpu[A3];
    Core_StackFrame frame(cpu, 8);
    uint32_t pos = frame.Base();
    uint32_t bytes = Core_Call(ram, cpu, Archive_Locate, {archive, index, pos});
    Core_Call(ram, cpu, CdQueue_Add, {command, pos, bytes, dest, routine});
}

uint32_t CopyUnits(uint8_t* ram, CpuState& cpu, uint32_t unit) {
    uint32_t dst = cpu[A0], src = cpu[A1];
    int32_t count = S32(cpu[A2]);
    if (count <= 0) return src;
    // Past a whole RAM's worth the copy only goes round RAM again.
    uint32_t n = std::min<uint32_t>(uint32_t(count), RAM_SIZE / unit);
    for (uint32_t i = 0; i < n; ++i) {
        if (unit == 4) Ram_Write32(ram, dst + 4 * i, Ram_Read32(ram, src + 4 * i));
        else Ram_Write16(ram, dst + 2 * i, Ram_Read16(ram, src + 2 * i));
    }
    return src + unit * uint32_t(count);
}

}  // namespace

uint32_t Archive_MemberCount(uint32_t archive) { return archive < ARCHIVE_COUNT ? g_members[archive] : 0; }

void CopyWords(uint8_t* ram, CpuState& cpu) { cpu[V0] = CopyUnits(ram, cpu, 4); }

void CopyHalfwords(uint8_t* ram, CpuState& cpu) { cpu[V0] = CopyUnits(ram, cpu, 2); }

void FillWords(uint8_t* ram, CpuState& cpu) {
    uint32_t dst = cpu[A0], value = cpu[A1];
    int32_t count = S32(cpu[A2]);
    if (count <= 0) {
        cpu[V0] = dst;
        return;
    }
    uint32_t n = std::min<uint32_t>(uint32_t(count), RAM_SIZE / 4);
    for (uint32_t i = 0; i < n; ++i) Ram_Write32(ram, dst + 4 * i, value);
    cpu[V0] = dst + 4 * uint32_t(count);
}

void Archive_Locate(uint8_t* ram, CpuState& cpu) {
    uint32_t archive = cpu[A0] & 0xFFFF, index = cpu[A1] & 0xFFFF, out = cpu[A2];
    Member m = FindMember(ram, archive, index);
    uint32_t entry = ArchiveEntry(archive);
    if (m.valid) {
        // The whole file in one read: the CD emulation widens a plain read
        // that starts at this sector to the member's size.
        uint32_t pos = entry + ARCHIVE_POSITION;
        int32_t lba;
        if (Cd_BcdToLba(Ram_Read8(ram, pos), Ram_Read8(ram, pos + 1), Ram_Read8(ram, pos + 2), lba))
            FileSizeByLba[uint32_t(lba) + m.first] = m.sectors << 11;
    }
    if (out != 0) {
        if (archive < ARCHIVE_COUNT) Core_Call(ram, cpu, CdPosAddSectors, {entry + ARCHIVE_POSITION, m.first, out});
        else Ram_Write32(ram, out, 0);
    }
    cpu[V0] = m.sectors * SECTOR;
}

void Archive_FileSize(uint8_t* ram, CpuState& cpu) {
    Member m = FindMember(ram, cpu[A0] & 0xFFFF, cpu[A1] & 0xFFFF);
    cpu[V0] = m.sectors * SECTOR;
}

void Archive_QueueLoad(uint8_t* ram, CpuState& cpu) { QueueMember(ram, cpu, CD_CMD_READ); }

void Archive_QueueCallback(uint8_t* ram, CpuState& cpu) { QueueMember(ram, cpu, CD_CMD_CALLBACK); }

void Archive_QueueImageStream(uint8_t* ram, CpuState& cpu) {
    uint32_t archive = cpu[A0], index = cpu[A1], staging = cpu[A2], routine = cpu[A3];
    Core_Call(ram, cpu, CdQueue_ServeHead);
    // The stream's counts go into the tail request before it is queued: wait
    // until that slot is free rather than write over a pending request.
    uint32_t tail = CdQueue_WaitForFreeTail(ram, cpu);
    Ram_Write16(ram, tail + CDREQ_RECT_H, 0);
    Ram_Write8(ram, tail + CDREQ_DONE, 0);
    Core_StackFrame frame(cpu, 8);
    uint32_t pos = frame.Base();
    uint32_t bytes = Core_Call(ram, cpu, Archive_Locate, {archive, index, pos});
    uint32_t total = bytes >> 11;
    Ram_Write16(ram, tail + CDREQ_TOTAL, uint16_t(total));
    Ram_Write16(ram, tail + CDREQ_FURTHER, uint16_t(total > IMAGE_STREAM_CHUNK_SECTORS ? total - 16 : 0));
    uint32_t first = total > IMAGE_STREAM_CHUNK_SECTORS ? IMAGE_STREAM_CHUNK : bytes;
    Core_Call(ram, cpu, CdQueue_Add, {CD_CMD_IMAGE_STREAM, pos, first, staging, routine});
}

void Archive_QueueImageFile(uint8_t* ram, CpuState& cpu) {
    Core_Call(ram, cpu, Archive_QueueImageStream, {cpu[A0], cpu[A1], LOAD_BUFFER, 0x80017370});
}

void Cd_ReadSectorsSync(uint8_t* ram, CpuState& cpu) {
    uint32_t pos = cpu[A0], dest = cpu[A1], count = cpu[A2];
    Core_Call(ram, cpu, CdQueue_WaitIdle);
    Core_Call(ram, cpu, DM_CdControl, {CD_PAUSE, 0, 0});
    for (int i = 0; i < CD_COMMAND_TRIES; ++i)
        if (Core_Call(ram, cpu, DM_CdControl, {CD_SET_POSITION, pos, 0}) != 0) break;
    // No sectors, or no disc position to read them from: the library's
    // sector read would fetch one sector all the same (from wherever the
    // drive was), over the destination.
    int32_t lba;
    bool readable = count != 0 && Cd_BcdToLba(Ram_Read8(ram, pos), Ram_Read8(ram, pos + 1), Ram_Read8(ram, pos + 2), lba);
    if (readable)
        for (int i = 0; i < CD_COMMAND_TRIES; ++i)
            if (Core_Call(ram, cpu, ReadDiscSectors, {count, dest, 128}) != 0) break;
    Ram_Write32(ram, CD_RESULT_AREA, 1);
    Core_Call(ram, cpu, DM_CdControl, {CD_PAUSE, 0, 0});
    cpu[V0] = 1;
}

void Cd_ReadFoundFile(uint8_t* ram, CpuState& cpu) {
    uint32_t dest = cpu[A0], record = cpu[A1], bytes = cpu[A2];
    if (bytes == 0) bytes = Ram_Read32(ram, record + 4);
    Core_Call(ram, cpu, Cd_ReadSectorsSync, {record, dest, uint32_t((uint64_t(bytes) + SECTOR - 1) >> 11)});
}

void Archive_ReadSync(uint8_t* ram, CpuState& cpu) {
    uint32_t archive = cpu[A0] & 0xFFFF, index = cpu[A1] & 0xFFFF, dest = cpu[A2];
    Member m = FindMember(ram, archive, index);
    Core_StackFrame frame(cpu, 8);
    uint32_t pos = frame.Base();
    if (archive < ARCHIVE_COUNT) Core_Call(ram, cpu, CdPosAddSectors, {ArchiveEntry(archive) + ARCHIVE_POSITION, m.first, pos});
    else Ram_Write32(ram, pos, 0);
    Core_Call(ram, cpu, Cd_ReadSectorsSync, {pos, dest, m.sectors});
    cpu[V0] = 0;
}

void LoadFileByIndex(uint8_t* ram, CpuState& cpu) {
    uint32_t archive = cpu[A0] & 0xFFFF, name = cpu[A1];
    Core_Log("LoadFileByIndex <%s>\n", Ram_ReadString(ram, name, ARCHIVE_NAME_ROOM).c_str());
    Core_StackFrame frame(cpu, CD_FILE_RECORD_SIZE + SECTOR + PATH_ROOM);
    uint32_t record = frame.Base(), buffer = record + CD_FILE_RECORD_SIZE, pathAt = buffer + SECTOR;
    PutPath(ram, pathAt, BuildPath(ram, name, ARCHIVE_NAME_ROOM));
    FindRequired(ram, cpu, record, pathAt, MSG_ARCHIVE_NOT_FOUND, SECTOR);
    if (archive >= ARCHIVE_COUNT) {
        Core_Log("[CD] There is no archive %u\n", archive);
        return;
    }
    uint32_t entry = ArchiveEntry(archive);
    Ram_Write32(ram, entry + ARCHIVE_POSITION, Ram_Read32(ram, record));
    Ram_Write32(ram, entry + ARCHIVE_BYTES, Ram_Read32(ram, record + 4));
    Core_Call(ram, cpu, Cd_ReadFoundFile, {buffer, record, SECTOR});
    TakeIndex(ram, cpu, archive, buffer, MSG_ARCHIVE_INDEX, false);
}

void LoadFileByName(uint8_t* ram, CpuState& cpu) {
    uint32_t name = cpu[A0];
    Core_StackFrame frame(cpu, CD_FILE_RECORD_SIZE + PATH_ROOM);
    uint32_t record = frame.Base(), pathAt = record + CD_FILE_RECORD_SIZE;
    std::string path = BuildPath(ram, name, NAME_ROOM);
    PutPath(ram, pathAt, path);
    Core_Call(ram, cpu, CdQueue_WaitIdle);
    // A name the lookup does not find: the console went on with whatever
    // the record held.
    if (Core_Call(ram, cpu, FindDiscFile, {record, pathAt}) == 0) {
        Core_Log("[CD] %s is not on the disc\n", path.c_str());
        cpu[V0] = 0;
        return;
    }
    uint64_t bytes = (uint64_t(Ram_Read32(ram, record + 4)) + SECTOR - 1) & ~uint64_t(SECTOR - 1);
    // No heap holds more than RAM; a size past 2 GB from a damaged directory
    // would pass the heap's signed room checks.
    if (bytes > RAM_SIZE) {
        Core_Log("[CD] %s: a size of %llu bytes cannot be loaded\n", path.c_str(), (unsigned long long)bytes);
        cpu[V0] = 0;
        return;
    }
    uint32_t p = Core_Call(ram, cpu, Mem_Alloc, {uint32_t(bytes)});
    if (p == 0) Core_Log("[CD] %s: no room in the heap for %llu bytes: not loaded\n", path.c_str(), (unsigned long long)bytes);
    if (p != 0) Core_Call(ram, cpu, Cd_ReadSectorsSync, {record, p, uint32_t(bytes >> 11)});
    cpu[V0] = p;
}

void LoadTalkFiles(uint8_t* ram, CpuState& cpu) {
    Core_Log("LoadTalkFiles\n");
    Core_StackFrame frame(cpu, PATH_ROOM);
    uint32_t pathAt = frame.Base();
    for (uint32_t i = 0; i < TALK_FILE_COUNT; ++i) {
        PutPath(ram, pathAt, BuildPath(ram, TALK_FILE_NAMES + TALK_FILE_NAME_ROOM * i, TALK_FILE_NAME_ROOM));
        FindRequired(ram, cpu, TALK_FILE_TABLE + CD_FILE_RECORD_SIZE * i, pathAt, MSG_TALK_NOT_FOUND, 0);
        Core_Call(ram, cpu, GamePrintf, {MSG_TALK_FOUND, pathAt});
    }
}

void LoadLanguageData(uint8_t* ram, CpuState& cpu) {
    int32_t language = S16(Ram_Read16(ram, PLAYER_RECORD + PLAYER_LANGUAGE));
    // Three languages have names and talk records; another value (from a
    // damaged save) would name files from whatever lies behind the tables.
    if (language < 0 || language > 2) return;
    uint32_t image = Core_Call(ram, cpu, LoadFileByName,
                               {LANGUAGE_IMAGE_NAMES + LANGUAGE_IMAGE_NAME_ROOM * uint32_t(language)});
    if (image != 0) {
        Core_Call(ram, cpu, UploadTimChain, {image});
        Core_Call(ram, cpu, Mem_Free, {image});
    }
    Core_StackFrame frame(cpu, SECTOR);
    uint32_t buffer = frame.Base();
    const uint32_t archives[2] = {3, 6};
    for (uint32_t k = 0; k < 2; ++k) {
        uint32_t archive = archives[k];
        uint32_t record = TALK_FILE_TABLE + CD_FILE_RECORD_SIZE * (2 * uint32_t(language) + k);
        uint32_t entry = ArchiveEntry(archive);
        Ram_Write32(ram, entry + ARCHIVE_POSITION, Ram_Read32(ram, record));
        Ram_Write32(ram, entry + ARCHIVE_BYTES, Ram_Read32(ram, record + 4));
        Core_Call(ram, cpu, Cd_ReadSectorsSync, {entry + ARCHIVE_POSITION, buffer, 1});
        TakeIndex(ram, cpu, archive, buffer, MSG_LANGUAGE_INDEX, true);
    }
}

DM_ROUTINES(
    DM_ROUTINE(0x8001737C, Archive_QueueImageFile),
    DM_ROUTINE(0x80017684, CopyWords),
    DM_ROUTINE(0x800176B4, CopyHalfwords),
    DM_ROUTINE(0x800176E4, FillWords),
    DM_ROUTINE(0x80018418, Archive_Locate),
    DM_ROUTINE(0x800184A4, Archive_QueueLoad),
    DM_ROUTINE(0x80018554, Archive_QueueCallback),
    DM_ROUTINE(0x800185AC, Archive_QueueImageStream),
    DM_ROUTINE(0x80018674, Archive_FileSize),
    DM_ROUTINE(0x800186C0, Cd_ReadSectorsSync),
    DM_ROUTINE(0x80018890, Cd_ReadFoundFile),
    DM_ROUTINE(0x800188CC, Archive_ReadSync),
    DM_ROUTINE(0x80018960, LoadFileByName),
    DM_ROUTINE(0x80018AD8, LoadFileByIndex),
    DM_ROUTINE(0x80018BE0, LoadTalkFiles),
    DM_ROUTINE(0x80018D74, LoadLanguageData));
