// The window and its OpenGL context, and the GL entry-point loader.
#pragma once
#include <cstddef>

struct SDL_Window;

// The window (null while the layer is not running) and its GL context.
extern SDL_Window* GR_Window;
extern void* GR_GLContext;
// Size of the window in pixels: 640 x 480 at start, updated by the event pump
// on a resize and taken from the window's drawable at the frame begin that
// follows a resize or a fullscreen toggle (GR_FollowDrawableSize).
extern int RenderWidth;
extern int RenderHeight;
// The GL version of the context that was created (3.3 down to 3.0).
extern int GR_GLMajor;
extern int GR_GLMinor;

// Heap settings made once at start-up, before the GL driver allocates: the
// top of the heap is not given back below this much free space, and blocks
// up to this size come from the heap rather than their own mappings.
constexpr int GR_HEAP_TRIM_THRESHOLD = 256 << 20;
constexpr int GR_HEAP_MMAP_THRESHOLD = 32 << 20;  // glibc's upper bound for it
void GR_KeepHeapTop();

// Creates the window 640 x 480 (or the settings' size, at most the usable
// size of the display it opens on, with a log line when cut), resizable, titled with the application name,
// an OpenGL core context of version 3.3 (3.2, 3.1 or 3.0 accepted), makes it
// current with swap interval 0 and resolves the GL entry points. Returns 1 on
// success, 0 on failure (logged; nothing is left open). Calls GR_KeepHeapTop
// first.
int GR_InitialiseRender(const char* title);
// Destroys the context and the window. Safe to call twice.
void GR_FinaliseRender();

// The size in pixels of the drawable the context draws into, as the window
// system has it now. Right after a fullscreen request SDL already reports
// the size asked for while the window still has its old one (and without a
// window manager it never gets the new one): under GLX the drawable itself
// is asked; elsewhere SDL's drawable size, which follows the window's own
// size events. False when there is no window.
bool GR_DrawableSize(int* w, int* h);
// A resize or a fullscreen toggle was seen: the next GR_FollowDrawableSize
// takes the drawable's size whatever it is.
void GR_NoteWindowSizeChange();
// Desktop full screen on or off (Right Alt + Return). Where no window
// manager takes the request (X without one), the window is laid over the
// display borderless instead, with a log line, and put back on leaving.
void GR_SetFullscreen(bool on);
// The windowed size (the settings' window.width and height): the window
// takes it at once, at most the usable size of its display; while full
// screen, it is the size the window goes back to.
void GR_SetWindowSize(int width, int height);
// Full screen, SDL's or laid over the display.
bool GR_IsFullscreen();
// Called by the frame begin: the render size becomes the drawable's when a
// change was noted or the drawable's size differs from its size at the last
// look (a window manager may finish a fullscreen change without an event
// that SDL passes on). Otherwise the render size is left as it is.
void GR_FollowDrawableSize();

// GL entry points through SDL's loader: null when the driver lacks one.
using GR_GLProc = void (*)();
GR_GLProc GR_GetGLProc(const char* name);
// Resolves a list of named entry points into the pointers given. Returns
// false when a required one is missing (its name is logged).
struct GR_GLEntryPoint {
    const char* name;
    void** target;
    bool required;
};
bool GR_LoadGLEntryPoints(const GR_GLEntryPoint* list, size_t count);
