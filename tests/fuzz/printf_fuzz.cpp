// The two printf formatters: the game's own (GamePrintf) and the BIOS printf
// (A-call 0x3F). The input is four argument words, four stack words and the
// format text; arguments used as strings point anywhere in RAM.
#include <vector>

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

namespace {
std::vector<uint8_t> Framed(std::vector<uint32_t> words, const std::string& format) {
    std::vector<uint8_t> out;
    words.resize(8, 0);
    for (uint32_t w : words) fuzz::AppendWord(out, w);
    out.insert(out.end(), format.begin(), format.end());
    out.push_back(0);
    return out;
}
}  // namespace

// The seeds: the conversions the game's texts use, framed as the
// target reads them (four argument words, four stack words, format).
std::vector<std::vector<uint8_t>> DM_FuzzSeeds() {
    std::vector<std::vector<uint8_t>> seeds;
    auto seed = [&](const char*, std::vector<uint8_t> bytes) { seeds.push_back(std::move(bytes)); };
    seed("numbers", Framed({42, 0xFFFFFFFF, 0x1234ABCD, 7}, "%d %u %x %X %5d %-5d| %05d %c"));
    seed("strings", Framed({0x80100000, 0x80000010}, "%s and %10s and %.3s"));
    seed("many", Framed({1, 2, 3, 4, 5, 6, 7, 8}, "%d %d %d %d %d %d %d %d %%\n"));
    seed("wide", Framed({9}, "%1023d%*d%ld%lx%hd%p"));
    return seeds;
}
