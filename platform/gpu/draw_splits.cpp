/*
 * Collects a frame's primitives in one vertex list and cuts that list into runs of equal drawing
 * state. A drawing command calls AddSplit first and ReserveVertices second, because a split starts
 * at whatever VertexCount is when it opens; the Make functions then fill the reserved slots.
 * GR_UpdateVertexBuffer closes the last run, uploads the list, submits the runs in order and
 * empties both lists. Emptying resets counts and leaves old vertex bytes in place, so a caller
 * must set each field its builders skip.
 */
#include "platform/gpu/draw_splits.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "platform/gpu/kept_frame.h"
#include "platform/gpu/render_calls.h"
#include "platform/gpu/vram.h"
#include "platform/system/zeri_log.h"

BatchVertex VertexBuffer[MAX_VERTEX_BUFFER_SIZE];
uint32_t VertexCount = 0;
RenderSplit RenderSplits[MAX_DRAW_SPLITS];
uint32_t SplitCount = 0;
int SinglePrimitiveMode = 0;
CustomTextureRecord CustomTexture = {0, 0, 0};
const char* DebugMarker = nullptr;

namespace {
// The sentinel's format never matches a real split, so the first AddSplit of
// a batch always opens one.
constexpr int SENTINEL_FORMAT = 0xFFFF;

// Each frame past a limit is reported once.
bool g_splitLimitLogged = false;
bool g_vertexLimitReached = false;

// The zeroed array would otherwise start with format 0, a real format, which an AddSplit before
// the first reset could match.
struct StaticInit {
    StaticInit() { RenderSplits[0].format = SENTINEL_FORMAT; }
} g_staticInit;

using Offset = SplitPoint;

inline Offset DrawingOffset() { return GR_DrawingOffset(); }

inline void Place(BatchVertex& v, int x, int y, Offset o) {
    v.x = int16_t(x + o.x);
    v.y = int16_t(y + o.y);
}

// The two triangles share the diagonal C1 to C3. Only positions are written; texture words and
// colours come from other calls using the same vertex order.
inline void StoreQuad(BatchVertex* out, const SplitPoint c[4], Offset o) {
    // Triangles (C0, C1, C3) and (C1, C3, C2).
    Place(out[0], c[0].x, c[0].y, o);
    Place(out[1], c[1].x, c[1].y, o);
    Place(out[2], c[3].x, c[3].y, o);
    Place(out[3], c[1].x, c[1].y, o);
    Place(out[4], c[3].x, c[3].y, o);
    Place(out[5], c[2].x, c[2].y, o);
}

// Red is the lowest byte: 0x0000FF gives r = 255, g = 0, b = 0.
inline void SetColour(BatchVertex& v, uint32_t rgb) {
    v.r = uint8_t(rgb);
    v.g = uint8_t(rgb >> 8);
    v.b = uint8_t(rgb >> 16);
    v.a = 255;
}
}  // namespace

