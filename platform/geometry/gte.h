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
// The execution core's command entry (Core_GteCommand, core/gte_command.h)
// is defined beside the engine in gte.cpp, so the core reaches the engine
// through that one declaration and never includes this layer.
#pragma once
#include <cstddef>
#include <cstdint>

#include "core/cpu_state.h"

// Register numbers inside a 64-word file: data registers 0..31, control
// registers 32..63, so cpu[GTE_DATA + GTE_FLAG] is the FLAG word (plain
// constants: adding them to the CpuState indices mixes no enumerations).
constexpr size_t GTE_VXY0 = 0; constexpr size_t GTE_VZ0 = 1; constexpr size_t GTE_VXY1 = 2;
constexpr size_t GTE_VZ1 = 3; constexpr size_t GTE_VXY2 = 4; constexpr size_t GTE_VZ2 = 5;
constexpr size_t GTE_RGBC = 6; constexpr size_t GTE_OTZ = 7; constexpr size_t GTE_IR0 = 8;
constexpr size_t GTE_IR1 = 9; constexpr size_t GTE_IR2 = 10; constexpr size_t GTE_IR3 = 11;
constexpr size_t GTE_SXY0 = 12; constexpr size_t GTE_SXY1 = 13; constexpr size_t GTE_SXY2 = 14;
constexpr size_t GTE_SXYP = 15; constexpr size_t GTE_SZ0 = 16; constexpr size_t GTE_SZ1 = 17;
constexpr size_t GTE_SZ2 = 18; constexpr size_t GTE_SZ3 = 19; constexpr size_t GTE_RGB0 = 20;
constexpr size_t GTE_RGB1 = 21; constexpr size_t GTE_RGB2 = 22; constexpr size_t GTE_RES1 = 23;
constexpr size_t GTE_MAC0 = 24; constexpr size_t GTE_MAC1 = 25; constexpr size_t GTE_MAC2 = 26;
constexpr size_t GTE_MAC3 = 27; constexpr size_t GTE_IRGB = 28; constexpr size_t GTE_ORGB = 29;
constexpr size_t GTE_LZCS = 30; constexpr size_t GTE_LZCR = 31; constexpr size_t GTE_RT11RT12 = 32;
constexpr size_t GTE_RT13RT21 = 33; constexpr size_t GTE_RT22RT23 = 34; constexpr size_t GTE_RT31RT32 = 35;
constexpr size_t GTE_RT33 = 36; constexpr size_t GTE_TRX = 37; constexpr size_t GTE_TRY = 38;
constexpr size_t GTE_TRZ = 39; constexpr size_t GTE_L11L12 = 40; constexpr size_t GTE_L13L21 = 41;
constexpr size_t GTE_L22L23 = 42; constexpr size_t GTE_L31L32 = 43; constexpr size_t GTE_L33 = 44;
constexpr size_t GTE_RBK = 45; constexpr size_t GTE_GBK = 46; constexpr size_t GTE_BBK = 47;
constexpr size_t GTE_LR1LR2 = 48; constexpr size_t GTE_LR3LG1 = 49; constexpr size_t GTE_LG2LG3 = 50;
constexpr size_t GTE_LB1LB2 = 51; constexpr size_t GTE_LB3 = 52; constexpr size_t GTE_RFC = 53;
constexpr size_t GTE_GFC = 54; constexpr size_t GTE_BFC = 55; constexpr size_t GTE_OFX = 56;
constexpr size_t GTE_OFY = 57; constexpr size_t GTE_H = 58; constexpr size_t GTE_DQA = 59;
constexpr size_t GTE_DQB = 60; constexpr size_t GTE_ZSF3 = 61; constexpr size_t GTE_ZSF4 = 62;
constexpr size_t GTE_FLAG = 63; constexpr size_t GTE_REGISTER_COUNT = 64;

// The host-side register file (hardware order, zero at start).
alignas(16) extern uint32_t GteRegisterFile[GTE_REGISTER_COUNT];

// Interpreter state beside the register file: the last command's sf bit and
// the 64-bit MAC0 / MAC3 sums before truncation and shift.
extern uint32_t GteSf;
extern int64_t GteMac0Wide;
extern int64_t GteMac3Wide;

// Widescreen projection: when enabled, the horizontal screen coordinate is
// divided with H / GteAspectFactor (the picture's aspect over 4:3) while the
// vertical coordinate and the depth cue keep H. Off, factor 1.0 at start.
// The widescreen hotkey hands its state here with GTE_SetWidescreen.
extern uint8_t GteWidescreenEnabled;
extern float GteAspectFactor;
void GTE_SetWidescreen(bool enabled, float aspectFactor);

// Runs one command word (opcode bits 0..5, lm bit 10, sf bit 19, MVMVA
// selectors bits 13..18) on the given 64-word file. Returns 1 when the opcode
// is implemented, 0 otherwise (FLAG is then 0 and nothing else changes).
int GTE_ExecuteOn(uint32_t* regs, uint32_t command);

// The same on GteRegisterFile.
int GTE_Execute(uint32_t command);

// The perspective step of RTPS / RTPT for vertex 0..2 (3: the IR vector) on
// GteRegisterFile, ORing its FLAG bits into the FLAG word; returns the
// vertical quotient.
uint32_t GTE_TransformVertex(int index, int lm);

// Unsigned Newton-Raphson division of the coprocessor: (n << 16) / d in
// 16.16, both taken as 16-bit; GTE_DIVIDE_OVERFLOW when n >= 2 d (d = 0 too).
constexpr uint32_t GTE_DIVIDE_OVERFLOW = 0xFFFFFFFFu;
uint32_t GTE_Divide(uint32_t n, uint32_t d);

// The perspective step of RTPS (sf = 1) from a vertex's three sums
// (TR << 12 + RT x V, the camera-space position x 4096) with the given H,
// divisor of x, OFX and OFY (16.16) and lm: the screen word SXY2 the
// command would write. flagOut (when given) receives the FLAG bits of that
// step (no depth cue); wideOut (when given) the screen x and y before
// their saturation to -0x400..0x3FF.
uint32_t GTE_ProjectSums(const int64_t sums[3], uint32_t h, uint32_t hx, int32_t ofx, int32_t ofy, bool lm,
                         uint32_t* flagOut, int64_t* wideOut = nullptr);

// The coprocessor's published reciprocal table (257 entries).
uint8_t GTE_UnrEntry(unsigned i);

// Copies between CpuState words 35..98 and GteRegisterFile.
void GTE_LoadFromCpu(const CpuState& cpu);
void GTE_StoreToCpu(CpuState& cpu);

