#include "platform/render/frame.h"

#include <SDL.h>

#include "core/console_ram.h"
#include "platform/gpu/gpu_state.h"
#include "platform/gpu/render_calls.h"
#include "platform/gpu/vram.h"
#include "platform/input/pad.h"
#include "platform/render/gl_api.h"
#include "platform/render/render_context.h"
#include "platform/render/renderer.h"
#include "platform/render/render_target.h"
#include "platform/render/renderer_internal.h"
#include "platform/render/smooth_motion.h"
#include "platform/system/zeri_log.h"
#include "platform/system/zeri_system.h"

bool FrameOpen = false;
bool FrameSaveRequest = false;
ZerI_PresentFn PresentHook = nullptr;
GR_Viewport FrameViewport = {0, 0, 640, 480};
GR_Surface FrameSurface = {};
SavedFrameRecord SavedFrame = {0, 0, 0, 0, false, -1};

void GR_RefreshDisplay() {
    GR_VramUpload();
    GR_VramReadback();
    if (PresentHook) PresentHook();
    ZerI_Pad_Refresh();
}

GR_Viewport GR_ComputeViewport(int windowWidth, int windowHeight, bool widescreen) {
    GR_Viewport v{0, 0, windowWidth, windowHeight};
    if (windowWidth <= 0 || windowHeight <= 0) return v;
    // The largest centred area of the picture's shape, in integers: the float
    // ratio 1.3333334 truncates an exactly 4:3 window (640 x 480, 800 x 600,
    // 1440 x 1080) to one row less, so its picture was squeezed by a row with
    // a black line under it. Widescreen keeps 16:9 the same way, bars where
    // the window is wider or taller: stretched over a window of another
    // shape, the HUD and the texts were squashed or drawn tall.
    const int64_t across = widescreen ? WIDESCREEN_ACROSS : 4, down = widescreen ? WIDESCREEN_DOWN : 3;
    const int64_t w = windowWidth, h = windowHeight;
    if (w * down > h * across) {
        v.w = int(h * across / down);
        v.x = (windowWidth - v.w) / 2;
    } else {
        v.h = int(w * down / across);
        v.y = (windowHeight - v.h) / 2;
    }
    return v;
}

void GR_SetViewport(const GR_Viewport& v, bool frame) {
    // From the window's pixels to the frame surface's: the window's picture
    // area is the surface's (the same pixels at the internal resolution
    // "window").
    GR_Viewport m = v;
    const GR_Viewport window = GR_ComputeViewport(RenderWidth, RenderHeight, WidescreenEnabled != 0);
    const GR_Viewport& picture = FrameSurface.viewport;
    if (FrameSurface.width > 0 && window.w > 0 && window.h > 0) {
        m.x = picture.x + int(int64_t(v.x - window.x) * picture.w / window.w);
        m.y = picture.y + int(int64_t(v.y - window.y) * picture.h / window.h);
        m.w = int(int64_t(v.w) * picture.w / window.w);
        m.h = int(int64_t(v.h) * picture.h / window.h);
    }
    if (frame) FrameViewport = m;
    if (GR_ResourcesReady()) gl::Viewport(m.x, m.y, m.w, m.h);
}

namespace {
// The keep-picture switch: the game's first drawing environment's
// background flag. Read through the platform's RAM base (main hands it over
// before the first frame).
bool KeepPictureSwitch() {
    const uint8_t* ram = g_ZerI_Memory ? g_ZerI_Memory : ConsoleRAM;
    return Ram_Read8(ram, KEEP_PICTURE_SWITCH_ADDRESS) != 0;
}

void ClearColourAndDepth() { gl::Clear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT); }

// The size the saved picture's texture has (0 x 0: not made yet).
int g_savedTextureW = 0, g_savedTextureH = 0;

void MakeSavedTexture(int width, int height) {
    if (SavedFrame.framebuffer == 0) {
        gl::GenFramebuffers(1, &SavedFrame.framebuffer);
        gl::GenTextures(1, &SavedFrame.texture);
        g_savedTextureW = g_savedTextureH = 0;
    }
    if (g_savedTextureW == width && g_savedTextureH == height) return;
    gl::BindTexture(GL_TEXTURE_2D, SavedFrame.texture);
    gl::TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    gl::TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    gl::TexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, width, height, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
    GR_ForgetBoundTexture();
    gl::BindFramebuffer(GL_FRAMEBUFFER, SavedFrame.framebuffer);
    gl::FramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, SavedFrame.texture, 0);
    GR_BindFrameSurface();
    g_savedTextureW = width;
    g_savedTextureH = height;
}

