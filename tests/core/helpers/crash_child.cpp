// A program that installs the crash handler with a known register file and
// then faults: the crash test runs it and reads what it leaves behind.
#include <csignal>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "core/cpu_state.h"
#include "core/crash.h"

int main(int argc, char** argv) {
    Crash_Install();
    static CpuState cpu;
    std::memset(&cpu, 0, sizeof cpu);
    cpu[PC] = 0x8004C254;
    cpu[RA] = 0xCAFEF00D;
    g_CpuState = &cpu;
    if (argc > 1 && std::strcmp(argv[1], "abort") == 0) std::abort();
    // An address the compiler cannot see through: 16 with no argument.
    volatile int* bad = reinterpret_cast<volatile int*>(uintptr_t(argc) * 16);
    *bad = 1;
    return 0;
}
