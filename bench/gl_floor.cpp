// The software rasteriser's floor for the render bench's worst case, with
// nothing of the console route: a plain GL 3.3 program draws the same 10922
// quads (65532 vertices, same positions and sizes in a 640 x 480 window) in
// one draw, and step by step takes on what the renderer does, so the step
// that costs shows by itself.
//   0 floor: float position, one colour, trivial shaders, a window without
//     depth or stencil, no blending
//   1 the renderer's vertex layout (20 bytes, four attributes of shorts and
//     bytes) and vertex shader; fragment shader reading the colour only
//   2 every varying of the renderer's vertex shader read by the fragment
//     shader (the interpolation the renderer's fragment shaders pay for)
//   3 the renderer's untextured program on the dual-source path (dither,
//     per-vertex blend mode) and its blend state
//   4 a window with depth and stencil, the stencil test and writes on
//   5 the frame-end copy into a 1024 x 512 RGBA8 picture texture (flipped)
// Each frame: clear, draw, (copy), swap, finish. Argument 1: quad side.
// Run under xvfb-run with LIBGL_ALWAYS_SOFTWARE=1 (LP_NUM_THREADS=4).
#include <GL/gl.h>
#include <GL/glext.h>
#include <SDL.h>
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "platform/render/shaders.h"

namespace {
#define FLOOR_GL(X)                                                   \
    X(PFNGLCREATESHADERPROC, CreateShader)                            \
    X(PFNGLSHADERSOURCEPROC, ShaderSource)                            \
    X(PFNGLCOMPILESHADERPROC, CompileShader)                          \
    X(PFNGLGETSHADERIVPROC, GetShaderiv)                              \
    X(PFNGLGETSHADERINFOLOGPROC, GetShaderInfoLog)                    \
    X(PFNGLCREATEPROGRAMPROC, CreateProgram)                          \
    X(PFNGLATTACHSHADERPROC, AttachShader)                            \
    X(PFNGLBINDATTRIBLOCATIONPROC, BindAttribLocation)                \
    X(PFNGLBINDFRAGDATALOCATIONINDEXEDPROC, BindFragDataLocationIndexed) \
    X(PFNGLLINKPROGRAMPROC, LinkProgram)                              \
    X(PFNGLGETPROGRAMIVPROC, GetProgramiv)                            \
    X(PFNGLUSEPROGRAMPROC, UseProgram)                                \
    X(PFNGLDELETEPROGRAMPROC, DeleteProgram)                          \
    X(PFNGLGETUNIFORMLOCATIONPROC, GetUniformLocation)                \
    X(PFNGLUNIFORMMATRIX4FVPROC, UniformMatrix4fv)                    \
    X(PFNGLGENBUFFERSPROC, GenBuffers)                                \
    X(PFNGLDELETEBUFFERSPROC, DeleteBuffers)                          \
    X(PFNGLBINDBUFFERPROC, BindBuffer)                                \
    X(PFNGLBUFFERDATAPROC, BufferData)                                \
    X(PFNGLGENVERTEXARRAYSPROC, GenVertexArrays)                      \
    X(PFNGLDELETEVERTEXARRAYSPROC, DeleteVertexArrays)                \
    X(PFNGLBINDVERTEXARRAYPROC, BindVertexArray)                      \
    X(PFNGLENABLEVERTEXATTRIBARRAYPROC, EnableVertexAttribArray)      \
    X(PFNGLVERTEXATTRIBPOINTERPROC, VertexAttribPointer)              \
    X(PFNGLGENFRAMEBUFFERSPROC, GenFramebuffers)                      \
    X(PFNGLDELETEFRAMEBUFFERSPROC, DeleteFramebuffers)                \
    X(PFNGLBINDFRAMEBUFFERPROC, BindFramebuffer)                      \
    X(PFNGLFRAMEBUFFERTEXTURE2DPROC, FramebufferTexture2D)            \
    X(PFNGLBLITFRAMEBUFFERPROC, BlitFramebuffer)                      \
    X(PFNGLBLENDFUNCSEPARATEPROC, BlendFuncSeparate)
#define FLOOR_DECLARE(type, name) type name = nullptr;
FLOOR_GL(FLOOR_DECLARE)

constexpr int QUADS = 10922;
constexpr int SPLITS = 4095;

const char* const kFloorVertex = R"(#version 140
in vec2 a_position;
in vec4 a_color;
out vec4 v_color;
void main() {
    v_color = a_color;
    gl_Position = vec4(a_position.x / 320.0 - 1.0, 1.0 - a_position.y / 240.0, 0.0, 1.0);
}
)";
const char* const kFloorFragment = R"(#version 140
in vec4 v_color;
out vec4 fragColor;
void main() { fragColor = v_color; }
)";
// Steps 1 and 2: the renderer's shared source with its own fragment stage
// replaced (VERTEX defined for the vertex stage only).
const char* const kColourOnlyFragment = R"(#version 140
in vec4 v_color;
out vec4 fragColor;
void main() { fragColor = v_color; }
)";
const char* const kEveryVaryingFragment = R"(#version 140
in vec2 v_texcoord;
in vec4 v_color;
flat in vec4 v_tables;
flat in vec2 v_flags;
out vec4 fragColor;
void main() { fragColor = v_color + 1e-6 * (vec4(v_texcoord, v_flags) + v_tables); }
)";

