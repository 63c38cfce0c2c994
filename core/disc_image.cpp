#include "core/disc_image.h"

#include <cstring>
#include <strings.h>
#include <vector>

#include "core/console_ram.h"
#include "core/core_log.h"

FILE* DiscImageFile = nullptr;

namespace {
uint64_t g_imageBytes = 0;
}  // namespace

bool Disc_Open(const char* path) {
    Disc_Close();
    DiscImageFile = std::fopen(path, "rb");
    if (!DiscImageFile) return false;
    if (fseeko(DiscImageFile, 0, SEEK_END) == 0) {
        off_t end = ftello(DiscImageFile);
        g_imageBytes = end > 0 ? uint64_t(end) : 0;
    }
    return true;
}

void Disc_Close() {
    if (DiscImageFile) std::fclose(DiscImageFile);
    DiscImageFile = nullptr;
    g_imageBytes = 0;
}

uint32_t Disc_SectorCount() {
    if (!DiscImageFile) return 0;
    // A last sector whose data bytes are all present counts; its EDC/ECC
    // tail may be missing.
    uint64_t n = g_imageBytes / RAW_SECTOR_SIZE;
    if (g_imageBytes - n * RAW_SECTOR_SIZE >= SECTOR_DATA_OFFSET + SECTOR_DATA_SIZE) ++n;
    return n > 0xFFFFFFFFu ? 0xFFFFFFFFu : uint32_t(n);
}

bool Disc_ReadSector(uint32_t lba, uint8_t* dst) {
    if (!DiscImageFile) return false;
    uint64_t off = Disc_SectorOffset(lba);
    if (off >= g_imageBytes) return false;
    if (fseeko(DiscImageFile, off_t(off), SEEK_SET) != 0) return false;
    size_t got = std::fread(dst, 1, SECTOR_DATA_SIZE, DiscImageFile);
    return got == SECTOR_DATA_SIZE;
}

DiscFileInfo Disc_FindRootFile(const char* name) {
    DiscFileInfo none{false, 0, 0};
    if (!DiscImageFile) return none;

    uint8_t pvd[SECTOR_DATA_SIZE] = {};
    if (!Disc_ReadSector(16, pvd) || std::memcmp(pvd + 1, "CD001", 5) != 0) {
        Core_Log("[CD] Not a valid ISO9660 image\n");
        return none;
    }
    const uint8_t* root = pvd + 156;
    uint32_t rootLba = Buf_Read32(root + 2);
    uint32_t rootLen = Buf_Read32(root + 10);

    // The image is outside input: the directory is read only as far as the
    // image really goes, and never more than a sane directory's size.
    constexpr uint32_t MAX_ROOT_BYTES = 1u << 20;
    uint32_t sectors = rootLen / SECTOR_DATA_SIZE + (rootLen % SECTOR_DATA_SIZE ? 1 : 0);
    uint32_t imageSectors = Disc_SectorCount();
    if (rootLba >= imageSectors) sectors = 0;
    else if (sectors > imageSectors - rootLba) sectors = imageSectors - rootLba;
    if (sectors > MAX_ROOT_BYTES / SECTOR_DATA_SIZE) sectors = MAX_ROOT_BYTES / SECTOR_DATA_SIZE;
    uint32_t len = rootLen < sectors * SECTOR_DATA_SIZE ? rootLen : sectors * SECTOR_DATA_SIZE;

    std::vector<uint8_t> dir(size_t(sectors) * SECTOR_DATA_SIZE, 0);
    for (uint32_t i = 0; i < sectors; ++i) Disc_ReadSector(rootLba + i, dir.data() + size_t(i) * SECTOR_DATA_SIZE);

    uint32_t pos = 0;
    while (pos < len) {
        uint32_t recLen = dir[pos];
        if (recLen == 0) {
            pos = (pos / SECTOR_DATA_SIZE + 1) * SECTOR_DATA_SIZE;
            continue;
        }
        // A record must hold its fixed part and its name inside its sector.
        uint32_t sectorEnd = (pos / SECTOR_DATA_SIZE + 1) * SECTOR_DATA_SIZE;
        if (recLen < 34 || pos + recLen > sectorEnd) {
            pos = sectorEnd;
            continue;
        }
        const uint8_t* rec = dir.data() + pos;
        uint32_t nameLen = rec[32];
        if (33 + nameLen <= recLen) {
            std::string entry(reinterpret_cast<const char*>(rec + 33), nameLen);
            size_t semi = entry.find(';');
            if (semi != std::string::npos) entry.resize(semi);
            if (strcasecmp(entry.c_str(), name) == 0) {
                uint32_t lba = Buf_Read32(rec + 2);
                uint32_t size = Buf_Read32(rec + 10);
                Core_Log("[CD] Found '%s' at LBA=%d size=%d\n", name, int(lba), int(size));
                return DiscFileInfo{true, lba, size};
            }
        }
        pos += recLen;
    }
    Core_Log("[CD] File '%s' not found\n", name);
    return none;
}

DiscFileInfo Disc_FindGameExe() { return Disc_FindRootFile("GAME.EXE"); }
