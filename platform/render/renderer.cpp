#include "platform/render/renderer.h"

#include <SDL.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/gpu/render_calls.h"
#include "platform/gpu/vram.h"
#include "platform/render/frame.h"
#include "platform/render/gl_api.h"
#include "platform/render/render_context.h"
#include "platform/render/render_target.h"
#include "platform/render/renderer_internal.h"
#include "platform/render/shaders.h"
#include "platform/render/smooth_motion.h"
#include "platform/system/zeri_log.h"

uint32_t ShaderPrograms[GR_PROGRAM_COUNT] = {};
uint32_t MergedPrograms[GR_PROGRAM_COUNT] = {};
uint32_t WhiteTexture = 0;
uint32_t VramTextures[GR_VRAM_TEXTURES] = {};
uint32_t CurrentVramTexture = 0;
uint32_t FramebufferTexture = 0;
uint32_t FramebufferObject = 0;
int FramebufferTextureWidth = 0;
int FramebufferTextureHeight = 0;
PixelPackRingRecord PixelPackRing = {};
uint32_t FramebufferPictureSerial = 1;
GR_RendererState GR_State = {};
GR_FrameStats GR_Stats = {};

namespace {
bool g_ready = false;
// The pictures kept for a layer drawn over them (GR_KeepPresents).
bool g_keepPresents = false;
GR_KeptPresent g_kept = {};
uint32_t g_keptFramebuffer = 0;
uint32_t g_vramFramebuffer = 0;
uint32_t g_vertexBuffers[2] = {};
uint32_t g_vertexArrays[2] = {};
int g_nextVertexArray = 0;
int g_nextVramTexture = 0;

struct ProgramUniforms {
    GLint projection, bilinearFilter, texelSize;
};
// By program index: the batch programs, then the merged ones.
ProgramUniforms g_uniforms[GR_PROGRAM_SLOTS] = {};
int g_blendPath = GR_BLEND_PATH_SWITCHING;
int g_mergedPath = GR_BLEND_PATH_SWITCHING;  // the variant MergedPrograms hold
bool g_pathAvailable[3] = {true, false, false};

void ResetStateCaches() {
    GR_State.stencilMode = -1;
    GR_State.program = -1;
    GR_State.boundTexture = 0;
    GR_State.blendMode = 0;
    GR_State.scissorOn = false;
    GR_State.depthTestOn = false;
    GR_State.stencilTestOn = true;
    GR_State.stencilMayHoldOnes = true;
    GR_ForgetBatchCaches();
}

GLuint CompileStage(GLenum stage, const char* prologue, const char* defines, const char* source) {
    GLuint shader = gl::CreateShader(stage);
    const char* parts[3] = {prologue, defines, source};
    gl::ShaderSource(shader, 3, parts, nullptr);
    gl::CompileShader(shader);
    return shader;
}
}  // namespace

int GR_Shader_CheckShaderStatus(uint32_t shader) {
    GLint ok = 0;
    gl::GetShaderiv(shader, GL_COMPILE_STATUS, &ok);
    if (ok) return 1;
    char log[1024] = {};
    GLsizei length = 0;
    gl::GetShaderInfoLog(shader, sizeof(log), &length, log);
    if (length > 8) ZerI_Log_Error("GR_Shader_CheckShaderStatus", "%s\n", log);
    return 0;
}

int GR_Shader_CheckProgramStatus(uint32_t program) {
    GLint ok = 0;
    gl::GetProgramiv(program, GL_LINK_STATUS, &ok);
    if (ok) return 1;
    char log[1024] = {};
    GLsizei length = 0;
    gl::GetProgramInfoLog(program, sizeof(log), &length, log);
    if (length > 8) ZerI_Log_Error("GR_Shader_CheckProgramStatus", "%s\n", log);
    return 0;
}

namespace {
uint32_t CompileProgram(const char* fragmentPrologue, const char* defines, const char* source, bool dualSource);
}

uint32_t GR_Shader_Compile(const char* defines, const char* source) {
    return CompileProgram(ShaderFragmentPrologue, defines, source, false);
}

