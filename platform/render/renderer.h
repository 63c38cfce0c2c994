// The OpenGL renderer: the shader programs that read the emulated video
// memory the way the console GPU did, the GPU resources, and the drawing of
// one draw batch. The window and the GL context come from render_context.h;
// GR_SubmitSplit and the video-memory upload and read-back that the GPU
// emulation calls are declared in platform/gpu/render_calls.h and defined
// here.
#pragma once
#include <cstdint>

// Shaders and GPU resources. Returns 1, or 0 when a GL feature the renderer
// needs is missing or a program does not compile or link (logged); the
// platform start-up then fails instead of running with a black screen.
int GR_InitialiseResources();

// Deletes every GL object of GR_InitialiseResources and of the frame code.
// Safe to call twice and without a context made current.
void GR_FinaliseResources();

// True between a successful GR_InitialiseResources and GR_FinaliseResources.
bool GR_ResourcesReady();

// Builds one program from the shared source (vertex and fragment stages with
// the prologues of the four formats); returns its GL name, 0 on failure.
uint32_t GR_Shader_Compile(const char* defines, const char* source);
int GR_Shader_CheckShaderStatus(uint32_t shader);
int GR_Shader_CheckProgramStatus(uint32_t program);

// Orthographic projection into the Projection uniform of the current
// program.
void GR_SetOrtho(float left, float right, float bottom, float top, float znear, float zfar);

// What the last walk drew: batches submitted and vertices uploaded since the
// last frame begin (for the log and the benchmark).
struct GR_FrameStats {
    uint32_t batches;   // draw batches (splits) submitted
    uint32_t draws;     // GL draw calls they took
    uint32_t vertices;
};
extern GR_FrameStats GR_Stats;

// Frame begin forgets the bound texture, so the first batch binds its own.
void GR_ForgetBoundTexture();

// The programs by texture format: 0 4-bit palette, 1 8-bit palette, 2 16-bit
// direct, 3 plain host texture; 4 the untextured batches of formats 0-2.
constexpr int GR_PROGRAM_COUNT = 5;
constexpr int GR_PROGRAM_UNTEXTURED = 4;
extern uint32_t ShaderPrograms[GR_PROGRAM_COUNT];
// The same five for batches of several blend modes in one draw, in the
// variant of the blend path in use (all 0 on the switching path).
extern uint32_t MergedPrograms[GR_PROGRAM_COUNT];
// Program indices of the state caches: 0-4 ShaderPrograms, 5-9 MergedPrograms.
constexpr int GR_PROGRAM_SLOTS = 2 * GR_PROGRAM_COUNT;

// How batches that differ only in semi-transparency mode are drawn.
// Switching: one draw each with its own blend state. Dual-source: the
// opaque, average, additive and quarter-additive batches of a run share one
// draw and one blend state, the shader giving each fragment its factors as a
// second colour (subtraction keeps a draw and an equation of its own).
// Framebuffer fetch: every mode in one draw, blended in the shader.
constexpr int GR_BLEND_PATH_SWITCHING = 0;
constexpr int GR_BLEND_PATH_DUAL_SOURCE = 1;
constexpr int GR_BLEND_PATH_FRAMEBUFFER_FETCH = 2;
// The path in use: GR_InitialiseResources takes dual-source blending where
// the context has it, else the framebuffer fetch, else switching.
int GR_BlendPath();
bool GR_BlendPathAvailable(int path);
// Changes the path (the tests and the benchmark compare them). False, with
// the path left as it was, when the driver lacks it or its programs do not
// build.
bool GR_UseBlendPath(int path);

// Draws the batches held back for a shared draw. Every GL operation of the
// renderer outside the batches calls it first, so nothing drawn later can
// come before them.
void GR_FlushBatches();

// The 1 x 1 white texture untextured primitives draw with.
extern uint32_t WhiteTexture;

// The RG8 mirrors of VRAM and the one the last upload filled: uploads
// alternate between the first two; the spares (made when first needed)
// stand in for a mirror the presentation's kept frame still samples.
constexpr int GR_VRAM_TEXTURES = 4;
extern uint32_t VramTextures[GR_VRAM_TEXTURES];
// Uploads send only the rows of VRAM that differ from what the mirror they
// fill holds, as one rectangle (their changed columns) per band of rows;
// counted since the start (for the tests and the benchmark).
struct GR_VramUploadCounters {
    uint64_t uploads, rows, pixels;
    uint64_t settles;  // rectangles of read-back pixels sent because a draw samples them
};
extern GR_VramUploadCounters GR_VramUploads;
extern uint32_t CurrentVramTexture;

