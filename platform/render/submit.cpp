// Drawing one batch: stencil, program, texture, scissor, projection, blend.
#include <SDL.h>

#include "platform/gpu/draw_splits.h"
#include "platform/gpu/gpu_state.h"
#include "platform/gpu/render_calls.h"
#include "platform/render/frame.h"
#include "platform/render/gl_api.h"
#include "platform/render/renderer.h"
#include "platform/render/renderer_internal.h"

namespace {
struct BlendParts;
void ForgetBlendParts();
void ForgetProjections();
}  // namespace

void GR_ForgetBatchCaches() {
    ForgetBlendParts();
    ForgetProjections();
}

bool GR_ComputeScissor(const GR_BatchState& b, int vx, int vy, int vw, int vh, GR_ScissorBox& box) {
    bool on = b.interlace || b.clipX > b.dispX || b.clipY > b.dispY || b.clipW < b.dispW - 1 ||
              b.clipH < b.dispH - 1;
    if (!on || b.dispW <= 0 || b.dispH <= 0) return false;
    // The console picture fills the viewport, not the window: in a window
    // that is not 4:3 the box is placed and scaled inside the letterboxed
    // area, or clipping would cut the wrong part of the picture.
    const float dw = float(b.dispW), dh = float(b.dispH);
    const float W = float(vw), H = float(vh);
    box.x = vx + int(float(b.clipX - b.dispX) / dw * W);
    box.y = vy + int(H - float(b.clipH) / dh * H - float(b.clipY - b.dispY) / dh * H);
    box.w = int(float(b.clipW) / dw * W);
    box.h = int(float(b.clipH) / dh * H);
    if (box.w < 0) box.w = 0;
    if (box.h < 0) box.h = 0;
    return true;
}

namespace {
void EnableStencilTest(bool on) {
    if (GR_State.stencilTestOn == on) return;
    GR_State.stencilTestOn = on;
    if (on)
        gl::Enable(GL_STENCIL_TEST);
    else
        gl::Disable(GL_STENCIL_TEST);
}

// A single primitive writes one wherever it draws; an ordering-table batch
// draws only where no single primitive has, and never changes the stencil
// (it replaces a one with one where the test fails). While the stencil
// holds only the frame's cleared zeros the test passes everywhere, so it
// stays off: the rasteriser then reads and writes no stencil for every pixel.
void SetStencil(int mode) {
    if (mode == 1) GR_State.stencilMayHoldOnes = true;
    EnableStencilTest(mode == 1 || GR_State.stencilMayHoldOnes);
    if (GR_State.stencilMode == mode) return;
    GR_State.stencilMode = mode;
    if (mode == 1) {
        gl::StencilFunc(GL_ALWAYS, 1, 0xFF);
        gl::StencilOp(GL_REPLACE, GL_REPLACE, GL_REPLACE);
    } else {
        gl::StencilFunc(GL_NOTEQUAL, 1, 0xFF);
        gl::StencilOp(GL_REPLACE, GL_KEEP, GL_KEEP);
    }
}
}  // namespace

void GR_StencilCleared() {
    GR_FlushBatches();
    GR_State.stencilMayHoldOnes = false;
}

