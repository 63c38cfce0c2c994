#include "core/memcard.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <system_error>
#include <unistd.h>
#include <vector>

#include "core/console_ram.h"
#include "core/core_log.h"

namespace fs = std::filesystem;

McDescriptor MC_Descriptors[MC_DESCRIPTOR_COUNT];
int NextDescriptor = 1;
McSaveStepHook MC_SaveStepHook = nullptr;

namespace {

constexpr const char* FOLDER = "memcard";
constexpr const char* FOLDER_PREFIX = "memcard/";
// Written beside the real file while a save is in progress. The name holds
// "TEMP" and does not begin with the game code, so neither the BIOS listing
// nor the game's own slot scan ever sees it.
constexpr const char* TEMP_PREFIX = ".TEMP-";
constexpr std::string_view TEMP_NAMES = ".TEMP";  // no card name begins so
constexpr uint32_t ENTRY_SIZE = 40;
constexpr size_t ENTRY_NAME_MAX = 20;
constexpr uint32_t ENTRY_SIZE_OFFSET = 24;

struct Listing {
    std::vector<std::string> names;
    size_t position = 0;
};
Listing g_listing;
// Whether this run has settled what an earlier one left unfinished.
bool g_settled = false;

void Step(McSaveStep step) {
    if (MC_SaveStepHook) MC_SaveStepHook(step);
}

bool SlotOpen(int32_t fd) { return fd >= 1 && fd < MC_DESCRIPTOR_COUNT && MC_Descriptors[fd].file != nullptr; }

std::string TempPathFor(const std::string& path) {
    return std::string(FOLDER_PREFIX) + TEMP_PREFIX + path.substr(std::string(FOLDER_PREFIX).size());
}

// The next free descriptor, taking them in turn from NextDescriptor (1 to
// 15, then 1 again) and passing over those still open; 0 when all are open.
int FreeDescriptor() {
    for (int i = 0; i < MC_DESCRIPTOR_COUNT - 1; ++i) {
        int fd = (NextDescriptor - 1 + i) % (MC_DESCRIPTOR_COUNT - 1) + 1;
        if (!SlotOpen(fd)) return fd;
    }
    return 0;
}

bool CopyFile(const std::string& from, const std::string& to) {
    std::error_code ec;
    fs::copy_file(from, to, fs::copy_options::overwrite_existing, ec);
    return !ec;
}

// The rename itself is an entry of the folder: synced too, so that the new
// save is the one found after a power cut.
void SyncFolder() {
    int dir = ::open(FOLDER, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir < 0 || ::fsync(dir) != 0) Core_Log("[MC] cannot sync the folder '%s': %s\n", FOLDER, std::strerror(errno));
    if (dir >= 0) ::close(dir);
}

void WriteEntry(uint8_t* ram, uint32_t entry, const std::string& name) {
    Ram_Fill(ram, entry, 0, ENTRY_SIZE);
    Ram_CopyIn(ram, entry, name.data(), std::min(name.size(), ENTRY_NAME_MAX));
    std::error_code ec;
    uintmax_t size = fs::file_size(std::string(FOLDER_PREFIX) + name, ec);
    if (ec || size > 0xFFFFFFFFu) size = 0;
    if (Ram_Available(entry) >= ENTRY_SIZE) Ram_Write32(ram, entry + ENTRY_SIZE_OFFSET, uint32_t(size));
}

}  // namespace

std::string MC_MapPath(std::string_view name) {
    if (name.size() >= 5 && (name.substr(0, 5) == "bu00:" || name.substr(0, 5) == "bu10:")) name.remove_prefix(5);
    while (!name.empty() && name.back() == ' ') name.remove_suffix(1);
    // The rest is one file name inside the folder, never a path out of it,
    // nor a name of the temporary files of saves (or one that the start of
    // a run would take for one), which would take the place of a save when
    // closed.
    if (name.empty() || name.find_first_of(std::string_view("/\\\0", 3)) != std::string_view::npos ||
        name.find("..") != std::string_view::npos || name.substr(0, TEMP_NAMES.size()) == TEMP_NAMES)
        return {};
    return std::string(FOLDER_PREFIX) + std::string(name);
}

void MC_EnsureFolder() {
    std::error_code ec;
    if (!fs::is_directory(FOLDER, ec)) {
        fs::create_directories(FOLDER, ec);
        if (ec) Core_Log("[MC] cannot create '%s': %s\n", FOLDER, ec.message().c_str());
    }
    if (!g_settled) {
        g_settled = true;
        MC_SettleUnfinishedSaves();
    }
}