namespace {
uint32_t CompileProgram(const char* fragmentPrologue, const char* defines, const char* source, bool dualSource) {
    bool ok = true;
    GLuint vs = CompileStage(GL_VERTEX_SHADER, ShaderVertexPrologue, defines, source);
    if (!GR_Shader_CheckShaderStatus(vs)) {
        ZerI_Log_Error("GR_Shader_Compile", "Failed to compile Vertex Shader!\n");
        ok = false;
    }
    GLuint fs = CompileStage(GL_FRAGMENT_SHADER, fragmentPrologue, defines, source);
    if (!GR_Shader_CheckShaderStatus(fs)) {
        ZerI_Log_Error("GR_Shader_Compile", "Failed to compile Fragment Shader!\n");
        ok = false;
    }
    GLuint program = gl::CreateProgram();
    gl::AttachShader(program, vs);
    gl::AttachShader(program, fs);
    gl::BindAttribLocation(program, 0, "a_position");
    gl::BindAttribLocation(program, 2, "a_texcoord");
    gl::BindAttribLocation(program, 3, "a_color");
    gl::BindAttribLocation(program, 4, "a_extra");
    gl::BindFragDataLocation(program, 0, "fragColor");
    if (dualSource) gl::BindFragDataLocationIndexed(program, 0, 1, "fragBlend");
    gl::LinkProgram(program);
    gl::DeleteShader(vs);
    gl::DeleteShader(fs);
    if (!GR_Shader_CheckProgramStatus(program)) {
        ZerI_Log_Error("GR_Shader_Compile", "Failed to link Shader!\n");
        ok = false;
    }
    // A program that did not build would draw nothing for the rest of the
    // run: its failure is the caller's start-up failure.
    if (!ok) {
        gl::DeleteProgram(program);
        return 0;
    }
    gl::UseProgram(program);
    gl::Uniform1i(gl::GetUniformLocation(program, "s_texture"), 0);
    // The program cache must not believe another program is still in use.
    GR_State.program = -1;
    return program;
}
}  // namespace

void GR_SetOrtho(float left, float right, float bottom, float top, float znear, float zfar) {
    if (GR_State.program < 0) return;
    float m[16] = {};
    m[0] = 2.0f / (right - left);
    m[5] = 2.0f / (top - bottom);
    m[10] = -2.0f / (zfar - znear);
    m[12] = -(right + left) / (right - left);
    m[13] = -(top + bottom) / (top - bottom);
    m[14] = -(zfar + znear) / (zfar - znear);
    m[15] = 1.0f;
    gl::UniformMatrix4fv(g_uniforms[GR_State.program].projection, 1, GL_FALSE, m);
}

void GR_ForgetBoundTexture() { GR_State.boundTexture = 0; }

bool GR_ResourcesReady() { return g_ready; }

namespace {
GLuint MakeTexture(GLint internalFormat, int w, int h, GLenum format, GLenum type, const void* pixels) {
    GLuint t = 0;
    gl::GenTextures(1, &t);
    gl::BindTexture(GL_TEXTURE_2D, t);
    gl::TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    gl::TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    gl::TexImage2D(GL_TEXTURE_2D, 0, internalFormat, w, h, 0, format, type, pixels);
    return t;
}
}  // namespace

namespace {
// The pictures' textures and framebuffer objects, and their sizes.
struct PictureTexture {
    uint32_t texture, framebuffer;
    int width, height;
};
PictureTexture g_pictures[GR_PICTURE_TEXTURES] = {};
}  // namespace

void GR_NextFramebufferTexture(int width, int height) {
    if (width <= 0 || height <= 0 || !g_ready) return;
    GR_FlushBatches();
    // One no fetch is still to read: the ring's two slots leave one of the
    // three free.
    int pick = 0;
    for (int i = 0; i < GR_PICTURE_TEXTURES; ++i) {
        bool pending = false;
        for (int s = 0; s < PBO_RING_SIZE; ++s) pending |= PixelPackRing.framebuffers[s] == g_pictures[i].framebuffer;
        if (!pending) {
            pick = i;
            break;
        }
    }
    PictureTexture& p = g_pictures[pick];
    if (p.width != width || p.height != height) {
        gl::BindTexture(GL_TEXTURE_2D, p.texture);
        gl::TexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, width, height, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
        GR_State.boundTexture = 0;
        p.width = width;
        p.height = height;
    }
    FramebufferTexture = p.texture;
    FramebufferObject = p.framebuffer;
    FramebufferTextureWidth = width;
    FramebufferTextureHeight = height;
    GR_FramebufferPictureChanged();
}

void GR_FramebufferPictureChanged() {
    // 0 means "unknown" to the ring.
    if (++FramebufferPictureSerial == 0) FramebufferPictureSerial = 1;
}

int PBO_Init(PixelPackRingRecord& ring) {
    if (ring.initialised) {
        ZerI_Log_Error("PBO_Init", "Already initialized. Not necessary to initialize again; or shutdown first.");
        return -1;
    }
    ring = PixelPackRingRecord{};
    ring.cpuCopy = static_cast<uint8_t*>(std::calloc(PBO_BUFFER_SIZE, 1));
    ring.initialised = true;
    return 0;
}

void PBO_Shutdown(PixelPackRingRecord& ring) {
    if (!ring.initialised) return;
    std::free(ring.cpuCopy);
    ring = PixelPackRingRecord{};
}

