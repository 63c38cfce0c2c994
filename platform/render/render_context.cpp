#include "platform/render/render_context.h"

#include <SDL.h>

#include <cstring>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

#include "platform/render/gl_api.h"
#include "platform/render/renderer.h"
#include "platform/system/settings.h"
#include "platform/system/zeri_log.h"

SDL_Window* GR_Window = nullptr;
void* GR_GLContext = nullptr;
int RenderWidth = 640;
int RenderHeight = 480;
int GR_GLMajor = 0;
int GR_GLMinor = 0;

namespace {
// The drawable's size at the last look, and whether a size change of the
// window has been seen since.
int g_drawableSeenW = 0, g_drawableSeenH = 0;
bool g_sizeChangeNoted = false;

// GLX's own answer for the current drawable, without linking Xlib: the
// three entry points come from the GL loader, resolved with each context
// and forgotten with it (a context of another GL library, EGL, has none of
// them: its loader may hand out stubs, so they are asked for only when the
// window runs on X11 through GLX). False when GLX is not what the context
// runs on (no current GLX display or drawable).
using GlxCurrentDisplayFn = void* (*)();
using GlxCurrentDrawableFn = unsigned long (*)();
using GlxQueryDrawableFn = void (*)(void*, unsigned long, int, unsigned int*);
GlxCurrentDisplayFn p_glXGetCurrentDisplay = nullptr;
GlxCurrentDrawableFn p_glXGetCurrentDrawable = nullptr;
GlxQueryDrawableFn p_glXQueryDrawable = nullptr;

void LoadGlxEntryPoints() {
    p_glXGetCurrentDisplay = nullptr;
    p_glXGetCurrentDrawable = nullptr;
    p_glXQueryDrawable = nullptr;
    const char* driver = SDL_GetCurrentVideoDriver();
    if (!driver || std::strcmp(driver, "x11") != 0 || SDL_GetHintBoolean("SDL_VIDEO_X11_FORCE_EGL", SDL_FALSE))
        return;
    p_glXGetCurrentDisplay = reinterpret_cast<GlxCurrentDisplayFn>(SDL_GL_GetProcAddress("glXGetCurrentDisplay"));
    p_glXGetCurrentDrawable = reinterpret_cast<GlxCurrentDrawableFn>(SDL_GL_GetProcAddress("glXGetCurrentDrawable"));
    p_glXQueryDrawable = reinterpret_cast<GlxQueryDrawableFn>(SDL_GL_GetProcAddress("glXQueryDrawable"));
}

bool GlxDrawableSize(int* w, int* h) {
    constexpr int GLX_WIDTH_ = 0x801D, GLX_HEIGHT_ = 0x801E;
    if (!p_glXGetCurrentDisplay || !p_glXGetCurrentDrawable || !p_glXQueryDrawable) return false;
    void* dpy = p_glXGetCurrentDisplay();
    const unsigned long d = p_glXGetCurrentDrawable();
    if (!dpy || d == 0) return false;
    unsigned int qw = 0, qh = 0;
    p_glXQueryDrawable(dpy, d, GLX_WIDTH_, &qw);
    p_glXQueryDrawable(dpy, d, GLX_HEIGHT_, &qh);
    if (qw == 0 || qh == 0) return false;
    *w = int(qw);
    *h = int(qh);
    return true;
}
// The few entry points the context set-up itself needs; the renderer
// resolves its own list through GR_LoadGLEntryPoints.
using GetStringFn = const unsigned char* (*)(unsigned int);
GetStringFn p_glGetString = nullptr;
constexpr unsigned int GL_VENDOR_ = 0x1F00;
constexpr unsigned int GL_RENDERER_ = 0x1F01;
constexpr unsigned int GL_VERSION_ = 0x1F02;
constexpr unsigned int GL_SHADING_LANGUAGE_VERSION_ = 0x8B8C;

const char* GlString(unsigned int name) {
    const unsigned char* s = p_glGetString ? p_glGetString(name) : nullptr;
    return s ? reinterpret_cast<const char*>(s) : "(unknown)";
}

bool CreateContext() {
    // The renderer's shaders need GL 3.0 and GLSL 1.40; newer is preferred.
    static const int versions[][2] = {{3, 3}, {3, 2}, {3, 1}, {3, 0}};
    for (const auto& v : versions) {
        SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_CORE);
        SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, v[0]);
        SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, v[1]);
        GR_GLContext = SDL_GL_CreateContext(GR_Window);
        if (GR_GLContext) {
            GR_GLMajor = v[0];
            GR_GLMinor = v[1];
            return true;
        }
    }
    return false;
}
}  // namespace

