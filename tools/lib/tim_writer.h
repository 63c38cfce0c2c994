// Our TIM writer, from the published layout of the console's image format:
// identifier 0x10, a flag word (pixel mode in bits 0-2, bit 3 = a palette
// block follows), then the palette block and the image block, each a length
// word (the block's bytes, its 12-byte head included), x, y, w, h in video
// memory (w in 16-bit units) and the 16-bit words of the pixels.
#pragma once
#include <cstdint>
#include <vector>

namespace tools {

enum TimMode : uint32_t { TIM_4BIT = 0, TIM_8BIT = 1, TIM_16BIT = 2 };

struct TimImage {
    uint32_t mode = TIM_16BIT;
    bool hasPalette = false;
    int16_t paletteX = 0, paletteY = 0, paletteW = 0, paletteH = 0;
    std::vector<uint16_t> palette;  // paletteW x paletteH entries
    int16_t x = 0, y = 0, w = 0, h = 0;  // w in 16-bit units
    std::vector<uint16_t> pixels;        // w x h 16-bit units
};

// The image's bytes. Missing palette or pixel words are written as zero.
std::vector<uint8_t> BuildTim(const TimImage& image);

// Several images back to back, as the game's chains lie in RAM.
std::vector<uint8_t> BuildTimChain(const std::vector<TimImage>& images);

// Convenience images: a 4-bit one with a 16-colour palette, an 8-bit one
// with 256 colours, a 16-bit one; width in pixels, pixels from a pattern.
TimImage MakeTim4(int16_t x, int16_t y, int widthPixels, int height, int16_t palX, int16_t palY);
TimImage MakeTim8(int16_t x, int16_t y, int widthPixels, int height, int16_t palX, int16_t palY);
TimImage MakeTim16(int16_t x, int16_t y, int width, int height);

}  // namespace tools
