/*
 * Makes, reuses and frees the off-screen surfaces pictures are drawn into, and shows one of them
 * in the window. A layout is worked out first from the window size, settings and GL limits;
 * GR_Target then returns a surface of that size, and GR_PresentSurface scales it so that its
 * picture covers the window's picture area. Code that binds a framebuffer of its own on the way
 * ends with GR_BindFrameSurface, so drawing goes on into FrameSurface. GR_FinaliseTargets must run
 * while the context is still current, or the GL objects are not deleted here.
 */
#include "platform/render/render_target.h"

#include <SDL.h>

#include <algorithm>
#include <cstdint>

#include "platform/gpu/gpu_state.h"
#include "platform/render/gl_api.h"
#include "platform/render/render_context.h"
#include "platform/render/renderer.h"
#include "platform/render/renderer_internal.h"
#include "platform/system/settings.h"
#include "platform/system/zeri_log.h"

// -1 stands for no target; GR_TargetAt answers it with an empty surface.
int FrameTarget = -1;

namespace {

// The texture and framebuffer names are in the surface; a framebuffer of 0 marks a slot with
// nothing made yet.
struct Target {
    GR_Surface surface;
    uint32_t stencil;  // depth and stencil renderbuffer
};
Target g_targets[GR_TARGETS] = {};
// 0 means not asked yet, and GR_TargetLayout takes 0 as no limit.
int g_limit = 0;
int g_windowRead[2] = {};  // the window size a pixel of the window was last read at
bool g_failureLogged = false;

void DeleteTarget(Target& t) {
    // Without a current context the names are forgotten with it.
    if (GR_RendererEntryPointsLoaded() && SDL_GL_GetCurrentContext() != nullptr) {
        if (t.surface.framebuffer) gl::DeleteFramebuffers(1, &t.surface.framebuffer);
        if (t.surface.texture) gl::DeleteTextures(1, &t.surface.texture);
        if (t.stencil) gl::DeleteRenderbuffers(1, &t.stencil);
    }
    // The slot is emptied even when nothing could be deleted, so stale names are never taken for a
    // live target.
    t = Target{};
}

// The present's blit and clears take the whole window, whatever scissor the
// batches left.
void ScissorOff() {
    // scissorOn mirrors the GL switch, so both change together.
    if (!GR_State.scissorOn) return;
    gl::Disable(GL_SCISSOR_TEST);
    GR_State.scissorOn = false;
}

}  // namespace

int GR_TargetSizeLimit() {
    if (g_limit == 0 && GR_ResourcesReady()) {
        GLint texture = 0, renderbuffer = 0, viewport[2] = {0, 0};
        gl::GetIntegerv(GL_MAX_TEXTURE_SIZE, &texture);
        gl::GetIntegerv(GL_MAX_RENDERBUFFER_SIZE, &renderbuffer);
        gl::GetIntegerv(GL_MAX_VIEWPORT_DIMS, viewport);
        int limit = texture;
        // The smallest positive answer wins: texture 16384, renderbuffer 8192 and viewport 16384 x
        // 16384 give 8192. An answer of 0 or less is passed over.
        for (GLint v : {renderbuffer, viewport[0], viewport[1]})
            if (v > 0 && v < limit) limit = v;
        g_limit = limit > 0 ? limit : 0;
    }
    return g_limit;
}

// Works out sizes only and makes no GL objects: the framebuffer and texture of the result stay 0.
GR_Surface GR_TargetLayout(int windowW, int windowH, bool widescreen, int resolution, int dispW, int dispH, int limit) {
    GR_Surface s{};
    if (dispW <= 0 || dispH <= 0) {
        dispW = GR_DEFAULT_DISPLAY_W;
        dispH = GR_DEFAULT_DISPLAY_H;
    }
    const GR_Viewport window = GR_ComputeViewport(windowW, windowH, widescreen);
    if (resolution <= SETTINGS_RESOLUTION_WINDOW) {
        s.width = windowW;
        s.height = windowH;
        s.viewport = window;
    } else {
        // The console's picture that many times over; in widescreen as much
        // wider as the window's picture is wider than 4:3, so that its
        // pixels keep the shape they have in 4:3.
        int64_t w = int64_t(resolution) * dispW;
        const int64_t h = int64_t(resolution) * dispH;
        // Adding half the divisor rounds to nearest. At resolution 2 with a 320 x 240 display, w
        // is 640; a window picture of 1920 x 1080 makes it (640 * 1920 * 3 + 2160) / 4320 = 853,
        // while h stays 480.
        if (widescreen && window.w > 0 && window.h > 0) w = (w * window.w * 3 + int64_t(window.h) * 2) / (int64_t(window.h) * 4);
        s.width = int(std::max<int64_t>(w, 1));
        s.height = int(std::max<int64_t>(h, 1));
        s.viewport = GR_Viewport{0, 0, s.width, s.height};
    }
    if (limit > 0 && (s.width > limit || s.height > limit)) {
        // What the GL implementation cannot render to is drawn smaller (the
        // same factor on both sides) and scaled up when it is shown.
        const int64_t big = std::max(s.width, s.height);
        // The longer side becomes exactly the limit: 10000 x 5000 with a limit of 8192 gives 8192
        // x 4096. The product is taken in 64 bits, and the sizes are held to at least 1 below,
        // since a very thin surface could be cut to 0.
        auto cut = [&](int v) { return int(std::max<int64_t>(int64_t(v) * limit / big, 0)); };
        s.viewport = GR_Viewport{cut(s.viewport.x), cut(s.viewport.y), std::max(cut(s.viewport.w), 1),
                                 std::max(cut(s.viewport.h), 1)};
        s.width = std::max(cut(s.width), 1);
        s.height = std::max(cut(s.height), 1);
    }
    return s;
}

