#include "core/disc_image.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <set>
#include <strings.h>
#include <vector>

#include "core/console_ram.h"
#include "core/core_log.h"

FILE* DiscImageFile = nullptr;

namespace {
uint64_t g_imageBytes = 0;
int g_openError = 0;
// The end of the good image's file system, once examined: a sector below it
// that cannot be read is damage, not a position past what the disc holds.
uint32_t g_directoryEnd = 0;
DiscFailureFn g_failureHandler = nullptr;
}  // namespace

bool Disc_Open(const char* path) {
    Disc_Close();
    DiscImageFile = std::fopen(path, "rb");
    if (!DiscImageFile) {
        g_openError = errno;
        return false;
    }
    g_openError = 0;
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
    g_directoryEnd = 0;
}

uint32_t Disc_SectorCount() {
    if (!DiscImageFile) return 0;
    // A last sector whose data bytes are all present counts; its EDC/ECC
    // tail may be missing.
    uint64_t n = g_imageBytes / RAW_SECTOR_SIZE;
    if (g_imageBytes - n * RAW_SECTOR_SIZE >= SECTOR_DATA_OFFSET + SECTOR_DATA_SIZE) ++n;
    return n > 0xFFFFFFFFu ? 0xFFFFFFFFu : uint32_t(n);
}

namespace {
bool ReadSectorQuietly(uint32_t lba, uint8_t* dst) {
    if (!DiscImageFile) return false;
    uint64_t off = Disc_SectorOffset(lba);
    if (off >= g_imageBytes) return false;
    if (fseeko(DiscImageFile, off_t(off), SEEK_SET) != 0) return false;
    size_t got = std::fread(dst, 1, SECTOR_DATA_SIZE, DiscImageFile);
    return got == SECTOR_DATA_SIZE;
}
}  // namespace

bool Disc_ReadSector(uint32_t lba, uint8_t* dst) {
    if (ReadSectorQuietly(lba, dst)) return true;
    if (lba < g_directoryEnd) Disc_Fail(DiscFailure{false, lba, nullptr});
    return false;
}

void Disc_SetFailureHandler(DiscFailureFn handler) { g_failureHandler = handler; }

void Disc_Fail(const DiscFailure& failure) {
    if (g_failureHandler) g_failureHandler(failure);
}

namespace {

// A directory's bytes, as far as the image really goes and never more than a
// sane directory's size (the image is outside input).
constexpr uint32_t MAX_DIRECTORY_BYTES = 1u << 20;
std::vector<uint8_t> ReadDirectory(uint32_t lba, uint32_t length, uint32_t& usable) {
    uint32_t sectors = length / SECTOR_DATA_SIZE + (length % SECTOR_DATA_SIZE ? 1 : 0);
    uint32_t imageSectors = Disc_SectorCount();
    if (lba >= imageSectors) sectors = 0;
    else if (sectors > imageSectors - lba) sectors = imageSectors - lba;
    if (sectors > MAX_DIRECTORY_BYTES / SECTOR_DATA_SIZE) sectors = MAX_DIRECTORY_BYTES / SECTOR_DATA_SIZE;
    usable = length < sectors * SECTOR_DATA_SIZE ? length : sectors * SECTOR_DATA_SIZE;
    std::vector<uint8_t> dir(size_t(sectors) * SECTOR_DATA_SIZE, 0);
    for (uint32_t i = 0; i < sectors; ++i) ReadSectorQuietly(lba + i, dir.data() + size_t(i) * SECTOR_DATA_SIZE);
    return dir;
}

// Calls fn(record) for each well-formed record of a directory.
template <typename Fn>
void EachRecord(const std::vector<uint8_t>& dir, uint32_t len, Fn fn) {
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
        if (33 + uint32_t(dir[pos + 32]) <= recLen) fn(dir.data() + pos);
        pos += recLen;
    }
}

bool ReadVolumeDescriptor(uint8_t* pvd) {
    return ReadSectorQuietly(16, pvd) && std::memcmp(pvd + 1, "CD001", 5) == 0;
}

DiscFileInfo FindInRoot(const char* name) {
    DiscFileInfo found{false, 0, 0};
    uint8_t pvd[SECTOR_DATA_SIZE] = {};
    if (!ReadVolumeDescriptor(pvd)) return found;
    uint32_t len = 0;
    std::vector<uint8_t> dir = ReadDirectory(Buf_Read32(pvd + 156 + 2), Buf_Read32(pvd + 156 + 10), len);
    EachRecord(dir, len, [&](const uint8_t* rec) {
        if (found.found) return;
        std::string entry(reinterpret_cast<const char*>(rec + 33), rec[32]);
        size_t semi = entry.find(';');
        if (semi != std::string::npos) entry.resize(semi);
        if (strcasecmp(entry.c_str(), name) == 0) found = DiscFileInfo{true, Buf_Read32(rec + 2), Buf_Read32(rec + 10)};
    });
    return found;
}

