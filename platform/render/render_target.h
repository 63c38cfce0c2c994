// The targets pictures are drawn into, and the present that shows one in
// the window.
//
// A frame is drawn into a target of its own (a colour texture with a
// stencil buffer), never into the window: at the internal resolution
// "window" a target of the window's size, the console picture at the
// window's viewport inside it (4:3 or widescreen, GR_ComputeViewport), shown
// pixel for pixel; at 1x to 8x a target of that many times the console's
// display size holding the picture alone, scaled into the window's viewport
// when it is shown. Frames take the two frame targets in turn, so the last
// frame's picture stays whole while the next is drawn: smooth motion shows
// it one frame late from there, and a game that stops clearing gets its
// saved picture back from there without a copy of every frame.
#pragma once
#include <cstdint>

#include "platform/render/frame.h"

// The console's display size before the game has set one.
constexpr int GR_DEFAULT_DISPLAY_W = 320;
constexpr int GR_DEFAULT_DISPLAY_H = 240;

// The largest width and height the GL implementation renders to: the least
// of its texture, renderbuffer and viewport limits (0 before the renderer's
// resources exist).
int GR_TargetSizeLimit();

// The layout of a frame's target: for a window of windowW x windowH,
// widescreen or not, the internal resolution (SETTINGS_RESOLUTION_WINDOW or
// 1 to 8) and the console's display size (0: not set yet). A target larger
// than `limit` on either side (0: none) is made smaller on both, the picture
// keeping its shape, and scaled up again when it is shown.
GR_Surface GR_TargetLayout(int windowW, int windowH, bool widescreen, int resolution, int dispW, int dispH, int limit);
// The layout of the next frame's target for the window as it is now and the
// settings in force.
GR_Surface GR_FrameLayout();

// The window as a surface, its picture at the window's viewport.
GR_Surface GR_WindowSurface();

// Targets 0 and 1 take the frames in turn; target 2 holds smooth motion's
// pictures between at an internal resolution.
constexpr int GR_FRAME_TARGETS = 2;
constexpr int GR_BETWEEN_TARGET = 2;
constexpr int GR_TARGETS = 3;

// Target i laid out as `layout`: made, or made again at a new size (which
// loses its picture). Null when the GL implementation cannot make it
// (logged once).
const GR_Surface* GR_Target(int i, const GR_Surface& layout);
// Target i as it is (width 0: not made).
const GR_Surface& GR_TargetAt(int i);
// The frame target of the open frame (or of the last one), -1 none.
extern int FrameTarget;

// Puts a surface's picture into the window's back buffer: pixel for pixel
// when it has the window's size and viewport; else the surface scaled so
// that its picture fills the window's viewport (the scale filter setting),
// black beside a picture that has no bars of its own. The open frame's
// surface is bound again afterwards. The caller swaps.
void GR_PresentSurface(const GR_Surface& s);

// Before anything is drawn or copied into the window at a new size: Mesa's
// software rasteriser takes the window's size for its pixels' places when
// something reads the window, and until then a picture put into it came
// out a row off (its dither, which follows the pixel's place, unlike the
// frames drawn in targets). One read of a pixel at each new window size.
void GR_ReadyWindow();

// Binds the open frame's surface for drawing and reading: every draw and
// clear of the renderer goes there.
void GR_BindFrameSurface();

// Deletes the targets' GL objects.
void GR_FinaliseTargets();
