// The geometry coprocessor (GTE) interpreter: the console's published
// command set run bit for bit on a host copy of its 64 registers.
//
// Translated code keeps the coprocessor registers in CpuState words 35..98
// (cpu[GTE_DATA + n]); Core_GteCommand runs a command on those words in
// place, which leaves exactly what a copy into GteRegisterFile, the command
// and a copy back would leave. GteRegisterFile is the host-side file of the
// same layout that host-written routines load from CpuState, work on and
// copy back.
//
// The interpreter is header-only (inline functions and inline state), so the
// execution core's command entry links without the platform library.
#pragma once
#include <cstddef>
#include <cstdint>

#include "core/cpu_state.h"

// Register numbers inside a 64-word file: data registers 0..31, control
// registers 32..63 (so cpu[GTE_DATA + GTE_FLAG] is the FLAG word).
enum GteReg : size_t {
    GTE_VXY0 = 0, GTE_VZ0, GTE_VXY1, GTE_VZ1, GTE_VXY2, GTE_VZ2, GTE_RGBC, GTE_OTZ,
    GTE_IR0, GTE_IR1, GTE_IR2, GTE_IR3, GTE_SXY0, GTE_SXY1, GTE_SXY2, GTE_SXYP,
    GTE_SZ0, GTE_SZ1, GTE_SZ2, GTE_SZ3, GTE_RGB0, GTE_RGB1, GTE_RGB2, GTE_RES1,
    GTE_MAC0, GTE_MAC1, GTE_MAC2, GTE_MAC3, GTE_IRGB, GTE_ORGB, GTE_LZCS, GTE_LZCR,
    GTE_RT11RT12 = 32, GTE_RT13RT21, GTE_RT22RT23, GTE_RT31RT32, GTE_RT33,
    GTE_TRX, GTE_TRY, GTE_TRZ,
    GTE_L11L12, GTE_L13L21, GTE_L22L23, GTE_L31L32, GTE_L33,
    GTE_RBK, GTE_GBK, GTE_BBK,
    GTE_LR1LR2, GTE_LR3LG1, GTE_LG2LG3, GTE_LB1LB2, GTE_LB3,
    GTE_RFC, GTE_GFC, GTE_BFC,
    GTE_OFX, GTE_OFY, GTE_H, GTE_DQA, GTE_DQB, GTE_ZSF3, GTE_ZSF4, GTE_FLAG,
    GTE_REGISTER_COUNT = 64
};

// The host-side register file (hardware order, zero at start).
alignas(16) inline uint32_t GteRegisterFile[GTE_REGISTER_COUNT] = {};

// Interpreter state beside the register file: the last command's sf bit and
// the 64-bit MAC0 / MAC3 sums before truncation and shift.
inline uint32_t GteSf = 0;
inline int64_t GteMac0Wide = 0;
inline int64_t GteMac3Wide = 0;

// Widescreen projection: when enabled, the horizontal screen coordinate is
// divided with H / GteAspectFactor (the window's aspect over 4:3) while the
// vertical coordinate and the depth cue keep H. Off, factor 1.0 at start.
// The widescreen hotkey hands its state here with GTE_SetWidescreen.
inline uint8_t GteWidescreenEnabled = 0;
inline float GteAspectFactor = 1.0f;
inline void GTE_SetWidescreen(bool enabled, float aspectFactor);

// Runs one command word (opcode bits 0..5, lm bit 10, sf bit 19, MVMVA
// selectors bits 13..18) on the given 64-word file. Returns 1 when the opcode
// is implemented, 0 otherwise (FLAG is then 0 and nothing else changes).
inline int GTE_ExecuteOn(uint32_t* regs, uint32_t command);

// The same on GteRegisterFile.
inline int GTE_Execute(uint32_t command);

// The perspective step of RTPS / RTPT for vertex 0..2 (3: the IR vector) on
// GteRegisterFile, ORing its FLAG bits into the FLAG word; returns the
// vertical quotient.
inline uint32_t GTE_TransformVertex(int index, int lm);

// Unsigned Newton-Raphson division of the coprocessor: (n << 16) / d in
// 16.16, both taken as 16-bit; GTE_DIVIDE_OVERFLOW when n >= 2 d (d = 0 too).
constexpr uint32_t GTE_DIVIDE_OVERFLOW = 0xFFFFFFFFu;
inline uint32_t GTE_Divide(uint32_t n, uint32_t d);

// The coprocessor's published reciprocal table (257 entries).
inline uint8_t GTE_UnrEntry(unsigned i);

// Copies between CpuState words 35..98 and GteRegisterFile.
inline void GTE_LoadFromCpu(const CpuState& cpu);
inline void GTE_StoreToCpu(CpuState& cpu);

#include "platform/geometry/gte_engine.h"
