/*
 * Turns a backslash path into a 24-byte file record by reading ISO 9660 structures from the disc
 * image. FindDiscFile drives the lookup: it rebuilds the directory table when the volume counter
 * has changed, walks the path from directory 1, loads the last directory's file table and scans it
 * for the name. Arguments and results travel in the emulated registers, so A0 to A2 are set again
 * before each call. Path table and directories go through the same sector buffer, so each is
 * parsed into its own table before the next read.
 */
#include "console/cd/iso_lookup.h"

#include <cstring>
#include <string>
#include <vector>

#include "console/cd/cd_library.h"
#include "console/system/bios_stubs.h"
#include "console/system/c_library.h"
#include "core/call.h"
#include "core/cd_emulation.h"
#include "core/console_ram.h"
#include "core/core_log.h"
#include "core/disc_image.h"
#include "core/routine_list.h"

namespace {

constexpr uint32_t PVD_SECTOR = 16;
constexpr uint32_t PATH_TABLE_L_OFFSET = 140;
constexpr uint32_t DIR_NAME_MAX = CD_DIR_NAME_ROOM - 1;    // 31 characters
constexpr uint32_t FILE_NAME_MAX = CD_FILE_NAME_ROOM - 1;  // 15 characters
// The longest path the lookup takes apart; a longer one cannot name a file
// within the depth limit and the name rooms.
constexpr size_t PATH_MAX_CHARS = 8 * (DIR_NAME_MAX + 1);
// Console stack frame of the lookup: a path part, NUL-terminated.
constexpr uint32_t FRAME_SIZE = 64;
constexpr uint32_t PART_ROOM = 48;

uint32_t DirEntry(uint32_t index) { return CD_DIR_TABLE + CD_DIR_RECORD_SIZE * index; }
uint32_t FileEntry(uint32_t index) { return CD_FILE_TABLE + CD_FILE_RECORD_SIZE * index; }

int32_t MessageLevel(const uint8_t* ram) { return int32_t(Ram_Read32(ram, CD_MESSAGE_LEVEL)); }

uint32_t Le32(const uint8_t* ram, uint32_t a) { return Ram_Read32(ram, a); }

// One sector read of the lookup; false when the image has no such sector.
bool ReadSector(uint8_t* ram, CpuState& cpu, uint32_t sector, uint32_t dst) {
    cpu[A0] = 1;
    cpu[A1] = sector;
    cpu[A2] = dst;
    Cd_ReadSectorsAt(ram, cpu);
    return cpu[V0] != 0;
}

void PutName(uint8_t* ram, uint32_t dst, const uint8_t* name, uint32_t len, uint32_t max) {
    if (len > max) len = max;
    Ram_CopyIn(ram, dst, name, len);
    Ram_Write8(ram, dst + len, 0);
}

}  // namespace

void Cd_CopyBytes(uint8_t* ram, CpuState& cpu) {
    uint32_t n = cpu[A2];
    if (n > RAM_SIZE) n = RAM_SIZE;
    for (uint32_t i = 0; i < n; ++i) Ram_Write8(ram, cpu[A0] + i, Ram_Read8(ram, cpu[A1] + i));
}

// Names that agree in their first 12 characters count as equal, so ABCDEFGH.EXT matches
// ABCDEFGH.EXT;1 and the version of a full 8.3 name is ignored.
void Cd_NameEquals12(uint8_t* ram, CpuState& cpu) {
    std::string a = Ram_ReadString(ram, cpu[A0], 12);
    std::string b = Ram_ReadString(ram, cpu[A1], 12);
    cpu[V0] = std::strncmp(a.c_str(), b.c_str(), 12) == 0 ? 1 : 0;
}