void AddSplit(bool semiTransparent, bool textured) {
    const uint16_t page = CurrentDrawEnv.texPage;
    // Page 0x00C0 has 2 in bits 5-6 and 1 in bits 7-8, so a semi-transparent primitive gets blend
    // mode 3 and the 8-bit format.
    const int blend = semiTransparent ? ((page >> 5) & 3) + 1 : 0;
    int format = (page >> 7) & 3;
    uint32_t texture = textured ? CurrentVramTexture : WhiteTexture;
    if (textured && CustomTexture.name != 0) {
        format = SPLIT_FORMAT_HOST;
        texture = CustomTexture.name;
    }
    RenderSplit& last = RenderSplits[SplitCount];
    if (last.blendMode == blend && last.format == format && last.texture == texture &&
        last.stencilMode == SinglePrimitiveMode && last.drawEnv.clipX == CurrentDrawEnv.clipX &&
        last.drawEnv.clipY == CurrentDrawEnv.clipY && last.drawEnv.clipW == CurrentDrawEnv.clipW &&
        last.drawEnv.clipH == CurrentDrawEnv.clipH && last.drawEnv.dfe == CurrentDrawEnv.dfe &&
        last.label == DebugMarker)
        return;
    last.vertexCount = VertexCount - last.firstVertex;
    if (SplitCount + 1 >= MAX_DRAW_SPLITS) {
        // Once a frame: past the limit every further state change would
        // otherwise log again.
        if (!g_splitLimitLogged) {
            g_splitLimitLogged = true;
            ZerI_Log_Error("AddSplit",
                           "MAX_DRAW_SPLITS reached (too many blend modes, texture formats, drawEnv clip rects, dfe "
                           "switches), expect rendering errors\n");
        }
        // With no new split, later vertices join the last one and are drawn with its state, as its
        // count is taken again at upload.
        return;
    }
    RenderSplit& next = RenderSplits[++SplitCount];
    next.drawEnv = CurrentDrawEnv;
    // Only the split's copy of the texture window is overwritten; CurrentDrawEnv keeps its own.
    next.drawEnv.texWindowW = int16_t(CustomTexture.width);
    next.drawEnv.texWindowH = int16_t(CustomTexture.height);
    next.dispEnv = CurrentDispEnv;
    next.blendMode = blend;
    next.format = format;
    next.texture = texture;
    next.stencilMode = SinglePrimitiveMode;
    next.firstVertex = VertexCount;
    next.vertexCount = 0;
    next.label = DebugMarker;
}

BatchVertex* ReserveVertices(uint32_t n) {
    // Comparing with the room left cannot wrap for a huge n. With 65534 used, 2 vertices fit and 3
    // are refused; VertexCount stays put, so the flag alone records the loss.
    if (n > MAX_VERTEX_BUFFER_SIZE - VertexCount) {
        g_vertexLimitReached = true;
        return nullptr;
    }
    BatchVertex* v = VertexBuffer + VertexCount;
    VertexCount += n;
    return v;
}

void MakeTriangleVerts(BatchVertex* out, SplitPoint p0, SplitPoint p1, SplitPoint p2) {
    const Offset o = DrawingOffset();
    Place(out[0], p0.x, p0.y, o);
    Place(out[1], p1.x, p1.y, o);
    Place(out[2], p2.x, p2.y, o);
}

void MakeQuadVerts(BatchVertex* out, SplitPoint c0, SplitPoint c1, SplitPoint c2, SplitPoint c3) {
    const SplitPoint c[4] = {c0, c1, c2, c3};
    StoreQuad(out, c, DrawingOffset());
}

void MakeRectVerts(BatchVertex* out, int x, int y, int w, int h) {
    const SplitPoint c[4] = {{x, y}, {x, y + h}, {x + w, y + h}, {x + w, y}};
    StoreQuad(out, c, DrawingOffset());
}

// Flat lines are widened by a pixel in y, steep and exactly diagonal ones in x. From (10, 20) to
// (14, 21), dx = 4 exceeds dy = 1, giving corners (10, 20), (15, 21), (15, 22), (10, 21). Equal
// end points reach the second case and cover one pixel.
void MakeLineQuad(BatchVertex* out, SplitPoint p0, SplitPoint p1) {
    const int dx = p1.x - p0.x, dy = p1.y - p0.y;
    SplitPoint c[4];
    if (std::abs(dy) < dx) {
        c[0] = {p0.x, p0.y};
        c[1] = {p1.x + 1, p1.y};
        c[2] = {p1.x + 1, p1.y + 1};
        c[3] = {p0.x, p0.y + 1};
    } else if (dy >= 0) {
        c[0] = {p0.x, p0.y};
        c[1] = {p1.x, p1.y + 1};
        c[2] = {p1.x + 1, p1.y + 1};
        c[3] = {p0.x + 1, p0.y};
    } else {
        // Steep and going up: the end point p1 is the top one, so the quad
        // runs from the bottom of p0's pixel to the top of p1's; the corners
        // of the downward case would leave both end rows uncovered.
        c[0] = {p0.x, p0.y + 1};
        c[1] = {p1.x, p1.y};
        c[2] = {p1.x + 1, p1.y};
        c[3] = {p0.x + 1, p0.y + 1};
    }
    StoreQuad(out, c, DrawingOffset());
}

