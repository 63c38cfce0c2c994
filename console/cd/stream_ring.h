// The CD library's streaming ring: 32-byte sector slots, a write and a read
// index and a stream callback. The game never streams; only the completion
// of one sector stays live (a DMA-callback registration runs it).
#pragma once
#include "core/cpu_state.h"

constexpr uint32_t STREAM_RING_BASE_WORD = 0x801DEF58;
constexpr uint32_t STREAM_WRITE_INDEX = 0x801BA2D8;
constexpr uint32_t STREAM_READ_INDEX = 0x801BA2DC;
constexpr uint32_t STREAM_CALLBACK_WORD = 0x8009DEE8;
constexpr uint32_t STREAM_BUSY_WORD = 0x80180134;
constexpr uint32_t STREAM_SLOT_SIZE = 32;
constexpr uint16_t STREAM_SLOT_COMPLETE = 2;

void Stream_SectorHandler(uint8_t* ram, CpuState& cpu);
void Cd_CopyWords(uint8_t* ram, CpuState& cpu);
void Cd_StartDma(uint8_t* ram, CpuState& cpu);
void StreamRing_Clear(uint8_t* ram, CpuState& cpu);
void CompleteStreamSector(uint8_t* ram, CpuState& cpu);
