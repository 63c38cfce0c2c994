// Frame begin and end: clearing, the video-memory upload, the 4:3 or
// widescreen viewport, the copy of the picture back into VRAM and the saved
// picture a game that stops clearing its background expects to stay.
#pragma once
#include <cstdint>

#include "platform/system/settings.h"  // the widescreen picture's shape

// Opens a frame. Returns false, after pumping events, when one is open.
bool GR_FrameBegin();
// Closes the open frame and swaps; without an open frame it does nothing.
void GR_FrameEnd();

// The platform's frame callback: when set, the display refresh calls it
// between the framebuffer read-back and the pad update. The program sets
// none.
using ZerI_PresentFn = void (*)();
extern ZerI_PresentFn PresentHook;

// The display refresh of the GPU library's RefreshDisplay and of the frames
// that write it out (the menu frame's end, a map's entry): video memory up
// when it changed, the framebuffer back when it was drawn to, PresentHook
// when set, then the pads.
void GR_RefreshDisplay();

extern bool FrameOpen;
// Forces the next frame end to keep the picture (the frame-with-HUD path).
extern bool FrameSaveRequest;

// The area of the window the console picture is drawn into.
struct GR_Viewport {
    int x, y, w, h;
};
// The largest 4:3 area centred in the window, or in widescreen the largest
// 16:9 area; black bars beside or above and below it. The one place that
// decides where the picture lies in the window.
GR_Viewport GR_ComputeViewport(int windowWidth, int windowHeight, bool widescreen);
// The viewport of the open (or last) frame in its surface: the scissor box
// and the frame-end copy follow it, so clipping and the picture in VRAM are
// right in a window that is not 4:3.
extern GR_Viewport FrameViewport;
// Sets the OpenGL viewport for the draws that follow, given in the window's
// pixels (where the window shows that part of the picture); with `frame`
// also the open frame's FrameViewport, so that its scissor boxes and its
// copy into VRAM take the same area. Without GL resources it only records
// the frame's.
void GR_SetViewport(const GR_Viewport& v, bool frame);

// A surface pictures are drawn into (platform/render/render_target.h).
struct GR_Surface {
    uint32_t framebuffer;  // 0: the window
    uint32_t texture;      // its colour texture (0: the window)
    int width, height;
    GR_Viewport viewport;  // where the console picture lies in it
};
// The open (or last) frame's surface.
extern GR_Surface FrameSurface;

struct SavedFrameRecord {
    uint32_t framebuffer;
    uint32_t texture;
    int width, height;  // the frame surface's size when it was taken
    bool valid;         // never cleared once set
    // 0 or more: the picture is not in `texture` but still in that frame
    // target, the frame's own surface, until the target is about to be drawn
    // on again; -1: in `texture`.
    int target;
};
extern SavedFrameRecord SavedFrame;
// Copies a saved picture that frame target i still holds into the saved
// picture's own texture. Called before target i is drawn on again.
void GR_KeepSavedPicture(int target);

// The background flag of the game's first drawing environment: non-zero while
// the game clears its background every frame.
constexpr uint32_t KEEP_PICTURE_SWITCH_ADDRESS = 0x80190178;

// Frame state back to start-up values (the GL objects belong to the
// renderer's finalise).
void GR_FrameReset();
