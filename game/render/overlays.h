// Screen overlays laid over the finished world picture: the two bands the
// player code raises from the bottom of the screen, a tint of one colour with
// a blending mode of its own, and a flash whose colour is the mean of the
// contributions added during the frame. Each is one textured quad over a
// small window of a start-up texture. FadeScreen runs whole frames with the
// tint stepping from one level to another: the game's fades to and from
// black.
#pragma once
#include <cstdint>

#include "core/cpu_state.h"

// ScreenTint: one frame's tint and flash, cleared by ResetMapLighting at the
// start of every frame of the main loop.
constexpr uint32_t TINT_MODE = 0x80194DF9;          // u8: 255 off; bits 0-1 blend mode, bit 7 in front
constexpr uint32_t TINT_COLOUR = 0x80194DFA;        // u8 r, g, b
constexpr uint32_t FLASH_COUNT = 0x80194DFD;        // u8 contributions this frame
constexpr uint32_t FLASH_ACCUMULATORS = 0x80194DFE; // s16 r, g, b
constexpr uint8_t TINT_OFF = 255;
constexpr uint8_t TINT_IN_FRONT = 0x80;
constexpr uint8_t TINT_BLEND_MASK = 0x03;
// The life cycle's fade in from black: subtractive, in front of the HUD.
constexpr uint32_t TINT_FADE_FROM_BLACK = TINT_IN_FRONT | 2;

// The overlay texture: page 55 (4-bit texels at video memory x 448, y 256,
// blended background + quad), CLUT at (448, 495); 15 x 15 texel windows.
constexpr uint32_t OVERLAY_PAGE = 55;
constexpr uint32_t OVERLAY_PAGE_NO_BLEND = 23;  // page 55 without its blend bits
constexpr uint32_t OVERLAY_CLUT = 31708;
constexpr uint32_t OVERLAY_WINDOW = 15;
constexpr uint32_t BAND1_U = 128, BAND2_U = 144, BAND_V = 192;
constexpr uint32_t TINT_U = 128, TINT_V = 208;
// Ordering-table entries: behind the HUD sprites (12) or in front of
// nearly everything (1).
constexpr uint32_t OVERLAY_OT_BEHIND_HUD = 12;
constexpr uint32_t OVERLAY_OT_IN_FRONT = 1;
// A band level at or past this row shows no band.
constexpr int32_t BAND_HIDDEN_LEVEL = 240;
constexpr uint32_t BAND_GREY = 60;

// a0 left, a1 top, a2 right, a3 bottom; [sp+16] u, [sp+20] v, [sp+24]
// texture width, [sp+28] texture height, [sp+32] semi-transparency flag (0
// or 255 opaque), [sp+36] page word, [sp+40] CLUT word, [sp+44..52] r, g, b,
// [sp+56] ordering-table index (outside 1..8191: written, not linked).
void DrawOverlayQuad(uint8_t* ram, CpuState& cpu);
void DrawBandOverlay1(uint8_t* ram, CpuState& cpu);
void DrawBandOverlay2(uint8_t* ram, CpuState& cpu);
void DrawScreenTint(uint8_t* ram, CpuState& cpu);
// a0 mode, a1 r, a2 g, a3 b.
void SetScreenTint(uint8_t* ram, CpuState& cpu);
void DrawScreenFlash(uint8_t* ram, CpuState& cpu);
// a0 r, a1 g, a2 b, a3 weight (4096 = 1.0); v0 the new blue accumulator.
void AddScreenFlash(uint8_t* ram, CpuState& cpu);
// a0 tint mode, a1 from, a2 to, a3 step: one rendered frame per value, the
// tint level following the square of the value.
void FadeScreen(uint8_t* ram, CpuState& cpu);

// The values FadeScreen renders, in order: from, from + step, ... and a
// last value at `to` (a step that overshoots stops there). A step of 0 or
// one that leads away from `to` gives the single value `from`.
template <typename Visit>
void FadeScreen_Values(int32_t from, int32_t to, int32_t step, Visit visit) {
    int64_t v = from;
    for (;;) {
        visit(int32_t(v));
        if (v == to) return;
        if (step == 0 || (step > 0) != (to > v)) return;
        v += step;
        if ((step > 0 && v > to) || (step < 0 && v < to)) v = to;
    }
}
// The tint level of fade value v: (v x v) >> 16, 255 from 256 up.
uint32_t FadeScreen_Level(int32_t v);
