// The memory card's save files over a damaged card folder: the input makes
// the folder "memcard/" (this game's save names with any slot character,
// names with TEMP, the temporary files of saves a process left, unfinished
// saves kept from earlier runs, other names, files of any size, folders
// where files should be, headers of any bytes over a good save's), then the
// load and save screens' calls run on it: ListSaveFiles, ReadSaveHeader of
// every listed file, SaveGame to a slot (255 = the lowest free one), and a
// load of what was saved. Whatever the folder holds, the first use of the
// card settles each temporary file (removed beside a non-empty file of its
// name, else kept with its bytes under an unfinished name) and changes no
// other file; the listing is this game's files only, no TEMP, sorted, at
// most 15, its room answer from its sizes; a header read answers 0 for a
// card file of a save's size at least, 1, 2 or 3 (an unfinished name), with
// no EXP and level for 2 and 3; a save answers 0, 1 or 2, and one that
// answered 0 left a whole file with its sum that LoadGame takes back (0);
// nothing is written outside the screens' buffers, the save buffer and the
// tables a save and a load touch; no host file is made outside the folder.
//
// Input: u8 slot for SaveGame, u8 file count (at most 12), then per file:
// u8 kind (name form: kind % 8; a folder where kind % 9 is 8), u8 slot
// character, u16 size, u16 offset, u8 n, n bytes written over a good save's
// bytes from offset.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <unistd.h>
#include <vector>

#include "console/system/heap.h"
#include "core/arith.h"
#include "core/call.h"
#include "core/console_ram.h"
#include "core/cpu_state.h"
#include "core/memcard.h"
#include "game/core/game_heap.h"
#include "game/core/progress.h"
#include "game/core/save_files.h"
#include "tests/fuzz/fuzz_support.h"
#include "tests/fuzz/ram_guard.h"
#include "tools/lib/demo_disc.h"
#include "tools/lib/save_writer.h"

namespace fs = std::filesystem;

