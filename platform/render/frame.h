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
// The viewport of the open (or last) frame: the scissor box and the frame-end
// copy follow it, so clipping and the picture in VRAM are right in a window
// that is not 4:3.
extern GR_Viewport FrameViewport;
// Sets the OpenGL viewport for the draws that follow; with `frame` also the
// open frame's FrameViewport, so that its scissor boxes and its copy into
// VRAM take the same area. Without GL resources it only records the frame's.
void GR_SetViewport(const GR_Viewport& v, bool frame);

struct SavedFrameRecord {
    uint32_t framebuffer;
    uint32_t texture;
    int width, height;  // the render size when it was taken
    bool valid;         // never cleared once set
    // Non-zero: the picture is not in `texture` but is the framebuffer
    // texture's content of this serial (a frame-end copy that took the whole
    // window one to one), until something is about to change that texture.
    uint32_t pictureSerial;
};
extern SavedFrameRecord SavedFrame;
// Copies a saved picture the framebuffer texture stands for into the saved
// picture's own texture. Called before the framebuffer texture changes.
void GR_KeepSavedPicture();

// The background flag of the game's first drawing environment: non-zero while
// the game clears its background every frame.
constexpr uint32_t KEEP_PICTURE_SWITCH_ADDRESS = 0x80190178;

// Frame state back to start-up values (the GL objects belong to the
// renderer's finalise).
void GR_FrameReset();
