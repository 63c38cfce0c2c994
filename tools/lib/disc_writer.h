// Our disc-image writer: an ISO 9660 file system in 2048-byte sectors, and
// its raw form of 2352-byte Mode 2 Form 1 sectors as the console's discs
// are dumped.
#pragma once
#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace tools {

constexpr uint32_t ISO_SECTOR = 2048;
constexpr uint32_t RAW_SECTOR = 2352;

struct IsoFile {
    std::string path;           // "GAME.EXE" or "DATA/MAPS/MAP01.BIN"; folders are made as needed
    std::vector<uint8_t> data;
    uint32_t lba = 0;           // 0: placed after the file system's own sectors
};

struct IsoOptions {
    std::string volumeId = "DUSKMOOR";
    bool versionSuffix = true;   // names stored as "NAME.EXT;1"
    bool lowerCaseNames = false; // names stored in lower case (not strict ISO, but readers meet it)
};

struct IsoEntry {
    uint32_t lba;
    uint32_t size;
    bool isDirectory;
};

struct IsoImage {
    std::vector<uint8_t> sectors;              // the image, 2048 bytes a sector
    std::map<std::string, IsoEntry> entries;   // by path as given (folders too, "" = root)
};

// Builds the file system: system area, primary volume descriptor at sector
// 16, terminator, L and M path tables, directories (records never cross a
// sector; "." and ".." first, names sorted), then the files.
IsoImage BuildIso(const std::vector<IsoFile>& files, const IsoOptions& options = {});

// Wraps 2048-byte sectors into raw Mode 2 Form 1 sectors: sync, BCD header
// (sector + 150 frames of lead-in, mode 2), the doubled subheader, the data
// at byte 24, its EDC and its P and Q parity, as a pressed disc carries them.
std::vector<uint8_t> WrapIsoToRaw(const std::vector<uint8_t>& iso);

// One raw sector's 2352 bytes for data block lba (Mode 2 Form 1, as above).
void WriteRawSector(uint8_t* out, uint32_t lba, const uint8_t* data2048);
// The same block as a Mode 1 sector: sync, header (mode 1), the data at byte
// 16, its EDC over bytes 0-2063, eight zero bytes, the P and Q parity.
void WriteRawMode1Sector(uint8_t* out, uint32_t lba, const uint8_t* data2048);

bool ReadFileBytes(const std::string& path, std::vector<uint8_t>& out);
bool WriteFileBytes(const std::string& path, const std::vector<uint8_t>& bytes);

}  // namespace tools
