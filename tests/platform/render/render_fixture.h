// A real window and GL 3.3 context (Xvfb or the offscreen driver with Mesa's
// software rasteriser), the renderer's resources, and helpers to draw
// console packets and read the window back.
#pragma once
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "tests/support/guest_fixture.h"

struct RenderFixture : GuestFixture {
    static constexpr int W = 640;
    static constexpr int H = 480;

    static void SetUpTestSuite();
    static void TearDownTestSuite();
    void SetUp() override;
    void TearDown() override;

    // Display and drawing area 640 x 480 at (0, 0): one console pixel per
    // window pixel.
    void OneToOneDisplay();
    // The game's display and drawing area: 320 x 240 at (0, 0), drawn
    // scaled into the window's 4:3 area.
    void GameDisplay();
    // Opens the frame and clears the window to (r, g, b).
    void BeginFrame(uint8_t r, uint8_t g, uint8_t b);
    // Parses one packet (tag word first) in ordering-table mode.
    void Packet(std::vector<uint32_t> words);
    // Uploads VRAM, draws the batches and reads the window back.
    void Draw();
    // The window pixel (x, y), y counted from the top, as RGB bytes.
    struct Rgb {
        int r, g, b;
    };
    Rgb Pixel(int x, int y) const;
    std::vector<uint8_t> pixels;  // RGBA, GL rows (bottom first)
};

// Expected console colours.
// A texel component (5 bits) modulated by a colour byte: textured
// primitives carry the multiplier 2 (128 means 1.0).
inline double Modulate(int c5, int colour, int multiplier) { return c5 / 32.0 * colour * multiplier / 255.0 * 255.0; }
inline int ToByte(double v) {
    if (v < 0) return 0;
    if (v > 255) return 255;
    return int(v + 0.5);
}
// The console's 4 x 4 dither table by window pixel (GL coordinates).
int DitherOffset(int glX, int glY);

#define EXPECT_RGB_NEAR(got, er, eg, eb, tol, what)       \
    do {                                                   \
        auto _g = (got);                                   \
        EXPECT_NEAR(_g.r, (er), (tol)) << what << " red";  \
        EXPECT_NEAR(_g.g, (eg), (tol)) << what << " green"; \
        EXPECT_NEAR(_g.b, (eb), (tol)) << what << " blue"; \
    } while (0)
