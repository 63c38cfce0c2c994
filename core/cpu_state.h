// The emulated register file and the routine signature shared by every
// translated routine, replacement routine and BIOS handler.
#pragma once
#include <cstddef>
#include <cstdint>

// 100 words: r0-r31, LO, HI, PC, the geometry coprocessor's 32 data and 32
// control registers, one coprocessor-0 word.
struct CpuState {
    uint32_t r[100];
    uint32_t& operator[](size_t i) { return r[i]; }
    const uint32_t& operator[](size_t i) const { return r[i]; }
};

// Named indices into CpuState, so translated code reads cpu[A0], cpu[V0].
enum CpuReg : size_t {
    R0 = 0, AT = 1, V0 = 2, V1 = 3,
    A0 = 4, A1 = 5, A2 = 6, A3 = 7,
    T0 = 8, T1 = 9, T2 = 10, T3 = 11, T4 = 12, T5 = 13, T6 = 14, T7 = 15,
    S0 = 16, S1 = 17, S2 = 18, S3 = 19, S4 = 20, S5 = 21, S6 = 22, S7 = 23,
    T8 = 24, T9 = 25, K0 = 26, K1 = 27,
    GP = 28, SP = 29, FP = 30, RA = 31,
    LO = 32, HI = 33, PC = 34,
    GTE_DATA = 35,   // 35..66: coprocessor 2 data registers 0..31
    GTE_CTRL = 67,   // 67..98: coprocessor 2 control registers 0..31
    COP0 = 99,
    CPU_STATE_WORDS = 100
};

using HostFunction = void (*)(uint8_t* ram, CpuState& cpu);

// The one register file of the run. main owns it; the tick-thread callback
// and the BIOS stream completion reach it through this pointer.
extern CpuState* g_CpuState;
