/*
 * Packs pixel rectangles into one growing byte vector whose size, modulo the chunk size, is the
 * position within the current chunk. Each block gets a header and then as many whole rows as fit,
 * with zero padding wherever a header or row would cross a chunk boundary.
 */
#include "tools/lib/image_stream_writer.h"

#include <stdexcept>

namespace tools {

namespace {
constexpr uint32_t HEADER_BYTES = 16;

void Put16(std::vector<uint8_t>& out, uint16_t v) {
    out.push_back(uint8_t(v));
    out.push_back(uint8_t(v >> 8));
}

void PutHeader(std::vector<uint8_t>& out, uint16_t x, uint16_t y, uint16_t w, uint16_t h) {
    for (int copy = 0; copy < 2; ++copy) {
        Put16(out, x);
        Put16(out, y);
        Put16(out, w);
        Put16(out, h);
    }
}

uint32_t LeftInChunk(const std::vector<uint8_t>& out) {
    // At a boundary this gives a full chunk, never 0, so a header that exactly fills a chunk needs
    // no padding before its pixels.
    return IMAGE_STREAM_CHUNK_BYTES - uint32_t(out.size() % IMAGE_STREAM_CHUNK_BYTES);
}

// At a chunk boundary the next chunk has already begun.
void PadToNextChunk(std::vector<uint8_t>& out) {
    if (out.size() % IMAGE_STREAM_CHUNK_BYTES != 0) out.resize(out.size() + LeftInChunk(out), 0);
}

void HeaderRoom(std::vector<uint8_t>& out) {
    if (LeftInChunk(out) < HEADER_BYTES) PadToNextChunk(out);
}
}  // namespace

std::vector<uint8_t> BuildImageStream(const std::vector<ImageStreamBlock>& blocks) {
    std::vector<uint8_t> out;
    for (const ImageStreamBlock& b : blocks) {
        // The width limit keeps a row within 2048 bytes, so a fresh chunk always has room for one
        // and the loop below ends.
        if (b.w == 0 || b.h == 0 || b.w > 1024 || b.pixels.size() != size_t(b.w) * b.h)
            throw std::invalid_argument("image stream: bad block");
        HeaderRoom(out);
        PutHeader(out, b.x, b.y, b.w, b.h);
        const uint32_t rowBytes = 2u * b.w;
        uint32_t row = 0;
        while (row < b.h) {
            // For a 1024-wide block at a chunk's start, the header leaves 32752 bytes: 15 rows
            // fit, 2032 bytes are padding, and row 15 opens the next chunk.
            uint32_t rows = LeftInChunk(out) / rowBytes;
            if (rows == 0) {
                PadToNextChunk(out);
                continue;
            }
            if (rows > b.h - row) rows = b.h - row;
            for (uint32_t r = row; r < row + rows; ++r)
                for (uint32_t i = 0; i < b.w; ++i) Put16(out, b.pixels[size_t(r) * b.w + i]);
            row += rows;
            // A block cut here goes on at the next chunk's start.
            if (row < b.h) PadToNextChunk(out);
        }
    }
    HeaderRoom(out);
    PutHeader(out, 0xFFFF, 0xFFFF, 1, 1);
    return out;
}

ImageStreamBlock MakePatternBlock(uint16_t x, uint16_t y, uint16_t w, uint16_t h, uint32_t seed) {
    ImageStreamBlock b{x, y, w, h, {}};
    b.pixels.resize(size_t(w) * h);
    uint32_t s = seed * 2654435761u + 12345u;
    for (auto& p : b.pixels) {
        s = s * 1103515245u + 12345u;
        // The low bits of this kind of generator repeat quickly, so the upper half is used.
        p = uint16_t((s >> 16) | 1);
    }
    return b;
}

}  // namespace tools
