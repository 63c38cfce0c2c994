// The console's 1 MB of video memory on the host, its two change flags and
// the CPU-side rectangle operations.
//
// Every rectangle that reaches VRAM stays inside it: fills are cut at the
// edges, writes, moves and reads wrap at 1024 x 512 as the console's memory
// does, so no bad rectangle from the game can reach host memory beyond the
// array.
#pragma once
#include <cstddef>
#include <cstdint>

constexpr int VRAM_WIDTH = 1024;
constexpr int VRAM_HEIGHT = 512;
constexpr size_t VRAM_PIXELS = size_t(VRAM_WIDTH) * VRAM_HEIGHT;

// Pixel (x, y) at y * 1024 + x; bits 0-4 red, 5-9 green, 10-14 blue, 15 the
// semi-transparency bit.
alignas(16) extern uint16_t VRAM[VRAM_PIXELS];

// Set by every CPU-side write, cleared by the upload (1 at start, so the
// first frame uploads).
extern bool VramDirty;
// Set when the window's picture changed in a way VRAM has not seen; cleared
// by the read-back.
extern bool FramebufferDirty;

// A console image rectangle (the 8-byte RECT of console RAM).
struct VramRect {
    int16_t x, y, w, h;
};
static_assert(sizeof(VramRect) == 8, "VramRect is the console RECT");

// The display area at the last frame end: where the picture read back from
// the window belongs in VRAM.
extern VramRect FramebufferRect;

// What the read-backs wrote into VRAM, for the upload to the GPU mirrors:
// a read-back's own pixels need not reach a mirror before a draw samples
// them (GR_VramSampling). The pixels at their places (rows of 1024), and
// per row the columns they cover (first > last: none).
struct VramRowSpan {
    int16_t first = 1, last = 0;
};
extern uint16_t VramReadbackPixels[VRAM_PIXELS];
extern VramRowSpan VramReadbackRows[VRAM_HEIGHT];

// 8-bit components to a console pixel (top five bits of each, bit 15 clear).
inline uint16_t GR_PackColour(uint8_t r, uint8_t g, uint8_t b) {
    return uint16_t((r >> 3) | ((g >> 3) << 5) | ((b >> 3) << 10));
}
// One RGBA8 pixel read back from the window (red in the lowest byte) to a
// console pixel: black stays 0x0000 (transparent), everything else gets the
// semi-transparency bit.
uint16_t GR_PixelFromRGBA(uint32_t rgba);

// Fills a rectangle with one colour, cut at the edges of VRAM. Sets VramDirty.
void GR_VramFill(int x, int y, int w, int h, uint8_t r, uint8_t g, uint8_t b);
// GR_VramFill of the rectangle, then FramebufferDirty and a clear of the
// window in the same colour. Returns 0.
int GR_VramClear(const VramRect& rect, uint8_t r, uint8_t g, uint8_t b);

// No limit on a host buffer of GR_VramWrite or GR_VramRead beyond the
// rectangle itself.
constexpr size_t VRAM_SOURCE_UNBOUNDED = SIZE_MAX;

// Copies a w x h rectangle into VRAM at (dstX, dstY). With a source pointer
// the source is a packed image of w pixels per row and (srcX, srcY) its start;
// only its first srcPixels pixels are read (a short source leaves the rest of
// the rectangle as it was). With a null source it is a VRAM-to-VRAM move (rows
// of 1024) and sets FramebufferDirty too. Sets VramDirty. Destination and VRAM
// source coordinates wrap at 1024 x 512; at most 1024 x 512 pixels are
// copied.
void GR_VramWrite(const uint16_t* src, int srcX, int srcY, int w, int h, int dstX, int dstY,
                  size_t srcPixels = VRAM_SOURCE_UNBOUNDED);
// Copies a rectangle out of VRAM into a packed image of w pixels per row
// (coordinates wrap); at most dstPixels pixels are written. w <= 0 or h <= 0
// does nothing. Returns 0.
int GR_VramRead(const VramRect& rect, uint16_t* dst, size_t dstPixels = VRAM_SOURCE_UNBOUNDED);
// Converts w x h RGBA8 pixels (rows of w) into VRAM at (x, y), cut at the
// edges of VRAM; with flip, source row h-1-i goes to row y+i. Does not set
// VramDirty.
void GR_VramFromRGBA(const uint8_t* rgba, int x, int y, int w, int h, bool flip);

// The main thread's time in the uploads of video memory, the read-backs of
// the picture into it and the frame ends' copies of the picture (without
// the present), in nanoseconds of the steady clock (ns) and of the main
// thread's own CPU time (cpuNs: without its waits for the GPU), and the
// frame ends counted: for the benchmark.
struct GR_FrameEndTimes {
    uint64_t frameEnds;
    uint64_t ns;
    uint64_t cpuNs;
};
extern GR_FrameEndTimes FrameEndTimes;
uint64_t GR_SteadyNs();
uint64_t GR_ThreadCpuNs();

// When VramDirty: clear it and upload all of VRAM into the other GPU mirror.
void GR_VramUpload();
// When FramebufferDirty: clear it, fetch the window's picture (two read-backs
// old) and convert it into VRAM at FramebufferRect.
void GR_VramReadback();
// The conversion half of GR_VramReadback: a fetched picture (rows of
// FramebufferRect's width) into VRAM at FramebufferRect, noted in
// VramReadbackPixels; null does nothing.
void GR_VramTakePicture(const uint8_t* pixels);