struct Setup {
    SDL_Window* window = nullptr;
    SDL_GLContext context = nullptr;
    GLuint program = 0, buffer = 0, array = 0, picture = 0, pictureFbo = 0;
    bool depthStencil = false;
};

bool Compile(GLuint program, GLenum kind, const std::vector<const char*>& parts) {
    GLuint s = CreateShader(kind);
    ShaderSource(s, GLsizei(parts.size()), parts.data(), nullptr);
    CompileShader(s);
    GLint ok = 0;
    GetShaderiv(s, GL_COMPILE_STATUS, &ok);
    if (!ok) {
        char log[2048];
        GetShaderInfoLog(s, sizeof log, nullptr, log);
        std::fprintf(stderr, "shader: %s\n", log);
        return false;
    }
    AttachShader(program, s);
    return true;
}

GLuint Link(const std::vector<const char*>& vertex, const std::vector<const char*>& fragment, bool dual) {
    GLuint p = CreateProgram();
    if (!Compile(p, GL_VERTEX_SHADER, vertex) || !Compile(p, GL_FRAGMENT_SHADER, fragment)) return 0;
    BindAttribLocation(p, 0, "a_position");
    BindAttribLocation(p, 2, "a_texcoord");
    BindAttribLocation(p, 3, "a_color");
    BindAttribLocation(p, 4, "a_extra");
    if (dual) {
        BindFragDataLocationIndexed(p, 0, 0, "fragColor");
        BindFragDataLocationIndexed(p, 0, 1, "fragBlend");
    }
    LinkProgram(p);
    GLint ok = 0;
    GetProgramiv(p, GL_LINK_STATUS, &ok);
    return ok ? p : 0;
}

// The renderer's vertex: x, y, page, palette (shorts); u, v, multiplier,
// dither (bytes); colour (normalised bytes); extra (signed bytes, z = blend).
struct RendererVertex {
    int16_t x, y, page, palette;
    uint8_t u, v, multiplier, dither;
    uint8_t r, g, b, a;
    int8_t extra[4];
};
static_assert(sizeof(RendererVertex) == 20);

bool Start(Setup& s, int step, int side) {
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_CORE);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 3);
    SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
    s.depthStencil = step >= 4;
    SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, s.depthStencil ? 16 : 0);
    SDL_GL_SetAttribute(SDL_GL_STENCIL_SIZE, s.depthStencil ? 1 : 0);
    s.window = SDL_CreateWindow("gl floor", 0, 0, 640, 480, SDL_WINDOW_OPENGL);
    if (!s.window) return false;
    s.context = SDL_GL_CreateContext(s.window);
    if (!s.context) return false;
    SDL_GL_MakeCurrent(s.window, s.context);
    SDL_GL_SetSwapInterval(0);