void PBO_CollectNext(PixelPackRingRecord& ring) {
    if (!ring.initialised || ring.collected) return;
    GR_FlushBatches();
    ring.collected = true;
    const int at = ring.index;
    if (ring.fetches < uint32_t(PBO_RING_SIZE) || (ring.serials[at] != 0 && ring.serials[at] == ring.copySerial))
        return;
    const uint32_t from = ring.framebuffers[at];
    if (from == 0 || !ring.cpuCopy) return;
    // The picture's rows, as many as the copy holds; the rest of the copy
    // keeps its older content.
    const int w = ring.widths[at];
    int h = ring.heights[at];
    if (w <= 0 || h <= 0) return;
    if (size_t(w) * size_t(h) * 4 > PBO_BUFFER_SIZE) h = int(PBO_BUFFER_SIZE / (size_t(w) * 4));
    gl::BindFramebuffer(GL_READ_FRAMEBUFFER, from);
    gl::PixelStorei(GL_PACK_ALIGNMENT, 1);
    gl::ReadPixels(0, 0, w, h, GL_RGBA, GL_UNSIGNED_BYTE, ring.cpuCopy);
    GR_BindFrameSurface();
    ring.copySerial = ring.serials[at];
    ring.framebuffers[at] = 0;
    ++ring.reads;
}

void PBO_FetchPicture(PixelPackRingRecord& ring, uint32_t framebuffer, int w, int h, uint32_t serial) {
    if (!ring.initialised) return;
    GR_FlushBatches();
    PBO_CollectNext(ring);
    ring.collected = false;
    const int at = ring.index;
    const int previous = (at + PBO_RING_SIZE - 1) % PBO_RING_SIZE;
    ring.serials[at] = serial;
    if (serial != 0 && ring.fetches > 0 && ring.serials[previous] == serial) {
        // The previous fetch noted this very picture: this slot stands for
        // it too (the copy holds it by the time this slot's turn comes).
        ring.framebuffers[at] = ring.framebuffers[previous];
    } else {
        ring.framebuffers[at] = framebuffer;
    }
    ring.widths[at] = w;
    ring.heights[at] = h;
    ring.index = (at + 1) % PBO_RING_SIZE;
    ++ring.fetches;
}

GR_VramUploadCounters GR_VramUploads = {};

