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
// cannot be opened.
bool Disc_Open(const char* path);
void Disc_Close();

// File offset of sector lba's data bytes. 64-bit: a large image's offsets
// pass 4 GB long before its sector numbers pass 2^31.
inline uint64_t Disc_SectorOffset(uint32_t lba) { return uint64_t(lba) * RAW_SECTOR_SIZE + SECTOR_DATA_OFFSET; }

// Number of whole sectors the open image holds (0 without an image).
uint32_t Disc_SectorCount();

// Reads the 2048 data bytes of sector lba into dst. A sector past the end,
// or cut short by the end of the file, leaves the missing bytes of dst as
// they were and returns false.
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