#define FLOOR_LOAD(type, name) \
    name = reinterpret_cast<type>(SDL_GL_GetProcAddress("gl" #name)); \
    if (!name) return false;
    FLOOR_GL(FLOOR_LOAD)

    // Quad q at ((q * 37) % 600, (q * 53) % 440), group g of about 2.7
    // quads opaque or semi-transparent by turns, as the render bench lays
    // them out; two triangles a quad.
    std::vector<RendererVertex> vertices;
    vertices.reserve(QUADS * 6);
    const int base = QUADS / SPLITS, extra = QUADS % SPLITS;
    int group = 0, inGroup = 0, groupSize = base + (group < extra ? 1 : 0);
    for (int q = 0; q < QUADS; ++q) {
        const int x = (q * 37) % 600, y = (q * 53) % 440;
        const int cx[6] = {0, 1, 0, 1, 0, 1}, cy[6] = {0, 0, 1, 0, 1, 1};
        for (int c = 0; c < 6; ++c) {
            RendererVertex v{};
            v.x = int16_t(x + cx[c] * side);
            v.y = int16_t(y + cy[c] * side);
            v.multiplier = 1;
            v.r = uint8_t(q * 29);
            v.g = uint8_t(q * 13);
            v.b = uint8_t(q * 7);
            v.a = 255;
            v.extra[2] = int8_t((group & 1) ? 2 : 0);
            vertices.push_back(v);
        }
        if (++inGroup == groupSize) {
            inGroup = 0;
            ++group;
            groupSize = base + (group < extra ? 1 : 0);
        }
    }
    GenVertexArrays(1, &s.array);
    BindVertexArray(s.array);
    GenBuffers(1, &s.buffer);
    BindBuffer(GL_ARRAY_BUFFER, s.buffer);
    const GLsizei stride = sizeof(RendererVertex);
    if (step == 0) {
        // Plain floats and bytes: 12 bytes a vertex.
        struct Plain {
            float x, y;
            uint8_t rgba[4];
        };
        std::vector<Plain> plain;
        for (const auto& v : vertices) plain.push_back({float(v.x), float(v.y), {v.r, v.g, v.b, v.a}});
        BufferData(GL_ARRAY_BUFFER, GLsizeiptr(plain.size() * sizeof(Plain)), plain.data(), GL_STATIC_DRAW);
        EnableVertexAttribArray(0);
        VertexAttribPointer(0, 2, GL_FLOAT, GL_FALSE, sizeof(Plain), nullptr);
        EnableVertexAttribArray(3);
        VertexAttribPointer(3, 4, GL_UNSIGNED_BYTE, GL_TRUE, sizeof(Plain), reinterpret_cast<void*>(8));
        s.program = Link({kFloorVertex}, {kFloorFragment}, false);
    } else {
        BufferData(GL_ARRAY_BUFFER, GLsizeiptr(vertices.size() * stride), vertices.data(), GL_STATIC_DRAW);
        EnableVertexAttribArray(0);
        VertexAttribPointer(0, 4, GL_SHORT, GL_FALSE, stride, nullptr);
        EnableVertexAttribArray(2);
        VertexAttribPointer(2, 4, GL_UNSIGNED_BYTE, GL_FALSE, stride, reinterpret_cast<void*>(8));
        EnableVertexAttribArray(3);
        VertexAttribPointer(3, 4, GL_UNSIGNED_BYTE, GL_TRUE, stride, reinterpret_cast<void*>(12));
        EnableVertexAttribArray(4);
        VertexAttribPointer(4, 4, GL_BYTE, GL_FALSE, stride, reinterpret_cast<void*>(16));
        const char* dual = step >= 3 ? ShaderBlendDefines[1] : "";
        std::vector<const char*> vertex = {ShaderVertexPrologue, dual, ShaderFormatDefines[4], ShaderSharedSource};
        if (step <= 2)
            s.program = Link(vertex, {step == 1 ? kColourOnlyFragment : kEveryVaryingFragment}, false);
        else
            s.program = Link(vertex, {ShaderFragmentPrologue, dual, ShaderFormatDefines[4], ShaderSharedSource}, true);
    }
    if (!s.program) return false;
    UseProgram(s.program);
    if (step >= 1) {
        const float m[16] = {2.0f / 640, 0, 0, 0, 0, -2.0f / 480, 0, 0, 0, 0, -1, 0, -1, 1, 0, 1};
        UniformMatrix4fv(GetUniformLocation(s.program, "Projection"), 1, GL_FALSE, m);
    }
    if (step >= 3) {
        glEnable(GL_BLEND);
        BlendFuncSeparate(GL_SRC1_COLOR, GL_ONE_MINUS_SRC1_ALPHA, GL_ONE, GL_ONE_MINUS_SRC1_ALPHA);
    }
    if (step >= 4) {
        glEnable(GL_STENCIL_TEST);
        glStencilFunc(GL_NOTEQUAL, 1, 0xFF);
        glStencilOp(GL_REPLACE, GL_KEEP, GL_KEEP);
    }
    if (step >= 5) {
        glGenTextures(1, &s.picture);
        glBindTexture(GL_TEXTURE_2D, s.picture);
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, 1024, 512, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
        GenFramebuffers(1, &s.pictureFbo);
        BindFramebuffer(GL_FRAMEBUFFER, s.pictureFbo);
        FramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, s.picture, 0);
        BindFramebuffer(GL_FRAMEBUFFER, 0);
    }
    glViewport(0, 0, 640, 480);
    glClearColor(0, 0, 0, 1);
    return glGetError() == GL_NO_ERROR;
}

