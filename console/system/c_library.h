// Host replacements of the console C library's routines that need no BIOS:
// the game's printf, string routines, the critical-section calls.
#pragma once
#include <string>

#include "core/cpu_state.h"

// Console word 0x80075040: the library's video-mode word.
constexpr uint32_t LIBRARY_VIDEO_MODE_WORD = 0x80075040;

void GamePrintf(uint8_t* ram, CpuState& cpu);
void Lib_Strcat(uint8_t* ram, CpuState& cpu);
void Lib_Strcpy(uint8_t* ram, CpuState& cpu);
void Lib_Strncmp(uint8_t* ram, CpuState& cpu);
void Lib_Atoi(uint8_t* ram, CpuState& cpu);
void Lib_EnterCritical(uint8_t* ram, CpuState& cpu);
void Lib_ExitCritical(uint8_t* ram, CpuState& cpu);
void GetSystemWord(uint8_t* ram, CpuState& cpu);
void DmaCallbackSetter(uint8_t* ram, CpuState& cpu);

// The text GamePrintf prints for a format and its four argument words,
// without the "[GAME] " prefix and the added newline.
std::string GamePrintf_Format(const uint8_t* ram, uint32_t format, const uint32_t args[4]);

// The library's own messages (the TIM and TMD readers' debug lines) printed
// the way GamePrintf prints: "[GAME] ", the game's conversions, a newline.
void GamePrintf_Host(const uint8_t* ram, const char* format, uint32_t a1 = 0, uint32_t a2 = 0, uint32_t a3 = 0,
                     uint32_t a4 = 0);
