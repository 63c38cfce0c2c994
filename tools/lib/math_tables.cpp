#include "tools/lib/math_tables.h"

#include <cmath>
#include <cstring>

namespace tools {

namespace {

constexpr double kTwoPi = 6.283185307179586476925286766559;

int16_t Fixed12(double v) { return int16_t(std::lround(v * 4096.0)); }

void Put(uint8_t* ram, uint32_t address, const void* data, size_t size) {
    const uint8_t* p = static_cast<const uint8_t*>(data);
    for (size_t i = 0; i < size; ++i) ram[(address + i) & 0x1FFFFF] = p[i];
}

}  // namespace

int16_t MathSin(int i) { return Fixed12(std::sin(kTwoPi * double(i) / 4096.0)); }
int16_t MathCos(int i) { return Fixed12(std::cos(kTwoPi * double(i) / 4096.0)); }

std::vector<uint32_t> SinCosTableWords() {
    std::vector<uint32_t> t(4096);
    for (int i = 0; i < 4096; ++i) t[size_t(i)] = uint16_t(MathSin(i)) | (uint32_t(uint16_t(MathCos(i))) << 16);
    return t;
}

std::vector<int16_t> SinTableEntries() {
    std::vector<int16_t> t(1025);
    for (int i = 0; i <= 1024; ++i) t[size_t(i)] = MathSin(i);
    return t;
}

std::vector<int32_t> AtanStepEntries() {
    std::vector<int32_t> t(12);
    for (int i = 0; i < 12; ++i) t[size_t(i)] = int32_t(std::lround(std::atan(std::ldexp(1.0, -i)) * 4096.0 / kTwoPi));
    return t;
}

// sqrt(m / 64) in Fixed12 is 512 sqrt(m); taken as the floor, exactly, from
// the integer square root of 2^18 m.
std::vector<int16_t> ExeRootEntries() {
    std::vector<int16_t> t(192);
    for (int m = 64; m < 256; ++m) {
        uint32_t x = uint32_t(m) << 18;
        uint32_t r = uint32_t(std::sqrt(double(x)));
        while (r * r > x) --r;
        while ((r + 1) * (r + 1) <= x) ++r;
        t[size_t(m - 64)] = int16_t(r);
    }
    return t;
}

std::vector<int16_t> RecipRootEntries() {
    std::vector<int16_t> t(192);
    for (int m = 64; m < 256; ++m) t[size_t(m - 64)] = int16_t(std::lround(32768.0 / std::sqrt(double(m))));
    return t;
}

void WriteMathTables(uint8_t* ram) {
    auto sc = SinCosTableWords();
    auto s = SinTableEntries();
    auto a = AtanStepEntries();
    auto e = ExeRootEntries();
    auto r = RecipRootEntries();
    Put(ram, SIN_COS_TABLE_ADDRESS, sc.data(), sc.size() * 4);
    Put(ram, SIN_TABLE_ADDRESS, s.data(), s.size() * 2);
    Put(ram, ATAN_STEP_TABLE_ADDRESS, a.data(), a.size() * 4);
    Put(ram, EXE_ROOT_TABLE_ADDRESS, e.data(), e.size() * 2);
    Put(ram, RECIP_ROOT_TABLE_ADDRESS, r.data(), r.size() * 2);
}

void PlaceMathTables(PsxExe& exe) {
    auto sc = SinCosTableWords();
    auto s = SinTableEntries();
    auto a = AtanStepEntries();
    auto e = ExeRootEntries();
    auto r = RecipRootEntries();
    exe.Place(SIN_COS_TABLE_ADDRESS, sc.data(), sc.size() * 4);
    exe.Place(SIN_TABLE_ADDRESS, s.data(), s.size() * 2);
    exe.Place(ATAN_STEP_TABLE_ADDRESS, a.data(), a.size() * 4);
    exe.Place(EXE_ROOT_TABLE_ADDRESS, e.data(), e.size() * 2);
    exe.Place(RECIP_ROOT_TABLE_ADDRESS, r.data(), r.size() * 2);
}

}  // namespace tools
