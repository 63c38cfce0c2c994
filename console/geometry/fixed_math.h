// The geometry library's fixed-point trigonometry, roots and normalisers
// (angles 4096 per turn, factors 4096 = 1.0) over the executable's tables.
#pragma once
#include <cstdint>

#include "core/cpu_state.h"

constexpr uint32_t SIN_COS_TABLE = 0x8007038C;     // 4096 words: sin low, cos high
constexpr uint32_t SIN_TABLE = 0x8007438C;         // 1025 s16, a quarter turn
constexpr uint32_t ATAN_STEP_TABLE = 0x800701CC;   // 12 s32
constexpr uint32_t EXE_ROOT_TABLE = 0x800701FC;    // 192 s16, m = 64..255
constexpr uint32_t RECIP_ROOT_TABLE = 0x80074BA4;  // 192 s16, m = 64..255

void SinFromTable(uint8_t* ram, CpuState& cpu);
void SinFixed(uint8_t* ram, CpuState& cpu);
void CosFixed(uint8_t* ram, CpuState& cpu);
void ArcTanFixed(uint8_t* ram, CpuState& cpu);
void SqrtInt(uint8_t* ram, CpuState& cpu);
void SqrtFixed(uint8_t* ram, CpuState& cpu);
void RecipRootParts(uint8_t* ram, CpuState& cpu);
void LeadingBitCount(uint8_t* ram, CpuState& cpu);
void NormaliseCore(uint8_t* ram, CpuState& cpu);
void NormaliseLong(uint8_t* ram, CpuState& cpu);
void NormaliseLongToShort(uint8_t* ram, CpuState& cpu);
void NormaliseShort(uint8_t* ram, CpuState& cpu);

// Host forms the other geometry routines share.
int32_t Geo_SinFixed(const uint8_t* ram, int32_t angle);
int32_t Geo_CosFixed(const uint8_t* ram, int32_t angle);
int32_t Geo_SqrtInt(int32_t x);
// The host root table: floor(512 sqrt(m)) for m = 64..255 at index m - 64.
int16_t Geo_RootTableEntry(int m);