// A blit with the scissor test off, whatever the batches left; the frame's
// surface is bound again after it.
void BlitWhole(uint32_t from, uint32_t to, int sx1, int sy1, int dx1, int dy1) {
    gl::BindFramebuffer(GL_READ_FRAMEBUFFER, from);
    gl::BindFramebuffer(GL_DRAW_FRAMEBUFFER, to);
    bool scissor = GR_State.scissorOn;
    if (scissor) gl::Disable(GL_SCISSOR_TEST);
    gl::BlitFramebuffer(0, 0, sx1, sy1, 0, 0, dx1, dy1, GL_COLOR_BUFFER_BIT, GL_NEAREST);
    if (scissor) gl::Enable(GL_SCISSOR_TEST);
    GR_BindFrameSurface();
}

// The saved picture over the whole of the frame's surface.
void RestoreSavedFrame() {
    const uint32_t from =
        SavedFrame.target >= 0 ? GR_TargetAt(SavedFrame.target).framebuffer : SavedFrame.framebuffer;
    if (from == 0) return;
    BlitWhole(from, FrameSurface.framebuffer, SavedFrame.width, SavedFrame.height, FrameSurface.width,
              FrameSurface.height);
}

// Keeps the frame's picture for the frames that no longer clear. The frame
// target holds it until the frame after next is begun there: only a
// picture still needed then is copied (GR_KeepSavedPicture), not every
// frame's while the game clears.
void SaveFrame() {
    SavedFrame.width = FrameSurface.width;
    SavedFrame.height = FrameSurface.height;
    SavedFrame.valid = true;
    SavedFrame.target = FrameTarget;
    if (FrameTarget >= 0) return;
    // The window itself (no target could be made): copied now.
    MakeSavedTexture(FrameSurface.width, FrameSurface.height);
    BlitWhole(0, SavedFrame.framebuffer, FrameSurface.width, FrameSurface.height, FrameSurface.width,
              FrameSurface.height);
}
}  // namespace

bool GR_FrameBegin() {
    if (!GR_ResourcesReady()) {
        ZerI_Sys_PumpEvents();
        return false;
    }
    // A frame that is already open keeps what it has drawn: clearing it here
    // would wipe the batches drawn since its begin.
    if (FrameOpen) {
        ZerI_Sys_PumpEvents();
        return false;
    }
    GR_FlushBatches();
    bool keep = KeepPictureSwitch();
    if (GR_State.scissorOn) {
        gl::Disable(GL_SCISSOR_TEST);
        GR_State.scissorOn = false;
    }
    ZerI_Sys_PumpEvents();
    // The frame is framed for the drawable as it is now (after a fullscreen
    // toggle the window's reported size runs ahead of it).
    GR_FollowDrawableSize();
    // The frame target the last frame did not take: that one's picture is
    // still to be shown (smooth motion) or still the saved one.
    const int next = FrameTarget == 0 ? 1 : 0;
    GR_KeepSavedPicture(next);
    if (const GR_Surface* target = GR_Target(next, GR_FrameLayout())) {
        FrameSurface = *target;
        FrameTarget = next;
    } else {
        FrameSurface = GR_WindowSurface();
        FrameTarget = -1;
    }
    GR_BindFrameSurface();
    gl::Viewport(0, 0, FrameSurface.width, FrameSurface.height);
    ClearColourAndDepth();
    if (!keep && SavedFrame.valid) RestoreSavedFrame();

    SDL_GL_SetSwapInterval(0);
    GR_Stats = GR_FrameStats{};
    GR_ForgetBoundTexture();
    gl::ClearDepth(1.0);
    gl::ClearStencil(0);
    GR_StencilCleared();
    gl::Clear(GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT);
    GR_VramUpload();

    FrameViewport = FrameSurface.viewport;
    gl::Viewport(FrameViewport.x, FrameViewport.y, FrameViewport.w, FrameViewport.h);

    if (CurrentDrawEnv.isbg) {
        FramebufferDirty = true;
        gl::ClearColor(CurrentDrawEnv.bgR / 255.0f, CurrentDrawEnv.bgG / 255.0f, CurrentDrawEnv.bgB / 255.0f, 1.0f);
        ClearColourAndDepth();
    }
    GR_Smooth_FrameBegun();
    FrameOpen = true;
    ZerI_Log_FlushForCrash();
    return true;
}