GR_Surface GR_FrameLayout() {
    return GR_TargetLayout(RenderWidth, RenderHeight, WidescreenEnabled != 0, ZerI_Settings.internalResolution,
                           CurrentDispEnv.dispW, CurrentDispEnv.dispH, GR_TargetSizeLimit());
}

GR_Surface GR_WindowSurface() {
    GR_Surface s{};
    s.width = RenderWidth;
    s.height = RenderHeight;
    s.viewport = GR_ComputeViewport(RenderWidth, RenderHeight, WidescreenEnabled != 0);
    return s;
}

// The pointer leads into g_targets, so it stays valid, but a later call for the same index with
// another size replaces what it points to. Null means a bad index, an empty layout, resources not
// ready or a failed creation.
const GR_Surface* GR_Target(int i, const GR_Surface& layout) {
    if (i < 0 || i >= GR_TARGETS || !GR_ResourcesReady() || layout.width <= 0 || layout.height <= 0) return nullptr;
    Target& t = g_targets[i];
    // Only a change of size costs a new target; a moved picture area just replaces the viewport
    // and keeps the pixels.
    if (t.surface.framebuffer != 0 && t.surface.width == layout.width && t.surface.height == layout.height) {
        t.surface.viewport = layout.viewport;
        return &t.surface;
    }
    // Waiting batches are drawn and the saved picture is dealt with before DeleteTarget, while the
    // old texture and framebuffer still exist.
    GR_FlushBatches();
    if (i < GR_FRAME_TARGETS) GR_KeepSavedPicture(i);
    DeleteTarget(t);
    gl::GenTextures(1, &t.surface.texture);
    gl::BindTexture(GL_TEXTURE_2D, t.surface.texture);
    // GL's default minifying filter expects mipmaps, and a texture with level 0 alone would be
    // incomplete when sampled.
    gl::TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    gl::TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    gl::TexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, layout.width, layout.height, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
    GR_ForgetBoundTexture();
    // The single primitives' stencil (the depth beside it is the format
    // every implementation has).
    gl::GenRenderbuffers(1, &t.stencil);
    gl::BindRenderbuffer(GL_RENDERBUFFER, t.stencil);
    gl::RenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH24_STENCIL8, layout.width, layout.height);
    gl::BindRenderbuffer(GL_RENDERBUFFER, 0);
    gl::GenFramebuffers(1, &t.surface.framebuffer);
    gl::BindFramebuffer(GL_FRAMEBUFFER, t.surface.framebuffer);
    gl::FramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, t.surface.texture, 0);
    gl::FramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_STENCIL_ATTACHMENT, GL_RENDERBUFFER, t.stencil);
    // Both answers are taken before GR_BindFrameSurface, because the status is that of the
    // framebuffer bound at the moment.
    const bool complete = gl::CheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
    const GLenum error = gl::GetError();
    GR_BindFrameSurface();
    if (!complete || error != GL_NO_ERROR) {
        if (!g_failureLogged)
            ZerI_Log_Error("GR_Target", "A %d x %d picture target could not be made (error 0x%04X)\n", layout.width,
                           layout.height, unsigned(error));
        g_failureLogged = true;
        // The slot goes back to empty, so the next call tries again; only the log line is held to
        // one until GR_FinaliseTargets.
        DeleteTarget(t);
        return nullptr;
    }
    t.surface.width = layout.width;
    t.surface.height = layout.height;
    t.surface.viewport = layout.viewport;
    return &t.surface;
}

const GR_Surface& GR_TargetAt(int i) {
    static const GR_Surface none{};
    return i >= 0 && i < GR_TARGETS ? g_targets[i].surface : none;
}

