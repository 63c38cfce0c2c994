// The narrow GL-side calls the GPU emulation makes. The OpenGL renderer
// defines them (platform/render); the GPU emulation's own tests define
// recording stand-ins so they run on the CPU alone.
#pragma once
#include <cstdint>

struct RenderSplit;

// Draws one split: program by format, texture, stencil, scissor, projection
// and blend state, then its triangles from the uploaded vertex buffer.
void GR_SubmitSplit(const RenderSplit& split);

// Binds the next of the two vertex arrays and uploads count vertices (20
// bytes each) to its buffer from the start.
void GR_UploadVertices(const void* vertices, uint32_t count);

// Fills the other of the two VRAM textures from 1024 x 512 console pixels and
// makes it CurrentVramTexture.
void GR_UploadVramTexture(const uint16_t* vram);

// A textured primitive samples CurrentVramTexture through this texture page
// and palette (the console halfwords): whatever of that area the texture
// still lacks (pixels of the frame's read-back, not uploaded until needed)
// is sent into it now, before the walk's batches are drawn.
void GR_VramSampling(uint16_t page, uint16_t clut);

// Starts the read-back of the last finished picture through the pixel-pack
// ring and returns the CPU copy of the one fetched two read-backs earlier
// (RGBA8, red in the lowest byte, rows of the framebuffer texture's width,
// 1024 x 512 x 4 bytes), or null when the ring has no CPU copy.
const uint8_t* GR_FetchFramebuffer();

// Sets the GL clear colour to (r/255, g/255, b/255, 1) and clears the
// window's colour and depth buffers.
void GR_ClearWindow(uint8_t r, uint8_t g, uint8_t b);

// Frame end (platform/render/frame.h): closes the open frame and swaps.
void GR_FrameEnd();

// The VRAM mirror the last upload filled, and the 1 x 1 white texture
// untextured primitives draw with.
extern uint32_t CurrentVramTexture;
extern uint32_t WhiteTexture;
