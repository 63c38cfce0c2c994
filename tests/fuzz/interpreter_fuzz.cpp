// The interpreter on module code: the input is a map module's code at
// 0x801A0000, run from its first word as a map hook is, with the program's
// whole function table mapped, so module code reaches every routine of the
// program and the BIOS calls (0xA0, 0xB0, 0xC0) with arguments of its own,
// on a RAM that holds the demo executable's data, a game heap and a new
// game's state. The run must end (the interpreter's bound holds for the
// whole nest of runs, whatever the routines it calls do), the host must stay
// whole, and the BIOS's file calls must create no host file outside the
// memory-card folder. The routines that by design wait for the player, the
// clock or a disc that is not there are answered at once here (listed below
// with their reasons); a routine that ends the program (the BIOS exit, a
// required disc file that is missing) ends only this run.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

#include "console/system/heap.h"
#include "console/system/vsync.h"
#include "core/call.h"
#include "core/function_map.h"
#include "core/interpreter.h"
#include "core/memcard.h"
#include "core/routine_list.h"
#include "game/core/game_heap.h"
#include "game/core/progress.h"
#include "tests/fuzz/fuzz_support.h"
#include "tools/lib/demo_disc.h"
#include "tools/lib/mips_encode.h"

namespace fs = std::filesystem;

namespace {

constexpr uint32_t MODULE = 0x801A0000;

// The program ending from inside a run: thrown by the exit below and caught
// around the run.
struct ProgramEnded {
    int code;
};
thread_local bool t_inRun = false;

void Answer(uint8_t*, CpuState& cpu) { cpu[V0] = 0; }

// Routines answered at once, by console address, and why: each waits on
// something a fuzz run does not have.
struct Stood {
    uint32_t address;
    const char* why;
};
constexpr Stood STOOD[] = {
    // The game's main and its frame loop: they run until the game quits.
    {0x80013ACC, "GameLoop"},
    {0x80013A5C, "GameMain"},
};

std::vector<uint8_t> g_baseline;
std::string g_dir;

}  // namespace

// The process exit, wrapped at link time for this target: inside a run it
// ends the run instead of the process.
extern "C" [[noreturn]] void __real_exit(int code);
extern "C" [[noreturn]] void __wrap_exit(int code) {
    if (t_inRun) throw ProgramEnded{code};
    __real_exit(code);
}

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    setenv("ALSOFT_DRIVERS", "null", 1);
    fuzz::MapProgram();
    for (const Stood& s : STOOD) Core_MapFunction(s.address, Answer);
    // Frames pass at once: the pacing waits on no clock.
    VSync_SetTiming({[] { static uint64_t t = 0; return t += 20'000'000; }, [](uint32_t) {}, [] {}});
    if (!std::freopen("/dev/null", "w", stdout)) std::abort();
    const fs::path base = fs::is_directory("/dev/shm") ? fs::path("/dev/shm") : fs::temp_directory_path();
    g_dir = (base / ("dm_interpreter_fuzz_" + std::to_string(getpid()))).string();
    fs::create_directories(g_dir);
    std::atexit([] {
        std::error_code ec;
        fs::remove_all(g_dir, ec);
    });
    CpuState& cpu = fuzz::FreshState();
    const tools::PsxExe exe = tools::BuildDemoDiscContent().exe;
    Ram_CopyIn(ConsoleRAM, exe.loadAddress, exe.text.data(), exe.text.size());
    Core_Call(ConsoleRAM, cpu, Heap_Init, {GAME_HEAP_START, GAME_HEAP_SIZE});
    Core_Call(ConsoleRAM, cpu, NewGameReset);
    g_baseline.assign(ConsoleRAM, ConsoleRAM + RAM_SIZE);
    return 0;
}

