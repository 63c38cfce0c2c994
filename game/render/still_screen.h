// Still screens: a full picture (a sign, a painting, a page of a book) shown
// over the frozen scene. The last drawn scene is copied aside in video
// memory, the picture's images are uploaded, and a fade loop of its own
// draws the darkened scene with the picture blended over it, holds it (its
// frame drawn again and again) until a button and fades the picture out.
// While it runs the packet buffers are a quarter of their size and the
// video memory under the capture rectangle holds the scene; both are given
// back at the end.
#pragma once
#include <cstdint>

#include "core/cpu_state.h"

// The capture rectangle (s16 x, y, w, h; game data): where the scene is put
// in video memory while the picture shows.
constexpr uint32_t CAPTURE_RECT = 0x80076378;
// The still-screen file is read into the packet area: no larger.
constexpr uint32_t STILL_SCREEN_FILE_ROOM = 2 * 102400;
// The packet buffers while a still screen shows, and where the video memory
// under the capture rectangle is kept (from packet buffer 0's start).
constexpr uint32_t STILL_PACKET_BUFFER_SIZE = 25600;
constexpr uint32_t STILL_SAVED_AREA = 2 * STILL_PACKET_BUFFER_SIZE;
// The fade's levels: in from 0, out from 80, 12 a frame, ending outside
// 1..119.
constexpr int32_t STILL_FADE_STEP = 12;
constexpr int32_t STILL_FADE_OUT_LEVEL = 80;
constexpr int32_t STILL_FADE_LAST = 119;
// FadeCapturedScreen's answers when no button cut it short: -1 while the
// buttons held at its start were never released, -2 after they were.
constexpr int32_t FADE_RAN_OUT_HELD = -1, FADE_RAN_OUT_RELEASED = -2;
// The picture: a 4-bit 256 x 256 image at video memory (960, 256), its
// palette at (576, 511).
constexpr uint32_t STILL_PICTURE_PAGE_ADD = 0x3F, STILL_PICTURE_PAGE_SUBTRACT = 0x5F;
constexpr uint32_t STILL_PICTURE_CLUT = (511u << 6) | (576u >> 4);
// The scene's two texture pages (16-bit at x 320 and x 512).
constexpr uint32_t STILL_SCENE_PAGE_LEFT = 0x105, STILL_SCENE_PAGE_RIGHT = 0x108;

// a0 archive, a1 file index.
void ShowStillScreen(uint8_t* ram, CpuState& cpu);
// a0 start level, a1 step: v0 the level a button stopped it at, or -1 / -2.
void FadeCapturedScreen(uint8_t* ram, CpuState& cpu);
