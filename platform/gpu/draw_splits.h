// The frame's vertex list and its draw batches (splits).
//
// Every primitive the packet parser accepts ends as triangles in one
// frame-wide vertex list; consecutive triangles with the same drawing state
// share one split, so a frame of thousands of primitives costs a few dozen
// draw calls.
#pragma once
#include <cstdint>
#include <cstring>

#include "platform/gpu/gpu_state.h"

constexpr uint32_t MAX_VERTEX_BUFFER_SIZE = 65536;
// Entry 0 of the split list is a sentinel that is never drawn.
constexpr uint32_t MAX_DRAW_SPLITS = 4096;

// The vertex record the vertex buffer and the shaders read (20 bytes).
struct BatchVertex {
    int16_t x, y;            // screen position
    int16_t page;            // console texture page halfword
    int16_t clut;            // console palette id
    uint8_t u, v;
    uint8_t multiplier;      // 2 textured (128 = 1.0), 1 untextured
    uint8_t dither;
    uint8_t r, g, b, a;
    int8_t offsetX, offsetY; // texture-coordinate offsets in half texels (always 0)
    // 0 when built; [0] is given its split's blend mode (0 opaque, 1..4) when
    // the frame's vertices are uploaded, so one draw can hold several modes.
    int8_t reserved[2];
};
static_assert(sizeof(BatchVertex) == 20, "BatchVertex is the 20-byte vertex of the shaders");

// Texture formats of a split.
constexpr int SPLIT_FORMAT_4BIT = 0;
constexpr int SPLIT_FORMAT_8BIT = 1;
constexpr int SPLIT_FORMAT_16BIT = 2;
constexpr int SPLIT_FORMAT_HOST = 3;

struct RenderSplit {
    // The drawing environment when the split opened; its texture window's
    // width and height hold CustomTexture's size.
    DrawEnv drawEnv;
    DispEnv dispEnv;
    int blendMode;          // 0 opaque, 1..4 = console semi-transparency mode 0..3 plus one
    int format;             // SPLIT_FORMAT_*
    uint32_t texture;       // GL texture name
    int stencilMode;        // SinglePrimitiveMode when the split opened
    // 32 bits wide, so a first vertex or count of 65536 cannot wrap to 0.
    uint32_t firstVertex;
    uint32_t vertexCount;
    const char* label;      // debug label or null
};

extern BatchVertex VertexBuffer[MAX_VERTEX_BUFFER_SIZE];
extern uint32_t VertexCount;
extern RenderSplit RenderSplits[MAX_DRAW_SPLITS];
// Index of the last open split (0: only the sentinel).
extern uint32_t SplitCount;

// 0 while an ordering table is walked, 1 while a single primitive is drawn
// outside one; new splits take it as their stencil mode.
extern int SinglePrimitiveMode;

// Host texture for the following textured primitives (packet code 0xB1).
struct CustomTextureRecord {
    uint32_t name;  // 0 = none
    int width, height;
};
extern CustomTextureRecord CustomTexture;
// Label carried by the splits opened from now on, or null. Only host code
// sets it; no packet word ever becomes this pointer.
extern const char* DebugMarker;

// Opens a new split when the drawing state differs from the last split's.
// Called by every drawing command before it adds vertices.
void AddSplit(bool semiTransparent, bool textured);

// Reserves n vertices at the end of the list, or returns null (and notes the
// overflow for the frame's log line) when they do not fit: the whole
// primitive is then dropped.
BatchVertex* ReserveVertices(uint32_t n);

// A corner position.
struct SplitPoint {
    int x, y;
};
// The drawing offset: (offset x - display x, offset y - display y) of
// CurrentDrawEnv and CurrentDispEnv when dfe is set, else (0, 0). The sums
// are whole numbers far inside a float's exact range, so adding them as
// integers gives the 16-bit result of the float addition and truncation.
inline SplitPoint GR_DrawingOffset() {
    if (!CurrentDrawEnv.dfe) return {0, 0};
    return {int(CurrentDrawEnv.offsetX) - int(CurrentDispEnv.dispX),
            int(CurrentDrawEnv.offsetY) - int(CurrentDispEnv.dispY)};
}

// One whole vertex: position plus offset, page, palette, u and v from a
// texture word, multiplier, dither, colour with alpha 255.
inline BatchVertex GR_MakeVertex(int x, int y, SplitPoint offset, uint16_t page, uint16_t clut, uint32_t texWord,
                                 uint8_t multiplier, uint8_t dither, uint32_t rgb) {
    // Packed into the record's little-endian layout as three stores instead
    // of a dozen narrow ones: this runs for every vertex of a frame.
    const uint64_t first = uint64_t(uint16_t(x + offset.x)) | uint64_t(uint16_t(y + offset.y)) << 16 |
                           uint64_t(page) << 32 | uint64_t(clut) << 48;
    const uint64_t second = uint64_t(texWord & 0xFFFF) | uint64_t(multiplier) << 16 | uint64_t(dither) << 24 |
                            uint64_t(rgb & 0xFFFFFF) << 32 | uint64_t(255) << 56;
    const uint32_t third = 0;  // texture-coordinate offsets and reserved bytes
    BatchVertex v;
    std::memcpy(reinterpret_cast<unsigned char*>(&v), &first, 8);
    std::memcpy(reinterpret_cast<unsigned char*>(&v) + 8, &second, 8);
    std::memcpy(reinterpret_cast<unsigned char*>(&v) + 16, &third, 4);
    return v;
}

// Positions with the drawing offset when CurrentDrawEnv's dfe is set.
void MakeTriangleVerts(BatchVertex* out, SplitPoint p0, SplitPoint p1, SplitPoint p2);
// Four corners C0..C3 around the shape, stored as C0, C1, C3, C1, C3, C2.
void MakeQuadVerts(BatchVertex* out, SplitPoint c0, SplitPoint c1, SplitPoint c2, SplitPoint c3);
// Corners (x, y), (x, y + h), (x + w, y + h), (x + w, y), as a quad.
void MakeRectVerts(BatchVertex* out, int x, int y, int w, int h);
// One-pixel-wide quad covering both end points; p0 is left of p1, or above
// it when x is equal.
void MakeLineQuad(BatchVertex* out, SplitPoint p0, SplitPoint p1);
// Texture words of a sprite's corners in the order of MakeRectVerts, each
// sum capped at 255; page, palette and multiplier 2 on all six vertices.
void MakeSpriteTexcoords(BatchVertex* out, int u, int v, uint16_t page, uint16_t clut, int w, int h);
// Colours of a quad's six vertices (corners C0..C3): the four RGB words with
// alpha 255, or (128, 128, 128, 255) for all when useColour is false.
void MakeQuadColours(BatchVertex* out, bool useColour, uint32_t c0, uint32_t c1, uint32_t c2, uint32_t c3);

// Uploads the frame's vertices, draws splits 1..SplitCount with
// GR_SubmitSplit and empties both lists.
void GR_UpdateVertexBuffer();
// Empties both lists (the frame's end state; also main's start-up).
void GR_ResetDrawLists();
// Mode 0: clear the drawing area and the window, then as mode 1; mode 1:
// empty both lists and end the frame; other modes nothing. Returns 0.
int GR_ResetGPU(int mode);
