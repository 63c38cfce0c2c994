#include "platform/render/smooth_motion.h"

#include <SDL.h>

#include <cmath>
#include <cstring>

#include "core/console_ram.h"
#include "platform/geometry/projection_log.h"
#include "platform/gpu/draw_splits.h"
#include "platform/gpu/gpu_state.h"
#include "platform/gpu/kept_frame.h"
#include "platform/input/pad.h"
#include "platform/render/frame.h"
#include "platform/render/gl_api.h"
#include "platform/render/render_context.h"
#include "platform/render/renderer.h"
#include "platform/render/renderer_internal.h"
#include "platform/system/zeri_system.h"

ZerI_SmoothCounters SmoothCounters = {};
ZerI_SmoothPictureFn SmoothPictureHook = nullptr;

namespace {

bool g_enabled = false;
double g_rate = 0;  // 0: the display's

// What the presentation knows of the open frame from its begin.
struct FrameBegin {
    bool open;
    bool keep;          // the game clears its background (the keep-picture switch)
    bool clears;        // the drawing environment's background clear
    uint8_t bg[3];
    bool touched;       // drawn into outside the batches since
    uint32_t keptSerial;
};
FrameBegin g_begin{};

// A presented frame, as the next one is compared with it.
struct FrameFacts {
    bool ordinary;
    uint64_t serial;    // frame ends so far
    double view[9];     // the camera's rotation (Fixed12 / 4096), row-major
    double eye[3];
    uint8_t map;
    int width, height;
    GR_Viewport viewport;
    uint8_t widescreen;
};
FrameFacts g_last{};
uint64_t g_frameEnds = 0;

// The pictures kept for one frame of latency: the last frame's, shown at
// the next frame end.
uint32_t g_holdTexture[2] = {}, g_holdFramebuffer[2] = {};
int g_holdW = 0, g_holdH = 0;
int g_holdIndex = 0;   // the texture holding the last frame's picture
bool g_holding = false;

// The pair the next pacing sleep draws the pictures between for.
struct Pair {
    bool ready;
    double axis[3], angle;  // the rotation from this frame's camera to the last one's
    double shift[3];        // this frame's camera rotation x (eye now - eye before)
    uint32_t keptSerial;
    int width, height;
    GR_Viewport viewport;
    uint32_t textures[4];
    int textureCount;
};
Pair g_pair{};

BatchVertex g_picture[MAX_VERTEX_BUFFER_SIZE];

const uint8_t* Ram() { return g_ZerI_Memory ? g_ZerI_Memory : ConsoleRAM; }

void Arm() {
    const bool on = g_enabled && g_ZerI_Memory != nullptr;
    if (on == ProjectionLogRecording) return;
    ProjectionLog_SetRecording(on, on ? g_ZerI_Memory + Ram_Offset(SMOOTH_CAMERA_MATRIX) : nullptr);
}

void Swap(int kind, const void* vertices = nullptr, uint32_t count = 0, double alpha = 1.0) {
    if (SmoothPictureHook) SmoothPictureHook(kind, vertices, count, alpha);
    GR_PresentTaken();
    if (GR_Window) SDL_GL_SwapWindow(GR_Window);
    ++SmoothCounters.presents;
}

void DeleteHold() {
    if (g_holdTexture[0] && GR_ResourcesReady()) {
        gl::DeleteFramebuffers(2, g_holdFramebuffer);
        gl::DeleteTextures(2, g_holdTexture);
    }
    g_holdTexture[0] = g_holdTexture[1] = g_holdFramebuffer[0] = g_holdFramebuffer[1] = 0;
    g_holdW = g_holdH = 0;
    g_holding = false;
}

void MakeHold(int w, int h) {
    if (g_holdTexture[0] && g_holdW == w && g_holdH == h) return;
    DeleteHold();
    gl::GenTextures(2, g_holdTexture);
    gl::GenFramebuffers(2, g_holdFramebuffer);
    for (int i = 0; i < 2; ++i) {
        gl::BindTexture(GL_TEXTURE_2D, g_holdTexture[i]);
        gl::TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
        gl::TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
        // No alpha: the window's picture has none to keep, and the copies
        // in and out of a three-channel texture cost the rasteriser less.
        gl::TexImage2D(GL_TEXTURE_2D, 0, GL_RGB8, w, h, 0, GL_RGB, GL_UNSIGNED_BYTE, nullptr);
        gl::BindFramebuffer(GL_FRAMEBUFFER, g_holdFramebuffer[i]);
        gl::FramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, g_holdTexture[i], 0);
    }
    gl::BindFramebuffer(GL_FRAMEBUFFER, 0);
    GR_ForgetBoundTexture();
    g_holdW = w;
    g_holdH = h;
}

