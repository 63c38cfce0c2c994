/*
 * Supplies the GLSL text that programs are put together from: a stage prologue, then the defines
 * for blend variant and texture format, then the source both stages share. The prologue has to
 * lead, because only comments and white space may stand before #version. The vertex stage unpacks
 * the page and palette positions and passes them on flat. The fragment stage uses them to find a
 * console pixel, tints and dithers it, and puts out the bare colour, the colour with its blend
 * factors, or the finished blend.
 */
#include "platform/render/shaders.h"

// VERTEX selects the first half of the shared source, whose older keywords these macros turn into
// GLSL 1.40's in and out. Desktop GLSL ignores the precision lines, which matters because pixel
// values reach 65535. That half adds 65536 to negative halfwords before unpacking them: page 21
// gives x = fract(21/16) * 1024 = 320 and y = 256, and palette 130 gives column 32, row 2. The
// 0.00025 added there keeps a rounding error from dropping the fragment stage's floor() to the
// position before.
const char* const ShaderVertexPrologue =
    "#version 140\nprecision lowp  int;\nprecision highp float;\n#define VERTEX\n#define varying   out\n"
    "#define attribute in\n#define texture2D texture\n";

// Without VERTEX the shared source compiles its fragment half, so varying has to mean in here, and
// attribute needs no macro. The name fragColor is fixed by the shared source, which assigns it in
// each blend variant. The closing newline is needed too: the text that follows begins with a
// preprocessor directive, which must start on a line of its own.
const char* const ShaderFragmentPrologue =
    "#version 140\nprecision lowp  int;\nprecision highp float;\n#define varying     in\n#define texture2D   texture\n"
    "out vec4 fragColor;\n";

// The fragment prologue of the framebuffer-fetch programs: the extension
// comes before any other token, and the output is read as well as written.
const char* const ShaderFragmentPrologueFetch =
    "#version 140\n#extension GL_EXT_shader_framebuffer_fetch : require\nprecision lowp  int;\n"
    "precision highp float;\n#define varying     in\n#define texture2D   texture\ninout vec4 fragColor;\n";

// Indexed by the GR_BLEND_PATH values, so the order must match them. BLEND_FETCH reads fragColor
// as the background and therefore needs the fetch prologue's inout declaration. Example for mode 1
// with alpha 0.5, source 100 over background 200: the factor rounds to 128, the source part is
// floor((12800 + 127) / 255) = 50, the kept part floor((200 * 127 + 127) / 255) = 100, and the
// result is 150. With neither macro defined, the mixing is left to GL's blend state.
const char* const ShaderBlendDefines[3] = {
    "",
    "#define BLEND_DUAL\n",
    "#define BLEND_FETCH\n",
};

// FORMAT_16BIT is not tested by name: it is the last #else, so a misspelt define would decode as
// 16-bit without an error. The palette formats find an index first. In 4-bit, u = 6 reads texel
// column 6 >> 2 = 1; 6 & 3 = 2 picks the high byte and its low four bits, so a halfword 0x4321
// gives index 3. Only the first three formats discard a pixel of value 0; 0x8000 is kept as black
// with alpha 0.5.
const char* const ShaderFormatDefines[5] = {
    "#define FORMAT_4BIT\n",
    "#define FORMAT_8BIT\n",
    "#define FORMAT_16BIT\n",
    "#define FORMAT_PLAIN\n",
    "#define FORMAT_WHITE\n",
};

// Texture coordinates are console texels of the page. The VRAM mirror holds
// one 16-bit console pixel per texel as two normalised bytes (R low, G high);
// palette and page positions come from the console's halfwords. Texels are
// read at their centres (nearest sampling), so a texel boundary never falls
// on a sample.
const char* const ShaderSharedSource = R"GLSL(
// The software rasteriser sets up every interpolated input of a triangle
// (a plane per component) before its first pixel: only what changes across
// a primitive is interpolated; what a primitive holds once (page, palette,
// dither flag, blend mode) comes flat from its last vertex.
varying vec2 v_texcoord;        // u, v
varying vec4 v_color;
flat varying vec4 v_tables;     // page position in VRAM pixels; palette position, normalised
flat varying vec2 v_flags;      // dither flag; the blend mode of the vertex's batch (0 opaque,
                                // 1..4 the console modes 0..3 plus one), so that batches
                                // that differ only in it share one draw

uniform sampler2D s_texture;
uniform int bilinearFilter;
uniform vec2 texelSize;

#ifdef VERTEX
attribute vec4 a_position;  // x, y, page, palette
attribute vec4 a_texcoord;  // u, v, multiplier, dither
attribute vec4 a_color;
attribute vec4 a_extra;     // texture-coordinate offsets in half texels
uniform mat4 Projection;

void main() {
    v_texcoord = vec2(a_texcoord.x + 0.5 * a_extra.x, a_texcoord.y + 0.5 * a_extra.y);
    v_color = vec4(a_color.rgb * a_texcoord.z, a_color.a);
    float page = a_position.z < 0.0 ? a_position.z + 65536.0 : a_position.z;
    float palette = a_position.w < 0.0 ? a_position.w + 65536.0 : a_position.w;
    v_tables = vec4(vec2(fract(page / 16.0) * 1024.0, floor(page / 16.0) * 256.0) + 0.00025,
                    vec2(fract(palette / 64.0), floor(palette / 64.0) / 512.0) + 0.00025);
    v_flags = vec2(a_texcoord.w, a_extra.z);
    gl_Position = Projection * vec4(a_position.xy, 0.0, 1.0);
}

#else

#ifdef BLEND_DUAL
out vec4 fragBlend;
#endif

