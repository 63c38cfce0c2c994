// The raw disc image: 2352-byte sectors whose 2048 data bytes start at byte
// 24, and the ISO 9660 root-directory lookup of the console executable.
#pragma once
#include <cstdint>
#include <cstdio>
#include <string>

constexpr uint32_t RAW_SECTOR_SIZE = 2352;
constexpr uint32_t SECTOR_DATA_SIZE = 2048;
constexpr uint32_t SECTOR_DATA_OFFSET = 24;

// "Duskmoor.bin", opened "rb" by main and kept open for the whole run.
extern FILE* DiscImageFile;

// Opens path as the disc image (closing an earlier one); false when it
// cannot be opened (Disc_Examine says why).
bool Disc_Open(const char* path);
void Disc_Close();

// What is wrong with the open disc image, as far as can be told before the
// game runs, for the person who put it there.
enum DiscProblem {
    DISC_OK,
    DISC_MISSING,           // no such file
    DISC_UNOPENABLE,        // there, but it cannot be opened (openError)
    DISC_EMPTY,             // 0 bytes
    DISC_NOT_AN_IMAGE,      // no ISO 9660 volume descriptor at sector 16
    DISC_ISO_SECTORS,       // an ISO 9660 image of 2048-byte sectors, not the raw image
    DISC_NO_GAME_EXE,       // a CD image whose root directory has no GAME.EXE
    DISC_NOT_AN_EXECUTABLE, // its GAME.EXE is no "PS-X EXE"
    DISC_CUT_SHORT,         // its directory places files past the file's end
};
struct DiscReport {
    DiscProblem problem;
    int openError;          // errno of the failed open
    uint64_t bytes;         // the file's size
    uint32_t sectors;       // the whole sectors it holds
    uint32_t directoryEnd;  // one past the last sector its directory gives a file or folder
};
// Looks the open image over without a line of output: the volume
// descriptor, GAME.EXE and its signature, and every directory of the file
// system (bounded in depth and size) for the sectors its files take.
DiscReport Disc_Examine();

// A disc image that fails the game in play: sectors its own directory places
// in the image could not be read (the file was cut or changed since the
// start, or the drive under it fails), or a file the game cannot do without
// is not on it.
struct DiscFailure {
    bool missingFile;   // false: a sector could not be read
    uint32_t lba;       // the sector
    const char* name;   // the missing file's path
};
// What the program does then (report the damage to the player and end);
// none, the start value: the read fails and the caller goes on. A read
// fails this way only for a sector below the directory end Disc_Examine
// found in a good image.
using DiscFailureFn = void (*)(const DiscFailure& failure);
void Disc_SetFailureHandler(DiscFailureFn handler);
// Hands a failure to the handler, if one is set (which need not return).
void Disc_Fail(const DiscFailure& failure);

// A sector whose EDC tells it was damaged since the disc was mastered gets
// one line naming the file it belongs to and the sector: "[CD] Sector %u of
// %s is damaged: corrected by its ECC" when its P and Q parity mend it (the
// read then gives the mended bytes), "[CD] Sector %u of %s is damaged beyond
// correction: read as it is" when they cannot (the read gives the bytes as
// they are, and the game goes on with them). Sectors written without an EDC
// (zero) are taken as they are.
//
// The first damage beyond correction of a run is also handed to the damage
// handler (the program shows the player its error box), from the main
// thread, once; none, the start value: only the line. Setting a handler
// starts a new run's count.
using DiscDamageFn = void (*)(uint32_t lba, const char* owner);
void Disc_SetDamageHandler(DiscDamageFn handler);

// What sector lba of the open image belongs to, from its directory: a file
// by its path as stored ("\DATA\A.BIN;1"), a folder ("the folder
// \DATA\"), or the disc's system area or file system.
std::string Disc_SectorOwner(uint32_t lba);

// Checks every sector of the open image once, in the background, with the
// same lines (a damaged sector is named once, whichever check meets it
// first); a damage beyond correction is handed to the damage handler at the
// next sector read of the main thread. An image already checked whole and
// found mendable is not checked again: recordPath remembers its size and
// time of change. Disc_Close stops the check.
void Disc_StartFullCheck(const char* recordPath);
// Waits for the background check to end (for tests and tools).
void Disc_WaitFullCheck();

// File offset of sector lba's data bytes. 64-bit: a large image's offsets
// pass 4 GB long before its sector numbers pass 2^31.
inline uint64_t Disc_SectorOffset(uint32_t lba) { return uint64_t(lba) * RAW_SECTOR_SIZE + SECTOR_DATA_OFFSET; }

// Number of whole sectors the open image holds (0 without an image).
uint32_t Disc_SectorCount();

// Reads the 2048 data bytes of sector lba into dst, checked and mended as
// above. A sector past the end, or cut short by the end of the file, leaves
// the missing bytes of dst as they were and returns false; one that the
// examined image's directory places in it is also handed to the failure
// handler (above).
bool Disc_ReadSector(uint32_t lba, uint8_t* dst);

struct DiscFileInfo {
    bool found;
    uint32_t lba;
    uint32_t size;
};

// Looks name up in the ISO 9660 root directory (case ignored, ";1" version
// suffix cut). Prints "[CD] Not a valid ISO9660 image" when sector 16 is not
// a volume descriptor; prints the "[CD] Found" or "[CD] File ... not found"
// line.
DiscFileInfo Disc_FindRootFile(const char* name);
DiscFileInfo Disc_FindGameExe();
