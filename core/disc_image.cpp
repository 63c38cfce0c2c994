#include "core/disc_image.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <mutex>
#include <set>
#include <strings.h>
#include <thread>
#include <vector>

#include "core/console_ram.h"
#include "core/core_log.h"
#include "core/sector_check.h"

FILE* DiscImageFile = nullptr;

namespace {
std::string g_imagePath;
uint64_t g_imageBytes = 0;
int g_openError = 0;
// The end of the good image's file system, once examined: a sector below it
// that cannot be read is damage, not a position past what the disc holds.
uint32_t g_directoryEnd = 0;
DiscFailureFn g_failureHandler = nullptr;

// Every extent the file system's records give, with what it is: a file by
// its path as stored, or a folder.
struct Extent {
    uint32_t lba;
    uint64_t end;  // one past its last sector
    bool folder;
    std::string owner;
};

// ---- Damaged sectors ---------------------------------------------------------

// Shared by the main thread's reads and the whole-image check.
std::mutex g_damageMutex;
std::set<uint32_t> g_damageNamed;  // sectors whose line is out, this image
std::vector<Extent> g_owners;      // the image's extents, for the lines
bool g_ownersKnown = false;
DiscDamageFn g_damageHandler = nullptr;
bool g_damageReported = false;  // the run's report is made
bool g_damagePending = false;   // a damage beyond correction waits for it
uint32_t g_pendingLba = 0;
std::string g_pendingOwner;

void ForgetDamage() {
    std::lock_guard<std::mutex> lock(g_damageMutex);
    g_damageNamed.clear();
    g_owners.clear();
    g_ownersKnown = false;
    g_damagePending = false;
}

constexpr uint32_t FIRST_DESCRIPTOR_SECTOR = 16;

// With g_damageMutex held. The first file whose extent holds the sector,
// else the first folder's (a damaged directory may place a file over a
// folder: the file is the more telling name).
std::string OwnerLocked(uint32_t lba) {
    const Extent* folder = nullptr;
    for (const Extent& e : g_owners) {
        if (lba < e.lba || lba >= e.end) continue;
        if (!e.folder) return e.owner;
        if (!folder) folder = &e;
    }
    if (folder) return folder->owner;
    return lba < FIRST_DESCRIPTOR_SECTOR ? "the disc's system area" : "the disc's file system";
}

// One line per damaged sector of the image, whichever check meets it first;
// the first damage beyond correction waits for the main thread's report.
void NoteDamage(uint32_t lba, bool corrected) {
    std::lock_guard<std::mutex> lock(g_damageMutex);
    if (!g_damageNamed.insert(lba).second) return;
    const std::string owner = OwnerLocked(lba);
    if (corrected) {
        Core_Log("[CD] Sector %u of %s is damaged: corrected by its ECC\n", lba, owner.c_str());
        return;
    }
    Core_Log("[CD] Sector %u of %s is damaged beyond correction: read as it is\n", lba, owner.c_str());
    if (!g_damageReported && !g_damagePending) {
        g_damagePending = true;
        g_pendingLba = lba;
        g_pendingOwner = owner;
    }
}

// On the main thread: the run's one report of a damage beyond correction.
void ReportPendingDamage() {
    DiscDamageFn handler;
    uint32_t lba;
    std::string owner;
    {
        std::lock_guard<std::mutex> lock(g_damageMutex);
        if (!g_damagePending) return;
        g_damagePending = false;
        g_damageReported = true;
        handler = g_damageHandler;
        lba = g_pendingLba;
        owner = g_pendingOwner;
    }
    if (handler) handler(lba, owner.c_str());
}

// ---- Reading sectors -------------------------------------------------------

struct SectorRead {
    uint32_t dataBytes;  // of the 2048 (fewer where the file ends)
    SectorVerdict verdict;
};

// Sector lba's raw bytes, checked and mended where its ECC can, and as many
// of its data bytes as the image holds copied to dst. A sector whose tail
// the file's end cuts off has no whole check and is taken as it is.
SectorRead ReadChecked(uint32_t lba, uint8_t* dst) {
    SectorRead r{0, SECTOR_NO_EDC};
    if (!DiscImageFile) return r;
    const uint64_t start = uint64_t(lba) * RAW_SECTOR_SIZE;
    if (start + SECTOR_DATA_OFFSET >= g_imageBytes) return r;
    if (fseeko(DiscImageFile, off_t(start), SEEK_SET) != 0) return r;
    uint8_t raw[RAW_SECTOR_BYTES];
    const size_t got = std::fread(raw, 1, RAW_SECTOR_BYTES, DiscImageFile);
    if (got == RAW_SECTOR_BYTES) r.verdict = Sector_Check(raw);
    if (got > SECTOR_DATA_OFFSET) r.dataBytes = uint32_t(std::min<size_t>(got - SECTOR_DATA_OFFSET, SECTOR_DATA_SIZE));
    std::memcpy(dst, raw + SECTOR_DATA_OFFSET, r.dataBytes);
    return r;
}

// The look at the image's structures reads mended bytes without a line:
// the game's own read of the sector, or the whole-image check, names it.
bool ReadSectorQuietly(uint32_t lba, uint8_t* dst) { return ReadChecked(lba, dst).dataBytes == SECTOR_DATA_SIZE; }

// The names for the lines: the image's directory, read on the main thread
// when first needed (the start-up's look has read it already; the
// whole-image check starts after it).
void LearnOwners();

// ---- The whole-image check -------------------------------------------------

struct FullCheck {
    std::thread thread;
    std::atomic<bool> stop{false};
    void Wait() {
        if (thread.joinable()) thread.join();
    }
    void Stop() {
        stop = true;
        Wait();
        stop = false;
    }
    // At the process's end (an exit from inside the game) the check is
    // stopped before the records it uses go (they are built before it).
    ~FullCheck() { Stop(); }
};
FullCheck g_fullCheck;

// "<bytes> <seconds>.<nanoseconds>": the image's size and time of change.
std::string ImageStamp(const std::string& path) {
    struct stat st {};
    if (stat(path.c_str(), &st) != 0) return "";
    return std::to_string(uint64_t(st.st_size)) + " " + std::to_string(int64_t(st.st_mtim.tv_sec)) + "." +
           std::to_string(int64_t(st.st_mtim.tv_nsec)) + "\n";
}

std::string ReadSmallFile(const std::string& path) {
    FILE* f = std::fopen(path.c_str(), "rb");
    if (!f) return "";
    char buf[256];
    const size_t n = std::fread(buf, 1, sizeof buf, f);
    std::fclose(f);
    return std::string(buf, n);
}

// Reads the image through a handle of its own, about 1 MB at a time, told
// to the system as a read from start to end; an image read whole with
// nothing beyond correction is recorded as checked.
void CheckWholeImage(std::string image, std::string record, std::string stamp) {
    FILE* f = std::fopen(image.c_str(), "rb");
    if (!f) return;
    posix_fadvise(fileno(f), 0, 0, POSIX_FADV_SEQUENTIAL);
    constexpr uint32_t BATCH = 448;
    std::vector<uint8_t> buf(size_t(BATCH) * RAW_SECTOR_SIZE);
    bool beyond = false, whole = false;
    for (uint32_t lba = 0; !g_fullCheck.stop;) {
        const size_t got = std::fread(buf.data(), 1, buf.size(), f) / RAW_SECTOR_SIZE;
        for (size_t i = 0; i < got; ++i) {
            const SectorVerdict v = Sector_Check(buf.data() + i * RAW_SECTOR_SIZE);
            if (v == SECTOR_CORRECTED || v == SECTOR_DAMAGED) NoteDamage(lba + uint32_t(i), v == SECTOR_CORRECTED);
            beyond = beyond || v == SECTOR_DAMAGED;
        }
        lba += uint32_t(got);
        if (got < BATCH) {
            whole = std::feof(f) != 0;
            break;
        }
    }
    std::fclose(f);
    if (g_fullCheck.stop || !whole || beyond || ImageStamp(image) != stamp) return;
    if (FILE* out = std::fopen(record.c_str(), "wb")) {
        std::fputs(stamp.c_str(), out);
        std::fclose(out);
    }
}

}  // namespace