namespace {
// Every vertex lies at depth 0 and the depth buffer is cleared to 1.0, so
// the less-or-equal depth test never rejects a fragment: it stays off, and
// the switches between opaque and blended batches do not pay for turning it
// on and off (llvmpipe rebuilds its fragment state on each switch).

// The blend state by parts, so a switch sends only what differs.
struct BlendParts {
    bool enabled = false;
    GLenum equation = 0;
    GLenum factors[4] = {0, 0, 0, 0};  // source and destination colour, source and destination alpha
    float constant[4] = {-1, -1, -1, -1};
};
BlendParts g_blend;
void ForgetBlendParts() { g_blend = BlendParts{}; }

void SetBlendConstant(float r, float g, float b, float a) {
    float* c = g_blend.constant;
    if (c[0] == r && c[1] == g && c[2] == b && c[3] == a) return;
    c[0] = r;
    c[1] = g;
    c[2] = b;
    c[3] = a;
    gl::BlendColor(r, g, b, a);
}

void SetBlendFactors(GLenum srcColour, GLenum dstColour, GLenum srcAlpha, GLenum dstAlpha) {
    GLenum* f = g_blend.factors;
    if (f[0] == srcColour && f[1] == dstColour && f[2] == srcAlpha && f[3] == dstAlpha) return;
    f[0] = srcColour;
    f[1] = dstColour;
    f[2] = srcAlpha;
    f[3] = dstAlpha;
    gl::BlendFuncSeparate(srcColour, dstColour, srcAlpha, dstAlpha);
}

// Blend modes 0 (opaque) to 4, and GR_BLEND_MIXED: a draw of several modes
// whose fragments carry their own factors.
void SetBlend(int mode) {
    if (GR_State.blendMode == mode) return;
    GR_State.blendMode = mode;
    // The framebuffer-fetch programs blend in the shader: the blend unit
    // stays off for them.
    const bool enable = mode != 0 && !(mode == GR_BLEND_MIXED && GR_BlendPath() == GR_BLEND_PATH_FRAMEBUFFER_FETCH);
    if (enable != g_blend.enabled) {
        g_blend.enabled = enable;
        if (enable)
            gl::Enable(GL_BLEND);
        else
            gl::Disable(GL_BLEND);
    }
    if (!enable) return;
    // Mode 4 adds a quarter of the fragment through the constant alpha.
    if (mode == 4) SetBlendConstant(0.5f, 0.5f, 0.5f, 0.25f);
    GLenum equation = mode == 3 ? GL_FUNC_REVERSE_SUBTRACT : GL_FUNC_ADD;
    if (equation != g_blend.equation) {
        g_blend.equation = equation;
        gl::BlendEquationSeparate(equation, GL_FUNC_ADD);
    }
    switch (mode) {
        case 1: SetBlendFactors(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA); break;
        case 4: SetBlendFactors(GL_CONSTANT_ALPHA, GL_ONE, GL_CONSTANT_ALPHA, GL_ONE); break;
        case GR_BLEND_MIXED:
            // Colour: fragment x second colour + background x (1 - second
            // alpha); the fragment's alpha comes premultiplied.
            SetBlendFactors(GL_SRC1_COLOR, GL_ONE_MINUS_SRC1_ALPHA, GL_ONE, GL_ONE_MINUS_SRC1_ALPHA);
            break;
        default: SetBlendFactors(GL_ONE, GL_ONE, GL_ONE, GL_ONE); break;
    }
}
}  // namespace