void Cd_ReadSectorsAt(uint8_t* ram, CpuState& cpu) {
    uint32_t count = cpu[A0];
    uint32_t sector = cpu[A1];
    uint32_t dst = cpu[A2];
    // Only sectors the image holds are read: a position from a damaged
    // volume descriptor or path table fails instead of leaving the
    // buffer's old bytes to be parsed as new ones.
    uint32_t have = Disc_SectorCount();
    // A count of 0 is checked as one sector but passed on as 0. Comparing with have - sector
    // avoids the overflow that sector + m could have, and it cannot wrap below zero because sector
    // >= have is ruled out first.
    uint32_t m = count == 0 ? 1 : count;
    if (!DiscImageFile || sector >= have || m > have - sector) {
        cpu[V0] = 0;
        return;
    }
    Core_StackFrame frame(cpu, 24);
    const uint32_t pos = frame.Base() + 16;
    cpu[A0] = sector;
    cpu[A1] = pos;
    LbaToMsf(ram, cpu);
    Ram_Write8(ram, pos + 3, 0);
    cpu[A0] = 2;
    cpu[A1] = pos;
    cpu[A2] = 0;
    DM_CdControl(ram, cpu);
    cpu[A0] = count;
    cpu[A1] = dst;
    cpu[A2] = 128;
    ReadDiscSectors(ram, cpu);
    uint32_t ok = cpu[V0];
    cpu[A0] = 0;
    cpu[A1] = 0;
    Cd_TakeStatus(ram, cpu);
    cpu[V0] = ok ? 1 : 0;
}

void Cd_LoadPathTable(uint8_t* ram, CpuState& cpu) {
    if (!ReadSector(ram, cpu, PVD_SECTOR, CD_SECTOR_BUFFER) ||
        std::memcmp(Ram_Ptr(ram, CD_SECTOR_BUFFER + 1), "CD001", 5) != 0) {
        if (MessageLevel(ram) > 0) GamePrintf_Host(ram, "CdInit: not an ISO-9660 volume");
        cpu[V0] = 0;
        return;
    }
    // The table's position must be taken now, since the next read overwrites the descriptor in the
    // shared buffer. One sector of the path table is read, so directories listed beyond it are not
    // found.
    uint32_t table = Le32(ram, CD_SECTOR_BUFFER + PATH_TABLE_L_OFFSET);
    if (!ReadSector(ram, cpu, table, CD_SECTOR_BUFFER)) {
        if (MessageLevel(ram) > 0) GamePrintf_Host(ram, "CdInit: path table unreadable");
        cpu[V0] = 0;
        return;
    }
    uint32_t taken = 0;
    uint32_t pos = 0;
    while (taken < CD_MAX_DIRECTORIES) {
        if (pos + 8 > SECTOR_DATA_SIZE) break;
        uint32_t rec = CD_SECTOR_BUFFER + pos;
        uint32_t nameLen = Ram_Read8(ram, rec);
        if (nameLen == 0 || pos + 8 + nameLen > SECTOR_DATA_SIZE) break;
        uint32_t e = DirEntry(taken);
        // A directory's number is its 1-based place in the path table, and records refer to their
        // parent by it. The root is number 1 and its own parent. One byte of the parent number is
        // enough for the 128 entries kept.
        Ram_Write32(ram, e + 0, taken + 1);
        Ram_Write32(ram, e + 4, Ram_Read8(ram, rec + 6));
        Ram_Write32(ram, e + 8, Le32(ram, rec + 2));
        // Room for 31 characters: a longer name is cut (and so found by no
        // path part, which can be no longer than the name on the disc).
        PutName(ram, e + 12, Ram_Ptr(ram, rec + 8), nameLen, DIR_NAME_MAX);
        ++taken;
        // Path table records are padded to an even length: a 5-character name takes 5 + 1 + 8 = 14
        // bytes.
        pos += nameLen + (nameLen & 1) + 8;
    }
    // A parent of 0 ends the table. A full table gets no end mark, because entry 128 would fall on
    // the sector buffer, which follows directly.
    if (taken < CD_MAX_DIRECTORIES) Ram_Write32(ram, DirEntry(taken) + 4, 0);
    // The file table may still describe another volume, so the cached directory number is cleared
    // to force a reload.
    Ram_Write32(ram, CD_CACHED_DIRECTORY, 0);
    cpu[V0] = 1;
}

// Returns the 1-based number of the directory with this name under this parent, or -1. The loop
// reuses A0 and A1 for the comparison, so both arguments are saved first.
void Cd_FindDirectory(uint8_t* ram, CpuState& cpu) {
    uint32_t parent = cpu[A0];
    uint32_t name = cpu[A1];
    for (uint32_t i = 0; i < CD_MAX_DIRECTORIES; ++i) {
        uint32_t e = DirEntry(i);
        if (Ram_Read32(ram, e + 4) == 0) break;
        if (Ram_Read32(ram, e + 4) != parent) continue;
        cpu[A0] = e + 12;
        cpu[A1] = name;
        BiosStub_Strcmp(ram, cpu);
        if (cpu[V0] == 0) {
            cpu[V0] = i + 1;
            return;
        }
    }
    cpu[V0] = 0xFFFFFFFFu;
}

