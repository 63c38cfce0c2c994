// Save loading and the map-state walks on any bytes: the input is a save
// file (cut or padded to 16384 bytes); its first byte chooses whether the
// checksum is made to hold, so the checks behind the sum are reached, and
// whether a shorter input stays as short as it is (a save cut short). The
// load must end with 0, 1 or 2, with 2 for a file shorter than a save;
// after a load, restoring and storing every map must end; and nothing
// outside the tables a save and a map record touch may change.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <unistd.h>
#include <vector>

#include "core/console_ram.h"
#include "core/cpu_state.h"
#include "core/function_map.h"
#include "core/memcard.h"
#include "game/core/progress.h"
#include "game/core/save_files.h"
#include "tests/fuzz/fuzz_support.h"
#include "tests/fuzz/ram_guard.h"
#include "tools/lib/save_writer.h"

namespace {

constexpr uint32_t BUFFER = 0x801E0000;
constexpr uint32_t STACK = fuzz::STACK_TOP;

// What a load and the map-state walks may write, in address order.
constexpr RamRange ALLOWED[] = {
    {0x8007633C, 0x8007633D},  // last save slot
    {0x8009DE70, 0x8009DEE8},  // inventory
    {0x8016E608, 0x801746E8},  // enemy slots
    {0x801759A8, 0x801779A8},  // enemy actions
    {0x801779D8, 0x801779DD},  // map ids
    {0x801797F0, 0x80180120},  // world objects
    {0x8019B4C4, 0x8019B628},  // player record
    {0x8019E700, 0x8019ED80},  // spell records
    {0x801B519C, 0x801B8AB0},  // flags, map-state heap, offsets
    {0x801DD574, 0x801DD5B8},  // collision result
    {BUFFER, BUFFER + 16384},
    {STACK - 0x4000, STACK},
};

std::vector<uint8_t> g_baseline;
std::string g_dir;

void SetUpOnce() {
    if (!g_baseline.empty()) return;
    std::filesystem::path base = std::filesystem::is_directory("/dev/shm") ? std::filesystem::path("/dev/shm")
                                                                          : std::filesystem::temp_directory_path();
    g_dir = (base / ("dm_save_fuzz_" + std::to_string(getpid()))).string();
    std::filesystem::create_directories(g_dir + "/memcard");
    std::atexit([] {
        std::error_code ec;
        std::filesystem::remove_all(g_dir, ec);
    });
    // The routines' traces would drown the fuzzer's own output.
    if (!std::freopen("/dev/null", "w", stdout)) std::abort();
    // The program's routines, the store's word copy among them.
    fuzz::MapProgram();

    uint8_t* ram = ConsoleRAM;
    std::memset(ram, 0, RAM_SIZE);
    std::memcpy(ram + (0x8006E0A8 & RAM_MASK), "BEDUSK-04417", 12);
    // Enemy types whose first actions are talk scripts in the action data.
    for (uint32_t t = 0; t < 40; ++t) {
        Ram_Write32(ram, 0x801746E8 + 120 * t + 56, 0x801759A8 + 32 * t);
        Ram_Write8(ram, 0x801759A8 + 32 * t, 112);
    }
    Ram_Write32(ram, 0x800763F8, BUFFER);
    g_baseline.assign(ram, ram + RAM_SIZE);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    SetUpOnce();
    uint8_t* ram = ConsoleRAM;
    RestoreRanges(ram, g_baseline, ALLOWED);

    std::vector<uint8_t> file(16384, 0);
    std::memcpy(file.data(), data, size < file.size() ? size : file.size());
    if (size > 0 && (data[0] & 1)) {
        uint32_t sum = 0;
        for (size_t i = 1024; i < 16384; ++i) sum += file[i];
        for (int i = 0; i < 4; ++i) file[512 + size_t(i)] = uint8_t(sum >> (8 * i));
    }
    const bool cut = size > 0 && (data[0] & 4) && size < file.size();
    if (cut) file.resize(size);
    std::string cwd = std::filesystem::current_path().string();
    std::filesystem::current_path(g_dir);
    if (FILE* f = std::fopen("memcard/BEDUSK-044171", "wb")) {
        std::fwrite(file.data(), 1, file.size(), f);
        std::fclose(f);
    }

    CpuState& cpu = fuzz::FreshRegisters();
    MC_Reset();
    cpu[A0] = 1;
    LoadGame(ram, cpu);
    if (cpu[V0] > 2 || (cut && cpu[V0] != 2)) std::abort();
    if (cpu[V0] == 0) {
        for (uint32_t m = 0; m < 10; ++m) {
            cpu[A0] = m;
            RestoreMapState(ram, cpu);
        }
        for (uint32_t m = 0; m < 10; ++m) {
            cpu[A0] = m;
            StoreMapState(ram, cpu);
        }
    }
    std::filesystem::current_path(cwd);
    if (cpu[SP] != STACK) std::abort();

    // Everything between the allowed ranges is as it was.
    if (!OnlyRangesWritten(ram, g_baseline, ALLOWED)) std::abort();
    return 0;
}

namespace {
using namespace tools;

// Save files: the writer's fixtures (byte 0 odd asks the target to make
// the checksum hold; the changed-byte save keeps its wrong sum) and a save
// with records for every map.
std::vector<std::vector<uint8_t>> SaveSeeds() {
    std::vector<std::vector<uint8_t>> seeds;
    for (SaveFixture f : {SaveFixture::Good, SaveFixture::ChangedByte, SaveFixture::AllZero,
                          SaveFixture::BrokenHeapChain, SaveFixture::MapId200, SaveFixture::Language7}) {
        seeds.push_back(BuildSaveFixture(f));
        if (f == SaveFixture::ChangedByte) seeds.back()[0] = 'R';
    }
    SaveStateDef full = SampleSaveState();
    for (size_t m = 0; m < 10; ++m) {
        MapRecordDef r;
        r.enemies = {{uint8_t(m), 3}, {uint8_t(199 - m), 0}};
        r.talk = {{uint8_t(m), 1, 2}};
        for (int o = 0; o < 396; ++o) {
            switch ((o + int(m)) % 8) {
                case 0: r.Item96(uint8_t(o), 2048 * (o % 70), -128 * o, 4096, int16_t(o * 16)); break;
                case 1: r.Item97(uint8_t(o), 1024, 0, 1024); break;
                case 2: r.Item98(uint8_t(o), 512, -4000, 8192, uint16_t(o)); break;
                case 3: r.Linked(uint8_t(o), 7); break;
                case 4: r.Params01(1, 2); break;
                case 5: r.Param0(3); break;
                case 6: r.Empty(); break;
                default: r.Nothing(); break;
            }
        }
        full.records[m] = r;
    }
    seeds.push_back(BuildSaveFile(full, 2));
    // A save cut to 600 bytes (byte 0 asks for the cut).
    std::vector<uint8_t> cut = BuildSaveFixture(SaveFixture::Good);
    cut.resize(600);
    cut[0] = 4;
    seeds.push_back(cut);
    return seeds;
}

}  // namespace

std::vector<std::vector<uint8_t>> DM_FuzzSeeds() { return SaveSeeds(); }