bool Disc_Open(const char* path) {
    Disc_Close();
    DiscImageFile = std::fopen(path, "rb");
    if (!DiscImageFile) {
        g_openError = errno;
        return false;
    }
    g_imagePath = path;
    g_openError = 0;
    if (fseeko(DiscImageFile, 0, SEEK_END) == 0) {
        off_t end = ftello(DiscImageFile);
        g_imageBytes = end > 0 ? uint64_t(end) : 0;
    }
    return true;
}

void Disc_Close() {
    g_fullCheck.Stop();
    if (DiscImageFile) std::fclose(DiscImageFile);
    DiscImageFile = nullptr;
    g_imagePath.clear();
    g_imageBytes = 0;
    g_directoryEnd = 0;
    ForgetDamage();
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
    const SectorRead r = ReadChecked(lba, dst);
    if (r.verdict == SECTOR_CORRECTED || r.verdict == SECTOR_DAMAGED) {
        LearnOwners();
        NoteDamage(lba, r.verdict == SECTOR_CORRECTED);
    }
    ReportPendingDamage();
    if (r.dataBytes == SECTOR_DATA_SIZE) return true;
    if (lba < g_directoryEnd) Disc_Fail(DiscFailure{false, lba, nullptr});
    return false;
}

void Disc_SetFailureHandler(DiscFailureFn handler) { g_failureHandler = handler; }

