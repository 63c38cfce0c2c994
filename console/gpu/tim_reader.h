// The GPU library's reader of TIM image chains: where each image's palette
// and pixels are and where in video memory they belong.
#pragma once
#include "core/cpu_state.h"

constexpr uint32_t TIM_IDENTIFIER = 0x10;
constexpr uint32_t TIM_CHAIN_POINTER = 0x8007914C;

// TimImageInfo: five words in RAM.
constexpr uint32_t TIM_INFO_FLAG = 0;
constexpr uint32_t TIM_INFO_PALETTE_RECT = 4;
constexpr uint32_t TIM_INFO_PALETTE_PIXELS = 8;
constexpr uint32_t TIM_INFO_IMAGE_RECT = 12;
constexpr uint32_t TIM_INFO_IMAGE_PIXELS = 16;

void TimReader_Open(uint8_t* ram, CpuState& cpu);
void TimReader_Next(uint8_t* ram, CpuState& cpu);
void ParseTimHeader(uint8_t* ram, CpuState& cpu);

// The parse itself: fills the info record at info and returns the image's
// length in words, or -1. limit bounds the bytes the image may span from
// image (the file's own size); 0 = up to the end of RAM.
int32_t Tim_Parse(uint8_t* ram, uint32_t image, uint32_t info, uint32_t limit = 0);