namespace {

constexpr uint32_t ENTRIES = 0x80100000, COUNT = ENTRIES + CARD_DIR_ENTRIES * CARD_DIR_ENTRY_SIZE;
constexpr uint32_t NAME = 0x80100300, RESULTS = 0x80100340;  // exp, level, slot
constexpr uint32_t STACK = fuzz::STACK_TOP;
constexpr uint32_t MAX_FILES = 12;

void CheckAt(bool ok, int line) {
    if (ok) return;
    std::fprintf(stderr, "save_files_fuzz: check at line %d failed\n", line);
    std::abort();
}
#define Check(ok) CheckAt((ok), __LINE__)

std::vector<uint8_t> g_baseline;
std::vector<RamRange> g_allowed;
std::string g_dir;

// The demo executable's data (the game code, the title template, the icon
// palettes), the game heap with the save buffer in it, a new game's state.
void SetUpOnce() {
    if (!g_baseline.empty()) return;
    const fs::path base = fs::is_directory("/dev/shm") ? fs::path("/dev/shm") : fs::temp_directory_path();
    g_dir = (base / ("dm_save_files_fuzz_" + std::to_string(getpid()))).string();
    fs::create_directories(g_dir);
    std::atexit([] {
        std::error_code ec;
        fs::remove_all(g_dir, ec);
    });
    if (!std::freopen("/dev/null", "w", stdout)) std::abort();
    fuzz::MapProgram();
    CpuState& cpu = fuzz::FreshState();
    uint8_t* ram = ConsoleRAM;
    const tools::PsxExe exe = tools::BuildDemoDiscContent().exe;
    Ram_CopyIn(ram, exe.loadAddress, exe.text.data(), exe.text.size());
    Core_Call(ram, cpu, Heap_Init, {GAME_HEAP_START, GAME_HEAP_SIZE});
    Core_Call(ram, cpu, NewGameReset);
    Core_Call(ram, cpu, Card_Start);
    Check(Ram_Read32(ram, SAVE_BUFFER) != 0);
    g_baseline.assign(ram, ram + RAM_SIZE);
    const uint32_t buffer = Ram_Read32(ram, SAVE_BUFFER);
    // What the screens' calls may write, in address order: the last slot,
    // the tables a load unpacks (inventory, enemies, map ids, objects,
    // player, spells, flags and the map-state heap), the screens' buffers
    // here, the save buffer in the heap, the stack.
    g_allowed = {
        {LAST_SAVE_SLOT, LAST_SAVE_SLOT + 1},
        {0x8009DE70, 0x8009DEE8},
        {ENTRIES, RESULTS + 12},
        {0x8016E608, 0x801746E8},
        {0x801759A8, 0x801779A8},
        {0x801779D8, 0x801779DD},
        {0x801797F0, 0x80180120},
        {0x8019B4C4, 0x8019B628},
        {0x8019E700, 0x8019ED80},
        {0x801B519C, 0x801B8AB0},
        {0x801DD574, 0x801DD5B8},
        {buffer, buffer + SAVE_FILE_SIZE},
        {STACK - 0x4000, STACK},
    };
}

std::string FileName(uint8_t kind, uint8_t c) {
    const std::string code = "BEDUSK-04417";
    switch (kind % 8) {
        case 0: return code + char(c);
        case 1: return code + char(c) + "TEMP";
        case 2: return "OTHER" + std::to_string(c);
        case 3: return code.substr(0, 11) + char(c);
        case 4: return code + char(c) + char(c);
        case 5: return "TEMP" + code + char(c);
        case 6: return ".TEMP-" + code + char(c);
        default: return code + "-UNF" + char(c);
    }
}

std::string Bytes(const std::string& path) {
    std::string out;
    if (FILE* f = std::fopen(path.c_str(), "rb")) {
        char buf[4096];
        for (size_t n; (n = std::fread(buf, 1, sizeof buf, f)) > 0;) out.append(buf, n);
        std::fclose(f);
    }
    return out;
}

bool Printable(char c) { return c > ' ' && c < 0x7F && c != '/' && c != '\\'; }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    SetUpOnce();
    uint8_t* ram = ConsoleRAM;
    RestoreRanges(ram, g_baseline, g_allowed);
    CpuState& cpu = fuzz::FreshRegisters();
    MC_Reset();

    const std::string cwd = fs::current_path().string();
    fs::current_path(g_dir);
    std::error_code ec;
    fs::remove_all("memcard", ec);
    fs::create_directories("memcard");

    fuzz::Reader in{data, size};
    const uint8_t saveSlot = in.U8();
    const uint32_t files = in.U8() % (MAX_FILES + 1);
    static const std::vector<uint8_t> good = tools::BuildSaveFixture(tools::SaveFixture::Good);
    for (uint32_t f = 0; f < files; ++f) {
        const uint8_t kind = in.U8();
        const char c = char(in.U8());
        const uint32_t bytes = in.U16();
        const uint32_t offset = in.U16();
        const uint32_t n = in.U8();
        std::vector<uint8_t> content(good);
        content.resize(bytes, 0);
        for (uint32_t i = 0; i < n; ++i) {
            const uint8_t v = in.U8();
            if (!content.empty()) content[(offset + i) % content.size()] = v;
        }
        if (!Printable(c)) continue;
        const std::string path = "memcard/" + FileName(kind, uint8_t(c));
        if (kind % 9 == 8) {
            fs::create_directories(path, ec);  // a folder where a save would be
            continue;
        }
        if (FILE* out = std::fopen(path.c_str(), "wb")) {
            std::fwrite(content.data(), 1, content.size(), out);
            std::fclose(out);
        }
    }
    std::vector<std::string> made;
    for (fs::directory_iterator it("memcard", ec), end; !ec && it != end; it.increment(ec)) made.push_back(it->path().filename().string());
    // The files as they were, and of each temporary one whether a non-empty
    // file of its name stands beside it.
    struct Before {
        std::string name, bytes;
        bool temp, beside;
    };
    std::vector<Before> before;
    for (const std::string& name : made) {
        if (!fs::is_regular_file("memcard/" + name, ec)) continue;
        const bool temp = name.compare(0, 6, ".TEMP-") == 0;
        const std::string saved = "memcard/" + name.substr(temp ? 6 : 0);
        before.push_back({name, Bytes("memcard/" + name), temp,
                          temp && fs::is_regular_file(saved, ec) && fs::file_size(saved, ec) > 0});
    }
    uint64_t listedBytes = 0;