// A whole-window copy with the scissor test off, whatever the batches left.
void Copy(uint32_t from, uint32_t to, int w, int h) {
    if (GR_State.scissorOn) {
        gl::Disable(GL_SCISSOR_TEST);
        GR_State.scissorOn = false;
    }
    gl::BindFramebuffer(GL_READ_FRAMEBUFFER, from);
    gl::BindFramebuffer(GL_DRAW_FRAMEBUFFER, to);
    gl::BlitFramebuffer(0, 0, w, h, 0, 0, w, h, GL_COLOR_BUFFER_BIT, GL_NEAREST);
    gl::BindFramebuffer(GL_FRAMEBUFFER, 0);
}

bool SameViewport(const GR_Viewport& a, const GR_Viewport& b) {
    return a.x == b.x && a.y == b.y && a.w == b.w && a.h == b.h;
}

FrameFacts Facts() {
    const uint8_t* ram = Ram();
    FrameFacts f{};
    f.serial = g_frameEnds;
    for (int i = 0; i < 9; ++i) f.view[i] = double(int16_t(Ram_Read16(ram, SMOOTH_CAMERA_MATRIX + 2 * uint32_t(i)))) / 4096.0;
    for (int i = 0; i < 3; ++i) f.eye[i] = double(int32_t(Ram_Read32(ram, SMOOTH_CAMERA_POSITION + 4 * uint32_t(i))));
    f.map = Ram_Read8(ram, SMOOTH_MAP_LOAD_BLOCK + 4);
    f.width = RenderWidth;
    f.height = RenderHeight;
    f.viewport = FrameViewport;
    f.widescreen = WidescreenEnabled;
    const bool loading = Ram_Read16(ram, SMOOTH_MAP_LOAD_BLOCK) != 0;
    const bool fading = Ram_Read8(ram, SMOOTH_TINT_MODE) != 255;
    const KeptFrameRecord& k = KeptFrame;
    f.ordinary = g_begin.open && g_begin.keep && g_begin.clears && !g_begin.touched && !FrameSaveRequest &&
                 k.serial == g_begin.keptSerial + 1 && !k.overflow && k.worldPolygons > 0 && !loading && !fading;
    return f;
}

// q (w, x, y, z) of a rotation matrix (row-major), normalised.
void Quaternion(const double m[9], double q[4]) {
    const double tr = m[0] + m[4] + m[8];
    if (tr > 0) {
        const double s = std::sqrt(tr + 1.0) * 2;
        q[0] = s / 4, q[1] = (m[7] - m[5]) / s, q[2] = (m[2] - m[6]) / s, q[3] = (m[3] - m[1]) / s;
    } else if (m[0] > m[4] && m[0] > m[8]) {
        const double s = std::sqrt(1.0 + m[0] - m[4] - m[8]) * 2;
        q[0] = (m[7] - m[5]) / s, q[1] = s / 4, q[2] = (m[1] + m[3]) / s, q[3] = (m[2] + m[6]) / s;
    } else if (m[4] > m[8]) {
        const double s = std::sqrt(1.0 + m[4] - m[0] - m[8]) * 2;
        q[0] = (m[2] - m[6]) / s, q[1] = (m[1] + m[3]) / s, q[2] = s / 4, q[3] = (m[5] + m[7]) / s;
    } else {
        const double s = std::sqrt(1.0 + m[8] - m[0] - m[4]) * 2;
        q[0] = (m[3] - m[1]) / s, q[1] = (m[2] + m[6]) / s, q[2] = (m[5] + m[7]) / s, q[3] = s / 4;
    }
    const double n = std::sqrt(q[0] * q[0] + q[1] * q[1] + q[2] * q[2] + q[3] * q[3]);
    for (int i = 0; i < 4; ++i) q[i] /= n;
}

