// The console BIOS vectors 0xA0, 0xB0 and 0xC0: the function number is in t1.
#pragma once
#include "core/cpu_state.h"

void Bios_CallA(uint8_t* ram, CpuState& cpu);
void Bios_CallB(uint8_t* ram, CpuState& cpu);
void Bios_CallC(uint8_t* ram, CpuState& cpu);