void Stop(Setup& s) {
    if (s.context) {
        if (s.program) DeleteProgram(s.program);
        if (s.buffer) DeleteBuffers(1, &s.buffer);
        if (s.array) DeleteVertexArrays(1, &s.array);
        if (s.pictureFbo) DeleteFramebuffers(1, &s.pictureFbo);
        if (s.picture) glDeleteTextures(1, &s.picture);
        SDL_GL_MakeCurrent(s.window, nullptr);
        SDL_GL_DeleteContext(s.context);
    }
    if (s.window) SDL_DestroyWindow(s.window);
}

void BM_GlFloor(benchmark::State& state) {
    const int step = int(state.range(0)), side = int(state.range(1));
    if (SDL_WasInit(SDL_INIT_VIDEO) == 0 && SDL_Init(SDL_INIT_VIDEO) != 0) {
        state.SkipWithError("no display (run under xvfb-run)");
        return;
    }
    Setup s;
    if (!Start(s, step, side)) {
        Stop(s);
        state.SkipWithError("no GL 3.3 context or a program did not build");
        return;
    }
    for (auto _ : state) {
        glClear(GL_COLOR_BUFFER_BIT | (s.depthStencil ? GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT : 0));
        glDrawArrays(GL_TRIANGLES, 0, QUADS * 6);
        if (step >= 5) {
            BindFramebuffer(GL_READ_FRAMEBUFFER, 0);
            BindFramebuffer(GL_DRAW_FRAMEBUFFER, s.pictureFbo);
            BlitFramebuffer(0, 0, 640, 480, 0, 480, 640, 0, GL_COLOR_BUFFER_BIT, GL_NEAREST);
            BindFramebuffer(GL_FRAMEBUFFER, 0);
        }
        SDL_GL_SwapWindow(s.window);
        glFinish();
    }
    Stop(s);
}
BENCHMARK(BM_GlFloor)
    ->ArgsProduct({{0, 1, 2, 3, 4, 5}, {4, 24}})
    ->ArgNames({"step", "side"})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->MinTime(1.0);
}  // namespace

BENCHMARK_MAIN();