GR_GLProc GR_GetGLProc(const char* name) {
    return reinterpret_cast<GR_GLProc>(SDL_GL_GetProcAddress(name));
}

bool GR_LoadGLEntryPoints(const GR_GLEntryPoint* list, size_t count) {
    bool ok = true;
    for (size_t i = 0; i < count; ++i) {
        void* p = SDL_GL_GetProcAddress(list[i].name);
        if (list[i].target) *list[i].target = p;
        if (!p && list[i].required) {
            ZerI_Log_Error("GR_InitialiseRender", "Missing GL entry point %s\n", list[i].name);
            ok = false;
        }
    }
    return ok;
}

void GR_KeepHeapTop() {
#if defined(__GLIBC__)
    // The GL driver allocates and frees megabytes for every frame's state and
    // vertices. With glibc's defaults the top of the heap is given back to
    // the system after such a frame and faulted in again in the next one
    // (tens of brk calls a frame, and frames of twice their usual time in
    // some runs): the heap keeps what it has grown to. Fixing the trim
    // threshold also fixes the mmap threshold, so large blocks are kept in
    // the heap as well instead of being mapped and unmapped each time.
    static bool done = false;
    if (done) return;
    done = true;
    mallopt(M_TRIM_THRESHOLD, GR_HEAP_TRIM_THRESHOLD);
    mallopt(M_MMAP_THRESHOLD, GR_HEAP_MMAP_THRESHOLD);
#endif
}

namespace {
// Full screen made by laying the window over the whole display, where no
// window manager took SDL's request; and the window's place and size to go
// back to.
bool g_filledByHand = false;
SDL_Rect g_windowedRect = {};

// Waits a moment (at most half a second) for the window system to give the
// window's drawable the size; true when it has it.
bool DrawableBecomes(int w, int h) {
    for (int i = 0; i < 50; ++i) {
        int dw = 0, dh = 0;
        if (GR_DrawableSize(&dw, &dh) && dw == w && dh == h) return true;
        SDL_Delay(10);
    }
    return false;
}

// After a desktop full screen request: on X, without a window manager the
// request is a message no one reads, and the window stayed as it was, part
// of the picture off the screen. The window is then laid over the display
// itself, borderless, as a window manager would have done.
void FillDisplayIfNotFilled() {
    const char* driver = SDL_GetCurrentVideoDriver();
    if (!driver || std::strcmp(driver, "x11") != 0) return;
    SDL_Rect bounds;
    const int display = SDL_GetWindowDisplayIndex(GR_Window);
    if (display < 0 || SDL_GetDisplayBounds(display, &bounds) != 0) return;
    if (DrawableBecomes(bounds.w, bounds.h)) return;
    SDL_SetWindowFullscreen(GR_Window, 0);
    SDL_SetWindowBordered(GR_Window, SDL_FALSE);
    SDL_SetWindowPosition(GR_Window, bounds.x, bounds.y);
    SDL_SetWindowSize(GR_Window, bounds.w, bounds.h);
    g_filledByHand = true;
    GR_NoteWindowSizeChange();
    if (DrawableBecomes(bounds.w, bounds.h))
        ZerI_Log_Notice("[Zer-I] Full screen: no window manager took the request; the window covers the display "
                        "(%d x %d)\n",
                        bounds.w, bounds.h);
    else
        ZerI_Log_Warn("[Zer-I] Full screen: neither a window manager nor the X server gave the window the display's "
                      "size %d x %d; it stays a window\n",
                      bounds.w, bounds.h);
}

// The display a window asked for at (x, y) opens on: the one holding that
// point, the first for a centred window or a point on none.
int DisplayAt(int x, int y) {
    if (x == SETTINGS_CENTRED || y == SETTINGS_CENTRED) return 0;
    const int n = SDL_GetNumVideoDisplays();
    for (int i = 0; i < n; ++i) {
        SDL_Rect r;
        if (SDL_GetDisplayBounds(i, &r) == 0 && x >= r.x && y >= r.y && x < r.x + r.w && y < r.y + r.h) return i;
    }
    return 0;
}

// A window is never larger than the desktop it opens on: a size the settings
// allow (up to 16384) but the display cannot show gave a window the player
// could not see whole, and render targets of gigabytes.
void FitWindowToDisplay(int display) {
    SDL_Rect usable;
    if (SDL_GetDisplayUsableBounds(display, &usable) != 0 || usable.w <= 0 || usable.h <= 0) return;
    if (RenderWidth <= usable.w && RenderHeight <= usable.h) return;
    const int w = RenderWidth < usable.w ? RenderWidth : usable.w;
    const int h = RenderHeight < usable.h ? RenderHeight : usable.h;
    ZerI_Log_Warn("[Zer-I] The window's size %d x %d is larger than the desktop's usable %d x %d: it opens at %d x %d\n",
                  RenderWidth, RenderHeight, usable.w, usable.h, w, h);
    RenderWidth = w;
    RenderHeight = h;
}
}  // namespace