std::string MC_UnfinishedName(std::string_view name, int choice) {
    const size_t code = std::min(name.size(), MC_GAME_CODE_LENGTH);
    std::string out(name.substr(0, code));
    out += MC_UNFINISHED_MARK;
    out += name.substr(code);
    if (choice > 0) out += char('A' + choice);
    return out;
}

bool MC_IsUnfinishedName(std::string_view name) {
    const std::string_view mark = MC_UNFINISHED_MARK;
    return name.size() >= MC_GAME_CODE_LENGTH + mark.size() && name.substr(MC_GAME_CODE_LENGTH, mark.size()) == mark;
}

void MC_SettleUnfinishedSaves() {
    std::error_code ec;
    std::vector<std::string> temps;
    for (fs::directory_iterator it(FOLDER, ec), end; !ec && it != end; it.increment(ec)) {
        std::error_code fec;
        if (!it->is_regular_file(fec)) continue;
        std::string name = it->path().filename().string();
        if (name.rfind(TEMP_PREFIX, 0) == 0) temps.push_back(std::move(name));
    }
    std::sort(temps.begin(), temps.end());
    bool changed = false;
    for (const std::string& temp : temps) {
        const std::string tempPath = FOLDER_PREFIX + temp;
        // (A temporary file of a temporary file's name, made by hand, is one
        // of the save under the innermost name.)
        std::string saveName = temp;
        while (saveName.rfind(TEMP_PREFIX, 0) == 0) saveName.erase(0, std::strlen(TEMP_PREFIX));
        const std::string savePath = MC_MapPath(saveName);
        std::error_code sec;
        const bool finished =
            !savePath.empty() && fs::is_regular_file(savePath, sec) && fs::file_size(savePath, sec) > 0 && !sec;
        if (finished) {
            if (fs::remove(tempPath, sec)) {
                Core_Log("[MC] removed '%s', a save that never took the place of '%s'\n", temp.c_str(),
                         saveName.c_str());
                changed = true;
            } else {
                Core_Log("[MC] cannot remove '%s': %s\n", temp.c_str(), sec.message().c_str());
            }
            continue;
        }
        // The only trace of that save: kept, under a name the listing shows
        // and no slot's save can have.
        std::string kept;
        for (int choice = 0; choice < MC_UNFINISHED_NAMES && kept.empty(); ++choice) {
            std::string name = MC_UnfinishedName(saveName, choice);
            std::error_code xec;
            if (!fs::exists(fs::symlink_status(FOLDER_PREFIX + name, xec))) kept = std::move(name);
        }
        if (!kept.empty()) fs::rename(tempPath, FOLDER_PREFIX + kept, sec);
        if (kept.empty() || sec) {
            Core_Log("[MC] cannot keep the unfinished save '%s' under another name: %s\n", temp.c_str(),
                     kept.empty() ? "every name for it is taken" : sec.message().c_str());
            continue;
        }
        Core_Log("[MC] kept the unfinished save '%s' as '%s'\n", temp.c_str(), kept.c_str());
        changed = true;
    }
    if (changed) SyncFolder();
}

int32_t MC_Open(const std::string& consoleName, uint32_t flags) {
    MC_EnsureFolder();
    std::string path = MC_MapPath(consoleName);
    int fd = FreeDescriptor();
    FILE* file = nullptr;
    std::string temp;
    if (!path.empty() && fd != 0) {
        if (flags & MC_OPEN_CREATE) {
            temp = TempPathFor(path);
            file = std::fopen(temp.c_str(), "w+b");
            if (!file) file = std::fopen(temp.c_str(), "w+b");
            if (file) Step(McSaveStep::TempOpened);
        } else if (flags & MC_OPEN_READ_WRITE) {
            // Changes go to a copy until the close, like a fresh save.
            temp = TempPathFor(path);
            if (fs::is_regular_file(path) && CopyFile(path, temp)) file = std::fopen(temp.c_str(), "r+b");
            if (file) Step(McSaveStep::TempOpened);
        } else {
            file = std::fopen(path.c_str(), "rb");
        }
    }
    if (!file) {
        if (!temp.empty()) {
            std::error_code ec;
            fs::remove(temp, ec);
        }
        Core_Log("[MC] open FAIL '%s'\n", consoleName.c_str());
        return -1;
    }
    MC_Descriptors[fd] = {file, path, temp};
    NextDescriptor = fd == MC_DESCRIPTOR_COUNT - 1 ? 1 : fd + 1;
    return fd;
}

bool MC_DescriptorValid(int32_t fd) { return SlotOpen(fd); }

int32_t MC_Seek(int32_t fd, int32_t offset, int32_t origin) {
    if (!SlotOpen(fd)) return -1;
    FILE* f = MC_Descriptors[fd].file;
    int whence = origin == 0 ? SEEK_SET : origin == 1 ? SEEK_CUR : SEEK_END;
    std::fseek(f, offset, whence);
    return int32_t(std::ftell(f));
}

