// Shared between the renderer's files: the state caches, the vertex and
// video-memory uploads, and one draw batch in the renderer's own terms.
#pragma once
#include <cstdint>

constexpr uint32_t GR_MAX_VERTICES = 65536;
constexpr uint32_t GR_VERTEX_STRIDE = 20;

// Last GL state set, so a run of batches that differ in one aspect costs one
// GL call for that aspect.
struct GR_RendererState {
    int stencilMode;      // -1 unknown
    int program;          // format of the program in use, -1 none
    uint32_t boundTexture;
    int blendMode;        // 0 opaque, 1..4
    bool scissorOn;
    bool depthTestOn;
    bool stencilTestOn;
    // Set when a single-primitive batch may have written ones into the
    // stencil since the frame's stencil clear (or the state is unknown).
    bool stencilMayHoldOnes;
};
extern GR_RendererState GR_State;

// The blend state of a draw that holds batches of several blend modes, each
// vertex carrying its own (BatchVertex reserved[0]).
constexpr int GR_BLEND_MIXED = 5;

// One draw batch: what GR_SubmitSplit reads of a split.
struct GR_BatchState {
    int blendMode;      // 0 opaque, 1..4 = console modes 0..3 plus one; GR_BLEND_MIXED
    int format;         // 0 4-bit, 1 8-bit, 2 16-bit, 3 host texture
    uint32_t texture;
    int stencilMode;    // 1 single primitive, 0 ordering table
    int clipX, clipY, clipW, clipH;   // drawing environment clip (VRAM)
    int dispX, dispY, dispW, dispH;   // display area at drawing time
    bool interlace;
    int hostTextureW, hostTextureH;   // format 3
    uint32_t firstVertex, vertexCount;
    const char* label;
};
// GR_SubmitSplit of a split of any list: `followed` says the split after it
// in the same list is submitted next (it may join this one's draw).
struct RenderSplit;
void GR_SubmitSplitOf(const RenderSplit& split, bool followed);
// Draws one batch at once (after the batches held back for a shared draw).
void GR_DrawBatch(const GR_BatchState& batch);
// Forgets the batch code's own caches (blend parts, projections), as when
// the GL objects are made anew.
void GR_ForgetBatchCaches();

// Scissor box of a clip rectangle inside the frame's viewport (window
// pixels, GL's bottom-up y). Returns false when no scissoring is needed.
struct GR_ScissorBox {
    int x, y, w, h;
};
bool GR_ComputeScissor(const GR_BatchState& batch, int viewportX, int viewportY, int viewportW, int viewportH,
                       GR_ScissorBox& box);

// Fills the other of the two VRAM textures from 1024 x 512 console pixels and
// makes it current.
void GR_UploadVramTexture(const uint16_t* vram);
// Binds the next vertex array and uploads count vertices (cut at 65536).
void GR_UploadVertices(const void* vertices, uint32_t count);

// The stencil is about to be cleared to zero (the batches held back are
// drawn first): until a single-primitive batch writes it, the ordering
// table's test passes everywhere.
void GR_StencilCleared();

// Zeroes the host video memory (renderer start-up).
void GR_ZeroVram();
// Deletes the frame code's own GL objects (the saved picture).
void GR_FrameFinalise();