namespace {
// What each mirror holds, so that an upload sends only the rows that differ
// from it: a game frame changes a few rectangles of video memory (the
// picture read back into the display area, the scrolling textures), and the
// mirror being filled missed only what changed since its own last upload.
// Found by comparing, not by marking writes, so a write from anywhere (a
// test's, a routine's that touches VRAM directly) reaches the mirror too.
uint16_t* g_mirrorCopy[GR_VRAM_TEXTURES] = {};
bool g_mirrorKnown[GR_VRAM_TEXTURES] = {};

constexpr int VRAM_W = 1024, VRAM_H = 512;

// The first and last pixel where two rows differ (the row is known to).
void RowSpan(const uint16_t* a, const uint16_t* b, int& first, int& last) {
    int x = 0;
    while (x + 4 <= VRAM_W && std::memcmp(a + x, b + x, 8) == 0) x += 4;
    while (a[x] == b[x]) ++x;
    int y = VRAM_W - 1;
    while (y >= 4 && std::memcmp(a + y - 3, b + y - 3, 8) == 0) y -= 4;
    while (a[y] == b[y]) --y;
    first = x;
    last = y;
}

// The first and last pixel of [from, to] where two rows differ (to < from:
// none).
int FirstDiff(const uint16_t* a, const uint16_t* b, int from, int to) {
    for (int x = from; x <= to; ++x)
        if (a[x] != b[x]) return x;
    return to + 1;
}
int LastDiff(const uint16_t* a, const uint16_t* b, int from, int to) {
    for (int x = to; x >= from; --x)
        if (a[x] != b[x]) return x;
    return from - 1;
}

// Per mirror, the pixels its copy holds but its texture does not yet: the
// read-back's own, left out of the uploads until a draw samples them
// (GR_VramSampling). Per row its columns (first > last: none), and whether
// any row has some.
VramRowSpan g_owed[GR_VRAM_TEXTURES][VRAM_H];
bool g_owes[GR_VRAM_TEXTURES] = {};

void ForgetOwed(int mirror) {
    for (VramRowSpan& o : g_owed[mirror]) o = VramRowSpan{};
    g_owes[mirror] = false;
}

// Sends rows top..bottom - 1 of the copy, columns left..right, into the
// bound mirror.
void SendRows(const uint16_t* from, int top, int bottom, int left, int right) {
    const int w = right - left + 1, h = bottom - top;
    gl::TexSubImage2D(GL_TEXTURE_2D, 0, left, top, w, h, GL_RG, GL_UNSIGNED_BYTE,
                      from + size_t(top) * VRAM_W + size_t(left));
    GR_VramUploads.rows += uint64_t(h);
    GR_VramUploads.pixels += uint64_t(w) * uint64_t(h);
}

void UploadChangedRows(int mirror, const uint16_t* vram) {
    uint16_t*& copy = g_mirrorCopy[mirror];
    if (!copy) copy = static_cast<uint16_t*>(std::malloc(size_t(VRAM_W) * VRAM_H * 2));
    ++GR_VramUploads.uploads;
    if (!copy || !g_mirrorKnown[mirror]) {
        gl::TexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, VRAM_W, VRAM_H, GL_RG, GL_UNSIGNED_BYTE, vram);
        GR_VramUploads.rows += VRAM_H;
        GR_VramUploads.pixels += uint64_t(VRAM_W) * VRAM_H;
        ForgetOwed(mirror);
        if (copy) {
            std::memcpy(copy, vram, size_t(VRAM_W) * VRAM_H * 2);
            g_mirrorKnown[mirror] = true;
        }
        return;
    }
    // Each changed row's columns to send. The read-back's columns are left
    // out when every pixel of them is still what the read-back wrote and
    // the rest of the row's change lies on one side of them: a game frame
    // writes its picture back into the display area, which the two display
    // areas taking turns make almost half of video memory a frame, and the
    // GPU samples it only for a still screen or a captured picture.
    VramRowSpan send[VRAM_H];
    for (int y = 0; y < VRAM_H; ++y) {
        const size_t r = size_t(y) * VRAM_W;
        if (std::memcmp(vram + r, copy + r, VRAM_W * 2) == 0) continue;
        int first, last;
        RowSpan(vram + r, copy + r, first, last);
        const VramRowSpan rb = VramReadbackRows[y];
        const int d0 = std::max<int>(first, rb.first), d1 = std::min<int>(last, rb.last);
        const bool before = first < d0, after = last > d1;
        if (d0 > d1 || (before && after) ||
            std::memcmp(vram + r + d0, VramReadbackPixels + r + d0, size_t(d1 - d0 + 1) * 2) != 0) {
            send[y] = VramRowSpan{int16_t(first), int16_t(last)};
            continue;
        }
        if (before) send[y] = VramRowSpan{int16_t(first), int16_t(LastDiff(vram + r, copy + r, first, d0 - 1))};
        if (after) send[y] = VramRowSpan{int16_t(FirstDiff(vram + r, copy + r, d1 + 1, last)), int16_t(last)};
        std::memcpy(copy + r + d0, vram + r + d0, size_t(d1 - d0 + 1) * 2);
        VramRowSpan& o = g_owed[mirror][y];
        if (o.first > o.last) o = VramRowSpan{int16_t(d0), int16_t(d1)};
        o.first = int16_t(std::min<int>(o.first, d0));
        o.last = int16_t(std::max<int>(o.last, d1));
        g_owes[mirror] = true;
    }
    // Bands of rows with columns to send, one rectangle spanning their
    // columns each.
    gl::PixelStorei(GL_UNPACK_ROW_LENGTH, VRAM_W);
    int y = 0;
    while (y < VRAM_H) {
        if (send[y].first > send[y].last) {
            ++y;
            continue;
        }
        const int top = y;
        int left = VRAM_W, right = -1;
        for (; y < VRAM_H && send[y].first <= send[y].last; ++y) {
            left = std::min<int>(left, send[y].first);
            right = std::max<int>(right, send[y].last);
        }
        SendRows(vram, top, y, left, right);
        for (int r = top; r < y; ++r) {
            std::memcpy(copy + size_t(r) * VRAM_W + left, vram + size_t(r) * VRAM_W + left,
                        size_t(right - left + 1) * 2);
            VramRowSpan& o = g_owed[mirror][r];
            if (o.first <= o.last && o.first >= left && o.last <= right) o = VramRowSpan{};
        }
    }
    gl::PixelStorei(GL_UNPACK_ROW_LENGTH, 0);
}

// Sends the pixels mirror m owes in x0..x1, y0..y1 (inclusive) into its
// texture, from its copy.
void Settle(int m, int x0, int y0, int x1, int y1) {
    const uint16_t* copy = g_mirrorCopy[m];
    if (!copy || !g_owes[m]) return;
    y0 = std::max(y0, 0);
    y1 = std::min(y1, VRAM_H - 1);
    bool bound = false;
    int y = y0;
    while (y <= y1) {
        const VramRowSpan& o = g_owed[m][y];
        if (o.first > o.last || o.last < x0 || o.first > x1) {
            ++y;
            continue;
        }
        if (!bound) {
            GR_FlushBatches();
            gl::BindTexture(GL_TEXTURE_2D, VramTextures[m]);
            GR_State.boundTexture = 0;
            gl::PixelStorei(GL_UNPACK_ALIGNMENT, 2);
            gl::PixelStorei(GL_UNPACK_ROW_LENGTH, VRAM_W);
            bound = true;
        }
        const int top = y;
        int left = VRAM_W, right = -1;
        for (; y <= y1; ++y) {
            VramRowSpan& r = g_owed[m][y];
            if (r.first > r.last || r.last < x0 || r.first > x1) break;
            left = std::min<int>(left, r.first);
            right = std::max<int>(right, r.last);
            r = VramRowSpan{};
        }
        SendRows(copy, top, y, left, right);
        ++GR_VramUploads.settles;
    }
    if (bound) gl::PixelStorei(GL_UNPACK_ROW_LENGTH, 0);
    bool any = false;
    for (const VramRowSpan& o : g_owed[m]) any = any || o.first <= o.last;
    g_owes[m] = any;
}