// The pair from the last frame (a) to this one (b): false for a cut.
bool MakePair(const FrameFacts& a, const FrameFacts& b, Pair& p) {
    // The rotation from b's camera space to a's: A x B^T.
    double m[9];
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            m[3 * i + j] = a.view[3 * i] * b.view[3 * j] + a.view[3 * i + 1] * b.view[3 * j + 1] +
                           a.view[3 * i + 2] * b.view[3 * j + 2];
    double q[4];
    Quaternion(m, q);
    // The shorter arc: q and -q are one rotation.
    if (q[0] < 0)
        for (double& c : q) c = -c;
    const double s = std::sqrt(q[1] * q[1] + q[2] * q[2] + q[3] * q[3]);
    p.angle = 2 * std::atan2(s, q[0]);
    for (int i = 0; i < 3; ++i) p.axis[i] = s > 0 ? q[1 + i] / s : 0;
    const double d[3] = {b.eye[0] - a.eye[0], b.eye[1] - a.eye[1], b.eye[2] - a.eye[2]};
    const double distance = std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
    for (int i = 0; i < 3; ++i) p.shift[i] = b.view[3 * i] * d[0] + b.view[3 * i + 1] * d[1] + b.view[3 * i + 2] * d[2];
    return p.angle <= SMOOTH_CUT_ANGLE && distance <= SMOOTH_CUT_DISTANCE;
}

// The camera of a picture at alpha (0 the last frame's camera, 1 this
// one's): D = the rotation by (1 - alpha) of the pair's angle, t = (1 -
// alpha) x shift.
CameraMove MoveAt(const Pair& p, double alpha) {
    CameraMove m{};
    const double back = 1.0 - alpha;
    const double half = p.angle * back / 2;
    const double w = std::cos(half), sn = std::sin(half);
    const double x = p.axis[0] * sn, y = p.axis[1] * sn, z = p.axis[2] * sn;
    m.d[0] = 1 - 2 * (y * y + z * z), m.d[1] = 2 * (x * y - w * z), m.d[2] = 2 * (x * z + w * y);
    m.d[3] = 2 * (x * y + w * z), m.d[4] = 1 - 2 * (x * x + z * z), m.d[5] = 2 * (y * z - w * x);
    m.d[6] = 2 * (x * z - w * y), m.d[7] = 2 * (y * z + w * x), m.d[8] = 1 - 2 * (x * x + y * y);
    for (int i = 0; i < 3; ++i) m.t[i] = back * p.shift[i];
    return m;
}

// The window back to the state the open frame's begin left it in.
void ClearAsBegun(const uint8_t bg[3]) {
    if (GR_State.scissorOn) {
        gl::Disable(GL_SCISSOR_TEST);
        GR_State.scissorOn = false;
    }
    gl::Viewport(0, 0, RenderWidth, RenderHeight);
    gl::ClearColor(bg[0] / 255.0f, bg[1] / 255.0f, bg[2] / 255.0f, 1.0f);
    gl::ClearDepth(1.0);
    gl::ClearStencil(0);
    GR_StencilCleared();
    gl::Clear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT);
    gl::Viewport(FrameViewport.x, FrameViewport.y, FrameViewport.w, FrameViewport.h);
}

uint8_t g_keptBg[3] = {};  // the kept frame's background colour

