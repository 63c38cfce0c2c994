/*
 * Lays members out in whole sectors behind a one-sector index. ArchiveOffsets does the sizing and
 * the limit checks, and BuildArchive relies on its last offset for the length of the file.
 */
#include "tools/lib/archive_writer.h"

#include <stdexcept>

namespace tools {

namespace {
uint32_t Sectors(size_t bytes) { return uint32_t((bytes + ARCHIVE_SECTOR - 1) / ARCHIVE_SECTOR); }
}  // namespace

std::vector<uint16_t> ArchiveOffsets(const ArchiveMembers& members) {
    if (members.size() > ARCHIVE_MAX_MEMBERS) throw std::length_error("archive: more members than its index holds");
    std::vector<uint16_t> offsets;
    uint32_t at = 1;
    offsets.push_back(uint16_t(at));
    for (const auto& m : members) {
        // An empty member adds no sectors, so its offset equals the next one. Members of 2049, 0
        // and 1 bytes give offsets 1, 3, 3, 4.
        at += Sectors(m.size());
        // Checked while still 32 bits wide, before the cast could wrap it.
        if (at > 0xFFFF) throw std::length_error("archive: past 65535 sectors");
        offsets.push_back(uint16_t(at));
    }
    return offsets;
}

std::vector<uint8_t> BuildArchive(const ArchiveMembers& members) {
    std::vector<uint16_t> offsets = ArchiveOffsets(members);
    std::vector<uint8_t> out(size_t(offsets.back()) * ARCHIVE_SECTOR, 0);
    uint16_t n = uint16_t(members.size());
    out[0] = uint8_t(n);
    out[1] = uint8_t(n >> 8);
    for (size_t i = 0; i < offsets.size(); ++i) {
        out[2 + 2 * i] = uint8_t(offsets[i]);
        out[3 + 2 * i] = uint8_t(offsets[i] >> 8);
    }
    for (size_t i = 0; i < members.size(); ++i)
        std::copy(members[i].begin(), members[i].end(), out.begin() + long(offsets[i]) * ARCHIVE_SECTOR);
    return out;
}

}  // namespace tools
