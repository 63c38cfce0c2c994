// The console BIOS vectors 0xA0, 0xB0 and 0xC0: the function number is in t1.
#pragma once
#include "core/cpu_state.h"

void Bios_CallA(uint8_t* ram, CpuState& cpu);
void Bios_CallB(uint8_t* ram, CpuState& cpu);
void Bios_CallC(uint8_t* ram, CpuState& cpu);

// Seeds the generator behind A-function 0x2F (rand, 0..32767).
void Bios_SetRandSeed(uint32_t seed);