int32_t MC_Read(int32_t fd, uint8_t* ram, uint32_t addr, uint32_t bytes) {
    if (!SlotOpen(fd)) return -1;
    size_t n = std::min<size_t>(bytes, Ram_Available(addr));
    if (int32_t(bytes) <= 0) n = 0;
    FILE* f = MC_Descriptors[fd].file;
    // A read after a write needs a positioning call in between.
    std::fseek(f, 0, SEEK_CUR);
    std::clearerr(f);
    const size_t got = std::fread(Ram_Ptr(ram, addr), 1, n, f);
    // A read the host could not make gets the card's failure answer, so that
    // the game tells it apart from a file that ends too soon (a short count).
    if (std::ferror(f)) return -1;
    return int32_t(got);
}

int32_t MC_Write(int32_t fd, const uint8_t* ram, uint32_t addr, uint32_t bytes) {
    if (!SlotOpen(fd)) return -1;
    size_t n = std::min<size_t>(bytes, Ram_Available(addr));
    if (int32_t(bytes) <= 0) n = 0;
    FILE* f = MC_Descriptors[fd].file;
    std::fseek(f, 0, SEEK_CUR);
    const uint8_t* from = Ram_Ptr(ram, addr);
    size_t written = 0;
    while (written < n) {
        const size_t piece = std::min<size_t>(n - written, MC_BLOCK_SIZE);
        const size_t done = std::fwrite(from + written, 1, piece, f);
        written += done;
        if (done != piece) break;
        std::fflush(f);
        Step(McSaveStep::BlockWritten);
    }
    return int32_t(written);
}

int32_t MC_Close(int32_t fd) {
    if (!SlotOpen(fd)) return 0;
    McDescriptor& d = MC_Descriptors[fd];
    bool flushed = std::fflush(d.file) == 0;
    // A save replaces the old file only once its bytes are on the disk: a
    // rename that reaches the disk before them leaves an empty or partial
    // file under the save's name after a power cut.
    if (flushed && !d.tempPath.empty()) {
        flushed = ::fsync(fileno(d.file)) == 0;
        if (flushed) Step(McSaveStep::TempSynced);
    }
    bool closed = std::fclose(d.file) == 0;
    if (!d.tempPath.empty()) {
        std::error_code ec;
        if (flushed && closed) {
            Step(McSaveStep::TempClosed);
            fs::rename(d.tempPath, d.path, ec);
        }
        if (!flushed || !closed || ec) {
            // The old save stays as it was; the unfinished copy goes.
            Core_Log("[MC] save of '%s' not completed\n", d.path.c_str());
            fs::remove(d.tempPath, ec);
        } else {
            Step(McSaveStep::Renamed);
            SyncFolder();
            Step(McSaveStep::FolderSynced);
        }
    }
    d = {nullptr, {}, {}};
    return 0;
}

void MC_Delete(const std::string& consoleName) {
    std::string path = MC_MapPath(consoleName);
    if (path.empty()) return;
    std::error_code ec;
    if (fs::exists(path, ec)) fs::remove(path, ec);
}

uint32_t MC_FirstFile(uint8_t* ram, uint32_t entry) {
    MC_EnsureFolder();
    g_listing = {};
    std::error_code ec;
    if (fs::is_directory(FOLDER, ec)) {
        for (fs::directory_iterator it(FOLDER, ec), end; !ec && it != end; it.increment(ec)) {
            std::error_code fec;
            if (!it->is_regular_file(fec)) continue;
            std::string name = it->path().filename().string();
            if (name.find("TEMP") != std::string::npos || name.rfind("BEDUSK", 0) != 0) continue;
            g_listing.names.push_back(name);
        }
        if (ec) Core_Log("[MC] cannot list '%s': %s\n", FOLDER, ec.message().c_str());
    }
    std::sort(g_listing.names.begin(), g_listing.names.end());
    if (g_listing.names.empty()) return 0;
    WriteEntry(ram, entry, g_listing.names[0]);
    g_listing.position = 1;
    return entry;
}

uint32_t MC_NextFile(uint8_t* ram, uint32_t entry) {
    if (g_listing.position >= g_listing.names.size()) return 0;
    WriteEntry(ram, entry, g_listing.names[g_listing.position]);
    ++g_listing.position;
    return entry;
}

void MC_Reset() {
    for (McDescriptor& d : MC_Descriptors) {
        if (d.file) std::fclose(d.file);
        if (!d.tempPath.empty()) {
            std::error_code ec;
            fs::remove(d.tempPath, ec);
        }
        d = {nullptr, {}, {}};
    }
    NextDescriptor = 1;
    g_listing = {};
    g_settled = false;
}