void ForgetMirrors() {
    for (int i = 0; i < GR_VRAM_TEXTURES; ++i) {
        std::free(g_mirrorCopy[i]);
        g_mirrorCopy[i] = nullptr;
        g_mirrorKnown[i] = false;
        ForgetOwed(i);
    }
}
}  // namespace

void GR_VramSampling(uint16_t page, uint16_t clut) {
    if (!g_ready) return;
    int m = -1;
    for (int i = 0; i < GR_VRAM_TEXTURES; ++i)
        if (VramTextures[i] != 0 && VramTextures[i] == CurrentVramTexture) m = i;
    if (m < 0 || !g_owes[m]) return;
    // What the shaders read: the page's 256 x 256 texels, 64, 128 or 256
    // pixels of VRAM wide by the format, and a palette row of 16 or 256
    // entries; both wrap round VRAM's width as the mirror repeats.
    auto area = [&](int x, int y, int w, int h) {
        Settle(m, x, y, std::min(x + w, VRAM_W) - 1, y + h - 1);
        if (x + w > VRAM_W) Settle(m, 0, y, x + w - VRAM_W - 1, y + h - 1);
    };
    const int format = (page >> 7) & 3;
    area((page & 15) * 64, ((page >> 4) & 1) * 256, format == 0 ? 64 : format == 1 ? 128 : 256, 256);
    if (format < 2) area((clut & 63) * 16, (clut >> 6) & 511, format == 0 ? 16 : 256, 1);
}

void GR_UploadVramTexture(const uint16_t* vram) {
    if (!g_ready) return;
    // A batch held back samples the texture as it is now.
    GR_FlushBatches();
    // The other of the two mirrors; while the presentation keeps a frame
    // that samples it (smooth motion), a spare mirror instead, made the
    // first time one is needed.
    uint32_t pinned[GR_VRAM_TEXTURES];
    const int pins = GR_Smooth_PinnedTextures(pinned, GR_VRAM_TEXTURES);
    auto usable = [&](int i) {
        if (i == g_nextVramTexture) return false;
        for (int p = 0; p < pins; ++p)
            if (VramTextures[i] != 0 && pinned[p] == VramTextures[i]) return false;
        return true;
    };
    int pick = g_nextVramTexture ^ 1;
    for (int i = 0; !usable(pick) && i < GR_VRAM_TEXTURES; ++i) pick = i;
    if (VramTextures[pick] == 0) {
        VramTextures[pick] = MakeTexture(GL_RG8, 1024, 512, GL_RG, GL_UNSIGNED_BYTE, nullptr);
        gl::TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_REPEAT);
        gl::TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_REPEAT);
    }
    g_nextVramTexture = pick;
    CurrentVramTexture = VramTextures[g_nextVramTexture];
    gl::BindTexture(GL_TEXTURE_2D, CurrentVramTexture);
    GR_State.boundTexture = 0;
    gl::PixelStorei(GL_UNPACK_ALIGNMENT, 2);
    UploadChangedRows(pick, vram);
}

void GR_UploadVertices(const void* vertices, uint32_t count) {
    if (!g_ready) return;
    GR_FlushBatches();
    int i = g_nextVertexArray;
    g_nextVertexArray ^= 1;
    gl::BindVertexArray(g_vertexArrays[i]);
    gl::BindBuffer(GL_ARRAY_BUFFER, g_vertexBuffers[i]);
    if (count > GR_MAX_VERTICES) count = GR_MAX_VERTICES;
    GR_Stats.vertices += count;
    if (count > 0) gl::BufferSubData(GL_ARRAY_BUFFER, 0, GLsizeiptr(count) * GR_VERTEX_STRIDE, vertices);
}

namespace {
void DeleteObjects();
}

void GR_ZeroVram() { std::memset(VRAM, 0, sizeof(VRAM)); }

const uint8_t* GR_FetchFramebuffer() {
    if (!g_ready || !PixelPackRing.initialised) return nullptr;
    PBO_FetchPicture(PixelPackRing, FramebufferObject, FramebufferTextureWidth, FramebufferTextureHeight,
                     FramebufferPictureSerial);
    return PixelPackRing.cpuCopy;
}

void GR_ClearWindow(uint8_t r, uint8_t g, uint8_t b) {
    if (!g_ready) return;
    GR_FlushBatches();
    GR_Smooth_WindowTouched();
    gl::ClearColor(r / 255.0f, g / 255.0f, b / 255.0f, 1.0f);
    // Between frames the last frame's target keeps its picture (still to be
    // shown, or the saved one): the colour is the next frame's first clear.
    if (!FrameOpen && FrameTarget >= 0) return;
    bool scissor = GR_State.scissorOn;
    if (scissor) gl::Disable(GL_SCISSOR_TEST);
    gl::Clear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    if (scissor) gl::Enable(GL_SCISSOR_TEST);
}