// Program uniform locations live in renderer.cpp; the projection goes
// through GR_SetOrtho and the others are looked up here once per program.
namespace {
struct Uniforms {
    GLint bilinearFilter = -1, texelSize = -1;
    uint32_t program = 0;
};
Uniforms g_cached[GR_PROGRAM_SLOTS];
int g_projectionW[GR_PROGRAM_SLOTS], g_projectionH[GR_PROGRAM_SLOTS];
uint32_t g_projectionProgram[GR_PROGRAM_SLOTS];
void ForgetProjections() {
    for (int i = 0; i < GR_PROGRAM_SLOTS; ++i) {
        g_projectionW[i] = g_projectionH[i] = 0;
        g_projectionProgram[i] = 0;
    }
}

uint32_t ProgramName(int index) {
    return index < GR_PROGRAM_COUNT ? ShaderPrograms[index] : MergedPrograms[index - GR_PROGRAM_COUNT];
}

const Uniforms& UniformsOf(int index) {
    Uniforms& u = g_cached[index];
    const uint32_t name = ProgramName(index);
    if (u.program != name) {
        u.program = name;
        u.bilinearFilter = gl::GetUniformLocation(u.program, "bilinearFilter");
        u.texelSize = gl::GetUniformLocation(u.program, "texelSize");
    }
    return u;
}

void DrawNow(const GR_BatchState& b) {
    ++GR_Stats.draws;
    int format = b.format & 3;
    int program = (format != 3 && b.texture == WhiteTexture) ? GR_PROGRAM_UNTEXTURED : format;
    if (b.blendMode == GR_BLEND_MIXED) program += GR_PROGRAM_COUNT;
    bool labelled = b.label != nullptr && gl::PushDebugGroup != nullptr && gl::PopDebugGroup != nullptr;
    if (labelled) gl::PushDebugGroup(GL_DEBUG_SOURCE_APPLICATION, 0x8000, -1, b.label);

    SetStencil(b.stencilMode != 0 ? 1 : 0);

    if (GR_State.program != program) {
        GR_State.program = program;
        gl::UseProgram(ProgramName(program));
    }
    const Uniforms& u = UniformsOf(program);

    if (GR_State.boundTexture != b.texture) {
        GR_State.boundTexture = b.texture;
        gl::BindTexture(GL_TEXTURE_2D, b.texture);
        if (u.bilinearFilter >= 0) gl::Uniform1i(u.bilinearFilter, 0);
    }
    if (format == 3 && u.texelSize >= 0 && b.hostTextureW > 0 && b.hostTextureH > 0)
        gl::Uniform2f(u.texelSize, 1.0f / float(b.hostTextureW), 1.0f / float(b.hostTextureH));

    GR_ScissorBox box{};
    bool scissor = GR_ComputeScissor(b, FrameViewport.x, FrameViewport.y, FrameViewport.w, FrameViewport.h, box);
    if (scissor != GR_State.scissorOn) {
        GR_State.scissorOn = scissor;
        if (scissor)
            gl::Enable(GL_SCISSOR_TEST);
        else
            gl::Disable(GL_SCISSOR_TEST);
    }
    if (scissor) gl::Scissor(box.x, box.y, box.w, box.h);

    // A uniform change costs the driver a new constant buffer for the next
    // draw: the projection is loaded only when the display size differs
    // from what this program has.
    int dw = b.dispW > 0 ? b.dispW : 1, dh = b.dispH > 0 ? b.dispH : 1;
    if (g_projectionW[program] != dw || g_projectionH[program] != dh ||
        g_projectionProgram[program] != ProgramName(program)) {
        g_projectionW[program] = dw;
        g_projectionH[program] = dh;
        g_projectionProgram[program] = ProgramName(program);
        GR_SetOrtho(0.0f, float(dw), float(dh), 0.0f, -1.0f, 1.0f);
    }

    SetBlend(b.blendMode);

    uint32_t count = b.vertexCount - b.vertexCount % 3;
    if (b.firstVertex < GR_MAX_VERTICES && count > 0) {
        if (count > GR_MAX_VERTICES - b.firstVertex) count = (GR_MAX_VERTICES - b.firstVertex) / 3 * 3;
        gl::DrawArrays(GL_TRIANGLES, GLint(b.firstVertex), GLsizei(count));
    }
    if (labelled) gl::PopDebugGroup();
}

// The run of batches held back for one draw: consecutive batches whose draw
// state is the same and whose vertices follow each other; `modes` has bit m
// for each blend mode m among them.
GR_BatchState g_pending{};
bool g_havePending = false;
uint32_t g_pendingModes = 0;

bool SameDrawState(const GR_BatchState& a, const GR_BatchState& b) {
    return a.format == b.format && a.texture == b.texture && (a.stencilMode != 0) == (b.stencilMode != 0) &&
           a.clipX == b.clipX && a.clipY == b.clipY && a.clipW == b.clipW && a.clipH == b.clipH &&
           a.dispX == b.dispX && a.dispY == b.dispY && a.dispW == b.dispW && a.dispH == b.dispH &&
           a.interlace == b.interlace && a.hostTextureW == b.hostTextureW && a.hostTextureH == b.hostTextureH &&
           a.label == nullptr && b.label == nullptr;
}

bool CanJoin(const GR_BatchState& b) {
    if (!g_havePending || g_pendingModes == 0 || b.blendMode < 0 || b.blendMode > 4 || !SameDrawState(g_pending, b)) return false;
    // The run's triangles must line up with the new batch's: a batch whose
    // count is not a whole number of triangles has its rest dropped.
    if (g_pending.vertexCount % 3 != 0 || g_pending.firstVertex + g_pending.vertexCount != b.firstVertex)
        return false;
    const uint32_t modes = g_pendingModes | (1u << b.blendMode);
    if ((modes & (modes - 1)) == 0) return true;  // one blend mode: one draw on every path
    switch (GR_BlendPath()) {
        case GR_BLEND_PATH_DUAL_SOURCE: return (modes & (1u << 3)) == 0;  // subtraction has its own equation
        case GR_BLEND_PATH_FRAMEBUFFER_FETCH: return true;
        default: return false;
    }
}
}  // namespace