// Reads one pixel of the window's own framebuffer, once for each new render size, and drops its
// value. The remembered size starts at 0 x 0, so the first call with a real size reads too.
void GR_ReadyWindow() {
    if (!GR_ResourcesReady() || (g_windowRead[0] == RenderWidth && g_windowRead[1] == RenderHeight)) return;
    g_windowRead[0] = RenderWidth;
    g_windowRead[1] = RenderHeight;
    uint8_t pixel[4];
    gl::BindFramebuffer(GL_READ_FRAMEBUFFER, 0);
    gl::PixelStorei(GL_PACK_ALIGNMENT, 1);
    gl::ReadPixels(0, 0, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, pixel);
    GR_BindFrameSurface();
}

void GR_BindFrameSurface() {
    if (GR_ResourcesReady()) gl::BindFramebuffer(GL_FRAMEBUFFER, FrameSurface.framebuffer);
}

// A surface with framebuffer 0, such as GR_WindowSurface gives, is the window itself and needs no
// copy.
void GR_PresentSurface(const GR_Surface& s) {
    if (!GR_ResourcesReady() || s.framebuffer == 0) return;
    GR_FlushBatches();
    GR_ReadyWindow();
    ScissorOff();
    const int W = RenderWidth, H = RenderHeight;
    const GR_Viewport window = GR_ComputeViewport(W, H, WidescreenEnabled != 0);
    const GR_Viewport& p = s.viewport;
    if (p.w <= 0 || p.h <= 0 || window.w <= 0 || window.h <= 0) return;
    // The whole surface placed so that its picture covers the window's.
    const int64_t x0 = window.x - int64_t(p.x) * window.w / p.w;
    const int64_t y0 = window.y - int64_t(p.y) * window.h / p.h;
    const int64_t x1 = x0 + int64_t(s.width) * window.w / p.w;
    const int64_t y1 = y0 + int64_t(s.height) * window.h / p.h;
    gl::BindFramebuffer(GL_DRAW_FRAMEBUFFER, 0);
    gl::BindFramebuffer(GL_READ_FRAMEBUFFER, s.framebuffer);
    if (x0 > 0 || y0 > 0 || x1 < W || y1 < H) {
        // Black beside a picture that brings no bars of its own; the clear
        // colour the game set stays for the next frame's first clear.
        GLfloat colour[4] = {0, 0, 0, 1};
        gl::GetFloatv(GL_COLOR_CLEAR_VALUE, colour);
        gl::ClearColor(0, 0, 0, 1);
        gl::Enable(GL_SCISSOR_TEST);
        // A surface reaching past an edge gives that bar a size of 0 or less; it is skipped, as
        // glScissor rejects negative sizes.
        auto bar = [](int64_t x, int64_t y, int64_t w, int64_t h) {
            if (w <= 0 || h <= 0) return;
            gl::Scissor(GLint(x), GLint(y), GLsizei(w), GLsizei(h));
            gl::Clear(GL_COLOR_BUFFER_BIT);
        };
        // The first two bars span the full width; the side bars fill only the rows between them,
        // clamped to the window.
        bar(0, 0, W, y0);
        bar(0, y1, W, H - y1);
        bar(0, std::max<int64_t>(y0, 0), x0, std::min<int64_t>(y1, H) - std::max<int64_t>(y0, 0));
        bar(x1, std::max<int64_t>(y0, 0), W - x1, std::min<int64_t>(y1, H) - std::max<int64_t>(y0, 0));
        // Leaves the scissor test off, as ScissorOff recorded it in GR_State.
        gl::Disable(GL_SCISSOR_TEST);
        gl::ClearColor(colour[0], colour[1], colour[2], colour[3]);
    }
    // At equal size each pixel is copied as it is, so linear filtering is used only for real
    // scaling.
    const bool oneToOne = x1 - x0 == s.width && y1 - y0 == s.height;
    const GLenum filter = oneToOne || !ZerI_Settings.scaleLinear ? GL_NEAREST : GL_LINEAR;
    gl::BlitFramebuffer(0, 0, s.width, s.height, GLint(x0), GLint(y0), GLint(x1), GLint(y1), GL_COLOR_BUFFER_BIT,
                        filter);
    GR_BindFrameSurface();
}

void GR_FinaliseTargets() {
    for (Target& t : g_targets) DeleteTarget(t);
    // The limit and the window size read belong to the old context, so the next one is asked
    // afresh.
    g_limit = 0;
    g_windowRead[0] = g_windowRead[1] = 0;
    g_failureLogged = false;
    FrameTarget = -1;
    FrameSurface = GR_Surface{};
}