namespace {
bool HasExtension(const char* name) {
    if (!gl::GetStringi) return false;
    GLint n = 0;
    gl::GetIntegerv(GL_NUM_EXTENSIONS, &n);
    for (GLint i = 0; i < n; ++i) {
        const GLubyte* e = gl::GetStringi(GL_EXTENSIONS, GLuint(i));
        if (e && std::strcmp(reinterpret_cast<const char*>(e), name) == 0) return true;
    }
    return false;
}

void DeleteMergedPrograms() {
    for (auto& p : MergedPrograms) {
        if (p && GR_RendererEntryPointsLoaded() && SDL_GL_GetCurrentContext() != nullptr) gl::DeleteProgram(p);
        p = 0;
    }
    g_mergedPath = GR_BLEND_PATH_SWITCHING;
}

// Builds the five merged programs of a path; false (none kept) when one does
// not build.
bool BuildMergedPrograms(int path) {
    DeleteMergedPrograms();
    if (path == GR_BLEND_PATH_SWITCHING) return true;
    const char* prologue = path == GR_BLEND_PATH_FRAMEBUFFER_FETCH ? ShaderFragmentPrologueFetch : ShaderFragmentPrologue;
    for (int f = 0; f < GR_PROGRAM_COUNT; ++f) {
        const std::string defines = std::string(ShaderBlendDefines[path]) + ShaderFormatDefines[f];
        MergedPrograms[f] =
            CompileProgram(prologue, defines.c_str(), ShaderSharedSource, path == GR_BLEND_PATH_DUAL_SOURCE);
        if (MergedPrograms[f] == 0) {
            DeleteMergedPrograms();
            return false;
        }
        ProgramUniforms& u = g_uniforms[GR_PROGRAM_COUNT + f];
        u.projection = gl::GetUniformLocation(MergedPrograms[f], "Projection");
        u.bilinearFilter = gl::GetUniformLocation(MergedPrograms[f], "bilinearFilter");
        u.texelSize = gl::GetUniformLocation(MergedPrograms[f], "texelSize");
    }
    g_mergedPath = path;
    return true;
}

// What the context offers: dual-source blending is core from 3.3 on; the
// coherent framebuffer fetch only where the driver names it.
void FindBlendPaths() {
    g_pathAvailable[GR_BLEND_PATH_SWITCHING] = true;
    GLint dualBuffers = 0;
    bool dual = gl::BindFragDataLocationIndexed != nullptr &&
                ((GR_GLMajor > 3 || (GR_GLMajor == 3 && GR_GLMinor >= 3)) || HasExtension("GL_ARB_blend_func_extended"));
    if (dual) {
        gl::GetIntegerv(GL_MAX_DUAL_SOURCE_DRAW_BUFFERS, &dualBuffers);
        dual = dualBuffers >= 1;
    }
    g_pathAvailable[GR_BLEND_PATH_DUAL_SOURCE] = dual;
    g_pathAvailable[GR_BLEND_PATH_FRAMEBUFFER_FETCH] = HasExtension("GL_EXT_shader_framebuffer_fetch");
    gl::GetError();  // a driver that does not know the dual-source query says so here
}
}  // namespace

int GR_BlendPath() { return g_blendPath; }

bool GR_BlendPathAvailable(int path) {
    return path >= 0 && path <= GR_BLEND_PATH_FRAMEBUFFER_FETCH && g_pathAvailable[path];
}

bool GR_UseBlendPath(int path) {
    if (!g_ready || !GR_BlendPathAvailable(path)) return false;
    if (path == g_blendPath) return true;
    GR_FlushBatches();
    const int previous = g_mergedPath;
    if (path != GR_BLEND_PATH_SWITCHING && !BuildMergedPrograms(path)) {
        ZerI_Log_Fail("[Zer-I] [%s] - The blend programs of path %d did not build; batches keep their own blend\n",
                      "GR_UseBlendPath", path);
        g_pathAvailable[path] = false;
        if (previous != GR_BLEND_PATH_SWITCHING) BuildMergedPrograms(previous);
        return false;
    }
    g_blendPath = path;
    // The mixed blend state means another thing on the new path: the next
    // draw sets its blend anew.
    GR_State.blendMode = -1;
    return true;
}

