// The fixture every routine test starts from: the one console RAM, a
// register file, and helpers to seed RAM, pass arguments, call a routine
// and capture what it prints.
#pragma once
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include <stdexcept>

#include "core/console_ram.h"
#include "core/cpu_state.h"

struct GuestFixture : ::testing::Test {
    uint8_t* ram = ConsoleRAM;
    CpuState cpu{};

    // Default stack pointer of a test call (the game's own stack top).
    static constexpr uint32_t TEST_STACK = 0x801F0000;

    void SetUp() override;
    void TearDown() override;

    void W8(uint32_t a, uint8_t v) { Ram_Write8(ram, a, v); }
    void W16(uint32_t a, uint16_t v) { Ram_Write16(ram, a, v); }
    void W32(uint32_t a, uint32_t v) { Ram_Write32(ram, a, v); }
    uint8_t R8(uint32_t a) const { return Ram_Read8(ram, a); }
    uint16_t R16(uint32_t a) const { return Ram_Read16(ram, a); }
    uint32_t R32(uint32_t a) const { return Ram_Read32(ram, a); }
    void WriteBytes(uint32_t a, const std::vector<uint8_t>& bytes) { Ram_CopyIn(ram, a, bytes.data(), bytes.size()); }
    std::vector<uint8_t> ReadBytes(uint32_t a, size_t n) const;
    void WriteString(uint32_t a, const std::string& s) { Ram_CopyIn(ram, a, s.c_str(), s.size() + 1); }
    std::string ReadString(uint32_t a) const { return Ram_ReadString(ram, a); }

    // a0..a3, then the console's stack arguments (the fifth at sp + 16).
    void Args(uint32_t a0, uint32_t a1 = 0, uint32_t a2 = 0, uint32_t a3 = 0);
    void StackArg(int index, uint32_t v) { W32(cpu[SP] + 16 + 4 * uint32_t(index), v); }

    void Call(HostFunction fn) { fn(ram, cpu); }
    uint32_t Result() const { return cpu[V0]; }

    // Standard output of everything between the two calls.
    void StartCapture();
    std::string EndCapture();
    // Calls fn and returns what it printed.
    std::string CallCapture(HostFunction fn);

   private:
    bool capturing_ = false;
};

// A folder of its own for a test, made empty, removed afterwards; the test
// may chdir into it (the old working directory comes back on destruction).
struct TempDir {
    std::string path;
    std::string oldCwd;
    explicit TempDir(const std::string& tag = "dm");
    ~TempDir();
    void Enter();
    std::string File(const std::string& name) const { return path + "/" + name; }
};

struct ProcessResult {
    int exitCode;       // -1 when killed by a signal
    int signal;         // the signal, or 0
    std::string output; // standard output and standard error, interleaved
};

// Runs a shell command in a folder, standard input from /dev/null unless
// given. Waits at most timeoutSeconds.
ProcessResult RunProcess(const std::string& command, const std::string& cwd, int timeoutSeconds = 60);

// Path of a built program or source file (set by the test build).
std::string DuskmoorBinary();
std::string SourcePath(const std::string& relative);
std::string BuildPath(const std::string& relative);
