/*
 * Computes sines, cosines, arc tangents, square roots and unit vectors in integers, with tables
 * mostly in console RAM. The Geo_ functions take plain values, while the CpuState routines read a
 * or t registers and answer in registers or through pointers. The roots share one scheme: an even
 * leading-bit count scales the input to a mantissa of 64..255, a table gives the root or its
 * reciprocal, and half the exponent becomes a shift. NormaliseCore takes and returns its vector in
 * t0..t2, and the other normalisers load and store around it.
 */
#include "console/geometry/fixed_math.h"

#include <array>

#include "console/geometry/geo_util.h"
#include "core/core_log.h"
#include "core/routine_list.h"

using namespace geo;

namespace {

// floor(512 sqrt(m)) = floor(sqrt(2^18 m)), exact in integers. The root is
// found bit by bit (x < 2^26, so the root has at most 13 bits): a few steps
// per entry, well inside every compiler's constant-evaluation limit.
constexpr std::array<int16_t, 192> MakeRootTable() {
    std::array<int16_t, 192> t{};
    for (uint32_t m = 64; m < 256; ++m) {
        const uint32_t x = m << 18;
        uint32_t r = 0;
        for (uint32_t bit = 1u << 13; bit != 0; bit >>= 1)
            if ((r | bit) * (r | bit) <= x) r |= bit;
        t[m - 64] = int16_t(r);
    }
    return t;
}
constexpr std::array<int16_t, 192> RootTable = MakeRootTable();

int32_t SinTableAt(const uint8_t* ram, int32_t i) { return ReadS16(ram, SIN_TABLE + 2 * uint32_t(i)); }

// Folds the turn onto the quarter-wave table: a = 3000 gives minus entry 952. The caller must keep
// a in 0..4096, since nothing here masks it.
int32_t SinFromTableValue(const uint8_t* ram, int32_t a) {
    if (a <= 1024) return SinTableAt(ram, a);
    if (a <= 2048) return SinTableAt(ram, 2048 - a);
    if (a <= 3072) return -SinTableAt(ram, a - 2048);
    return -SinTableAt(ram, 4096 - a);
}

// Mantissa 64..255 of x for an even leading count n (n < 24: shift right).
int32_t RootMantissa(int32_t x, uint32_t n) { return n < 24 ? Sra(x, 24 - n) : Sll(x, n - 24); }

// The leading-bit count the LZCS / LZCR pair gives, left in LZCR.
uint32_t CountThroughLzc(CpuState& cpu, uint32_t x) {
    const uint32_t n = LeadingBits(x);
    Reg(cpu, GTE_LZCS) = x;
    Reg(cpu, GTE_LZCR) = n;
    return n;
}

int32_t ExeRootAt(const uint8_t* ram, int32_t m) { return ReadS16(ram, EXE_ROOT_TABLE + 2 * uint32_t(m - 64)); }
int32_t RecipRootAt(const uint8_t* ram, int32_t m) { return ReadS16(ram, RECIP_ROOT_TABLE + 2 * uint32_t(m - 64)); }

}  // namespace

int16_t Geo_RootTableEntry(int m) { return (m >= 64 && m < 256) ? RootTable[size_t(m - 64)] : 0; }

int32_t Geo_SinFixed(const uint8_t* ram, int32_t a) {
    if (a >= 0) return SinFromTableValue(ram, a & 0xFFF);
    // Sine is odd, so the sign comes off before the mask and goes back on the result: -100 gives
    // minus entry 100.
    return -SinFromTableValue(ram, NegWrap(a) & 0xFFF);
}

int32_t Geo_CosFixed(const uint8_t* ram, int32_t a) {
    const int32_t b = (a < 0 ? NegWrap(a) : a) & 0xFFF;
    if (b <= 1024) return SinTableAt(ram, 1024 - b);
    if (b <= 2048) return -SinTableAt(ram, b - 1024);
    if (b <= 3072) return -SinTableAt(ram, 3072 - b);
    return SinTableAt(ram, b - 3072);
}