int GR_InitialiseRender(const char* title) {
    GR_KeepHeapTop();
    // 640 x 480 in the middle of the desktop unless the player's settings
    // say otherwise.
    RenderWidth = ZerI_Settings.windowWidth;
    RenderHeight = ZerI_Settings.windowHeight;
    if (RenderWidth > 0 && RenderHeight > 0) FitWindowToDisplay(DisplayAt(ZerI_Settings.windowX, ZerI_Settings.windowY));
    SDL_SetHint("SDL_ALLOW_TOPMOST", "0");
    SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
    SDL_GL_SetAttribute(SDL_GL_STENCIL_SIZE, 1);

    const int windowedW = RenderWidth, windowedH = RenderHeight;
    Uint32 flags = SDL_WINDOW_OPENGL | SDL_WINDOW_RESIZABLE;
    if (RenderWidth <= 0 || RenderHeight <= 0 || ZerI_Settings.fullscreen) flags |= SDL_WINDOW_FULLSCREEN_DESKTOP;
    auto place = [](int v) { return v == SETTINGS_CENTRED ? int(SDL_WINDOWPOS_CENTERED) : v; };
    GR_Window = SDL_CreateWindow(title ? title : "", place(ZerI_Settings.windowX), place(ZerI_Settings.windowY),
                                 RenderWidth, RenderHeight, flags);
    if (!GR_Window) {
        ZerI_Log_Error("GR_InitialiseGLContext", "Failed to initialise SDL window!\n");
        ZerI_Log_Error("GR_InitialiseRender", "Failed to Initialise GL Context!\n");
        return 0;
    }
    if (!CreateContext()) {
        ZerI_Log_Error("GR_InitialiseGLContext",
                       "Failed to initialise - OpenGL 3.x is not supported. Please update video drivers.\n");
        ZerI_Log_Error("GR_InitialiseRender", "Failed to Initialise GL Context!\n");
        GR_FinaliseRender();
        return 0;
    }
    SDL_GL_MakeCurrent(GR_Window, GR_GLContext);
    SDL_GL_SetSwapInterval(0);
    // A window that starts full screen has the desktop's size, as far as
    // SDL knows; its first frame takes the drawable's own (noted change).
    if (flags & SDL_WINDOW_FULLSCREEN_DESKTOP) SDL_GL_GetDrawableSize(GR_Window, &RenderWidth, &RenderHeight);
    g_sizeChangeNoted = (flags & SDL_WINDOW_FULLSCREEN_DESKTOP) != 0;
    g_filledByHand = false;
    g_windowedRect = SDL_Rect{place(ZerI_Settings.windowX), place(ZerI_Settings.windowY),
                              windowedW > 0 ? windowedW : 640, windowedH > 0 ? windowedH : 480};
    if (flags & SDL_WINDOW_FULLSCREEN_DESKTOP) {
        FillDisplayIfNotFilled();
        if (g_filledByHand) SDL_GetWindowSize(GR_Window, &RenderWidth, &RenderHeight);
    }
    if (!GR_DrawableSize(&g_drawableSeenW, &g_drawableSeenH)) g_drawableSeenW = g_drawableSeenH = 0;

    p_glGetString = reinterpret_cast<GetStringFn>(SDL_GL_GetProcAddress("glGetString"));
    if (!p_glGetString) {
        ZerI_Log_Error("GR_InitialiseRender", "Failed to Intialise GL extensions\n");
        GR_FinaliseRender();
        return 0;
    }
    ZerI_Log_Plain("[Zer-I] *Video adapter: %s by %s\n", GlString(GL_RENDERER_), GlString(GL_VENDOR_));
    ZerI_Log_Plain("[Zer-I] *OpenGL version: %s\n", GlString(GL_VERSION_));
    ZerI_Log_Plain("[Zer-I] *GLSL version: %s\n", GlString(GL_SHADING_LANGUAGE_VERSION_));
    // The renderer's entry points, from this context: an earlier start's may
    // have come from another GL library (EGL before GLX) and must not be
    // called with this one.
    GR_ForgetRendererEntryPoints();
    LoadGlxEntryPoints();
    if (!GR_LoadRendererEntryPoints()) {
        ZerI_Log_Error("GR_InitialiseRender", "Failed to Intialise GL extensions\n");
        SDL_SetError("a GL 3 entry point the renderer needs is missing");
        GR_FinaliseRender();
        return 0;
    }
    return 1;
}

