// The console sound library's lowest layer: start-up, transfers into sound
// memory, the sound-memory allocator, the reverb and noise switches, and the
// register-level routines whose writes land in low RAM.
#pragma once
#include <cstdint>

#include "core/cpu_state.h"

// Library words in RAM.
constexpr uint32_t SPU_REGISTER_BLOCK_ADDR = 0x8006F834;   // address of the register block
constexpr uint32_t SPU_UNIT_SHIFT_ADDR = 0x8006F858;       // U
constexpr uint32_t SPU_UNIT_MASK_ADDR = 0x8006F860;        // (1 << U) - 1
constexpr uint32_t SPU_ALIGN_SWITCH_ADDR = 0x8006F854;
constexpr uint32_t SPU_ALIGN_UNIT_ADDR = 0x8006F85C;
constexpr uint32_t SPU_LAST_TRANSFER_ADDR = 0x8006F830;    // u16, in units
constexpr uint32_t SPU_TRANSFER_MODE_ADDR = 0x8006F84C;
constexpr uint32_t SPU_TRANSFER_DONE_ADDR = 0x8006F864;    // s32, 1 = done
constexpr uint32_t SPU_TRANSFER_CALLBACK_ADDR = 0x8006F868;
constexpr uint32_t SPU_NO_WAIT_ADDR = 0x8006F890;
constexpr uint32_t SPU_REVERB_RESERVE_ADDR = 0x8006F898;
constexpr uint32_t SPU_REVERB_START_ADDR = 0x8006F8B0;
constexpr uint32_t SPU_STARTED_ADDR = 0x8006FCEC;
constexpr uint32_t SPU_DEFAULT_REVERB_START_ADDR = 0x8006FCF0;
constexpr uint32_t SPU_ALLOC_COUNT_ADDR = 0x80070020;
constexpr uint32_t SPU_ALLOC_TAIL_ADDR = 0x80070024;
constexpr uint32_t SPU_ALLOC_TABLE_PTR_ADDR = 0x80070028;
constexpr uint32_t REVERB_ATTR_ADDR = 0x8009DE44;  // mask, type, depth L/R, delay, feedback

// SpuAllocTable address-word flags.
constexpr uint32_t SPU_ALLOC_RELEASED = 0x80000000;
constexpr uint32_t SPU_ALLOC_TAIL = 0x40000000;
constexpr uint32_t SPU_ALLOC_DELETED = 0x2FFFFFFF;
constexpr uint32_t SPU_ALLOC_ADDR_MASK = 0x0FFFFFFF;

// The current SPU transfer address in bytes.
extern uint32_t SpuTransferAddr;

// Routines (HostFunction: a0-a3 in, v0 out).
void _spu_init(uint8_t* ram, CpuState& cpu);
void _SpuInit(uint8_t* ram, CpuState& cpu);
void Spu_Init(uint8_t* ram, CpuState& cpu);
void Spu_InitMode1(uint8_t* ram, CpuState& cpu);
void DM_SpuStart(uint8_t* ram, CpuState& cpu);
void SpuSetTransferStartAddr(uint8_t* ram, CpuState& cpu);
void DM_SpuWritePartly(uint8_t* ram, CpuState& cpu);
void DM_SpuSetTransferMode(uint8_t* ram, CpuState& cpu);
void Spu_SetTransferDoneFlag(uint8_t* ram, CpuState& cpu);
void Spu_IsTransferBusy(uint8_t* ram, CpuState& cpu);
void DM_SpuIsTransferCompleted(uint8_t* ram, CpuState& cpu);
void SpuInitMalloc(uint8_t* ram, CpuState& cpu);
void Spu_AllocBlock(uint8_t* ram, CpuState& cpu);
// No table entry: called directly by Spu_AllocBlock and the VAB open.
void Spu_AllocBlockSearch(uint8_t* ram, CpuState& cpu);
void Spu_FreeBlock(uint8_t* ram, CpuState& cpu);
void Spu_CompactAllocTable(uint8_t* ram, CpuState& cpu);
void _SpuIsInAllocateArea_(uint8_t* ram, CpuState& cpu);
void DM_SpuSetReverb(uint8_t* ram, CpuState& cpu);
void Sound_ReverbOn(uint8_t* ram, CpuState& cpu);
void DM_SsUtReverbOff(uint8_t* ram, CpuState& cpu);
void Sound_SetReverbType(uint8_t* ram, CpuState& cpu);
void Sound_SetReverbDepth(uint8_t* ram, CpuState& cpu);
void DM_SsUtSetReverbFeedback(uint8_t* ram, CpuState& cpu);
void DM_SsUtSetReverbDelay(uint8_t* ram, CpuState& cpu);
void SpuSetReverbModeParam(uint8_t* ram, CpuState& cpu);
void Spu_WriteReverbRegisters(uint8_t* ram, CpuState& cpu);
void DM_SpuSetNoiseVoice(uint8_t* ram, CpuState& cpu);
void _SpuSetAnyVoice(uint8_t* ram, CpuState& cpu);
void _spu_FsetRXX(uint8_t* ram, CpuState& cpu);
void _spu_FsetRXXa(uint8_t* ram, CpuState& cpu);
void _spu_t(uint8_t* ram, CpuState& cpu);
void _spu_FiDMA(uint8_t* ram, CpuState& cpu);
void _spu_writeByIO(uint8_t* ram, CpuState& cpu);
void Spu_WriteByMode(uint8_t* ram, CpuState& cpu);
void DM_SpuRead(uint8_t* ram, CpuState& cpu);

// Host helpers: the allocation table's record i (address word, size).
uint32_t Spu_AllocRecordAddress(const uint8_t* ram, uint32_t index);
uint32_t Spu_AllocRecordSize(const uint8_t* ram, uint32_t index);
