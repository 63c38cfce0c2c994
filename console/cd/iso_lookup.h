// The console CD library's ISO 9660 lookup of files by path: the volume
// descriptor, the first sector of the path table (up to 128 directories)
// and the first sector of one directory at a time (up to 64 files).
#pragma once
#include "core/cpu_state.h"

constexpr uint32_t CD_SECTOR_BUFFER = 0x800780B4;   // 2048 bytes
constexpr uint32_t CD_DIR_TABLE = 0x80076AB4;       // 128 records of 44 bytes
constexpr uint32_t CD_DIR_RECORD_SIZE = 44;
constexpr uint32_t CD_DIR_NAME_ROOM = 32;
constexpr uint32_t CD_MAX_DIRECTORIES = 128;
constexpr uint32_t CD_FILE_TABLE = 0x800764B4;      // 64 records of 24 bytes
constexpr uint32_t CD_FILE_RECORD_SIZE = 24;
constexpr uint32_t CD_FILE_NAME_ROOM = 16;
constexpr uint32_t CD_MAX_FILES = 64;
constexpr uint32_t CD_CACHED_DIRECTORY = 0x8006F7B4;
constexpr uint32_t CD_TABLE_VOLUME = 0x8006F7B8;
constexpr uint32_t CD_NAME_SELF = 0x800131A0;       // name of record 0 (game data)
constexpr uint32_t CD_NAME_PARENT = 0x800131A4;     // name of record 1 (game data)
constexpr uint32_t CD_MAX_PATH_DIRECTORIES = 7;     // the empty root part and six names

void FindDiscFile(uint8_t* ram, CpuState& cpu);
void Cd_NameEquals12(uint8_t* ram, CpuState& cpu);
void Cd_LoadPathTable(uint8_t* ram, CpuState& cpu);
void Cd_FindDirectory(uint8_t* ram, CpuState& cpu);
void Cd_LoadDirectory(uint8_t* ram, CpuState& cpu);
void Cd_ReadSectorsAt(uint8_t* ram, CpuState& cpu);
void Cd_CopyBytes(uint8_t* ram, CpuState& cpu);

// Bounded retries of a lookup for a file the caller needs: at most
// attempts calls of FindDiscFile; a lookup that never finds the file logs
// "[CD] File '%s' not found after %d attempts" and gives 0.
uint32_t Cd_FindDiscFileRetry(uint8_t* ram, CpuState& cpu, uint32_t record, uint32_t path, int attempts);
constexpr int CD_FIND_RETRY_LIMIT = 10;
