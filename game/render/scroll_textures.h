// Scrolling textures (flowing water, lava: a rectangle of video memory
// rotated vertically a few rows per step, from a copy kept in RAM) and the
// fog distance of the depth fog.
#pragma once
#include <cstdint>

#include "core/cpu_state.h"

// Eight ScrollingTexture slots of 24 bytes.
constexpr uint32_t SCROLLING_TEXTURES = 0x80194E0C;
constexpr uint32_t SCROLLING_TEXTURE_SIZE = 24;
constexpr uint32_t SCROLLING_TEXTURE_COUNT = 8;
constexpr uint32_t ST_MODE = 0;       // u8: 255 free, 1 scrolling, other values reserve the slot
constexpr uint32_t ST_DELAY = 1;      // u8: frames between two steps
constexpr uint32_t ST_COUNTDOWN = 2;  // u8
constexpr uint32_t ST_STEP = 3;       // u8: rows per step
constexpr uint32_t ST_OFFSET = 4;     // s16: 0 <= offset < height
constexpr uint32_t ST_RECT = 8;       // the image rectangle: s16 x, y, width, height
constexpr uint32_t ST_X = 8, ST_Y = 10, ST_WIDTH = 12, ST_HEIGHT = 14;
constexpr uint32_t ST_BUFFER = 16;    // u32: the RAM copy
constexpr uint8_t ST_MODE_FREE = 255;
constexpr uint8_t ST_MODE_SCROLLING = 1;

// s32; bit 15 selects the second fog curve, the low 15 bits are the distance.
constexpr uint32_t FOG_DISTANCE = 0x80194F5C;

void FindFreeScrollingTexture(uint8_t* ram, CpuState& cpu);
void AddScrollingTexture(uint8_t* ram, CpuState& cpu);
void UpdateScrollingTextures(uint8_t* ram, CpuState& cpu);
void SetFogDistance(uint8_t* ram, CpuState& cpu);
