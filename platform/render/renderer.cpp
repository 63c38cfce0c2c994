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

void GR_ResizeFramebufferTexture(int width, int height) {
    if (width <= 0 || height <= 0) return;
    GR_FlushBatches();
    GR_KeepSavedPicture();
    gl::BindTexture(GL_TEXTURE_2D, FramebufferTexture);
    gl::TexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, width, height, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
    FramebufferTextureWidth = width;
    FramebufferTextureHeight = height;
    GR_State.boundTexture = 0;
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
    ring.cpuCopy = static_cast<uint8_t*>(std::calloc(PBO_BUFFER_SIZE, 1));
    gl::GenBuffers(PBO_RING_SIZE, ring.buffers);
    for (int i = 0; i < PBO_RING_SIZE; ++i) {
        gl::BindBuffer(GL_PIXEL_PACK_BUFFER, ring.buffers[i]);
        gl::BufferData(GL_PIXEL_PACK_BUFFER, PBO_BUFFER_SIZE, nullptr, GL_STREAM_READ);
    }
    gl::BindBuffer(GL_PIXEL_PACK_BUFFER, 0);
    ring.index = 0;
    ring.fetches = 0;
    for (int i = 0; i < PBO_RING_SIZE; ++i) ring.serials[i] = ring.filled[i] = 0;
    ring.copySerial = 0;
    ring.reads = 0;
    ring.collected = false;
    ring.initialised = true;
    return 0;
}

void PBO_Shutdown(PixelPackRingRecord& ring) {
    if (!ring.initialised) return;
    gl::DeleteBuffers(PBO_RING_SIZE, ring.buffers);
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
    // Only the bytes reads have filled; the rest of the copy is the same
    // older content either way.
    const uint32_t n = ring.filled[at] != 0 ? ring.filled[at] : PBO_BUFFER_SIZE;
    gl::BindBuffer(GL_PIXEL_PACK_BUFFER, ring.buffers[at]);
    void* mapped = gl::MapBufferRange(GL_PIXEL_PACK_BUFFER, 0, n, GL_MAP_READ_BIT);
    if (mapped) {
        std::memcpy(ring.cpuCopy, mapped, n);
        gl::UnmapBuffer(GL_PIXEL_PACK_BUFFER);
        ring.copySerial = ring.serials[at];
    } else {
        ZerI_Log_Plain("[Zer-I] Failed to map the buffer\n");
    }
    gl::BindBuffer(GL_PIXEL_PACK_BUFFER, 0);
}

