// The game's seven archives: found by name at start-up and registered in the
// ArchiveTable; from then on a file is named by (archive, index) and found by
// arithmetic on the archive's sector-offset table. Queued and synchronous
// loads, loads by name, the talk files and the per-language data.
#pragma once
#include <cstdint>

#include "core/cpu_state.h"

// ArchiveTable: 7 ArchiveEntry records of 12 bytes.
constexpr uint32_t ARCHIVE_TABLE = 0x801BA84C;
constexpr uint32_t ARCHIVE_ENTRY_SIZE = 12;
constexpr uint32_t ARCHIVE_COUNT = 7;
constexpr uint32_t ARCHIVE_OFFSETS = 0;   // u32 console address of the u16 offset table (a GameHeap block)
constexpr uint32_t ARCHIVE_POSITION = 4;  // CdPos of the archive's first sector
constexpr uint32_t ARCHIVE_BYTES = 8;     // u32 file size from its directory record
// The first sector holds the count and n + 1 offsets: 2 + 2 (n + 1) bytes.
constexpr uint32_t ARCHIVE_MAX_MEMBERS = 1022;

constexpr uint32_t ArchiveEntry(uint32_t archive) { return ARCHIVE_TABLE + ARCHIVE_ENTRY_SIZE * archive; }

// TalkFileTable: six directory records, two per language (2L talk, 2L + 1
// pictures), which archives 3 and 6 are pointed at for language L.
constexpr uint32_t TALK_FILE_TABLE = 0x8019E630;
constexpr uint32_t TALK_FILE_COUNT = 6;

// GAME.EXE data: the path prefix (4 characters and its zero) and suffix, the
// names and the game messages of the lookups.
constexpr uint32_t PATH_PREFIX = 0x80076318;
constexpr uint32_t PATH_PREFIX_ROOM = 5;
constexpr uint32_t PATH_SUFFIX = 0x80076320;
// The archive names: seven 12-byte strings in the order the start-up
// registers the archives (0, 3, 4, 5, 2, 1, 6), so the name of the archive
// registered k-th stands at ARCHIVE_NAMES + 12 k, whatever its number.
constexpr uint32_t ARCHIVE_NAMES = 0x80011000;
constexpr uint32_t ARCHIVE_NAME_ROOM = 12;
constexpr uint32_t TALK_FILE_NAMES = 0x800110B0;  // 6 x 20 bytes
constexpr uint32_t TALK_FILE_NAME_ROOM = 20;
constexpr uint32_t LANGUAGE_IMAGE_NAMES = 0x8001115C;  // 3 x 10 bytes
constexpr uint32_t LANGUAGE_IMAGE_NAME_ROOM = 10;
constexpr uint32_t MSG_ARCHIVE_NOT_FOUND = 0x80011074;  // path, 2048
constexpr uint32_t MSG_ARCHIVE_INDEX = 0x80011098;      // n x 2 + 2
constexpr uint32_t MSG_TALK_NOT_FOUND = 0x80011128;     // path
constexpr uint32_t MSG_TALK_FOUND = 0x80011144;         // path
constexpr uint32_t MSG_LANGUAGE_INDEX = 0x8001117C;     // n x 2 + 2

// A file the game cannot go on without is looked up this many times; then
// the program ends with an "[ERROR]" line naming it and exit code 1 (the
// console looked for it for ever).
constexpr int REQUIRED_FILE_TRIES = 3;

void LoadFileByIndex(uint8_t* ram, CpuState& cpu);         // a0 archive, a1 name
void Archive_Locate(uint8_t* ram, CpuState& cpu);          // a0 archive, a1 index, a2 CdPos* or 0; v0 bytes
void Archive_FileSize(uint8_t* ram, CpuState& cpu);        // a0 archive, a1 index; v0 bytes
void Archive_QueueLoad(uint8_t* ram, CpuState& cpu);       // a0 archive, a1 index, a2 destination, a3 routine
void Archive_QueueCallback(uint8_t* ram, CpuState& cpu);   // the same as command 48
void Archive_QueueImageStream(uint8_t* ram, CpuState& cpu);  // a0 archive, a1 index, a2 staging, a3 routine
void Archive_QueueImageFile(uint8_t* ram, CpuState& cpu);  // a0 archive, a1 index
void Archive_ReadSync(uint8_t* ram, CpuState& cpu);        // a0 archive, a1 index, a2 destination; v0 0
void Cd_ReadSectorsSync(uint8_t* ram, CpuState& cpu);      // a0 CdPos*, a1 destination, a2 sectors; v0 1
void Cd_ReadFoundFile(uint8_t* ram, CpuState& cpu);        // a0 destination, a1 directory record, a2 bytes (0: all)
void LoadFileByName(uint8_t* ram, CpuState& cpu);          // a0 name; v0 block or 0
void LoadTalkFiles(uint8_t* ram, CpuState& cpu);
void LoadLanguageData(uint8_t* ram, CpuState& cpu);
void CopyWords(uint8_t* ram, CpuState& cpu);               // a0 destination, a1 source, a2 count; v0 source end
void CopyHalfwords(uint8_t* ram, CpuState& cpu);           // the same in halfwords
void FillWords(uint8_t* ram, CpuState& cpu);               // a0 destination, a1 value, a2 count; v0 destination end

// Members the registered index of an archive names (host bookkeeping kept by
// the registration; an archive not registered in this run has none).
uint32_t Archive_MemberCount(uint32_t archive);
