// The console's pad and memory-card libraries: the pad start-up points the
// platform's pad slots at their buffers, the pad read polls the platform,
// and the card start-up reduces to traces and a BIOS call.
#pragma once
#include "core/cpu_state.h"

// Console words the pad start-up writes.
constexpr uint32_t PAD_PORT_MODE_WORD = 0x8016E604;
constexpr uint32_t PAD_STATE_WORD = 0x80079008;

void InitPadPorts(uint8_t* ram, CpuState& cpu);    // a0 = port mode
void ReadPadButtons(uint8_t* ram, CpuState& cpu);  // v0 = button mask (pressed = 1)
void InitPadBuffers(uint8_t* ram, CpuState& cpu);
void PadChkVsync_0(uint8_t* ram, CpuState& cpu);   // v0 := 0
void StartCARD(uint8_t* ram, CpuState& cpu);       // v0 := 0
void InitCARD(uint8_t* ram, CpuState& cpu);        // BIOS B(4Ah)

// The game's button mask from a port's button word: the complement with its
// two bytes exchanged (START = 0x0800).
uint16_t Pad_ButtonMask(uint16_t buttonWord);
