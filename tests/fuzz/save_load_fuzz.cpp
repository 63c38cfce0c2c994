// Save loading and the map-state walks on any bytes: the input is a save
// file (cut or padded to 16384 bytes); its first byte chooses whether the
// checksum is made to hold, so the checks behind the sum are reached. The
// load must end with 0, 1 or 2, and then restoring and storing every map
// must end and write nothing outside the tables a save and a record touch.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <vector>

#include "core/console_ram.h"
#include "core/cpu_state.h"
#include "core/function_map.h"
#include "core/memcard.h"
#include "game/core/progress.h"
#include "game/core/save_files.h"

namespace {

constexpr uint32_t BUFFER = 0x801E0000;
constexpr uint32_t STACK = 0x801F0000;
CpuState g_cpu;
std::vector<uint8_t> g_snapshot(RAM_SIZE);

// Copy of the heap's word copy, until the archive module brings it.
void CopyWords(uint8_t* ram, CpuState& cpu) {
    for (uint32_t i = 0; i < cpu[A2] && i < 0x10000; ++i) Ram_Write32(ram, cpu[A0] + 4 * i, Ram_Read32(ram, cpu[A1] + 4 * i));
}

bool Allowed(uint32_t addr) {
    struct Range {
        uint32_t start, end;
    };
    static const Range ranges[] = {
        {0x801779D8, 0x801779DD},  // map ids
        {0x801B519C, 0x801B8AB0},  // flags, map-state heap, offsets
        {0x8009DE70, 0x8009DEE8},  // inventory
        {0x8019E700, 0x8019ED80},  // spell records
        {0x8019B4C4, 0x8019B628},  // player record
        {0x8016E608, 0x801746E8},  // enemy slots
        {0x801759A8, 0x801779A8},  // enemy actions
        {0x801797F0, 0x80180120},  // world objects
        {0x801DD574, 0x801DD5A0},  // collision result
        {0x8007633C, 0x8007633D},  // last save slot
        {BUFFER, BUFFER + 16384},
        {STACK - 0x4000, STACK},
    };
    for (const Range& r : ranges)
        if (addr >= r.start && addr < r.end) return true;
    return false;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    std::filesystem::path dir = std::filesystem::temp_directory_path() / ("dm_save_fuzz_" + std::to_string(getpid()));
    std::filesystem::create_directories(dir / "memcard");
    std::filesystem::current_path(dir);
    // The routines' traces and the calls to modules not built yet would
    // drown the fuzzer's own output.
    if (!std::freopen("/dev/null", "w", stdout)) return 0;
    Core_MapFunction(0x80017684, CopyWords);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::vector<uint8_t> file(16384, 0);
    std::memcpy(file.data(), data, size < file.size() ? size : file.size());
    if (size > 0 && (data[0] & 1)) {
        uint32_t sum = 0;
        for (size_t i = 1024; i < 16384; ++i) sum += file[i];
        for (int i = 0; i < 4; ++i) file[512 + size_t(i)] = uint8_t(sum >> (8 * i));
    }
    if (FILE* f = std::fopen("memcard/BEDUSK-044171", "wb")) {
        std::fwrite(file.data(), 1, file.size(), f);
        std::fclose(f);
    }

    uint8_t* ram = ConsoleRAM;
    std::memset(ram, 0, RAM_SIZE);
    std::memcpy(ram + (0x8006E0A8 & RAM_MASK), "BEDUSK-04417", 12);
    // Enemy types whose first actions are talk scripts in the action data.
    for (uint32_t t = 0; t < 40; ++t) {
        Ram_Write32(ram, 0x801746E8 + 120 * t + 56, 0x801759A8 + 32 * t);
        Ram_Write8(ram, 0x801759A8 + 32 * t, 112);
    }
    Ram_Write32(ram, 0x800763F8, BUFFER);
    std::memset(&g_cpu, 0, sizeof g_cpu);
    g_cpu[SP] = STACK;
    g_CpuState = &g_cpu;
    std::memcpy(g_snapshot.data(), ram, RAM_SIZE);

    MC_Reset();
    g_cpu[A0] = 1;
    LoadGame(ram, g_cpu);
    if (g_cpu[V0] > 2) std::abort();
    if (g_cpu[V0] == 0) {
        for (uint32_t m = 0; m < 10; ++m) {
            g_cpu[A0] = m;
            RestoreMapState(ram, g_cpu);
        }
        for (uint32_t m = 0; m < 10; ++m) {
            g_cpu[A0] = m;
            StoreMapState(ram, g_cpu);
        }
    }
    if (g_cpu[SP] != STACK) std::abort();
    for (uint32_t i = 0; i < RAM_SIZE; ++i)
        if (ram[i] != g_snapshot[i] && !Allowed(0x80000000u + i)) std::abort();
    return 0;
}