void Cd_LoadDirectory(uint8_t* ram, CpuState& cpu) {
    uint32_t number = cpu[A0];
    if (number == Ram_Read32(ram, CD_CACHED_DIRECTORY)) {
        cpu[V0] = 1;
        return;
    }
    if (number == 0 || number > CD_MAX_DIRECTORIES) {
        cpu[V0] = 0xFFFFFFFFu;
        return;
    }
    uint32_t sector = Ram_Read32(ram, DirEntry(number - 1) + 8);
    if (!ReadSector(ram, cpu, sector, CD_SECTOR_BUFFER)) {
        cpu[V0] = 0xFFFFFFFFu;
        return;
    }
    uint32_t taken = 0;
    uint32_t pos = 0;
    while (taken < CD_MAX_FILES && pos < SECTOR_DATA_SIZE) {
        uint32_t rec = CD_SECTOR_BUFFER + pos;
        uint32_t len = Ram_Read8(ram, rec);
        // A record must hold its fixed part and its name inside the buffer.
        if (len == 0) break;
        uint32_t nameLen = Ram_Read8(ram, rec + 32);
        if (len < 33 || pos + len > SECTOR_DATA_SIZE || 33 + nameLen > len) break;
        // Records 0 and 1 are named by their place: ISO 9660 gives them the single bytes 0 and 1,
        // and a byte 0 would read as an empty name, which ends the file table.
        uint32_t e = FileEntry(taken);
        cpu[A0] = Le32(ram, rec + 2);
        cpu[A1] = e;
        LbaToMsf(ram, cpu);
        Ram_Write32(ram, e + 4, Le32(ram, rec + 10));
        // The directory itself and its parent carry the names "." and "..".
        if (taken == 0) PutName(ram, e + 8, reinterpret_cast<const uint8_t*>("."), 1, FILE_NAME_MAX);
        else if (taken == 1) PutName(ram, e + 8, reinterpret_cast<const uint8_t*>(".."), 2, FILE_NAME_MAX);
        else PutName(ram, e + 8, Ram_Ptr(ram, rec + 33), nameLen, FILE_NAME_MAX);
        ++taken;
        pos += len;
    }
    Ram_Write32(ram, CD_CACHED_DIRECTORY, number);
    // File entry 64 would fall on the directory table that follows, so only a shorter list gets an
    // empty name as its end.
    if (taken < CD_MAX_FILES) Ram_Write8(ram, FileEntry(taken) + 8, 0);
    cpu[V0] = 1;
}