// One picture between: the kept frame's batches with its world corners
// projected for the camera at alpha, presented; then the open frame's
// window as its begin left it.
void DrawBetween(double alpha) {
    GR_FlushBatches();
    const GR_FrameStats stats = GR_Stats;
    const ReprojectStats moved = KeptFrame_Reproject(MoveAt(g_pair, alpha), g_picture);
    SmoothCounters.hiddenPolygons += moved.polygonsHidden;
    // The window holds what the open frame's begin cleared it to (nothing
    // has drawn into it since, and each picture between clears it back
    // after it is shown): the kept frame began the same unless its
    // background was another colour.
    if (std::memcmp(g_keptBg, g_begin.bg, 3) != 0) ClearAsBegun(g_keptBg);
    const KeptFrameRecord& k = KeptFrame;
    GR_UploadVertices(g_picture, k.vertexCount);
    const DispEnv display = CurrentDispEnv;
    CurrentDispEnv = k.dispEnv;
    for (uint32_t i = 0; i < k.splitCount; ++i) GR_SubmitSplitOf(k.splits[i], i + 1 < k.splitCount);
    GR_FlushBatches();
    CurrentDispEnv = display;
    gl::BindVertexArray(0);
    Swap(SMOOTH_PICTURE_BETWEEN, g_picture, k.vertexCount, alpha);
    ++SmoothCounters.between;
    ClearAsBegun(g_begin.bg);
    GR_Stats = stats;
}

bool CanDrawBetween() {
    return g_enabled && g_pair.ready && GR_ResourcesReady() && GR_Window && FrameOpen && g_begin.open &&
           g_begin.keep && g_begin.clears && !g_begin.touched && !FrameSaveRequest &&
           KeptFrame.serial == g_pair.keptSerial && RenderWidth == g_pair.width && RenderHeight == g_pair.height &&
           SameViewport(FrameViewport, g_pair.viewport);
}

}  // namespace

void ZerI_Smooth_SetEnabled(bool on) {
    g_enabled = on;
    g_pair.ready = false;
    g_last = FrameFacts{};
    if (!on) g_holding = false;
    Arm();
}

bool ZerI_Smooth_Enabled() { return g_enabled; }

void ZerI_Smooth_SetRefreshRate(double hz) { g_rate = hz > 0 ? hz : 0; }

double ZerI_Smooth_RefreshRate() {
    if (g_rate > 0) return g_rate;
    if (GR_Window) {
        SDL_DisplayMode mode;
        const int display = SDL_GetWindowDisplayIndex(GR_Window);
        if (display >= 0 && SDL_GetCurrentDisplayMode(display, &mode) == 0 && mode.refresh_rate > 0)
            return double(mode.refresh_rate);
    }
    return 60.0;
}

void GR_Smooth_FrameBegun() {
    Arm();
    g_begin.open = true;
    g_begin.keep = Ram_Read8(Ram(), KEEP_PICTURE_SWITCH_ADDRESS) != 0;
    g_begin.clears = CurrentDrawEnv.isbg != 0;
    g_begin.bg[0] = CurrentDrawEnv.bgR;
    g_begin.bg[1] = CurrentDrawEnv.bgG;
    g_begin.bg[2] = CurrentDrawEnv.bgB;
    g_begin.touched = false;
    g_begin.keptSerial = KeptFrame.serial;
}

void GR_Smooth_WindowTouched() { g_begin.touched = true; }