void GR_FrameEnd() {
    if (!FrameOpen) return;
    const uint64_t t0 = GR_SteadyNs(), c0 = GR_ThreadCpuNs();
    GR_FlushBatches();
    const bool save = KeepPictureSwitch() || FrameSaveRequest;
    // The rasteriser starts on the frame's draws now, while the CPU takes
    // the ring's older picture into VRAM below: that needs nothing of this
    // frame, and the copy of this frame's picture must wait for it anyway.
    gl::Flush();
    FrameOpen = false;
    gl::BindVertexArray(0);

    const int w = CurrentDispEnv.dispW, h = CurrentDispEnv.dispH;
    FramebufferRect.x = CurrentDispEnv.dispX;
    FramebufferRect.y = CurrentDispEnv.dispY;
    FramebufferRect.w = CurrentDispEnv.dispW;
    FramebufferRect.h = CurrentDispEnv.dispH;

    // The read-back's first half: the picture two fetches old (the fetch
    // below notes this one) converted into VRAM at the display rectangle,
    // as the read-back would convert it after the copy.
    PBO_CollectNext(PixelPackRing);
    if (GR_ResourcesReady() && PixelPackRing.initialised) GR_VramTakePicture(PixelPackRing.cpuCopy);
    // This frame's picture goes into a texture of the display's size that
    // no fetch is still to read.
    if (w > 0 && h > 0) GR_NextFramebufferTexture(w, h);

    if (GR_State.scissorOn) {
        gl::Disable(GL_SCISSOR_TEST);
        GR_State.scissorOn = false;
    }
    // The picture is the viewport's area, not the surface's: in a window
    // that is not 4:3 the bars beside the 4:3 picture do not belong in VRAM.
    // At an internal resolution it comes from the picture drawn at that
    // size, at the console's size either way.
    if (w > 0 && h > 0) {
        const GR_Viewport& v = FrameViewport;
        gl::BindFramebuffer(GL_READ_FRAMEBUFFER, FrameSurface.framebuffer);
        gl::BindFramebuffer(GL_DRAW_FRAMEBUFFER, FramebufferObject);
        gl::BlitFramebuffer(v.x, v.y, v.x + v.w, v.y + v.h, 0, h, w, 0, GL_COLOR_BUFFER_BIT, GL_NEAREST);
        GR_BindFrameSurface();
        GR_FramebufferPictureChanged();
    }
    gl::Flush();
    // The second half: start the read of this picture.
    FramebufferDirty = false;
    GR_FetchFramebuffer();

    gl::Viewport(0, 0, FrameSurface.width, FrameSurface.height);
    if (save) SaveFrame();
    ++FrameEndTimes.frameEnds;
    FrameEndTimes.ns += GR_SteadyNs() - t0;
    FrameEndTimes.cpuNs += GR_ThreadCpuNs() - c0;
    // The swap, or with smooth motion the picture one frame behind.
    GR_Smooth_Present();
}

void GR_KeepSavedPicture(int target) {
    if (target < 0 || SavedFrame.target != target) return;
    SavedFrame.target = -1;
    const uint32_t from = GR_TargetAt(target).framebuffer;
    if (from == 0 || !GR_ResourcesReady()) return;
    const int w = SavedFrame.width, h = SavedFrame.height;
    MakeSavedTexture(w, h);
    BlitWhole(from, SavedFrame.framebuffer, w, h, w, h);
}

void GR_FrameReset() {
    FrameOpen = false;
    FrameSaveRequest = false;
    FrameViewport = GR_Viewport{0, 0, 640, 480};
    SavedFrame = SavedFrameRecord{0, 0, 0, 0, false, -1};
    g_savedTextureW = g_savedTextureH = 0;
}

void GR_FrameFinalise() {
    if (SavedFrame.framebuffer) gl::DeleteFramebuffers(1, &SavedFrame.framebuffer);
    if (SavedFrame.texture) gl::DeleteTextures(1, &SavedFrame.texture);
    SavedFrame = SavedFrameRecord{0, 0, 0, 0, false, -1};
    g_savedTextureW = g_savedTextureH = 0;
}
