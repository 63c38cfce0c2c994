// Our writer of the game's image streams: files that the disc queue uploads
// into video memory one 32768-byte chunk (16 sectors) per service. Within a
// chunk lie blocks of [16-byte header: x, y, w, h, x, y, w, h as u16][w x h
// 16-bit pixels]; a header needs 16 bytes left in its chunk, else it starts
// the next chunk; pixels that do not fit continue with their remaining whole
// rows at the start of the next chunk (the bytes after the last whole row
// are not used); a header whose x is 0xFFFF ends the file.
#pragma once
#include <cstdint>
#include <vector>

namespace tools {

constexpr uint32_t IMAGE_STREAM_CHUNK_BYTES = 32768;

struct ImageStreamBlock {
    uint16_t x = 0, y = 0, w = 0, h = 0;  // a rectangle of video memory, w in 16-bit units
    std::vector<uint16_t> pixels;         // w x h, row by row
};

// The stream's bytes, up to and with its end header (not padded to sectors).
// Throws std::invalid_argument for a block with no pixels, one wider than
// 1024 or one whose pixel count differs from w x h.
std::vector<uint8_t> BuildImageStream(const std::vector<ImageStreamBlock>& blocks);

// A block of w x h pixels from a pattern that differs from pixel to pixel and
// from seed to seed (never 0, the transparent texel).
ImageStreamBlock MakePatternBlock(uint16_t x, uint16_t y, uint16_t w, uint16_t h, uint32_t seed);

}  // namespace tools