// The driver run takes fewer mutations: each input may run the whole instruction bound.
extern "C" const long DM_FuzzRounds = 500;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // The BIOS's files are made in a folder of this run's own.
    const fs::path cwd = fs::current_path();
    fs::current_path(g_dir);
    std::memcpy(ConsoleRAM, g_baseline.data(), RAM_SIZE);
    CpuState& cpu = fuzz::FreshRegisters();
    MC_Reset();
    const uint32_t placed = fuzz::Place(MODULE, data, size & ~size_t(3), 0x10000);
    // Past the module's end a return, as the loaded module ends in one: code
    // that runs off the end comes back instead of sliding through RAM.
    Ram_Write32(ConsoleRAM, MODULE + placed, 0x03E00008);  // jr ra
    Ram_Write32(ConsoleRAM, MODULE + placed + 4, 0);
    cpu[RA] = 0x80012340;  // a translated caller's return address
    cpu[GP] = 0x800762C0;
    // A thread of its own for the run: the interpreter's nesting state is
    // per thread, and a run the program's exit ended leaves it as it was.
    std::thread run([&] {
        t_inRun = true;
        try {
            Interp_Run(ConsoleRAM, cpu, MODULE);
        } catch (const ProgramEnded&) {
        }
        t_inRun = false;
    });
    run.join();
    // Only the memory-card folder is the BIOS's to create files in.
    std::error_code ec;
    for (fs::directory_iterator it(".", ec), end; !ec && it != end; it.increment(ec))
        if (it->path().filename() != "memcard") std::abort();
    fs::remove_all("memcard", ec);
    fs::current_path(cwd);
    return 0;
}

namespace {
std::vector<uint8_t> Code(const std::vector<uint32_t>& words) {
    std::vector<uint8_t> out;
    for (uint32_t w : words) fuzz::AppendWord(out, w);
    return out;
}
}  // namespace

// The seeds: small routines in the console's instruction encoding
// (published MIPS I formats): a return, a loop, calls into the disabled
// routine and an unknown address, the routine that hands itself to the GPU
// command queue, a BIOS file call, a call of the heap, of a sound effect and
// of the map change with arguments of its own.
std::vector<std::vector<uint8_t>> DM_FuzzSeeds() {
    std::vector<std::vector<uint8_t>> seeds;
    auto seed = [&](const char*, std::vector<uint8_t> bytes) { seeds.push_back(std::move(bytes)); };
    using namespace enc;
    auto call = [](uint32_t target, std::vector<uint32_t> setup) {
        std::vector<uint32_t> w = {addiu(sp, sp, -32), sw(ra, 28, sp)};
        w.insert(w.end(), setup.begin(), setup.end());
        w.insert(w.end(), {jal(target), nop, lw(ra, 28, sp), jr(ra), addiu(sp, sp, 32)});
        return w;
    };
    seed("return", Code({addiu(v0, zero, 7), jr(ra), nop}));
    seed("loop", Code({addiu(t0, zero, 100), addiu(t0, t0, -1), bne(t0, zero, -2), nop, jr(ra), nop}));
    seed("calls", Code({addiu(sp, sp, -8), sw(ra, 0, sp), jal(0x80013E68), nop, jal(0x80040000), nop, lw(ra, 0, sp),
                        jr(ra), addiu(sp, sp, 8)}));
    seed("queues_itself", Code({lui(a0, 0x801A), addiu(sp, sp, -8), sw(ra, 0, sp), jal(0x80064CF8), nop,
                                lw(ra, 0, sp), jr(ra), addiu(sp, sp, 8)}));
    // B(32h) open "bu00:X" for creating, from a name built on the stack.
    seed("bios_open", Code(call(0x800000B0, {lui(t0, 0x7562), ori(t0, t0, 0x3030), sw(t0, 16, sp),
                                             addiu(t0, zero, 0x583A), sw(t0, 20, sp), addiu(a0, sp, 16),
                                             lui(a1, 2), ori(a1, a1, 0x0200), addiu(t1, zero, 0x32)})));
    seed("mem_alloc", Code(call(0x80017BD8, {addiu(a0, zero, 0x400)})));
    seed("map_change", Code(call(0x800166F8, {addiu(a0, zero, 1), addiu(a1, zero, 255), addiu(a2, zero, 255),
                                              addiu(a3, zero, 255), addiu(t0, zero, 255), sw(t0, 16, sp)})));
    seed("bios_exit", Code(call(0x800000B0, {addiu(a0, zero, 3), addiu(t1, zero, 0x38)})));
    return seeds;
}