int GR_InitialiseResources() {
    if (g_ready) return 1;
    // The entry points come with the context (GR_InitialiseRender); without
    // them no GL call may be made.
    if (!GR_RendererEntryPointsLoaded()) {
        ZerI_Log_Error("GR_InitialiseResources", "A GL 3 entry point the renderer needs is missing\n");
        return 0;
    }
    GR_ZeroVram();
    static const uint8_t white[4] = {255, 255, 255, 255};
    WhiteTexture = MakeTexture(GL_RGBA8, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, white);

    static const char* const names[GR_PROGRAM_COUNT] = {"4-bit", "8-bit", "16-bit", "plain", "untextured"};
    bool programsOk = true;
    for (int f = 0; f < GR_PROGRAM_COUNT; ++f) {
        ShaderPrograms[f] = GR_Shader_Compile(ShaderFormatDefines[f], ShaderSharedSource);
        if (ShaderPrograms[f] == 0) {
            ZerI_Log_Error("GR_InitialiseResources", "The %s program did not build\n", names[f]);
            programsOk = false;
            continue;
        }
        g_uniforms[f].projection = gl::GetUniformLocation(ShaderPrograms[f], "Projection");
        g_uniforms[f].bilinearFilter = gl::GetUniformLocation(ShaderPrograms[f], "bilinearFilter");
        g_uniforms[f].texelSize = gl::GetUniformLocation(ShaderPrograms[f], "texelSize");
    }
    if (!programsOk) {
        DeleteObjects();
        return 0;
    }
    gl::DepthFunc(GL_LEQUAL);
    gl::Enable(GL_STENCIL_TEST);
    gl::BlendColor(0.5f, 0.5f, 0.5f, 0.25f);

    PBO_Init(PixelPackRing);
    bool fboOk = true;
    for (PictureTexture& p : g_pictures) {
        p.texture = MakeTexture(GL_RGBA8, 1024, 512, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
        p.width = 1024;
        p.height = 512;
        gl::GenFramebuffers(1, &p.framebuffer);
        gl::BindFramebuffer(GL_FRAMEBUFFER, p.framebuffer);
        gl::FramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, p.texture, 0);
        fboOk = fboOk && gl::CheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
    }
    FramebufferTexture = g_pictures[0].texture;
    FramebufferObject = g_pictures[0].framebuffer;
    FramebufferTextureWidth = 1024;
    FramebufferTextureHeight = 512;

    for (int i = 0; i < 2; ++i) {
        // Two normalised bytes per texel, as the upload brings them: the
        // shaders read the same b / 255 as from a float texture, but an
        // upload is a copy instead of a conversion of half a million texels
        // to floats, and a texel read moves a quarter of the bytes.
        VramTextures[i] = MakeTexture(GL_RG8, 1024, 512, GL_RG, GL_UNSIGNED_BYTE, nullptr);
        gl::TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_REPEAT);
        gl::TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_REPEAT);
    }
    CurrentVramTexture = VramTextures[0];
    g_nextVramTexture = 0;
    gl::GenFramebuffers(1, &g_vramFramebuffer);
    gl::BindFramebuffer(GL_FRAMEBUFFER, g_vramFramebuffer);
    gl::FramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, VramTextures[0], 0);
    gl::BindFramebuffer(GL_FRAMEBUFFER, 0);

    gl::GenBuffers(2, g_vertexBuffers);
    gl::GenVertexArrays(2, g_vertexArrays);
    for (int i = 0; i < 2; ++i) {
        gl::BindVertexArray(g_vertexArrays[i]);
        gl::BindBuffer(GL_ARRAY_BUFFER, g_vertexBuffers[i]);
        gl::BufferData(GL_ARRAY_BUFFER, GLsizeiptr(GR_MAX_VERTICES) * GR_VERTEX_STRIDE, nullptr, GL_DYNAMIC_DRAW);
        const GLsizei stride = GR_VERTEX_STRIDE;
        gl::EnableVertexAttribArray(0);
        gl::VertexAttribPointer(0, 4, GL_SHORT, GL_FALSE, stride, reinterpret_cast<const void*>(0));
        gl::EnableVertexAttribArray(2);
        gl::VertexAttribPointer(2, 4, GL_UNSIGNED_BYTE, GL_FALSE, stride, reinterpret_cast<const void*>(8));
        gl::EnableVertexAttribArray(3);
        gl::VertexAttribPointer(3, 4, GL_UNSIGNED_BYTE, GL_TRUE, stride, reinterpret_cast<const void*>(12));
        gl::EnableVertexAttribArray(4);
        gl::VertexAttribPointer(4, 4, GL_BYTE, GL_FALSE, stride, reinterpret_cast<const void*>(16));
    }
    gl::BindVertexArray(0);
    g_nextVertexArray = 0;
    SDL_GL_SetSwapInterval(0);

    ResetStateCaches();
    GLenum error = gl::GetError();
    if (fboOk && error == GL_NO_ERROR) {
        // Batches that differ only in semi-transparency mode share a draw
        // where the driver can blend every mode in one pass: dual-source
        // blending first (the blend unit's own arithmetic, so the picture is
        // the same as with one blend state per batch), the framebuffer fetch
        // where it is missing; without either each batch sets its own blend.
        FindBlendPaths();
        g_blendPath = GR_BLEND_PATH_SWITCHING;
        for (int path : {GR_BLEND_PATH_DUAL_SOURCE, GR_BLEND_PATH_FRAMEBUFFER_FETCH}) {
            if (!g_pathAvailable[path]) continue;
            if (BuildMergedPrograms(path)) {
                g_blendPath = path;
                break;
            }
            g_pathAvailable[path] = false;
        }
        error = gl::GetError();
    }
    if (!fboOk || error != GL_NO_ERROR) {
        ZerI_Log_Error("GR_InitialiseResources", "GL resources could not be created (error 0x%04X)\n", unsigned(error));
        DeleteObjects();
        return 0;
    }
    g_ready = true;
    return 1;
}

