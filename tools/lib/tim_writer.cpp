/*
 * Writes TIM images and makes patterned ones to fill them with. BuildTim writes the two head
 * words, then PutBlock writes the palette, if there is one, and the pixels in the same block form.
 * The Make functions only fill in a TimImage, which the caller then passes to BuildTim or
 * BuildTimChain.
 */
#include "tools/lib/tim_writer.h"

#include <cstddef>

namespace tools {

namespace {
void Put32(std::vector<uint8_t>& out, uint32_t v) {
    for (int i = 0; i < 4; ++i) out.push_back(uint8_t(v >> (8 * i)));
}
void Put16(std::vector<uint8_t>& out, uint16_t v) {
    out.push_back(uint8_t(v));
    out.push_back(uint8_t(v >> 8));
}
void PutBlock(std::vector<uint8_t>& out, int16_t x, int16_t y, int16_t w, int16_t h, const std::vector<uint16_t>& px) {
    // A negative width or height counts as 0 and gives a block with no pixel data, though the head
    // still carries the value as it was given.
    size_t count = size_t(w > 0 ? w : 0) * size_t(h > 0 ? h : 0);
    // Blocks are whole words: an odd count of 16-bit units is padded, and
    // the length counts the pad.
    Put32(out, uint32_t(12 + (2 * count + 3) / 4 * 4));
    // An example of the length above: 3 units are 6 bytes, rounded up to 8, so with the 12-byte
    // head the length is 20.
    Put16(out, uint16_t(x));
    Put16(out, uint16_t(y));
    Put16(out, uint16_t(w));
    Put16(out, uint16_t(h));
    for (size_t i = 0; i < count; ++i) Put16(out, i < px.size() ? px[i] : 0);
    if (count & 1) Put16(out, 0);
}
// Each step adds 1 to both bytes, so neighbouring words differ: 0x3210, 0x3311, 0x3412. Sums past
// 16 bits wrap.
std::vector<uint16_t> Pattern(size_t n, uint16_t seed) {
    std::vector<uint16_t> v(n);
    for (size_t i = 0; i < n; ++i) v[i] = uint16_t(seed + i * 0x0101);
    return v;
}
}  // namespace

std::vector<uint8_t> BuildTim(const TimImage& image) {
    std::vector<uint8_t> out;
    Put32(out, 0x10);
    Put32(out, (image.mode & 7) | (image.hasPalette ? 8u : 0u));
    if (image.hasPalette) PutBlock(out, image.paletteX, image.paletteY, image.paletteW, image.paletteH, image.palette);
    PutBlock(out, image.x, image.y, image.w, image.h, image.pixels);
    return out;
}

std::vector<uint8_t> BuildTimChain(const std::vector<TimImage>& images) {
    std::vector<uint8_t> out;
    for (const TimImage& t : images) {
        std::vector<uint8_t> one = BuildTim(t);
        // Nothing is put between the images; the end of each follows from its own block lengths.
        out.insert(out.end(), one.begin(), one.end());
    }
    return out;
}

namespace {
// A palette image: pixelsPerWord pixels in each 16-bit word, a one-row
// palette of `colours` entries, both filled with distinct patterns.
TimImage MakePaletted(uint32_t mode, int pixelsPerWord, int colours, uint16_t palettePattern, uint16_t pixelPattern,
                      int16_t x, int16_t y, int widthPixels, int height, int16_t palX, int16_t palY) {
    TimImage t;
    t.mode = mode;
    t.hasPalette = true;
    t.paletteX = palX;
    t.paletteY = palY;
    t.paletteW = int16_t(colours);
    t.paletteH = 1;
    t.palette = Pattern(size_t(colours), palettePattern);
    t.x = x;
    t.y = y;
    // The width is stored in 16-bit units: 64 pixels become 16 units at 4 bits and 32 at 8 bits.
    // The division rounds down, so a width that is not a multiple of pixelsPerWord loses its last
    // pixels.
    t.w = int16_t(widthPixels / pixelsPerWord);
    t.h = int16_t(height);
    t.pixels = Pattern(size_t(t.w) * size_t(t.h), pixelPattern);
    return t;
}
}  // namespace

TimImage MakeTim4(int16_t x, int16_t y, int widthPixels, int height, int16_t palX, int16_t palY) {
    return MakePaletted(TIM_4BIT, 4, 16, 0x8000, 0x3210, x, y, widthPixels, height, palX, palY);
}

TimImage MakeTim8(int16_t x, int16_t y, int widthPixels, int height, int16_t palX, int16_t palY) {
    return MakePaletted(TIM_8BIT, 2, 256, 0x0421, 0x0100, x, y, widthPixels, height, palX, palY);
}

TimImage MakeTim16(int16_t x, int16_t y, int width, int height) {
    TimImage t;
    t.mode = TIM_16BIT;
    t.x = x;
    t.y = y;
    t.w = int16_t(width);
    t.h = int16_t(height);
    // One pixel is one unit here, so the width is not divided, and hasPalette keeps its default of
    // false.
    t.pixels = Pattern(size_t(width) * size_t(height), 0x7C1F);
    return t;
}

}  // namespace tools