// The mantissa indexes the 192-entry table at m - 64 (m is 64..255 for any
// positive x); a negative x has no square root here and gives 0.
int32_t Geo_SqrtInt(int32_t x) {
    if (x <= 0) return 0;
    // Clearing the count's low bit scales x by a power of four, whose root is a whole shift. For x
    // = 1000, n is 22, m is 250 and the entry 8095, which shifted left by 4 and right by 12 gives
    // 31.
    const uint32_t n = uint32_t(std::countl_zero(uint32_t(x))) & ~1u;
    const int32_t m = RootMantissa(x, n);
    return Sra(Sll(RootTable[size_t(m - 64)], (31 - n) >> 1), 12);
}

void SinFromTable(uint8_t* ram, CpuState& cpu) { cpu[V0] = U32(SinFromTableValue(ram, S32(cpu[A0]))); }

void SinFixed(uint8_t* ram, CpuState& cpu) { cpu[V0] = U32(Geo_SinFixed(ram, S32(cpu[A0]))); }

void CosFixed(uint8_t* ram, CpuState& cpu) { cpu[V0] = U32(Geo_CosFixed(ram, S32(cpu[A0]))); }

// Turns the vector (4096, a0) towards the x axis in twelve shrinking steps and sums the signed
// step angles in z. The vector grows on the way, which is harmless as just the sign of y steers
// the loop.
void ArcTanFixed(uint8_t* ram, CpuState& cpu) {
    int32_t x = 4096, y = S32(cpu[A0]), z = 0;
    for (uint32_t i = 0; i < 12; ++i) {
        const int32_t step = ReadS32(ram, ATAN_STEP_TABLE + 4 * i);
        // Both shifted copies are taken first, because each update needs the other coordinate's
        // old value.
        const int32_t xs = Sra(x, i), ys = Sra(y, i);
        if (y < 0) {
            x = SubWrap(x, ys);
            y = AddWrap(y, xs);
            z = SubWrap(z, step);
        } else {
            x = AddWrap(x, ys);
            y = SubWrap(y, xs);
            z = AddWrap(z, step);
        }
    }
    cpu[V0] = U32(z);
}

void SqrtInt(uint8_t*, CpuState& cpu) {
    GTE_LoadFromCpu(cpu);
    const int32_t r = Geo_SqrtInt(S32(cpu[A0]));
    GTE_StoreToCpu(cpu);
    cpu[V0] = U32(r);
}

void SqrtFixed(uint8_t* ram, CpuState& cpu) {
    Core_Log("[UNK GTE] sub_8005DC50");
    const int32_t x = S32(cpu[A0]);
    uint32_t n = CountThroughLzc(cpu, U32(x));
    if (n == 32) {
        cpu[V0] = 0;
        return;
    }
    n &= ~1u;
    // Half of 19 - n rescales the root for a 12-bit fraction: x = 4096 gives n = 18 and s = 0, x =
    // 16 gives n = 26 and s = -4, a right shift.
    const int32_t s = Sra(19 - int32_t(n), 1);
    const int32_t e = ExeRootAt(ram, RootMantissa(x, n));
    cpu[V0] = s >= 0 ? U32(Sll(e, unsigned(s))) : (U32(e) >> unsigned(-s));
}

// Splits the reciprocal root into a table entry (at a1) and a right shift (at a2), so a caller can
// multiply before shifting. At a count of 32, v0 is -1 and neither pointer is written.
void RecipRootParts(uint8_t* ram, CpuState& cpu) {
    const int32_t x = S32(cpu[A0]);
    uint32_t n = CountThroughLzc(cpu, U32(x));
    if (n == 32) {
        cpu[V0] = U32(-1);
        return;
    }
    n &= ~1u;
    Ram_Write32(ram, cpu[A1], U32(RecipRootAt(ram, RootMantissa(x, n))));
    Ram_Write32(ram, cpu[A2], (31 - n) >> 1);
    cpu[V0] = 1;
}