namespace {
void DeleteObjects() {
    // Without a current context there is nothing to delete GL objects in:
    // the names are forgotten with the context.
    if (GR_RendererEntryPointsLoaded() && SDL_GL_GetCurrentContext() != nullptr) {
        GR_Smooth_Finalise();
        GR_FrameFinalise();
        for (auto& p : ShaderPrograms)
            if (p) gl::DeleteProgram(p);
        DeleteMergedPrograms();
        if (WhiteTexture) gl::DeleteTextures(1, &WhiteTexture);
        for (PictureTexture& p : g_pictures) {
            if (p.texture) gl::DeleteTextures(1, &p.texture);
            if (p.framebuffer) gl::DeleteFramebuffers(1, &p.framebuffer);
        }
        if (g_vramFramebuffer) gl::DeleteFramebuffers(1, &g_vramFramebuffer);
        gl::DeleteTextures(GR_VRAM_TEXTURES, VramTextures);
        gl::DeleteBuffers(2, g_vertexBuffers);
        gl::DeleteVertexArrays(2, g_vertexArrays);
        if (g_kept.texture) gl::DeleteTextures(1, &g_kept.texture);
        if (g_keptFramebuffer) gl::DeleteFramebuffers(1, &g_keptFramebuffer);
    }
    for (PictureTexture& p : g_pictures) p = PictureTexture{};
    GR_FinaliseTargets();
    g_kept = GR_KeptPresent{};
    g_keptFramebuffer = 0;
    g_keepPresents = false;
    std::free(PixelPackRing.cpuCopy);
    PixelPackRing = PixelPackRingRecord{};
    for (auto& p : ShaderPrograms) p = 0;
    for (auto& p : MergedPrograms) p = 0;
    g_blendPath = g_mergedPath = GR_BLEND_PATH_SWITCHING;
    g_pathAvailable[1] = g_pathAvailable[2] = false;
    WhiteTexture = FramebufferTexture = FramebufferObject = g_vramFramebuffer = 0;
    for (auto& t : VramTextures) t = 0;
    CurrentVramTexture = 0;
    ForgetMirrors();
    g_vertexBuffers[0] = g_vertexBuffers[1] = g_vertexArrays[0] = g_vertexArrays[1] = 0;
    FramebufferTextureWidth = FramebufferTextureHeight = 0;
    GR_FrameReset();
    ResetStateCaches();
}
}  // namespace

void GR_KeepPresents(bool on) {
    g_keepPresents = on;
    if (on) g_kept.count = 0;
}

const GR_KeptPresent& GR_LastPresent() { return g_kept; }

void GR_PresentTaken() {
    if (!g_keepPresents || !g_ready) return;
    GR_FlushBatches();
    const int w = RenderWidth, h = RenderHeight;
    if (w <= 0 || h <= 0) return;
    if (g_kept.texture == 0) {
        gl::GenTextures(1, &g_kept.texture);
        gl::GenFramebuffers(1, &g_keptFramebuffer);
        g_kept.width = g_kept.height = 0;
    }
    if (g_kept.width != w || g_kept.height != h) {
        gl::BindTexture(GL_TEXTURE_2D, g_kept.texture);
        gl::TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
        gl::TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
        gl::TexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, w, h, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
        GR_State.boundTexture = 0;
        gl::BindFramebuffer(GL_FRAMEBUFFER, g_keptFramebuffer);
        gl::FramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, g_kept.texture, 0);
        g_kept.width = w;
        g_kept.height = h;
    }
    const bool scissor = GR_State.scissorOn;
    if (scissor) gl::Disable(GL_SCISSOR_TEST);
    gl::BindFramebuffer(GL_READ_FRAMEBUFFER, 0);
    gl::BindFramebuffer(GL_DRAW_FRAMEBUFFER, g_keptFramebuffer);
    gl::BlitFramebuffer(0, 0, w, h, 0, 0, w, h, GL_COLOR_BUFFER_BIT, GL_NEAREST);
    gl::BindFramebuffer(GL_FRAMEBUFFER, 0);
    if (scissor) gl::Enable(GL_SCISSOR_TEST);
    ++g_kept.count;
}

void GR_RestoreState() {
    if (!g_ready) return;
    gl::BindFramebuffer(GL_FRAMEBUFFER, 0);
    gl::Disable(GL_SCISSOR_TEST);
    gl::Disable(GL_DEPTH_TEST);
    gl::Disable(GL_BLEND);
    gl::Enable(GL_STENCIL_TEST);
    gl::UseProgram(0);
    gl::BindVertexArray(0);
    gl::ActiveTexture(GL_TEXTURE0);
    gl::Viewport(0, 0, RenderWidth, RenderHeight);
    ResetStateCaches();
}

void GR_FinaliseResources() {
    if (!g_ready) return;
    GR_FlushBatches();
    DeleteObjects();
    g_ready = false;
}
