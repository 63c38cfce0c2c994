// Seeds for printf_fuzz: the conversions the game's texts use, framed as the
// target reads them (four argument words, four stack words, format).
#include "tests/fuzz/seed_support.h"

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

DM_SEED_MAIN({
    seed("numbers", Framed({42, 0xFFFFFFFF, 0x1234ABCD, 7}, "%d %u %x %X %5d %-5d| %05d %c"));
    seed("strings", Framed({0x80100000, 0x80000010}, "%s and %10s and %.3s"));
    seed("many", Framed({1, 2, 3, 4, 5, 6, 7, 8}, "%d %d %d %d %d %d %d %d %%\n"));
    seed("wide", Framed({9}, "%1023d%*d%ld%lx%hd%p"));
})
