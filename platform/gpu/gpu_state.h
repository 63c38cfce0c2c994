// The platform's copies of the console drawing and display environments.
//
// Both records keep the console's byte layout, so the environment
// replacements fill them with one copy out of console RAM (little-endian on
// the host as on the console). The packet parser changes CurrentDrawEnv
// further (environment words, texture pages of textured polygons); the
// vertex builders, the draw batches and frame begin and end read both.
#pragma once
#include <cstddef>
#include <cstdint>

// The console DRAWENV record (92 bytes).
struct DrawEnv {
    int16_t clipX, clipY, clipW, clipH;      // +0 clip rectangle (VRAM pixels)
    int16_t offsetX, offsetY;                // +8 drawing offset
    int16_t texWindowX, texWindowY;          // +12 texture window
    int16_t texWindowW, texWindowH;          // +16
    uint16_t texPage;                        // +20 console page halfword
    uint8_t dither;                          // +22
    uint8_t dfe;                             // +23 drawing into the display area allowed
    uint8_t isbg;                            // +24 clear the drawing area
    uint8_t bgR, bgG, bgB;                   // +25 background colour
    uint32_t packet[16];                     // +28 the library's environment packet
};
static_assert(sizeof(DrawEnv) == 92, "DrawEnv is the 92-byte console record");
static_assert(offsetof(DrawEnv, texPage) == 20 && offsetof(DrawEnv, dfe) == 23 && offsetof(DrawEnv, packet) == 28,
              "DrawEnv keeps the console offsets");

// The console DISPENV record (20 bytes).
struct DispEnv {
    int16_t dispX, dispY, dispW, dispH;          // +0 display rectangle in VRAM
    int16_t screenX, screenY, screenW, screenH;  // +8 screen rectangle
    uint8_t interlace;                           // +16
    uint8_t isrgb24;                             // +17 24-bit colour
    uint8_t reserved[2];                         // +18
};
static_assert(sizeof(DispEnv) == 20, "DispEnv is the 20-byte console record");
static_assert(offsetof(DispEnv, interlace) == 16, "DispEnv keeps the console offsets");

extern DrawEnv CurrentDrawEnv;
extern DispEnv CurrentDispEnv;

// Start-up values: everything zero (no clip, no offset, page 0).
void GR_ResetEnvironments();