void PBO_FetchTexture(PixelPackRingRecord& ring, uint32_t texture, uint32_t serial, uint32_t bytes) {
    if (!ring.initialised) return;
    GR_FlushBatches();
    PBO_CollectNext(ring);
    ring.collected = false;
    const int at = ring.index;
    const bool known = serial != 0;
    if (bytes > PBO_BUFFER_SIZE) bytes = PBO_BUFFER_SIZE;
    gl::BindBuffer(GL_PIXEL_PACK_BUFFER, ring.buffers[at]);
    const int previous = (at + PBO_RING_SIZE - 1) % PBO_RING_SIZE;
    if (known && ring.fetches > 0 && ring.serials[previous] == serial) {
        // The previous fetch read this very picture: this buffer stands for
        // it too (the copy holds it by the time this buffer's turn comes).
        ring.serials[at] = serial;
    } else {
        gl::BindTexture(GL_TEXTURE_2D, texture);
        GR_State.boundTexture = 0;
        gl::PixelStorei(GL_PACK_ALIGNMENT, 1);
        gl::GetTexImage(GL_TEXTURE_2D, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
        ring.serials[at] = serial;
        ring.filled[at] = known ? std::max(ring.filled[at], bytes) : PBO_BUFFER_SIZE;
        ++ring.reads;
    }
    gl::BindBuffer(GL_PIXEL_PACK_BUFFER, 0);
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

void UploadChangedRows(int mirror, const uint16_t* vram) {
    uint16_t*& copy = g_mirrorCopy[mirror];
    if (!copy) copy = static_cast<uint16_t*>(std::malloc(size_t(VRAM_W) * VRAM_H * 2));
    ++GR_VramUploads.uploads;
    if (!copy || !g_mirrorKnown[mirror]) {
        gl::TexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, VRAM_W, VRAM_H, GL_RG, GL_UNSIGNED_BYTE, vram);
        GR_VramUploads.rows += VRAM_H;
        GR_VramUploads.pixels += uint64_t(VRAM_W) * VRAM_H;
        if (copy) {
            std::memcpy(copy, vram, size_t(VRAM_W) * VRAM_H * 2);
            g_mirrorKnown[mirror] = true;
        }
        return;
    }
    gl::PixelStorei(GL_UNPACK_ROW_LENGTH, VRAM_W);
    int y = 0;
    while (y < VRAM_H) {
        const size_t row = size_t(y) * VRAM_W;
        if (std::memcmp(vram + row, copy + row, VRAM_W * 2) == 0) {
            ++y;
            continue;
        }
        // A band of rows that differ, sent as one rectangle spanning their
        // changed columns.
        const int top = y;
        int left = VRAM_W, right = -1;
        while (y < VRAM_H) {
            const size_t r = size_t(y) * VRAM_W;
            if (std::memcmp(vram + r, copy + r, VRAM_W * 2) == 0) break;
            int first, last;
            RowSpan(vram + r, copy + r, first, last);
            if (first < left) left = first;
            if (last > right) right = last;
            ++y;
        }
        const int w = right - left + 1, h = y - top;
        gl::TexSubImage2D(GL_TEXTURE_2D, 0, left, top, w, h, GL_RG, GL_UNSIGNED_BYTE,
                          vram + size_t(top) * VRAM_W + size_t(left));
        for (int r = top; r < y; ++r)
            std::memcpy(copy + size_t(r) * VRAM_W + left, vram + size_t(r) * VRAM_W + left, size_t(w) * 2);
        GR_VramUploads.rows += uint64_t(h);
        GR_VramUploads.pixels += uint64_t(w) * uint64_t(h);
    }
    gl::PixelStorei(GL_UNPACK_ROW_LENGTH, 0);
}

void ForgetMirrors() {
    for (int i = 0; i < GR_VRAM_TEXTURES; ++i) {
        std::free(g_mirrorCopy[i]);
        g_mirrorCopy[i] = nullptr;
        g_mirrorKnown[i] = false;
    }
}
}  // namespace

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
    const uint32_t bytes = uint32_t(FramebufferTextureWidth) * uint32_t(FramebufferTextureHeight) * 4;
    PBO_FetchTexture(PixelPackRing, FramebufferTexture, FramebufferPictureSerial, bytes);
    return PixelPackRing.cpuCopy;
}

void GR_ClearWindow(uint8_t r, uint8_t g, uint8_t b) {
    if (!g_ready) return;
    GR_FlushBatches();
    GR_Smooth_WindowTouched();
    gl::ClearColor(r / 255.0f, g / 255.0f, b / 255.0f, 1.0f);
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
    FramebufferTexture = MakeTexture(GL_RGBA8, 1024, 512, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
    FramebufferTextureWidth = 1024;
    FramebufferTextureHeight = 512;
    gl::GenFramebuffers(1, &FramebufferObject);
    gl::BindFramebuffer(GL_FRAMEBUFFER, FramebufferObject);
    gl::FramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, FramebufferTexture, 0);
    bool fboOk = gl::CheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;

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
        if (FramebufferTexture) gl::DeleteTextures(1, &FramebufferTexture);
        if (FramebufferObject) gl::DeleteFramebuffers(1, &FramebufferObject);
        if (g_vramFramebuffer) gl::DeleteFramebuffers(1, &g_vramFramebuffer);
        gl::DeleteTextures(GR_VRAM_TEXTURES, VramTextures);
        gl::DeleteBuffers(2, g_vertexBuffers);
        gl::DeleteVertexArrays(2, g_vertexArrays);
        if (PixelPackRing.initialised) gl::DeleteBuffers(PBO_RING_SIZE, PixelPackRing.buffers);
        if (g_kept.texture) gl::DeleteTextures(1, &g_kept.texture);
        if (g_keptFramebuffer) gl::DeleteFramebuffers(1, &g_keptFramebuffer);
    }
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
