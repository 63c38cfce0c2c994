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

void SetInterruptCallback(uint8_t* ram, CpuState& cpu);  // 0x80061B84
void CallInterruptSlot20(uint8_t* ram, CpuState& cpu);   // 0x80061C18
void CallInterruptSlot24(uint8_t* ram, CpuState& cpu);   // 0x80061C78
void Intr_Start(uint8_t* ram, CpuState& cpu);            // 0x80061CEC
void Intr_Dispatch(uint8_t* ram, CpuState& cpu);         // 0x80061DC8
void Intr_SetHandler(uint8_t* ram, CpuState& cpu);       // 0x80061FB0
void Intr_Stop(uint8_t* ram, CpuState& cpu);             // 0x80062104
void Intr_Restart(uint8_t* ram, CpuState& cpu);          // 0x800621B4
void ClearWords(uint8_t* ram, CpuState& cpu);            // 0x8006223C, 0x800624E4, 0x80062610
void Dma_InitHandlers(uint8_t* ram, CpuState& cpu);      // 0x80062268
void Dma_Dispatch(uint8_t* ram, CpuState& cpu);          // 0x800622B8
void Dma_SetCallback(uint8_t* ram, CpuState& cpu);       // 0x8006243C
void RCnt_InitHandlers(uint8_t* ram, CpuState& cpu);     // 0x80062510
void RCnt_VSyncHandler(uint8_t* ram, CpuState& cpu);     // 0x80062568
void RCnt_SetVSyncSlot(uint8_t* ram, CpuState& cpu);     // 0x800625E4
void VSync_WaitCount(uint8_t* ram, CpuState& cpu);       // 0x80062784
void RCnt_Set(uint8_t* ram, CpuState& cpu);              // 0x800628B0
void RCnt_Reset(uint8_t* ram, CpuState& cpu);            // 0x800629F8