void LeadingBitCount(uint8_t*, CpuState& cpu) { cpu[V0] = CountThroughLzc(cpu, cpu[A0]); }

// The components must fit 16 bits and their squares must sum to less than 2^31. For (3, 4, 0) the
// sum is 25, so n = 26, the entry for m = 100 is used and the products shift right by 2.
void NormaliseCore(uint8_t* ram, CpuState& cpu) {
    const uint32_t t[3] = {cpu[T0], cpu[T1], cpu[T2]};
    for (size_t i = 0; i < 3; ++i) Reg(cpu, GTE_IR1 + i) = t[i];
    Core_GteCommand(cpu, 0x4AA00428);
    const int32_t s = AddWrap(AddWrap(S32(Reg(cpu, GTE_MAC1)), S32(Reg(cpu, GTE_MAC2))), S32(Reg(cpu, GTE_MAC3)));
    const uint32_t n = CountThroughLzc(cpu, U32(s)) & ~1u;
    Reg(cpu, GTE_IR0) = U32(RecipRootAt(ram, RootMantissa(s, n)));
    // The squaring command overwrote IR1..IR3, so the components are loaded again before the
    // multiplication by IR0.
    for (size_t i = 0; i < 3; ++i) Reg(cpu, GTE_IR1 + i) = t[i];
    Core_GteCommand(cpu, 0x4B90003D);
    const int32_t shift = Sra(31 - int32_t(n), 1);
    cpu[T0] = U32(Sra(S32(Reg(cpu, GTE_MAC1)), unsigned(shift)));
    cpu[T1] = U32(Sra(S32(Reg(cpu, GTE_MAC2)), unsigned(shift)));
    cpu[T2] = U32(Sra(S32(Reg(cpu, GTE_MAC3)), unsigned(shift)));
}

void NormaliseLong(uint8_t* ram, CpuState& cpu) {
    cpu[A3] = cpu[RA];
    for (uint32_t i = 0; i < 3; ++i) cpu[T0 + i] = Ram_Read32(ram, cpu[A0] + 4 * i);
    NormaliseCore(ram, cpu);
    for (uint32_t i = 0; i < 3; ++i) Ram_Write32(ram, cpu[A1] + 4 * i, cpu[T0 + i]);
}

void NormaliseLongToShort(uint8_t* ram, CpuState& cpu) {
    cpu[A3] = cpu[RA];
    for (uint32_t i = 0; i < 3; ++i) cpu[T0 + i] = Ram_Read32(ram, cpu[A0] + 4 * i);
    NormaliseCore(ram, cpu);
    for (uint32_t i = 0; i < 3; ++i) Ram_Write16(ram, cpu[A1] + 2 * i, uint16_t(cpu[T0 + i]));
}

void NormaliseShort(uint8_t* ram, CpuState& cpu) {
    cpu[A3] = cpu[RA];
    for (uint32_t i = 0; i < 3; ++i) cpu[T0 + i] = U32(ReadS16(ram, cpu[A0] + 2 * i));
    NormaliseCore(ram, cpu);
    for (uint32_t i = 0; i < 3; ++i) Ram_Write16(ram, cpu[A1] + 2 * i, uint16_t(cpu[T0 + i]));
}

DM_ROUTINES(
    DM_ROUTINE(0x8005D978, ArcTanFixed),
    DM_ROUTINE(0x8005DBCC, SqrtInt),
    DM_ROUTINE(0x8005DC50, SqrtFixed),
    DM_ROUTINE(0x800601F4, SinFixed),
    DM_ROUTINE(0x80060230, SinFromTable),
    DM_ROUTINE(0x800602D0, CosFixed),
    DM_ROUTINE(0x80060B58, RecipRootParts),
    DM_ROUTINE(0x80060BE4, NormaliseLongToShort),
    DM_ROUTINE(0x80060BF8, NormaliseLong),
    DM_ROUTINE(0x80060C24, NormaliseShort),
    DM_ROUTINE(0x80060C54, NormaliseCore),
    DM_ROUTINE(0x80060FEC, LeadingBitCount));