void FindDiscFile(uint8_t* ram, CpuState& cpu) {
    uint32_t out = cpu[A0];
    uint32_t pathAddress = cpu[A1];
    uint32_t savedRa = cpu[RA];
    auto done = [&](uint32_t v) {
        cpu[RA] = savedRa;
        cpu[V0] = v;
    };

    // A table never built (its first entry is the end) is built too.
    uint32_t volume = Ram_Read32(ram, CD_VOLUME_COUNTER);
    if (Ram_Read32(ram, CD_TABLE_VOLUME) != volume || Ram_Read32(ram, DirEntry(0) + 4) == 0) {
        Cd_LoadPathTable(ram, cpu);
        if (cpu[V0] == 0) return done(0);
        // The volume is noted only after a successful load, so a failed one is tried again at the
        // next lookup.
        Ram_Write32(ram, CD_TABLE_VOLUME, volume);
    }

    // One character more than the limit is read, so that a path too long is refused rather than
    // cut and looked up.
    std::string path = Ram_ReadString(ram, pathAddress, PATH_MAX_CHARS + 1);
    if (path.empty() || path[0] != '\\' || path.size() > PATH_MAX_CHARS) return done(0);

    // The path \DATA\A.BIN gives an empty part, DATA and A.BIN. The empty part matches the root
    // entry, whose one-byte name 0 is stored as an empty string with parent 1, so the walk stays
    // at 1 and then moves to DATA's number.
    std::vector<std::string> parts;
    size_t start = 0;
    for (;;) {
        size_t slash = path.find('\\', start);
        if (slash == std::string::npos) {
            parts.push_back(path.substr(start));
            break;
        }
        parts.push_back(path.substr(start, slash - start));
        start = slash + 1;
    }
    std::string file = parts.back();
    parts.pop_back();
    if (parts.size() > CD_MAX_PATH_DIRECTORIES) {
        if (MessageLevel(ram) > 0) GamePrintf_Host(ram, "%s: path level too deep", pathAddress);
        return done(0);
    }

    // Each part goes to the console stack as the comparison's operand.
    Core_StackFrame frame(cpu, FRAME_SIZE);
    const uint32_t part = frame.Base() + 16;
    auto leave = [&](uint32_t v) { done(v); };
    uint32_t current = 1;
    for (const std::string& dir : parts) {
        if (dir.size() > DIR_NAME_MAX) {
            if (MessageLevel(ram) > 0) GamePrintf_Host(ram, "%s: dir not found", pathAddress);
            return leave(0);
        }
        Ram_CopyIn(ram, part, dir.c_str(), dir.size() + 1);
        cpu[A0] = current;
        cpu[A1] = part;
        Cd_FindDirectory(ram, cpu);
        if (int32_t(cpu[V0]) < 0) {
            if (MessageLevel(ram) > 0) GamePrintf_Host(ram, "%s: dir not found", pathAddress);
            return leave(0);
        }
        current = cpu[V0];
    }

    cpu[A0] = current;
    Cd_LoadDirectory(ram, cpu);
    if (int32_t(cpu[V0]) < 0) {
        if (MessageLevel(ram) > 0) GamePrintf_Host(ram, "%s: cannot read the directory", pathAddress);
        return leave(0);
    }
    if (MessageLevel(ram) > 1) GamePrintf_Host(ram, "CdSearchFile: searching %s", pathAddress);

    std::string name = file.substr(0, PART_ROOM - 1);
    Ram_CopyIn(ram, part, name.c_str(), name.size() + 1);
    for (uint32_t i = 0; i < CD_MAX_FILES; ++i) {
        uint32_t e = FileEntry(i);
        if (Ram_Read8(ram, e + 8) == 0) break;
        cpu[A0] = e + 8;
        cpu[A1] = part;
        Cd_NameEquals12(ram, cpu);
        if (cpu[V0]) {
            // The record reaches the caller's address through a host copy, while V0 returns the
            // address of the table's own entry, which a later directory load can overwrite.
            uint8_t record[CD_FILE_RECORD_SIZE];
            Ram_CopyOut(ram, e, record, sizeof(record));
            Ram_CopyIn(ram, out, record, sizeof(record));
            if (MessageLevel(ram) > 1) GamePrintf_Host(ram, "%s: found", pathAddress);
            return leave(e);
        }
    }
    if (MessageLevel(ram) > 0) GamePrintf_Host(ram, "%s: not found", pathAddress);
    leave(0);
}

// The lookup changes A0 and A1, so both are set for each attempt. With attempts of 0 or less
// nothing is looked up and the result is 0.
uint32_t Cd_FindDiscFileRetry(uint8_t* ram, CpuState& cpu, uint32_t record, uint32_t path, int attempts) {
    for (int i = 0; i < attempts; ++i) {
        cpu[A0] = record;
        cpu[A1] = path;
        FindDiscFile(ram, cpu);
        if (cpu[V0] != 0) return cpu[V0];
    }
    Core_Log("[CD] File '%s' not found after %d attempts\n", Ram_ReadString(ram, path, PATH_MAX_CHARS).c_str(), attempts);
    cpu[V0] = 0;
    return 0;
}

DM_ROUTINES(
    DM_ROUTINE(0x8004F4AC, FindDiscFile),
    DM_ROUTINE(0x8004F794, Cd_NameEquals12),
    DM_ROUTINE(0x8004F7B8, Cd_LoadPathTable),
    DM_ROUTINE(0x8004FAAC, Cd_FindDirectory),
    DM_ROUTINE(0x8004FB58, Cd_LoadDirectory),
    DM_ROUTINE(0x8004FE14, Cd_ReadSectorsAt),
    DM_ROUTINE(0x8004FE80, Cd_CopyBytes));
