// The two printf formatters: the game's own (GamePrintf) and the BIOS printf
// (A-call 0x3F). The input is four argument words, four stack words and the
// format text; arguments used as strings point anywhere in RAM.
#include "console/system/c_library.h"
#include "core/bios.h"
#include "tests/fuzz/fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    CpuState& cpu = fuzz::FreshState();
    constexpr uint32_t FORMAT = 0x80100000;
    fuzz::Reader in{data, size};
    uint32_t args[4], stack[4];
    for (uint32_t& a : args) a = in.U32();
    for (uint32_t& s : stack) s = in.U32();
    // The text also fills RAM past its end, where arguments may point.
    fuzz::Place(FORMAT, in.Rest(), in.RestSize(), 0x10000);
    fuzz::Place(0x80000000, in.Rest(), in.RestSize(), 0x10000);
    GamePrintf_Format(ConsoleRAM, FORMAT, args);
    cpu[A0] = FORMAT;
    cpu[A1] = args[0];
    cpu[A2] = args[1];
    cpu[A3] = args[2];
    for (uint32_t i = 0; i < 4; ++i) Ram_Write32(ConsoleRAM, cpu[SP] + 16 + 4 * i, stack[i]);
    cpu[T1] = 0x3F;
    Bios_CallA(ConsoleRAM, cpu);
    cpu[A0] = FORMAT;
    cpu[A1] = args[0];
    GamePrintf(ConsoleRAM, cpu);
    return 0;
}