// The last finished picture at the display size, with its framebuffer
// object; frame end fills it, the read-back ring fetches it. Each frame end
// copies its picture into the one of GR_PICTURE_TEXTURES textures that no
// fetch is still to read, so a fetched picture stays as it was until it is
// read.
constexpr int GR_PICTURE_TEXTURES = 3;
extern uint32_t FramebufferTexture;
extern uint32_t FramebufferObject;
extern int FramebufferTextureWidth;
extern int FramebufferTextureHeight;
// Makes a texture of that size, one no fetch is still to read, the
// framebuffer texture for the frame end's copy of its picture.
void GR_NextFramebufferTexture(int width, int height);

// The read-back ring: two slots, so the CPU copy of a picture is two
// fetches old. A fetch only notes the picture; it is read into the CPU copy
// when its slot comes round again, two fetches later, long after it was
// drawn: the CPU never waits for the frame it has just finished, and the
// GPU is never asked for a picture before the game can see it.
constexpr int PBO_RING_SIZE = 2;
constexpr uint32_t PBO_WIDTH = 1024;
constexpr uint32_t PBO_HEIGHT = 512;
constexpr uint32_t PBO_BUFFER_SIZE = PBO_WIDTH * PBO_HEIGHT * 4;
struct PixelPackRingRecord {
    uint8_t* cpuCopy;   // PBO_BUFFER_SIZE bytes, RGBA, rows of PBO_WIDTH
    int index;          // the slot the next fetch uses
    uint32_t fetches;   // fetches started so far
    bool initialised;
    // The picture each slot stands for (a serial of the texture's content,
    // 0 unknown) and the picture the CPU copy holds: a fetch of a texture
    // that has not changed since the previous fetch reads nothing, and a
    // slot whose picture the copy already holds is not read.
    uint32_t serials[PBO_RING_SIZE];
    uint32_t copySerial;
    // Where a slot's picture is still to be read from (its framebuffer
    // object, 0: nothing to read) and its size.
    uint32_t framebuffers[PBO_RING_SIZE];
    int widths[PBO_RING_SIZE], heights[PBO_RING_SIZE];
    uint32_t reads;     // pictures read into the copy (for the tests)
    // The copy already holds what the slot at index stood for
    // (PBO_CollectNext): the next fetch does not read it again.
    bool collected;
};
extern PixelPackRingRecord PixelPackRing;
int PBO_Init(PixelPackRingRecord& ring);
void PBO_Shutdown(PixelPackRingRecord& ring);
// Reads the picture of the slot at the current index into the CPU copy once
// the ring is full, then notes the picture of `framebuffer` (w x h) in that
// slot. With the serial of its content (0: unknown), a picture unchanged
// since the previous fetch stands in both slots, so every fetch still
// delivers the picture of two fetches before.
void PBO_FetchPicture(PixelPackRingRecord& ring, uint32_t framebuffer, int w, int h, uint32_t serial);
// The first half of the next fetch: once the ring is full, reads the
// picture of the slot at the current index into the CPU copy. That picture
// was drawn two fetches ago, so frame end does it while the rasteriser
// still works on the frame.
void PBO_CollectNext(PixelPackRingRecord& ring);
// The content serial of the framebuffer texture: changed by every frame
// end's copy of the picture and by a resize.
extern uint32_t FramebufferPictureSerial;
void GR_FramebufferPictureChanged();

// The pictures the window shows, kept for another layer that draws over
// them (the settings menu shows the last one under it): while keeping is
// on, each present copies the picture it puts up (the window's back buffer
// just before the swap) into a texture of the window's size, rows from the
// bottom. Turning it on forgets the count of pictures kept.
void GR_KeepPresents(bool on);
struct GR_KeptPresent {
    uint32_t texture;  // 0: none kept yet
    int width, height;
    uint64_t count;    // pictures kept since keeping was turned on
};
const GR_KeptPresent& GR_LastPresent();
// The present's step just before its swap.
void GR_PresentTaken();
// After another layer has drawn into the window with GL between two
// frames: the GL state the renderer's caches stand for is set again and
// the caches forgotten, so the next batch sets all it needs.
void GR_RestoreState();
