// Our writer of the game's archive files: the first sector holds a u16
// member count n and n + 1 u16 sector offsets (little-endian, from byte 2);
// member i fills sectors offset[i] .. offset[i + 1] - 1, counted from the
// archive's first sector, padded with zeros to whole sectors.
#pragma once
#include <cstdint>
#include <vector>

namespace tools {

constexpr uint32_t ARCHIVE_SECTOR = 2048;
// The index must fit the first sector: 2 + 2 x (n + 1) bytes.
constexpr uint32_t ARCHIVE_MAX_MEMBERS = (ARCHIVE_SECTOR - 2) / 2 - 1;  // 1022

using ArchiveMembers = std::vector<std::vector<uint8_t>>;

// The sector offsets of an archive of these members (n + 1 entries; the
// first member starts in sector 1, after the index).
std::vector<uint16_t> ArchiveOffsets(const ArchiveMembers& members);

// The whole file. Throws std::length_error for more than 1022 members or an
// archive past 65535 sectors (the offsets are halfwords).
std::vector<uint8_t> BuildArchive(const ArchiveMembers& members);

}  // namespace tools