void Disc_Fail(const DiscFailure& failure) {
    if (g_failureHandler) g_failureHandler(failure);
}

void Disc_SetDamageHandler(DiscDamageFn handler) {
    std::lock_guard<std::mutex> lock(g_damageMutex);
    g_damageHandler = handler;
    g_damageReported = false;
    g_damagePending = false;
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

// A name from the image as a line can show it.
std::string Printable(const uint8_t* name, uint32_t len) {
    std::string s(reinterpret_cast<const char*>(name), len);
    for (char& c : s)
        if (c < 0x20 || c > 0x7E) c = '?';
    return s;
}

// Every extent of the file system, walking folders to a depth of 8, each
// folder once and at most 4096 of them or 64 MB of folders in all (a
// damaged image's loops of folders end there).
std::vector<Extent> WalkFileSystem(uint32_t rootLba, uint32_t rootLen) {
    constexpr int MAX_DEPTH = 8;
    constexpr size_t MAX_FOLDERS = 4096;
    constexpr uint64_t MAX_FOLDER_BYTES = 64u << 20;
    struct Folder {
        uint32_t lba, len;
        int depth;
        std::string path;
    };
    auto extentEnd = [](uint32_t lba, uint32_t size) {
        return uint64_t(lba) + (uint64_t(size) + SECTOR_DATA_SIZE - 1) / SECTOR_DATA_SIZE;
    };
    std::vector<Extent> extents{{rootLba, extentEnd(rootLba, rootLen), true, "the root folder \\"}};
    std::vector<Folder> todo{{rootLba, rootLen, 0, "\\"}};
    std::set<uint32_t> visited;
    uint64_t read = 0;
    while (!todo.empty() && visited.size() < MAX_FOLDERS && read < MAX_FOLDER_BYTES) {
        Folder f = std::move(todo.back());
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
            const std::string path = f.path + Printable(rec + 33, nameLen);
            const bool folder = (rec[25] & 2) != 0;
            extents.push_back({lba, extentEnd(lba, size), folder, folder ? "the folder " + path + "\\" : path});
            if (folder && f.depth + 1 < MAX_DEPTH && todo.size() < MAX_FOLDERS)
                todo.push_back({lba, size, f.depth + 1, path + "\\"});
        });
    }
    return extents;
}

// One past the last sector any record of the file system takes.
uint32_t DirectoryEnd(const std::vector<Extent>& extents) {
    uint64_t end = 0;
    for (const Extent& e : extents) end = std::max(end, e.end);
    return end > 0xFFFFFFFFu ? 0xFFFFFFFFu : uint32_t(end);
}

void KnowOwners(std::vector<Extent> extents) {
    std::lock_guard<std::mutex> lock(g_damageMutex);
    g_owners = std::move(extents);
    g_ownersKnown = true;
}

}  // namespace

namespace {
void LearnOwners() {
    {
        std::lock_guard<std::mutex> lock(g_damageMutex);
        if (g_ownersKnown) return;
    }
    uint8_t pvd[SECTOR_DATA_SIZE] = {};
    KnowOwners(ReadVolumeDescriptor(pvd) ? WalkFileSystem(Buf_Read32(pvd + 156 + 2), Buf_Read32(pvd + 156 + 10))
                                         : std::vector<Extent>{});
}
}  // namespace

std::string Disc_SectorOwner(uint32_t lba) {
    LearnOwners();
    std::lock_guard<std::mutex> lock(g_damageMutex);
    return OwnerLocked(lba);
}

void Disc_StartFullCheck(const char* recordPath) {
    g_fullCheck.Stop();
    if (!DiscImageFile) return;
    const std::string stamp = ImageStamp(g_imagePath);
    if (stamp.empty() || ReadSmallFile(recordPath) == stamp) return;
    LearnOwners();
    g_fullCheck.thread = std::thread(CheckWholeImage, g_imagePath, std::string(recordPath), stamp);
}

void Disc_WaitFullCheck() { g_fullCheck.Wait(); }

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
    std::vector<Extent> extents = WalkFileSystem(Buf_Read32(pvd + 156 + 2), Buf_Read32(pvd + 156 + 10));
    r.directoryEnd = DirectoryEnd(extents);
    KnowOwners(std::move(extents));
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