void GR_FinaliseRender() {
    // The renderer's objects live in this context: they go first, while
    // their entry points are still valid.
    GR_FinaliseResources();
    if (GR_GLContext) {
        SDL_GL_MakeCurrent(GR_Window, nullptr);
        SDL_GL_DeleteContext(GR_GLContext);
        GR_GLContext = nullptr;
    }
    if (GR_Window) {
        SDL_DestroyWindow(GR_Window);
        GR_Window = nullptr;
    }
    g_filledByHand = false;
    p_glGetString = nullptr;
    p_glXGetCurrentDisplay = nullptr;
    p_glXGetCurrentDrawable = nullptr;
    p_glXQueryDrawable = nullptr;
    GR_ForgetRendererEntryPoints();
}

bool GR_DrawableSize(int* w, int* h) {
    if (!GR_Window) return false;
    if (GR_GLContext && SDL_GL_GetCurrentWindow() == GR_Window && GlxDrawableSize(w, h)) return true;
    SDL_GL_GetDrawableSize(GR_Window, w, h);
    return *w > 0 && *h > 0;
}

void GR_NoteWindowSizeChange() { g_sizeChangeNoted = true; }

bool GR_IsFullscreen() {
    return GR_Window && (g_filledByHand || (SDL_GetWindowFlags(GR_Window) & SDL_WINDOW_FULLSCREEN) != 0);
}

void GR_SetFullscreen(bool on) {
    if (!GR_Window || on == GR_IsFullscreen()) return;
    // The window's size right after a request is the one asked for, not yet
    // the drawable's: drawing for it would shift and crop the picture. The
    // frames take the size the drawable has once it has changed.
    GR_NoteWindowSizeChange();
    if (!on) {
        if (!g_filledByHand) {
            SDL_SetWindowFullscreen(GR_Window, 0);
            return;
        }
        g_filledByHand = false;
        SDL_SetWindowBordered(GR_Window, SDL_TRUE);
        SDL_SetWindowSize(GR_Window, g_windowedRect.w, g_windowedRect.h);
        SDL_SetWindowPosition(GR_Window, g_windowedRect.x, g_windowedRect.y);
        return;
    }
    SDL_GetWindowPosition(GR_Window, &g_windowedRect.x, &g_windowedRect.y);
    SDL_GetWindowSize(GR_Window, &g_windowedRect.w, &g_windowedRect.h);
    SDL_SetWindowFullscreen(GR_Window, SDL_WINDOW_FULLSCREEN_DESKTOP);
    FillDisplayIfNotFilled();
}

void GR_SetWindowSize(int width, int height) {
    if (!GR_Window || width <= 0 || height <= 0) return;
    SDL_Rect usable;
    const int display = SDL_GetWindowDisplayIndex(GR_Window);
    if (display >= 0 && SDL_GetDisplayUsableBounds(display, &usable) == 0 && usable.w > 0 && usable.h > 0) {
        if (width > usable.w) width = usable.w;
        if (height > usable.h) height = usable.h;
    }
    g_windowedRect.w = width;
    g_windowedRect.h = height;
    // Laid over the display by hand, the window keeps the display's size
    // until it goes back; SDL's own full screen keeps the windowed size
    // itself.
    if (g_filledByHand) return;
    SDL_SetWindowSize(GR_Window, width, height);
    GR_NoteWindowSizeChange();
}

void GR_FollowDrawableSize() {
    int w = 0, h = 0;
    if (!GR_DrawableSize(&w, &h)) return;
    if (g_sizeChangeNoted || w != g_drawableSeenW || h != g_drawableSeenH) {
        RenderWidth = w;
        RenderHeight = h;
    }
    g_sizeChangeNoted = false;
    g_drawableSeenW = w;
    g_drawableSeenH = h;
}