void MakeSpriteTexcoords(BatchVertex* out, int u, int v, uint16_t page, uint16_t clut, int w, int h) {
    // Without the cap, u = 240 with w = 16 would wrap from 256 to 0 and stretch the texture
    // backwards across the sprite.
    auto cap = [](int t) { return uint8_t(t > 255 ? 255 : t); };
    const uint8_t u0 = cap(u), v0 = cap(v), u1 = cap(u + w), v1 = cap(v + h);
    // Corners (u, v), (u, v + h), (u + w, v + h), (u + w, v) in the order of
    // the six quad vertices C0, C1, C3, C1, C3, C2.
    const uint8_t us[6] = {u0, u0, u1, u0, u1, u1};
    const uint8_t vs[6] = {v0, v1, v0, v1, v0, v1};
    for (int i = 0; i < 6; ++i) {
        out[i].page = int16_t(page);
        out[i].clut = int16_t(clut);
        out[i].u = us[i];
        out[i].v = vs[i];
        out[i].multiplier = 2;
    }
}

void MakeQuadColours(BatchVertex* out, bool useColour, uint32_t c0, uint32_t c1, uint32_t c2, uint32_t c3) {
    if (!useColour) c0 = c1 = c2 = c3 = 0x808080;
    SetColour(out[0], c0);
    SetColour(out[1], c1);
    SetColour(out[2], c3);
    SetColour(out[3], c1);
    SetColour(out[4], c3);
    SetColour(out[5], c2);
}

void GR_ResetDrawLists() {
    // Tagged polygons hold indices into the vertex list, so they must go when it is emptied.
    KeptFrame_ForgetBuilding();
    DebugMarker = nullptr;
    VertexCount = 0;
    SplitCount = 0;
    RenderSplits[0].format = SENTINEL_FORMAT;
    g_splitLimitLogged = false;
    g_vertexLimitReached = false;
}

void GR_UpdateVertexBuffer() {
    uint32_t n = VertexCount;
    if (n > MAX_VERTEX_BUFFER_SIZE - 1 || g_vertexLimitReached) {
        ZerI_Log_Error("GR_UpdateVertexBuffer", "MAX_VERTEX_BUFFER_SIZE reached, expect rendering errors\n");
        if (n > MAX_VERTEX_BUFFER_SIZE) n = MAX_VERTEX_BUFFER_SIZE;
    }
    // AddSplit closes a split only when the next one opens, so the final one still needs its
    // count.
    RenderSplit& last = RenderSplits[SplitCount];
    last.vertexCount = VertexCount - last.firstVertex;
    // Each vertex carries its split's blend mode, so that the renderer can
    // draw neighbouring splits that differ only in it as one batch.
    for (uint32_t i = 1; i <= SplitCount; ++i) {
        const RenderSplit& split = RenderSplits[i];
        // Keeps the range within the n uploaded vertices without a sum that could overflow: n =
        // 100, first 96 and count 6 end at 100.
        const uint32_t end = split.firstVertex + std::min(split.vertexCount, n - std::min(split.firstVertex, n));
        const int8_t mode = int8_t(split.blendMode);
        for (uint32_t v = split.firstVertex; v < end; ++v) VertexBuffer[v].reserved[0] = mode;
    }
    // Must come after the blend modes are stored, so the copy carries them, and before the reset
    // empties the lists it reads.
    if (ProjectionLogRecording) KeptFrame_Capture(n);
    GR_UploadVertices(VertexBuffer, n);
    for (uint32_t i = 1; i <= SplitCount; ++i) GR_SubmitSplit(RenderSplits[i]);
    GR_ResetDrawLists();
}

int GR_ResetGPU(int mode) {
    if (mode != 0 && mode != 1) return 0;
    if (mode == 0) {
        GR_VramFill(CurrentDrawEnv.clipX, CurrentDrawEnv.clipY, CurrentDrawEnv.clipW, CurrentDrawEnv.clipH, 0, 0, 0);
        FramebufferDirty = true;
        GR_ClearWindow(0, 0, 0);
    }
    // Primitives still queued are dropped here without being drawn.
    GR_ResetDrawLists();
    GR_FrameEnd();
    return 0;
}