    // The listing.
    const uint32_t full = Core_Call(ram, cpu, ListSaveFiles, {ENTRIES, COUNT});
    const uint32_t count = Ram_Read32(ram, COUNT);
    Check(count <= CARD_DIR_ENTRIES && full <= 1);
    std::string last;
    for (uint32_t i = 0; i < CARD_DIR_ENTRIES; ++i) {
        const uint32_t e = ENTRIES + i * CARD_DIR_ENTRY_SIZE;
        const std::string name = Ram_ReadString(ram, e, CARD_DIR_ENTRY_NAME_MAX);
        if (i >= count) {
            for (uint32_t b = 0; b < CARD_DIR_ENTRY_SIZE; ++b) Check(Ram_Read8(ram, e + b) == 0);
            continue;
        }
        Check(name.compare(0, 12, "BEDUSK-04417") == 0 && name.find("TEMP") == std::string::npos);
        Check(i == 0 || last <= name);
        last = name;
        listedBytes += Ram_Read32(ram, e + CARD_DIR_ENTRY_FILE_SIZE);
    }
    Check(full == (listedBytes > CARD_ROOM ? 1u : 0u));

    // The settling at the card's first use: every temporary file gone,
    // removed or kept with its bytes under a name it did not have; every
    // other file as it was.
    for (const Before& b : before) {
        if (!b.temp) {
            Check(Bytes("memcard/" + b.name) == b.bytes);
            continue;
        }
        Check(!fs::exists("memcard/" + b.name, ec));
        if (b.beside) continue;
        bool kept = false;
        for (int choice = 0; choice < MC_UNFINISHED_NAMES && !kept; ++choice) {
            const std::string name = MC_UnfinishedName(b.name.substr(6), choice);
            kept = std::find(made.begin(), made.end(), name) == made.end() && Bytes("memcard/" + name) == b.bytes &&
                   fs::is_regular_file("memcard/" + name, ec);
        }
        Check(kept);
    }

    // Every listed file's header.
    for (uint32_t i = 0; i < count; ++i) {
        const uint32_t e = ENTRIES + i * CARD_DIR_ENTRY_SIZE;
        for (uint32_t b = 0; b < CARD_DIR_ENTRY_NAME_MAX; ++b) Ram_Write8(ram, NAME + b, Ram_Read8(ram, e + b));
        Ram_Write8(ram, NAME + CARD_DIR_ENTRY_NAME_MAX, 0);
        const std::string name = Ram_ReadString(ram, NAME);
        const uint32_t kind = Core_Call(ram, cpu, ReadSaveHeader, {NAME, RESULTS, RESULTS + 4, RESULTS + 8});
        Check(kind <= SAVE_HEADER_UNFINISHED);
        Check((kind == SAVE_HEADER_UNFINISHED) == MC_IsUnfinishedName(name));
        if (kind == SAVE_HEADER_READ) {
            const std::string bytes = Bytes("memcard/" + name);
            Check(bytes.size() >= SAVE_FILE_SIZE && bytes.compare(0, 2, "SC") == 0);
        }
        if (kind == SAVE_HEADER_DAMAGED || kind == SAVE_HEADER_UNFINISHED)
            Check(S32(Ram_Read32(ram, RESULTS)) == SAVE_HEADER_NO_EXP &&
                  Ram_Read32(ram, RESULTS + 4) == SAVE_HEADER_NO_LEVEL);
    }

