// Small helpers the geometry library's routines share: the coprocessor
// registers as CpuState words and the console records in RAM.
#pragma once
#include <bit>
#include <cstdint>

#include "core/arith.h"
#include "core/call.h"
#include "core/console_ram.h"
#include "core/cpu_state.h"
#include "core/gte_command.h"
#include "platform/geometry/gte.h"

namespace geo {

inline uint32_t& Reg(CpuState& cpu, size_t n) { return cpu.r[GTE_DATA + n]; }
inline uint32_t Reg(const CpuState& cpu, size_t n) { return cpu.r[GTE_DATA + n]; }

// ShortVector into VXYn / VZn (the two words as they stand).
inline void LoadShortVector(const uint8_t* ram, CpuState& cpu, int n, uint32_t addr) {
    Reg(cpu, GTE_VXY0 + 2 * size_t(n)) = Ram_Read32(ram, addr);
    Reg(cpu, GTE_VZ0 + 2 * size_t(n)) = Ram_Read32(ram, addr + 4);
}

// LongVector into IR1..IR3 (whole words; the coprocessor reads 16 bits).
inline void LoadIrFromLong(const uint8_t* ram, CpuState& cpu, uint32_t addr) {
    for (size_t i = 0; i < 3; ++i) Reg(cpu, GTE_IR1 + i) = Ram_Read32(ram, addr + 4 * uint32_t(i));
}

inline void StoreLongFrom(uint8_t* ram, const CpuState& cpu, size_t first, uint32_t addr) {
    for (size_t i = 0; i < 3; ++i) Ram_Write32(ram, addr + 4 * uint32_t(i), Reg(cpu, first + i));
}

inline int32_t ReadS16(const uint8_t* ram, uint32_t addr) { return int16_t(Ram_Read16(ram, addr)); }
inline int32_t ReadS32(const uint8_t* ram, uint32_t addr) { return int32_t(Ram_Read32(ram, addr)); }

// Fixed12 product of two 32-bit values with the console's wrap-around.
inline int32_t Mul12(int32_t a, int32_t b) { return Sra(MulWrap(a, b), 12); }

// Host-written setters: load the host file from CpuState, change it there,
// copy it back, so the value stands in both.
template <typename F>
inline void WithHostFile(CpuState& cpu, F change) {
    GTE_LoadFromCpu(cpu);
    change(GteRegisterFile);
    GTE_StoreToCpu(cpu);
}

// The count of leading bits equal to bit 31 (1..32), as the coprocessor's
// LZCS / LZCR pair gives it.
inline uint32_t LeadingBits(uint32_t x) {
    uint32_t v = (x & 0x80000000u) ? ~x : x;
    return uint32_t(std::countl_zero(v));
}

}  // namespace geo