void GR_FlushBatches() {
    if (!g_havePending) return;
    g_havePending = false;
    GR_BatchState b = g_pending;
    if ((g_pendingModes & (g_pendingModes - 1)) != 0) b.blendMode = GR_BLEND_MIXED;
    if (GR_ResourcesReady()) DrawNow(b);
}

void GR_DrawBatch(const GR_BatchState& b) {
    GR_FlushBatches();
    if (!GR_ResourcesReady()) return;
    ++GR_Stats.batches;
    DrawNow(b);
}

void GR_SubmitSplit(const RenderSplit& split) {
    // Only the next split of the frame's list can join the run: without one
    // (the list's last split, or a split from elsewhere) it is drawn now.
    const auto at = reinterpret_cast<uintptr_t>(&split);
    const auto next = reinterpret_cast<uintptr_t>(&RenderSplits[1]);
    const auto last = reinterpret_cast<uintptr_t>(&RenderSplits[SplitCount < MAX_DRAW_SPLITS ? SplitCount : 0]);
    GR_SubmitSplitOf(split, SplitCount > 1 && at >= next && at < last);
}

void GR_SubmitSplitOf(const RenderSplit& split, bool followed) {
    GR_BatchState b{};
    b.blendMode = split.blendMode;
    b.format = split.format;
    b.texture = split.texture;
    b.stencilMode = split.stencilMode;
    b.clipX = split.drawEnv.clipX;
    b.clipY = split.drawEnv.clipY;
    b.clipW = split.drawEnv.clipW;
    b.clipH = split.drawEnv.clipH;
    // The display rectangle at drawing time, as the console showed it.
    b.dispX = CurrentDispEnv.dispX;
    b.dispY = CurrentDispEnv.dispY;
    b.dispW = CurrentDispEnv.dispW;
    b.dispH = CurrentDispEnv.dispH;
    b.interlace = CurrentDispEnv.interlace != 0;
    b.hostTextureW = split.drawEnv.texWindowW;
    b.hostTextureH = split.drawEnv.texWindowH;
    b.firstVertex = split.firstVertex;
    b.vertexCount = split.vertexCount;
    b.label = split.label;
    if (!GR_ResourcesReady()) return;
    ++GR_Stats.batches;
    if (CanJoin(b)) {
        g_pending.vertexCount += b.vertexCount;
        g_pendingModes |= 1u << b.blendMode;
    } else {
        GR_FlushBatches();
        g_pending = b;
        g_havePending = true;
        g_pendingModes = (b.blendMode >= 0 && b.blendMode <= 4) ? 1u << b.blendMode : 0;
    }
    if (!followed) GR_FlushBatches();
}