const vec2 VRAM_TEXEL = vec2(1.0 / 1024.0, 1.0 / 512.0);

// The console's 4 x 4 ordered dither, by window pixel: column x mod 4 of
//   -4  2 -3  3
//    0 -2  1 -1
//   -3  3 -4  2
//    1 -1  0 -2
// at row y mod 4. Columns 2 and 3 are columns 0 and 1 with their row pairs
// swapped, so eight entries (each plus 4, in three bits) hold the table: a
// shift and a mask per fragment, where an indexed constant matrix costs the
// software rasteriser a chain of selects on every pixel.
float DitherOffset() {
    int x = int(gl_FragCoord.x) & 3;
    int y = int(gl_FragCoord.y) & 3;
    int entry = (x & 1) * 4 + (y ^ (x & 2));
    return float(((0x7D6A60 >> (3 * entry)) & 7) - 4) / 255.0;
}

// The 16-bit console pixel of the VRAM texel (x, y) (wrapped by repeat).
int VramPixelAt(vec2 texel) {
    vec2 rg = texture2D(s_texture, (floor(texel) + 0.5) * VRAM_TEXEL).rg;
    return int(rg.g * 255.001) * 256 + int(rg.r * 255.001);
}

int PalettePixel(int index) {
    vec2 base = floor(v_tables.zw * vec2(1024.0, 512.0));
    return VramPixelAt(base + vec2(float(index), 0.0));
}

vec4 DecodePixel(int value) {
    return vec4(float(value & 31) / 32.0, float((value >> 5) & 31) / 32.0, float((value >> 10) & 31) / 32.0,
                (value & 0x8000) != 0 ? 0.5 : 1.0);
}

void main() {
    vec4 colour;
#ifdef FORMAT_WHITE
    // The white texel read as a console pixel in any palette format: 0xFFFF,
    // that is 31/32 in each component with the semi-transparency bit.
    colour = vec4(31.0 / 32.0, 31.0 / 32.0, 31.0 / 32.0, 0.5);
#elif defined(FORMAT_PLAIN)
    // Texel centres: the interpolated coordinate already sits mid-texel at a
    // pixel centre, so half a texel more would land on the texel edge.
    colour = texture2D(s_texture, (floor(v_texcoord.xy) + 0.5) * texelSize);
#else
    vec2 uv = floor(v_texcoord.xy);
    vec2 page = floor(v_tables.xy);
    int value;
#ifdef FORMAT_4BIT
    int u = int(uv.x);
    vec2 rg = texture2D(s_texture, (vec2(float(u >> 2), uv.y) + page + 0.5) * VRAM_TEXEL).rg;
    int n = u & 3;
    int byteValue = int((n < 2 ? rg.r : rg.g) * 255.001);
    int index = (n & 1) != 0 ? (byteValue >> 4) : (byteValue & 15);
    value = PalettePixel(index);
#elif defined(FORMAT_8BIT)
    int u = int(uv.x);
    vec2 rg = texture2D(s_texture, (vec2(float(u >> 1), uv.y) + page + 0.5) * VRAM_TEXEL).rg;
    int index = int(((u & 1) != 0 ? rg.g : rg.r) * 255.001);
    value = PalettePixel(index);
#else
    value = VramPixelAt(uv + page);
#endif
    if (value == 0) discard;
    colour = DecodePixel(value);
#endif
    colour *= v_color;
    colour.rgb += vec3(DitherOffset() * v_flags.x);
#if defined(BLEND_DUAL) || defined(BLEND_FETCH)
    // Every blend mode as one equation, background x (1 - g) + fragment x f:
    // opaque (0) f = g = 1; blend 1 (the console's half and half) f = g =
    // the fragment's alpha (texels without the semi-transparency bit have
    // alpha 1 and stay opaque); blend 2 (adding) f = 1, g = 0; blend 4
    // (adding a quarter) f = 1/4, g = 0. Blend 3 (background minus fragment,
    // f = 1, g = 0) needs the subtracting equation.
    int mode = int(v_flags.y + 0.5);
    float a = colour.a;
    vec2 fg = mode == 1 ? vec2(a, a) : (mode == 4 ? vec2(0.25, 0.0) : (mode == 0 ? vec2(1.0, 1.0) : vec2(1.0, 0.0)));
#endif
#if defined(BLEND_DUAL)
    // Factors (second colour, one minus second alpha) on colour; alpha as
    // the per-mode blend states wrote it.
    fragColor = vec4(colour.rgb, a * fg.x);
    fragBlend = vec4(fg.xxx, fg.y);
#elif defined(BLEND_FETCH)
    // The blend unit's 8-bit arithmetic done here: components and factors
    // rounded to bytes (halves to even, as the conversion to the window's
    // format does), each product rounded, the sum saturated.
    vec4 background = roundEven(fragColor * 255.0);
    vec4 source = roundEven(clamp(colour, 0.0, 1.0) * 255.0);
    vec2 factors = roundEven(fg * 255.0);
    vec4 kept = floor((background * (255.0 - factors.y) + 127.0) / 255.0);
    vec4 result;
    if (mode == 3) {
        result.rgb = max(background.rgb - source.rgb, 0.0);
        result.a = min(source.a + background.a, 255.0);
    } else {
        result.rgb = min(floor((source.rgb * factors.x + 127.0) / 255.0) + kept.rgb, 255.0);
        float sourceAlpha = floor((source.a * factors.x + 127.0) / 255.0);
        result.a = min(sourceAlpha + kept.a, 255.0);
    }
    fragColor = result / 255.0;
#else
    fragColor = colour;
#endif
}
#endif
)GLSL";
