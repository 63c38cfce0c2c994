// Image transfers between RAM and video memory, and the library's rectangle
// check. Every transfer is bounded by RAM and by the 1024 x 512 video memory;
// loads mark video memory changed and leave the upload to the next walk or
// frame begin, so a streamed picture costs one upload, not one per row chunk.
#pragma once
#include "core/cpu_state.h"

void LoadImage(uint8_t* ram, CpuState& cpu);     // 0x800632F8 and 0x800646F8
void ReadImage(uint8_t* ram, CpuState& cpu);     // 0x8006335C and 0x8006494C
void FillImage(uint8_t* ram, CpuState& cpu);     // 0x80063264
void FillImage2(uint8_t* ram, CpuState& cpu);    // 0x800644D8
void CopyImage(uint8_t* ram, CpuState& cpu);     // 0x800633C0
void JustReturn2(uint8_t* ram, CpuState& cpu);   // 0x8006313C