// One past the last sector any record of the file system takes, walking
// folders to a depth of 8, each folder once and at most 4096 of them or
// 64 MB of folders in all (a damaged image's loops of folders end there).
uint32_t DirectoryEnd(uint32_t rootLba, uint32_t rootLen) {
    constexpr int MAX_DEPTH = 8;
    constexpr size_t MAX_FOLDERS = 4096;
    constexpr uint64_t MAX_FOLDER_BYTES = 64u << 20;
    struct Folder {
        uint32_t lba, len;
        int depth;
    };
    std::vector<Folder> todo{{rootLba, rootLen, 0}};
    std::set<uint32_t> visited;
    uint64_t read = 0;
    auto extentEnd = [](uint32_t lba, uint32_t size) {
        return uint64_t(lba) + (uint64_t(size) + SECTOR_DATA_SIZE - 1) / SECTOR_DATA_SIZE;
    };
    uint64_t end = extentEnd(rootLba, rootLen);
    while (!todo.empty() && visited.size() < MAX_FOLDERS && read < MAX_FOLDER_BYTES) {
        Folder f = todo.back();
        todo.pop_back();
        if (!visited.insert(f.lba).second) continue;
        uint32_t len = 0;
        std::vector<uint8_t> dir = ReadDirectory(f.lba, f.len, len);
        read += dir.size();
        EachRecord(dir, len, [&](const uint8_t* rec) {
            const uint32_t lba = Buf_Read32(rec + 2), size = Buf_Read32(rec + 10);
            const uint8_t nameLen = rec[32];
            // "." and ".." (names 0 and 1) are the folder and its parent.
            if (nameLen == 1 && rec[33] <= 1) return;
            end = std::max(end, extentEnd(lba, size));
            if ((rec[25] & 2) != 0 && f.depth + 1 < MAX_DEPTH && todo.size() < MAX_FOLDERS)
                todo.push_back({lba, size, f.depth + 1});
        });
    }
    return end > 0xFFFFFFFFu ? 0xFFFFFFFFu : uint32_t(end);
}

}  // namespace

DiscReport Disc_Examine() {
    DiscReport r{DISC_OK, g_openError, g_imageBytes, Disc_SectorCount(), 0};
    g_directoryEnd = 0;
    if (!DiscImageFile) {
        r.problem = g_openError == ENOENT ? DISC_MISSING : DISC_UNOPENABLE;
        return r;
    }
    if (g_imageBytes == 0) {
        r.problem = DISC_EMPTY;
        return r;
    }
    uint8_t pvd[SECTOR_DATA_SIZE] = {};
    if (!ReadVolumeDescriptor(pvd)) {
        // The same volume descriptor in a file of bare 2048-byte sectors.
        uint8_t id[6] = {};
        bool iso = fseeko(DiscImageFile, off_t(16 * SECTOR_DATA_SIZE), SEEK_SET) == 0 &&
                   std::fread(id, 1, 6, DiscImageFile) == 6 && std::memcmp(id + 1, "CD001", 5) == 0;
        r.problem = iso ? DISC_ISO_SECTORS : DISC_NOT_AN_IMAGE;
        return r;
    }
    r.directoryEnd = DirectoryEnd(Buf_Read32(pvd + 156 + 2), Buf_Read32(pvd + 156 + 10));
    DiscFileInfo exe = FindInRoot("GAME.EXE");
    uint8_t header[SECTOR_DATA_SIZE] = {};
    if (!exe.found) r.problem = DISC_NO_GAME_EXE;
    else if (r.directoryEnd > r.sectors) r.problem = DISC_CUT_SHORT;
    else if (!ReadSectorQuietly(exe.lba, header) || std::memcmp(header, "PS-X EXE", 8) != 0)
        r.problem = DISC_NOT_AN_EXECUTABLE;
    if (r.problem == DISC_OK) g_directoryEnd = r.directoryEnd;
    return r;
}

DiscFileInfo Disc_FindRootFile(const char* name) {
    DiscFileInfo none{false, 0, 0};
    if (!DiscImageFile) return none;
    uint8_t pvd[SECTOR_DATA_SIZE] = {};
    if (!ReadVolumeDescriptor(pvd)) {
        Core_Log("[CD] Not a valid ISO9660 image\n");
        return none;
    }
    DiscFileInfo f = FindInRoot(name);
    if (f.found) Core_Log("[CD] Found '%s' at LBA=%d size=%d\n", name, int(f.lba), int(f.size));
    else Core_Log("[CD] File '%s' not found\n", name);
    return f;
}

DiscFileInfo Disc_FindGameExe() { return Disc_FindRootFile("GAME.EXE"); }
