// The console library's interrupt manager, DMA and root-counter callback
// modules. No interrupt is ever delivered in this system, so they stay
// dormant: their hardware-register writes land in low RAM.
#pragma once
#include "core/cpu_state.h"

constexpr uint32_t INTERRUPT_FUNCTION_TABLE_PTR = 0x800760CC;
constexpr uint32_t INTR_STARTED_FLAG = 0x80075044;   // u16
constexpr uint32_t INTR_HANDLER_WORDS = 0x80075048;  // 11 words
constexpr uint32_t DMA_CALLBACK_WORDS = 0x800760E4;  // 8 words
constexpr uint32_t VSYNC_CALLBACK_WORDS = 0x80076108; // 8 words
constexpr uint32_t RAM_TICK_COUNTER = 0x80076128;

void SetInterruptCallback(uint8_t* ram, CpuState& cpu);
void CallInterruptSlot20(uint8_t* ram, CpuState& cpu);
void CallInterruptSlot24(uint8_t* ram, CpuState& cpu);
void Intr_Start(uint8_t* ram, CpuState& cpu);
void Intr_Dispatch(uint8_t* ram, CpuState& cpu);
void Intr_SetHandler(uint8_t* ram, CpuState& cpu);
void Intr_Stop(uint8_t* ram, CpuState& cpu);
void Intr_Restart(uint8_t* ram, CpuState& cpu);
void ClearWords(uint8_t* ram, CpuState& cpu);
void Dma_InitHandlers(uint8_t* ram, CpuState& cpu);
void Dma_Dispatch(uint8_t* ram, CpuState& cpu);
void Dma_SetCallback(uint8_t* ram, CpuState& cpu);
void RCnt_InitHandlers(uint8_t* ram, CpuState& cpu);
void RCnt_VSyncHandler(uint8_t* ram, CpuState& cpu);
void RCnt_SetVSyncSlot(uint8_t* ram, CpuState& cpu);
void VSync_WaitCount(uint8_t* ram, CpuState& cpu);
void RCnt_Set(uint8_t* ram, CpuState& cpu);
void RCnt_Reset(uint8_t* ram, CpuState& cpu);