void GR_Smooth_Present() {
    ++g_frameEnds;
    if (!g_enabled || !GR_Window || !GR_ResourcesReady()) {
        g_begin.open = false;
        g_holding = false;
        g_pair.ready = false;
        Swap(SMOOTH_PICTURE_AT_ONCE);
        return;
    }
    const FrameFacts f = Facts();
    g_begin.open = false;
    g_pair.ready = false;
    if (!f.ordinary) {
        // Shown at once; whatever was held is passed over.
        g_holding = false;
        g_last = f;
        Swap(SMOOTH_PICTURE_AT_ONCE);
        return;
    }
    const bool follows = g_last.ordinary && g_last.serial + 1 == f.serial && g_last.width == f.width &&
                         g_last.height == f.height && SameViewport(g_last.viewport, f.viewport) &&
                         g_last.widescreen == f.widescreen;
    // This frame's picture waits for the next frame end; the last one's goes
    // up now.
    MakeHold(f.width, f.height);
    const int next = g_holdIndex ^ 1;
    Copy(0, g_holdFramebuffer[next], f.width, f.height);
    const bool late = g_holding && follows;
    if (late) {
        Copy(g_holdFramebuffer[g_holdIndex], 0, f.width, f.height);
        ++SmoothCounters.late;
    }
    g_holdIndex = next;
    g_holding = true;
    Swap(late ? SMOOTH_PICTURE_LATE : SMOOTH_PICTURE_AT_ONCE);

    if (follows) {
        Pair p{};
        if (g_last.map != f.map || !MakePair(g_last, f, p)) {
            ++SmoothCounters.cuts;
        } else {
            ++SmoothCounters.pairs;
            const double shift = std::sqrt(p.shift[0] * p.shift[0] + p.shift[1] * p.shift[1] + p.shift[2] * p.shift[2]);
            // A camera that stood still: the pictures between would be this
            // frame's own picture shown early.
            if (p.angle > 1e-9 || shift > 0) {
                p.ready = true;
                p.keptSerial = KeptFrame.serial;
                p.width = f.width;
                p.height = f.height;
                p.viewport = f.viewport;
                for (uint32_t i = 0; i < KeptFrame.splitCount && p.textureCount < 4; ++i) {
                    const uint32_t t = KeptFrame.splits[i].texture;
                    if (t == 0 || t == WhiteTexture || KeptFrame.splits[i].format == SPLIT_FORMAT_HOST) continue;
                    bool seen = false;
                    for (int j = 0; j < p.textureCount; ++j) seen |= p.textures[j] == t;
                    if (!seen) p.textures[p.textureCount++] = t;
                }
                g_pair = p;
                std::memcpy(g_keptBg, g_begin.bg, 3);
            }
        }
    }
    g_last = f;
}

void ZerI_Smooth_Sleep(uint64_t startNs, uint32_t ms, uint64_t (*now)(), void (*delay)(uint32_t)) {
    if (!CanDrawBetween()) {
        g_pair.ready = false;
        delay(ms);
        return;
    }
    g_pair.ready = false;  // one pacing sleep per pair
    // The refresh instants: slot j starts at j x period. The game's pictures
    // take the slots they go up in (the last at startNs, the next at the
    // sleep's end); the pictures between fill the slots in between.
    const double period = 1e9 / ZerI_Smooth_RefreshRate();
    const uint64_t t0 = now();
    const uint64_t endNs = t0 + uint64_t(ms) * 1000000u;
    auto slot = [&](uint64_t t) { return int64_t(std::floor(double(t) / period + 1e-6)); };
    const double span = double(endNs - (startNs < endNs ? startNs : endNs));
    uint32_t slept = 0;
    for (int64_t j = slot(startNs) + 1, last = slot(endNs); j < last; ++j) {
        const uint64_t t = uint64_t(std::llround(double(j) * period));
        uint64_t at = now();
        if (at < t) {
            const uint32_t wait = uint32_t((t - at) / 1000000u);
            if (slept + wait > ms) break;
            if (wait > 0) {
                delay(wait);
                slept += wait;
            }
            at = now();
        }
        if (at >= endNs) break;
        double alpha = span > 0 ? double(t - (startNs < t ? startNs : t)) / span : 1.0;
        if (alpha > 1) alpha = 1;
        DrawBetween(alpha);
    }
    const uint64_t at = now();
    uint32_t rest = at < endNs ? uint32_t((endNs - at) / 1000000u) : 0;
    if (rest > ms - slept) rest = ms - slept;
    if (rest > 0) delay(rest);
}

int GR_Smooth_PinnedTextures(uint32_t* names, int max) {
    if (!g_pair.ready) return 0;
    int n = 0;
    for (int i = 0; i < g_pair.textureCount && n < max; ++i) names[n++] = g_pair.textures[i];
    return n;
}

void GR_Smooth_Finalise() {
    DeleteHold();
    g_pair = Pair{};
    g_begin = FrameBegin{};
    g_last = FrameFacts{};
    g_enabled = false;
    Arm();
}
