// VAB sound banks: header open with a bank number and sound memory, body
// transfer into sound memory, close, program and tone attributes, and the
// ADSR split and build.
#pragma once
#include <cstdint>

#include "core/cpu_state.h"

constexpr int VAB_MAX_BANKS = 16;
constexpr uint32_t VAB_MAGIC_TOP = 0x564142;  // "VAB" (file bytes "pBAV")

// VabSlotTable (per vab id; see also voice_flush.h).
constexpr uint32_t VAB_STATE_ADDR = 0x8019E6F0;       // u8 x 16: 0 free, 2 body pending, 1 in use
constexpr uint32_t VAB_HEADER_ADDR = 0x8009E08C;      // u32 x 16
constexpr uint32_t VAB_PROGRAMS_ADDR = 0x8009DEF0;    // u32 x 16
constexpr uint32_t VAB_TONES_ADDR = 0x8009E0D4;       // u32 x 16
constexpr uint32_t VAB_AFTER_SIZES_ADDR = 0x801DEFE4; // u32 x 16
constexpr uint32_t VAB_SPU_ADDR = 0x801DEFA4;         // u32 x 16
constexpr uint32_t VAB_SIZE_ADDR = 0x801DEF5C;        // u32 x 16
constexpr uint32_t VAB_COUNT_ADDR = 0x801DEF9C;       // u16
// Current selection.
constexpr uint32_t VAB_CUR_HEADER_ADDR = 0x8016DAB0;
constexpr uint32_t VAB_CUR_PROGRAMS_ADDR = 0x8016DAA0;
constexpr uint32_t VAB_CUR_TONES_ADDR = 0x8016E5F8;
constexpr uint32_t VAB_KP_VAB_ADDR = 0x8019E6D1;
constexpr uint32_t VAB_KP_PROGRAM_ADDR = 0x8019E6D6;
constexpr uint32_t VAB_KP_TONE_BLOCK_ADDR = 0x8019E6D7;
constexpr uint32_t VAB_LIMIT_ADDR = 0x8016DA98;  // s16: 64 or 128

// Body-transfer counters of the bank being filled (also set by the
// sound-memory allocator and the game's own chunk copy).
struct VabTransferCounters {
    uint32_t bodySize;
    uint32_t offset;
    uint32_t done;
};
extern VabTransferCounters VabTransferState;

void Vab_OpenHeader(uint8_t* ram, CpuState& cpu);
void Vab_OpenHeaderAt(uint8_t* ram, CpuState& cpu);
void Vab_OpenHeaderCore(uint8_t* ram, CpuState& cpu);
void Vab_TransferBodyChunk(uint8_t* ram, CpuState& cpu);
void DM_SsVabTransBody(uint8_t* ram, CpuState& cpu);
void Vab_Close(uint8_t* ram, CpuState& cpu);
void Vab_SelectProgram(uint8_t* ram, CpuState& cpu);
void Vab_SetProgramVolume(uint8_t* ram, CpuState& cpu);
void SsUtGetProgAtr(uint8_t* ram, CpuState& cpu);
void DM_SsUtGetVagAtr(uint8_t* ram, CpuState& cpu);
void DM_SsUtSetVagAtr(uint8_t* ram, CpuState& cpu);
void _SsUtResolveADSR(uint8_t* ram, CpuState& cpu);
void _SsUtBuildADSR(uint8_t* ram, CpuState& cpu);
