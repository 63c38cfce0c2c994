// Image transfers between RAM and video memory, and the library's rectangle
// check. Every transfer is bounded by RAM and by the 1024 x 512 video memory;
// loads mark video memory changed and leave the upload to the next walk or
// frame begin, so a streamed picture costs one upload, not one per row chunk.
#pragma once
#include "core/cpu_state.h"

void LoadImage(uint8_t* ram, CpuState& cpu);
void ReadImage(uint8_t* ram, CpuState& cpu);
void FillImage(uint8_t* ram, CpuState& cpu);
void FillImage2(uint8_t* ram, CpuState& cpu);
void CopyImage(uint8_t* ram, CpuState& cpu);
void JustReturn2(uint8_t* ram, CpuState& cpu);