    // A save, and the load of what it saved.
    const uint32_t slot = saveSlot % 2 ? SAVE_SLOT_LOWEST_FREE : saveSlot % 12;
    const uint32_t saved = Core_Call(ram, cpu, SaveGame, {slot});
    Check(saved <= 2);
    if (saved == 0) {
        const uint32_t at = Ram_Read8(ram, LAST_SAVE_SLOT);
        Check(at >= SAVE_SLOT_FIRST && at <= SAVE_SLOT_LAST);
        const std::string path = "memcard/BEDUSK-04417" + std::string(1, char('0' + at));
        // (An existing file longer than a save keeps its tail: the save is its
        // first 16384 bytes.)
        Check(fs::is_regular_file(path) && fs::file_size(path) >= SAVE_FILE_SIZE);
        Check(Core_Call(ram, cpu, LoadGame, {at}) == 0);
    }
    Check(cpu[SP] == STACK);

    // Nothing made but save files in the folder.
    for (fs::directory_iterator it(".", ec), end; !ec && it != end; it.increment(ec))
        Check(it->path().filename() == "memcard");
    for (fs::directory_iterator it("memcard", ec), end; !ec && it != end; it.increment(ec)) {
        const std::string name = it->path().filename().string();
        Check(std::find(made.begin(), made.end(), name) != made.end() || name.compare(0, 12, "BEDUSK-04417") == 0);
    }
    fs::current_path(cwd);
    Check(OnlyRangesWritten(ram, g_baseline, g_allowed));
    return 0;
}

// Seeds: an empty card; a card with saves 1 and 3 and a TEMP file; a full
// card of seven saves; headers with damaged digits; a short save; a folder
// where save 5 would be; other names; what killed saves leave.
std::vector<std::vector<uint8_t>> DM_FuzzSeeds() {
    auto file = [](std::vector<uint8_t>& out, uint8_t kind, char c, uint16_t bytes, uint16_t offset,
                   std::vector<uint8_t> put) {
        out.insert(out.end(), {kind, uint8_t(c), uint8_t(bytes), uint8_t(bytes >> 8), uint8_t(offset),
                               uint8_t(offset >> 8), uint8_t(put.size())});
        out.insert(out.end(), put.begin(), put.end());
    };
    std::vector<std::vector<uint8_t>> seeds;
    seeds.push_back({1, 0});
    {
        std::vector<uint8_t> s = {1, 3};
        file(s, 0, '1', 16384, 0, {});
        file(s, 0, '3', 16384, 0, {});
        file(s, 1, '2', 16384, 0, {});
        seeds.push_back(s);
    }
    {
        std::vector<uint8_t> s = {4, 7};
        for (char c = '1'; c <= '7'; ++c) file(s, 0, c, 16384, 0, {});
        seeds.push_back(s);
    }
    {
        std::vector<uint8_t> s = {6, 4};
        file(s, 0, '1', 16384, 4 + 2 * 20, {0x82, 0x58, 0x81, 0x40, 0x00, 0xFF});  // EXP digits
        file(s, 0, '2', 600, 0, {});                                                // cut inside the header
        file(s, 8, '5', 0, 0, {});                                                  // a folder
        file(s, 2, 'x', 100, 0, {});
        seeds.push_back(s);
    }
    {
        std::vector<uint8_t> s = {3, 3};
        file(s, 4, '9', 16384, 0, {});
        file(s, 3, '1', 16384, 0, {});
        file(s, 0, ':', 16384, 0, {});
        seeds.push_back(s);
    }
    {
        // A process killed while it saved: a temporary file beside its
        // whole save, one alone, one with its unfinished name taken.
        std::vector<uint8_t> s = {5, 6};
        file(s, 0, '1', 16384, 0, {});
        file(s, 6, '1', 8192, 0, {});
        file(s, 6, '2', 16384, 0, {});
        file(s, 6, '4', 600, 0, {});
        file(s, 7, '4', 16384, 0, {});
        file(s, 0, '3', 0, 0, {});
        seeds.push_back(s);
    }
    return seeds;
}

// The driver run takes fewer mutations: each input writes a card folder.
extern "C" const long DM_FuzzRounds = 3000;
